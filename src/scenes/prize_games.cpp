/*
 * Draws, shows and rolls prizes for two games, one with six slots and one with eight, as script
 * routines working on guest variables. Drawing fills one prize variable per slot, showing spawns
 * or hides actors according to the slot states, and rolling leaves its result in a halfword
 * variable that both games share. Several routines answer yes or no in one shared test variable.
 * The six-slot roll reads that variable as well, so the special-prize test for the slot has to be
 * the last of them to run before it.
 */
#include "scenes/prize_games.h"

#include "cues/cue_dispatch.h"
#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/routine_support.h"
#include "screens/crafting.h"
#include "screens/pending_list.h"
#include "services/random.h"

namespace pn {

namespace {

using routine::arg16;
using routine::arg8;
using routine::finish;
using routine::set_hvar;
using routine::set_var;
using routine::var;

constexpr uint32_t kRowMode = 114;
constexpr uint32_t kShiftFlag = 491;  // the second slot's prize stands 48 px further left
constexpr uint32_t kSideShift = 48;
constexpr uint32_t kSpeakerCue = 0x801596C;
constexpr uint32_t kSpeakerScriptWord = 0x88CC40C;

uint32_t area_list(MachineCore& core, uint32_t tables) { return core.read32(tables + 4 * var(core, kPrizeAreaVariable)); }

// Entries [low, high) not yet in `used`; false when every attempt hit a used one.
bool draw_unused_entry(MachineCore& core, uint32_t low, uint32_t high, uint32_t& used, uint32_t& entry) {
    for (uint32_t attempt = 0; attempt < kPrizeDrawAttempts; ++attempt) {
        uint32_t e = random_in_range(core, low, high) & 15;
        if (core.bad_access) return false;
        if ((used >> e & 1) == 0) {
            used |= 1u << e;
            entry = e;
            return true;
        }
    }
    return false;
}

// Prizes from the list's entries 4-7 for the first `upper` slots, then from 0-3.
bool draw_prizes(MachineCore& core, uint32_t list, uint32_t first_variable, uint32_t first_slot, uint32_t upper,
                 uint32_t slots) {
    // One mask covers both halves, so no entry is drawn twice, and neither half can supply more
    // than its four entries.
    uint32_t used = 0;
    for (uint32_t i = first_slot; i < first_slot + slots; ++i) {
        bool high_half = i < first_slot + upper;
        uint32_t entry = 0;
        if (!draw_unused_entry(core, high_half ? 4 : 0, high_half ? 8 : 4, used, entry)) return false;
        set_var(core, first_variable + i, core.read8(list + entry));
    }
    return !core.bad_access;
}

bool draw_six_prizes(MachineCore& core) {
    return draw_prizes(core, area_list(core, kSixPrizeLists), kSixPrizeVariables, 0, 3, 6);
}

// Slot 0 is fixed by the area. Slots 1-4 use up entries 4-7 in random order, and slots 5-7 take
// three of entries 0-3.
bool draw_eight_prizes(MachineCore& core) {
    uint32_t list = area_list(core, kEightPrizeLists);
    set_var(core, kEightPrizeVariables, core.read8(kEightPrizeFirst + var(core, kPrizeAreaVariable)));
    return draw_prizes(core, list, kEightPrizeVariables, 1, 4, 7);
}

// Inclusive upper bounds for a roll, tested in rising order; a roll above t3 keeps the slot's own
// prize.
struct Thresholds {
    uint32_t t1, t2, t3;
};

uint32_t roll_byte(MachineCore& core) { return uint8_t(random_in_range(core, 0, 100)); }

void roll_six_prize(MachineCore& core, uint32_t slot) {
    uint32_t prize = var(core, kSixPrizeVariables + slot);
    // The mark is the latest answer in the test variable and selects a second set of results. A
    // roll of 3 gives slot 0 the result 57, or 59 when marked; slot 3 gets 30 or 46.
    bool marked = var(core, kPrizeTestVariable) != 0;
    Thresholds t = slot < 3 ? Thresholds{1, 4, 9} : Thresholds{4, 9, 19};
    uint32_t r = roll_byte(core);
    uint32_t result = r <= t.t1 ? (marked ? 46 : 30)
                      : r <= t.t2 ? (marked ? 59 : 57)
                      : r <= t.t3 ? (marked ? 56 : 54)
                                  : prize;
    set_hvar(core, kPrizeRollVariable, result);
}

void roll_eight_prize(MachineCore& core, uint32_t slot) {
    uint32_t prize = var(core, kEightPrizeVariables + slot);
    uint32_t result = prize;
    // Slot 0 keeps its own prize and draws no random number. A roll of 12 leaves slot 2 its own
    // prize but gives slot 6 the result 57.
    if (slot != 0) {
        Thresholds t = slot < 5 ? Thresholds{1, 6, 9} : Thresholds{4, 14, 19};
        uint32_t r = roll_byte(core);
        result = r <= t.t1 ? 30 : r <= t.t2 ? 57 : r <= t.t3 ? 54 : prize;
    }
    set_hvar(core, kPrizeRollVariable, result);
}

// An id counts as waiting only while its counter is nonzero; the slots are halfwords 4 bytes
// apart.
bool pending_id_waiting(MachineCore& core, uint32_t id) {
    for (uint32_t i = 0; i < kPendingSlots; ++i) {
        uint16_t slot = core.read16(kPendingList + 4 * i);
        if (pending_slot_id(slot) == id && pending_slot_counter(slot) != 0) return true;
    }
    return false;
}

bool item_in_stock(MachineCore& core, uint32_t item) {
    uint8_t count = core.read8(kInventoryCounts + item);
    // Counts from kNoItemCount up mean no item, not a large stock.
    return count >= 1 && count < kNoItemCount;
}

void point_at(MachineCore& core, uint32_t table, uint32_t i, int32_t& x, int32_t& y) {
    x = int16_t(core.read16(table + 4 * i));
    y = int16_t(core.read16(table + 4 * i + 2));
}

bool spawn_prize(MachineCore& core, uint32_t actor, uint32_t table, uint32_t i, int32_t height, int32_t y_offset,
                 uint32_t script) {
    int32_t x = 0;
    int32_t y = 0;
    point_at(core, table, i, x, y);
    return spawn_actor(core, actor, 1, kRowMode, x, height, int16_t(y + y_offset), script);
}

}  // namespace

// Slots 0 and 1 have two actors each: 16 and 17 at the side for state 0, 18 and 19 in the row for
// state 1, and showing one hides the other. Slots 2-5 appear as actors 20-23 in state 1 and are
// left alone in state 0. Other states change nothing.
bool show_prize_row(MachineCore& core) {
    for (uint32_t i = 0; i < 6; ++i) {
        uint8_t state = var(core, kSixPrizeStates + i);
        uint32_t script = is_special_prize(var(core, kSixPrizeVariables + i)) ? kSpecialPrizeScript : kPrizeScript;
        if (state == 1) {
            if (i < 2) set_actor_active(core, 16 + i, 0);
            if (!spawn_prize(core, 18 + i, kSixPrizeRowPoints, i, 0, 0, script)) return false;
            if (i == 1 && read_flag(core, kShiftFlag)) {
                int32_t x = 0;
                int32_t y = 0;
                point_at(core, kSixPrizeRowPoints, i, x, y);
                // This must follow the spawn, which put actor 19 at the unshifted point. A point
                // at x = 100 becomes 52.
                uint32_t a = actor_address(core, 19);
                core.write32(a + actor::kX, (uint32_t(uint16_t(x - int32_t(kSideShift))) << 16) + 0x8000);
                core.write32(a + actor::kHeight, 0x8000);
                core.write32(a + actor::kY, whole_position(y));
            }
        } else if (state == 0 && i < 2) {
            if (!spawn_prize(core, 16 + i, kSixPrizeSidePoints, i, 0, 0, script)) return false;
            set_actor_active(core, 18 + i, 0);
        }
    }
    return !core.bad_access;
}

// Slot i has actor 15 + i for state 0 and 23 + i for state 1, and entering one state hides the
// other's actor. State 2 hides only the second; other states change nothing.
bool show_prize_board(MachineCore& core) {
    for (uint32_t i = 0; i < 8; ++i) {
        uint8_t state = var(core, kEightPrizeStates + i);
        uint32_t script = i == 0 ? kFirstSlotPrizeScript : kPrizeScript;
        if (state == 1) {
            set_actor_active(core, 15 + i, 0);
            if (!spawn_prize(core, 23 + i, kEightPrizeShownPoints, i, 0, 0, script)) return false;
        } else if (state == 0) {
            set_actor_active(core, 23 + i, 0);
            // Slot 5 gets no actor of its own in state 0.
            if (i != 5 && !spawn_prize(core, 15 + i, kEightPrizeHiddenPoints, i, -4, 4, script)) return false;
        } else if (state == 2) {
            set_actor_active(core, 23 + i, 0);
        }
    }
    return !core.bad_access;
}

// The argument size is set before the work, so it is known even when the work fails; a routine not
// handled here leaves it untouched.
DispatchResult run_prize_game_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                             int32_t& argument_bytes) {
    switch (routine_key(routine)) {
    case 0x80BF770: argument_bytes = 0; return finish(core, draw_six_prizes(core));
    case 0x80BF804: argument_bytes = 0; return finish(core, show_prize_row(core));
    case 0x80BF99C:
        argument_bytes = 1;
        // Here the argument byte is the slot itself, while the two rolls take the number of a
        // variable that holds the slot.
        set_var(core, kPrizeTestVariable,
                is_special_prize(var(core, kSixPrizeVariables + arg8(core, argument_address, 0))) ? 1 : 0);
        return finish(core, true);
    case 0x80BF9D0:
        argument_bytes = 2;
        roll_six_prize(core, var(core, arg16(core, argument_address, 0)));
        return finish(core, true);
    case 0x80BFA5C: argument_bytes = 0; return finish(core, true);
    case 0x80BFA60: argument_bytes = 0; return finish(core, draw_eight_prizes(core));
    case 0x80BFB04: argument_bytes = 0; return finish(core, show_prize_board(core));
    case 0x80BFC24:
        argument_bytes = 2;
        roll_eight_prize(core, var(core, arg16(core, argument_address, 0)));
        return finish(core, true);
    case 0x80BFC8C:
        argument_bytes = 1;
        set_var(core, kPrizeTestVariable, pending_id_waiting(core, arg8(core, argument_address, 0)) ? 1 : 0);
        return finish(core, true);
    case 0x80BFCE4:
        argument_bytes = 1;
        set_var(core, kPrizeTestVariable, item_in_stock(core, arg8(core, argument_address, 0)) ? 1 : 0);
        return finish(core, true);
    default: return kNotMine;
    }
}

DispatchResult run_prize_game_text_routine(MachineCore& core, uint32_t routine) {
    switch (routine_key(routine)) {
    case 0x80BFA58:
    case 0x80BFD14: return finish(core, true);
    case 0x80BFD18:
        // The cue runs before the speaker is set from the third role index, and any result but
        // kDone fails the routine with the speaker not set.
        if (run_general_cue_routine(core, kSpeakerCue) != kDone) return kFailed;
        set_speaker(core, core.read8(kThirdRoleIndex), kSpeakerScriptWord);
        return finish(core, true);
    default: return kNotMine;
    }
}

}  // namespace pn
