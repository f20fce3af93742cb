/*
 * Checks the actor engine against a simulated machine: tests write actor records, scripts, sprite
 * frames and tables into guest memory, call one engine function or run a whole frame, then read
 * memory back. The base fixture builds a fresh core, script runner and actor table before each
 * test, and its helpers turn actor and OAM indices into addresses. A second fixture swaps in a
 * core with a small ROM that holds the sine and size tables the affine tests use. All state lives
 * in the core, so replacing it discards what was written before, and any custom setup has to come
 * first in a test.
 */
#include "engine/actors.h"
#include "engine/scene_loading.h"

#include <gtest/gtest.h>

#include "engine/actor_script.h"
#include "engine/runners.h"
#include "machine/frame.h"
#include "services/display_shadows.h"
#include "support/actor_fixture.h"
#include "support/guest_builder.h"
#include "support/script_writer.h"

namespace pn {
namespace {

using test::GuestWriter;
using test::ScriptWriter;

// The test script starts 0x100 bytes further on, so loading one leaves the two bytes of the idle
// script intact and both kinds of actor can share a frame.
constexpr uint32_t kIdleScript = 0x02000000;  // waits 255 frames
constexpr uint32_t kScript = 0x02000100;
constexpr uint32_t kFrameA = 0x02001000;

// Holds one machine per test. Helpers take actor indices, while most engine calls that act on a
// single record take the address that rec() returns.
class ActorTest : public ::testing::Test {
protected:
    void SetUp() override { prepare(test::make_core(), 16); }

    // The order matters: the runner is a member of the core, so the new core must be in place
    // before runner() is used, and the idle script must be written again because it lived in the
    // old core's memory. count must be at least 1, since count - 1 is narrowed to a byte and 0
    // would become 255.
    void prepare(std::unique_ptr<MachineCore> fresh, uint8_t count) {
        core = std::move(fresh);
        init_script_runner(runner(), *core, nullptr, 0);
        test::install_actor_table(*core, count, 0, uint8_t(count - 1));
        // Opcode 0xC7 with operand 255. Tests here run a few frames at most, so an idle actor
        // never gets past these two bytes.
        GuestWriter(*core).put_bytes(kIdleScript, {0xC7, 0xFF});
    }

    ScriptRunner& runner() { return core->actor_runner; }
    uint32_t rec(uint32_t i) { return actor_address(*core, i); }
    // Runs one frame with a budget of 4096 script steps. The result is false when the runner holds
    // an error, including one left by an earlier frame.
    bool frame() { return run_actors(*core, runner(), 4096); }

    // Spawns actor i at whole pixels with a script, active and plain.
    void spawn(uint32_t i, int32_t x, int32_t y, uint32_t script = kIdleScript, uint8_t placement = 0) {
        // A failed ASSERT in a helper returns from the helper only; the calling test goes on with
        // an actor that was not spawned.
        ASSERT_TRUE(spawn_actor(*core, i, 1, placement, x, 0, y, script));
    }

    void load(const ScriptWriter& s) {
        GuestWriter g(*core);
        s.write_to(g);
    }

    void expect_error(uint32_t error, uint32_t opcode, uint32_t address) {
        EXPECT_EQ(runner().error, error);
        EXPECT_EQ(runner().opcode, opcode);
        EXPECT_EQ(runner().address, address);
    }

    // Reads one of the four halfwords of an 8-byte entry: oam(1, 3) is at kOamBuffer + 14. Halves
    // 0 to 2 are the object's attributes; half 3 is no attribute but one parameter of an affine
    // matrix, spread over four entries.
    uint16_t oam(uint32_t entry, uint32_t half) { return core->read16(kOamBuffer + 8 * entry + 2 * half); }

    // prepare() replaces this object, so references into the old core must not be used after it.
    std::unique_ptr<MachineCore> core;
};

// --- records, spawning and motion

TEST_F(ActorTest, SpawnStartsAPlacedActorAndTheMuteRequestMutesOnlyTheNextScript) {
    // Sets up what the spawn has to react to: actor 3 is the partner with its follow flag set, and
    // a mute request is pending. The spawn clears both.
    GuestWriter(*core).put8(kPartnerIndex, 3).put8(kPartnerFollowFlag, 1).put8(kScriptSoundBits, 0x80);
    core->write16(rec(3) + actor::kRotationStep, 77);
    ASSERT_TRUE(spawn_actor(*core, 3, 1, 0x71, 10, -2, 20, kScript));
    const uint32_t a = rec(3);
    EXPECT_EQ(core->read8(kPartnerFollowFlag), 0);
    // Positions are 16.16 fixed point and start in the middle of the pixel: 10 becomes 0x000A0000
    // + 0x8000, and -2 becomes 0xFFFE8000, which is -1.5.
    EXPECT_EQ(core->read32(a + actor::kX), 0x000A8000u);
    EXPECT_EQ(core->read32(a + actor::kHeight), 0xFFFE8000u);
    EXPECT_EQ(core->read32(a + actor::kY), 0x00148000u);
    EXPECT_EQ(core->read8(a + actor::kActive), 1);
    EXPECT_EQ(core->read8(a + actor::kPlacement), 0x71);
    EXPECT_EQ(core->read8(a + actor::kFlags), 0x28 | kFlagMuted);
    EXPECT_EQ(core->read8(kScriptSoundBits), 0);
    EXPECT_EQ(core->read32(a + actor::kScriptBase), kScript);
    EXPECT_EQ(core->read16(a + actor::kScriptOffset), 0);
    EXPECT_EQ(core->read16(a + actor::kScaleX), 256);
    EXPECT_EQ(core->read8(a + actor::kAffineSlot), kNoAffineSlot);
    // 240 is the first column right of the screen, so a new actor stays out of sight until its
    // screen position is computed.
    EXPECT_EQ(core->read16(a + actor::kScreenX), 240);
    EXPECT_EQ(core->read16(a + actor::kAnchorY), 8192);
    EXPECT_EQ(core->read16(a + actor::kRotationStep), 77);  // kept by the reset

    // The request was used up by the first spawn, so this actor gets the same flags without the
    // muted bit.
    ASSERT_TRUE(spawn_actor(*core, 4, 1, 0, 0, 0, 0, kScript));
    EXPECT_EQ(core->read8(rec(4) + actor::kFlags), 0x28);
}

// With 16 actors the valid indices are 0 to 15. A refused direction query answers 0, which none of
// the directions tested further down uses.
TEST_F(ActorTest, CheckedOperationsRefuseAnIndexPastTheCountOrAMissingTable) {
    EXPECT_FALSE(spawn_actor_checked(*core, 16, 1, 0, 0, 0, 0, kScript));
    EXPECT_FALSE(set_actor_mode_checked(*core, 200, 2, 3, 0));
    EXPECT_EQ(direction_between_checked(*core, 0, 16, false), 0u);
    EXPECT_TRUE(spawn_actor_checked(*core, 15, 1, 0, 0, 0, 0, kScript));
    core->write32(kActorTable, 0);
    EXPECT_FALSE(spawn_actor_checked(*core, 0, 1, 0, 0, 0, 0, kScript));
    // The refusals must come from a check made beforehand: reading through the null table or past
    // its end could have recorded a bad access instead.
    EXPECT_FALSE(core->bad_access);
}

// The velocity is set so that the test can tell the fields that are wiped from the two that
// survive.
TEST_F(ActorTest, ClearActorKeepsThePositionAndRotationStep) {
    spawn(2, 30, 40);
    core->write16(rec(2) + actor::kRotationStep, 5);
    core->write32(rec(2) + actor::kVelocityX, 9);
    clear_actor(*core, 2);
    EXPECT_EQ(core->read32(rec(2) + actor::kX), whole_position(30));
    EXPECT_EQ(core->read16(rec(2) + actor::kRotationStep), 5);
    EXPECT_EQ(core->read32(rec(2) + actor::kVelocityX), 0u);
    EXPECT_EQ(core->read8(rec(2) + actor::kActive), 0);
    EXPECT_EQ(core->read8(rec(2) + actor::kFlags), 0x20);
}

TEST_F(ActorTest, ResetActorsRebuildsTheDepthOrderAndSortList) {
    spawn(0, 0, 7);
    spawn(1, 0, 3);
    ASSERT_TRUE(set_actor_mode(*core, 1, 2, 0, 0));  // carried by actor 0
    // Damages one entry, so the check after the reset proves that the order is rebuilt as 0, 1, 2
    // and so on, not merely left alone.
    core->write8(test::kFixtureDepthOrder + 1, 9);
    // A carried actor sorts by its own y plus its carrier's, with the half pixel counted once: 3 +
    // 7 gives 0x000A8000.
    EXPECT_EQ(sprite_sort_key(*core, 1), int32_t((3u << 16) + whole_position(7)));
    reset_actors(*core);
    EXPECT_EQ(core->read8(test::kFixtureDepthOrder + 1), 1);
    EXPECT_EQ(core->read8(rec(1) + actor::kActive), 0);
    EXPECT_EQ(core->read32(rec(1) + actor::kY), whole_position(3));  // positions survive
    // Entry 1 of the sort list. Each entry has 8 bytes: a 32-bit key, then the priority at byte 4
    // and the actor index at byte 5.
    const uint32_t e = test::kFixtureSortList + 8;
    EXPECT_EQ(core->read32(e), whole_position(3));  // no longer carried
    EXPECT_EQ(core->read8(e + 4), 0);
    EXPECT_EQ(core->read8(e + 5), 1);
}

// Layer records are 44 bytes apart, so layer 2 starts at 88. The position is stored negated with a
// half pixel added, while the returned offsets leave out that half: ox is -(3 - 10) = 7 px and oy
// is -(-1 + 4) = -3 px, both in 16.16.
TEST_F(ActorTest, AimLayerCameraAnswersTheLayerOffsets) {
    const uint32_t layer2 = kLayerTransforms + 88;
    GuestWriter(*core).put32(layer2 + 16, 0x30000).put32(layer2 + 20, uint32_t(-0x10000));
    int32_t ox = 0;
    int32_t oy = 0;
    aim_layer_camera(*core, 2, 10, -4, ox, oy);
    EXPECT_EQ(core->read32(layer2), uint32_t(-10) << 16 | 0x8000);
    EXPECT_EQ(core->read32(layer2 + 4), 4u << 16 | 0x8000);
    EXPECT_EQ(ox, -(0x30000 - (10 << 16)));
    EXPECT_EQ(oy, -(-0x10000 + (4 << 16)));
}

// The step works on the record address alone, so the test fills in the fields by hand and spawns
// nothing.
TEST_F(ActorTest, MotionUsesLastFramesVelocityAndLimitsGrowingScales) {
    const uint32_t a = rec(0);
    GuestWriter(*core)
        .put32(a + actor::kX, 0)
        .put32(a + actor::kVelocityX, 0x10000)
        .put32(a + actor::kAccelerationX, 0x8000)
        .put16(a + actor::kScaleX, 500)
        .put16(a + actor::kScaleStepX, 20)
        .put16(a + actor::kScaleY, 10)
        .put16(a + actor::kScaleStepY, uint16_t(-20))
        .put16(a + actor::kAngle, 0xFFF0)
        .put16(a + actor::kRotationStep, 0x20);
    step_actor_motion(*core, a);
    // The position moves by the old velocity before the acceleration is added. The first step
    // therefore adds 0x10000, and the second adds 0x18000 to reach 0x28000. Swapping the two would
    // put the first result at 0x18000.
    EXPECT_EQ(core->read32(a + actor::kX), 0x10000u);
    EXPECT_EQ(core->read32(a + actor::kVelocityX), 0x18000u);
    // 500 + 20 is cut to 512. A shrinking scale has no lower limit: 10 - 20 gives -10, then -30,
    // so the field has to be read as signed.
    EXPECT_EQ(core->read16(a + actor::kScaleX), 512);
    EXPECT_EQ(int16_t(core->read16(a + actor::kScaleY)), -10);
    // Angles are 16 bits and wrap: 0xFFF0 + 0x20 gives 0x10.
    EXPECT_EQ(core->read16(a + actor::kAngle), 0x10);
    step_actor_motion(*core, a);
    EXPECT_EQ(core->read32(a + actor::kX), 0x28000u);
    EXPECT_EQ(core->read16(a + actor::kScaleX), 512);
    EXPECT_EQ(int16_t(core->read16(a + actor::kScaleY)), -30);
    // 511 is still below the limit.
    GuestWriter(*core).put16(a + actor::kScaleX, 501).put16(a + actor::kScaleStepX, 10);
    step_actor_motion(*core, a);
    EXPECT_EQ(core->read16(a + actor::kScaleX), 511);
}

TEST_F(ActorTest, ScreenPositionParksActorsOutsideTheVisibleRange) {
    // The two parking values differ from each other and from all tested coordinates, so a parked
    // axis can't be mistaken for a computed one.
    core->write16(kParkingX, 999);
    core->write16(kParkingY, 888);
    struct Case {
        int32_t x, y;
        int16_t screen_x, screen_y;
    };
    // The kept ranges are -64 to 447 in x and -64 to 191 in y, both ends included. Each axis is
    // parked on its own; the other keeps its computed value.
    const Case cases[] = {
        {448, 0, 999, 0}, {447, 0, 447, 0}, {-64, 0, -64, 0}, {-65, 0, 999, 0},
        {0, 191, 0, 191}, {0, 192, 0, 888}, {0, -64, 0, -64}, {0, -65, 0, 888},
    };
    for (const Case& c : cases) {
        spawn(0, c.x, c.y);
        update_screen_position(*core, rec(0));
        EXPECT_EQ(int16_t(core->read16(rec(0) + actor::kScreenX)), c.screen_x) << c.x << "," << c.y;
        EXPECT_EQ(int16_t(core->read16(rec(0) + actor::kScreenY)), c.screen_y) << c.x << "," << c.y;
    }
}

TEST_F(ActorTest, ScreenPositionFollowsLayersAndCarriers) {
    // Layer 1 displaced by 5 px plus 1 px of scroll in x, 3 px in y.
    const uint32_t layer1 = kLayerTransforms + 44;
    // Both the layer's position and its scroll count, so BG1 shifts followers by 5 + 1 = 6 px in x
    // and 3 px in y.
    GuestWriter(*core).put32(layer1, 0x50000).put32(layer1 + 16, 0x10000).put32(layer1 + 4, 0x30000);
    spawn(0, 10, 20, kIdleScript, 0x72);  // kind 1, follow x and y, BG1
    update_screen_position(*core, rec(0));
    EXPECT_EQ(core->read16(rec(0) + actor::kScreenX), 16);
    EXPECT_EQ(core->read16(rec(0) + actor::kScreenY), 23);

    spawn(1, 2, 4);
    ASSERT_TRUE(set_actor_mode(*core, 1, 2, 1, 0));  // carried by actor 0, follow x only, its layers
    update_screen_position(*core, rec(1));
    // The carrier's 10 and the actor's own 2 are joined by the layer's 6 px. In y the sum stops at
    // 24, because this actor doesn't follow the layer's 3 px there.
    EXPECT_EQ(core->read16(rec(1) + actor::kScreenX), 10 + 2 + 6);
    EXPECT_EQ(core->read16(rec(1) + actor::kScreenY), 20 + 4);

    // With BG1 and BG3 in the mask the lowest layer counts.
    GuestWriter(*core).put32(kLayerTransforms + 44 * 3, 0x400000);
    // Placement 0x7A names BG1 and BG3. BG3 is displaced by 64 px, so a result of 16 shows that
    // BG1 alone was used; BG3 would have given 74.
    spawn(2, 10, 20, kIdleScript, 0x7A);
    update_screen_position(*core, rec(2));
    EXPECT_EQ(core->read16(rec(2) + actor::kScreenX), 16);
}

TEST_F(ActorTest, DirectionsInFourAndEightWays) {
    struct Case {
        int32_t dx, dy;
        uint32_t four, eight;
    };
    // y grows downwards. The four-way codes are 1 up, 2 down, 3 left and 4 right, and an exact
    // diagonal resolves to up or down. The eight-way codes run clockwise from 1 for up, so right
    // is 3, down 5 and left 7.
    const Case cases[] = {
        {10, 0, 4, 3}, {0, 10, 2, 5}, {-10, 0, 3, 7}, {0, -10, 1, 1}, {10, 10, 2, 4}, {-10, -10, 1, 8},
    };
    for (const Case& c : cases) {
        spawn(0, 50, 50);
        spawn(1, 50 + c.dx, 50 + c.dy);
        EXPECT_EQ(direction_between(*core, 0, 1, false), c.four) << c.dx << "," << c.dy;
        EXPECT_EQ(direction_between(*core, 0, 1, true), c.eight) << c.dx << "," << c.dy;
    }
}

// The lookup takes a record address, compares it with the actors that hold a role, and answers 42
// for the player up to 45 for the fourth role. Any other address gives -1.
TEST_F(ActorTest, RoleVariablesBelongToRoleHolders) {
    GuestWriter(*core).put8(kPlayerIndex, 1).put8(kPartnerIndex, 2).put8(kThirdRoleIndex, 3).put8(kFourthRoleIndex, 4);
    EXPECT_EQ(role_variable_index(*core, rec(1)), 42);
    EXPECT_EQ(role_variable_index(*core, rec(4)), 45);
    EXPECT_EQ(role_variable_index(*core, rec(5)), -1);
    EXPECT_EQ(role_variable_index(*core, rec(5) + 1), -1);  // not the start of a record
}

TEST_F(ActorTest, MoveInDepthOrder) {
    prepare(test::make_core(), 4);
    const uint32_t order = test::kFixtureDepthOrder;
    auto depth = [&] {
        std::vector<int> v;
        for (uint32_t k = 0; k < 4; ++k) v.push_back(core->read8(order + k));
        return v;
    };
    // The last argument picks the side: 0 puts actor 3 directly before actor 1, while 1 in the
    // next call puts actor 0 directly after actor 2. Other values are refused.
    ASSERT_TRUE(move_in_depth_order(*core, 3, 1, 0));
    EXPECT_EQ(depth(), (std::vector<int>{0, 3, 1, 2}));
    // The sort list took the order as it stood before the move.
    EXPECT_EQ(core->read8(test::kFixtureSortList + 8 * 1 + 5), 1);
    ASSERT_TRUE(move_in_depth_order(*core, 0, 2, 1));
    EXPECT_EQ(depth(), (std::vector<int>{3, 1, 2, 0}));
    // The list again lags one move behind: it took 0, 3, 1, 2, the order left by the first move,
    // so its entry 1 names actor 3.
    EXPECT_EQ(core->read8(test::kFixtureSortList + 8 * 1 + 5), 3);

    EXPECT_FALSE(move_in_depth_order(*core, 1, 9, 0));  // b not in the list
    EXPECT_FALSE(move_in_depth_order(*core, 9, 1, 1));  // a not in the list
    EXPECT_FALSE(move_in_depth_order(*core, 1, 2, 2));
    // Moving an actor next to itself succeeds and changes nothing. The order checked next also
    // shows that the three refused calls left the list alone.
    EXPECT_TRUE(move_in_depth_order(*core, 2, 2, 1));
    EXPECT_EQ(depth(), (std::vector<int>{3, 1, 2, 0}));
    EXPECT_EQ(core->read8(order + 4), 0);  // never written past the list
}

TEST_F(ActorTest, DigitActorsAreRightAlignedInThreePlaces) {
    GuestWriter g(*core);
    // These addresses hold no scripts. They only tell the digits apart, which works because the
    // test never runs a frame.
    for (uint32_t d = 0; d < 10; ++d) g.put32(kDigitScripts + 4 * d, 0x02005000 + d);
    // Places are 8 px wide and the number fills three of them, so a single digit lands at 100 + 2
    // * 8 = 116. Leading places get no actor, which is why actor 5 stays inactive. The second
    // coordinate goes into the height, and y stays 0.
    ASSERT_TRUE(spawn_digit_actors(*core, 4, 7, 100, 30, false));
    EXPECT_EQ(core->read32(rec(4) + actor::kX), whole_position(116));
    EXPECT_EQ(core->read32(rec(4) + actor::kHeight), whole_position(30));
    EXPECT_EQ(core->read32(rec(4) + actor::kY), whole_position(0));
    EXPECT_EQ(core->read32(rec(4) + actor::kScriptBase), 0x02005007u);
    EXPECT_EQ(core->read8(rec(4) + actor::kPlacement), 0x71);
    EXPECT_EQ(core->read8(rec(4) + actor::kFlags), 0x24);
    EXPECT_EQ(core->read8(rec(5) + actor::kActive), 0);

    // 105 uses all three places. The inner 0 is a real digit, so it gets an actor, and the actors
    // follow the digits from left to right.
    ASSERT_TRUE(show_number_actors(*core, 8, 105, 100, 30));
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(core->read32(rec(8 + k) + actor::kX), whole_position(int32_t(100 + 8 * k)));
        EXPECT_EQ(core->read32(rec(8 + k) + actor::kScriptBase), 0x02005000u + (k == 0 ? 1 : k == 1 ? 0 : 5));
    }
    EXPECT_FALSE(spawn_digit_actors(*core, 15, 42, 0, 0, false));  // the second digit has no actor
}

TEST_F(ActorTest, WarningRingWrapsAtEight) {
    // The ninth code overwrites the first slot while the second still holds code 2. The index is
    // stored already wrapped, as 1 and not 9.
    for (uint16_t code = 1; code <= 9; ++code) log_warning_code(*core, code);
    EXPECT_EQ(core->read16(kWarningRing), 9);
    EXPECT_EQ(core->read16(kWarningRing + 2), 2);
    EXPECT_EQ(core->read32(kWarningIndex), 1u);
}

// --- the runner

TEST_F(ActorTest, RunnerFailsWhenAScriptNeverYields) {
    ScriptWriter s(kScript);
    // There is no wait here and control never gets past 0x91, so the step budget is what ends the
    // frame. The error names the opcode and address reached at that point.
    s.op(0x90).op(0x91);
    load(s);
    spawn(1, 0, 0, kScript);
    EXPECT_FALSE(frame());
    expect_error(kActorBudget, 0x91, kScript + 1);
    // A failed frame is not counted.
    EXPECT_EQ(core->read16(kActorFrameCount), 0);
    // A set error makes every later run fail at once.
    EXPECT_FALSE(frame());
}

TEST_F(ActorTest, BudgetIsPerActorAndFrame) {
    ScriptWriter s(kScript);
    for (int k = 0; k < 100; ++k) s.op(0x90);
    // The jump's operand 0 takes the script back to its start, so each later frame resumes after
    // the wait and runs the whole body again.
    s.op(0xC7).u8(1).op(0x83).u16(0);
    load(s);
    // All 16 actors run the same script. A budget shared between them would need 16 * 101 = 1616
    // steps in the first frame alone, so a limit of 103 passes only if it is counted afresh for
    // each actor.
    for (uint32_t i = 0; i < 16; ++i) spawn(i, 0, 0, kScript);
    // 101 steps in the first frame, then 103 (the wait, the jump, the body).
    for (int f = 0; f < 3; ++f) EXPECT_TRUE(run_actors(*core, runner(), 103));
    EXPECT_EQ(runner().error, 0u);
    EXPECT_EQ(core->read16(kActorFrameCount), 3);
}

TEST_F(ActorTest, PausedAndInactiveActorsRunNoScript) {
    ScriptWriter s(kScript);
    // The script holds no wait, so frame() returning true is what shows that neither actor ran it.
    s.op(0x91);
    load(s);
    spawn(0, 0, 0, kScript);
    set_actor_flags(*core, 0, kFlagPaused, kFlagPaused);
    core->write32(rec(0) + actor::kVelocityX, 0x10000);
    spawn(1, 0, 0, kScript);
    core->write8(rec(1) + actor::kActive, 0);
    core->write32(rec(1) + actor::kVelocityX, 0x10000);
    EXPECT_TRUE(frame());
    EXPECT_EQ(core->read32(rec(0) + actor::kX), whole_position(1));  // paused still moves
    EXPECT_EQ(core->read32(rec(1) + actor::kX), whole_position(0));
}

TEST_F(ActorTest, BadTablePointerEndsInABadAccess) {
    // None of these addresses lies in the machine's work RAM, where the table belongs.
    const uint32_t tables[] = {0x01000000, 0x00000010, 0x10000000};
    for (uint32_t t : tables) {
        // A new core is needed for each pointer, because the error from the round before would
        // make the next frame fail at once.
        prepare(test::make_core(), 3);
        core->write32(kActorTable, t);
        EXPECT_FALSE(frame());
        EXPECT_TRUE(core->bad_access);
        // The opcode is 0 because the failure happened outside any script step; the address is
        // that of the first faulting access.
        expect_error(kActorBadAccess, 0, core->first_bad_address);
    }
    // A broken sort list fails the sprite build the same way.
    prepare(test::make_core(), 3);
    spawn(0, 0, 0);
    core->write32(kSpriteSortList, 0x00000100);
    EXPECT_FALSE(frame());
    // 0x105 is the list address plus 5, the actor index byte of the first entry, so that byte is
    // the first access to fault.
    expect_error(kActorBadAccess, 0, 0x00000105);
}

// --- affine slots

TEST_F(ActorTest, EqualTransformsShareOneAffineSlot) {
    for (uint32_t i = 0; i < 3; ++i) {
        spawn(i, 0, 0);
        // Any value other than kNoAffineSlot marks the actor as affine. The number itself is no
        // reservation: the frame hands out slots again from 0, in place of 20 to 22.
        core->write8(rec(i) + actor::kAffineSlot, uint8_t(20 + i));
    }
    // Only the angle differs, which is enough for a second slot. Actors 0 and 2 still have equal
    // transforms and share slot 0.
    core->write16(rec(1) + actor::kAngle, 0x4000);
    core->write8(rec(3) + actor::kAffineSlot, 7);  // inactive: keeps its slot byte, gets none
    EXPECT_TRUE(frame());
    EXPECT_EQ(core->read8(rec(0) + actor::kAffineSlot), 0);
    EXPECT_EQ(core->read8(rec(1) + actor::kAffineSlot), 1);
    EXPECT_EQ(core->read8(rec(2) + actor::kAffineSlot), 0);
    EXPECT_EQ(core->read8(rec(3) + actor::kAffineSlot), 7);
    // In the use table 1 means taken and 255 free.
    EXPECT_EQ(core->read8(kAffineSlotUse + 0), 1);
    EXPECT_EQ(core->read8(kAffineSlotUse + 1), 1);
    EXPECT_EQ(core->read8(kAffineSlotUse + 2), 255);
}

TEST_F(ActorTest, ThirtyThreeDistinctTransformsFailTheFrame) {
    // The default table of 16 actors is too small for 33 different transforms, one more than there
    // are slots.
    prepare(test::make_core(), 40);
    for (uint32_t i = 0; i < 33; ++i) {
        spawn(i, 0, 0);
        core->write8(rec(i) + actor::kAffineSlot, 0);
        // The angles differ in their high byte, so no two actors can share a slot.
        core->write16(rec(i) + actor::kAngle, uint16_t(i << 8));
    }
    EXPECT_FALSE(frame());
    expect_error(kActorFailed, 0, kAffineSlotUse);
}

TEST_F(ActorTest, SlotRequestsDuringScriptsUseFreeSlots) {
    GuestWriter(*core).put8(rec(0) + actor::kAffineSlot, 0);
    // Starts with all slots free, so the marking pass takes just slot 0, the one actor 0 names,
    // and the first free slot is 1.
    for (uint32_t slot = 0; slot < kAffineSlots; ++slot) core->write8(kAffineSlotUse + slot, 255);
    mark_used_affine_slots(*core);
    EXPECT_EQ(find_free_affine_slot(*core), 1u);
    ensure_affine_slot(*core, rec(1));
    EXPECT_EQ(core->read8(rec(1) + actor::kAffineSlot), 1);
    for (uint32_t slot = 0; slot < kAffineSlots; ++slot) core->write8(kAffineSlotUse + slot, 1);
    ensure_affine_slot(*core, rec(2));
    EXPECT_EQ(core->read8(rec(2) + actor::kAffineSlot), kAffineSlots);  // affine, but no slot marked
    // The value stored for an actor without a slot is one past the last valid slot. Using it as an
    // index would write behind the table, so that byte must stay 0.
    EXPECT_EQ(core->read8(kAffineSlotUse + kAffineSlots), 0);
}

// --- depth sort

struct SortCase {
    const char* name;
    std::vector<std::array<int32_t, 3>> before;  // key, priority, index
    // Both ends are included in the range to sort.
    uint32_t first, last;
    std::vector<int> after;                      // indices in list order
};

TEST_F(ActorTest, DepthSortOrdersByPriorityThenLowerOnScreenThenIndex) {
    // Lower priority values come first, then larger keys, then smaller indices. In the third case
    // actor 2 (key 50) leads actor 1 (key 5) at priority 1, and actor 0 comes last at priority 2
    // despite its key of 10. Read as unsigned, the -5 in the signed case would wrongly come first.
    const SortCase cases[] = {
        {"equal entries keep index order", {{5, 1, 3}, {5, 1, 1}, {5, 1, 2}}, 0, 2, {1, 2, 3}},
        {"already sorted stays", {{9, 0, 0}, {5, 0, 1}, {5, 0, 2}, {1, 2, 3}}, 0, 3, {0, 1, 2, 3}},
        {"priority then key", {{10, 2, 0}, {5, 1, 1}, {50, 1, 2}}, 0, 2, {2, 1, 0}},
        {"signed keys", {{-5, 0, 0}, {3, 0, 1}}, 0, 1, {1, 0}},
        {"outside the range keeps its place", {{1, 0, 0}, {2, 0, 1}, {3, 0, 2}, {4, 0, 3}}, 1, 2, {0, 2, 1, 3}},
        {"first not below last does nothing", {{1, 0, 0}, {2, 0, 1}}, 1, 1, {0, 1}},
    };
    const uint32_t list = test::kFixtureSortList;
    for (const SortCase& c : cases) {
        for (size_t k = 0; k < c.before.size(); ++k) {
            core->write32(list + 8 * uint32_t(k), uint32_t(c.before[k][0]));
            core->write8(list + 8 * uint32_t(k) + 4, uint8_t(c.before[k][1]));
            core->write8(list + 8 * uint32_t(k) + 5, uint8_t(c.before[k][2]));
            // The sort has no use for the last two bytes of an entry, and they must still hold
            // this pattern afterwards.
            core->write16(list + 8 * uint32_t(k) + 6, 0xABCD);
        }
        sort_sprite_list(*core, list, c.first, c.last);
        for (size_t k = 0; k < c.after.size(); ++k) {
            EXPECT_EQ(core->read8(list + 8 * uint32_t(k) + 5), c.after[k]) << c.name << " at " << k;
            EXPECT_EQ(core->read16(list + 8 * uint32_t(k) + 6), 0xABCD) << c.name;
        }
    }
}

TEST_F(ActorTest, SpriteBuildSortsByFreshKeysAcrossFrames) {
    prepare(test::make_core(), 3);
    GuestWriter g(*core);
    test::put_sprite_frame(g, kFrameA, {{0, 0, 0}});
    for (uint32_t i = 0; i < 3; ++i) {
        // x equals the actor index, so the x field of an OAM entry tells which actor filled it. y
        // grows with the index, which makes the expected order the reverse of the table.
        spawn(i, int32_t(i), int32_t(10 * i));
        core->write32(rec(i) + actor::kFrame, kFrameA);
    }
    EXPECT_TRUE(frame());
    // The lowest actor on screen is drawn first.
    EXPECT_EQ(oam(0, 1) & 0x1FF, 2);
    EXPECT_EQ(oam(1, 1) & 0x1FF, 1);
    EXPECT_EQ(oam(2, 1) & 0x1FF, 0);
    // The list is still sorted from the last frame. Actor 0 moves to the front only if its key is
    // computed again from the new y.
    core->write32(rec(0) + actor::kY, whole_position(100));
    EXPECT_TRUE(frame());
    EXPECT_EQ(oam(0, 1) & 0x1FF, 0);
}

// --- the OAM buffer

TEST_F(ActorTest, PlainElementsBecomeObjAttributesAndTheRestIsOffScreen) {
    GuestWriter g(*core);
    test::put_sprite_frame(g, kFrameA, {{0x40F8, 0x81F0, 0x0D23}});
    spawn(0, 10, 20);
    core->write32(rec(0) + actor::kFrame, kFrameA);
    set_actor_flags(*core, 0, 0x13, 0x11);  // semi-transparent, mosaic
    // A plain sprite has no matrix, so the build must leave this halfword of the entry as it is.
    g.put16(kOamBuffer + 6, 0xBEEF);
    EXPECT_TRUE(frame());
    // y is 20 - 8 = 12 (0x0C), since 0xF8 is -8 in eight bits. The shape bits 0x4000 stay, and
    // mosaic (0x1000) and semi-transparency (0x0400) are added.
    EXPECT_EQ(oam(0, 0), 0x540C);
    // x is 10 - 16 = -6, which is 0x1FA in nine bits; the size bits 0x8000 stay.
    EXPECT_EQ(oam(0, 1), 0x81FA);
    // Tile 0x123 is kept, but the element's priority 3 is replaced by the actor's 2: 0x0D23
    // becomes 0x0923.
    EXPECT_EQ(oam(0, 2), 0x0923);
    EXPECT_EQ(oam(0, 3), 0xBEEF);
    for (uint32_t e = 1; e < kOamEntries; ++e) {
        // Unused entries are parked at y 160 and x 240, just outside the 240 x 160 screen.
        ASSERT_EQ(oam(e, 0), 160) << e;
        ASSERT_EQ(oam(e, 1), 240) << e;
        ASSERT_EQ(oam(e, 2), 0) << e;
    }
    core->write8(rec(0) + actor::kPaletteOverride, 0x5A);
    EXPECT_TRUE(frame());
    // The upper four bits of the override, 5, become the palette number; tile and priority don't
    // change.
    EXPECT_EQ(oam(0, 2), 0x5923);
}

TEST_F(ActorTest, FramesThatDrawNothing) {
    GuestWriter g(*core);
    g.put_bytes(kFrameA, {0x80, 0, 1, 0, 1, 0, 1, 0});
    ScriptWriter s(kScript);
    // The byte at 0x02002000 reads 1 once this has run, which shows that an actor without a frame
    // still gets its script.
    s.op(0x95).u32(0x02002000).op(0xC7).u8(1);
    load(s);
    spawn(0, 0, 0);
    core->write32(rec(0) + actor::kFrame, kFrameA);
    spawn(1, 0, 0, kScript);  // frame 0: still moves and runs
    core->write32(rec(1) + actor::kVelocityX, 0x10000);
    EXPECT_TRUE(frame());
    EXPECT_EQ(oam(0, 0), 160);
    EXPECT_EQ(core->read8(0x02002000), 1);
    EXPECT_EQ(core->read32(rec(1) + actor::kX), whole_position(1));
}

TEST_F(ActorTest, ElementsPastTheLastOamEntryAreDropped) {
    // Two actors with 100 elements each want 200 entries, but OAM has 128. The first actor fits
    // whole, 28 elements of the second follow, and the remaining 72 are dropped without failing
    // the frame.
    std::vector<test::SpriteElement> elements(100, test::SpriteElement{1, 2, 3});
    GuestWriter g(*core);
    test::put_sprite_frame(g, kFrameA, elements);
    for (uint32_t i = 0; i < 2; ++i) {
        spawn(i, 0, 0);
        core->write32(rec(i) + actor::kFrame, kFrameA);
    }
    EXPECT_TRUE(frame());
    EXPECT_NE(oam(127, 0), 160);
    // Neither actor is affine, so all slots must still be marked free after the overflow.
    for (uint32_t slot = 0; slot < kAffineSlots; ++slot) EXPECT_EQ(core->read8(kAffineSlotUse + slot), 255);
}

class ActorRomTest : public ActorTest {
protected:
    void SetUp() override {
        // Built on first use and then kept for the whole run, so all tests of this fixture start
        // from the same ROM contents.
        static test::RomBuilder* rom = [] {
            auto* r = new test::RomBuilder();
            // Sine and cosine of angle 0, and a 16 x 16 square (shape 0, size 1).
            r->put16(kSineTable, 0).put16(kSineTable + 0x80, 256);
            // Entries are halfwords in 1/256 units, with the cosine read 64 entries after the
            // sine. The table is indexed by the high byte of the angle, so 0x4000 uses entry 64.
            // Only the angles 0, 0x2000 and 0x4000 are filled in; a test with another angle needs
            // its entries added here.
            r->put16(kSineTable + 2 * 64, 256).put16(kSineTable + 0x80 + 2 * 64, 0);  // a quarter turn
            r->put16(kSineTable + 2 * 32, 181).put16(kSineTable + 0x80 + 2 * 32, 181);  // an eighth
            r->put8(kObjDimensions + 2, 16).put8(kObjDimensions + 3, 16);
            return r;
        }();
        prepare(test::make_hardware_core(rom->bytes()), 16);
    }
};

TEST_F(ActorRomTest, AffineActorGetsItsMatrixAndADoubleSizeCentredElement) {
    GuestWriter g(*core);
    test::put_sprite_frame(g, kFrameA, {{0x00F8, 0x41F8, 0x0010}});  // 16 x 16 at (-8, -8)
    spawn(0, 50, 40);
    core->write32(rec(0) + actor::kFrame, kFrameA);
    core->write8(rec(0) + actor::kAffineSlot, 9);
    EXPECT_TRUE(frame());
    ASSERT_EQ(core->read8(rec(0) + actor::kAffineSlot), 0);
    // Unscaled and unturned, the matrix is the identity, with 256 standing for 1.0.
    EXPECT_EQ(oam(0, 3), 256);  // pa .. pd of group 0
    EXPECT_EQ(oam(1, 3), 0);
    EXPECT_EQ(oam(2, 3), 0);
    EXPECT_EQ(oam(3, 3), 256);
    // Double size: the 32 x 32 area is centred where the plain element was.
    EXPECT_EQ(oam(0, 0), ((40 - 8 - 8) & 0xFF) | 0x100 | 0x200);
    EXPECT_EQ(oam(0, 1), 0x4000 | ((50 - 8 - 8) & 0x1FF));
    // The tile number stays 0x10, and the priority field gets the actor's 2.
    EXPECT_EQ(oam(0, 2), 0x0010 | 2 << 10);
}

TEST_F(ActorRomTest, PivotAnchorAndScaleMoveAnAffineElementAndItsSlotIsNamed) {
    GuestWriter g(*core);
    test::put_sprite_frame(g, kFrameA, {{0x00F8, 0x41F8, 0x0010}});  // 16 x 16 at (-8, -8)
    spawn(0, 50, 40);
    spawn(1, 100, 100);  // lower on the screen: drawn first, in OAM entry 0
    for (uint32_t i : {0u, 1u}) {
        core->write32(rec(i) + actor::kFrame, kFrameA);
        core->write8(rec(i) + actor::kAffineSlot, 9);
    }
    // Actor 0: twice as wide, turned a quarter, pivot (4, 2), anchor x 3 px.
    g.put16(rec(0) + actor::kScaleX, 512).put16(rec(0) + actor::kAngle, 0x4000);
    // The anchor has 8 fraction bits, so 0x300 is 3 px; the pivot is in whole pixels.
    g.put8(rec(0) + actor::kPivotX, 4).put8(rec(0) + actor::kPivotY, 2).put16(rec(0) + actor::kAnchorX, 0x300);
    EXPECT_TRUE(frame());
    ASSERT_EQ(core->read8(rec(0) + actor::kAffineSlot), 0);
    ASSERT_EQ(core->read8(rec(1) + actor::kAffineSlot), 1);
    // x: 50 - 16 (offset scaled) - 8 (double size) + 8 (half width scaled, less itself) - 3 + (4 - 2)
    EXPECT_EQ(oam(1, 1), 0x4000 | 0 << 9 | 33);
    // y: 40 - 8 - 8 + 0 - 0 + (2 + 4)
    EXPECT_EQ(oam(1, 0) & 0xFF, 30);
    // Bits 9 to 13 name the matrix. Actor 1 sorts first but holds slot 1, because slots follow the
    // actor index and not the drawing order.
    EXPECT_EQ(oam(0, 1), 0x4000 | 1 << 9 | ((100 - 16) & 0x1FF));

    // An eighth of a turn: the pivot moves by both the sine and the cosine.
    spawn(2, 60, 10);
    core->write32(rec(2) + actor::kFrame, kFrameA);
    core->write8(rec(2) + actor::kAffineSlot, 9);
    g.put16(rec(2) + actor::kAngle, 0x2000).put8(rec(2) + actor::kPivotX, 4).put8(rec(2) + actor::kPivotY, 2);
    EXPECT_TRUE(frame());
    // Each product is cut to whole pixels before it is used: 4 * 181 / 256 gives 2 and 2 * 181 /
    // 256 gives 1, so the shift is 4 - 2 - 1 = 1. Adding the products first would give 4 and a
    // shift of 0.
    EXPECT_EQ(oam(2, 1) & 0x1FF, 60 - 8 - 8 + (4 - 2 - 1));
    EXPECT_EQ(oam(2, 0) & 0xFF, (10 - 8 - 8 + (2 + 2 - 1)) & 0xFF);
}

TEST_F(ActorRomTest, VblankAfterAFinishedFrameCopiesTheBufferToOam) {
    GuestWriter g(*core);
    test::put_sprite_frame(g, kFrameA, {{0x0010, 0x0020, 0x0030}});
    spawn(0, 5, 6);
    core->write32(rec(0) + actor::kFrame, kFrameA);
    ASSERT_TRUE(frame());
    core->write32(0x03001F5C, 1);
    // Bit 0 is the vertical blank interrupt. A frame fills just the buffer in work RAM; this call
    // is what copies it to the real OAM.
    service_interrupts(*core, 1);
    for (uint32_t b = 0; b < kOamSize; ++b) ASSERT_EQ(core->oam[b], core->iwram[0x3080 + b]) << b;
    EXPECT_EQ(core->oam[0], (6 + 0x10) & 0xFF);
}

// --- camera follow

TEST_F(ActorTest, OnlyTheFirstCameraCarrierInSortOrderMovesALayer) {
    // Actor 0 is lower on the screen and so sorts first. Its distance from the view point (105,
    // 65) sets the layer to -95 and -35; actor 1 would have given 55 and 15.
    spawn(0, 200, 100, kIdleScript, 0x31);  // kind 0, follow x and y, BG0
    spawn(1, 50, 50, kIdleScript, 0x31);
    // Cleared first, so the bit found afterwards was set by this frame.
    core->write32(kShadowDirty, 0);
    EXPECT_TRUE(frame());
    EXPECT_EQ(core->read32(kLayerTransforms), uint32_t(-(200 - 105)) << 16 | 0x8000);
    EXPECT_EQ(core->read32(kLayerTransforms + 4), uint32_t(-(100 - 65)) << 16 | 0x8000);
    EXPECT_EQ(int16_t(core->read16(kShadowBackgrounds + 2)), -95);
    EXPECT_EQ(int16_t(core->read16(kShadowBackgrounds + 4)), -35);
    EXPECT_EQ(core->read32(kShadowDirty), 1u << 2);
}

TEST_F(ActorTest, CameraBoxHoldsTheLayer) {
    // A world 480 px wide: the view's left edge stays at or right of 0.
    GuestWriter(*core).put16(kCameraBoxes, 0).put16(kCameraBoxes + 2, 480).put16(kCameraBoxes + 4, 0)
        .put16(kCameraBoxes + 6, 320).put8(kCameraBoxes + 8, 1);
    // Without the box the layer would go to -(20 - 105) = 85 and show what lies left of the world,
    // so it is held at 0.
    spawn(0, 20, 20, kIdleScript, 0x31);
    EXPECT_TRUE(frame());
    EXPECT_EQ(core->read32(kLayerTransforms), 0x8000u);
    spawn(0, 1000, 20, kIdleScript, 0x31);
    EXPECT_TRUE(frame());
    // The view is 240 px wide, so its left edge can go no further than 480 - 240 = 240, although
    // the actor stands at 1000.
    EXPECT_EQ(core->read32(kLayerTransforms), uint32_t(240 - 480) << 16 | 0x8000);
}

}  // namespace
}  // namespace pn
