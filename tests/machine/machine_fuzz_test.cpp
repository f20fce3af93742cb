// Fuzzing of the machine units with random guest data: the firmware's LZ77
// decompressor and block copies, DMA programmings over whole frames, random
// video memory and registers through the renderer, and random programming of
// the sound unit with timer-paced FIFO DMA.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "machine/bios.h"
#include "machine/dma.h"
#include "machine/frame.h"
#include "machine/machine_core.h"
#include "machine/renderer.h"
#include "machine/sound_unit.h"
#include "machine/video_timing.h"
#include "support/fuzz.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

using test::FuzzRandom;

// Guest address of the first byte of core->ewram; the tests subtract it to turn a guest address
// into an index into that array.
constexpr uint32_t kEw = 0x02000000;

// One image for the whole program: random bytes from a fixed seed. Every
// test checks that nothing it ran changed it.
const std::vector<uint8_t>& image() {
    // Built once on the first call and returned by reference, so every core gets the same buffer
    // and image_untouched can compare addresses. Random data covers only the 0x100000 bytes from
    // offset 0x100000.
    static const std::vector<uint8_t> bytes = [] {
        test::RomBuilder rom;
        FuzzRandom random(0x1A2B3C);
        random.fill_guest(rom.bytes().data() + 0x100000, 0x100000);
        return rom.bytes();
    }();
    return bytes;
}

// The pointer is checked as well as the bytes: a core that had been switched to another buffer
// would fail even if the contents were equal.
bool image_untouched(const MachineCore& core) {
    static const std::vector<uint8_t> copy = image();
    return core.rom_data == image().data() && std::memcmp(image().data(), copy.data(), copy.size()) == 0;
}

// The first byte in [from, to) that is no longer `fill`, or `to`.
uint32_t first_changed(const uint8_t* bytes, uint32_t from, uint32_t to, uint8_t fill) {
    // An empty range returns `to`, so comparing the result with `to` passes when nothing changed,
    // and a failure prints the offset of the first changed byte. A write that happens to store
    // `fill` itself is not noticed.
    for (uint32_t i = from; i < to; ++i)
        if (bytes[i] != fill) return i;
    return to;
}

// A stream for the decompressor: a good one from random data, the same
// mutated, or random bytes under a good header.
std::vector<uint8_t> random_stream(FuzzRandom& random, std::vector<uint8_t>& plain) {
    // Never empty: 1 to 0x3000 bytes. About a third of the bytes are drawn from just four values,
    // which gives the compressor repeats to find.
    plain.resize(random.below(0x3000) + 1);
    for (uint8_t& b : plain) b = random.one_in(3) ? uint8_t(random.below(4)) : uint8_t(random.next());
    std::vector<uint8_t> stream = test::lz77_compress(plain);
    switch (random.below(3)) {
    case 0: break;
    case 1:
        // Flips bits in 1 to 8 places after the four header bytes, so the declared length
        // survives. An XOR with 0 changes nothing, so a stream from this case can still be a good
        // one.
        for (uint32_t k = random.below(8) + 1; k-- > 0;)
            stream[4 + random.below(uint32_t(stream.size() - 4))] ^= uint8_t(random.next());
        break;
    default:
        // The header still declares the length of `plain`, while the body is 0 to 0x1FFF unrelated
        // bytes, so the declared output may need more input than the stream holds.
        stream.resize(4 + random.below(0x2000));
        random.fill(stream.data() + 4, stream.size() - 4);
        break;
    }
    // Byte 0 lies below the 24-bit length, so even this change leaves the declared length alone.
    if (random.one_in(8)) stream[0] = uint8_t(random.next());
    return stream;
}

// The lower 0x20000 bytes of EWRAM are the guarded output area and the stream sits just above
// them. Output starts at offset 0x100 to 0x1FF, which leaves guard bytes on both sides.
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
            // A quarter of the rounds use a small maximum that can fall below the declared length;
            // 0x10000 is above any length random_stream declares.
            const uint32_t maximum = random.one_in(4) ? random.below(0x4000) : 0x10000;
            core->bad_access = 0;
            const bool ok = decompress_lz77(*core, source, destination, maximum);
            const uint32_t declared = core->read32(source) >> 8;
            // A stream that declares more than the maximum must write nothing at all. With 0x2000
            // declared and a maximum of 0x1000, limit is 0 and the guard check below starts at the
            // first output byte.
            const uint32_t limit = declared <= maximum ? declared : 0;
            const uint32_t first = destination - kEw;
            ASSERT_EQ(first_changed(core->ewram, 0, first, 0xA5), first);
            ASSERT_EQ(first_changed(core->ewram, first + limit, 0x20000, 0xA5), 0x20000u);
            // Success alone does not prove the contents, since a damaged stream may still decode
            // to something. Only a stream identical to a fresh compression of `plain` has to
            // rebuild it.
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
            // One round in eight allows up to about 0x21000 bytes, enough to run past the end of
            // EWRAM from any of the destinations below; the others stay under 0x800 units.
            const uint32_t count = random.one_in(8) ? random.below(0x21000 / unit + 64) : random.below(0x800);
            const uint32_t source = random.one_in(4) ? random.guest_word() : kEw + random.below(0x10000);
            const uint32_t destination = kEw + 0x20000 + random.below(0x1000);
            // Fills from 0x1000 bytes below the lowest destination to the end of EWRAM, so a write
            // on either side of the copy shows up.
            std::memset(core->ewram + 0x1F000, 0x5A, 0x21000);
            core->bad_access = 0;
            const bool ok = copy_or_fill_units(*core, source, destination, count, unit, random.one_in(2));
            // The destination may be unaligned and the copy is expected to round it down to its
            // unit: offset 0x20007 with unit 4 starts at 0x20004.
            const uint32_t first = (destination & ~(unit - 1)) - kEw;
            const uint64_t end = first + uint64_t(count) * unit;
            ASSERT_EQ(first_changed(core->ewram, 0x1F000, first, 0x5A), first);
            // When the count reaches past EWRAM the range to check becomes empty and the next
            // assertion passes trivially.
            const uint32_t after = end < 0x40000 ? uint32_t(end) : 0x40000;
            ASSERT_EQ(first_changed(core->ewram, after, 0x40000, 0x5A), 0x40000u);
            // One way only: a successful copy must not have flagged a bad access, but a refused
            // one may leave the flag either way.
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
    // Needs frames to be at least 1. The first frame has its own length, so after three frames the
    // total is kFirstFrameCycles plus twice kCyclesPerFrame.
    EXPECT_EQ(core.video.total_cycles, kFirstFrameCycles + (frames - 1) * uint64_t(kCyclesPerFrame));
}

void randomise_video(FuzzRandom& random, MachineCore& core) {
    random.fill(core.vram, kVramSize);
    random.fill(core.palette, kPaletteSize);
    random.fill(core.oam, kOamSize);
    // Display, background, window, mosaic and blend registers, all modes.
    for (uint32_t offset = 0; offset < 0x56; offset += 2) {
        // These two hold the display status and the current line, which belong to the video timing
        // rather than to the picture.
        if (offset == kRegDispstat || offset == kRegVcount) continue;
        core.write16(0x04000000 + offset, uint16_t(random.next()));
    }
    // Bit 7 is forced blank, which would hide everything else. Clearing it three times in four
    // leaves about one picture in eight blank.
    if (!random.one_in(4)) core.write16(0x04000000, uint16_t(core.read16(0x04000000) & ~0x80u));
}

TEST(MachineFuzz, RandomDmaProgrammingsRunWholeFrames) {
    for (uint64_t seed : test::fuzz_seeds(40)) {
        SCOPED_TRACE(test::fuzz_trace(seed));
        FuzzRandom random(seed);
        auto core = test::make_hardware_core(image());
        random.fill_guest(core->ewram, kEwramSize);
        // Stops short of the top of IWRAM, where the firmware looks up the interrupt handler's
        // address.
        random.fill_guest(core->iwram, 0x7000);
        randomise_video(random, *core);
        uint64_t frames = 0;
        for (int frame = 0; frame < 12; ++frame) {
            for (int n = 0; n < 4; ++n) {
                // A skipped channel keeps what earlier frames left in it, so repeating transfers
                // can carry on across frames.
                if (random.one_in(2)) continue;
                const bool io = random.one_in(6);
                const uint32_t sad = random.one_in(8) ? random.guest_word() : random.mapped_address();
                const uint32_t dad = io ? 0x040000A0 + 4 * random.below(2) : random.mapped_address();
                const uint32_t cnt = (random.next() & 0xFFE0FFFF) | (random.one_in(2) ? 0x80000000u : 0);
                // Addresses go in before the control word, because setting the enable bit is what
                // makes a channel latch them.
                core->write32(0x04000000 + dma_sad_offset(n), sad);
                core->write32(0x04000000 + dma_dad_offset(n), dad);
                // Seven times in eight the count is cut to its low byte. A count of 0 still means
                // the channel's maximum on this hardware.
                core->write32(0x04000000 + dma_cnt_offset(n), cnt & (random.one_in(8) ? 0xFFFFFFFF : 0xFFFF00FF));
            }
            // No interrupt handler: the game's V-blank work is not under test.
            core->set_io16(kRegIme, 0);
            core->bad_access = 0;
            advance_frame_hardware(*core, uint16_t(random.next() & 0x3FF));
            // The test advances the counter itself, standing in for the caller of the hardware
            // step.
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
                // Cleared to alpha 0 so that a pixel the renderer skips fails the opacity check
                // instead of keeping the previous line's value.
                std::fill(row.begin(), row.end(), 0u);
                render_scanline(*core, line, row.data());
                for (uint32_t x = 0; x < kScreenWidth; ++x)
                    ASSERT_EQ(row[x] >> 24, 0xFFu) << "line " << line << " x " << x;
            }
        }
        // The rounds above drew lines directly without moving video time, so this is still the
        // core's first frame.
        core->set_io16(kRegIme, 0);
        advance_frame_hardware(*core, 0);
        expect_frame_end(*core, 1);
        for (uint32_t pixel : core->framebuffer) ASSERT_EQ(pixel >> 24, 0xFFu);
        EXPECT_TRUE(image_untouched(*core));
    }
}

// The bits each sound register reads back: the rest must read 0.
uint8_t sound_read_mask(uint32_t offset) {
    static constexpr uint8_t kTone[0x22] = {
        0x7F, 0,   0xC0, 0xFF, 0, 0x40, 0, 0, 0xC0, 0xFF, 0, 0, 0,    0x40, 0, 0,  // 0x60-0x6F
        0xE0, 0,   0,    0xE0, 0, 0x40, 0, 0, 0,    0xFF, 0, 0, 0xFF, 0x40, 0, 0,  // 0x70-0x7F
        0x77, 0xFF};
    // The table starts at 0x60: offset 0x62 is entry 2, mask 0xC0, so its low six bits must read
    // 0.
    if (offset >= 0x60 && offset <= 0x81) return kTone[offset - 0x60];
    switch (offset) {
    case 0x82: return 0x0F;
    case 0x83: return 0x77;
    case 0x84: return 0x8F;
    case 0x88: return 0xFE;
    case 0x89: return 0xC3;
    // Wave RAM reads back in full; the FIFOs at 0xA0 to 0xA7 get mask 0 and must read 0.
    default: return offset >= 0x90 && offset <= 0x9F ? 0xFF : 0;
    }
}

// A failed ASSERT here leaves only this helper; the calling test carries on with the failure
// recorded.
void expect_sound_reads_in_bounds(MachineCore& core) {
    const bool on = core.read8(0x04000084) & 0x80;
    for (uint32_t offset = 0x60; offset <= 0xA7; ++offset) {
        if (!is_sound_register(offset)) continue;
        const uint8_t v = core.read8(0x04000000 + offset);
        ASSERT_EQ(v & ~sound_read_mask(offset), 0) << "offset 0x" << std::hex << offset << " reads 0x" << +v;
        // With the master enable off, the registers up to 0x81 must read 0 entirely, while the
        // later ones need only respect their masks.
        if (!on && offset <= 0x81) {
            ASSERT_EQ(v, 0) << "powered off, offset 0x" << std::hex << offset;
        }
    }
    if (!on) {
        ASSERT_EQ(core.read8(0x04000084), 0);
    }
}

// One random write to the sound unit: tone, wave, noise, sweep, envelopes
// and lengths, the mixing, master and bias registers, wave RAM or a FIFO.
void random_sound_write(FuzzRandom& random, MachineCore& core) {
    uint32_t offset = 0x60 + random.below(0x48);
    uint32_t value = random.next();
    switch (random.below(8)) {
    case 0:
        offset = 0x84;
        value = random.one_in(6) ? 0 : 0x80 | value;
        break;  // mostly on
    case 1: offset = 0x82; break;
    case 2: offset = 0x88; break;
    case 3: offset = 0xA0 + 4 * random.below(2); break;
    case 4: offset = 0x90 + random.below(16); break;
    case 5:
        offset = kPsgRegisterBase + random.below(kPsgRegisterCount);
        // Sets the top bit of both low bytes, so the restart bit of a control register is hit by a
        // byte write as well as a halfword write.
        value |= random.one_in(2) ? 0x8080 : 0;
        break;
    default: break;
    }
    // Wider writes are aligned down and so reach neighbouring registers: offset 0x82 written as a
    // word covers 0x80 to 0x83.
    switch (random.below(3)) {
    case 0: core.write8(0x04000000 + offset, uint8_t(value)); break;
    case 1: core.write16(0x04000000 + (offset & ~1u), uint16_t(value)); break;
    default: core.write32(0x04000000 + (offset & ~3u), value); break;
    }
}

// Timers 0 and 1 pace the FIFOs: usually a few hundred to a few thousand
// cycles a sample, now and then every cycle or with a prescaler or count-up.
void random_fifo_pacing(FuzzRandom& random, MachineCore& core) {
    for (uint32_t t = 0; t < 2; ++t) {
        if (random.one_in(2)) continue;
        // A timer overflows after 0x10000 minus reload ticks: usually 200 to 3199, and 1 to 16 in
        // the rare fast case.
        const uint16_t reload =
            random.one_in(12) ? uint16_t(0xFFF0 + random.below(16)) : uint16_t(0x10000 - 200 - random.below(3000));
        uint16_t control = uint16_t(0x80 | (random.one_in(6) ? random.below(4) : 0));
        // Count-up makes a timer tick on the overflow of the one before it, so it is only tried on
        // timer 1.
        if (t == 1 && random.one_in(4)) control |= 4;
        // The reload is written first because starting a stopped timer loads its counter from it.
        core.write16(0x04000100 + 4 * t, reload);
        core.write16(0x04000102 + 4 * t, random.one_in(10) ? 0 : control);
    }
    // DMA1 and DMA2 stream RAM (or now and then anything) into FIFO A and B.
    for (int n = 1; n <= 2; ++n) {
        if (random.one_in(2)) continue;
        const uint32_t source = random.one_in(8) ? random.mapped_address() : kEw + 4 * random.below(0x3F000 / 4);
        const uint32_t fifo = 0x040000A0 + 4 * uint32_t(random.one_in(6) ? random.below(2) : n - 1);
        // Always FIFO timing: other timings would let the count run the
        // destination over the interrupt registers.
        const uint32_t control =
            random.one_in(6) ? (random.next() & ~0x30000000u) | 0xB0000000u : 0xB6000000u | random.below(16);
        core.write32(0x04000000 + dma_sad_offset(n), source);
        core.write32(0x04000000 + dma_dad_offset(n), fifo);
        // Bit 31 enables the channel and bits 28 and 29 together select FIFO timing; the usual
        // 0xB6000000 adds word size and repeat. The mask keeps the count under 256.
        core.write32(0x04000000 + dma_cnt_offset(n), control & 0xFFFF00FF);
    }
}

TEST(MachineFuzz, RandomSoundProgrammingDeliversOnePairPer512Cycles) {
    for (uint64_t seed : test::fuzz_seeds(24)) {
        SCOPED_TRACE(test::fuzz_trace(seed));
        FuzzRandom random(seed);
        auto core = test::make_hardware_core(image());
        random.fill_guest(core->ewram, kEwramSize);
        core->set_io16(kRegIme, 0);
        // Sound starts powered on, so the first register writes have a running unit to act on.
        core->write16(0x04000084, 0x80);
        for (int frame = 0; frame < 24; ++frame) {
            const uint64_t start = core->video.total_cycles;
            const uint64_t pairs = core->sound.pairs;
            const uint32_t length = frame == 0 ? kFirstFrameCycles : kCyclesPerFrame;
            core->bad_access = 0;
            if (random.one_in(4)) {
                random_fifo_pacing(random, *core);
                advance_frame_hardware(*core, 0);
            } else {
                // Register writes at random points of the frame.
                core->pair_count = 0;
                // This path resets the pair count itself, since the check below expects this
                // frame's pairs only. Chunks are clipped to what remains, so they add up to
                // exactly one frame unless a bad access ends it early.
                for (uint32_t done = 0; done < length && !core->bad_access;) {
                    const uint32_t chunk = std::min(length - done, 1 + random.below(random.one_in(4) ? 64 : 60000));
                    if (random.one_in(5)) random_fifo_pacing(random, *core);
                    for (uint32_t k = random.below(6); k-- > 0;) random_sound_write(random, *core);
                    advance_video(core->video, *core, chunk);
                    done += chunk;
                    expect_sound_reads_in_bounds(*core);
                }
            }
            core->frame_counter = uint64_t(frame) + 1;
            // A bad access stops guest time there; the frame's caller faults.
            if (core->bad_access) break;
            expect_frame_end(*core, uint64_t(frame) + 1);
            const uint64_t end = core->video.total_cycles;
            // Counts the pair boundaries crossed since the start, not length divided by the
            // period, because frames need not begin on a boundary. At 512 cycles a pair, going
            // from 1000 to 2000 gives 3 - 1 = 2 pairs, at 1024 and 1536.
            const uint64_t due = end / kCyclesPerSamplePair - start / kCyclesPerSamplePair;
            ASSERT_EQ(core->sound.pairs - pairs, due);
            ASSERT_EQ(core->pair_count, due);
            ASSERT_LE(core->pair_count, kMaxPairsPerFrame);
            // The sound unit must have caught up with video time exactly by the end of the frame.
            ASSERT_EQ(core->sound.cycles, end);
            ASSERT_EQ(core->fault.kind, 0u);
            expect_sound_reads_in_bounds(*core);
        }
        EXPECT_TRUE(image_untouched(*core));
    }
}

}  // namespace
}  // namespace pn
