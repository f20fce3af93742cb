#pragma once
// The staged scene of module 80ce: rows of actors, a grid shown through the
// object window, a timeline of stages and the small text windows of each step.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

DispatchResult run_scene_80ce_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                             int32_t& argument_bytes);
DispatchResult run_scene_80ce_text_routine(MachineCore& core, uint32_t routine);

}  // namespace pn
