// Members of the dispatch chains that have no native routines yet.
//
// Each answers "not mine" for every address, so a script that reaches one of
// their routines stops with its runner's error for a routine that is not
// ported, exactly as for any address no dispatcher knows. When a module's
// dispatcher is built, its entry here is deleted.
#include "engine/actor_commands.h"
#include "engine/inline_routines.h"
#include "link/trade_routines.h"
#include "scenes/scene_80cb.h"
#include "scenes/scene_80ce.h"
#include "scenes/scene_dispatch.h"
#include "screens/dress_up.h"
#include "screens/screen_dispatch.h"
#include "services/window_effects.h"

namespace pn {

DispatchResult run_scene_802d_script_routine(MachineCore&, uint32_t, uint32_t, int32_t&) { return kNotMine; }

DispatchResult run_scene_804b_script_routine(MachineCore&, uint32_t, uint32_t, int32_t&) { return kNotMine; }

DispatchResult run_scene_8067_script_routine(MachineCore&, uint32_t, uint32_t, int32_t&) { return kNotMine; }

DispatchResult run_scene_8084_script_routine(MachineCore&, uint32_t, uint32_t, int32_t&) { return kNotMine; }

DispatchResult run_scene_809f_script_routine(MachineCore&, uint32_t, uint32_t, int32_t&) { return kNotMine; }

DispatchResult run_sliding_puzzle_script_routine(MachineCore&, uint32_t, uint32_t, int32_t&) { return kNotMine; }

DispatchResult run_scene_802f_script_routine(MachineCore&, uint32_t, uint32_t, int32_t&) { return kNotMine; }

DispatchResult run_particles_script_routine(MachineCore&, uint32_t, int32_t&) { return kNotMine; }

DispatchResult run_orbit_projectile_script_routine(MachineCore&, uint32_t, uint32_t, int32_t&) { return kNotMine; }

DispatchResult run_scene_804b_actor_routine(MachineCore&, uint32_t, int32_t&, uint32_t&) { return kNotMine; }

DispatchResult run_scene_8051_actor_routine(MachineCore&, uint32_t, int32_t&, uint32_t&) { return kNotMine; }

DispatchResult run_scene_804f_actor_routine(MachineCore&, uint32_t, uint32_t, uint32_t, int32_t&, uint32_t&) { return kNotMine; }

DispatchResult run_bingo_actor_routine(MachineCore&, uint32_t, int32_t&, uint32_t&) { return kNotMine; }

DispatchResult run_scene_8067_actor_routine(MachineCore&, uint32_t, uint32_t, uint32_t, int32_t&, uint32_t&) { return kNotMine; }

DispatchResult run_scene_8084_actor_routine(MachineCore&, uint32_t, uint32_t, uint32_t, int32_t&, uint32_t&) { return kNotMine; }

DispatchResult run_scene_809f_actor_routine(MachineCore&, uint32_t, uint32_t, uint32_t, int32_t&, uint32_t&) { return kNotMine; }

DispatchResult run_scene_802f_actor_routine(MachineCore&, uint32_t, uint32_t, uint32_t, int32_t&, uint32_t&) { return kNotMine; }

DispatchResult run_projectile_scene_actor_routine(MachineCore&, uint32_t, int32_t&, uint32_t&) { return kNotMine; }

DispatchResult run_scene_804b_text_routine(MachineCore&, uint32_t) { return kNotMine; }

DispatchResult run_scene_8067_text_routine(MachineCore&, uint32_t) { return kNotMine; }

DispatchResult run_scene_8084_text_routine(MachineCore&, uint32_t) { return kNotMine; }

DispatchResult run_scene_809f_text_routine(MachineCore&, uint32_t) { return kNotMine; }

DispatchResult run_scene_80b9_text_routine(MachineCore&, uint32_t) { return kNotMine; }

DispatchResult run_scene_802d_text_routine(MachineCore&, uint32_t) { return kNotMine; }

DispatchResult run_scene_802f_value_routine(MachineCore&, uint32_t, uint32_t&) { return kNotMine; }

// The wander step fails unless this hook answers done.
DispatchResult run_scene_802f_wander_hook(MachineCore&, uint32_t, uint32_t, uint32_t& result) {
    result = 0;
    return kNotMine;
}

// Without the scene's own rule every step is blocked: the villager stands.
int32_t run_scene_8067_wander_hook(MachineCore&, uint32_t) { return 1; }

DispatchResult run_scene_80cb_script_routine(MachineCore&, uint32_t, uint32_t, int32_t&) { return kNotMine; }

DispatchResult run_scene_80cb_actor_routine(MachineCore&, uint32_t, uint32_t, uint32_t, int32_t&, uint32_t&) { return kNotMine; }

DispatchResult run_scene_80cb_text_routine(MachineCore&, uint32_t) { return kNotMine; }

DispatchResult run_scene_80ce_script_routine(MachineCore&, uint32_t, uint32_t, int32_t&) { return kNotMine; }

DispatchResult run_scene_80ce_text_routine(MachineCore&, uint32_t) { return kNotMine; }

DispatchResult run_sequence_editor_script_routine(MachineCore&, uint32_t, uint32_t, int32_t&) { return kNotMine; }




}  // namespace pn
