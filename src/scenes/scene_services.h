#pragma once
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

// The V-blank scene callback named by guest word 0x03002B90.
DispatchResult run_vblank_callback(MachineCore& core, uint32_t routine);

}  // namespace pn
