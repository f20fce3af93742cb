/*
 * Drives the bingo scene's routines on an emulated core and checks what they leave in guest
 * memory. The fixture fills the ROM tables they read with recognisable values; a test then sets
 * balls, marks and byte variables, calls a routine by guest address or directly, and reads the
 * same memory back. Balls form a doubly linked chain of slots, each paired with an actor. Random
 * draws come from a seeded state, and an all-zero state makes them predictable.
 */
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "engine/game_variables.h"
#include "scenes/bingo.h"
#include "scenes/scene_fixture.h"
#include "services/keypad.h"
#include "services/sound_driver.h"

namespace pn {
namespace {

using test::GuestWriter;

// The card holds the numbers 0 to 8, one byte a cell. A marked cell holds its number plus one, an
// unmarked one 0, so number 2 is marked by 3. Ball records are 8 bytes: type, the two numbers of a
// pair, left neighbour, right neighbour. Type 255 is a free slot, type 0 a ball already hit, and
// neighbour 255 means none.
constexpr uint32_t kCard = 0x03003B40, kMarks = 0x03003570, kBalls = 0x030035D0;
constexpr uint32_t kOddsRows = 0x08630E5D;
constexpr uint32_t kBallScripts = 0x08630E8C, kBurstScripts = 0x08630ED4;

// Numbers of byte variables, not addresses. A throw state (439 for the player, 440 and 441 for the
// sides) is 0 when idle and 3 in flight. kTail and kHead hold ball slots, with 255 for none.
enum : uint32_t { kDirection = 435, kDistance = 436, kSpeed = 437, kThrows = 438, kPlayerThrow = 439 };
enum : uint32_t { kSideLeft = 440, kMarkerTimer = 442, kMarkerPosition = 443, kOddsRow = 445, kLastType = 446 };
enum : uint32_t { kCooldown = 447, kTail = 448, kHead = 449, kLines = 450, kSound = 470, kLineChange = 487 };

// The helpers set up both halves of a ball: the record with its type and links, and the actor with
// its position.
class Bingo : public test::RomScene {
protected:
    Bingo() { actors_ = 48; }
    void SetUp() override {
        RomScene::SetUp();
        for (uint32_t c = 0; c < 9; ++c) rom.put8(0x086310C8 + c, uint8_t(c));
        // Each type gets its own pointer, so an actor's script shows what it was given: 0x08810005
        // is a rolling ball of type 5, 0x08820005 the same ball bursting.
        for (uint32_t t = 0; t < 18; ++t) {
            rom.put32(kBallScripts + 4 * t, 0x08810000 + t);
            rom.put32(kBurstScripts + 4 * t, 0x08820000 + t);
        }
        // Tables by speed level 0 to 2: the velocity in units of 256, then the distance added per
        // step. Level 1 thus moves balls at 3 * 256 and adds 8 to kDistance.
        rom.put16(0x08630E54, 2).put16(0x08630E56, 3).put16(0x08630E58, 4);
        rom.put8(0x08630E5A, 4).put8(0x08630E5B, 8).put8(0x08630E5C, 12);
        // Every song on player 0, whose state lies in IWRAM.
        rom.put32(kRomPlayerTable, 0x03004E90);
        for (uint32_t song : {61u, 63u, 345u}) rom.put32(kRomSongTable + 8 * song, 0x02012000);
        odds(2, {16, 16, 16, 16, 16, 16, 16});  // numbers only
        write_byte_variable(*core, kOddsRow, 2);
    }
    // A row is seven thresholds, and a draw takes the first band whose threshold is above it; if
    // none is, it takes an eighth band. With {8, 8, 8, 16, 16, 16, 16} a draw of 5 takes band 0
    // and a draw of 9 band 3, as bands 1 and 2 are empty.
    void odds(uint32_t row, std::initializer_list<uint8_t> t) {
        uint32_t k = 0;
        for (uint8_t v : t) rom.put8(kOddsRows + 7 * row + k++, v);
    }
    void seed(uint32_t a, uint32_t b, uint32_t c) { GuestWriter(*core).put32(0x3000000, a).put32(0x3000004, b).put32(0x3000008, c); }
    uint8_t v(uint32_t n) { return read_byte_variable(*core, n); }
    void set_v(uint32_t n, uint8_t value) { write_byte_variable(*core, n, value); }
    uint8_t ball(uint32_t b, uint32_t field) { return core->read8(kBalls + 8 * b + field); }
    // Slot b belongs to actor 22 + b, so the record and the actor must be written for the same b.
    void put_ball(uint32_t b, uint8_t type, uint8_t left, uint8_t right, int32_t x) {
        GuestWriter(*core).put_bytes(kBalls + 8 * b, {type, 0, 0, left, right});
        place(22 + b, x, 6);
    }
    void free_all_balls() {
        for (uint32_t b = 0; b < 16; ++b) {
            GuestWriter(*core).put_bytes(kBalls + 8 * b, {255, 0, 0, 255, 255});
            core->write8(rec(22 + b) + actor::kActive, 0);
        }
    }
    // With number c in cell c a test can find a mark by its number: number 3 is marked by a 4 in
    // cell 3.
    void identity_card() {
        for (uint32_t c = 0; c < 9; ++c) core->write8(kCard + c, uint8_t(c));
    }
    uint8_t mark(uint32_t c) { return core->read8(kMarks + c); }
    uint32_t effect_script(uint32_t channel) { return core->read32(kEffectArea + 44 * channel + 24); }
    DispatchResult script(uint32_t x, int32_t* bytes_out = nullptr) {
        int32_t bytes = -99;
        const DispatchResult r = run_bingo_script_routine(*core, x, 0, bytes);
        if (bytes_out) *bytes_out = bytes;
        return r;
    }
};

TEST_F(Bingo, StartLinksElevenBallsLeftToRight) {
    ASSERT_EQ(script(0x804D4E1), kDone);
    for (uint32_t b = 0; b <= 10; ++b) {
        EXPECT_EQ(ball(b, 3), b == 0 ? 255 : b - 1) << b;
        EXPECT_EQ(ball(b, 4), b == 10 ? 255 : b + 1) << b;
        EXPECT_GE(ball(b, 0), 1);
        EXPECT_LE(ball(b, 0), 9);
        // Eleven balls 24 pixels apart span x 0 to 240, so the last one sits where later balls
        // enter from the right.
        EXPECT_EQ(word(22 + b, actor::kX), whole_position(int32_t(24 * b)));
        EXPECT_EQ(word(22 + b, actor::kVelocityX), uint32_t(-3 * 256));
        EXPECT_EQ(script_of(22 + b), 0x08810000u + ball(b, 0));
    }
    for (uint32_t b = 11; b < 16; ++b) {
        EXPECT_EQ(ball(b, 0), 255);
        EXPECT_EQ(ball(b, 3), 255);
        EXPECT_EQ(ball(b, 4), 255);
    }
    EXPECT_EQ(v(kTail), 10);
    EXPECT_EQ(v(kHead), 255);
    EXPECT_EQ(v(kThrows), 4);
    EXPECT_EQ(v(kSpeed), 1);
    EXPECT_EQ(v(kOddsRow), 2);
    for (uint32_t c = 0; c < 9; ++c) EXPECT_EQ(mark(c), 0);
    EXPECT_EQ(active_of(14), 1);
    EXPECT_EQ(active_of(39), 1);
}

TEST_F(Bingo, NumberBallsNeverRepeatAndBurstsNeverFollowEachOther) {
    seed(11, 22, 33);
    odds(2, {8, 8, 8, 16, 16, 16, 16});  // numbers or bursts
    uint32_t last = 0, numbers = 0, bursts = 0;
    for (int k = 0; k < 500; ++k) {
        uint32_t type = 0;
        ASSERT_TRUE(draw_ball_type(*core, type));
        EXPECT_TRUE((type >= 1 && type <= 10) || type == 12) << type;
        if (type <= 9) {
            EXPECT_NE(type, last);
            ++numbers;
        }
        if (type == 12) {
            EXPECT_NE(last, 12u);
            ++bursts;
        }
        EXPECT_EQ(v(kLastType), type);
        last = type;
    }
    EXPECT_GT(numbers, 50u);
    EXPECT_GT(bursts, 50u);
}

TEST_F(Bingo, ExtraThrowBallsWaitForTheirCooldown) {
    seed(5, 6, 7);
    odds(2, {4, 4, 4, 4, 4, 12, 16});
    // since_extra stays -1 until the first extra ball, as there is no gap to measure before it. A
    // type 14 sets the cooldown to 11, so at least 11 other balls must come before the next.
    int since_extra = -1, extras = 0;
    for (int k = 0; k < 800; ++k) {
        uint32_t type = 0;
        ASSERT_TRUE(draw_ball_type(*core, type));
        if (type == 14) {
            if (since_extra >= 0) {
                EXPECT_GE(since_extra, 11);
            }
            since_extra = 0;
            ++extras;
        } else if (since_extra >= 0) {
            ++since_extra;
        }
    }
    EXPECT_GT(extras, 5);
    // 255 means never again in this game.
    set_v(kCooldown, 255);
    for (int k = 0; k < 300; ++k) {
        uint32_t type = 0;
        ASSERT_TRUE(draw_ball_type(*core, type));
        EXPECT_NE(type, 14u);
    }
    EXPECT_EQ(v(kCooldown), 255);
}

TEST_F(Bingo, EachOddsThresholdBoundsItsBand) {
    // The zero random state draws 0: a threshold of 0 passes a band on, 1 takes it.
    struct Case {
        uint32_t band;
        // The cooldown drops by one per draw, stops at 0 and holds at 255. Drawing type 14 reloads
        // it with 11.
        uint8_t cooldown, cooldown_after;
        uint32_t type;
    } cases[] = {
        {0, 0, 0, 1},    {0, 1, 0, 1},    {0, 254, 253, 1}, {0, 255, 255, 1}, {1, 0, 0, 10},
        {2, 0, 0, 11},   {3, 0, 0, 12},   {4, 0, 0, 13},    {5, 0, 11, 14},   {6, 0, 0, 15},
        {7, 0, 0, 17},
    };
    for (const Case& c : cases) {
        seed(0, 0, 0);
        // For band 2 the row becomes 0, 0, 1, 1, 1, 1, 1. For band 7 it is all zeros, so the draw
        // of 0 passes every threshold.
        for (uint32_t k = 0; k < 7; ++k) rom.put8(kOddsRows + 7 * 2 + k, k < c.band ? 0 : 1);
        set_v(kCooldown, c.cooldown);
        set_v(kLastType, 0);
        set_v(kSpeed, 0);
        uint32_t type = 0;
        ASSERT_TRUE(draw_ball_type(*core, type)) << c.band;
        EXPECT_EQ(type, c.type) << "band " << c.band;
        EXPECT_EQ(v(kCooldown), c.cooldown_after) << "band " << c.band << " cooldown " << int(c.cooldown);
    }
}

TEST_F(Bingo, BoundedDrawsAnswerTwo) {
    // Only extra-throw balls, and the cooldown never ends.
    odds(2, {0, 0, 0, 0, 0, 16, 16});
    set_v(kCooldown, 255);
    int32_t bytes = 0;
    // Every draw lands on type 14, which the cooldown forbids, so without a bound on the redraws
    // the call would never return.
    EXPECT_EQ(script(0x804E7E0, &bytes), kFailed);
    // The zero random state draws the same number twice forever.
    uint32_t pair = 0;
    EXPECT_FALSE(pick_number_pair(*core, 0, pair));
    EXPECT_FALSE(core->bad_access);
    // The type drawn is the script's skip.
    set_v(kCooldown, 0);
    EXPECT_EQ(script(0x804E7E0, &bytes), kDone);
    EXPECT_EQ(bytes, 14);
}

TEST_F(Bingo, PairIndexFollowsTheOrderOfPairs) {
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> order;
    // An assignment evaluates its right side first, so order.size() is taken before the new key
    // goes in and pair (1, 2) gets 0. Eight pairs start with 1, hence 7 for (1, 9) and 8 for (2,
    // 3); the 36 pairs end at 35.
    for (uint32_t lo = 1; lo <= 9; ++lo)
        for (uint32_t hi = lo + 1; hi <= 9; ++hi) order[{lo, hi}] = uint32_t(order.size());
    EXPECT_EQ((order[{1, 9}]), 7u);
    EXPECT_EQ((order[{2, 3}]), 8u);
    EXPECT_EQ((order[{8, 9}]), 35u);
    seed(3, 9, 27);
    for (int k = 0; k < 300; ++k) {
        uint32_t pair = 99;
        ASSERT_TRUE(pick_number_pair(*core, 4, pair));
        const uint32_t lo = ball(4, 1), hi = ball(4, 2);
        ASSERT_LT(lo, hi);
        ASSERT_GE(lo, 1u);
        ASSERT_LE(hi, 9u);
        EXPECT_EQ(pair, (order[{lo, hi}]));
    }
}

TEST_F(Bingo, ChainAdvancePastNinetyFiveLetsOneBallIn) {
    free_all_balls();
    set_v(kTail, 255);
    set_v(kDistance, 90);  // + 8 at speed level 1
    set_v(kSpeed, 1);
    ASSERT_EQ(script(0x804DA88), kDone);
    // 90 + 8 = 98 passes 95, so the counter restarts at 0 and the excess is dropped.
    EXPECT_EQ(v(kDistance), 0);
    EXPECT_EQ(ball(0, 0), 1);
    EXPECT_EQ(v(kTail), 0);
    EXPECT_EQ(word(22, actor::kX), whole_position(240));
    // Distance 0 is a multiple of 10: the tiles move on a frame.
    EXPECT_EQ(core->read16(0x020015A6), 0x81D8);
    EXPECT_EQ(core->read16(0x020015BA), 0x81D8);
    // A ball rolling rightward enters at the left, after the tail.
    place(22, 100, 6);
    set_v(kDirection, 1);
    set_v(kDistance, 90);
    ASSERT_EQ(script(0x804DA88), kDone);
    // The tail is the end where balls come in: on the right while they roll left, on the left
    // while they roll right. The new ball in slot 1 therefore becomes the left neighbour of ball
    // 0.
    EXPECT_EQ(v(kTail), 1);
    EXPECT_EQ(ball(0, 3), 1);
    EXPECT_EQ(ball(1, 4), 0);
    EXPECT_EQ(ball(1, 3), 255);
    EXPECT_EQ(word(23, actor::kX), whole_position(-24));
    EXPECT_EQ(word(23, actor::kVelocityX), 3u * 256);
}

TEST_F(Bingo, ChainAdvanceLetsABallInFromNinetySix) {
    // A distance of 96 or more restarts at 0 and lets a ball in. When the new distance divides by
    // 10, 0 included, the tile frame advances, and frame 8 wraps to 0. So 2 + 8 = 10 takes frame 7
    // to 8, while 3 + 8 = 11 leaves the frame alone.
    struct Case {
        uint8_t distance, frame;
        uint8_t distance_after, frame_after;
        bool ball_in;
    } cases[] = {
        {87, 3, 95, 3, false}, {88, 3, 0, 4, true}, {2, 7, 10, 8, false}, {2, 8, 10, 0, false}, {3, 8, 11, 8, false},
    };
    for (const Case& c : cases) {
        SetUp();
        free_all_balls();
        set_v(kTail, 255);
        set_v(kSpeed, 1);  // + 8
        set_v(kDistance, c.distance);
        set_v(444, c.frame);
        ASSERT_EQ(script(0x804DA88), kDone);
        EXPECT_EQ(v(kDistance), c.distance_after) << int(c.distance);
        EXPECT_EQ(ball(0, 0) != 255, c.ball_in) << int(c.distance);
        EXPECT_EQ(v(444), c.frame_after) << int(c.distance) << " frame " << int(c.frame);
        if (c.frame_after != c.frame) EXPECT_EQ(core->read16(0x020015A6), 0x81D7 + c.frame_after);
    }
}

TEST_F(Bingo, ExitedBallsLeaveAtTheirEdge) {
    // Positions are 16.16 fixed point: -0x100000 is -16 pixels and 0xE88000 is 232.5. A ball
    // exactly on the limit leaves; one unit short of it, at -0xFFFFF or 0xE87FFF, it stays.
    struct Case {
        uint8_t direction;
        int32_t x;
        bool leaves;
    } cases[] = {{0, -0x100000, true}, {0, -0xFFFFF, false}, {1, 0xE88000, true}, {1, 0xE87FFF, false}};
    for (const Case& c : cases) {
        free_all_balls();
        put_ball(0, 3, 255, 255, 0);
        set_word(22, actor::kX, uint32_t(c.x));
        core->write8(rec(22) + actor::kActive, 1);
        set_v(kDirection, c.direction);
        set_v(kHead, 0);
        ASSERT_EQ(script(0x804DE90), kDone);
        EXPECT_EQ(ball(0, 0), c.leaves ? 255 : 3) << std::hex << c.x;
        EXPECT_EQ(active_of(22), c.leaves ? 0 : 1) << std::hex << c.x;
    }
}

TEST_F(Bingo, ExitedBallsLeaveTheChain) {
    free_all_balls();
    put_ball(0, 3, 255, 1, -17);  // past the left edge
    put_ball(1, 4, 0, 2, 10);
    put_ball(2, 5, 1, 255, 200);
    set_v(kHead, 0);
    set_v(kTail, 2);
    ASSERT_EQ(script(0x804DE90), kDone);
    EXPECT_EQ(ball(0, 0), 255);
    EXPECT_EQ(active_of(22), 0);
    // Leaving must also repair the chain: ball 1 loses its left neighbour and becomes the head, or
    // both would still point at a free slot.
    EXPECT_EQ(ball(1, 3), 255);
    EXPECT_EQ(v(kHead), 1);
    EXPECT_EQ(ball(2, 0), 5);
}

TEST_F(Bingo, MarkerWrapsByDirection) {
    // The marker has eight positions, stepping up with direction 0 and down with direction 1, so 7
    // goes to 0 and 0 goes to 7.
    const struct {
        uint8_t direction, position, after;
    } cases[] = {{0, 7, 0}, {0, 3, 4}, {1, 0, 7}, {1, 5, 4}};
    for (const auto& c : cases) {
        set_v(kDirection, c.direction);
        set_v(kMarkerPosition, c.position);
        set_v(kMarkerTimer, 1);
        set_v(kSpeed, 1);
        // The timer table has eight entries a speed level, so level 1 starts at offset 8. The 33
        // is planted at the new position, which shows that the reload follows the move.
        rom.put8(0x08630E72 + 8 + c.after, 33);
        rom.put32(0x08630FD0 + 4 * c.after, 0x08830000 + c.after);
        ASSERT_EQ(script(0x804EA1C), kDone);
        EXPECT_EQ(v(kMarkerPosition), c.after);
        EXPECT_EQ(v(kMarkerTimer), 33);
        EXPECT_EQ(core->read32(kBackgroundArea + 80 * 5 + 20), 0x08830000u + c.after);
    }
    // Not yet due: only the timer moves.
    set_v(kMarkerTimer, 5);
    ASSERT_EQ(script(0x804EA1C), kDone);
    EXPECT_EQ(v(kMarkerTimer), 4);
}

TEST_F(Bingo, CountLinesFindsTheDiagonal) {
    identity_card();
    for (uint32_t k = 0; k < 8; ++k) rom.put32(0x086310A8 + 4 * k, 0x08840000 + k);
    for (uint32_t c : {0u, 4u, 8u}) core->write8(kMarks + c, uint8_t(c + 1));
    ASSERT_EQ(run_bingo_text_routine(*core, 0x804ED68), kDone);
    EXPECT_EQ(v(kLines), 1);
    EXPECT_EQ(v(kLineChange), 1);
    EXPECT_EQ(effect_script(28), 0x08840006u);
    EXPECT_EQ(effect_script(29), 0u);
    // Two more cells make the middle row and column and both diagonals.
    for (uint32_t c : {2u, 6u, 3u, 5u, 1u, 7u}) core->write8(kMarks + c, uint8_t(c + 1));
    ASSERT_EQ(run_bingo_text_routine(*core, 0x804ED68), kDone);
    // All nine cells are marked by now: three rows, three columns and two diagonals. The change
    // reads 2 although seven lines were added, so it is not a count of new lines.
    EXPECT_EQ(v(kLines), 8);
    EXPECT_EQ(v(kLineChange), 2);
}

TEST_F(Bingo, DealKeepsMarkedNumbersMarked) {
    seed(101, 202, 303);
    identity_card();
    core->write8(kMarks + 2, 3);  // number 2
    core->write8(kMarks + 7, 8);  // number 7
    ASSERT_TRUE(deal_bingo_card(*core));
    bool seen[9] = {};
    for (uint32_t c = 0; c < 9; ++c) {
        const uint8_t n = core->read8(kCard + c);
        // A deal only reorders: each number must turn up once, and a mark goes with its number to
        // whichever cell that lands in.
        ASSERT_LT(n, 9);
        seen[n] = true;
        EXPECT_EQ(mark(c), n == 2 ? 3 : n == 7 ? 8 : 0) << c;
    }
    for (bool s : seen) EXPECT_TRUE(s);
    // A mark whose number is not on the card fails the deal.
    core->write8(kMarks + 0, 12);
    EXPECT_FALSE(deal_bingo_card(*core));
}

TEST_F(Bingo, PlayerHitSpreadsABurstAlongTheChain) {
    identity_card();
    free_all_balls();
    // A throw at x 95 overlaps ball 2 at 100 and no other. Its burst takes neighbours 1 and 3, and
    // ball 1, a burst as well, takes ball 0. The numbers reached this way count as the player's
    // and are marked.
    put_ball(0, 7, 255, 1, 0);
    put_ball(1, 12, 0, 2, 60);
    put_ball(2, 12, 1, 3, 100);  // the one hit
    put_ball(3, 4, 2, 255, 130);
    set_v(kPlayerThrow, 3);
    place(16, 95, 0);
    ASSERT_EQ(script(0x804DF44), kDone);
    EXPECT_EQ(mark(3), 4);  // ball 4 marks number 3
    EXPECT_EQ(mark(6), 7);  // the far neighbour of the second burst
    for (uint32_t b = 0; b < 4; ++b) {
        EXPECT_EQ(ball(b, 0), 0) << b;
        EXPECT_EQ(script_of(22 + b), 0x08820000u + (b == 0 ? 7 : b == 3 ? 4 : 12)) << b;
    }
    EXPECT_EQ(v(kSound), 2);
}

TEST_F(Bingo, SeveralPlayerHitsInAFramePlayTheHighestSound) {
    // A number ball sounds 1, a burst 2, and a speed or reverse ball 3. The higher value stays
    // whichever ball is hit first, so 5 then 12 and 12 then 5 both give 2.
    struct Case {
        uint8_t first, second, sound;
    } cases[] = {
        {5, 6, 1}, {5, 12, 2}, {12, 5, 2}, {12, 15, 3}, {15, 12, 3}, {16, 5, 3}, {5, 17, 3},
    };
    for (const Case& c : cases) {
        SetUp();
        identity_card();
        free_all_balls();
        put_ball(0, c.first, 255, 255, 100);
        put_ball(1, c.second, 255, 255, 104);
        set_v(kPlayerThrow, 3);
        place(16, 95, 0);
        ASSERT_EQ(script(0x804DF44), kDone);
        EXPECT_EQ(ball(0, 0), 0);
        EXPECT_EQ(ball(1, 0), 0);
        EXPECT_EQ(v(kSound), c.sound) << int(c.first) << " then " << int(c.second);
    }
}

TEST_F(Bingo, HitsNeedAnOverlapInsideTheThrowersReach) {
    // Ball 0 at (bx, 6); a throw at (sx, sy). Open intervals: the edges miss.
    struct Case {
        // With the ball at x 100 the limits are 76, 100 and 124 across and -2, 6, 14 and 22 down.
        // A throw exactly on one misses, even at x 100 or y 6, where one pixel less hits. The left
        // thrower reaches balls below x 64, the right one balls above 152.
        uint32_t throw_state;  // 439 the player's, 440/441 the sides'
        uint8_t type;
        int32_t bx, sx, sy;
        bool hit;
    } cases[] = {
        {kPlayerThrow, 3, 100, 99, 0, true},      {kPlayerThrow, 3, 100, 100, 0, false},
        {kPlayerThrow, 3, 100, 77, 0, true},      {kPlayerThrow, 3, 100, 76, 0, false},
        {kPlayerThrow, 3, 100, 95, 5, true},      {kPlayerThrow, 3, 100, 95, 6, false},
        {kPlayerThrow, 3, 100, 95, -1, true},     {kPlayerThrow, 3, 100, 95, -2, false},
        {kPlayerThrow, 3, 100, 123, 0, true},     {kPlayerThrow, 3, 100, 124, 0, false},
        {kPlayerThrow, 3, 100, 95, 15, true},     {kPlayerThrow, 3, 100, 95, 14, false},
        {kPlayerThrow, 3, 100, 95, 21, true},     {kPlayerThrow, 3, 100, 95, 22, false},
        {kPlayerThrow, 254, 100, 95, 0, true},    {kPlayerThrow, 255, 100, 95, 0, false},
        {kPlayerThrow, 0, 100, 95, 0, false},     {kSideLeft, 3, 63, 58, 0, true},
        {kSideLeft, 3, 64, 59, 0, false},         {kSideLeft + 1, 3, 153, 148, 0, true},
        {kSideLeft + 1, 3, 152, 147, 0, false},
    };
    rom.put32(kBurstScripts + 4 * 254, 0x088200FE).put32(kBurstScripts + 4 * 255, 0x088200FF);
    for (const Case& c : cases) {
        SetUp();
        identity_card();
        free_all_balls();
        put_ball(0, c.type, 255, 255, c.bx);
        set_v(c.throw_state, 3);
        place(c.throw_state == kPlayerThrow ? 16 : c.throw_state == kSideLeft ? 15 : 17, c.sx, c.sy);
        ASSERT_EQ(script(0x804DF44), kDone);
        // The burst script tells a hit, because the type byte of a ball that began as type 0 reads
        // 0 either way.
        EXPECT_EQ(script_of(22) == 0x08820000u + c.type, c.hit)
            << c.throw_state << " type " << int(c.type) << " ball " << c.bx << " throw " << c.sx << "," << c.sy;
    }
}

TEST_F(Bingo, SideThrowHitsMarkNothing) {
    identity_card();
    free_all_balls();
    put_ball(0, 5, 255, 1, 20);
    put_ball(1, 15, 0, 255, 150);
    set_v(kSideLeft, 3);
    place(15, 15, 0);
    set_v(kSpeed, 0);
    ASSERT_EQ(script(0x804DF44), kDone);
    EXPECT_EQ(ball(0, 0), 0);
    for (uint32_t c = 0; c < 9; ++c) EXPECT_EQ(mark(c), 0);
    EXPECT_EQ(v(kSound), 0);
    // A side hit on a faster ball still speeds the chain up.
    put_ball(1, 15, 255, 255, 20);
    // The first hit did not end the throw: it is still in state 3 at x 15, so this call hits the
    // new ball without another throw.
    ASSERT_EQ(script(0x804DF44), kDone);
    EXPECT_EQ(v(kSpeed), 1);
    EXPECT_EQ(v(kThrows), 0);
}

TEST_F(Bingo, ReverseSwapsTheEndsAndTheMotion) {
    free_all_balls();
    put_ball(0, 3, 255, 1, 10);
    put_ball(1, 4, 0, 255, 40);
    set_word(22, actor::kVelocityX, uint32_t(-768));
    set_word(23, actor::kVelocityX, uint32_t(-768));
    set_v(kDistance, 30);
    set_v(kHead, 0);
    set_v(kTail, 1);
    // The arguments after the core are the ball slot, the thrower (1 the player, 2 a side), the
    // type and the burst depth. Type 17 reverses the chain, and the distance becomes the rest of
    // the 96 between two balls: 96 - 30 = 66.
    ASSERT_TRUE(apply_ball_effect(*core, 0, 2, 17, 0));
    EXPECT_EQ(v(kDistance), 66);
    EXPECT_EQ(v(kHead), 1);
    EXPECT_EQ(v(kTail), 0);
    EXPECT_EQ(v(kDirection), 1);
    EXPECT_EQ(word(23, actor::kVelocityX), 768u);
    EXPECT_FALSE(apply_ball_effect(*core, 0, 1, 5, 64));  // the burst depth bound
    EXPECT_TRUE(apply_ball_effect(*core, 0, 1, 5, 63));
}

TEST_F(Bingo, SpeedBallsStopAtTheEndLevels) {
    // Type 15 raises the level and type 16 lowers it, within 0 to 2. The velocity is set from the
    // new level: level 1 gives -(2 + 1) * 256 = -768.
    struct Case {
        uint32_t type;
        uint8_t level, after;
    } cases[] = {{15, 0, 1}, {15, 1, 2}, {15, 2, 2}, {16, 2, 1}, {16, 1, 0}, {16, 0, 0}};
    for (const Case& c : cases) {
        free_all_balls();
        put_ball(0, 3, 255, 255, 10);
        set_v(kSpeed, c.level);
        ASSERT_TRUE(apply_ball_effect(*core, 0, 2, c.type, 0));
        EXPECT_EQ(v(kSpeed), c.after) << c.type << " at " << int(c.level);
        EXPECT_EQ(word(22, actor::kVelocityX), uint32_t(-(2 + c.after) * 256)) << c.type << " at " << int(c.level);
    }
}

TEST_F(Bingo, BurstsSpreadOnlyToTheSixteenBalls) {
    struct Case {
        uint8_t neighbour;
        bool spreads;
    } cases[] = {{15, true}, {16, false}};
    for (const Case& c : cases) {
        free_all_balls();
        put_ball(0, 12, 255, c.neighbour, 10);
        put_ball(15, 5, 255, 255, 40);
        // Slot 16 lies just behind the table. The type 5 planted there would turn to 0 if the
        // burst followed the link.
        GuestWriter(*core).put_bytes(kBalls + 8 * 16, {5, 0, 0, 255, 255});  // past the table
        ASSERT_TRUE(apply_ball_effect(*core, 0, 2, 12, 0));
        EXPECT_EQ(ball(15, 0), c.spreads ? 0 : 5) << int(c.neighbour);
        EXPECT_EQ(core->read8(kBalls + 8 * 16), 5) << int(c.neighbour);
    }
}

TEST_F(Bingo, SpeedButtonsSetEveryVelocityEvenAtTheirLimit) {
    free_all_balls();
    put_ball(0, 3, 255, 255, 10);
    GuestWriter(*core).put16(kPublishedKeyMask, 0x03FF);
    const struct {
        // Key bit 9 is L, which raises the level, and bit 8 is R, which lowers it.
        uint16_t keys;
        uint8_t level, after;
        uint32_t velocity;
    } cases[] = {{0x0200, 2, 2, uint32_t(-4 * 256)}, {0x0100, 0, 0, uint32_t(-2 * 256)},
                 {0x0200, 0, 1, uint32_t(-3 * 256)}, {0x0100, 2, 1, uint32_t(-3 * 256)}};
    for (const auto& c : cases) {
        // Zeroed first, so the expected value proves a write even where the level is at its limit
        // and does not change.
        set_word(22, actor::kVelocityX, 0);
        set_v(kSpeed, c.level);
        GuestWriter(*core).put16(kKeysPressed, c.keys);
        ASSERT_EQ(script(0x804D8E4), kDone);
        EXPECT_EQ(v(kSpeed), c.after);
        EXPECT_EQ(word(22, actor::kVelocityX), c.velocity);
    }
}

TEST_F(Bingo, PlayerThrowUsesUpTheThrows) {
    // A throw is paid for when it starts: the state goes from 0 to 1 and the count from 1 to 0 in
    // the same call.
    set_v(kThrows, 1);
    ASSERT_EQ(script(0x804DB14), kDone);
    EXPECT_EQ(v(kPlayerThrow), 1);
    EXPECT_EQ(v(kThrows), 0);
    EXPECT_EQ(script_of(16), 0x088E8DBEu);
    set_word(16, actor::kScriptBase, 0x08800001);
    ASSERT_EQ(script(0x804DB14), kDone);
    EXPECT_EQ(v(kPlayerThrow), 2);
    set_v(kPlayerThrow, 3);
    set_word(16, actor::kY, uint32_t(-0x180001));
    ASSERT_EQ(script(0x804DB14), kDone);
    EXPECT_EQ(active_of(16), 0);
    EXPECT_TRUE(read_flag(*core, 253));
}

TEST_F(Bingo, ThrowsEndMoreThan24PixelsAboveTheTop) {
    // -0x180000 is exactly -24 pixels, and the throw still flies there. One unit further up,
    // 1/65536 of a pixel, it ends: the actor is switched off and the state returns to 0.
    struct Case {
        uint32_t state, object, routine;
        int32_t y;
        bool ends;
    } cases[] = {
        {kPlayerThrow, 16, 0x804DB14, -0x180001, true}, {kPlayerThrow, 16, 0x804DB14, -0x180000, false},
        {kSideLeft, 15, 0x804DC1C, -0x180001, true},    {kSideLeft, 15, 0x804DC1C, -0x180000, false},
        {kSideLeft + 1, 17, 0x804DD50, -0x180001, true}, {kSideLeft + 1, 17, 0x804DD50, -0x180000, false},
    };
    for (const Case& c : cases) {
        set_v(kThrows, 2);
        set_v(c.state, 3);
        core->write8(rec(c.object) + actor::kActive, 1);
        set_word(c.object, actor::kY, uint32_t(c.y));
        ASSERT_EQ(script(c.routine), kDone);
        EXPECT_EQ(active_of(c.object), c.ends ? 0 : 1) << c.object << " " << std::hex << c.y;
        EXPECT_EQ(v(c.state), c.ends ? 0 : 3) << c.object << " " << std::hex << c.y;
    }
}

TEST_F(Bingo, LivesDigitUpToNineThenTheManyPicture) {
    struct Case {
        uint8_t throws;
        uint32_t script;
    } cases[] = {{0, 0x08840000}, {9, 0x08840009}, {10, 0x088E8E20}};
    // Entry 10 is filled as well, so a table lookup for ten throws would show 0x0884000A instead
    // of the fixed script expected.
    for (uint32_t n = 0; n <= 10; ++n) rom.put32(0x08630FF0 + 4 * n, 0x08840000 + n);
    for (const Case& c : cases) {
        set_v(kThrows, c.throws);
        ASSERT_TRUE(show_lives(*core));
        EXPECT_EQ(script_of(39), c.script) << int(c.throws);
    }
}

TEST_F(Bingo, MarkingAMissingNumberFallsBackToTheMarksCell) {
    // The value is a number counted from 1 and looked up on the card: 5 is found in cell 4. Value
    // 10 is nowhere on it, so the mark itself serves as the cell: mark 8 goes into cell 8, while
    // mark 9 lies outside and writes nothing.
    struct Case {
        uint32_t value, mark;
        int32_t cell;  // -1: nothing written
    } cases[] = {{5, 5, 4}, {10, 8, 8}, {10, 9, -1}, {0, 0, 0}};
    for (const Case& c : cases) {
        identity_card();
        // Ten bytes, one more than the card has cells, so a write just behind the marks would
        // show.
        for (uint32_t k = 0; k < 10; ++k) core->write8(kMarks + k, 0xEE);
        mark_number(*core, c.value, c.mark);
        for (uint32_t k = 0; k < 10; ++k)
            EXPECT_EQ(mark(k), int32_t(k) == c.cell ? c.mark : 0xEE) << c.value << "," << c.mark << " cell " << k;
    }
}

TEST_F(Bingo, ManualThrowOnlyFlashesRightOfTheLine) {
    GuestWriter(*core).put16(kPublishedKeyMask, 0x03FF).put16(kKeysPressed, 1);
    set_v(kPlayerThrow, 2);
    // 104 is the last x from which A throws. At 105 the state stays 2 and actor 11 is attached to
    // actor 10.
    place(10, 105, 100);
    ASSERT_EQ(script(0x804D764), kDone);
    EXPECT_EQ(v(kPlayerThrow), 2);
    EXPECT_EQ(parent_of(11), 10);
    place(10, 104, 100);
    ASSERT_EQ(script(0x804D764), kDone);
    EXPECT_EQ(v(kPlayerThrow), 3);
    EXPECT_EQ(script_of(16), 0x088E8DE4u);
    // In automatic mode A does nothing.
    set_v(kPlayerThrow, 2);
    write_flag(*core, 677, true);
    set_v(451, 5);
    ASSERT_EQ(script(0x804D764), kDone);
    EXPECT_EQ(v(kPlayerThrow), 2);
    EXPECT_EQ(v(451), 4);
}

TEST_F(Bingo, DispatchFormsIgnoreBitZeroAndFailAfterABadAccess) {
    // These answer through both the script and the text dispatcher, the text keys below through
    // the text one alone. Bit 0 of a code address is the Thumb marker, so x and x | 1 name the
    // same routine.
    const uint32_t script_keys[] = {0x804D4E0, 0x804D708, 0x804D764, 0x804D8E4, 0x804DA88, 0x804DB14,
                                    0x804DC1C, 0x804DD50, 0x804DE90, 0x804DF44, 0x804E7E0, 0x804EA1C};
    const uint32_t text_keys[] = {0x804E62C, 0x804EAB8, 0x804EB20, 0x804EB64, 0x804EC8C, 0x804ED68, 0x804EEF0};
    EXPECT_EQ(script(0x804D4E0), kDone);  // a game in place
    for (uint32_t x : script_keys) {
        EXPECT_EQ(script(x | 1), kDone) << std::hex << x;
        EXPECT_EQ(run_bingo_text_routine(*core, x), kDone) << std::hex << x;
    }
    for (uint32_t x : text_keys) {
        EXPECT_EQ(run_bingo_text_routine(*core, x | 1), kDone) << std::hex << x;
        EXPECT_EQ(script(x), kNotMine) << std::hex << x;
    }
    int32_t bytes = -1;
    uint32_t yield = 7;
    EXPECT_EQ(run_bingo_actor_routine(*core, 0x804EE89, bytes, yield), kDone);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(yield, 0u);
    EXPECT_EQ(run_bingo_actor_routine(*core, 0x804EE8C, bytes, yield), kNotMine);
    EXPECT_EQ(script(0x804D4DC), kNotMine);
    EXPECT_EQ(run_bingo_text_routine(*core, 0x804EEF4), kNotMine);

    // Nothing is mapped at this address, so the read records a bad access on the core. The record
    // stays and fails the calls after it, so this part must come last.
    core->read8(0x01000000);
    for (uint32_t x : script_keys) EXPECT_EQ(script(x), kFailed) << std::hex << x;
    for (uint32_t x : text_keys) EXPECT_EQ(run_bingo_text_routine(*core, x), kFailed) << std::hex << x;
    EXPECT_EQ(run_bingo_actor_routine(*core, 0x804EE88, bytes, yield), kFailed);
}

TEST_F(Bingo, TileAnimationEveryTenthCall) {
    int32_t bytes = 0;
    uint32_t yield = 0;
    set_v(97, 8);
    for (int k = 0; k < 11; ++k) ASSERT_EQ(run_bingo_actor_routine(*core, 0x804EE88, bytes, yield), kDone);
    EXPECT_EQ(v(96), 11);
    EXPECT_EQ(v(97), 1);  // 8 wrapped to 0 at call 0, then 1 at call 10
    EXPECT_EQ(core->read16(0x020015A6), 0x81D8);
}

TEST_F(Bingo, RandomNumberBallMarksAnUnmarkedNumber) {
    seed(7, 8, 9);
    identity_card();
    free_all_balls();
    put_ball(0, 11, 255, 255, 50);
    for (uint32_t d = 1; d <= 9; ++d) rom.put32(0x08630F18 + 4 * d, 0x08830100 + d);
    // Number 5 in cell 5 is the one left unmarked, so the outcome does not depend on the seed:
    // mark 6 and script 0x08830106.
    for (uint32_t c = 0; c < 9; ++c)
        if (c != 5) core->write8(kMarks + c, uint8_t(c + 1));
    ASSERT_TRUE(apply_ball_effect(*core, 0, 1, 11, 0));
    EXPECT_EQ(mark(5), 6);
    EXPECT_EQ(script_of(22), 0x08830106u);
    EXPECT_EQ(v(kSound), 1);
    // With every number marked, some number 1-9 is marked again.
    ASSERT_TRUE(apply_ball_effect(*core, 0, 1, 11, 0));
    // The script's offset gives the number drawn, counted from 1. Its cell is one lower: a 4 shown
    // means a 4 in cell 3.
    const uint32_t shown = script_of(22) - 0x08830100;
    EXPECT_GE(shown, 1u);
    EXPECT_LE(shown, 9u);
    EXPECT_EQ(mark(shown - 1), shown);
    // A side throw only reveals.
    core->write8(kMarks + 5, 0);
    ASSERT_TRUE(apply_ball_effect(*core, 0, 2, 11, 0));
    EXPECT_EQ(mark(5), 0);
}

}  // namespace
}  // namespace pn
