#pragma once
// The number bingo of module 804b: the script and text forms of its routines
// (its actor form is a member of the actor chain).
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

DispatchResult run_bingo_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                        int32_t& argument_bytes);
DispatchResult run_bingo_text_routine(MachineCore& core, uint32_t routine);

}  // namespace pn
