// Sound throughput: one frame of the driver's mixer with all twelve sample
// channels active, and one console frame of the sound unit with its tone
// channels and FIFOs running.
#include <benchmark/benchmark.h>

#include "machine/frame.h"
#include "machine/machine_core.h"
#include "services/sound_driver.h"
#include "support/guest_builder.h"
#include "support/sound_builder.h"

namespace pn {
namespace {

constexpr uint32_t kSample = 0x8700900;

struct MixerBench {
    test::RomBuilder rom;
    std::unique_ptr<MachineCore> core;

    explicit MixerBench(uint32_t samples_per_frame, bool fixed_rate) {
        test::put_sound_driver_tables(rom);
        // Replaces halfword 3 of the samples-per-frame table. It has to come after the tables are
        // put in, which would overwrite it, and before the driver starts.
        rom.put16(kRomSamplesPerFrame + 2 * 3, uint16_t(samples_per_frame));
        std::vector<int8_t> samples(4096);
        // As 37 is odd, each run of 256 samples passes through all 256 byte values. Sample 4 is
        // 148, which becomes -108 as a signed byte.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = int8_t((i * 37) & 0xFF);
        rom.put_bytes(kSample, test::sample_bytes(22050, true, 1024, samples));
        core = test::make_hardware_core(rom.bytes());
        // A constructor has no result to return, so a failed start is thrown instead of timing a
        // dead mixer.
        if (!init_sound_driver(*core)) throw std::runtime_error("sound driver did not boot");
        core->write8(kSoundArea + 6, 12);
        for (uint32_t i = 0; i < 12; ++i) {
            // Channel blocks follow an 80-byte header and are 64 bytes apart, so channel 11 starts
            // at offset 784. mix_frame computes the same address, and the two must agree.
            uint32_t c = kSoundArea + 80 + 64 * i;
            test::GuestWriter(*core)
                .put8(c, 0x80)
                .put8(c + 1, fixed_rate ? 0x08 : 0x00)
                .put8(c + 2, uint8_t(100 + 10 * i))
                .put8(c + 3, uint8_t(200 - 10 * i))
                .put8(c + 4, 255)
                .put8(c + 5, 250)
                .put8(c + 6, 200)
                .put32(c + 32, 3000 + 700 * i)  // a spread of pitches
                .put32(c + 36, kSample);
        }
    }

    bool mix_frame() {
        ServiceRunner& runner = core->sound_runner;
        // The length comes from the driver's own area, as set up at its start, not from the
        // constructor's argument.
        uint32_t n = core->read32(kSoundArea + 16);
        // Reverb is applied over the same n samples before the channels are mixed.
        apply_sound_reverb(*core, kSoundArea, 0, n);
        bool ok = true;
        // The &= does not short-circuit, so all twelve channels are mixed even after one fails.
        for (uint32_t i = 0; i < 12; ++i) ok &= mix_sound_channel(*core, runner, kSoundArea, kSoundArea + 80 + 64 * i, 0, n);
        return ok;
    }
};

void BM_MixerFrameAllChannels(benchmark::State& state) {
    MixerBench bench(uint32_t(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        if (!bench.mix_frame()) {
            state.SkipWithError("mixer failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// Samples per frame 176 (10,512 Hz), 224 (13,379 Hz) and 528 (31,536 Hz); interpolated and fixed rate.
BENCHMARK(BM_MixerFrameAllChannels)->Args({176, 0})->Args({224, 0})->Args({528, 0})->Args({224, 1});

void BM_SoundUnitFrame(benchmark::State& state) {
    test::RomBuilder rom;
    auto core = test::make_hardware_core(rom.bytes());
    // The master enable comes first, since the tone registers ignore writes while the sound unit
    // is off.
    core->write8(0x04000084, 0x80);
    core->write16(0x04000080, 0xFF77);
    core->write16(0x04000082, 0xBB0E);
    // Both squares, the wave channel and the noise channel.
    core->write8(0x04000063, 0xF0);
    // Bit 15 restarts the channel, which picks up its volume at that moment, so the volume byte is
    // written beforehand. The other channels follow the same order.
    core->write16(0x04000064, 0x8600);
    core->write8(0x04000069, 0xF0);
    core->write16(0x0400006C, 0x8700);
    core->write8(0x04000070, 0x80);
    core->write8(0x04000073, 0x20);
    core->write16(0x04000074, 0x8780);
    core->write8(0x04000079, 0xF0);
    core->write8(0x0400007C, 0x21);
    core->write8(0x0400007D, 0x80);
    // The timer counts up from 65536 - 1596 = 63,940 and so overflows every 1596 cycles, about
    // 10,512 times a second. The reload is written before the enable bit that loads it.
    core->write16(0x04000100, uint16_t(-1596));
    core->write16(0x04000102, 0x80);
    core->frame_counter = 1;
    for (auto _ : state) {
        advance_frame_hardware(*core, 0);
        // Reading the count of sample pairs keeps the step's output in use.
        benchmark::DoNotOptimize(core->pair_count);
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoundUnitFrame);

}  // namespace
}  // namespace pn
