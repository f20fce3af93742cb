#include "machine/machine_core.h"
#include "scenes/race_scene.h"
#include "scenes/scene_services.h"

namespace pn {

DispatchResult run_vblank_callback(MachineCore& core, uint32_t routine) {
    if ((routine & ~1u) != 0x080864B4) return kNotMine;
    bool ok = run_race_frame_step(core);
    return ok && !core.bad_access ? kDone : kFailed;
}

}  // namespace pn
