/*
 * Declares two entry points that take a guest routine address; the script form also reports how
 * many argument bytes it took.
 */
#pragma once
// Scene module 0x80CE's dispatchers.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

DispatchResult run_scene_80ce_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                             int32_t& argument_bytes);
DispatchResult run_scene_80ce_text_routine(MachineCore& core, uint32_t routine);

}  // namespace pn
