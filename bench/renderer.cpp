// Scanline renderer throughput: whole frames of 160 lines drawn straight
// from video memory, for the seeded pictures of the output-lock test.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "machine/machine_core.h"
#include "machine/renderer.h"
#include "support/video_scenes.h"

namespace {

using namespace pn;

// The scene is built once, outside the timed loop, and the same picture is drawn over and over.
// Passing the builder as a function pointer lets the four benchmarks share one loop.
void render_frames(benchmark::State& state, std::unique_ptr<MachineCore> (*make)()) {
    auto core = make();
    for (auto _ : state) {
        for (uint32_t y = 0; y < 160; ++y) render_scanline(*core, y, core->framebuffer + 240 * y);
        benchmark::DoNotOptimize(core->framebuffer[0]);
        // Forces the pixel writes to count as observable, so the compiler cannot drop a frame that
        // the next one overwrites.
        benchmark::ClobberMemory();
    }
    // One iteration is 160 lines, so this rate is in whole frames.
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_HeavyFrame(benchmark::State& state) { render_frames(state, test::heavy_frame); }
void BM_HeavyFrameEffects(benchmark::State& state) { render_frames(state, test::heavy_effects_frame); }
void BM_CrowdedLinesFrame(benchmark::State& state) { render_frames(state, test::crowded_lines_frame); }
void BM_LightFrame(benchmark::State& state) { render_frames(state, test::light_frame); }

BENCHMARK(BM_HeavyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeavyFrameEffects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrowdedLinesFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
