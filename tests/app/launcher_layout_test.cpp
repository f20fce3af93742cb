#include <gtest/gtest.h>

#include "app/launcher.h"
#include "app/launcher_art.h"

namespace pn {
namespace {

TEST(TitleBox, HeightFollowsTheWorkArea) {
    EXPECT_FLOAT_EQ(title_box_height(600, 0, 0), 84);
    EXPECT_FLOAT_EQ(title_box_height(1000, 0, 0), 100);
    EXPECT_FLOAT_EQ(title_box_height(1000, 200, 248), 100) << "room enough";
    // 480 high, the Home card: 480 - 364 leaves 116 for title and status.
    EXPECT_FLOAT_EQ(title_box_height(480, 40, 248), 67.2f);
    EXPECT_FLOAT_EQ(title_box_height(480, 85, 248), 31);
    EXPECT_FLOAT_EQ(title_box_height(480, 300, 248), 24) << "never below 24";
    // 640 high, the Controls tab with a two-line status of 67.
    EXPECT_FLOAT_EQ(title_box_height(640, 67, tab_body_min_height(1)), 640 - 116 - 420 - 67);
}

TEST(TitleBox, AShortWindowPacksWhatIsAroundIt) {
    // Spacing 6 and padding 10: 20 + 24 + 36 around the title.
    EXPECT_FLOAT_EQ(title_box_height(480, 115, 248, 6, 10), 480 - 80 - 248 - 115);
    EXPECT_FLOAT_EQ(title_box_height(480, 0, 248, 6, 10), 67.2f);
}

TEST(TabRow, CentredOrAtTheLeftMargin) {
    TabRowLayout row = tab_row_layout({40, 70, 120, 80}, 900);
    EXPECT_FLOAT_EQ(row.width, 16 + 76 + 106 + 156 + 116);
    EXPECT_FLOAT_EQ(row.offset, (900 - row.width) / 2);
    EXPECT_FLOAT_EQ(row.button_widths[2], 156);
    EXPECT_FLOAT_EQ(tab_row_layout({40, 70, 120, 80}, 300).offset, 0);
}

TEST(HomeCard, LayoutOfAWideRegion) {
    HomeCardLayout l = home_card_layout(1000, 700, false);
    EXPECT_FLOAT_EQ(l.g, 760);
    EXPECT_FLOAT_EQ(l.f, 400);
    EXPECT_FLOAT_EQ(l.p, 26);
    EXPECT_FLOAT_EQ(l.v, 260);
    EXPECT_FLOAT_EQ(l.art_side, 220);
    EXPECT_FLOAT_EQ(l.offset_x, 120);
    EXPECT_FLOAT_EQ(l.offset_y, (700 - 400) / 2.0f - 4);
    EXPECT_FLOAT_EQ(l.d, 32);
    EXPECT_FLOAT_EQ(l.n, 54);
    EXPECT_FLOAT_EQ(l.u, 708);
    EXPECT_FLOAT_EQ(l.L, 708 - 260 - 32);
    EXPECT_FLOAT_EQ(l.m, 320);
    // Upper height 286; the animation gets 124 and the column is centred.
    EXPECT_FLOAT_EQ(l.w, 286);
    EXPECT_FLOAT_EQ(l.q, 124);
    EXPECT_FLOAT_EQ(l.content_y, 26 + (286 - 98 - 124 - 12) / 2.0f);

}

TEST(StatusLine, ItsRoomFollowsTheWrappedText) {
    // One line of 18: spacing, separator, text; each further line adds its height.
    EXPECT_FLOAT_EQ(status_reserve(18, 0, 10), 10 + 11 + 18 + 10);
    EXPECT_FLOAT_EQ(status_reserve(54, 0, 10), 10 + 11 + 54 + 10);
    EXPECT_FLOAT_EQ(status_reserve(0, 36, 10), 36 + 10) << "the notice alone";
    EXPECT_FLOAT_EQ(status_reserve(18, 36, 10), 10 + 11 + 18 + 10 + 36 + 10);
    EXPECT_FLOAT_EQ(status_reserve(0, 0, 10), 0);
}

TEST(HomeCard, SmallRegions) {
    EXPECT_FLOAT_EQ(home_card_layout(1000, 220, false).f, 240);
    HomeCardLayout narrow = home_card_layout(600, 500, false);
    EXPECT_FLOAT_EQ(narrow.g, 600);
    EXPECT_FLOAT_EQ(narrow.p, 20);
    EXPECT_FLOAT_EQ(narrow.d, 20);
    // A machine takes 42 more from the animation: at 240 high nothing is left.
    HomeCardLayout low = home_card_layout(1000, 248, true);
    EXPECT_FLOAT_EQ(low.f, 240);
    EXPECT_FLOAT_EQ(low.n, 46);
    EXPECT_FLOAT_EQ(low.q, 0);
    EXPECT_GE(low.content_y, low.p);
}

TEST(HomeCard, StackedRowsMakeTheSmallestCardTaller) {
    // The image row's state text under its button (18) and Back to menu under
    // Restart (40): the least card grows by both, the column keeps its room.
    HomeCardLayout plain = home_card_layout(418, 200, true);
    HomeCardLayout stacked = home_card_layout(418, 200, true, 18, 40);
    EXPECT_FLOAT_EQ(plain.f, 240);
    EXPECT_FLOAT_EQ(stacked.f, 240 + 18 + 40);
    // Main button, Restart (and Back to menu), the image row (and its state
    // text) end above the card's lower part.
    EXPECT_LE(plain.content_y + plain.n + 10 + 42 + 34, plain.p + plain.w);
    EXPECT_LE(stacked.content_y + stacked.n + 10 + 42 + 40 + 34 + 18, stacked.p + stacked.w);
    EXPECT_FLOAT_EQ(home_card_layout(1000, 700, false, 18, 40).f, 400) << "a tall region keeps its card";
}

TEST(Animation, FrameDelays) {
    // Hundredths of a second as the file gives them.
    EXPECT_EQ(gif_frame_delay_ms(-1), 100u) << "no delay given";
    EXPECT_EQ(gif_frame_delay_ms(0), 10u);
    EXPECT_EQ(gif_frame_delay_ms(1), 10u);
    EXPECT_EQ(gif_frame_delay_ms(7), 70u);
    EXPECT_EQ(gif_frame_delay_ms(15), 150u);
}

TEST(Animation, FrameDueLoops) {
    const std::vector<uint32_t> delays = {70, 100, 150};
    struct {
        uint64_t t;
        size_t frame;
    } cases[] = {{0, 0}, {69, 0}, {70, 1}, {169, 1}, {170, 2}, {319, 2}, {320, 0}, {320 * 5 + 75, 1}};
    for (auto c : cases) EXPECT_EQ(animation_frame_at(delays, 320, c.t), c.frame) << c.t;
    EXPECT_EQ(animation_frame_at(std::vector<uint32_t>{40}, 40, 1234), 0u);
}

}  // namespace
}  // namespace pn
