// The scanline clock (DISPSTAT, VCOUNT, interrupt requests and delivery)
// and the four hardware timers.
#include <gtest/gtest.h>

#include <vector>

#include "machine/frame.h"
#include "machine/machine_core.h"
#include "machine/renderer.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

constexpr uint32_t kIe = 0x04000200;
constexpr uint32_t kIf = 0x04000202;
constexpr uint32_t kIme = 0x04000208;
constexpr uint32_t kDispstat = 0x04000004;

// The clock as it stood when the handler was called, so that a test can check when a request was
// served and not just that it was.
struct Delivery {
    uint32_t line;
    uint32_t cycle_in_line;
    uint64_t total_cycles;
    uint16_t pending;
};

// Stands in for the game's interrupt handler: notes each call and, unless
// told not to, acknowledges what it was handed.
struct Recorder {
    MachineCore* core = nullptr;
    bool acknowledge = true;
    bool bad_access_on_first_call = false;
    std::vector<Delivery> calls;

    // The call is noted before anything else, so a call that ends in a bad access still counts.
    static void handle(void* user, uint16_t pending) {
        auto& r = *static_cast<Recorder*>(user);
        MachineCore& c = *r.core;
        r.calls.push_back({c.video.line, c.video.cycle_in_line, c.video.total_cycles, pending});
        if (r.bad_access_on_first_call && r.calls.size() == 1) c.read8(0x01000000);
        // Writing ones to IF clears those bits. Without this the request stays pending and the
        // handler is called again after the next step.
        if (r.acknowledge) c.write16(kIf, pending);
    }
};

class TimingTest : public ::testing::Test {
protected:
    // The ROM image is built once for the suite and freed after the last test, so it outlives each
    // fixture's core.
    static void SetUpTestSuite() { rom_ = new std::vector<uint8_t>(test::RomBuilder().bytes()); }
    static void TearDownTestSuite() {
        delete rom_;
        rom_ = nullptr;
    }
    void SetUp() override {
        core_ = test::make_hardware_core(*rom_);
        recorder_.core = core_.get();
        core_->video.handler = &Recorder::handle;
        core_->video.user = &recorder_;
    }

    MachineCore& core() { return *core_; }
    void advance(uint32_t cycles) { advance_video(core().video, core(), cycles); }
    uint16_t dispstat() { return core().io16(kRegDispstat); }
    uint16_t iflags() { return core().io16(kRegIf); }
    TimerChannel& timer(int n) { return core().video.timers.timer[n]; }
    // The reload goes first because the control write may start the timer, which loads the counter
    // from it. On a timer that is already running, the new reload waits for the next overflow.
    void set_timer(int n, uint16_t reload, uint16_t control) {
        core().write16(0x04000100 + 4 * n, reload);
        core().write16(0x04000102 + 4 * n, control);
    }
    void enable_interrupts(uint16_t ie) {
        core().write16(kIe, ie);
        core().write16(kIme, 1);
    }

    static std::vector<uint8_t>* rom_;
    std::unique_ptr<MachineCore> core_;
    Recorder recorder_;
};

std::vector<uint8_t>* TimingTest::rom_ = nullptr;

// ---------------------------------------------------------------- video timing

TEST_F(TimingTest, InitialStatusMatchesLineZero) {
    EXPECT_EQ(dispstat(), 0x0004);
    EXPECT_EQ(core().io16(kRegVcount), 0);
    const struct {
        uint16_t before, after;
    } cases[] = {{0x0007, 0x0004}, {0x0503, 0x0500}, {0x0038, 0x003C}, {0xFF3F, 0xFF38}};
    for (const auto& c : cases) {
        core().set_io16(kRegDispstat, c.before);
        // A stale line number, to show that initialisation sets VCOUNT back to 0.
        core().set_io16(kRegVcount, 99);
        init_video_timing(core().video, core(), core().framebuffer, &Recorder::handle, &recorder_);
        EXPECT_EQ(dispstat(), c.after) << std::hex << c.before;
        EXPECT_EQ(core().io16(kRegVcount), 0);
        EXPECT_EQ(core().video.line, 0u);
        EXPECT_EQ(core().video.total_cycles, 0u);
        EXPECT_EQ(core().timer_unit, &core().video.timers);
    }
}

TEST_F(TimingTest, HblankAndVblankFlagsFollowTheBeam) {
    core().write16(kDispstat, 0x0010);  // H-blank requests on
    for (uint32_t line = 0; line < 228; ++line) {
        SCOPED_TRACE(line);
        bool vblank = line >= 160 && line <= 226;
        EXPECT_EQ(core().io16(kRegVcount), line);
        EXPECT_EQ(dispstat() & 1, vblank ? 1 : 0);
        // Stopping at 1007 and then taking one more cycle pins the H-blank edge to cycle 1008. The
        // 224 cycles after it complete the line of 1,232.
        advance(1007);
        EXPECT_EQ(dispstat() & 2, 0);
        EXPECT_EQ(iflags() & 2, 0);
        advance(1);
        EXPECT_EQ(core().video.cycle_in_line, 1008u);
        EXPECT_EQ(dispstat() & 2, 2);
        EXPECT_EQ(iflags() & 2, 2);  // also in the vertical blank
        EXPECT_EQ(dispstat() & 1, vblank ? 1 : 0);
        // Acknowledged right at the edge, so that the zero at the end of the line shows that
        // leaving H-blank raises nothing.
        core().write16(kIf, 2);
        advance(224);
        EXPECT_EQ(dispstat() & 2, 0);
        EXPECT_EQ(iflags(), 0);
    }
    EXPECT_EQ(core().video.line, 0u);
    EXPECT_EQ(core().video.frame_count, 1u);
    EXPECT_EQ(core().video.total_cycles, uint64_t(kCyclesPerFrame));
    EXPECT_TRUE(recorder_.calls.empty());  // IME is 0
}

TEST_F(TimingTest, NoRequestsWithoutTheirEnableBits) {
    // Both the compare line and the vertical blank come up during this frame, so the zero below is
    // not for lack of events.
    core().write16(kDispstat, 0xA000);  // LYC 160, no interrupt enables
    advance(kCyclesPerFrame);
    EXPECT_EQ(iflags(), 0);
}

TEST_F(TimingTest, VcountMatchAndVblankAreDeliveredAtTheirLines) {
    core().write16(kDispstat, 0x2028);  // V-count on line 32 and V-blank interrupts
    enable_interrupts(0x0005);
    advance(31 * kCyclesPerLine + 1231);
    EXPECT_TRUE(recorder_.calls.empty());
    EXPECT_EQ(dispstat() & 4, 0);
    advance(1);
    EXPECT_EQ(dispstat() & 4, 4);
    advance(kCyclesPerLine);
    EXPECT_EQ(dispstat() & 4, 0);  // cleared at the next line's start
    advance(kCyclesPerFrame - 33 * kCyclesPerLine);
    ASSERT_EQ(recorder_.calls.size(), 2u);
    EXPECT_EQ(recorder_.calls[0].line, 32u);
    EXPECT_EQ(recorder_.calls[0].cycle_in_line, 0u);
    EXPECT_EQ(recorder_.calls[0].pending, 4);
    EXPECT_EQ(recorder_.calls[1].line, 160u);
    EXPECT_EQ(recorder_.calls[1].cycle_in_line, 0u);
    EXPECT_EQ(recorder_.calls[1].pending, 1);
    EXPECT_EQ(recorder_.calls[1].total_cycles, uint64_t(kFirstFrameCycles));
}

TEST_F(TimingTest, RequestsStayPendingWithoutImeOrIe) {
    core().write16(kDispstat, 0x2028);
    core().write16(kIe, 0x0005);  // IME stays 0
    advance(kCyclesPerFrame);
    EXPECT_TRUE(recorder_.calls.empty());
    EXPECT_EQ(iflags(), 0x0005);

    // Clears what the first half left behind, so the 0x0005 checked at the end was raised by the
    // second frame.
    core().write16(kIf, 0xFFFF);
    core().write16(kIe, 0x0002);  // only H-blank enabled, which is not requested
    core().write16(kIme, 1);
    advance(kCyclesPerFrame);
    EXPECT_TRUE(recorder_.calls.empty());
    EXPECT_EQ(iflags(), 0x0005);
}

TEST_F(TimingTest, HandlerIsCalledAfterEveryStepWhileARequestIsPending) {
    recorder_.acknowledge = false;
    // Stored straight into the I/O image, since a bus write of 1 to IF would clear the request
    // instead of raising it.
    core().set_io16(kRegIf, 0x0001);
    enable_interrupts(0x0001);
    advance(2000);  // line events at 1008 and 1232, sound events every 512 cycles
    // Time moves in steps that end at the nearest event. 512, 1024 and 1536 are sound events, 1008
    // is the start of H-blank, 1232 is the end of the line, and 2000 is where the advance itself
    // ends. The unacknowledged request is handed over at each of them.
    const uint64_t ends[] = {512, 1008, 1024, 1232, 1536, 2000};
    ASSERT_EQ(recorder_.calls.size(), std::size(ends));
    for (size_t i = 0; i < std::size(ends); ++i) EXPECT_EQ(recorder_.calls[i].total_cycles, ends[i]) << i;
}

TEST_F(TimingTest, FirstFrameIsShortAndEveryFrameEndsAtLine160) {
    core().write16(kDispstat, 0x0008);
    advance_frame_hardware(core(), 0x0201);
    EXPECT_EQ(core().pair_count, 385u);  // one pair per 512 cycles
    // The key register is active low: the pressed keys 0x0201 are cleared out of 0x03FF, which
    // leaves 0x01FE.
    EXPECT_EQ(core().io16(kRegKeyinput), 0x01FE);
    EXPECT_EQ(core().video.total_cycles, uint64_t(kFirstFrameCycles));
    EXPECT_EQ(core().video.line, 160u);
    EXPECT_EQ(core().video.cycle_in_line, 0u);
    EXPECT_EQ(core().io16(kRegVcount), 160);
    EXPECT_EQ(dispstat() & 1, 1);
    EXPECT_EQ(iflags() & 1, 1);

    core().write16(kIf, 1);
    core().frame_counter = 1;
    // A leftover value, to show that the pair count starts afresh with each frame and does not add
    // up.
    core().pair_count = 7;
    for (uint64_t frame = 1; frame <= 3; ++frame) {
        advance_frame_hardware(core(), 0);
        EXPECT_TRUE(core().pair_count == 548 || core().pair_count == 549) << core().pair_count;
        EXPECT_EQ(core().io16(kRegKeyinput), 0x03FF);
        EXPECT_EQ(core().video.total_cycles, kFirstFrameCycles + frame * kCyclesPerFrame);
        EXPECT_EQ(core().video.frame_count, frame);
        EXPECT_EQ(core().video.line, 160u);
        EXPECT_EQ(core().video.cycle_in_line, 0u);
        EXPECT_EQ(iflags() & 1, 1);
        core().write16(kIf, 1);
    }
}

TEST_F(TimingTest, HblankDmaAndInterruptOverAWholeFrame) {
    // A repeating H-blank channel copies one halfword per drawn line; the
    // handler notes how many it had copied when each H-blank was served.
    constexpr uint32_t kLog = 0x03000100;
    for (uint32_t i = 0; i < 500; ++i) test::GuestWriter(core()).put16(0x02000000 + 2 * i, uint16_t(i + 1));
    core().write32(0x040000B0, 0x02000000);
    core().write32(0x040000B4, kLog);
    // The upper half 0xA200 enables the channel with repeat and H-blank timing, and the lower half
    // sets one unit per transfer. Without repeat the channel would stop after the first line.
    core().write32(0x040000B8, 0xA2000001);
    core().write16(kDispstat, 0x0010);
    enable_interrupts(0x0002);
    std::vector<uint32_t> copied;
    struct Watch {
        Recorder* r;
        std::vector<uint32_t>* copied;
        static void handle(void* user, uint16_t pending) {
            auto& w = *static_cast<Watch*>(user);
            // The destination grows by two bytes per halfword, so its distance from the start of
            // the log gives the number copied so far.
            w.copied->push_back((w.r->core->dma_destination[0] - kLog) / 2);
            // The recorder must be passed here and not the user pointer, which now refers to the
            // Watch.
            Recorder::handle(w.r, pending);
        }
    } watch{&recorder_, &copied};
    core().video.user = &watch;
    core().video.handler = &Watch::handle;

    advance_frame_hardware(core(), 0);  // the short first frame: lines 0-159
    ASSERT_EQ(recorder_.calls.size(), 160u);
    core().frame_counter = 1;
    for (int frame = 1; frame <= 2; ++frame) {
        SCOPED_TRACE(frame);
        recorder_.calls.clear();
        copied.clear();
        advance_frame_hardware(core(), 0);  // lines 160-227, then 0-159
        ASSERT_EQ(recorder_.calls.size(), 228u);
        for (uint32_t j = 0; j < 228; ++j) {
            uint32_t line = (160 + j) % 228;
            SCOPED_TRACE(line);
            EXPECT_EQ(recorder_.calls[j].line, line);
            EXPECT_EQ(recorder_.calls[j].cycle_in_line, kHblankStartCycle);
            EXPECT_EQ(recorder_.calls[j].pending, 2);
            // No H-blank DMA in the vertical blank; on drawn lines it runs
            // before the interrupt is served.
            EXPECT_EQ(copied[j], 160u * uint32_t(frame) + (line < 160 ? line + 1 : 0));
        }
    }
    for (uint32_t i = 0; i < 3 * 160; ++i) ASSERT_EQ(core().read16(kLog + 2 * i), i + 1) << i;
    // The source holds 500 values, so one transfer too many would have left a non-zero halfword
    // here.
    EXPECT_EQ(core().read16(kLog + 2 * 480), 0);
}

TEST_F(TimingTest, VcountMatchOnLine160JoinsTheVblankRequest) {
    core().write16(kDispstat, 0xA028);  // LYC 160, V-count and V-blank interrupts
    enable_interrupts(0x0005);
    advance(kFirstFrameCycles);
    // Both requests are raised before the handler runs, so it gets them in one call and not in
    // two.
    ASSERT_EQ(recorder_.calls.size(), 1u);
    EXPECT_EQ(recorder_.calls[0].pending, 0x0005);
    EXPECT_EQ(dispstat() & 7, 5);
}

TEST_F(TimingTest, HandlerGetsOnlyEnabledRequestsAndNeedsImeBitZero) {
    core().write16(kDispstat, 0x0018);  // H-blank and V-blank requests
    core().write16(kIe, 0x0001);
    core().write16(kIme, 2);  // bit 0 clear
    advance(kFirstFrameCycles);
    EXPECT_TRUE(recorder_.calls.empty());
    // The H-blank and V-blank requests of the first part are still pending and would otherwise be
    // served at once.
    core().write16(kIf, 0xFFFF);
    core().write16(kIme, 1);
    advance(kCyclesPerFrame);
    ASSERT_EQ(recorder_.calls.size(), 1u) << "H-blank requests are raised but not enabled";
    EXPECT_EQ(recorder_.calls[0].pending, 0x0001);
    // The recorder acknowledges what it was handed, which is the V-blank bit. The H-blank bit was
    // never passed on and so stays set.
    EXPECT_EQ(iflags(), 0x0002);
}

TEST_F(TimingTest, LineIsDrawnBeforeItsHblankDma) {
    // An H-blank channel sets the backdrop colour for the next line: line L
    // shows the colour the transfer of line L - 1 stored.
    for (uint32_t i = 0; i < 160; ++i) test::GuestWriter(core()).put16(0x02000000 + 2 * i, uint16_t(i * 0x0421 + 1));
    core().write16(0x05000000, 0x7C00);
    core().write32(0x040000B0, 0x02000000);
    core().write32(0x040000B4, 0x05000000);
    // The fixed destination matters: with an incrementing one, the second transfer would go to the
    // next palette entry and the backdrop would stop changing.
    core().write32(0x040000B8, 0xA2400001);  // repeat, H-blank, fixed destination
    advance(kFirstFrameCycles);
    EXPECT_EQ(core().framebuffer[5], widen_color(0x7C00));
    for (uint32_t line = 1; line < 160; ++line)
        ASSERT_EQ(core().framebuffer[240 * line + 239], widen_color(uint16_t((line - 1) * 0x0421 + 1))) << line;
}

TEST_F(TimingTest, AdvanceStopsAtTheStepAfterABadAccess) {
    // The bad access is noted on the core before time moves, so the advance below must not take
    // even its first step.
    core().read8(0x00000000);
    advance(5000);
    EXPECT_EQ(core().video.total_cycles, 0u);

    // A fresh core is needed, as the bad access has stopped the first one for good in this test.
    auto fresh = test::make_hardware_core(*rom_);
    Recorder r;
    r.core = fresh.get();
    r.bad_access_on_first_call = true;
    fresh->video.handler = &Recorder::handle;
    fresh->video.user = &r;
    fresh->write16(kDispstat, 0x2020 | 0x0008);
    fresh->write16(kIe, 0x0005);
    fresh->write16(kIme, 1);
    advance_video(fresh->video, *fresh, kCyclesPerFrame);
    EXPECT_EQ(fresh->video.total_cycles, 32u * kCyclesPerLine);
    EXPECT_EQ(r.calls.size(), 1u);
}

// ---------------------------------------------------------------- timers

TEST_F(TimingTest, PrescalersSetTheTickPeriod) {
    const struct {
        uint16_t prescaler;
        uint32_t period;
    } cases[] = {{0, 1}, {1, 64}, {2, 256}, {3, 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period);
        auto fresh = test::make_hardware_core(*rom_);
        fresh->write16(0x04000100, 0xFFFE);
        fresh->write16(0x04000102, uint16_t(0xC0 | c.prescaler));
        // From 0xFFFE it takes two ticks to overflow: one to 0xFFFF and one past it. With
        // prescaler 3 that is 2,048 cycles. Each case needs a new core, so that cycle 0 lies on a
        // tick boundary for its period.
        EXPECT_EQ(cycles_to_timer_overflow(fresh->video.timers), 2 * c.period);
        advance_video(fresh->video, *fresh, c.period);
        EXPECT_EQ(fresh->read16(0x04000100), 0xFFFF);
        advance_video(fresh->video, *fresh, c.period - 1);
        EXPECT_EQ(fresh->io16(kRegIf) & 8, 0);
        advance_video(fresh->video, *fresh, 1);
        EXPECT_EQ(fresh->io16(kRegIf) & 8, 8);
        EXPECT_EQ(fresh->read16(0x04000100), 0xFFFE);
    }
}

TEST_F(TimingTest, PrescalerTicksFollowTheGlobalCycleCount) {
    advance(1000);
    set_timer(0, 0xFFFF, 0xC3);  // every 1,024 cycles
    // The next multiple of 1,024 is 24 cycles away from cycle 1000. Starting the timer does not
    // restart the prescaler.
    EXPECT_EQ(cycles_to_timer_overflow(core().video.timers), 24u);
    advance(23);
    EXPECT_EQ(iflags() & 8, 0);
    advance(1);
    EXPECT_EQ(iflags() & 8, 8);
    EXPECT_EQ(core().video.total_cycles, 1024u);

    set_timer(1, 0x0000, 0x81);  // every 64 cycles, started at cycle 1024 + 10
    advance(10);
    EXPECT_EQ(timer(1).counter, 0);
    // This ends at cycle 1087, one before the next multiple of 64. The tick comes at 1088, and ten
    // more periods bring the counter to 11.
    advance(53);
    EXPECT_EQ(timer(1).counter, 0);
    advance(1);
    EXPECT_EQ(timer(1).counter, 1);
    advance(64 * 10);
    EXPECT_EQ(timer(1).counter, 11);
}

TEST_F(TimingTest, Reload0xFF00OverflowsEvery256Cycles) {
    set_timer(0, 0xFF00, 0xC0);
    enable_interrupts(0x0008);
    advance(2048);
    // The handler acknowledges each overflow, so the line and sound steps in between add no calls.
    // That leaves 2048 / 256 = 8.
    ASSERT_EQ(recorder_.calls.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(recorder_.calls[i].total_cycles, 256u * (i + 1));
        EXPECT_EQ(recorder_.calls[i].pending, 8);
    }
    EXPECT_EQ(timer(0).counter, 0xFF00);
}

TEST_F(TimingTest, OverflowRequestsNeedTheirInterruptBit) {
    set_timer(0, 0xFF00, 0x80);
    advance(1024);
    // Four overflows have happened by now, and the reloaded counter alone would not tell: the
    // point is that bit 6 of the control value was clear.
    EXPECT_EQ(iflags(), 0);
    EXPECT_EQ(timer(0).counter, 0xFF00);
}

TEST_F(TimingTest, CountUpTimersCountOverflowsOfTheTimerBelow) {
    set_timer(0, 0xFF00, 0x80);
    set_timer(1, 0xFFFC, 0xC4);
    // A count-up timer is not a clock source: only timer 0 bounds the step.
    EXPECT_EQ(cycles_to_timer_overflow(core().video.timers), 256u);
    advance(256 * 3);
    // Three overflows of timer 0 take timer 1 from 0xFFFC to 0xFFFF. The fourth wraps it, which
    // reloads it and raises its own request.
    EXPECT_EQ(timer(1).counter, 0xFFFF);
    EXPECT_EQ(iflags() & 0x10, 0);
    advance(256);
    EXPECT_EQ(timer(1).counter, 0xFFFC);
    EXPECT_EQ(iflags() & 0x10, 0x10);

    set_timer(0, 0, 0);
    // With timer 0 stopped no clocked timer is left, and the largest value stands for no overflow
    // to come. Timer 1 is still enabled but has nothing to count.
    EXPECT_EQ(cycles_to_timer_overflow(core().video.timers), 0xFFFFFFFFu);
    advance(100000);
    EXPECT_EQ(timer(1).counter, 0xFFFC);
}

TEST_F(TimingTest, CountUpChainWrapsInOneStep) {
    set_timer(0, 0xFFFF, 0xC0);
    for (int n = 1; n <= 3; ++n) set_timer(n, 0xFFFF, 0xC4);
    enable_interrupts(0x0078);
    advance(1);
    ASSERT_EQ(recorder_.calls.size(), 1u);
    // Bits 3 to 6 belong to timers 0 to 3. One call with all four shows that the carry ran through
    // the whole chain before the handler was called.
    EXPECT_EQ(recorder_.calls[0].pending, 0x0078);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(timer(n).counter, 0xFFFF) << n;
}

TEST_F(TimingTest, ChainStopsAtADisabledOrClockedTimer) {
    set_timer(0, 0xFFFF, 0xC0);
    set_timer(1, 0xFFFF, 0x44);  // count-up but disabled
    set_timer(2, 0xFFF0, 0xC4);
    // Timer 0 overflows on each of the three cycles. Timer 1 was never started, so its counter is
    // still 0 and not its reload value, and the carry does not skip past it to timer 2.
    advance(3);
    EXPECT_EQ(iflags(), 0x0008);
    EXPECT_EQ(timer(1).counter, 0);
    EXPECT_EQ(timer(2).counter, 0xFFF0);

    core().write16(kIf, 0xFFFF);
    // Setting the enable bit now starts timer 1 and loads 0xFFFF, so it wraps on the very next
    // cycle by its own clock.
    set_timer(1, 0xFFFF, 0xC0);  // enabled, counting by the clock
    advance(1);
    EXPECT_EQ(iflags(), 0x0018);  // both overflow by the clock; timer 1 does not count timer 0's
    EXPECT_EQ(timer(1).counter, 0xFFFF);
    EXPECT_EQ(timer(2).counter, 0xFFF1);  // timer 1's own overflow counts timer 2 up
}

TEST_F(TimingTest, OverflowsInTheSameStepAreAllRaised) {
    set_timer(0, 0xFFF0, 0xC0);
    set_timer(2, 0xFFFC, 0xC2);  // every 256 cycles: 4 ticks to overflow at 1024
    set_timer(3, 0x0000, 0xC4);
    enable_interrupts(0x0028);
    advance(1024);
    // Timer 0 overflows every 16 cycles (64 calls); the last call also carries timer 2.
    ASSERT_EQ(recorder_.calls.size(), 64u);
    // Timer 2 needs four ticks of 256 cycles and wraps at cycle 1024 together with the 64th
    // overflow of timer 0. Both bits must reach the handler together, and the carry into timer 3
    // is taken in the same step.
    EXPECT_EQ(recorder_.calls.back().pending, 0x0028);
    EXPECT_EQ(recorder_.calls.back().total_cycles, 1024u);
    EXPECT_EQ(timer(3).counter, 1);
}

TEST_F(TimingTest, ControlWritesMaskBitsAndReloadOnlyWhenStarted) {
    core().write16(0x04000102, 0xFFFF);
    EXPECT_EQ(core().read16(0x04000102), 0x00C3);
    for (int n = 1; n < 4; ++n) {
        core().write16(0x04000102 + 4 * n, 0xFFFF);
        EXPECT_EQ(core().read16(0x04000102 + 4 * n), 0x00C7) << n;
    }

    // The writes above started all four timers on the fixture's core, so the start and stop rules
    // are checked on a stopped one.
    auto fresh = test::make_hardware_core(*rom_);
    TimerChannel& t = fresh->video.timers.timer[0];
    fresh->write16(0x04000100, 0x1000);
    EXPECT_EQ(t.counter, 0);  // writing the reload never touches the counter
    fresh->write16(0x04000102, 0x0080);
    EXPECT_EQ(t.counter, 0x1000);
    advance_video(fresh->video, *fresh, 100);
    // 100 cycles without a prescaler add 0x64 to the 0x1000 loaded at the start.
    EXPECT_EQ(t.counter, 0x1064);
    fresh->write16(0x04000100, 0x2000);
    fresh->write16(0x04000102, 0x0080);  // already running: no reload
    EXPECT_EQ(t.counter, 0x1064);
    fresh->write8(0x04000103, 0x12);  // high control byte: no bits to keep
    // A write to the upper byte must leave the lower one alone, or the timer would stop here.
    EXPECT_EQ(t.control, 0x0080);
    fresh->write8(0x04000102, 0x00);  // stop: the counter holds
    advance_video(fresh->video, *fresh, 100);
    EXPECT_EQ(t.counter, 0x1064);
    fresh->write8(0x04000102, 0x80);  // start again: reloaded
    EXPECT_EQ(t.counter, 0x2000);
}

TEST_F(TimingTest, ByteWritesAndReadsAddressOneByteOfAField) {
    set_timer(0, 0xABCD, 0x0000);
    core().write8(0x04000100, 0x11);
    EXPECT_EQ(timer(0).reload, 0xAB11);
    core().write8(0x04000101, 0x22);
    EXPECT_EQ(timer(0).reload, 0x2211);
    timer(0).counter = 0x5678;
    EXPECT_EQ(core().read8(0x04000100), 0x78);  // the counter, not the reload
    EXPECT_EQ(core().read8(0x04000101), 0x56);
    // Control 0xC6 makes timer 3 count up from timer 2, which is not running, so the counter set
    // next stays put for the reads.
    set_timer(3, 0, 0x00C6);
    timer(3).counter = 0x9A;
    EXPECT_EQ(core().read8(0x0400010C), 0x9A);
    EXPECT_EQ(core().read8(0x0400010E), 0xC6);
    EXPECT_EQ(core().read8(0x0400010F), 0x00);
    EXPECT_EQ(core().read32(0x0400010C), 0x00C6009Au);
    // The timer unit holds these registers itself and bus reads are answered from it, so the I/O
    // image keeps its zeros.
    for (uint32_t o = 0x100; o < 0x110; ++o) EXPECT_EQ(core().io[o], 0) << std::hex << o;
}

TEST_F(TimingTest, InitTimersClearsTheUnitAndItsRegisterBytes) {
    set_timer(2, 0x1234, 0x00C3);
    // The leftover bytes and the null pointer give the initialisation something to undo; on a new
    // core the checks below would pass without it.
    std::memset(core().io + 0x100, 0x77, 0x10);
    core().timer_unit = nullptr;
    init_timers(core().video.timers, core());
    EXPECT_EQ(core().timer_unit, &core().video.timers);
    EXPECT_EQ(core().video.timers.core, &core());
    EXPECT_EQ(core().video.timers.cycles, 0u);
    EXPECT_EQ(timer(2).reload, 0);
    EXPECT_EQ(timer(2).control, 0);
    for (uint32_t o = 0x100; o < 0x110; ++o) EXPECT_EQ(core().io[o], 0) << std::hex << o;
}

}  // namespace
}  // namespace pn
