// Sprites: the line list, the choice among overlapping sprites, sizes,
// flips, tile mappings, affine sprites, mosaic and bitmap-mode tiles.
#include <gtest/gtest.h>

#include "machine/renderer.h"
#include "render_fixture.h"

namespace pn::test {
namespace {

// Builds small machine states by hand and compares rendered pixels with colours worked out from
// the sprite attributes. A test fills a Screen with registers, tiles, palette entries and sprites,
// then reads a row through Screen::line or asks scan_sprite_line and sprite_pixel about the same
// state, so the line list and the drawn result can check each other. The Screen keeps its state
// between calls, and later checks in a test build on earlier writes. Sprite colours start at
// palette entry 256, which makes index 1 of bank 0 entry 257.
constexpr uint32_t kObjTiles = 0x10000;
constexpr uint16_t kSprites1D = 0x1040;  // sprites on, one-dimensional tiles

// Expected values get the same widening as the output, so the tests check the choice of colour and
// not the widening. px(0) is the backdrop, seen where nothing is drawn.
uint32_t px(uint16_t c) { return widen_color(c); }

TEST(RenderSprites, AllOneHundredTwentyEightSpritesOnOneLineAreDrawn) {
    Screen s;
    s.reg(0x00, kSprites1D);
    std::array<uint8_t, 64> column0{};
    // Only the left column is opaque, so sprite i, placed at x = i, is the sole source of the
    // pixel at x = i. A sprite dropped from the list would leave a gap there, although its
    // neighbours' boxes overlap it.
    for (int y = 0; y < 8; ++y) column0[size_t(y * 8)] = 1;
    s.tile16(kObjTiles + 32, column0);
    s.color(257, kRed);
    for (int i = 0; i < 128; ++i) s.sprite(i, 0, uint16_t(i), 1);
    SpriteLineEntry entries[kMaxSpritesPerLine];
    EXPECT_EQ(scan_sprite_line(*s.core, 3, entries), 128);
    Row row = s.line(3);
    for (int x = 0; x < 128; ++x) ASSERT_EQ(row[size_t(x)], px(kRed)) << x;
    EXPECT_EQ(row[128], px(0));
}

// Sprite 0 is red and sprite 1 green, so the expected colour names the winner. In {1, 0, kGreen}
// the lower priority number beats the lower index; equal numbers fall back to the index and give
// red.
struct OverlapCase {
    uint16_t priority0, priority1;
    uint16_t expected;
};

class SpriteOverlap : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(SpriteOverlap, LowerPriorityNumberThenLowerIndexWins) {
    OverlapCase c = GetParam();
    Screen s;
    s.reg(0x00, kSprites1D);
    s.solid16(kObjTiles + 32, 1);
    s.solid16(kObjTiles + 64, 2);
    s.color(257, kRed);
    s.color(258, kGreen);
    s.sprite(0, 0, 0, uint16_t(1 | c.priority0 << 10));
    s.sprite(1, 0, 0, uint16_t(2 | c.priority1 << 10));
    EXPECT_EQ(s.line(0)[0], px(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Render, SpriteOverlap,
                         ::testing::Values(OverlapCase{0, 0, kRed}, OverlapCase{2, 2, kRed}, OverlapCase{1, 0, kGreen},
                                           OverlapCase{0, 1, kRed}));

TEST(RenderSprites, TransparentLaterSpriteLendsItsPriorityToTheChosenColour) {
    Screen s;
    s.reg(0x00, kSprites1D | 0x100);
    s.reg(0x08, 31 << 8 | 1);  // BG0 priority 1, solid blue
    s.solid16(32, 1);
    for (uint32_t i = 0; i < 32 * 32; ++i) s.vram16(0xF800 + 2 * i, 1);
    s.color(1, kBlue);
    s.solid16(kObjTiles + 32, 1);
    s.color(257, kRed);
    s.sprite(0, 0, 0, 1 | 2 << 10);  // opaque, priority 2: behind BG0
    EXPECT_EQ(s.line(0)[0], px(kBlue));
    // Sprite 1 adds no colour, yet its priority 0 replaces the 2 that went with sprite 0's red.
    // Red now compares 0 against BG0's 1 and comes out in front; skipping transparent pixels
    // entirely would leave blue here.
    s.sprite(1, 0, 0, 0 | 0 << 10);  // tile 0 is all transparent, priority 0
    EXPECT_EQ(s.line(0)[0], px(kRed));
    EXPECT_EQ(s.line(0)[8], px(kBlue));
}

struct SpriteBgCase {
    uint16_t sprite_priority, bg_priority;
    bool sprite_shows;
};

class SpriteOverBackground : public ::testing::TestWithParam<SpriteBgCase> {};

TEST_P(SpriteOverBackground, SpriteWinsAtEqualPriority) {
    SpriteBgCase c = GetParam();
    Screen s;
    s.reg(0x00, kSprites1D | 0x100);
    s.reg(0x08, uint16_t(31 << 8 | c.bg_priority));
    s.solid16(32, 1);
    s.vram16(0xF800, 1);
    s.color(1, kBlue);
    s.solid16(kObjTiles + 32, 1);
    s.color(257, kRed);
    s.sprite(0, 0, 0, uint16_t(1 | c.sprite_priority << 10));
    EXPECT_EQ(s.line(0)[0], px(c.sprite_shows ? kRed : kBlue));
}

INSTANTIATE_TEST_SUITE_P(Render, SpriteOverBackground,
                         ::testing::Values(SpriteBgCase{1, 1, true}, SpriteBgCase{2, 1, false},
                                           SpriteBgCase{0, 3, true}, SpriteBgCase{3, 0, false}));

TEST(RenderSprites, NegativePositionsClipAtTheScreenEdges) {
    Screen s;
    s.reg(0x00, kSprites1D);
    for (uint32_t t = 1; t <= 4; ++t) s.solid16(kObjTiles + 32 * t, 1);
    s.color(257, kRed);
    s.sprite(0, 250, uint16_t(500 | 1 << 14), 1);  // 16x16 at (-12, -6)
    SpriteLineEntry entries[kMaxSpritesPerLine];
    ASSERT_EQ(scan_sprite_line(*s.core, 9, entries), 1);
    EXPECT_EQ(entries[0].first_x, 0);
    EXPECT_EQ(entries[0].end_x, 4);
    Row row = s.line(9);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(row[size_t(x)], px(kRed));
    EXPECT_EQ(row[4], px(0));
    EXPECT_EQ(scan_sprite_line(*s.core, 10, entries), 0);
    s.sprite(0, 150, 230 | 1 << 14, 1);  // right edge: x 230-239, lines 150-159
    EXPECT_EQ(s.line(159)[239], px(kRed));
    EXPECT_EQ(s.line(159)[229], px(0));
    ASSERT_EQ(scan_sprite_line(*s.core, 159, entries), 1);
    EXPECT_EQ(entries[0].end_x, 240);
}

struct ShapeCase {
    uint16_t a0, a1;
    int width, height;  // drawn box; 0 = not drawn
};

class SpriteShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(SpriteShapes, BoxSizesAndEntriesNeverDrawn) {
    ShapeCase c = GetParam();
    Screen s;
    s.reg(0x00, kSprites1D);
    for (uint32_t t = 1; t < 200; ++t) s.solid16(kObjTiles + 32 * t, 1);
    s.color(257, kRed);
    s.sprite(0, uint16_t(c.a0 | 10), uint16_t(c.a1 | 20), 1);
    // The affine cases leave the group bits of a1 clear and so use group 0. In the identity matrix
    // 0x100 is 1.0, which keeps the texels at normal size and leaves them in the middle of a
    // double-size box.
    s.sprite_matrix(0, 0x100, 0, 0, 0x100);
    SpriteLineEntry entries[kMaxSpritesPerLine];
    // Counting the lines that have an entry checks the height, and for the cases that are not
    // drawn it shows that none of the 160 lines lists the sprite.
    int lines = 0;
    for (int y = 0; y < 160; ++y) {
        int n = scan_sprite_line(*s.core, uint32_t(y), entries);
        if (n == 0) continue;
        ++lines;
        EXPECT_EQ(entries[0].first_x, 20);
        EXPECT_EQ(entries[0].end_x, 20 + c.width);
    }
    EXPECT_EQ(lines, c.height);
    if (c.width) {
        EXPECT_EQ(s.line(10 + c.height / 2)[size_t(20 + c.width / 2)], px(kRed));
        EXPECT_EQ(s.line(10)[size_t(20 + c.width)], px(0));
    } else {
        EXPECT_EQ(s.line(12)[22], px(0));
    }
}

INSTANTIATE_TEST_SUITE_P(Render, SpriteShapes,
                         ::testing::Values(ShapeCase{0x0000, 0x0000, 8, 8}, ShapeCase{0x0000, 0xC000, 64, 64},
                                           ShapeCase{0x4000, 0x4000, 32, 8}, ShapeCase{0x4000, 0xC000, 64, 32},
                                           ShapeCase{0x8000, 0x0000, 8, 16}, ShapeCase{0x8000, 0x8000, 16, 32},
                                           ShapeCase{0x0100, 0x4000, 16, 16},   // affine
                                           ShapeCase{0x0300, 0x4000, 32, 32},   // affine, double size
                                           ShapeCase{0x0200, 0x4000, 0, 0},     // hidden
                                           ShapeCase{0xC000, 0x0000, 0, 0},     // shape 3
                                           ShapeCase{0x0C00, 0x0000, 0, 0}));   // mode 3

class SpriteFlips : public ::testing::TestWithParam<int> {};

TEST_P(SpriteFlips, FlipBitsMirrorTheSprite) {
    int flips = GetParam();
    Screen s;
    s.reg(0x00, kSprites1D);
    s.tile16(kObjTiles + 32, pattern16());
    for (uint32_t i = 0; i < 16; ++i) s.color(256 + 3 * 16 + i, index_color(i));
    s.sprite(0, 0, uint16_t(flips << 12), 1 | 3 << 12);
    for (int y = 0; y < 8; ++y) {
        Row row = s.line(y);
        for (int x = 0; x < 8; ++x) {
            // Bit 0 mirrors columns and bit 1 rows; they become attribute bits 12 and 13. With
            // flips 3 the pixel (2, 1) reads texel (5, 6).
            int tx = (flips & 1) ? 7 - x : x, ty = (flips & 2) ? 7 - y : y;
            EXPECT_EQ(row[size_t(x)], px(index_color(pattern16()[size_t(ty * 8 + tx)])));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Render, SpriteFlips, ::testing::Values(0, 1, 2, 3));

TEST(RenderSprites, OneAndTwoDimensionalTileMapping) {
    Screen s;
    s.solid16(kObjTiles + 32 * 4, 1);   // 1D: the tile below tile 2 of a 16x16 sprite is 2 + 2
    s.solid16(kObjTiles + 32 * 34, 2);  // 2D: it is 2 + 32
    s.color(257, kRed);
    s.color(258, kGreen);
    s.sprite(0, 0, 1 << 14, 2);
    s.reg(0x00, 0x1040);
    EXPECT_EQ(s.line(8)[0], px(kRed));
    s.reg(0x00, 0x1000);
    EXPECT_EQ(s.line(8)[0], px(kGreen));
}

TEST(RenderSprites, TwoHundredFiftySixColourSpriteInTwoDimensionalMappingUsesEvenTile) {
    Screen s;
    s.reg(0x00, 0x1000);
    s.tile256(kObjTiles + 32 * 6, pattern256());
    for (uint32_t i = 1; i < 66; ++i) s.color(256 + i, index_color(i));
    s.sprite(0, 0x2000, 0, 7 | 9 << 12);  // tile 7 -> 6; the bank does not apply
    Row row = s.line(5);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(row[size_t(x)], px(index_color(pattern256()[size_t(5 * 8 + x)])));
}

TEST(RenderSprites, AffineSpritesTransformAroundTheBoxCentre) {
    Screen s;
    s.reg(0x00, kSprites1D);
    s.tile16(kObjTiles + 32, pattern16());
    for (uint32_t i = 1; i < 16; ++i) s.color(256 + i, index_color(i));
    auto texel = [](int tx, int ty) { return px(index_color(pattern16()[size_t(ty * 8 + tx)])); };

    s.sprite(0, 0x0300, 3 << 9, 1);  // double size: box 16x16, the sprite in its middle
    s.sprite_matrix(3, 0x100, 0, 0, 0x100);
    Row row = s.line(6);
    EXPECT_EQ(row[3], px(0));
    // The box centre maps to the sprite centre: pixel (4, 6) is (-4, -2) away from (8, 8), which
    // gives texel (4 - 4, 4 - 2) = (0, 2).
    for (int x = 4; x < 12; ++x) EXPECT_EQ(row[size_t(x)], texel(x - 4, 2));
    EXPECT_EQ(row[12], px(0));

    s.sprite(0, 0x0100, 3 << 9, 1);
    s.sprite_matrix(3, 0, 0x100, 0x100, 0);  // texel x from screen y and back
    for (int y = 0; y < 8; ++y) {
        Row r = s.line(y);
        for (int x = 0; x < 8; ++x) EXPECT_EQ(r[size_t(x)], texel(y, x));
    }

    // 0x200 advances two texels per pixel: x 2 gives 2 * (2 - 4) + 4 = 0 and x 5 gives 6, while x
    // 1 and 6 give -2 and 8, outside the eight columns.
    s.sprite_matrix(3, 0x200, 0, 0, 0x200);  // half size, centred
    Row half = s.line(4);
    EXPECT_EQ(half[1], px(0));
    EXPECT_EQ(half[2], texel(0, 4));
    EXPECT_EQ(half[3], texel(2, 4));
    EXPECT_EQ(half[5], texel(6, 4));
    EXPECT_EQ(half[6], px(0));
}

TEST(RenderSprites, MosaicRepeatsTheBlocksFirstPixel) {
    Screen s;
    s.reg(0x00, kSprites1D);
    s.tile16(kObjTiles + 32, pattern16());
    for (uint32_t i = 1; i < 16; ++i) s.color(256 + i, index_color(i));
    auto texel = [](int tx, int ty) { return px(index_color(pattern16()[size_t(ty * 8 + tx)])); };
    s.sprite(0, 0x1000, 0, 1);
    s.reg(0x4C, 0x3300);  // sprite blocks 4x4
    Row row = s.line(6);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(row[size_t(x)], texel(x & ~3, 4));
    s.sprite(0, 0x0000, 0, 1);  // without its mosaic bit the sprite is sharp
    EXPECT_EQ(s.line(6)[5], texel(5, 6));
}

TEST(RenderSprites, MosaicWidensTheSpriteToWholeBlocks) {
    Screen s;
    s.reg(0x00, kSprites1D);
    s.tile16(kObjTiles + 32, pattern16());
    for (uint32_t i = 1; i < 16; ++i) s.color(256 + i, index_color(i));
    auto texel = [](int tx, int ty) { return px(index_color(pattern16()[size_t(ty * 8 + tx)])); };
    s.reg(0x4C, 0x0300);  // sprite blocks 4 wide, 1 high
    s.sprite(0, 0x1000 | 0, 1, 1);  // 8x8 at x 1: its span ends at 12, not 9
    SpriteLineEntry entries[kMaxSpritesPerLine];
    ASSERT_EQ(scan_sprite_line(*s.core, 2, entries), 1);
    EXPECT_EQ(entries[0].end_x, 12);
    Row row = s.line(2);
    EXPECT_EQ(row[0], px(0));
    for (int x = 1; x < 4; ++x) EXPECT_EQ(row[size_t(x)], texel(0, 2)) << x;  // block 0-3 clamped to column 0
    // Blocks are counted from the screen edge, not from the sprite, so this one starts at x 4,
    // which is column 4 - 1 = 3.
    for (int x = 4; x < 8; ++x) EXPECT_EQ(row[size_t(x)], texel(3, 2)) << x;
    for (int x = 8; x < 12; ++x) EXPECT_EQ(row[size_t(x)], texel(7, 2)) << x;
    EXPECT_EQ(row[12], px(0));

    // An affine sprite's block left of its first visible pixel samples outside it.
    s.sprite(0, 0x1100, 1 | 2 << 9, 1);
    s.sprite_matrix(2, 0x100, 0, 0, 0x100);
    row = s.line(2);
    // Pixel 0 maps to column -1. The affine path does not clamp it as the ordinary one does, so
    // the rest of the block turns transparent.
    for (int x = 1; x < 4; ++x) EXPECT_EQ(row[size_t(x)], px(0)) << x;
    for (int x = 4; x < 8; ++x) EXPECT_EQ(row[size_t(x)], texel(3, 2)) << x;
    for (int x = 8; x < 12; ++x) EXPECT_EQ(row[size_t(x)], texel(7, 2)) << x;
}

TEST(RenderSprites, BitmapModesHideTilesBelowFiveHundredTwelve) {
    Screen s;
    s.reg(0x00, 0x1043);
    s.solid16(kObjTiles + 32 * 100, 1);
    s.solid16(kObjTiles + 32 * 512, 1);
    s.color(257, kRed);
    s.sprite(0, 0, 0, 100);
    s.sprite(1, 0, 20, 512);
    Row row = s.line(0);
    EXPECT_EQ(row[0], px(0));
    EXPECT_EQ(row[20], px(kRed));
    s.reg(0x00, 0x1040);  // mode 0 shows both
    EXPECT_EQ(s.line(0)[0], px(kRed));
}

TEST(RenderSprites, EdgeCasesOfTheAttributeFields) {
    // One red sprite tile (16 colours, palette entry 257) for every case.
    struct Case {
        const char* name;
        uint16_t dispcnt, a0, a1, a2;
        int line, x;
        bool drawn;
    };
    const Case cases[] = {
        // y 170 is -86: a double-size 64x64 sprite ends at line 9.
        {"y above the top", kSprites1D, 0x03AA, 0xC000, 1, 9, 60, true},
        {"y above the top, past the sprite", kSprites1D, 0x03AA, 0xC000, 1, 10, 60, false},
        // Affine group 17: its matrix is the identity; group 1's maps outside.
        {"affine group above 15", kSprites1D, 0x0100, 17 << 9, 1, 3, 3, true},
        {"tile 511 in a bitmap mode", 0x1043, 0x0000, 0x0000, 511, 0, 0, false},
        // 256-colour sprites ignore the bank bits: index 1 is entry 257.
        {"256 colours with a bank", kSprites1D, 0x2000, 0x0000, 0xF002, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        s.reg(0x00, c.dispcnt);
        for (uint32_t t = 0; t < 1024; ++t) s.solid16(kObjTiles + 32 * t, 1);
        // Both tile formats share this memory. Read as 16 colours, a byte of 1 is an opaque texel
        // followed by a transparent one, so the first case has to probe an even column: 60 - 32 =
        // 28.
        for (uint32_t i = 0; i < 64 * 32; ++i) s.vram8(kObjTiles + 32 * 2 + i, 1);  // 256-colour tiles from 2
        s.color(257, kRed);
        // Green marks the wrong answer: with bank 15 applied, index 1 would select entry 256 + 240
        // + 1.
        s.color(256 + 15 * 16 + 1, kGreen);
        s.sprite_matrix(17, 0x100, 0, 0, 0x100);
        s.sprite_matrix(0, 0x100, 0, 0, 0x100);
        // Group 17 cut to four bits would be group 1. Its factor of 16 sends pixel (3, 3) to 16 *
        // (3 - 4) + 4 = -12, outside the sprite, so the pixel would go missing.
        s.sprite_matrix(1, 0x1000, 0, 0, 0x1000);
        s.sprite(0, c.a0, c.a1, c.a2);
        EXPECT_EQ(s.line(c.line)[size_t(c.x)], c.drawn ? px(kRed) : px(0));
    }
}

TEST(RenderSprites, SpritePixelAnswersLayerZeroOutsideTheSprite) {
    Screen s;
    s.solid16(kObjTiles + 32, 1);
    s.color(257, kRed);
    s.sprite(0, 0x0400 | 5, 7, 1 | 2 << 10);  // semi-transparent at (7, 5)
    // The display control value comes in as an argument, so register 0x00 is not written in this
    // test. The colour comes back as the 16-bit palette value, without the widening that a
    // finished row has.
    LayerPixel inside = sprite_pixel(*s.core, 0, 7, 5, kSprites1D, 0);
    EXPECT_EQ(inside.layer, kLayerSprite);
    EXPECT_EQ(inside.opaque, 1);
    EXPECT_EQ(inside.priority, 2);
    EXPECT_EQ(inside.semi_transparent, 1);
    EXPECT_EQ(inside.color, kRed);
    EXPECT_EQ(sprite_pixel(*s.core, 0, 6, 5, kSprites1D, 0).layer, 0);
    EXPECT_EQ(sprite_pixel(*s.core, 0, 7, 13, kSprites1D, 0).layer, 0);
}

}  // namespace
}  // namespace pn::test
