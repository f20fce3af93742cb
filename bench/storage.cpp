// The costs a game start and a save pay: one hash of the 16 MiB image, and
// one durable save write with its backup.
#include <benchmark/benchmark.h>

#include "session/rom_image.h"
#include "session/save_file.h"
#include "support/guest_builder.h"
#include "support/temp_folder.h"

namespace {

void BM_VerifyRom(benchmark::State& state) {
    pn::test::RomBuilder builder;
    std::string digest = builder.sha256_hex();
    for (auto _ : state) benchmark::DoNotOptimize(pn::verify_rom(builder.bytes(), digest));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(builder.bytes().size()));
}
BENCHMARK(BM_VerifyRom)->Unit(benchmark::kMillisecond);

void BM_WriteSaveWithBackup(benchmark::State& state) {
    pn::test::TempFolder folder;
    pn::SaveImage image{};
    uint8_t generation = 0;
    for (auto _ : state) {
        image[0] = ++generation;
        pn::write_save_file(folder.path(), image);
    }
}
BENCHMARK(BM_WriteSaveWithBackup)->Unit(benchmark::kMillisecond);

}  // namespace
