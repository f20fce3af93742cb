#pragma once
// Scene module 0x802F: the player steered inside a horizontal band (its speed
// sets the pitch of a looping sound), region tests that send the event
// script one way or another, characters turning toward each other, and
// drifting particles. The dispatchers themselves are in scene_dispatch.h.
#include <cstdint>

namespace pn {

struct MachineCore;

// Keeps the player inside the band; mode 0 also stops it at the left wall,
// mode 2 at the right one. False when the player is not an actor.
bool clamp_player_position(MachineCore& core, uint32_t mode);
// Pose 0 moving right, 1 moving left, 2 stopped.
bool set_player_motion_pose(MachineCore& core, uint32_t pose);

// Actor setters of the module; each refuses an actor not in the table.
// The partner stops following first; then the active byte and the script.
bool activate_actor_with_script(MachineCore& core, uint32_t i, uint8_t active, uint32_t script);
// Whole pixels.
bool set_actor_position_checked(MachineCore& core, uint32_t i, int32_t x, int32_t height, int32_t y);
// One byte of the record (the active byte, the mode byte, the parent index).
bool set_actor_byte(MachineCore& core, uint32_t i, uint8_t value, uint32_t offset);

}  // namespace pn
