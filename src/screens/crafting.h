#pragma once
// The crafting screen: pick an owned ingredient, get up to three recipe
// cards that use it, make one. Making consumes the ingredients and files the
// product into the made items; a roll may spoil it and give back the
// ingredients with five marks. Also the item and recipe data every screen
// reads. All state is guest memory.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

// inventory_counts: one byte per ingredient item id 0-31; 1-254 owned, 255
// (new game) and 0 none. Saved.
inline constexpr uint32_t kInventoryCounts = 0x201CC20;
inline constexpr uint32_t kInventoryItems = 32;
inline constexpr uint8_t kNoItemCount = 255;
// made_items: recipe ids 1-80 of made things, 0 empty, kept packed. Saved.
inline constexpr uint32_t kMadeItems = 0x201EE40;
inline constexpr uint32_t kMadeItemBytes = 32;
inline constexpr uint32_t kMadeItemSlots = 30;

// ItemRecord: 20 bytes of ROM per ingredient item.
struct ItemRecord {
    static constexpr uint32_t kTable = 0x858D0D8;
    static constexpr uint32_t kSize = 20;
    static constexpr uint32_t kMarks = 4;       // u8 0-5
    static constexpr uint32_t kCountLimit = 5;  // u8
    static constexpr uint32_t kAttributes = 6;  // u8, six bits
    static constexpr uint32_t kPicture = 12;    // u32 LZ77, 64 x 64 as 8 rows of 256 bytes
    static constexpr uint32_t kPalette = 16;    // u32 LZ77, 16 colours
    static constexpr uint32_t kStandIn = 14;    // drawn for an item without a picture
    static constexpr uint32_t address(uint32_t id) { return kTable + kSize * id; }
};

// RecipeRecord: 24 bytes of ROM per recipe id 1-80.
struct RecipeRecord {
    static constexpr uint32_t kTable = 0x858D348;
    static constexpr uint32_t kSize = 24;
    static constexpr uint32_t kIcon = 0;         // u8 row of the icon tables
    static constexpr uint32_t kKind = 2;         // u8; kind 2 never among three offers
    static constexpr uint32_t kValue = 3;        // u8, copied to halfword variable 6
    static constexpr uint32_t kSpoilRate = 4;    // u8
    static constexpr uint32_t kIngredients = 6;  // 3 x u16: bits 7-13 item, 0-6 quantity
    static constexpr uint32_t kPicture = 12;     // u32 LZ77
    static constexpr uint32_t kPalette = 16;     // u32 LZ77
    static constexpr uint32_t kFields = 3;
    static constexpr uint32_t kLastId = 80;
    static constexpr uint32_t address(uint32_t id) { return kTable + kSize * id; }
    static constexpr uint32_t field_address(uint32_t id, uint32_t k) { return address(id) + kIngredients + 2 * k; }
};

constexpr uint32_t ingredient_item(uint16_t field) { return field >> 7 & 0x7F; }
constexpr uint32_t ingredient_quantity(uint16_t field) { return field & 0x7F; }

uint16_t ingredient_field(MachineCore& core, uint32_t recipe, uint32_t k);
// An item is owned when its count minus one, as a byte, is at most 253.
bool is_item_owned(MachineCore& core, uint32_t item);
// A field that names an item the player lacks (none, or fewer than needed).
bool ingredient_missing(MachineCore& core, uint16_t field);

// Inner routines of the screen.
bool build_ingredient_palette(MachineCore& core, uint32_t destination, uint32_t recipe);
bool load_item_pictures(MachineCore& core, uint32_t list_position);
bool build_owned_item_list(MachineCore& core);
bool move_item_cursor(MachineCore& core, bool on);
bool choose_offered_recipes(MachineCore& core);
bool draw_recipe_cards(MachineCore& core, uint32_t parameter_address);
bool rotate_recipe_cards(MachineCore& core, uint32_t parameter_address, bool on);

}  // namespace pn
