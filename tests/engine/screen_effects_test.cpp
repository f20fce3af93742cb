/*
 * Runs screen-effect scripts on a small emulated machine and checks what they leave in registers,
 * display shadows, palette memory and the channel records. A test writes script bytes to guest
 * memory, starts them on a channel, then calls frame() once per simulated frame. Timing is mostly
 * read through a marker byte at kScratch, which a script sets as its last act before ending. The
 * channel's state byte shows how far a script has got: 1 while it is reading commands, another
 * value during a running effect, 0 once the channel is free. Failures are kept in the core's
 * effect_runner, which reports the error, opcode and address.
 */
#include "engine/screen_effects.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/runners.h"
#include "engine/scene_loading.h"
#include "services/display_shadows.h"
#include "support/guest_builder.h"
#include "support/script_writer.h"

namespace pn {
namespace {

using E = ScreenEffectChannel;

// Guest RAM addresses, spaced so that channel records, scripts, scratch data, actors and the
// palette don't overlap. Tests place data at offsets from them, such as kScratch + 0x100.
constexpr uint32_t kArea = 0x02010000;
constexpr uint32_t kScript = 0x02011000;
constexpr uint32_t kScratch = 0x02012000;
constexpr uint32_t kPalette = 0x02030000;
constexpr uint32_t kActors = 0x02014000;

class ScreenEffects : public ::testing::Test {
protected:
    void SetUp() override {
        // Fills the ROM's step-count table with 1, 2, 4 up to 128, so a script's step code k means
        // 1 << k steps. It has to come before the core is made, which takes its ROM from these
        // bytes.
        for (uint32_t k = 0; k < 8; ++k) rom.put8(kFadeStepCounts + k, uint8_t(1u << k));
        core = test::make_hardware_core(rom.bytes());
        init_display_shadows(*core);
        core->write32(kEffectChannels, kArea);
        // Two channels make 0 and 1 the valid indexes; StartVariants relies on 2 being out of
        // range.
        core->write8(kEffectChannelCount, 2);
        core->write32(kWorkingPalettePointer, kPalette);
    }
    uint32_t channel(uint32_t i) const { return kArea + E::kSize * i; }
    // Writes the script and starts it without running any of it. A failed ASSERT_TRUE leaves only
    // this helper, not the calling test.
    void start(test::ScriptWriter& s, uint32_t i = 0) {
        test::GuestWriter guest(*core);
        s.write_to(guest);
        ASSERT_TRUE(start_screen_effect(*core, i, s.base()));
    }
    bool frame(uint32_t budget = 4096) { return run_screen_effects(*core, core->effect_runner, budget); }
    // Frames until the byte at kScratch is set, at most limit.
    int frames_until_marker(int limit) {
        // Returns the 1-based frame in which the marker appeared, 0 if the limit passed first, or
        // -1 if the runner failed. The marker isn't cleared here, so a test that runs several
        // scripts must zero kScratch between them.
        for (int n = 1; n <= limit; ++n) {
            if (!frame()) return -1;
            if (core->read8(kScratch) != 0) return n;
        }
        return 0;
    }
    // The expected address depends on the error: for a refused or unknown command it is the byte
    // after the opcode, for a spent budget the command not yet run, and for a bad access the guest
    // address that was touched.
    void expect_error(uint32_t error, uint32_t opcode, uint32_t address) {
        EXPECT_EQ(core->effect_runner.error, error);
        EXPECT_EQ(core->effect_runner.opcode, opcode);
        EXPECT_EQ(core->effect_runner.address, address);
    }
    // Writes 1 to kScratch, then ends the script.
    static void marker(test::ScriptWriter& s) { s.op(0x83).u8(0).u8(1).u32(kScratch).u8(1).op(0x80); }

    test::RomBuilder rom;
    std::unique_ptr<MachineCore> core;
};

TEST_F(ScreenEffects, PaletteFrameEndsTheTurn) {
    const auto data = test::lz77_compress({0x34, 0x12, 0x78, 0x56});
    test::GuestWriter(*core).put_bytes(kScratch + 0x100, data);
    test::ScriptWriter s(kScript);
    // The load starts at colour 1, and colours take two bytes, so the unpacked data lands at
    // 0x05000002 rather than at the palette's start.
    s.u8(0).u16(1).u32(kScratch + 0x100);
    marker(s);
    start(s);
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read16(0x05000002), 0x1234);
    EXPECT_EQ(core->read16(0x05000004), 0x5678);
    EXPECT_EQ(core->read8(kScratch), 0);
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read8(kScratch), 1);
    EXPECT_EQ(core->read8(channel(0) + E::kState), 0);  // the end freed it
}

// The frame that reads the wait already counts as its first. A wait of 2 uses up frames 1 and 2,
// and the marker runs in frame 3.
TEST_F(ScreenEffects, WaitCountsFromTheSameFrame) {
    test::ScriptWriter s(kScript);
    s.op(0x81).u16(2);
    marker(s);
    start(s);
    EXPECT_EQ(frames_until_marker(5), 3);
}

TEST_F(ScreenEffects, LoopsRunTheirCountAndZeroCountsAsOne) {
    for (uint8_t count : {0, 1, 3}) {
        core->write8(kScratch, 0);
        test::ScriptWriter s(kScript);
        s.op(0x8A).u8(count).op(0x81).u16(1).op(0x8B);
        marker(s);
        start(s);
        // Each pass waits one frame. A count of 3 fills frames 1 to 3 and marks in frame 4; a
        // count of 0 makes one pass and marks in frame 2.
        EXPECT_EQ(frames_until_marker(8), (count ? count : 1) + 1) << int(count);
    }
}

TEST_F(ScreenEffects, LoopWithEveryLevelInUseRecordsNothing) {
    const uint32_t ch = channel(0);
    ASSERT_TRUE(start_screen_effect(*core, 0, kScript));
    for (uint32_t level = 0; level < 4; ++level) {
        core->write8(ch + E::kLevelCount + level, 2);
        // Each level gets a different address, so the script pointer checked at the end shows
        // which level was used.
        core->write32(ch + E::kLevelAddress + 4 * level, 0x02020000 + level);
    }
    // The loop start is at kScript, its count at +1 and the loop end at +2. Commands are run with
    // the address after their opcode, hence kScript + 1 and kScript + 3 below.
    test::GuestWriter(*core).put_bytes(kScript, {0x8A, 9, 0x8B});
    bool go_on = false;
    ASSERT_TRUE(run_screen_effect_command(*core, core->effect_runner, ch, 0x8A, kScript + 1, go_on));
    EXPECT_TRUE(go_on);
    for (uint32_t level = 0; level < 4; ++level) EXPECT_EQ(core->read8(ch + E::kLevelCount + level), 2);
    ASSERT_TRUE(run_screen_effect_command(*core, core->effect_runner, ch, 0x8B, kScript + 3, go_on));
    EXPECT_EQ(core->read8(ch + E::kLevelCount + 3), 1);  // the enclosing level loops
    EXPECT_EQ(core->read32(ch + E::kScript), 0x02020003u);
}

// Command 0x80 ends a script, but inside a call it returns to the caller. Call, return and marker
// all fit in one frame, and the level used by the call is back to zero.
TEST_F(ScreenEffects, CallReturnsThroughALevel) {
    test::ScriptWriter sub(kScript + 0x100);
    sub.op(0x80);
    test::GuestWriter guest(*core);
    sub.write_to(guest);
    test::ScriptWriter s(kScript);
    s.op(0xAF).u32(sub.base());
    marker(s);
    start(s);
    EXPECT_EQ(frames_until_marker(1), 1);
    EXPECT_EQ(core->read8(channel(0) + E::kLevelCount), 0);
}

TEST_F(ScreenEffects, BrightnessFadeDownClampsAtZero) {
    test::ScriptWriter s(kScript);
    s.op(0x8F).u8(0).u8(0xFF).u8(0x14).u8(7).u8(0);  // level 16, step -1; 16 - 128 steps: none
    marker(s);
    start(s);
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->io16(0x050), 0x80);  // no targets, brighten
    EXPECT_EQ(core->read8(channel(0) + E::kCounter), 0);
    EXPECT_EQ(core->read8(channel(0) + E::kState), 1);  // a zero counter ends at the first step
    EXPECT_EQ(core->io16(0x054), 15);

    // The first script stopped just short of its marker; restarting the channel replaces it.
    core->write8(kScratch, 0);
    test::ScriptWriter t(kScript);
    t.op(0x90).u8(0).u8(0x01).u8(0x14).u8(0).u8(0);  // counter 16 - 1
    marker(t);
    start(t);
    // A counter of 15 gives 16 steps, one per frame with period 0, so the marker comes in frame
    // 17.
    EXPECT_EQ(frames_until_marker(30), 17);
    EXPECT_EQ(core->io16(0x054), 0);
    // 0xC1 is blend mode 3 (darken) in bits 6 and 7 plus target bit 0.
    EXPECT_EQ(core->io16(0x050), 0xC1);
}

TEST_F(ScreenEffects, AlphaRampWithZeroStepsRunsOneStep) {
    test::ScriptWriter s(kScript);
    s.op(0x96).u8(0).u8(1).u8(2).u8(0).u8(0).u8(16).u8(16).u8(0);
    marker(s);
    start(s);
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read8(kShadowEva), 16);
    EXPECT_EQ(core->read8(kShadowEva + 1), 0);
    // 0x0241 is 1 for the first target, 1 << 6 for the mode and 2 << 8 for the second target.
    EXPECT_EQ(core->read16(kShadowBldcnt), 0x0241);  // mode 1, targets 1 and 2
    EXPECT_EQ(core->read8(channel(0) + E::kState), 1);
    EXPECT_EQ(frames_until_marker(1), 1);
}

TEST_F(ScreenEffects, ColourFadeReachesItsGoal) {
    core->write16(kPalette + 2 * 3, 0x0000);
    core->write16(kPalette + 2 * 4, 0x001F);
    core->write16(kFadeGoals + 2 * 3, 0x7FFF);
    core->write16(kFadeGoals + 2 * 4, 0x001F);  // already there: left alone
    test::ScriptWriter s(kScript);
    s.op(0x89).u8(2).u8(0).u8(2).u8(0).u16(3);  // 2 colours from 3, shift 2: 4 steps
    marker(s);
    start(s);
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read8(channel(0) + E::kState), 0x84);
    EXPECT_EQ(core->read16(kFadeSteps + 8 * 4), 0);
    // Frame 1 only prepares the fade, so these are steps 1 to 3 of 4 and the colour must still be
    // short of its goal. The fifth frame takes the last step.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame());
    EXPECT_NE(core->read16(kPalette + 6), 0x7FFF);
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read16(kPalette + 6), 0x7FFF);
    EXPECT_EQ(core->read16(kPalette + 8), 0x001F);
    EXPECT_EQ(core->read8(channel(0) + E::kState), 1);
}

TEST_F(ScreenEffects, ColourFadeStepsEachComponentAndSharesGoalsAcrossBothPalettes) {
    // Colour 259 (sprite colour 3) fades toward goal entry 3: red 31, blue 10.
    core->write16(kPalette + 2 * 259, 0);
    core->write16(kFadeGoals + 2 * 3, 10 << 10 | 31);
    ASSERT_TRUE(start_palette_fade(*core, 2, 259, 1));
    ASSERT_TRUE(step_palette_fade(*core, 259, 1));
    EXPECT_EQ(core->read16(kPalette + 2 * 259), 2 << 10 | 7);  // a quarter of each, truncated
    // Fractions carry over between steps. Red moves 7.75 a step and reaches 31 after four; adding
    // the truncated 7 each time would stop at 28.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(step_palette_fade(*core, 259, 1));
    EXPECT_EQ(core->read16(kPalette + 2 * 259), 10 << 10 | 31);
    // Shifts above 8 still divide, up to 15.
    core->write16(kFadeGoals + 2 * 5, 31);
    ASSERT_TRUE(start_palette_fade(*core, 10, 5, 1));
    EXPECT_EQ(core->read16(kFadeSteps + 8 * 5 + 2), (31 * 256) >> 10);
}

TEST_F(ScreenEffects, BrightnessStepsComeEveryPeriodPlusOneFramesFromTheStartLevel) {
    test::ScriptWriter s(kScript);
    s.op(0x8F).u8(2).u8(0x01).u8(0x02).u8(0).u8(0);  // step +4 from 0, counter 4 - 1, period 2
    marker(s);
    start(s);
    std::vector<uint16_t> levels;
    for (int f = 0; f < 8; ++f) {
        ASSERT_TRUE(frame());
        levels.push_back(core->io16(0x054));
    }
    // Period 2 means a step every three frames: frames 1, 4 and 7 give 4, 8 and 12.
    EXPECT_EQ(levels, (std::vector<uint16_t>{4, 4, 4, 8, 8, 8, 12, 12}));

    test::ScriptWriter t(kScript);
    t.op(0x90).u8(0).u8(0x01).u8(0x14).u8(0).u8(10);  // step -1 from the start level 10
    marker(t);
    start(t);
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->io16(0x054), 9);
}

TEST_F(ScreenEffects, FadeRangeRefusals) {
    EXPECT_FALSE(start_palette_fade(*core, 1, 0, 0));
    EXPECT_FALSE(start_palette_fade(*core, 1, 512, 1));
    // The range may end at 512 but not pass it: 500 + 13 is 513 and refused, while 500 + 12 is
    // exactly 512 and accepted.
    EXPECT_FALSE(start_palette_fade(*core, 1, 500, 13));
    EXPECT_TRUE(start_palette_fade(*core, 1, 500, 12));
    test::ScriptWriter s(kScript);
    s.op(0x89).u8(0).u8(0).u8(2).u8(0).u16(3);
    start(s);
    EXPECT_FALSE(frame());
    expect_error(kEffectRefused, 0x89, kScript + 1);
}

TEST_F(ScreenEffects, ActorMosaicRange) {
    core->write32(kActorTable, kActors);
    core->write8(kActorCount, 4);
    test::ScriptWriter s(kScript);
    s.op(0x9D).u8(1).u8(255).op(0x80);
    start(s);
    ASSERT_TRUE(frame());
    // The last index 255 is cut to the actor count, so actors 1 to 3 are marked and 0 is left
    // alone. A first index equal to the count, as in the next script, is refused.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(core->read8(kActors + 104 * i + 97), i ? 0x10 : 0) << i;

    test::ScriptWriter t(kScript);
    t.op(0x9D).u8(0).u8(4);
    start(t);
    EXPECT_FALSE(frame());
    expect_error(kEffectRefused, 0x9D, kScript + 1);
}

TEST_F(ScreenEffects, MosaicOnMarksLayersAndActiveActors) {
    core->write32(kActorTable, kActors);
    core->write8(kActorCount, 2);
    core->write8(kActors + 96, 1);  // only actor 0 is active
    test::ScriptWriter s(kScript);
    // Bits 0 and 2 of 0x25 select backgrounds 0 and 2, whose shadows lie 48 bytes apart;
    // background 1 must stay unmarked.
    s.op(0x9B).u8(0x25).op(0x80);
    start(s);
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read16(kShadowBackgrounds) & 0x40, 0x40);
    EXPECT_EQ(core->read16(kShadowBackgrounds + 48) & 0x40, 0);
    EXPECT_EQ(core->read16(kShadowBackgrounds + 96) & 0x40, 0x40);
    EXPECT_EQ(core->read8(kActors + 97), 0x10);
    EXPECT_EQ(core->read8(kActors + 104 + 97), 0);
    EXPECT_EQ(core->read8(kShadowMosaicLayers), 0x25);
}

TEST_F(ScreenEffects, MosaicRampStepsTheSizes) {
    test::ScriptWriter s(kScript);
    s.op(0x9E).u8(0xA0).u8(1).u8(2).u8(0).u8(0).u8(0).u8(32).u8(16);
    marker(s);
    start(s);
    ASSERT_TRUE(frame());  // set up; the period starts counting
    EXPECT_EQ(core->read8(channel(0) + E::kState), 0xA0);
    ASSERT_TRUE(frame());
    // With period 1 a step comes every second frame: frame 3 reaches half of 32 and 16, frame 5
    // the full sizes.
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read8(kShadowMosaicSizes), 16);
    EXPECT_EQ(core->read8(kShadowMosaicSizes + 1), 8);
    EXPECT_EQ(core->read8(kShadowMosaicSizes + 2), 0);  // sprites untouched for part 0
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    EXPECT_EQ(core->read8(kShadowMosaicSizes), 32);
    EXPECT_EQ(core->read8(kShadowMosaicSizes + 1), 16);
    EXPECT_EQ(core->read8(channel(0) + E::kState), 1);
    EXPECT_EQ(frames_until_marker(1), 1);
}

TEST_F(ScreenEffects, WindowRegistersAndEnables) {
    core->write16(kShadowDispcnt, 0x1180);
    // Cleared first, so that the dirty bit seen later must come from the script.
    core->write32(kShadowDirty, 0);
    test::ScriptWriter s(kScript);
    s.op(0xAA).u8(1).u8(5).op(0xAB).u16(0x3F).u16(0x1F).op(0xAC).u8(1).u16(0x10E0).u16(0x2080).op(0x80);
    start(s);
    ASSERT_TRUE(frame());
    // The mask 5 shifted left by 13 gives 0x2000 and 0x8000, which are added to the bits already
    // set.
    EXPECT_EQ(core->read16(kShadowDispcnt), 0x1180 | 0x2000 | 0x8000);
    EXPECT_EQ(core->read32(kShadowDirty) & 1, 1u);
    EXPECT_EQ(core->io16(0x048), 0x3F);
    EXPECT_EQ(core->io16(0x04A), 0x1F);
    EXPECT_EQ(core->io16(0x042), 0x10E0);
    EXPECT_EQ(core->io16(0x046), 0x2080);
}

TEST_F(ScreenEffects, RunnerErrors) {
    struct Case {
        const char* name;
        std::vector<uint8_t> script;
        uint32_t budget, error, opcode, address;
    };
    const uint32_t self = kScript;
    std::vector<Case> cases = {
        {"unknown", {0x95, 0xB0}, 4096, kEffectUnknownCommand, 0xB0, kScript + 2},
        {"budget 0", {0x95}, 0, kEffectBudget, 0, kScript},
        {"never yields", {0x82, uint8_t(self), uint8_t(self >> 8), uint8_t(self >> 16), uint8_t(self >> 24)}, 4096,
         kEffectBudget, 0x82, kScript},
        {"bad palette data", {0x00, 0, 0, 0, 0, 0, 0x10}, 4096, kEffectRefused, 0x00, kScript + 1},
        {"window command without a record", {0xA2}, 4096, kEffectRefused, 0xA2, kScript + 1},
        {"bad access", {0x83, 0, 1, 0, 0, 0, 0x10, 7, 0x80}, 4096, kEffectBadAccess, 0x83, 0x10000000},
    };
    for (const auto& c : cases) {
        // An error is final, so each case needs a fresh runner and a cleared bad-access record;
        // otherwise the previous failure would carry over.
        init_service_runner(core->effect_runner, *core);
        core->bad_access = 0;
        test::GuestWriter(*core).put_bytes(kScript, c.script);
        // Starting succeeds even for a faulty script, because errors only surface when a frame
        // runs it.
        ASSERT_TRUE(start_screen_effect(*core, 0, kScript));
        EXPECT_FALSE(frame(c.budget)) << c.name;
        expect_error(c.error, c.opcode, c.address);
        EXPECT_FALSE(frame());  // final until the next boot
    }
}

TEST_F(ScreenEffects, StartVariants) {
    const uint32_t ch = channel(1);
    // Both fields are set beforehand to show the difference: starting clears the wait but keeps
    // the ramp.
    core->write16(ch + E::kRampA, 0x1234);
    core->write16(ch + E::kWait, 9);
    ASSERT_TRUE(start_screen_effect_with_state(*core, 1, 0x97, kScript));
    EXPECT_EQ(core->read8(ch + E::kState), 0x97);
    EXPECT_EQ(core->read16(ch + E::kWait), 0);
    EXPECT_EQ(core->read16(ch + E::kRampA), 0x1234);  // the ramp keeps its values
    EXPECT_FALSE(start_screen_effect_checked(*core, 2, kScript));
    EXPECT_TRUE(start_screen_effect_checked(*core, 1, kScript));
    EXPECT_EQ(core->read8(ch + E::kState), 1);
}

}  // namespace
}  // namespace pn
