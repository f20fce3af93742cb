/*
 * Opens, prints, scrolls and closes text windows whose records form a linked list in guest memory.
 * Script opcodes choose a template for a slot, open its window, start a text and wait for it;
 * run_message_windows walks the list once per call and moves each window on by its state byte.
 * Glyphs are drawn into a line buffer, which DMA copies to the window's slot in video memory. A
 * window has to be created, then initialised, then given a text. The first failure of a printing
 * pass is kept in the ServiceRunner and blocks later passes.
 */
#include "services/message_windows.h"

#include <algorithm>

#include "engine/actors.h"
#include "engine/background_scripts.h"
#include "engine/event_script.h"
#include "engine/scene_loading.h"
#include "engine/screen_effects.h"
#include "machine/bios.h"
#include "machine/guest_math.h"
#include "machine/machine_core.h"
#include "services/dma_queue.h"
#include "services/heap.h"
#include "services/keypad.h"
#include "services/text_printer.h"

namespace pn {

namespace {

constexpr uint32_t kChannelLayerMask = 56;
constexpr uint8_t kWindowLayerMask = 0x88;
// A background map row is 32 entries of two bytes, whatever the window's own width.
constexpr uint32_t kMapRowBytes = 64;
constexpr uint32_t kArrowScriptDefault = 0x088A27C1;

constexpr uint16_t kKeyA = 1;
constexpr uint16_t kKeyB = 2;

// Repeats four times the colour in each 4-bit pixel: colour 2 gives 0x88888888. The product stays
// within its nibbles for colours 0 to 3.
uint32_t colour_word(uint32_t colour) { return colour * 0x44444444u; }

// Start of the character data of the slot that holds the current line.
uint32_t line_slot_vram(MachineCore& core, uint32_t window) {
    const uint32_t width = core.read8(window + kWinWidth);
    const uint32_t lines = core.read8(window + kWinHeight) / 2;
    const uint32_t slot = lines ? core.read16(window + kWinLine) % lines : 0;
    return core.read32(window + kWinVram) + slot * width * 64;
}

bool ok(const MachineCore& core) { return !core.bad_access; }

// Rules out null and the list's end marker only; it does not prove that the window is in the list.
bool usable(uint32_t window) { return window != 0 && window != kWindowSentinel; }

// Whether `window` is in the list, walking at most the limit.
bool window_in_list(MachineCore& core, uint32_t window) {
    uint32_t w = core.read32(kWindowListHead);
    for (uint32_t steps = 0; steps < kWindowWalkLimit; ++steps) {
        if (w == kWindowSentinel || w == 0 || core.bad_access) return false;
        if (w == window) return true;
        w = core.read32(w + kWinNext);
    }
    return false;
}

void finish_opcode(MachineCore& core, uint32_t length) { end_opcode_advance(core, length); }

void yield_script(MachineCore& core) { core.write8(kYieldFlag, 1); }

uint32_t channel_record(MachineCore& core, uint32_t n) { return core.read32(kBackgroundChannels) + kBackgroundChannelSize * n; }

// A nonzero layer mask means the channel is still occupied. Opening, closing and starting a text
// yield until it clears.
bool channel_busy(MachineCore& core, uint32_t n) {
    return core.read8(channel_record(core, n) + kChannelLayerMask) != 0;
}

// Moves every shown icon of a templated window 8 pixels up (the runner's
// second scroll step).
bool move_icons_up(MachineCore& core, uint32_t window) { return scroll_window_icons(core, window, false); }

// Opcode 25: open or close the slot's window.
bool open_or_close(MachineCore& core, uint32_t n, uint32_t mode, uint32_t tpl) {
    // The opcode is not finished here, so the script stays on it and tries again after the yield.
    if (channel_busy(core, n)) {
        yield_script(core);
        return ok(core);
    }
    const uint32_t slot_word = kSlotWindows + 4 * n;
    uint32_t window = core.read32(slot_word);
    if (mode != 0) {
        if (window == 0) {
            window = create_message_window(core);
            if (window == 0) return false;
            core.write32(slot_word, window);
        }
        const uint32_t vram = core.read32(tpl + kTplVram);
        // The line buffer sits at the same offset from its base as the characters do in video
        // memory, so 0x06008000 maps to offset 0x8000. init_message_window derives the same
        // address.
        core.write32(window + kWinLineBuffer, kLineBufferBase + (vram & 0xFFFFF));
        const uint8_t c = core.read8(tpl + kTplColour);
        // Builds the same pattern as colour_word: colour 2 becomes 0x22, shifted to 0x88, then
        // spread over all four bytes of the word.
        const uint8_t b = uint8_t(((c << 4) | c) << 2);
        const uint16_t h = uint16_t(b | b << 8);
        const uint32_t word = uint32_t(h) | uint32_t(h) << 16;
        queue_dma_fill(core, word, vram,
                       uint32_t(core.read8(tpl + kTplWidth)) * core.read8(tpl + kTplHeight) * 32);
        core.write32(window + kWinTemplate, tpl);
        if (uint32_t script = core.read32(tpl + kTplOpenBackground))
            if (!start_background_script(core, n, kWindowLayerMask, script)) return false;
        if (uint32_t script = core.read32(tpl + kTplOpenEffect))
            if (!start_screen_effect(core, n, script)) return false;
        finish_opcode(core, 2);
        yield_script(core);
        // An idle window is passed over by run_message_windows until it is prepared or given a
        // text.
        core.write8(window + kWinState, kWindowIdle);
        return ok(core);
    }
    // Closing takes at least two passes. The first hides the icons, starts the closing scripts and
    // yields; a later one, once the channel is free again, destroys the window.
    if (core.read8(kOpcodeStarted) == 0) {
        if (window == 0) {
            finish_opcode(core, 2);
            return ok(core);
        }
        if (!hide_window_icons(core, window)) return false;
        if (uint32_t script = core.read32(tpl + kTplCloseBackground))
            if (!start_background_script(core, n, kWindowLayerMask, script)) return false;
        if (uint32_t script = core.read32(tpl + kTplCloseEffect))
            if (!start_screen_effect(core, n, script)) return false;
        core.write8(kOpcodeStarted, 1);
        yield_script(core);
        return ok(core);
    }
    // The slot state is set when opcode 26 prepares the window. Without that the record stays in
    // the slot, and the next open uses it again instead of creating another.
    if (core.read8(kSlotStates + n) != 0) {
        if (!destroy_message_window(core, window)) return false;
        core.write32(slot_word, 0);
        core.write8(kSlotStates + n, 0);
    }
    finish_opcode(core, 2);
    return ok(core);
}

// Opcodes 26 (k = 2: prepare, print, wait) and 27 (k = 1: print, wait).
bool print_in_slot(MachineCore& core, uint32_t opcode, uint32_t n, uint32_t arguments, uint32_t tpl) {
    // kOpcodeStarted holds the progress between passes: 0 is a fresh start, 1 under opcode 26
    // means prepared, and n + k means waiting for slot n. Opcode 26 on slot 1 stores 3, and the
    // next pass gets the slot back as 3 - 2 = 1.
    const uint32_t k = opcode == 26 ? 2 : 1;
    const uint32_t step = core.read8(kOpcodeStarted);
    if (step >= k) {
        if (step - k >= kWindowSlotCount) return false;
        const uint32_t window = core.read32(kSlotWindows + 4 * (step - k));
        if (window == 0) return false;
        // The top bit is not part of the state number, so it is masked off before the comparison.
        if ((core.read8(window + kWinState) & 0x7F) == kWindowIdle) {
            // The operands are one slot byte and a 32-bit text word, five bytes together.
            finish_opcode(core, 5);
        } else {
            yield_script(core);
        }
        return ok(core);
    }
    const uint32_t window = core.read32(kSlotWindows + 4 * n);
    if (opcode == 26 && step == 0) {
        if (window == 0) return false;
        // Has to come before init_message_window, which clears the icon mask that tells
        // hide_window_icons which actors to switch off.
        if (core.read8(window + kWinIconMask) != 0 && !hide_window_icons(core, window)) return false;
        if (!init_message_window(core, window, core.read8(tpl + kTplWidth), core.read8(tpl + kTplHeight),
                                 core.read8(tpl + kTplStartX), core.read8(tpl + kTplSpacing),
                                 core.read8(tpl + kTplDelay), core.read8(tpl + kTplColour),
                                 core.read8(tpl + kTplFlags), core.read32(tpl + kTplVram), core.read32(tpl + kTplMap)))
            return false;
        // Marks the slot as prepared, so that a later close destroys its window.
        core.write8(kSlotStates + n, 1);
        core.write8(kOpcodeStarted, 1);
        yield_script(core);
        return ok(core);
    }
    // The text word follows the slot byte. It is stored before the busy check and so written again
    // on each retry.
    core.write32(kArgumentArea, core.read32(arguments + 1));
    if (channel_busy(core, n)) {
        yield_script(core);
        return ok(core);
    }
    uint32_t text = resolve_argument(core, 0);
    if (text != kNoText) {
        const uint32_t language = core.read8(kLanguageByte);
        if (language >= kLanguageCount) return false;
        // The resolved argument points to a table with one text pointer per language, so language
        // 2 is read at offset 8. kNoText skips the table.
        text = core.read32(text + 4 * language);
    }
    if (window == 0 || !start_window_text(core, window, text)) return false;
    core.write8(kOpcodeStarted, uint8_t(n + k));
    yield_script(core);
    return ok(core);
}

// The second 8-pixel step of a line scroll, two frames after the first.
bool scroll_wait(MachineCore& core, ServiceRunner& runner, uint32_t window) {
    // The pending mark is one byte shared by all windows, while the countdown belongs to this
    // window.
    if (core.read8(kScrollStepPending) != 1) return true;
    uint8_t countdown = core.read8(window + kWinCountdown);
    // Stops at 0, so a countdown that is already 0 runs the second step at once instead of
    // wrapping to 255.
    if (countdown > 0) --countdown;
    core.write8(window + kWinCountdown, countdown);
    if (countdown != 0) return true;
    if (!scroll_window_text(core, window, true) || !move_icons_up(core, window))
        return record_window_error(runner, kWindowBroken, 0, window);
    return true;
}

// Draws glyph code g at the window's x. `turn_over` is set when the
// character delay ends the window's turn.
bool print_glyph(MachineCore& core, ServiceRunner& runner, uint32_t window, uint8_t g, uint32_t text,
                 bool& turn_over) {
    const uint8_t flags = core.read8(window + kWinFlags);
    // Glyph codes start at 1 and the font tables at 0. Code 0 doesn't get here, because
    // print_window treats it as a control code, so the subtraction can't wrap.
    const uint32_t k = uint32_t(g - 1) + ((flags & kWinFlagSecondFont) ? kSecondFontGlyphs : 0);
    const uint8_t w = core.read8(kFontWidths + k);
    const uint8_t spacing = core.read8(window + kWinSpacing);
    // The top spacing bit selects fixed cells and the low seven bits give the cell width. Spacing
    // 0x8C with a glyph 6 wide draws at x + 3 and moves on by 12. Without the bit the low bits are
    // added to the glyph width, so spacing 1 moves on by 7.
    const bool fixed_cell = (spacing & 0x80) != 0;
    const uint16_t x = core.read16(window + kWinX);
    uint16_t drawn = x;
    if (fixed_cell) drawn = uint16_t(x + uint8_t((int32_t(spacing & 0x7F) - int32_t(w)) >> 1));
    const uint8_t width = core.read8(window + kWinWidth);
    const uint32_t line_buffer = core.read32(window + kWinLineBuffer);
    if (!draw_glyph(core, kFontGlyphs + 64 * k, line_buffer, width, drawn, core.read8(window + kWinColour))) {
        if (core.bad_access) return record_window_error(runner, kWindowBadAccess, g, core.first_bad_address);
        return record_window_error(runner, kWindowBroken, g, text);
    }
    core.write16(window + kWinX, uint16_t(x + (fixed_cell ? 0 : w) + (spacing & 0x7F)));
    const uint8_t state = core.read8(window + kWinState);
    // Without a delay the turn goes on with the next byte, and the line reaches video memory
    // through a later flush_window_line.
    const uint8_t countdown = (state & kWindowNoDelays) ? 0 : core.read8(window + kWinDelay);
    core.write8(window + kWinCountdown, countdown);
    core.write32(window + kWinText, text + 1);
    core.write8(kLineNotFlushed, 1);
    if (countdown == 0) return true;
    // Show the typed character at once: its three tile columns in both tile rows.
    const int32_t f = int32_t(width) * 32;
    // Turns pixels into the byte offset of a tile column, at 32 bytes for 8 pixels: x = 20 lies in
    // column 2, offset 64.
    const int32_t gx = 4 * (drawn & 0xF8);
    if (f - gx > 0) {
        // Three tiles are 96 bytes. Near the right edge the count is cut so that the copy doesn't
        // run into the next tile row.
        const uint32_t count = uint32_t(std::min(f - gx, 96));
        const uint32_t slot = line_slot_vram(core, window);
        queue_dma(core, line_buffer + uint32_t(gx), slot + uint32_t(gx), count);
        queue_dma(core, line_buffer + uint32_t(f + gx), slot + uint32_t(f + gx), count);
    }
    core.write8(window + kWinState, kWindowCharDelay);
    turn_over = true;
    return true;
}

// One printing turn of a window, bounded by the budget of bytes read.
bool print_window(MachineCore& core, ServiceRunner& runner, uint32_t window, uint32_t budget) {
    const uint8_t width = core.read8(window + kWinWidth);
    // A zero width or a height below one text line would leave no slot to print into.
    if (width == 0 || core.read8(window + kWinHeight) < 2)
        return record_window_error(runner, kWindowBroken, 0, window);
    const uint8_t flags = core.read8(window + kWinFlags);
    if (flags & kWinFlagClearLine) {
        // The flag works once: it is cleared before the fill, so later turns keep what is already
        // on the line.
        core.write8(window + kWinFlags, uint8_t(flags & ~kWinFlagClearLine));
        // The count is in 32-bit words: width * 16 words are width * 64 bytes, one full text line.
        if (!dma_fill_now(core, core.read32(window + kWinLineBuffer), colour_word(core.read8(window + kWinColour)),
                          uint32_t(width) * 16))
            return record_window_error(runner, kWindowBroken, 0, window);
    }
    // Each round reads one byte at the text pointer. The glyph or control code handling has to
    // move that pointer, or the same byte is read again until the budget ends.
    for (uint32_t steps = 0; steps < budget; ++steps) {
        const uint32_t text = core.read32(window + kWinText);
        const uint8_t b = core.read8(text);
        if (core.bad_access) return record_window_error(runner, kWindowBadAccess, 0, core.first_bad_address);
        uint32_t keep_going = 1;
        if (b == 0x00) {
            // A zero byte is handled as control code 0xE1, with the text pointer still on the
            // zero.
            if (!run_text_control_code(core, runner, window, 0xE1, keep_going)) return false;
        } else if (b == 0x5E) {
            core.write32(window + kWinText, text + 1);
            set_text_variant(core, window, 2);
        } else if (b < 0xE0) {
            bool turn_over = false;
            if (!print_glyph(core, runner, window, b, text, turn_over)) return false;
            if (turn_over) return true;
        } else {
            // Codes from 0xF0 up run with the pointer already past them, while 0xE0 to 0xEF run
            // with the pointer still on the code.
            if (b >= 0xF0) core.write32(window + kWinText, text + 1);
            if (!run_text_control_code(core, runner, window, b, keep_going)) return false;
        }
        // The control code asked to end this turn, which is not an error.
        if (keep_going == 0) return true;
    }
    // Using up the budget is an error, not a pause, so it must exceed the longest run of bytes a
    // text can need in one turn.
    return record_window_error(runner, kWindowBudget, 0, core.read32(window + kWinText));
}

}  // namespace

// Keeps the first error and drops later ones. The result is always false, so callers can return it
// directly.
bool record_window_error(ServiceRunner& runner, uint32_t error, uint32_t opcode, uint32_t address) {
    if (runner.error == 0) {
        runner.error = error;
        runner.opcode = opcode;
        runner.address = address;
    }
    return false;
}

// Gives 0 when there is no actor table, but does not check the index. Callers ask actors_available
// first.
uint32_t window_actor(MachineCore& core, uint32_t index) {
    const uint32_t table = core.read32(kActorTable);
    return table ? table + kActorRecordSize * index : 0;
}

bool actors_available(MachineCore& core, uint32_t count) {
    return core.read32(kActorTable) != 0 && core.read8(kActorCount) >= count && count > 0;
}

uint32_t create_message_window(MachineCore& core) {
    // `link` is the address of the word that leads to the next window, first the list head and
    // then a window's next field. An empty list therefore needs no special case.
    uint32_t link = kWindowListHead;
    uint32_t w = core.read32(link);
    for (uint32_t steps = 0; w != kWindowSentinel; ++steps) {
        if (w == 0 || steps >= kWindowWalkLimit || core.bad_access) return 0;
        link = w + kWinNext;
        w = core.read32(link);
    }
    const uint32_t window = heap_alloc(core, kWindowRecordSize, true);
    if (window == 0) return 0;
    core.write32(window + kWinLineBuffer, 0);
    core.write32(window + kWinText, kNoText);
    core.write32(window + kWinBackLink, link);
    core.write32(window + kWinNext, kWindowSentinel);
    // The window joins the list last, after its own links are set, so the list never leads to a
    // half-linked record.
    core.write32(link, window);
    return core.bad_access ? 0 : window;
}

bool init_message_window(MachineCore& core, uint32_t window, uint8_t width, uint8_t height, uint8_t start_x,
                         uint8_t spacing, uint8_t delay, uint8_t colour, uint8_t flags, uint32_t vram, uint32_t map) {
    // A height below 2 would make the page line count below wrap around.
    if (!usable(window) || width == 0 || height < 2) return false;
    core.write8(window + kWinFlags, flags);
    core.write8(window + kWinState, flags);  // counts as printing until a text starts
    core.write32(window + kWinVram, vram);
    core.write32(window + kWinMap, map);
    core.write8(window + kWinWidth, width);
    core.write8(window + kWinHeight, height);
    core.write8(window + kWinIconMask, 0);
    core.write16(window + kWinX, start_x);
    core.write8(window + kWinStartX, start_x);
    core.write16(window + kWinLine, 0);
    core.write16(window + kWinScrolls, 0);
    core.write8(window + kWinSpacing, spacing);
    core.write8(window + kWinDelay, delay);
    core.write8(window + kWinColour, colour);
    // One less than the number of text lines: height 4 gives 1 and height 6 gives 2.
    const uint8_t page = uint8_t(height / 2 - 1);
    core.write8(window + kWinScrollLine, page);
    core.write8(window + kWinPageLines, page);
    const uint32_t line_buffer = vram - 0x06000000 + kLineBufferBase;
    core.write32(window + kWinLineBuffer, line_buffer);

    const uint32_t word = colour_word(colour & 3);
    const uint32_t line_bytes = uint32_t(width) * 64;
    // The line buffer is filled first because the queued copies below read from it.
    bool filled = dma_fill_now(core, line_buffer, word, uint32_t(width) * 16);
    for (uint32_t row = 0; row < height; row += 2) {
        const uint32_t slot_vram = vram + (row / 2) * line_bytes;
        if (flags & kWinFlagQueueClear) {
            queue_dma(core, line_buffer, slot_vram, line_bytes);
        } else {
            // The fill stands before `&& filled`, so the remaining rows are still cleared after
            // one has failed.
            filled = dma_fill_now(core, slot_vram, word, uint32_t(width) * 16) && filled;
        }
    }
    // Tiles take 32 bytes and a 16 KB character block holds 512, so 0x06004020 gives tile 1.
    const uint32_t tile_base = (vram >> 5) & 0x1FF;
    for (uint32_t i = 0; i < height; ++i) {
        for (uint32_t j = 0; j < width; ++j) {
            const uint32_t entry = map + i * kMapRowBytes + 2 * j;
            // The top six bits hold flips and palette and are kept. Tiles are numbered row by row:
            // at width 10, row 1 and column 3 gets the base plus 13.
            core.write16(entry, uint16_t((core.read16(entry) & 0xFC00) + j + i * width + tile_base));
        }
    }
    core.write8(kTextVariant, 0);
    return filled && ok(core);
}

bool start_window_text(MachineCore& core, uint32_t window, uint32_t text) {
    if (!usable(window)) return false;
    core.write32(window + kWinText, text);
    core.write8(window + kWinState, kWindowPrinting);
    // Text goes on from the current x. Only a start x of 255 with the current x at 0 is passed on
    // as 255.
    uint32_t x = core.read16(window + kWinX);
    if (core.read8(window + kWinStartX) == 255 && x == 0) x = 255;
    return set_line_start_x(core, window, x) && ok(core);
}

bool destroy_message_window(MachineCore& core, uint32_t window) {
    // Unlinking writes through addresses stored in the record, so a window no longer in the list
    // is refused before they are used.
    if (window == 0 || window == kWindowSentinel || !window_in_list(core, window)) return false;
    const uint32_t back = core.read32(window + kWinBackLink);
    const uint32_t next = core.read32(window + kWinNext);
    // The back link is the address of the word that points here, so one write serves both the list
    // head and a preceding window.
    core.write32(back, next);
    if (next != kWindowSentinel) core.write32(next + kWinBackLink, back);
    core.write32(window + kWinBackLink, 0);
    core.write32(window + kWinNext, kWindowSentinel);
    const uint32_t freed = heap_free(core, window);
    if (core.read32(kWindowListHead) == window) core.write32(kWindowListHead, kWindowSentinel);
    // heap_free returns the rounded block size, so this comparison needs a record size that is a
    // multiple of 4.
    return freed == kWindowRecordSize && ok(core);
}

bool show_more_arrow(MachineCore& core, uint32_t window) {
    if (!usable(window) || !actors_available(core, 1)) return false;
    clear_actor(core, 0);
    const uint32_t arrow = window_actor(core, 0);
    const uint32_t tpl = core.read32(window + kWinTemplate);
    uint32_t x = 220;
    uint32_t y = 0x40094;
    uint32_t script = kArrowScriptDefault;
    if (tpl != 0) {
        // Positions are 16.16 fixed point. The template's pixel x gets half a pixel added and y
        // gets 4.5, so a y of 100 becomes 104.5.
        x = uint32_t(core.read16(tpl + kTplArrowX)) * 65536 + 0x8000;
        y = uint32_t(core.read16(tpl + kTplArrowY)) * 65536 + 0x48000;
        script = core.read32(tpl + kTplArrowScript);
    }
    core.write8(arrow + actor::kActive, 1);
    core.write8(arrow + actor::kPlacement, kWindowActorMode);
    core.write8(arrow + actor::kFlags, uint8_t(core.read8(arrow + actor::kFlags) & ~0x0C));
    core.write32(arrow + actor::kX, x);
    core.write32(arrow + actor::kHeight, y);
    core.write32(arrow + actor::kY, 0);
    return set_actor_script(core, 0, script) && ok(core);
}

bool hide_window_icons(MachineCore& core, uint32_t window) {
    if (!usable(window)) return false;
    // Without a template there are no icons to hide, which counts as success even when no actors
    // are available.
    if (core.read32(window + kWinTemplate) == 0) return ok(core);
    if (!actors_available(core, kFirstIconActor + kIconActors)) return false;
    uint8_t mask = core.read8(window + kWinIconMask);
    for (uint32_t i = 0; i < kIconActors; ++i) {
        const uint32_t actor = window_actor(core, kFirstIconActor + i);
        // Touches only actors that are active and marked in this window's mask, so icons of other
        // windows stay.
        if (core.read8(actor + actor::kActive) != 0 && (mask & (1u << i))) {
            core.write8(actor + actor::kActive, 0);
            mask = uint8_t(mask & ~(1u << i));
        }
    }
    core.write8(window + kWinIconMask, mask);
    return ok(core);
}

bool scroll_window_icons(MachineCore& core, uint32_t window, bool drop) {
    if (!usable(window)) return false;
    const uint32_t tpl = core.read32(window + kWinTemplate);
    if (tpl == 0) return ok(core);
    if (!actors_available(core, kFirstIconActor + kIconActors)) return false;
    // The template's icon y, in 16.16 form, is the upper limit for icons when `drop` is set.
    const int32_t floor = int32_t(uint32_t(core.read16(tpl + kTplIconY)) << 16);
    uint8_t mask = core.read8(window + kWinIconMask);
    for (uint32_t i = 0; i < kIconActors; ++i) {
        const uint32_t actor = window_actor(core, kFirstIconActor + i);
        if (core.read8(actor + actor::kActive) == 0 || !(mask & (1u << i))) continue;
        // 0x80000 is 8 pixels. With a limit of 112, an icon at 116 moves to 108 and is switched
        // off if `drop` is set; otherwise it stays active.
        const int32_t y = gm::sub(int32_t(core.read32(actor + actor::kHeight)), 0x80000);
        core.write32(actor + actor::kHeight, uint32_t(y));
        if (drop && y < floor) {
            core.write8(actor + actor::kActive, 0);
            mask = uint8_t(mask & ~(1u << i));
        }
    }
    core.write8(window + kWinIconMask, mask);
    return ok(core);
}

bool flush_window_line(MachineCore& core, uint32_t window) {
    if (!usable(window) || core.read8(window + kWinHeight) < 2) return false;
    const uint8_t width = core.read8(window + kWinWidth);
    // With a character delay print_glyph has already queued each glyph's columns, so the whole
    // line is copied only when printing is untimed.
    const bool untimed = (core.read8(window + kWinState) & kWindowNoDelays) || core.read8(window + kWinDelay) == 0;
    if (untimed && width != 0)
        queue_dma(core, core.read32(window + kWinLineBuffer), line_slot_vram(core, window), uint32_t(width) * 64);
    core.write8(kLineNotFlushed, 0);
    return ok(core);
}

bool scroll_window_text(MachineCore& core, uint32_t window, bool second_step) {
    if (!usable(window)) return false;
    const uint32_t width = core.read8(window + kWinWidth);
    const uint32_t height = core.read8(window + kWinHeight);
    if (height < 2) return false;
    const uint32_t map = core.read32(window + kWinMap);
    // Scrolling moves map entries, not tile data. Going from the top down copies each row before
    // it is overwritten.
    for (uint32_t i = 0; i + 1 < height; ++i) {
        if (!copy_or_fill_block(core, map + (i + 1) * kMapRowBytes, map + i * kMapRowBytes, width)) return false;
    }
    const uint32_t t = 2 * (core.read16(window + kWinLine) % (height / 2)) + (second_step ? 1 : 0);
    if (height != 4 && height != 6) return ok(core);
    const uint32_t vram = core.read32(window + kWinVram);
    // Cleared before the bottom map row is pointed at it, or the old text in these tiles would
    // show again.
    if (!dma_fill_now(core, vram + t * width * 32, colour_word(core.read8(window + kWinColour)), width * 8))
        return false;
    const uint32_t bottom = map + (height - 1) * kMapRowBytes;
    for (uint32_t j = 0; j < width; ++j) {
        const uint32_t entry = bottom + 2 * j;
        core.write16(entry, uint16_t((core.read16(entry) & 0xFC00) + j + 1 + t * width));
    }
    if (second_step) {
        core.write8(window + kWinCountdown, 0);
        core.write8(kScrollStepPending, 0);
        const uint8_t state = core.read8(window + kWinState);
        // The line has now moved its full 16 pixels, so printing resumes, with the no-delay flag
        // carried over.
        core.write8(window + kWinState, uint8_t((state & kWindowNoDelays) | kWindowPrinting));
        core.write16(window + kWinScrolls, uint16_t(core.read16(window + kWinScrolls) + 1));
    } else {
        // Leaves the second step to scroll_wait, which runs it when this count of passes has gone
        // down to 0.
        core.write8(window + kWinCountdown, 2);
        core.write8(kScrollStepPending, 1);
    }
    return ok(core);
}

bool run_window_opcode(MachineCore& core, uint32_t opcode, uint32_t arguments) {
    const uint32_t n = core.read8(arguments);
    if (n >= kWindowSlotCount) return false;
    const uint32_t slot_word = kSlotWindows + 4 * n;
    switch (opcode) {
    case 56: {
        const uint8_t index = core.read8(arguments + 1);
        // Stored for the slot even without a window, because opcodes 25 to 27 look the template up
        // here.
        core.write8(kSlotTemplates + n, index);
        if (uint32_t window = core.read32(slot_word))
            core.write32(window + kWinTemplate, kWindowTemplates + kWindowTemplateSize * index);
        finish_opcode(core, 2);
        return ok(core);
    }
    case 84: {
        const uint32_t window = core.read32(slot_word);
        if (!usable(window)) return false;
        core.write8(window + kWinDelay, core.read8(arguments + 1));
        finish_opcode(core, 2);
        return ok(core);
    }
    case 25:
    case 26:
    case 27: {
        // A slot uses the background channel of the same number, so that channel has to exist.
        if (n >= core.read8(kBackgroundChannelCount) || core.read32(kBackgroundChannels) == 0) return false;
        const uint32_t tpl = kWindowTemplates + kWindowTemplateSize * core.read8(kSlotTemplates + n);
        if (opcode == 25) return open_or_close(core, n, core.read8(arguments + 1), tpl);
        return print_in_slot(core, opcode, n, arguments, tpl);
    }
    default: return false;
    }
}

bool run_message_windows(MachineCore& core, ServiceRunner& runner, uint32_t budget) {
    if (runner.error != 0) return false;
    if (core.bad_access) return record_window_error(runner, kWindowBadAccess, 0, core.first_bad_address);
    // Read once per pass, so the windows handled in it work with the same new key presses.
    core.write16(kWindowKeys, query_keys(core, kKeyA | kKeyB, kKeyNewlyPressed));
    uint32_t window = core.read32(kWindowListHead);
    for (uint32_t count = 0; window != kWindowSentinel; ++count) {
        if (window == 0 || count >= kWindowWalkLimit) return record_window_error(runner, kWindowBroken, 0, window);
        const uint8_t state = core.read8(window + kWinState);
        switch (state & 0x7F) {
        case kWindowClosed:
        case kWindowIdle: break;
        case kWindowScrollWait:
            if (!scroll_wait(core, runner, window)) return false;
            break;
        case kWindowCharDelay: {
            const bool b_skips = !(core.read8(window + kWinFlags) & kWinFlagKeepDelaysOnB);
            if (b_skips && query_keys(core, kKeyB, kKeyHeld) != 0) {
                // Holding B drops the remaining delays and prints in this same pass, unless the
                // window's flags forbid it.
                core.write8(window + kWinState, kWindowNoDelays | kWindowPrinting);
                core.write8(window + kWinCountdown, 0);
                if (!print_window(core, runner, window, budget)) return false;
                break;
            }
            uint8_t countdown = core.read8(window + kWinCountdown);
            if (countdown > 0) --countdown;
            core.write8(window + kWinCountdown, countdown);
            // Printing resumes on the next pass, not this one. After a glyph with delay 3 the
            // count takes three passes to reach 0, and the next glyph comes on the fourth.
            if (countdown == 0) core.write8(window + kWinState, kWindowPrinting);
            break;
        }
        default:
            if (!print_window(core, runner, window, budget)) return false;
            break;
        }
        // Checked before the next link is followed, so a failed read does not lead the walk
        // astray.
        if (core.bad_access) return record_window_error(runner, kWindowBadAccess, 0, core.first_bad_address);
        window = core.read32(window + kWinNext);
    }
    return true;
}

}  // namespace pn
