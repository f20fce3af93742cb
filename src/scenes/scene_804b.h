#pragma once
// Module 804b's own routines: the chain entries of its three call forms, a
// music fade-in, a scene excursion and a few actor-form steps.
#include <cstdint>

namespace pn {

struct MachineCore;

// The state address of the music player that plays song n (song table entry
// +4 names the player, the player table's first word is its state).
uint32_t song_player_state(MachineCore& core, uint32_t song);

}  // namespace pn
