/*
 * Runs the routines of a staged show against synthetic memory and checks what they leave in game
 * variables, actor records and background channels. The fixture plants recognisable script words
 * and a straight-line sine table, so an expected value can be computed from its index. The tests
 * go from the random draw of three patterns, through the stage changes that display them, to a
 * counted ride and wheel, a song fade, a falling actor and the final clearing. Progress is kept in
 * variables between calls, so a test sets a counter, calls once and reads the counter and the
 * actor back.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/background_scripts.h"
#include "engine/scene_loading.h"
#include "scenes/scene_804b_fixture.h"
#include "services/random.h"

namespace pn {
namespace {

// Six pattern records of five words lie 20 bytes apart from 0x20015C8, and the six rider scripts
// follow directly, since 0x20015C8 + 6 * 20 = 0x2001640. A background channel record takes 80
// bytes, with its script at offset 20 and its mask at 56.
class Show : public test::Scene804b {
protected:
    static constexpr uint32_t kChannels = 0x02019000;

    void SetUp() override {
        Scene804b::SetUp();
        core->write32(kBackgroundChannels, kChannels);
        for (uint32_t k = 0; k < 6; ++k)
            for (uint32_t w = 0; w < 5; ++w) core->write32(0x20015C8 + 20 * k + 4 * w, record_word(k, w));
        for (uint32_t r = 0; r < 6; ++r) core->write32(0x2001640 + 4 * r, rider_script(r));
        // X uses entry s + 64, so the table runs 64 entries past the full turn of 256 and has an
        // entry for any s up to 255. The values climb by 3 per entry, which makes a read at a
        // wrong index show up as a wrong position.
        for (uint32_t s = 0; s < 320; ++s) rom.put16(kSineTable + 2 * s, uint16_t(int16_t(s * 3 - 400)));
    }
    // Each word of each record gets its own address: record_word(2, 4) is 0x08A00210.
    static uint32_t record_word(uint32_t k, uint32_t w) { return 0x08A00000 + 0x100 * k + 4 * w; }
    static uint32_t rider_script(uint32_t r) { return 0x08B00000 + 0x10 * r; }
    uint32_t channel_script(uint32_t i) { return core->read32(kChannels + 80 * i + 20); }
    uint8_t channel_mask(uint32_t i) { return core->read8(kChannels + 80 * i + 56); }
    // The same line as the table in SetUp. The unsigned difference wraps, and the cast to 16 bits
    // brings the sign back: sine(2) is 6 - 400 = -394.
    int32_t sine(uint32_t s) { return int16_t(s * 3 - 400); }
};

// Variables 99 to 101 hold the three drawn patterns. Patterns 0-2 form one half and 3-5 the other;
// the first draw settles the half and the next two must stay in it.
TEST_F(Show, StartDrawsThreePatternsOfOneHalfAndShowsTheThird) {
    std::set<uint32_t> halves;
    for (uint32_t seed = 1; seed < 60; ++seed) {
        seed_random(seed * 9001, seed * 7, seed * 131);
        ASSERT_EQ(script(0x80502E0), kDone);
        const bool low = var(99) <= 2;
        // Both halves have to turn up among the seeds, or the mirrored positions below would be
        // checked on one side only.
        halves.insert(low);
        for (uint32_t n : {100u, 101u}) {
            ASSERT_LE(var(n), 5);
            EXPECT_EQ(var(n) <= 2, low) << seed;
        }
        // Words 0 and 1 of the shown record go to actors 15 and 16, words 2 to 4 to channels 4 to
        // 6 with the masks 1, 2 and 4.
        const uint8_t k = var(101);
        EXPECT_EQ(script_of(15), record_word(k, 0));
        EXPECT_EQ(script_of(16), record_word(k, 1));
        for (uint32_t j = 0; j < 3; ++j) {
            EXPECT_EQ(channel_script(4 + j), record_word(k, 2 + j));
            EXPECT_EQ(channel_mask(4 + j), 1u << j);
        }
        const int32_t g = low ? 1 : -1;
        EXPECT_EQ(word(19, actor::kX), int32_t(whole_position(g * 900)));
        EXPECT_EQ(word(23, actor::kX), int32_t(whole_position(g * 706)));
        EXPECT_EQ(flags_of(20) & 12, 12);
    }
    EXPECT_EQ(halves.size(), 2u);
}

TEST_F(Show, EveryRollOfEveryDrawStateFallsInItsBand) {
    // The bands of each draw state: the pattern for the rolls from `from` up to the next band.
    struct Band {
        uint32_t from;
        uint8_t pattern;
    };
    // Row 0 serves the first draw, rows 1 and 2 the second and third draw in the low half, rows 3
    // and 4 the same in the high half. Rolls 8, 5 and 4 give pattern 2 from row 0, pattern 0 from
    // row 1 and pattern 2 from row 2.
    const std::vector<Band> bands[5] = {
        {{0, 1}, {7, 2}, {9, 4}, {15, 5}},
        {{0, 1}, {2, 2}, {5, 0}, {6, 1}, {11, 2}, {14, 0}},
        {{0, 1}, {4, 2}, {14, 0}},
        {{0, 4}, {2, 5}, {5, 3}, {6, 4}, {11, 5}, {14, 3}},
        {{0, 4}, {4, 5}, {14, 3}},
    };
    // The last band that starts at or below the roll wins, so bands must be listed in rising
    // order. In state 0 a roll of 8 gives pattern 2 and a roll of 9 gives pattern 4.
    auto pattern_of = [&](uint32_t state, uint32_t r) {
        uint8_t pattern = 0;
        for (const Band& b : bands[state])
            if (r >= b.from) pattern = b.pattern;
        return pattern;
    };
    bool seen[5][16] = {};
    // Five states times sixteen rolls make 80 pairs. The search ends once each pair has come up,
    // and the seed limit only bounds it.
    uint32_t unseen = 80;
    for (uint32_t seed = 1; seed < 3000 && unseen > 0; ++seed) {
        const uint32_t a = seed * 7 + 1, b = seed * 13 + 5, c = seed * 29 + 3;
        // Seeding twice with the same numbers lets the test read the three rolls first and then
        // have the routine draw them again. This works only while the routine's first three draws
        // use the same range.
        seed_random(a, b, c);
        uint32_t rolls[3];
        for (uint32_t& r : rolls) r = random_in_range(*core, 0, 16);
        seed_random(a, b, c);
        ASSERT_EQ(script(0x80502E0), kDone);
        uint32_t state = 0;
        for (uint32_t stage = 0; stage < 3; ++stage) {
            const uint8_t expected = pattern_of(state, rolls[stage]);
            ASSERT_EQ(var(99 + stage), expected) << "seed " << seed << " stage " << stage << " state " << state
                                                 << " roll " << rolls[stage];
            if (!seen[state][rolls[stage]]) {
                seen[state][rolls[stage]] = true;
                --unseen;
            }
            // The pattern decides the half and the old state decides the row: 0 leads to 1 or 3,
            // then 1 to 2 and 3 to 4. The value computed after the third stage is not used.
            state = expected <= 2 ? (state == 1 ? 2 : 1) : (state == 3 ? 4 : 3);
        }
    }
    EXPECT_EQ(unseen, 0u);
}

// Variable 102 is the ready mark that an advance consumes, and variable 96 counts the stages.
TEST_F(Show, StagesAdvanceOnlyWhenReady) {
    seed_random(5, 6, 7);
    ASSERT_EQ(script(0x80502E0), kDone);
    // Three different patterns reveal which variable a stage reads: the first advance shows the
    // one in 100, the second the one in 101.
    set_var(99, 1);
    set_var(100, 2);
    set_var(101, 0);
    const auto before = snapshot();
    ASSERT_EQ(script(0x8050590), kDone);
    EXPECT_EQ(before, snapshot());
    set_var(102, 1);
    ASSERT_EQ(script(0x8050590), kDone);
    EXPECT_EQ(var(96), 1);
    EXPECT_EQ(var(102), 0);
    EXPECT_EQ(script_of(15), record_word(2, 0));
    EXPECT_EQ(channel_script(6), record_word(2, 4));
    EXPECT_EQ(channel_mask(6), 4);
    // Stage 2 brings the arrival from the right for patterns 0-2, with its two riders in the variant.
    write_flag(*core, 700, true);
    set_var(102, 1);
    ASSERT_EQ(script(0x8050590), kDone);
    EXPECT_EQ(script_of(15), record_word(0, 0));
    EXPECT_EQ(script_of(17), 0x088EA1AFu);
    EXPECT_EQ(word(17, actor::kX), int32_t(whole_position(272)));
    EXPECT_EQ(parent_of(27), 17);
    EXPECT_EQ(script_of(28), 0x088EA216u);
    // Later stages show the third pattern again without a new arrival.
    core->write32(rec(17) + actor::kScriptBase, 0x1234);
    set_var(101, 3);
    set_var(102, 1);
    ASSERT_EQ(script(0x8050590), kDone);
    EXPECT_EQ(var(96), 3);
    EXPECT_EQ(script_of(16), record_word(3, 1));
    EXPECT_EQ(script_of(17), 0x1234u);
}

// Starting from stage 1, one advance reaches stage 2, the one that brings the arrival. Patterns 2
// and 3 sit on either side of the boundary, and 272 and -32 both lie 32 px outside a width of 240.
TEST_F(Show, TheArrivalComesFromTheRightForPatternsUpTo2) {
    struct Case {
        uint8_t pattern;
        int32_t x;
        uint32_t script;
    } cases[] = {{2, 272, 0x088EA193}, {3, -32, 0x088EA1CA}, {5, -32, 0x088EA1CA}};
    for (const Case& c : cases) {
        set_var(101, c.pattern);
        set_var(96, 1);
        set_var(102, 1);
        ASSERT_EQ(script(0x8050590), kDone) << int(c.pattern);
        EXPECT_EQ(word(17, actor::kX), int32_t(whole_position(c.x))) << int(c.pattern);
        EXPECT_EQ(script_of(17), c.script) << int(c.pattern);
    }
}

// The rider of a car is actor 17 + 3 * car and hangs on the actor just before it, so car 4 has
// rider actor 29 on actor 28. Six different scripts in the set mean that no rider is seated twice.
TEST_F(Show, WheelSeatsEveryRiderOnceWithFixedCars) {
    for (uint8_t seat_five : {uint8_t(4), uint8_t(0)})
        for (uint32_t seed = 1; seed < 20; ++seed) {
            seed_random(seed * 3, seed * 5, seed * 11);
            set_var(147, seat_five);
            // A stale count makes the reset to 0 visible.
            set_hvar(227, 99);
            ASSERT_EQ(script(0x8050ABC), kDone);
            std::set<uint32_t> riders;
            for (uint32_t car = 0; car < 6; ++car) {
                const uint32_t e = 17 + 3 * car;
                riders.insert(script_of(e));
                EXPECT_EQ(parent_of(e), e - 1);
            }
            EXPECT_EQ(riders.size(), 6u);
            EXPECT_EQ(script_of(29), rider_script(4));
            if (seat_five == 4) {
                EXPECT_EQ(script_of(32), rider_script(5));
            }
            EXPECT_EQ(hvar(227), 0);
        }
    // A generator stuck at the low end never finds rider 1 a free car: the draws give out.
    seed_random(0, 0, 0);
    EXPECT_EQ(script(0x8050ABC), kFailed);
}

// Two routines share halfword 228: 0x8050A78 advances it and 0x80509A8 places the actor from it. A
// nonzero variable 464 holds both still.
TEST_F(Show, RideCounterSkipsFiveAndSixAndTheStepMovesOnEights) {
    place(12, 0, 0);
    set_var(464, 0);
    set_hvar(228, 0);
    // From 4 the new value would be 5, whose low three bits are 5, so 7 is stored; 12 goes to 15
    // the same way. Eight counts therefore pass in six calls.
    const uint16_t expected[] = {1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 15, 16};
    for (uint16_t e : expected) {
        ASSERT_EQ(actor_form(0x8050A78, 12, {1}), kDone);
        EXPECT_EQ(hvar(228), e);
    }
    // Only a new value with low bits 5 skips; one at 6 (set from outside) counts on.
    set_hvar(228, 5);
    ASSERT_EQ(actor_form(0x8050A78, 12, {1}), kDone);
    EXPECT_EQ(hvar(228), 6);
    set_hvar(228, 16);
    set_var(464, 1);
    ASSERT_EQ(actor_form(0x8050A78, 12, {1}), kDone);
    EXPECT_EQ(hvar(228), 16);
    // Paused, then a count with low bits 0: s = 2.
    ASSERT_EQ(actor_form(0x80509A8, 12, {1}), kDone);
    EXPECT_EQ(word(12, actor::kX), int32_t(whole_position(0)));
    set_var(464, 0);
    ASSERT_EQ(actor_form(0x80509A8, 12, {1}), kDone);
    // Count 16 is step 16 >> 3 = 2. X takes entry 66, which is -202, and the height takes entry 2,
    // which is -394.
    EXPECT_EQ(word(12, actor::kX), int32_t(whole_position(0)) + sine(2 + 64) * 1024);
    EXPECT_EQ(word(12, actor::kHeight), int32_t(whole_position(0)) + sine(2) * 1024);
    set_hvar(228, 17);
    ASSERT_EQ(actor_form(0x80509A8, 12, {1}), kDone);
    EXPECT_EQ(word(12, actor::kHeight), int32_t(whole_position(0)) + sine(2) * 1024);
    // The top of the ride names its seat; past step 174 it starts again.
    set_hvar(228, 128 * 8);
    ASSERT_EQ(actor_form(0x80509A8, 12, {1}), kDone);
    EXPECT_EQ(var(465), 2);
    EXPECT_EQ(channel_script(8), 0x088EA7BBu);
    set_hvar(228, 129 * 8);
    ASSERT_EQ(actor_form(0x80509A8, 12, {1}), kDone);
    EXPECT_EQ(var(465), 0);
    // 1400 >> 3 is step 175, past the last one, so the count falls back to 648, which is step 81,
    // and the actor is put at X 314.5 and Y 9.5 in 16.16 fixed point.
    set_hvar(228, 175 * 8);
    ASSERT_EQ(actor_form(0x80509A8, 12, {1}), kDone);
    EXPECT_EQ(hvar(228), 648);
    EXPECT_EQ(word(12, actor::kX), 0x13A8000);
    EXPECT_EQ(word(12, actor::kY), 0x98000);
}

TEST_F(Show, RideStepEdges) {
    // Moves on counts with low bits 0; the top seat at step 128, cleared at 129; restart past 174.
    struct Case {
        uint16_t count;
        bool moves;
        uint16_t count_after;
        uint8_t top_seat;  // 9: untouched
    } cases[] = {
        {3 * 8, true, 3 * 8, 9},        {3 * 8 + 4, false, 3 * 8 + 4, 9}, {174 * 8, true, 174 * 8, 9},
        {175 * 8, true, 648, 9},        {255 * 8, true, 648, 9},          {127 * 8, true, 127 * 8, 9},
        {128 * 8, true, 128 * 8, 2},    {129 * 8, true, 129 * 8, 0},      {130 * 8, true, 130 * 8, 9},
    };
    const int32_t kOrigin = int32_t(whole_position(0));
    set_var(464, 0);
    for (const Case& c : cases) {
        // Each row starts from the origin, so the expected position is a single offset from it.
        // The 9 in variable 465 is a value the routine does not write in these rows, which tells
        // untouched from cleared.
        place(12, 0, 0);
        set_var(465, 9);
        set_hvar(228, c.count);
        ASSERT_EQ(actor_form(0x80509A8, 12, {1}), kDone);
        EXPECT_EQ(hvar(228), c.count_after) << c.count;
        EXPECT_EQ(var(465), c.top_seat) << c.count;
        const uint32_t s = c.count >> 3;
        // No row begins at 648, so that count afterwards marks a restart, where fixed coordinates
        // replace the curve.
        if (c.count_after == 648) {
            EXPECT_EQ(word(12, actor::kX), 0x13A8000) << c.count;
            EXPECT_EQ(word(12, actor::kHeight), 0x8000) << c.count;
        } else if (c.moves) {
            EXPECT_EQ(word(12, actor::kX), kOrigin + sine(s + 64) * 1024) << c.count;
            EXPECT_EQ(word(12, actor::kHeight), kOrigin + sine(s) * 1024) << c.count;
        } else {
            EXPECT_EQ(word(12, actor::kX), kOrigin) << c.count;
        }
    }
}

// Halfword 227 is the wheel's count: 0x8050C08 adds one per call, and 0x8050B94 places a car from
// it and from the car number in its argument.
TEST_F(Show, WheelCarsSitFortyTwoStepsApart) {
    place(12, 0, 0);
    set_hvar(227, 15);
    ASSERT_EQ(actor_form(0x8050C08), kDone);
    EXPECT_EQ(hvar(227), 16);
    ASSERT_EQ(actor_form(0x8050B94, 12, {3}), kDone);
    // Count 16 gives step 2 and car 3 adds 3 * 42 = 126, so s is 128. Cars 0 to 5 start at 0 to
    // 210, which leaves 46 steps rather than 42 between the last car and the first.
    const uint32_t s = (2 + 126) & 255;
    EXPECT_EQ(word(12, actor::kX), int32_t(whole_position(0)) + sine(s + 64) * 256);
    EXPECT_EQ(word(12, actor::kHeight), int32_t(whole_position(0)) + sine(s) * 256);
    set_hvar(227, 17);
    ASSERT_EQ(actor_form(0x8050B94, 12, {3}), kDone);
    EXPECT_EQ(word(12, actor::kHeight), int32_t(whole_position(0)) + sine(s) * 256);
    // Counts with bit 3 set move too; low bits 4 do not.
    place(12, 0, 0);
    set_hvar(227, 24);
    ASSERT_EQ(actor_form(0x8050B94, 12, {0}), kDone);
    EXPECT_EQ(word(12, actor::kHeight), int32_t(whole_position(0)) + sine(3) * 256);
    set_hvar(227, 28);
    ASSERT_EQ(actor_form(0x8050B94, 12, {0}), kDone);
    EXPECT_EQ(word(12, actor::kHeight), int32_t(whole_position(0)) + sine(3) * 256);
    // The bell rings at step 0 only.
    for (uint32_t step : {255u, 1u}) {
        // This inverts the car's formula: for car 1 to stand at step 255 the count must be 213 *
        // 8, since 213 + 42 = 255. The silent steps run first, while the script of channel 8 is
        // still 0.
        set_hvar(227, uint16_t(((256 - 42 + step) & 255) * 8));
        ASSERT_EQ(actor_form(0x8050B94, 12, {1}), kDone);
        EXPECT_EQ(channel_script(8), 0u) << step;
    }
    set_hvar(227, uint16_t(((256 - 42) & 255) * 8));
    ASSERT_EQ(actor_form(0x8050B94, 12, {1}), kDone);
    EXPECT_EQ(channel_script(8), 0x088EAB9Eu);
}

// The level in variable 475 is one byte, so 250 + 6 wraps to 0 and 0 - 6 wraps to 250. A rise that
// lands on 0 still writes volume 0, whereas the fall from 6 to 0 leaves the track's volume alone.
// Only the rise from 0 starts the song.
TEST_F(Show, SongFadesStepBySixAndWrap) {
    // Song 55 with one track on the show's player: a start sets the tempo back to 150, and the
    // volume (four times the level, stored / 4) is set only while the level is above 0.
    put_song(55);
    give_player_a_track();
    struct Row {
        uint32_t routine;
        uint8_t before, after;
        int volume;  // -1: unchanged
        bool starts;
    } rows[] = {
        {0x804FAF0, 0, 6, 6, true},     {0x804FAF0, 6, 12, 12, false}, {0x804FAF0, 250, 0, 0, false},
        {0x804FB48, 6, 0, -1, false},   {0x804FB48, 0, 250, 250, false}, {0x804FB48, 12, 6, 6, false},
    };
    for (const Row& row : rows) {
        // Tempo 99 and volume 0x55 are put back for each row, as an earlier row may have changed
        // them; neither is a value that the rows expect to be written.
        core->write32(kFadePlayerState, 0);
        core->write16(kFadePlayerState + 28, 99);
        core->write8(kFadeTrack, 0x80);
        core->write8(kFadeTrack + 19, 0x55);
        set_var(475, row.before);
        ASSERT_EQ(actor_form(row.routine), kDone);
        EXPECT_EQ(var(475), row.after) << std::hex << row.routine << " " << int(row.before);
        EXPECT_EQ(core->read8(kFadeTrack + 19), row.volume < 0 ? 0x55 : row.volume)
            << std::hex << row.routine << " " << int(row.before);
        EXPECT_EQ(core->read16(kFadePlayerState + 28), row.starts ? 150 : 99)
            << std::hex << row.routine << " " << int(row.before);
    }
    write_flag(*core, 718, true);
    set_var(475, 30);
    ASSERT_EQ(actor_form(0x804FAF0), kDone);
    ASSERT_EQ(actor_form(0x804FB48), kDone);
    EXPECT_EQ(var(475), 30);
}

// The caller is actor 12, but the one that falls is actor 22.
TEST_F(Show, FallFollowsTheCurveAndEndsItsCaller) {
    set_hvar(87, 4);
    ASSERT_EQ(actor_form(0x8050D40, 12), kDone);
    EXPECT_EQ(hvar(87), 3);
    // The position comes from the count before it is lowered: 4 * 20000, not 3 * 20000.
    EXPECT_EQ(word(22, actor::kX), 4 * 20000 + 0xA38000);
    EXPECT_EQ(word(22, actor::kY), sine(8) * 1024 + 0x8B8000 + 2);
    EXPECT_EQ(active_of(12), 1);
    set_hvar(87, 1);  // the last count before the end
    ASSERT_EQ(actor_form(0x8050D40, 12), kDone);
    EXPECT_EQ(hvar(87), 0);
    EXPECT_EQ(active_of(12), 1);
    // The end comes on the call that finds the count already at 0, one call after it got there.
    // The count wraps to 0xFFFF, actor 22 gets its next script and the caller is switched off.
    ASSERT_EQ(actor_form(0x8050D40, 12), kDone);
    EXPECT_EQ(hvar(87), 0xFFFF);
    EXPECT_EQ(script_of(22), 0x088E5291u);
    EXPECT_EQ(active_of(12), 0);
}

// The test for being out of sight adds Y and height: -16 px and -8 px make -24 px, which is just
// far enough.
TEST_F(Show, ClearAwayWaitsForAllTenActors) {
    for (uint32_t i = 22; i <= 31; ++i) {
        set_word(i, actor::kY, -0x100000);
        set_word(i, actor::kHeight, -0x80000);
    }
    write_flag(*core, 692, true);
    // One actor 1/65536 px short of the limit holds back the clearing of all ten, and flag 692
    // stays set for another try.
    set_word(25, actor::kHeight, -0x7FFFF);
    ASSERT_EQ(script(0x8050C24), kDone);
    EXPECT_TRUE(flag(692));
    EXPECT_EQ(active_of(22), 1);
    set_word(25, actor::kHeight, -0x80000);
    ASSERT_EQ(script(0x8050C24), kDone);
    EXPECT_FALSE(flag(692));
    for (uint32_t i = 22; i <= 31; ++i) EXPECT_EQ(active_of(i), 0);
    EXPECT_EQ(active_of(32), 1);
}

TEST_F(Show, ClearAwayLooksAtActors22To31Only) {
    // One actor still in sight (-24 px + 1/65536); 0 = none.
    struct Case {
        uint32_t in_sight;
        bool cleared;
    } cases[] = {{0, true}, {22, false}, {31, false}, {21, true}, {32, true}};
    for (const Case& c : cases) {
        // Actors 21 and 32 are the neighbours of the range: they must neither delay the clearing
        // nor be hidden by it. Setting each actor active again undoes what the previous row hid.
        for (uint32_t i = 21; i <= 32; ++i) {
            core->write8(rec(i) + actor::kActive, 1);
            set_word(i, actor::kY, -0x180000);
            set_word(i, actor::kHeight, 0);
        }
        if (c.in_sight != 0) set_word(c.in_sight, actor::kY, -0x17FFFF);
        write_flag(*core, 692, true);
        ASSERT_EQ(script(0x8050C24), kDone);
        EXPECT_EQ(flag(692), !c.cleared) << c.in_sight;
        for (uint32_t i = 21; i <= 32; ++i) {
            const bool hidden = c.cleared && i >= 22 && i <= 31;
            EXPECT_EQ(active_of(i), hidden ? 0 : 1) << c.in_sight << " actor " << i;
        }
    }
}

}  // namespace
}  // namespace pn
