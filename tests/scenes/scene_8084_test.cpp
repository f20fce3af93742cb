/*
 * Calls the scene's routines by their numeric address against an emulated core and checks the
 * guest memory, variables and flags they leave behind. Entry points come in three forms: actor
 * routines that also report a yield, script routines that report how many parameter bytes they
 * used, and text routines that give a status alone. The lane game tests plant bytes in a shared
 * block of state, step a lane, a spot stage or a whole frame, and read the same block back. A bad
 * memory access is remembered by the core and makes later calls fail, so tests provoke one last.
 */
#include <gtest/gtest.h>

#include <vector>

#include "scenes/scene_fixture.h"
#include "engine/choice_menu.h"
#include "engine/game_variables.h"
#include "machine/frame.h"
#include "scenes/scene_8084.h"
#include "scenes/scene_dispatch.h"
#include "scenes/scene_services.h"
#include "support/actor_fixture.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

using test::GuestWriter;
using test::RomScene;

// First of three consecutive bytes, one for each lane 0 to 2. The tests take 0 as falling, 1 as
// caught and waiting to respawn, and 2 as stopped by a win. The object of lane n is actor 18 + n.
constexpr uint32_t kObjectState = 0x020046D7;
// Three bytes again, directly after the object states. A shot goes 0 ready, 1 rising, 2 spent, 3
// put back at its start, then 0 again. The shot of lane n is actor 21 + n.
constexpr uint32_t kShotState = 0x020046DA;
// First of four counts, one for each spot, ending just before kObjectState (0x020046D3 + 4 =
// 0x020046D7). The game is won when they are all zero.
constexpr uint32_t kSpotCount1 = 0x020046D3;
// 0 is idle, 1 to 4 is walking to that spot, and 5 to 8 is working at spot stage - 4.
constexpr uint32_t kSpotStage = 0x020046DD;
// 0 while the game runs, 1 when it is lost, 2 when it is won.
constexpr uint32_t kGameResult = 0x020046DE;
constexpr uint32_t kCatchCount = 0x03001150;
// Catches needed before the special object appears; the reward roll sets it and zeroes kCatchCount
// with it.
constexpr uint32_t kCatchTarget = 0x03001154;
constexpr uint32_t kPendingEvent = 0x030021E0;

// Adds shorthand for the two dispatch forms on top of the shared scene fixture, and starts each
// test with a game in progress. A test that wants a win has to clear the count again itself.
class Scene8084 : public RomScene {
protected:
    void SetUp() override {
        RomScene::SetUp();
        // Spots still to clear, so the lane game is running.
        core->write8(kSpotCount1, 1);
    }
    DispatchResult script(uint32_t x, uint32_t p, int32_t& bytes) { return run_scene_8084_script_routine(*core, x, p, bytes); }
    // For tests that don't care about the parameter length; the reported byte count is dropped.
    DispatchResult script(uint32_t x) {
        int32_t bytes = -99;
        return script(x, 0, bytes);
    }
    // Takes an actor index and passes on the address of that actor's record, which is what the
    // routine expects.
    DispatchResult actor_form(uint32_t x, uint32_t i, uint32_t p, int32_t& bytes, uint32_t& yield) {
        return run_scene_8084_actor_routine(*core, x, rec(i), p, bytes, yield);
    }
};

// --- The V-blank step through the interrupt handler.

TEST(LaneGameVblank, RunsThroughTheCallbackWordAndCapsTheTimer) {
    const std::vector<uint8_t> rom = test::RomBuilder().bytes();
    const struct {
        // The timer stops at 362439. The last row shows that a value already above the cap is left
        // alone: it neither wraps to 0 nor gets pulled down to 362439.
        uint32_t timer_before, timer_after;
    } cases[] = {{0, 1}, {5, 6}, {362438, 362439}, {362439, 362439}, {0xFFFFFFFF, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timer_before);
        auto core = test::make_hardware_core(rom);
        test::install_actor_table(*core, 32, 0, 31);
        // The callback word is the step's address with bit 0 set, as a Thumb function pointer has
        // it; the next test uses the even form. The spot count keeps the game from counting as won
        // during the step.
        GuestWriter(*core)
            .put32(0x03001F5C, 1)
            .put32(0x03002B90, 0x080864B5)
            .put8(kSpotCount1, 1)
            .put32(0x03002BB0, c.timer_before);
        // Bit 0 is the V-blank interrupt. It has to be set both as requested and as enabled for
        // the interrupt to be serviced.
        core->set_io16(kRegIf, 1);
        core->set_io16(kRegIe, 1);
        service_interrupts(*core, 1);
        EXPECT_EQ(core->fault.kind, 0u);
        EXPECT_EQ(core->read32(0x03002BB0), c.timer_after);
    }
}

TEST(LaneGameVblank, FailureBecomesAnInterruptFault) {
    const std::vector<uint8_t> rom = test::RomBuilder().bytes();
    auto core = test::make_hardware_core(rom);
    // An actor table off the map: the step's first read fails.
    GuestWriter(*core).put32(0x03001F5C, 1).put32(0x03002B90, 0x080864B4).put32(kActorTable, 0x01000000).put8(kActorCount, 32);
    core->set_io16(kRegIf, 1);
    core->set_io16(kRegIe, 1);
    service_interrupts(*core, 1);
    EXPECT_EQ(core->fault.kind, uint32_t(kFaultBadAccess));
    EXPECT_EQ(core->fault.opcode, 1u);  // recorded by the callback service
    // The timer hasn't moved, because the step gave up at its first read, before it counted the
    // frame.
    EXPECT_EQ(core->read32(0x03002BB0), 0u);
}

// The address match is exact apart from bit 0: 0x080864B4 and 0x080864B5 are accepted, while the
// address two bytes lower is refused.
TEST_F(Scene8084, VblankCallbackKnowsOnlyTheLaneStep) {
    EXPECT_EQ(run_vblank_callback(*core, 0x080864B2), kNotMine);
    EXPECT_EQ(run_vblank_callback(*core, 0x08001234), kNotMine);
    EXPECT_EQ(run_vblank_callback(*core, 0x080864B4), kDone);
    EXPECT_EQ(run_vblank_callback(*core, 0x080864B5), kDone);
    // The two accepted steps counted two frames, and the refused calls added nothing. The time
    // record routine later takes its frame count from this same register.
    EXPECT_EQ(read_pointer_register(*core, 0), 2u);
    // Read purely for the fault it leaves in the core, which turns the call accepted above into a
    // failure.
    core->read8(0x01000000);
    EXPECT_EQ(run_vblank_callback(*core, 0x080864B4), kFailed);
}

// --- Dispatch contract.

TEST_F(Scene8084, EveryFormIgnoresBitZeroAndAnswersTwoAfterABadAccess) {
    // Listed as even addresses, so that the loops can add bit 0 themselves and try both forms.
    const uint32_t actor_keys[] = {0x8085948, 0x8085978, 0x8086160, 0x80861B8, 0x8087000, 0x80875A4, 0x8087600,
                                   0x808767C, 0x808781C, 0x80879FC, 0x8087A58, 0x8087AB8, 0x8087AE8};
    const uint32_t script_keys[] = {0x808509C, 0x8085414, 0x8085460, 0x80854B0, 0x8085558, 0x80855F4,
                                    0x80858EC, 0x80858F0, 0x8085B80, 0x808641C, 0x8086974, 0x8086AB0,
                                    0x8086BE0, 0x8086CC4, 0x8086CD0, 0x8087048, 0x8087B04};
    const uint32_t params = 0x02010000;
    for (uint32_t x : actor_keys) {
        for (uint32_t bit : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << std::hex << (x | bit));
            int32_t bytes = -1;
            uint32_t yield = 0;
            EXPECT_EQ(actor_form(x | bit, 12, params, bytes, yield), kDone);
            // Starting from -1, this proves that the routine wrote its length and did not leave
            // the caller's value in place.
            EXPECT_GE(bytes, 0);
        }
    }
    for (uint32_t x : script_keys) {
        for (uint32_t bit : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << std::hex << (x | bit));
            int32_t bytes = -1;
            EXPECT_EQ(script(x | bit, params, bytes), kDone);
            EXPECT_GE(bytes, 0);
        }
    }
    // Off the module and its cue table's script entries.
    int32_t bytes = -1;
    uint32_t yield = 0;
    // An address the module doesn't know must come back as kNotMine in all three forms, so that a
    // dispatcher can go on to try another module.
    EXPECT_EQ(actor_form(0x8085944, 12, params, bytes, yield), kNotMine);
    EXPECT_EQ(script(0x8085944, params, bytes), kNotMine);
    EXPECT_EQ(run_scene_8084_text_routine(*core, 0x8085944), kNotMine);
    // The cue table's script entries are the default.
    EXPECT_EQ(script(0x80855F9, params, bytes), kDone);
    EXPECT_EQ(bytes, 0);

    // Must stay after the kDone checks above: once the access has failed, every routine called
    // below answers kFailed.
    core->read8(0x01000000);
    for (uint32_t x : actor_keys) EXPECT_EQ(actor_form(x, 12, params, bytes, yield), kFailed) << std::hex << x;
    for (uint32_t x : script_keys) EXPECT_EQ(script(x, params, bytes), kFailed) << std::hex << x;
    for (uint32_t x : {0x80864B4u, 0x8086550u, 0x8086584u, 0x8086CD0u})
        EXPECT_EQ(run_scene_8084_text_routine(*core, x), kFailed) << std::hex << x;
}

// Pins how far a script advances past each call and whether the actor gives up its turn. Just
// 0x80861B8 uses a parameter byte, its frame count. It and the last four routines don't yield, so
// the script carries straight on.
TEST_F(Scene8084, ActorFormLengthsAndYields) {
    const struct {
        uint32_t x;
        int32_t bytes;
        uint32_t yield;
    } cases[] = {
        {0x8085948, 0, 1}, {0x8085978, 0, 1}, {0x8086160, 0, 1}, {0x80861B8, 1, 0}, {0x8087000, 0, 1},
        {0x80875A4, 0, 1}, {0x8087600, 0, 1}, {0x808767C, 0, 1}, {0x808781C, 0, 1}, {0x80879FC, 0, 0},
        {0x8087A58, 0, 0}, {0x8087AB8, 0, 0}, {0x8087AE8, 0, 0},
    };
    for (const auto& c : cases) {
        int32_t bytes = -1;
        uint32_t yield = 0;
        EXPECT_EQ(actor_form(c.x, 12, 0x02010000, bytes, yield), kDone) << std::hex << c.x;
        EXPECT_EQ(bytes, c.bytes) << std::hex << c.x;
        EXPECT_EQ(yield, c.yield) << std::hex << c.x;
    }
}

// --- Actor routines.

TEST_F(Scene8084, HeightBobReadsTheCosineAndStepsItsCounter) {
    // The counter indexes a table of signed halfwords. Entry 250 is set to -3, and the routine
    // scales it by 1024 into a 16.16 height: -3072, or about -0.05 px. The counter then moves on
    // by 2, from 250 to 252.
    rom.put16(0x0858EA90 + 2 * 250, uint16_t(-3));
    core->write8(0x020017F8, 250);
    int32_t bytes = 0;
    uint32_t yield = 0;
    ASSERT_EQ(actor_form(0x8085948, 12, 0, bytes, yield), kDone);
    EXPECT_EQ(word(12, actor::kHeight), uint32_t(-3 * 1024));
    EXPECT_EQ(core->read8(0x020017F8), 252);
    // The slow bob steps by 1 only while both flags are set.
    const struct {
        // One flag alone isn't enough: the step is 1 for both flags and 2 for either one on its
        // own.
        bool a, b;
        uint8_t after;
    } flags[] = {{true, true, 1}, {true, false, 2}, {false, true, 2}};
    for (const auto& f : flags) {
        core->write8(0x02001858, 0);
        write_flag(*core, 681, f.a);
        write_flag(*core, 682, f.b);
        ASSERT_EQ(actor_form(0x8086160, 12, 0, bytes, yield), kDone);
        EXPECT_EQ(core->read8(0x02001858), f.after);
    }
    // Byte variable 161 above 4 slows the third bob.
    const struct {
        // Starting at 255 tests the step and the byte wrap together: 255 + 2 wraps to 1 at level
        // 4, and 255 + 1 wraps to 0 at level 5.
        uint8_t level, after;
    } levels[] = {{4, 1}, {5, 0}};
    for (const auto& l : levels) {
        write_byte_variable(*core, 161, l.level);
        core->write8(0x0200187C, 255);
        ASSERT_EQ(actor_form(0x8087000, 12, 0, bytes, yield), kDone);
        EXPECT_EQ(core->read8(0x0200187C), l.after) << int(l.level);
    }
}

TEST_F(Scene8084, HopCountersReloadAndWrap) {
    // The counter is decremented first and tested afterwards. So 1 becomes 0 and reloads (to 192,
    // 32 or 40, depending on the routine), while 0 wraps to 255 and doesn't reload.
    const struct {
        uint32_t x, counter;
        uint8_t start, after;
    } cases[] = {
        {0x80875A4, 0x02001880, 0, 255}, {0x80875A4, 0x02001880, 1, 192}, {0x80875A4, 0x02001880, 192, 191},
        {0x8087600, 0x02001881, 1, 32},  {0x808767C, 0x02001882, 1, 40},  {0x808767C, 0x02001882, 40, 39},
    };
    for (const auto& c : cases) {
        core->write8(c.counter, c.start);
        int32_t bytes = 0;
        uint32_t yield = 0;
        ASSERT_EQ(actor_form(c.x, 12, 0, bytes, yield), kDone);
        EXPECT_EQ(core->read8(c.counter), c.after) << std::hex << c.x << " " << int(c.start);
    }
    // The hop at 32 throws the actor up from its fixed place.
    core->write8(0x02001881, 32);
    int32_t bytes = 0;
    uint32_t yield = 0;
    ASSERT_EQ(actor_form(0x8087600, 12, 0, bytes, yield), kDone);
    // In 16.16 the place is x 192.5, y 142.5 and height -34.5. The hop starts with a height
    // velocity of 8192 (1/8 px per frame) and an acceleration of -1024 (1/64 px per frame, each
    // frame) against it.
    EXPECT_EQ(word(12, actor::kX), 0xC08000u);
    EXPECT_EQ(word(12, actor::kY), 0x8E8000u);
    EXPECT_EQ(word(12, actor::kHeight), 0xFFDD8000u);
    EXPECT_EQ(word(12, actor::kAccelerationHeight), uint32_t(-1024));
    EXPECT_EQ(word(12, actor::kVelocityHeight), 8192u);
}

// The velocity is the distance to the saved point divided by the frame count in the parameter
// byte. From (80, 80) to (100, 50) in 4 frames that is 20 / 4 = 5 px and -30 / 4 = -7.5 px per
// frame, or 0x50000 and -0x78000.
TEST_F(Scene8084, VelocityTowardTheSavedPoint) {
    write_halfword_variable(*core, 38, 100);
    write_halfword_variable(*core, 39, 50);
    set_word(12, actor::kX, 0x00500000);
    set_word(12, actor::kY, 0x00500000);
    GuestWriter(*core).put8(0x02010000, 4);
    int32_t bytes = 0;
    uint32_t yield = 0;
    ASSERT_EQ(actor_form(0x80861B8, 12, 0x02010000, bytes, yield), kDone);
    EXPECT_EQ(word(12, actor::kVelocityX), 0x00050000u);
    EXPECT_EQ(word(12, actor::kVelocityY), uint32_t(-0x00078000));
    // A zero frame count gives no velocity.
    GuestWriter(*core).put8(0x02010000, 0);
    ASSERT_EQ(actor_form(0x80861B8, 12, 0x02010000, bytes, yield), kDone);
    EXPECT_EQ(word(12, actor::kVelocityX), 0u);
}

// Repeated calls on the same planted bytes raise the count on the first and third call, and the
// fourth leaves it at 2. With 0x020046D0 at zero the count doesn't start at all.
TEST_F(Scene8084, StartPointMatchesCountToTwo) {
    GuestWriter(*core).put8(0x020046D0, 1).put8(0x020046CD, 3).put8(0x020046CE, 3);
    const uint8_t expected[] = {1, 1, 2, 2};
    for (uint8_t e : expected) {
        int32_t bytes = 0;
        uint32_t yield = 0;
        ASSERT_EQ(actor_form(0x8087A58, 12, 0, bytes, yield), kDone);
        EXPECT_EQ(core->read8(0x020046D1), e);
    }
    core->write8(0x020046D1, 0);
    core->write8(0x020046D0, 0);
    int32_t bytes = 0;
    uint32_t yield = 0;
    ASSERT_EQ(actor_form(0x8087A58, 12, 0, bytes, yield), kDone);
    EXPECT_EQ(core->read8(0x020046D1), 0);
}

TEST_F(Scene8084, ReflectionBoxAndScriptTableBounds) {
    constexpr uint32_t kMirror = 14;
    GuestWriter w(*core);
    // 24 words so the one just past the 23 searched is a known script too.
    for (uint32_t i = 0; i < 24; ++i) w.put32(0x02002D60 + 4 * i, 0x08810000 + i);
    // Two parallel tables hold the replacement scripts: 0x02002E04 is used while the player is
    // outside the box and 0x020017FC while inside. The different high halves, 0x0882 and 0x0883,
    // show which table a result came from.
    for (uint32_t i = 0; i < 23; ++i) w.put32(0x02002E04 + 4 * i, 0x08820000 + i).put32(0x020017FC + 4 * i, 0x08830000 + i);
    // The reflected actor isn't fixed: the routine finds its index in byte variable 35.
    write_byte_variable(*core, 35, kMirror);
    write_halfword_variable(*core, 52, 100);
    // Planted as the mirror's script before each case, so a row that expects it back proves that
    // the routine wrote no script.
    constexpr uint32_t kUntouched = 0x08800001;
    // The mirror image of a y px about the line 8 px above halfword variable 52.
    constexpr auto mirrored = [](int32_t y) { return (100u << 17) - 2 * whole_position(y) - 0x100000; };
    const uint32_t kMirrored = mirrored(90);
    const struct {
        // The box spans x 65 to 143 and reaches down to y 128, edges included. The player's script
        // is looked up to give the index. Indexes 8 to 11 also set flag 345, but not outside the
        // box. The hidden flag counts inside the box alone, where it parks the mirror at y 160 and
        // leaves its script as it was.
        int32_t x, y;
        uint32_t index;
        bool hidden;
        uint32_t script;
        uint32_t y_after;
        bool marked;
    } cases[] = {
        {64, 90, 0, false, 0x08820000, kMirrored, false},     // left of the box
        {65, 90, 0, false, 0x08830000, kMirrored, false},     // its left edge
        {143, 128, 22, false, 0x08830016, mirrored(128), false},  // the right and lower edges
        {144, 90, 22, false, 0x08820016, kMirrored, false},   // right of it
        {100, 129, 8, false, 0x08820008, mirrored(129), false},  // below it
        {100, 90, 7, false, 0x08830007, kMirrored, false},
        {100, 90, 8, false, 0x08830008, kMirrored, true},
        {100, 90, 11, false, 0x0883000B, kMirrored, true},
        {100, 90, 12, false, 0x0883000C, kMirrored, false},
        {100, 90, 23, false, 0x088FC9F9, kMirrored, false},   // past the table
        {100, 90, 5, true, kUntouched, 0xA00000, false},
        {144, 90, 5, true, 0x08820005, kMirrored, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " #" << c.index << (c.hidden ? " hidden" : ""));
        // Cleared for each row, since a marked row would otherwise leave the flag set for the next
        // one.
        write_flag(*core, 345, false);
        write_flag(*core, 346, c.hidden);
        set_word(kPlayer, actor::kX, whole_position(c.x));
        set_word(kPlayer, actor::kY, whole_position(c.y));
        set_word(kPlayer, actor::kScriptBase, 0x08810000 + c.index);
        set_word(kMirror, actor::kScriptBase, kUntouched);
        int32_t bytes = 0;
        uint32_t yield = 0;
        ASSERT_EQ(actor_form(0x8085978, 12, 0, bytes, yield), kDone);
        EXPECT_EQ(script_of(kMirror), c.script);
        EXPECT_EQ(word(kMirror, actor::kY), c.y_after);
        EXPECT_EQ(read_flag(*core, 345), c.marked);
    }
}

// --- Script routines.

TEST_F(Scene8084, ActorThirteenSnapsToItsTwoBands) {
    // The allowed bands are y 72 to 88 and 224 to 240. Inside a band y is kept; outside it goes to
    // a band edge. Between the bands the split is at 128, so 127 goes back to 88 and 128 goes on
    // to 224.
    const struct {
        int32_t before, after;
    } cases[] = {{-5, 72}, {71, 72}, {72, 72}, {87, 87}, {88, 88}, {127, 88},
                 {128, 224}, {223, 224}, {224, 224}, {240, 240}, {241, 240}, {300, 240}};
    for (const auto& c : cases) {
        set_word(13, actor::kY, whole_position(c.before));
        ASSERT_EQ(script(0x8087B04), kDone);
        EXPECT_EQ(word(13, actor::kY), whole_position(c.after)) << c.before;
    }
}

TEST_F(Scene8084, TimeRecordRanksAndShiftsTheBestTimes) {
    const struct {
        // Wider than the stored best times, which are halfwords, so that a time too large to store
        // can be passed in.
        uint32_t time;
        // A best time of 0 is an empty place, not an unbeatable one: 1000 against three zeros
        // ranks first. Rank 0 means the time didn't make the list. An insertion shifts the slower
        // times down and drops the third.
        uint16_t best[3];
        uint8_t rank;
        uint16_t after[3];
    } cases[] = {
        {1000, {0, 0, 0}, 1, {1000, 0, 0}},
        {1000, {900, 0, 0}, 2, {900, 1000, 0}},
        {1000, {900, 1000, 1100}, 2, {900, 1000, 1000}},  // a tie goes in front
        {1000, {500, 600, 700}, 0, {500, 600, 700}},
        {1000, {2000, 3000, 4000}, 1, {1000, 2000, 3000}},
        {65535, {0, 0, 0}, 1, {65535, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        write_pointer_register(*core, 0, c.time);
        // The three best times are halfword variables 63 to 65, fastest first.
        for (uint32_t i = 0; i < 3; ++i) write_halfword_variable(*core, 63 + i, c.best[i]);
        ASSERT_EQ(script(0x8086CD0), kDone);
        EXPECT_EQ(read_byte_variable(*core, 0), c.rank);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(read_halfword_variable(*core, 63 + i), c.after[i]);
    }
    // 3725 frames: 1 min, 2 s, 5 frames = 8 hundredths.
    write_pointer_register(*core, 0, 3725);
    ASSERT_EQ(script(0x8086CD0), kDone);
    EXPECT_EQ(read_byte_variable(*core, 1), 1);
    EXPECT_EQ(read_byte_variable(*core, 2), 2);
    EXPECT_EQ(read_byte_variable(*core, 3), 8);
    // 65,536 frames or more record nothing at all.
    for (uint32_t v = 0; v < 4; ++v) write_byte_variable(*core, v, 77);
    write_pointer_register(*core, 0, 65536);
    // Taken after the inputs are written, so any difference found later comes from the routine
    // itself. That also covers the rank and time variables, which hold 77 here.
    const auto before = snapshot();
    ASSERT_EQ(script(0x8086CD0), kDone);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Scene8084, RewardRollSetsPrizeAndTarget) {
    // The zero random state draws 0: the best prize with flag 184.
    core->write32(kCatchCount, 9);
    ASSERT_EQ(script(0x8086BE0), kDone);
    EXPECT_EQ(core->read32(kCatchCount), 0u);
    EXPECT_EQ(core->read32(kCatchTarget), 80u);
    EXPECT_EQ(read_byte_variable(*core, 447), 0);
    // Without flag 184 there is no prize and the target is 80. With it, the same draw of 0 wins
    // prize 1.
    write_flag(*core, 184, true);
    ASSERT_EQ(script(0x8086BE0), kDone);
    EXPECT_EQ(core->read32(kCatchTarget), 60u);
    EXPECT_EQ(read_byte_variable(*core, 447), 1);
    EXPECT_EQ(read_halfword_variable(*core, 6), 10);
}

TEST_F(Scene8084, RewardRollThresholds) {
    write_flag(*core, 184, true);
    const struct {
        uint16_t money_level;  // halfword variable 11
        // The draw's upper limit is 1000 up to a level of 49 and drops to 500 from 50 on. A draw
        // below 500 can't reach prizes 4 to 6, so a high level rules them out.
        uint32_t range, draw;
        uint8_t prize;
        uint32_t target;
        uint16_t var6;
    } cases[] = {
        {0, 1000, 249, 1, 60, 10},  {0, 1000, 250, 2, 40, 20},  {0, 1000, 399, 2, 40, 20},
        {0, 1000, 400, 3, 20, 30},  {0, 1000, 499, 3, 20, 30},  {0, 1000, 500, 4, 60, 77},
        {0, 1000, 699, 4, 60, 77},  {0, 1000, 700, 5, 40, 77},  {0, 1000, 899, 5, 40, 77},
        {0, 1000, 900, 6, 20, 77},  {49, 1000, 999, 6, 20, 77}, {50, 500, 499, 3, 20, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.money_level << " " << c.draw);
        write_halfword_variable(*core, 11, c.money_level);
        // Prizes 1 to 3 overwrite this variable with 10, 20 or 30. Prizes 4 to 6 leave it alone,
        // which shows as the 77 surviving.
        write_halfword_variable(*core, 6, 77);
        // Sets the random state so that the routine's next draw from 0 up to the range gives
        // exactly this value. It is asserted because the row would mean nothing if no such state
        // were found.
        ASSERT_TRUE(test::seed_next_draw(*core, 0, c.range, c.draw));
        ASSERT_EQ(script(0x8086BE0), kDone);
        EXPECT_EQ(read_byte_variable(*core, 447), c.prize);
        EXPECT_EQ(core->read32(kCatchTarget), c.target);
        EXPECT_EQ(read_halfword_variable(*core, 6), c.var6);
    }
}

TEST_F(Scene8084, HidingPlacementMarksOnlyLowValues) {
    const struct {
        uint8_t value;
        bool marked;
    } cases[] = {{3, true}, {4, false}};
    for (const auto& c : cases) {
        // The slot has to be emptied for each case: a value left there by the previous one would
        // make the routine drop the new value.
        core->write8(0x020046C4, 0);
        write_flag(*core, 684, false);
        write_byte_variable(*core, 97, c.value);
        // The 9s also draw slot 0 and are dropped because it is taken, so the result depends on
        // variable 97 alone.
        write_byte_variable(*core, 98, 9);
        write_byte_variable(*core, 99, 9);
        ASSERT_EQ(script(0x8085414), kDone);
        EXPECT_EQ(core->read8(0x020046C4), c.value);
        EXPECT_EQ(read_flag(*core, 684), c.marked) << int(c.value);
    }
}

TEST_F(Scene8084, HidingPlacementDropsValuesOnOccupiedSlots) {
    // Every draw of the zero random state picks slot 0.
    write_byte_variable(*core, 97, 3);
    write_byte_variable(*core, 98, 5);
    write_byte_variable(*core, 99, 6);
    ASSERT_EQ(script(0x8085414), kDone);
    EXPECT_EQ(core->read8(0x020046C4), 3);
    // A value whose slot is taken is dropped, not moved on to another slot: 5 and 6 appear
    // nowhere.
    for (uint32_t s = 1; s < 6; ++s) EXPECT_EQ(core->read8(0x020046C4 + s), 0);
    EXPECT_TRUE(read_flag(*core, 684));
    // The other entry first puts 7 in slot [96] and never sets the flag.
    write_flag(*core, 684, false);
    // Slot 0 is emptied so that the 7 can go in. It then blocks the 3, 5 and 6 still waiting in
    // variables 97 to 99.
    core->write8(0x020046C4, 0);
    write_byte_variable(*core, 96, 0);
    ASSERT_EQ(script(0x8085460), kDone);
    EXPECT_EQ(core->read8(0x020046C4), 7);
    EXPECT_FALSE(read_flag(*core, 684));
}

TEST_F(Scene8084, SlotActorsShowTheirValues) {
    GuestWriter w(*core);
    // Six x, y pairs of halfwords, 4 bytes apart, give the places of actors 26 to 31.
    for (uint32_t i = 0; i < 6; ++i) w.put16(0x020017E0 + 4 * i, uint16_t(10 * i)).put16(0x020017E2 + 4 * i, 20);
    // Scripts indexed by the value in a slot, with entry 0 for an empty slot. Slot 2 holds 5, so
    // actor 28 gets entry 5.
    for (uint32_t v = 0; v < 8; ++v) w.put32(0x020017A0 + 4 * v, 0x08800000 + v);
    w.put8(0x020046C4 + 2, 5);
    ASSERT_EQ(script(0x80854B0), kDone);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(script_of(26 + i), i == 2 ? 0x08800005u : 0x08800000u);
        EXPECT_EQ(word(26 + i, actor::kX), whole_position(int32_t(10 * i)));
        // The low two flag bits tell an empty slot (1) from one that holds something (0).
        EXPECT_EQ(flags_of(26 + i) & 3, i == 2 ? 0 : 1);
    }
}

// The length tells the script whether to branch: 0 while the game runs, 1 once it has ended, which
// steps over the next script byte. The text form has no length to return, so it answers with the
// status alone.
TEST_F(Scene8084, GameEndSkipsOneByteAndTheTextFormDiscardsIt) {
    int32_t bytes = -1;
    ASSERT_EQ(script(0x8086974, 0, bytes), kDone);
    EXPECT_EQ(bytes, 0);
    set_word(19, actor::kY, whole_position(157));  // lane 1's object passed the bottom
    ASSERT_EQ(script(0x8086974, 0, bytes), kDone);
    EXPECT_EQ(bytes, 1);
    EXPECT_EQ(core->read8(kGameResult), 1);
    EXPECT_EQ(core->read8(kPendingEvent) & 4, 4);
    EXPECT_EQ(run_scene_8084_text_routine(*core, 0x8086975), kDone);
}

TEST_F(Scene8084, PartyOffsetsAndDistances) {
    // The four bytes are an actor index, then signed offsets for x, height and y. 0xFE is -2,
    // which takes x from 50 to 48.
    GuestWriter(*core).put_bytes(0x02010000, {12, 0xFE, 3, 0x10});
    set_word(12, actor::kX, whole_position(50));
    int32_t bytes = 0;
    ASSERT_EQ(script(0x8087048, 0x02010000, bytes), kDone);
    EXPECT_EQ(bytes, 4);
    EXPECT_EQ(word(12, actor::kX), whole_position(48));
    EXPECT_EQ(word(12, actor::kHeight), 3u << 16);
    EXPECT_EQ(word(12, actor::kY), 16u << 16);

    // 0x200000 is 32 px, and the variable comes out as 0x40, twice that. A position below its line
    // gives 0 and not a negative distance.
    set_word(kPlayer, actor::kY, 0x00488000);   // 0x200000 above the line
    set_word(kPartner, actor::kY, 0x00908000);  // below its line
    ASSERT_EQ(script(0x808641C), kDone);
    EXPECT_EQ(read_halfword_variable(*core, 42), 0x40);
    EXPECT_EQ(read_halfword_variable(*core, 43), 0);
}

// --- The lane game.

TEST_F(Scene8084, AShotCloseBelowTheObjectCatchesIt) {
    const struct {
        // The catch limit is 12 px (0xC0000), and exactly 12 px is already too far. There is no
        // limit the other way: a shot 16 px above the object still catches it.
        int32_t shot_below;  // 16.16 distance of the shot below the object
        bool caught;
    } cases[] = {{0xBFFFF, true}, {0xC0000, false}, {-0x100000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot_below);
        // Lane 1 is put back to a falling object and a rising shot, since a catch in the previous
        // row changes both states.
        core->write8(kObjectState + 1, 0);
        core->write8(kShotState + 1, 1);
        core->write32(kCatchCount, 4);
        set_word(19, actor::kY, 0x00800000);
        set_word(22, actor::kY, uint32_t(0x00800000 + c.shot_below));
        set_word(19, actor::kVelocityY, 0x10000);
        ASSERT_TRUE(step_lane(*core, 1));
        EXPECT_EQ(core->read8(kObjectState + 1), c.caught ? 1 : 0);
        EXPECT_EQ(core->read8(kShotState + 1), c.caught ? 2 : 1);
        EXPECT_EQ(core->read32(kCatchCount), c.caught ? 5u : 4u);
        EXPECT_EQ(word(19, actor::kVelocityY), c.caught ? 0u : 0x10000u);
        if (c.caught) {
            // A catch gives the shot the same script as running out of height does.
            EXPECT_EQ(script_of(22), 0x088EFF5Cu);
        }
    }
}

// Respawning waits for two things: the caught state, and the object's actor having gone inactive.
// Until then the step leaves the lane alone.
TEST_F(Scene8084, ACaughtObjectRespawnsOnceHidden) {
    core->write8(kObjectState + 2, 1);
    // With the target at 10 and no catches yet, the first respawn brings the ordinary object;
    // raising the count to 10 further down brings the special one.
    core->write32(kCatchTarget, 10);
    ASSERT_TRUE(step_lane(*core, 2));
    EXPECT_EQ(core->read8(kObjectState + 2), 1);  // still shown
    core->write8(rec(20) + actor::kActive, 0);
    ASSERT_TRUE(step_lane(*core, 2));
    EXPECT_EQ(core->read8(kObjectState + 2), 0);
    EXPECT_EQ(word(20, actor::kX), whole_position(224));
    EXPECT_EQ(word(20, actor::kY), whole_position(64));
    EXPECT_EQ(script_of(20), 0x088EFE3Eu);
    EXPECT_EQ(flags_of(20) & 3, 1);
    // Once the target is reached the special object comes.
    core->write8(kObjectState + 2, 1);
    core->write8(rec(20) + actor::kActive, 0);
    core->write32(kCatchCount, 10);
    ASSERT_TRUE(step_lane(*core, 2));
    EXPECT_EQ(script_of(20), 0x088EFECEu);
}

TEST_F(Scene8084, ShotsCycleThroughTheirStates) {
    core->write8(kShotState + 0, 1);
    // One unit short of 48 px (0x00300000), the height at which a rising shot is spent.
    set_word(21, actor::kY, 0x002FFFFF);
    set_word(18, actor::kY, 0x00100000);  // the object far above: no catch
    core->write8(kObjectState + 0, 1);    // and not falling
    ASSERT_TRUE(run_lane_game_frame(*core));
    EXPECT_EQ(core->read8(kShotState), 2);
    EXPECT_EQ(script_of(21), 0x088EFF5Cu);
    ASSERT_TRUE(run_lane_game_frame(*core));
    EXPECT_EQ(core->read8(kShotState), 2);  // still shown
    // Ends the spent state: the next frame puts the shot back at x 64, y 176 and moves it to state
    // 3.
    core->write8(rec(21) + actor::kActive, 0);
    ASSERT_TRUE(run_lane_game_frame(*core));
    EXPECT_EQ(core->read8(kShotState), 3);
    EXPECT_EQ(word(21, actor::kX), whole_position(64));
    EXPECT_EQ(word(21, actor::kY), whole_position(176));
    ASSERT_TRUE(run_lane_game_frame(*core));
    EXPECT_EQ(core->read8(kShotState), 3);
    // State 3 lasts while the shot still has the script it was put back with. Any other script
    // base shows that it has moved on, and the lane becomes ready.
    core->write32(rec(21) + actor::kScriptBase, 0x08801234);
    ASSERT_TRUE(run_lane_game_frame(*core));
    EXPECT_EQ(core->read8(kShotState), 0);
}

TEST_F(Scene8084, WinningStopsEveryLaneAndAnswersTheMenu) {
    // Undoes the fixture's setting; with no spot left to clear, the next frame counts as a win.
    core->write8(kSpotCount1, 0);
    // Flag 711 makes the end of the game answer an open menu as well, with value 2 for a win and 3
    // for a loss.
    write_flag(*core, 711, true);
    // Both velocities start above zero so that the checks below can tell that the win stopped
    // these actors.
    set_word(kPlayer, actor::kVelocityX, 0x10000);
    set_word(20, actor::kVelocityHeight, 0x10000);
    ASSERT_TRUE(run_lane_game_frame(*core));
    EXPECT_EQ(core->read8(kGameResult), 2);
    for (uint32_t lane = 0; lane < 3; ++lane) {
        EXPECT_EQ(core->read8(kObjectState + lane), 2);
        EXPECT_EQ(script_of(18 + lane), 0x088EFF04u);
    }
    EXPECT_EQ(word(20, actor::kVelocityHeight), 0u);
    EXPECT_EQ(word(kPlayer, actor::kVelocityX), 0u);
    EXPECT_EQ(core->read8(kPendingEvent) & 4, 4);
    EXPECT_EQ(core->read8(kMenuFlags) & kMenuPreselected, kMenuPreselected);
    EXPECT_EQ(core->read32(kCancelValue), 2u);
}

TEST_F(Scene8084, LosingWritesTheEventOnlyThroughTheMenu) {
    // Just past 156 px, where an object counts as having reached the bottom.
    set_word(18, actor::kY, 0x009C0001);
    EXPECT_EQ(check_lane_game_end(*core), 1u);
    EXPECT_EQ(core->read8(kGameResult), 1);
    EXPECT_EQ(core->read32(kCancelValue), 0u);
    write_flag(*core, 711, true);
    // Asking again gives the same answer, because the object is still past the line; the flag's
    // one effect is the menu value.
    EXPECT_EQ(check_lane_game_end(*core), 1u);
    EXPECT_EQ(core->read32(kCancelValue), 3u);
    // At exactly 156 px the object is still in play.
    set_word(18, actor::kY, 0x009C0000);
    EXPECT_EQ(check_lane_game_end(*core), 0u);
    // The result is worked out afresh on each check, so the earlier loss is cleared to 0 and not
    // kept.
    EXPECT_EQ(core->read8(kGameResult), 0);
}

TEST_F(Scene8084, ScrollFollowsActorTenWithinItsRange) {
    const struct {
        // The scroll is 240 px less the actor's y, held between 0 and 48 px. At y 224 it is 16 px
        // (0x100000); at 160 the difference of 80 is cut to 48 (0x300000); at 256 it would be
        // negative and becomes 0.
        uint32_t y, scroll;
    } cases[] = {{0x00F00000, 0}, {0x01000000, 0}, {0x00E00000, 0x100000}, {0x00A00000, 0x300000}};
    for (const auto& c : cases) {
        set_word(10, actor::kY, c.y);
        EXPECT_EQ(run_scene_8084_text_routine(*core, 0x8086550), kDone);
        EXPECT_EQ(core->read32(0x03002E80), c.scroll) << std::hex << c.y;
    }
}

TEST_F(Scene8084, SpotStageEndsOfWalkingAndWorking) {
    // A walking stage ends when byte variables 0 and 2 both read 2, one for each of the two
    // walkers.
    write_byte_variable(*core, 0, 2);
    write_byte_variable(*core, 2, 2);
    const struct {
        // Arriving adds 4 to the stage, so 4 becomes 8 and the count stays as it was. Finishing
        // the work returns to stage 0 and takes 1 off the count of spot stage - 4.
        uint8_t stage, spot, count;
        uint8_t stage_after, count_after;
        int32_t cleared_x;  // actor 15's x once the spot is cleared, else -1
    } cases[] = {
        {4, 4, 1, 8, 1, -1},   // the last walking stage arrives
        {5, 1, 1, 0, 0, 32},   // the first working stage
        {8, 4, 1, 0, 0, 248},  // the last one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.stage));
        for (uint32_t i = 0; i < 4; ++i) core->write8(kSpotCount1 + i, i + 1 == c.spot ? c.count : 0);
        core->write8(kSpotStage, c.stage);
        // Actor 15 is made inactive first, so that finding it active afterwards means this step
        // spawned it.
        core->write8(rec(15) + actor::kActive, 0);
        // Any script other than the working one lets a working stage finish at once.
        set_word(13, actor::kScriptBase, 0);
        ASSERT_TRUE(step_spot_stage(*core));
        EXPECT_EQ(core->read8(kSpotStage), c.stage_after);
        EXPECT_EQ(core->read8(kSpotCount1 + c.spot - 1), c.count_after);
        EXPECT_EQ(active_of(15), c.cleared_x < 0 ? 0 : 1);
        if (c.cleared_x >= 0) {
            EXPECT_EQ(word(15, actor::kX), whole_position(c.cleared_x));
        }
    }
}

TEST_F(Scene8084, ARisingShotIsSpentAbove48Px) {
    const struct {
        // The comparison is strict: a shot at exactly 48 px is still rising.
        uint32_t y;
        uint8_t state;
    } cases[] = {{0x002FFFFF, 2}, {0x00300000, 1}};
    for (const auto& c : cases) {
        core->write8(kShotState, 1);
        core->write8(kObjectState, 1);  // nothing falling to catch
        set_word(21, actor::kY, c.y);
        ASSERT_TRUE(run_lane_game_frame(*core));
        EXPECT_EQ(core->read8(kShotState), c.state) << std::hex << c.y;
    }
}

TEST_F(Scene8084, SpotStageArrivesWorksAndClears) {
    // Both walks have arrived (the walk's variables read 2).
    write_byte_variable(*core, 0, 2);
    write_byte_variable(*core, 2, 2);
    // Follows spot 2 through its whole course: stage 2 walks, 6 works and 0 is idle. Its count
    // starts at 2, so the work has to be done twice.
    core->write8(kSpotStage, 2);
    core->write8(kSpotCount1 + 1, 2);
    // The arrival should copy this word into the background area, where it is checked below.
    core->write32(0x02001854 + 16, 0x08805555);
    ASSERT_EQ(run_scene_8084_text_routine(*core, 0x8086584), kDone);
    EXPECT_EQ(core->read8(kSpotStage), 6);
    EXPECT_EQ(script_of(kPlayer), 0x088A4C53u);
    EXPECT_EQ(script_of(kPartner), 0x088EFDC7u);
    EXPECT_EQ(parent_of(kPlayer + 1), kPlayer);
    EXPECT_EQ(core->read32(kBackgroundArea + 80 * 4 + 20), 0x08805555u);
    // Working: waits while actor 13 still works, then counts the spot down.
    set_word(13, actor::kScriptBase, 0x088EFDC7);
    ASSERT_TRUE(step_spot_stage(*core));
    EXPECT_EQ(core->read8(kSpotStage), 6);
    set_word(13, actor::kScriptBase, 0);
    ASSERT_TRUE(step_spot_stage(*core));
    EXPECT_EQ(core->read8(kSpotStage), 0);
    EXPECT_EQ(core->read8(kSpotCount1 + 1), 1);
    // Actor 15 already becomes active on this first countdown, with one count still left. That is
    // why its active byte is cleared again before the second.
    EXPECT_EQ(active_of(15), 1);
    // The last count spawns the cleared-spot actor.
    core->write8(kSpotStage, 6);
    // The stage is set back to working by hand, which skips a second walk. Actor 13 still has
    // script base 0, so the step finishes at once.
    core->write8(rec(15) + actor::kActive, 0);
    ASSERT_TRUE(step_spot_stage(*core));
    EXPECT_EQ(core->read8(kSpotCount1 + 1), 0);
    EXPECT_EQ(script_of(15), 0x088EFFCAu);
    EXPECT_EQ(word(15, actor::kX), whole_position(104));
}

}  // namespace
}  // namespace pn
