/*
 * Checks memory copies of the video registers: setters change the copies, and
 * commit_display_registers writes them out to I/O. Each test starts from a freshly initialised
 * core, changes the shadows through setters or raw writes, then reads either the register after a
 * commit or the shadow itself. Tests that write background state raw mark it dirty before
 * committing; the first relies on the dirty bits that initialisation leaves set.
 */
#include "services/display_shadows.h"

#include <gtest/gtest.h>

#include "support/guest_builder.h"

namespace pn {
namespace {

class DisplayShadows : public ::testing::Test {
protected:
    void SetUp() override {
        core = test::make_hardware_core(rom.bytes());
        init_display_shadows(*core);
    }
    uint16_t reg(uint32_t offset) { return core->io16(offset); }
    void set_camera(int16_t x, int16_t y) {
        // Camera positions are 16.16 fixed point; -8 is stored as 0xFFF80000.
        core->write32(kShadowCameraX, uint32_t(int32_t(x) << 16));
        core->write32(kShadowCameraY, uint32_t(int32_t(y) << 16));
    }
    test::RomBuilder rom;
    std::unique_ptr<MachineCore> core;
};

TEST_F(DisplayShadows, FirstCommitWritesEveryRegister) {
    core->write32(0x3002CC8 + 48 * 2 + 6, 0x00000100);  // background 2 PA = 0x100
    core->write32(0x3002CC8 + 48 * 3 + 16, 0xFABCDEF1);  // background 3 reference X: 28 bits reach the register
    commit_display_registers(*core);
    EXPECT_EQ(reg(0x000), 0x1180);
    EXPECT_EQ(reg(0x008), 0x3601);
    EXPECT_EQ(reg(0x00A), 0x3701);
    EXPECT_EQ(reg(0x00C), 0xF805);
    EXPECT_EQ(reg(0x00E), 0xFC05);
    EXPECT_EQ(reg(0x020), 0x0100);
    EXPECT_EQ(reg(0x038), 0xDEF1);
    EXPECT_EQ(reg(0x03A), 0x0ABC);
    EXPECT_EQ(core->read32(kShadowDirty), 0xFFFFFFC0u);  // bits past the committed ones stay
}

// Bit 14 of the control value doubles the width and bit 15 the height. The offset is the camera
// position masked to that size: -8 becomes 248 at 256 pixels and 504 at 512, and 600 becomes 88.
TEST_F(DisplayShadows, ScrollOffsetsWrapBySize) {
    struct {
        uint16_t control;
        int16_t camera_x, camera_y;
        uint16_t h, v;
    } cases[] = {
        {0x0000, 300, -8, 300 & 0xFF, 248},   // 256 x 256
        {0x4000, 300, -8, 300, 248},          // 512 wide
        {0x8000, -8, -8, 248, 504},           // 512 high
        {0xC000, -8, 600, 504, 600 & 0x1FF},  // 512 x 512
    };
    for (auto c : cases) {
        core->write16(0x3002CC8, c.control);
        set_camera(c.camera_x, c.camera_y);
        mark_backgrounds_dirty(*core, 1);
        commit_display_registers(*core);
        EXPECT_EQ(reg(0x010), c.h) << std::hex << c.control;
        EXPECT_EQ(reg(0x012), c.v) << std::hex << c.control;
    }
}

TEST_F(DisplayShadows, MosaicCentringShiftsMosaicLayersOnly) {
    core->write16(kShadowMosaic, 0x002F);  // h = 15, v = 2
    set_mosaic_layers(*core, 1, 4);        // background 0, centred
    // Both backgrounds are marked, so the 0 expected for background 1 is a freshly committed
    // value.
    mark_backgrounds_dirty(*core, 3);
    commit_display_registers(*core);
    EXPECT_EQ(reg(0x04C), 0x002F);
    EXPECT_EQ(reg(0x010), 7);  // 240 mod 16 = 0: half the block
    EXPECT_EQ(reg(0x012), 0);  // 160 mod 3 = 1, not above 1: 1 - 1
    EXPECT_EQ(reg(0x014), 0);  // background 1 is not a mosaic layer
}

TEST_F(DisplayShadows, MosaicCentringTakesTheRemainderUpToHalfABlock) {
    // Shift = size / 2, or (screen mod (size + 1)) - 1 when that remainder is
    // neither 0 nor above size / 2.
    struct {
        // Sizes are one less than the block in pixels. With h = 6 the block is 7 wide and 240 mod
        // 7 = 2, not above 3, so the shift is 1; v = 11 gives 160 mod 12 = 4, so 3.
        uint8_t h, v;
        uint16_t h_shift, v_shift;
    } cases[] = {
        {12, 13, 5, 5},  // remainders 6 and 6, equal to half the size
        {8, 5, 4, 2},    // remainders 6 and 4, one and two above it
        {6, 11, 1, 3},
        {14, 15, 7, 7},  // no remainder
    };
    set_mosaic_layers(*core, 1, 4);
    for (auto c : cases) {
        core->write16(kShadowMosaic, uint16_t(c.h | c.v << 4));
        mark_backgrounds_dirty(*core, 1);
        commit_display_registers(*core);
        EXPECT_EQ(reg(0x010), c.h_shift) << int(c.h);
        EXPECT_EQ(reg(0x012), c.v_shift) << int(c.v);
    }
}

// The cases sit on both sides of each boundary: 123 still darkens (mode 3), 124 and 131 have no
// effect, 132 already brightens (mode 2). EVY is 16 at the two extremes and 1 next to the neutral
// band.
TEST_F(DisplayShadows, BrightnessLevels) {
    struct {
        uint8_t level;
        uint32_t mode, evy;
    } cases[] = {{0, 3, 16}, {123, 3, 1}, {124, 0, 0}, {131, 0, 0}, {132, 2, 1}, {255, 2, 16}};
    for (auto c : cases) {
        set_brightness_level(*core, c.level);
        EXPECT_EQ((core->read16(kShadowBldcnt) >> 6) & 3, c.mode) << int(c.level);
        EXPECT_EQ(core->read16(kShadowBldcnt) & 0x3F, 0x3F);
        EXPECT_EQ(core->read8(kShadowEva + 2), c.evy) << int(c.level);
    }
}

// Bit 7 is forced blank. Clearing it reaches the register without a commit, while setting it waits
// in the shadow for the next one.
TEST_F(DisplayShadows, ForcedBlankOffTakesEffectAtOnce) {
    commit_display_registers(*core);
    set_forced_blank(*core, false);
    EXPECT_EQ(reg(0x000), 0x1100);
    set_forced_blank(*core, true);
    EXPECT_EQ(reg(0x000), 0x1100);
    commit_display_registers(*core);
    EXPECT_EQ(reg(0x000), 0x1180);
}

// A coefficient of -1 keeps the old value, so EVA 20 and EVB 9 from separate calls meet in 0x0914.
// EVA is not capped at 16, and EVY 40 arrives as its low five bits, 8. The 0xFF for the second
// targets is not taken as a mask: the high byte of 0x050 is 0.
TEST_F(DisplayShadows, BlendSettersKeepWhatTheyAreNotGiven) {
    set_blend_coefficients(*core, 20, -1, 40);
    set_blend_coefficients(*core, -1, 9, -1);
    set_blend_targets(*core, 0x41, 0xFF);
    set_blend_mode(*core, 1);
    commit_display_registers(*core);
    EXPECT_EQ(reg(0x050), 0x0041 | 1 << 6);
    EXPECT_EQ(reg(0x052), 9 << 8 | 20);
    EXPECT_EQ(reg(0x054), 40 & 0x1F);
}

TEST_F(DisplayShadows, MosaicStepFollowsModeBits) {
    set_mosaic_layers(*core, 0x11, 0);
    // The step takes the high nibble of each size byte, lowest byte first.
    core->write32(kShadowMosaicSizes, 0x40302010);  // bg h 1, bg v 2, sprite h 3, sprite v 4
    update_mosaic(*core);
    EXPECT_EQ(core->read16(kShadowMosaic), 0x4321);
    set_mosaic_layers(*core, 0x11, 2 | 8);  // one size, sprites take the background size
    update_mosaic(*core);
    EXPECT_EQ(core->read16(kShadowMosaic), 0x1111);
    set_mosaic_layers(*core, 0x11, 1);  // frozen
    // A running step would turn zero sizes into 0, so the unchanged 0x1111 shows that mode bit 0
    // stops it.
    core->write32(kShadowMosaicSizes, 0);
    update_mosaic(*core);
    EXPECT_EQ(core->read16(kShadowMosaic), 0x1111);
    core->write32(kShadowMosaicSizes, 0x40302010);
    set_mosaic_layers(*core, 0x11, 8);  // sprites take both background sizes
    update_mosaic(*core);
    EXPECT_EQ(core->read16(kShadowMosaic), 0x2121);
    set_mosaic_layers(*core, 0x11, 3);
    set_mosaic_sizes(*core, 0x10, 0x20);
    EXPECT_EQ(core->read8(kShadowMosaicMode), 8);  // stepping again, separate sizes
}

TEST_F(DisplayShadows, VcountModeWhileEnabledChangesOnlyTheLine) {
    set_vcount_mode(*core, 1, 50);
    EXPECT_EQ(core->read8(kShadowDispstat) & 0x60, 0x60);
    // 0x20 is the V-count interrupt enable. The first call also set 0x40, which is cleared by hand
    // here so that a second call setting it again would show.
    core->write8(kShadowDispstat, uint8_t(core->read8(kShadowDispstat) & ~0x40));
    set_vcount_mode(*core, 2, 200);
    EXPECT_EQ(core->read8(kShadowDispstat) & 0x40, 0);
    EXPECT_EQ(core->read8(kShadowDispstat + 1), 0);  // 200 is off the screen
    set_hblank_mode(*core, 3);
    EXPECT_EQ(core->read8(kHblankModeByte), 3);
    EXPECT_EQ(core->read8(kShadowDispstat) & 0x50, 0x50);
    set_hblank_mode(*core, 0);  // off even while the H-blank interrupt is on
    EXPECT_EQ(core->read8(kShadowDispstat) & 0x50, 0x40);
}

}  // namespace
}  // namespace pn
