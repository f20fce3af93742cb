// One frame of the actor runner with 64 moving actors (48 plain, 16 rotating
// and scaled) running a looping animation script, including the sprite build
// with its depth sort and affine matrices.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/actors.h"
#include "engine/runners.h"
#include "machine/machine_core.h"
#include "support/actor_fixture.h"
#include "support/guest_builder.h"
#include "support/script_writer.h"

namespace {

using namespace pn;

constexpr uint32_t kScript = 0x08100000;
constexpr uint32_t kFrameA = 0x08101000;
constexpr uint32_t kFrameB = 0x08101100;
constexpr uint8_t kActors = 64;

struct Fixture {
    test::RomBuilder rom;
    std::unique_ptr<MachineCore> core;

    Fixture() {
        // The 320 entries are a wrapping ramp from -256 to 255, not real sine values: entry 0 is
        // -256 and entry 7 is 259 - 256 = 3. The double cast keeps the two's complement bits, so
        // negative entries land correctly in the halfwords.
        for (uint32_t k = 0; k < 320; ++k) rom.put16(kSineTable + 2 * k, uint16_t(int16_t((k * 37) % 512 - 256)));
        for (uint32_t k = 0; k < 12; ++k) rom.put8(kObjDimensions + 2 * k, 16).put8(kObjDimensions + 2 * k + 1, 16);
        test::put_sprite_frame(rom, kFrameA, {{0x00F8, 0x41F8, 0x0010}, {0x40F0, 0x01F8, 0x0020}});
        test::put_sprite_frame(rom, kFrameB, {{0x00F8, 0x41F0, 0x0030}, {0x80F0, 0x01F0, 0x0040}});
        test::ScriptWriter s(kScript);
        s.u8(2).u32(kFrameA).u8(3).u32(kFrameB).op(0x83).u16(0);
        s.write_to(rom);

        core = test::make_hardware_core(rom.bytes());
        init_script_runner(core->actor_runner, *core, nullptr, 0);
        test::install_actor_table(*core, kActors, 8, kActors - 1);
        for (uint32_t i = 0; i < kActors; ++i) {
            // The multipliers scatter the start positions while the remainders keep them below 240
            // and 160. Actor 48 wraps back to 240 % 240 = 0 on the first axis, and actor 6 gets
            // 174 % 160 = 14 on the other.
            spawn_actor(*core, i, 1, 0x40, int32_t(i * 5 % 240), 0, int32_t(i * 29 % 160), kScript);
            const uint32_t a = actor_address(*core, i);
            core->write32(a + actor::kVelocityX, (i % 2 ? 0x8000u : uint32_t(-0x8000)));
            // The cast to unsigned comes before the shift, so no negative number is shifted. The
            // factor runs from -3 to 3: actor 0 gets -3 << 14, stored as 0xFFFF4000, and actor 3
            // gets 0.
            core->write32(a + actor::kVelocityY, uint32_t(int32_t(i % 7) - 3) << 14);
            // Every fourth actor takes this path. The rotation step grows from 0x100 for actor 0
            // to 0x1000 for actor 60, and the scale from 200 to 260, so the matrices differ.
            if (i % 4 == 0) {
                core->write8(a + actor::kAffineSlot, 0);
                core->write16(a + actor::kRotationStep, uint16_t(0x100 * (i / 4 + 1)));
                core->write16(a + actor::kScaleX, uint16_t(200 + i));
            }
        }
    }

    bool frame() { return run_actors(*core, core->actor_runner, 4096); }
};

void BM_ActorFrame64(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        if (!f.frame()) {
            state.SkipWithError("actor runner failed");
            return;
        }
    }
    // One item is one whole frame, not one actor.
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ActorFrame64);

}  // namespace
