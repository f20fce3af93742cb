/*
 * Carries out the album screen's script steps, chosen by routine address. The entry list must be
 * built first, because the grid, the cursor moves, the large picture and the text lines all look
 * up entry ids in it. The cursor variable picks the slot, and the y position of actor 0 tells
 * whether the upper or the lower visible row holds it. Failures travel up as false and reach the
 * script through finish.
 */
#include "screens/album.h"

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/background_scripts.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "engine/routine_support.h"
#include "machine/machine_core.h"
#include "screens/menu_screens.h"
#include "services/display_shadows.h"
#include "services/keypad.h"
#include "services/message_windows.h"
#include "services/text_printer.h"

namespace pn {

namespace {

using routine::finish;

constexpr uint32_t kPositionEntries = 0x86E7554;  // entry id per album position
constexpr uint32_t kEntryFlags = 0x86E7584;       // collected flag per entry
constexpr uint32_t kEntryScripts = 0x86E75B4;     // still, scrolling down, scrolling up
constexpr uint32_t kEntryLineCounts = 0x86E77D0;  // 5 bytes per entry, by language
constexpr uint32_t kEntryFirstTexts = 0x86E78B2;  // u16 per entry
constexpr uint32_t kTexts = 0x86E7910;            // TextRef pointers
constexpr uint32_t kEntryPictures = 0x86E7C5C;    // tiles, palette
constexpr uint32_t kScrollBarScripts = 0x86E7DC4;  // down, up per last row

constexpr uint8_t kNoEntry = 255;
constexpr uint32_t kFirstGridActor = 4;
constexpr uint8_t kGridMode = 114;
constexpr int32_t kUpperRowLimit = 0x600000;  // cursor y word, 96 px
constexpr uint32_t kArrowActor = 31;
constexpr uint32_t kScrollBarActor = 1;
constexpr uint8_t kStillScript = 0, kScrollDownScript = 1, kScrollUpScript = 2;

constexpr uint32_t kSlideFlag = 255;  // the slot under the old cursor holds an entry
constexpr uint32_t kNewSlotFlag = 256;

constexpr uint16_t kKeyUp = 1u << 6, kKeyDown = 1u << 7, kKeyR = 1u << 8, kKeyL = 1u << 9;


uint8_t cursor(MachineCore& core) { return read_byte_variable(core, kMenuCursorVariable); }
uint8_t slot_entry(MachineCore& core, int32_t slot) { return core.read8(kAlbumEntries + uint32_t(slot)); }
bool has_entry(MachineCore& core, int32_t slot) { return slot_entry(core, slot) != kNoEntry; }
uint8_t cursor_entry(MachineCore& core) { return slot_entry(core, cursor(core)); }

uint32_t entry_script(MachineCore& core, uint8_t entry, uint8_t which) {
    return core.read32(kEntryScripts + 12 * entry + 4 * which);
}
uint8_t line_count(MachineCore& core, uint8_t entry) {
    return core.read8(kEntryLineCounts + 5 * entry + core.read8(kLanguageByte));
}
uint32_t entry_text(MachineCore& core, uint8_t entry, uint32_t line) {
    const uint32_t k = core.read16(kEntryFirstTexts + 2 * entry) + line;
    return resolve_text_ref(core, core.read32(kTexts + 4 * k));
}

int32_t cursor_y(MachineCore& core) { return int32_t(core.read32(actor_address(core, 0) + actor::kY)); }

// Picture n stands in column n % 8 and row n / 8, 24 pixels apart; n = 10 with top 84 gives x 68
// and y 108.
bool spawn_grid(MachineCore& core, uint32_t n, uint32_t script, int32_t top) {
    return spawn_actor(core, kFirstGridActor + n, 1, kGridMode, int32_t(n % 8) * 24 + 20, 0, int32_t(n / 8) * 24 + top,
                       script);
}

bool init_text_window(MachineCore& core, uint32_t i) {
    return init_message_window(core, core.read32(window_slot(i)), 14, 2, 0, 1, 0, 3, 24, 0x6004020 + 896 * i,
                               0x600CE00);
}

// Limits background 3 to the picture grid. Window 1 spans x 20-212 and y 84-132, the eight columns
// and two rows that spawn_grid places with top 84. Background 3 shows only inside it, backgrounds
// 0-2 only outside, and sprites on both sides.
bool show_frame_window(MachineCore& core) {
    set_hblank_mode(core, 0);
    core.write8(kShadowDispcnt + 1, uint8_t(core.read8(kShadowDispcnt + 1) | 0x40));
    core.write32(kShadowDirty, core.read32(kShadowDirty) | 1);
    core.write16(0x4000048, 0x3800);  // WININ
    core.write16(0x400004A, 0x0037);  // WINOUT
    core.write16(0x4000042, 0x14D4);  // WIN1H
    core.write16(0x4000046, 0x5484);  // WIN1V
    return !core.bad_access;
}

// Packs the collected entries to the front in album position order, so the first empty slot ends
// the list.
void build_entry_list(MachineCore& core) {
    for (uint32_t k = 0; k < kAlbumSlots; ++k) core.write8(kAlbumEntries + k, kNoEntry);
    uint32_t n = 0;
    for (uint32_t j = 0; j < kAlbumSlots; ++j) {
        const uint8_t entry = core.read8(kPositionEntries + j);
        if (read_flag(core, core.read8(kEntryFlags + entry))) core.write8(kAlbumEntries + n++, entry);
    }
    // The last row counts how far the two visible rows can move down: 16 entries give 0, 17 give
    // (17 - 9) / 8 = 1 and 48 give 4.
    write_byte_variable(core, kAlbumLastRowVariable, uint8_t(n <= 16 ? 0 : (n - 9) / 8));
}

bool show_first_pictures(MachineCore& core) {
    for (uint32_t i = 0; i < 16; ++i) {
        const uint8_t entry = slot_entry(core, int32_t(i));
        if (entry != kNoEntry && !spawn_grid(core, i, entry_script(core, entry, kStillScript), 84)) return false;
    }
    return !core.bad_access;
}

// Keeps an offset only while three lines remain from it: with five lines, offset 2 stays and
// offset 3 goes back to 0.
void check_text_offset(MachineCore& core) {
    const uint32_t offset = read_byte_variable(core, kAlbumTextOffsetVariable);
    if (line_count(core, cursor_entry(core)) < offset + 3) write_byte_variable(core, kAlbumTextOffsetVariable, 0);
}

bool redraw_rows(MachineCore& core) {
    // The whole range goes off first, as a scroll may have used a third row and empty slots spawn
    // nothing over old pictures.
    for (uint32_t i = kFirstGridActor; i <= 27; ++i) set_actor_active(core, i, 0);
    const bool upper = cursor_y(core) <= kUpperRowLimit;
    // The first visible slot is the start of the cursor's row, or one row before it when the
    // cursor is in the lower row: cursor 19 gives 16 or 8.
    const uint8_t s = uint8_t((cursor(core) & ~7u) + (upper ? 8 : 0) - 8);
    for (uint32_t k = 0; k < 16; ++k) {
        const uint8_t entry = slot_entry(core, s + int32_t(k));
        if (entry != kNoEntry && !spawn_grid(core, k, entry_script(core, entry, kStillScript), 84)) return false;
    }
    return !core.bad_access;
}

bool show_large_picture(MachineCore& core) {
    const uint8_t entry = cursor_entry(core);
    if (entry == kNoEntry) return !core.bad_access;
    const uint32_t blocks = kEntryPictures + 8 * entry;
    return load_large_picture(core, core.read32(blocks), core.read32(blocks + 4));
}

// Works only while flag 2 is set. The keys are tried in the order L, R, up, down, and one range is
// handled per call; down clears the full span 158-202 that the other three set in parts.
void set_flags_by_keys(MachineCore& core) {
    if (!read_flag(core, 2)) return;
    const uint16_t held = publish_keys(core, kKeyHeld);
    uint32_t first = 0, last = 0;
    bool set = true;
    if (held & kKeyL) {
        first = 158, last = 173;
    } else if (held & kKeyR) {
        first = 174, last = 189;
    } else if (held & kKeyUp) {
        first = 190, last = 202;
    } else if (held & kKeyDown) {
        first = 158, last = 202, set = false;
    } else {
        return;
    }
    for (uint32_t flag = first; flag <= last; ++flag) write_flag(core, flag, set);
}

// Exactly three lines hide the arrow, as does an empty slot. The text offset returns to 0 only
// when the arrow is shown.
bool show_more_text_arrow(MachineCore& core) {
    const uint8_t entry = cursor_entry(core);
    if (entry == kNoEntry || line_count(core, entry) == 3) return set_actor_active(core, kArrowActor, 0);
    if (!spawn_actor(core, kArrowActor, 1, kGridMode, 208, 0, 64, 0x88F8D9D)) return false;
    write_byte_variable(core, kAlbumTextOffsetVariable, 0);
    return !core.bad_access;
}

}  // namespace

bool open_album_text_windows(MachineCore& core, uint8_t next) {
    const uint8_t entry = cursor_entry(core);
    for (uint32_t i = 0; i < 4; ++i) {
        // Each pass creates a window and fills its slot, even for the windows that are then
        // skipped without set-up or text.
        const uint32_t window = create_message_window(core);
        core.write32(window_slot(i), window);
        if (window == 0) return false;
        uint32_t line = i;
        if (next != 0) {
            // The first line stays; the lower ones follow the text offset unless all lines fit.
            if (i == 0 || line_count(core, entry) == 3) continue;
            line += read_byte_variable(core, kAlbumTextOffsetVariable);
        }
        if (!init_text_window(core, i)) return false;
        if (entry != kNoEntry && !start_window_text(core, window, entry_text(core, entry, line))) return false;
    }
    return !core.bad_access;
}

// Lays out three rows, the two visible ones and the one coming in. Going down from cursor 19 in
// the lower row covers slots 8-31 from y 84; going up from 19 in the upper row covers the same
// slots from y 60, so the incoming row starts just above the grid.
bool scroll_album_rows(MachineCore& core, uint8_t old_cursor, bool down) {
    const int32_t a = old_cursor;
    const int32_t first = down ? (a - 8) / 8 * 8 : a / 8 * 8 - 8;
    for (uint32_t n = 0; n < 24; ++n) {
        const uint8_t entry = slot_entry(core, first + int32_t(n));
        if (entry == kNoEntry) continue;
        if (!spawn_grid(core, n, entry_script(core, entry, down ? kScrollDownScript : kScrollUpScript),
                        down ? 84 : 60))
            return false;
    }
    if (!start_background_script(core, 5, 0x88, down ? 0x88F98BD : 0x88F98C6)) return false;
    const uint8_t last_row = read_byte_variable(core, kAlbumLastRowVariable);
    switch_actor_script(core, kScrollBarActor, core.read32(kScrollBarScripts + 8 * last_row + (down ? 0 : 4)));
    return !core.bad_access;
}

// The result word starts at 1 and becomes 0 once the cursor moves, so a blocked move leaves it 1.
// Left and right do not test the target slot and can land on an empty one; the two flags record
// whether the old and the new slot hold an entry.
bool move_album_cursor(MachineCore& core, uint8_t direction) {
    const uint8_t old = cursor(core);
    write_result_word(core, 1);
    write_flag(core, kSlideFlag, has_entry(core, old));
    auto move_to = [&](uint8_t c) {
        write_byte_variable(core, kMenuCursorVariable, c);
        write_result_word(core, 0);
    };
    switch (direction) {
    case kAlbumDown: {
        const uint8_t limit = core.read8(kAlbumDownLimits + read_byte_variable(core, kAlbumLastRowVariable));
        if (old >= limit) break;
        move_to(uint8_t(old + 8));
        // With y under 96 the cursor is in the upper row and only its own actor changes script;
        // otherwise the rows scroll. The old cursor is passed on because the variable already
        // holds the new one.
        if (cursor_y(core) <= kUpperRowLimit - 1)
            switch_actor_script(core, 0, 0x88F8D61);
        else if (!scroll_album_rows(core, old, true))
            return false;
        break;
    }
    case kAlbumUp:
        if (old <= 7) break;
        move_to(uint8_t(old - 8));
        if (cursor_y(core) >= kUpperRowLimit + 1)
            switch_actor_script(core, 0, 0x88F8D4D);
        else if (!scroll_album_rows(core, old, false))
            return false;
        break;
    case kAlbumLeft:
        if (old % 8 == 0) break;
        move_to(uint8_t(old - 1));
        switch_actor_script(core, 0, 0x88F8D75);
        break;
    case kAlbumRight:
        if (old % 8 == 7) break;
        move_to(uint8_t(old + 1));
        switch_actor_script(core, 0, 0x88F8D89);
        break;
    default: break;
    }
    write_flag(core, kNewSlotFlag, has_entry(core, cursor(core)));
    return !core.bad_access;
}

DispatchResult run_album_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                 int32_t& argument_bytes) {
    switch (routine_key(routine)) {
    case 0x80C3CBC: return finish(core, show_frame_window(core));
    case 0x80C3D10: build_entry_list(core); return finish(core);
    case 0x80C3DD0: return finish(core, show_first_pictures(core));
    case 0x80C3E44: return finish(core, open_album_text_windows(core, 0));
    case 0x80C3F00: check_text_offset(core); return finish(core);
    case 0x80C3F50: return finish(core, open_album_text_windows(core, 1));
    case 0x80C4054: return finish(core, destroy_slot_windows(core, 3));
    case 0x80C4078:
        // Only this routine takes a parameter, one byte of direction; the other cases leave
        // argument_bytes as the caller set it.
        argument_bytes = 1;
        return finish(core, move_album_cursor(core, core.read8(argument_address)));
    case 0x80C4380: return finish(core, redraw_rows(core));
    case 0x80C4454: return finish(core, show_large_picture(core));
    case 0x80C44C0: set_flags_by_keys(core); return finish(core);
    case 0x80C4570: return finish(core, show_more_text_arrow(core));
    default: return kNotMine;
    }
}

}  // namespace pn
