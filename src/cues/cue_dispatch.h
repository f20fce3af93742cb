#pragma once
// The cue routine tables.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

// The cue table of module 0x80CC: the text chain's last member; it hands
// every address it does not hold to the general table.
DispatchResult run_cue_routine_80cc(MachineCore& core, uint32_t routine);
DispatchResult run_cue_script_routine_80cc(MachineCore& core, uint32_t routine, int32_t& argument_bytes);

// The general table of parameterless cue routines.
DispatchResult run_general_cue_routine(MachineCore& core, uint32_t routine);

}  // namespace pn
