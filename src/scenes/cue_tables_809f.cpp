// The cue table of scene module 0x809F. Only the routines whose every
// script is known are held; the others answer 0 and stop their script as
// routines not ported.
#include <algorithm>
#include <iterator>

#include "scenes/scene_cue_rows.h"
#include "scenes/scene_cues.h"

namespace pn {

namespace scene_cue {

namespace {

// Runs the module's routines from constant rows and offers two ways in. The general entry passes
// an address straight to the shared runner, while the script entry first checks it against a short
// sorted list and declines what is not on it. Both end in the same table, whose index is built and
// checked at compile time. Rows reuse one another through the step built here, and conditional
// steps choose between branches by counting the steps to pass over.
constexpr Step own(uint32_t address) { return cue::run(Table::k809f, address); }
// Byte variable 424 = 0 gives the script to the role actor; the next `count`
// steps are that branch.
constexpr Step first_round(uint8_t count) { return skip_unless(cue::kVariableEquals, 424, 0, count); }

// The copies of a pair hide are separate rows: 0x80A00C4 runs the one at 0x809FE70, so an edit
// there does not reach 0x80A0188 or 0x80A0484. In 0x80A0DA8, with byte variable 19 at 3 the first
// script and its two carries run and skip(3) jumps the other three steps; at another value the
// guard passes over four steps, the skip included, and the second set runs. 0x80A1DEC differs from
// the turning rows above it: direction 4 gets one script and all others get the second, so the
// actor's script is set either way.
constexpr Step k809fSteps[] = {
    // Pair hides, each held three times.
    key(0x809FE40), hide(9), hide(11), key(0x80A0158), hide(9), hide(11), key(0x80A0454), hide(9), hide(11),
    key(0x809FE58), hide(12), hide(14), key(0x80A0170), hide(12), hide(14), key(0x80A046C), hide(12), hide(14),
    key(0x809FE70), hide(15), hide(17), key(0x80A0188), hide(15), hide(17), key(0x80A0484), hide(15), hide(17),
    key(0x809FE88), hide(18), hide(20), key(0x80A01A0), hide(18), hide(20), key(0x80A049C), hide(18), hide(20),
    key(0x809FEA0), hide(28), hide(30), key(0x80A01B8), hide(28), hide(30), key(0x80A04B4), hide(28), hide(30),
    key(0x80A00C4), own(0x809FE70),
    key(0x80A00EC), own(0x809FE58),
    key(0x809FEB8), own(0x809FE40), own(0x809FE58), to(10, 0x88A5D5B), to(13, 0x88A9F2E), speaker(10, 0x88A5D5B),
    key(0x80A00F8), own(0x809FE58), to(partner(), 0x88B5319),
    // The line of six actors, each with its prop.
    key(0x80A11E0),
        set(26, 0x88F2DE4), carry(27, 26, 0x88E3995), set(28, 0x88F2DE4), carry(29, 28, 0x88E3995),
        set(30, 0x88F2DE4), carry(31, 30, 0x88E3995), set(32, 0x88F2DE4), carry(33, 32, 0x88E3995),
        set(34, 0x88F2DE4), carry(35, 34, 0x88E3995), set(36, 0x88F2DE4), carry(37, 36, 0x88E3995),
    key(0x80A1778), run_general(0x8016C08), run_general(0x801B5D0), run_general(0x801B624), fx(4, 0x88E135C),
        carry(21, fourth(), 0x88E3AAB), hide(41),
    key(0x80A2B2C), hide(third(-1)), hide(third(1)), run_general(0x8015024),
    key(0x80A2B5C), hide(third(-1)), hide(third(1)), run_general(0x8014F0C),
    key(0x80A3BDC), run_general(0x80150D8), hide(third(-1)),
    key(0x80A3C20), run_general(0x80151E0), hide(third(-1)), hide(third(1)),
    key(0x80A3C50), run_general(0x80151F8), carry(third(-1), third(), 0x88BECA1), carry(third(1), third(), 0x88BECBA),
    key(0x80A09B8), hide(21), run_general(0x8012DC4),
    key(0x80A1F0C), song(77, 1),
    key(0x80A3990), song(79, 1),
    // The effect starts whichever branch byte variable 19 picks.
    key(0x80A0DA8), fx(3, 0x88E13AB), skip_unless(cue::kVariableEquals, 19, 3, 4), to(13, 0x88DBB13),
        carry(14, 13, 0x88F24A3), carry(15, 13, 0x88F24CA), skip(3), to(13, 0x88B5926), carry(14, 13, 0x88F24AD),
        carry(15, 13, 0x88F24D4),
    // Turning toward the player; a direction without a script changes nothing.
    key(0x80A1090), skip_unless_direction(third(), player(), 1, 1), set(third(), 0x88CA671),
        skip_unless_direction(third(), player(), 3, 1), set(third(), 0x88CE458),
        skip_unless_direction(third(), player(), 4, 1), set(third(), 0x88CE464),
    key(0x80A10F0), skip_unless_direction(fourth(), player(), 2, 1), set(fourth(), 0x88D8D5C),
        skip_unless_direction(fourth(), player(), 3, 1), set(fourth(), 0x88D8866),
        skip_unless_direction(fourth(), player(), 4, 1), set(fourth(), 0x88D83DB),
    key(0x80A1DEC), skip_unless_direction(third(), player(), 4, 2), set(third(), 0x88DBE09), skip(1),
        set(third(), 0x88DBA28),
    key(0x80A1418), first_round(2), set(third(), 0x88F2F52), skip(1), set(38, 0x88F2F52),
    key(0x80A15FC), first_round(2), set(fourth(), 0x88F2D69), skip(1), set(32, 0x88F2D69),
    key(0x80A1B58), first_round(2), set(third(), 0x88F2FDD), skip(1), set(42, 0x88F2FDD),
    // Composites of the role actors' routines.
    key(0x80A1150), run_general(0x8012FAC), run_general(0x80138E0),
    key(0x80A1160), run_general(0x801545C), run_general(0x8016D10),
    key(0x80A1170), run_general(0x8016330), run_general(0x8016E7C),
    key(0x80A1180), run_general(0x80165D8), run_general(0x8016F8C),
    key(0x80A1190), run_general(0x8016348), run_general(0x8016EAC),
    key(0x80A14B4), run_general(0x8016120), run_general(0x801906C),
    key(0x80A15EC), run_general(0x8016270), run_general(0x8019680),
    key(0x80A1684), run_general(0x801599C), run_general(0x8015A10),
    key(0x80A1710), run_general(0x8016B90), run_general(0x801B5D0), run_general(0x801B624),
    key(0x80A1768), run_general(0x8016C08), run_general(0x8019F3C),
    key(0x80A17DC), run_general(0x8016EAC), run_general(0x801A0C0),
    key(0x80A1B90), run_general(0x8012D7C), run_general(0x80134EC),
    key(0x80A1C58), run_general(0x8012EF8), run_general(0x8013610), run_general(0x801A1AC), run_general(0x801A2E8),
    key(0x80A1C70), run_general(0x8018D38), run_general(0x8018D9C),
    key(0x80A1C80), run_general(0x8012F58), run_general(0x8013220),
    key(0x80A3968), run_general(0x8012F58), run_general(0x8013220),
    key(0x80A1D84), run_general(0x8012EF8), run_general(0x801342C), run_general(0x801A1AC),
    key(0x80A1DC4), run_general(0x80134EC), run_general(0x8019584),
    key(0x80A20C4), run_general(0x801889C), run_general(0x8018E2C),
    key(0x80A20F8), run_general(0x80189F8), run_general(0x8018E2C),
    key(0x80A2108), run_general(0x8018A58), run_general(0x8019EE8),
    key(0x80A2118), run_general(0x8018A70), run_general(0x801A818),
    key(0x80A2128), run_general(0x8018AA0), run_general(0x801B254),
    key(0x80A2BA4), run_general(0x8017CE4), run_general(0x8018EC8),
    key(0x80A2BB4), run_general(0x8017D44), run_general(0x80196D4),
    key(0x80A3918), run_general(0x80187F8), run_general(0x8019824),
    key(0x80A3928), run_general(0x8015138), run_general(0x8019728),
    key(0x80A3938), run_general(0x8017D74), run_general(0x8018E90),
    key(0x80A3948), run_general(0x80187F8), run_general(0x801977C),
    key(0x80A3958), run_general(0x8015138), run_general(0x80197D0),
    key(0x80A3C8C), run_general(0x8015210), run_general(0x8018E00),
    key(0x80A3C9C), run_general(0x8015240), run_general(0x8018E00),
    // No step.
    key(0x80A0450), key(0x80A0560), key(0x80A0648), key(0x80A068C), key(0x80A0690), key(0x80A06F8), key(0x80A08D8),
    key(0x80A0934), key(0x80A14DC), key(0x80A1530), key(0x80A1680), key(0x80A184C), key(0x80A1DD4), key(0x80A3978),
};

constexpr auto k809fIndex = cue::build_index<cue::count_keys(k809fSteps)>(k809fSteps);
// Evenness matters to the script entry below, which clears bit 0 before it compares; an odd key
// could never match there. The 82 includes each copy of the pair hides and the 14 keys without
// steps.
static_assert(cue::keys_distinct_and_even(k809fIndex) && k809fIndex.size() == 82);

constexpr cue::TableView k809f{k809fSteps, k809fIndex, {}};

// The routines scripts call.
constexpr uint32_t kScriptKeys[] = {0x809FEB8, 0x80A0DA8, 0x80A1074, 0x80A3978};
// The binary search below relies on this order. With the list unsorted it could miss an address
// that is present and decline a routine that belongs here, without any error. A new entry must go
// in at its sorted place.
static_assert(cue::strictly_ascending(kScriptKeys));

}  // namespace

}  // namespace scene_cue

// Hands out the whole table, not just the routines on the script list.
const cue::TableView& cue::table_809f() { return scene_cue::k809f; }

// Applies no list check, so rows that scripts do not call directly, such as the pair hides, can be
// run through here.
DispatchResult run_cue_routine_809f(MachineCore& core, uint32_t routine) {
    return cue::run_table(core, scene_cue::k809f, routine);
}

// Entry for calls that come from scripts. An address off the list gets kNotMine and leaves
// argument_bytes as the caller had it, so the caller may read that value only after another
// result.
DispatchResult run_cue_script_routine_809f(MachineCore& core, uint32_t routine, int32_t& argument_bytes) {
    const auto& keys = scene_cue::kScriptKeys;
    // Bit 0 is cleared for the comparison alone: 0x809FEB9 becomes 0x809FEB8 and is found. The
    // variable itself keeps its bit and is passed on as received.
    if (!std::binary_search(std::begin(keys), std::end(keys), routine & ~1u)) return kNotMine;
    // Written before the row runs, so the count is 0 whatever result the row then gives.
    argument_bytes = 0;
    return run_cue_routine_809f(core, routine);
}

}  // namespace pn
