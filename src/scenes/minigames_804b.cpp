// The mini-game dispatchers of module 804b and its small routines.
#include "scenes/minigames_804b.h"

#include <initializer_list>

#include "engine/actors.h"
#include "engine/game_variables.h"
#include "engine/routine_support.h"
#include "scenes/catch_game.h"
#include "scenes/memory_pairs.h"
#include "scenes/scene_dispatch.h"
#include "scenes/show_sequence.h"
#include "services/random.h"

namespace pn {
namespace {

using namespace routine;

constexpr uint32_t kFlagCandidates = 0x8630DB0;  // five bytes
constexpr uint32_t kValueBytes = 0x8630E44;      // two bytes per value 1-7
constexpr uint32_t kMaxDraws = 4096;

using Routine = bool (*)(MachineCore&);

// Ties an address with bit 0 clear to a routine that takes no argument bytes.
struct Parameterless {
    uint32_t address;
    Routine run;
};

// Serves the script and text dispatchers alike, so an entry added here is reachable from both.
// Lookups clear bit 0 first, so an odd address in this table would not be found.
constexpr Parameterless kParameterless[] = {
    {0x804B634, draw_two_of_five_flags},
    {0x804B860, step_catcher},
    {0x804BA24, set_up_catch_game},
    {0x804BAE8, stop_catch_motion},
    {0x804BB44, end_catch_game},
    {0x804BC70, run_catch_clock},
    {0x804C288, step_droppers},
    {0x804C520, step_items},
    {0x804C8C8, show_time_left},
    {0x804C930, show_score_digits},
    {0x804C9B0, show_best_score_digits},
    {0x804CA24, open_record_windows},
    {0x804CAFC, close_record_windows},
    {0x804CB18, cap_amount},
    {0x804CCDC, deal_cards},
    {0x804CDBC, choose_second_card},
    {0x804CE80, compare_cards},
    {0x804CEDC, take_pair_away},
    {0x804CF88, count_try},
    {0x804CFB8, give_back_found_kind},
    {0x804D00C, draw_four_values},
    {0x80502E0, start_show},
    {0x8050590, advance_show_stage},
    {0x8050ABC, set_up_wheel},
    {0x8050C24, test_wheel_clear_away},
};

const Parameterless* find_parameterless(uint32_t x) {
    for (const Parameterless& p : kParameterless)
        if (p.address == x) return &p;
    return nullptr;
}

}  // namespace

// Draws twice without putting back. The first draw picks from five entries; the gap is then closed
// and the second picks from the four that remain, so no list entry is drawn twice. Flags 363-367
// are only set here, not cleared beforehand.
bool draw_two_of_five_flags(MachineCore& core) {
    uint8_t list[5];
    for (uint32_t k = 0; k < 5; ++k) list[k] = core.read8(kFlagCandidates + k);
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t size = 5 - i;
        uint32_t k = random_in_range(core, 0, size);
        if (k >= size) k = size - 1;  // the draw stays inside the list
        const uint8_t v = list[k];
        // A candidate above 4 uses up its draw but sets no flag.
        if (v <= 4) write_flag(core, 363 + v, true);
        for (uint32_t j = k; j + 1 < size; ++j) list[j] = list[j + 1];
    }
    return true;
}

// Cuts the amount in halfword 6 so that the total in halfword 11 can reach 50 at most, and turns
// what is cut into ten times its value in halfword 41. Total 45 and amount 12 make 57: the amount
// becomes 5 and the excess 7 gives 70.
bool cap_amount(MachineCore& core) {
    // Cleared first so that the early return below reports no excess.
    set_hvar(core, 41, 0);
    const uint16_t total = hvar(core, 11), amount = hvar(core, 6);
    const uint16_t s = uint16_t(total + amount);
    if (s <= 50) return true;
    uint16_t excess;
    // With the total already past 50 nothing may be added, so the whole amount counts as excess:
    // total 52 and amount 3 give amount 0 and 30 in halfword 41.
    if (total > 50) {
        set_hvar(core, 6, 0);
        excess = uint16_t(s - total);
    } else {
        set_hvar(core, 6, 50 - total);
        excess = uint16_t(s - 50);
    }
    set_hvar(core, 41, uint16_t(excess * 10));
    return true;
}

// Fills byte variables 476-479 with four different values by drawing again on each repeat. If one
// value needs more than 4096 draws the result is false, and the values written before it stay.
bool draw_four_values(MachineCore& core) {
    uint8_t taken[4] = {};
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t draws = 0;
        uint8_t d = 0;
        for (;;) {
            if (draws++ == kMaxDraws) return false;
            d = uint8_t(random_in_range(core, 1, 8));
            bool fresh = true;
            for (uint32_t j = 0; j < i; ++j) fresh = fresh && taken[j] != d;
            if (fresh) break;
        }
        taken[i] = d;
        set_var(core, 476 + i, d);
    }
    return true;
}

// Needs the values from draw_four_values; argument p, 0-3, picks one of them. Value 3 reads the
// bytes at 0x8630E4A and 0x8630E4B into variables 9 and 0, and 96 receives the 3 itself.
bool pick_one_of_four_values(MachineCore& core, uint32_t argument_address) {
    const uint8_t p = arg8(core, argument_address, 0);
    const uint8_t d = var(core, 476 + p);
    set_var(core, 9, core.read8(kValueBytes + 2 * uint32_t(d)));
    set_var(core, 0, core.read8(kValueBytes + 1 + 2 * uint32_t(d)));
    set_var(core, 96, d);
    return true;
}

int32_t compare_x_with_third_role(MachineCore& core, uint32_t argument_address) {
    const uint8_t n = arg8(core, argument_address, 0);
    const uint8_t third = core.read8(kThirdRoleIndex);
    // Compared as signed words, so an actor at a negative x still counts as further left. Equal
    // positions give 1.
    const int32_t x = int32_t(actor_word(core, n, actor::kX));
    const int32_t third_x = int32_t(actor_word(core, third, actor::kX));
    return x < third_x ? 6 : 1;
}

DispatchResult run_minigames_804b_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                                 int32_t& argument_bytes) {
    argument_bytes = 0;
    // Bit 0 of a routine address marks Thumb code and is not part of the address.
    const uint32_t x = routine & ~1u;
    if (const Parameterless* p = find_parameterless(x)) return finish(core, p->run(core));
    switch (x) {
    case 0x804CE3C: {
        const uint8_t which = arg8(core, argument_address, 0);
        argument_bytes = 1;
        return finish(core, read_card_value(core, which));
    }
    case 0x804D064:
        argument_bytes = 1;
        return finish(core, pick_one_of_four_values(core, argument_address));
    case 0x804F5B0:
        // The answer is itself the number of script bytes to pass: 1 covers the actor number
        // alone, 6 also jumps over the five bytes behind it.
        argument_bytes = compare_x_with_third_role(core, argument_address);
        return finish(core, true);
    default: return kNotMine;
    }
}

// Text has no argument bytes to offer. The table check comes first so that routines which read
// arguments are refused here instead of reading from address 0.
DispatchResult run_minigames_804b_text_routine(MachineCore& core, uint32_t routine) {
    if (!find_parameterless(routine & ~1u)) return kNotMine;
    int32_t ignored = 0;
    return run_minigames_804b_script_routine(core, routine, 0, ignored);
}

// Collects length and yield in locals and hands them out only on kDone, so the caller's values
// stay untouched when a step fails or the address is not handled.
DispatchResult run_scene_804f_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor, uint32_t argument_address,
                                            int32_t& argument_bytes, uint32_t& yield) {
    int32_t length = 0;
    uint32_t yields = 0;
    bool ok = false;
    switch (routine & ~1u) {
    case 0x804FAF0: ok = fade_in_show_song(core), yields = 1; break;
    case 0x804FB48: ok = fade_out_show_song(core), yields = 1; break;
    case 0x80509A8:
        ok = step_ride(core, actor, arg8(core, argument_address, 0)), length = 1, yields = 1;
        break;
    case 0x8050A78: ok = step_ride_counter(core, arg8(core, argument_address, 0)), length = 1; break;
    case 0x8050B94:
        ok = step_wheel(core, actor, arg8(core, argument_address, 0)), length = 1, yields = 1;
        break;
    // Reads no argument byte and does not yield, unlike the steps around it.
    case 0x8050C08: ok = step_wheel_counter(core); break;
    case 0x8050D40: ok = step_fall(core, actor), yields = 1; break;
    default: return kNotMine;
    }
    const DispatchResult answer = finish(core, ok);
    if (answer == kDone) {
        argument_bytes = length;
        yield = yields;
    }
    return answer;
}

}  // namespace pn
