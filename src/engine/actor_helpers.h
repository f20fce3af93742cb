#pragma once
// Small actor operations shared by routines of every subsystem: validity
// checks, scripts that take care of the partner following the player,
// placing, the speaker of the next message, props carried by a character.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

inline constexpr uint32_t kSpeakerIndex = 0x03001FAC;   // u8
inline constexpr uint32_t kSpeakerScript = 0x03001F7C;  // u32

bool is_actor_index_valid(MachineCore& core, uint32_t i);
bool set_actor_active(MachineCore& core, uint32_t i, uint8_t value);
bool set_actor_active_checked(MachineCore& core, uint32_t i, uint8_t value);
// The partner stops following the player before it gets a new script.
bool override_actor_script(MachineCore& core, uint32_t i, uint32_t script);
void switch_actor_script(MachineCore& core, uint32_t i, uint32_t script);
bool set_actor_script_checked(MachineCore& core, uint32_t i, uint32_t script, bool partner_aware);
// Whole pixels (per frame for the velocity).
void set_actor_position(MachineCore& core, uint32_t i, int32_t x, int32_t height, int32_t y);
void set_actor_velocity(MachineCore& core, uint32_t i, int32_t vx, int32_t vheight, int32_t vy);
void set_speaker(MachineCore& core, uint32_t i, uint32_t script);
// A prop spawned on actor i and carried by parent.
bool spawn_attached_actor(MachineCore& core, uint32_t i, uint32_t parent, uint32_t script);
bool deactivate_neighbour_actors(MachineCore& core, uint32_t i);

// The records of the four party actors, kept in EWRAM while a screen uses the
// actor table, and put back with their animations restarted.
bool save_party_snapshot(MachineCore& core);
bool restore_party_snapshot(MachineCore& core);

// The cue table of the player's poses (guest 0x8012D78-0x8012FAC), last of the general cue chain.
DispatchResult run_player_pose_routine(MachineCore& core, uint32_t routine);

}  // namespace pn
