#pragma once
// Guest 0x80A2DA8-0x80A38D4 of the 809f scene module: the swinging line of
// actors. Defaults of the 809f dispatchers.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

DispatchResult run_scene_80a3_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                             int32_t& argument_bytes);
DispatchResult run_scene_80a3_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor,
                                            uint32_t argument_address, int32_t& argument_bytes, uint32_t& yield);
DispatchResult run_scene_80a3_text_routine(MachineCore& core, uint32_t routine);

}  // namespace pn
