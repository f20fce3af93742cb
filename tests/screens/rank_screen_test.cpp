// The rank screen: the run number, the window registers, the ladder and
// markers by points and rank, and the per-frame state machine.
#include "screens/rank_screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "screens/screen_dispatch.h"
#include "services/display_shadows.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

constexpr uint32_t kActors = 0x2014000;
constexpr uint32_t kEffects = 0x2018000;
constexpr uint32_t kPlayerTable = 0x86EADEC;
constexpr uint32_t kSongTable = 0x86EAE34;
constexpr uint8_t kGainIndex = 5;

// These are even routine addresses; the dispatchers also accept them with bit 0 set.
// kRankUpEffect, kFigures and kRankUpActors answer only through the text dispatcher, so tests
// reach those three with text() and the others with call().
constexpr uint32_t kDrawNumber = 0x80C2C3C;
constexpr uint32_t kDigitPalettes = 0x80C2D00;
constexpr uint32_t kLadder = 0x80C3304;
constexpr uint32_t kStep = 0x80C3528;
constexpr uint32_t kEffectsStart = 0x80C2EC8;
constexpr uint32_t kRankUpEffect = 0x80C2FC0;
constexpr uint32_t kFigures = 0x80C302C;
constexpr uint32_t kRankUpActors = 0x80C3164;

// Holds a ROM image and a machine built from it. Anything that lives in ROM, such as a gain or a
// song entry, has to be written before reset(); game variables, registers and actors have to be
// written after it, because reset() replaces the whole core.
class RankScreen : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    // The default of 29 actors covers indices 0 to 28, and 28 is the rank-up figure, the highest
    // index used here. Tests pass a smaller count to make a routine miss an actor.
    void reset(uint8_t actors = 29) {
        core = test::make_hardware_core(rom.bytes());
        test::put_actor_table(*core, kActors, actors);
        // Six effect channels make indices 3, 4 and 5 valid, which the rank's effects need. With
        // the count lowered to 5 the same routines fail.
        test::GuestWriter(*core).put32(0x3003070, kEffects).put8(0x3002E10, 6);
    }

    DispatchResult call(uint32_t routine) {
        // The 99 is a marker: the check below passes only if the dispatcher itself writes 0,
        // meaning the routine takes no parameter bytes from the script.
        int32_t bytes = 99;
        const DispatchResult answer = dispatch_script_routine(*core, routine, 0, bytes);
        EXPECT_EQ(bytes, 0) << std::hex << routine;
        return answer;
    }
    bool text(uint32_t routine) { return dispatch_text_routine(*core, routine); }

    void set_points(uint16_t p) { write_halfword_variable(*core, kRankPointsVariable, p); }
    void set_rank(uint16_t r) { write_halfword_variable(*core, kRankVariable, r); }
    // Writes to two places: the gain goes into the ROM table and its index into a variable of the
    // current core. A reset() that follows keeps the first and drops the second, so callers that
    // reset write kGainIndexVariable again.
    void set_gain(uint8_t g) {
        rom.put8(kRunGains + kGainIndex, g);
        write_byte_variable(*core, kGainIndexVariable, kGainIndex);
    }
    uint8_t state() { return read_byte_variable(*core, kRankStateVariable); }
    void set_state(uint8_t s) { write_byte_variable(*core, kRankStateVariable, s); }
    uint16_t frames() { return read_halfword_variable(*core, kRankFrameCounterVariable); }
    void set_frames(uint16_t t) { write_halfword_variable(*core, kRankFrameCounterVariable, t); }

    uint32_t actor(uint32_t i) { return test::actor_at(*core, i); }
    uint32_t script(uint32_t i) { return core->read32(actor(i) + actor::kScriptBase); }
    uint8_t active(uint32_t i) { return core->read8(actor(i) + actor::kActive); }
    // Positions are 16.16 fixed point, so the halfword at +2 is the whole-pixel part. On the same
    // scale a velocity of -0x8000 is half a pixel upwards per frame.
    int32_t y(uint32_t i) { return int16_t(core->read16(actor(i) + actor::kY + 2)); }
    int32_t y_velocity(uint32_t i) { return int32_t(core->read32(actor(i) + actor::kVelocityY)); }
    // Each frame takes 20 bytes, and the halfwords of its three digits sit at offsets 6, 12 and
    // 18. Frame 2, digit 1 is therefore at 40 + 12 = 52 bytes from the start.
    uint16_t digit(uint32_t frame, uint32_t i) { return core->read16(kRunDigitFrames + 20 * frame + 6 + 6 * i); }
    // I/O offset 0x46 is WIN1V, with the window's top line in the high byte and its bottom line in
    // the low byte.
    uint16_t win1v() { return core->io16(0x46); }

    // ASSERT_EQ leaves only this helper, not the calling test, so a failed step is reported with
    // its state and frame while the test carries on with its next line.
    void step_ok() { ASSERT_EQ(call(kStep), kDone) << "state " << int(state()) << " T " << frames(); }

    // Built once per test by a lambda called on the spot, so the player table entry is already
    // there when SetUp() makes the first core from the image.
    test::RomBuilder rom = [] {
        test::RomBuilder r;
        r.put32(kPlayerTable, 0x2003000);
        return r;
    }();
    std::unique_ptr<MachineCore> core;
};

TEST_F(RankScreen, TheRunNumberHidesLeadingZeros) {
    struct Case {
        uint16_t number;
        uint8_t frame;
        uint16_t digits[3];
    };
    // A shown digit d is 0xF140 + d and a hidden one is 0xF262. Only zeros before the first
    // nonzero digit are hidden: 105 keeps its middle zero, 40 loses just its hundreds, and 0 still
    // shows one zero in the last place.
    const Case cases[] = {
        {7, 0, {0xF262, 0xF262, 0xF147}},
        {105, 3, {0xF141, 0xF140, 0xF145}},
        {40, 4, {0xF262, 0xF144, 0xF140}},
        {0, 1, {0xF262, 0xF262, 0xF140}},
        {100, 2, {0xF141, 0xF140, 0xF140}},
        {999, 2, {0xF149, 0xF149, 0xF149}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        write_halfword_variable(*core, kShownNumberVariable, c.number);
        write_byte_variable(*core, kDigitFrameVariable, c.frame);
        // Fills the target frame with a value that is no digit, so the halfwords read back must
        // come from this draw and not from the case before.
        for (uint32_t i = 0; i < 3; ++i) test::GuestWriter(*core).put16(kRunDigitFrames + 20 * c.frame + 6 + 6 * i, 1);
        ASSERT_EQ(call(kDrawNumber), kDone);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(digit(c.frame, i), c.digits[i]) << i;
    }
    // Frames run from 0 to 4; index 5 is refused with kFailed.
    write_byte_variable(*core, kDigitFrameVariable, 5);
    EXPECT_EQ(call(kDrawNumber), kFailed);
}

// Only bits 12 to 15, the sprite's palette number, may change; the tile bits below must survive.
// With the digit frame byte at 2, 0x5123 becomes 0xF123 in frames 1 to 4.
TEST_F(RankScreen, DigitPalettesFollowTheDigitFrameByte) {
    test::GuestWriter w(*core);
    for (uint32_t k = 0; k < 5; ++k)
        for (uint32_t i = 0; i < 3; ++i) w.put16(kRunDigitFrames + 20 * k + 6 + 6 * i, uint16_t(0x5123 + i));
    write_byte_variable(*core, kDigitFrameVariable, 2);
    ASSERT_EQ(call(kDigitPalettes), kDone);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(digit(0, i), 0x5123 + i) << "frame 0 is left alone";
        for (uint32_t k = 1; k < 5; ++k) EXPECT_EQ(digit(k, i), 0xF123 + i) << k;
    }
    write_byte_variable(*core, kDigitFrameVariable, 0);
    ASSERT_EQ(call(kDigitPalettes), kDone);
    // Digit 2 of frame 4 started as 0x5125 and was 0xF125 after the first call. With the byte at 0
    // its palette bits go to 0, leaving 0x0125.
    EXPECT_EQ(digit(4, 2), 0x0125);
}

TEST_F(RankScreen, WindowRoutinesSetTheRegistersAndTheDisplayShadow) {
    struct Case {
        uint32_t routine;
        uint8_t dispcnt_before, dispcnt_after;
        uint16_t win1h, win1v, winin, winout;
    };
    // 0x1111 in an expected column means the routine leaves that register alone. The first routine
    // turns window 0 off and window 1 and the object window on (0x3F to 0xDF), the second adds
    // backgrounds 2 and 3 (0x11 to 0x1D), and the third clears the three window bits (0xFF to
    // 0x1F) and zeroes all four registers.
    const Case cases[] = {
        {0x80C2DFC, 0x3F, 0xDF, 0xB9CF, 0x1111, 0x1111, 0x1111},
        {0x80C2E34, 0x11, 0x1D, 0xB9CF, 0x1111, 0x3C00, 0x3C33},
        {0x80C2E84, 0xFF, 0x1F, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine);
        reset();
        for (uint32_t reg : {0x42u, 0x46u, 0x48u, 0x4Au}) core->set_io16(reg, 0x1111);
        test::GuestWriter(*core).put8(kShadowDispcnt + 1, c.dispcnt_before).put32(kShadowDirty, 0x10);
        ASSERT_EQ(call(c.routine), kDone);
        EXPECT_EQ(core->read8(kShadowDispcnt + 1), c.dispcnt_after);
        // The routine sets bit 0 in the dirty mask and keeps what was pending: 0x10 becomes 0x11.
        // A plain store of 1 would lose the other bit.
        EXPECT_EQ(core->read32(kShadowDirty), 0x11u);
        EXPECT_EQ(core->io16(0x42), c.win1h);
        EXPECT_EQ(core->io16(0x46), c.win1v);
        EXPECT_EQ(core->io16(0x48), c.winin);
        EXPECT_EQ(core->io16(0x4A), c.winout);
    }
}

TEST_F(RankScreen, TheGainNeverTakesThePointsPast56) {
    struct Case {
        uint16_t points;
        uint8_t rom_gain;
        int32_t gain;
    };
    // The gain is the smaller of the ROM value and the room left up to 56: at 50 points a gain of
    // 20 shrinks to 6, and at 56 nothing is left, so 3 becomes 0.
    const Case cases[] = {{50, 20, 6}, {0, 5, 5}, {56, 3, 0}, {51, 5, 5}};
    for (const Case& c : cases) {
        set_gain(c.rom_gain);
        // The new core is needed to see the ROM byte just changed, and it starts without the index
        // variable, which is why the next line writes it again.
        reset();
        write_byte_variable(*core, kGainIndexVariable, kGainIndex);
        set_points(c.points);
        EXPECT_EQ(rank_gain(*core), c.gain) << c.points;
    }
}

TEST_F(RankScreen, TheLadderFollowsThePoints) {
    struct Case {
        uint16_t points;
        uint16_t win1v;
        uint32_t bottom, top, middle;  // scripts of actors 25, 27, 26 (0 = cleared)
        int32_t bottom_y, top_y;
        bool marker;
    };
    // From 5 to 52 points the window's top line is 136 - 2 * points: 5 points give 0x7E82, top
    // 126, and 52 give 0x2082, top 32, where it stays. Below 5 the register is left alone at 1 to
    // 3 points and zeroed at 0 and 4. Both ladder ends sit at 128 - 2 * points, except at 4 points
    // and from 53 up, which have scripts and positions of their own; from 56 the top piece is
    // gone.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, false},
        {1, 0x1111, 0x88F7DE3, 0x88F7E3B, 0x88F7DB4, 126, 126, false},
        {2, 0x1111, 0x88F7DE3, 0x88F7E3B, 0x88F7DB4, 124, 124, false},
        {3, 0x1111, 0x88F7DE3, 0x88F7E3B, 0x88F7DB4, 122, 122, false},
        {4, 0, 0x88F7DD9, 0x88F7E24, 0x88F7DAA, 128, 120, false},
        {5, 0x8882 - 0x200 * 5, 0x88F7DE3, 0x88F7E3B, 0x88F7DB4, 118, 118, false},
        {7, 0x8882 - 0x200 * 7, 0x88F7DE3, 0x88F7E3B, 0x88F7DB4, 114, 114, false},
        {8, 0x8882 - 0x200 * 8, 0x88F7DE3, 0x88F7E3B, 0x88F7DB4, 112, 112, true},
        {52, uint16_t(0x8882 - 0x200 * 52), 0x88F7DE3, 0x88F7E3B, 0x88F7DB4, 24, 24, true},
        {53, 0x2082, 0x88F7DED, 0x88F7E52, 0x88F7DB4, 32, 32, true},
        {55, 0x2082, 0x88F7E01, 0x88F7E96, 0x88F7DB4, 32, 32, true},
        {56, 0x2082, 0x88F7D85, 0, 0x88F7DB4, 24, 0, true},
        {57, 0x2082, 0x88F7D85, 0, 0x88F7DB4, 24, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        reset();
        core->set_io16(0x46, 0x1111);
        // The four actors start active with a dummy script, so a cleared actor (script 0) can be
        // told from one the routine did not touch. Actor 0 must still hold 0x1234 below 8 points.
        for (uint32_t i : {0u, 25u, 26u, 27u})
            test::GuestWriter(*core).put8(actor(i) + 96, 1).put32(actor(i) + 4, 0x1234);
        set_points(c.points);
        set_rank(2);
        ASSERT_EQ(call(kLadder), kDone);
        EXPECT_EQ(win1v(), c.win1v);
        EXPECT_EQ(script(25), c.bottom ? c.bottom : 0u);
        EXPECT_EQ(script(27), c.top);
        EXPECT_EQ(script(26), c.middle);
        EXPECT_EQ(active(27), c.top ? 1 : 0);
        if (c.bottom) {
            EXPECT_EQ(y(25), c.bottom_y);
        }
        if (c.top) {
            EXPECT_EQ(y(27), c.top_y);
        }
        if (c.middle) {
            EXPECT_EQ(y(26), 128);
        }
        EXPECT_EQ(script(0), c.marker ? 0x88F7CB2u : 0x1234u);
        EXPECT_EQ(script(23), 0x88F7F7Du) << "the figures of rank 2";
        EXPECT_EQ(script(24), 0x88F83DEu);
        // The height is kept as an unsigned byte, so it wraps above the screen: 56 points give 110
        // - 112 = -2, which reads back as 254.
        EXPECT_EQ(y(23), uint8_t(110 - 2 * c.points));
    }
}

TEST_F(RankScreen, FiguresNeedARankOfAtMost4) {
    // Rank 4 is the last with figures. At rank 5 the routine still answers true but spawns neither
    // actor, so success alone does not mean that figures exist.
    for (uint16_t r : {0, 4, 5}) {
        reset();
        set_rank(r);
        set_points(10);
        ASSERT_TRUE(text(kFigures)) << r;
        EXPECT_EQ(script(23), r == 0 ? 0x88F7EB8u : r == 4 ? 0x88F807Cu : 0u);
        EXPECT_EQ(script(24), r == 0 ? 0x88F8319u : r == 4 ? 0x88F84DDu : 0u);
        EXPECT_EQ(active(23), r <= 4 ? 1 : 0) << r;
        if (r <= 4) {
            EXPECT_EQ(int32_t(core->read16(actor(23) + actor::kX + 2)), 156);
            EXPECT_EQ(int32_t(core->read16(actor(24) + actor::kX + 2)), 204);
            EXPECT_EQ(y(24), 90);
            EXPECT_EQ(core->read8(actor(24) + actor::kPlacement), 114);
        }
    }
}

TEST_F(RankScreen, RankUpActorsAndTextOnlyRoutines) {
    ASSERT_TRUE(text(kRankUpActors));
    // The scripts of the seven actors lie 47 bytes apart, so actor 1 gets 0x88F7B69 and actor 2
    // gets 0x88F7B98.
    for (uint32_t i = 1; i <= 7; ++i) EXPECT_EQ(script(i), 0x88F7B3A + 47 * i) << i;
    int32_t bytes = 0;
    // The script side must answer kNotMine for these three rather than fail, since they belong to
    // the text dispatcher alone.
    for (uint32_t routine : {kRankUpEffect, kFigures, kRankUpActors})
        EXPECT_EQ(run_rank_screen_script_routine(*core, routine, bytes), kNotMine) << std::hex << routine;
    reset(7);
    EXPECT_FALSE(text(kRankUpActors)) << "actor 7 is missing";
}

TEST_F(RankScreen, MarkersShowTheRanksReached) {
    struct Case {
        uint16_t rank, points;
        uint32_t first;  // first marker spawned, 23 = none
        bool marker_cleared;
    };
    // The first marker is 23 - rank for ranks 1 to 4, so rank 3 spawns actors 20 to 22. Rank 0
    // gets the same single marker as rank 1, and rank 5 gets none. At 7 points nothing is spawned
    // and actor 0 is left as it was, whatever the rank.
    const Case cases[] = {{0, 20, 22, true}, {1, 20, 22, true}, {2, 30, 21, true}, {3, 44, 20, true}, {4, 56, 19, true},
                          {5, 56, 23, true}, {3, 7, 23, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rank << " " << c.points);
        reset();
        test::GuestWriter(*core).put8(actor(0) + 96, 1).put32(actor(0) + 4, 0x1234);
        set_rank(c.rank);
        set_points(c.points);
        set_state(kRankStart);
        step_ok();
        EXPECT_EQ(active(0), c.marker_cleared ? 0 : 1);
        const uint32_t scripts[4] = {0x88F7D40, 0x88F7D1A, 0x88F7CEA, 0x88F7CCF};
        const int32_t ys[4] = {80, 96, 112, 120};
        for (uint32_t m = 19; m <= 22; ++m) {
            EXPECT_EQ(script(m), m >= c.first ? scripts[m - 19] : 0u) << m;
            if (m >= c.first) {
                EXPECT_EQ(y(m), ys[m - 19]);
            }
        }
    }
}

// No state is set first: a fresh core begins in the counting state. The run is added on frame 48
// and the state ends on frame 96.
TEST_F(RankScreen, CountingARun) {
    write_halfword_variable(*core, kRunsVariable, 6);
    step_ok();
    EXPECT_EQ(script(13), 0x88F7A36u);
    EXPECT_EQ(frames(), 1);
    for (int f = 2; f <= 47; ++f) step_ok();
    EXPECT_EQ(read_halfword_variable(*core, kRunsVariable), 6);
    // A nonzero frame byte is planted so the next step can be seen to put it back to 0; the new
    // number is then drawn into digit frame 0.
    write_byte_variable(*core, kDigitFrameVariable, 3);
    step_ok();
    EXPECT_EQ(frames(), 48);
    EXPECT_EQ(read_halfword_variable(*core, kRunsVariable), 7);
    EXPECT_EQ(read_halfword_variable(*core, kShownNumberVariable), 7);
    EXPECT_EQ(read_byte_variable(*core, kDigitFrameVariable), 0);
    EXPECT_EQ(digit(0, 2), 0xF147);
    for (int f = 49; f <= 95; ++f) step_ok();
    EXPECT_EQ(state(), kRankCount);
    step_ok();
    EXPECT_EQ(state(), kRankStart);
    EXPECT_EQ(frames(), 0);
    // Of the two flag bits tested, 8 must be set and 4 clear once counting ends.
    EXPECT_EQ(core->read8(actor(13) + actor::kFlags) & 12, 8);

    reset();
    // 69 points is the first value that skips the count and goes straight to kRankDone; 68 below
    // is the last that still counts.
    set_points(69);
    step_ok();
    EXPECT_EQ(state(), kRankDone);

    reset();
    set_points(68);
    step_ok();
    EXPECT_EQ(state(), kRankCount) << "68 points still count the run";
    EXPECT_EQ(frames(), 1);
}

TEST_F(RankScreen, TheFirstClimbLastsSixteenFrames) {
    set_state(kRankStart);
    set_rank(1);
    step_ok();
    EXPECT_EQ(state(), kRankFirstClimb);
    EXPECT_EQ(script(23), 0x88F81A3u);
    EXPECT_EQ(script(24), 0x88F8604u);
    EXPECT_EQ(read_halfword_variable(*core, kShownNumberVariable), 0x808A);
    uint32_t climbing = 0;
    // Twenty steps run past the end of the climb on purpose. The 16th moves to kRankWait, and the
    // last four show that the state holds there while actor 23 is still on its climbing script.
    for (int f = 0; f < 20; ++f) {
        step_ok();
        if (y_velocity(23) == -0x8000 && y_velocity(24) == -0x8000) ++climbing;
        if (f == 0) {
            EXPECT_EQ(script(25), 0x88F7D8Fu);
            EXPECT_EQ(y(25), 128);
            EXPECT_EQ(script(27), 0x88F7E0Bu);
            EXPECT_EQ(y(27), 120);
        }
    }
    EXPECT_EQ(climbing, 15u) << "the 16th frame stops them";
    EXPECT_EQ(y_velocity(23), 0);
    EXPECT_EQ(state(), kRankWait);
    EXPECT_EQ(frames(), 0);
}

TEST_F(RankScreen, StartingPicksTheClimb) {
    struct Case {
        uint16_t points;
        uint8_t next;
    };
    // 0 points take the first climb, 4 to 51 the ordinary one, and 52 the climb to the top.
    const Case cases[] = {
        {4, kRankClimb}, {20, kRankClimb}, {51, kRankClimb}, {52, kRankClimbToTop}, {0, kRankFirstClimb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        reset();
        set_points(c.points);
        set_state(kRankStart);
        step_ok();
        EXPECT_EQ(state(), c.next);
        // At 4 points the start already uses the moving ladder's scripts at 128 - 2 * 4 = 120,
        // whereas the ladder routine on its own places a different bottom script at 128 for the
        // same points.
        if (c.points == 4) {
            EXPECT_EQ(script(25), 0x88F7DE3u);
            EXPECT_EQ(y(25), 120);
            EXPECT_EQ(script(27), 0x88F7E3Bu);
        }
    }
}

// With 50 points and a gain of 6 the climb lasts 4 * 6 = 24 frames. Points shown rise by one every
// four frames, so 52 is reached after 8 frames and the ninth step changes state without restarting
// the frame counter.
TEST_F(RankScreen, AClimbNearTheTopSwitchesToTheTopScripts) {
    set_gain(6);
    reset();
    write_byte_variable(*core, kGainIndexVariable, kGainIndex);
    set_points(50);
    set_state(kRankClimb);
    for (uint16_t t = 1; t <= 8; ++t) {
        step_ok();
        EXPECT_EQ(state(), kRankClimb) << t;
        // The window's top rises one line every two frames, matching the half-pixel speed of the
        // figures: frame 2 gives 136 - 101 = 35 and frame 8 gives 32.
        EXPECT_EQ(win1v(), uint16_t(0x8882 - 0x100 * (100 + t / 2)));
        EXPECT_EQ(int32_t(core->read32(actor(25) + actor::kVelocityY)), -0x8000);
    }
    step_ok();
    EXPECT_EQ(frames(), 9);
    EXPECT_EQ(state(), kRankClimbToTop);
    struct Expected {
        uint32_t bottom, top;
        int32_t bottom_y;
    };
    std::vector<Expected> seen;
    for (uint16_t t = 10; t <= 23; ++t) {
        // Both scripts are overwritten before each step, so every recorded value was written by
        // that step. A top script of 0 then means the actor was cleared, not left alone.
        test::GuestWriter(*core).put32(actor(25) + 4, 0).put32(actor(27) + 4, 0x1234);
        step_ok();
        EXPECT_EQ(frames(), t);
        seen.push_back({script(25), script(27), y(25)});
    }
    for (size_t i = 0; i < seen.size(); ++i) {
        // The step works from the counter before it is raised: entry 0 is frame 10 and uses 9, so
        // l = 9 / 4 + 50 = 52. The last entry, 13, gives 22 / 4 + 50 = 55. The scripts run one
        // point ahead of the ladder routine, which uses the first pair at 53 points and drops the
        // top at 56.
        const uint32_t l = uint32_t(i + 9) / 4 + 50;
        SCOPED_TRACE(l);
        if (l <= 54) {
            const uint32_t bottoms[3] = {0x88F7DED, 0x88F7DF7, 0x88F7E01};
            const uint32_t tops[3] = {0x88F7E52, 0x88F7E74, 0x88F7E96};
            EXPECT_EQ(seen[i].bottom, bottoms[l - 52]);
            EXPECT_EQ(seen[i].top, tops[l - 52]);
            EXPECT_EQ(seen[i].bottom_y, 32);
        } else {
            EXPECT_EQ(seen[i].bottom, 0x88F7D85u);
            EXPECT_EQ(seen[i].top, 0u);
            EXPECT_EQ(seen[i].bottom_y, 24);
        }
    }
    step_ok();
    EXPECT_EQ(frames(), 24);
    // Frame 24 is still part of the climb; the stop comes on the step that finds the counter
    // already at 24.
    step_ok();
    EXPECT_EQ(state(), kRankWait);
    EXPECT_EQ(y_velocity(23), 0);
}

TEST_F(RankScreen, AClimbStopsAfterFourFramesPerPoint) {
    set_gain(2);
    reset();
    write_byte_variable(*core, kGainIndexVariable, kGainIndex);
    set_points(10);
    set_rank(4);
    set_state(kRankClimb);
    // Actor 25 is switched on beforehand, so that finding it inactive at the end proves the stop
    // hid it.
    test::GuestWriter(*core).put8(actor(25) + 96, 1);
    // A gain of 2 allows 8 frames of climbing. The state is unchanged after the eighth step and
    // moves to kRankWait on the ninth.
    for (int f = 0; f < 8; ++f) step_ok();
    EXPECT_EQ(state(), kRankClimb);
    step_ok();
    EXPECT_EQ(state(), kRankWait);
    EXPECT_EQ(y_velocity(24), 0);
    EXPECT_EQ(int32_t(core->read32(actor(27) + actor::kVelocityY)), 0);
    EXPECT_EQ(active(25), 0) << "rank 4 hides the ladder's foot";

    // Waiting ends when the left figure's climbing animation moves on.
    test::GuestWriter(*core).put32(actor(23) + 4, 0x88F81A3);
    step_ok();
    EXPECT_EQ(state(), kRankWait);
    test::GuestWriter(*core).put32(actor(23) + 4, 0x88F81B0);
    step_ok();
    EXPECT_EQ(state(), kRankAdd);
}

TEST_F(RankScreen, TheClimbToTheTopStopsAfterFourFramesPerPoint) {
    // The rank that hides actor 25 is one higher here than in the ordinary climb, 5 instead of 4,
    // so rank 4 serves as the case where it stays.
    for (uint16_t r : {4, 5}) {
        SCOPED_TRACE(r);
        set_gain(2);
        reset();
        write_byte_variable(*core, kGainIndexVariable, kGainIndex);
        set_points(52);
        set_rank(r);
        set_state(kRankClimbToTop);
        test::GuestWriter(*core).put8(actor(25) + 96, 1);
        for (int f = 0; f < 8; ++f) step_ok();
        EXPECT_EQ(state(), kRankClimbToTop);
        step_ok();
        EXPECT_EQ(state(), kRankWait);
        EXPECT_EQ(frames(), 0);
        EXPECT_EQ(y_velocity(23), 0);
        EXPECT_EQ(active(25), r == 5 ? 0 : 1) << "rank 5 hides the ladder's foot";
    }
}

TEST_F(RankScreen, ARankPastEachClimbsLimitKeepsClimbing) {
    struct Case {
        uint8_t state;
        uint16_t points, rank;
    };
    // Rank 5 climbs on in state 4, rank 6 in state 10; both would stop after 8 frames otherwise.
    for (const Case& c : {Case{kRankClimb, 10, 5}, Case{kRankClimbToTop, 52, 6}}) {
        SCOPED_TRACE(int(c.state));
        set_gain(2);
        reset();
        write_byte_variable(*core, kGainIndexVariable, kGainIndex);
        set_points(c.points);
        set_rank(c.rank);
        set_state(c.state);
        // Twelve steps go well past the 8-frame limit of a gain of 2, and the figure must still be
        // moving at the end.
        for (int f = 0; f < 12; ++f) step_ok();
        EXPECT_EQ(state(), c.state);
        EXPECT_EQ(frames(), 12);
        EXPECT_EQ(y_velocity(23), -0x8000);
    }
}

TEST_F(RankScreen, IdleStatesDoNothing) {
    // These states, including 200, answer kDone and change neither the state nor the frame
    // counter, so an unknown state value is not a failure.
    for (uint8_t s : {1, 3, 8, 11, 12, 200}) {
        set_state(s);
        set_frames(5);
        step_ok();
        EXPECT_EQ(state(), s);
        EXPECT_EQ(frames(), 5);
    }
    // The rank-up figure still on its first script holds state 7.
    test::GuestWriter(*core).put32(actor(28) + 4, 0x88F7AF3);
    set_state(kRankWaitRankUp);
    step_ok();
    EXPECT_EQ(state(), kRankWaitRankUp);
}

TEST_F(RankScreen, AddingThePointsRaisesTheRankAtItsThreshold) {
    struct Case {
        uint16_t points;
        uint8_t gain;
        uint16_t rank_before, rank_after;
        uint16_t points_after;
        uint8_t state_after;
    };
    // The rank goes up only when the new total reaches a threshold: 13 + 1 = 14 gives rank 1,
    // while 12 + 1 = 13 gives none. In the third case the gain of 20 is first cut to 6, and rank 4
    // is already held at 56, so the total changes but the rank does not.
    const Case cases[] = {
        {13, 1, 0, 1, 14, kRankUpHold},
        {12, 1, 0, 0, 13, kRankDone},
        {50, 20, 4, 4, 56, kRankDone},
        {55, 1, 3, 4, 56, kRankUpHold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        set_gain(c.gain);
        reset();
        write_byte_variable(*core, kGainIndexVariable, kGainIndex);
        set_points(c.points);
        set_rank(c.rank_before);
        set_state(kRankAdd);
        step_ok();
        EXPECT_EQ(read_halfword_variable(*core, kRankPointsVariable), c.points_after);
        EXPECT_EQ(read_halfword_variable(*core, kRankVariable), c.rank_after);
        EXPECT_EQ(state(), c.state_after);
        // An effect channel is 44 bytes with its script pointer at +24. Channel 5 is shared: a
        // rank-up puts its own effect there, otherwise it carries the third of the rank's effects.
        // Both addresses use the rank after the points were added, 232 bytes per rank.
        const uint32_t channel5 = core->read32(kEffects + 44 * 5 + 24);
        if (c.rank_after != c.rank_before) {
            EXPECT_EQ(script(28), 0x88F7AF3u);
            EXPECT_EQ(y(28), 112 - 2 * c.points_after);
            EXPECT_EQ(script(23), 0x88F80F1u);
            EXPECT_EQ(script(24), 0x88F8552u);
            EXPECT_EQ(channel5, 0x88F87B0u + 232 * c.rank_after);
            EXPECT_EQ(script(7), 0x88F7B3A + 47 * 7u);
        } else {
            EXPECT_EQ(channel5, 0x88F87A1u + 232 * c.rank_after) << "the rank's effects";
            EXPECT_EQ(core->read32(kEffects + 44 * 3 + 24), 0x88F8781u + 232 * c.rank_after);
            EXPECT_EQ(core->read32(kEffects + 44 * 4 + 24), 0x88F8791u + 232 * c.rank_after);
        }
    }
}

TEST_F(RankScreen, EffectsFailWithoutTheirChannels) {
    // Five channels end at index 4, so channel 5 is missing and rank 1 fails. Rank 5 succeeds with
    // the same short table because it starts no effects.
    test::GuestWriter(*core).put8(0x3002E10, 5);
    set_rank(1);
    EXPECT_EQ(call(kEffectsStart), kFailed);
    EXPECT_FALSE(text(kRankUpEffect));
    set_rank(5);
    EXPECT_EQ(call(kEffectsStart), kDone) << "no effects past rank 4";
    EXPECT_TRUE(text(kRankUpEffect));
}

TEST_F(RankScreen, FailuresAnswer2) {
    // Too few actors for the ladder, a start sound that cannot play.
    reset(26);
    set_points(10);
    EXPECT_EQ(call(kLadder), kFailed);

    // Changes entry 327 of the song table, at 8 bytes per entry. The new core below is what makes
    // the step see it.
    rom.put16(kSongTable + 8 * 327 + 4, 9);
    reset();
    set_state(kRankStart);
    EXPECT_EQ(call(kStep), kFailed);

    reset();
    // A read outside the mapped memory sets bad_access, which stays set and makes the screen's own
    // routines answer kFailed. An address that is not one of them still answers kNotMine, so
    // ownership is settled before the error is looked at.
    core->read8(0x1000);
    ASSERT_TRUE(core->bad_access);
    int32_t bytes = 0;
    EXPECT_EQ(run_rank_screen_script_routine(*core, 0x80C2C38, bytes), kFailed);
    EXPECT_EQ(run_rank_screen_text_routine(*core, 0x80C2C39), kFailed);
    EXPECT_EQ(run_rank_screen_script_routine(*core, 0x80C2C40, bytes), kNotMine);
}

TEST_F(RankScreen, EveryScriptEntryTakesNoParametersAndIgnoresBit0) {
    for (uint32_t routine : {0x80C2C38u, 0x80C2C3Cu, 0x80C2D00u, 0x80C2DFCu, 0x80C2E34u, 0x80C2E84u, 0x80C3528u}) {
        reset();
        // Bit 0 is the Thumb marker in a code pointer, so routine + 1 must reach the same code as
        // the even address. call() also checks that no parameter bytes are taken.
        EXPECT_EQ(call(routine + 1), kDone) << std::hex << routine;
        EXPECT_TRUE(text(routine)) << std::hex << routine;
    }
}

}  // namespace
}  // namespace pn
