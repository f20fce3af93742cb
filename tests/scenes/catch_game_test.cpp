/*
 * Checks a catching minigame by running its routines one call at a time on simulated guest memory
 * and comparing the records, actors, variables and screen digits they leave behind. A test writes
 * a starting state, calls script() with a routine's address, and reads the result back. The
 * routines share state through memory: dropper records feed item records, caught items change the
 * score, clock and bonus counters, and those counters decide what a rearmed dropper carries next.
 * Since a routine advances its timers by one step per call, tests write a timer of 1 to reach the
 * next phase at once. Random choices are steered through a fixed seed and the thresholds a test
 * puts in memory.
 */
#include <gtest/gtest.h>

#include "engine/scene_loading.h"
#include "scenes/catch_game.h"
#include "scenes/scene_804b_fixture.h"
#include "services/heap.h"
#include "services/keypad.h"
#include "services/text_printer.h"

namespace pn {
namespace {

// Slots and actors run in parallel: dropper d is actor 23 + d for slots 0 to 2, and item i is
// actor 26 + i for slots 0 to 9. A test that sets up an item or dropper by hand has to fill both
// the 8-byte record and the matching actor.
class CatchGame : public test::Scene804b {
protected:
    static constexpr uint32_t kCatcher = 10;

    void SetUp() override {
        Scene804b::SetUp();
        // A fixed seed makes the rolls repeatable; the expected types, drifts and speeds below
        // depend on it.
        seed_random(0, 0, 0);
    }
    // Bytes used here: 0 in use, 1 item type, 2 drift, 3 level, 4 phase, and a 16-bit timer at 6.
    uint32_t dropper(uint32_t d) { return kDropperRecords + 8 * d; }
    // Bytes used here: 0 in use, 1 type, 2 drift, and at 4 the countdown to the next drift roll.
    uint32_t item(uint32_t i) { return kCatchItemRecords + 8 * i; }
    // A shown digit is a base value plus the digit, so 0x7145 + 5 reads as 5. The best score uses
    // the base 0x8145 instead.
    uint16_t digit(uint32_t address) { return core->read16(address); }
    // An item in slot i overlapping the catcher at (100, 120).
    void item_on_catcher(uint32_t i, uint8_t type) {
        // The item ends up 20 right of and 20 above the catcher, well inside the catch box.
        place(kCatcher, 100, 120);
        place(26 + i, 120, 100);
        // A countdown of 5 merely drops to 4 in the next call, so no drift roll disturbs the item
        // while the catch is tested.
        test::GuestWriter(*core).put8(item(i), 1).put8(item(i) + 1, type).put8(item(i) + 2, 0).put8(item(i) + 4, 5);
    }
};

TEST_F(CatchGame, SetUpArmsTheFirstDropper) {
    // The script table is indexed by type with 4-byte entries, and the rolls below give type 3,
    // hence entry 3.
    rom.put32(0x8630DB4 + 4 * 3, 0x08123450);
    // The score and flag 672 start out dirty to prove that the start routine resets them.
    set_hvar(225, 500);
    write_flag(*core, 672, true);
    ASSERT_EQ(script(0x804BA24), kDone);
    EXPECT_EQ(hvar(225), 0);
    EXPECT_EQ(var(419), 1);
    EXPECT_EQ(var(420), 2);
    EXPECT_FALSE(flag(672));
    // Zero thresholds: every three-way roll gives 3, the drift roll 3.
    EXPECT_EQ(core->read8(dropper(0)), 3);
    EXPECT_EQ(core->read8(dropper(0) + 1), 3);
    EXPECT_EQ(core->read8(dropper(0) + 2), 3);
    EXPECT_EQ(core->read16(dropper(0) + 6), 24);
    EXPECT_EQ(script_of(23), 0x08123450u);
    EXPECT_EQ(word(23, actor::kX), int32_t(whole_position(64)));
    EXPECT_EQ(word(23, actor::kY), int32_t(whole_position(-24)));
    EXPECT_EQ(word(23, actor::kVelocityY), 0x10000);
    // Droppers 1 and 2 stay unused at the start; the clock routine brings them in later.
    EXPECT_EQ(core->read8(dropper(1)), 0);
}

TEST_F(CatchGame, ClockTimesTheGameAndRaisesTheLevel) {
    // Each threshold from both sides: the frame it is reached and the one before.
    struct Row {
        // The count before the call. The level changes one frame later than the other thresholds:
        // 1799 becomes 1800 and starts the third dropper while the level is still 0, and the level
        // is 1 from a count of 1800 before the call.
        uint16_t before;
        uint8_t level;
        bool time_up, dropper1, dropper2;
    } rows[] = {
        {0, 0, false, false, false},     {78, 0, false, false, false},   {79, 0, false, true, false},
        {1798, 0, false, true, false},   {1799, 0, false, true, true},   {1800, 1, false, true, true},
        {2999, 1, false, true, true},    {3000, 2, false, true, true},   {3598, 2, false, true, true},
        {3599, 2, true, true, true},
    };
    for (const Row& row : rows) {
        // The flags are cleared for each row, yet rows well past a threshold, such as 1798 for
        // flag 672, still expect them set. The routine therefore has to test for at or past the
        // threshold, not for the exact frame.
        write_flag(*core, 253, false);
        write_flag(*core, 672, false);
        write_flag(*core, 673, false);
        set_hvar(224, row.before);
        ASSERT_EQ(script(0x804BC70), kDone);
        EXPECT_EQ(hvar(224), row.before + 1);
        EXPECT_EQ(var(416), row.level) << row.before;
        EXPECT_EQ(flag(253), row.time_up) << row.before;
        EXPECT_EQ(flag(672), row.dropper1) << row.before;
        EXPECT_EQ(flag(673), row.dropper2) << row.before;
    }
    // 3600: the clock shows 0:00.
    EXPECT_EQ(digit(0x2001552), 0x7145);
    EXPECT_EQ(digit(0x200155E), 0x7145);
    EXPECT_EQ(digit(0x2001564), 0x7145);
    // The second dropper starts after frame 79, the third after 1799.
    write_flag(*core, 672, false);
    write_flag(*core, 673, false);
    set_hvar(224, 79);
    ASSERT_EQ(script(0x804BC70), kDone);
    EXPECT_TRUE(flag(672));
    EXPECT_FALSE(flag(673));
    EXPECT_EQ(core->read16(dropper(1) + 6), 24);
    // The count becomes 60, one second at 60 frames, so 3540 of 3600 frames remain and the clock
    // shows 59 seconds.
    set_hvar(224, 59);
    ASSERT_EQ(script(0x804BC70), kDone);
    EXPECT_EQ(digit(0x200155E), 0x7145 + 5);
    EXPECT_EQ(digit(0x2001564), 0x7145 + 9);
}

TEST_F(CatchGame, CatcherWalksBetweenItsLimits) {
    struct Row {
        uint16_t direction;
        // Positions are 16.16 fixed point, so 0x298000 is 41.5 pixels. The limit is tested before
        // the one-pixel step: at 0x280001, just right of 40, the catcher still moves and ends at
        // 0x270001, slightly past the limit, while at exactly 40 it stays. The right limit of 176
        // works the same way.
        int32_t x_before, x_after;
        uint8_t facing_after;
    } rows[] = {
        {1, 0x298000, 0x288000, 1}, {1, 0x280001, 0x270001, 1}, {1, 0x280000, 0x280000, 1},
        {2, 0xAF8000, 0xB08000, 2}, {2, 0xAFFFFF, 0xB0FFFF, 2}, {2, 0xB00000, 0xB00000, 2},
        {0, 0x500000, 0x500000, 0},
    };
    // The start routine leaves 1 in variable 419; it is written by hand because that routine is
    // not run here.
    set_var(419, 1);
    for (const Row& row : rows) {
        // Variable 417 is the catcher's state, and a walk needs 0: in state 1 a direction moves
        // nothing, as the end of this test shows.
        set_var(417, 0);
        set_var(418, 0);
        set_word(kCatcher, actor::kX, row.x_before);
        core->write16(kResultWord, row.direction);
        ASSERT_EQ(script(0x804B860), kDone);
        EXPECT_EQ(word(kCatcher, actor::kX), row.x_after) << row.direction << " " << std::hex << row.x_before;
        // The facing follows the direction even when a limit stops the step.
        EXPECT_EQ(var(418), row.facing_after);
    }
    // Stopping after walking left turns companion 13 to its left standing script.
    set_var(418, 1);
    core->write16(kResultWord, 0);
    ASSERT_EQ(script(0x804B860), kDone);
    EXPECT_EQ(script_of(13), 0x088B40C3u);
    EXPECT_EQ(script_of(20), 0x088E86BDu);
    // A direction while catching turns state 1 into 2 and moves nothing.
    set_var(417, 1);
    set_word(kCatcher, actor::kX, 0x500000);
    core->write16(kResultWord, 1);
    ASSERT_EQ(script(0x804B860), kDone);
    EXPECT_EQ(var(417), 2);
    EXPECT_EQ(script_of(13), 0x088B847Eu);
    EXPECT_EQ(word(kCatcher, actor::kX), 0x500000);
}

TEST_F(CatchGame, NewlyPressedAStartsTheCatch) {
    set_var(417, 0);
    core->write16(kResultWord, 0);
    core->write16(0x3001F64, 0x3FF);
    // Bit 0 is the A button in the GBA key layout.
    core->write16(kKeysPressed, 1);
    ASSERT_EQ(script(0x804B860), kDone);
    EXPECT_EQ(script_of(kCatcher), 0x088A4DDAu);
    EXPECT_EQ(script_of(11), 0x088E85F4u);
    // Actor 11 is attached to the catcher when the catch starts, so its parent is checked along
    // with its script.
    EXPECT_EQ(parent_of(11), kCatcher);
    EXPECT_EQ(script_of(13), 0x088B8324u);
}

TEST_F(CatchGame, CatchesScoreOnlyWhileCatching) {
    item_on_catcher(0, 1);
    set_var(417, 0);
    // The item overlaps the catcher, but state 0 means no catch is under way, so the record must
    // stay in use.
    ASSERT_EQ(script(0x804C520), kDone);
    EXPECT_EQ(core->read8(item(0)), 1);  // not caught
    set_var(417, 1);
    set_hvar(225, 0);
    // A streak of 3 is set up so that the reset by a type 1 catch can be seen.
    set_var(481, 3);
    // Entry 1 of a table indexed by item type; actor 9 gets this script on a catch.
    rom.put32(0x8630DD4 + 4, 0x08222220);
    ASSERT_EQ(script(0x804C520), kDone);
    EXPECT_EQ(core->read8(item(0)), 0);
    EXPECT_EQ(hvar(225), 50);
    EXPECT_EQ(var(481), 0);
    EXPECT_EQ(active_of(26), 0);
    // A catch moves the state from 1 to 3, which is why the second half has to set the state
    // again.
    EXPECT_EQ(var(417), 3);
    EXPECT_EQ(script_of(9), 0x08222220u);
    EXPECT_EQ(parent_of(9), kCatcher);
    EXPECT_EQ(script_of(11), 0x088E865Cu);
    // Score digits lie 6 bytes apart from thousands at offset 6 to ones at 24, so offset 18 holds
    // the tens: 50 shows a 5 there.
    EXPECT_EQ(digit(0x2001566 + 18), 0x7145 + 5);
    // Type 3 grows the bonus counter by two and the streak by one.
    item_on_catcher(1, 3);
    // State 2, a catch during which a direction was pressed, also catches.
    set_var(417, 2);
    set_var(480, 0);
    ASSERT_EQ(script(0x804C520), kDone);
    // Type 3 is worth 10 points, on top of the 50 from the first catch.
    EXPECT_EQ(hvar(225), 60);
    EXPECT_EQ(var(480), 2);
    EXPECT_EQ(var(481), 1);
}

TEST_F(CatchGame, TheCatchBoxLiesRightOfAndAboveTheCatcher) {
    struct Case {
        // Catcher position, then item position. The rows pin the box to item x from cx + 11 to cx
        // + 37 and item y from cy - 53 to cy - 11, ends included. With the catcher at (100, 120)
        // that is 111 to 137 and 67 to 109.
        int32_t cx, cy, ix, iy;
        bool caught;
    } cases[] = {
        {100, 120, 111, 80, true},  {100, 120, 110, 80, false}, {100, 120, 137, 80, true},
        {100, 120, 138, 80, false}, {100, 120, 120, 67, true},  {100, 120, 120, 66, false},
        {100, 120, 120, 109, true}, {100, 120, 120, 110, false},
        // Sums wrap in 8 bits: a box that crosses 256 catches nothing.
        {100, 40, 120, 10, false},  {220, 120, 240, 80, false},
    };
    for (const Case& c : cases) {
        // Running SetUp again reseeds the generator and rebuilds the fixture's state, so a catch
        // in one case cannot affect the next.
        SetUp();
        place(kCatcher, c.cx, c.cy);
        place(26, c.ix, c.iy);
        test::GuestWriter(*core).put8(item(0), 1).put8(item(0) + 1, 3).put8(item(0) + 4, 5);
        set_var(417, 1);
        ASSERT_EQ(script(0x804C520), kDone);
        EXPECT_EQ(core->read8(item(0)) == 0, c.caught) << c.cx << "," << c.cy << " item " << c.ix << "," << c.iy;
    }
}

TEST_F(CatchGame, ADriftRollSetsTheSwayAndItsSlowingAgainstIt) {
    struct Case {
        // The thresholds are tried in order and the first one accepted gives the drift; if all
        // three refuse, the drift is 3. Here 8 accepts and 0 refuses, so {0, 0, 8} gives drift 2.
        uint8_t thresholds[3];
        uint8_t fall_threshold;
        uint8_t drift;
        // Drift bit 1 picks the direction and bit 0 the speed: 0 and 1 go right at 1 and 2 pixels
        // a frame, 2 and 3 go left. The sideways acceleration is the speed divided by 32 with its
        // sign reversed, for example 0x20000 gives -0x1000.
        int32_t vx, ax, vy, ay;
        uint32_t script;
    } cases[] = {
        {{8, 8, 8}, 8, 0, 0x10000, -0x800, 0x10000, -2 * 7 * 256, 0x08500004},
        {{0, 8, 8}, 8, 1, 0x20000, -0x1000, 0x10000, -2 * 7 * 256, 0x08500004},
        {{0, 0, 8}, 0, 2, -0x10000, 0x800, 0x20000, -2 * 17 * 256, 0x08500000},
        {{0, 0, 0}, 0, 3, -0x20000, 0x1000, 0x20000, -2 * 17 * 256, 0x08500000},
    };
    for (const Case& c : cases) {
        // Has to come before the table writes and reseeds the generator, so each case draws the
        // same numbers.
        SetUp();
        rom.put32(0x8630DE0 + 8 * 1, 0x08500000).put32(0x8630DE0 + 8 * 1 + 4, 0x08500004);
        for (uint32_t k = 0; k < 3; ++k) rom.put8(0x8630E11 + k, c.thresholds[k]);
        rom.put8(0x8630E1D, c.fall_threshold);
        attach_rom();
        place(26, 100, 50);
        // A countdown of 1 runs out in this call, which triggers the roll and restarts the
        // countdown at 16.
        test::GuestWriter(*core).put8(item(0), 1).put8(item(0) + 1, 1).put8(item(0) + 2, 0).put8(item(0) + 4, 1);
        set_var(417, 0);
        set_var(420, 2);
        ASSERT_EQ(script(0x804C520), kDone);
        EXPECT_EQ(core->read8(item(0) + 2), c.drift);
        EXPECT_EQ(core->read8(item(0) + 4), 16);
        EXPECT_EQ(word(26, actor::kVelocityX), c.vx) << int(c.drift);
        EXPECT_EQ(word(26, actor::kAccelerationX), c.ax) << int(c.drift);
        EXPECT_EQ(word(26, actor::kVelocityY), c.vy) << int(c.drift);
        EXPECT_EQ(word(26, actor::kAccelerationY), c.ay) << int(c.drift);
        EXPECT_EQ(script_of(26), c.script) << int(c.drift);
    }
}

TEST_F(CatchGame, TimeBonusTakesSixHundredFrames) {
    item_on_catcher(2, 4);
    set_var(417, 1);
    set_hvar(224, 2000);
    set_word(28, actor::kVelocityY, 0x20000);
    ASSERT_EQ(script(0x804C520), kDone);
    // Catching type 4 turns the count back by 600, ten seconds. At 1400, 2200 frames remain, which
    // is 36 whole seconds, so the clock shows 0:36.
    EXPECT_EQ(hvar(224), 1400);
    EXPECT_EQ(script_of(28), 0x088E85CAu);
    EXPECT_EQ(word(28, actor::kVelocityY), 0);
    EXPECT_EQ(digit(0x2001552), 0x7145);
    EXPECT_EQ(digit(0x200155E), 0x7145 + 3);
    EXPECT_EQ(digit(0x2001564), 0x7145 + 6);
}

TEST_F(CatchGame, ItemsBounceOffTheSidesAndFallOut) {
    // Drift 2 is a leftward drift, and the item stands left of the wall at 48, so it has to turn:
    // the velocity changes sign and the drift becomes 0.
    test::GuestWriter(*core).put8(item(0), 1).put8(item(0) + 1, 1).put8(item(0) + 2, 2).put8(item(0) + 4, 5);
    place(26, 40, 50);
    set_word(26, actor::kVelocityX, -0x8000);
    set_var(417, 0);
    ASSERT_EQ(script(0x804C520), kDone);
    EXPECT_EQ(word(26, actor::kVelocityX), 0x8000);
    EXPECT_EQ(core->read8(item(0) + 2), 0);
    EXPECT_EQ(core->read8(item(0) + 4), 4);
    place(26, 100, 161);
    ASSERT_EQ(script(0x804C520), kDone);
    EXPECT_EQ(core->read8(item(0)), 0);
    EXPECT_EQ(active_of(26), 0);
}

TEST_F(CatchGame, ItemWallsAndTheFallOutLineHoldTheirEdges) {
    struct Case {
        // Walls are at 48 and 208 and the fall-out line at y 160, and an item must be strictly
        // past them: 0x2FFFFF turns, 0x300000 does not. Only an item drifting toward the wall it
        // has passed turns, so drift 1 beyond the left wall keeps going.
        int32_t x, y;
        uint8_t drift;
        bool turns, falls_out;
    } cases[] = {
        {0x2FFFFF, 0x500000, 2, true, false},  {0x2FFFFF, 0x500000, 3, true, false},
        {0x300000, 0x500000, 2, false, false}, {0x2FFFFF, 0x500000, 1, false, false},
        {0xD00001, 0x500000, 0, true, false},  {0xD00001, 0x500000, 1, true, false},
        {0xD00000, 0x500000, 1, false, false}, {0xD00001, 0x500000, 2, false, false},
        {0x800000, 0xA00000, 0, false, false}, {0x800000, 0xA00001, 0, false, true},
    };
    set_var(417, 0);
    for (const Case& c : cases) {
        test::GuestWriter(*core).put8(item(0), 1).put8(item(0) + 1, 1).put8(item(0) + 2, c.drift).put8(item(0) + 4, 5);
        // Written for every case because falling out clears the actor's active byte.
        core->write8(rec(26) + actor::kActive, 1);
        set_word(26, actor::kX, c.x);
        set_word(26, actor::kY, c.y);
        // The velocity is positive even in the leftward cases, so this also shows that the drift
        // byte, not the sign of the velocity, decides whether an item turns.
        set_word(26, actor::kVelocityX, 0x8000);
        ASSERT_EQ(script(0x804C520), kDone);
        const std::string what = std::to_string(c.x) + "," + std::to_string(c.y) + " drift " + std::to_string(c.drift);
        EXPECT_EQ(word(26, actor::kVelocityX), c.turns ? -0x8000 : 0x8000) << what;
        // Flipping bit 1 reverses the direction and keeps the speed: drift 3 becomes 1, and 0
        // becomes 2.
        EXPECT_EQ(core->read8(item(0) + 2), c.turns ? c.drift ^ 2 : c.drift) << what;
        EXPECT_EQ(core->read8(item(0)), c.falls_out ? 0 : 1) << what;
        EXPECT_EQ(active_of(26), c.falls_out ? 0 : 1) << what;
    }
}

// The turn negates a guest word: the most negative one wraps to itself (the
// sanitizer build stops on a signed overflow).
TEST_F(CatchGame, TurningTheMostNegativeVelocityKeepsIt) {
    test::GuestWriter(*core).put8(item(0), 1).put8(item(0) + 1, 1).put8(item(0) + 2, 2).put8(item(0) + 4, 5);
    place(26, 40, 50);
    set_word(26, actor::kVelocityX, INT32_MIN);
    set_var(417, 0);
    ASSERT_EQ(script(0x804C520), kDone);
    EXPECT_EQ(word(26, actor::kVelocityX), INT32_MIN);
    // The dropper has its own turn, so it gets the same check. Phase 1 is the wandering phase, and
    // a timer of 5 keeps it there for this call.
    test::GuestWriter(*core).put8(dropper(0), 1).put8(dropper(0) + 4, 1).put16(dropper(0) + 6, 5);
    place(23, 63, 24);
    set_word(23, actor::kVelocityX, INT32_MIN);
    ASSERT_EQ(script(0x804C288), kDone);
    EXPECT_EQ(word(23, actor::kVelocityX), INT32_MIN);
}

TEST_F(CatchGame, DropperGoesThroughItsPhases) {
    // The dropper's release script for type 1, from a table indexed by type.
    rom.put32(0x8630DC4 + 4, 0x08333330);
    test::GuestWriter(*core)
        .put8(dropper(0), 1)
        .put8(dropper(0) + 1, 1)
        .put8(dropper(0) + 3, 1)
        .put8(dropper(0) + 4, 0)
        .put16(dropper(0) + 6, 1)
        .put8(0x200159A + 2, 8)
        .put8(0x200159A + 3, 8);
    set_var(420, 2);
    place(23, 100, 24);
    ASSERT_EQ(script(0x804C288), kDone);
    EXPECT_EQ(core->read8(dropper(0) + 4), 1);
    EXPECT_EQ(core->read16(dropper(0) + 6), 45);
    EXPECT_EQ(word(23, actor::kVelocityX), 0x10000);
    // At 63.5 px the wander turns back.
    place(23, 63, 24);
    ASSERT_EQ(script(0x804C288), kDone);
    EXPECT_EQ(word(23, actor::kVelocityX), -0x10000);
    // The timer is cut short to end the wandering; phase 2 holds the dropper still for the
    // release.
    core->write16(dropper(0) + 6, 1);
    ASSERT_EQ(script(0x804C288), kDone);
    EXPECT_EQ(core->read8(dropper(0) + 4), 2);
    EXPECT_EQ(word(23, actor::kVelocityX), 0);
    // Release at 20: the first free item slot gets the dropper's item.
    core->write8(item(0), 1);
    // The call lowers 21 to 20, the count at which the item is let go.
    core->write16(dropper(0) + 6, 21);
    ASSERT_EQ(script(0x804C288), kDone);
    EXPECT_EQ(script_of(23), 0x08333330u);
    EXPECT_EQ(core->read8(item(1)), 1);
    EXPECT_EQ(core->read8(item(1) + 1), 1);
    EXPECT_EQ(core->read8(item(1) + 4), 16);
    EXPECT_EQ(word(27, actor::kX), int32_t(whole_position(63)));
    // The item starts 16 pixels below the dropper, which stands at 24, and at the same x.
    EXPECT_EQ(word(27, actor::kY), int32_t(whole_position(40)));
    EXPECT_EQ(word(27, actor::kVelocityY), 2 << 16);
    core->write16(dropper(0) + 6, 1);
    ASSERT_EQ(script(0x804C288), kDone);
    EXPECT_EQ(core->read8(dropper(0) + 4), 3);
    // Phase 3 takes the dropper away through its height; when its timer ends, phase 4 leaves the
    // actor inactive until it is rearmed.
    EXPECT_EQ(word(23, actor::kVelocityHeight), -0x10000);
    core->write16(dropper(0) + 6, 1);
    ASSERT_EQ(script(0x804C288), kDone);
    EXPECT_EQ(core->read8(dropper(0) + 4), 4);
    EXPECT_EQ(active_of(23), 0);
    // Rearmed: a long type-3 streak brings a time bonus once the level is not 0.
    set_var(416, 1);
    // Five is the shortest streak that brings the bonus. Rearming uses the streak up, so it is 0
    // afterwards.
    set_var(481, 5);
    core->write16(dropper(0) + 6, 1);
    ASSERT_EQ(script(0x804C288), kDone);
    EXPECT_EQ(core->read8(dropper(0) + 4), 0);
    EXPECT_EQ(core->read8(dropper(0) + 1), 4);
    EXPECT_EQ(var(481), 0);
    EXPECT_EQ(active_of(23), 1);
}

TEST_F(CatchGame, BonusNeedsALevelAboveZero) {
    // Zero type thresholds: without the bonus every roll gives type 3.
    struct Case {
        // The bonus needs a level above 0 and either a counter of at least 20 or a streak of at
        // least 5. The row {1, 19, 4} sits just below both limits and gets none.
        uint8_t level, bonus_counter, streak;
        bool bonus;
    } cases[] = {
        {0, 20, 0, false}, {0, 0, 5, false}, {1, 19, 4, false}, {1, 20, 0, true},
        {1, 0, 5, true},   {2, 20, 5, true},
    };
    for (const Case& c : cases) {
        set_var(416, c.level);
        set_var(480, c.bonus_counter);
        set_var(481, c.streak);
        ASSERT_TRUE(arm_dropper(*core, 2));
        const std::string what = std::to_string(c.level) + "/" + std::to_string(c.bonus_counter) + "/" +
                                 std::to_string(c.streak);
        EXPECT_EQ(core->read8(dropper(2) + 1), c.bonus ? 4 : 3) << what;
        // Granting the bonus clears both counters, even if just one reached its limit; a refusal
        // leaves both as they were.
        EXPECT_EQ(var(480), c.bonus ? 0 : c.bonus_counter) << what;
        EXPECT_EQ(var(481), c.bonus ? 0 : c.streak) << what;
    }
}

TEST_F(CatchGame, DroppersTurnAtTheirWanderLimits) {
    struct Case {
        // The limits are 64 and 200 pixels and include their ends, unlike the item walls: exactly
        // 0x400000 turns, 0x400001 does not.
        int32_t x;
        bool turns;
    } cases[] = {{0x400000, true}, {0x400001, false}, {0xC7FFFF, false}, {0xC80000, true}};
    for (const Case& c : cases) {
        test::GuestWriter(*core).put8(dropper(0), 1).put8(dropper(0) + 4, 1).put16(dropper(0) + 6, 5);
        set_word(23, actor::kX, c.x);
        set_word(23, actor::kVelocityX, 0x10000);
        ASSERT_EQ(script(0x804C288), kDone);
        // Turning simply negates the velocity, so a dropper moving right at the left limit is sent
        // left.
        EXPECT_EQ(word(23, actor::kVelocityX), c.turns ? -0x10000 : 0x10000) << std::hex << c.x;
    }
}

TEST_F(CatchGame, AnEnteringDropperChoosesItsWaitAndSpeed) {
    // Every draw is 0: a threshold of 0 refuses a band, 1 takes it.
    struct Case {
        // The two thresholds are tried in order: accepting the first gives 1 pixel a frame, the
        // second 1.5, and neither gives 2. The wait does not follow the band alone: the first band
        // waits 40 frames at level 0, but 45 at level 1 in the phase test above.
        uint8_t level, type, first, second;
        uint16_t wait;
        int32_t speed;
    } cases[] = {
        {0, 1, 1, 1, 40, 0x10000}, {1, 1, 0, 1, 45, 0x18000}, {2, 1, 0, 0, 30, 0x20000},
        {1, 4, 0, 0, 30, 0x20000},
    };
    for (const Case& c : cases) {
        test::GuestWriter(*core)
            .put8(dropper(0), 1)
            .put8(dropper(0) + 1, c.type)
            .put8(dropper(0) + 3, c.level)
            .put8(dropper(0) + 4, 0)
            .put16(dropper(0) + 6, 1)
            .put8(0x200159A + 2 * c.level, c.first)
            .put8(0x200159A + 2 * c.level + 1, c.second);
        ASSERT_EQ(script(0x804C288), kDone);
        EXPECT_EQ(core->read8(dropper(0) + 4), 1);
        EXPECT_EQ(core->read16(dropper(0) + 6), c.wait) << int(c.level) << "/" << int(c.type);
        EXPECT_EQ(word(23, actor::kVelocityX), c.speed) << int(c.level) << "/" << int(c.type);
    }
}

TEST_F(CatchGame, EndOfTheGameKeepsTheBestScoreFrom860) {
    struct Row {
        // A score becomes the best if it is at least 860 and strictly above the old best: 859
        // fails against 0, and 900 does not beat 900.
        uint16_t best, score, best_after;
        bool new_best;
    } rows[] = {{0, 859, 0, false},     {0, 860, 860, true},      {900, 880, 900, false},
                {900, 900, 900, false}, {900, 901, 901, true}};
    for (const Row& row : rows) {
        set_hvar(66, row.best);
        set_hvar(225, row.score);
        ASSERT_EQ(script(0x804BB44), kDone);
        EXPECT_EQ(hvar(66), row.best_after) << row.score;
        // No row clears flag 675 itself, and the row after the new best of 860 expects it false,
        // so the routine has to clear it as well as set it.
        EXPECT_EQ(flag(675), row.new_best) << row.score;
    }
    EXPECT_EQ(script_of(kCatcher), 0x088AC0C6u);
    // The hidden range is 23-35: its ends go, the actor past it stays.
    for (uint32_t a : {23u, 35u, 36u}) core->write8(rec(a) + actor::kActive, 1);
    ASSERT_EQ(script(0x804BB44), kDone);
    EXPECT_EQ(active_of(23), 0);
    EXPECT_EQ(active_of(35), 0);
    EXPECT_EQ(active_of(36), 1);
    EXPECT_EQ(word(20, actor::kHeight), int32_t(whole_position(137)));
}

TEST_F(CatchGame, StopHaltsTheDroppersAndItemsOnly) {
    for (uint32_t a = 22; a <= 36; ++a)
        for (uint32_t f : {actor::kVelocityX, actor::kVelocityY, actor::kAccelerationX, actor::kAccelerationY})
            set_word(a, f, 0x1234);
    ASSERT_EQ(script(0x804BAE8), kDone);
    for (uint32_t a = 22; a <= 36; ++a) {
        // Droppers lose just their velocity and keep their acceleration, while items lose both.
        // Actors 22 and 36 border the two ranges and must stay untouched.
        const bool dropper = a >= 23 && a <= 25, item = a >= 26 && a <= 35;
        EXPECT_EQ(word(a, actor::kVelocityX), dropper || item ? 0 : 0x1234) << a;
        EXPECT_EQ(word(a, actor::kVelocityY), dropper || item ? 0 : 0x1234) << a;
        EXPECT_EQ(word(a, actor::kAccelerationX), item ? 0 : 0x1234) << a;
        EXPECT_EQ(word(a, actor::kAccelerationY), item ? 0 : 0x1234) << a;
    }
}

TEST_F(CatchGame, DigitsShowTheBestOr860AndAnUnboundedThousands) {
    // With no best score stored, the display falls back to 860, so the digits read 0, 8, 6, 0.
    set_hvar(66, 0);
    ASSERT_EQ(script(0x804C9B0), kDone);
    EXPECT_EQ(digit(0x2001580 + 6), 0x8145);
    EXPECT_EQ(digit(0x2001580 + 12), 0x8145 + 8);
    EXPECT_EQ(digit(0x2001580 + 18), 0x8145 + 6);
    EXPECT_EQ(digit(0x2001580 + 24), 0x8145);
    set_hvar(225, 12345);
    ASSERT_EQ(script(0x804C930), kDone);
    // The thousands are not split further: 12345 / 1000 is 12, and 12 is added to the base as if
    // it were one digit.
    EXPECT_EQ(digit(0x2001566 + 6), 0x7145 + 12);
    EXPECT_EQ(digit(0x2001566 + 24), 0x7145 + 5);
}

TEST_F(CatchGame, RecordWindowsShowTheNamesOrTheEmptyRecordTexts) {
    // The heap and the window list have to exist before the routine can open its two windows.
    init_heap(*core);
    ASSERT_TRUE(init_window_list(*core));
    core->write8(kLanguageByte, 1);
    // Language 1 selects the second 4-byte entry in each text table.
    rom.put32(0x862DE8C + 4, 0x08444440).put32(0x862DEA0 + 4, 0x08444480);
    set_hvar(66, 0);
    ASSERT_EQ(script(0x804CA24), kDone);
    // The routine keeps its two window pointers at these addresses; offset 16 in a window holds
    // its text pointer.
    const uint32_t a = core->read32(0x30037A0), b = core->read32(0x30037A4);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(core->read32(a + 16), 0x08444440u);
    EXPECT_EQ(core->read32(b + 16), 0x08444480u);
    ASSERT_EQ(script(0x804CAFC), kDone);
    // Closing again finds no windows to free.
    EXPECT_EQ(script(0x804CAFC), kFailed);
}

TEST_F(CatchGame, RoutinesThatMoveActorsNeedTheWholeCast) {
    // A scene of 35 is too small for the cast, whose last item is actor 35, so each of these
    // routines must report failure.
    make_scene(35);
    attach_rom();
    for (uint32_t x : {0x804BA24u, 0x804B860u, 0x804C288u, 0x804C520u, 0x804BAE8u, 0x804BB44u})
        EXPECT_EQ(script(x), kFailed) << std::hex << x;
    // Drawing the score digits needs no actors, so it still succeeds in the small scene.
    EXPECT_EQ(script(0x804C930), kDone);
}

}  // namespace
}  // namespace pn
