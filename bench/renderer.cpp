// Scanline renderer throughput: whole frames of 160 lines drawn straight
// from video memory, for a heavy and a light picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "machine/machine_core.h"
#include "machine/renderer.h"
#include "support/guest_builder.h"

namespace {

using namespace pn;

struct Lcg {
    uint32_t state = 12345;
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
};

void put16(uint8_t* base, uint32_t offset, uint16_t v) {
    base[offset] = uint8_t(v);
    base[offset + 1] = uint8_t(v >> 8);
}

// Tiles with a third of their pixels transparent, varied maps and palettes.
void fill_video_memory(MachineCore& core) {
    Lcg rng;
    for (uint32_t i = 0; i < 0x10000; ++i) core.vram[i] = rng.next() % 3 ? uint8_t(rng.next() >> 8) : 0;
    for (uint32_t i = 0x10000; i < kVramSize; ++i) core.vram[i] = rng.next() % 4 ? uint8_t(rng.next() >> 8) : 0;
    for (uint32_t i = 0; i < kPaletteSize; ++i) core.palette[i] = uint8_t(rng.next() >> 16);
    // Four maps of 32x32 entries at screen bases 28-31 (tiles 0-255, flips, banks).
    for (uint32_t map = 0; map < 4; ++map)
        for (uint32_t i = 0; i < 1024; ++i)
            put16(core.vram, (28 + map) * 0x800 + 2 * i, uint16_t(rng.next() >> 16));
}

void set_io(MachineCore& core, uint32_t offset, uint16_t v) { core.set_io16(offset, v); }

void set_sprite(MachineCore& core, int i, uint16_t a0, uint16_t a1, uint16_t a2) {
    put16(core.oam, 8 * uint32_t(i), a0);
    put16(core.oam, 8 * uint32_t(i) + 2, a1);
    put16(core.oam, 8 * uint32_t(i) + 4, a2);
}

std::unique_ptr<MachineCore> heavy_frame() {
    auto core = test::make_core();
    fill_video_memory(*core);
    // Four text layers: 16 and 256 colours, all scrolled, priorities mixed.
    for (uint32_t n = 0; n < 4; ++n) {
        set_io(*core, 0x08 + 2 * n, uint16_t((28 + n) << 8 | (n & 1) << 7 | (n & 3) << 2 | (3 - n)));
        set_io(*core, 0x10 + 4 * n, uint16_t(13 * n + 5));
        set_io(*core, 0x12 + 4 * n, uint16_t(7 * n + 3));
    }
    // 128 sprites over the screen: half affine (a quarter of those double
    // size), 16x16 and 32x32, some semi-transparent.
    Lcg rng;
    for (int i = 0; i < 128; ++i) {
        uint16_t y = uint16_t(rng.next() % 150);
        uint16_t x = uint16_t(rng.next() % 240);
        uint16_t size = uint16_t(1 + (i & 1));
        uint16_t a0 = y;
        uint16_t a1 = uint16_t(x | size << 14);
        if (i % 2 == 0) {
            a0 |= 0x0100;
            if (i % 8 == 0) a0 |= 0x0200;
            a1 |= uint16_t((i / 2 % 32) << 9);
        }
        if (i % 5 == 0) a0 |= 0x0400;
        if (i % 3 == 0) a0 |= 0x2000;
        set_sprite(*core, i, a0, a1, uint16_t((i * 16) % 1024 | (i & 3) << 10 | (i & 15) << 12));
    }
    for (int g = 0; g < 32; ++g) {
        int16_t pa = int16_t(0xC0 + g * 4), pb = int16_t(g * 8 - 128);
        uint32_t at = 32 * uint32_t(g) + 6;
        put16(core->oam, at, uint16_t(pa));
        put16(core->oam, at + 8, uint16_t(pb));
        put16(core->oam, at + 16, uint16_t(-pb));
        put16(core->oam, at + 24, uint16_t(pa));
    }
    // Both windows, alpha blending of BG0 and sprites over the rest.
    set_io(*core, 0x40, 30 << 8 | 150);
    set_io(*core, 0x42, 100 << 8 | 220);
    set_io(*core, 0x44, 20 << 8 | 120);
    set_io(*core, 0x46, 60 << 8 | 150);
    set_io(*core, 0x48, 0x3F3F);
    set_io(*core, 0x4A, 0x1F37);
    set_io(*core, 0x50, 0x3E51);
    set_io(*core, 0x52, 0x0A06);
    set_io(*core, 0x54, 4);
    set_io(*core, 0x00, 0x7F40);
    return core;
}

std::unique_ptr<MachineCore> light_frame() {
    auto core = test::make_core();
    fill_video_memory(*core);
    set_io(*core, 0x08, 31 << 8);
    for (int i = 0; i < 128; ++i) set_sprite(*core, i, 0x0200, 0, 0);
    for (int i = 0; i < 8; ++i) set_sprite(*core, i, uint16_t(20 * i), uint16_t(30 * i | 1 << 14), uint16_t(4 * i));
    set_io(*core, 0x00, 0x1140);
    return core;
}

void render_frames(benchmark::State& state, MachineCore& core) {
    for (auto _ : state) {
        for (uint32_t y = 0; y < 160; ++y) render_scanline(core, y, core.framebuffer + 240 * y);
        benchmark::DoNotOptimize(core.framebuffer[0]);
        benchmark::ClobberMemory();
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_HeavyFrame(benchmark::State& state) {
    auto core = heavy_frame();
    render_frames(state, *core);
}

void BM_LightFrame(benchmark::State& state) {
    auto core = light_frame();
    render_frames(state, *core);
}

BENCHMARK(BM_HeavyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
