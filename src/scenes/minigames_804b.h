#pragma once
// The mini-games of module 804b reached by guest address: the script and
// text forms (the actor form is a member of the actor chain).
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

DispatchResult run_minigames_804b_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                                 int32_t& argument_bytes);
DispatchResult run_minigames_804b_text_routine(MachineCore& core, uint32_t routine);

// The small routines that belong to no game.
bool draw_two_of_five_flags(MachineCore& core);
bool cap_amount(MachineCore& core);
bool draw_four_values(MachineCore& core);
bool pick_one_of_four_values(MachineCore& core, uint32_t argument_address);
// 6 when actor n stands left of the third role actor (the script skips five bytes), else 1.
int32_t compare_x_with_third_role(MachineCore& core, uint32_t argument_address);

}  // namespace pn
