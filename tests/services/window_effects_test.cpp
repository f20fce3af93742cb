#include "services/window_effects.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/background_scripts.h"
#include "engine/game_variables.h"
#include "engine/runners.h"
#include "engine/scene_loading.h"
#include "engine/screen_effects.h"
#include "machine/frame.h"
#include "services/display_shadows.h"
#include "services/heap.h"
#include "services/keypad.h"
#include "support/guest_builder.h"
#include "support/script_writer.h"

namespace pn {
namespace {

// The effect channels, the script, the scratch bytes and the actors get separate places in work
// RAM, far enough apart that no test's data runs into another's.
constexpr uint32_t kArea = 0x02010000;
constexpr uint32_t kScript = 0x02011000;
constexpr uint32_t kScratch = 0x02012000;
constexpr uint32_t kActors = 0x02014000;
// 308 dots of four cycles each, counting H-blank; a frame has 228 such lines.
constexpr uint32_t kCyclesPerLine = 1232;

// A straight ramp stands in for the sine. Its 256 values, from -12000 to 12735, are all different
// and fit 16 bits, so a result reveals which entry was read.
int16_t sine_value(uint32_t i) { return int16_t(int32_t(i) * 97 - 12000); }

class WindowEffects : public ::testing::Test {
protected:
    void SetUp() override {
        // The table is a quarter turn longer than 256 entries and repeats its start there, so an
        // index of up to 255 + 64 needs no wrapping.
        for (uint32_t i = 0; i < 320; ++i) rom.put16(kSineTable + 2 * i, uint16_t(sine_value(i & 0xFF)));
        core = test::make_hardware_core(rom.bytes());
        init_heap(*core);
        init_display_shadows(*core);
        core->write32(kEffectChannels, kArea);
        core->write8(kEffectChannelCount, 1);
    }
    MachineCore& c() { return *core; }
    uint16_t reg(uint32_t offset) { return core->io16(offset); }
    void at_line(uint32_t v) { core->set_io16(kRegVcount, uint16_t(v)); }
    void hblank_callback(uint8_t mode, uint32_t routine) {
        core->write32(kHblankCallbacks + 4u * mode, routine);
        core->write8(kHblankModeByte, mode);
    }
    // H-blank interrupts on, as the game's display commit would leave them.
    void enable_hblank_interrupts() {
        // An H-blank interrupt needs all three switches: the enable bit in DISPSTAT, bit 1 in IE,
        // and IME.
        core->write16(0x04000004, uint16_t(core->read16(0x04000004) | 0x10));
        core->write16(0x04000200, uint16_t(core->read16(0x04000200) | 2));
        core->write16(0x04000208, 1);
    }
    // Advances the hardware to just after the H-blank start of line v of the current frame.
    void run_to_hblank_of(uint32_t v) {
        const uint64_t in_frame = core->video.total_cycles % (228 * kCyclesPerLine);
        const uint64_t target = uint64_t(v) * kCyclesPerLine + 1009;
        // The clock can only go forward. A line already passed in this frame would make the
        // unsigned difference below wrap to a huge number.
        ASSERT_GE(target, in_frame);
        advance_video(core->video, *core, uint32_t(target - in_frame));
    }
    // The sound unit's samples are collected by the frame driver, which these tests leave out.
    void finish_frame() {
        core->pair_count = 0;
        const uint64_t in_frame = core->video.total_cycles % (228 * kCyclesPerLine);
        advance_video(core->video, *core, uint32_t(228 * kCyclesPerLine - in_frame));
    }
    void place(test::ScriptWriter& s) {
        test::GuestWriter guest(*core);
        s.write_to(guest);
        ASSERT_TRUE(start_screen_effect(*core, 0, s.base()));
    }
    bool effect_frame() { return run_screen_effects(*core, core->effect_runner, 4096); }
    // Zero when no window effect is open, so the tests use it to see that an effect has ended.
    uint32_t record() { return core->read32(kWindowEffectRecord); }
    // Kind, window 0 with both registers, restore layers, then the kind's fields.
    static void open_effect(test::ScriptWriter& s, uint8_t kind, uint8_t restore) {
        s.op(0xA7).u8(kind).op(0xA1).u8(0).u16(0x3F).u16(0x1F).u8(restore).u8(0);
    }

    test::RomBuilder rom;
    std::unique_ptr<MachineCore> core;
};

TEST_F(WindowEffects, ServiceModes) {
    struct {
        uint8_t mode;
        uint32_t routine;
        bool ok;
    } cases[] = {
        {19, 0x08000578, false},  // no such mode
        {3, 0x08000579, true},    // bit 0 of the callback is ignored
        {3, 0x080CEA30, true},
        {3, 0x08001234, false},   // no native handler
    };
    for (auto k : cases) {
        hblank_callback(k.mode, k.routine);
        EXPECT_EQ(service_hblank(c()), k.ok) << std::hex << k.routine;
    }
    core->write16(0x04000004, 0x2838);
    hblank_callback(0, 0);
    EXPECT_TRUE(service_hblank(c()));
    EXPECT_EQ(reg(kRegDispstat) & 0xFFF8, 0x2828);  // only the H-blank enable cleared
    core->write8(kVcountModeByte, 0);
    EXPECT_TRUE(service_vcount(c()));
    EXPECT_EQ(reg(kRegDispstat) & 0xFFF8, 0x2808);
    core->write8(kVcountModeByte, 3);
    EXPECT_FALSE(service_vcount(c()));
}

TEST_F(WindowEffects, PerLineHandlerRunsAtEveryHblank) {
    hblank_callback(3, 0x080CEA91);  // BG2 offset from the sine of half the line
    enable_hblank_interrupts();
    for (uint32_t v : {10u, 11u, 12u, 100u}) {
        run_to_hblank_of(v);
        EXPECT_EQ(int16_t(reg(0x018)), sine_value(v / 2)) << v;
    }
    EXPECT_EQ(core->fault.kind, 0u);
}

TEST_F(WindowEffects, HandlerWithoutNativeVersionFaultsTheInterrupt) {
    // Mode 2 is valid but its address has no handler. Inside an interrupt no caller can look at a
    // return value, so the failure has to show as a fault.
    hblank_callback(2, 0x08001234);
    enable_hblank_interrupts();
    run_to_hblank_of(0);
    EXPECT_EQ(core->fault.kind, 11u);
    EXPECT_EQ(core->fault.opcode, 2u);
    EXPECT_EQ(core->fault.address, 2u);
}

TEST_F(WindowEffects, WaveShiftsAndBlendsByLine) {
    core->write16(0x03002CFC, 0);  // BG1 y base
    // Starts at -1 so that the 0 below must have been written by the routine: it takes no argument
    // bytes from the script.
    int32_t bytes = -1;
    EXPECT_EQ(dispatch_effect_routine(c(), 0x0802E22D, 0, bytes), kDone);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(core->read8(kHblankModeByte), 1);
    core->write32(kHblankCallbacks + 4, 0x0802E268);
    enable_hblank_interrupts();
    run_to_hblank_of(20);
    EXPECT_EQ(int16_t(reg(0x018)), sine_value(65) >> 4);
    EXPECT_EQ(reg(0x052), 0x0808);
    run_to_hblank_of(100);
    EXPECT_EQ(reg(0x052), 0x0E02);
    finish_frame();
    finish_frame();
    // Two finished frames count 2 but move the phase once, from 45 to 46.
    EXPECT_EQ(core->read8(kLineCounter), 2);
    EXPECT_EQ(core->read8(kLineBand), 46);  // the phase moves every second frame
    EXPECT_EQ(int16_t(core->read16(kLineSpeed)), sine_value(46) >> 3);
    EXPECT_EQ(dispatch_effect_routine(c(), 0x0802E258, 0, bytes), kDone);
    EXPECT_EQ(core->read8(kHblankModeByte), 0);
}

TEST_F(WindowEffects, WaveBlendStepsAtEachBandsLastLine) {
    // c = base line + VCOUNT; each blend holds up to and including its line.
    struct {
        int16_t base;
        uint32_t line;
        uint16_t alpha;
    } cases[] = {
        {0, 55, 0x0808},  {0, 56, 0x0907},  {0, 64, 0x0907},  {0, 65, 0x0A06},  {0, 72, 0x0A06},
        {0, 73, 0x0B05},  {0, 80, 0x0B05},  {0, 81, 0x0C04},  {0, 88, 0x0C04},  {0, 89, 0x0D03},
        {0, 96, 0x0D03},  {0, 97, 0x0E02},  {0, 104, 0x0E02}, {0, 105, 0x0F01}, {0, 112, 0x0F01},
        {0, 113, 0x1000}, {-10, 65, 0x0808}, {-10, 66, 0x0907}, {50, 62, 0x0F01}, {50, 63, 0x1000},
    };
    // The low byte is the weight of the first blend target and the high byte that of the second.
    // They add up to 16, and each band moves one sixteenth to the second. The base counts with its
    // sign: -10 + 66 = 56 is the first line of the second band.
    hblank_callback(1, 0x0802E268);
    for (auto k : cases) {
        core->write16(kLineSpeed, uint16_t(k.base));
        at_line(k.line);
        ASSERT_TRUE(service_hblank(c()));
        EXPECT_EQ(reg(0x052), k.alpha) << k.base << " + " << k.line;
    }
}

TEST_F(WindowEffects, SplitBlendAlternatesLines104And0) {
    core->write32(kVcountCallbacks + 4, 0x080CD4E1);
    core->write8(kVcountModeByte, 1);
    core->write16(0x04000004, uint16_t(50 << 8 | 0x20));
    core->write16(0x04000200, 4);
    core->write16(0x04000208, 1);
    run_to_hblank_of(60);
    EXPECT_EQ(reg(0x052), 0x0A06);
    EXPECT_EQ(reg(kRegDispstat) >> 8, 104);
    // Alpha blending with BG1 as first target and BG0, BG2, BG3 and the sprites as second targets.
    EXPECT_EQ(reg(0x050), 0x1D42);
    run_to_hblank_of(110);
    EXPECT_EQ(reg(0x052), 0x040C);
    EXPECT_EQ(reg(kRegDispstat) >> 8, 0);
    finish_frame();
    run_to_hblank_of(10);
    EXPECT_EQ(reg(0x052), 0x0A06);
    EXPECT_EQ(core->fault.kind, 0u);
}

TEST_F(WindowEffects, WipesFinishAfterTheirFrames) {
    struct {
        uint8_t kind;
        uint32_t routine;
        int frames;
    } cases[] = {{1, 0x0800EF60, 30}, {2, 0x0800F084, 31}, {6, 0x0800F6AC, 31}};
    for (auto k : cases) {
        test::ScriptWriter s(kScript);
        open_effect(s, k.kind, 0x13);
        s.op(0xA8).u8(8).u8(2).op(0xA2).op(0x81).u16(0xFFFF);
        place(s);
        ASSERT_TRUE(effect_frame());
        ASSERT_NE(record(), 0u);
        const uint8_t mode = core->read8(kHblankModeByte);
        EXPECT_EQ(mode, k.kind + 11);
        EXPECT_EQ(core->read8(kWindowEffectDone), 0);
        EXPECT_EQ(core->read16(kShadowDispcnt) & 0x3F00, 0x3F00 | 0x2000);
        EXPECT_EQ(reg(0x0B0), kEdgeWord & 0xFFFF);
        // DMA 0 is enabled and repeats at each H-blank, copying one halfword from a fixed source
        // to a fixed register. The handlers therefore just store the next edge in memory.
        EXPECT_EQ(reg(0x0BA), 0xA340);
        core->write32(kHblankCallbacks + 4u * mode, k.routine);
        // With the line held at 160, each call counts as one frame. At step 8, kind 1 ends on
        // reaching 30 * 8 = 240, while the other two need one more call.
        at_line(160);
        int frames = 0;
        // The limit of 40 turns a wipe that never ends into a failed check instead of a hang.
        while (record() != 0 && frames < 40) {
            ASSERT_TRUE(service_hblank(c()));
            ++frames;
        }
        EXPECT_EQ(frames, k.frames) << int(k.kind);
        EXPECT_EQ(core->read8(kWindowEffectDone), 1);
        EXPECT_EQ(core->read8(kHblankModeByte), 0);
        // The restore byte 0x13 comes back as the layer bits 0x1300, and the window 0 bit is off
        // again.
        EXPECT_EQ(core->read16(kShadowDispcnt) & 0x7F00, 0x1300);
        EXPECT_EQ(reg(0x0BA), 0);
    }
}

TEST_F(WindowEffects, WipeLinesAlternateItsEdges) {
    test::ScriptWriter s(kScript);
    open_effect(s, 1, 0);
    s.op(0xA8).u8(16).u8(2).op(0xA2).op(0x81).u16(0xFFFF);
    place(s);
    ASSERT_TRUE(effect_frame());
    core->write32(kHblankCallbacks + 4 * 12, 0x0800EF60);
    at_line(160);
    ASSERT_TRUE(service_hblank(c()));
    EXPECT_EQ(reg(0x040), 224);  // line 0 is set directly
    // After one step of 16 the two edges are 0 to 240 - 16 = 224 and 16 to 240. The high byte of
    // an edge is its left side and the low byte its right side.
    const uint16_t expected[] = {224, 16 * 256 + 240, 224};
    for (uint32_t v = 0; v < 3; ++v) {
        at_line(v);
        ASSERT_TRUE(service_hblank(c()));
        EXPECT_EQ(core->read16(kEdgeWord), expected[v]) << v;
    }
}

TEST_F(WindowEffects, InterlaceWipesOpenAlternateLinesOrBandHalves) {
    struct Line {
        uint16_t edge, bg3;
    };
    // P = 100: the closed part 0 .. 140, the open part 100 .. 240.
    const uint16_t closed = 140, open = 100 * 256 + 240, back = uint16_t(100 - 240);
    const struct {
        uint32_t routine;
        uint8_t band;
        std::vector<Line> lines;
    } cases[] = {
        {0x080CE15C, 1, {{closed, 140}, {open, back}, {closed, 140}}},
        {0x080CE280, 4, {{closed, 0}, {closed, back}, {open, back}, {open, 140}, {closed, 140}}},
    };
    for (const auto& w : cases) {
        // Builds a new core for every wipe, so that counters and registers left by the first
        // cannot affect the second.
        SetUp();
        hblank_callback(5, w.routine);
        core->write8(kLineCentreX, 100);
        core->write8(kLineBand, w.band);
        for (uint32_t v = 0; v < w.lines.size(); ++v) {
            at_line(v);
            ASSERT_TRUE(service_hblank(c()));
            // With bands of 4, two lines are closed and two are open. There the BG3 offset changes
            // one line before the edge does.
            EXPECT_EQ(core->read16(kLineEdgeWord), w.lines[v].edge) << std::hex << w.routine << " line " << v;
            EXPECT_EQ(reg(0x01C), w.lines[v].bg3) << std::hex << w.routine << " line " << v;
        }
    }
    // At line 160 the wipe moves on by its step, reaches 240 and stops only past it.
    core->write8(kLineCentreY, 70);
    at_line(160);
    ASSERT_TRUE(service_hblank(c()));
    EXPECT_EQ(core->read8(kLineCentreX), 170);
    EXPECT_EQ(core->read8(kLineCounter), 0);
    ASSERT_TRUE(service_hblank(c()));
    EXPECT_EQ(core->read8(kLineCentreX), 240);
    EXPECT_EQ(core->read8(kLineCentreY), 70);
    ASSERT_TRUE(service_hblank(c()));
    EXPECT_EQ(core->read8(kLineCentreX), 240);
    EXPECT_EQ(core->read8(kLineCentreY), 0);
}

TEST_F(WindowEffects, BandWipeStaggersEachBandAndStopsPastTheLastOne) {
    hblank_callback(5, 0x080CE3EC);
    core->write8(kLineBand, 4);
    core->write8(kLineStagger, 10);
    core->write16(kLineProgress, 100);
    core->write8(kLineCentreY, 20);
    const struct {
        uint32_t v;
        uint16_t edge, bg3;
    } lines[] = {
        {3, 100 * 256 + 240, 140}, {4, 100 * 256 + 240, 140}, {7, 90 * 256 + 240, 150}, {11, 80 * 256 + 240, 160},
    };
    for (const auto& l : lines) {
        at_line(l.v);
        ASSERT_TRUE(service_hblank(c()));
        EXPECT_EQ(core->read16(kLineEdgeWord), l.edge) << l.v;
        EXPECT_EQ(reg(0x01C), l.bg3) << l.v;
    }
    at_line(160);
    ASSERT_TRUE(service_hblank(c()));
    EXPECT_EQ(core->read16(kLineProgress), 120);
    EXPECT_EQ(core->read8(kLineCounter), 0);
    EXPECT_EQ(core->read8(kLineCentreY), 20);
    // One step of 20 reaches 640 and a second one 660; the step is cleared on the second.
    core->write16(kLineProgress, 620);  // 40 bands of 10 + 240 = 640: reached, not yet passed
    ASSERT_TRUE(service_hblank(c()));
    EXPECT_EQ(core->read8(kLineCentreY), 20);
    ASSERT_TRUE(service_hblank(c()));
    EXPECT_EQ(core->read16(kLineProgress), 660);
    EXPECT_EQ(core->read8(kLineCentreY), 0);
    // Line 159 starts the band of line 160, the last one drawn.
    core->write16(kLineProgress, 50);
    at_line(159);
    ASSERT_TRUE(service_hblank(c()));
    EXPECT_EQ(core->read16(kLineEdgeWord), 50 * 256 + 240);
    // The line after 227 is line 0, a band start; an edge past 240 is held at 240.
    core->write16(kLineProgress, 300);
    core->write8(kLineCounter, 0);
    at_line(227);
    ASSERT_TRUE(service_hblank(c()));
    EXPECT_EQ(core->read16(kLineEdgeWord), 240 * 256 + 240);
}

TEST_F(WindowEffects, StaggeredWipeWithoutBandsStillFinishes) {
    test::ScriptWriter s(kScript);
    open_effect(s, 3, 0);
    s.op(0xA9).u8(16).u8(0).u8(5).op(0xA2).op(0x81).u16(0xFFFF);
    place(s);
    ASSERT_TRUE(effect_frame());
    core->write32(kHblankCallbacks + 4 * 14, 0x0800F1EC);
    int frames = 0;
    while (record() != 0 && frames < 40) {
        at_line(5);
        ASSERT_TRUE(service_hblank(c()));
        at_line(160);
        ASSERT_TRUE(service_hblank(c()));
        ++frames;
    }
    EXPECT_EQ(frames, 16);  // progress 256 is the first past 240
}

TEST_F(WindowEffects, SweepClosesAfter15FramesAndTheScriptGoesOn) {
    test::ScriptWriter s(kScript);
    open_effect(s, 8, 0x11);
    // 0xF8 is -8: both sides move in by 8 per frame, so the first frame leaves 8 to 232 and the
    // fifteenth 120 to 120, which is 0x7878. The script waits behind the effect and then stores 1
    // in the scratch byte.
    s.op(0xA9).u8(0xF8).u8(0).u8(0).op(0xA2).op(0x83).u8(0).u8(1).u32(kScratch).u8(1).op(0x80);
    place(s);
    ASSERT_TRUE(effect_frame());
    EXPECT_EQ(core->read8(kArea + ScreenEffectChannel::kState), 174);
    EXPECT_EQ(core->read16(kEdgeWord), 8 * 256 + 232);
    EXPECT_EQ(reg(0x044), 160);
    EXPECT_EQ(reg(0x0BA), 0x9340);  // copied at each V-blank
    for (int frame = 2; frame <= 14; ++frame) ASSERT_TRUE(effect_frame());
    EXPECT_NE(record(), 0u);
    ASSERT_TRUE(effect_frame());
    EXPECT_EQ(record(), 0u);
    EXPECT_EQ(core->read16(kEdgeWord), 0x7878);
    EXPECT_EQ(core->read8(kWindowEffectDone), 1);
    // The script does not go on in the frame that ends the effect, but in the next one.
    EXPECT_EQ(core->read8(kScratch), 0);
    ASSERT_TRUE(effect_frame());
    EXPECT_EQ(core->read8(kScratch), 1);
}

TEST_F(WindowEffects, IrisGrowsToItsTarget) {
    test::ScriptWriter s(kScript);
    open_effect(s, 5, 0);
    s.op(0xA8).u8(120).u8(80).op(0xA4).u8(0).u8(0).u8(120).u8(0).op(0xA5).u8(4).u8(0).u8(0).op(0xA2)
        .op(0x81).u16(0xFFFF);
    place(s);
    ASSERT_TRUE(effect_frame());
    const uint32_t rec = record();
    ASSERT_NE(rec, 0u);
    EXPECT_EQ(core->read16(rec + 5), 4);
    // The half-widths for radius 4, from the outermost row to the centre. The last entry is the
    // centre row, so it equals the radius.
    const uint8_t widths[] = {1, 3, 3, 4, 4};
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(core->read8(rec + 17 + k), widths[k]) << k;
    core->write32(kHblankCallbacks + 4 * 16, 0x0800F4FC);
    ASSERT_EQ(core->read8(kHblankModeByte), 16);
    // The handler finds its row from the record's own counter, not from VCOUNT. At row 80 the
    // half-width 4 around x 120 gives 116 to 124; row 90 is ten rows off and gets an empty window.
    core->write8(rec + 12, 80);  // the line counter at the centre row
    at_line(10);
    ASSERT_TRUE(service_hblank(c()));
    EXPECT_EQ(core->read16(kEdgeWord), 116 * 256 + 124);
    at_line(10);
    core->write8(rec + 12, 90);  // beyond the radius
    ASSERT_TRUE(service_hblank(c()));
    EXPECT_EQ(core->read16(kEdgeWord), 0);

    at_line(160);
    // The radius is already 4, so 29 steps of 4 bring it to exactly 120. The record is still there
    // then, and the next call releases it and opens the window to the full width.
    for (int frame = 1; frame <= 29; ++frame) ASSERT_TRUE(service_hblank(c()));
    EXPECT_EQ(core->read16(rec + 5), 120);
    EXPECT_EQ(record(), rec);
    ASSERT_TRUE(service_hblank(c()));
    EXPECT_EQ(record(), 0u);
    EXPECT_EQ(reg(0x040), 240);
    EXPECT_EQ(core->read8(kWindowEffectDone), 1);
}

TEST_F(WindowEffects, CommandsNeedARecordAndAKnownKind) {
    const uint32_t ch = kArea;
    test::GuestWriter(*core).put_bytes(kScript, {9, 0, 0});
    bool go_on = false;
    // Without a record these commands must fail and not write through a null pointer. 167, which
    // creates the record, is tried by itself below.
    for (uint8_t command : {161, 162, 163, 164, 165, 166, 168, 169, 173, 174})
        EXPECT_FALSE(run_window_effect_opcode(c(), ch, command, kScript, go_on)) << int(command);
    EXPECT_FALSE(run_window_effect_opcode(c(), ch, 167, kScript, go_on));  // kind 9
    EXPECT_EQ(record(), 0u);
    core->write8(kScript, 1);
    ASSERT_TRUE(run_window_effect_opcode(c(), ch, 167, kScript, go_on));
    EXPECT_NE(record(), 0u);
    // Refused even though a record is open now.
    EXPECT_FALSE(run_window_effect_opcode(c(), ch, 170, kScript, go_on));
    ASSERT_TRUE(run_window_effect_opcode(c(), ch, 166, kScript, go_on));
    EXPECT_EQ(record(), 0u);
}

TEST_F(WindowEffects, CentreFollowsTheActorAndLooksAhead) {
    core->write32(kActorTable, kActors);
    // Just enough actors for index 10, the one the centre follows here.
    core->write8(kActorCount, 11);
    const uint32_t actor = kActors + 104 * 10;
    core->write16(actor + 26, 50);
    core->write16(actor + 34, 60);
    core->write8(actor + 96, 4);  // facing right
    core->write16(0x03002CFA, 3);
    core->write16(0x03002CFC, 4);
    write_halfword_variable(c(), 42, 10);
    write_halfword_variable(c(), 34, 7);
    write_halfword_variable(c(), 35, 8);
    bool go_on = false;
    test::GuestWriter(*core).put_bytes(kScript, {1, 255, 0, 254, 0, 253, 0});
    ASSERT_TRUE(run_window_effect_opcode(c(), kArea, 167, kScript, go_on));
    const uint32_t rec = record();
    // x is 50 + 3 plus a look-ahead of 20, giving 73. Holding B below makes that 40 and x 93,
    // while y stays at 84.
    ASSERT_TRUE(run_window_effect_opcode(c(), kArea, 163, kScript + 1, go_on));
    EXPECT_EQ(core->read8(rec + 3), 73);
    EXPECT_EQ(core->read8(rec + 4), 84);
    ASSERT_TRUE(run_window_effect_opcode(c(), kArea, 163, kScript + 3, go_on));
    EXPECT_EQ(core->read8(rec + 3), 30);
    EXPECT_EQ(core->read8(rec + 4), 32);
    core->write16(kKeysHeld, 2);  // B doubles the look-ahead
    ASSERT_TRUE(run_window_effect_opcode(c(), kArea, 163, kScript + 5, go_on));
    EXPECT_EQ(core->read8(rec + 3), 93);
    EXPECT_EQ(core->read8(rec + 4), 84);
    // The flag switches to another actor. With 11 actors, index 13 has to be refused and not read
    // from beyond the table.
    write_flag(c(), 347, true);  // actor 13, beyond the table
    EXPECT_FALSE(run_window_effect_opcode(c(), kArea, 163, kScript + 1, go_on));
}

TEST_F(WindowEffects, EdgeStepRoutine) {
    struct {
        uint8_t c;
        uint32_t field;
        uint8_t before, after;
    } cases[] = {
        {1, kLineCentreY, 100, 104}, {1, kLineCentreY, 236, 236}, {0, kLineCentreY, 5, 1},
        {0, kLineCentreY, 4, 4},     {2, kLineCentreX, 10, 6},    {3, kLineCentreX, 235, 239},
        {5, kLineRadius, 197, 199},  {5, kLineRadius, 198, 198},  {4, kLineRadius, 2, 2},
        {4, kLineRadius, 3, 1},      {6, kLineRadius, 50, 50},
    };
    // The argument picks a direction: 0 and 1 move y by 4, 2 and 3 move x by 4, 4 and 5 change the
    // radius by 2, and 6 does nothing. A step is dropped whole if it would reach the limit: 236 +
    // 4 = 240 and 198 + 2 = 200 stay put, while 235 and 197 still move.
    for (auto k : cases) {
        core->write8(k.field, k.before);
        core->write8(kScratch, k.c);
        int32_t bytes = 0;
        EXPECT_EQ(dispatch_effect_routine(c(), 0x080CE679, kScratch, bytes), kDone);
        EXPECT_EQ(bytes, 1);
        EXPECT_EQ(core->read8(k.field), k.after) << int(k.c) << " " << int(k.before);
    }
    int32_t bytes = 0;
    EXPECT_EQ(dispatch_effect_routine(c(), 0x080CE67C, kScratch, bytes), kNotMine);
}

TEST_F(WindowEffects, BlendAndInterruptRoutines) {
    int32_t bytes = 0;
    core->write16(0x04000208, 1);
    // Bit 2 is the V-count interrupt. One routine takes it out of IE and the next puts it back;
    // the other bits and IME must survive.
    core->write16(0x04000200, 0x2007);
    EXPECT_EQ(dispatch_effect_routine(c(), 0x080CD554, 0, bytes), kDone);
    EXPECT_EQ(reg(kRegIe), 0x2003);
    EXPECT_EQ(reg(kRegIme), 1);
    EXPECT_EQ(dispatch_effect_routine(c(), 0x080CF218, 0, bytes), kDone);
    EXPECT_EQ(reg(kRegIe), 0x2007);
    EXPECT_EQ(core->read8(kVcountModeByte), 2);
    core->write32(kShadowDirty, 0);
    EXPECT_EQ(dispatch_effect_routine(c(), 0x080CD33C, 0, bytes), kDone);
    EXPECT_EQ(core->read8(kShadowBldcnt), 0x42);
    EXPECT_EQ(core->read8(kShadowEva), 3);
    EXPECT_EQ(core->read8(kShadowEva + 1), 14);
    EXPECT_EQ(core->read32(kShadowDirty) & 2, 0u);  // the shadow is not marked
    EXPECT_EQ(core->read8(kVcountModeByte), 1);
    // With this variable at 1 the window covers rows 112 to 138 and columns 185 to 207.
    write_byte_variable(c(), 96, 1);
    EXPECT_EQ(dispatch_effect_routine(c(), 0x080CEA34, 0, bytes), kDone);
    EXPECT_EQ(core->read8(kHblankModeByte), 4);
    EXPECT_EQ(reg(0x044), 0x708A);
    EXPECT_EQ(reg(0x040), 0xB9CF);
}

TEST_F(WindowEffects, CircleLineEffectDrawsThroughDma0) {
    write_byte_variable(c(), 97, 8);  // a circle of radius 24 at (120, 160)
    core->write16(kScratch, 0);
    int32_t bytes = 0;
    ASSERT_EQ(dispatch_effect_routine(c(), 0x080CE72C, kScratch, bytes), kDone);
    EXPECT_EQ(bytes, 2);
    EXPECT_EQ(core->read8(kHblankModeByte), 6);
    EXPECT_NE(core->read32(kCircleTable), 0u);
    EXPECT_EQ(core->read8(kLineRadius), 24);
    EXPECT_EQ(reg(0x000) & 0x2000, 0x2000);
    EXPECT_EQ(reg(0x048), 0x1F);
    core->write32(kHblankCallbacks + 4 * 6, 0x080CE4AC);
    enable_hblank_interrupts();
    run_to_hblank_of(100);
    EXPECT_EQ(reg(0x040), 0);
    run_to_hblank_of(150);
    const uint16_t edge = reg(0x040);
    EXPECT_NE(edge, 0);
    EXPECT_EQ((edge >> 8) + (edge & 0xFF), 240);  // centred on x 120
    finish_frame();
    EXPECT_EQ(core->fault.kind, 0u);
    EXPECT_EQ(core->read8(kLineRadius), 24);

    ASSERT_EQ(dispatch_effect_routine(c(), 0x080CE9F4, 0, bytes), kDone);
    EXPECT_EQ(reg(0x000) & 0x2000, 0);
    EXPECT_EQ(core->read8(kHblankModeByte), 0);
    // One past the value used above is not a known circle and has to fail.
    write_byte_variable(c(), 97, 9);
    EXPECT_EQ(dispatch_effect_routine(c(), 0x080CE72C, kScratch, bytes), kFailed);
}

TEST_F(WindowEffects, CircleLinesInsideTheRadiusAndRadiiItKeepsBuilding) {
    const uint32_t table = heap_alloc(c(), 241, true);
    // With the half-width equal to its index, an edge shows directly which entry was used: row 71
    // is 10 - 9 = 1, giving 99 to 101, and row 80 is 10, giving 90 to 110.
    for (uint32_t k = 0; k <= 240; ++k) core->write8(table + k, uint8_t(k));  // half-width k at entry k
    core->write32(kCircleTable, table);
    hblank_callback(6, 0x080CE4AC);
    core->write8(kLineCentreX, 100);
    core->write8(kLineCentreY, 80);
    core->write8(kLineRadius, 10);
    // Drawn only strictly between cy - r and cy + r; entry r - |i - cy|.
    struct {
        uint8_t counter;
        uint16_t edge;
    } lines[] = {{70, 0}, {71, 99 * 256 + 101}, {80, 90 * 256 + 110}, {89, 99 * 256 + 101}, {90, 0}};
    for (auto l : lines) {
        core->write8(kLineCounter, l.counter);
        // A value no case expects, so an edge of 0 must really have been written.
        core->write16(kLineEdgeWord, 0xEEEE);
        at_line(5);
        ASSERT_TRUE(service_hblank(c()));
        EXPECT_EQ(core->read16(kLineEdgeWord), l.edge) << int(l.counter);
        EXPECT_EQ(core->read8(kLineCounter), l.counter + 1);
    }
    // At line 160 a radius of 1-199 rebuilds the table; others end the circle.
    core->write8(kLineRadiusStep, 0);
    for (uint8_t r : {0, 1, 199, 200}) {
        core->write8(kCircleFinished, 0);
        core->write8(kLineRadius, r);
        // The marker at entry 0 survives when the table is not rebuilt and becomes 0 when it is.
        core->write8(table, 0xEE);
        at_line(160);
        ASSERT_TRUE(service_hblank(c()));
        const bool builds = r >= 1 && r <= 199;
        EXPECT_EQ(core->read8(kCircleFinished), builds ? 0 : 255) << int(r);
        EXPECT_EQ(core->read8(table), builds ? 0 : 0xEE) << int(r);
    }
}

TEST_F(WindowEffects, CircleWidthsFollowTheRadiusStep) {
    const uint32_t table = heap_alloc(c(), 241, true);
    core->write32(kCircleTable, table);
    // The largest radius fills entry 240, the last of the 241 bytes. The second argument of the
    // call goes into entry 0.
    core->write8(kLineRadius, 240);
    core->write8(kLineRadiusStep, 0);
    ASSERT_TRUE(build_circle_widths(c(), 7));
    EXPECT_EQ(core->read8(table), 7);
    EXPECT_EQ(core->read8(table + 240), 240);  // the half-width one row from the centre
    core->write8(kLineRadius, 10);
    core->write8(kLineRadiusStep, 0xFE);  // shrinking by 2
    ASSERT_TRUE(build_circle_widths(c(), 7));
    EXPECT_EQ(core->read8(kLineRadius), 8);
    // The step is still -2, so 1 would become -1 and wrap to 255 in a byte. It is held at 0
    // instead, and entry 0 is cleared although 7 was passed.
    core->write8(kLineRadius, 1);
    ASSERT_TRUE(build_circle_widths(c(), 7));
    EXPECT_EQ(core->read8(kLineRadius), 0);  // below the floor: gone
    EXPECT_EQ(core->read8(table), 0);
}

}  // namespace
}  // namespace pn
