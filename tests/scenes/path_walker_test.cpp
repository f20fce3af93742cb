/*
 * Runs a scripted actor's path-walking routine one frame at a time on an emulated machine and
 * checks what it leaves in guest memory. A test writes a parameter block and a command list, calls
 * step once per frame, then reads the index, wait and position back from game variables and the
 * look and facing from the actor record. That state persists between calls, so tables of cases
 * clear the start flag or call resume_at before reusing the walker. Other tests call the box,
 * animation and index helpers directly.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/game_variables.h"
#include "scenes/path_walker.h"
#include "scenes/scene_dispatch.h"
#include "scenes/scene_fixture.h"
#include "services/random.h"

namespace pn {
namespace {

using test::GuestWriter;

constexpr uint32_t kParams = 0x02010000, kList = 0x02011000;
constexpr uint32_t kWalker = 12;
// The first three are bases of pairs: kIndexVar + 1 holds the wait, kPositionVar + 1 holds y and
// kStartFlag + 1 is the reversed direction flag. New variables must keep clear of those
// neighbours.
constexpr uint32_t kIndexVar = 200, kPositionVar = 300, kStartFlag = 400, kAccumulatorVar = 310;
constexpr uint32_t kSimple = 0x806D38C, kOptions = 0x806D794, kSpeed = 0x806DD50;

class PathWalker : public test::RomScene {
protected:
    void SetUp() override {
        RomScene::SetUp();
        // Entry a of this animation table holds 0x08850000 + a, so the low digits of a script
        // pointer show which animation was chosen: 0x08850007 means animation 7.
        for (uint32_t a = 0; a < 32; ++a) GuestWriter(*core).put32(0x020016D4 + 4 * a, 0x08850000 + a);
        place(kPlayer, 300, 300);  // far away
        place(kPartner, 300, 300);
        place(kWalker, 50, 50);
    }
    // Packs the parameters without padding, so the halfwords after the first byte sit at odd
    // offsets. The three forms read 11, 12 or 16 bytes of the same block; options matter from the
    // second form on and the accumulator and speed only in the third. Speed 256 is one pixel a
    // frame.
    void params(uint8_t options = 0, uint16_t speed = 256) {
        GuestWriter(*core)
            .put8(kParams, kWalker)
            .put16(kParams + 1, kIndexVar)
            .put16(kParams + 3, kPositionVar)
            .put16(kParams + 5, kStartFlag)
            .put32(kParams + 7, kList)
            .put8(kParams + 11, options)
            .put16(kParams + 12, kAccumulatorVar)
            .put16(kParams + 14, speed);
    }
    // Writes consecutive halfwords from kList and adds no end mark; the caller supplies 0xFFFF. A
    // shorter list leaves the tail of an earlier one in memory behind it.
    void list(std::initializer_list<uint16_t> halfwords) {
        uint32_t at = kList;
        for (uint16_t h : halfwords) {
            GuestWriter(*core).put16(at, h);
            at += 2;
        }
    }
    DispatchResult step(uint32_t form, int32_t* bytes_out = nullptr, uint32_t* yield_out = nullptr) {
        // Starts from values that the routine must overwrite, so a length or yield that was not
        // reported shows up as -1 or 0.
        int32_t bytes = -1;
        uint32_t yield = 0;
        const DispatchResult r = run_path_walker_actor_routine(*core, form, kParams, bytes, yield);
        if (bytes_out) *bytes_out = bytes;
        if (yield_out) *yield_out = yield;
        return r;
    }
    // A started walker at its first command, no wait, at (x, y) with the given wander target.
    void resume_at(uint16_t x, uint16_t y, uint16_t wander_target) {
        // With the start flag already set, the routine continues from these variables instead of
        // copying the actor's own place into them.
        write_flag(*core, kStartFlag, true);
        write_byte_variable(*core, kIndexVar, 0);
        write_byte_variable(*core, kIndexVar + 1, 0);
        write_halfword_variable(*core, kPositionVar, x);
        write_halfword_variable(*core, kPositionVar + 1, y);
        core->write16(kWalkerRandomTarget, wander_target);
    }
    uint8_t index() { return read_byte_variable(*core, kIndexVar); }
    uint8_t wait() { return read_byte_variable(*core, kIndexVar + 1); }
    uint16_t x() { return read_halfword_variable(*core, kPositionVar); }
    uint16_t y() { return read_halfword_variable(*core, kPositionVar + 1); }
};

TEST_F(PathWalker, FormsTakeTheirParameterLengthsAndYield) {
    params();
    // The ten-frame wait outlasts the six calls below, so no case reaches another command,
    // whichever form reads the list.
    list({0x4000, 10, 0, 0xFFFF});
    const struct {
        uint32_t x;
        int32_t bytes;
    } cases[] = {{kSimple, 11}, {kSimple | 1, 11}, {kOptions, 12}, {kOptions | 1, 12}, {kSpeed, 16}, {kSpeed | 1, 16}};
    for (const auto& c : cases) {
        int32_t bytes = 0;
        uint32_t yield = 0;
        EXPECT_EQ(step(c.x, &bytes, &yield), kDone) << std::hex << c.x;
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(yield, 1u);
    }
    const auto before = snapshot();
    int32_t bytes = 0;
    EXPECT_EQ(step(0x806D390, &bytes), kNotMine);
    EXPECT_EQ(snapshot(), before);
    // Reading an unmapped address leaves the core's bad-access mark set, which makes the next call
    // fail. It has to come last, since it spoils the core for further steps.
    core->read8(0x01000000);
    EXPECT_EQ(step(kSimple), kFailed);
}

TEST_F(PathWalker, StartsFromTheWalkersPlaceAndWaits) {
    params();
    list({0x4000, 3, 0xFFFF});  // wait 3 frames
    ASSERT_EQ(step(kSimple), kDone);
    EXPECT_TRUE(read_flag(*core, kStartFlag));
    EXPECT_EQ(x(), 50);
    EXPECT_EQ(y(), 50);
    EXPECT_EQ(wait(), 3);
    ASSERT_EQ(step(kSimple), kDone);
    ASSERT_EQ(step(kSimple), kDone);
    EXPECT_EQ(wait(), 1);
    // The last frame of the wait steps to the next command: the list wraps to 0.
    ASSERT_EQ(step(kSimple), kDone);
    EXPECT_EQ(index(), 0);
    EXPECT_EQ(wait(), 3);
}

TEST_F(PathWalker, AZeroWaitEndsTheFrameAndIsExaminedAgain) {
    params();
    // The wait is kept in eight bits, so 0x0100 is stored as 0. The index then stays at 0 on every
    // call and the walk to 99 is never reached.
    list({0x4000, 0x0100, 0x3000, 99, 0xFFFF});
    ASSERT_EQ(step(kSimple), kDone);
    EXPECT_EQ(index(), 0);
    EXPECT_EQ(wait(), 0);
    ASSERT_EQ(step(kSimple), kDone);
    EXPECT_EQ(index(), 0);
    EXPECT_EQ(x(), 50);
}

TEST_F(PathWalker, APassedTargetSnapsAndStepsOnInTheSameFrame) {
    params();
    // Right to x 40 (already passed), then up to y 45.
    list({0x3005, 40, 0x0007, 45, 0xFFFF});
    ASSERT_EQ(step(kSimple), kDone);
    EXPECT_EQ(x(), 40);  // 50 is beyond 40: snapped back to the target
    EXPECT_EQ(index(), 2);
    EXPECT_EQ(y(), 49);
    EXPECT_EQ(active_of(kWalker), 1);  // facing up
    EXPECT_EQ(script_of(kWalker), 0x08850007u);
    // Positions are 16.16 fixed point with the whole pixel in the upper half; the 0x8000 puts the
    // actor at the middle of the pixel.
    EXPECT_EQ(word(kWalker, actor::kY), (49u << 16) | 0x8000);
}

TEST_F(PathWalker, ThePlayerInTheBoxAheadBlocksAWalk) {
    params();
    list({0x3000, 90, 0xFFFF});
    place(kPlayer, 78, 50);  // 28 px ahead of x 50
    ASSERT_EQ(step(kSimple), kDone);
    EXPECT_EQ(x(), 50);
    // The box to the right spans 26 to 34 px ahead, so 85 is 35 px from x 50 and just outside it.
    place(kPlayer, 85, 50);
    ASSERT_EQ(step(kSimple), kDone);
    EXPECT_EQ(x(), 51);
}

TEST_F(PathWalker, TheBoxesAheadIncludeTheirEdges) {
    struct Case {
        uint32_t kind;
        int32_t px, py;
        bool blocked;
    } cases[] = {
        {0, 72, 76, true},  {0, 128, 68, true},  {0, 129, 70, false}, {0, 100, 77, false},
        {1, 72, 118, true}, {1, 128, 110, true}, {1, 100, 119, false},
        {2, 66, 76, true},  {2, 74, 120, true},  {2, 75, 100, false},
        {3, 126, 76, true}, {3, 134, 120, true}, {3, 125, 100, false}, {3, 135, 100, false},
        {0, 71, 70, false}, {0, 100, 67, false}, {1, 71, 112, false}, {1, 129, 112, false},
        {1, 100, 109, false}, {2, 65, 100, false}, {2, 70, 75, false}, {2, 70, 121, false},
        {3, 130, 75, false}, {3, 130, 121, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_path_blocked(100, 100, c.px, c.py, c.kind), c.blocked) << c.kind << " " << c.px << "," << c.py;
}

TEST_F(PathWalker, AWalkAtItsTargetStepsOnWithoutMoving) {
    params();
    const struct {
        uint16_t kind;
        bool wander;
    } cases[] = {{0, false}, {1, false}, {2, false}, {3, false}, {5, true}, {6, true}};
    for (const auto& c : cases) {
        list({uint16_t(c.kind << 12), 50, 0x4000, 7, 0xFFFF});
        // A wander walks to the stored random target, not to its operand, so it needs that target
        // preset to 50 to count as arrived.
        resume_at(50, 50, c.wander ? 50 : kNoWalkerTarget);
        ASSERT_EQ(step(kSimple), kDone);
        EXPECT_EQ(index(), 2) << c.kind;
        EXPECT_EQ(x(), 50) << c.kind;
        EXPECT_EQ(y(), 50) << c.kind;
    }
}

TEST_F(PathWalker, WanderTargetsStopAtZeroAndAtTheLimit) {
    params();
    const struct {
        uint16_t kind, x;
        uint32_t draw;
        // The target lies 8 px per drawn unit from x and is cut off at the limit: 100 - 8 * 5 = 60
        // stays, while 100 - 8 * 2 = 84 becomes 85. The comparison is signed in 16 bits, so 0x8008
        // - 8 = 0x8000 is negative and becomes the limit 5, but 0x8007 - 8 = 0x7FFF stays.
        uint16_t limit, target;
    } cases[] = {
        {5, 0x8008, 1, 5, 5},       {5, 0x8007, 1, 5, 0x7FFF}, {5, 100, 5, 50, 60}, {5, 100, 1, 91, 92},
        {5, 100, 2, 85, 85},        {6, 100, 5, 200, 140},     {6, 100, 1, 107, 107}, {6, 100, 1, 109, 108},
    };
    for (const auto& c : cases) {
        list({uint16_t(c.kind << 12), c.limit, 0xFFFF});
        resume_at(c.x, 50, kNoWalkerTarget);
        ASSERT_TRUE(test::seed_next_draw(*core, 1, 6, c.draw));
        ASSERT_EQ(step(kSimple), kDone);
        EXPECT_EQ(core->read16(kWalkerRandomTarget), c.target) << c.kind << " " << std::hex << c.x << " " << c.limit;
    }
}

TEST_F(PathWalker, TheFaceBoxAheadIncludesItsEdges) {
    // Walking animations, then standing ones, in the order up, down, left, right; facing 1 takes
    // the first entry. The walk reads these tables, so they must be filled before the first step.
    rom.put_bytes(0x08670540, {20, 21, 22, 23});
    rom.put_bytes(0x08670558, {24, 25, 26, 27});
    // From (100, 100): targets up, down, left and right.
    const uint16_t targets[5][2] = {{}, {100, 50}, {100, 150}, {50, 100}, {150, 100}};
    const struct {
        uint8_t facing;
        int32_t px, py;
        bool blocked;
        bool partner = false;
        uint8_t options = 0;
    } cases[] = {
        {1, 72, 64, true},   {1, 128, 116, true}, {1, 71, 90, false},  {1, 129, 90, false},
        {1, 100, 63, false}, {1, 100, 117, false}, {2, 72, 110, true},  {2, 128, 126, true},
        {2, 71, 120, false}, {2, 129, 120, false}, {2, 100, 109, false}, {2, 100, 127, false},
        {3, 66, 76, true},   {3, 74, 120, true},  {3, 65, 100, false}, {3, 75, 100, false},
        {3, 70, 75, false},  {3, 70, 121, false}, {4, 126, 76, true},  {4, 134, 120, true},
        {4, 125, 100, false}, {4, 135, 100, false}, {4, 130, 75, false}, {4, 130, 121, false},
        {4, 130, 100, true, true, 0x80},         {4, 130, 100, false, true, 0},
    };
    for (const auto& c : cases) {
        params(c.options);
        list({0x8000, targets[c.facing][0], targets[c.facing][1], 0xFFFF});
        write_flag(*core, kStartFlag, false);
        place(kWalker, 100, 100);
        place(kPlayer, 300, 300);
        place(kPartner, 300, 300);
        place(c.partner ? kPartner : kPlayer, c.px, c.py);
        ASSERT_EQ(step(kOptions), kDone);
        EXPECT_EQ(active_of(kWalker), c.facing);
        const bool moved = x() != 100 || y() != 100;
        EXPECT_EQ(moved, !c.blocked) << int(c.facing) << " " << c.px << "," << c.py << " " << c.partner;
    }
    // At the target itself: no move, the facing stays and must be 1-4, the list steps on.
    params();
    place(kPlayer, 300, 300);
    for (const uint8_t facing : {0, 1, 4, 5}) {
        list({0x8000, 100, 100, 0x4000, 5, 0, 0xFFFF});
        write_flag(*core, kStartFlag, false);
        place(kWalker, 100, 100);
        // At its target the walker has no direction to derive a facing from, so the one already in
        // its record is used, and 0 or 5 makes the call fail.
        core->write8(rec(kWalker) + actor::kActive, facing);
        const bool valid = facing >= 1 && facing <= 4;
        ASSERT_EQ(step(kOptions), valid ? kDone : kFailed) << int(facing);
        if (!valid) continue;
        EXPECT_EQ(active_of(kWalker), facing);
        EXPECT_EQ(x(), 100);
        EXPECT_EQ(y(), 100);
        EXPECT_EQ(index(), 3);
    }
}

TEST_F(PathWalker, TheCompanionIsTheActorAfterTheWalker) {
    // Companion animations come from a second table, of which only entry 3 is filled. Companion
    // animation 0 below switches the next actor off instead of reading an entry.
    GuestWriter(*core).put32(0x02001788 + 4 * 3, 0x08860003);
    ASSERT_TRUE(set_walker_animation(*core, rec(kWalker), 5, 3, kWalker));
    EXPECT_EQ(script_of(kWalker), 0x08850005u);
    EXPECT_EQ(script_of(kWalker + 1), 0x08860003u);
    EXPECT_EQ(parent_of(kWalker + 1), kWalker);
    ASSERT_TRUE(set_walker_animation(*core, rec(kWalker), 6, 0, kWalker));
    EXPECT_EQ(active_of(kWalker + 1), 0);
}

TEST_F(PathWalker, SlowSpeedMovesEveryOtherFrame) {
    params(0, 128);
    // Every moving kind takes its step from the accumulator; a wander's first
    // examination, which only picks the target, counts too.
    const struct {
        uint16_t command, operand;
        uint8_t facing;
        uint16_t x[4];
    } cases[] = {
        {0x3000, 90, 4, {50, 51, 51, 52}},
        {0x5000, 0, 3, {49, 49, 48, 48}},
        {0x6000, 200, 4, {51, 51, 52, 52}},
        {0x8000, 90, 4, {50, 51, 51, 52}},
    };
    for (const auto& c : cases) {
        list({c.command, c.operand, 50, 0xFFFF});
        write_flag(*core, kStartFlag, false);
        write_halfword_variable(*core, kAccumulatorVar, 0);
        place(kWalker, 50, 50);
        for (uint16_t e : c.x) {
            ASSERT_EQ(step(kSpeed), kDone);
            EXPECT_EQ(x(), e) << std::hex << c.command;
            EXPECT_EQ(active_of(kWalker), c.facing) << std::hex << c.command;
        }
    }
}

TEST_F(PathWalker, RandomWaitsAddTheBaseInEightBits) {
    params();
    const struct {
        uint32_t draw;
        uint16_t base;
        uint8_t wait;
    } cases[] = {{0, 5, 5}, {60, 0xC3, 255}, {60, 0xC4, 0}};
    for (const auto& c : cases) {
        list({0x7000, c.base, 0xFFFF});
        resume_at(50, 50, kNoWalkerTarget);
        ASSERT_TRUE(test::seed_next_draw(*core, 0, 61, c.draw));
        ASSERT_EQ(step(kSimple), kDone);
        EXPECT_EQ(wait(), c.wait) << c.draw << " " << c.base;
    }
}

TEST_F(PathWalker, IndexStepsWrapBothWays) {
    list({0x4000, 1, 0, 0x4000, 2, 0, 0x4000, 3, 0, 0xFFFF});
    const uint32_t d = byte_variable_address(kIndexVar);
    const struct {
        uint8_t from;
        bool backwards;
        uint8_t to;
    } cases[] = {{0, false, 3}, {6, false, 0}, {0, true, 6}, {6, true, 3}, {3, true, 0}, {2, true, 6}};
    for (const auto& c : cases) {
        core->write8(d, c.from);
        ASSERT_TRUE(step_path_index(*core, d, kList, c.backwards));
        EXPECT_EQ(core->read8(d), c.to) << int(c.from) << c.backwards;
        EXPECT_EQ(core->read16(kWalkerRandomTarget), kNoWalkerTarget);
    }
    // A list without its end mark cannot be walked backwards.
    GuestWriter(*core).put16(kList + 18, 0x4000);
    core->write8(d, 0);
    EXPECT_FALSE(step_path_index(*core, d, kList, true));
    // The 256th step comes back to index 0, the last one allowed.
    GuestWriter(*core).put16(kList, 0xFFFF);
    core->write8(d, 0);
    ASSERT_TRUE(step_path_index(*core, d, kList, true));
    EXPECT_EQ(core->read8(d), 253);
}

TEST_F(PathWalker, AnUnknownCommandFailsAfterTheExaminationBound) {
    params();
    list({0x9000, 0, 0xFFFF});
    EXPECT_EQ(step(kSimple), kFailed);
    // Shows that the failure comes from the limit on examinations, not from a read outside mapped
    // memory.
    EXPECT_FALSE(core->bad_access);
    // The face-box kind is unknown to the simple form.
    list({0x8000, 60, 0xFFFF});
    write_flag(*core, kStartFlag, false);
    EXPECT_EQ(step(kSimple), kFailed);
}

TEST_F(PathWalker, BlockedFaceBoxReversalNeedsAnOptionBitAndAStep) {
    rom.put_bytes(0x08670540, {20, 21, 22, 23});
    rom.put_bytes(0x08670558, {24, 25, 26, 27});
    // The player right ahead of a walker at (50, 50) facing right.
    const struct {
        uint32_t form;
        uint8_t options;
        uint16_t target_x;
        bool reversed;
    } cases[] = {
        {kOptions, 0x40, 90, true},  {kOptions, 0x80, 90, false}, {kOptions, 0x01, 50, false},
        {kSpeed, 0x01, 50, true},
    };
    for (const auto& c : cases) {
        params(c.options);
        list({0x8000, c.target_x, 50, 0x8000, 95, 50, 0xFFFF});
        write_flag(*core, kStartFlag, false);
        write_flag(*core, kStartFlag + 1, false);
        place(kWalker, 50, 50);
        core->write8(rec(kWalker) + actor::kActive, 4);
        place(kPlayer, 80, 50);
        ASSERT_EQ(step(c.form), kDone);
        EXPECT_EQ(read_flag(*core, kStartFlag + 1), c.reversed) << std::hex << c.form << " " << int(c.options);
    }
}

TEST_F(PathWalker, TheExaminationBoundIsExactlyFourThousandNinetySix) {
    // A blocked wander draws once and is skipped, then walks already at their
    // target step on: the loop never ends the frame, and the draws it made
    // count the examinations (the first of every 3 or 4).
    params();
    place(kPlayer, 70, 100);  // in the box left of (100, 100)
    const struct {
        std::initializer_list<uint16_t> commands;
        uint32_t draws;
    } cases[] = {
        {{0x5000, 0, 0x3000, 100, 0xFFFF}, 1366},                        // examination 4096 draws
        {{0x5000, 0, 0x3000, 100, 0x3000, 100, 0xFFFF}, 1024},  // a 4097th would draw
    };
    auto seed = [&] { GuestWriter(*core).put32(0x3000000, 1).put32(0x3000004, 1).put32(0x3000008, 1); };
    for (const auto& c : cases) {
        list(c.commands);
        resume_at(100, 100, kNoWalkerTarget);
        seed();
        EXPECT_EQ(step(kSimple), kFailed);
        const uint32_t left = core->read32(0x3000000), middle = core->read32(0x3000004), right = core->read32(0x3000008);
        seed();
        // Replays the expected number of draws from the same seed; equal generator words mean that
        // the routine drew exactly as often.
        for (uint32_t k = 0; k < c.draws; ++k) random_in_range(*core, 1, 6);
        EXPECT_EQ(core->read32(0x3000000), left) << c.draws;
        EXPECT_EQ(core->read32(0x3000004), middle) << c.draws;
        EXPECT_EQ(core->read32(0x3000008), right) << c.draws;
    }
}

TEST_F(PathWalker, ABlockedFaceBoxWalkReversesOncePerCall) {
    params(1);
    rom.put_bytes(0x08670540, {20, 21, 22, 23});
    rom.put_bytes(0x08670558, {24, 25, 26, 27});
    // Two face-box walks to the right, the player right ahead.
    list({0x8000, 90, 50, 0x8000, 95, 50, 0xFFFF});
    place(kPlayer, 80, 50);
    ASSERT_EQ(step(kOptions), kDone);
    EXPECT_TRUE(read_flag(*core, kStartFlag + 1));  // reversed once
    // Stepping back from index 0 wraps to the last command, 6 - 3 = 3. That walk is blocked too,
    // but the direction flag stays set because a second reversal in the same call is not made.
    EXPECT_EQ(index(), 3);
    EXPECT_EQ(script_of(kWalker), 0x08850000u + 27);  // standing, facing right
    EXPECT_EQ(x(), 50);
    // Clear ahead: walks and keeps the walking look.
    place(kPlayer, 300, 300);
    ASSERT_EQ(step(kOptions), kDone);
    EXPECT_EQ(x(), 51);
    EXPECT_EQ(script_of(kWalker), 0x08850000u + 23);
}

}  // namespace
}  // namespace pn
