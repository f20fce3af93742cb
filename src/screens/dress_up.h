#pragma once
// The dress-up screen: collectable parts and who owns them, the three sorted
// part lists it browses, the saved looks, tabs and set completion, and what
// the two figures, the counts and the look portraits show. The shelf and
// the shop reach these routines; the data they share lives here.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

// Parts 0-29 are base parts sold in colour variants, 30-109 made parts.
inline constexpr uint32_t kBasePartCount = 30;
inline constexpr uint32_t kPartCount = 110;
inline constexpr uint8_t kNoPart = 255;

// part_ownership: 4 bytes per base part, +0 owned variant bits (bit 0x80 >> v),
// +1 a second bit set OR-ed in when lists and shop stock are built.
inline constexpr uint32_t kPartOwnership = 0x3003C50;
inline constexpr uint32_t kPartOwnershipSize = 4;
inline constexpr uint32_t kOwnedPartCount = 0x30035CC;  // u8

// SavedLook: six 16-byte records; +0 character (0 = none), +1 six (part, variant) pairs.
inline constexpr uint32_t kSavedLooks = 0x3003730;
inline constexpr uint32_t kSavedLookSize = 16;
inline constexpr uint32_t kSavedLookCount = 6;
inline constexpr uint32_t kCurrentLook = 0x300379C;   // u8
inline constexpr uint32_t kUnlockedTabs = 0x3003D00;  // u8, bit t - 1 = tab t

// Three lists of (part, variant) pairs, one per category, ended by part 255.
inline constexpr uint32_t kPartListWords = 0x2002780;  // u32 x 3, the lists' addresses
inline constexpr uint32_t kPartListBytes = 162;
inline constexpr uint32_t kPartListLengths = 0x300357C;  // u8 x 3
inline constexpr uint32_t kListPositions = 0x3003790;    // u8 x 6, slot 3 f + k
inline constexpr uint32_t kWornParts = 0x3003DC0;        // six pairs, slot 3 f + k

inline constexpr uint32_t kPartVariantCounts = 0x86E9092;  // ROM u8 per part
inline constexpr uint32_t kAbsentVariantMasks = 0x86E9100; // ROM u8 per variant count
inline constexpr uint32_t kMadePartOfRecipe = 0x86E93A1;   // ROM u8 per recipe id

// Shared with crafting and the shelf: recipe ids of the made items, 0 = empty.
inline constexpr uint32_t kMadeItems = 0x201EE40;
inline constexpr uint32_t kMadeItemSlots = 32;

inline constexpr uint32_t kNoPartScript = 0x88FB21F;

constexpr uint32_t part_list_address(uint32_t k) {
    return k == 0 ? 0x3003A50 : k == 1 ? 0x3003850 : 0x3003680;
}
constexpr uint32_t part_category(uint32_t part) {
    return part < 30 ? part % 3 : part <= 50 ? 0 : part <= 67 ? 1 : 2;
}

// The sum of the variant counts of every lower part, plus the variant.
uint32_t flat_variant_index(MachineCore& core, uint32_t part, uint32_t variant);
// Index of the first pair of list k equal to (part, variant), or of its end
// pair; false after 4096 pairs.
bool find_list_pair(MachineCore& core, uint32_t k, uint8_t part, uint8_t variant, uint32_t& index);
bool build_part_lists(MachineCore& core);

// Figures: placement and the loaders the shop shares.
struct PartPlacement {
    int32_t x = 0, height = 0, y = 0, extra_height = 0;  // 16.16
};
PartPlacement part_placement(MachineCore& core, uint32_t part, uint32_t style);
// Positions in 16.16.
void place_actor(MachineCore& core, uint32_t actor, int32_t x, int32_t height, int32_t y);
bool load_part_tiles(MachineCore& core, uint32_t part, uint32_t figure);
bool load_part_palette(MachineCore& core, uint32_t part, uint32_t variant, uint32_t figure);
bool show_part_on_actor(MachineCore& core, uint32_t actor, uint32_t part, uint32_t figure);
bool show_two_digit_number(MachineCore& core, uint32_t actor, uint32_t value, int32_t x, int32_t height);
bool show_list_counts(MachineCore& core);
bool highlight_tab_count(MachineCore& core);
void copy_portrait_map(MachineCore& core, uint32_t destination, uint32_t source, uint16_t palette_bits);

// The dress-up routines of the shelf's module; 0 for any other address.
DispatchResult run_dress_up_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                           int32_t& argument_bytes);
// Those without parameters, plus the two count displays.
DispatchResult run_dress_up_text_routine(MachineCore& core, uint32_t routine);

}  // namespace pn
