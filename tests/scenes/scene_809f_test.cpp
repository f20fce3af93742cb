/*
 * Drives the 0x809F–0x80A3 scene routines against a guest core and checks what they leave in
 * memory. A test sets actor words, byte and halfword variables or flags through fixture helpers,
 * then runs a routine by address as a script, actor or text routine. The call's result says
 * whether the routine ran, while the fixture's bytes and yield report how many argument bytes it
 * used and whether it waits. Tests with several calls build on the state left by the call before,
 * so their order matters. Positions are 16.16 fixed point, and many cases sit one unit either side
 * of a limit.
 */
#include <gtest/gtest.h>

#include "engine/actor_helpers.h"
#include "scenes/scene_809f.h"
#include "scenes/scene_dispatch.h"
#include "scenes/scene_fixture.h"

namespace pn {
namespace {

class Scene809f : public test::SceneFixture {
protected:
    // Padding to 32 bytes makes a call rewrite the whole table, so a short list cannot leave old
    // entries behind its end.
    void items(std::vector<uint8_t> v) {
        v.resize(32, 0);
        test::GuestWriter(*core).put_bytes(kMadeItems, v);
    }
    std::vector<uint8_t> made() {
        std::vector<uint8_t> v;
        for (uint32_t k = 0; k < 32; ++k) v.push_back(core->read8(kMadeItems + k));
        return v;
    }
};

// Slot k starts with value k + 1, so a value also tells its slot: 7 is in slot 6 and 32 in the
// last. Search answers 1 or 0 in byte variable 96. The odd address 0x80A0851 reaches the same
// routine as 0x80A0850, because bit 0 is ignored.
TEST_F(Scene809f, MadeItemSearchAndRemoval) {
    std::vector<uint8_t> v(32);
    for (uint8_t k = 0; k < 32; ++k) v[k] = uint8_t(k + 1);
    items(v);
    ASSERT_EQ(script(0x80A0851, {7}), kDone);
    EXPECT_EQ(bytes, 1);
    EXPECT_EQ(bvar(96), 1);
    ASSERT_EQ(script(0x80A0850, {99}), kDone);
    EXPECT_EQ(bvar(96), 0);
    // Removing a value that is not in the table still consumes its argument byte and must leave
    // all 32 slots as they were.
    ASSERT_EQ(script(0x80A0890, {99}), kDone);
    EXPECT_EQ(bytes, 1);
    EXPECT_EQ(made(), v);
    ASSERT_EQ(script(0x80A0890, {32}), kDone);  // the last slot
    auto w = v;
    w[31] = 0;
    EXPECT_EQ(made(), w);
    ASSERT_EQ(script(0x80A0890, {3}), kDone);
    // Value 3 sits at index 2. The bytes after it move down one place and a zero fills the end, so
    // the table keeps its length of 32.
    w.erase(w.begin() + 2);
    w.push_back(0);
    EXPECT_EQ(made(), w);
}

// The five argument bytes are x and y as little-endian halfwords, then the variable that receives
// the frame count. The start position is saved in halfword variables 38 and 39, which the return
// routine 0x80A0FE8 reads later, so the return depends on the outward call having run first.
TEST_F(Scene809f, GoToAPointCountsEvenFramesAndReturns) {
    at(5, 10, 20);
    // Toward its own pixel: 0x8000 away, n = 0.
    ASSERT_EQ(actor_call(0x80A0F44, 5, {10, 0, 20, 0, 60}), kDone);
    EXPECT_EQ(bytes, 5);
    EXPECT_EQ(yield, 0u);
    EXPECT_EQ(hvar(60), 0);
    EXPECT_EQ(word(5, actor::kVelocityX), 0u);
    EXPECT_EQ(word(5, actor::kVelocityY), 0u);
    // These words have no fraction, so the distances to (17, 15) are exactly 7 and -5 pixels. The
    // speeds are still divided by the full 7, giving 0x10000 and -46811 per frame, although the
    // stored count is 6.
    set_word(5, actor::kX, 10u << 16);
    set_word(5, actor::kY, 20u << 16);
    // A marker value: the routine steers x and y and must leave the height velocity alone.
    set_word(5, actor::kVelocityHeight, 77);
    ASSERT_EQ(actor_call(0x80A0F45, 5, {17, 0, 15, 0, 60}), kDone);  // 7 right, 5 up
    EXPECT_EQ(hvar(60), 6);                                       // odd count stored even
    EXPECT_EQ(sword(5, actor::kVelocityX), (7 << 16) / 7);
    EXPECT_EQ(sword(5, actor::kVelocityY), -(5 << 16) / 7);
    EXPECT_EQ(word(5, actor::kVelocityHeight), 77u);
    EXPECT_EQ(hvar(38), 10);
    EXPECT_EQ(hvar(39), 20);
    // Back to the saved start from elsewhere.
    set_word(5, actor::kX, 30u << 16);
    // From (30, 20) back to the saved (10, 20) is 20 pixels left. That gives 20 frames at -0x10000
    // with the count in variable 44, and the saved start itself stays unchanged.
    set_word(5, actor::kY, 20u << 16);
    ASSERT_EQ(actor_call(0x80A0FE8, 5), kDone);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(hvar(44), 20);
    EXPECT_EQ(sword(5, actor::kVelocityX), -(20 << 16) / 20);
    EXPECT_EQ(hvar(38), 10);
}

// The limit is 64 pixels, 0x400000. At exactly that y the routine yields and leaves bit 2 of
// 0x30021E0 clear; one unit less sets the bit and writes 9 to 0x3002A80. Smaller y is higher up.
TEST_F(Scene809f, FieldEventWhenActorTenIsHighEnough) {
    set_word(10, actor::kY, 0x400000);
    ASSERT_EQ(actor_call(0x80A2094, 3), kDone);
    EXPECT_EQ(yield, 1u);
    EXPECT_EQ(core->read8(0x30021E0) & 4, 0);
    set_word(10, actor::kY, 0x3FFFFF);
    ASSERT_EQ(actor_call(0x80A2094, 3), kDone);
    EXPECT_EQ(core->read8(0x30021E0) & 4, 4);
    EXPECT_EQ(core->read32(0x3002A80), 9u);
}

// The reported length is 5 or 0 depending on a y comparison, with cases on both sides of each
// limit. For 0x80A3BA4 the player must be strictly above the third role: 10 against 11 gives 5,
// while 11 against 11 gives 0.
TEST_F(Scene809f, ConditionalSkipsReportTheirLength) {
    struct Row {
        uint32_t routine;
        int32_t player_y, third_y, y19;
        int32_t length;
    } rows[] = {
        {0x80A1F18, 175, 0, 0, 0}, {0x80A1F18, 176, 0, 0, 5},  {0x80A3B7C, 0, 0, 57, 5}, {0x80A3B7C, 0, 0, 58, 0},
        {0x80A3BA4, 10, 11, 0, 5}, {0x80A3BA4, 11, 11, 0, 0},
    };
    for (const Row& r : rows) {
        at(kPlayer, 0, r.player_y);
        at(kThird, 0, r.third_y);
        at(19, 0, r.y19);
        ASSERT_EQ(script(r.routine | 1), kDone);
        EXPECT_EQ(bytes, r.length) << std::hex << r.routine;
        // The same routines must also be accepted as text routines, where no length comes back.
        EXPECT_TRUE(dispatch_text_routine(*core, r.routine));
    }
}

// The arguments are actors A and B followed by a little-endian target, so 0x78 0x56 0x34 0x08
// means 0x08345678. Equal x does not jump and consumes all 6 bytes. With B one pixel to the left,
// the routine writes the target to kScriptPosition and returns kScriptPcMoved in place of a
// length.
TEST_F(Scene809f, JumpWhenBIsLeftOfA) {
    at(3, 50, 0);
    at(4, 50, 0);
    ASSERT_EQ(script(0x80A1F48, {3, 4, 0x78, 0x56, 0x34, 0x08}), kDone);
    EXPECT_EQ(bytes, 6);
    at(4, 49, 0);
    ASSERT_EQ(script(0x80A1F48, {3, 4, 0x78, 0x56, 0x34, 0x08}), kDone);
    EXPECT_EQ(bytes, kScriptPcMoved);
    EXPECT_EQ(core->read32(kScriptPosition), 0x08345678u);
}

// The arguments are A, B, the launched actor and the halfword variable for the frame count. From
// (0, 0) to (80, 60) the squared distance is 6400 + 3600 = 10000, and the root of 10000 / 64 is
// 12.5, cut to 12 frames.
TEST_F(Scene809f, LaunchLandsTwentyPixelsOffBAfterNFrames) {
    at(3, 0, 0);
    at(4, 80, 60);
    ASSERT_EQ(script(0x80A1FA0, {3, 4, 5, 70, 0}), kDone);
    EXPECT_EQ(bytes, 5);
    const int32_t n = 12;  // sqrt(10000 / 64)
    EXPECT_EQ(hvar(70), n);
    const int32_t vx = (80 << 16) / n, vy = (60 << 16) / n;
    EXPECT_EQ(sword(5, actor::kVelocityX), vx);
    EXPECT_EQ(sword(5, actor::kVelocityY), vy);
    // Dividing 80 pixels by 12 loses a fraction, so 12 steps of 436906 cover 8 units less than the
    // full distance. The start position has to absorb that remainder, as the flight must end
    // exactly 20 pixels past B on both axes.
    EXPECT_EQ(word(5, actor::kX) + uint32_t(n * vx), word(4, actor::kX) + 0x140000);
    EXPECT_EQ(word(5, actor::kY) + uint32_t(n * vy), word(4, actor::kY) + 0x140000);
    // On top of each other: no flight.
    at(4, 0, 0);
    // With zero distance the frame count is 0, so the velocity has to become 0 without a division
    // by that count.
    ASSERT_EQ(script(0x80A1FA0, {3, 4, 5, 70, 0}), kDone);
    EXPECT_EQ(hvar(70), 0);
    EXPECT_EQ(word(5, actor::kVelocityX), 0u);
}

// Mode 1 walks actor 13 toward x = 96, mode 0 toward actor 25. The start is shifted until the
// remaining distance, without its fraction, is a multiple of 8. Variable 43 gets two steps per
// whole 8 pixels of the original distance: from 32.5 to 96 is 63.5, seven eights, so 14 steps, and
// x becomes 39.5 with 56.5 left.
TEST_F(Scene809f, GridWalkAlignsToEightPixels) {
    struct Row {
        uint8_t mode, selector;
        uint32_t x13, x25;
        uint32_t x_after;
        uint16_t steps;
        uint32_t script;
        // Expected byte variable 421. It is 1 in the rows where actor 25 stands at 96 pixels or
        // further right; at 95 it is 0.
        uint8_t state;
    } rows[] = {
        // Within 8 px of 96: first 8 px away, then aligned.
        {1, 0, 0x648000, 0, 0x688000, 0, 0x88B900D, 0},
        {1, 0, 0x5C8000, 0, 0x578000, 0, 0x88B8FE5, 0},
        {1, 3, 0x838000, 0, 0x808000, 8, 0x88DC809, 0},
        {0, 0, 0x208000, 0x600000, 0x278000, 14, 0x88B8FD1, 1},
        {0, 0, 0x210000, 0x5F0000, 0x270000, 14, 0x88B8FD1, 0},
        {0, 3, 0x208000, 0x610000, 0x208000, 16, 0x88DC7CD, 1},
        {0, 0, 0x908000, 0x700000, 0x908000, 8, 0x88B8FF9, 1},
    };
    for (const Row& r : rows) {
        // Byte variable 19 picks between two sets of scripts, which is why rows with selector 0
        // and 3 expect different script addresses.
        set_bvar(19, r.selector);
        set_word(13, actor::kX, r.x13);
        set_word(25, actor::kX, r.x25);
        write_flag(*core, 23, false);
        ASSERT_EQ(script(0x80A0B3C, {r.mode}), kDone);
        EXPECT_EQ(bytes, 1);
        EXPECT_EQ(word(13, actor::kX), r.x_after) << std::hex << r.x13;
        EXPECT_EQ(hvar(43), r.steps) << std::hex << r.x13;
        EXPECT_EQ(script_of(13), r.script) << std::hex << r.x13;
        EXPECT_EQ(bvar(421), r.state) << std::hex << r.x13;
        EXPECT_EQ(flags_of(13) & kFlagMuted, kFlagMuted);  // the one-shot mark moved into the actor
    }
}

TEST_F(Scene809f, PacingAndSkipEdges) {
    // The skip of 0x80A1F18 at exactly 176 px.
    for (const uint32_t y : {0xAFFFFFu, 0xB00000u}) {
        // Raw words are written here because these cases differ by one fixed-point unit, finer
        // than the whole pixels passed to at().
        set_word(kPlayer, actor::kY, y);
        ASSERT_EQ(script(0x80A1F18), kDone);
        EXPECT_EQ(bytes, y < 0xB00000u ? 0 : 5) << std::hex << y;
    }
    // Actor 25 turns left only once past 0x97FFFF.
    rom.put16(kPacingSpeeds + 2, 0x180);
    attach_rom();
    // Variable 419 indexes a table of halfword speeds. Entry 1 holds 0x180 in 1/256 pixel, which
    // is 0x18000 in 16.16 or 1.5 pixels per frame.
    set_bvar(419, 1);
    set_bvar(421, 2);
    const struct {
        uint32_t x_after;
        uint8_t direction;
    } cases[] = {{0x97FFFF, 0}, {0x980000, 1}};
    for (const auto& c : cases) {
        set_bvar(418, 0);
        // Starting one step short makes the actor arrive exactly at x_after, so the turn is judged
        // on the position after the move. The direction is cleared first because the turning case
        // sets it.
        set_word(25, actor::kX, c.x_after - 0x18000);
        ASSERT_EQ(script(0x80A09F0), kDone);
        EXPECT_EQ(bvar(418), c.direction) << std::hex << c.x_after;
    }
    // The pacing walker's edges: actor 22 at 60 and 196 px, actor 16 at 88 and 168 px.
    const struct {
        bool leftward;
        uint32_t x16, x22, script22, script16;
        // Flag 695 is set while the phase runs leftward. It changes only when both actors have
        // reached their ends: leftward at 88 and 60 pixels or less, rightward at 168 and 196 or
        // more. One unit short on either actor keeps the phase, and in the leftward rows an actor
        // 22 already at its end keeps its script.
        bool flag_after;
    } walker[] = {
        {true, 0x580000, 0x3C0000, kUntouchedScript, kUntouchedScript, false},
        {true, 0x580000, 0x3C0001, 0x88F40E9, 0x88DB5C5, true},
        {true, 0x580001, 0x3C0000, kUntouchedScript, 0x88DB729, true},
        {false, 0xA7FFFF, 0xC3FFFF, 0x88F40D7, 0x88DB768, false},
        {false, 0xA80000, 0xC3FFFF, 0x88F40D7, 0x88DB5DC, false},
        {false, 0xA80000, 0xC40000, kUntouchedScript, kUntouchedScript, true},
    };
    for (const auto& c : walker) {
        // Marking the scripts again for each row lets kUntouchedScript prove that the routine left
        // an actor alone, with no script remaining from the row before.
        mark_scripts();
        write_flag(*core, 695, c.leftward);
        set_word(16, actor::kX, c.x16);
        set_word(22, actor::kX, c.x22);
        ASSERT_EQ(script(0x80A39CC), kDone);
        EXPECT_EQ(script_of(22), c.script22) << std::hex << c.x16 << " " << c.x22;
        EXPECT_EQ(script_of(16), c.script16) << std::hex << c.x16 << " " << c.x22;
        EXPECT_EQ(flag(695), c.flag_after) << std::hex << c.x16 << " " << c.x22;
    }
}

// The angle runs from 0 to 1023 and its upper eight bits index the sine table; the entry 64
// further on is the quarter turn. The companion sits at x + (s + c) / 8 and y + (s - c) / 8 from
// actor 25. At angle 1023, s = 80 and c = -16 give offsets 8 and 12.
TEST_F(Scene809f, OrbitCompanionAngleWrapsBothWays) {
    // Byte variable 420 selects the step: entry 0 is -1 written as 0xFFFF, entry 1 is +1. The
    // first call therefore goes from 0 to 1023 and the second goes back to 0.
    rom.put16(kAngleSteps, 0xFFFF).put16(kAngleSteps + 2, 1);
    sine(255, 80);
    sine(255 + 64, -16);
    sine(0, 0);
    sine(64, 256);
    attach_rom();
    at(25, 100, 50);
    set_bvar(418, 0);
    set_bvar(420, 0);
    set_hvar(224, 0);
    ASSERT_TRUE(place_orbit_companion(*core, 26, 224));
    EXPECT_EQ(hvar(224), 1023);
    EXPECT_EQ(word(26, actor::kX), uint32_t(100 + 64 / 8) << 16);
    EXPECT_EQ(word(26, actor::kY), uint32_t(50 + 96 / 8) << 16);
    EXPECT_EQ(word(26, actor::kHeight), 0u);
    set_bvar(420, 1);
    ASSERT_TRUE(place_orbit_companion(*core, 26, 224));
    EXPECT_EQ(hvar(224), 0);
    EXPECT_EQ(word(26, actor::kX), uint32_t(100 + 32) << 16);
    EXPECT_EQ(word(26, actor::kY), uint32_t(50 - 32) << 16);
    // Only a sum above 0xEFFF counts as below 0.
    const struct {
        uint16_t before, after;
    } sums[] = {{0xEFFE, 0}, {0xEFFF, 1023}};
    // The step is still +1 here. 0xEFFE becomes 0xEFFF, which counts as past the top and wraps to
    // 0, while 0xEFFF becomes 0xF000, which counts as negative and wraps to 1023.
    for (const auto& c : sums) {
        set_hvar(224, c.before);
        ASSERT_TRUE(place_orbit_companion(*core, 26, 224));
        EXPECT_EQ(hvar(224), c.after) << std::hex << c.before;
    }
}

// One call moves actor 25, turns it at an end, moves actor 13 and places companions 26 to 29.
// 0x970000 plus 1.5 pixels is 0x988000, past the right end, so the direction becomes 1. The
// companions use the whole pixel 0x980000, without the fraction.
TEST_F(Scene809f, PacingTurnsAtItsEndsAndMovesTheCompanions) {
    rom.put16(kPacingSpeeds + 2, 0x180);  // level 1: 1.5 px per frame
    attach_rom();
    set_bvar(419, 1);
    set_bvar(418, 0);
    set_word(25, actor::kX, 0x970000);
    set_bvar(421, 0);
    set_word(13, actor::kX, 0x870000);
    ASSERT_EQ(script(0x80A09F0), kDone);
    EXPECT_EQ(word(25, actor::kX), 0x988000u);
    EXPECT_EQ(bvar(418), 1);
    EXPECT_EQ(word(13, actor::kX), 0x880000u);
    EXPECT_EQ(bvar(421), 1);
    EXPECT_EQ(script_of(13), 0x88B42B0u);
    for (uint32_t i = 26; i < 30; ++i) EXPECT_EQ(word(i, actor::kX), 0x980000u);  // the sine table is 0 here
    // 0x298000 minus 1.5 pixels lands exactly on 0x280000, the left end, and that already turns
    // the direction back to 0.
    set_word(25, actor::kX, 0x298000);
    set_word(13, actor::kX, 0x390000);
    set_bvar(19, 3);
    ASSERT_EQ(script(0x80A09F0), kDone);
    EXPECT_EQ(word(25, actor::kX), 0x280000u);
    EXPECT_EQ(bvar(418), 0);
    EXPECT_EQ(bvar(421), 0);
    EXPECT_EQ(script_of(13), 0x88DB768u);
    set_bvar(421, 2);
    // Over the last two calls actor 13 has moved exactly one pixel, from 0x390000 to 0x380000.
    ASSERT_EQ(script(0x80A09F0), kDone);
    EXPECT_EQ(word(13, actor::kX), 0x380000u);
}

// Walks through a full cycle of the two phases. Flag 695 is written once at the start; after that
// the routine's own changes to it decide which phase the next call runs.
TEST_F(Scene809f, PacingWalkerPhases) {
    // Rightward, actor 16 still left of 168 px.
    write_flag(*core, 695, false);
    set_word(16, actor::kX, 0x500000);
    set_word(22, actor::kX, 0x500000);
    ASSERT_EQ(script(0x80A39CC), kDone);
    EXPECT_EQ(script_of(22), 0x88F40D7u);
    EXPECT_EQ(script_of(16), 0x88DB768u);
    EXPECT_EQ(word(16, actor::kVelocityX), 0x10000u);
    // Past it while actor 22 is far right: the phase turns.
    set_word(16, actor::kX, 0xA80000);
    set_word(22, actor::kX, 0xC40000);
    ASSERT_EQ(script(0x80A39CC), kDone);
    EXPECT_TRUE(flag(695));
    // Leftward, actor 16 reaches 88 px while 22 is still right of 60: it stops.
    set_word(16, actor::kX, 0x580000);
    set_word(22, actor::kX, 0x400000);
    // An arbitrary nonzero speed, so that the 0 checked below shows the routine stopping the actor
    // at 88 pixels.
    set_word(16, actor::kVelocityX, 0x1234);
    ASSERT_EQ(script(0x80A39CC), kDone);
    EXPECT_EQ(script_of(22), 0x88F40E9u);
    EXPECT_EQ(script_of(16), 0x88DB5C5u);
    EXPECT_EQ(word(16, actor::kVelocityX), 0u);
    set_word(22, actor::kX, 0x3C0000);
    ASSERT_EQ(script(0x80A39CC), kDone);
    EXPECT_FALSE(flag(695));
}

// Halfword variables 34 and 35 hold one point, here (40, 60), and 36 and 37 a second one. The
// first pair appears at that point with actor 24 at height -96, and the later routines aim at or
// spawn on the same points.
TEST_F(Scene809f, SpawnPairsAndVelocitiesTowardPoints) {
    set_hvar(34, 40);
    set_hvar(35, 60);
    ASSERT_EQ(script(0x80A2C34), kDone);
    EXPECT_EQ(script_of(24), 0x88F3E0Au);
    EXPECT_EQ(script_of(23), 0x88F3E12u);
    EXPECT_EQ(word(24, actor::kHeight), whole_position(-96));
    EXPECT_EQ(word(23, actor::kX), whole_position(40));
    EXPECT_EQ(word(23, actor::kY), whole_position(60));
    core->write32(0x3002BB0, 0x00070000);
    core->write32(0x3002BB8, 0x00090000);
    ASSERT_EQ(script(0x80A2C90), kDone);
    EXPECT_EQ(script_of(24), 0x88F3F78u);
    EXPECT_EQ(word(24, actor::kX), whole_position(7));
    EXPECT_EQ(word(24, actor::kY), whole_position(9));
    at(10, 22, 60);
    set_hvar(36, 0);
    set_hvar(37, 0);
    at(13, 23, 46);
    // Both speeds are divided by the horizontal distance. Actor 10 covers 18 pixels at 1 per
    // frame. Actor 13 goes from (23, 46) to (0, 0) in 23 frames, so its y speed is 2 pixels per
    // frame.
    ASSERT_EQ(script(0x80A2CE8), kDone);
    EXPECT_EQ(sword(10, actor::kVelocityX), (18 << 16) / 18);
    EXPECT_EQ(sword(10, actor::kVelocityY), 0);
    EXPECT_EQ(sword(13, actor::kVelocityX), -(23 << 16) / 23);
    EXPECT_EQ(sword(13, actor::kVelocityY), -(46 << 16) / 23);
    ASSERT_EQ(script(0x80A2D74), kDone);
    EXPECT_EQ(word(21, actor::kX), whole_position(40));
    EXPECT_EQ(word(21, actor::kY), whole_position(60));
    make_scene(24);
    EXPECT_EQ(script(0x80A2C34), kFailed);
}

TEST_F(Scene809f, ActorNineteenFliesAlongTheSineTable) {
    // The two entries lie 128 bytes, or 64 halfwords, apart, a quarter turn in the table. Each is
    // multiplied by -96: -10 gives 960 for x and 3 gives -288 for y.
    rom.put16(0x858EADE, uint16_t(-10)).put16(0x858EA5E, 3);
    attach_rom();
    set_word(19, actor::kVelocityHeight, 5);
    ASSERT_EQ(script(0x80A3B38), kDone);
    EXPECT_EQ(sword(19, actor::kVelocityX), 960);
    EXPECT_EQ(sword(19, actor::kVelocityY), -288);
    EXPECT_EQ(word(19, actor::kVelocityHeight), 0u);
}

TEST_F(Scene809f, ThirdRoleFacesThePlayer) {
    at(kThird, 100, 100);
    struct Row {
        int32_t x, y;
        uint32_t script;
        uint8_t above;
    } rows[] = {{100, 50, 0x88DB59A, 1}, {100, 150, 0x88DB583, 0}, {50, 100, 0x88DB5C5, 0}, {150, 100, 0x88DB5DC, 0}};
    for (const Row& r : rows) {
        at(kPlayer, r.x, r.y);
        // The nonzero speed shows that turning to face the player also stops the third role. The
        // second routine reports in variable 96 whether the player is above, so it is 0 for below
        // and for both sides.
        set_word(kThird, actor::kVelocityX, 9);
        ASSERT_EQ(script(0x80A1E40), kDone);
        EXPECT_EQ(script_of(kThird), r.script);
        EXPECT_EQ(word(kThird, actor::kVelocityX), 0u);
        ASSERT_EQ(script(0x80A1ED4), kDone);
        EXPECT_EQ(bvar(96), r.above);
    }
}

// The expected script depends on which side the other actor is on. Some cues also spawn a
// companion in the neighbouring actor index and attach it to its parent, so positions are set
// before each group of calls.
TEST_F(Scene809f, FacingCuesSetScriptsAndSpawnCompanions) {
    at(kThird, 100, 100);
    at(kPlayer, 150, 100);  // right of the third role
    ASSERT_TRUE(dispatch_text_routine(*core, 0x80A1984));
    EXPECT_EQ(script_of(kThird), 0x88DECA0u);
    EXPECT_EQ(script_of(kThird - 1), 0x88F3076u);
    EXPECT_EQ(word(kThird - 1, actor::kHeight), whole_position(-1));
    EXPECT_EQ(parent_of(kThird - 1), kThird);
    at(kPlayer, 100, 10);
    mark_scripts();
    ASSERT_TRUE(dispatch_text_routine(*core, 0x80A1985));
    EXPECT_EQ(script_of(kThird), 0x88F2FC8u);
    // With the player above, this cue changes only the third role's script, so the companion keeps
    // its mark.
    EXPECT_EQ(script_of(kThird - 1), kUntouchedScript);

    // The values name their origin: the second digit tells the table and the last digit the entry.
    // The checks below find entry 1 for above, 2 for below and 3 for left when a cue faces its
    // target, so 0x8200002 is the second table's script for below.
    for (uint32_t d = 0; d < 5; ++d) {
        core->write32(0x2001884 + 4 * d, 0x8100000 + d);
        core->write32(0x2001894 + 4 * d, 0x8200000 + d);
        core->write32(0x20018A4 + 4 * d, 0x8300000 + d);
        core->write32(0x20018B4 + 4 * d, 0x8400000 + d);
        core->write32(0x20018C4 + 4 * d, 0x8500000 + d);
    }
    at(kFourth, 100, 200);
    at(kPlayer, 100, 150);
    at(kPartner, 100, 250);
    ASSERT_TRUE(dispatch_text_routine(*core, 0x80A1BFC));
    EXPECT_EQ(script_of(kPlayer), 0x8200002u);  // fourth is below the player
    EXPECT_EQ(script_of(kPartner), 0x8300001u);
    // From the same positions this cue gives the player entry 1, the opposite of the previous
    // cue's entry 2.
    ASSERT_TRUE(dispatch_text_routine(*core, 0x80A1BA0));
    EXPECT_EQ(script_of(kPlayer), 0x8200001u);

    at(42, 200, 150);
    set_bvar(424, 0);
    ASSERT_TRUE(dispatch_text_routine(*core, 0x80A1850));
    EXPECT_EQ(effect_script(4), 0x88E137Bu);
    EXPECT_EQ(effect_state(4), 1);
    EXPECT_EQ(script_of(42), 0x8100003u);  // the player is left of actor 42
    EXPECT_EQ(script_of(43), 0x8400003u);
    EXPECT_EQ(parent_of(43), 42);
    ASSERT_TRUE(dispatch_text_routine(*core, 0x80A18EC));
    EXPECT_EQ(effect_script(4), 0x88E135Cu);
    EXPECT_EQ(script_of(kThird), 0x8100002u);
    EXPECT_EQ(script_of(kThird - 1), 0x8500002u);
    EXPECT_EQ(placement_of(kThird - 1), 0xB3 & 0xF0);

    // The partner's actor index is read from memory, so its neighbours become 11 and 13, with 11
    // attached to 12.
    core->write8(kPartnerIndex, 12);
    ASSERT_TRUE(dispatch_text_routine(*core, 0x80A1C90));
    EXPECT_EQ(script_of(kPlayer), 0x88AD680u);
    EXPECT_EQ(script_of(kPlayer - 1), 0x88AD695u);
    EXPECT_EQ(script_of(kPlayer + 1), 0x88AD6B4u);
    EXPECT_EQ(script_of(12), 0x88B59B5u);
    EXPECT_EQ(script_of(13), 0x88B59D2u);
    EXPECT_EQ(script_of(11), 0x88B59C1u);
    EXPECT_EQ(parent_of(11), 12);
}

// The companion index is one below the role's index, and 0 wraps to 255 in a byte. No such actor
// can be spawned, so the routine answers kFailed and the dispatcher turns that into false.
TEST_F(Scene809f, FacingCueFailsWhenItsCompanionCannotSpawn) {
    core->write8(kThirdRoleIndex, 0);  // companion 255
    at(0, 100, 100);
    at(kPlayer, 150, 100);
    EXPECT_FALSE(dispatch_text_routine(*core, 0x80A1984));
    EXPECT_EQ(run_scene_809f_text_routine(*core, 0x80A1984), kFailed);
}

// The routine steps by two from 26 to 36, and actor 27 stands for the skipped odd ones. Height is
// reset to 0x8000, half a pixel, not to 0.
TEST_F(Scene809f, CompanionReset) {
    for (uint32_t i = 26; i <= 36; ++i) {
        set_word(i, actor::kHeight, 0x50000);
        set_word(i, actor::kVelocityHeight, 3);
        set_word(i, actor::kAccelerationHeight, 4);
    }
    mark_scripts();
    ASSERT_TRUE(dispatch_text_routine(*core, 0x80A1328));
    for (uint32_t i = 26; i <= 36; i += 2) {
        EXPECT_EQ(script_of(i), 0x88F2EA7u);
        EXPECT_EQ(word(i, actor::kHeight), 0x8000u);
        EXPECT_EQ(word(i, actor::kVelocityHeight), 0u);
        EXPECT_EQ(word(i, actor::kAccelerationHeight), 0u);
    }
    EXPECT_EQ(script_of(27), kUntouchedScript);
    EXPECT_EQ(word(27, actor::kHeight), 0x50000u);
}

// A routine address belongs to particular call forms. Asked through another form it must answer
// kNotMine, which is distinct from kFailed.
TEST_F(Scene809f, DispatchersAnswerOnlyForTheirAddresses) {
    int32_t length = 9;
    uint32_t y = 0;
    EXPECT_EQ(run_scene_809f_script_routine(*core, 0x80A3CA0, 0, length), kNotMine);
    EXPECT_EQ(run_scene_809f_script_routine(*core, 0x80A1328, 0, length), kNotMine);  // text form only
    EXPECT_EQ(run_scene_809f_actor_routine(*core, 0x80A0850, rec(1), 0, length, y), kNotMine);
    EXPECT_EQ(run_scene_809f_text_routine(*core, 0x80A0850), kNotMine);  // takes a parameter
    EXPECT_EQ(run_scene_809f_text_routine(*core, 0x809FE3C), kNotMine);
    // The scripts' cue routines go through the cue table with no parameters.
    ASSERT_EQ(script(0x809FEB8), kDone);
    EXPECT_EQ(bytes, 0);
    ASSERT_EQ(script(0x80A1071), kDone);
    EXPECT_EQ(bytes, 0);
}

TEST_F(Scene809f, BadAccessAnswersTwo) {
    // The flag is raised once by hand before any routine runs, and each call below must still
    // report the failure.
    core->bad_access = 1;
    for (uint32_t routine : {0x80A0850u, 0x80A1070u, 0x80A1F18u, 0x80A2D74u, 0x80A21D4u, 0x80A2994u, 0x809FEB8u}) {
        int32_t length = 0;
        EXPECT_EQ(run_scene_809f_script_routine(*core, routine, kArgs, length), kFailed) << std::hex << routine;
    }
    int32_t length = 0;
    uint32_t y = 0;
    EXPECT_EQ(run_scene_809f_actor_routine(*core, 0x80A0FE8, rec(1), 0, length, y), kFailed);
    EXPECT_EQ(run_scene_809f_actor_routine(*core, 0x80A2628, rec(1), 0, length, y), kFailed);
    EXPECT_EQ(run_scene_809f_text_routine(*core, 0x80A1328), kFailed);
}

}  // namespace
}  // namespace pn
