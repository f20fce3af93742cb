/*
 * Runs the projectile scene's routines by guest address against an emulated core and checks what
 * they leave in actor records, script variables and the projectile camera. A test lays out its
 * inputs with at(), set_word(), set_bvar() or raw core writes, starts a routine through script()
 * or actor_call(), then reads the same memory back. The routines share actors 10, 13, 23 to 30 and
 * the camera, and several answer through byte variable 96, so the rows preset whatever the routine
 * reads.
 */
#include <gtest/gtest.h>

#include "scenes/projectile_scene.h"
#include "scenes/scene_fixture.h"
#include "services/display_shadows.h"

namespace pn {
namespace {

constexpr uint32_t kBg0X = kShadowBackgrounds + 2, kBg0Y = kShadowBackgrounds + 4;
constexpr uint32_t kBg1X = kShadowBackgrounds + 50, kBg1Y = kShadowBackgrounds + 52;

// Starts each test with the X and Y of actors 0 to 47 and the camera at zero, so an expected
// position can be written as a plain sum of the routine's own offsets and what the test adds.
class Projectile : public test::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        for (uint32_t i = 0; i < 48; ++i) {
            set_word(i, actor::kX, 0);
            set_word(i, actor::kY, 0);
        }
        set_camera(0);
    }
    // The cast to a signed halfword lets a camera left of zero compare as -31 and not as 65505.
    int16_t camera() { return int16_t(core->read16(kProjectileCamera)); }
    void set_camera(int16_t v) { core->write16(kProjectileCamera, uint16_t(v)); }
};

TEST_F(Projectile, ComponentSettersWriteOnlyComponentsBelowThree) {
    struct Row {
        uint32_t routine, offset;
    } rows[] = {{0x80B9B7C, actor::kVelocityX}, {0x80B9BCC, actor::kX}};
    for (const Row& r : rows) {
        for (uint8_t f = 0; f < 3; ++f) {
            // The parameters are actor, component and a little-endian 32-bit value, six bytes in
            // all. Component f lands 4 * f past the first field. Setting bit 0 of the address must
            // reach the same routine as the even address used below.
            ASSERT_EQ(script(r.routine | 1, {7, f, 0x78, 0x56, 0x34, 0x12}), kDone);
            EXPECT_EQ(bytes, 6);
            EXPECT_EQ(word(7, r.offset + 4 * f), 0x12345678u);
        }
        const auto before = snapshot();
        ASSERT_EQ(script(r.routine, {200, 3, 1, 2, 3, 4}), kDone);  // no index check when nothing is written
        EXPECT_EQ(bytes, 6);
        core->write32(kArgs, 0);
        core->write16(kArgs + 4, 0);
        // Component 0 does lead to a write, so here the actor index is checked, and 48 is the
        // first one past the table.
        EXPECT_EQ(script(r.routine, {48, 0, 1, 0, 0, 0}), kFailed);
    }
}

TEST_F(Projectile, LaunchAimsAtTheMidpointWithTheLongerAxisAtOnePixel) {
    // Launch point: (-51, 40) with everything at 0.
    struct Row {
        int32_t ax, ay;  // aim point: actors 10 and 13 both there
        int32_t vx, vy;
    } rows[] = {
        {-51, 10, -256, 0},   // straight above: vy 0, vx -256
        {49, 40, 256, 0},     // right
        {-151, 40, -256, 0},  // left
        {-21, 100, 128, 256}, // steeper than 45 degrees
        {-81, 100, -128, 256},
    };
    // Take the aim point (-21, 100): it lies 30 right of and 60 below the launch point, so Y gets
    // 256 and X gets 256 * 30 / 60 = 128. Shifted left by 8, 256 becomes 0x10000, one pixel in
    // 16.16. The acceleration is twice the unshifted number, 512 for the longer axis.
    for (const Row& r : rows) {
        at(10, r.ax, r.ay);
        at(13, r.ax, r.ay);
        ASSERT_EQ(script(0x80B9DF8), kDone);
        EXPECT_EQ(sword(26, actor::kVelocityX), r.vx << 8) << r.ax << "," << r.ay;
        EXPECT_EQ(sword(26, actor::kVelocityY), r.vy << 8) << r.ax << "," << r.ay;
        EXPECT_EQ(sword(26, actor::kAccelerationX), 2 * r.vx);
        EXPECT_EQ(sword(26, actor::kAccelerationY), 2 * r.vy);
        EXPECT_EQ(word(26, actor::kX), uint32_t(-51) << 16);
        EXPECT_EQ(word(26, actor::kY), 40u << 16);
    }
}

TEST_F(Projectile, LaunchPointFollowsThrowerBaseAndCamera) {
    at(30, 10, 20);
    set_word(30, actor::kHeight, whole_position(-5));
    set_word(24, actor::kX, 0x48000);  // 4.5 px: the sum carries the half pixels
    set_word(24, actor::kY, 0x8000);
    core->write16(kBg0X, 3);
    core->write16(kBg0Y, 2);
    set_camera(-7);
    ASSERT_EQ(script(0x80B9DF8), kDone);
    // X is 10.5 + 4.5 = 15 from actors 30 and 24, plus 3 for the background, minus the camera's
    // -7, minus 51, which makes -26.
    EXPECT_EQ(word(26, actor::kX), uint32_t(3 + 15 + 7 - 51) << 16);
    // The height of -4.5 turns 20.5 into 16, and actor 24 adds half a pixel that the result drops.
    // The camera has no part in Y.
    EXPECT_EQ(word(26, actor::kY), uint32_t(16 + 2 + 40) << 16);
}

TEST_F(Projectile, HitTestsReportPlayerPartnerMidpointAndLeaving) {
    at(kPlayer, 100, 100);
    at(kPartner, 200, 100);  // midpoint (150, 100)
    struct Row {
        int32_t x, y;
        uint8_t bits;
    } rows[] = {{100, 100, 1}, {73, 100, 1}, {72, 100, 0},  {115, 107, 1}, {200, 100, 2}, {150, 100, 3},
                {125, 100, 3}, {100, 108, 0}, {0, 217, 4}, {-49, 0, 4},   {321, 0, 4},   {320, 216, 0},
                // The far edges of the player's box, and the left edge of the view.
                {115, 100, 1}, {116, 100, 0}, {100, 93, 1}, {100, 92, 0}, {-48, 0, 0}};
    // Variable 96 becomes 1 at the player, 2 at the partner, 3 near their midpoint and 4 outside
    // the view. The rows put the player's box at 27 left to 15 right and 7 up or down, both ends
    // included. X from -48 to 320 and Y up to 216 still count as in view.
    for (const Row& r : rows) {
        at(26, r.x, r.y);
        ASSERT_EQ(script(0x80B9F14), kDone);
        EXPECT_EQ(bvar(96), r.bits) << r.x << "," << r.y;
    }
    core->write8(kPartnerIndex, 48);
    EXPECT_EQ(script(0x80B9F14), kFailed);
}

TEST_F(Projectile, SwayTurnsOnlyAtItsLimits) {
    struct Row {
        int16_t camera;
        uint8_t side;
        int16_t after;
        uint8_t side_after;
    } rows[] = {{63, 0, 65, 1}, {10, 0, 12, 0}, {10, 1, 8, 1}, {-117, 1, -119, 0}, {-100, 1, -102, 1}, {62, 0, 64, 0}};
    // Side 0 adds 2 and side 1 subtracts 2, and the limit is tested on the moved camera: 62
    // becomes 64 and keeps its side, while 63 becomes 65 and turns.
    for (const Row& r : rows) {
        set_camera(r.camera);
        set_bvar(98, r.side);
        ASSERT_EQ(script(0x80BA428), kDone);
        EXPECT_EQ(camera(), r.after);
        EXPECT_EQ(bvar(98), r.side_after) << r.camera;
    }
}

TEST_F(Projectile, CameraReturnsOneStepAndReportsArrival) {
    struct Row {
        int16_t camera, after;
        uint8_t arrived;
    } rows[] = {{-31, -31, 1}, {-32, -31, 0}, {-20, -21, 0}, {-100, -99, 0}};
    for (const Row& r : rows) {
        set_camera(r.camera);
        // The 9 shows that a 0 was really written. Arrival is judged before the step, so -32 moves
        // to -31 but still reports 0, and the next call would report 1.
        set_bvar(96, 9);
        ASSERT_EQ(script(0x80BA488), kDone);
        EXPECT_EQ(camera(), r.after);
        EXPECT_EQ(bvar(96), r.arrived);
    }
    ASSERT_EQ(script(0x80B9B68), kDone);
    EXPECT_EQ(camera(), -31);
}

TEST_F(Projectile, CameraFromTwoBytesSignExtendsTheLowByte) {
    ASSERT_EQ(script(0x80BA4D8, {0x10, 0x12}), kDone);
    EXPECT_EQ(bytes, 2);
    EXPECT_EQ(uint16_t(camera()), 0x1210);
    ASSERT_EQ(script(0x80BA4D8, {0x80, 0x12}), kDone);
    // The low byte 0x80 extends to 0xFF80 and is then combined by OR with 0x1200, which leaves
    // 0xFF80. Adding the two would give 0x1180.
    EXPECT_EQ(uint16_t(camera()), 0xFF80);
}

TEST_F(Projectile, SmallScriptRoutines) {
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(script(0x80BA398), kDone);
        EXPECT_TRUE(hvar(34) == 120 || hvar(34) == 180 || hvar(34) == 240) << hvar(34);
    }
    ASSERT_EQ(script(0x80BA3C0, {0xFE}), kDone);
    EXPECT_EQ(bytes, 1);
    EXPECT_EQ(core->read8(0x30021E0) & 4, 4);
    // The byte 0xFE is sign-extended to 16 bits and stored in a word whose upper half stays zero.
    EXPECT_EQ(core->read32(0x3002A80), 0xFFFEu);
    core->write16(kBg1X, 4);
    ASSERT_EQ(script(0x80BA4F4), kDone);
    EXPECT_EQ(hvar(34), 100);
    core->write8(0x3001F94, 0x5A);
    ASSERT_EQ(script(0x80BA55C), kDone);
    EXPECT_EQ(core->read8(0x20046CF), 0x5A);
}

TEST_F(Projectile, SwaySideFromTheThrowerAgainstActorTen) {
    at(30, 50, 0);
    at(10, 60, 0);
    set_bvar(98, 7);
    ASSERT_EQ(script(0x80BA3D8), kDone);
    EXPECT_EQ(bvar(98), 1);
    core->write16(kBg0X, 10);
    ASSERT_EQ(script(0x80BA3D8), kDone);
    // The background offset lifts the thrower from 50 to 60, level with actor 10, and a tie counts
    // as side 0.
    EXPECT_EQ(bvar(98), 0);
}

TEST_F(Projectile, PlayersInRangeOfTheSet) {
    at(23, 100, 50);
    at(28, 140, 90);
    at(kPlayer, 69, 60);
    at(kPartner, 164, 60);
    // The left bound follows actor 23: X 69 is inside and 68, which is 32 to its left, is outside.
    // The right bound follows actor 28 and shuts out 164. The player contributes 1 and the partner
    // 2.
    ASSERT_EQ(script(0x80BA2B4), kDone);
    EXPECT_EQ(bvar(96), 1);
    at(kPlayer, 68, 60);
    at(kPartner, 150, 89);
    ASSERT_EQ(script(0x80BA2B4), kDone);
    EXPECT_EQ(bvar(96), 2);

    // Each bound is a 16-bit sum: near the ends of the range it wraps.
    struct Bounds {
        int32_t x23, x28;
    };
    at(kPlayer, 0, 60);
    at(kPartner, 0, 60);
    // Taking 32 from -32760 wraps to 32744, and adding the right margin to 32750 wraps to a
    // negative number. Either way X 0 falls outside, although in wider arithmetic it would be
    // inside.
    for (Bounds b : {Bounds{-32760, 140}, Bounds{-100, 32750}}) {
        at(23, b.x23, 50);
        at(28, b.x28, 90);
        ASSERT_EQ(script(0x80BA2B4), kDone);
        EXPECT_EQ(bvar(96), 0) << b.x23 << " " << b.x28;
    }
}

TEST_F(Projectile, SpawnSetPlacesFourActorsAndResetsTheSplit) {
    set_bvar(100, 5);
    ASSERT_EQ(script(0x80BA0F8), kDone);
    EXPECT_EQ(script_of(23), 0x88F4BC9u);
    EXPECT_EQ(script_of(27), 0x88F4BD6u);
    EXPECT_EQ(script_of(28), 0x88F4BF0u);
    EXPECT_EQ(word(26, actor::kX), whole_position(-63));
    EXPECT_EQ(word(26, actor::kY), whole_position(42 + 16));
    EXPECT_EQ(word(27, actor::kX), whole_position(-27));
    EXPECT_EQ(placement_of(26), 114);
    EXPECT_EQ(bvar(100), 0);
    EXPECT_EQ(bvar(101), 1);
    make_scene(30);
    // With 30 actors the first missing index is 30, so the routine must refuse even though the
    // actors checked above all exist.
    EXPECT_EQ(script(0x80BA0F8), kFailed);
}

TEST_F(Projectile, SplitCopiesTheProjectilesIntoTheNextPair) {
    // Variable 100 picks the pair: 0 names actors 40 and 41, 1 names 42 and 60.
    rom.put16(kSplitPairs, 40).put16(kSplitPairs + 2, 41).put16(kSplitPairs + 4, 42).put16(kSplitPairs + 6, 60);
    attach_rom();
    set_bvar(100, 0);
    set_bvar(101, 1);
    set_word(26, actor::kHeight, 0x10000);
    core->write16(rec(26) + actor::kScriptOffset, 5);
    set_word(28, actor::kVelocityX, 0xABCD);
    ASSERT_EQ(script(0x80BA1FC), kDone);
    EXPECT_EQ(word(40, actor::kHeight), 0x10000u);
    EXPECT_EQ(word(41, actor::kVelocityX), 0xABCDu);
    // Actor 26 rises by 16 pixels after the copy was taken, since actor 40 still has the old
    // height.
    EXPECT_EQ(word(26, actor::kHeight), 0x110000u);
    EXPECT_EQ(script_of(40), 0x88F4BE3u);
    EXPECT_EQ(script_of(41), 0x88F4BE3u);
    EXPECT_EQ(word(40, actor::kFrame), 0x88976ACu);
    EXPECT_EQ(word(41, actor::kFrame), 0x88976ACu);
    EXPECT_EQ(bvar(100), 1);
    EXPECT_EQ(bvar(101), 1);
    // The second pair names an actor beyond the table.
    EXPECT_EQ(script(0x80BA1FC), kFailed);
    set_bvar(100, 7);
    set_bvar(101, 1);
    const auto before = snapshot();
    ASSERT_EQ(script(0x80BA1FC), kDone);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Projectile, SplitWaitsForItsCounter) {
    set_bvar(100, 0);
    set_bvar(101, 3);
    ASSERT_EQ(script(0x80BA1FC), kDone);
    // Above 1 the counter just runs down, and the pair number stays where it was.
    EXPECT_EQ(bvar(101), 2);
    EXPECT_EQ(bvar(100), 0);
}

TEST_F(Projectile, BoxTestAroundActorTwelve) {
    at(5, 0, 0);
    at(12, 20, 20);  // target point (36, 36)
    set_camera(-31);
    ASSERT_EQ(script(0x80B9CD8, {5, 0xF6, 0xF6, 50, 50}), kDone);
    EXPECT_EQ(bytes, 5);
    EXPECT_EQ(bvar(96), 1);
    // Every edge is excluded: the box's near side at 36 misses, at 35 hits.
    const struct {
        std::vector<uint8_t> args;
        uint8_t hit;
    } edges[] = {
        {{5, 0xF6, 36, 50, 50}, 0}, {{5, 0xF6, 35, 50, 50}, 1}, {{5, 36, 0xF6, 50, 50}, 0},
        {{5, 35, 0xF6, 50, 50}, 1}, {{5, 0xF6, 0xF6, 36, 50}, 0}, {{5, 0xF6, 0xF6, 37, 50}, 1},
        {{5, 0xF6, 0xF6, 50, 36}, 0}, {{5, 0xF6, 0xF6, 50, 37}, 1},
    };
    for (const auto& e : edges) {
        ASSERT_EQ(script(0x80B9CD8, e.args), kDone);
        EXPECT_EQ(bvar(96), e.hit) << int(e.args[1]) << " " << int(e.args[2]) << " " << int(e.args[3]) << " "
                                   << int(e.args[4]);
    }
    core->write8(rec(5) + actor::kActive, 0);
    ASSERT_EQ(script(0x80B9CD8, {5, 0xF6, 0xF6, 50, 50}), kDone);
    EXPECT_EQ(bvar(96), 0);
    EXPECT_EQ(script(0x80B9CD8, {48, 0, 0, 1, 1}), kFailed);
}

TEST_F(Projectile, ActorThirtyFollowsTheView) {
    core->write16(kBg0X, 100);
    core->write16(kBg1X, 10);
    core->write16(kBg0Y, 7);
    core->write16(kBg1Y, 4);
    set_camera(-31);
    set_word(30, actor::kHeight, 0x20000);
    ASSERT_EQ(actor_call(0x80B9C1D, 3), kDone);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(yield, 1u);
    // This is 27 - 41 = -14. The second routine adds the same amount again, giving -28.
    const int32_t dx = (100 - 73) - (10 + 31);
    EXPECT_EQ(sword(30, actor::kX), dx << 16);
    ASSERT_EQ(actor_call(0x80B9C64, 3), kDone);
    EXPECT_EQ(sword(30, actor::kX), (2 * dx) << 16);
    // Actor 30's height enters its Y: -50 pixels, plus 2, minus 48.5, makes -96.5.
    EXPECT_EQ(sword(30, actor::kY), (((7 + 3) - (4 + 56)) << 16) + 0x20000 - 0x308000);
    make_scene(30);
    EXPECT_EQ(actor_call(0x80B9C1C, 3), kFailed);
}

TEST_F(Projectile, ActorThirtySevenSpawnsOnce) {
    ASSERT_EQ(script(0x80BA514), kDone);
    EXPECT_EQ(script_of(37), 0x88F4D77u);
    // The marker in the script offset would be lost if the second call spawned the actor again.
    set_word(37, actor::kScriptOffset, 0x1234);
    ASSERT_EQ(script(0x80BA514), kDone);
    EXPECT_EQ(word(37, actor::kScriptOffset), 0x1234u);
    make_scene(37);
    EXPECT_EQ(script(0x80BA514), kFailed);
}

}  // namespace
}  // namespace pn
