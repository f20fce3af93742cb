// Fuzzing of the machine units with random guest data: the firmware's LZ77
// decompressor and block copies, DMA programmings over whole frames, and
// random video memory and registers through the renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/bios.h"
#include "machine/dma.h"
#include "machine/frame.h"
#include "machine/machine_core.h"
#include "machine/renderer.h"
#include "support/fuzz.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

using test::FuzzRandom;

constexpr uint32_t kEw = 0x02000000;

// One image for the whole program: random bytes from a fixed seed. Every
// test checks that nothing it ran changed it.
const std::vector<uint8_t>& image() {
    static const std::vector<uint8_t> bytes = [] {
        test::RomBuilder rom;
        FuzzRandom random(0x1A2B3C);
        random.fill_guest(rom.bytes().data() + 0x100000, 0x100000);
        return rom.bytes();
    }();
    return bytes;
}

bool image_untouched(const MachineCore& core) {
    static const std::vector<uint8_t> copy = image();
    return core.rom_data == image().data() && std::memcmp(image().data(), copy.data(), copy.size()) == 0;
}

// The first byte in [from, to) that is no longer `fill`, or `to`.
uint32_t first_changed(const uint8_t* bytes, uint32_t from, uint32_t to, uint8_t fill) {
    for (uint32_t i = from; i < to; ++i)
        if (bytes[i] != fill) return i;
    return to;
}

// A stream for the decompressor: a good one from random data, the same
// mutated, or random bytes under a good header.
std::vector<uint8_t> random_stream(FuzzRandom& random, std::vector<uint8_t>& plain) {
    plain.resize(random.below(0x3000) + 1);
    for (uint8_t& b : plain) b = random.one_in(3) ? uint8_t(random.below(4)) : uint8_t(random.next());
    std::vector<uint8_t> stream = test::lz77_compress(plain);
    switch (random.below(3)) {
    case 0: break;
    case 1:
        for (uint32_t k = random.below(8) + 1; k-- > 0;)
            stream[4 + random.below(uint32_t(stream.size() - 4))] ^= uint8_t(random.next());
        break;
    default:
        stream.resize(4 + random.below(0x2000));
        random.fill(stream.data() + 4, stream.size() - 4);
        break;
    }
    if (random.one_in(8)) stream[0] = uint8_t(random.next());
    return stream;
}

TEST(MachineFuzz, DecompressorWritesOnlyItsOutputAndRebuildsGoodStreams) {
    for (uint64_t seed : test::fuzz_seeds(12)) {
        SCOPED_TRACE(test::fuzz_trace(seed));
        FuzzRandom random(seed);
        auto core = test::make_hardware_core(image());
        for (int round = 0; round < 60; ++round) {
            std::vector<uint8_t> plain;
            const std::vector<uint8_t> stream = random_stream(random, plain);
            const uint32_t source = kEw + 0x20000;
            std::memset(core->ewram, 0xA5, 0x20000);
            std::memcpy(core->ewram + 0x20000, stream.data(), stream.size());
            const uint32_t destination = kEw + 0x100 + random.below(0x100);
            const uint32_t maximum = random.one_in(4) ? random.below(0x4000) : 0x10000;
            core->bad_access = 0;
            const bool ok = decompress_lz77(*core, source, destination, maximum);
            const uint32_t declared = core->read32(source) >> 8;
            const uint32_t limit = declared <= maximum ? declared : 0;
            const uint32_t first = destination - kEw;
            ASSERT_EQ(first_changed(core->ewram, 0, first, 0xA5), first);
            ASSERT_EQ(first_changed(core->ewram, first + limit, 0x20000, 0xA5), 0x20000u);
            if (ok && stream == test::lz77_compress(plain) && limit == plain.size()) {
                ASSERT_EQ(std::memcmp(core->ewram + first, plain.data(), plain.size()), 0);
            }
            if (ok) {
                ASSERT_LE(declared, maximum);
            }
        }
        EXPECT_TRUE(image_untouched(*core));
    }
}

TEST(MachineFuzz, BlockCopiesStayInsideTheirCount) {
    for (uint64_t seed : test::fuzz_seeds(12)) {
        SCOPED_TRACE(test::fuzz_trace(seed));
        FuzzRandom random(seed);
        auto core = test::make_hardware_core(image());
        for (int round = 0; round < 200; ++round) {
            const uint32_t unit = random.one_in(2) ? 4 : 2;
            const uint32_t count = random.one_in(8) ? random.below(0x21000 / unit + 64) : random.below(0x800);
            const uint32_t source = random.one_in(4) ? random.guest_word() : kEw + random.below(0x10000);
            const uint32_t destination = kEw + 0x20000 + random.below(0x1000);
            std::memset(core->ewram + 0x1F000, 0x5A, 0x21000);
            core->bad_access = 0;
            const bool ok = copy_or_fill_units(*core, source, destination, count, unit, random.one_in(2));
            const uint32_t first = (destination & ~(unit - 1)) - kEw;
            const uint64_t end = first + uint64_t(count) * unit;
            ASSERT_EQ(first_changed(core->ewram, 0x1F000, first, 0x5A), first);
            const uint32_t after = end < 0x40000 ? uint32_t(end) : 0x40000;
            ASSERT_EQ(first_changed(core->ewram, after, 0x40000, 0x5A), 0x40000u);
            EXPECT_TRUE(!ok || !core->bad_access);
        }
        EXPECT_TRUE(image_untouched(*core));
    }
}

// The frame's hardware step ends at the start of line 160 whatever the DMA
// channels and video registers hold.
void expect_frame_end(const MachineCore& core, uint64_t frames) {
    EXPECT_EQ(core.video.line, kVisibleLines);
    EXPECT_EQ(core.video.cycle_in_line, 0u);
    EXPECT_EQ(core.video.total_cycles, kFirstFrameCycles + (frames - 1) * uint64_t(kCyclesPerFrame));
}

void randomise_video(FuzzRandom& random, MachineCore& core) {
    random.fill(core.vram, kVramSize);
    random.fill(core.palette, kPaletteSize);
    random.fill(core.oam, kOamSize);
    // Display, background, window, mosaic and blend registers, all modes.
    for (uint32_t offset = 0; offset < 0x56; offset += 2) {
        if (offset == kRegDispstat || offset == kRegVcount) continue;
        core.write16(0x04000000 + offset, uint16_t(random.next()));
    }
    if (!random.one_in(4)) core.write16(0x04000000, uint16_t(core.read16(0x04000000) & ~0x80u));
}

TEST(MachineFuzz, RandomDmaProgrammingsRunWholeFrames) {
    for (uint64_t seed : test::fuzz_seeds(40)) {
        SCOPED_TRACE(test::fuzz_trace(seed));
        FuzzRandom random(seed);
        auto core = test::make_hardware_core(image());
        random.fill_guest(core->ewram, kEwramSize);
        random.fill_guest(core->iwram, 0x7000);
        randomise_video(random, *core);
        uint64_t frames = 0;
        for (int frame = 0; frame < 12; ++frame) {
            for (int n = 0; n < 4; ++n) {
                if (random.one_in(2)) continue;
                const bool io = random.one_in(6);
                const uint32_t sad = random.one_in(8) ? random.guest_word() : random.mapped_address();
                const uint32_t dad = io ? 0x040000A0 + 4 * random.below(2) : random.mapped_address();
                const uint32_t cnt = (random.next() & 0xFFE0FFFF) | (random.one_in(2) ? 0x80000000u : 0);
                core->write32(0x04000000 + dma_sad_offset(n), sad);
                core->write32(0x04000000 + dma_dad_offset(n), dad);
                core->write32(0x04000000 + dma_cnt_offset(n), cnt & (random.one_in(8) ? 0xFFFFFFFF : 0xFFFF00FF));
            }
            // No interrupt handler: the game's V-blank work is not under test.
            core->set_io16(kRegIme, 0);
            core->bad_access = 0;
            advance_frame_hardware(*core, uint16_t(random.next() & 0x3FF));
            core->frame_counter = ++frames;
            EXPECT_EQ(core->dma_running, 0);
            // A bad access stops guest time there; the frame's caller faults.
            if (core->bad_access) break;
            expect_frame_end(*core, frames);
        }
        EXPECT_TRUE(image_untouched(*core));
    }
}

TEST(MachineFuzz, RandomVideoMemoryDrawsOpaquePixels) {
    for (uint64_t seed : test::fuzz_seeds(12)) {
        SCOPED_TRACE(test::fuzz_trace(seed));
        FuzzRandom random(seed);
        auto core = test::make_hardware_core(image());
        std::vector<uint32_t> row(kScreenWidth);
        for (int round = 0; round < 24; ++round) {
            randomise_video(random, *core);
            for (uint32_t line = 0; line < kVisibleLines; line += 1 + random.below(8)) {
                std::fill(row.begin(), row.end(), 0u);
                render_scanline(*core, line, row.data());
                for (uint32_t x = 0; x < kScreenWidth; ++x)
                    ASSERT_EQ(row[x] >> 24, 0xFFu) << "line " << line << " x " << x;
            }
        }
        core->set_io16(kRegIme, 0);
        advance_frame_hardware(*core, 0);
        expect_frame_end(*core, 1);
        for (uint32_t pixel : core->framebuffer) ASSERT_EQ(pixel >> 24, 0xFFu);
        EXPECT_TRUE(image_untouched(*core));
    }
}

}  // namespace
}  // namespace pn
