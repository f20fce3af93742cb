#pragma once
// The made-items shelf: the 30 made items as a 10 x 3 grid of icons with a
// button below, a cursor over them, a panel with the picture, name and
// ingredients of the item under the cursor, and the removal of an item while
// the icons after it slide one place back. All state is guest memory.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

// Byte variable 384: slot 0-29, or bit 7 for the button with the low bits
// keeping the bottom-row slot to return to.
inline constexpr uint32_t kShelfCursorVariable = 384;
inline constexpr uint8_t kShelfButton = 0x80;
// Sprite entries (three u16 attributes) of the grid frame: 0-29 the slots,
// 30 and 31 just right of rows 0 and 1.
inline constexpr uint32_t kShelfIcons = 0x2001C34;
inline constexpr uint32_t kShelfIconEntries = 32;
inline constexpr uint16_t kEmptyShelfIcon = 0xB35C;
inline constexpr uint32_t kRecipeIcons = 0x86E8218;      // u16 attribute 2 per RecipeRecord icon index
inline constexpr uint32_t kRecipeNameRefs = 0x2001D98;   // u32 TextRef per recipe id
inline constexpr uint32_t kItemIconScripts = 0x2001D1C;  // u32 per ingredient item id
inline constexpr uint32_t kLargeIconScripts = 0x2001CF4; // u32 per RecipeRecord icon index
inline constexpr uint32_t kShelfNameWindow = 0x30037A0;  // u32 MessageWindow
inline constexpr uint32_t kShelfNameBuffer = 0x3003650;
inline constexpr uint32_t kShelfNameRoom = 224;          // codes before the saved looks
inline constexpr uint32_t kTypedNameBuffer = 0x3007D00;
inline constexpr uint32_t kTypedNameLimit = 19;

// The shelf's 14 routines in the script form; 0 for any other address.
DispatchResult run_made_items_shelf_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                            int32_t& argument_bytes);
// Its 13 routines without parameters; 0 for any other address.
DispatchResult run_made_items_shelf_text_routine(MachineCore& core, uint32_t routine);

uint16_t made_item_icon(MachineCore& core, uint32_t recipe);
// Removes slot k: bytes k + 1 .. 31 move down one, byte 31 becomes 0.
bool remove_made_item(MachineCore& core, uint32_t slot);

// Inner routines.
bool show_made_item_panel(MachineCore& core);
bool create_shelf_name_window(MachineCore& core);
bool move_shelf_cursor(MachineCore& core, uint8_t direction);
bool spawn_shelf_cursor(MachineCore& core, uint32_t slot, uint32_t style, bool marked);
bool type_made_item_name(MachineCore& core, uint32_t buffer);
bool show_made_item_ingredients(MachineCore& core);
bool show_made_item_picture(MachineCore& core);
bool clear_name_window_map(MachineCore& core);
bool build_shelf_grid(MachineCore& core);

}  // namespace pn
