/*
 * Calls the scene's routines by guest address through its script, actor and text entry points,
 * with parameter bytes at kParams, and checks the actor records, variables and sound state they
 * leave. Most cases come in pairs on either side of a limit, because the comparisons are exact to
 * one unit of 16.16 fixed point. The toss routines share the state bytes around 0x020046C4, which
 * outlive a call, so a case first writes those it depends on. Random draws follow the zero
 * generator state unless a test seeds it.
 */
#include <gtest/gtest.h>

#include "engine/actor_helpers.h"
#include "engine/game_variables.h"
#include "scenes/scene_8067.h"
#include "scenes/scene_dispatch.h"
#include "scenes/scene_fixture.h"
#include "services/keypad.h"
#include "services/sound_driver.h"

namespace pn {
namespace {

using test::GuestWriter;

constexpr uint32_t kParams = 0x02010000;
// kTossPoint is the target, 0 to 5, and is also where the next toss starts from. kTossesDone is
// compared with byte variable 0 to choose how the next target is found, and kTossSpeedStep carries
// the flight time on to the catch check.
constexpr uint32_t kTossHit = 0x020046C4, kTossPoint = 0x020046C5, kTossesDone = 0x020046C6;
constexpr uint32_t kTossCount = 0x020046C9, kTossSpeedStep = 0x020046CA;
constexpr uint32_t kSequencePosition = 0x020046C3;
// A music player whose one track shows the volume written to it.
constexpr uint32_t kVolumePlayer = 0x02013000, kVolumeTrack = 0x02013100;

class Scene8067 : public test::RomScene {
protected:
    // The constructor runs before SetUp, so the actor count is in place when RomScene::SetUp runs.
    Scene8067() { actors_ = 48; }
    void SetUp() override {
        RomScene::SetUp();
        rom.put32(kRomPlayerTable, 0x03004E90);
        for (uint32_t song : {27u, 36u, 38u, 39u, 44u, 50u}) rom.put32(kRomSongTable + 8 * song, 0x02012000);
        // The player goes into slot 3 of the pointer table at 0x020016BC. The parameter blocks
        // below name slot 3 in their second byte, so their volume writes end up in kVolumeTrack.
        GuestWriter(*core)
            .put8(kVolumePlayer + 8, 1)
            .put32(kVolumePlayer + 44, kVolumeTrack)
            .put32(kVolumePlayer + 52, kSoundIdentIdle)
            .put8(kVolumeTrack, 0x80)
            .put32(0x020016BC + 4 * 3, kVolumePlayer);
    }
    DispatchResult script(uint32_t x, uint32_t p, int32_t& bytes) { return run_scene_8067_script_routine(*core, x, p, bytes); }
    DispatchResult script(uint32_t x) {
        int32_t bytes = 0;
        return script(x, kParams, bytes);
    }
    // Unlike the short script form, this leaves bytes and yield to the caller; tests that check
    // the length start it at -1 so that a reported 0 is seen to be written.
    DispatchResult actor_form(uint32_t x, uint32_t i, int32_t& bytes, uint32_t& yield) {
        return run_scene_8067_actor_routine(*core, x, rec(i), kParams, bytes, yield);
    }
    void press_a(bool pressed) { GuestWriter(*core).put16(kKeysPressed, pressed ? 1 : 0); }
};

TEST_F(Scene8067, DispatchIgnoresBitZeroFailsAfterBadAccessAndForwards) {
    const uint32_t actor_keys[] = {0x806A254, 0x806A29C, 0x806BAD4, 0x806BAD8, 0x806BAE0, 0x806BB60, 0x806C4F8,
                                   0x806C570, 0x806C628, 0x806C66C, 0x806EDE0, 0x806EE10, 0x806EE2C, 0x806EE58};
    const uint32_t script_keys[] = {0x801F7BC, 0x8068B20, 0x8068CB8, 0x8068D60, 0x8068DF8, 0x8068E68,
                                    0x8069E60, 0x806A034, 0x806A140, 0x806AF68, 0x806AF9C, 0x806BAA0,
                                    0x806BC10, 0x806BC84, 0x806BCD8, 0x806BDE8, 0x806BE00, 0x806BE94,
                                    0x806C484, 0x806C590, 0x806C5F8};
    core->write8(kTossesDone, 1);
    // One block serves the whole table. Read as two bytes and five little-endian halfwords it is
    // 12, 3, 50, 100, 20, 256 and 200, twelve bytes in total; the pair 0, 1 is the 256.
    GuestWriter(*core).put_bytes(kParams, {12, 3, 50, 0, 100, 0, 20, 0, 0, 1, 200, 0});
    for (uint32_t x : actor_keys)
        for (uint32_t bit : {0u, 1u}) {
            int32_t bytes = -1;
            uint32_t yield = 0;
            EXPECT_EQ(actor_form(x | bit, 12, bytes, yield), kDone) << std::hex << (x | bit);
        }
    for (uint32_t x : script_keys)
        for (uint32_t bit : {0u, 1u}) EXPECT_EQ(script(x | bit), kDone) << std::hex << (x | bit);
    // Other addresses go to the path walker and to the cue table's script entries.
    int32_t bytes = -1;
    uint32_t yield = 0;
    EXPECT_EQ(actor_form(0x806A258, 12, bytes, yield), kNotMine);
    EXPECT_EQ(script(0x806A258, kParams, bytes), kNotMine);
    EXPECT_EQ(run_scene_8067_text_routine(*core, 0x806A258), kNotMine);
    EXPECT_EQ(run_scene_8067_text_routine(*core, 0x806BAA0), kNotMine);  // takes parameters

    // Reading an unmapped address raises the bad-access mark. It stays set, so this part has to
    // come after the checks that expect kDone.
    core->read8(0x01000000);
    for (uint32_t x : actor_keys) EXPECT_EQ(actor_form(x, 12, bytes, yield), kFailed) << std::hex << x;
    for (uint32_t x : script_keys) EXPECT_EQ(script(x), kFailed) << std::hex << x;
    EXPECT_EQ(run_scene_8067_text_routine(*core, 0x806E628), kFailed);
}

TEST_F(Scene8067, ActorFormLengthsAndYields) {
    const struct {
        uint32_t x;
        int32_t bytes;
        uint32_t yield;
    } cases[] = {{0x806A254, 0, 1}, {0x806BAD4, 0, 0}, {0x806BAD8, 0, 1}, {0x806BAE0, 12, 1}, {0x806BB60, 12, 1},
                 {0x806C4F8, 0, 0}, {0x806C66C, 1, 0}, {0x806EDE0, 0, 1}, {0x806EE10, 0, 1}, {0x806EE2C, 0, 0}};
    GuestWriter(*core).put_bytes(kParams, {12, 3, 50, 0, 100, 0, 20, 0, 0, 1, 200, 0});
    for (const auto& c : cases) {
        int32_t bytes = -1;
        uint32_t yield = 0;
        ASSERT_EQ(actor_form(c.x, 12, bytes, yield), kDone) << std::hex << c.x;
        EXPECT_EQ(bytes, c.bytes) << std::hex << c.x;
        EXPECT_EQ(yield, c.yield) << std::hex << c.x;
    }
}

TEST_F(Scene8067, PacingRunsOnlyWhileTheWatcherIsAwayAndTurnsAtItsEnds) {
    // The pacer stands still while the watcher is closer than 40 pixels in x and 24 in y; reaching
    // either distance is enough to pace. It turns right below x 0x588000 (88.5 pixels) and left
    // above 0x788000 (120.5). Both ends belong to the range, where a moving pacer keeps its
    // direction and a standing one starts to the right.
    const struct {
        int32_t dx, dy;  // watcher minus pacer
        int32_t x, vx, expected;
    } cases[] = {
        {0x27FFFF, 0, 0x700000, 0x4000, 0},  {-0x27FFFF, 0x17FFFF, 0x700000, 0x4000, 0},
        {0x280000, 0, 0x700000, 0, 0x4000},   {-0x280000, 0, 0x700000, 0, 0x4000},
        {0, 0x180000, 0x700000, 0, 0x4000},   {0, -0x180000, 0x700000, 0, 0x4000},
        {0x280000, 0, 0x587FFF, -0x4000, 0x4000}, {0x280000, 0, 0x588000, -0x4000, -0x4000},
        {0x280000, 0, 0x788000, 0x4000, 0x4000},  {0x280000, 0, 0x788001, 0x4000, -0x4000},
        {0x280000, 0, 0x788001, 0, -0x4000},
    };
    for (const auto& c : cases) {
        set_word(12, actor::kX, uint32_t(c.x));
        set_word(12, actor::kY, 0x500000);
        set_word(12, actor::kVelocityX, uint32_t(c.vx));
        set_word(10, actor::kX, uint32_t(c.x + c.dx));
        set_word(10, actor::kY, uint32_t(0x500000 + c.dy));
        int32_t bytes = 0;
        uint32_t yield = 0;
        ASSERT_EQ(actor_form(0x806C4F8, 12, bytes, yield), kDone);
        EXPECT_EQ(int32_t(word(12, actor::kVelocityX)), c.expected) << std::hex << c.dx << " " << c.dy << " " << c.x;
    }
}

TEST_F(Scene8067, WanderHookBlocksTheFarRightAndSendsTheFarLeftAway) {
    // The answer is 1 at x 56.5 pixels while moving right with y below 136.5 pixels; without
    // rightward motion it is 0. At x -40.5 pixels, moving left raises the event instead, seen as
    // bit 2 of 0x030021E0 and a 7 in 0x03002A80, and the answer stays 0.
    const struct {
        int32_t x, vx, y;
        int32_t answer;
        bool event;
    } cases[] = {
        {0x388000, 1, 0x887FFF, 1, false}, {0x388000, 1, 0x888000, 0, false}, {0x388000, 0, 0x100000, 0, false},
        {-0x288000, -1, 0, 0, true},       {-0x288000, 0, 0, 0, false},       {0, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        // The event marks outlive a call, so they are cleared or a later case would see those of
        // an earlier one.
        core->write8(0x030021E0, 0);
        core->write16(0x03002A80, 0);
        set_word(12, actor::kX, uint32_t(c.x));
        set_word(12, actor::kVelocityX, uint32_t(c.vx));
        set_word(12, actor::kY, uint32_t(c.y));
        set_word(12, actor::kVelocityY, 0);
        EXPECT_EQ(run_scene_8067_wander_hook(*core, rec(12)), c.answer) << std::hex << c.x;
        EXPECT_EQ(core->read8(0x030021E0) & 4, c.event ? 4 : 0);
        EXPECT_EQ(core->read16(0x03002A80), c.event ? 7 : 0);
    }
}

TEST_F(Scene8067, DistanceVolumeReachesTheEdgeVolumeThenZero) {
    // Actor 12, player slot 3, song 50, centre 100 px, radius 20 px, volumes 256 and 200.
    GuestWriter(*core).put_bytes(kParams, {12, 3, 50, 0, 100, 0, 20, 0, 0, 1, 200, 0});
    // Both distances carry an extra half pixel, 0x8000. The reach of 20.5 pixels is inclusive on
    // both sides: there the edge volume 200 is stored as 50, and one unit further the volume is 0.
    const uint32_t centre = (100u << 16) + 0x8000, reach = (20u << 16) + 0x8000;
    const struct {
        uint32_t x;
        uint8_t stored;
    } cases[] = {{centre, 256 >> 2}, {centre + reach, 200 >> 2}, {centre - reach, 200 >> 2}, {centre + reach + 1, 0}};
    for (const auto& c : cases) {
        set_word(12, actor::kX, uint32_t(c.x));
        GuestWriter(*core).put8(kVolumeTrack + 19, 0xEE);
        int32_t bytes = 0;
        uint32_t yield = 0;
        ASSERT_EQ(actor_form(0x806BAE0, 12, bytes, yield), kDone);
        EXPECT_EQ(core->read8(kVolumeTrack + 19), c.stored) << std::hex << c.x;
    }
}

TEST_F(Scene8067, TossFlightTimeAndArc) {
    core->write8(kTossesDone, 1);  // byte variable 0 differs: a random target
    // The step is half the count, capped at 5, and the flight takes T = 96 - 8 * step frames. The
    // acceleration is 2 * 0x50000 / T, which brings the height back to its start after T frames: a
    // count of 8 gives step 4, T = 64 and 655360 / 64 = 10240.
    const struct {
        uint8_t count;
        uint32_t acceleration;
        uint8_t step;
    } cases[] = {{0, 6826, 0}, {8, 10240, 4}, {11, 11702, 5}, {12, 11702, 5}, {200, 11702, 5}};
    for (const auto& c : cases) {
        core->write8(kTossPoint, 3);
        core->write8(kTossCount, c.count);
        ASSERT_EQ(script(0x8068B20), kDone);
        EXPECT_EQ(word(30, actor::kAccelerationHeight), c.acceleration) << int(c.count);
        EXPECT_EQ(word(30, actor::kVelocityHeight), uint32_t(-0x50000));
        EXPECT_EQ(core->read8(kTossSpeedStep), c.step);
    }
}

TEST_F(Scene8067, TossNeverRedrawsTheCurrentPoint) {
    // The zero random state always draws point 1.
    core->write8(kTossesDone, 9);
    // The current point equals the one value this generator yields, so each redraw repeats it. The
    // draws are bounded, and the failure comes from that limit and not from a bad access.
    core->write8(kTossPoint, 1);
    EXPECT_EQ(script(0x8068B20), kFailed);
    EXPECT_FALSE(core->bad_access);
    // Equal toss counts send the ball back to point 0.
    core->write8(kTossesDone, 0);
    // The table holds an x and a y word for each point, so point 1 starts at offset 8. From there
    // to point 0 the x speed is -0x400000 / 96; y gets 0x180000 added, which leaves -0x80000 / 96.
    rom.put32(0x0867039C + 8, 0x00400000).put32(0x0867039C + 12, 0x00200000);
    ASSERT_EQ(script(0x8068B20), kDone);
    EXPECT_EQ(core->read8(kTossPoint), 0);
    EXPECT_EQ(word(31, actor::kVelocityX), uint32_t(-0x400000 / 96));
    EXPECT_EQ(word(30, actor::kVelocityY), uint32_t((-0x200000 + 0x180000) / 96));
}

TEST_F(Scene8067, CloseTossCountsForceTheUnvisitedPoints) {
    // Bit 0 of visited stands for point 1 and bit 1 for point 2. With 3 tosses against 1 done and
    // nothing visited, a draw of 3 is replaced by point 1 and visited becomes 1. Drawing point 1
    // or 2 records it even when nothing is forced, as the last row shows.
    const struct {
        uint8_t tosses, done, visited;
        uint32_t draw;
        uint8_t point, visited_after;
    } cases[] = {
        {3, 1, 0, 3, 1, 1},  // a difference of 2 forces point 1
        {4, 1, 0, 3, 3, 0},  // 3 does not
        {3, 1, 1, 3, 2, 3},  {3, 1, 3, 3, 3, 3},  // both visited: the draw stands
        {3, 1, 0, 1, 2, 3},  // drawing point 1 records it, then point 2 is forced
        {4, 1, 0, 2, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.tosses) << "-" << int(c.done) << " visited " << int(c.visited)
                                        << " draw " << c.draw);
        write_byte_variable(*core, 0, c.tosses);
        core->write8(kTossesDone, c.done);
        core->write8(0x020046C7, c.visited);
        // Point 5 is not among the draws below, so no case is redrawn for repeating the current
        // point.
        core->write8(kTossPoint, 5);
        ASSERT_TRUE(test::seed_next_draw(*core, 1, 6, c.draw));
        ASSERT_EQ(script(0x8068B20), kDone);
        EXPECT_EQ(core->read8(kTossPoint), c.point);
        EXPECT_EQ(core->read8(0x020046C7), c.visited_after);
    }
}

TEST_F(Scene8067, ScriptChangesAtPositionEdges) {
    constexpr uint32_t kUntouched = 0x08800001;
    // The first limits are 272 and 288 pixels, and the value itself already triggers the change.
    // For 0x806C590 the limit is relative: 0x500000 plus 24 pixels is 0x680000. That routine gives
    // scripts to two actors, the fourth role and 22, so each side is run twice.
    const struct {
        uint32_t routine;
        bool actor_form;
        uint32_t moved, value;  // y of the moved actor
        uint32_t watched, script;
    } cases[] = {
        {0x806C628, true, kThird, 0x10FFFFF, 11, kUntouched},  {0x806C628, true, kThird, 0x1100000, 11, 0x088ED9DF},
        {0x806C5F8, false, 29, 0x11FFFFF, 29, kUntouched},     {0x806C5F8, false, 29, 0x1200000, 29, 0x088ED80F},
        // The fourth-role actor stands at 0x500000: the player is above below 0x680000.
        {0x806C590, false, kPlayer, 0x67FFFF, kFourth, 0x088C6D1B}, {0x806C590, false, kPlayer, 0x680000, kFourth, 0x088C6CEE},
        {0x806C590, false, kPlayer, 0x67FFFF, 22, 0x088C7886},      {0x806C590, false, kPlayer, 0x680000, 22, 0x088C787E},
    };
    core->write8(kThirdRoleIndex, kThird);
    core->write8(kFourthRoleIndex, kFourth);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " " << c.value << " actor " << std::dec << c.watched);
        set_word(kFourth, actor::kY, 0x500000);
        set_word(c.moved, actor::kY, c.value);
        set_word(c.watched, actor::kScriptBase, kUntouched);
        int32_t bytes = 0;
        uint32_t yield = 0;
        ASSERT_EQ(c.actor_form ? actor_form(c.routine, 12, bytes, yield) : script(c.routine), kDone);
        EXPECT_EQ(script_of(c.watched), c.script);
    }
    // The wrap to the left edge past 320 px.
    for (const uint32_t x : {0x1400000u, 0x1400001u}) {
        // At exactly 320 pixels the actor stays; one unit more sends it to 0xFF800000, which is
        // -128 pixels.
        set_word(12, actor::kX, x);
        int32_t bytes = 0;
        uint32_t yield = 0;
        ASSERT_EQ(actor_form(0x806C66C, 12, bytes, yield), kDone);
        EXPECT_EQ(word(12, actor::kX), x == 0x1400000u ? x : 0xFF800000u) << std::hex << x;
    }
}

// Differences of guest words wrap (the sanitizer build stops on a signed
// overflow).
TEST_F(Scene8067, DifferencesOfEdgePositionsWrap) {
    // A toss from point 0 down to a point at the most negative y.
    core->write8(kTossesDone, 9);
    core->write8(kTossPoint, 0);
    // The zero generator draws point 1, which is recorded as visited, and point 2 is then forced.
    // Its y at offset 20 less 0x1C0000 wraps to 0x7FE40000, so the expected speed is positive
    // although the target has the most negative y.
    rom.put32(0x0867039C + 4, 0).put32(0x0867039C + 20, 0x80000000);  // point 2, the one not visited
    ASSERT_EQ(script(0x8068B20), kDone);
    EXPECT_EQ(word(30, actor::kVelocityY), uint32_t(0x7FE40000 / 96));
    // The player's distance from row 0x488000.
    set_word(core->read8(kPlayerIndex), actor::kY, 0x80000000);
    // The partner stands on the row itself. The player's difference, 0x80000000 - 0x488000, wraps
    // to 0x7FB78000, whose upper half is the expected 0x7FB7.
    set_word(core->read8(kPartnerIndex), actor::kY, 0x488000);
    ASSERT_EQ(script(0x806C484), kDone);
    EXPECT_EQ(read_halfword_variable(*core, 42), 0x7FB7);
    // Pacing against a watcher at the far left.
    set_word(10, actor::kX, 0x80000000);
    // The difference wraps to 0x7FFF0000, which still counts as far. At 1 pixel the pacer is left
    // of its range, so it turns right.
    set_word(12, actor::kX, 0x10000);
    set_word(12, actor::kVelocityX, 0x20000);
    int32_t bytes = 0;
    uint32_t yield = 0;
    ASSERT_EQ(actor_form(0x806C4F8, 12, bytes, yield), kDone);
    EXPECT_EQ(word(12, actor::kVelocityX), 0x4000u);  // far away: it paces
}

TEST_F(Scene8067, CatchWindowCountsOnlyPressesBeforeTheLanding) {
    GuestWriter(*core).put16(kPublishedKeyMask, 0x3FF);
    core->write8(kTossSpeedStep, 4);  // T = 64
    // A press counts in the last 16 frames before the landing: with T = 64 these are 48 to 63.
    // Variable 97 reports the end once the advanced frame passes T, which here happens for frame
    // 64 but not for 63.
    const struct {
        uint8_t frame;
        uint8_t hit;
    } cases[] = {{64, 0}, {47, 0}, {48, 1}, {63, 1}};
    for (const auto& c : cases) {
        core->write8(kTossHit, 0);
        // A catch script left by an earlier case would make the next press be ignored.
        set_word(10, actor::kScriptBase, 0);
        set_word(13, actor::kScriptBase, 0);
        write_byte_variable(*core, 96, c.frame);
        press_a(true);
        ASSERT_EQ(script(0x8068E68), kDone);
        EXPECT_EQ(core->read8(kTossHit), c.hit) << int(c.frame);
        EXPECT_EQ(read_byte_variable(*core, 96), c.frame + 1);
        EXPECT_EQ(read_byte_variable(*core, 97), c.frame + 1 > 64 ? 1 : 0);
    }
}

TEST_F(Scene8067, ACatchPressGivesTheCatcherOfThePointItsScript) {
    press_a(true);
    const struct {
        uint8_t point;
        uint32_t actor, script;
    } cases[] = {{0, 13, 0x088B82A5}, {1, 10, 0x088B134B}, {2, 13, 0x088B82A5},
                 {3, 13, 0x088B82A5}, {4, 10, 0x088B134B}, {5, 10, 0x088B134B}};
    for (const auto& c : cases) {
        set_word(10, actor::kScriptBase, 0);
        set_word(13, actor::kScriptBase, 0);
        core->write8(kTossPoint, c.point);
        uint32_t pressed = 0;
        ASSERT_TRUE(check_catch_press(*core, pressed));
        EXPECT_EQ(pressed, 1u);
        EXPECT_EQ(script_of(c.actor), c.script);
    }
    // While a catch plays, a press does nothing.
    uint32_t pressed = 9;
    // Actor 10 still runs the catch script from the last case. The 9 shows that the ignored press
    // writes 0 and does not merely leave the output alone.
    ASSERT_TRUE(check_catch_press(*core, pressed));
    EXPECT_EQ(pressed, 0u);
}

TEST_F(Scene8067, SequenceCheckAdvancesCompletesAndResets) {
    rom.put_bytes(0x08670410, {3, 1, 4, 1, 5, 9, 2, 6, 5, 3});
    // The low digit of each address names its symbol, so the scripts checked at the end show which
    // symbols were revealed.
    for (uint32_t s = 0; s < 10; ++s) rom.put32(0x08670478 + 4 * s, 0x08860000 + s);
    core->write8(kSequencePosition, 2);
    write_byte_variable(*core, 105, 4);
    ASSERT_EQ(script(0x806A140), kDone);
    EXPECT_EQ(core->read8(kSequencePosition), 3);
    // Position 9 is the last of the ten entries. Matching its 3 completes the sequence: the
    // position returns to 0 and variable 105 becomes 255.
    core->write8(kSequencePosition, 9);
    write_byte_variable(*core, 105, 3);
    ASSERT_EQ(script(0x806A140), kDone);
    EXPECT_EQ(core->read8(kSequencePosition), 0);
    EXPECT_EQ(read_byte_variable(*core, 105), 255);
    // A wrong entry reveals the symbols and starts again.
    core->write8(kSequencePosition, 2);
    // Position 2 expects a 4. After the wrong 7, actors 30 and 31 show the entries already
    // matched, 3 and 1, and actor 32 shows the 7.
    write_byte_variable(*core, 105, 7);
    ASSERT_EQ(script(0x806A140), kDone);
    EXPECT_EQ(core->read8(kSequencePosition), 0);
    EXPECT_EQ(script_of(30), 0x08860003u);
    EXPECT_EQ(script_of(31), 0x08860001u);
    EXPECT_EQ(script_of(32), 0x08860007u);
}

TEST_F(Scene8067, ConditionalSkipAndSpeakerFromTheTextForm) {
    set_word(12, actor::kY, 0x100000);
    set_word(kThird, actor::kY, 0x200000);
    GuestWriter(*core).put8(kParams, 12);
    int32_t bytes = 0;
    ASSERT_EQ(script(0x806BAA0, kParams, bytes), kDone);
    // The length is the parameter byte plus five skipped bytes while actor 12 has the smaller y;
    // equal rows skip nothing.
    EXPECT_EQ(bytes, 6);
    set_word(12, actor::kY, 0x200000);
    ASSERT_EQ(script(0x806BAA0, kParams, bytes), kDone);
    EXPECT_EQ(bytes, 1);

    GuestWriter(*core).put32(0x02001528 + 4 * 1, 0x08870001);
    ASSERT_EQ(run_scene_8067_text_routine(*core, 0x806E629), kDone);
    EXPECT_EQ(script_of(kPlayer), 0x08870001u);
    EXPECT_EQ(speaker(), kPlayer);
    EXPECT_EQ(speaker_script(), 0x08870001u);
}

TEST_F(Scene8067, PanSavesTheLayerAndSetsTheChannelVelocity) {
    GuestWriter(*core).put32(0x03002E40, 0x00110000).put32(0x03002E44, 0x00220000);
    GuestWriter(*core).put32(0x03002E6C, 0x00008000).put32(0x03002E70, 0x00008000);
    // The block is a step count of 4 and the halfwords 10 and 20, five bytes in all. Each distance
    // is spread over the steps: 10 pixels give 0x28000, or 2.5 per step, at offset 12 of channel
    // 5, and 20 give 0x50000 at offset 4.
    GuestWriter(*core).put_bytes(kParams, {4, 10, 0, 20, 0});
    int32_t bytes = 0;
    ASSERT_EQ(script(0x806BE00, kParams, bytes), kDone);
    EXPECT_EQ(bytes, 5);
    EXPECT_EQ(core->read32(0x03001144), 0x00110000u);
    EXPECT_EQ(core->read32(kBackgroundArea + 80 * 5 + 12), uint32_t((10 << 16) / 4));
    EXPECT_EQ(core->read32(kBackgroundArea + 80 * 5 + 4), uint32_t((20 << 16) / 4));
}

}  // namespace
}  // namespace pn
