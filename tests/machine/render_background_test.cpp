// Background layers: text layers (colours, flips, scrolling, map blocks),
// affine layers (transform, wrap, clipping), bitmaps and mosaic.
#include <gtest/gtest.h>

#include "machine/renderer.h"
#include "render_fixture.h"

namespace pn::test {
namespace {

// Checks the background half of the scanline renderer against colours worked out by hand. A test
// builds a Screen, writes registers, palette and video memory in it, then calls line(), which
// renders one scanline into a prefilled row. Expected values pass through px, so they are compared
// in the renderer's 32-bit output format. State persists inside a Screen, so several tests change
// one register and render again to isolate its effect. Pixels expected to be empty lean on memory
// the test never wrote.
constexpr uint32_t kMap = 0xF800;  // screen base 31
// Screen base 31 in bits 8-12 counts 2 KiB steps: 31 * 0x800 = 0xF800, which is kMap. The two
// constants must change together.
constexpr uint16_t kBg0Map = 31 << 8;

uint32_t px(uint16_t c) { return widen_color(c); }

TEST(RenderBasics, ForcedBlankDrawsWhiteWhateverElseIsSet) {
    Screen s;
    s.color(0, kRed);
    // Bit 7 forces the blank; bits 8-12 switch on the four backgrounds and the sprites, which must
    // not show through.
    s.reg(0x00, 0x1F80);
    for (uint32_t v : s.line(40)) EXPECT_EQ(v, 0xFFFFFFFFu);
}

TEST(RenderBasics, BackdropIsPaletteZeroWidenedToRgbBytes) {
    Screen s;
    s.color(0, uint16_t(31 | 1 << 5 | 16 << 10 | 0x8000));  // bit 15 is ignored
    Row row = s.line(0);
    // Reading bytes pins the memory order: red, green, blue, then 255. The expected values repeat
    // a channel's top bits at the bottom: 16 becomes 128 + 4 = 132, and 31 becomes 248 + 7 = 255.
    const auto* bytes = reinterpret_cast<const uint8_t*>(row.data());
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 8);
    EXPECT_EQ(bytes[2], 16 * 8 + 4);
    EXPECT_EQ(bytes[3], 255);
    EXPECT_EQ(row[239], row[0]);
}

TEST(RenderBasics, LinesOutsideTheScreenAreIgnored) {
    Screen s;
    Row row = s.line(160);
    EXPECT_EQ(row[0], 0x12345678u);
}

struct FlipCase {
    uint16_t flags;
    bool h, v;
};

class TextFlips : public ::testing::TestWithParam<FlipCase> {};

TEST_P(TextFlips, SixteenColourTileUsesBankAndFlips) {
    FlipCase c = GetParam();
    Screen s;
    s.reg(0x00, 0x0100);
    s.reg(0x08, kBg0Map);
    s.tile16(32, pattern16());
    // Tile 1 begins at byte 32 because a 16-colour tile takes 32 bytes. Bank 2 in bits 12-15 moves
    // its colours to palette entries 32-47.
    s.vram16(kMap, uint16_t(1 | c.flags | 2 << 12));
    for (uint32_t i = 0; i < 16; ++i) s.color(32 + i, index_color(32 + i));
    for (int y : {0, 3, 7}) {
        Row row = s.line(y);
        for (int x = 0; x < 8; ++x) {
            // With both flips, pixel (2, 3) reads texel (5, 4): position 37 in the pattern, index
            // 1 + 37 % 15 = 8, so palette entry 40.
            int tx = c.h ? 7 - x : x, ty = c.v ? 7 - y : y;
            EXPECT_EQ(row[size_t(x)], px(index_color(32 + pattern16()[size_t(ty * 8 + tx)]))) << x << "," << y;
        }
        // Pixel 8 belongs to the next map entry, which stays zero and selects the blank tile 0, so
        // the backdrop shows.
        EXPECT_EQ(row[8], px(0));
    }
}

INSTANTIATE_TEST_SUITE_P(Render, TextFlips,
                         ::testing::Values(FlipCase{0, false, false}, FlipCase{0x400, true, false},
                                           FlipCase{0x800, false, true}, FlipCase{0xC00, true, true}));

TEST(RenderText, TwoHundredFiftySixColourTileIgnoresBank) {
    Screen s;
    s.reg(0x00, 0x0100);
    s.reg(0x08, kBg0Map | 0x80);
    s.tile256(64, pattern256());
    s.vram16(kMap, uint16_t(1 | 0x400 | 5 << 12));
    for (uint32_t i = 0; i < 66; ++i) s.color(i, index_color(i));
    s.color(0, 0);
    Row row = s.line(2);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(row[size_t(x)], px(index_color(pattern256()[size_t(2 * 8 + 7 - x)])));
}

TEST(RenderText, CharacterBaseAndScrollWrapAround) {
    Screen s;
    s.reg(0x00, 0x0200);
    s.reg(0x0A, uint16_t(kBg0Map | 1 << 2));  // BG1, character base 0x4000
    s.reg(0x14, 250);                       // HOFS
    s.reg(0x16, 253);                       // VOFS
    // Tile 1 is filled only under character base 0x4000. A renderer that ignored the base would
    // read the blank tile at byte 32.
    s.solid16(0x4000 + 32, 3);
    s.vram16(kMap, 1);
    s.color(3, kGreen);
    Row row = s.line(3);  // ty = 256 -> 0
    for (int x = 0; x < 6; ++x) EXPECT_EQ(row[size_t(x)], px(0));
    // Layer x is (x + 250) mod 256, so screen x 0-5 shows the empty column 31 and x 6 wraps to
    // column 0, where tile 1 starts.
    for (int x = 6; x < 14; ++x) EXPECT_EQ(row[size_t(x)], px(kGreen));
    EXPECT_EQ(row[14], px(0));
    EXPECT_EQ(s.line(2)[6], px(0));  // ty = 255: map row 31
}

// The size field goes into control bits 14-15, and entry is a halfword index from the screen base,
// with 1024 entries per block. At size 3, offsets (256, 256) reach block 3, entry 3072; at size 2,
// a vertical 256 reaches block 1, entry 1024. The offset 512 + 8 * 33 = 776 wraps to 264 in a
// 512-wide map: block 1, column 1, entry 1025.
struct BlockCase {
    uint16_t size;
    uint16_t hofs, vofs;
    uint32_t entry;
};

class TextBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(TextBlocks, LargeMapsUseThirtyTwoByThirtyTwoBlocksInReadingOrder) {
    BlockCase c = GetParam();
    Screen s;
    s.reg(0x00, 0x0100);
    // Base 24 leaves room for the four blocks of the largest map, up to 0xDFFF. Base 31 would
    // leave room for only one.
    s.reg(0x08, uint16_t(24 << 8 | c.size << 14));  // screen base 0xC000
    s.reg(0x10, c.hofs);
    s.reg(0x12, c.vofs);
    s.solid16(32, 1);
    s.color(1, kRed);
    s.vram16(0xC000 + 2 * c.entry, 1);
    Row row = s.line(0);
    EXPECT_EQ(row[0], px(kRed));
    // A single map entry is filled, so its right neighbour must be blank; this catches a lookup
    // that hits the right block but the wrong column.
    EXPECT_EQ(row[8], px(0));
}

INSTANTIATE_TEST_SUITE_P(Render, TextBlocks,
                         ::testing::Values(BlockCase{1, 256, 0, 1024}, BlockCase{2, 0, 256, 1024},
                                           BlockCase{3, 256, 0, 1024}, BlockCase{3, 0, 256, 2048},
                                           BlockCase{3, 256, 256, 3072}, BlockCase{0, 256, 256, 0},
                                           BlockCase{1, 512 + 8 * 33, 0, 1025}));

struct PriorityCase {
    uint16_t p0, p1;
    uint16_t expected;
};

class LayerOrder : public ::testing::TestWithParam<PriorityCase> {};

// Both layers cover pixel 0, red from BG0 and green from BG1, each through its own map. Priorities
// (1, 0) give green even though BG1 has the higher layer number; equal priorities give red.
TEST_P(LayerOrder, LowerPriorityNumberThenLowerLayerWins) {
    PriorityCase c = GetParam();
    Screen s;
    s.reg(0x00, 0x0300);
    s.reg(0x08, uint16_t(kBg0Map | c.p0));
    s.reg(0x0A, uint16_t(30 << 8 | c.p1));
    s.solid16(32, 1);
    s.solid16(64, 2);
    s.vram16(kMap, 1);
    s.vram16(0xF000, 2);
    s.color(1, kRed);
    s.color(2, kGreen);
    EXPECT_EQ(s.line(0)[0], px(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Render, LayerOrder,
                         ::testing::Values(PriorityCase{1, 0, kGreen}, PriorityCase{0, 0, kRed},
                                           PriorityCase{2, 1, kGreen}, PriorityCase{0, 3, kRed},
                                           PriorityCase{3, 3, kRed}));

// Affine fixture: 16x16 map of a 128x128 layer whose tile t is solid colour t.
Screen affine_screen(int layer, uint16_t extra_control) {
    Screen s;
    // BG3 is an affine layer in mode 2 but absent from mode 1, so the mode depends on the layer
    // under test. The enable bit is 0x400 for BG2 and 0x800 for BG3.
    s.reg(0x00, uint16_t((layer == 2 ? 1 : 2) | 0x100 << layer));
    s.reg(0x08 + 2 * uint32_t(layer), uint16_t(31 << 8 | extra_control));
    for (uint32_t t = 0; t < 256; ++t) {
        s.solid256(t * 64, uint8_t(t));
        s.vram8(kMap + t, uint8_t(t));
        s.color(t, index_color(t));
    }
    // index_color(0) is not black, so entry 0 is reset to make transparent pixels compare equal to
    // px(0).
    s.color(0, 0);
    return s;
}

// Matrix values have eight fraction bits, and the references are 28-bit signed numbers with the
// same fraction. The texel is sx = (x_ref + pa * x + pb * y) >> 8, and sy likewise with pc and pd.
// With pa 0x80, x 101 gives 12928 >> 8 = 50. The reference 0x0FFFFF80 means minus half a pixel, so
// x 8 lands at 7.5 and must round down to 7.
struct AffineCase {
    int16_t pa, pb, pc, pd;
    uint32_t x_ref, y_ref;
    int x, y;
    bool wrap;
    int sx, sy;  // expected texel, -1 = transparent
};

class AffineLayers : public ::testing::TestWithParam<AffineCase> {};

TEST_P(AffineLayers, TransformWrapAndClipping) {
    AffineCase c = GetParam();
    for (int layer : {2, 3}) {
        Screen s = affine_screen(layer, c.wrap ? 0x2000 : 0);
        uint32_t r = 0x10 * uint32_t(layer - 2);
        s.reg(0x20 + r, uint16_t(c.pa));
        s.reg(0x22 + r, uint16_t(c.pb));
        s.reg(0x24 + r, uint16_t(c.pc));
        s.reg(0x26 + r, uint16_t(c.pd));
        s.reg32(0x28 + r, c.x_ref);
        s.reg32(0x2C + r, c.y_ref);
        // The colour identifies only the 8x8 tile, not the exact texel: (25, 13) lies in row 1,
        // column 3, so tile 19. Cases that test rounding therefore need to sit on a tile edge.
        uint32_t expected = c.sx < 0 ? px(0) : px(index_color(uint32_t(c.sy / 8 * 16 + c.sx / 8)));
        EXPECT_EQ(s.line(c.y)[size_t(c.x)], expected) << "layer " << layer;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Render, AffineLayers,
    ::testing::Values(AffineCase{0x100, 0, 0, 0x100, 0, 0, 20, 10, false, 20, 10},
                      AffineCase{0x100, 0, 0, 0x100, 5 << 8, 3 << 8, 20, 10, false, 25, 13},
                      AffineCase{0x100, 0, 0, 0x100, 0x0FFFFF00, 0, 0, 40, false, -1, -1},   // -1 pixel
                      AffineCase{0x100, 0, 0, 0x100, 0x0FFFFF00, 0, 0, 40, true, 127, 40},
                      AffineCase{0x100, 0, 0, 0x100, 0, 0, 130, 5, false, -1, -1},
                      AffineCase{0x100, 0, 0, 0x100, 0, 0, 130, 10, true, 2, 10},
                      AffineCase{0x100, 0, 0, 0x100, 0, 0, 5, 140, true, 5, 12},
                      AffineCase{0x80, 0, 0, 0x100, 0, 0, 101, 3, false, 50, 3},
                      AffineCase{0, 0x100, 0x100, 0, 0, 0, 30, 10, false, 10, 30},         // x and y exchanged
                      AffineCase{-0x100, 0, 0, 0x100, 100 << 8, 0, 30, 0, false, 70, 0},
                      AffineCase{0x100, 0, 0, 0x100, 0x0FFFFF80, 0, 8, 8, false, 7, 8}));

TEST(RenderAffine, LargerLayerUsesWiderMapRows) {
    Screen s;
    s.reg(0x00, 0x0401);
    s.reg(0x0C, uint16_t(31 << 8 | 1 << 14));  // 256x256: 32 tiles per map row
    s.reg(0x20, 0x100);
    s.reg(0x26, 0x100);
    s.solid256(64, 1);
    s.color(1, kRed);
    s.vram8(kMap + 32 * 1 + 25, 1);  // map (row 1, column 25)
    EXPECT_EQ(s.line(8)[200], px(kRed));
    EXPECT_EQ(s.line(8)[192], px(0));
    EXPECT_EQ(s.line(0)[200], px(0));
}

TEST(RenderBitmap, ModeThreeDirectColourAndBlackIsOpaque) {
    Screen s;
    s.reg(0x00, 0x0403);
    // Bitmaps are drawn through BG2's transform, so pa and pd need the identity value 0x100 for
    // screen and bitmap coordinates to agree.
    s.reg(0x20, 0x100);
    s.reg(0x26, 0x100);
    s.color(0, kRed);
    s.vram16(2 * (10 + 240 * 5), kBlue);
    Row row = s.line(5);
    EXPECT_EQ(row[10], px(kBlue));
    EXPECT_EQ(row[11], px(0));  // halfword 0 is black, not the backdrop
    s.reg32(0x28, 0x0FFFFF00);   // one pixel to the left: x 0 reads -1
    // Texel -1 lies outside the bitmap and shows the red backdrop, unlike the stored black
    // halfword checked above.
    EXPECT_EQ(s.line(5)[0], px(kRed));
    EXPECT_EQ(s.line(5)[11], px(kBlue));
}

TEST(RenderBitmap, ModeFourPaletteIndicesAndFrameSelect) {
    Screen s;
    s.reg(0x20, 0x100);
    s.reg(0x26, 0x100);
    s.color(0, kRed);
    s.color(7, kGreen);
    s.color(9, kBlue);
    s.vram16(100 + 240 * 2, 7);        // page 0: (100, 2) index 7, (101, 2) index 0
    s.vram16(0xA000 + 100 + 240 * 2, 9);
    s.reg(0x00, 0x0404);
    EXPECT_EQ(s.line(2)[100], px(kGreen));
    EXPECT_EQ(s.line(2)[101], px(kRed));
    // Bit 4 selects the page at 0xA000. The same pixel changes from index 7 to index 9 with no
    // write to video memory.
    s.reg(0x00, 0x0414);
    EXPECT_EQ(s.line(2)[100], px(kBlue));
}

TEST(RenderBitmap, ModeFiveIsOneHundredSixtyByOneHundredTwentyEight) {
    Screen s;
    s.reg(0x20, 0x100);
    s.reg(0x26, 0x100);
    s.color(0, kRed);
    s.vram16(0xA000 + 2 * (159 + 160 * 127), kBlue);
    s.vram16(0xA000 + 2 * 160 * 128, kGreen);  // would be (0, 128)
    s.reg(0x00, 0x0415);
    EXPECT_EQ(s.line(127)[159], px(kBlue));
    EXPECT_EQ(s.line(127)[160], px(kRed));
    // An unwritten mode 5 pixel is opaque black, so px(0) marks the inside of the bitmap and red
    // the outside.
    EXPECT_EQ(s.line(127)[0], px(0));
    EXPECT_EQ(s.line(128)[0], px(kRed));
    s.reg(0x00, 0x0405);  // page 0
    EXPECT_EQ(s.line(127)[159], px(0));
}

TEST(RenderMosaic, BackgroundPixelsRepeatInBlocksAlignedToTheScreen) {
    Screen s;
    s.reg(0x00, 0x0100);
    s.tile16(32, pattern16());
    // Flips and banks vary with different periods, so neighbouring cells differ and a block
    // sampled from the wrong pixel is likely to show.
    for (uint32_t i = 0; i < 32 * 32; ++i) s.vram16(kMap + 2 * i, uint16_t(1 | (i % 3) << 10 | (i % 5) << 12));
    for (uint32_t i = 1; i < 256; ++i) s.color(i, index_color(i));
    // Scrolling by amounts that are not multiples of four separates blocks aligned to the screen
    // from blocks aligned to the layer.
    s.reg(0x10, 3);
    s.reg(0x12, 6);
    // Each nibble holds the block size minus one, so 3 gives four pixels. Pixel (7, 5) must then
    // repeat the plain picture's (4, 4).
    s.reg(0x4C, 0x0033);
    std::vector<Row> plain;
    s.reg(0x08, kBg0Map);
    for (int y = 0; y < 16; ++y) plain.push_back(s.line(y));
    s.reg(0x08, kBg0Map | 0x40);
    for (int y = 0; y < 16; ++y) {
        Row row = s.line(y);
        for (int x = 0; x < 240; ++x) ASSERT_EQ(row[size_t(x)], plain[size_t(y & ~3)][size_t(x & ~3)]) << x << "," << y;
    }
}

TEST(RenderText, EachCharacterBase) {
    for (uint16_t base = 0; base < 4; ++base) {
        SCOPED_TRACE(base);
        Screen s;
        s.reg(0x00, 0x0100);
        s.reg(0x08, uint16_t(kBg0Map | base << 2));
        // Tile 1 exists once per character base, in colours 1 to 4, so the pixel's colour tells
        // which base was read.
        for (uint32_t b = 0; b < 4; ++b) s.solid16(b * 0x4000 + 32, uint8_t(b + 1));
        s.vram16(kMap, 1);
        for (uint32_t i = 1; i <= 4; ++i) s.color(i, index_color(i));
        EXPECT_EQ(s.line(0)[3], px(index_color(base + 1u)));
    }
}

TEST(RenderMosaic, BlockWidthAndHeightComeFromTheirOwnNibbles) {
    // MOSAIC 0x0051: blocks 2 wide and 6 high, for text, affine and bitmap
    // layers alike.
    struct Case {
        const char* name;
        uint16_t dispcnt;
        uint32_t control_register;
    };
    for (Case c : {Case{"text", 0x0100, 0x08}, Case{"affine", 0x0402, 0x0C}, Case{"bitmap", 0x0403, 0x0C}}) {
        SCOPED_TRACE(c.name);
        Screen s;
        s.reg(0x00, c.dispcnt);
        for (uint32_t t = 0; t < 256; ++t) {
            s.tile256(t * 64, pattern256());
            s.vram8(kMap + t, uint8_t(t));
            s.color(t, index_color(t));
        }
        // These halfwords cover the byte map written above. Text reads the tile numbers i % 7,
        // while the affine layer reads each byte as a tile, alternating between i % 7 and 0.
        for (uint32_t i = 0; i < 32 * 32; ++i) s.vram16(kMap + 2 * i, uint16_t(i % 7));
        if (c.dispcnt == 0x0403)
            for (uint32_t i = 0; i < 240 * 16; ++i) s.vram16(2 * i, index_color(i));
        s.reg(0x20, 0x100);
        s.reg(0x26, 0x100);
        s.reg(0x4C, 0x0051);
        const uint16_t control = uint16_t(31 << 8 | 0x80);
        std::vector<Row> plain;
        s.reg(c.control_register, control);
        for (int y = 0; y < 16; ++y) plain.push_back(s.line(y));
        s.reg(c.control_register, control | 0x40);
        for (int y = 0; y < 16; ++y) {
            Row row = s.line(y);
            for (int x = 0; x < 240; ++x)
                ASSERT_EQ(row[size_t(x)], plain[size_t(y - y % 6)][size_t(x & ~1)]) << x << "," << y;
        }
    }
}

TEST(RenderAffine, TexelsRowByRowAndTheClipEdge) {
    for (int layer : {2, 3}) {
        SCOPED_TRACE(layer);
        Screen s;
        s.reg(0x00, uint16_t((layer == 2 ? 1 : 2) | 0x100 << layer));
        s.reg(0x08 + 2 * uint32_t(layer), uint16_t(31 << 8));  // 128 x 128, no wrap
        const uint32_t r = 0x10 * uint32_t(layer - 2);
        s.reg(0x20 + r, 0x100);
        s.reg(0x26 + r, 0x100);
        s.reg32(0x2C + r, 5 << 8);  // the layer's own reference y: 5 lines down
        s.tile256(64, pattern256());
        s.vram8(kMap + 15, 1);  // map row 0, column 15: x 120-127
        s.vram8(kMap + 16, 1);  // what x 128 would read without the clip
        for (uint32_t i = 1; i < 66; ++i) s.color(i, index_color(i));
        s.color(0, kRed);
        for (int y = 0; y < 3; ++y) {
            Row row = s.line(y);
            for (int x = 120; x < 128; ++x)
                EXPECT_EQ(row[size_t(x)], px(index_color(pattern256()[size_t((y + 5) * 8 + x - 120)]))) << x << "," << y;
            EXPECT_EQ(row[128], px(kRed)) << "past the layer's right edge";
        }
    }
}

}  // namespace
}  // namespace pn::test
