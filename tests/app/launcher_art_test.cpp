/*
 * Checks the launcher's pictures and its GIF animation, with the embedded resources and with tiny
 * GIFs built here. Loading reads the frame delays and decodes one frame; finish_animation_decode()
 * supplies the others, and current_animation_frame() then picks a frame from the time passed since
 * start_ms. Tests that look at later frames must therefore finish the decode first. The last test
 * covers button names when there is no gamepad.
 */
#include "app/launcher_art.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "app/embedded_resources.h"
#include "app/input_state.h"
#include "sdl_fixture.h"

namespace pn {
namespace {

using LauncherArt = test::SdlTest;

// A failed ASSERT here leaves this helper but not the calling test, which goes on with its next
// line.
void expect_size(SDL_Texture* texture, int w, int h) {
    int tw = 0, th = 0;
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th), 0);
    EXPECT_EQ(tw, w);
    EXPECT_EQ(th, h);
}

TEST_F(LauncherArt, EmbeddedPicturesDecode) {
    TextureOwner title = load_embedded_png_texture(renderer, kTitleArtResource);
    expect_size(title.get(), 1937, 786);
    TextureOwner card = load_embedded_png_texture(renderer, kCardArtResource);
    expect_size(card.get(), 220, 220);
    EXPECT_EQ(load_embedded_png_texture(renderer, 999), nullptr) << "an absent resource is no failure";

    LauncherAnimation animation;
    load_launcher_animation(renderer, animation);
    EXPECT_EQ(animation.frames.size(), 1u) << "loading decodes the first frame only";
    finish_animation_decode(animation);
    ASSERT_GT(animation.frames.size(), 1u);
    // One texture, with the size of the whole picture, serves the animation; the decoded frames
    // are kept as surfaces.
    expect_size(animation.frame_texture, 498, 294);
    EXPECT_EQ(animation.frame_delays_ms.size(), animation.frames.size());
    uint64_t total = 0;
    for (uint32_t delay : animation.frame_delays_ms) {
        EXPECT_TRUE(delay == 70 || delay == 100 || delay == 150) << delay;
        total += delay;
    }
    EXPECT_EQ(animation.total_ms, total);

    // Frame 0 before the first delay has passed, then the next one.
    ASSERT_NE(current_animation_frame(animation, animation.start_ms), nullptr);
    EXPECT_EQ(animation.current_frame, 0);
    // A frame's time ends exactly at its delay, so an elapsed time equal to the first delay
    // already belongs to frame 1.
    current_animation_frame(animation, animation.start_ms + animation.frame_delays_ms[0]);
    EXPECT_EQ(animation.current_frame, 1);
    // A full total_ms counts as time 0 of the next round.
    current_animation_frame(animation, animation.start_ms + animation.total_ms);
    EXPECT_EQ(animation.current_frame, 0) << "it loops";
    destroy_launcher_animation(animation);
    EXPECT_EQ(current_animation_frame(animation, 0), nullptr);
}

// A GIF of 1x1 frames, black (colour 0) or white (colour 1); each delay in
// hundredths, or -1 for a frame without a Graphic Control Extension.
std::vector<uint8_t> tiny_gif(const std::vector<int>& delays_cs) {
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    // An application extension first, which carries no delay.
    const uint8_t loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    g.insert(g.end(), std::begin(loop), std::end(loop));
    for (size_t i = 0; i < delays_cs.size(); ++i) {
        if (delays_cs[i] >= 0) {
            // The delay is stored low byte first: 300 becomes 0x2C, 0x01. A value above 255 thus
            // tests that both bytes are read.
            const uint8_t gce[] = {0x21, 0xF9, 4, 0, uint8_t(delays_cs[i]), uint8_t(delays_cs[i] >> 8), 0, 0};
            g.insert(g.end(), std::begin(gce), std::end(gce));
        }
        // Even frames are black and odd ones white, so a pixel tells neighbouring frames apart.
        const uint8_t image[] = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, uint8_t(i % 2 ? 0x4C : 0x44), 0x01, 0};
        g.insert(g.end(), std::begin(image), std::end(image));
    }
    g.push_back(0x3B);
    return g;
}

TEST_F(LauncherArt, FrameDelaysComeFromTheFramesOwnControlBlocks) {
    // Hundredths as written -> milliseconds played: none gives 100, 0 and 1
    // give 10, the rest ten times their value (also above one byte).
    const std::vector<int> written = {0, 1, 2, -1, 7, 300};
    const std::vector<uint32_t> played = {10, 10, 20, 100, 70, 3000};
    LauncherAnimation animation;
    load_launcher_animation(renderer, animation, tiny_gif(written));
    // The delays of all six frames are known before the rest are decoded. Their sum is 10 + 10 +
    // 20 + 100 + 70 + 3000 = 3210.
    EXPECT_EQ(animation.frame_delays_ms, played);
    EXPECT_EQ(animation.total_ms, 3210u);

    // Frame 1 (white) is due after 10 ms; until the other frames are decoded
    // the first one stays, then the due one shows.
    finish_animation_decode(animation);
    ASSERT_EQ(animation.frames.size(), written.size());
    // Frame 0 covers 0 to 9 ms and frame 1 covers 10 to 19 ms, so 15 falls within frame 1.
    current_animation_frame(animation, animation.start_ms + 15);
    EXPECT_EQ(animation.current_frame, 1);
    // The mask drops the top byte and keeps the 24 colour bits; black and white read the same in
    // any channel order.
    auto pixel = [&](size_t frame) { return *static_cast<uint32_t*>(animation.frames[frame]->pixels) & 0xFFFFFF; };
    EXPECT_EQ(pixel(0), 0x000000u);
    EXPECT_EQ(pixel(1), 0xFFFFFFu);

    auto layout = read_gif_layout(tiny_gif({5, 6}));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->delays_cs, (std::vector<int>{5, 6}));
    std::vector<uint8_t> cut = tiny_gif({5, 6});
    // Removes the closing byte and the last 9 of the second image's 15 bytes. Its control block
    // with delay 6 is still whole, but a delay counts only once its image is complete.
    cut.resize(cut.size() - 10);
    EXPECT_EQ(read_gif_layout(cut)->delays_cs, std::vector<int>{5}) << "frames before a cut still count";
}

TEST_F(LauncherArt, FirstFrameShowsBeforeTheOthersAreDecoded) {
    LauncherAnimation animation;
    load_launcher_animation(renderer, animation);
    ASSERT_EQ(animation.frames.size(), 1u);
    // Copies the pixels before the full decode, which may replace or rewrite the first frame.
    std::vector<uint32_t> early(static_cast<uint32_t*>(animation.frames[0]->pixels),
                                static_cast<uint32_t*>(animation.frames[0]->pixels) + 498 * 294);
    ASSERT_NE(current_animation_frame(animation, animation.start_ms), nullptr);
    EXPECT_EQ(animation.current_frame, 0);
    finish_animation_decode(animation);
    // The comparison treats the pixels as one run, which holds only if rows have no padding: 498
    // pixels of 4 bytes.
    ASSERT_EQ(animation.frames[0]->pitch, 498 * 4);
    EXPECT_TRUE(std::equal(early.begin(), early.end(), static_cast<uint32_t*>(animation.frames[0]->pixels)))
        << "the quickly decoded first frame is the animation's first frame";
}

// Both a cut-off header and empty data must throw, and a failed load must leave no texture behind
// in the animation.
TEST_F(LauncherArt, BrokenAnimationFails) {
    LauncherAnimation animation;
    const uint8_t junk[] = {'G', 'I', 'F', '8', '9', 'a', 1, 2, 3};
    EXPECT_THROW(load_launcher_animation(renderer, animation, junk), std::runtime_error);
    EXPECT_THROW(load_launcher_animation(renderer, animation, std::span<const uint8_t>()), std::runtime_error);
    EXPECT_EQ(animation.frame_texture, nullptr);
}

// Without a gamepad the label falls back to SDL's generic button names, and a number outside the
// bindable range, such as 26 or -1, gives "-".
TEST(GamepadLabel, NamesWithoutAGamepad) {
    EXPECT_STREQ(gamepad_button_label(nullptr, 26), "-");
    EXPECT_STREQ(gamepad_button_label(nullptr, -1), "-");
    EXPECT_STREQ(gamepad_button_label(nullptr, 0), "a");
    EXPECT_STREQ(gamepad_button_label(nullptr, 4), "back");
    EXPECT_STREQ(gamepad_button_label(nullptr, 9), "leftshoulder");
    EXPECT_STREQ(gamepad_button_label(nullptr, 11), "dpup");
}

}  // namespace
}  // namespace pn
