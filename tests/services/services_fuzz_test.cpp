// Fuzzing of the message windows and the text printer with random text
// codes, window settings and keys, frame after frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/actors.h"
#include "machine/machine_core.h"
#include "services/dma_queue.h"
#include "services/heap.h"
#include "services/keypad.h"
#include "services/message_windows.h"
#include "support/fuzz.h"
#include "support/guest_builder.h"
#include "support/text_fixtures.h"

namespace pn {
namespace {

using test::FuzzRandom;

constexpr uint32_t kText = 0x02010000;  // below the heap
constexpr uint32_t kTextBytes = 0x800;

// Random data (table strings, icons, arrow scripts) with glyphs for every
// printable code and random window templates placed over it.
const std::vector<uint8_t>& image() {
    static const std::vector<uint8_t> bytes = [] {
        test::RomBuilder rom;
        FuzzRandom random(0x7E47);
        random.fill_guest(rom.bytes().data() + 0x100, rom.bytes().size() - 0x100);
        for (uint32_t k = 0; k < 0xE0; ++k)
            test::put_glyph(rom, k, uint8_t(random.below(17)), {uint8_t(random.below(4)), uint8_t(random.below(4))});
        for (uint32_t t = 0; t < 64; ++t) {
            test::WindowTemplateFields f;
            f.vram = 0x06000000 + random.below(0x10000);
            f.map = 0x06000000 + random.below(0x10000);
            f.width = uint8_t(random.below(32));
            f.height = uint8_t(random.below(12));
            f.start_x = uint8_t(random.next());
            f.spacing = uint8_t(random.next());
            f.colour = uint8_t(random.below(4));
            f.delay = uint8_t(random.below(4));
            f.flags = uint8_t(random.next());
            f.icon_x = int16_t(random.one_in(4) ? 0x8000 : random.next());
            f.icon_y = int16_t(random.one_in(4) ? 0x8000 : random.next());
            f.arrow_script = random.mapped_address();
            test::put_window_template(rom, t, f);
        }
        return rom.bytes();
    }();
    return bytes;
}

// Printable codes with control codes (0xE0-0xFF) and their operands mixed in.
void random_text(FuzzRandom& random, MachineCore& core) {
    std::vector<uint8_t> text(kTextBytes);
    for (uint8_t& b : text) {
        const uint32_t pick = random.below(50);
        b = pick < 44 ? uint8_t(random.below(0xE0))
            : pick < 46 ? uint8_t(0xE2)  // line breaks, so that pages fill and scroll
            : pick < 49 ? uint8_t(0xE0 + random.below(32))
                        : uint8_t(random.next());
    }
    if (random.one_in(2)) text[random.below(kTextBytes)] = 0;
    std::memcpy(core.ewram + (kText - 0x02000000), text.data(), text.size());
}

TEST(ServicesFuzz, RandomTextCodesPrintOrFailWithAWindowError) {
    const std::vector<uint8_t> copy = image();
    for (uint64_t seed : test::fuzz_seeds(80)) {
        SCOPED_TRACE(test::fuzz_trace(seed));
        FuzzRandom random(seed);
        auto core = test::make_hardware_core(image());
        ASSERT_TRUE(init_heap(*core));
        ASSERT_TRUE(init_dma_queue(*core));
        ASSERT_TRUE(reset_key_repeat(*core));
        test::GuestWriter guest(*core);
        test::put_empty_window_list(guest);
        const uint32_t actors = heap_alloc(*core, 104 * 20, true);
        guest.put32(kActorTable, actors).put8(kActorCount, uint8_t(random.below(21)));
        // The icon and arrow actors as earlier scenes may have left them.
        if (random.one_in(2)) random.fill_guest(core->ewram + (actors - 0x02000000), 104 * 20);
        random_text(random, *core);
        for (uint32_t n = random.below(3) + 1; n-- > 0;) {
            const uint32_t w = create_message_window(*core);
            if (w == 0) break;  // the heap is full
            const uint8_t height = uint8_t(random.one_in(16) ? random.below(2) : random.below(10) + 2);
            init_message_window(*core, w, uint8_t(random.below(31) + 1), height,
                                uint8_t(random.one_in(4) ? 255 : random.below(240)), uint8_t(random.next()),
                                uint8_t(random.below(3)), uint8_t(random.below(4)), uint8_t(random.next()),
                                0x06000000 + random.below(0x10000), 0x06000000 + random.below(0x10000));
            if (random.one_in(3)) core->write32(w + kWinTemplate, 0x0858BFD0 + 44 * random.below(64));
            start_window_text(*core, w, kText + random.below(kTextBytes / 2));
        }
        core->bad_access = 0;
        for (int frame = 0; frame < 300; ++frame) {
            update_keys(*core, uint16_t(random.one_in(3) ? random.below(4) : 0));
            const bool ok = run_message_windows(*core, core->window_runner, 4096);
            const uint8_t read = core->read8(kDmaQueueRead), write = core->read8(kDmaQueueWrite);
            ASSERT_TRUE(read <= 252 && read % 3 == 0 && write <= 252 && write % 3 == 0) << "queue " << +read << " "
                                                                                     << +write;
            if (ok) continue;
            const uint32_t error = core->window_runner.error;
            ASSERT_GE(error, uint32_t(kWindowRoutineFailed));
            ASSERT_LE(error, uint32_t(kWindowBadAccess));
            EXPECT_TRUE(!core->bad_access || error == kWindowBadAccess) << error;
            break;
        }
        ASSERT_EQ(std::memcmp(copy.data(), image().data(), copy.size()), 0);
    }
}

}  // namespace
}  // namespace pn
