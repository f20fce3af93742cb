#pragma once
// Scene module 0x802D: a group of scenes with thirteen drifting actors, rows
// of four actors spawned in turn, a key probe and a few facing cues.
#include <cstdint>

namespace pn {

struct MachineCore;

// Spawns the next row of four actors from {base actor, s16 x, s16 y} at the
// argument address; the phase in halfword variable 422 picks the layout.
bool spawn_actor_row(MachineCore& core, uint32_t argument_address);
// One frame of the thirteen drifting actors 22-34.
bool drift_actors(MachineCore& core);

}  // namespace pn
