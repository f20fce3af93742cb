// Whole frames of the booted machine: 64 moving actors, the heavy picture
// and the sound driver mixing twelve channels into the FIFOs by DMA. The
// second figure is the hardware step alone with drawing switched off.
#include <benchmark/benchmark.h>

#include "machine/frame.h"
#include "machine/machine_core.h"
#include "support/video_scenes.h"

namespace {

using namespace pn;

void BM_BusyFrame(benchmark::State& state) {
    auto m = test::busy_machine();
    for (auto _ : state) {
        if (!run_frame(*m->core, 0)) {
            state.SkipWithError("the frame faulted");
            return;
        }
        benchmark::ClobberMemory();
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BusyFrame)->Unit(benchmark::kMicrosecond);

// The step as the driver leaves the sound unit: noise on its 32-cycle
// period, both squares, FIFO DMA paced by timer 0; the game's work is left out.
void BM_BusyFrameHardwareStep(benchmark::State& state) {
    auto m = test::busy_machine();
    MachineCore& core = *m->core;
    for (int f = 0; f < 4; ++f) run_frame(core, 0);
    core.video.framebuffer = nullptr;
    for (auto _ : state) {
        advance_frame_hardware(core, 0);
        benchmark::ClobberMemory();
    }
    if (core.fault.kind != 0) state.SkipWithError("the step faulted");
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BusyFrameHardwareStep)->Unit(benchmark::kMicrosecond);

}  // namespace
