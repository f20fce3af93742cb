/*
 * Runs the one routine it recognises, ignoring address bit 0, and reports kFailed after a bad
 * access too.
 */
#include "machine/machine_core.h"
#include "scenes/scene_8084.h"
#include "scenes/scene_services.h"

namespace pn {

DispatchResult run_vblank_callback(MachineCore& core, uint32_t routine) {
    if ((routine & ~1u) != kLaneGameFrame) return kNotMine;
    bool ok = run_lane_game_frame(core);
    return ok && !core.bad_access ? kDone : kFailed;
}

}  // namespace pn
