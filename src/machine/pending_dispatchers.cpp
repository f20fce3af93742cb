// Members of the dispatch chains that have no native routines yet.
//
// Each answers "not mine" for every address, so a script that reaches one of
// their routines stops with its runner's error for a routine that is not
// ported, exactly as for any address no dispatcher knows. When a module's
// dispatcher is built, its entry here is deleted.
#include "scenes/scene_dispatch.h"

namespace pn {

DispatchResult run_prize_game_script_routine(MachineCore&, uint32_t, uint32_t, int32_t&) { return kNotMine; }

DispatchResult run_mixed_scene_script_routine(MachineCore&, uint32_t, uint32_t, int32_t&) { return kNotMine; }

DispatchResult run_prize_game_text_routine(MachineCore&, uint32_t) { return kNotMine; }

DispatchResult run_mixed_scene_text_routine(MachineCore&, uint32_t) { return kNotMine; }

DispatchResult run_mixed_scene_actor_routine(MachineCore&, uint32_t, uint32_t, uint32_t, int32_t&, uint32_t&) { return kNotMine; }

}  // namespace pn
