#pragma once
// The routines the chain heads answer themselves.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

// The head of the script chain asks these first.
DispatchResult run_inline_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                         int32_t& argument_bytes);
// The head of the actor chain asks these last.
DispatchResult run_inline_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor,
                                        uint32_t argument_address, int32_t& argument_bytes, uint32_t& yield);

}  // namespace pn
