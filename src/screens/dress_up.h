#pragma once
// The dress-up screen: collectable parts on two figures, the part lists
// and the saved looks. It shares one guest module, and so one pair of
// dispatchers, with the made-items shelf.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

// The dress-up routines in the script form; 0 for any other address.
DispatchResult run_dress_up_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                           int32_t& argument_bytes);
// Its routines without parameters and its text-only routines (the list
// counts 0x80CACB8 and the tab highlight 0x80CAD5C); 0 for any other address.
DispatchResult run_dress_up_text_routine(MachineCore& core, uint32_t routine);

}  // namespace pn
