// Throughput of the firmware LZ77 service and of an immediate DMA block copy,
// both through the bus as the game uses them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "machine/bios.h"
#include "machine/dma.h"
#include "machine/machine_core.h"
#include "support/guest_builder.h"

namespace {

using namespace pn;

// 64 KiB shaped like tile graphics: repeated rows, runs, and some noise.
std::vector<uint8_t> synthetic_graphics() {
    // The seed is fixed, so each run compresses the same data. It must not be zero, because these
    // shifts and XORs would then yield zero forever.
    std::vector<uint8_t> data(64 * 1024);
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < data.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        size_t tile = i / 32;
        // Every fifth 32-byte tile is noise. In the others each 8-byte row is two runs of four:
        // tile 1 gives (3 + 1) & 0x33 = 0, then (3 + 2) & 0x33 = 1.
        data[i] = tile % 5 == 0 ? uint8_t(x) : uint8_t((tile * 3 + (i % 8 < 4 ? 1 : 2)) & 0x33);
    }
    return data;
}

void BM_Lz77Decompress(benchmark::State& state) {
    const uint32_t destination = uint32_t(state.range(0));
    const auto data = synthetic_graphics();
    const auto stream = test::lz77_compress(data);
    std::vector<uint8_t> rom(kRomSize, 0);
    // Offset 0x100000 in the image is bus address 0x08100000, the source that the timed call
    // reads.
    std::copy(stream.begin(), stream.end(), rom.begin() + 0x100000);
    auto core = test::make_core();
    core->reset_memory(rom.data(), rom.size());
    for (auto _ : state) {
        bool ok = decompress_lz77(*core, 0x08100000, destination, 0x40000);
        benchmark::DoNotOptimize(ok);
        if (!ok) state.SkipWithError("decompression failed");
    }
    // Throughput counts the 64 KiB of unpacked data, not the smaller compressed stream.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.counters["stream_bytes"] = double(stream.size());
}
BENCHMARK(BM_Lz77Decompress)->Arg(0x02000000)->Arg(0x06000000)->ArgName("dest");

void BM_ImmediateDmaCopy16K(benchmark::State& state) {
    const uint32_t destination = uint32_t(state.range(0));
    const bool words = state.range(1) != 0;
    auto core = test::make_core();
    core->reset_memory(nullptr, 0);
    const uint32_t units = words ? 16384 / 4 : 16384 / 2;
    // The low half holds the count in units, not bytes: 16 KiB is 0x84001000 as 4096 words or
    // 0x80002000 as 8192 halfwords.
    const uint32_t cnt = 0x80000000u | (words ? 0x04000000u : 0) | units;
    for (auto _ : state) {
        core->write32(0x040000D4, 0x02000000);
        core->write32(0x040000D8, destination);
        // The control word goes last because its enable bit starts the copy, and source and
        // destination must be in place by then.
        core->write32(0x040000DC, cnt);
        benchmark::DoNotOptimize(core->io[0xDF]);
    }
    if (core->bad_access) state.SkipWithError("transfer failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * 16384);
}
BENCHMARK(BM_ImmediateDmaCopy16K)
    ->Args({0x03000000, 1})
    ->Args({0x06000000, 0})
    ->ArgNames({"dest", "words"});

}  // namespace
