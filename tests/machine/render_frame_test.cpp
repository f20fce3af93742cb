// Whole lines and frames: the line renderer against a pixel-by-pixel
// composition from the layer lookups, over random video memory, and one
// frame written out as a picture for inspection.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "machine/machine_core.h"
#include "machine/renderer.h"
#include "machine/video_timing.h"
#include "render_fixture.h"
#include "support/png_writer.h"

namespace pn::test {
namespace {

// The composition of one pixel, straight from the per-layer lookups.
uint32_t reference_pixel(const MachineCore& core, const SpriteLineEntry* entries, int count, int x, int line) {
    uint16_t dispcnt = core.io16(0x00);
    // Forced blank overrides everything, so it is decided before any layer is looked up.
    if (dispcnt & 0x80) return 0xFFFFFFFFu;
    int mode = dispcnt & 7;

    // Sprites are first reduced to one candidate pixel and one OBJ-window flag, because the window
    // mask and the layer ordering below need both.
    bool chosen = false, in_obj_window = false;
    LayerPixel sprite{};
    for (int e = 0; e < count; ++e) {
        if (x < entries[e].first_x || x >= entries[e].end_x) continue;
        LayerPixel p = sprite_pixel(core, entries[e].index, x, line, dispcnt, mode);
        // Another layer value means the sprite contributes nothing here. That differs from a
        // transparent sprite pixel, which can still change the priority below.
        if (p.layer != kLayerSprite) continue;
        // The sprite mode is in bits 10-11 of the first attribute, read here from its high byte.
        // Mode 2 sprites only mark the OBJ window and never become the candidate.
        int obj_mode = (core.oam[8 * entries[e].index + 1] >> 2) & 3;
        if (obj_mode == 2) {
            if (p.opaque) in_obj_window = true;
            continue;
        }
        // The first opaque pixel in entry order becomes the candidate. After that, an entry with a
        // strictly lower priority number hands over its priority and semi-transparency even where
        // it is transparent, and its colour only where it is opaque. A red pixel of priority 2
        // followed by a transparent one of priority 0 stays red but competes at priority 0.
        if (!chosen) {
            if (p.opaque) {
                chosen = true;
                sprite = p;
            }
        } else if (p.priority < sprite.priority) {
            sprite.priority = p.priority;
            sprite.semi_transparent = p.semi_transparent;
            if (p.opaque) sprite.color = p.color;
        }
    }

    // The low edge is included and the high edge is not. Low above high wraps: 200 to 40 contains
    // 210 and 10 but not 100. Equal edges contain nothing.
    auto inside = [](int v, int low, int high) { return low <= high ? low <= v && v < high : v >= low || v < high; };
    auto in_window = [&](int w) {
        uint16_t h = core.io16(0x40 + 2 * uint32_t(w)), v = core.io16(0x44 + 2 * uint32_t(w));
        return inside(x, h >> 8, h & 0xFF) && inside(line, v >> 8, v & 0xFF);
    };
    // Bits 0-3 admit the backgrounds, bit 4 the sprites and bit 5 the colour effects. With no
    // window enabled, everything is admitted.
    int mask = 0x3F;
    if (dispcnt & 0xE000) {
        // The order of these tests is the windows' ranking: a pixel in both window 0 and window 1
        // takes window 0's mask.
        if ((dispcnt & 0x2000) && in_window(0)) mask = core.io[0x48];
        else if ((dispcnt & 0x4000) && in_window(1)) mask = core.io[0x49];
        else if ((dispcnt & 0x8000) && in_obj_window) mask = core.io[0x4B];
        else mask = core.io[0x4A];
        mask &= 0x3F;
    }

    // On equal priority a sprite beats a background, and then the lower background number wins.
    // Two sprite pixels never meet here, since only one candidate is placed.
    auto in_front = [](const LayerPixel& p, const LayerPixel& q) {
        if (p.priority != q.priority) return p.priority < q.priority;
        if (q.layer != kLayerSprite && p.layer == kLayerSprite) return true;
        return p.layer < 4 && q.layer < 4 && p.layer < q.layer;
    };
    LayerPixel backdrop{uint16_t((core.palette[0] | core.palette[1] << 8) & 0x7FFF), kLayerBackdrop, 4, 1, 0};
    // Both places start as the backdrop, whose priority 4 loses to every real layer. A lone layer
    // therefore has the backdrop as its blend partner.
    LayerPixel front = backdrop, second = backdrop;
    // Keeps the two frontmost pixels whatever order they arrive in. With BG0 at priority 2 and BG1
    // at 1, BG0 takes the front, then BG1 pushes it into second place.
    auto place = [&](const LayerPixel& p) {
        if (in_front(p, front)) {
            second = front;
            front = p;
        } else if (in_front(p, second)) {
            second = p;
        }
    };
    // One bit per background for each mode: all four in mode 0, BG0-BG2 in mode 1, BG2 and BG3 in
    // mode 2, BG2 alone in modes 3-5, none in 6 and 7.
    static const int provided[8] = {0xF, 0x7, 0xC, 0x4, 0x4, 0x4, 0, 0};
    for (int n = 0; n < 4; ++n) {
        if (!(provided[mode] & (1 << n)) || !(dispcnt & (0x100 << n)) || !(mask & (1 << n))) continue;
        LayerPixel p = mode >= 3 ? bitmap_pixel(core, x, line, mode, dispcnt) : bg_pixel(core, n, x, line, mode);
        if (p.opaque) place(p);
    }
    if (chosen && (mask & 0x10)) place(sprite);

    uint16_t c = front.color;
    if (mask & 0x20) {
        uint16_t bld = core.io16(0x50);
        int effect = (bld >> 6) & 3;
        bool first = (bld >> front.layer) & 1;
        // Second-target bits sit eight above the first-target bits. A backdrop in front has
        // nothing behind it, so it never blends.
        bool partner = front.layer != kLayerBackdrop && ((bld >> (8 + second.layer)) & 1);
        // Weights count sixteenths in five-bit fields, so values from 17 to 31 are held at 16.
        int eva = std::min(core.io[0x52] & 31, 16), evb = std::min(core.io[0x53] & 31, 16);
        int evy = std::min(core.io[0x54] & 31, 16);
        bool semi = front.layer == kLayerSprite && front.semi_transparent;
        uint16_t out = 0;
        for (int shift = 0; shift <= 10; shift += 5) {
            int a = (c >> shift) & 31, b = (second.color >> shift) & 31, r = a;
            // Blending is tried first: a semi-transparent sprite blends under any effect setting,
            // and without a partner it can still be brightened or darkened as a first target.
            // Products are truncated: 31 and 0 at weights 8 and 8 give 248 >> 4 = 15.
            if ((semi || (first && effect == 1)) && partner) r = std::min(31, (a * eva + b * evb) >> 4);
            else if (first && effect == 2) r = a + ((31 - a) * evy >> 4);
            else if (first && effect == 3) r = a - (a * evy >> 4);
            out = uint16_t(out | r << shift);
        }
        c = out;
    }
    return widen_color(c);
}

// Random video memory and registers, biased towards pictures with many
// transparent pixels, plausible transforms and every feature switched on
// now and then.
void randomise(Screen& s, std::mt19937& rng) {
    // Every draw comes from one generator, so adding, removing or reordering a draw changes all
    // the scenes that follow it.
    auto r = [&](uint32_t n) { return uint32_t(rng() % n); };
    MachineCore& core = *s.core;
    for (uint32_t i = 0; i < kVramSize; ++i) core.vram[i] = r(3) == 0 ? 0 : uint8_t(rng());
    for (uint32_t i = 0; i < kPaletteSize; ++i) core.palette[i] = uint8_t(rng());
    for (uint32_t i = 0; i < kOamSize; i += 2) {
        uint16_t v = uint16_t(rng());
        if ((i & 7) == 0 && r(4) == 0) v |= 0x0300;  // many affine, some doubled
        core.oam[i] = uint8_t(v);
        core.oam[i + 1] = uint8_t(v >> 8);
    }
    // Matrix values occupy the fourth halfword of the sprite entries, so they must be written
    // after the random OAM fill. The form (pa, pb, -pb, pa) is a rotation combined with a scale.
    for (int g = 0; g < 32; ++g) {
        if (r(2)) continue;  // half the groups a rotation-and-scale near identity
        int pa = int(r(512)) - 256, pb = int(r(256)) - 128;
        s.sprite_matrix(g, int16_t(pa), int16_t(pb), int16_t(-pb), int16_t(pa));
    }
    // This fills the affine registers too, so the plausible transforms below have to come
    // afterwards.
    for (uint32_t o = 0x08; o < 0x56; o += 2) core.set_io16(o, uint16_t(rng()));
    for (uint32_t layer = 0; layer < 2; ++layer) {
        if (r(2)) continue;
        uint32_t b = 0x20 + 0x10 * layer;
        int pa = int(r(768)) - 384, pb = int(r(256)) - 128;
        core.set_io16(b, uint16_t(pa));
        core.set_io16(b + 2, uint16_t(pb));
        core.set_io16(b + 4, uint16_t(-pb));
        core.set_io16(b + 6, uint16_t(pa));
        core.set_io16(b + 8, uint16_t(r(256 << 8) - (64 << 8)));
        core.set_io16(b + 10, uint16_t(rng() & 0x0FFF));
        core.set_io16(b + 12, uint16_t(r(256 << 8) - (64 << 8)));
        core.set_io16(b + 14, uint16_t(rng() & 0x0FFF));
    }
    if (r(2)) core.io[0x4C] = core.io[0x4D] = 0;
    // Clearing bit 7 keeps forced blank out, which would turn the whole scene white and leave
    // nothing to compare.
    uint16_t dispcnt = uint16_t(rng() & ~0x88u);
    // About one scene in four uses modes 3 to 7, including the two without backgrounds; the rest
    // use the tile modes 0 to 2.
    dispcnt = uint16_t((dispcnt & ~7u) | (r(4) == 0 ? 3 + r(5) : r(3)));
    core.set_io16(0x00, dispcnt);
}

TEST(RenderFrame, LineRendererMatchesPixelByPixelComposition) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 60; ++round) {
        Screen s;
        randomise(s, rng);
        for (int k = 0; k < 12; ++k) {
            int line = int(rng() % 160);
            SpriteLineEntry entries[kMaxSpritesPerLine];
            // The list is scanned once per line and shared by its 240 reference pixels. With
            // sprites disabled it is empty, which also removes the OBJ window.
            int count = (s.core->io16(0) & 0x1000) ? scan_sprite_line(*s.core, uint32_t(line), entries) : 0;
            Row row = s.line(line);
            for (int x = 0; x < 240; ++x)
                ASSERT_EQ(row[size_t(x)], reference_pixel(*s.core, entries, count, x, line))
                    << "round " << round << " line " << line << " x " << x << " dispcnt " << std::hex
                    << s.core->io16(0);
        }
    }
}

TEST(RenderFrame, WholeFrameThroughTheLineRenderer) {
    // Mode 0 with two scrolled text layers, a blended sprite row and window 0.
    Screen s;
    for (uint32_t t = 1; t < 16; ++t) s.solid16(32 * t, uint8_t(t));
    for (uint32_t i = 0; i < 32 * 32; ++i) {
        s.vram16(0xF800 + 2 * i, uint16_t(1 + (i + i / 32) % 15));
        // Every seventh cell holds tile 3 in bank 1, palette entry 19. The others use blank tile
        // 0, letting BG0 show through although BG1 has the better priority.
        s.vram16(0xF000 + 2 * i, uint16_t((i % 7) ? 0 : 3 | 1 << 12));
    }
    for (uint32_t i = 1; i < 32; ++i) s.color(i, index_color(i));
    s.tile16(0x10000 + 32, pattern16());
    for (uint32_t i = 1; i < 16; ++i) s.color(256 + i, index_color(256 + i));
    // Sixteen semi-transparent sprites step 15 pixels to the right, with tops at 60, 70, 80 and
    // 90, so they lie partly inside window 0 and partly outside.
    for (int i = 0; i < 16; ++i) s.sprite(i, uint16_t((60 + (i % 4) * 10) | 0x0400), uint16_t(i * 15), 1);
    s.reg(0x08, 31 << 8 | 1);
    s.reg(0x0A, 30 << 8);
    s.reg(0x10, 4);
    s.reg(0x16, 100);
    s.reg(0x40, 40 << 8 | 200);
    s.reg(0x44, 20 << 8 | 140);
    s.reg(0x48, 0x3F);
    // Outside the window, BG1 and the colour effects are off, while BG0 and the sprites stay
    // visible.
    s.reg(0x4A, 0x1D);
    s.reg(0x50, 0x0141 | 0x1000);
    s.reg(0x52, 0x0A06);
    s.reg(0x00, 0x3340);
    for (uint32_t y = 0; y < 160; ++y) render_scanline(*s.core, y, s.core->framebuffer + 240 * y);

    const auto* bytes = reinterpret_cast<const uint8_t*>(s.core->framebuffer);
    uint32_t crc = crc32(bytes, sizeof s.core->framebuffer);
    std::string path = PELLORAN_TEST_OUTPUT_DIR "/render_frame.png";
    EXPECT_TRUE(write_png(path, s.core->framebuffer, 240, 160)) << path;
    // A few fixed points of the picture.
    // Outside window 0 only BG0 of the text layers shows: map entry (row, column) holds tile 1 + (i + row) % 15.
    EXPECT_EQ(s.core->framebuffer[0], widen_color(index_color(1)));
    EXPECT_EQ(s.core->framebuffer[240 * 10 + 100], widen_color(index_color(2)));
    for (uint32_t v : s.core->framebuffer) EXPECT_EQ(v >> 24, 0xFFu);
    // The checksum covers the whole frame, so a deliberate change to the scene or the drawing
    // needs a new value; the written picture helps to judge it.
    EXPECT_EQ(crc, 0xBDE8852Du);
}

TEST(RenderFrame, VideoTimingDrawsEachLineAtItsHblankFromLiveRegisters) {
    auto core = make_hardware_core(RomBuilder().bytes());
    core->io[kRegIme] = 0;
    core->write16(0x05000000, kRed);
    // Through line 10's H-blank: lines 0-10 are drawn red.
    advance_video(core->video, *core, 10 * kCyclesPerLine + kHblankStartCycle);
    core->write16(0x05000000, kGreen);
    advance_video(core->video, *core, kCyclesPerLine);  // line 11
    core->write16(0x04000000, 0x0080);                   // forced blank from line 12 on
    advance_video(core->video, *core, 160 * kCyclesPerLine);
    EXPECT_EQ(core->framebuffer[240 * 10 + 239], widen_color(kRed));
    EXPECT_EQ(core->framebuffer[240 * 11], widen_color(kGreen));
    EXPECT_EQ(core->framebuffer[240 * 12], 0xFFFFFFFFu);
    EXPECT_EQ(core->framebuffer[240 * 159 + 239], 0xFFFFFFFFu);
}

TEST(PngWriter, ChecksumsAndStoredBlocks) {
    const uint8_t iend[] = {'I', 'E', 'N', 'D'};
    EXPECT_EQ(crc32(iend, 4), 0xAE426082u);
    const uint8_t text[] = {'W', 'i', 'k', 'i', 'p', 'e', 'd', 'i', 'a'};
    EXPECT_EQ(adler32(text, 9), 0x11E60398u);
    // The pixels take 72000 bytes, and a stored deflate block holds at most 65535, so the encoder
    // has to split them.
    std::vector<uint32_t> pixels(300 * 60, 0xFF0000FFu);  // more than one stored block
    std::vector<uint8_t> png = encode_png(pixels.data(), 300, 60);
    ASSERT_GT(png.size(), 300u * 60 * 4);
    EXPECT_EQ(png[0], 0x89);
    // The eight-byte signature and a four-byte chunk length come before the first chunk type,
    // placing it at byte 12. The final chunk has no data, so only its four-byte checksum follows
    // its type.
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(std::string(png.end() - 8, png.end() - 4), "IEND");
}

}  // namespace
}  // namespace pn::test
