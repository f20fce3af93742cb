#pragma once
// The pause-menu sub-screens: the item list, the album, the recipe name
// windows, the made-items shelf cursor and the window wipe, reached through
// one script-form and one text-form dispatcher. The data the sub-screens
// share (window slots, composed text, cursor bytes) is declared here.
#include <cstdint>

namespace pn {

struct MachineCore;

// Message windows of the word list, the menu sub-screens and the album.
inline constexpr uint32_t kWindowSlots = 0x30037A0;  // 8 x u32
inline constexpr uint32_t kComposedText = 0x3003B00;  // 256 bytes, the index wraps
inline constexpr uint32_t kNumberText = 0x3003DCC;    // two digit codes and an end

inline constexpr uint32_t kMenuCursorVariable = 384;  // byte variables
inline constexpr uint32_t kMenuRowVariable = 385;
inline constexpr uint32_t kMenuResultVariable = 96;
inline constexpr uint32_t kShelfRequestVariable = 138;

inline constexpr uint32_t kMadeItems = 0x201EE40;        // recipe ids, packed, 0 = empty
inline constexpr uint32_t kMadeItemSlots = 30;
inline constexpr uint32_t kInventoryCounts = 0x201CC20;  // by item id, 255 = none
inline constexpr uint32_t kItemRecords = 0x858D0D8;      // 20 bytes per item id
inline constexpr uint32_t kItemRecordSize = 20;
inline constexpr uint32_t kRecipeRecords = 0x858D348;    // 24 bytes per recipe id
inline constexpr uint32_t kRecipeRecordSize = 24;

// Where a large picture goes: its tiles row by row, then its palette.
inline constexpr uint32_t kPictureTiles = 0x2005720;
inline constexpr uint32_t kPicturePalette = 0x2004720;
inline constexpr uint32_t kShowsNothing = 0x889F620;  // the script that draws nothing

inline constexpr uint8_t kPriorityMask = 12;  // bits 2-3 of an actor's flag byte

constexpr uint32_t window_slot(uint32_t k) { return kWindowSlots + 4 * k; }

// A TextRef resolved by the game's language; the no-text value is itself.
uint32_t resolve_text_ref(MachineCore& core, uint32_t ref);
// Creates a window into slot k (the slot is written even when the heap is
// full) and initialises it with height 2 and no delay.
bool open_slot_window(MachineCore& core, uint32_t slot, uint8_t width, uint8_t start_x, uint8_t spacing,
                      uint8_t colour, uint8_t flags, uint32_t vram, uint32_t map);
// Destroys the windows of slots `last` down to 0; the first failure fails.
bool destroy_slot_windows(MachineCore& core, uint32_t last);
// A picture's compressed tiles (8 rows of 256 bytes) and palette put in place.
bool load_large_picture(MachineCore& core, uint32_t tiles, uint32_t palette);

bool open_recipe_name_windows(MachineCore& core, uint32_t argument_address);
bool compose_name_text(MachineCore& core, uint32_t argument_address);
bool clear_menu_actor(MachineCore& core, uint32_t actor);

}  // namespace pn
