// Message-window printing throughput: one untimed window prints a long line
// of glyphs from the cartridge image per runner call, each glyph drawn into
// the line buffer through a scratch block on the guest heap.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "machine/machine_core.h"
#include "services/dma_queue.h"
#include "services/heap.h"
#include "services/keypad.h"
#include "services/message_windows.h"
#include "support/guest_builder.h"
#include "support/text_fixtures.h"

namespace {

using namespace pn;

constexpr uint32_t kText = 0x08100000;
constexpr uint32_t kGlyphs = 2000;

struct Fixture {
    test::RomBuilder rom;
    std::unique_ptr<MachineCore> core;
    uint32_t window = 0;

    Fixture() {
        test::put_glyph(rom, 0, 5, {1, 2, 3, 1, 2});
        std::vector<uint8_t> text(kGlyphs, 1);
        // The closing 0xE1 comes on top of the 2000 glyph bytes and is not counted in kGlyphs.
        text.push_back(0xE1);
        rom.put_bytes(kText, text);
        core = test::make_hardware_core(rom.bytes());
        // The heap has to exist before the actor table is allocated from it below.
        init_heap(*core);
        init_dma_queue(*core);
        reset_key_repeat(*core);
        test::GuestWriter guest(*core);
        test::put_empty_window_list(guest);
        // Eight entries of 104 bytes, 832 in all, matching the actor count written beside them.
        guest.put32(kActorTable, heap_alloc(*core, 104 * 8, true)).put8(kActorCount, 8);
        window = create_message_window(*core);
        init_message_window(*core, window, 30, 4, 0, 1, 0, 1, 0, 0x06000020, 0x06008000);
    }

    bool print() {
        // Back to the left edge, so each pass starts printing from the same column instead of
        // where the last one stopped.
        core->write16(window + kWinX, 0);
        // Moving the read index up to the write index discards the queued transfers. Nothing else
        // in this loop drains the queue, so entries would pile up from pass to pass.
        core->write8(kDmaQueueRead, core->read8(kDmaQueueWrite));
        // The window must be idle again after a single runner call. A text that is only partly
        // printed counts as a failure, which keeps the glyph rate honest.
        return start_window_text(*core, window, kText) &&
               run_message_windows(*core, core->window_runner, 4096) &&
               core->read8(window + kWinState) == kWindowIdle;
    }
};

void BM_UntimedGlyphs(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        if (!f.print()) {
            state.SkipWithError("the window did not finish its text");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kGlyphs));
}
BENCHMARK(BM_UntimedGlyphs);

}  // namespace
