#pragma once
// Generic actor commands shared by many scenes.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

DispatchResult run_actor_command_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                         int32_t& argument_bytes);
DispatchResult run_actor_facing_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                        int32_t& argument_bytes);
DispatchResult run_actor_behaviour_routine(MachineCore& core, uint32_t routine, uint32_t actor,
                                           uint32_t argument_address, int32_t& argument_bytes, uint32_t& yield);
DispatchResult run_mirror_actor_routine(MachineCore& core, uint32_t routine, int32_t& argument_bytes,
                                        uint32_t& yield);
DispatchResult run_actor_command_text_routine(MachineCore& core, uint32_t routine);

}  // namespace pn
