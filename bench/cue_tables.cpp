// The text chain's last members: a routine address that no cue table holds
// walks the 0x80CC, general, 0x8022 and pose tables; a hit runs a short cue.
#include <benchmark/benchmark.h>

#include <memory>

#include "cues/cue_dispatch.h"
#include "engine/actors.h"
#include "machine/machine_core.h"
#include "support/actor_fixture.h"
#include "support/guest_builder.h"

namespace {

using namespace pn;

std::unique_ptr<MachineCore> scene() {
    auto core = test::make_core();
    test::install_actor_table(*core, 32, 0, 31);
    test::GuestWriter(*core).put8(kPlayerIndex, 2).put8(kThirdRoleIndex, 6).put8(kFourthRoleIndex, 8);
    return core;
}

void BM_CueChainMiss(benchmark::State& state) {
    auto core = scene();
    uint32_t x = 0x8013000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(run_cue_routine_80cc(*core, x));
        x = x == 0x801BE00 ? 0x8013000 : x + 0x102;
    }
}
BENCHMARK(BM_CueChainMiss);

void BM_CueGeneralHit(benchmark::State& state) {
    auto core = scene();
    for (auto _ : state) benchmark::DoNotOptimize(run_cue_routine_80cc(*core, 0x8014004));
}
BENCHMARK(BM_CueGeneralHit);

}  // namespace
