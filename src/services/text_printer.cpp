/*
 * Runs the control codes of message text for a window, measures lines so they can be centred, and
 * draws glyphs into a line buffer. State lives in emulated memory: the window record with its text
 * pointer, return pointer and counters, and one shared variant byte. run_text_control_code checks
 * the window and actors, calls apply_text_control_code and turns a failure into a runner error.
 * Handlers move the text pointer and clear keep_going where printing must pause. A string is
 * inserted by saving a return pointer and aiming the text pointer at the string; 0xE0 and 0xE1
 * lead back.
 */
#include "services/text_printer.h"

#include <algorithm>
#include <cstring>

#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/scene_loading.h"
#include "machine/machine_core.h"
#include "services/dma_queue.h"
#include "services/heap.h"
#include "services/message_windows.h"
#include "services/sound_driver.h"

namespace pn {

namespace {

constexpr uint32_t kCapitalSlotSize = 32;
constexpr uint32_t kVariantSearchTables = 5;
constexpr uint32_t kVariantSearchEntries = 81;
constexpr uint32_t kVariantCount = 3;

// Accesses are mostly not checked one by one: a function does its reads and writes, then tests
// this flag before reporting success.
bool ok(const MachineCore& core) { return !core.bad_access; }

// Four 2-bit glyph pixels (leftmost in bits 7-6) as four nibbles, leftmost lowest.
constexpr auto kNibbles = [] {
    struct Table {
        uint16_t v[256];
        constexpr uint16_t operator[](uint32_t i) const { return v[i]; }
    } t{};
    // For example b = 0x1B holds pixels 0, 1, 2, 3 from left to right and gives 0x3210.
    for (uint32_t b = 0; b < 256; ++b)
        for (uint32_t i = 0; i < 4; ++i) t.v[b] = uint16_t(t.v[b] | ((b >> (6 - 2 * i)) & 3) << (4 * i));
    return t;
}();

bool usable(uint32_t window) { return window != 0 && window != kWindowSentinel; }

uint32_t text_of(MachineCore& core, uint32_t window) { return core.read32(window + kWinText); }
void set_text(MachineCore& core, uint32_t window, uint32_t text) { core.write32(window + kWinText, text); }
void step_over(MachineCore& core, uint32_t window) { set_text(core, window, text_of(core, window) + 1); }

// A writable host span of work RAM (one mirror copy), or null: the fast
// path for the line buffer and the scratch block, which have no side effects.
uint8_t* ram_span(MachineCore& core, uint32_t address, uint32_t n) {
    // Other regions, and spans that direct_pointer refuses, return null, and callers then go
    // through read8 and write8.
    const uint32_t region = address >> 24;
    if ((region != 0x02 && region != 0x03) || !core.direct_pointer(address, n)) return nullptr;
    return core.byte_pointer(address, true);
}

bool keys_pressed(MachineCore& core) { return core.read16(kWindowKeys) != 0; }

// Codes that use the variant byte (a variant prefix applies to them).
bool is_variant_code(uint8_t b) {
    switch (b) {
    case 0xF1:
    case 0xF6:
    case 0xF7:
    case 0xF8:
    case 0xF9:
    case 0xFB:
    case 0xFC:
    case 0xFD:
    case 0xFE: return true;
    default: return false;
    }
}

// 0xF9 is left out because it takes its text from a pointer register, not from a table index.
bool is_table_string_code(uint8_t b) {
    return b == 0xF0 || b == 0xF1 || (b >= 0xF6 && b <= 0xF8) || (b >= 0xFA && b <= 0xFE);
}
bool is_capitalizing_code(uint8_t b) { return b >= 0xFA && b <= 0xFE; }
// These two look up kDirectStrings, which has no variant lists, so the variant byte is left as it
// is instead of being used up.
bool keeps_variant(uint8_t b) { return b == 0xF0 || b == 0xFA; }

// A TextRef's text for the current language; the no-text value stands for itself.
bool resolve_text_ref(MachineCore& core, uint32_t ref, uint32_t& text) {
    if (ref == kNoText) {
        text = ref;
        return true;
    }
    // A TextRef is a row of 4-byte text pointers, one for each language, so the language byte must
    // be in range before it is used as an offset.
    const uint32_t language = core.read8(kLanguageByte);
    if (language >= kLanguageCount) return false;
    text = core.read32(ref + 4 * language);
    return ok(core);
}

// The TextRef pointer of a table-string code for an explicit variant.
bool table_string_ref(MachineCore& core, uint8_t code, uint8_t index, uint32_t variant, uint32_t& ref) {
    uint32_t i = index;
    // Index 255 is an indirection: the real index is read from byte variable 9.
    if (i == 255) i = core.read8(kByteVariables + 9);
    uint32_t table = 0;
    switch (code) {
    case 0xF0:
    case 0xFA: ref = core.read32(kDirectStrings + 4 * i); return ok(core);
    case 0xF1:
    case 0xFB: table = 0x0858CFC8; break;
    case 0xF6:
    case 0xFC:
        // Indexes 0 to 3 use the first table. From 4 on the second is used with 3 taken off, so
        // index 4 reads its entry 1.
        if (i <= 3) {
            table = 0x0858CF98;
        } else {
            table = 0x0858CFA4;
            i -= 3;
        }
        break;
    case 0xF7:
    case 0xFD: table = 0x0858CFB0; break;
    case 0xF8:
    case 0xFE: table = 0x0858CFBC; break;
    default: return false;
    }
    // Tested only here, after 0xF0 and 0xFA have returned, since those two ignore the variant.
    if (variant >= kVariantCount) return false;
    // Two steps: the table gives the list for this variant, and the list gives the TextRef pointer
    // at position i.
    ref = core.read32(core.read32(table + 4 * variant) + 4 * i);
    return ok(core);
}

bool table_string(MachineCore& core, uint8_t code, uint8_t index, uint32_t variant, uint32_t& text) {
    uint32_t ref = 0;
    return table_string_ref(core, code, index, variant, ref) && resolve_text_ref(core, ref, text);
}

// A prefix counts only for the code right after it. Before a glyph or a code that ignores variants
// it resets the variant to 0.
uint8_t prefix_variant(uint8_t next, uint8_t variant) { return is_variant_code(next) ? variant : 0; }

// One walk over a line: glyph cells (count) or glyph widths, inserted
// strings measured through nested walks. Ends at 0x00 or 0xE0-0xE4.
bool walk_line(MachineCore& core, uint32_t text, bool second_font, bool count, uint32_t variant, uint32_t depth,
               uint32_t& budget, int32_t& sum) {
    // Two limits make the walk end even when strings insert each other in a circle: depth bounds
    // the nesting, and budget, passed by reference, is shared by all nested walks. After a false
    // return sum holds a partial result.
    if (depth >= kMeasureDepthLimit) return false;
    // Byte 0x00 ends a line, so glyph codes start at 1 and the width of glyph 1 is the first table
    // entry; hence the -1.
    const uint32_t widths = kFontWidths - 1 + (second_font ? kSecondFontGlyphs : 0);
    for (;;) {
        if (budget == 0) return false;
        --budget;
        const uint8_t b = core.read8(text);
        if (core.bad_access) return false;
        // 0xE5 is not among the ends: it waits for a key but printing goes on in the same line.
        if (b == 0x00 || (b >= 0xE0 && b <= 0xE4)) return true;
        if (b == 0x5E || b == 0xFF) {
            // A one-byte prefix, as the printer treats it.
            variant = prefix_variant(core.read8(text + 1), b == 0x5E ? 2 : 1);
            text += 1;
            continue;
        }
        if (b < 0xE0) {
            sum += count ? 1 : core.read8(widths + b);
            text += 1;
            continue;
        }
        if (b == 0xE6 || b == 0xE7) {
            int32_t nested = 0;
            // The nested walk gets the variant by value, so a change made inside the inserted
            // string does not reach this one.
            if (!walk_line(core, b == 0xE6 ? kSecondName : kPlayerName, second_font, count, variant, depth + 1, budget,
                           nested))
                return false;
            sum += nested;
            text += 1;
        } else if (is_table_string_code(b)) {
            uint32_t s = 0;
            if (!table_string(core, b, core.read8(text + 1), variant, s)) return false;
            if (is_capitalizing_code(b)) {
                // Measuring needs the capitalised copy, because the first glyph changes and may
                // have another width. This overwrites capital slot 0, just as printing the string
                // does.
                s = copy_capitalized_string(core, s, 0);
                if (s == 0) return false;
            }
            int32_t nested = 0;
            if (!walk_line(core, s, second_font, count, variant, depth + 1, budget, nested)) return false;
            sum += nested;
            // Must match insert_table_string, or a measured line would pick other strings than the
            // printed one.
            if (!keeps_variant(b)) variant = 0;
            text += 2;
        } else if (b == 0xF2 || b == 0xF3) {
            // Code, format byte and variable number: the same three bytes that insert_number
            // consumes.
            text += 3;
        } else if (b == 0xE5 || (b >= 0xE8 && b <= 0xEF)) {
            text += 1;
        } else {
            // What is left here is 0xF4, 0xF5 and 0xF9, each with one argument byte. 0xF9 uses up
            // the variant, as insert_register_text does.
            if (b == 0xF9) variant = 0;
            text += 2;
        }
    }
}

// The wait of the key codes: the arrow shows and the code runs again next frame.
bool wait_for_keys(MachineCore& core, uint32_t window, uint32_t& keep_going) {
    // Actor 0 is the arrow, and its active byte keeps it from being set up again on each frame of
    // the wait. The text pointer is not moved, which is what makes the same code run again.
    if (core.read8(window_actor(core, 0) + actor::kActive) == 0 && !show_more_arrow(core, window)) return false;
    keep_going = 0;
    return true;
}

void hide_arrow(MachineCore& core) { core.write8(window_actor(core, 0) + actor::kActive, 0); }

// Key codes come through here on every frame of their wait; a flush is made only while the byte is
// 1.
bool flush_if_pending(MachineCore& core, uint32_t window) {
    return core.read8(kLineNotFlushed) != 1 || flush_window_line(core, window);
}

void page_reset(MachineCore& core, uint32_t window) {
    // A text line is two tiles high. The result is how many further lines may appear before a key
    // is needed: a window 4 tiles high holds 2 lines and gives 1.
    core.write8(window + kWinPageLines, uint8_t(core.read8(window + kWinHeight) / 2 - 1));
}

void count_page_line(MachineCore& core, uint32_t window) {
    // Stops at 0 so that the byte cannot wrap to 255 and let the text scroll on without a key.
    const uint8_t left = core.read8(window + kWinPageLines);
    if (left != 0) core.write8(window + kWinPageLines, uint8_t(left - 1));
}

bool line_reaches_scroll(MachineCore& core, uint32_t window) {
    return core.read16(window + kWinLine) >= core.read8(window + kWinScrollLine);
}

void set_flag(MachineCore& core, uint32_t window, uint8_t bit) {
    core.write8(window + kWinFlags, uint8_t(core.read8(window + kWinFlags) | bit));
}

// 0xE0: end of text with a key wait (or back from an inserted string).
bool end_with_wait(MachineCore& core, uint32_t window, uint32_t& keep_going) {
    if (core.read8(window_actor(core, 0) + actor::kActive) == 0 && !show_more_arrow(core, window)) return false;
    keep_going = 0;
    // A saved return pointer means this code ended an inserted string. After the key, printing
    // goes on in the outer text, so keep_going is set back to 1 and the window does not become
    // idle.
    const uint32_t back = core.read32(window + kWinReturnText);
    if (back != 0) {
        if (!keys_pressed(core)) return true;
        if (!play_text_beep(core)) return false;
        set_text(core, window, back);
        core.write32(window + kWinReturnText, 0);
        hide_arrow(core);
        keep_going = 1;
        return true;
    }
    if (!flush_if_pending(core, window)) return false;
    // Until a key is down the state stays as it was, so the window turns idle only after the
    // reader has confirmed the last page.
    if (!keys_pressed(core)) return true;
    if (!play_text_beep(core)) return false;
    core.write8(window + kWinState, kWindowIdle);
    hide_arrow(core);
    return true;
}

// 0xE2: next line, scrolling once the page is full.
bool line_break(MachineCore& core, uint32_t window, uint32_t& keep_going) {
    keep_going = 0;
    if (!flush_if_pending(core, window)) return false;
    if (!line_reaches_scroll(core, window)) {
        if (!start_next_line(core, window, false)) return false;
        count_page_line(core, window);
        return true;
    }
    if (core.read8(window + kWinPageLines) != 0) {
        hide_arrow(core);
        if (!start_next_line(core, window, true)) return false;
        count_page_line(core, window);
        return true;
    }
    if (!keys_pressed(core)) return wait_for_keys(core, window, keep_going);
    if (!play_text_beep(core)) return false;
    hide_arrow(core);
    if (!start_next_line(core, window, true)) return false;
    page_reset(core, window);
    return true;
}

// 0xE3 (next line after a key) and 0xE5 (continue after a key).
bool key_then(MachineCore& core, uint32_t window, uint8_t code, uint32_t& keep_going) {
    keep_going = 0;
    if (!flush_if_pending(core, window)) return false;
    if (!keys_pressed(core)) return wait_for_keys(core, window, keep_going);
    if (!play_text_beep(core)) return false;
    hide_arrow(core);
    page_reset(core, window);
    // start_next_line steps over the code itself, so only 0xE5 needs step_over below. 0xE3 leaves
    // keep_going at 0, while 0xE5 lets printing continue at once.
    if (code == 0xE3) return start_next_line(core, window, line_reaches_scroll(core, window));
    step_over(core, window);
    keep_going = 1;
    return true;
}

// 0xEE: new page after a key.
bool new_page(MachineCore& core, uint32_t window, uint32_t& keep_going) {
    keep_going = 0;
    if (!flush_if_pending(core, window)) return false;
    if (!keys_pressed(core)) return wait_for_keys(core, window, keep_going);
    if (!play_text_beep(core)) return false;
    hide_arrow(core);
    const uint16_t line = core.read16(window + kWinScrolls);
    core.write16(window + kWinLine, line);
    step_over(core, window);
    if (!set_line_start_x(core, window, core.read8(window + kWinStartX))) return false;
    set_flag(core, window, kWinFlagClearLine);
    // Ends fast-forward, which start_next_line carries over from line to line.
    core.write8(window + kWinState, uint8_t(core.read8(window + kWinState) & ~kWindowNoDelays));
    page_reset(core, window);
    const uint8_t height = core.read8(window + kWinHeight);
    core.write8(window + kWinScrollLine, uint8_t(line + height / 2 - 1));
    // Multiplying repeats 4 * colour in all eight pixels of a word: colour 2 gives 0x88888888.
    // That is the value draw_glyph uses for empty pixels of this colour. The length is 32 bytes
    // for each tile of the window.
    queue_dma_fill(core, core.read8(window + kWinColour) * 0x44444444u, core.read32(window + kWinVram),
                   uint32_t(core.read8(window + kWinWidth)) * height * 32);
    return hide_window_icons(core, window);
}

// 0xEF: wait while the speaker still plays its talking script.
bool wait_for_speaker(MachineCore& core, uint32_t window, uint32_t& keep_going) {
    if (!flush_if_pending(core, window)) return false;
    const uint32_t speaker = core.read8(kSpeakerIndex);
    // The speaker index must name an existing actor before window_actor turns it into an address.
    if (speaker >= core.read8(kActorCount)) return false;
    const uint32_t word = core.read32(kSpeakerScript);
    const uint32_t actor = window_actor(core, speaker);
    const uint32_t script = core.read32(actor + actor::kScriptBase);
    // Waits only while an active speaker runs exactly the stored script; the zero tests keep two
    // empty values from counting as a match. While waiting the pointer stays on 0xEF, so the code
    // is tested again. Otherwise keep_going keeps the 1 set by the caller.
    if (word != 0 && core.read8(actor + actor::kActive) != 0 && script != 0 && script == word) {
        keep_going = 0;
    } else {
        step_over(core, window);
    }
    return true;
}

// Table strings: the pointer stands on the index byte.
bool insert_table_string(MachineCore& core, uint32_t window, uint8_t code) {
    const uint32_t text = text_of(core, window);
    const uint8_t index = core.read8(text);
    set_text(core, window, text + 1);
    // There is one return pointer per window, not a stack, so an insert made while it is set
    // replaces the earlier value.
    core.write32(window + kWinReturnText, text + 1);
    uint32_t s = 0;
    if (!lookup_table_string(core, code, index, s)) return false;
    if (is_capitalizing_code(code)) {
        s = copy_capitalized_string(core, s, 0);
        if (s == 0) return false;
    }
    set_text(core, window, s);
    // A variant serves one lookup. It is cleared only after the lookup above has read it.
    if (!keeps_variant(code)) core.write8(kTextVariant, 0);
    return true;
}

bool insert_number(MachineCore& core, uint32_t window, uint8_t code) {
    const uint32_t text = text_of(core, window);
    const uint8_t format = core.read8(text);
    const uint8_t n = core.read8(text + 1);
    // Byte variables are indexed directly; halfword variables take two bytes each, hence 2 * n.
    const uint16_t value =
        code == 0xF2 ? core.read8(kByteVariables + n) : core.read16(kHalfwordVariables + 2u * n);
    format_number_codes(core, format, value);
    core.write32(window + kWinReturnText, text + 2);
    set_text(core, window, kNumberBuffer);
    return true;
}

// 0xF9: the text in a pointer register, translated to the current variant.
bool insert_register_text(MachineCore& core, uint32_t window) {
    const uint32_t text = text_of(core, window);
    // The mask limits the argument to registers 0 to 15.
    const uint32_t reg = kPointerRegisters + 4 * (core.read8(text) & 15);
    set_text(core, window, text + 1);
    core.write32(window + kWinReturnText, text + 1);
    const uint32_t v = core.read8(kTextVariant);
    if (v >= kVariantCount) return false;
    // Variant 0 uses the register's TextRef as it stands. Otherwise the lists of the other
    // variants are searched for it, and the entry at the same position in the wanted variant's
    // list replaces it.
    if (v != 0) {
        const uint32_t value = core.read32(reg);
        bool found = false;
        for (uint32_t i = 0; i < kVariantCount && !found; ++i) {
            // The wanted variant's own list needs no search, as a match there would translate to
            // itself.
            if (i == v) continue;
            for (uint32_t j = 0; j < kVariantSearchTables && !found; ++j) {
                const uint32_t table = core.read32(kVariantTableSearch + 4 * j);
                const uint32_t list = core.read32(table + 4 * i);
                for (uint32_t k = 0; k < kVariantSearchEntries; ++k) {
                    const uint32_t entry = core.read32(list + 4 * k);
                    // Checked on each entry, so that a failed read is neither compared nor taken
                    // for the end of the list.
                    if (core.bad_access) return false;
                    if (entry == kNoText) break;
                    if (entry == value) {
                        // Example: with v = 1, a match at entry 5 of table 2's variant 0 list
                        // loads entry 5 of table 2's variant 1 list. The register itself is
                        // rewritten, so later uses of it see the translated text. Without a match
                        // it stays unchanged.
                        core.write32(reg, core.read32(core.read32(table + 4 * v) + 4 * k));
                        found = true;
                        break;
                    }
                }
            }
        }
    }
    uint32_t s = 0;
    if (!resolve_text_ref(core, core.read32(reg), s)) return false;
    set_text(core, window, s);
    core.write8(kTextVariant, 0);
    return true;
}

bool set_colour(MachineCore& core, uint32_t window, uint8_t colour) {
    core.write8(window + kWinColour, colour);
    step_over(core, window);
    return true;
}

bool set_delay(MachineCore& core, uint32_t window, uint8_t delay, bool flush_first) {
    // Leaving delay 0 flushes the line so far before slower printing starts. The old delay must be
    // read before the write below replaces it.
    if (flush_first && core.read8(window + kWinDelay) == 0 && !flush_window_line(core, window)) return false;
    core.write8(window + kWinDelay, delay);
    step_over(core, window);
    return true;
}

// Codes 0xE0 to 0xEF run with the text pointer on the code itself, so they step over it when done.
// Codes from 0xF0 on run with the pointer already past the code, on the first argument or, for
// 0xFF, on the next code. keep_going arrives as 1, so a handler touches it only to pause.
bool apply_code(MachineCore& core, uint32_t window, uint8_t code, uint32_t& keep_going) {
    switch (code) {
    case 0xE0: return end_with_wait(core, window, keep_going);
    case 0xE1: {
        const uint32_t back = core.read32(window + kWinReturnText);
        if (back != 0) {
            if (!flush_if_pending(core, window)) return false;
            // The return pointer already stands past the inserting code and its arguments, so
            // nothing is stepped over here.
            set_text(core, window, back);
            core.write32(window + kWinReturnText, 0);
            return true;
        }
        if (!flush_window_line(core, window)) return false;
        core.write8(window + kWinState, kWindowIdle);
        keep_going = 0;
        return true;
    }
    case 0xE2: return line_break(core, window, keep_going);
    case 0xE3:
    case 0xE5: return key_then(core, window, code, keep_going);
    case 0xE4: {
        // Unlike 0xE2 and 0xE3 this break never waits for a key, even when the line has to scroll.
        keep_going = 0;
        if (!flush_window_line(core, window)) return false;
        if (!start_next_line(core, window, line_reaches_scroll(core, window))) return false;
        count_page_line(core, window);
        set_flag(core, window, kWinFlagClearLine);
        return true;
    }
    case 0xE6:
    case 0xE7: {
        core.write32(window + kWinReturnText, text_of(core, window) + 1);
        set_text(core, window, code == 0xE6 ? kSecondName : kPlayerName);
        return true;
    }
    case 0xE8: return set_colour(core, window, 3);
    case 0xE9: return set_colour(core, window, 2);
    case 0xEA: return set_colour(core, window, 1);
    case 0xEB: return set_delay(core, window, 0, false);
    case 0xEC: return set_delay(core, window, 6, true);
    case 0xED: return set_delay(core, window, 2, true);
    case 0xEE: return new_page(core, window, keep_going);
    case 0xEF: return wait_for_speaker(core, window, keep_going);
    case 0xF2:
    case 0xF3: return insert_number(core, window, code);
    case 0xF4: {
        const uint32_t text = text_of(core, window);
        const uint8_t n = core.read8(text);
        // The pointer moves past the index before the routine runs. run_text_control_code relies
        // on this when it reads the index back after a failure.
        set_text(core, window, text + 1);
        return dispatch_text_routine(core, core.read32(kTextRoutineTable + 4u * n));
    }
    case 0xF5: {
        const uint32_t text = text_of(core, window);
        const uint8_t kind = core.read8(text);
        set_text(core, window, text + 1);
        return show_inline_icon(core, window, kind);
    }
    case 0xF9: return insert_register_text(core, window);
    case 0xFF: set_text_variant(core, window, 1); return true;
    default:
        if (is_table_string_code(code)) return insert_table_string(core, window, code);
        return false;
    }
}

}  // namespace

// Entry point with error reporting. A runner that already holds an error refuses further codes.
// When this returns false, the text pointer and other window fields may already have been changed
// by the handler.
bool run_text_control_code(MachineCore& core, ServiceRunner& runner, uint32_t window, uint8_t code,
                           uint32_t& keep_going) {
    keep_going = 1;
    if (runner.error != 0) return false;
    if (!usable(window)) return record_window_error(runner, kWindowBroken, code, window);
    // These codes may touch the arrow, the window icons or the speaker, so the actor table must be
    // available. The others pass without this test; 0xF5 makes its own.
    if ((code <= 0xE5 || code == 0xEE || code == 0xEF) && !actors_available(core, 1))
        return record_window_error(runner, kWindowBroken, code, window);
    if (apply_text_control_code(core, window, code, keep_going)) return true;
    // Tested before the other causes, because a bad access also makes the handler return false and
    // its address says more than the text pointer.
    if (core.bad_access) return record_window_error(runner, kWindowBadAccess, code, core.first_bad_address);
    if (code == 0xF4) {
        // The pointer stands one past the routine index, so text - 1 finds the index again and the
        // error can name the routine.
        const uint32_t text = text_of(core, window);
        const uint32_t routine = core.read32(kTextRoutineTable + 4u * core.read8(text - 1));
        return record_window_error(runner, kWindowRoutineFailed, code, routine);
    }
    return record_window_error(runner, kWindowBroken, code, text_of(core, window));
}

bool apply_text_control_code(MachineCore& core, uint32_t window, uint8_t code, uint32_t& keep_going) {
    keep_going = 1;
    if (!usable(window) || code < 0xE0) return false;
    return apply_code(core, window, code, keep_going) && ok(core);
}

bool start_next_line(MachineCore& core, uint32_t window, bool scroll) {
    if (!usable(window)) return false;
    // Fast-forward (bit 7) lasts until a new page or a new text.
    const uint8_t state = core.read8(window + kWinState);
    const uint8_t next = scroll ? kWindowScrollWait : kWindowPrinting;
    // Only the kWindowNoDelays bit of the old state survives; the rest is replaced by the scroll
    // wait or the printing state.
    core.write8(window + kWinState, uint8_t((state & kWindowNoDelays) | next));
    set_flag(core, window, kWinFlagClearLine);
    core.write16(window + kWinLine, uint16_t(core.read16(window + kWinLine) + 1));
    // Must come before set_line_start_x. A centred line is measured from the text pointer, and a
    // pointer still on 0xE2, 0xE3 or 0xE4 would end the walk at once with nothing counted.
    step_over(core, window);
    if (!set_line_start_x(core, window, core.read8(window + kWinStartX))) return false;
    if (scroll && (!scroll_window_text(core, window, false) || !scroll_window_icons(core, window, true))) return false;
    return ok(core);
}

bool set_line_start_x(MachineCore& core, uint32_t window, uint32_t x) {
    if (!usable(window)) return false;
    // Values below 255 are a plain pixel position. 255 and above ask for the line to be centred,
    // which needs its measured width.
    if (x < 255) {
        core.write16(window + kWinX, uint16_t(x));
        return ok(core);
    }
    const uint32_t text = text_of(core, window);
    const bool second_font = (core.read8(window + kWinFlags) & kWinFlagSecondFont) != 0;
    const uint32_t variant = core.read8(kTextVariant);
    const uint8_t spacing = core.read8(window + kWinSpacing);
    // Both walks draw on this one budget, so the width walk has only what the cell count left
    // over.
    uint32_t budget = kMeasureBudget;
    int32_t cells = 0;
    if (!walk_line(core, text, second_font, true, variant, 0, budget, cells)) return false;
    int32_t width = 0;
    if (spacing & 0x80) {
        // With bit 7 set, each cell has the same pitch and glyph widths do not matter: spacing
        // 0x88 and 10 cells give 80 pixels.
        width = cells * int32_t(spacing & 0x7F);
    } else {
        int32_t sum = 0;
        if (!walk_line(core, text, second_font, false, variant, 0, budget, sum)) return false;
        // Spacing falls only between glyphs, so 10 cells have 9 gaps: widths adding up to 60 with
        // spacing 1 give 69.
        width = sum + int32_t(spacing) * (cells - 1);
    }
    const int32_t line_width = int32_t(core.read8(window + kWinWidth)) * 8;
    // A window 26 tiles wide has 208 pixels, so a line of 100 pixels starts at x = 54.
    core.write16(window + kWinX, uint16_t((line_width - width) / 2));
    return ok(core);
}

// Depth and budget come from the caller, so several measurements can share one limit. width is the
// cell count instead of pixels when count_cells is set.
bool measure_text_width(MachineCore& core, uint32_t text, bool second_font, bool count_cells, int32_t& width,
                        uint32_t depth, uint32_t& budget) {
    width = 0;
    return walk_line(core, text, second_font, count_cells, core.read8(kTextVariant), depth, budget, width);
}

void set_text_variant(MachineCore& core, uint32_t window, uint8_t variant) {
    // The text pointer is already past the prefix, so this byte is the code the variant is meant
    // for.
    const uint8_t next = core.read8(text_of(core, window));
    core.write8(kTextVariant, prefix_variant(next, variant));
}

bool lookup_table_string(MachineCore& core, uint8_t code, uint8_t index, uint32_t& text) {
    return table_string(core, code, index, core.read8(kTextVariant), text);
}

uint32_t copy_capitalized_string(MachineCore& core, uint32_t text, uint32_t slot) {
    const uint32_t s = kCapitalSlots + kCapitalSlotSize * slot;
    // Each 32-bit write puts 0xE1 in the lowest byte and zeros in the other three.
    for (uint32_t i = 0; i < kCapitalSlotSize; i += 4) core.write32(s + i, 0xE1);
    for (uint32_t i = 0; i < kCapitalSlotSize; ++i) {
        uint8_t b = core.read8(text + i);
        // Only the first byte changes, and only within 97 to 143, which maps to 12 to 58. Other
        // first bytes are copied as they are.
        if (i == 0 && b >= 97 && b <= 143) b = uint8_t(b - 85);
        core.write8(s + i, b);
        // The test follows the write, so the end code is part of the copy.
        if (b == 0xE0 || b == 0xE1) break;
    }
    return core.bad_access ? 0 : s;
}

void format_number_codes(MachineCore& core, uint8_t format, uint16_t value) {
    for (uint32_t i = 0; i < 5; ++i) core.write8(kNumberBuffer + i, 0);
    // Finds the highest power of ten not above value: 42 stops at 10, giving two digits. Value 0
    // stops at 1 and still prints one digit.
    uint32_t d = 10000;
    while (d > value && d > 1) d /= 10;
    uint8_t digits[5];
    uint32_t n = 0;
    // Digit codes are the digit plus 2, so 42 becomes 6, 4.
    for (; d >= 1 && n < 5; d /= 10) digits[n++] = uint8_t(value / d % 10 + 2);
    // Six positions and a terminator: padding beyond them is dropped, the
    // digits always kept.
    uint8_t codes[6];
    uint32_t length = 0;
    // The low seven bits are the field width, 0 meaning as many digits as needed. Bit 7 asks for
    // padding on the left with code 1: format 0x83 with value 42 gives 1, 6, 4 and the terminator.
    const uint32_t w = format & 0x7F;
    if (w == 0) {
        for (uint32_t i = 0; i < n; ++i) codes[length++] = digits[i];
    } else {
        // A field narrower than the number keeps the lowest digits: width 2 with value 1234 shows
        // 34.
        const uint32_t kept = std::min(n, w);
        uint32_t padding = (format & 0x80) && n < w ? w - n : 0;
        // Example: format 0x8A with value 7 wants 9 padding codes but gets 5, which fills codes
        // exactly. kept is at most 5, so the subtraction cannot go below zero.
        padding = std::min(padding, 6 - kept);
        for (uint32_t i = 0; i < padding; ++i) codes[length++] = 1;
        for (uint32_t i = n - kept; i < n; ++i) codes[length++] = digits[i];
    }
    for (uint32_t i = 0; i < length; ++i) core.write8(kNumberBuffer + i, codes[i]);
    core.write8(kNumberBuffer + length, 0);
}

bool show_inline_icon(MachineCore& core, uint32_t window, uint8_t kind) {
    if (!usable(window)) return false;
    const uint32_t tpl = core.read32(window + kWinTemplate);
    // Without a template there is no position for an icon, and only the text position moves on by
    // 16 pixels.
    if (tpl != 0) {
        if (!actors_available(core, 1)) return false;
        const uint32_t count = core.read8(kActorCount);
        for (uint32_t i = 0; i < kIconActors; ++i) {
            const uint32_t index = kFirstIconActor + i;
            if (index >= count) return false;
            const uint32_t actor = window_actor(core, index);
            if (core.read8(actor + actor::kActive) != 0) continue;
            // Bit i records that this window owns icon actor i.
            core.write8(window + kWinIconMask, uint8_t(core.read8(window + kWinIconMask) | (1u << i)));
            clear_actor(core, index);
            const int32_t icon_x = int16_t(core.read16(tpl + kTplIconX));
            const int32_t icon_y = int16_t(core.read16(tpl + kTplIconY));
            const uint32_t height = core.read8(window + kWinHeight);
            uint32_t line = core.read16(window + kWinLine);
            if (2 * line >= height) line = height / 2 - 1;
            // Positions are 16.16 fixed point with half a pixel added: x = 100 becomes 0x00648000.
            core.write32(actor + actor::kX, uint32_t(icon_x + int32_t(core.read16(window + kWinX))) * 65536u + 0x8000);
            core.write32(actor + actor::kHeight, uint32_t(icon_y + 16 * int32_t(line)) * 65536u + 0x8000);
            core.write32(actor + actor::kY, 0);
            core.write8(actor + actor::kActive, 1);
            core.write8(actor + actor::kPlacement, kWindowActorMode);
            // Scripts are stored in groups of five per kind, one for each icon actor: kind 2 on
            // actor slot 1 uses entry 11.
            if (!set_actor_script(core, index, core.read32(kIconScripts + 4 * (5 * uint32_t(kind) + i)))) return false;
            core.write8(actor + actor::kFlags, uint8_t(core.read8(actor + actor::kFlags) & ~0x0C));
            break;
        }
        // With all five icon actors in use the icon is left out; the text
        // keeps its layout.
    }
    core.write16(window + kWinX, uint16_t(core.read16(window + kWinX) + 16));
    return ok(core);
}

bool play_text_beep(MachineCore& core) {
    // The driver test comes first, so no song starts without it. A false result makes the key code
    // that called this fail.
    return is_sound_driver_ready(core) && play_song(core, kTextBeepSong, 0);
}

bool draw_glyph(MachineCore& core, uint32_t glyph, uint32_t line_buffer, uint32_t width_tiles, uint32_t x,
                uint32_t colour) {
    if (line_buffer == 0) return false;
    // A glyph is 16 rows of 4 bytes, 16 pixels to a row at 2 bits each.
    uint8_t bits[64];
    if (const uint8_t* p = core.direct_pointer(glyph, sizeof bits)) {
        std::memcpy(bits, p, sizeof bits);
    } else {
        for (uint32_t i = 0; i < sizeof bits; ++i) bits[i] = core.read8(glyph + i);
    }
    if (core.bad_access) return false;
    // Example: x = 13 gives tile column 1, byte column 2 and odd = true, which is the right-hand
    // pixel of that byte. The mask keeps the tile column within 0 to 31.
    const uint32_t tile_column = (x & 0xF8) / 8;
    const uint32_t byte_column = (x >> 1) & 3;
    const bool odd = (x & 1) != 0;
    const uint32_t tile_row_bytes = uint32_t(width_tiles) * 32;
    const uint8_t base = uint8_t(4 * (colour & 3));
    // Only a line of sane width takes the host path; the offsets below stay
    // inside its two tile rows.
    uint8_t* line = width_tiles <= 255 ? ram_span(core, line_buffer, 2 * tile_row_bytes) : nullptr;
    auto line_byte = [&](uint32_t offset) {
        return line && offset < 2 * tile_row_bytes ? line[offset] : core.read8(line_buffer + offset);
    };

    // The glyph as four 4-bit tiles: top-left, top-right, bottom-left,
    // bottom-right. One row is 16 nibbles, the leftmost pixel lowest.
    uint8_t tiles[128];
    // Adds base to all 16 nibbles at once. A pixel is at most 3 and base at most 12, so no nibble
    // carries into the next. Colour 2 turns pixels 0 to 3 into 8 to 11; empty pixels are written
    // too, so a glyph covers what lay under it.
    const uint64_t colour_bits = uint64_t(base) * 0x1111111111111111ull;
    for (uint32_t row = 0; row < 16; ++row) {
        const uint32_t half_row = row / 8;
        const uint32_t r = row % 8;
        const uint8_t* b = bits + 4 * row;
        uint64_t pixels = (uint64_t(kNibbles[b[0]]) | uint64_t(kNibbles[b[1]]) << 16 |
                           uint64_t(kNibbles[b[2]]) << 32 | uint64_t(kNibbles[b[3]]) << 48) +
                          colour_bits;
        if (odd) {
            // Keep the previous glyph's last pixel; glyph pixel 15 falls off.
            const uint8_t kept =
                line_byte(half_row * tile_row_bytes + tile_column * 32 + r * 4 + byte_column) & 0x0F;
            // At an odd x the row moves up by one nibble, and the free lowest nibble takes the
            // pixel already in the line to its left.
            pixels = pixels << 4 | kept;
        }
        for (uint32_t col = 0; col < 8; ++col)
            tiles[(half_row * 2 + col / 4) * 32 + r * 4 + col % 4] = uint8_t(pixels >> (8 * col));
    }

    // A failed allocation returns before any byte of the line is changed. The loop that fills the
    // line reads the host array, not this block.
    const uint32_t scratch = heap_alloc(core, sizeof tiles, false);
    if (scratch == 0) return false;
    if (uint8_t* p = ram_span(core, scratch, sizeof tiles)) {
        std::memcpy(p, tiles, sizeof tiles);
    } else {
        for (uint32_t n = 0; n < sizeof tiles; ++n) core.write8(scratch + n, tiles[n]);
    }
    // Each row's eight bytes land from byte column (x >> 1) AND 3 of tile
    // column (x AND 0xF8) / 8 on, running into the next tiles; bytes beyond
    // the line's tile row are dropped.
    for (uint32_t row = 0; row < 16; ++row) {
        const uint32_t half_row = row / 8;
        const uint32_t r = row % 8;
        for (uint32_t j = 0; j < 8; ++j) {
            // Counts bytes along one pixel row of the line, four to a tile. For x = 13 it runs
            // from 6 to 13: two bytes in tile 1, four in tile 2 and two in tile 3.
            const uint32_t at = tile_column * 4 + byte_column + j;
            if (at / 4 >= width_tiles) break;
            const uint32_t offset = half_row * tile_row_bytes + (at / 4) * 32 + r * 4 + at % 4;
            const uint8_t value = tiles[(half_row * 2 + j / 4) * 32 + r * 4 + j % 4];
            if (line) {
                line[offset] = value;
            } else {
                core.write8(line_buffer + offset, value);
            }
        }
    }
    // Freed before the access check, so the block is returned even when a write to the line
    // failed.
    heap_free(core, scratch);
    return ok(core);
}

}  // namespace pn
