#pragma once
// The actor animation-script interpreter. Its whole state lives in the actor
// record, so game routines may start, stop or redirect a script at any time.
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;

// Warning codes of the script stack, pushed with log_warning_code.
inline constexpr uint16_t kWarningStackFull = 1;
inline constexpr uint16_t kWarningNoLoop = 2;
inline constexpr uint16_t kWarningLoopTooFar = 3;
inline constexpr uint16_t kWarningJumpRebased = 0x101;

inline constexpr uint32_t kActorGraphicsSets = 0x08590EA4;  // 284 bytes per group of three actors from actor 10
inline constexpr uint32_t kActorGraphicsSetSize = 284;

// One frame of the actor's script: true when it yielded or still waits.
bool run_actor_script(MachineCore& core, ScriptRunner& runner, uint32_t actor, uint32_t budget);
// One command; a byte below 0x80 is a frame command. False with the runner error set.
bool step_actor_script(MachineCore& core, ScriptRunner& runner, uint32_t actor, uint32_t opcode, uint32_t& pc,
                       bool& yield);
void advance_actor_script(MachineCore& core, uint32_t actor, uint32_t& pc, uint32_t n);
uint32_t current_script_base(MachineCore& core, uint32_t actor);
// Jumps to the u32 target stored one byte after pc.
void jump_actor_script(MachineCore& core, uint32_t actor, uint32_t& pc);
void ensure_affine_slot(MachineCore& core, uint32_t actor);

}  // namespace pn
