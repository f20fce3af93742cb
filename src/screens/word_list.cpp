/*
 * Runs the word list screen: run_word_list_script_routine maps script routine numbers to handlers,
 * which share section, page, line, request and selection through byte variables. The sort flag
 * chooses between two orders, fixed positions from a table per language or the array of entries in
 * the order they were learned. The locate functions turn an entry into section, page and line,
 * while open_word_page_windows and select_word_under_cursor turn page and line back into an entry,
 * so the arithmetic on both sides must stay in step. The position has to be written before
 * windows, cursor or selection are asked for, because those handlers only read it.
 */
#include "screens/word_list.h"

#include <utility>

#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "engine/routine_support.h"
#include "engine/scene_loading.h"
#include "engine/screen_effects.h"
#include "machine/machine_core.h"
#include "screens/menu_screens.h"
#include "screens/screen_dispatch.h"
#include "services/message_windows.h"
#include "services/text_printer.h"

namespace pn {

namespace {

using routine::finish;

constexpr uint32_t kResultVariable = 96;
constexpr uint32_t kLearnedFlag = 263;  // set when a request was handled
constexpr uint32_t kLocatedFlag = 264;
constexpr uint32_t kInitialSetFlag = 265;
constexpr uint32_t kArrowsFlag = 274;
constexpr uint8_t kInitialSet[] = {1, 2, 3, 4, 7, 8, 9, 10, 13, 63};
// 24 pages hold 96 positions for 86 entries, so the sorted order has gaps and its page count
// cannot be worked out from the number of entries.
constexpr uint8_t kSortedPages[] = {24, 25, 26, 25, 26};  // by language

constexpr uint32_t kTitleVram = 0x6004020;
constexpr uint32_t kPageMap = 0x600CE00;
constexpr uint8_t kActorMode = 0x78;
constexpr uint32_t kCursorActor = 24;

constexpr uint32_t kDigitScripts = 0x86E74AC;
constexpr uint32_t kSectionLabelScripts = 0x86E74EC;
constexpr uint32_t kSectionEffectScripts = 0x86E7514;
constexpr uint32_t kArrowPositions = 0x86E74D4;  // s16
constexpr uint32_t kArrowScripts = 0x86E74DC;

// Both sets show the same four entries of a page and differ only in slots, width and tables. Slot
// 0 is also the slot of the title window, so set A and the title share it.
struct LineSetLayout {
    uint32_t first_slot;
    uint8_t width;
    uint32_t vram_table;  // u32 per line
    uint32_t text_table;  // 87 pointers, 0 is the unlearned entry
};
constexpr LineSetLayout kLineSets[] = {
    {0, 8, 0x86E71D4, 0x86E71F4},
    {4, 10, 0x86E71E4, 0x86E7350},
};

struct Spawn {
    uint32_t actor, script;
    int32_t x, height;
};


uint8_t language(MachineCore& core) { return core.read8(kLanguageByte); }
bool sorted(MachineCore& core) { return read_flag(core, kWordSortFlag); }
bool learned(MachineCore& core, uint32_t entry) { return read_flag(core, kFirstWordFlag + entry); }
uint8_t count(MachineCore& core) { return core.read8(kLearnedWordCount); }
uint8_t order_at(MachineCore& core, int32_t index) { return core.read8(kLearnedWordOrder + uint32_t(index)); }

// Sorted position of an entry, counted from 0. Entries count from 1, hence the - 1; entry 0 has no
// position.
uint8_t display_order(MachineCore& core, uint32_t entry) {
    return core.read8(kWordDisplayOrder + kWordEntries * language(core) + entry - 1);
}
uint8_t section_start(MachineCore& core, uint32_t section) {
    return core.read8(kWordSectionStarts + 11 * language(core) + section);
}

void write_position(MachineCore& core, uint8_t section, uint8_t page, uint8_t line) {
    write_byte_variable(core, kWordSectionVariable, section);
    write_byte_variable(core, kWordPageVariable, page);
    write_byte_variable(core, kWordLineVariable, line);
}

// Takes the last section that starts at or before the entry's position. The page counts from the
// start of the whole list but the line from the start of the section, so the two agree only while
// sections start on a multiple of 4. With a section start of 8 and p = 14, the page is 3 and the
// line is 6 % 4 + 1 = 3.
void locate_sorted(MachineCore& core, uint32_t entry) {
    const uint8_t p = display_order(core, entry);
    uint8_t section = 9;
    while (section > 0 && section_start(core, section) > p) --section;
    const int32_t offset = int32_t(p) - int32_t(section_start(core, section));
    write_position(core, section, uint8_t(p / 4), uint8_t(offset % 4 + 1));
}

// Entry at list index i of the learning order, newest first on the pages.
void locate_learned(MachineCore& core, int32_t index) {
    const int32_t n = count(core);
    const uint8_t line = uint8_t((n - index) & 3);
    write_position(core, 0, uint8_t((n - 1 - index) / 4), line == 0 ? 4 : line);
}

// The entry whose sorted position is p, 0 when none.
uint32_t entry_at_position(MachineCore& core, uint8_t p) {
    // The table maps entries to positions, so the reverse needs a search through all the entries.
    // Positions in a gap match none of them.
    for (uint32_t n = 1; n <= kWordEntries; ++n)
        if (display_order(core, n) == p) return n;
    return 0;
}

// Entry 0 is a valid argument here: it gives the text that stands in for an unlearned entry.
uint32_t entry_text(MachineCore& core, const LineSetLayout& set, uint32_t entry) {
    return resolve_text_ref(core, core.read32(set.text_table + 4 * entry));
}

bool place_cursor(MachineCore& core, int32_t x, int32_t height) {
    // The actor is written directly, without a spawn, so the table must exist and reach past index
    // 24 first.
    if (core.read32(kActorTable) == 0 || core.read8(kActorCount) <= kCursorActor) return false;
    const uint32_t a = actor_address(core, kCursorActor);
    core.write32(a + actor::kX, whole_position(x));
    core.write32(a + actor::kHeight, whole_position(height));
    core.write32(a + actor::kY, 0);
    return !core.bad_access;
}

bool spawn(MachineCore& core, const Spawn& s) {
    return spawn_actor_checked(core, s.actor, 1, kActorMode, s.x, s.height, 0, s.script);
}

// The window has to be opened first, because the text is started in whatever window the slot then
// holds.
bool open_title_window(MachineCore& core) {
    return open_slot_window(core, 0, 9, 255, 2, 0, 0, kTitleVram, kPageMap) &&
           start_window_text(core, core.read32(window_slot(0)), kPlayerName);
}

bool show_section_labels(MachineCore& core) {
    const uint8_t s = read_byte_variable(core, kWordSectionVariable);
    const bool last = s >= 9;
    // 168 is also what 16 * s + 24 gives for section 9, so the last label keeps the 16 pixel
    // spacing and higher values are held at its place.
    const int32_t x = last ? 168 : 16 * s + 24;
    const uint32_t label = last ? 0x88F780D : core.read32(kSectionLabelScripts + 4 * s);
    if (!spawn(core, {25, last ? 0x88F77B8u : 0x88F77ABu, x, 0}) || !spawn(core, {32, label, x, 0})) return false;
    set_actor_flags(core, 25, kPriorityMask, 12);
    set_actor_flags(core, 32, kPriorityMask, 12);
    return start_screen_effect_checked(core, 4, core.read32(kSectionEffectScripts + 4 * s));
}

void count_pages(MachineCore& core) {
    if (sorted(core)) {
        const uint8_t lang = language(core);
        // A language outside the table leaves the result variable as it was.
        if (lang < sizeof kSortedPages) write_byte_variable(core, kResultVariable, kSortedPages[lang]);
    } else {
        // Rounds up so that a partly filled page counts: 9 entries give 12 / 4 = 3 pages, and no
        // entries give 0.
        write_byte_variable(core, kResultVariable, uint8_t((count(core) + 3) / 4));
    }
}

void test_section_page(MachineCore& core, uint32_t argument_address) {
    // The argument byte is an offset from the current section, so 0 tests the section itself and 1
    // the one after it. From section 9 an offset of 1 reads index 10, the last of the 11 bytes
    // kept per language.
    const uint32_t section = read_byte_variable(core, kWordSectionVariable) + core.read8(argument_address);
    const bool first = read_byte_variable(core, kWordPageVariable) == section_start(core, section) / 4;
    write_byte_variable(core, kResultVariable, first ? 1 : 0);
}

// Takes three argument bytes: first actor, x and height. The tens actor is spawned blank and gets
// a digit only when there is one, so 7 shows as a lone 7 in the right-hand place, while 24 shows 2
// and then 4 five pixels further right. The actor after the given one is used as well.
bool show_two_digits(MachineCore& core, uint32_t argument_address) {
    const uint8_t v = read_byte_variable(core, kResultVariable);
    const uint8_t a = core.read8(argument_address);
    const int32_t x = core.read8(argument_address + 1), height = core.read8(argument_address + 2);
    if (!spawn(core, {a, kShowsNothing, x, height})) return false;
    if (v / 10 != 0) set_actor_script(core, a, core.read32(kDigitScripts + 4 * (v / 10)));
    if (!spawn(core, {a + 1u, core.read32(kDigitScripts + 4 * (v % 10)), x + 5, height})) return false;
    set_actor_flags(core, a, kPriorityMask, 8);
    set_actor_flags(core, a + 1, kPriorityMask, 8);
    return !core.bad_access;
}

int32_t line_height(MachineCore& core) { return 16 * ((read_byte_variable(core, kWordLineVariable) + 1) % 16); }

bool show_line_cursor(MachineCore& core) {
    const int32_t h = line_height(core);
    const Spawn spawns[] = {{22, 0x88F769E, 88, 32}, {29, 0x88F76C2, 16, h}, {26, 0x88F773B, 88, h}};
    for (const Spawn& s : spawns)
        if (!spawn(core, s)) return false;
    return true;
}

// Several of these actors also belong to show_line_cursor (26 and 29), which gives them other
// scripts, so whichever of the two runs last decides what they show.
bool show_frame_actors(MachineCore& core) {
    const int32_t h = line_height(core);
    const Spawn spawns[] = {
        {20, 0x88F7586, 168, h - 96}, {21, 0x88F752F, 168, h - 96}, {16, 0x88F75E4, 0, 0}, {17, 0x88F7603, 0, 0},
        {18, 0x88F7622, 0, 0},        {19, 0x88F7641, 0, 0},        {29, 0x88F76F6, 16, h}, {30, 0x88F76C8, 16, h},
        {31, 0x88F76AE, 16, h},       {26, 0x88F7774, 88, h},       {27, 0x88F7741, 88, h}, {28, 0x88F7722, 88, h},
    };
    for (const Spawn& s : spawns)
        if (!spawn(core, s)) return false;
    return start_screen_effect_checked(core, 4, 0x88F7833);
}

bool select_and_show_arrows(MachineCore& core) {
    if (!select_word_under_cursor(core)) return false;
    // An empty selection is a success: no arrows are spawned and the arrows flag is left alone.
    if (read_byte_variable(core, kSelectedWordVariable) == 0) return true;
    for (const auto& [actor, i] : {std::pair{10u, 2u}, std::pair{13u, 3u}}) {
        // The positions are signed halfwords, so the cast is needed to keep a place left of the
        // screen edge negative.
        const int32_t x = int16_t(core.read16(kArrowPositions + 2 * i));
        if (!spawn_actor_checked(core, actor, 1, kActorMode, x, 0, 112, core.read32(kArrowScripts + 4 * i)))
            return false;
    }
    return set_flag_bit(core, kArrowsFlag);
}

}  // namespace

bool set_flag_bit(MachineCore& core, uint32_t flag) {
    write_flag(core, flag, true);
    return !core.bad_access;
}

// Adds at the end, where the newest entry belongs. Duplicates are not looked for, so the caller
// has to know that the entry is new. A full list counts as success.
bool append_learned_word(MachineCore& core, uint8_t entry) {
    const uint8_t n = count(core);
    if (n >= kWordEntries) return !core.bad_access;
    core.write8(kLearnedWordOrder + n, entry);
    core.write8(kLearnedWordCount, uint8_t(n + 1));
    return !core.bad_access;
}

bool locate_requested_word(MachineCore& core) {
    // In learning order the result is the first line whichever entry was requested; that is where
    // a newly learned entry stands.
    if (sorted(core))
        locate_sorted(core, read_byte_variable(core, kWordRequestVariable));
    else
        write_position(core, 0, 0, 1);
    return !core.bad_access;
}

// Handles the request variable once and clears it at the end. The order matters:
// locate_requested_word reads the same variable, so each branch must leave a plain entry number in
// it, and the clearing has to come after.
bool process_word_request(MachineCore& core) {
    const uint8_t request = read_byte_variable(core, kWordRequestVariable);
    if (request == 0) return !core.bad_access;
    if (request < 0x80) {
        // Asking for an entry that is already learned ends here, with the request, the position
        // and the flags untouched.
        if (learned(core, request)) return !core.bad_access;
        set_flag_bit(core, kFirstWordFlag + request);
        set_flag_bit(core, kLearnedFlag);
        if (!append_learned_word(core, request)) return false;
    } else if (request == 255) {
        // Entries are appended in array order, so 63 becomes the newest and heads the list in
        // learning order.
        for (uint8_t entry : kInitialSet) {
            set_flag_bit(core, kFirstWordFlag + entry);
            if (!append_learned_word(core, entry)) return false;
        }
        for (uint32_t flag : {kLearnedFlag, kLocatedFlag, kInitialSetFlag}) set_flag_bit(core, flag);
        // Replaces 255 with a real entry, so that the sorted order opens at entry 1.
        write_byte_variable(core, kWordRequestVariable, 1);
    } else {
        set_flag_bit(core, kLearnedFlag);
        set_flag_bit(core, kLocatedFlag);
        // Strips the marker bit: 0x85 becomes 5. Nothing is learned on this path.
        write_byte_variable(core, kWordRequestVariable, uint8_t(request & 0x7F));
    }
    if (!locate_requested_word(core)) return false;
    write_byte_variable(core, kWordRequestVariable, 0);
    return !core.bad_access;
}

// Starts from the entry number and the sort flag as it is now, so the position comes out right
// even if the order was switched after the entry was selected.
bool locate_selected_word(MachineCore& core) {
    const uint8_t selected = read_byte_variable(core, kSelectedWordVariable);
    if (read_byte_variable(core, kWordLineVariable) == 0 || selected == 0) {
        write_position(core, 0, 0, 1);
    } else if (sorted(core)) {
        locate_sorted(core, selected);
    } else {
        const int32_t n = count(core);
        int32_t index = 0;
        while (index < n && order_at(core, index) != selected) ++index;
        // The selected entry is not in the learning order: fails and leaves the position as it
        // was.
        if (index == n) return false;
        locate_learned(core, index);
    }
    return !core.bad_access;
}

bool open_word_page_windows(MachineCore& core, WordLineSet which) {
    const LineSetLayout& set = kLineSets[which == WordLineSet::kA ? 0 : 1];
    const int32_t page = read_byte_variable(core, kWordPageVariable);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t slot = set.first_slot + i;
        if (!open_slot_window(core, slot, set.width, 255, 1, 3, kWinFlagQueueClear,
                              core.read32(set.vram_table + 4 * i), kPageMap))
            return false;
        // An empty line keeps its window without a text.
        bool shown = false;
        uint32_t text_entry = 0;
        if (sorted(core)) {
            // Three cases: a gap gets no text, a learned entry its own text, and an unlearned one
            // the text of entry 0.
            const uint32_t entry = entry_at_position(core, uint8_t(4 * page + i));
            shown = entry != 0;
            text_entry = shown && learned(core, entry) ? entry : 0;
        } else {
            // k is the entry's place counted from the oldest as 1. With 10 entries, page 2 gives k
            // = 2, 1, 0, -1 for its four lines, so the first two show indexes 1 and 0 and the
            // others stay empty.
            const int32_t k = count(core) - 4 * page - int32_t(i);
            const uint8_t entry = k > 0 ? order_at(core, k - 1) : 0;
            shown = entry != 0 && learned(core, entry);
            text_entry = entry;
        }
        if (shown && !start_window_text(core, core.read32(window_slot(slot)), entry_text(core, set, text_entry)))
            return false;
    }
    return !core.bad_access;
}

bool select_word_under_cursor(MachineCore& core) {
    // Cleared first, so that a line whose entry is not learned leaves no selection.
    write_byte_variable(core, kSelectedWordVariable, 0);
    const int32_t page = read_byte_variable(core, kWordPageVariable);
    const int32_t line = read_byte_variable(core, kWordLineVariable);
    uint8_t j = 0;
    if (sorted(core)) {
        const uint32_t entry = entry_at_position(core, uint8_t(4 * page - 1 + line));
        j = entry == 0 ? kWordEntries : uint8_t(entry - 1);
    } else {
        j = uint8_t(order_at(core, count(core) - 4 * page - line) - 1);
    }
    if (read_flag(core, kFirstWordFlag + 1 + j)) write_byte_variable(core, kSelectedWordVariable, uint8_t(j + 1));
    return !core.bad_access;
}

// argument_bytes tells the caller how many bytes after the routine belong to it: 0, 1 or 3 here.
// It is set even when the handler fails. A routine that is not listed gives kNotMine.
DispatchResult run_word_list_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                            int32_t& argument_bytes) {
    argument_bytes = 0;
    switch (routine_key(routine)) {
    case 0x80C1D78: return finish(core, open_title_window(core));
    case 0x80C1DC4: return finish(core, open_word_page_windows(core, WordLineSet::kA));
    case 0x80C1F28: return finish(core, open_word_page_windows(core, WordLineSet::kB));
    case 0x80C2090: return finish(core, destroy_message_window(core, core.read32(window_slot(0))));
    case 0x80C20A4: return finish(core, destroy_slot_windows(core, 7));
    case 0x80C20C8:
        return finish(core, place_cursor(core, 16 * (read_byte_variable(core, kWordSectionVariable) + 2), 25));
    case 0x80C20F0: return finish(core, place_cursor(core, 16, 16 * read_byte_variable(core, kWordLineVariable) + 24));
    case 0x80C2118: return finish(core, show_section_labels(core));
    case 0x80C21E8: count_pages(core); return finish(core);
    case 0x80C2260:
        argument_bytes = 1;
        test_section_page(core, argument_address);
        return finish(core);
    case 0x80C229C:
        // Jumps to the page on which the current section starts. The line variable is not touched.
        write_byte_variable(core, kWordPageVariable,
                            uint8_t(section_start(core, read_byte_variable(core, kWordSectionVariable)) / 4));
        return finish(core);
    case 0x80C22CC: argument_bytes = 3; return finish(core, show_two_digits(core, argument_address));
    case 0x80C2384: return finish(core, locate_selected_word(core));
    case 0x80C24B0: return finish(core, locate_requested_word(core));
    case 0x80C2558: return finish(core, show_line_cursor(core));
    case 0x80C25C8: return finish(core, show_frame_actors(core));
    case 0x80C2720: return finish(core, process_word_request(core));
    case 0x80C28DC: return finish(core, select_word_under_cursor(core));
    case 0x80C2990: return finish(core, select_and_show_arrows(core));
    default: return kNotMine;
    }
}

}  // namespace pn
