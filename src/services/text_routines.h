#pragma once
// The text-code 0xF4 routines the text chain's head answers itself.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

DispatchResult run_own_text_routine(MachineCore& core, uint32_t routine);

}  // namespace pn
