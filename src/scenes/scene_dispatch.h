/*
 * Lists the entry points that answer for guest routine addresses, grouped by the kind of caller:
 * scripts, actors, text, a value query and the wander step. Apart from the last hook, each returns
 * a DispatchResult, which lets a caller try one module after another until one claims the address.
 * Script and actor forms report through argument_bytes how much of the caller's argument data
 * belongs to the routine, and actor forms add a yield output. Text forms receive the address
 * alone, so a routine reached that way has no arguments to read.
 */
#pragma once
// The scene modules' dispatchers, reached by guest address.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

// A forward declaration is enough because the machine is passed by reference throughout; callers
// need the full type only when they touch its members.
struct MachineCore;

// Script form, in their order in the script chain.
DispatchResult run_scene_802d_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address, int32_t& argument_bytes);
DispatchResult run_scene_804b_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address, int32_t& argument_bytes);
DispatchResult run_scene_8067_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address, int32_t& argument_bytes);
DispatchResult run_scene_8084_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address, int32_t& argument_bytes);
DispatchResult run_scene_809f_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address, int32_t& argument_bytes);
// Writes argument_bytes even when it answers that the address is not its own: the count is 0 in
// that case and 1 for the walker's move, its one routine with an argument.
DispatchResult run_sliding_puzzle_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address, int32_t& argument_bytes);
DispatchResult run_prize_game_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address, int32_t& argument_bytes);
DispatchResult run_mixed_scene_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address, int32_t& argument_bytes);
DispatchResult run_scene_802f_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address, int32_t& argument_bytes);
// Takes no argument_address, unlike its neighbours, yet still reports a byte count.
DispatchResult run_particles_script_routine(MachineCore& core, uint32_t routine, int32_t& argument_bytes);
DispatchResult run_orbit_projectile_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address, int32_t& argument_bytes);

// Actor form, in their order in the actor chain.
DispatchResult run_scene_804b_actor_routine(MachineCore& core, uint32_t routine, int32_t& argument_bytes, uint32_t& yield);
DispatchResult run_scene_8051_actor_routine(MachineCore& core, uint32_t routine, int32_t& argument_bytes, uint32_t& yield);
DispatchResult run_scene_804f_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor, uint32_t argument_address, int32_t& argument_bytes,
                              uint32_t& yield);
DispatchResult run_bingo_actor_routine(MachineCore& core, uint32_t routine, int32_t& argument_bytes, uint32_t& yield);
DispatchResult run_scene_8067_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor, uint32_t argument_address, int32_t& argument_bytes,
                              uint32_t& yield);
DispatchResult run_scene_8084_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor, uint32_t argument_address, int32_t& argument_bytes,
                              uint32_t& yield);
DispatchResult run_scene_809f_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor, uint32_t argument_address, int32_t& argument_bytes,
                              uint32_t& yield);
DispatchResult run_mixed_scene_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor, uint32_t argument_address, int32_t& argument_bytes,
                              uint32_t& yield);
DispatchResult run_scene_802f_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor, uint32_t argument_address, int32_t& argument_bytes,
                              uint32_t& yield);
DispatchResult run_projectile_scene_actor_routine(MachineCore& core, uint32_t routine, int32_t& argument_bytes, uint32_t& yield);

// Text form, in their order in the text chain.
DispatchResult run_scene_804b_text_routine(MachineCore& core, uint32_t routine);
DispatchResult run_scene_8067_text_routine(MachineCore& core, uint32_t routine);
DispatchResult run_scene_8084_text_routine(MachineCore& core, uint32_t routine);
DispatchResult run_scene_809f_text_routine(MachineCore& core, uint32_t routine);
// Covers the puzzle routines that need no argument plus the cut-scene steps. The walker's move at
// 0x80B92CC is not accepted here, since it needs a direction byte that the text form cannot
// supply.
DispatchResult run_scene_80b9_text_routine(MachineCore& core, uint32_t routine);
DispatchResult run_prize_game_text_routine(MachineCore& core, uint32_t routine);
DispatchResult run_mixed_scene_text_routine(MachineCore& core, uint32_t routine);
DispatchResult run_scene_802d_text_routine(MachineCore& core, uint32_t routine);

// Value form: sets a result value.
DispatchResult run_scene_802f_value_routine(MachineCore& core, uint32_t routine, uint32_t& value);

// Wander hooks of the villagers' wander step.
DispatchResult run_scene_802f_wander_hook(MachineCore& core, uint32_t routine, uint32_t actor, uint32_t& result);

// Blocks a villager's step when non-zero.
int32_t run_scene_8067_wander_hook(MachineCore& core, uint32_t actor);

}  // namespace pn
