/*
 * Checks a routine that moves an actor or a set of backgrounds around a circle, one phase per
 * call, while the radius shrinks. The routines talk to each other through variables: preset
 * routines store the centre and actor numbers, a reset clears phase and counter, and the step
 * reads and updates them all. The tests fill these variables, run a step through the script or
 * text dispatch and look at the records and display shadows.
 */
#include <gtest/gtest.h>

#include "scenes/orbit.h"
#include "scenes/scene_dispatch.h"
#include "scenes/scene_fixture.h"
#include "services/display_shadows.h"

namespace pn {
namespace {

// A background entry is 48 bytes with x at 2 and y at 4, so BG1 lies at 48 + 2 = 50 and 48 + 4 =
// 52.
constexpr uint32_t kBg1X = kShadowBackgrounds + 50, kBg1Y = kShadowBackgrounds + 52;

class Orbit : public test::SceneFixture {
protected:
    uint16_t bg_x(uint32_t i) { return core->read16(kShadowBackgrounds + 48 * i + 2); }
    uint16_t bg_y(uint32_t i) { return core->read16(kShadowBackgrounds + 48 * i + 4); }
    // Puts the step's whole input in place. The target is an actor index in mode 0 and a mask of
    // backgrounds in mode 1. Phase (100) and counter (101) go back to zero; a test that wants
    // another phase must set it after this call.
    void setup_orbit(uint8_t mode, uint8_t target, uint8_t radius, uint8_t period, uint16_t cx, uint16_t cy) {
        set_bvar(96, mode);
        set_bvar(97, target);
        set_bvar(98, radius);
        set_bvar(99, period);
        set_bvar(100, 0);
        set_bvar(101, 0);
        set_hvar(34, cx);
        set_hvar(35, cy);
    }
};

TEST_F(Orbit, PresetCentresStoreTheirPointAndActors) {
    // x and y are the centre in pixels; a, b and c end up in variables 102 to 104. The carry
    // routine tested further down reads 102.
    struct Row {
        uint32_t routine;
        uint16_t x, y;
        uint8_t a, b, c;
    } rows[] = {{0x801ED1C, 112, 152, 16, 19, 0}, {0x801ED50, 176, 200, 16, 19, 1}, {0x801EDBC, 56, 192, 31, 32, 0},
                {0x801EF28, 136, 104, 23, 24, 0}, {0x801F02C, 160, 32, 16, 19, 1},  {0x801F0C8, 184, 88, 10, 13, 1}};
    for (const Row& r : rows) {
        EXPECT_EQ(script(r.routine | 1), kDone) << std::hex << r.routine;
        EXPECT_EQ(bytes, 0);
        EXPECT_EQ(hvar(34), r.x);
        EXPECT_EQ(hvar(35), r.y);
        EXPECT_EQ(bvar(102), r.a);
        EXPECT_EQ(bvar(103), r.b);
        EXPECT_EQ(bvar(104), r.c);
    }
}

// Works on the high byte of the display control shadow, where 0x20 is window 0 and 0x10 the
// sprites. Opening turns 0x01 into 0x21; closing clears the window bit and sets the sprite bit,
// giving 0x11.
TEST_F(Orbit, WindowRoutinesSwitchWindowZeroAndSpritesOn) {
    core->write8(kShadowDispcnt + 1, 0x01);
    ASSERT_EQ(script(0x801EC3C), kDone);
    EXPECT_EQ(core->read8(kShadowDispcnt + 1), 0x21);
    EXPECT_EQ(core->read32(kShadowDirty) & 1, 1u);
    // Both registers hold start * 256 + end, so 240 and 160 open the window from the corner over
    // the full screen, and 0 closes it.
    EXPECT_EQ(core->read16(0x4000040), 240);
    EXPECT_EQ(core->read16(0x4000044), 160);
    ASSERT_EQ(script(0x801EC6D), kDone);
    EXPECT_EQ(core->read8(kShadowDispcnt + 1), 0x11);  // sprites on even though they were off
    EXPECT_EQ(core->read16(0x4000040), 0);
    EXPECT_EQ(core->read16(0x4000044), 0);
}

// The centre is the BG1 position plus variables 34 and 35, cut to 16 bits: 0xFFF0 + 20 = 0x10004
// is stored as 4.
TEST_F(Orbit, Bg2CentreFollowsTheBg1BaseAndResets) {
    core->write16(kBg1X, 0xFFF0);
    core->write16(kBg1Y, 5);
    set_hvar(34, 20);
    set_hvar(35, 7);
    ASSERT_EQ(script(0x801EBDC), kDone);
    EXPECT_EQ(core->read16(kBg2CentreX), 4);  // 16-bit sum
    EXPECT_EQ(core->read16(kBg2CentreY), 12);
    EXPECT_EQ(core->read32(kShadowDirty) & 0x10, 0x10u);
    ASSERT_EQ(script(0x801EC20), kDone);
    EXPECT_EQ(core->read16(kBg2CentreX), 0);
    EXPECT_EQ(core->read16(kBg2CentreY), 0);
}

TEST_F(Orbit, StepPlacesTheActorOnTheCircleWithTheOffsetInTheHeight) {
    // The phase is raised before the table is read, so the first step uses phase 1. A phase spans
    // four entries, which makes 64 phases a full turn of 256 entries.
    sine(4, 100);        // sine of phase 1
    sine(64 + 4, -300);  // its cosine
    attach_rom();
    setup_orbit(0, 5, 128, 0, 100, 50);
    at(5, 1, 1);
    ASSERT_EQ(script(0x801F118), kDone);
    EXPECT_EQ(bvar(100), 1);
    // ox = -200 * 128 / 256 = -100, oy = 400 * 128 / 256 = 200.
    EXPECT_EQ(word(5, actor::kX), 0u);
    // The sums are sine + cosine = -200 for x and sine - cosine = 400 for the height. That gives x
    // = 100 - 100 = 0 and height = 50 + 200 = 250.
    EXPECT_EQ(word(5, actor::kHeight), 250u << 16);
    EXPECT_EQ(word(5, actor::kY), 0u);
}

// An arithmetic shift would round -3 / 256 down to -1 and put the actor at 9 instead of 10.
TEST_F(Orbit, DivisionTruncatesTowardZero) {
    sine(4, -3);
    attach_rom();
    setup_orbit(0, 5, 1, 0, 10, 10);
    ASSERT_EQ(script(0x801F118), kDone);
    EXPECT_EQ(word(5, actor::kX), 10u << 16);  // -3 / 256 is 0, not -1
}

// With period 1 a shrink falls due on this very step, yet the radius must stay 0 and not wrap to
// 255.
TEST_F(Orbit, ZeroRadiusSitsOnTheCentre) {
    sine(4, 1000);
    sine(68, 1000);
    attach_rom();
    setup_orbit(0, 5, 0, 1, 33, 44);
    ASSERT_EQ(script(0x801F118), kDone);
    EXPECT_EQ(word(5, actor::kX), 33u << 16);
    EXPECT_EQ(word(5, actor::kHeight), 44u << 16);
    EXPECT_EQ(bvar(98), 0);
}

// Radius 0 removes the circle, which leaves centre plus BG1 position: 30 + 2 = 32 and 40 + 3 = 43.
// Layers outside the mask keep their place, while the BG2 centre moves under both masks.
TEST_F(Orbit, BackgroundModeMovesTheMaskedLayersAndTheBg2Centre) {
    for (const uint8_t mask : {0b0101, 0b1010}) {
        for (uint32_t i = 0; i < 4; ++i) {
            core->write16(kShadowBackgrounds + 48 * i + 2, 0);
            core->write16(kShadowBackgrounds + 48 * i + 4, 0);
        }
        core->write16(kBg2CentreX, 0);
        core->write16(kBg2CentreY, 0);
        core->write32(kShadowDirty, 0);
        setup_orbit(1, mask, 0, 0, 30, 40);
        // BG1 is both the base and, in the second mask, a layer to move. The base has to be taken
        // before BG1 is written: otherwise BG3 could land at 30 + 32 = 62.
        core->write16(kBg1X, 2);
        core->write16(kBg1Y, 3);
        ASSERT_EQ(script(0x801F118), kDone);
        for (uint32_t i = 0; i < 4; ++i) {
            const bool moved = mask >> i & 1;
            EXPECT_EQ(bg_x(i), moved ? 32 : i == 1 ? 2 : 0) << int(mask) << " BG" << i;
            EXPECT_EQ(bg_y(i), moved ? 43 : i == 1 ? 3 : 0) << int(mask) << " BG" << i;
        }
        EXPECT_EQ(core->read16(kBg2CentreX), 32);
        EXPECT_EQ(core->read16(kBg2CentreY), 43);
        // Background n is marked by bit n + 2, so mask 0b0101 gives 0x14 and 0b1010 gives 0x28.
        EXPECT_EQ(core->read32(kShadowDirty), uint32_t(mask) << 2);
    }
}

// Moving nothing must not stop the clock: phase and radius go on, but no layer is marked as
// changed.
TEST_F(Orbit, EmptyMaskStillStepsPhaseAndRadius) {
    setup_orbit(1, 0, 10, 1, 30, 40);
    const auto before = core->read32(kShadowDirty);
    ASSERT_EQ(script(0x801F118), kDone);
    EXPECT_EQ(core->read32(kShadowDirty), before);
    EXPECT_EQ(bvar(100), 1);
    EXPECT_EQ(bvar(98), 9);
}

// The counter reaches period 2 on the second, fourth and sixth step, where the radius loses one;
// at 0 it stays. The phase runs from 63 back to 0.
TEST_F(Orbit, RadiusFallsOncePerPeriodAndPhaseWraps) {
    setup_orbit(0, 5, 3, 2, 0, 0);
    set_bvar(100, 62);
    std::vector<uint8_t> radii, phases;
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(script(0x801F118), kDone);
        radii.push_back(bvar(98));
        phases.push_back(bvar(100));
    }
    EXPECT_EQ(radii, (std::vector<uint8_t>{3, 2, 2, 1, 1, 0, 0, 0}));
    EXPECT_EQ(phases, (std::vector<uint8_t>{63, 0, 1, 2, 3, 4, 5, 6}));
}

// Period 0 switches shrinking off. The last step takes the byte counter from 255 to 0, which
// equals the period, and even then the radius must hold at 7.
TEST_F(Orbit, ZeroPeriodNeverShrinksAndTheCounterWraps) {
    setup_orbit(0, 5, 7, 0, 0, 0);
    for (int i = 0; i < 255; ++i) ASSERT_EQ(script(0x801F118), kDone);
    EXPECT_EQ(bvar(101), 255);
    ASSERT_EQ(script(0x801F118), kDone);
    EXPECT_EQ(bvar(101), 0);
    EXPECT_EQ(bvar(98), 7);
}

TEST_F(Orbit, ResetAndBackgroundSetUp) {
    set_bvar(100, 9);
    set_bvar(101, 9);
    ASSERT_EQ(script(0x801ECAC), kDone);
    EXPECT_EQ(bvar(100), 0);
    EXPECT_EQ(bvar(101), 0);
    // Mode 1 with mask 4 selects BG2 alone. Period 1 makes the radius fall on each step, so 128
    // steps bring it to zero.
    ASSERT_EQ(script(0x801ECC4), kDone);
    EXPECT_EQ(bvar(96), 1);
    EXPECT_EQ(bvar(97), 4);
    EXPECT_EQ(bvar(98), 128);
    EXPECT_EQ(bvar(99), 1);
}

// The parent comes from variable 102, the first actor number stored by the preset routines.
TEST_F(Orbit, CarryActorNineNeedsAValidIndex) {
    set_bvar(102, 16);
    ASSERT_EQ(script(0x801F0FC), kDone);
    EXPECT_EQ(placement_of(9), 0xB0);
    EXPECT_EQ(parent_of(9), 16);
    make_scene(9);
    EXPECT_EQ(script(0x801F0FC), kFailed);
}

TEST_F(Orbit, TextChainRunsTheParameterlessRoutines) {
    set_bvar(100, 5);
    EXPECT_TRUE(dispatch_text_routine(*core, 0x801ECAC));
    EXPECT_EQ(bvar(100), 0);
    // The odd address must find the same routine. The phase was cleared just above, so one step
    // brings it to 1.
    EXPECT_TRUE(dispatch_text_routine(*core, 0x801F119));
    EXPECT_EQ(bvar(100), 1);
}

TEST_F(Orbit, BadAccessAnswersTwoAndUnknownAddressesZero) {
    int32_t length = 7;
    EXPECT_EQ(run_orbit_projectile_script_routine(*core, 0x801F11C, 0, length), kNotMine);
    EXPECT_EQ(run_orbit_projectile_script_routine(*core, 0x80BA560, 0, length), kNotMine);
    // Set after the two unknown addresses: from here on, an address that belongs to the handler
    // must report failure.
    core->bad_access = 1;
    for (uint32_t routine : {0x801EBBCu, 0x801EC3Cu, 0x801ED1Cu, 0x801F118u, 0x80B9B68u})
        EXPECT_EQ(run_orbit_projectile_script_routine(*core, routine, 0, length), kFailed) << std::hex << routine;
}

}  // namespace
}  // namespace pn
