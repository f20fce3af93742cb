/*
 * Runs a 30-entry item list: scrolling rows, the picture, count and marks of the item under the
 * cursor, its description windows and its attribute icons. The dispatcher enters by routine
 * address, and the steps share the cursor and row variables, so the item in the top row is always
 * derived as cursor minus row. A result word and two flags tell the calling script what a step
 * found or did. Actor numbers are fixed and partly reused: the icons take over numbers held by the
 * frame and the first rows, so those have to be spawned again afterwards.
 */
#include "screens/item_list.h"

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/background_scripts.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "engine/routine_support.h"
#include "machine/machine_core.h"
#include "screens/menu_screens.h"
#include "services/keypad.h"
#include "services/message_windows.h"

namespace pn {

namespace {

using routine::finish;

// A count of 0 still means present; 255 alone marks an absent item.
constexpr uint32_t kItemCounts = kInventoryCounts + 1;  // by item index, 255 = absent
constexpr uint8_t kAbsent = 255;
constexpr uint8_t kListMode = 113;
constexpr uint8_t kBlankMode = 114;

// Table sizes follow from the indexing below: ten digit scripts, six icon scripts, six groups of
// four position bytes, and 20 bytes of text pointers per item.
constexpr uint32_t kDigitScripts = 0x86E7F54;
constexpr uint32_t kIconScripts = 0x86E7F7C;
constexpr uint32_t kIconPositions = 0x86E7F94;  // background x, y, icon x, y
constexpr uint32_t kDescriptionTexts = 0x86E7FAC;  // 5 TextRef pointers per item
constexpr uint32_t kMarkScripts = 0x86E8204;

// Rows use actors 20 to 26, marks 4 to 8. Actor 0 is the row cursor, 2 and 3 are the count digits,
// and 11 to 14 belong to the frame.
constexpr uint32_t kFirstRowActor = 20;
constexpr uint32_t kFirstMarkActor = 4;
constexpr uint32_t kLastMarkActor = 8;
constexpr uint32_t kPictureActor = 9;
constexpr uint32_t kScrollBarActor = 10;
constexpr uint32_t kMarkScript = 0x88F9984;
constexpr uint32_t kScrollBarScript = 0x88F9905;

// Both flags are written by move_item_list_cursor, one on each side of the move.
constexpr uint32_t kOldItemFlag = 255;  // the item under the cursor before a move is present
constexpr uint32_t kNewItemFlag = 256;

constexpr uint16_t kKeyUp = 1u << 6, kKeyR = 1u << 8, kKeyL = 1u << 9;

// The layouts differ in their scripts and in the y of the first row. Starting at -12 instead of 12
// puts one extra 24-pixel row above the six visible ones, which is what scrolling up needs.
struct RowLayout {
    uint32_t scripts;  // u32 per item index
    uint32_t empty[2];  // by the parity of the index
    int32_t top;
};
constexpr RowLayout kNormalRows = {0x86E7E64, {0x88F9C68, 0x88F9C98}, 12};
constexpr RowLayout kHigherRows = {0x86E7EDC, {0x88F9C7C, 0x88F9CAC}, -12};
constexpr RowLayout kAlternateRows = {0x86E7DEC, {0x88F9C60, 0x88F9C90}, 12};


uint8_t cursor(MachineCore& core) { return read_byte_variable(core, kMenuCursorVariable); }
uint8_t row(MachineCore& core) { return read_byte_variable(core, kMenuRowVariable); }
uint8_t item_count(MachineCore& core, uint32_t index) { return core.read8(kItemCounts + index); }
bool present(MachineCore& core, uint32_t index) { return item_count(core, index) != kAbsent; }
// The record at position 0 is skipped, so item 0 reads record 1.
uint32_t item_record(uint32_t index) { return kItemRecords + kItemRecordSize * (index + 1); }
uint8_t mark_count(MachineCore& core, uint32_t index) { return core.read8(item_record(index) + 4); }

// A row value stands for an item index; the list wraps both ways.
uint8_t wrap_index(uint8_t c) {
    // Covers running past the end: after item 29 the next value is 30, which becomes 0.
    if (c >= 30 && c <= 79) return uint8_t(c - 30);
    // Covers byte underflow: cursor 0 in row 5 gives a top row of 251, which becomes 25, so the
    // rows show 25 to 29 and then 0. Both 30 and 226 are even, so wrapping keeps the parity that
    // selects the empty-row script.
    if (c >= 226) return uint8_t(c - 226);
    return c;
}

// The flags are set after the spawn and touch the priority bits alone; priority 3 is stored as 12.
bool spawn_with_priority(MachineCore& core, uint32_t actor, uint8_t mode, int32_t x, int32_t height, int32_t y,
                         uint32_t script, uint8_t priority) {
    if (!spawn_actor(core, actor, 1, mode, x, height, y, script)) return false;
    set_actor_flags(core, actor, kPriorityMask, uint8_t(priority << 2));
    return !core.bad_access;
}

// Takes an unwrapped top value, so callers may pass the plain byte result of cursor minus row. Six
// rows fill the list at rest; a seventh supplies the row that scrolls in.
bool draw_rows(MachineCore& core, const RowLayout& layout, uint8_t c, uint32_t rows) {
    for (uint32_t i = 0; i < rows; ++i) {
        const uint8_t e = wrap_index(c);
        const uint32_t script = present(core, e) ? core.read32(layout.scripts + 4 * e) : layout.empty[e & 1];
        if (!spawn_actor(core, kFirstRowActor + i, 1, kListMode, 116, 0, 24 * int32_t(i) + layout.top, script))
            return false;
        c = uint8_t(e + 1);
    }
    return !core.bad_access;
}

// Needs flag 2 and at least one of L, R or Up held. It then sets each count to 1, overwriting
// larger counts as well as absent marks.
void fill_counts_by_keys(MachineCore& core) {
    if (!read_flag(core, 2)) return;
    if (!(publish_keys(core, kKeyHeld) & (kKeyL | kKeyR | kKeyUp))) return;
    for (uint32_t index = 0; index < kItems; ++index) core.write8(kItemCounts + index, 1);
}

void start_position(MachineCore& core) {
    // The request is a one-based item number, or 255 for none, which starts at the top with result
    // 0.
    const uint8_t v = read_byte_variable(core, kShelfRequestVariable);
    if (v == 255) {
        write_byte_variable(core, kMenuCursorVariable, 0);
        write_byte_variable(core, kMenuRowVariable, 0);
        write_byte_variable(core, kMenuResultVariable, 0);
        return;
    }
    write_byte_variable(core, kMenuCursorVariable, uint8_t(v - 1));
    // From item 26 on the cursor moves down the rows so that the list ends at its last item:
    // request 28 gives cursor 27 in row 3, hence top row 24. Request 25 gives the same top row
    // with the cursor in row 0.
    write_byte_variable(core, kMenuRowVariable, v < 26 ? 0 : uint8_t(v - 25));
    write_byte_variable(core, kMenuResultVariable, 1);
}

// The result word is the one-based item number even when the item is absent; in that case a blank
// actor replaces the picture.
bool show_item_picture(MachineCore& core) {
    const uint8_t c = cursor(core);
    write_result_word(core, uint16_t(c + 1));
    if (!present(core, c))
        return spawn_with_priority(core, kPictureActor, kBlankMode, 10, 0, 8, kShowsNothing, 3);
    const uint32_t record = item_record(c);
    if (!load_large_picture(core, core.read32(record + 12), core.read32(record + 16))) return false;
    return spawn_with_priority(core, kPictureActor, kListMode, 10, 0, 8, 0x88F9994, 0);
}

bool open_description_windows(MachineCore& core) {
    write_result_word(core, 0);
    const uint8_t c = cursor(core);
    if (!present(core, c)) return !core.bad_access;
    write_result_word(core, 1);
    // Each window owns two map rows of 64 bytes, hence the 128-byte step. Sixteen entries in both
    // are set to the same tile before any window opens, starting one entry left of the window's
    // own map address.
    for (uint32_t i = 0; i < 5; ++i) {
        for (uint32_t j = 0; j < 16; ++j) {
            core.write16(0x2004C36 + 128 * i + 2 * j, 0x02C5);
            core.write16(0x2004C76 + 128 * i + 2 * j, 0x02C5);
        }
    }
    for (uint32_t i = 0; i < 5; ++i) {
        if (!open_slot_window(core, i, 15, 0, 1, 3, 24, 0x6005800 + 0x400 * i, 0x2004C38 + 128 * i)) return false;
        const uint32_t text = resolve_text_ref(core, core.read32(kDescriptionTexts + 20 * c + 4 * i));
        if (!start_window_text(core, core.read32(window_slot(i)), text)) return false;
    }
    return !core.bad_access;
}

// Relies on the cursor and the item's presence being unchanged since the windows were opened,
// because an absent item opened none.
bool close_description_windows(MachineCore& core) {
    if (!present(core, cursor(core))) return !core.bad_access;
    return destroy_slot_windows(core, 4);
}

bool show_attribute_icons(MachineCore& core) {
    // Turns off the cursor, scroll bar, frame and row actors first, since icons reuse 10 to 14 and
    // also 20 and 21.
    for (uint32_t actor : {0, 10, 11, 12, 13, 14, 20, 21, 22, 23, 24, 25, 26}) set_actor_active(core, actor, 0);
    const uint8_t bits = core.read8(item_record(cursor(core)) + 6);
    // Bit i selects a pair: background actor 10 + i and icon actor 16 + i. Bits 6 and 7 are
    // ignored.
    for (uint32_t i = 0; i < 6; ++i) {
        if (!(bits & (1u << i))) continue;
        const uint32_t at = kIconPositions + 4 * i;
        if (!spawn_actor(core, 10 + i, 1, kListMode, core.read8(at), 0, core.read8(at + 1), 0x88F9BC3) ||
            !spawn_actor(core, 16 + i, 1, kListMode, core.read8(at + 2), 0, core.read8(at + 3),
                         core.read32(kIconScripts + 4 * i)))
            return false;
    }
    return !core.bad_access;
}

// Addresses all twelve icon actors without consulting the item's bits.
void animate_icons(MachineCore& core) {
    for (uint32_t actor = 10; actor <= 15; ++actor) switch_actor_script(core, actor, 0x88F9BEA);
    const uint32_t scripts[] = {0x88F9A9D, 0x88F9B37, 0x88F9A50, 0x88F9AEA, 0x88F9A03, 0x88F9B84};
    for (uint32_t i = 0; i < 6; ++i) switch_actor_script(core, 16 + i, scripts[i]);
}

bool show_frame_actors(MachineCore& core) {
    // Fixed-point multiplication by about 3.31, spreading 30 cursor positions over the bar's
    // travel: cursor 10 gives 33 and cursor 29 gives 95.
    const int32_t bar = int32_t((uint32_t(cursor(core)) * 216944u) >> 16);
    struct Frame {
        uint32_t actor;
        int32_t x, height, y;
        uint32_t script;
        uint8_t priority;
    };
    const Frame frames[] = {
        {0, 107, 24 * row(core), 9, 0x88F98D0, 0}, {10, 84, bar, 24, kScrollBarScript, 0},
        {11, 148, 0, 0, 0x88F993D, 0},              {12, 148, 0, 152, 0x88F994A, 0},
        {13, 108, 0, 0, 0x88F9C08, 1},              {14, 108, 0, 152, 0x88F9C08, 1},
    };
    for (const Frame& f : frames)
        if (!spawn_with_priority(core, f.actor, kListMode, f.x, f.height, f.y, f.script, f.priority)) return false;
    return true;
}

bool show_count_and_marks(MachineCore& core) {
    const uint8_t c = cursor(core);
    const uint8_t n = item_count(core, c);
    write_byte_variable(core, kItemCountCopyVariable, n);
    // An absent item shows 00, although the copied variable keeps 255. The digit table has ten
    // entries, so a present count has to stay within 99; 47 selects entries 4 and 7.
    const uint32_t tens = n == kAbsent ? 0 : n / 10, ones = n == kAbsent ? 0 : n % 10;
    if (!spawn_with_priority(core, 2, kListMode, 8, 0, 80, core.read32(kDigitScripts + 4 * tens), 0) ||
        !spawn_with_priority(core, 3, kListMode, 16, 0, 80, core.read32(kDigitScripts + 4 * ones), 0))
        return false;
    uint32_t spawned = 0;
    if (n != kAbsent) {
        const uint8_t marks = mark_count(core, c);
        for (; spawned < marks; ++spawned)
            if (!spawn_with_priority(core, kFirstMarkActor + spawned, kListMode, 12 * int32_t(spawned) + 9, 0, 107,
                                     kMarkScript, 0))
                return false;
        if (marks == 5) {
            write_result_word(core, uint16_t(c + 1));
            return !core.bad_access;
        }
    }
    // Clears marks left from the previous item. With 3 marks, actors 4 to 6 are spawned at x 9, 21
    // and 33, and 7 and 8 are cleared.
    for (uint32_t actor = kFirstMarkActor + spawned; actor <= kLastMarkActor; ++actor) clear_menu_actor(core, actor);
    write_result_word(core, n == kAbsent ? 0 : uint16_t(c + 1));
    return !core.bad_access;
}

// Redraws the cursor's row as empty, using the resting position and the same parity rule as
// draw_item_rows, and removes the picture and marks.
bool blank_cursor_row(MachineCore& core) {
    if (!spawn_with_priority(core, kPictureActor, kBlankMode, 10, 0, 8, kShowsNothing, 3)) return false;
    for (uint32_t actor = kFirstMarkActor; actor <= kLastMarkActor; ++actor) clear_menu_actor(core, actor);
    const uint8_t r = row(core);
    return spawn_actor(core, kFirstRowActor + r, 1, kListMode, 116, 0, 24 * r + 12,
                       cursor(core) & 1 ? 0x88F9C90 : 0x88F9C60);
}

// Spawns the marks again at the same positions, but with a separate script for each place.
bool show_mark_actors(MachineCore& core) {
    const uint32_t marks = mark_count(core, cursor(core));
    for (uint32_t i = 0; i < marks && i < 5; ++i)
        if (!spawn_with_priority(core, kFirstMarkActor + i, kListMode, 12 * int32_t(i) + 9, 0, 107,
                                 core.read32(kMarkScripts + 4 * i), 0))
            return false;
    return !core.bad_access;
}

}  // namespace

bool draw_item_rows(MachineCore& core) {
    const uint8_t c = uint8_t(cursor(core) - row(core));
    if ((c & 1) && !start_background_script(core, 5, 0x82, 0x88FA302)) return false;
    return draw_rows(core, kAlternateRows, c, 6);
}

// Moves one item, wrapping at both ends. The row changes while the cursor is inside the six
// visible rows; at the edge the row stays and the list scrolls instead. The result word is 1 after
// a completed move and 0 for any other direction byte.
bool move_item_list_cursor(MachineCore& core, uint8_t direction) {
    write_result_word(core, 0);
    // Has to precede the wrap handling, which briefly stores 30 or 255 in the cursor variable.
    write_flag(core, kOldItemFlag, present(core, cursor(core)));
    if (direction == kItemListUp) {
        uint8_t c = cursor(core);
        // Stepping up from 0 goes through 30, so the common decrement lands on 29; 30 has the
        // parity of 0, which keeps the background choice right.
        if (c == 0) c = 30;
        write_byte_variable(core, kMenuCursorVariable, c);
        const uint8_t r = row(core);
        if (r != 0) {
            switch_actor_script(core, 0, 0x88F98DD);
            write_byte_variable(core, kMenuRowVariable, uint8_t(r - 1));
        } else {
            if (!start_background_script(core, 5, 0x82, c & 1 ? 0x88FA2F3 : 0x88FA2E4)) return false;
            // Draws from the incoming item down, so the new row starts above the list.
            if (!draw_rows(core, kHigherRows, uint8_t(c - 1), 7)) return false;
            switch_actor_script(core, 12, 0x88F994A);
        }
        // An ordinary step animates the bar; a wrap spawns it anew at the far end.
        if (c != 30)
            switch_actor_script(core, kScrollBarActor, 0x88F990D);
        else if (!spawn_with_priority(core, kScrollBarActor, kListMode, 84, 96, 24, kScrollBarScript, 0))
            return false;
        write_byte_variable(core, kMenuCursorVariable, uint8_t(c - 1));
    } else if (direction == kItemListDown) {
        uint8_t c = cursor(core);
        // Stepping down from 29 goes through 255, whose increment overflows to 0. Both are odd,
        // and 255 - 5 = 250 wraps to 24, the same top row as 29 - 5.
        if (c == 29) c = 255;
        write_byte_variable(core, kMenuCursorVariable, c);
        const uint8_t r = row(core);
        if (r == 5) {
            if (!start_background_script(core, 5, 0x82, c & 1 ? 0x88FA2C6 : 0x88FA2D5)) return false;
            if (!draw_rows(core, kNormalRows, uint8_t(c - r), 7)) return false;
            switch_actor_script(core, 11, 0x88F993D);
        } else {
            switch_actor_script(core, 0, 0x88F98F1);
            write_byte_variable(core, kMenuRowVariable, uint8_t(r + 1));
        }
        if (c != 255)
            switch_actor_script(core, kScrollBarActor, 0x88F9921);
        else if (!spawn_with_priority(core, kScrollBarActor, kListMode, 84, 0, 24, kScrollBarScript, 0))
            return false;
        write_byte_variable(core, kMenuCursorVariable, uint8_t(c + 1));
    } else {
        return !core.bad_access;
    }
    write_result_word(core, 1);
    // Read after the cursor has its final value, so this describes the item moved to.
    write_flag(core, kNewItemFlag, present(core, cursor(core)));
    return !core.bad_access;
}

// The move is the one routine that takes a parameter byte, and so the one that sets
// argument_bytes. An unknown address returns kNotMine.
DispatchResult run_item_list_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                     int32_t& argument_bytes) {
    switch (routine_key(routine)) {
    case 0x80C45F0: fill_counts_by_keys(core); return finish(core);
    case 0x80C4634: start_position(core); return finish(core);
    case 0x80C46A4: return finish(core, show_item_picture(core));
    case 0x80C4770: return finish(core, open_description_windows(core));
    case 0x80C48A8: return finish(core, close_description_windows(core));
    case 0x80C49D4: return finish(core, show_attribute_icons(core));
    case 0x80C4AF0: animate_icons(core); return finish(core);
    case 0x80C4B60: return finish(core, show_frame_actors(core));
    case 0x80C4CBC:
        argument_bytes = 1;
        return finish(core, move_item_list_cursor(core, core.read8(argument_address)));
    case 0x80C4EF4: return finish(core, show_count_and_marks(core));
    case 0x80C50A8: return finish(core, draw_item_rows(core));
    case 0x80C51B4: return finish(core, draw_rows(core, kNormalRows, uint8_t(cursor(core) - row(core)), 7));
    // Starts one item above the top row to match the higher layout; the 1 is subtracted before
    // wrapping, so a top row of 0 begins with item 29.
    case 0x80C52A8: return finish(core, draw_rows(core, kHigherRows, uint8_t(cursor(core) - row(core) - 1), 7));
    case 0x80C53A0: return finish(core, blank_cursor_row(core));
    case 0x80C5480: return finish(core, show_mark_actors(core));
    default: return kNotMine;
    }
}

}  // namespace pn
