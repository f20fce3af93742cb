// Pins the exact output of the renderer, the sound unit and the frame loop:
// hashes of every line drawn, every sample pair and the final guest memory,
// recorded from a known-good build. Faster code has to match bit for bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/frame.h"
#include "machine/machine_core.h"
#include "machine/render_lines.h"
#include "machine/renderer.h"
#include "support/video_scenes.h"

namespace pn {
namespace {

// Running 64-bit FNV-1a hash: each byte is xored in and the result multiplied by the FNV prime,
// wrapping at 64 bits. The state carries over between calls, so a buffer fed in two pieces hashes
// like the whole.
struct Hash {
    uint64_t h = 0xCBF29CE484222325ull;
    void bytes(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    }
    // Widens the value to eight bytes and hashes them in host byte order, so a recorded constant
    // holds only for hosts of the same endianness.
    void word(uint64_t v) { bytes(&v, sizeof v); }
};

// Draws a frame line by line; with `disturb`, changes OAM, palette, VRAM
// and the display control between lines as a game's H-blank work would.
uint64_t draw_frame(MachineCore& core, uint32_t disturb) {
    Hash hash;
    uint32_t r = disturb;
    for (uint32_t y = 0; y < 160; ++y) {
        if (disturb && y % 7 == 3) {
            // The lowest bits of such a generator repeat after a few steps, so the choice, index
            // and value are taken from bit 8 upward.
            r = r * 1664525u + 1013904223u;
            switch ((r >> 8) % 6) {
            case 0: core.oam[(r >> 12) % kOamSize] ^= uint8_t(r >> 24); break;
            case 1: core.palette[(r >> 12) % kPaletteSize] ^= uint8_t(r >> 24); break;
            case 2: core.vram[(r >> 12) % kVramSize] ^= uint8_t(r >> 24); break;
            case 3: core.io[kRegDispcnt] ^= 0x40; break;  // the sprite tile mapping
            case 4: core.io[0x4D] ^= uint8_t(r >> 24); break;  // sprite mosaic
            // Replaces the low three bits, the background mode, with 0 to 5 and keeps the rest of
            // the byte; 6 and 7 are not valid modes.
            default: core.io[kRegDispcnt] = uint8_t((core.io[kRegDispcnt] & ~7u) | (r >> 24) % 6); break;
            }
        }
        uint32_t row[240];
        // The fixed fill makes a pixel the renderer leaves unwritten hash the same on each run
        // instead of exposing stack contents.
        std::memset(row, 0xA5, sizeof row);
        render_scanline(core, y, row);
        hash.bytes(row, sizeof row);
    }
    return hash.h;
}

// A mismatch does not end the test, so later hashes are still compared, and the value is printed
// in the hex form used by the constants here.
void expect_hash(const char* what, uint64_t got, uint64_t want) {
    EXPECT_EQ(got, want) << what << ": got 0x" << std::hex << got;
}

// Runs body with the baseline renderer, then with its AVX2 form where the
// CPU has one: both have to draw the same.
template <typename Body>
void in_each_renderer_form(Body body) {
    const bool was_wide = render::wide_vectors();
    for (bool wide : {false, true}) {
        render::allow_wide_vectors(wide);
        // Reads the setting back: where the CPU has no AVX2 the request for it does not take, and
        // that pass is skipped.
        if (render::wide_vectors() != wide) continue;
        SCOPED_TRACE(wide ? "AVX2 renderer" : "baseline renderer");
        body();
    }
    // Still reached when an ASSERT fails inside body, since that returns from body alone.
    render::allow_wide_vectors(was_wide);
}

TEST(OutputLock, BenchmarkPicturesDrawTheSameFrames) {
    struct Case {
        const char* name;
        std::unique_ptr<MachineCore> (*make)();
        uint64_t want;
    };
    const Case cases[] = {
        {"heavy", test::heavy_frame, 0x94f21d7db7bb06ceull},
        {"heavy with effects", test::heavy_effects_frame, 0xdb4ee8f6369a920bull},
        {"crowded lines", test::crowded_lines_frame, 0x456c300382b1c77aull},
        {"light", test::light_frame, 0xe2d79ddacb0dee1dull},
    };
    in_each_renderer_form([&] {
        for (const Case& c : cases) {
            // A fresh core for each case and form, so nothing drawn earlier can leak into this
            // frame.
            auto core = c.make();
            expect_hash(c.name, draw_frame(*core, 0), c.want);
        }
    });
}

TEST(OutputLock, RandomPicturesDrawTheSameFrames) {
    in_each_renderer_form([] {
        constexpr uint32_t kScenes = 48;
        auto core = test::make_core();
        Hash all;
        uint32_t first = 0;
        // Choosing a seed moves the range of 48 scenes and prints both hashes of each, so the
        // output of two builds can be compared to find the first scene that differs.
        if (const char* s = std::getenv("PN_LOCK_SEED")) first = uint32_t(std::strtoul(s, nullptr, 10));
        for (uint32_t seed = first; seed < first + kScenes; ++seed) {
            // Clears the whole core so that a scene depends on its seed alone and comes out the
            // same whichever seed the run starts from.
            std::memset(static_cast<void*>(core.get()), 0, sizeof *core);
            test::random_picture(*core, seed);
            uint64_t still = draw_frame(*core, 0);
            // Draws on the core the still frame left behind. Setting bit 0 keeps the argument
            // nonzero for seed 0, which would otherwise draw a second still frame.
            uint64_t moving = draw_frame(*core, seed | 1);
            all.word(still);
            all.word(moving);
            if (std::getenv("PN_LOCK_SEED"))
                std::printf("seed %u: 0x%016llx 0x%016llx\n", seed, (unsigned long long)still, (unsigned long long)moving);
        }
        // The recorded value covers seeds 0 to 47, so a run from another seed has nothing to be
        // compared with.
        if (first == 0) expect_hash("48 random pictures", all.h, 0xd6cdc575adf8b149ull);
    });
}

// Random tone, noise, timer and control writes at random cycles; every
// sample pair and every register read back is hashed.
TEST(OutputLock, RandomSoundAndTimerWritesGiveTheSameSamples) {
    test::RomBuilder rom;
    auto core = test::make_hardware_core(rom.bytes());
    MachineCore& c = *core;
    c.write8(0x04000084, 0x80);
    uint32_t r = 99;
    // One fixed sequence drives the cycles, targets and values, so adding, dropping or reordering
    // a call changes everything after it and the final hash.
    auto next = [&r] { return r = r * 1664525u + 1013904223u; };
    Hash hash;
    auto hash_channels = [&hash, &c] {
        for (uint32_t o = 0x60; o < 0xA0; ++o) hash.word(c.read8(0x04000000 + o));
        // The register reads leave the channels current: their inner state
        // must match too, as it shapes the output to come.
        const PsgState& p = c.sound.psg;
        for (const PsgChannel& ch : p.channel) {
            hash.word(ch.countdown);
            hash.word(ch.frequency | uint64_t(ch.length_counter) << 16 | uint64_t(ch.step) << 32 |
                      uint64_t(ch.volume) << 40 | uint64_t(ch.envelope_countdown) << 48 |
                      uint64_t(ch.current_sample) << 56);
            hash.word(ch.enabled | ch.running << 8 | ch.fresh << 16 | ch.length_enable << 24 |
                      uint64_t(ch.envelope_active) << 32);
        }
        hash.bytes(p.wave_ram, sizeof p.wave_ram);
        hash.word(p.sequencer_countdown | uint64_t(p.noise_shift) << 32 | uint64_t(p.sequencer_step) << 48);
        hash.word(p.cycles);
    };
    // The noise channel alone, silent until its envelope raises the volume.
    for (uint8_t code : {0x00, 0x08, 0x11, 0x1B, 0x25, 0x3C, 0x57, 0x6E, 0xA2, 0xD9}) {
        // Switching the unit off and on clears the tone and noise registers, so each round has to
        // set them up again.
        c.write8(0x04000084, 0);
        c.write8(0x04000084, 0x80);
        c.write16(0x04000080, 0xFF77);
        c.write16(0x04000082, 0x0002);
        // Volume 0, rising, period 1: the rising bit alone keeps the channel enabled although it
        // starts silent.
        c.write8(0x04000079, 0x09);
        c.write8(0x0400007C, code);
        c.write8(0x0400007D, 0x80);
        for (int i = 0; i < 40; ++i) {
            advance_video(c.video, c, 1 + (next() >> 8) % 30000);
            hash.bytes(c.audio_buffer, sizeof(AudioPair) * c.pair_count);
            // Empties the buffer so the next round hashes only new pairs.
            c.pair_count = 0;
            if (i % 8 == 0) hash_channels();
        }
    }
    for (int i = 0; i < 3000; ++i) {
        // Every fifth step can run up to 40000 cycles, more than the 32768 between two sequencer
        // ticks; the others stay within 1500.
        advance_video(c.video, c, 1 + (next() >> 8) % (i % 5 == 0 ? 40000 : 1500));
        hash.bytes(c.audio_buffer, sizeof(AudioPair) * c.pair_count);
        c.pair_count = 0;
        uint32_t v = next() >> 8;
        // Of 16 picks, ten write a byte and two a halfword to the channel registers; one each goes
        // to wave RAM, the timers, the mixer or bias register, and power.
        uint32_t pick = (v >> 16) % 16;
        if (pick < 10) {
            c.write8(0x04000060 + v % 0x22, uint8_t(v >> 4));
        } else if (pick < 12) {
            c.write16(0x04000060 + 2 * (v % 0x11), uint16_t(next() >> 8));
        } else if (pick == 12) {
            c.write8(0x04000090 + v % 16, uint8_t(v >> 4));
        } else if (pick == 13) {
            c.write16(0x04000100 + 2 * (v % 8), uint16_t(next() >> 12));
        } else if (pick == 14) {
            // Gives 0x82 or 0x88 and passes over 0x84, so the random writes leave the master
            // enable to the branch below.
            c.write16(0x04000082 + 6 * (v & 1), uint16_t(next() >> 8));
        } else if (v % 8 == 0) {
            // The first write may or may not switch the unit off, by bit 11 of v; the second
            // leaves it on either way.
            c.write8(0x04000084, uint8_t((v >> 4) & 0x80));
            c.write8(0x04000084, 0x80);
        }
        hash_channels();
        for (uint32_t o = 0x100; o < 0x110; ++o) hash.word(c.read8(0x04000000 + o));
        hash.word(c.io16(kRegIf));
    }
    hash.word(c.video.total_cycles);
    expect_hash("sound and timers", hash.h, 0xd9954b97a8a1b61full);
}

TEST(OutputLock, BusyMachineRunsTheSameFrames) {
    in_each_renderer_form([] {
        constexpr int kFrames = 300;
        auto m = test::busy_machine();
        MachineCore& core = *m->core;
        Hash pixels, sound;
        for (int f = 0; f < kFrames; ++f) {
            // The first three frames of every 40 pass one set bit. As 40 is a multiple of 8, each
            // burst goes through bits 0, 1 and 2. A fault ends this form's run before its hashes
            // are compared.
            ASSERT_TRUE(run_frame(core, f % 40 < 3 ? 1u << (f % 8) : 0)) << "frame " << f << " fault " << core.fault.kind;
            pixels.bytes(core.framebuffer, sizeof core.framebuffer);
            // Hashing the count as well catches a pair that moves from one frame to the next while
            // the stream of samples stays the same.
            sound.word(core.pair_count);
            sound.bytes(core.audio_buffer, sizeof(AudioPair) * core.pair_count);
        }
        Hash memory;
        memory.bytes(core.ewram, sizeof core.ewram);
        memory.bytes(core.iwram, sizeof core.iwram);
        memory.bytes(core.io, sizeof core.io);
        memory.bytes(core.palette, sizeof core.palette);
        memory.bytes(core.vram, sizeof core.vram);
        memory.bytes(core.oam, sizeof core.oam);
        memory.word(core.video.total_cycles);
        expect_hash("pixels", pixels.h, 0x3e4aa8eb22236eddull);
        expect_hash("sample pairs", sound.h, 0x4733eab5312a927cull);
        expect_hash("guest memory", memory.h, 0xcb3cc120d99b58f2ull);
    });
}

}  // namespace
}  // namespace pn
