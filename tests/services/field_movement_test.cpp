/*
 * Drives the field movement code against emulated guest memory: a test writes key states, actor
 * records and variables, runs one routine, and reads back positions, velocities, script words and
 * status bytes. Most tests centre on the player step, which turns the keys into a walk, an action
 * mark or a stop at a wall, and on the trail of legs that the partner walks behind the player. The
 * trail is a ring in guest memory with a write index at the player's end and a read index at the
 * partner's. The remaining tests cover scripted placement, glides, height changes and field
 * set-up, which work mostly from numbered variables and flags. State lasts from call to call
 * within a test, so table-driven tests that need a fresh start call SetUp again for each case.
 */
#include "services/field_movement.h"

#include <gtest/gtest.h>

#include "engine/actor_helpers.h"
#include "engine/game_variables.h"
#include "services/field_fixture.h"
#include "services/keypad.h"

namespace pn {
namespace {

using test::companion_word;
using test::kPartner;
using test::kPlayer;
using test::stand_word;
using test::walk_word;

// One bit per key, set while the key is down, in the bit order of the Game Boy Advance key
// register. R is the shoulder button and Right the D-pad; the two are easy to mix up in the case
// tables.
constexpr uint16_t A = 1 << 0, B = 1 << 1, Select = 1 << 2, Start = 1 << 3, Right = 1 << 4, Left = 1 << 5,
                   Up = 1 << 6, Down = 1 << 7, R = 1 << 8, L = 1 << 9;
// One pixel in the 16.16 fixed-point format of positions and velocities. Expected values built
// from kPx alone lie on a whole pixel, while whole_position(n) is n pixels plus a half, 0x8000.
constexpr int32_t kPx = 0x10000;

class FieldMovement : public test::FieldFixture {
protected:
    // Both halfwords stay as written until the next call, so a test that runs several frames after
    // one call repeats the press as well as the hold.
    void keys(uint16_t held, uint16_t pressed = 0) {
        guest().put16(kKeysHeld, held).put16(kKeysPressed, pressed);
    }
    // Partner index 0 means that there is no partner. The follow step then succeeds without doing
    // anything, which keeps the trail out of tests about the player.
    void alone() { core->write8(kPartnerIndex, 0); }
    // One leg of the trail in whole pixels: where it starts, and the displacement to its end. The
    // end is not stored, so a leg {100, 140, 0, -40} ends at (100, 100).
    struct Point {
        int32_t x, y, dx, dy;
    };
    // A leg takes eight bytes, four halfwords. The int16_t casts restore the sign: a displacement
    // of -10 is stored as 0xFFF6 and would otherwise read as 65526.
    Point trail(uint32_t i) {
        const uint32_t p = kPartnerTrail + 8 * i;
        return {int16_t(core->read16(p)), int16_t(core->read16(p + 2)), int16_t(core->read16(p + 4)),
                int16_t(core->read16(p + 6))};
    }
    // The inverse of trail(): the casts keep the low 16 bits, so negative displacements survive
    // the round trip.
    void put_trail(uint32_t i, Point p) {
        const uint32_t a = kPartnerTrail + 8 * i;
        guest().put16(a, uint16_t(p.x)).put16(a + 2, uint16_t(p.y)).put16(a + 4, uint16_t(p.dx)).put16(a + 6,
                                                                                                      uint16_t(p.dy));
    }
    uint8_t write_index() { return core->read8(kTrailWriteIndex); }
    uint8_t read_index() { return core->read8(kTrailReadIndex); }
    // The active byte of a record also holds the facing: 1 up, 2 down, 3 left, 4 right. The same
    // numbers serve as the direction argument of the script words and as the slide direction.
    uint8_t facing(uint32_t i) { return core->read8(rec(i) + actor::kActive); }
};

TEST_F(FieldMovement, TheDpadWalksInTheFirstHeldDirection) {
    struct Case {
        uint16_t held;
        uint8_t direction;
        int32_t dx, dy;
    };
    // Each pair of keys pins one step of the priority order up, down, left, right. Left with Right
    // gives 3 and Up with Down gives 1, so opposite keys do not cancel out.
    const Case cases[] = {
        {Up | Left, 1, 0, -1}, {Down | Right, 2, 0, 1}, {Left | Right, 3, -1, 0},
        {Right, 4, 1, 0},      {Up | Down, 1, 0, -1}, {Down | Left, 2, 0, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        alone();
        core->write8(kPlayerCompanion, 5);
        place(kPlayer, 100, 100, 2);
        keys(c.held);
        ASSERT_TRUE(run_player_control(*core));
        EXPECT_EQ(facing(kPlayer), c.direction);
        EXPECT_EQ(script_of(kPlayer), walk_word(0, c.direction, false));
        EXPECT_EQ(script_of(5), companion_word(0, c.direction, false));
        EXPECT_EQ(x_of(kPlayer), int32_t(whole_position(100 + c.dx)));
        EXPECT_EQ(y_of(kPlayer), int32_t(whole_position(100 + c.dy)));
        // The step is already in the position when the call returns, and the velocity must be back
        // at zero, or a later move by velocity would add it a second time.
        EXPECT_EQ(vx_of(kPlayer), 0);
        EXPECT_EQ(vy_of(kPlayer), 0);
        EXPECT_EQ(core->read8(kPartnerSpeed), 1);
    }
}

// The same key state is run twice and only option bit 2 changes between the runs. With it clear, B
// runs at 2 pixels a frame; with it set, B becomes an action key and no longer speeds up the walk.
TEST_F(FieldMovement, BRunsUnlessItIsTheActionKey) {
    alone();
    core->write8(kPlayerCompanion, 5);
    place(kPlayer, 100, 100);
    keys(B | Right, B);
    ASSERT_TRUE(run_player_control(*core));
    EXPECT_EQ(x_of(kPlayer), int32_t(whole_position(102)));
    EXPECT_EQ(script_of(kPlayer), walk_word(0, 4, true));
    EXPECT_EQ(script_of(5), companion_word(0, 4, true));
    EXPECT_TRUE(read_flag(*core, kRunningFlag));
    EXPECT_EQ(core->read8(kPartnerSpeed), 2);
    EXPECT_EQ(core->read8(kActionMarker), 0);

    core->write8(kFieldOptions, 2);
    // The player starts this frame at 102, so one walking step gives 103 where a run would have
    // given 104.
    ASSERT_TRUE(run_player_control(*core));
    EXPECT_EQ(x_of(kPlayer), int32_t(whole_position(103)));  // walks on while acting
    EXPECT_EQ(script_of(kPlayer), walk_word(0, 4, false));
    EXPECT_FALSE(read_flag(*core, kRunningFlag));
    EXPECT_EQ(core->read8(kActionMarker), 8);
    EXPECT_EQ(core->read8(kActionCode), 1);
}

// Option bit 1 turns off the menu keys, bit 2 makes B an action key and bit 8 turns off A. Select
// and L share code 2, Start and R share code 3.
TEST_F(FieldMovement, ActionKeysMarkTheFrameAndStopThePlayer) {
    struct Case {
        const char* name;
        uint16_t pressed;
        uint8_t options;
        uint8_t marker, code;
    };
    // A has code 0, the same as no action at all, so only the marker value 8 tells the two apart.
    // With A and Start pressed together, A wins.
    const Case cases[] = {
        {"A", A, 0, 8, 0},          {"A ignored", A, 8, 0, 0},        {"Start", Start, 0, 8, 3},
        {"Select", Select, 0, 8, 2}, {"L", L, 0, 8, 2},                {"R", R, 0, 8, 3},
        {"menu keys ignored", Start | R, 1, 0, 0}, {"B is no action key", B, 0, 0, 0},
        {"B acts", B, 2, 8, 1},      {"A before Start", A | Start, 0, 8, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        alone();
        place(kPlayer, 100, 100);
        core->write8(kFieldOptions, c.options);
        keys(Right | c.pressed, c.pressed);
        ASSERT_TRUE(run_player_control(*core)) << c.name;
        EXPECT_EQ(core->read8(kActionMarker), c.marker) << c.name;
        EXPECT_EQ(core->read8(kActionCode), c.code) << c.name;
        // Code 1, the B action, is the one action that lets the player go on walking.
        const bool stops = c.marker == 8 && c.code != 1;
        // With Right held from 100 there are three outcomes: 100 when an action stops the player,
        // 102 when B is held and is not an action key, and 101 in the other cases.
        EXPECT_EQ(x_of(kPlayer), int32_t(whole_position(stops ? 100 : (c.pressed & B) && !(c.options & 2) ? 102 : 101)))
            << c.name;
    }
}

TEST_F(FieldMovement, WithoutTheDpadThePlayerAndCompanionStand) {
    alone();
    core->write8(kPlayerCompanion, 5);
    place(kPlayer, 100, 100, 3);
    keys(0);
    ASSERT_TRUE(run_player_control(*core));
    EXPECT_EQ(script_of(kPlayer), stand_word(0, 3));
    EXPECT_EQ(script_of(5), companion_word(0, 3, false));
    // A script already running is not restarted.
    guest().put16(rec(kPlayer) + actor::kScriptOffset, 6);
    // The second frame asks for the same standing script again. The offset 6 stands for progress
    // inside that script, and a restart on each idle frame would lose it and hold the animation at
    // its beginning.
    ASSERT_TRUE(run_player_control(*core));
    EXPECT_EQ(core->read16(rec(kPlayer) + actor::kScriptOffset), 6);
}

TEST_F(FieldMovement, ABlockedPlayerStopsOnTheGridLine) {
    // Moving up from y = 100 the probes meet row 13: 100 - 1 + 4 rounded down to 8.
    alone();
    place(kPlayer, 76, 100, 1);
    // Columns 9 and 14 are those of the outermost probes, 0 and 5, for a player at x = 76. With
    // the whole span walled there is no open side, so the state is blocked without the sliding
    // bit.
    for (uint32_t column = 9; column <= 14; ++column) wall(column, 13, test::kWallUp);
    keys(Up);
    ASSERT_TRUE(run_player_control(*core));
    EXPECT_EQ(state(), kStateBlocked);
    // The stop drops the half pixel on the axis of movement, giving exactly 96.0, while x keeps
    // its 76.5.
    EXPECT_EQ(y_of(kPlayer), 96 * kPx);
    EXPECT_EQ(x_of(kPlayer), int32_t(whole_position(76)));
}

TEST_F(FieldMovement, ABlockedPlayerStopsOnTheGridLineInFrontOfTheWallInEachDirection) {
    struct Case {
        uint16_t key;
        uint32_t columns[2], rows[2];  // walls, inclusive
        // The stop comes from the rounding and not from the old position, so it can move the
        // player several pixels: Left starts at 101 and ends at 104, Right starts at 101 and ends
        // at 96.
        int32_t x, y;                  // whole pixels after the frame
    } cases[] = {
        {Up, {9, 14}, {13, 13}, 76, 96},      // 100.5 - 1 + 4, down to 8
        {Down, {9, 14}, {16, 16}, 76, 96},    // 101.5 + 1, down to 8
        {Left, {12, 12}, {11, 13}, 104, 80},  // 101.5 - 1 + 4, down to 8
        {Right, {17, 17}, {11, 13}, 96, 80},  // 101.5 + 1, down to 8
    };
    for (const Case& c : cases) {
        SetUp();
        alone();
        // Vertical moves start at x = 76 and horizontal ones at y = 80, so that the wall spans in
        // the table cover the leading side of the player. The starts on the moving axis give the
        // sums noted beside the cases.
        place(kPlayer, c.key == Up || c.key == Down ? 76 : 101, c.key == Up ? 100 : c.key == Down ? 101 : 80, 1);
        for (uint32_t column = c.columns[0]; column <= c.columns[1]; ++column)
            for (uint32_t row = c.rows[0]; row <= c.rows[1]; ++row) wall(column, row);
        keys(c.key);
        ASSERT_TRUE(run_player_control(*core));
        EXPECT_EQ(state(), kStateBlocked) << c.key;
        // The axis across the movement keeps its half pixel, hence the added 0x8000 there and
        // nothing on the blocked axis.
        EXPECT_EQ(x_of(kPlayer), c.x * kPx + (c.key == Up || c.key == Down ? 0x8000 : 0)) << c.key;
        EXPECT_EQ(y_of(kPlayer), c.y * kPx + (c.key == Up || c.key == Down ? 0 : 0x8000)) << c.key;
    }
}

// A wall cell that meets the probes at one end of the leading side pushes the player towards the
// open end. A cell at the right end of an upward move gives slide 3, left; one at the top of a
// leftward move gives slide 2, down.
TEST_F(FieldMovement, EachSlideDirectionMovesOnePixelThatWay) {
    struct Case {
        uint16_t key;
        int32_t x, y;
        uint32_t column, row;
        uint16_t bit;
        uint8_t slide;
        int32_t vx, vy;  // of the slide, on top of the grid stop
    } cases[] = {
        {Up, 76, 100, 14, 13, test::kWallUp, 3, -1, 0},      // probe 5: left
        {Left, 101, 80, 12, 11, test::kWallLeft, 2, 0, 1},   // probes 0 and 1: down
        {Left, 101, 80, 12, 13, test::kWallLeft, 1, 0, -1},  // probes 4 and 5: up
    };
    for (const Case& c : cases) {
        SetUp();
        alone();
        place(kPlayer, c.x, c.y, 1);
        wall(c.column, c.row, c.bit);
        keys(c.key);
        ASSERT_TRUE(run_player_control(*core));
        EXPECT_EQ(core->read8(kSlideDirection), c.slide) << int(c.slide);
        // The expected position is built in two parts, first the grid stop on the axis of movement
        // and then the one-pixel slide on the other. Moving left with the wall in row 11 gives x =
        // 104.0 and y = 80.5 + 1 = 81.5.
        const int32_t x = c.key == Left ? 104 * kPx : int32_t(whole_position(c.x));
        const int32_t y = c.key == Up ? 96 * kPx : int32_t(whole_position(c.y));
        EXPECT_EQ(x_of(kPlayer), x + c.vx * kPx) << int(c.slide);
        EXPECT_EQ(y_of(kPlayer), y + c.vy * kPx) << int(c.slide);
    }
}

// B is held, but a slide ignores the running speed: x goes from 76 to 77 and not to 78, and the
// partner's speed is set to 1 so that it keeps the same pace.
TEST_F(FieldMovement, SlidingWhileRunningMovesDiagonallyAtWalkClassOne) {
    alone();
    place(kPlayer, 76, 100, 1);
    wall(9, 13, test::kWallUp);  // only probe 0: slide right
    keys(Up | B);
    ASSERT_TRUE(run_player_control(*core));
    EXPECT_EQ(state(), kStateBlocked | kStateSliding);
    EXPECT_EQ(core->read8(kSlideDirection), 4);
    EXPECT_EQ(core->read8(kPartnerSpeed), 1);
    EXPECT_EQ(x_of(kPlayer), int32_t(whole_position(77)));
    EXPECT_EQ(y_of(kPlayer), 96 * kPx);
}

// Option bit 4 announces a pending result. The frame that delivers it does nothing else: Right is
// held and the player still stays at 100.
TEST_F(FieldMovement, APendingResultIsDeliveredAlone) {
    alone();
    place(kPlayer, 100, 100);
    guest().put8(kFieldOptions, 4 | 2).put32(kPendingResult, 0x1234).put8(kSlideDirection, 3);
    keys(Right);
    ASSERT_TRUE(run_player_control(*core));
    EXPECT_EQ(read_result_word(*core), 0x1234);
    EXPECT_EQ(state(), kStateDelivered);
    EXPECT_EQ(core->read32(kPendingResult), 0u);
    // Bit 4 is used up by the delivery while bit 2 stays. Together with the pending word going
    // back to zero, this is what lets the next frame walk instead of delivering again.
    EXPECT_EQ(core->read8(kFieldOptions), 2);
    EXPECT_EQ(core->read8(kSlideDirection), 0);
    EXPECT_EQ(x_of(kPlayer), int32_t(whole_position(100)));
    // The next frame walks again.
    ASSERT_TRUE(run_player_control(*core));
    EXPECT_EQ(x_of(kPlayer), int32_t(whole_position(101)));
}

TEST_F(FieldMovement, ResetWalkStateClearsTheFrameResults) {
    guest()
        .put8(kFieldOptions, 0x0F)
        .put8(kFieldState, 0xFF)
        .put8(kSlideDirection, 2)
        .put8(kActionCode, 3)
        .put8(kZoneActor, 7)
        .put8(kActionMarker, 8);
    write_result_word(*core, 9);
    reset_walk_state(*core);
    // 0x0F becomes 0x0B: the reset drops bit 4, the pending result, and keeps bits 1, 2 and 8,
    // which are settings of the action keys and must outlast a frame.
    EXPECT_EQ(core->read8(kFieldOptions), 0x0B);
    for (uint32_t address : {kFieldState, kSlideDirection, kActionCode, kZoneActor, kActionMarker})
        EXPECT_EQ(core->read8(address), 0) << std::hex << address;
    EXPECT_EQ(read_result_word(*core), 0);
}

TEST_F(FieldMovement, TheIdleCounterStopsAt128) {
    alone();
    place(kPlayer, 100, 100);
    keys(0);
    // 200 frames go well past the limit, so this separates a counter that stops at 128 from one
    // that counts on in its byte.
    for (int frame = 0; frame < 200; ++frame) ASSERT_TRUE(run_player_control(*core));
    EXPECT_EQ(core->read8(kIdleCounter), 128);
    // An action key press counts as activity and starts the idle count again from zero.
    keys(A);
    ASSERT_TRUE(run_player_control(*core));
    EXPECT_EQ(core->read8(kIdleCounter), 0);
}

// Both functions read the velocity in the record. On equal amounts the horizontal direction wins,
// so (1, 1) faces right; (1, 2) faces down because the vertical part is larger.
TEST_F(FieldMovement, WalkClassAndDirectionFromVelocity) {
    struct Case {
        int32_t vx, vy;
        uint32_t walk_class, direction;
    };
    // Half a pixel gives class 1 upwards but class 0 to the right, as rounding down to -1 and to 0
    // would. The last case shows that the class is not the larger pixel count: (-3, 2) is class 1.
    const Case cases[] = {
        {0, 0, 0, 0},           {kPx, kPx, 1, 4},        {-kPx, kPx, 1, 3},   {kPx, 0, 1, 4},
        {-2 * kPx, 0, 2, 3},    {0, -2 * kPx, 2, 1},     {0, -0x8000, 1, 1},  {kPx, 2 * kPx, 1, 2},
        {0x8000, 0, 0, 4},      {-3 * kPx, 2 * kPx, 1, 3},
    };
    for (const Case& c : cases) {
        set_velocity(kPlayer, c.vx, c.vy);
        EXPECT_EQ(movement_speed_class(*core, rec(kPlayer)), c.walk_class) << c.vx << "," << c.vy;
        EXPECT_EQ(direction_from_velocity(*core, rec(kPlayer)), c.direction) << c.vx << "," << c.vy;
    }
}

// record_trail_point adds the player's position to the newest leg. While the player is in line
// with that leg, its displacement is rewritten; otherwise a new leg starts where the old one ended
// and the write index moves on.
TEST_F(FieldMovement, TrailPointsExtendTurnAndWrap) {
    struct Case {
        const char* name;
        uint8_t index;
        Point before;
        int32_t qx, qy;
        uint8_t index_after;
        Point leg_after;   // the leg at the old index
        Point next_after;  // the new point, when one was added
    };
    // In "back on the column" the leg from (100, 100) is turned to (0, -10) and its old 10 pixels
    // to the right are dropped. In "a turn" the player at (110, 105) is off the line, so a leg
    // {110, 100, 0, 5} follows.
    const Case cases[] = {
        {"at the leg's end", 0, {100, 100, 10, 0}, 110, 100, 0, {100, 100, 10, 0}, {}},
        {"further along the row", 0, {100, 100, 10, 0}, 120, 100, 0, {100, 100, 20, 0}, {}},
        {"back on the column", 0, {100, 100, 10, 0}, 100, 90, 0, {100, 100, 0, -10}, {}},
        {"along a diagonal", 0, {100, 100, 5, 5}, 110, 110, 0, {100, 100, 10, 10}, {}},
        {"a turn", 0, {100, 100, 10, 0}, 110, 105, 1, {100, 100, 10, 0}, {110, 100, 0, 5}},
        {"the 33rd point overwrites point 0", 31, {100, 100, 10, 0}, 110, 105, 0, {100, 100, 10, 0}, {110, 100, 0, 5}},
    };
    for (const Case& c : cases) {
        SetUp();
        // Puts recognisable values in point 0 before the case's own leg, so that the wrap from 31
        // to 0 has something to overwrite. The order matters: for index 0 the next line must win.
        put_trail(0, {1, 2, 3, 4});
        put_trail(c.index, c.before);
        core->write8(kTrailWriteIndex, c.index);
        place(kPlayer, c.qx, c.qy);
        ASSERT_TRUE(record_trail_point(*core)) << c.name;
        EXPECT_EQ(write_index(), c.index_after) << c.name;
        const Point leg = trail(c.index);
        EXPECT_EQ(leg.dx, c.leg_after.dx) << c.name;
        EXPECT_EQ(leg.dy, c.leg_after.dy) << c.name;
        if (c.index_after != c.index) {
            const Point next = trail(c.index_after);
            EXPECT_EQ(next.x, c.next_after.x) << c.name;
            EXPECT_EQ(next.y, c.next_after.y) << c.name;
            EXPECT_EQ(next.dx, c.next_after.dx) << c.name;
            EXPECT_EQ(next.dy, c.next_after.dy) << c.name;
        }
    }
}

// The reset joins partner and player with one straight leg when they share a row or column, and
// otherwise with two legs and a corner. The longer distance goes first if that path is open, then
// the other order is tried, and with both blocked the longer-first path is used anyway.
TEST_F(FieldMovement, TrailResetTakesTheOpenCornerPath) {
    struct Case {
        const char* name;
        int32_t px, py;  // player; the partner stands at (100, 140)
        std::vector<std::pair<uint32_t, uint32_t>> walls;
        uint8_t index;
        Point first, second;
    };
    // By the sums of the area test, a partner at (100, 140) covers columns 12 to 16 and rows 18 to
    // 20. Cell (15, 19) therefore blocks both paths at the start, while (12, 14) lies only on the
    // way straight up.
    const Case cases[] = {
        {"same column", 100, 100, {}, 0, {100, 140, 0, -40}, {}},
        {"same row", 40, 140, {}, 0, {100, 140, -60, 0}, {}},
        {"open, taller than wide", 120, 100, {}, 1, {100, 140, 0, -40}, {100, 100, 20, 0}},
        {"open, wider than tall", 160, 120, {}, 1, {100, 140, 60, 0}, {160, 140, 0, -20}},
        {"only across first is open", 120, 100, {{12, 14}}, 1, {100, 140, 20, 0}, {120, 140, 0, -40}},
        {"neither is open", 120, 100, {{15, 19}}, 1, {100, 140, 0, -40}, {100, 100, 20, 0}},
    };
    for (const Case& c : cases) {
        SetUp();
        place(kPartner, 100, 140);
        place(kPlayer, c.px, c.py);
        for (auto [column, row] : c.walls) wall(column, row);
        // Both indices start at 5 to show that the reset goes back to slot 0 and does not carry on
        // from the old place in the ring.
        guest().put8(kTrailReadIndex, 5).put8(kTrailWriteIndex, 5);
        ASSERT_TRUE(reset_partner_trail(*core)) << c.name;
        EXPECT_EQ(read_index(), 0) << c.name;
        EXPECT_EQ(write_index(), c.index) << c.name;
        const Point first = trail(0);
        EXPECT_EQ(first.x, c.first.x) << c.name;
        EXPECT_EQ(first.y, c.first.y) << c.name;
        EXPECT_EQ(first.dx, c.first.dx) << c.name;
        EXPECT_EQ(first.dy, c.first.dy) << c.name;
        // The write index names the last leg, so 1 means two legs. With one leg, slot 1 is left
        // out of the check because it is not part of the trail.
        if (c.index == 1) {
            const Point second = trail(1);
            EXPECT_EQ(second.x, c.second.x) << c.name;
            EXPECT_EQ(second.y, c.second.y) << c.name;
            EXPECT_EQ(second.dx, c.second.dx) << c.name;
            EXPECT_EQ(second.dy, c.second.dy) << c.name;
        }
    }
}

TEST_F(FieldMovement, AreaTestsAreBoundedByTheMap) {
    // Starts as true so that the false below must have been written by the call.
    bool blocked = true;
    ASSERT_TRUE(is_map_area_blocked(*core, 0, 0, 400, 300, blocked));
    EXPECT_FALSE(blocked);
    wall(39, 29, 0x1000);
    // Adding 39 to 0xFFFFFFF0 in 32 bits would wrap round to 23 and hide nearly the whole map.
    // Finding the wall in the far corner shows that the limit holds for huge coordinates too.
    ASSERT_TRUE(is_map_area_blocked(*core, 0, 0, 0xFFFFFFF0u, 0xFFFFFFF0u, blocked));  // capped at the map's edge
    EXPECT_TRUE(blocked);
    ASSERT_TRUE(is_map_area_blocked(*core, 312, 0, 312, 0, blocked));  // columns 39..43, rows 1..3
    EXPECT_FALSE(blocked);
    // A map larger than 0x20000 cells is refused.
    guest().put16(kMapWidth, 0x200).put16(kMapHeight, 0x101);
    // 0x200 times 0x101 is 131584 cells, just over 0x20000, which is 131072. The refusal comes
    // back as the return value, apart from the blocked result.
    EXPECT_FALSE(is_map_area_blocked(*core, 0, 0, 8, 8, blocked));
    place(kPartner, 100, 140);
    // The player is off both the partner's row and column, so the reset has to test a corner path
    // and passes the area test's refusal on.
    place(kPlayer, 120, 100);
    EXPECT_FALSE(reset_partner_trail(*core));
}

TEST_F(FieldMovement, AreaTestCoversTheFootprintCellsAndNoMore) {
    // One wall cell at column 10, row 10 (pixels 80-87 both ways). Columns run
    // from min x / 8 to (max x + 39) / 8 and rows from (min y + 8) / 8 to
    // (max y + 31) / 8, both ends exclusive.
    struct Case {
        uint32_t x0, y0, x1, y1;
        bool blocked;
    };
    // The last two cases give the corners in mixed order. (0, 57) and (48, 0) mean x from 0 to 48
    // and y from 0 to 57: the rows reach the wall, but the columns end before (48 + 39) / 8 = 10.
    // With x up to 49 column 10 is included.
    const Case cases[] = {
        {80, 72, 80, 72, true},    // first column, first row
        {87, 72, 87, 72, true},    // x / 8 still column 10
        {88, 72, 88, 72, false},   // starts past it
        {49, 72, 49, 72, true},    // (49 + 39) / 8 = 11: last column
        {48, 72, 48, 72, false},   // (48 + 39) / 8 = 10: just short
        {80, 79, 80, 79, true},    // (79 + 8) / 8 = 10: first row
        {80, 80, 80, 80, false},   // first row 11
        {80, 57, 80, 57, true},    // (57 + 31) / 8 = 11: last row
        {80, 56, 80, 56, false},   // (56 + 31) / 8 = 10: just short
        {0, 57, 48, 0, false},     // min and max taken per axis
        {0, 72, 49, 0, true},
    };
    wall(10, 10, 0x1000);
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a call that left the result alone
        // would fail in each case.
        bool blocked = !c.blocked;
        ASSERT_TRUE(is_map_area_blocked(*core, c.x0, c.y0, c.x1, c.y1, blocked));
        EXPECT_EQ(blocked, c.blocked) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    }
    // Exactly 0x20000 cells is still a map it can test.
    guest().put16(kMapWidth, 0x200).put16(kMapHeight, 0x100);
    bool blocked = true;
    EXPECT_TRUE(is_map_area_blocked(*core, 0, 0, 0, 0, blocked));
    EXPECT_FALSE(blocked);
}

// move_partner_along_trail sets velocity, facing and scripts but leaves the position alone, so the
// test places the partner by hand between the calls.
TEST_F(FieldMovement, ThePartnerWalksTheTrailAndTurnsAtItsCorners) {
    // Partner at (100, 140), player at (160, 60): up 80 to (100, 60), then right 60.
    place(kPartner, 100, 140, 2);
    place(kPlayer, 160, 60);
    core->write8(kPartnerCompanion, 6);
    ASSERT_TRUE(reset_partner_trail(*core));
    core->write8(kPartnerSpeed, 1);
    ASSERT_TRUE(move_partner_along_trail(*core));
    EXPECT_EQ(vy_of(kPartner), -kPx);
    EXPECT_EQ(vx_of(kPartner), 0);
    EXPECT_EQ(facing(kPartner), 1);
    EXPECT_EQ(script_of(kPartner), walk_word(1, 1, false));
    EXPECT_EQ(script_of(6), companion_word(1, 1, false));

    // One pixel before the corner the read index moves to the next leg and
    // the velocity lands on the corner exactly.
    place(kPartner, 100, 61, 1);
    ASSERT_TRUE(move_partner_along_trail(*core));
    // The read index already names the second leg while the velocity still finishes the first one.
    // Turning in this frame would cut the corner one pixel early and take the partner off the
    // trail.
    EXPECT_EQ(read_index(), 1);
    EXPECT_EQ(vy_of(kPartner), -kPx);
    EXPECT_EQ(vx_of(kPartner), 0);
    place(kPartner, 100, 60, 1);
    core->write8(kPartnerSpeed, 2);
    ASSERT_TRUE(move_partner_along_trail(*core));
    // Speed 2 doubles the step and also picks the running scripts for the partner and its
    // companion.
    EXPECT_EQ(vx_of(kPartner), 2 * kPx);
    EXPECT_EQ(facing(kPartner), 4);
    EXPECT_EQ(script_of(kPartner), walk_word(1, 4, true));
    EXPECT_EQ(script_of(6), companion_word(1, 4, true));
}

// The leg ends at 140 - 79 = 61, one pixel above the partner, and it is the last one because both
// indices are 0. The step of -1 lands on that end.
TEST_F(FieldMovement, AtTheLastPointThePartnerLandsOnItAndTheTrailRestarts) {
    place(kPartner, 100, 62, 1);
    place(kPlayer, 100, 20);
    put_trail(0, {100, 140, 0, -79});
    guest().put8(kTrailReadIndex, 0).put8(kTrailWriteIndex, 0).put8(kPartnerSpeed, 1);
    ASSERT_TRUE(move_partner_along_trail(*core));
    EXPECT_EQ(vy_of(kPartner), -kPx);
    EXPECT_EQ(vx_of(kPartner), 0);
    const Point first = trail(0);
    // The new trail starts at 62, where the partner stood before this step, and runs 20 - 62 = -42
    // to the player in the same column.
    EXPECT_EQ(first.y, 62);
    EXPECT_EQ(first.dy, -42);
    EXPECT_EQ(write_index(), 0);
}

// Argument 1 selects the partner. Selection 1 swaps the characters, so the partner uses the
// standing script of character 0 where other tests expect character 1. The companion's word still
// takes 1.
TEST_F(FieldMovement, ThePartnerStandsWithItsOwnCharactersScripts) {
    core->write8(kCharacterSelection, 1);
    core->write8(kPartnerCompanion, 6);
    place(kPartner, 100, 100, 4);
    ASSERT_TRUE(set_standing_animations(*core, 1));
    EXPECT_EQ(script_of(kPartner), stand_word(0, 4));
    EXPECT_EQ(script_of(6), companion_word(1, 4, false));
}

TEST_F(FieldMovement, DiagonalLegsStepAtMostTwoPixels) {
    struct Case {
        int32_t dx, dy;
        int32_t vx, vy;
        uint8_t direction;
    };
    // Legs long enough that the end test leaves the step alone.
    const Case cases[] = {
        {5, -1, 2, -1, 4}, {-30, 20, -2, 2, 3}, {-1, 90, -1, 2, 2}, {-2, 30, -1, 2, 2}, {-3, 30, -2, 2, 3},
        {40, -2, 2, -1, 4},
    };
    for (const Case& c : cases) {
        SetUp();
        place(kPartner, 100, 140);
        place(kPlayer, 200, 40);
        put_trail(0, {100, 140, c.dx, c.dy});
        // Write index 1 keeps leg 0 from being the last one, which would bring in the landing and
        // restart at the trail's end. The distant player keeps the partner from stopping because
        // it is too close.
        guest().put8(kTrailReadIndex, 0).put8(kTrailWriteIndex, 1).put8(kPartnerSpeed, 1);
        ASSERT_TRUE(move_partner_along_trail(*core));
        EXPECT_EQ(vx_of(kPartner), c.vx * kPx) << c.dx << "," << c.dy;
        EXPECT_EQ(vy_of(kPartner), c.vy * kPx) << c.dx << "," << c.dy;
        EXPECT_EQ(read_index(), 0) << c.dx << "," << c.dy;
        EXPECT_EQ(core->read8(kPartnerFacing), c.direction) << c.dx << "," << c.dy;
        EXPECT_EQ(core->read32(kPartnerAnimation), walk_word(1, c.direction, false)) << c.dx << "," << c.dy;
    }
}

// Two limits apply: less than 24 pixels below the player, or less than 40 pixels beside it on the
// same row. At (130, 101) the partner is within 40 across, but one row lower, and walks on.
TEST_F(FieldMovement, APartnerCloseBelowThePlayerStopsAndRestartsTheTrail) {
    struct Case {
        const char* name;
        int32_t x, y;  // the partner; the player stands at (100, 100)
        bool stops;
    };
    const Case cases[] = {
        {"below, under 24 px", 100, 120, true},
        {"below, 24 px", 100, 124, false},
        {"beside, under 40 px", 139, 100, true},
        {"beside, 40 px", 140, 100, false},
        {"beside, a pixel lower", 130, 101, false},
    };
    for (const Case& c : cases) {
        SetUp();
        place(kPartner, c.x, c.y, 1);
        place(kPlayer, 100, 100, 1);
        // The leg leads 40 pixels up, away from a direct line in the cases beside the player, so a
        // kept trail and a restarted one can be told apart by their displacement.
        put_trail(0, {c.x, c.y, 0, -40});
        guest().put8(kTrailReadIndex, 0).put8(kTrailWriteIndex, 0).put8(kPartnerSpeed, 1);
        ASSERT_TRUE(move_partner_along_trail(*core)) << c.name;
        EXPECT_EQ(vy_of(kPartner), c.stops ? 0 : -kPx) << c.name;
        EXPECT_EQ(core->read32(kPartnerAnimation), c.stops ? stand_word(1, 1) : walk_word(1, 1, false)) << c.name;
        // A restarted trail leads from the partner straight to the player.
        EXPECT_EQ(trail(0).dx, c.stops ? 100 - c.x : 0) << c.name;
        EXPECT_EQ(trail(0).dy, c.stops ? 100 - c.y : -40) << c.name;
    }
}

// With speed 0 the partner keeps its old script for two frames and stands in the third. The delay
// counts 1, 2 and returns to 0, so a stop of one or two frames does not break the walk animation.
TEST_F(FieldMovement, AStoppingPartnerWaitsBeforeItStands) {
    place(kPartner, 100, 140, 3);
    place(kPlayer, 160, 60);
    ASSERT_TRUE(reset_partner_trail(*core));
    core->write8(kPartnerSpeed, 0);
    for (uint32_t frame = 1; frame <= 2; ++frame) {
        ASSERT_TRUE(move_partner_along_trail(*core));
        EXPECT_EQ(script_of(kPartner), 0u);
        EXPECT_EQ(core->read32(kStandingDelay), frame);
    }
    ASSERT_TRUE(move_partner_along_trail(*core));
    EXPECT_EQ(script_of(kPartner), stand_word(1, 3));
    EXPECT_EQ(core->read32(kStandingDelay), 0u);
    // Once the partner stands, a further idle frame must not start the delay again.
    ASSERT_TRUE(move_partner_along_trail(*core));
    EXPECT_EQ(core->read32(kStandingDelay), 0u);
}

TEST_F(FieldMovement, ThePartnerFollowsOnlyWhileTheFlagIsSet) {
    place(kPartner, 100, 140, 2);
    place(kPlayer, 100, 60);
    ASSERT_TRUE(reset_partner_trail(*core));
    // The follow flag is still clear, so the call succeeds and the partner stays at 140 in spite
    // of a ready trail.
    ASSERT_TRUE(update_partner_follow(*core));
    EXPECT_EQ(y_of(kPartner), int32_t(whole_position(140)));

    core->write8(kPartnerFollowFlag, 1);
    // Unlike move_partner_along_trail, this step also moves the actor. It takes the speed from the
    // running flag: 140 to 139 when walking, then 139 to 137 when running.
    ASSERT_TRUE(update_partner_follow(*core));
    EXPECT_EQ(y_of(kPartner), int32_t(whole_position(139)));
    write_flag(*core, kRunningFlag, true);
    ASSERT_TRUE(update_partner_follow(*core));
    EXPECT_EQ(y_of(kPartner), int32_t(whole_position(137)));
    EXPECT_EQ(script_of(kPartner), walk_word(1, 1, true));

    // A partner outside the table fails the step; no partner does nothing.
    core->write8(kPartnerIndex, 16);
    EXPECT_FALSE(update_partner_follow(*core));
    core->write8(kPartnerIndex, 0);
    EXPECT_TRUE(update_partner_follow(*core));
}

// One frame does the whole chain: the player steps to 99, the leg from 140 grows from -40 to -41,
// and the partner takes one step along it. The 40-pixel gap is kept.
TEST_F(FieldMovement, PlayerControlCarriesThePartnerAlong) {
    place(kPartner, 100, 140, 1);
    place(kPlayer, 100, 100, 1);
    ASSERT_TRUE(reset_partner_trail(*core));
    keys(Up);
    ASSERT_TRUE(run_player_control(*core));
    EXPECT_EQ(y_of(kPlayer), int32_t(whole_position(99)));
    EXPECT_EQ(y_of(kPartner), int32_t(whole_position(139)));
    EXPECT_EQ(trail(0).dy, -41);
}

// The actor table has 16 records, so 16 is the first bad index. The routines report it by
// returning false.
TEST_F(FieldMovement, ActorIndicesOutsideTheTableFail) {
    core->write8(kPlayerIndex, 16);
    EXPECT_FALSE(run_player_control(*core));
    EXPECT_FALSE(walk_player(*core));
    EXPECT_FALSE(reset_partner_trail(*core));
    EXPECT_FALSE(record_trail_point(*core));
    EXPECT_FALSE(restore_party_x(*core));
    EXPECT_FALSE(set_standing_animations(*core, 0));
    // The player index is made valid again first, so that the next failure can come from the
    // companion index alone.
    core->write8(kPlayerIndex, kPlayer);
    core->write8(kPlayerCompanion, 20);
    keys(Right);
    EXPECT_FALSE(walk_player(*core));
    // A null actor table makes a valid index fail as well, and the lookup then gives the address 0
    // as its failure value.
    core->write32(kActorTable, 0);
    EXPECT_FALSE(set_standing_animations(*core, 1));
    EXPECT_EQ(actor_by_index_variable(*core, kPlayerIndex), 0u);
}

// Halfword variables 34 and 35 hold the saved x of the player and of the partner. The partner's is
// applied only while flag 16 is set, and y is never touched.
TEST_F(FieldMovement, RestorePartyX) {
    place(kPlayer, 10, 20);
    place(kPartner, 30, 40);
    write_halfword_variable(*core, 34, 50);
    write_halfword_variable(*core, 35, 70);
    ASSERT_TRUE(restore_party_x(*core));
    EXPECT_EQ(x_of(kPlayer), int32_t(whole_position(50)));
    EXPECT_EQ(x_of(kPartner), int32_t(whole_position(30)));
    write_flag(*core, 16, true);
    ASSERT_TRUE(restore_party_x(*core));
    EXPECT_EQ(x_of(kPartner), int32_t(whole_position(70)));
    EXPECT_EQ(y_of(kPartner), int32_t(whole_position(40)));
}

// Byte variables 96 to 100 hold the range limits and 101 chooses the actor. The old x is saved in
// halfword variable 34 or 35, the ones restore_party_x reads back.
TEST_F(FieldMovement, SlidePartyActorXMapsBetweenTheRanges) {
    struct Case {
        uint8_t which;  // byte variable 101
        int32_t x;
        uint8_t jump;
        int32_t mapped;
    };
    // A = 100; above A: 100 + (200 - 100)(x - 100) / (140 - 100);
    // else 30 + (100 - 30)(x - 20) / (100 - 20).
    const Case cases[] = {{0, 120, 0, 150}, {0, 120, 1, 150}, {0, 60, 0, 65}, {1, 60, 1, 65}, {0, 100, 0, 100}};
    for (const Case& c : cases) {
        SetUp();
        const uint8_t bytes[] = {100, 20, 140, 30, 200, c.which};
        for (uint32_t k = 0; k < 6; ++k) write_byte_variable(*core, 96 + k, bytes[k]);
        const uint32_t actor = c.which ? kPartner : kPlayer;
        place(actor, c.x, 50);
        core->write8(0x02001000, c.jump);
        ASSERT_TRUE(slide_party_actor_x(*core, 0x02001000));
        EXPECT_EQ(read_halfword_variable(*core, c.which ? 35 : 34), c.x);
        // The glide takes 32 frames for the player and 56 for the partner.
        const int32_t frames = 24 * c.which + 32;
        // With the jump byte set the actor is put at the mapped x at once and glides back to its
        // old one; without it the glide runs the other way. For 120 without a jump the velocity is
        // 30 pixels over 32 frames.
        const int32_t from = c.jump ? c.mapped : c.x, to = c.jump ? c.x : c.mapped;
        EXPECT_EQ(x_of(actor), int32_t(whole_position(from))) << c.x;
        EXPECT_EQ(vx_of(actor), (to - from) * kPx / frames) << c.x;
    }
}

TEST_F(FieldMovement, InterpolateVarToGridRoundsToEightPixels) {
    struct Case {
        uint32_t which;
        int16_t value;
        int16_t result;
    };
    // 100 + (v - 10) * 40 / 20, to the nearest multiple of 8 (4-7 round up).
    const Case cases[] = {{1, 25, 128}, {1, 27, 136}, {0, 26, 136}, {0, 4, 88}, {1, 12, 104}};
    for (const Case& c : cases) {
        for (auto [v, value] : {std::pair{38u, 10}, {39u, 20}, {40u, 100}, {41u, 40}})
            write_halfword_variable(*core, v, uint16_t(value));
        write_halfword_variable(*core, c.which ? 16 : 17, uint16_t(c.value));
        ASSERT_TRUE(interpolate_var_to_grid(*core, c.which));
        EXPECT_EQ(int16_t(read_halfword_variable(*core, c.which ? 16 : 17)), c.result) << c.value;
    }
    // Halfword variable 39 is the divisor. At zero the call still succeeds and leaves the value as
    // it was, so 33 is not even rounded to the grid.
    write_halfword_variable(*core, 39, 0);
    write_halfword_variable(*core, 16, 33);
    ASSERT_TRUE(interpolate_var_to_grid(*core, 1));
    EXPECT_EQ(read_halfword_variable(*core, 16), 33);
}

// Byte variables 96 and 97 name the moving actor and its target. The target's height is added to
// its y, so the velocity aims at the point on the ground.
TEST_F(FieldMovement, GlideVelocityReachesTheOtherActorsGround) {
    place(4, 10, 20);
    place(5, 50, 60);
    guest().put32(rec(5) + actor::kHeight, whole_position(8));
    write_byte_variable(*core, 96, 4);
    write_byte_variable(*core, 97, 5);
    write_byte_variable(*core, 98, 3);
    ASSERT_TRUE(set_glide_velocity(*core));
    // With byte variable 98 at 3 the distance is divided by 4. Across, 40 / 4 = 10 pixels; down,
    // (40 + 8.5) / 4 = 12.125 pixels, which is 0xC2000.
    EXPECT_EQ(vx_of(4), 10 * kPx);
    EXPECT_EQ(vy_of(4), 0xC2000);
    write_byte_variable(*core, 97, 16);
    EXPECT_FALSE(set_glide_velocity(*core));
}

// The argument points to two bytes, here the marker actor 9 and the actor 4 it starts from. The
// target is actor 5, and halfword variable 55 gives the number of frames.
TEST_F(FieldMovement, GlideMarkerStartsInsideTheCameraBoxAndHeadsForItsTarget) {
    guest()
        .put16(kCameraBoxes + 2, 480)
        .put16(kCameraBoxes + 6, 320)
        .put8(0x02004604, 5)
        .put8(0x02004607, 2)
        .put8(0x02004608, 0x13)
        .put8(0x02001000, 9)
        .put8(0x02001001, 4);
    place(4, 50, 100);
    guest().put32(rec(4) + actor::kHeight, whole_position(4));
    place(5, 300, 300);
    write_halfword_variable(*core, 55, 8);
    ASSERT_TRUE(spawn_glide_marker(*core, 0x02001000));
    EXPECT_EQ(core->read8(rec(4) + actor::kPlacement), 0x72);
    EXPECT_EQ(facing(9), 1);
    EXPECT_EQ(core->read8(rec(9) + actor::kPlacement), 0x33);
    EXPECT_EQ(script_of(9), 0x088E4B6Du);
    EXPECT_EQ(x_of(9), 104 * kPx);  // 50.5 clamped to 0 + 104
    EXPECT_EQ(y_of(9), 105 * kPx);  // 100.5 + 4.5
    // The starting actor's height of 4.5 has gone into the marker's y, so the marker's own height
    // is back at the rest value of half a pixel.
    EXPECT_EQ(int32_t(core->read32(rec(9) + actor::kHeight)), 0x8000);
    // The velocity is measured from the clamped start: (300.5 - 104) / 8 across. Measuring from
    // the actor's real x would make the marker miss its target.
    EXPECT_EQ(vx_of(9), (int32_t(whole_position(300)) - 104 * kPx) / 8);
    EXPECT_EQ(vy_of(9), (224 - 105) * kPx / 8);  // 300.5 clamped to 320 - 96

    write_halfword_variable(*core, 55, 0);
    // Zero frames would mean a division by zero, so the call refuses instead.
    EXPECT_FALSE(spawn_glide_marker(*core, 0x02001000));
    write_halfword_variable(*core, 55, 8);
    core->write8(0x02001000, 16);
    EXPECT_FALSE(spawn_glide_marker(*core, 0x02001000));
}

TEST_F(FieldMovement, HeightFollowsTheTwoRegions) {
    struct Case {
        const char* name;
        int32_t x, y, height;
        bool flag161, flag273;
        uint8_t var36;
        int32_t after;
    };
    // The height moves between -8.5 and 0.5 pixels in steps of 2. The limit is tested before the
    // step: -8 is still above the low end and goes to -10, while -9 is already past it and is set
    // to -8.5.
    const int32_t low = -0x88000, rest = 0x8000;
    // Region A is switched off by flag 161 or by byte variable 36, and flag 273 overrides both.
    // Region B ends at x = 0x5C8000, so one fraction unit more counts as outside.
    const Case cases[] = {
        {"region B sinks", 0x500000, 0x500000, rest, false, false, 0, rest - 2 * kPx},
        {"a step may pass the low end", 0x500000, 0x500000, -8 * kPx, false, false, 0, -10 * kPx},
        {"beyond the low end", 0x500000, 0x500000, -9 * kPx, false, false, 0, low},
        {"outside rises", 0x100000, 0x100000, low, false, false, 0, low + 2 * kPx},
        {"a step may pass the rest height", 0x100000, 0x100000, 0, false, false, 0, 2 * kPx},
        {"beyond the rest height", 0x100000, 0x100000, kPx, false, false, 0, rest},
        {"region A", 0x7C8000, 0xBF8000, rest, false, false, 0, rest - 2 * kPx},
        {"region A switched off", 0x800000, 0x900000, rest - 2 * kPx, true, false, 0, rest},
        {"region A off by variable 36", 0x800000, 0x900000, rest, false, false, 1, rest},
        {"region A back on by flag 273", 0x800000, 0x900000, rest, true, true, 1, rest - 2 * kPx},
        {"region B's edge", 0x5C8001, 0x500000, rest, false, false, 0, rest},
    };
    for (const Case& c : cases) {
        SetUp();
        guest().put32(rec(4) + actor::kX, uint32_t(c.x)).put32(rec(4) + actor::kY, uint32_t(c.y)).put32(
            rec(4) + actor::kHeight, uint32_t(c.height));
        write_flag(*core, 161, c.flag161);
        write_flag(*core, 273, c.flag273);
        write_byte_variable(*core, 36, c.var36);
        ASSERT_TRUE(update_height_by_region(*core, rec(4))) << c.name;
        EXPECT_EQ(int32_t(core->read32(rec(4) + actor::kHeight)), c.after) << c.name;
    }
}

TEST_F(FieldMovement, PlacePartyActorPutsThePairAndStartsTheirWalk) {
    guest().put32(kWalkTablesByCharacter, 0x08100000).put32(kWalkTablesByCharacter + 4, 0x08100100);
    write_byte_variable(*core, 17, 3);
    // The -20 is stored through uint16_t and must be read back as signed, as the partner's
    // position below shows.
    for (auto [v, value] : {std::pair{16u, 40}, {17u, 80}, {34u, 60}, {35u, 10}, {36u, -20}, {42u, 30}, {43u, 6}})
        write_halfword_variable(*core, v, uint16_t(value));

    ASSERT_TRUE(place_party_actor(*core, 0, 1));
    EXPECT_EQ(facing(kPlayer), 3);
    EXPECT_EQ(x_of(kPlayer), int32_t(whole_position(40)));
    EXPECT_EQ(y_of(kPlayer), int32_t(whole_position(60)));
    EXPECT_EQ(script_of(kPlayer), 0u);  // byte variable 96 is 0: no walk
    ASSERT_TRUE(place_party_actor(*core, 0, 0));
    EXPECT_EQ(x_of(kPlayer), int32_t(whole_position(60)));
    EXPECT_EQ(y_of(kPlayer), int32_t(whole_position(80)));

    write_byte_variable(*core, 96, 1);
    core->write8(kPartnerCompanion, 6);
    core->write8(kPartnerFollowFlag, 1);
    ASSERT_TRUE(place_party_actor(*core, 1, 0));
    EXPECT_EQ(facing(kPartner), 3);
    // The partner stands at the player's (60, 80) shifted by halfword variables 35 and 36: 60 + 10
    // = 70 and 80 - 20 = 60.
    EXPECT_EQ(x_of(kPartner), int32_t(whole_position(70)));
    EXPECT_EQ(y_of(kPartner), int32_t(whole_position(60)));
    EXPECT_EQ(script_of(kPartner), walk_word(1, 3, false));
    EXPECT_EQ(script_of(6), companion_word(1, 3, false));
    // Placing the partner with a walk turns following off, or the trail would go on steering an
    // actor that now has its own movement.
    EXPECT_EQ(core->read8(kPartnerFollowFlag), 0);
    // Halfword variable 43 takes over the 30 from 42 in place of its old 6.
    EXPECT_EQ(read_halfword_variable(*core, 43), 30);

    keys(B);
    ASSERT_TRUE(place_party_actor(*core, 0, 0));
    EXPECT_EQ(script_of(kPlayer), walk_word(0, 3, true));
    // Running covers the ground twice as fast, and 42 is halved from 30 to 15 to match.
    EXPECT_EQ(read_halfword_variable(*core, 42), 15);
    write_flag(*core, 347, true);
    ASSERT_TRUE(place_party_actor(*core, 0, 0));
    // B is still held, but with flag 347 set the value is not halved again, which would give 7.
    // Variable 43 is set to the same 15.
    EXPECT_EQ(read_halfword_variable(*core, 42), 15);
    EXPECT_EQ(read_halfword_variable(*core, 43), 15);
}

// The checked override ends following when the actor is the partner and leaves the flag alone for
// others. The lookup takes the address of a byte that holds an index, not the index itself.
TEST_F(FieldMovement, CheckedScriptOverrideAndActorLookup) {
    core->write8(kPartnerFollowFlag, 1);
    ASSERT_TRUE(override_actor_script_checked(*core, 4, 0x08000100));
    EXPECT_EQ(core->read8(kPartnerFollowFlag), 1);
    ASSERT_TRUE(override_actor_script_checked(*core, kPartner, 0x08000100));
    EXPECT_EQ(core->read8(kPartnerFollowFlag), 0);
    EXPECT_EQ(script_of(kPartner), 0x08000100u);
    EXPECT_FALSE(override_actor_script_checked(*core, 16, 0x08000100));

    core->write8(0x02001000, 5);
    EXPECT_EQ(actor_by_index_variable(*core, 0x02001000), rec(5));
    core->write8(0x02001000, 16);
    EXPECT_EQ(actor_by_index_variable(*core, 0x02001000), 0u);
}

TEST_F(FieldMovement, FieldSetUpLoadsTheMapZonesAndCameraBoxes) {
    const uint32_t source = 0x02008000;
    // A changing byte pattern makes a shifted or shortened copy visible at the last byte of the
    // map.
    for (uint32_t i = 0; i < kFieldMapBytes; ++i) core->write8(source + i, uint8_t(i * 7 + 2));
    core->write8(source, 0x20);  // not packed
    for (uint32_t i = 0; i < 32; ++i) core->write32(0x02009400 + 4 * i, 0x02010000 + i);
    // These values are all non-zero beforehand, so the checks below show that the set-up clears
    // them. The 77 in the third camera box is there to show that this box is left alone.
    guest().put8(kCharacterSelection, 1).put8(kPartnerFollowFlag, 1).put8(kIdleCounter, 9).put16(
        kCameraBoxes + 24 + 2, 77);
    ASSERT_TRUE(set_up_field(*core, 4, 5, 6, 7, 0b101, 480, 320, source, 0x02009400));
    EXPECT_EQ(core->read8(kCollisionOptions), 3);
    EXPECT_EQ(core->read32(kMapBase), kFieldMapBuffer);
    EXPECT_EQ(core->read8(kPlayerIndex), 4);
    EXPECT_EQ(core->read8(kPartnerIndex), 5);
    EXPECT_EQ(core->read8(kPlayerCompanion), 6);
    EXPECT_EQ(core->read8(kPartnerCompanion), 7);
    EXPECT_EQ(core->read8(kCharacterSelection), 0);
    EXPECT_EQ(core->read8(kPartnerFollowFlag), 0);
    EXPECT_EQ(core->read8(kIdleCounter), 0);
    EXPECT_EQ(core->read8(kFieldMapBuffer), 0x20);
    EXPECT_EQ(core->read8(kFieldMapBuffer + kFieldMapBytes - 1), uint8_t((kFieldMapBytes - 1) * 7 + 2));
    // The byte after the map must stay untouched: the copy ends at exactly kFieldMapBytes.
    EXPECT_EQ(core->read8(kFieldMapBuffer + kFieldMapBytes), 0);
    EXPECT_EQ(core->read32(kZoneList + 4 * 31), 0x02010000u + 31);
    for (uint32_t box : {0u, 1u, 3u}) {
        EXPECT_EQ(core->read16(kCameraBoxes + 12 * box + 2), 480) << box;
        EXPECT_EQ(core->read16(kCameraBoxes + 12 * box + 6), 320) << box;
        EXPECT_EQ(core->read8(kCameraBoxes + 12 * box + 8), 1) << box;
    }
    EXPECT_EQ(core->read16(kCameraBoxes + 24 + 2), 77);  // box 2 kept

    // Here the source is the map buffer itself, so the map must still be there afterwards. A zone
    // source of 0 empties the list instead of copying from address 0.
    ASSERT_TRUE(set_up_field(*core, 4, 5, 6, 7, 0, 480, 320, kFieldMapBuffer, 0));
    EXPECT_EQ(core->read8(kFieldMapBuffer), 0x20);
    EXPECT_EQ(core->read32(kZoneList + 4 * 31), 0u);
}

TEST_F(FieldMovement, FieldSetUpUnpacksAPackedMap) {
    std::vector<uint8_t> cells(kFieldMapBytes);
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = uint8_t(i % 13);
    std::vector<uint8_t> packed = test::lz77_compress(cells);
    packed[0] = 0x11;  // the packed marker the field set-up looks for
    const uint32_t source = 0x02008000;
    for (size_t i = 0; i < packed.size(); ++i) core->write8(source + uint32_t(i), packed[i]);
    ASSERT_TRUE(set_up_field(*core, 4, 5, 6, 7, 0, 240, 160, source, 0));
    for (uint32_t i : {0u, 1u, 100u, kFieldMapBytes - 1})
        EXPECT_EQ(core->read8(kFieldMapBuffer + i), cells[i]) << i;

    // A stream that does not unpack, a map source off the bus, or an actor
    // outside the table fail the set-up.
    core->write8(source, 0x21);
    // 0x21 is taken for a packed stream and fails to unpack, while the 0x20 of the test above was
    // copied as plain data.
    EXPECT_FALSE(set_up_field(*core, 4, 5, 6, 7, 0, 240, 160, source, 0));
    // The map source is the buffer itself, so the bad index 16, the partner's companion, is the
    // only thing that can fail here.
    EXPECT_FALSE(set_up_field(*core, 4, 5, 6, 16, 0, 240, 160, kFieldMapBuffer, 0));
    EXPECT_FALSE(set_up_field(*core, 4, 5, 6, 7, 0, 240, 160, 0x01000000, 0));
    // The read outside mapped memory is also recorded on the core, apart from the false return
    // value.
    EXPECT_TRUE(core->bad_access);
}

}  // namespace
}  // namespace pn
