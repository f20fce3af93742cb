/*
 * Answers the dress-up screen's guest routine addresses: an address is looked up in kRoutines and
 * its handler runs on guest memory. Three lists of part and variant pairs, one per category k, are
 * derived from the ownership bytes and the made-items shelf and end at a pair whose part is
 * kNoPart. One byte per slot k + 3 * figure holds that figure's position in list k; a position on
 * the end pair means nothing is worn. Handlers exchange values with scripts through numbered byte
 * variables, mostly 96 to 99. After a change to ownership or shelf, build_part_lists must run
 * before the lists are read again.
 */
#include "screens/dress_up.h"

#include <algorithm>

#include "engine/actors.h"
#include "engine/game_variables.h"
#include "engine/routine_support.h"
#include "machine/machine_core.h"
#include "screens/dress_up_figures.h"
#include "screens/made_items_shelf.h"
#include "services/keypad.h"

namespace pn {

namespace {

using routine::finish;

// Bounds the walks through guest memory, so a list without its end pair makes the routine fail
// instead of looping on.
constexpr uint32_t kWalkLimit = 4096;
// Counts from 1: tab t matches bit t - 1 of kUnlockedTabs and, for tabs 1 to 3, category t - 1.
// Tab 0 wraps to a huge k and fails the k < 3 tests.
constexpr uint32_t kTabVariable = 112;
constexpr uint32_t kFigureVariable = 114;
constexpr uint32_t kSeenTabsVariable = 210;
constexpr uint32_t kAllListsEmptyFlag = 640;
constexpr uint32_t kSetTabs = 0x86E94C2;  // ROM u8 per set
constexpr uint32_t kMadeItemShelfSlots = 30;
constexpr uint32_t kRecipeSearchLimit = 81;
constexpr uint16_t kKeyR = 0x100;
constexpr uint16_t kKeyL = 0x200;

uint32_t pair_address(uint32_t k, uint32_t index) { return part_list_address(k) + 2 * index; }
uint8_t pair_part(MachineCore& core, uint32_t k, uint32_t index) { return core.read8(pair_address(k, index)); }
uint32_t ownership(uint32_t part) { return kPartOwnership + kPartOwnershipSize * part; }
uint32_t saved_look(uint32_t n) { return kSavedLooks + kSavedLookSize * n; }
uint8_t list_position(MachineCore& core, uint32_t slot) { return core.read8(kListPositions + slot); }
void set_list_position(MachineCore& core, uint32_t slot, uint32_t index) {
    core.write8(kListPositions + slot, uint8_t(index));
}
// Mask of the variant bits that a part with this many variants lacks. Bit 0x80 >> v stands for
// variant v, and callers clear the masked bits before they judge ownership.
uint8_t absent_variants(MachineCore& core, uint32_t part) {
    return core.read8(kAbsentVariantMasks + core.read8(kPartVariantCounts + part));
}

// The category the current tab shows; tabs beyond 3 have no list.
bool current_category(MachineCore& core, uint32_t& k, uint32_t& figure) {
    k = uint32_t(read_byte_variable(core, kTabVariable)) - 1;
    figure = read_byte_variable(core, kFigureVariable);
    return k < 3 && figure < 2;
}

bool end_index(MachineCore& core, uint32_t k, uint32_t& index) {
    for (index = 0; index <= kWalkLimit; ++index)
        if (pair_part(core, k, index) == kNoPart) return true;
    return false;
}

// --- routines

bool catalogue_lists(MachineCore& core, uint32_t) {
    // Lists every variant of every base part without looking at ownership, then puts both figures
    // on the index after the last pair. It writes no end pair, so the bytes there keep what they
    // held.
    uint8_t lengths[3] = {0, 0, 0};
    for (uint32_t part = 0; part < kBasePartCount; ++part) {
        const uint32_t k = part % 3;
        const uint8_t count = core.read8(kPartVariantCounts + part);
        for (uint32_t v = 0; v < count; ++v) {
            core.write8(pair_address(k, lengths[k]), uint8_t(part));
            core.write8(pair_address(k, lengths[k]) + 1, uint8_t(v));
            ++lengths[k];
        }
    }
    for (uint32_t k = 0; k < 3; ++k) {
        set_list_position(core, k, lengths[k]);
        set_list_position(core, k + 3, lengths[k]);
        core.write8(kPartListLengths + k, lengths[k]);
    }
    return true;
}

bool test_fill(MachineCore& core, uint32_t) {
    const uint16_t keys = query_keys(core, kKeyL | kKeyR, 0);
    // Emptied before the key test, so the shelf ends up empty even when neither key is reported.
    for (uint32_t i = 0; i < kMadeItemShelfSlots; ++i) core.write8(kMadeItems + i, 0);
    if (keys == 0) return true;
    for (uint32_t part = 0; part < kBasePartCount; ++part)
        core.write8(ownership(part), core.read8(ownership(part)) | 0x80);
    const bool l = keys & kKeyL, r = keys & kKeyR;
    // L gives recipes 1 to 30 and R gives 31 to 60. Both together give 61 to 80, where the ids
    // stop, so only 20 slots are filled and the last ten stay empty.
    const uint32_t first = l && r ? 61 : l ? 1 : 31;
    const uint32_t count = l && r ? 20 : kMadeItemShelfSlots;
    for (uint32_t i = 0; i < count; ++i) core.write8(kMadeItems + i, uint8_t(first + i));
    return true;
}

// Turns the look numbered by variable 96 back into list positions. A saved look is one character
// byte, then six part and variant pairs in slot order. A pair no longer in its list lands on the
// end pair, so that slot shows nothing.
bool positions_of_saved_look(MachineCore& core, uint32_t) {
    const uint32_t look = saved_look(read_byte_variable(core, 96));
    for (uint32_t i = 0; i < 6; ++i) {
        uint32_t index = 0;
        if (!find_list_pair(core, i % 3, core.read8(look + 1 + 2 * i), core.read8(look + 2 + 2 * i), index))
            return false;
        set_list_position(core, i, index);
    }
    return true;
}

// Part and variant go out plus one, the form set_part_text_pointers takes. Variable 0 numbers the
// entry across all three lists: with lengths 5, 7 and 4, position 1 in list 2 gives 1 + 1 + 12 =
// 14.
bool entry_information(MachineCore& core, uint32_t) {
    uint32_t k = 0, f = 0;
    if (!current_category(core, k, f)) return false;
    const uint32_t p = list_position(core, k + 3 * f);
    write_byte_variable(core, 96, uint8_t(pair_part(core, k, p) + 1));
    write_byte_variable(core, 97, uint8_t(core.read8(pair_address(k, p) + 1) + 1));
    write_byte_variable(core, 98, core.read8(kPartListLengths + k));
    uint32_t before = 0;
    for (uint32_t j = 0; j < k; ++j) before += core.read8(kPartListLengths + j);
    write_byte_variable(core, 0, uint8_t(p + 1 + before));
    return true;
}

// Undresses one figure or both by moving positions to the end pairs; the actors are not touched.
// The figure number is checked only when it selects the slots.
bool end_positions(MachineCore& core, bool both) {
    const uint32_t figure = read_byte_variable(core, kFigureVariable);
    if (!both && figure > 1) return false;
    for (uint32_t k = 0; k < 3; ++k) {
        uint32_t index = 0;
        if (!end_index(core, k, index)) return false;
        if (both) {
            set_list_position(core, k, index);
            set_list_position(core, k + 3, index);
        } else {
            set_list_position(core, k + 3 * figure, index);
        }
    }
    return true;
}
bool end_positions_both(MachineCore& core, uint32_t) { return end_positions(core, true); }
bool end_positions_current(MachineCore& core, uint32_t) { return end_positions(core, false); }

bool entry_part(MachineCore& core, uint32_t) {
    uint32_t k = 0, f = 0;
    if (!current_category(core, k, f)) return false;
    write_byte_variable(core, 99, pair_part(core, k, list_position(core, k + 3 * f)));
    return true;
}

// Gives up one copy of the current entry: a made part by taking its item off the shelf, a base
// part by clearing its variant's ownership bit. The lists are rebuilt afterwards because they are
// derived from those two sources, and an edit to the lists alone would be lost at the next
// rebuild.
bool discard_entry(MachineCore& core, uint32_t) {
    uint32_t k = 0, f = 0;
    if (!current_category(core, k, f)) return false;
    const uint32_t slot = k + 3 * f;  // e - 1
    const uint32_t p = list_position(core, slot);
    const uint8_t part = pair_part(core, k, p);
    if (part == kNoPart) return true;
    if (part >= kBasePartCount) {
        uint32_t recipe = 0;
        while (recipe <= kRecipeSearchLimit && core.read8(kMadePartOfRecipe + recipe) != part) ++recipe;
        if (recipe <= kRecipeSearchLimit) {
            for (uint32_t i = 0; i < kMadeItemShelfSlots; ++i) {
                if (core.read8(kMadeItems + i) != recipe) continue;
                if (!remove_made_item(core, i)) return false;
                break;
            }
        }
    } else {
        const uint8_t variant = core.read8(pair_address(k, p) + 1);
        const uint8_t bit = variant < 8 ? uint8_t(0x80u >> variant) : 0;
        core.write8(ownership(part), core.read8(ownership(part)) & uint8_t(~bit));
        core.write8(kOwnedPartCount, uint8_t(core.read8(kOwnedPartCount) - 1));
    }
    if (!build_part_lists(core)) return false;
    set_actor_script(core, 9 + slot, kNoPartScript);
    // The rebuild moves the following entry into position p, so p can stay. If the discarded entry
    // was the last, p now meets the end pair and goes back to 0.
    if (pair_part(core, k, p) == kNoPart) set_list_position(core, slot, 0);
    return true;
}

bool build_lists_routine(MachineCore& core, uint32_t) { return build_part_lists(core); }

// With tabs 1, 2 and 5 unlocked (bits 0x13) and tab 5 current, next finds nothing above bit 4 and
// wraps to tab 1, while previous walks down from bit 3 to tab 2. A lone unlocked tab finds itself
// on the wrap, and with no bits set the variable keeps its value.
bool change_tab(MachineCore& core, bool next) {
    const uint32_t t = read_byte_variable(core, kTabVariable);
    const uint32_t bits = core.read8(kUnlockedTabs);
    int32_t found = -1;
    if (next) {
        for (uint32_t b = t; b < 16 && found < 0; ++b)  // bits above bit t - 1
            if (bits & (1u << b)) found = int32_t(b);
        for (uint32_t b = 0; b < 16 && found < 0; ++b)
            if (bits & (1u << b)) found = int32_t(b);
    } else {
        // Bits above 15 are clear: start the walk down at 15 at most.
        if (t >= 2)
            for (int32_t b = std::min(int32_t(t) - 2, 15); b >= 0 && found < 0; --b)
                if (bits & (1u << b)) found = b;
        for (int32_t b = 15; b >= 0 && found < 0; --b)
            if (bits & (1u << b)) found = b;
    }
    if (found >= 0) write_byte_variable(core, kTabVariable, uint8_t(found + 1));
    return true;
}
bool next_tab(MachineCore& core, uint32_t) { return change_tab(core, true); }
bool previous_tab(MachineCore& core, uint32_t) { return change_tab(core, false); }

bool tabs_not_seen(MachineCore& core, uint32_t) {
    // The mask 0xFC leaves out bits 0 and 1, so tabs 1 and 2 never count as unseen.
    const bool differ = (core.read8(kUnlockedTabs) & 0xFC) != (read_byte_variable(core, kSeenTabsVariable) & 0xFC);
    write_byte_variable(core, 96, differ ? 1 : 0);
    return true;
}

bool mark_tab_seen(MachineCore& core, uint32_t) {
    const uint32_t shift = uint32_t(read_byte_variable(core, kTabVariable)) - 1;
    // Tab 0 would make the shift count huge, which C++ leaves undefined. Tabs above 8 shift past
    // the byte, and the cast drops them.
    if (shift < 32)
        write_byte_variable(core, kSeenTabsVariable,
                            uint8_t(read_byte_variable(core, kSeenTabsVariable) | (1u << shift)));
    return true;
}

bool read_look_character(MachineCore& core, uint32_t parameters) {
    const uint16_t a = core.read16(parameters), b = core.read16(parameters + 2);
    write_byte_variable(core, b, core.read8(saved_look(read_byte_variable(core, a))));
    return true;
}

// Saves the pairs themselves and not the positions, since positions shift when the lists are
// rebuilt. A slot on the end pair stores kNoPart, which positions_of_saved_look later resolves to
// the end of the list as it is then.
bool store_look(MachineCore& core, uint32_t parameters) {
    const uint16_t a = core.read16(parameters), b = core.read16(parameters + 2);
    const uint8_t n = read_byte_variable(core, a);
    const uint32_t look = saved_look(n);
    core.write8(kCurrentLook, n);
    core.write8(look, read_byte_variable(core, b));
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t pair = pair_address(i % 3, list_position(core, i));
        core.write8(look + 1 + 2 * i, core.read8(pair));
        core.write8(look + 2 + 2 * i, core.read8(pair + 1));
    }
    return true;
}

bool list_length(MachineCore& core, uint32_t) {
    const uint32_t k = uint32_t(read_byte_variable(core, 96)) - 1;
    if (k >= 3) return false;
    write_byte_variable(core, 97, core.read8(kPartListLengths + k));
    return true;
}

bool set_completion(MachineCore& core, uint32_t) {
    uint8_t found = 0;
    for (uint32_t s = 0; s < 5; ++s) {
        // For s = 3 this gives parts 9, 10, 11, 24, 25 and 26. One owned variant is enough for a
        // part to count.
        const uint32_t parts[6] = {3 * s, 3 * s + 1, 3 * s + 2, 15 + 3 * s, 16 + 3 * s, 17 + 3 * s};
        bool complete = true;
        for (uint32_t part : parts) {
            if (part == 25) continue;  // the fourth set is complete without it
            if ((core.read8(ownership(part)) & ~absent_variants(core, part) & 0xFF) == 0) complete = false;
        }
        if (complete) found |= core.read8(kSetTabs + s);
    }
    for (uint32_t i = 0; i < kMadeItemSlots; ++i)
        if (core.read8(kMadeItems + i) == 2) found |= 0x80;
    const uint8_t unlocked = core.read8(kUnlockedTabs);
    // Drops tabs unlocked earlier, so variable 96 reports just the new ones and a second call in
    // the same state reports 0.
    found &= uint8_t(~unlocked);
    write_byte_variable(core, 96, found);
    core.write8(kUnlockedTabs, unlocked | found);
    return true;
}

bool figure_wears_part(MachineCore& core, uint32_t) {
    const uint32_t f = read_byte_variable(core, kFigureVariable);
    if (f > 1) return false;
    bool any = false;
    for (uint32_t k = 0; k < 3; ++k)
        if (pair_part(core, k, list_position(core, k + 3 * f)) != kNoPart) any = true;
    write_byte_variable(core, 96, any ? 1 : 0);
    return true;
}

struct Routine {
    uint32_t address;
    // Must equal the bytes the handler reads at its parameter address, because the script
    // dispatcher reports this number as the argument length.
    uint8_t parameter_bytes;
    bool (*run)(MachineCore&, uint32_t);
};

constexpr Routine kRoutines[] = {
    {0x80C9304, 0, catalogue_lists},
    {0x80C93F8, 0, test_fill},
    {0x80C9478, 0, positions_of_saved_look},
    {0x80C94CC, 0, entry_information},
    {0x80C9558, 3, show_number_from_parameters},
    {0x80C9578, 0, commit_worn_parts},
    {0x80C9694, 0, restore_worn_parts},
    {0x80C9760, 0, set_worn_made_part_flags},
    {0x80C97C8, 0, show_saved_look_figures},
    {0x80C9884, 0, show_current_look_figures},
    {0x80C9990, 0, show_both_figures},
    {0x80C9AD8, 0, place_figure_actors},
    {0x80C9BA0, 0, end_positions_both},
    {0x80C9BE4, 0, end_positions_current},
    {0x80C9C30, 0, step_part_change},
    {0x80C9EDC, 0, entry_part},
    {0x80C9F20, 0, show_counts_at_tabs},
    {0x80C9F58, 0, show_counts_at_tabs},
    {0x80C9F90, 0, show_counts_and_highlight},
    {0x80C9FA0, 0, discard_entry},
    {0x80CA030, 0, place_row_marker},
    {0x80CA060, 0, show_tab_label},
    {0x80CA0E0, 0, build_lists_routine},
    {0x80CA244, 0, next_tab},
    {0x80CA294, 0, previous_tab},
    {0x80CA2F4, 0, tabs_not_seen},
    {0x80CA32C, 0, mark_tab_seen},
    {0x80CA348, 0, draw_look_portraits},
    {0x80CA4DC, 0, place_look_cursor},
    {0x80CA528, 4, read_look_character},
    {0x80CA55C, 0, clear_blend_mode},
    {0x80CA568, 4, store_look},
    {0x80CA644, 1, reset_transforms_from_parameters},
    {0x80CA654, 0, set_part_text_pointers},
    {0x80CA790, 0, list_length},
    {0x80CA7AC, 0, set_completion},
    {0x80CA92C, 0, figure_wears_part},
};

const Routine* find_routine(uint32_t routine) {
    // Bit 0 of a function pointer marks Thumb code and is not part of the address, so the table
    // holds even addresses.
    const uint32_t address = routine & ~1u;
    for (const Routine& r : kRoutines)
        if (r.address == address) return &r;
    return nullptr;
}


}  // namespace

// Numbers all variants of all parts in one row by adding up the counts of the earlier parts. With
// counts 3, 2 and 4, variant 1 of part 2 gets 1 + 3 + 2 = 6.
uint32_t flat_variant_index(MachineCore& core, uint32_t part, uint32_t variant) {
    uint32_t index = variant;
    for (uint32_t q = 0; q < part && q < 256; ++q) index += core.read8(kPartVariantCounts + q);
    return index;
}

// True means the walk ended within its limit, not that the pair was found: for a pair that is not
// in the list, index is that of the end pair. Callers rely on this to show a lost part as nothing
// worn.
bool find_list_pair(MachineCore& core, uint32_t k, uint8_t part, uint8_t variant, uint32_t& index) {
    for (index = 0; index <= kWalkLimit; ++index) {
        const uint8_t p = pair_part(core, k, index);
        if (p == kNoPart || (p == part && core.read8(pair_address(k, index) + 1) == variant)) return true;
    }
    return false;
}

bool build_part_lists(MachineCore& core) {
    uint32_t lists[3];
    for (uint32_t k = 0; k < 3; ++k) {
        lists[k] = core.read32(kPartListWords + 4 * k);
        // Filling with kNoPart leaves an end pair behind whatever is written later, so no step
        // below has to add one.
        for (uint32_t i = 0; i < kPartListBytes; ++i) core.write8(lists[k] + i, kNoPart);
    }
    if (core.bad_access) return false;
    uint32_t lengths[3] = {0, 0, 0};
    for (uint32_t k = 0; k < 3; ++k) {
        for (uint32_t part = k; part < kBasePartCount; part += 3) {
            // Either ownership byte makes a variant count here, whereas set_completion looks at
            // the first alone. An owned value of 0xA0 yields variants 0 and 2.
            const uint8_t owned = uint8_t((core.read8(ownership(part)) | core.read8(ownership(part) + 1)) &
                                          ~absent_variants(core, part));
            for (uint32_t v = 0; v < 5; ++v) {
                if (!(owned & (0x80u >> v))) continue;
                core.write8(lists[k] + 2 * lengths[k], uint8_t(part));
                core.write8(lists[k] + 2 * lengths[k] + 1, uint8_t(v));
                ++lengths[k];
            }
        }
    }
    // Made parts, each sorted in by part id; equal parts keep shelf order.
    // Base parts come to at most 50 pairs and the shelf to 30, so a list
    // never runs past its end pair.
    uint32_t moves = 0;
    for (uint32_t slot = 0; slot < kMadeItemShelfSlots; ++slot) {
        const uint8_t recipe = core.read8(kMadeItems + slot);
        if (recipe == 0) continue;
        const uint8_t part = core.read8(kMadePartOfRecipe + recipe);
        const uint32_t k = part_category(part);
        uint32_t at = lengths[k];
        core.write8(lists[k] + 2 * at, part);
        core.write8(lists[k] + 2 * at + 1, 0);
        // The strict comparison is what keeps equal parts in shelf order. Adding 45 behind 40 and
        // 55 swaps it once with 55 and stops at 40.
        while (at > 0 && core.read8(lists[k] + 2 * (at - 1)) > part) {
            if (++moves > kWalkLimit) return false;
            const uint8_t before_part = core.read8(lists[k] + 2 * (at - 1));
            const uint8_t before_variant = core.read8(lists[k] + 2 * (at - 1) + 1);
            core.write8(lists[k] + 2 * at, before_part);
            core.write8(lists[k] + 2 * at + 1, before_variant);
            core.write8(lists[k] + 2 * (at - 1), part);
            core.write8(lists[k] + 2 * (at - 1) + 1, 0);
            --at;
        }
        ++lengths[k];
    }
    for (uint32_t k = 0; k < 3; ++k) core.write8(kPartListLengths + k, uint8_t(lengths[k]));
    write_flag(core, kAllListsEmptyFlag, uint8_t(lengths[0] + lengths[1] + lengths[2]) == 0);
    return !core.bad_access;
}

DispatchResult run_dress_up_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                           int32_t& argument_bytes) {
    // Stays 0 unless the routine completes, so neither an unknown address nor a failure reports
    // argument bytes as used.
    argument_bytes = 0;
    const Routine* r = find_routine(routine);
    if (r == nullptr) return kNotMine;
    const DispatchResult answer = finish(core, !core.bad_access && r->run(core, argument_address));
    if (answer == kDone) argument_bytes = r->parameter_bytes;
    return answer;
}

DispatchResult run_dress_up_text_routine(MachineCore& core, uint32_t routine) {
    switch (routine & ~1u) {
        case 0x80CACB8: return finish(core, !core.bad_access && show_list_counts(core));
        case 0x80CAD5C: return finish(core, !core.bad_access && highlight_tab_count(core));
        default: break;
    }
    const Routine* r = find_routine(routine);
    // This entry point has no parameter address to pass on, so routines that need one are turned
    // down instead of being run on address 0.
    if (r == nullptr || r->parameter_bytes != 0) return kNotMine;
    return finish(core, !core.bad_access && r->run(core, 0));
}

}  // namespace pn
