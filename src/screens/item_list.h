#pragma once
// The item list: the 30 ingredient items in a scrolling, wrapping list of
// rows, with the picture, count, marks, attribute icons and description
// lines of the item under the cursor.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

inline constexpr uint32_t kItemCountCopyVariable = 97;  // byte variable
inline constexpr uint32_t kItems = 30;

enum ItemListDirection : uint8_t { kItemListUp = 0, kItemListDown = 1 };

bool move_item_list_cursor(MachineCore& core, uint8_t direction);
// The six rows with the alternate row scripts.
bool draw_item_rows(MachineCore& core);

// The item list's cases of the menu sub-screens' script dispatcher.
DispatchResult run_item_list_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                     int32_t& argument_bytes);

}  // namespace pn
