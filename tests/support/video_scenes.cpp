/*
 * Builds repeatable pictures and one running machine from seeded or computed values. The still
 * frames share one path: make a core, fill its video memory, set the display registers and place
 * sprites in OAM. The effects frame then alters the sprites and registers of the heavy one. The
 * busy machine finishes its cartridge image first, boots it, and only then writes actors, picture,
 * display shadows and sound channels into the running core.
 */
#include "support/video_scenes.h"

#include <stdexcept>
#include <vector>

#include "engine/actors.h"
#include "machine/frame.h"
#include "services/display_shadows.h"
#include "services/sound_driver.h"
#include "support/actor_fixture.h"
#include "support/bootable_rom.h"
#include "support/script_writer.h"
#include "support/sound_builder.h"

namespace pn::test {

namespace {

// Each result depends on the state left by the one before, so adding, removing or reordering a
// draw changes everything generated after it for the same seed.
struct Lcg {
    uint32_t state;
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
};

// Stores the low byte first, as the guest expects, whatever the byte order of the host.
void put16(uint8_t* base, uint32_t offset, uint16_t v) {
    base[offset] = uint8_t(v);
    base[offset + 1] = uint8_t(v >> 8);
}

// An OAM entry is 8 bytes, but only the first 6 belong to the sprite. The last 2 hold part of an
// affine matrix and are left alone.
void set_sprite(MachineCore& core, int i, uint16_t a0, uint16_t a1, uint16_t a2) {
    put16(core.oam, 8 * uint32_t(i), a0);
    put16(core.oam, 8 * uint32_t(i) + 2, a1);
    put16(core.oam, 8 * uint32_t(i) + 4, a2);
}

// 128 sprites: half affine (a quarter of those double size), 16x16 and
// 32x32, some semi-transparent, at rows y_base + [0, y_span).
void put_sprites(MachineCore& core, uint32_t y_base, uint32_t y_span, uint16_t extra_a0) {
    Lcg rng{12345};
    for (int i = 0; i < 128; ++i) {
        uint16_t y = uint16_t(y_base + rng.next() % y_span);
        uint16_t x = uint16_t(rng.next() % 240);
        uint16_t size = uint16_t(1 + (i & 1));
        uint16_t a0 = uint16_t(y | extra_a0);
        uint16_t a1 = uint16_t(x | size << 14);
        if (i % 2 == 0) {
            a0 |= 0x0100;
            if (i % 8 == 0) a0 |= 0x0200;
            // The 64 affine sprites share 32 matrices, so sprites 2 and 66 both use matrix 1. In
            // the other sprites these bits would include the flips and stay 0.
            a1 |= uint16_t((i / 2 % 32) << 9);
        }
        if (i % 5 == 0) a0 |= 0x0400;
        if (i % 3 == 0) a0 |= 0x2000;
        set_sprite(core, i, a0, a1, uint16_t((i * 16) % 1024 | (i & 3) << 10 | (i & 15) << 12));
    }
    // A matrix is spread over the spare halfwords of four sprites: matrix 1 lies at bytes 38, 46,
    // 54 and 62. In 8.8 fixed point the diagonal runs from 0.75 to about 1.23, and the opposite
    // signs of the other two terms add a rotation.
    for (int g = 0; g < 32; ++g) {
        int16_t pa = int16_t(0xC0 + g * 4), pb = int16_t(g * 8 - 128);
        uint32_t at = 32 * uint32_t(g) + 6;
        put16(core.oam, at, uint16_t(pa));
        put16(core.oam, at + 8, uint16_t(pb));
        put16(core.oam, at + 16, uint16_t(-pb));
        put16(core.oam, at + 24, uint16_t(pa));
    }
}

// Layer n takes its map from screen base 28 + n and its tiles from character block n, with 256
// colours on odd layers. Layer 1 gives 0x1D86. Priority is 3 - n, so layer 3 is in front.
uint16_t heavy_bg_control(uint32_t n) { return uint16_t((28 + n) << 8 | (n & 1) << 7 | (n & 3) << 2 | (3 - n)); }

void heavy_registers(MachineCore& core) {
    for (uint32_t n = 0; n < 4; ++n) {
        core.set_io16(0x08 + 2 * n, heavy_bg_control(n));
        core.set_io16(0x10 + 4 * n, uint16_t(13 * n + 5));
        core.set_io16(0x12 + 4 * n, uint16_t(7 * n + 3));
    }
    // Left or top edge in the high byte, right or bottom in the low one. The windows overlap in
    // columns 100 to 149 and rows 60 to 119, where window 0 wins.
    core.set_io16(0x40, 30 << 8 | 150);
    core.set_io16(0x42, 100 << 8 | 220);
    core.set_io16(0x44, 20 << 8 | 120);
    core.set_io16(0x46, 60 << 8 | 150);
    core.set_io16(0x48, 0x3F3F);
    core.set_io16(0x4A, 0x1F37);
    core.set_io16(0x50, 0x3E51);
    // Weights of 6/16 and 10/16 add up to one, so blending keeps the overall brightness.
    core.set_io16(0x52, 0x0A06);
    core.set_io16(0x54, 4);
    core.set_io16(0x00, 0x7F40);
}

}  // namespace

void fill_video_memory(MachineCore& core, uint32_t seed) {
    Lcg rng{seed};
    for (uint32_t i = 0; i < 0x10000; ++i) core.vram[i] = rng.next() % 3 ? uint8_t(rng.next() >> 8) : 0;
    for (uint32_t i = 0x10000; i < kVramSize; ++i) core.vram[i] = rng.next() % 4 ? uint8_t(rng.next() >> 8) : 0;
    for (uint32_t i = 0; i < kPaletteSize; ++i) core.palette[i] = uint8_t(rng.next() >> 16);
    // The maps occupy 0xE000 to 0xFFFF, inside the range the first loop fills, so they have to be
    // written after it.
    for (uint32_t map = 0; map < 4; ++map)
        for (uint32_t i = 0; i < 1024; ++i) put16(core.vram, (28 + map) * 0x800 + 2 * i, uint16_t(rng.next() >> 16));
}

std::unique_ptr<MachineCore> heavy_frame() {
    auto core = make_core();
    fill_video_memory(*core);
    heavy_registers(*core);
    put_sprites(*core, 0, 150, 0);
    return core;
}

std::unique_ptr<MachineCore> heavy_effects_frame() {
    auto core = make_core();
    fill_video_memory(*core);
    heavy_registers(*core);
    put_sprites(*core, 0, 150, 0);
    // Every seventh sprite becomes part of the OBJ window; a third of them mosaic.
    for (int i = 0; i < 128; i += 7) core->oam[8 * i + 1] = uint8_t((core->oam[8 * i + 1] & 0xF3) | 0x08);
    for (int i = 1; i < 128; i += 3) core->oam[8 * i + 1] |= 0x10;
    for (uint32_t n = 0; n < 4; n += 2) core->io[0x08 + 2 * n] |= 0x40;
    core->set_io16(0x4C, 0x2313);
    core->set_io16(0x4A, 0x2D37);
    core->set_io16(0x50, 0x00FF);
    core->set_io16(0x54, 6);
    core->set_io16(0x00, 0xFF40);
    return core;
}

std::unique_ptr<MachineCore> crowded_lines_frame() {
    auto core = make_core();
    fill_video_memory(*core);
    core->set_io16(0x08, 31 << 8);
    // Tops fall on rows 64 to 71 and no sprite is less than 16 lines high, so the boxes of all 128
    // cover rows 71 to 79.
    put_sprites(*core, 64, 8, 0);
    core->set_io16(0x00, 0x1140);
    return core;
}

std::unique_ptr<MachineCore> light_frame() {
    auto core = make_core();
    fill_video_memory(*core);
    core->set_io16(0x08, 31 << 8);
    // 0x0200 without the affine bit switches a sprite off. All-zero attributes would instead show
    // an 8x8 sprite in the top left corner.
    for (int i = 0; i < 128; ++i) set_sprite(*core, i, 0x0200, 0, 0);
    for (int i = 0; i < 8; ++i) set_sprite(*core, i, uint16_t(20 * i), uint16_t(30 * i | 1 << 14), uint16_t(4 * i));
    core->set_io16(0x00, 0x1140);
    return core;
}

void random_picture(MachineCore& core, uint32_t seed) {
    Lcg rng{seed * 2654435761u + 1};
    fill_video_memory(core, rng.next());
    for (uint32_t i = 0; i < kOamSize; ++i) core.oam[i] = uint8_t(rng.next() >> 13);
    // Most sprites on the screen and drawn; the rest as the bytes fell.
    for (int i = 0; i < 128; ++i) {
        if (rng.next() % 4 == 0) continue;
        core.oam[8 * i] = uint8_t(rng.next() % 170);
        // Unless the draw keeps them, this clears the low mode bit and the bit that hides a sprite
        // that is not affine.
        core.oam[8 * i + 1] &= 0xF9 | (rng.next() % 3 == 0 ? 0x06 : 0);
        // Shape 3 is prohibited; dropping its high bit turns it into shape 1.
        if ((core.oam[8 * i + 1] >> 6) == 3) core.oam[8 * i + 1] &= 0x7F;
    }
    for (uint32_t o = 0x08; o < 0x56; o += 2) core.set_io16(o, uint16_t(rng.next() >> 12));
    // Small affine steps now and then, so that the picture is not all noise.
    if (rng.next() % 2) {
        // Has to follow the register loop, which also covers these addresses. The diagonal lies
        // between 0.5 and 1.5, the other terms between -0.25 and 0.25; a negative one wraps to 16
        // bits, so a draw of 0 stores 0xFFC0.
        for (uint32_t r : {0x20u, 0x30u}) {
            core.set_io16(r, uint16_t(0x80 + rng.next() % 0x100));
            core.set_io16(r + 2, uint16_t(rng.next() % 0x80 - 0x40));
            core.set_io16(r + 4, uint16_t(rng.next() % 0x80 - 0x40));
            core.set_io16(r + 6, uint16_t(0x80 + rng.next() % 0x100));
        }
    }
    uint16_t dispcnt = uint16_t(rng.next() >> 16);
    // Limits the mode to 0 to 5, since 6 and 7 are prohibited, and clears forced blank, which
    // would show a plain white screen. Only the next draw can set it again.
    dispcnt = uint16_t((dispcnt & ~7u & ~0x80u) | rng.next() % 6);
    if (rng.next() % 16 == 0) dispcnt |= 0x80;
    core.set_io16(0x00, dispcnt);
}

std::unique_ptr<BusyMachine> busy_machine() {
    constexpr uint32_t kScript = 0x08200000, kFrameA = 0x08201000, kFrameB = 0x08201100;
    constexpr uint32_t kSample = 0x8700900;
    constexpr uint32_t kActors = 64;
    auto m = std::make_unique<BusyMachine>();
    m->rom = bootable_rom(kBootScript, kActors);
    RomBuilder& rom = m->rom;
    rom.put8(kBootScript, 1);  // the event script yields every frame
    // Not a real sine, just varied values from -256 to 255.
    for (uint32_t k = 0; k < 320; ++k) rom.put16(kSineTable + 2 * k, uint16_t(int16_t((k * 37) % 512 - 256)));
    for (uint32_t k = 0; k < 12; ++k) rom.put8(kObjDimensions + 2 * k, 16).put8(kObjDimensions + 2 * k + 1, 16);
    put_sprite_frame(rom, kFrameA, {{0x00F8, 0x41F8, 0x0010}, {0x40F0, 0x01F8, 0x0020}});
    put_sprite_frame(rom, kFrameB, {{0x00F8, 0x41F0, 0x0030}, {0x80F0, 0x01F0, 0x0040}});
    ScriptWriter s(kScript);
    s.u8(2).u32(kFrameA).u8(3).u32(kFrameB).op(0x83).u16(0);
    s.write_to(rom);
    std::vector<int8_t> samples(4096);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int8_t((i * 37) & 0xFF);
    rom.put_bytes(kSample, sample_bytes(22050, true, 1024, samples));

    m->core = make_core();
    MachineCore& core = *m->core;
    // The image is complete by now, and it lives in the returned object beside the core that was
    // booted from it.
    if (!boot_machine(core, rom.bytes().data(), rom.bytes().size(), nullptr))
        throw std::runtime_error("the busy machine did not boot");

    install_actor_table(core, kActors, 8, kActors - 1);
    for (uint32_t i = 0; i < kActors; ++i) {
        // The two products keep actors apart: actor 48 gets 0 in the first like actor 0, but 112
        // in the second.
        spawn_actor(core, i, 1, 0x40, int32_t(i * 5 % 240), 0, int32_t(i * 29 % 160), kScript);
        const uint32_t a = actor_address(core, i);
        core.write32(a + actor::kVelocityX, (i % 2 ? 0x8000u : uint32_t(-0x8000)));
        // Seven vertical speeds from -3 to 3 times 0x4000. The shift is done on the unsigned
        // value, so actor 0 gets 0xFFFF4000.
        core.write32(a + actor::kVelocityY, uint32_t(int32_t(i % 7) - 3) << 14);
        if (i % 4 == 0) {
            core.write8(a + actor::kAffineSlot, 0);
            core.write16(a + actor::kRotationStep, uint16_t(0x100 * (i / 4 + 1)));
            core.write16(a + actor::kScaleX, uint16_t(200 + i));
        }
    }

    // The heavy picture through the display shadows the V-blank commits.
    fill_video_memory(core);
    heavy_registers(core);
    GuestWriter w(core);
    // These repeat the values heavy_registers has just set, blend weights included. Change both
    // together, or the commit replaces the picture with a different one.
    w.put16(kShadowDispcnt, 0x7F40);
    for (uint32_t n = 0; n < 4; ++n) w.put16(kShadowBackgrounds + 48 * n, heavy_bg_control(n));
    w.put16(kShadowBldcnt, 0x3E51).put8(kShadowEva, 6).put8(kShadowEva + 1, 10).put8(kShadowEva + 2, 4);
    w.put32(kShadowDirty, 0x3F);

    core.write8(kSoundArea + 6, 12);
    // Twelve records of 64 bytes start at offset 80, matching the 12 stored above. All play the
    // same sample, with rates from 3000 to 10700; the bytes at 2 and 3 move in opposite
    // directions, ending at 210 and 90.
    for (uint32_t i = 0; i < 12; ++i) {
        uint32_t c = kSoundArea + 80 + 64 * i;
        w.put8(c, 0x80)
            .put8(c + 1, i % 3 == 0 ? 0x08 : 0x00)
            .put8(c + 2, uint8_t(100 + 10 * i))
            .put8(c + 3, uint8_t(200 - 10 * i))
            .put8(c + 4, 255)
            .put8(c + 5, 250)
            .put8(c + 6, 200)
            .put32(c + 32, 3000 + 700 * i)
            .put32(c + 36, kSample);
    }
    return m;
}

}  // namespace pn::test
