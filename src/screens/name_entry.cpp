/*
 * Edits one of two stored names, one small step per script call. All progress lives in byte
 * variables: the selector decides which name is touched, while the grid cell, grid page and text
 * position decide where. Choosing a grid cell either stores a character or acts as a button,
 * depending on its code. Storing or deleting a character moves the text cursor and redraws the
 * whole name into video memory, so the selector and text position must be set before any editing
 * or drawing. Routines that can fail return false, and bad memory accesses are collected in the
 * core's bad_access flag and checked at the end.
 */
#include "screens/name_entry.h"

#include <iterator>

#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "engine/routine_support.h"
#include "engine/screen_effects.h"
#include "machine/machine_core.h"
#include "screens/screen_dispatch.h"
#include "services/heap.h"
#include "services/keypad.h"
#include "services/text_printer.h"

namespace pn {

namespace {

using routine::finish;

constexpr uint32_t kLanguageIndex = 0x200460B;

constexpr uint8_t kCodeEnd = 0;
constexpr uint8_t kCodeBlank = 1;
// Codes from 240 up are not glyphs. 240 to 245 run in the same order as kButtonActors and
// kButtonScripts, so code minus 240 indexes both arrays.
constexpr uint8_t kCodeFinish = 240;
constexpr uint8_t kCodeFirstPage = 241;
constexpr uint8_t kCodeLastPage = 243;
constexpr uint8_t kCodeRight = 244;
constexpr uint8_t kCodeLeft = 245;
// Has two uses: in the grid it marks a cell the cursor must skip, and as the value given to
// name_cell it means read without writing.
constexpr uint8_t kCodeEmpty = 255;
// One past the last cell. Position 7 is drawn at cell 6, and typing there replaces cell 6.
constexpr uint8_t kNameFull = 7;
constexpr uint32_t kLastCell = kGridCells - 1;

constexpr uint32_t kFinishButton = 28;
constexpr uint32_t kGridCursorActor = 29;
constexpr uint32_t kTextCursorActor = 30;
constexpr uint32_t kButtonActors[] = {28, 31, 32, 33, 34, 35};
constexpr uint32_t kButtonScripts[] = {0x88F6A5E, 0x88F6AA4, 0x88F6AE8, 0x88F6B2C, 0x88F6B70, 0x88F6BB4};
// Added to a button's script address to get its highlighted form, for example 0x88F6A5E + 9 =
// 0x88F6A67.
constexpr uint32_t kHighlightOffset = 9;
constexpr uint32_t kCursorOnCharacter = 0x88F6C00;
constexpr uint32_t kCursorHidden = 0x889F620;
constexpr uint8_t kPriorityMask = 12;

constexpr uint32_t kRenderBlockBytes = 640;
constexpr uint32_t kPictureBytes = 448;

constexpr uint16_t kKeyA = 1u << 0, kKeyB = 1u << 1, kKeySelect = 1u << 2, kKeyStart = 1u << 3;
constexpr uint16_t kKeyRight = 1u << 4, kKeyLeft = 1u << 5, kKeyUp = 1u << 6, kKeyDown = 1u << 7;
constexpr uint16_t kKeyR = 1u << 8, kKeyL = 1u << 9;


uint8_t selector(MachineCore& core) { return read_byte_variable(core, kNameSelectorVariable); }
uint8_t cursor(MachineCore& core) { return read_byte_variable(core, kGridCursorVariable); }
uint8_t text_position(MachineCore& core) { return read_byte_variable(core, kTextPositionVariable); }
uint8_t page(MachineCore& core) { return read_byte_variable(core, kGridPageVariable); }

// Only selector 1 gives the player name. 0 and 2 both give the second name, and close_names relies
// on this when it selects with 0.
uint32_t selected_name(MachineCore& core) { return selector(core) == 1 ? kPlayerName : kSecondName; }


uint8_t glyph_width(MachineCore& core, uint8_t code) { return core.read8(kGlyphWidths + code); }

// Positions are 16.16 fixed point. The added 0x8000 is half a pixel, so x = 68 is stored as
// 0x448000.
void set_whole_pixel_position(MachineCore& core, uint32_t actor, int32_t x, int32_t y) {
    const uint32_t a = actor_address(core, actor);
    core.write32(a + 24, (uint32_t(x) << 16) + 0x8000);
    core.write32(a + 28, 0);
    core.write32(a + 32, (uint32_t(y) << 16) + 0x8000);
}

// Selector 1 or 2 with the name to start on; the text position follows
// the last character.
void begin_editing(MachineCore& core, uint8_t which) {
    write_byte_variable(core, kNameSelectorVariable, which);
    write_byte_variable(core, kGridCursorVariable, 0);
    // Scans from the end, so blanks inside a name are kept: with characters in cells 0 and 2 and a
    // blank in cell 1, the position becomes 3. Codes 0 and 1 both count as empty.
    for (int32_t cell = kNameCells - 1; cell >= 0; --cell) {
        if (name_cell(core, uint32_t(cell), kCodeEmpty) > kCodeBlank) {
            write_byte_variable(core, kTextPositionVariable, uint8_t(cell + 1));
            break;
        }
    }
    write_byte_variable(core, kGridPageVariable, 0);
}

// Turns the keys into one number for the script, 0 when nothing relevant is pressed. The table
// order is the priority when several buttons go down together, so A wins over B.
uint16_t read_keys(MachineCore& core) {
    const uint16_t pressed = publish_keys(core, kKeyNewlyPressed);
    uint16_t result = 0;
    const struct {
        uint16_t key, result;
    } order[] = {{kKeyA, 2}, {kKeyB, 3}, {kKeyL, 4}, {kKeyR, 5}, {kKeyStart, 6}, {kKeySelect, 7}};
    for (const auto& entry : order) {
        if (pressed & entry.key) {
            result = entry.result;
            break;
        }
    }
    // Directions use the repeating keys, so holding one keeps the cursor moving, and they override
    // any button found above.
    if (publish_keys(core, kKeyRepeated) & (kKeyRight | kKeyLeft | kKeyUp | kKeyDown)) result = 1;
    return result;
}

bool choose_cell(MachineCore& core) {
    // Cleared first so that a plain character reports 0; the finish and page buttons write their
    // own result afterwards.
    write_result_word(core, 0);
    uint8_t code = 0;
    if (!read_grid_cell(core, code)) return false;
    if (code < kCodeFinish) {
        const uint8_t p = text_position(core);
        if (p > kNameFull) return false;
        // At position 7 the last cell is overwritten and the position stays 7. Otherwise the cell
        // at the position is written and the position moves on, so filling cell 6 gives 7.
        name_cell(core, p == kNameFull ? kNameCells - 1 : p, code);
        write_byte_variable(core, kTextPositionVariable, p == kNameFull ? kNameFull : uint8_t(p + 1));
        return place_text_cursor(core) && render_name(core);
    }
    if (code == kCodeFinish) return finish_name_entry(core);
    if (code >= kCodeFirstPage && code <= kCodeLastPage) {
        // The sum wraps in eight bits: 241 + 15 = 256 gives page 0, and 243 gives page 2.
        set_grid_page(core, uint8_t(code + 15));
        return true;
    }
    if (code == kCodeRight || code == kCodeLeft) return move_text_cursor(core, code == kCodeRight);
    // The remaining codes, 246 to 255, do nothing and still count as success.
    return true;
}

// Blanks the cell at the text position, then steps one cell left, stopping at 0. A full name has
// position 7, which is treated as cell 6, so cell 6 is blanked and the position becomes 5.
bool delete_character(MachineCore& core) {
    const uint8_t p = text_position(core);
    if (p > kNameFull) return false;
    const uint8_t q = p == kNameFull ? kNameCells - 1 : p;
    name_cell(core, q, kCodeBlank);
    write_byte_variable(core, kTextPositionVariable, q == 0 ? 0 : uint8_t(q - 1));
    return place_text_cursor(core) && render_name(core);
}

// Only the second name has a separate default for language 4; the player's default is the same in
// every language.
uint8_t default_byte(MachineCore& core, bool second, uint32_t i) {
    if (!second) return core.read8(kPlayerNameDefault + i);
    return core.read8((core.read8(kLanguageIndex) == 4 ? kSecondNameDefaultLanguage4 : kSecondNameDefault) + i);
}

bool reset_both_names(MachineCore& core) {
    for (uint32_t i = 0; i < kNameBytes; ++i) {
        core.write8(kPlayerName + i, default_byte(core, false, i));
        core.write8(kSecondName + i, default_byte(core, true, i));
    }
    // render_name takes its name and picture from the selector, so each name is selected before it
    // is drawn. On success the selector is left at 0; if a drawing fails it stays on that name.
    write_byte_variable(core, kNameSelectorVariable, 1);
    if (!render_name(core)) return false;
    write_byte_variable(core, kNameSelectorVariable, 2);
    if (!render_name(core)) return false;
    write_byte_variable(core, kNameSelectorVariable, 0);
    return true;
}

// Trailing blanks of both names become ends.
void close_names(MachineCore& core) {
    // 0 selects the second name and 1 the player's, so both are covered and the selector ends at
    // 1. The loop stops at the first cell that is not blank, so blanks between characters survive.
    for (uint8_t which : {0, 1}) {
        write_byte_variable(core, kNameSelectorVariable, which);
        for (int32_t cell = kNameCells - 1; cell >= 0; --cell) {
            if (name_cell(core, uint32_t(cell), kCodeEmpty) != kCodeBlank) break;
            name_cell(core, uint32_t(cell), kCodeEnd);
        }
    }
}

}  // namespace

// Works on whichever name is selected and does not check the cell number, so callers must keep it
// below 7. Because 255 means read only, that code can't be stored through here.
uint8_t name_cell(MachineCore& core, uint32_t cell, uint8_t value) {
    const uint32_t address = selected_name(core) + cell;
    if (value != kCodeEmpty) core.write8(address, value);
    return core.read8(address);
}

// The pages lie one after another, so page 2, cell 5 is byte 2 * 77 + 5 = 159. An out-of-range
// cell or page fails before anything is read.
bool read_grid_cell(MachineCore& core, uint8_t& code) {
    const uint8_t c = cursor(core), p = page(core);
    if (c > kLastCell || p > 2) return false;
    code = core.read8(kCharacterGrid + kGridCells * p + c);
    return !core.bad_access;
}

// Adds up glyph widths plus one pixel of spacing, the same advance render_name uses; the two must
// stay equal or the cursor drifts from the letters.
bool place_text_cursor(MachineCore& core) {
    if (core.read8(kActorCount) <= kTextCursorActor) return false;
    const uint8_t p = text_position(core);
    uint32_t x = 4;
    // Stops at cell 6, so positions 6 and 7 put the cursor in the same place. End codes add no
    // width.
    for (uint32_t i = 0; i < p && i < kNameCells - 1; ++i) {
        const uint8_t code = name_cell(core, i, kCodeEmpty);
        if (code != kCodeEnd) x += glyph_width(core, code) + 1u;
    }
    const uint32_t a = actor_address(core, kTextCursorActor);
    core.write32(a + 24, x << 16);
    core.write32(a + 28, 0);
    core.write32(a + 32, 0x380000);
    return !core.bad_access;
}

bool update_grid_cursor(MachineCore& core) {
    // The highest actor used is 35, so at least 36 must exist before any of them is touched.
    if (core.read8(kActorCount) < 36) return false;
    uint8_t code = 0;
    if (!read_grid_cell(core, code)) return false;
    // Every button goes back to its plain script and priority bits 8 first; the highlight below
    // then needs no memory of which button was lit before.
    for (uint32_t i = 0; i < std::size(kButtonActors); ++i) {
        set_actor_script(core, kButtonActors[i], kButtonScripts[i]);
        set_actor_flags(core, kButtonActors[i], kPriorityMask, 8);
    }
    // On a button or unusable cell the character cursor is hidden. Only 240 to 245 have a button
    // to light: code 244 gives button 4, which is actor 34. The others just hide the cursor.
    if ((code >= kCodeFinish && code <= 252) || code == kCodeEmpty) {
        set_actor_script(core, kGridCursorActor, kCursorHidden);
        if (code <= kCodeLeft) {
            const uint32_t button = code - kCodeFinish;  // finish, the three pages, right, left
            set_actor_script(core, kButtonActors[button], kButtonScripts[button] + kHighlightOffset);
            set_actor_flags(core, kButtonActors[button], kPriorityMask, 0);
        }
    } else {
        set_actor_script(core, kGridCursorActor, kCursorOnCharacter);
        const uint8_t c = cursor(core);
        const int32_t column = c % kGridColumns, row = c / kGridColumns;
        // Columns are 11 pixels apart with an extra 11-pixel gap after column 4: column 4 is at
        // 112 and column 5 at 134. Rows are 16 apart, starting at 32.
        const int32_t x = column <= 4 ? 68 + 11 * column : 79 + 11 * column;
        set_whole_pixel_position(core, kGridCursorActor, x, 16 * (row + 2));
    }
    return !core.bad_access;
}

bool move_grid_cursor(MachineCore& core) {
    // The flag starts at 1 and is cleared only when a sideways move is refused, so a call with no
    // direction pressed also leaves 1.
    write_byte_variable(core, kMoveFlagVariable, 1);
    const uint16_t keys = read_halfword_variable(core, 0);
    uint16_t direction = 0;
    // Only the first match counts, so holding right and up together moves right.
    for (uint16_t key : {kKeyRight, kKeyLeft, kKeyUp, kKeyDown}) {
        if (keys & key) {
            direction = key;
            break;
        }
    }
    if (direction == 0) return !core.bad_access;
    uint8_t c = cursor(core);
    const uint8_t p = page(core);
    if (c > kLastCell || p > 2) return false;
    // Sideways moves are refused only past cell 66: the row's first cell still moves.
    if ((direction == kKeyRight || direction == kKeyLeft) && c > kLastCell - kGridColumns + 1) {
        write_byte_variable(core, kMoveFlagVariable, 0);
        return !core.bad_access;
    }
    // Steps on in the same direction until a cell that isn't 255 turns up, which lets one press
    // cross a run of unusable cells. The 77-step limit ends the search if the line has none; the
    // call then fails.
    for (uint32_t step = 0; step < kGridCells && !core.bad_access; ++step) {
        const uint8_t column = c % kGridColumns;
        switch (direction) {
        // Each move wraps within its own row or column: right from cell 21 goes to 11, up from
        // cell 3 goes to 69, and down from 69 returns to 3.
        case kKeyRight: c = column == 10 ? uint8_t(c - 10) : uint8_t(c + 1); break;
        case kKeyLeft: c = column == 0 ? uint8_t(c + 10) : uint8_t(c - 1); break;
        case kKeyUp: c = c < kGridColumns ? uint8_t(c + 66) : uint8_t(c - 11); break;
        default: c = c > kLastCell - kGridColumns ? uint8_t(c - 66) : uint8_t(c + 11); break;
        }
        write_byte_variable(core, kGridCursorVariable, c);
        if (core.read8(kCharacterGrid + kGridCells * p + c) != kCodeEmpty) return update_grid_cursor(core);
    }
    return false;
}

// Moves without changing the text. Going left from 7 leads to 5, because 6 and 7 look the same on
// screen and stopping at 6 would show no movement.
bool move_text_cursor(MachineCore& core, bool right) {
    const uint8_t p = text_position(core);
    if (right) {
        if (p != kNameFull) write_byte_variable(core, kTextPositionVariable, uint8_t(p + 1));
    } else {
        const uint8_t q = p == kNameFull ? kNameCells - 1 : p;
        write_byte_variable(core, kTextPositionVariable, q == 0 ? 0 : uint8_t(q - 1));
    }
    if (!place_text_cursor(core)) return false;
    return right ? start_screen_effect_checked(core, 5, 0x88F6F3C) : start_screen_effect_checked(core, 6, 0x88F6F4B);
}

void set_grid_page(MachineCore& core, uint8_t value) {
    write_byte_variable(core, kGridPageVariable, value);
    // Pages 0 to 2 report as 2 to 4, which keeps them apart from 0 for a plain character and 1 for
    // a finished name.
    write_result_word(core, uint16_t(value + 2));
}

void reset_names_to_defaults(MachineCore& core, uint8_t which) {
    for (uint32_t i = 0; i < kNameBytes; ++i) {
        if (which <= 1) core.write8(kPlayerName + i, default_byte(core, false, i));
        if (which != 1) core.write8(kSecondName + i, default_byte(core, true, i));
    }
}

bool finish_name_entry(MachineCore& core) {
    // Shifts the name left until it starts with something other than a blank, filling from the
    // right with blanks. The limit of seven shifts is what ends the loop for an all-blank name.
    for (uint32_t shift = 0; shift < kNameCells && name_cell(core, 0, kCodeEmpty) == kCodeBlank; ++shift) {
        for (uint32_t cell = 1; cell < kNameCells; ++cell)
            name_cell(core, cell - 1, name_cell(core, cell, kCodeEmpty));
        name_cell(core, kNameCells - 1, kCodeBlank);
    }
    bool all_blank = true;
    for (uint32_t cell = 0; cell < kNameCells; ++cell)
        if (name_cell(core, cell, kCodeEmpty) != kCodeBlank) all_blank = false;
    // A name left entirely blank is replaced by its default, so the render below shows that
    // default.
    if (all_blank) reset_names_to_defaults(core, selector(core));
    write_result_word(core, 1);
    return render_name(core);
}

// Draws the selected name into a temporary heap block and copies it to video memory in one
// transfer. The block is freed on each path after a successful allocation.
bool render_name(MachineCore& core) {
    const uint32_t block = heap_alloc(core, kRenderBlockBytes, false);
    if (block == 0) return false;
    // Fills the background with pixel value 12, since each byte 0xCC holds two 4-bit pixels.
    for (uint32_t i = 0; i < kRenderBlockBytes; i += 4) core.write32(block + i, 0xCCCCCCCC);
    uint32_t x = 0;
    for (uint32_t cell = 0; cell < kNameCells; ++cell) {
        const uint8_t code = name_cell(core, cell, kCodeEmpty);
        if (code == kCodeEnd) break;
        if (!draw_glyph(core, kGlyphs + 64u * code, block, kNameCells, x, 3)) {
            heap_free(core, block);
            return false;
        }
        x += glyph_width(core, code) + 1u;
    }
    const uint32_t picture = selector(core) <= 1 ? kPlayerNamePicture : kSecondNamePicture;
    // DMA channel 3: source, destination, then control. Writing control last starts the copy at
    // once, with the enable and 32-bit bits set and a count of 448 / 4 = 112 words.
    core.write32(0x40000D4, block);
    core.write32(0x40000D8, picture);
    core.write32(0x40000DC, 0x84000000u | (kPictureBytes / 4));
    heap_free(core, block);
    return !core.bad_access;
}

DispatchResult run_name_entry_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                             int32_t& argument_bytes) {
    // None of these routines reads argument bytes from the script, so the count is 0 throughout.
    argument_bytes = 0;
    switch (routine_key(routine)) {
    case 0x80C0400: begin_editing(core, 1); return finish(core);
    case 0x80C0468: begin_editing(core, 2); return finish(core);
    case 0x80C04D0: write_result_word(core, read_keys(core)); return finish(core);
    case 0x80C0560: return finish(core, move_grid_cursor(core));
    case 0x80C0714: return finish(core, choose_cell(core));
    case 0x80C0804: return finish(core);
    case 0x80C0808:
        // Jumps to cell 76, the last of the grid, and redraws the cursor there.
        write_byte_variable(core, kGridCursorVariable, kLastCell);
        return finish(core, update_grid_cursor(core));
    case 0x80C0828: {
        const uint8_t p = page(core);
        // The page steps wrap around: forward from 2 gives 0, and the next case goes back from 0
        // to 2.
        set_grid_page(core, p == 2 ? 0 : uint8_t(p + 1));
        return finish(core);
    }
    case 0x80C0850: {
        const uint8_t p = page(core);
        set_grid_page(core, p == 0 ? 2 : uint8_t(p - 1));
        return finish(core);
    }
    // These two take their value from the low byte of the argument address.
    case 0x80C0880: set_grid_page(core, uint8_t(argument_address)); return finish(core);
    case 0x80C08A4: return finish(core, move_text_cursor(core, true));
    case 0x80C08D8: return finish(core, move_text_cursor(core, false));
    case 0x80C0914: return finish(core, delete_character(core));
    case 0x80C0954: return finish(core, finish_name_entry(core));
    case 0x80C09F0: return finish(core, update_grid_cursor(core));
    case 0x80C0BA8: return finish(core, place_text_cursor(core));
    case 0x80C0C5C: return finish(core, reset_both_names(core));
    case 0x80C0C90: reset_names_to_defaults(core, uint8_t(argument_address)); return finish(core);
    case 0x80C0CF0:
        close_names(core);
        return finish(core);
    case 0x80C0D6C: return finish(core, render_name(core));
    default: return kNotMine;
    }
}

}  // namespace pn
