/*
 * Checks the background command scripts and the layer transforms they change by running them on a
 * small simulated machine. A test writes script bytes into guest memory, starts a channel on them
 * and advances frame by frame, then reads back channel records, layer transforms, display shadows
 * or the runner's error. Other tests call the clamping and shadow functions directly, with no
 * script. State lives in the core's memory, so a test that needs a clean machine or changed
 * cartridge data has to build the core again. A runner error also lasts across frames, so loops
 * over failing cases renew the runner or the core.
 */
#include "engine/background_scripts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/runners.h"
#include "engine/scene_loading.h"
#include "services/display_shadows.h"
#include "services/dma_queue.h"
#include "support/guest_builder.h"
#include "support/script_writer.h"

namespace pn {
namespace {

using C = BackgroundChannel;
using T = LayerTransform;

// The three regions lie 0x1000 apart in work RAM, so channel records, script bytes and the data
// that scripts read or write cannot overwrite one another in these short tests.
constexpr uint32_t kArea = 0x02010000;
constexpr uint32_t kScript = 0x02011000;
constexpr uint32_t kScratch = 0x02012000;

class BackgroundScripts : public ::testing::Test {
protected:
    // The cartridge bytes must be complete before the core is made from them. The channel table
    // address and count come next, because starting and running scripts depends on both. The count
    // of 2 makes channels 0 and 1 the valid ones.
    void SetUp() override {
        rom.put16(kCosineTable, 256);  // angle 0: sine 0, cosine 1.0
        core = test::make_hardware_core(rom.bytes());
        init_display_shadows(*core);
        core->write32(kBackgroundChannels, kArea);
        core->write8(kBackgroundChannelCount, 2);
        reset_layer_transforms(*core, 0xF);
    }
    uint32_t channel(uint32_t i) const { return kArea + C::kSize * i; }
    // Places the script and starts channel i on it with the given layers.
    void start(test::ScriptWriter& s, uint8_t mask, uint32_t i = 0) {
        // ASSERT_TRUE returns from the enclosing function on failure, which compiles only in a
        // void function, so this helper cannot return a value.
        test::GuestWriter guest(*core);
        s.write_to(guest);
        ASSERT_TRUE(start_background_script(*core, i, mask, s.base()));
    }
    // One call stands for one frame. Errors stay in core->background_runner between calls, and the
    // budget applies to this call alone.
    bool frame(uint32_t budget = 4096) { return run_background_scripts(*core, core->background_runner, budget); }
    // What the address means depends on the error. A refused command reports the byte after its
    // opcode, an exhausted budget reports the opcode itself, and a bad access reports the guest
    // address that was touched.
    void expect_error(uint32_t error, uint32_t opcode, uint32_t address) {
        EXPECT_EQ(core->background_runner.error, error);
        EXPECT_EQ(core->background_runner.opcode, opcode);
        EXPECT_EQ(core->background_runner.address, address);
    }
    // Positions are 16.16 fixed point. The signed view lets a shift right by 16 give negative
    // whole pixels, as in the camera box test.
    int32_t word(uint32_t address) { return int32_t(core->read32(address)); }

    test::RomBuilder rom;
    std::unique_ptr<MachineCore> core;
};

TEST_F(BackgroundScripts, CameraBoxHoldsTheView) {
    struct {
        int16_t x0, x1;
        int32_t d, expected;
    } cases[] = {
        {0, 480, 5, 0}, {0, 480, -300, -240}, {0, 480, -100, -100},  // a world twice the screen
        {0, 100, 0, 0}, {0, 100, 7, 0}, {0, 100, -1, 140}, {0, 100, -200, 140},  // narrower than the screen
    };
    // Box and transform both belong to layer 1. With edges 0 and 480 and a screen 240 wide, the
    // displacement may run from 0 down to 240 - 480 = -240.
    const uint32_t box = CameraBox::address(1);
    const uint32_t displacement = T::address(1) + T::kDisplacementX;
    // In the narrow box the limits cross, since 240 - 100 = 140 lies above 0. Values from 0 up go
    // to 0, while -1 fails the other limit and lands on 140.
    for (auto c : cases) {
        core->write16(box + CameraBox::kX0, uint16_t(c.x0));
        core->write16(box + CameraBox::kX1, uint16_t(c.x1));
        core->write8(box + CameraBox::kEnable, 1);
        // The cast comes before the shift because d can be negative. The added 0x1234 is a
        // fraction that leaves the whole part at d, so a write that drops the fraction can be
        // noticed.
        core->write32(displacement, (uint32_t(c.d) << 16) + 0x1234);
        clamp_to_camera_box(*core, 1, displacement, 0);
        EXPECT_EQ(word(displacement) >> 16, c.expected) << c.x1 << " " << c.d;
        // Only the -100 case gets here. A displacement of 0 is left out, since with its fraction
        // it already lies slightly past the edge at 0.
        if (c.d == c.expected && c.d != -c.x0) {
            EXPECT_EQ(word(displacement) & 0xFFFF, 0x1234);  // untouched
        }
    }
    // The edges are still 0 and 100 from the last case, so an enabled box would pull 300 back to
    // 0.
    core->write8(box + CameraBox::kEnable, 0);
    core->write32(displacement, uint32_t(300) << 16);
    clamp_to_camera_box(*core, 1, displacement, 0);
    EXPECT_EQ(word(displacement) >> 16, 300);  // a disabled box limits nothing
}

TEST_F(BackgroundScripts, LoopsRunTheirBodyCountTimesAndAtLeastOnce) {
    for (uint8_t count : {0, 1, 3}) {
        reset_layer_transforms(*core, 0xF);
        test::ScriptWriter s(kScript);
        // 0x90 opens the loop, 0x89 adds one pixel to the x scroll, 0x91 closes the loop and 0x80
        // ends the script. Nothing in the body yields, so a single frame runs it all.
        s.op(0x90).u8(count).op(0x89).u16(1).op(0x91).op(0x80);
        start(s, 1);
        ASSERT_TRUE(frame());
        // The count is tested at the loop end, after the body has run. Count 3 therefore scrolls 3
        // pixels, and count 0 still scrolls 1.
        EXPECT_EQ(word(T::address(0) + T::kScrollX), int32_t(count ? count : 1) << 16) << int(count);
        EXPECT_EQ(core->read8(channel(0) + C::kMask), 0);  // the script ended
    }
}

TEST_F(BackgroundScripts, LoopsInARowReuseTheFirstLevel) {
    test::ScriptWriter s(kScript);
    // A channel has four loop levels, and a fifth open loop is an error. Five loops in sequence
    // pass only if each one frees its level on leaving. The scroll is then 5 * 2 = 10 pixels.
    for (int k = 0; k < 5; ++k) s.op(0x90).u8(2).op(0x89).u16(1).op(0x91);
    s.op(0x80);
    start(s, 1);
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->background_runner.error, 0u);
    EXPECT_EQ(word(T::address(0) + T::kScrollX), 10 << 16);
}

TEST_F(BackgroundScripts, NestedLoopEndsCountDownTheDeepestLevelAboveOne) {
    // Outer count 2 around inner count 3: the inner end falls back to the
    // outer start once its own level reaches 1, so the inner start takes a
    // new level, and only level 0 is cleared when nothing is above 1.
    // The inner body yields, so each frame shows one pass.
    test::ScriptWriter s(kScript);
    // 0x81 with 0 frames ends the turn without a motion. The closing 0x81 with 100 frames parks
    // the channel, so the last frame shows the state just after both loop ends.
    s.op(0x90).u8(2).op(0x88).u16(1).op(0x90).u8(3).op(0x89).u16(1).op(0x81).u16(0).op(0x91).op(0x91).op(0x81).u16(100);
    start(s, 1);
    // Frames 0 to 2 count the inner level from 3 to 1. In frame 3 the inner end finds level 0 at
    // 2, lowers it to 1 and jumps to the outer start, so y becomes 2. Frames 3 to 5 repeat the
    // inner body on level 2.
    const int32_t outer[] = {1, 1, 1, 2, 2, 2, 2};
    for (int32_t f = 0; f < 7; ++f) {
        ASSERT_TRUE(frame());
        EXPECT_EQ(word(T::address(0) + T::kScrollY), outer[f] << 16) << f;
        EXPECT_EQ(word(T::address(0) + T::kScrollX), std::min(f + 1, 6) << 16) << f;
    }
    // In frame 6 no level is above 1, so both ends fall through and clear level 0. Levels 1 and 2
    // keep the 1 they had counted down to.
    const uint8_t levels[] = {0, 1, 1, 0};
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(core->read8(channel(0) + C::kLoopCount + k), levels[k]) << k;
}

TEST_F(BackgroundScripts, WaitStartsCountingInTheNextFrame) {
    test::ScriptWriter s(kScript);
    // 0x92 sets the wait but does not yield, so the first write still happens in its frame. The
    // 0x81 ends that frame, the next two use up the wait, and the second write comes in the
    // fourth.
    s.op(0x92).u16(2).op(0x93).u32(kScratch).u8(1).op(0x81).u16(0).op(0x93).u32(kScratch + 1).u8(2).op(0x80);
    start(s, 1);
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read8(kScratch), 1);  // same frame as the wait
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read8(kScratch + 1), 0);
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read8(kScratch + 1), 2);
}

TEST_F(BackgroundScripts, CallReturnsAndTheEndFreesTheChannel) {
    // The subroutine sits 0x100 bytes further on, clear of the main script. Its 0x80 returns to
    // the caller because the depth is then 1, while the same opcode at depth 0 ends the script and
    // clears the mask.
    test::ScriptWriter sub(kScript + 0x100);
    sub.op(0x93).u32(kScratch).u8(7).op(0x80);
    test::GuestWriter guest(*core);
    sub.write_to(guest);
    test::ScriptWriter s(kScript);
    s.op(0xA0).u32(sub.base()).op(0x93).u32(kScratch + 1).u8(8).op(0x80).op(0x93).u32(kScratch + 2).u8(9);
    start(s, 1);
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read8(kScratch), 7);
    EXPECT_EQ(core->read8(kScratch + 1), 8);
    EXPECT_EQ(core->read8(kScratch + 2), 0);  // the end yielded before it
    EXPECT_EQ(core->read8(channel(0) + C::kMask), 0);
    EXPECT_EQ(core->read8(channel(0) + C::kDepth), 0);
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read8(kScratch + 2), 0);  // a free channel is skipped
}

TEST_F(BackgroundScripts, LowByteEndsTheTurnWithoutAdvancing) {
    test::ScriptWriter s(kScript);
    // 0x05 is below 0x80 and so is no command. The pointer stays on it at kScript + 6, behind the
    // opcode, four address bytes and one value byte of 0x93, and a second frame leaves it there.
    s.op(0x93).u32(kScratch).u8(1).u8(0x05);
    start(s, 1);
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read32(channel(0) + C::kScript), kScript + 6);
}

TEST_F(BackgroundScripts, ConditionalJumpYields) {
    core->write8(kScratch, 5);
    test::ScriptWriter s(kScript);
    const uint32_t target = kScript + 0x40;
    // The byte holds 5, so 0xB1 must not jump, as its target is 0. The script goes on within the
    // same frame to 0xB0, which compares with the same 5 and does jump.
    s.op(0xB1).u32(kScratch).u8(5).u32(0).op(0xB0).u32(kScratch).u8(5).u32(target).op(0x80);
    start(s, 1);
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read32(channel(0) + C::kScript), target);
    EXPECT_EQ(core->read8(channel(0) + C::kMask), 1);
}

TEST_F(BackgroundScripts, MotionMovesTheLayersForItsFrames) {
    test::ScriptWriter s(kScript);
    // 0x87 sets an x velocity of one pixel, 0x84 a y acceleration of half a pixel, and 0x81 runs
    // the motion for three frames.
    s.op(0x87).u32(0x10000).op(0x84).u32(0x8000).op(0x81).u16(3).op(0x80);
    start(s, 0x5);  // BG0 and BG2
    ASSERT_TRUE(frame());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame());
    for (uint32_t layer : {0u, 2u}) {
        EXPECT_EQ(word(T::address(layer) + T::kDisplacementX), 3 << 16);
        // The acceleration is added to the velocity before the move, so the three steps are 0.5, 1
        // and 1.5 pixels, 3 in total.
        EXPECT_EQ(word(T::address(layer) + T::kDisplacementY), 0x8000 + 0x10000 + 0x18000);
        EXPECT_EQ(core->read16(kShadowBackgrounds + 48 * layer + 2), 3);  // x base
    }
    EXPECT_EQ(word(T::address(1) + T::kDisplacementX), 0);
    EXPECT_EQ(core->read16(channel(0) + C::kMotionFrames), 0);
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read8(channel(0) + C::kMask), 0);
}

TEST_F(BackgroundScripts, AffineShadowTakesMatrixAndReferencePoint) {
    // In display mode 1, layer 2 is affine and layers 0 and 1 are text layers. A matrix entry of
    // 256 stands for 1.0.
    core->write16(kShadowDispcnt, 1);
    const uint32_t t = T::address(2);
    core->write16(t + T::kCentreX, 10);
    core->write16(t + T::kCentreY, 20);
    ASSERT_TRUE(update_layer_shadow(*core, 2));
    const uint32_t shadow = kShadowBackgrounds + 48 * 2;
    EXPECT_EQ(int16_t(core->read16(shadow + 6)), 256);
    EXPECT_EQ(int16_t(core->read16(shadow + 8)), 0);
    EXPECT_EQ(int16_t(core->read16(shadow + 12)), 256);
    EXPECT_EQ(int16_t(core->read16(t + T::kPd)), 256);
    EXPECT_EQ(word(shadow + 16), -257 * 10);  // pa + 1, as the game computes it
    EXPECT_EQ(word(shadow + 20), -257 * 20);
    // Layers run from 0 to 3, so 4 is refused.
    EXPECT_FALSE(update_layer_shadow(*core, 4));
}

TEST_F(BackgroundScripts, AQuarterTurnPutsTheSineOffTheDiagonal) {
    // A full turn is 256 steps, so entry 64 is a quarter turn, at two bytes per entry. The core
    // was built from the earlier bytes, and SetUp has to run again for the new entries to take
    // effect.
    rom.put16(kSineTable + 2 * 64, 256).put16(kCosineTable + 2 * 64, 0);
    SetUp();
    core->write16(kShadowDispcnt, 1);
    const uint32_t t = T::address(2);
    core->write16(t + T::kAngle, 64);
    core->write16(t + T::kScaleY, 512);  // half the size: the inverse halves
    ASSERT_TRUE(update_layer_shadow(*core, 2));
    const uint32_t shadow = kShadowBackgrounds + 48 * 2;
    // The second row carries the y scale: a sine of 256 times 256 / 512 gives 128, with its sign
    // turned.
    const int16_t matrix[4] = {0, 256, -128, 0};
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(int16_t(core->read16(shadow + 6 + 2 * k)), matrix[k]) << k;
    // Layer 1 is a text layer in mode 1: no matrix and no reference point.
    core->write16(T::address(1) + T::kCentreX, 10);
    core->write16(T::address(1) + T::kAngle, 64);
    ASSERT_TRUE(update_layer_shadow(*core, 1));
    EXPECT_EQ(word(kShadowBackgrounds + 48 * 1 + 16), 0);
    EXPECT_EQ(int16_t(core->read16(T::address(1) + T::kPa)), 256);
}

TEST_F(BackgroundScripts, MotionTurnsScalesAndHoldsTheViewInsideTheBox) {
    core->write16(kShadowDispcnt, 1);
    const uint32_t box = CameraBox::address(2);
    core->write16(box + CameraBox::kY0, 0);
    core->write16(box + CameraBox::kY1, 480);
    core->write8(box + CameraBox::kEnable, 1);
    test::ScriptWriter s(kScript);
    // The script sets the angle to 250, turning by 4 a frame, and gives the scale a velocity of
    // 0x10 that grows by 2 a frame. It then scrolls y by 3, sets a y velocity of -200 pixels and
    // lets the motion run for two frames.
    s.op(0xA2).u8(250).op(0xA4).u8(4).op(0xAB).u16(0x10).op(0xA9).u16(2).op(0x88).u16(3)
        .op(0x86).u32(uint32_t(-200 << 16)).op(0x81).u16(2).op(0x80);
    start(s, 0x4);
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    const uint32_t t = T::address(2);
    EXPECT_EQ(core->read16(t + T::kAngle), (250 + 2 * 4) & 0xFF);
    EXPECT_EQ(int16_t(core->read16(t + T::kScaleX)), 256 + 0x12 + 0x14);  // the velocity grows first
    // -200 px, then -400 px held at 160 - 480.
    EXPECT_EQ(word(t + T::kDisplacementY), int32_t(uint32_t(-320) << 16) + 0x8000);
    EXPECT_EQ(int16_t(core->read16(kShadowBackgrounds + 48 * 2 + 4)), 3 - 320);  // scroll plus displacement
}

TEST_F(BackgroundScripts, AffineUpdateWithAngleAbove255Fails) {
    core->write16(kShadowDispcnt, 1);
    core->write16(T::address(2) + T::kAngle, 300);
    test::ScriptWriter s(kScript);
    s.op(0x88).u16(1).op(0x80);
    // Bit 7 of the mask is no layer. Without it the start would reset the transforms, and the
    // angle of 300 would be gone before 0x88 updates the layer.
    start(s, 0x84);  // BG2, transforms kept
    EXPECT_FALSE(frame());
    expect_error(kBackgroundOperationFailed, 0x88, kScript + 1);
    EXPECT_FALSE(frame());  // a set error is final
}

TEST_F(BackgroundScripts, MapRectangleSplitsRowsAtColumn32) {
    const uint32_t source = kScratch;
    for (uint16_t i = 0; i < 4; ++i) core->write16(source + 2 * i, uint16_t(0x100 + i));
    core->write16(kShadowBackgrounds, 0x0100);  // BG0 map at screen block 1
    core->write16(kShadowDispcnt, 0);
    test::ScriptWriter s(kScript);
    // The rectangle covers columns 30 to 33 of row 2, both ends included, and reads four map
    // entries in a row from the source.
    s.op(0xA1).u32(source).u8(30).u8(2).u8(33).u8(2).op(0x80);
    start(s, 1);
    ASSERT_TRUE(frame());
    // Screen block 1 starts 0x800 bytes into video memory. A block holds 32 columns of two bytes,
    // so columns 30 and 31 of row 2 lie at 2 * 64 + 60 and + 62. Column 32 starts again at offset
    // 0 of the row, one block (2048 bytes) later.
    const uint32_t map = 0x06000800;
    EXPECT_EQ(core->read16(map + 2 * 64 + 60), 0x100);
    EXPECT_EQ(core->read16(map + 2 * 64 + 62), 0x101);
    EXPECT_EQ(core->read16(map + 2048 + 2 * 64 + 0), 0x102);
    EXPECT_EQ(core->read16(map + 2048 + 2 * 64 + 2), 0x103);
}

TEST_F(BackgroundScripts, MapRectangleRefusalsAreError5) {
    // The refusals are x1 before x0, y1 before y0, column 64 when the last one is 63, and mask
    // 0x10, which names no layer from 0 to 3.
    struct {
        uint8_t mask, x0, y0, x1, y1;
    } cases[] = {{1, 5, 0, 4, 0}, {1, 0, 5, 0, 4}, {1, 0, 0, 64, 0}, {0x10, 0, 0, 1, 1}};
    for (auto c : cases) {
        // An error is final for the runner, so without this the second case would merely repeat
        // the first one's failure.
        init_service_runner(core->background_runner, *core);
        test::ScriptWriter s(kScript);
        s.op(0xA1).u32(kScratch).u8(c.x0).u8(c.y0).u8(c.x1).u8(c.y1);
        start(s, c.mask);
        EXPECT_FALSE(frame());
        expect_error(kBackgroundOperationFailed, 0xA1, kScript + 1);
    }
}

TEST_F(BackgroundScripts, DeferredWritesGoToTheRing) {
    test::ScriptWriter s(kScript);
    s.op(0x9D).u32(0x05000002).u16(0x7FFF).op(0x80);
    start(s, 1);
    ASSERT_TRUE(frame());
    // The value waits in the staging area, and the ring gets an entry of three words: source,
    // destination and byte count. The write index counts words, hence 3.
    EXPECT_EQ(core->read16(kDeferredStaging), 0x7FFF);
    EXPECT_EQ(core->read8(kDeferredWrite), 3);
    EXPECT_EQ(core->read32(kDeferredRing), kDeferredStaging);
    EXPECT_EQ(core->read32(kDeferredRing + 4), 0x05000002u);
    EXPECT_EQ(core->read32(kDeferredRing + 8), 2u);
}

TEST_F(BackgroundScripts, BlockCopyPicksTheUnitSize) {
    for (uint32_t i = 0; i < 8; ++i) core->write8(kScratch + i, uint8_t(i + 1));
    test::ScriptWriter s(kScript);
    // 0x99 takes source, destination and size. 0x9A takes an offset after its source, so it starts
    // at the fifth byte and copies 05 06 07 08, read back as 0x08070605.
    s.op(0x99).u32(kScratch).u32(kScratch + 0x100).u32(6).op(0x9A).u32(kScratch).u32(4).u32(kScratch + 0x200).u32(4)
        .op(0x80);
    start(s, 1);
    ASSERT_TRUE(frame());
    // Six bytes are no multiple of four. Copying whole words would also bring bytes 7 and 8 to +
    // 0x106.
    EXPECT_EQ(core->read16(kScratch + 0x104), 0x0605);
    EXPECT_EQ(core->read16(kScratch + 0x106), 0);  // 6 bytes as three halfwords
    EXPECT_EQ(core->read32(kScratch + 0x200), 0x08070605u);
}

TEST_F(BackgroundScripts, CommandErrors) {
    struct Case {
        const char* name;
        std::vector<uint8_t> script;
        uint8_t depth;
        uint32_t error, opcode, address;
    };
    const uint32_t self = kScript;
    // The fifth 0x90 is at offset 8, so the reported address is kScript + 9. The "never yields"
    // script is a jump to itself, which only the budget can stop.
    std::vector<Case> cases = {
        {"unknown", {0x93, 0, 0x20, 1, 2, 0, 0xBD}, 0, kBackgroundUnknownCommand, 0xBD, kScript + 7},
        {"return too deep", {0x80}, 5, kBackgroundBadArgument, 0x80, kScript + 1},
        {"call at depth 4", {0xA0, 0, 0, 0, 0}, 4, kBackgroundBadArgument, 0xA0, kScript + 1},
        {"fifth loop", {0x90, 2, 0x90, 2, 0x90, 2, 0x90, 2, 0x90, 2}, 0, kBackgroundBadArgument, 0x90, kScript + 9},
        {"never yields", {0x82, uint8_t(self), uint8_t(self >> 8), uint8_t(self >> 16), uint8_t(self >> 24)}, 0,
         kBackgroundBudget, 0x82, kScript},
        {"lz77 refused", {0x95, 0, 0, 0, 6, 0, 0x20, 1, 2, 0, 0, 0, 0}, 0, kBackgroundOperationFailed, 0x95,
         kScript + 1},
        {"bad access", {0x93, 0, 0, 0, 0x10, 1}, 0, kBackgroundBadAccess, 0x93, 0x10000000},
    };
    for (const auto& c : cases) {
        core = test::make_hardware_core(rom.bytes());
        core->write32(kBackgroundChannels, kArea);
        core->write8(kBackgroundChannelCount, 1);
        test::GuestWriter(*core).put_bytes(kScript, c.script);
        ASSERT_TRUE(start_background_script(*core, 0, 1, kScript));
        // The depth is set by hand after the start, which gives the call limits a deep channel
        // without a chain of real calls.
        core->write8(channel(0) + C::kDepth, c.depth);
        EXPECT_FALSE(frame()) << c.name;
        expect_error(c.error, c.opcode, c.address);
    }
}

TEST_F(BackgroundScripts, TheBudgetCountsCommandsThatDidNotYield) {
    // Three pauses of 0 run on in the same frame; the byte after them ends the turn.
    struct Case {
        uint32_t budget;
        bool ok;
    };
    // The three pauses count as commands that did not yield. With a budget of 4 one is left for
    // the byte at offset 9, which ends the turn. With 3 nothing is left when that byte is reached.
    for (Case c : {Case{4, true}, Case{3, false}}) {
        SCOPED_TRACE(c.budget);
        core = test::make_hardware_core(rom.bytes());
        core->write32(kBackgroundChannels, kArea);
        core->write8(kBackgroundChannelCount, 1);
        test::GuestWriter(*core).put_bytes(kScript, {0x92, 0, 0, 0x92, 0, 0, 0x92, 0, 0, 0x05});
        ASSERT_TRUE(start_background_script(*core, 0, 1, kScript));
        EXPECT_EQ(frame(c.budget), c.ok);
        if (!c.ok) expect_error(kBackgroundBudget, 0x05, kScript + 9);
    }
}

TEST_F(BackgroundScripts, StartResetsOrKeepsTransforms) {
    const uint32_t t = T::address(1);
    core->write32(t + T::kScrollX, 0x50000);
    core->write32(channel(1) + C::kVelX, 99);
    // 0x82 names layer 1 and asks to keep its transform. The keep bit is not stored, so the mask
    // reads 2, and the old velocity is cleared even though the scroll stays.
    ASSERT_TRUE(start_background_script(*core, 1, 0x82, kScript));
    EXPECT_EQ(word(t + T::kScrollX), 0x50000);
    EXPECT_EQ(core->read8(channel(1) + C::kMask), 2);
    EXPECT_EQ(core->read32(channel(1) + C::kVelX), 0u);
    EXPECT_EQ(core->read32(channel(1) + C::kScript), kScript);
    ASSERT_TRUE(start_background_script(*core, 1, 0x02, kScript));
    EXPECT_EQ(word(t + T::kScrollX), 0);
    EXPECT_EQ(core->read16(t + T::kScaleX), 256);
    // The table has two channels, so index 2 is refused by the checked start.
    EXPECT_FALSE(start_background_script_checked(*core, 2, 1, kScript));
    EXPECT_TRUE(start_background_script_checked(*core, 0, 1, kScript));
}

TEST_F(BackgroundScripts, StayingCommandRepeatsEveryFrame) {
    test::ScriptWriter s(kScript);
    // 0x8C yields with the pointer still on itself at kScript + 6, so the 0x80 behind it is not
    // reached and the channel stays in use.
    s.op(0x93).u32(kScratch).u8(1).op(0x8C).op(0x80);
    start(s, 1);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame());
    EXPECT_EQ(core->read32(channel(0) + C::kScript), kScript + 6);
    EXPECT_EQ(core->read8(channel(0) + C::kMask), 1);
}

}  // namespace
}  // namespace pn
