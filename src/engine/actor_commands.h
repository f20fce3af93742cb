#pragma once
// Generic actor commands shared by many scenes.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

DispatchResult run_actor_command_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                         int32_t& argument_bytes);
DispatchResult run_actor_facing_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                        int32_t& argument_bytes);
DispatchResult run_actor_behaviour_routine(MachineCore& core, uint32_t routine, uint32_t actor,
                                           uint32_t argument_address, int32_t& argument_bytes, uint32_t& yield);
DispatchResult run_mirror_actor_routine(MachineCore& core, uint32_t routine, int32_t& argument_bytes,
                                        uint32_t& yield);
DispatchResult run_actor_command_text_routine(MachineCore& core, uint32_t routine);
// The poses of the two dialogue actors 10 and 13 (a cue table).
DispatchResult run_dialogue_pose_routine(MachineCore& core, uint32_t routine);

// The two wander records: A for actor 16, B for any other.
inline constexpr uint32_t kWanderRecordA = 0x030010E0;
inline constexpr uint32_t kWanderRecordB = 0x03001104;
inline constexpr uint32_t kWanderRecordSize = 36;
namespace wander {
inline constexpr uint32_t kBox = 0;  // x0, y0, x1, y1, 16.16
inline constexpr uint32_t kSpeed = 16;
inline constexpr uint32_t kDistanceLeft = 20;
inline constexpr uint32_t kPauseLeft = 24;  // u16
inline constexpr uint32_t kLegMin = 26;
inline constexpr uint32_t kLegMax = 27;
inline constexpr uint32_t kPauseMin = 28;
inline constexpr uint32_t kPauseMax = 29;
inline constexpr uint32_t kActor = 30;
inline constexpr uint32_t kKind = 31;
inline constexpr uint32_t kPhase = 32;
}  // namespace wander

// Game tables and guest state of the commands.
inline constexpr uint32_t kFacingScriptIndex = 0x085A42A7;  // + facing code 1-4
inline constexpr uint32_t kTurnStepTable = 0x085A42E3;      // + facing x 4 + target code
inline constexpr uint32_t kDirectionUnits = 0x085A42C8;     // s32 x, s32 y per direction
inline constexpr uint32_t kWanderStopFlags = 0x085A431C;    // u16 per record
inline constexpr uint32_t kWalkToWalkingScripts = 0x020004B8;
inline constexpr uint32_t kWalkToStandingScripts = 0x02000548;
inline constexpr uint32_t kWanderWalkingScripts = 0x020005D8;
inline constexpr uint32_t kWanderStandingScripts = 0x02000614;
inline constexpr uint32_t kTurnScripts = 0x02000658;  // 32 bytes per kind, 4 per facing 0-7
inline constexpr uint32_t kPoseSetScripts = 0x02000858;
inline constexpr uint32_t kTurnRecord = 0x02004577;  // phase, actor, target, kind, counter
inline constexpr uint32_t kSavedActorSlots = 0x02003050;
inline constexpr uint32_t kWalkStateByte = 0x03001FA8;

bool check_wander_step(MachineCore& core, uint32_t record, uint32_t actor, uint32_t direction, bool& blocked);
bool step_wander(MachineCore& core, uint32_t caller, uint32_t argument_address, uint32_t& yield);
bool step_turn_toward(MachineCore& core);
bool walk_actor_to(MachineCore& core, uint32_t argument_address, bool relative);
bool mirror_actor(MachineCore& core, uint32_t source, uint32_t mirror, int32_t axis_y, uint32_t source_list,
                  uint32_t mirror_list, uint32_t length, uint32_t default_script);
void test_party_screen_half(MachineCore& core);

}  // namespace pn
