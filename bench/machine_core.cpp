// Bus accessor throughput per region and the cost of one frame's hardware step.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "machine/frame.h"
#include "machine/machine_core.h"
#include "services/sound_driver.h"
#include "support/guest_builder.h"
#include "support/sound_builder.h"

namespace {

using pn::MachineCore;

const std::vector<uint8_t>& rom() {
    static const std::vector<uint8_t> image = [] {
        pn::test::RomBuilder b;
        pn::test::put_sound_driver_tables(b);
        return b.bytes();
    }();
    return image;
}

// Accesses walk a span of the region in 4-byte strides, wrapping.
void BM_Read32(benchmark::State& state, uint32_t base, uint32_t span) {
    auto core = pn::test::make_hardware_core(rom());
    uint32_t offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(core->read32(base + offset));
        offset = (offset + 4) & (span - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Write16(benchmark::State& state, uint32_t base, uint32_t span) {
    auto core = pn::test::make_hardware_core(rom());
    uint32_t offset = 0;
    uint16_t value = 0;
    for (auto _ : state) {
        core->write16(base + offset, value++);
        offset = (offset + 4) & (span - 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

#define PN_REGION_BENCH(name, base, span)                   \
    BENCHMARK_CAPTURE(BM_Read32, name, base, span);          \
    BENCHMARK_CAPTURE(BM_Write16, name, base, span)

PN_REGION_BENCH(ewram, 0x02000000u, 0x40000u);
PN_REGION_BENCH(iwram, 0x03000000u, 0x8000u);
PN_REGION_BENCH(io, 0x04000000u, 0x400u);
PN_REGION_BENCH(palette, 0x05000000u, 0x400u);
PN_REGION_BENCH(vram, 0x06000000u, 0x10000u);
PN_REGION_BENCH(oam, 0x07000000u, 0x400u);
PN_REGION_BENCH(rom, 0x08000000u, 0x1000000u);  // writes here are the bad-access path
PN_REGION_BENCH(save_ram, 0x0E000000u, 0x8000u);

// Serves every request by acknowledging it, so the step runs without the
// game's interrupt work.
struct Acknowledger {
    MachineCore* core;
    uint64_t calls;
};
void acknowledge_all(void* user, uint16_t pending) {
    auto& a = *static_cast<Acknowledger*>(user);
    a.core->write16(0x04000202, pending);
    ++a.calls;
}

// Argument 1: the sound unit, FIFO DMA and timer 0 as the sound driver's
// start-up leaves them (noise on its 32-cycle period, both squares on).
void BM_FrameHardwareStep(benchmark::State& state) {
    auto core = pn::test::make_hardware_core(rom());
    MachineCore& c = *core;
    if (state.range(0) != 0 && !pn::init_sound_driver(c)) {
        state.SkipWithError("the sound driver did not start");
        return;
    }
    Acknowledger ack{&c, 0};
    c.video.handler = &acknowledge_all;
    c.video.user = &ack;
    c.write16(0x04000200, 0x3FFF);  // IE
    c.write16(0x04000208, 1);       // IME
    c.write16(0x04000004, 0x6438);  // V-blank, H-blank and V-count (line 100) interrupts
    // Timer 0 at the sound rate (every 512 cycles), timer 1 counting its
    // overflows, timers 2 and 3 on the 64- and 256-cycle prescalers.
    if (state.range(0) == 0) {
        c.write32(0x04000100, 0x00C0FE00);
        c.write32(0x04000104, 0x00C4FFF0);
    }
    c.write32(0x04000108, 0x00C1FF00);
    c.write32(0x0400010C, 0x00C2FFC0);
    c.frame_counter = 1;  // whole frames from line 160 on
    pn::advance_video(c.video, c, pn::kFirstFrameCycles);
    ack.calls = 0;
    for (auto _ : state) {
        pn::advance_frame_hardware(c, 0);
        benchmark::ClobberMemory();
    }
    if (c.bad_access || c.video.line != 160 || c.video.cycle_in_line != 0) state.SkipWithError("frame step went wrong");
    state.counters["interrupts_per_frame"] = double(ack.calls) / double(state.iterations());
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameHardwareStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
