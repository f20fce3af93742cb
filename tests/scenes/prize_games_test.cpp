/*
 * Checks the script and text routines of two prize games, one with six prizes and one with eight,
 * against a small built ROM and guest memory. The fixture fills the point tables and prize lists
 * with values that reveal their own index. A test then sets byte variables or random seeds, runs a
 * routine by its address and reads the answer from variables or actor records. Random results are
 * made repeatable by seeding the generator's three words before the call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "cues/cue_dispatch.h"
#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "machine/machine_core.h"
#include "scenes/prize_games.h"
#include "services/random.h"
#include "support/actor_fixture.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

using test::GuestWriter;

constexpr uint32_t kArea = 2;
constexpr uint32_t kSixList = 0x2010000;
constexpr uint32_t kEightList = 0x2010010;
constexpr uint32_t kArguments = 0x2011000;
constexpr uint8_t kFixedPrize = 99;
constexpr uint32_t kSeeds = 0x3000000;

class PrizeGames : public ::testing::Test {
protected:
    void SetUp() override {
        test::RomBuilder rom;
        // The eight-prize game takes its first prize from ROM, by area; the other seven come from
        // the list in guest memory.
        rom.put8(kEightPrizeFirst + kArea, kFixedPrize);
        for (uint32_t i = 0; i < 6; ++i)
            rom.put16(kSixPrizeRowPoints + 4 * i, uint16_t(10 + 20 * i)).put16(kSixPrizeRowPoints + 4 * i + 2, 50);
        for (uint32_t i = 0; i < 2; ++i)
            rom.put16(kSixPrizeSidePoints + 4 * i, uint16_t(200 + i)).put16(kSixPrizeSidePoints + 4 * i + 2, 60);
        for (uint32_t i = 0; i < 8; ++i) {
            rom.put16(kEightPrizeShownPoints + 4 * i, uint16_t(30 + i)).put16(kEightPrizeShownPoints + 4 * i + 2, 70);
            // The hidden points have y 0xFFFE, which is -2 as a signed halfword, so a routine that
            // read it unsigned would place the prize far away.
            rom.put16(kEightPrizeHiddenPoints + 4 * i, uint16_t(130 + i))
                .put16(kEightPrizeHiddenPoints + 4 * i + 2, 0xFFFE);
        }
        image = rom.bytes();
        core = test::make_hardware_core(image);
        test::install_actor_table(*core, 40, 0, 39);
        GuestWriter w(*core);
        w.put8(byte_variable_address(kPrizeAreaVariable), kArea)
            .put32(kSixPrizeLists + 4 * kArea, kSixList)
            .put32(kEightPrizeLists + 4 * kArea, kEightList);
        // Entries 0 to 7 become 40 to 47 and 60 to 67, so a drawn value tells both its list and
        // its half: 44 and up is the upper half of the six-prize list.
        for (uint32_t e = 0; e < 8; ++e) w.put8(kSixList + e, uint8_t(40 + e)).put8(kEightList + e, uint8_t(60 + e));
        seed(12345);
    }

    // Keeps the three generator words within 1 to 30000. Zero must be avoided, because a generator
    // of zeros stays at zero.
    void seed(uint32_t s) {
        GuestWriter(*core)
            .put32(kSeeds, s % 30000 + 1)
            .put32(kSeeds + 4, s / 7 % 30000 + 1)
            .put32(kSeeds + 8, s / 13 % 30000 + 1);
    }
    // A seed whose next random_in_range(0, 100) is r.
    void seed_for_roll(uint32_t r) {
        for (uint32_t s = 1; s < 200000; ++s) {
            seed(s);
            if (random_in_range(*core, 0, 100) == r) {
                seed(s);
                return;
            }
        }
        FAIL() << "no seed for " << r;
    }

    DispatchResult script(uint32_t routine, std::vector<uint8_t> arguments, int32_t expected_bytes) {
        GuestWriter(*core).put_bytes(kArguments, arguments);
        int32_t bytes = -99;
        DispatchResult answer = dispatch_script_routine(*core, routine, kArguments, bytes);
        // An address that is not handled need not report a length, so the byte count is compared
        // only for the other answers.
        if (answer != kNotMine) {
            EXPECT_EQ(bytes, expected_bytes) << std::hex << routine;
        }
        return answer;
    }
    uint8_t var(uint32_t n) { return read_byte_variable(*core, n); }
    void set_var(uint32_t n, uint8_t v) { write_byte_variable(*core, n, v); }
    uint32_t rec(uint32_t i) { return actor_address(*core, i); }
    uint8_t active(uint32_t i) { return core->read8(rec(i) + actor::kActive); }

    std::vector<uint8_t> image;
    std::unique_ptr<MachineCore> core;
};

TEST_F(PrizeGames, SixPrizeDrawTakesThreeFromEachHalfWithoutRepeats) {
    for (uint32_t s = 1; s <= 200; s += 7) {
        seed(s * 977);
        // The seeds step by 7, so bit 0 of s alternates and the routine is entered through both
        // its even and its odd address.
        ASSERT_EQ(script(0x80BF770 | (s & 1), {}, 0), kDone);
        std::set<uint8_t> upper{var(46), var(47), var(48)};
        std::set<uint8_t> lower{var(49), var(50), var(51)};
        EXPECT_EQ(upper.size(), 3u);
        EXPECT_EQ(lower.size(), 3u);
        for (uint8_t v : upper) EXPECT_TRUE(v >= 44 && v <= 47) << int(v);
        for (uint8_t v : lower) EXPECT_TRUE(v >= 40 && v <= 43) << int(v);
    }
}

TEST_F(PrizeGames, EightPrizeDrawKeepsTheFixedFirstAndPlacesAllOfTheUpperHalf) {
    for (uint32_t s = 1; s <= 200; s += 7) {
        seed(s * 531);
        ASSERT_EQ(script(0x80BFA60, {}, 0), kDone);
        EXPECT_EQ(var(77), kFixedPrize);
        std::vector<uint8_t> upper{var(78), var(79), var(80), var(81)};
        // The four upper prizes may be drawn in any order, so they are sorted before the
        // comparison; all four must appear exactly once.
        std::sort(upper.begin(), upper.end());
        EXPECT_EQ(upper, (std::vector<uint8_t>{64, 65, 66, 67}));
        std::set<uint8_t> lower{var(82), var(83), var(84)};
        EXPECT_EQ(lower.size(), 3u);
        for (uint8_t v : lower) EXPECT_TRUE(v >= 60 && v <= 63) << int(v);
    }
}

TEST_F(PrizeGames, DrawThatNeverFindsAFreeEntryGivesUpAndKeepsWhatItDrew) {
    // A generator stuck at zero draws the lowest entry every time.
    GuestWriter(*core).put32(kSeeds, 0).put32(kSeeds + 4, 0).put32(kSeeds + 8, 0);
    set_var(47, 7);
    EXPECT_EQ(script(0x80BF770, {}, 0), kFailed);
    // The first draw succeeds with 44, the lowest of the upper half. The second keeps meeting 44
    // again, so the routine gives up and variable 47 still holds its old 7.
    EXPECT_EQ(var(46), 44);
    EXPECT_EQ(var(47), 7);
    EXPECT_EQ(script(0x80BFA60, {}, 0), kFailed);
    EXPECT_EQ(var(78), 64);
}

TEST_F(PrizeGames, DrawFromAnUnmappedListFails) {
    GuestWriter(*core).put32(kSixPrizeLists + 4 * kArea, 0x10000000);
    EXPECT_EQ(script(0x80BF770, {}, 0), kFailed);
}

TEST_F(PrizeGames, SpecialPrizeTest) {
    struct Case {
        uint8_t prize;
        uint8_t expected;
    };
    for (Case c : {Case{20, 1}, {22, 1}, {25, 1}, {27, 1}, {0, 0}, {21, 0}, {26, 0}, {28, 0}, {52, 0}, {255, 0}}) {
        set_var(46 + 4, c.prize);
        // A value that is neither answer, so a routine that left variable 96 alone would be
        // noticed for 0 as well as for 1.
        set_var(96, 7);
        ASSERT_EQ(script(0x80BF99D, {4}, 1), kDone);
        EXPECT_EQ(var(96), c.expected) << int(c.prize);
    }
}

struct RollCase {
    uint32_t routine;
    uint8_t slot;
    uint32_t r;
    uint8_t marked;  // byte variable 96
    uint16_t expected;
};

TEST_F(PrizeGames, RollsReplaceThePrizeWithSmallOdds) {
    const RollCase cases[] = {
        {0x80BF9D0, 2, 1, 0, 30},  {0x80BF9D0, 2, 1, 1, 46},  {0x80BF9D0, 3, 4, 0, 30},  {0x80BF9D0, 3, 4, 1, 46},
        {0x80BF9D0, 2, 0, 0, 30},  {0x80BF9D0, 2, 2, 0, 57},  {0x80BF9D0, 2, 4, 1, 59},  {0x80BF9D0, 2, 5, 0, 54},
        {0x80BF9D0, 2, 9, 1, 56},  {0x80BF9D0, 2, 10, 0, 202}, {0x80BF9D0, 3, 5, 0, 57}, {0x80BF9D0, 3, 19, 0, 54},
        {0x80BF9D0, 3, 20, 1, 203}, {0x80BF9D0, 5, 99, 0, 205},
        {0x80BFC24, 4, 1, 0, 30},  {0x80BFC24, 4, 6, 0, 57},  {0x80BFC24, 4, 9, 0, 54},  {0x80BFC24, 4, 10, 0, 104},
        {0x80BFC24, 5, 4, 0, 30},  {0x80BFC24, 5, 14, 0, 57}, {0x80BFC24, 5, 19, 0, 54}, {0x80BFC24, 7, 20, 1, 107},
    };
    for (uint32_t i = 0; i < 6; ++i) set_var(46 + i, uint8_t(200 + i));
    for (uint32_t i = 0; i < 8; ++i) set_var(77 + i, uint8_t(100 + i));
    for (const RollCase& c : cases) {
        seed_for_roll(c.r);
        set_var(300, c.slot);
        set_var(96, c.marked);
        // The two argument bytes are a little-endian variable number, 0x012C = 300, and that
        // variable holds the slot.
        ASSERT_EQ(script(c.routine, {0x2C, 0x01}, 2), kDone);
        EXPECT_EQ(read_halfword_variable(*core, 34), c.expected)
            << std::hex << c.routine << std::dec << " slot " << int(c.slot) << " r " << c.r;
    }
}

TEST_F(PrizeGames, EightPrizeRollForTheFirstSlotNeverRolls) {
    set_var(77, kFixedPrize);
    set_var(300, 0);
    seed_for_roll(0);
    const uint32_t before = core->read32(kSeeds);
    ASSERT_EQ(script(0x80BFC25, {0x2C, 0x01}, 2), kDone);
    EXPECT_EQ(read_halfword_variable(*core, 34), kFixedPrize);
    // An unchanged seed word shows that the fixed prize is returned without a draw, so later
    // random results are not shifted.
    EXPECT_EQ(core->read32(kSeeds), before);
}

TEST_F(PrizeGames, PendingIdTestNeedsANonZeroCounter) {
    // The id fills the low seven bits and the counter starts at bit 7, so id 9 with counter 1 is
    // 0x89.
    auto slot = [](uint32_t id, uint32_t counter) { return uint16_t(id | counter << 7); };
    struct Case {
        uint16_t slot_value;
        uint8_t id;
        uint8_t expected;
    };
    for (Case c : {Case{slot(9, 1), 9, 1}, {slot(9, 31), 9, 1}, {slot(9, 0), 9, 0}, {slot(10, 3), 9, 0}, {0, 0, 0}}) {
        for (uint32_t i = 0; i < 64; ++i) GuestWriter(*core).put16(0x201CB20 + 4 * i, 0);
        // Uses the last of the 64 entries, four bytes apart, so a search that stops early misses
        // it. With id 0 and an empty table, the zero counter is what prevents a match.
        GuestWriter(*core).put16(0x201CB20 + 4 * 63, c.slot_value);
        set_var(96, 7);
        ASSERT_EQ(script(0x80BFC8C, {c.id}, 1), kDone);
        EXPECT_EQ(var(96), c.expected) << std::hex << c.slot_value;
    }
}

TEST_F(PrizeGames, InventoryTestCountsOneTo254) {
    struct Case {
        uint8_t count;
        uint8_t expected;
    };
    // The count is the byte at the item's own number, here 5. A count of 255 is treated like none.
    for (Case c : {Case{0, 0}, {1, 1}, {254, 1}, {255, 0}}) {
        GuestWriter(*core).put8(0x201CC20 + 5, c.count);
        set_var(96, 7);
        ASSERT_EQ(script(0x80BFCE4, {5}, 1), kDone);
        EXPECT_EQ(var(96), c.expected) << int(c.count);
    }
}

TEST_F(PrizeGames, PrizeRowFollowsTheSlotStates) {
    const uint8_t states[6] = {1, 0, 1, 2, 0, 1};
    for (uint32_t i = 0; i < 6; ++i) set_var(62 + i, states[i]);
    set_var(46, 25);  // special
    set_var(47, 20);
    set_var(48, 3);
    // Marks the actors with 9, which the routine does not write, so that untouched actors can be
    // told from those switched on or off. Actors 16 and 17 are the side pair and 18 to 23 the row
    // for slots 0 to 5.
    for (uint32_t i = 16; i < 24; ++i) core->write8(rec(i) + actor::kActive, 9);
    ASSERT_EQ(script(0x80BF804, {}, 0), kDone);
    // Slot 0 shown in the row.
    EXPECT_EQ(active(16), 0);
    EXPECT_EQ(active(18), 1);
    EXPECT_EQ(core->read8(rec(18) + actor::kPlacement), 114);
    EXPECT_EQ(core->read32(rec(18) + actor::kScriptBase), kSpecialPrizeScript);
    EXPECT_EQ(core->read32(rec(18) + actor::kX), whole_position(10));
    EXPECT_EQ(core->read32(rec(18) + actor::kY), whole_position(50));
    // Slot 1 at the side.
    EXPECT_EQ(active(17), 1);
    EXPECT_EQ(core->read32(rec(17) + actor::kScriptBase), kSpecialPrizeScript);
    EXPECT_EQ(core->read32(rec(17) + actor::kX), whole_position(201));
    EXPECT_EQ(active(19), 0);
    // Slots 2 and 5 shown; 3 (state 2) and 4 (state 0 beyond the side pair) untouched.
    EXPECT_EQ(core->read32(rec(20) + actor::kScriptBase), kPrizeScript);
    EXPECT_EQ(active(21), 9);
    EXPECT_EQ(active(22), 9);
    EXPECT_EQ(active(23), 1);
}

TEST_F(PrizeGames, PrizeRowShiftsTheSecondSlotWhileTheFlagIsSet) {
    set_var(62, 2);
    set_var(63, 1);
    write_flag(*core, 491, true);
    ASSERT_EQ(script(0x80BF804, {}, 0), kDone);
    // 30 - 48 = -18 wraps to 0xFFEE in 16 bits, giving 0xFFEE8000. The narrowing before the shift
    // keeps the arithmetic unsigned.
    EXPECT_EQ(core->read32(rec(19) + actor::kX), (uint32_t(uint16_t(30 - 48)) << 16) + 0x8000);
    EXPECT_EQ(core->read32(rec(19) + actor::kHeight), 0x8000u);
    EXPECT_EQ(core->read32(rec(19) + actor::kY), whole_position(50));
}

TEST_F(PrizeGames, PrizeBoardFollowsTheSlotStates) {
    // Slot i uses actor 15 + i for the waiting prize and 23 + i for the shown one. State 1 turns
    // the shown actor on and the waiting one off, state 0 hides the shown one, state 2 hides it
    // and leaves the waiting one alone, and state 3 changes neither.
    const uint8_t states[8] = {1, 0, 2, 3, 1, 0, 0, 1};
    for (uint32_t i = 0; i < 8; ++i) set_var(69 + i, states[i]);
    for (uint32_t i = 15; i < 31; ++i) core->write8(rec(i) + actor::kActive, 9);
    ASSERT_EQ(script(0x80BFB04, {}, 0), kDone);
    EXPECT_EQ(active(15), 0);
    EXPECT_EQ(active(23), 1);
    EXPECT_EQ(core->read32(rec(23) + actor::kScriptBase), kFirstSlotPrizeScript);
    EXPECT_EQ(core->read32(rec(23) + actor::kX), whole_position(30));
    // Slot 1 hidden: the waiting prize drawn 4 px lower with height -4.
    EXPECT_EQ(active(24), 0);
    EXPECT_EQ(active(16), 1);
    EXPECT_EQ(core->read32(rec(16) + actor::kScriptBase), kPrizeScript);
    EXPECT_EQ(core->read32(rec(16) + actor::kHeight), whole_position(-4));
    // The hidden point's y is -2, and 4 px lower makes 2; the height of -4 goes with that shift.
    EXPECT_EQ(core->read32(rec(16) + actor::kY), whole_position(2));
    EXPECT_EQ(active(25), 0);   // state 2
    EXPECT_EQ(active(17), 9);
    EXPECT_EQ(active(26), 9);   // state 3: nothing
    EXPECT_EQ(active(18), 9);
    EXPECT_EQ(active(28), 0);   // slot 5 hidden without a waiting prize
    EXPECT_EQ(active(20), 9);
    EXPECT_EQ(active(21), 1);   // slot 6 waiting
    EXPECT_EQ(active(30), 1);
    EXPECT_EQ(active(22), 0);
}

TEST_F(PrizeGames, TextRoutines) {
    EXPECT_EQ(run_prize_game_text_routine(*core, 0x80BFA58), kDone);
    EXPECT_EQ(run_prize_game_text_routine(*core, 0x80BFD15), kDone);
    EXPECT_TRUE(dispatch_text_routine(*core, 0x80BFA59));
    // The speaker cue has no native version here: the routine fails and sets no speaker.
    if (run_general_cue_routine(*core, 0x801596C) != kDone) {
        core->write8(0x3001FAC, 77);
        EXPECT_EQ(run_prize_game_text_routine(*core, 0x80BFD18), kFailed);
        EXPECT_EQ(core->read8(0x3001FAC), 77);
    }
    EXPECT_EQ(run_prize_game_text_routine(*core, 0x80BF770), kNotMine);
}

TEST_F(PrizeGames, UnknownAddressesAreNotMine) {
    int32_t bytes = 0;
    // Two addresses lie 4 bytes to either side of a valid entry, two belong to text routines and
    // the last is 4 past a valid entry. The script runner must turn them all down so that another
    // handler can be asked.
    for (uint32_t x : {0x80BF76Cu, 0x80BF774u, 0x80BFA58u, 0x80BFD18u, 0x80BFCE8u})
        EXPECT_EQ(run_prize_game_script_routine(*core, x, kArguments, bytes), kNotMine) << std::hex << x;
}

TEST_F(PrizeGames, EveryRoutineFailsAfterABadAccess) {
    // The mark stays set for the whole test, so each routine must notice it even though its own
    // work would not cause a bad access.
    core->bad_access = 1;
    int32_t bytes = 0;
    for (uint32_t x : {0x80BF770u, 0x80BF804u, 0x80BF99Cu, 0x80BF9D0u, 0x80BFA5Cu, 0x80BFA60u, 0x80BFB04u, 0x80BFC24u,
                       0x80BFC8Cu, 0x80BFCE4u})
        EXPECT_EQ(run_prize_game_script_routine(*core, x, kArguments, bytes), kFailed) << std::hex << x;
    EXPECT_EQ(run_prize_game_text_routine(*core, 0x80BFA58), kFailed);
    EXPECT_EQ(run_prize_game_text_routine(*core, 0x80BFD18), kFailed);
}

}  // namespace
}  // namespace pn
