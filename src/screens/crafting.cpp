/*
 * Runs the item list, the recipe cards and the crafting roll of a script-driven screen, keeping
 * its state in guest variables and buffers. The owned items are listed at pointer register 0 and
 * browsed with a cursor; the chosen item selects up to three recipes, which are cached at pointer
 * register 1 and drawn as cards. Turning the cards changes the selected one, which is then taken
 * as the recipe. The ingredient check and the slot search must come before the product is made,
 * since making it tests neither. Some variables change meaning between these stages.
 */
#include "screens/crafting.h"

#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "engine/routine_support.h"
#include "machine/bios.h"
#include "machine/machine_core.h"
#include "screens/screen_dispatch.h"
#include "services/dma_queue.h"
#include "services/random.h"

namespace pn {

namespace {

using routine::finish;

// Byte variables.
constexpr uint32_t kListLength = 96;  // also the roll's outcome
constexpr uint32_t kCursor = 97;      // also the last item given back
constexpr uint32_t kCursorMoved = 98;
constexpr uint32_t kCursorMarks = 99;
constexpr uint32_t kChosenItem = 9;
constexpr uint32_t kListedItem = 421;
constexpr uint32_t kSelectedCard = 416;
constexpr uint32_t kAllAtHand = 104;
constexpr uint32_t kProductSlot = 422;
constexpr uint32_t kSlotFound = 0;
// Halfword variables.
constexpr uint32_t kOfferCount = 34;
constexpr uint32_t kOffers = 35;
constexpr uint32_t kChosenRecipe = 224;
constexpr uint32_t kChosenValue = 6;
// Flags.
constexpr uint32_t kFlagRecipe40Offered = 134;
constexpr uint32_t kFlagRecipe40NotFirst = 194;
constexpr uint32_t kFirstRecipe = 40;

constexpr uint8_t kOutcomeMade = 1;
constexpr uint8_t kOutcomeGivenBack = 2;
constexpr uint8_t kOutcomeSpoiled = 3;
constexpr uint8_t kGivenBackMarks = 5;
constexpr uint32_t kSpoilDivisor = 25;

constexpr uint32_t kLanguageIndex = 0x200460B;
constexpr uint32_t kNamePictures = 0x2000B08;  // 5 x u32 per item id, one per language
constexpr uint32_t kNamePictureSize = 20;
constexpr uint32_t kIconActors = 0x85CBFD8;    // 11 x u32
constexpr uint32_t kIconActorCount = 11;
constexpr uint32_t kRightIconEntries = 6;
constexpr uint32_t kCardActors = 0x85CC004;    // u8 at 6 s + 2 p
constexpr uint32_t kColoursAtHand = 0x85CBFBC;
constexpr uint32_t kColoursMissing = 0x85CBFC2;
constexpr uint32_t kFixedColours = 0x85CBFB0;
constexpr uint32_t kCardFrameTop = 0x825A38C;
constexpr uint32_t kCardFrameBody = 0x825A594;
constexpr uint32_t kCardFrameEdge = 0x825A960;
constexpr uint32_t kDigitFont = 0x825A9A8;
constexpr uint32_t kUnselectedColours = 0x825BB34;
constexpr uint32_t kClosingPalette = 0x825BB50;
constexpr uint32_t kIconAtRest = 0x88E5020;
constexpr uint32_t kIconBack = 0x88E5028;
constexpr uint32_t kIconOn = 0x88E503C;
constexpr uint32_t kArrowBack = 8;
constexpr uint32_t kArrowOn = 9;
constexpr uint32_t kFirstRightIcon = 24;  // actors 25-28
constexpr uint8_t kIconPlacement = 0x71;
constexpr uint8_t kPriorityMask = 12;

constexpr uint32_t kFirstPicture = 0x2005720;
constexpr uint32_t kSecondPicture = 0x2005820;
constexpr uint32_t kFirstPalette = 0x2004720;
constexpr uint32_t kSecondPalette = 0x2004740;
constexpr uint32_t kNamePicture = 0x2004720;
constexpr uint32_t kNameScratch = 0x2020060;  // 10 x 2 tiles, upper row first
constexpr uint32_t kNameRowWords = 80;
constexpr uint32_t kLz77Limit = 0x40000;
constexpr uint32_t kRecipeCacheWords = 40;
constexpr uint32_t kMaxCandidates = 80;
constexpr uint32_t kMaxDraws = 65536;
constexpr uint32_t kMaxCards = 3;


// Turns whole pixels into 16.16 fixed point. The cast comes before the shift so that negative
// values shift as unsigned: -22 becomes 0xFFEA0000.
constexpr uint32_t fixed(int32_t pixels) { return uint32_t(pixels) << 16; }

uint8_t language(MachineCore& core) { return core.read8(kLanguageIndex); }
uint32_t list_address(MachineCore& core) { return read_pointer_register(core, 0); }
uint8_t item_under_cursor(MachineCore& core) {
    return core.read8(list_address(core) + read_byte_variable(core, kCursor));
}
uint32_t icon_actor(MachineCore& core, uint32_t entry) { return core.read32(kIconActors + 4 * entry); }
void set_active(MachineCore& core, uint32_t actor, uint8_t value) {
    core.write8(actor_address(core, actor) + actor::kActive, value);
}
uint32_t name_picture(MachineCore& core, uint32_t item) {
    return core.read32(kNamePictures + kNamePictureSize * item + 4 * language(core));
}

// Each colour c becomes (c AND 0x8000) OR ((c >> 1) AND 0x3DEF).
void halve_colours(MachineCore& core, uint32_t palette) {
    for (uint32_t c = 0; c < 16; ++c) {
        const uint16_t colour = core.read16(palette + 2 * c);
        // The mask drops the bit that each colour channel would pass to the one below: 0x7FFF
        // becomes 0x3DEF, so 31 turns into 15 in all three channels.
        core.write16(palette + 2 * c, uint16_t((colour & 0x8000) | ((colour >> 1) & 0x3DEF)));
    }
}

void copy_halfwords(MachineCore& core, uint32_t destination, uint32_t source, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) core.write16(destination + 2 * i, core.read16(source + 2 * i));
}

// The addend goes onto each whole word. For 4-bit tiles a value such as 0x33333333 raises eight
// pixels by 3 at once, provided no pixel passes 15 and carries into its neighbour.
void copy_words(MachineCore& core, uint32_t destination, uint32_t source, uint32_t count, uint32_t add = 0) {
    for (uint32_t i = 0; i < count; ++i) core.write32(destination + 4 * i, core.read32(source + 4 * i) + add);
}

// The item's record, or the stand-in's when the item has no picture.
uint32_t drawn_item_record(MachineCore& core, uint32_t item) {
    const uint32_t record = ItemRecord::address(item);
    return core.read32(record + ItemRecord::kPicture) != 0 ? record : ItemRecord::address(ItemRecord::kStandIn);
}

bool load_item_picture(MachineCore& core, uint32_t item, uint32_t picture, uint32_t palette, bool marks) {
    const uint32_t record = drawn_item_record(core, item);
    if (!load_compressed_rows(core, core.read32(record + ItemRecord::kPicture), picture, 256, 8, 1024)) return false;
    if (!decompress_lz77(core, core.read32(record + ItemRecord::kPalette), palette, kLz77Limit)) return false;
    if (marks) write_byte_variable(core, kCursorMarks, core.read8(record + ItemRecord::kMarks));
    return !core.bad_access;
}

bool spawn_icon(MachineCore& core, uint32_t actor, int32_t x, uint32_t script, bool keep_priority) {
    if (!spawn_actor(core, actor, 1, kIconPlacement, x, 48, 0, script)) return false;
    if (!keep_priority) set_actor_flags(core, actor, kPriorityMask, 0);
    return !core.bad_access;
}

// Velocities (x, height) of the card at positions 0-2; y gets -height.
struct CardMotion {
    int8_t x[3];
    int8_t height[3];
};
// In each of the four sets the x values and the heights add up to 0, so the three cards change
// places without drifting as a group.
constexpr CardMotion kSetA{{-22, 12, 10}, {2, 0, -2}};
constexpr CardMotion kSetB{{22, -10, -12}, {2, -2, 0}};
constexpr CardMotion kBack{{10, 12, -22}, {2, 0, -2}};
constexpr CardMotion kOn{{-10, 22, -12}, {2, -2, 0}};

// The table is indexed by the selected card, so this must run before that variable changes. Each
// position names the first of two neighbouring actors, which get the same speeds to stay together:
// card 1 at position 2 reads byte 6 + 4 = 10.
void set_card_velocities(MachineCore& core, const CardMotion& motion) {
    const uint32_t s = read_byte_variable(core, kSelectedCard);
    for (uint32_t p = 0; p < 3; ++p) {
        const uint32_t first = core.read8(kCardActors + 6 * s + 2 * p);
        for (uint32_t actor = first; actor < first + 2; ++actor) {
            const uint32_t a = actor_address(core, actor);
            core.write32(a + actor::kVelocityX, fixed(motion.x[p]));
            core.write32(a + actor::kVelocityHeight, fixed(motion.height[p]));
            core.write32(a + actor::kVelocityY, fixed(-motion.height[p]));
        }
    }
}

bool check_ingredients(MachineCore& core) {
    const uint32_t recipe = read_halfword_variable(core, kChosenRecipe);
    write_byte_variable(core, kAllAtHand, 1);
    for (uint32_t k = 0; k < RecipeRecord::kFields; ++k) {
        const uint16_t field = ingredient_field(core, recipe, k);
        if (ingredient_item(field) != 0 && ingredient_missing(core, field)) {
            write_byte_variable(core, kAllAtHand, 0);
            break;
        }
    }
    return !core.bad_access;
}

// A zero byte marks a free slot. When all are taken only kSlotFound changes and kProductSlot keeps
// its earlier value, so the found variable has to be tested before the slot is used.
bool find_product_slot(MachineCore& core) {
    for (uint32_t slot = 0; slot < kMadeItemSlots; ++slot) {
        if (core.read8(kMadeItems + slot) == 0) {
            write_byte_variable(core, kProductSlot, uint8_t(slot));
            write_byte_variable(core, kSlotFound, 1);
            return !core.bad_access;
        }
    }
    write_byte_variable(core, kSlotFound, 0);
    return !core.bad_access;
}

bool take_selected_recipe(MachineCore& core) {
    const uint16_t recipe = read_halfword_variable(core, kOffers + read_byte_variable(core, kSelectedCard));
    write_halfword_variable(core, kChosenRecipe, recipe);
    write_halfword_variable(core, kChosenValue, core.read8(RecipeRecord::address(recipe) + RecipeRecord::kValue));
    // From here the variable holds the recipe id that roll_craft reads, no longer a card index. A
    // second call would use that id as a card index.
    write_byte_variable(core, kSelectedCard, uint8_t(recipe));
    return !core.bad_access;
}

// Takes the quantities without looking at the stock, so check_ingredients must have passed: 1
// minus 2 would wrap to 255, which is_item_owned treats as not owned.
bool make_product(MachineCore& core) {
    const uint32_t recipe = read_halfword_variable(core, kChosenRecipe);
    for (uint32_t k = 0; k < RecipeRecord::kFields; ++k) {
        const uint16_t field = ingredient_field(core, recipe, k);
        const uint32_t count = kInventoryCounts + ingredient_item(field);
        core.write8(count, uint8_t(core.read8(count) - ingredient_quantity(field)));
    }
    core.write8(kMadeItems + read_byte_variable(core, kProductSlot), uint8_t(recipe));
    return !core.bad_access;
}

// Decides between keeping the product and undoing it. The spoil rate divided by 25 is the lowest
// draw that succeeds: at rate 75 a draw of 2 spoils and 3 succeeds, while a rate under 50 succeeds
// with every draw from 1 up. Success leaves the slot that make_product filled as it is.
bool roll_craft(MachineCore& core) {
    const uint32_t recipe = read_byte_variable(core, kSelectedCard);
    const uint32_t draw = random_in_range(core, 1, 5);
    const uint32_t rate = core.read8(RecipeRecord::address(recipe) + RecipeRecord::kSpoilRate);
    if (draw >= rate / kSpoilDivisor) {
        write_byte_variable(core, kListLength, kOutcomeMade);
        write_byte_variable(core, kCursor, 0);
        return !core.bad_access;
    }
    write_byte_variable(core, kListLength, kOutcomeSpoiled);
    core.write8(kMadeItems + read_byte_variable(core, kProductSlot), 0);
    for (uint32_t k = 0; k < RecipeRecord::kFields; ++k) {
        const uint16_t field = ingredient_field(core, recipe, k);
        const uint32_t item = ingredient_item(field);
        // Ingredients with five marks return to stock in full quantity and turn the outcome from
        // spoiled into given back. Each one overwrites the item number, so with several the last
        // field's item is the one reported.
        if (core.read8(ItemRecord::address(item) + ItemRecord::kMarks) != kGivenBackMarks) continue;
        core.write8(kInventoryCounts + item, uint8_t(core.read8(kInventoryCounts + item) + ingredient_quantity(field)));
        write_byte_variable(core, kListLength, kOutcomeGivenBack);
        write_byte_variable(core, kCursor, uint8_t(item));
    }
    return !core.bad_access;
}

// Empties one word for each of 40 item ids. The first byte of a word tells choose_offered_recipes
// whether the item already has offers, so clearing it leads to new draws.
bool clear_recipe_cache(MachineCore& core) {
    const uint32_t cache = read_pointer_register(core, 1);
    for (uint32_t i = 0; i < kRecipeCacheWords; ++i) core.write32(cache + 4 * i, 0);
    return !core.bad_access;
}

bool load_cursor_name(MachineCore& core) {
    return decompress_lz77(core, name_picture(core, item_under_cursor(core)), kNamePicture, kLz77Limit) &&
           !core.bad_access;
}

bool choose_item(MachineCore& core) {
    const uint8_t item = item_under_cursor(core);
    write_byte_variable(core, kChosenItem, item);
    // This copy outlasts the crafting roll, which overwrites the cursor; build_owned_item_list
    // uses it to find the place again.
    write_byte_variable(core, kListedItem, item);
    return !core.bad_access;
}

// One ingredient's name block and quantity digits.
void draw_ingredient_block(MachineCore& core, uint32_t w, uint32_t block, uint32_t k, uint16_t field) {
    // Blocks stand in two columns, each 12 tiles of 32 bytes wide, and take two rows of 1024
    // bytes: 0-3 go in the left column, from 4 on in the right one, 0x180 bytes further along.
    // Block 5 starts at w + 0x1A80.
    const uint32_t b = block < 4 ? w + 0x1100 + 0x800 * block : w + 0x1280 + 0x800 * (block - 4);
    // Moves the name into ingredient k's own three palette entries: pixel value 2 becomes 5 for k
    // = 1, the middle one of entries 4-6 set by build_ingredient_palette.
    const uint32_t add = k * 0x33333333u;
    copy_words(core, b, kNameScratch, kNameRowWords, add);
    copy_words(core, b + 1024, kNameScratch + 4 * kNameRowWords, kNameRowWords, add);
    const uint32_t q = ingredient_quantity(field);
    // Each font row has 11 tiles, ten digits and the one drawn when the quantity is 0, hence the
    // lower row 0x160 bytes on. A tens digit of 0 is still drawn, and a quantity must stay below
    // 100 to find its tens digit.
    const uint32_t upper = w + 0x800, lower = w + 0x960;
    const uint32_t tiles[4] = {b + 320, b + 352, b + 1344, b + 1376};
    const uint32_t glyphs[4] = {upper + 32 * (q / 10), upper + 32 * (q % 10), lower + 32 * (q / 10),
                                lower + 32 * (q % 10)};
    for (uint32_t t = 0; t < 4; ++t) copy_words(core, tiles[t], q > 0 ? glyphs[t] : upper + 32 * 10, 8);
}

}  // namespace

uint16_t ingredient_field(MachineCore& core, uint32_t recipe, uint32_t k) {
    return core.read16(RecipeRecord::field_address(recipe, k));
}

// Counts 1-254 pass. Subtracting 1 as a byte turns 0 into 255, so one comparison rejects both 0
// and 255.
bool is_item_owned(MachineCore& core, uint32_t item) {
    return uint8_t(core.read8(kInventoryCounts + item) - 1) <= 253;
}

bool ingredient_missing(MachineCore& core, uint16_t field) {
    const uint8_t count = core.read8(kInventoryCounts + ingredient_item(field));
    return count == kNoItemCount || count < ingredient_quantity(field);
}

// Entry 0 is followed by three colours per ingredient, taken from one of two sets, and by six
// fixed ones from entry 10, at byte 20. Ingredient k starts at entry 3k + 1. A field with item 0
// gets the at-hand colours.
bool build_ingredient_palette(MachineCore& core, uint32_t destination, uint32_t recipe) {
    core.write16(destination, 0);
    for (uint32_t k = 0; k < RecipeRecord::kFields; ++k) {
        const uint16_t field = ingredient_field(core, recipe, k);
        const bool missing = ingredient_item(field) != 0 && ingredient_missing(core, field);
        copy_halfwords(core, destination + 2 + 6 * k, missing ? kColoursMissing : kColoursAtHand, 3);
    }
    copy_halfwords(core, destination + 20, kFixedColours, 6);
    return !core.bad_access;
}

// Loads two pictures into separate buffers: the item under the cursor and the one at
// list_position. move_item_cursor passes the old position after updating the cursor, so the
// arriving and the leaving item are both in memory. Only the first sets the marks.
bool load_item_pictures(MachineCore& core, uint32_t list_position) {
    if (!load_item_picture(core, item_under_cursor(core), kFirstPicture, kFirstPalette, true)) return false;
    const uint8_t item = core.read8(list_address(core) + list_position);
    return load_item_picture(core, item, kSecondPicture, kSecondPalette, false);
}

bool build_owned_item_list(MachineCore& core) {
    const uint32_t list = list_address(core);
    int32_t n = 0;
    for (uint32_t id = 0; id < kInventoryItems; ++id)
        if (is_item_owned(core, id)) core.write8(list + uint32_t(n++), uint8_t(id));
    core.write8(list + uint32_t(n), 0);

    // The cursor returns to the last listed item, to the next higher id when that one is gone, or
    // else to the end: with ids 3, 7 and 12, item 8 gives position 2 and item 20 also gives 2.
    int32_t cursor = n == 0 ? 255 : n - 1;
    const uint8_t wanted = read_byte_variable(core, kListedItem);
    for (int32_t p = 0; p < n; ++p) {
        const uint8_t id = core.read8(list + uint32_t(p));
        if (id >= wanted) {
            cursor = id == 0 ? uint8_t(p - 1) : p;
            break;
        }
    }
    write_byte_variable(core, kCursor, uint8_t(cursor));
    if (cursor == n - 1) set_active(core, kArrowOn, 0);
    if (cursor == 0) set_active(core, kArrowBack, 0);
    if (!load_item_pictures(core, 0)) return false;

    // Up to four icons stand on the left, packed towards the centre: cursor 2 uses places 2 and 3,
    // at x 32 and 48.
    for (int32_t p = cursor > 3 ? 0 : 4 - cursor; p < 4; ++p)
        if (!spawn_icon(core, icon_actor(core, uint32_t(p)), 16 * p, kIconAtRest, true)) return false;
    // The right side depends on kListLength, which must already hold the list's length, as n is
    // not stored here.
    const int32_t length = read_byte_variable(core, kListLength);
    for (int32_t k = 1; cursor + k < length && k <= 4; ++k)
        if (!spawn_icon(core, kFirstRightIcon + uint32_t(k), 16 * (k + 10), kIconAtRest, true)) return false;
    return !core.bad_access;
}

bool move_item_cursor(MachineCore& core, bool on) {
    const int32_t c = read_byte_variable(core, kCursor);
    const int32_t n = read_byte_variable(core, kListLength);
    if ((on && c >= n - 1) || (!on && c == 0)) {
        write_byte_variable(core, kCursorMoved, 0);
        return !core.bad_access;
    }
    write_byte_variable(core, kCursorMoved, 1);
    const int32_t m = on ? c + 1 : c - 1;
    write_byte_variable(core, kCursor, uint8_t(m));
    if (on) {
        if (m >= n - 1) set_active(core, kArrowOn, 0);
        set_active(core, kArrowBack, 1);
    } else {
        if (m == 0) set_active(core, kArrowBack, 0);
        set_active(core, kArrowOn, 1);
    }
    if (!load_item_pictures(core, uint32_t(c))) return false;
    // The icon actors go off first, so that one without an item in the new layout does not stay
    // visible.
    for (uint32_t e = 0; e < kIconActorCount; ++e) set_active(core, icon_actor(core, e), 0);

    const uint32_t script = on ? kIconOn : kIconBack;
    // This is the smaller of the old and new counts on the left, the icons present both before and
    // after the move. The first right icon, which rests at x 176, starts from 192 going on and
    // from 160 going back.
    const int32_t h = on ? c : m;
    for (int32_t p = h > 3 ? 0 : 4 - h; p < 4; ++p)
        if (!spawn_icon(core, icon_actor(core, uint32_t(p)), on ? 16 * p : 16 * (p - 1), script, false)) return false;
    const int32_t right = n - m - 1 < 4 ? n - m - 1 : 4;
    for (int32_t i = 0; i < right; ++i) {
        const uint32_t actor = icon_actor(core, kRightIconEntries + uint32_t(i));
        if (!spawn_icon(core, actor, on ? 16 * i + 192 : 16 * i + 160, script, false)) return false;
    }
    return !core.bad_access;
}

// Offers the same recipes each time an item is chosen until clear_recipe_cache runs: a filled
// entry is copied back without new draws. An entry is four bytes, a filled mark and the ids, so a
// fourth offer would reach into the next item's entry.
bool choose_offered_recipes(MachineCore& core) {
    const uint32_t item = read_byte_variable(core, kListedItem);
    const uint32_t entry = read_pointer_register(core, 1) + 4 * item;
    const uint32_t count = read_halfword_variable(core, kOfferCount);
    // The cache keeps three ids per item.
    if (count > kMaxCards) return false;
    if (core.read8(entry) != 0) {
        for (uint32_t i = 0; i < count; ++i) write_halfword_variable(core, kOffers + i, core.read8(entry + 1 + i));
        return !core.bad_access;
    }
    core.write8(entry, 1);

    uint8_t candidates[kMaxCandidates];
    uint32_t length = 0;
    bool first_listed = false;
    const bool first_allowed = read_flag(core, kFlagRecipe40Offered);
    for (uint32_t id = 1; id <= RecipeRecord::kLastId; ++id) {
        if (count == 3 && core.read8(RecipeRecord::address(id) + RecipeRecord::kKind) == 2) continue;
        if (id == kFirstRecipe && !first_allowed) continue;
        for (uint32_t k = 0; k < RecipeRecord::kFields; ++k) {
            if (ingredient_item(ingredient_field(core, id, k)) != item) continue;
            if (length == kMaxCandidates) return false;
            // A recipe enters once for each field that names the item, so one with two such fields
            // is twice as likely to be drawn.
            candidates[length++] = uint8_t(id);
            if (id == kFirstRecipe) first_listed = true;
        }
    }
    if (core.bad_access) return false;

    uint32_t j = 0;
    // Recipe 40 takes the first card without a draw when it is allowed, uses the item and its
    // second flag is clear.
    if (first_listed && !read_flag(core, kFlagRecipe40NotFirst)) {
        write_halfword_variable(core, kOffers, kFirstRecipe);
        core.write8(entry + 1, kFirstRecipe);
        j = 1;
    }
    for (; j < count; ++j) {
        if (length == 0) return false;
        uint8_t pick = 0;
        bool found = false;
        // Repeats are drawn again, and the limit ends a search that cannot succeed: candidates 5,
        // 5 and 9 never fill three different cards.
        for (uint32_t draws = 0; draws < kMaxDraws && !found; ++draws) {
            pick = candidates[random_in_range(core, 0, length) % length];
            found = true;
            for (uint32_t i = 0; i < j; ++i)
                if (read_halfword_variable(core, kOffers + i) == pick) found = false;
        }
        if (!found) return false;
        write_halfword_variable(core, kOffers + j, pick);
        core.write8(entry + 1 + j, pick);
    }
    return !core.bad_access;
}

// Builds the card tiles and palettes in the work buffer at w. Card j's picture colours lie at w +
// 64 j and its text colours 32 bytes later. Card 0 starts selected, with full colours; the others
// get halved picture colours and the unselected text set.
bool draw_recipe_cards(MachineCore& core, uint32_t parameter_address) {
    const uint32_t w = core.read32(parameter_address);
    const uint32_t count = read_halfword_variable(core, kOfferCount);
    if (count > kMaxCards) return false;
    if (!load_compressed_rows(core, kCardFrameTop, w + 0x41A0, 608, 2, 1024)) return false;
    if (!load_compressed_rows(core, kCardFrameBody, w + 0x4A00, 512, 8, 1024)) return false;
    if (!load_compressed_rows(core, kCardFrameEdge, w + 0x38C0, 64, 2, 1024)) return false;
    if (!decompress_lz77(core, kDigitFont, w + 0x800, kLz77Limit)) return false;
    // The font's second and third colours move down to the card's text colours.
    for (uint32_t base : {w + 0x840u, w + 0x9A0u}) copy_words(core, base, base, 16, 0u - 0x33333333u);
    for (uint32_t base : {w + 0x880u, w + 0x9E0u}) copy_words(core, base, base, 16, 0u - 0x66666666u);

    uint32_t block = 0;
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t recipe = read_halfword_variable(core, kOffers + j);
        for (uint32_t k = 0; k < RecipeRecord::kFields; ++k, ++block) {
            const uint16_t field = ingredient_field(core, recipe, k);
            if (!decompress_lz77(core, name_picture(core, ingredient_item(field)), kNameScratch, kLz77Limit))
                return false;
            draw_ingredient_block(core, w, block, k, field);
        }
        if (j == 0) {
            if (!build_ingredient_palette(core, w + 32, recipe)) return false;
        } else if (!decompress_lz77(core, kUnselectedColours, w + 32 + 64 * j, kLz77Limit)) {
            return false;
        }
    }
    const uint32_t pictures[kMaxCards] = {w + 0x1000, w + 0x4800, w + 0x4900};
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t record = RecipeRecord::address(read_halfword_variable(core, kOffers + j));
        if (!decompress_lz77(core, core.read32(record + RecipeRecord::kPalette), w + 64 * j, kLz77Limit)) return false;
        if (j >= 1) halve_colours(core, w + 64 * j);
        if (!load_compressed_rows(core, core.read32(record + RecipeRecord::kPicture), pictures[j], 256, 8, 1024))
            return false;
    }
    return decompress_lz77(core, kClosingPalette, w + 64 * count, kLz77Limit) && !core.bad_access;
}

// Turns the selection by one card, wrapping from 2 to 0 or from 0 to 2; the tiles stay and only
// the palettes change. The speeds are set first, from the old selection.
bool rotate_recipe_cards(MachineCore& core, uint32_t parameter_address, bool on) {
    const uint32_t w = core.read32(parameter_address);
    set_card_velocities(core, on ? kOn : kBack);
    const uint8_t s = read_byte_variable(core, kSelectedCard);
    const uint8_t selected = on ? (s == 2 ? 0 : s + 1) : (s == 0 ? 2 : s - 1);
    write_byte_variable(core, kSelectedCard, selected);
    for (uint32_t i = 0; i < kMaxCards; ++i) {
        const uint32_t recipe = read_halfword_variable(core, kOffers + i);
        const uint32_t palette = w + 64 * i;
        // Each palette is unpacked afresh because halving loses bits: a card halved at every turn
        // would fade to black, and the selected one could not regain its colours.
        if (!decompress_lz77(core, core.read32(RecipeRecord::address(recipe) + RecipeRecord::kPalette), palette,
                             kLz77Limit))
            return false;
        if (i == selected) {
            if (!build_ingredient_palette(core, palette + 32, recipe)) return false;
        } else {
            halve_colours(core, palette);
            if (!decompress_lz77(core, kUnselectedColours, palette + 32, kLz77Limit)) return false;
        }
    }
    return !core.bad_access;
}

// The parameter length is reported only with kDone; a failed routine gives 0, and an unknown one
// leaves argument_bytes untouched.
DispatchResult run_crafting_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                           int32_t& argument_bytes) {
    bool ok = true;
    int32_t bytes = 0;
    switch (routine_key(routine)) {
    case 0x8023528: ok = clear_recipe_cache(core); break;
    case 0x80236A0: ok = build_owned_item_list(core); break;
    case 0x80237DC: ok = load_cursor_name(core); break;
    case 0x802381C: ok = move_item_cursor(core, true); break;
    case 0x8023950: ok = move_item_cursor(core, false); break;
    case 0x8023A84: ok = choose_item(core); break;
    case 0x8023AFC: ok = choose_offered_recipes(core); break;
    case 0x8023D14: {
        const uint8_t card = core.read8(argument_address);
        const uint32_t destination = core.read32(argument_address + 1);
        ok = build_ingredient_palette(core, destination, read_halfword_variable(core, kOffers + card));
        bytes = 5;
        break;
    }
    case 0x8023D48: ok = draw_recipe_cards(core, argument_address); bytes = 4; break;
    case 0x80241F0: set_card_velocities(core, kSetA); break;
    case 0x8024290: ok = rotate_recipe_cards(core, argument_address, false); bytes = 4; break;
    case 0x8024354: set_card_velocities(core, kSetB); break;
    case 0x80243F8: ok = rotate_recipe_cards(core, argument_address, true); bytes = 4; break;
    case 0x8024574: ok = check_ingredients(core); break;
    case 0x80245E8: ok = find_product_slot(core); break;
    case 0x8024624: ok = take_selected_recipe(core); break;
    case 0x8024668: ok = roll_craft(core); break;
    case 0x8024730: ok = make_product(core); break;
    default: return kNotMine;
    }
    argument_bytes = 0;
    const DispatchResult result = finish(core, ok);
    if (result == kDone) argument_bytes = bytes;
    return result;
}

// Passes address 0 as the parameter block, so a new script routine that reads parameters must also
// be added to the refusals here.
DispatchResult run_crafting_text_routine(MachineCore& core, uint32_t routine) {
    switch (routine_key(routine)) {
    case 0x8023D14:
    case 0x8023D48:
    case 0x8024290:
    case 0x80243F8: return kNotMine;  // these read parameters
    default: break;
    }
    int32_t ignored = 0;
    return run_crafting_script_routine(core, routine, 0, ignored);
}

}  // namespace pn
