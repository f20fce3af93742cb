#pragma once
// The event scripts' choice menu.
#include <cstdint>

namespace pn {

struct MachineCore;

// Closes a menu left open in state 2 or 6 and sets byte variable 105.
bool close_open_choice_menu(MachineCore& core);

}  // namespace pn
