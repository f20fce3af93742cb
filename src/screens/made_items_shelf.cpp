/*
 * Routines chosen by address read the cursor variable, look up the made item in that slot, and
 * turn it into sprite entries, actors, map entries and window text in guest memory. The cursor
 * variable, the made-item bytes, the sprite entries and the letter count are shared, so the
 * routines meet through these and not through arguments. A removal has a fixed order:
 * start_removal closes the gap in the list at once, slide_icons is run repeatedly to move the old
 * icons, and end_removal rebuilds the grid from the list. Helpers return false as soon as a step
 * fails or a guest access is bad, and the dispatcher turns that into its result.
 */
#include "screens/made_items_shelf.h"

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "engine/routine_support.h"
#include "engine/scene_loading.h"
#include "engine/screen_effects.h"
#include "machine/bios.h"
#include "machine/machine_core.h"
#include "screens/crafting.h"
#include "services/dma_queue.h"
#include "services/message_windows.h"

namespace pn {

namespace {

using routine::finish;

// Shared by two routines: type_made_item_name keeps its number of shown letters here, and
// slide_icons tests the low bit to choose the frames on which it moves.
constexpr uint32_t kLetterCountVariable = 96;  // byte variable
constexpr uint32_t kFlagButtonMarked = 253;
constexpr uint32_t kFlagLeftItem = 255;
constexpr uint32_t kFlagReachedItem = 256;
constexpr uint32_t kLanguageIndex = 0x200460B;
constexpr uint8_t kPlainCapitalsLanguage = 3;

// Each row holds its tens and units attributes 6 bytes apart, the size of one three-attribute
// sprite entry.
constexpr uint32_t kTensDigits = 0x2001C0E;  // u16 attribute 2, 14 bytes per row
constexpr uint32_t kUnitsDigits = 0x2001C14;
constexpr uint32_t kDigitRowStride = 14;
// Tile attribute of the digit 0; a digit d is this value plus d, and the blank sits directly
// before it.
constexpr uint16_t kDigitTiles = 0xF2D6;
constexpr uint16_t kBlankDigit = 0xF2D5;

constexpr uint32_t kPicture = 0x2005720;
constexpr uint32_t kPalette = 0x2004720;
constexpr uint32_t kLz77Limit = 0x40000;
constexpr uint32_t kNameMap = 0x2004F3A;  // two rows, 64 bytes apart
constexpr uint32_t kNameMapRow = 0x40;
constexpr uint32_t kNameMapEntries = 11;
constexpr uint16_t kBlankMapEntry = 130;
constexpr uint32_t kNameTiles = 0x6005000;

// Actors.
constexpr uint32_t kLargeIcon = 2;
constexpr uint32_t kGrid = 10;
constexpr uint32_t kPictureActor = 12;
constexpr uint32_t kIngredientIcons = 13;  // 13-15
constexpr uint32_t kQuantities = 16;       // 16-18
constexpr uint32_t kRemovalEffect = 19;
constexpr uint32_t kCursorActor = 21;
constexpr uint32_t kClearedIconActor = 22;
constexpr uint8_t kPlacement = 0x72;
// Selects bits 2 and 3 of the actor flags, so set_actor_flags is always given 0, 4, 8 or 12 with
// it here.
constexpr uint8_t kPriorityMask = 12;

constexpr uint32_t kEmptyIngredientScript = 0x88FA619;
constexpr uint32_t kQuantityScripts = 0x88FA621;  // + 8 per row
constexpr uint32_t kPictureScript = 0x88FA387;
constexpr uint32_t kNoPictureScript = 0x889F620;
constexpr uint32_t kGridScript = 0x88FA3EC;
constexpr uint32_t kCursorScript = 0x88FA30C;
constexpr uint32_t kMarkedCursorScript = 0x88FA326;
constexpr uint32_t kButtonScript = 0x88FA319;
constexpr uint32_t kMarkedButtonScript = 0x88FA333;
constexpr uint32_t kRemovalScript = 0x88FA3E2;
constexpr uint32_t kClearedPictureScript = 0x88FA3C7;
constexpr uint32_t kClearedIconScript = 0x88FA348;
constexpr uint32_t kRemovalEffectChannel = 4;
constexpr uint32_t kRemovalStartEffect = 0x88FA6A4;
constexpr uint32_t kRemovalEndEffect = 0x88FA6B3;


// Pixels to the 16.16 form of actor positions: 22 becomes 0x160000.
constexpr uint32_t fixed(int32_t pixels) { return uint32_t(pixels) << 16; }

// The raw value: with kShelfButton set it is no slot number, so callers that index by slot need
// the cursor on the grid or must test the bit first.
uint8_t cursor(MachineCore& core) { return read_byte_variable(core, kShelfCursorVariable); }
uint8_t made_item(MachineCore& core, uint32_t slot) { return core.read8(kMadeItems + slot); }
uint32_t icon_entry(uint32_t i) { return kShelfIcons + 6 * i; }
// Columns are 22 pixels apart and rows 20, the same spacing that build_shelf_grid writes into the
// sprite entries. Slot 13 is column 3 of row 1, so x is 71 and y is 99.
int32_t slot_x(uint32_t slot) { return int32_t(22 * (slot % 10) + 5); }
int32_t slot_y(uint32_t slot) { return int32_t(20 * (slot / 10) + 79); }

// The sum is done unsigned, so a negative amount wraps to the right two's complement result
// without signed overflow.
void add_to_word(MachineCore& core, uint32_t address, int32_t amount) {
    core.write32(address, core.read32(address) + uint32_t(amount));
}

// The three ingredient rows lie 16 pixels apart, at y 24, 40 and 56. The flagged form also sets
// the priority bits to 4; the blank panel leaves them as the spawn made them.
bool spawn_panel_actor(MachineCore& core, uint32_t actor, int32_t x, uint32_t row, uint32_t script, bool flagged) {
    if (!spawn_actor(core, actor, 1, kPlacement, x, 0, int32_t(24 + 16 * row), script)) return false;
    if (flagged) set_actor_flags(core, actor, kPriorityMask, 4);
    return !core.bad_access;
}

// The scripts of the three quantity rows are 8 bytes apart. The digits come from the attributes at
// kTensDigits and kUnitsDigits, which the callers write before this spawn.
bool spawn_quantity_actors(MachineCore& core, bool flagged) {
    for (uint32_t i = 0; i < 3; ++i)
        if (!spawn_panel_actor(core, kQuantities + i, 192, i, kQuantityScripts + 8 * i, flagged)) return false;
    return true;
}

// No item: blank icons and quantities.
bool show_empty_ingredients(MachineCore& core) {
    for (uint32_t i = 0; i < 3; ++i)
        if (!spawn_panel_actor(core, kIngredientIcons + i, 108, i, kEmptyIngredientScript, false)) return false;
    for (uint32_t i = 0; i < 3; ++i) {
        core.write16(kTensDigits + kDigitRowStride * i, kBlankDigit);
        core.write16(kUnitsDigits + kDigitRowStride * i, kBlankDigit);
    }
    return spawn_quantity_actors(core, false);
}

// Fills the three rows from the recipe's packed ingredient fields. zero_units decides only how a
// quantity of 0 looks: a digit 0 when true, a blank when false.
bool show_ingredients(MachineCore& core, uint32_t recipe, bool zero_units) {
    for (uint32_t i = 0; i < 3; ++i) {
        const uint16_t field = ingredient_field(core, recipe, i);
        const uint32_t item = ingredient_item(field);
        if (item == 0) {
            // Item 0 means the recipe has no ingredient in this row. The actor may still show the
            // previous recipe's icon, so it is switched off.
            core.write8(actor_address(core, kIngredientIcons + i) + actor::kActive, 0);
        } else if (!spawn_panel_actor(core, kIngredientIcons + i, 108, i, core.read32(kItemIconScripts + 4 * item),
                                      true)) {
            return false;
        }
        const uint32_t q = ingredient_quantity(field);
        // A leading zero is left blank. Quantity 12 gives 0xF2D7 and 0xF2D8, while quantity 5
        // gives the blank 0xF2D5 and then 0xF2DB.
        const uint16_t tens = q / 10 == 0 ? kBlankDigit : uint16_t(kDigitTiles + q / 10);
        const uint16_t units = q == 0 && !zero_units ? kBlankDigit : uint16_t(kDigitTiles + q % 10);
        core.write16(kTensDigits + kDigitRowStride * i, tens);
        core.write16(kUnitsDigits + kDigitRowStride * i, units);
    }
    return spawn_quantity_actors(core, true);
}

// The recipe's name in the current language; the no-text value is its own text.
uint32_t recipe_name(MachineCore& core, uint32_t recipe) {
    const uint32_t ref = core.read32(kRecipeNameRefs + 4 * recipe);
    return ref == kNoText ? ref : core.read32(ref + 4 * core.read8(kLanguageIndex));
}

// Copies the name, title-cased, into the panel's buffer; a name longer than
// the buffer is cut so it still ends inside it.
bool copy_title_cased_name(MachineCore& core, uint32_t recipe) {
    const uint32_t text = recipe_name(core, recipe);
    // In language 3 only the first letter of the name is raised; in the others each letter after a
    // blank (code 1) is raised too.
    const bool after_blank = core.read8(kLanguageIndex) != kPlainCapitalsLanguage;
    uint8_t previous = 0;
    for (uint32_t i = 0; i < kShelfNameRoom; ++i) {
        // The last place, index 223, takes the end code without reading the text, so the buffer
        // ends in 0 whatever the name's length.
        uint8_t code = i + 1 == kShelfNameRoom ? 0 : core.read8(text + i);
        if (core.bad_access) return false;
        const uint8_t original = code;
        // Lower-case codes 97 to 146 map to capitals 12 to 61, which is why 85 is subtracted. A
        // name starting with 97 is stored starting with 12.
        if (code >= 97 && code <= 146 && (i == 0 || (previous == 1 && after_blank))) code = uint8_t(code - 85);
        core.write8(kShelfNameBuffer + i, code);
        if (code == 0) break;
        // Keeps the code as read, before any raising, so the blank test looks at the source text.
        previous = original;
    }
    return !core.bad_access;
}

// The button has one fixed place, so its cursor depends only on the marked flag, which picks the
// script.
bool spawn_button_cursor(MachineCore& core) {
    const uint32_t script = read_flag(core, kFlagButtonMarked) ? kMarkedButtonScript : kButtonScript;
    if (!spawn_actor(core, kCursorActor, 1, kPlacement, 195, 0, 140, script)) return false;
    set_actor_flags(core, kCursorActor, kPriorityMask, 4);
    return !core.bad_access;
}

// Reports 1 when nothing can be taken at the cursor: either it is on the button, whose values are
// 128 and up, or its slot holds 0. The range test comes first, so the button value is never used
// to index the list.
bool report_empty_cursor(MachineCore& core) {
    const uint8_t s = cursor(core);
    write_result_word(core, s > 40 || made_item(core, s) == 0 ? 1 : 0);
    return !core.bad_access;
}

// Only the picture changes here: the icon, the two actors and the name map. The made-item byte
// stays, so a later build_shelf_grid draws the icon again.
bool clear_cursor_icon(MachineCore& core) {
    core.write16(icon_entry(cursor(core)) + 4, kEmptyShelfIcon);
    switch_actor_script(core, kPictureActor, kClearedPictureScript);
    set_actor_flags(core, kPictureActor, kPriorityMask, 0);
    switch_actor_script(core, kClearedIconActor, kClearedIconScript);
    return clear_name_window_map(core);
}

// The list is shortened first, and all that follows reads the new list while the sprite entries
// still show the old icons. Those stay until end_removal rebuilds them, which gives slide_icons
// something to move.
bool start_removal(MachineCore& core) {
    const uint8_t s = cursor(core);
    remove_made_item(core, s);
    if (!spawn_actor(core, kRemovalEffect, 1, kPlacement, 102, 0, 80, kRemovalScript)) return false;
    if (!start_screen_effect_with_state(core, kRemovalEffectChannel, 1, kRemovalStartEffect)) return false;
    // The items that move up a row show beside the row they leave.
    if (s <= 9 && made_item(core, 9) != 0) core.write16(icon_entry(30) + 4, made_item_icon(core, made_item(core, 9)));
    // With the list already closed up, slot 19 now holds what was in slot 20. That icon goes into
    // entry 31, right of row 1, and slides in as column 9 of that row.
    if (s <= 19 && made_item(core, 19) != 0)
        core.write16(icon_entry(31) + 4, made_item_icon(core, made_item(core, 19)));
    // The cursor's slot now holds the following item, or 0 if the last one went, so this shows the
    // item that takes the removed one's place.
    if (!show_made_item_picture(core)) return false;
    const uint32_t picture = actor_address(core, kPictureActor);
    // The spawn put the picture at x 12. It is moved to x 76.5 and given a velocity of -1.5, so it
    // comes in from the right. This must follow the spawn, which sets the position.
    core.write32(picture + actor::kX, 0x4C8000);
    core.write32(picture + actor::kHeight, 0x8000);
    core.write32(picture + actor::kY, 0x88000);
    core.write32(picture + actor::kVelocityX, uint32_t(-0x18000));
    // The cursor is hidden during the slide; end_removal spawns it again at the same slot.
    core.write8(actor_address(core, kCursorActor) + actor::kActive, 0);
    return !core.bad_access;
}

// The rebuild puts every entry back at its home position with the icon of the shortened list. An
// icon that has slid 22 pixels lands on the home of the slot before it, so the change is not seen.
bool end_removal(MachineCore& core) {
    if (!start_screen_effect_with_state(core, kRemovalEffectChannel, 1, kRemovalEndEffect)) return false;
    core.write8(actor_address(core, kRemovalEffect) + actor::kActive, 0);
    if (!build_shelf_grid(core)) return false;
    const uint8_t s = cursor(core);
    return spawn_actor(core, kCursorActor, 1, kPlacement, slot_x(s), 0, slot_y(s), kMarkedCursorScript);
}

// Every icon after the removed one steps one pixel left on odd frames.
bool slide_icons(MachineCore& core) {
    if ((read_byte_variable(core, kLetterCountVariable) & 1) == 0) return !core.bad_access;
    const uint8_t s = cursor(core);
    // Starts after the removed slot and runs through entries 30 and 31, so the icons waiting
    // beside the rows slide in with the others.
    for (uint32_t i = uint32_t(s) + 1; i < kShelfIconEntries; ++i) {
        const uint32_t a = icon_entry(i) + 2;
        const uint16_t attribute = core.read16(a);
        // The x position is the low 9 bits of the attribute; the upper bits are kept. The step
        // wraps within 9 bits, so x 0 becomes 511, which the hardware shows as -1, and no borrow
        // reaches the upper bits.
        core.write16(a, uint16_t((attribute & ~0x1FFu) | ((attribute - 1u) & 0x1FF)));
    }
    return !core.bad_access;
}

// Blanks the icon, picture, name and ingredients for the cursor's slot without touching the
// made-item list.
bool show_empty_panel(MachineCore& core) {
    core.write16(icon_entry(cursor(core)) + 4, kEmptyShelfIcon);
    core.write8(actor_address(core, kPictureActor) + actor::kActive, 0);
    if (!clear_name_window_map(core)) return false;
    return show_empty_ingredients(core);
}

// Loads no tiles or palette: the picture script shows what kPicture and kPalette already hold, as
// left by show_made_item_picture. The large icon is spawned exactly over the slot's small one.
bool show_picture_and_large_icon(MachineCore& core) {
    if (!spawn_actor(core, kPictureActor, 1, kPlacement, 12, 0, 8, kPictureScript)) return false;
    set_actor_flags(core, kPictureActor, kPriorityMask, 8);
    const uint8_t s = cursor(core);
    // Large icons are looked up by the record's icon index and not by the recipe id, as
    // made_item_icon also does.
    const uint8_t icon = core.read8(RecipeRecord::address(made_item(core, s)) + RecipeRecord::kIcon);
    return spawn_actor(core, kLargeIcon, 1, kPlacement, slot_x(s), 0, slot_y(s),
                       core.read32(kLargeIconScripts + 4 * icon));
}

bool destroy_name_window(MachineCore& core) {
    return destroy_message_window(core, core.read32(kShelfNameWindow));
}

}  // namespace

uint16_t made_item_icon(MachineCore& core, uint32_t recipe) {
    return core.read16(kRecipeIcons + 2 * core.read8(RecipeRecord::address(recipe) + RecipeRecord::kIcon));
}

// Copies upward from the removed slot, so each byte is read before it is overwritten. Removing
// slot 2 from 5, 6, 7, 8, 0 leaves 5, 6, 8, 0, 0.
bool remove_made_item(MachineCore& core, uint32_t slot) {
    for (uint32_t j = slot; j + 1 < kMadeItemBytes; ++j) core.write8(kMadeItems + j, made_item(core, j + 1));
    core.write8(kMadeItems + kMadeItemBytes - 1, 0);
    return !core.bad_access;
}

bool clear_name_window_map(MachineCore& core) {
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t i = 0; i < kNameMapEntries; ++i) core.write16(kNameMap + kNameMapRow * row + 2 * i, kBlankMapEntry);
    return !core.bad_access;
}

// The handle is stored only when a window was created; on failure kShelfNameWindow keeps its old
// value.
bool create_shelf_name_window(MachineCore& core) {
    const uint32_t window = create_message_window(core);
    if (window == 0) return false;
    core.write32(kShelfNameWindow, window);
    return init_message_window(core, window, 13, 2, 0, 1, 0, 3, 24, kNameTiles, kNameMap) && !core.bad_access;
}

// Writes all 32 entries anew, which also undoes any shift left by slide_icons, and then spawns the
// actor that shows them.
bool build_shelf_grid(MachineCore& core) {
    for (uint32_t i = 0; i < kMadeItemSlots; ++i) {
        const uint8_t recipe = made_item(core, i);
        const uint32_t e = icon_entry(i);
        core.write16(e, uint16_t(79 + 20 * (i / 10)));
        // The column is added to a base whose low 9 bits are x 5; 0x4000 lies above them and is
        // not disturbed. Slot 13 gets 0x4047, which is x 71.
        core.write16(e + 2, uint16_t(0x4005 + 22 * (i % 10)));
        core.write16(e + 4, recipe == 0 ? kEmptyShelfIcon : made_item_icon(core, recipe));
    }
    // x 0xE1 is 225, where a column 10 would be (22 * 10 + 5), so these entries need the same
    // 22-pixel slide as the rest to reach column 9.
    const uint16_t beside[2][3] = {{79, 0x40E1, kEmptyShelfIcon}, {99, 0x40E1, kEmptyShelfIcon}};
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t a = 0; a < 3; ++a) core.write16(icon_entry(30 + r) + 2 * a, beside[r][a]);
    return spawn_actor(core, kGrid, 1, kPlacement, 0, -128, 128, kGridScript);
}

// A nonzero style asks for the button cursor; slot and marked are then unused, since
// spawn_button_cursor reads the flag itself.
bool spawn_shelf_cursor(MachineCore& core, uint32_t slot, uint32_t style, bool marked) {
    if (style != 0) return spawn_button_cursor(core);
    return spawn_actor(core, kCursorActor, 1, kPlacement, slot_x(slot), 0, slot_y(slot),
                       marked ? kMarkedCursorScript : kCursorScript);
}

// Leaves a result word for the script: 0 for no move, 1 for arriving at the button, 2 for coming
// back to the grid, 3 for a move within the grid. While the button is marked, the moves to and
// from it give 3 as well.
bool move_shelf_cursor(MachineCore& core, uint8_t direction) {
    uint32_t s = cursor(core);
    write_result_word(core, 0);
    write_flag(core, kFlagLeftItem, made_item(core, s) != 0);
    const bool marked = read_flag(core, kFlagButtonMarked);
    const uint32_t a = actor_address(core, kCursorActor);
    uint16_t result = 0;
    bool ok = true;
    switch (direction) {
    case 0:  // down
        // Within the grid the existing actor is shifted by one row. Moves to or from the button
        // spawn it again, since the script and the place both change.
        if (s <= 19) {
            s += 10;
            add_to_word(core, a + actor::kY, fixed(20));
            result = 3;
        } else if (s <= 127) {
            // The slot stays in the low bits so that up can return to it: from slot 24 the value
            // is 152, and up gives 24 again.
            s |= kShelfButton;
            ok = spawn_button_cursor(core);
            result = marked ? 3 : 1;
        } else {
            // Down from the button wraps to the top row in the same column, so 152 becomes slot 4.
            s = (s & 0x7F) % 10;
            ok = spawn_shelf_cursor(core, s, 0, marked);
            result = marked ? 3 : 2;
        }
        break;
    case 1:  // up
        if (s >= 128) {
            s &= 0x7F;
            ok = spawn_shelf_cursor(core, s, 0, marked);
            result = marked ? 3 : 2;
        } else if (s >= 10) {
            s -= 10;
            add_to_word(core, a + actor::kY, -int32_t(fixed(20)));
            result = 3;
        } else {
            // Up from the top row wraps to the button and records the bottom-row slot of the same
            // column: slot 4 gives 24 and then 152.
            s = (s + 20) | kShelfButton;
            ok = spawn_button_cursor(core);
            result = marked ? 3 : 1;
        }
        break;
    case 2:  // left, wrapping within the row
    case 3:  // right
        // The button has no neighbours to the side, so left and right leave the cursor alone and
        // the result 0.
        if (s > 126) break;
        if (direction == 2) {
            const bool wrap = s % 10 == 0;
            s = wrap ? s + 9 : s - 1;
            // A wrap crosses nine columns, 9 * 22 = 198 pixels: left from slot 10 goes to slot 19
            // and the actor moves right by that much.
            add_to_word(core, a + actor::kX, wrap ? int32_t(fixed(198)) : -int32_t(fixed(22)));
        } else {
            const bool wrap = s % 10 == 9;
            s = wrap ? s - 9 : s + 1;
            add_to_word(core, a + actor::kX, wrap ? -int32_t(fixed(198)) : int32_t(fixed(22)));
        }
        result = 3;
        break;
    default: break;
    }
    // On a failed spawn the cursor variable keeps its old value and the result word stays 0.
    if (!ok) return false;
    write_byte_variable(core, kShelfCursorVariable, uint8_t(s));
    write_result_word(core, result);
    if (result == 3) write_flag(core, kFlagReachedItem, made_item(core, s) != 0);
    return !core.bad_access;
}

// The name window is created before the slot is examined, so an empty slot or the button also
// leaves a window in kShelfNameWindow for the destroying routine.
bool show_made_item_panel(MachineCore& core) {
    if (!clear_name_window_map(core)) return false;
    const uint8_t raw = cursor(core);
    const uint32_t s = raw & kShelfButton ? 255 : raw;
    if (!create_shelf_name_window(core)) return false;
    const uint32_t window = core.read32(kShelfNameWindow);
    const uint8_t recipe = s == 255 ? 0 : made_item(core, s);
    if (recipe == 0) return show_empty_ingredients(core);
    if (!show_ingredients(core, recipe, false)) return false;
    if (!copy_title_cased_name(core, recipe)) return false;
    return start_window_text(core, window, kShelfNameBuffer) && !core.bad_access;
}

bool show_made_item_ingredients(MachineCore& core) {
    return show_ingredients(core, made_item(core, cursor(core)), true);
}

// On an empty slot or the button nothing is loaded; the actor gets the no-picture script and
// priority bits 12 in place of 8.
bool show_made_item_picture(MachineCore& core) {
    const uint8_t s = cursor(core);
    const uint8_t recipe = s & kShelfButton ? 0 : made_item(core, s);
    uint32_t script = kNoPictureScript;
    uint8_t priority = 12;
    if (recipe != 0) {
        const uint32_t record = RecipeRecord::address(recipe);
        if (!load_compressed_rows(core, core.read32(record + RecipeRecord::kPicture), kPicture, 256, 8, 1024))
            return false;
        if (!decompress_lz77(core, core.read32(record + RecipeRecord::kPalette), kPalette, kLz77Limit)) return false;
        script = kPictureScript;
        priority = 8;
    }
    if (!spawn_actor(core, kPictureActor, 1, kPlacement, 12, 0, 8, script)) return false;
    set_actor_flags(core, kPictureActor, kPriorityMask, priority);
    return !core.bad_access;
}

// Each call shows one letter more than the last, by copying the start of the name again and
// printing it in a new window. The stored count becomes 255 on the call that shows the last
// letter, so the script can see that typing is done.
bool type_made_item_name(MachineCore& core, uint32_t buffer) {
    if (!clear_name_window_map(core)) return false;
    // The count is a byte, so a stored 255 wraps to 0 letters if the routine is called again.
    const uint8_t letters = uint8_t(read_byte_variable(core, kLetterCountVariable) + 1);
    write_byte_variable(core, kLetterCountVariable, letters);
    const uint32_t text = recipe_name(core, made_item(core, cursor(core)));
    uint32_t i = 0;
    for (; i < letters; ++i) {
        const uint8_t code = core.read8(text + i);
        if (core.bad_access) return false;
        if (code == 0) break;
        // The end code is tested first, so a name of exactly 19 codes still passes; only a 20th
        // code fails. The buffer therefore takes at most 20 bytes with its end code.
        if (i == kTypedNameLimit) return false;
        core.write8(buffer + i, code);
    }
    if (core.read8(text + i) == 0) write_byte_variable(core, kLetterCountVariable, 255);
    core.write8(buffer + i, 0);
    if (!create_shelf_name_window(core)) return false;
    return start_window_text(core, core.read32(kShelfNameWindow), buffer) && !core.bad_access;
}

DispatchResult run_made_items_shelf_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                            int32_t& argument_bytes) {
    bool ok = true;
    int32_t bytes = 0;
    switch (routine_key(routine)) {
    case 0x80C5788: ok = show_made_item_panel(core); break;
    case 0x80C5BB8: ok = destroy_name_window(core); break;
    case 0x80C5BCC: ok = move_shelf_cursor(core, core.read8(argument_address)); bytes = 1; break;
    case 0x80C5F78: ok = report_empty_cursor(core); break;
    case 0x80C5FB0: ok = clear_cursor_icon(core); break;
    case 0x80C601C: ok = create_shelf_name_window(core); break;
    case 0x80C6060: ok = start_removal(core); break;
    case 0x80C615C: ok = end_removal(core); break;
    case 0x80C61E0: ok = slide_icons(core); break;
    case 0x80C6270: ok = show_empty_panel(core); break;
    case 0x80C6374: ok = show_picture_and_large_icon(core); break;
    case 0x80C641C: ok = type_made_item_name(core, kTypedNameBuffer); break;
    case 0x80C6518: ok = show_made_item_ingredients(core); break;
    case 0x80C670C: ok = build_shelf_grid(core); break;
    default: return kNotMine;
    }
    // Argument bytes are reported only when the routine is done; any other result leaves 0. An
    // address not listed returns earlier and leaves the caller's value untouched.
    argument_bytes = 0;
    const DispatchResult result = finish(core, ok);
    if (result == kDone) argument_bytes = bytes;
    return result;
}

// Passes argument address 0, which is fine only while the one routine that reads its argument is
// turned away first.
DispatchResult run_made_items_shelf_text_routine(MachineCore& core, uint32_t routine) {
    if (routine_key(routine) == 0x80C5BCC) return kNotMine;  // reads its direction
    int32_t ignored = 0;
    return run_made_items_shelf_routine(core, routine, 0, ignored);
}

}  // namespace pn
