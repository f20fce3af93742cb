// Members of the dispatch chains that have no native routines yet.
//
// Each answers "not mine" for every address, so a script that reaches one of
// their routines stops with its runner's error for a routine that is not
// ported, exactly as for any address no dispatcher knows. When a module's
// dispatcher is built, its entry here is deleted.
#include "engine/actor_commands.h"
#include "engine/inline_routines.h"
#include "link/trade_routines.h"
#include "scenes/bingo.h"
#include "scenes/scene_dispatch.h"
#include "screens/dress_up.h"
#include "scenes/swinging_line.h"
#include "screens/screen_dispatch.h"
#include "services/window_effects.h"

namespace pn {

DispatchResult run_prize_game_script_routine(MachineCore&, uint32_t, uint32_t, int32_t&) { return kNotMine; }

DispatchResult run_mixed_scene_script_routine(MachineCore&, uint32_t, uint32_t, int32_t&) { return kNotMine; }

DispatchResult run_prize_game_text_routine(MachineCore&, uint32_t) { return kNotMine; }

DispatchResult run_mixed_scene_text_routine(MachineCore&, uint32_t) { return kNotMine; }

DispatchResult run_mixed_scene_actor_routine(MachineCore&, uint32_t, uint32_t, uint32_t, int32_t&, uint32_t&) { return kNotMine; }

}  // namespace pn
