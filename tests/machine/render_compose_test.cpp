// Line composition: window regions, OBJ window, alpha blending and
// brightness, and the windows' control over the colour effects.
#include <gtest/gtest.h>

#include "machine/renderer.h"
#include "render_fixture.h"

namespace pn::test {
namespace {

constexpr uint16_t kBg01 = 0x0300;

uint32_t px(uint16_t c) { return widen_color(c); }
uint16_t rgb(int r, int g, int b) { return uint16_t(r | g << 5 | b << 10); }

// BG0 (priority 0) and BG1 (priority 1) each one solid colour over the
// whole screen; the backdrop is blue; sprite tile 1 is solid colour 257.
struct Layers : Screen {
    explicit Layers(uint16_t bg0 = kRed, uint16_t bg1 = kGreen) {
        reg(0x08, 31 << 8);
        reg(0x0A, 30 << 8 | 1);
        solid16(32, 1);
        solid16(64, 2);
        for (uint32_t i = 0; i < 32 * 32; ++i) {
            vram16(0xF800 + 2 * i, 1);
            vram16(0xF000 + 2 * i, 2);
        }
        color(0, kBlue);
        color(1, bg0);
        color(2, bg1);
        solid16(0x10000 + 32, 1);
        color(257, kWhite);
    }
};

TEST(RenderWindows, WindowZeroWrapsWhenLeftExceedsRight) {
    Layers s;
    s.reg(0x00, kBg01 | 0x2000);
    s.reg(0x40, 200 << 8 | 40);
    s.reg(0x44, 0 << 8 | 160);
    s.reg(0x48, 0x02);  // window 0: BG1 only
    s.reg(0x4A, 0x01);  // outside: BG0 only
    Row row = s.line(80);
    for (int x = 0; x < 240; ++x)
        ASSERT_EQ(row[size_t(x)], px(x >= 200 || x < 40 ? kGreen : kRed)) << x;
}

struct VerticalCase {
    uint8_t top, bottom;
    int line;
    bool inside;
};

class WindowLines : public ::testing::TestWithParam<VerticalCase> {};

TEST_P(WindowLines, TopAndBottomEdges) {
    VerticalCase c = GetParam();
    Layers s;
    s.reg(0x00, kBg01 | 0x4000);  // window 1
    s.reg(0x42, 0 << 8 | 240);
    s.reg(0x46, uint16_t(c.top << 8 | c.bottom));
    s.reg(0x48, 0x0200);
    s.reg(0x4A, 0x01);
    EXPECT_EQ(s.line(c.line)[100], px(c.inside ? kGreen : kRed));
}

INSTANTIATE_TEST_SUITE_P(Render, WindowLines,
                         ::testing::Values(VerticalCase{10, 20, 9, false}, VerticalCase{10, 20, 10, true},
                                           VerticalCase{10, 20, 19, true}, VerticalCase{10, 20, 20, false},
                                           VerticalCase{150, 10, 5, true}, VerticalCase{150, 10, 155, true},
                                           VerticalCase{150, 10, 100, false}, VerticalCase{30, 30, 30, false}));

TEST(RenderWindows, RegionsRankWindowZeroThenOneThenObjWindowThenOutside) {
    Layers s;
    s.reg(0x00, kBg01 | 0x1000 | 0x0040 | 0xE000);
    s.reg(0x40, 10 << 8 | 30);   // window 0: x 10-29
    s.reg(0x42, 20 << 8 | 50);   // window 1: x 20-49
    s.reg(0x44, 0 << 8 | 160);
    s.reg(0x46, 0 << 8 | 160);
    s.reg(0x48, 0x1000 | 0x02);  // window 0: BG1; window 1: sprites only (backdrop behind)
    s.reg(0x4A, 0x0200 | 0x01);  // OBJ window: BG1; outside: BG0
    s.sprite(0, 0x0800 | 0x4000, 0x4000 | 0, 1);  // OBJ-window sprites, 32x8: x 0-31 and 32-63
    s.sprite(1, 0x0800 | 0x4000, 0x4000 | 32, 1);
    for (uint32_t t = 1; t <= 4; ++t) s.solid16(0x10000 + 32 * t, 1);
    Row row = s.line(3);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(row[size_t(x)], px(kGreen)) << x;   // OBJ window
    for (int x = 10; x < 30; ++x) EXPECT_EQ(row[size_t(x)], px(kGreen)) << x;  // window 0
    for (int x = 30; x < 50; ++x) EXPECT_EQ(row[size_t(x)], px(kBlue)) << x;   // window 1: OBJ-window sprites draw nothing
    for (int x = 50; x < 64; ++x) EXPECT_EQ(row[size_t(x)], px(kGreen)) << x;  // OBJ window
    for (int x = 64; x < 240; ++x) EXPECT_EQ(row[size_t(x)], px(kRed)) << x;   // outside
    s.reg(0x00, kBg01 | 0x1000 | 0x0040 | 0x6000);  // OBJ window off
    EXPECT_EQ(s.line(3)[5], px(kRed));
}

TEST(RenderWindows, MaskCanHideSprites) {
    Layers s;
    s.reg(0x00, kBg01 | 0x1040 | 0x2000);
    s.sprite(0, 0, 100, 1);
    s.reg(0x40, 0 << 8 | 104);
    s.reg(0x44, 0 << 8 | 160);
    s.reg(0x48, 0x03);  // sprites hidden inside window 0
    s.reg(0x4A, 0x13);
    Row row = s.line(0);
    EXPECT_EQ(row[101], px(kRed));
    EXPECT_EQ(row[104], px(kWhite));
}

struct AlphaCase {
    uint16_t bldcnt, bldalpha;
    uint16_t bg0, bg1;
    uint16_t expected;
};

class AlphaBlend : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(AlphaBlend, FirstTargetOverSecondTarget) {
    AlphaCase c = GetParam();
    Layers s(c.bg0, c.bg1);
    s.reg(0x00, kBg01);
    s.reg(0x50, c.bldcnt);
    s.reg(0x52, c.bldalpha);
    EXPECT_EQ(s.line(0)[0], px(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Render, AlphaBlend,
    ::testing::Values(AlphaCase{0x0241, 0x0808, kRed, kGreen, rgb(15, 15, 0)},
                      AlphaCase{0x0241, 0x0014, kRed, kGreen, kRed},                       // EVA 20 acts as 16
                      AlphaCase{0x0241, 0x1010, rgb(20, 0, 0), rgb(20, 3, 0), rgb(31, 3, 0)},  // saturates
                      AlphaCase{0x0041, 0x0808, kRed, kGreen, kRed},                       // BG1 not a second target
                      AlphaCase{0x0242, 0x0808, kRed, kGreen, kRed},                       // brighten with EVY 0
                      AlphaCase{0x0240, 0x0808, kRed, kGreen, kRed},                       // no effect
                      AlphaCase{0x0142, 0x0808, kRed, kGreen, kRed}));

TEST(RenderBlend, BackdropAsSecondTargetAndAsFirstTarget) {
    Layers s;
    s.reg(0x00, 0x0100);
    s.reg(0x50, 0x2041);  // BG0 over the backdrop
    s.reg(0x52, 0x0808);
    EXPECT_EQ(s.line(0)[0], px(rgb(15, 0, 15)));
    s.reg(0x00, 0x0000);  // backdrop alone: never alpha-blended, but brightened
    s.reg(0x50, 0x2060);
    EXPECT_EQ(s.line(0)[0], px(kBlue));
    s.reg(0x50, 0x00A0);
    s.reg(0x54, 8);
    EXPECT_EQ(s.line(0)[0], px(rgb(15, 15, 31)));
}

TEST(RenderBlend, SemiTransparentSpriteBlendsWhateverTheEffect) {
    Layers s;
    s.reg(0x00, kBg01 | 0x1040);
    s.sprite(0, 0x0400, 0, 1);  // semi-transparent, white
    s.reg(0x52, 0x0808);
    s.reg(0x50, 0x0100);  // effect 0, BG0 second target
    EXPECT_EQ(s.line(0)[0], px(rgb(31, 15, 15)));
    s.reg(0x50, 0x0200);  // BG0 is not a partner: the sprite stays white
    EXPECT_EQ(s.line(0)[0], px(kWhite));
    s.reg(0x50, 0x00D0);  // no partner: darkening of a first-target sprite applies
    s.reg(0x54, 16);
    EXPECT_EQ(s.line(0)[0], px(0));
    s.sprite(0, 0x0000, 0, 1);  // a normal sprite with effect 0 does not blend
    s.reg(0x50, 0x0100);
    EXPECT_EQ(s.line(0)[0], px(kWhite));
}

struct BrightnessCase {
    uint16_t bldcnt, evy;
    uint16_t expected;
};

class Brightness : public ::testing::TestWithParam<BrightnessCase> {};

TEST_P(Brightness, EvyLimitedToSixteen) {
    BrightnessCase c = GetParam();
    Layers s(rgb(10, 20, 31));
    s.reg(0x00, 0x0100);
    s.reg(0x50, c.bldcnt);
    s.reg(0x54, c.evy);
    EXPECT_EQ(s.line(0)[0], px(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Render, Brightness,
                         ::testing::Values(BrightnessCase{0x0081, 20, kWhite}, BrightnessCase{0x00C1, 20, 0},
                                           BrightnessCase{0x0081, 8, rgb(20, 25, 31)},
                                           BrightnessCase{0x00C1, 8, rgb(5, 10, 16)},
                                           BrightnessCase{0x0082, 16, rgb(10, 20, 31)}));  // BG0 not a first target

TEST(RenderBlend, SpriteBetweenTwoBackgroundsIsTheBlendPartner) {
    // BG0 (priority 0) over a white sprite (priority 1) over BG1 (priority 1
    // is the sprite's; BG1 gets 2): alpha blends BG0 with the sprite.
    Layers s(rgb(16, 0, 0), rgb(0, 16, 0));
    s.reg(0x00, kBg01 | 0x1000);
    s.reg(0x0A, 30 << 8 | 2);
    s.sprite(0, 0, 0, 1 | 1 << 10);
    s.reg(0x50, 0x1041);  // BG0 first target, sprites second target, alpha
    s.reg(0x52, 0x0808);
    EXPECT_EQ(s.line(0)[0], px(rgb(23, 15, 15)));
    EXPECT_EQ(s.line(0)[8], px(rgb(16, 0, 0))) << "no sprite: BG1 is no second target";
}

TEST(RenderCompose, ModesSixAndSevenShowNoBackground) {
    for (uint16_t mode : {6, 7}) {
        SCOPED_TRACE(mode);
        Layers s;
        s.reg(0x00, uint16_t(mode | 0x0F00));
        for (uint32_t i = 0; i < 240; ++i) s.vram16(2 * i, kGreen);
        EXPECT_EQ(s.line(0)[0], px(kBlue));
    }
}

TEST(RenderBlend, WindowWithoutEffectBitBlocksColourEffects) {
    Layers s;
    s.reg(0x00, kBg01 | 0x2000);
    s.reg(0x40, 0 << 8 | 100);
    s.reg(0x44, 0 << 8 | 160);
    s.reg(0x48, 0x03);  // inside: no effects
    s.reg(0x4A, 0x23);
    s.reg(0x50, 0x0241);
    s.reg(0x52, 0x0808);
    Row row = s.line(0);
    EXPECT_EQ(row[99], px(kRed));
    EXPECT_EQ(row[100], px(rgb(15, 15, 0)));
}

}  // namespace
}  // namespace pn::test
