#include "app/launcher_art.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/embedded_resources.h"
#include "app/input_state.h"
#include "sdl_fixture.h"

namespace pn {
namespace {

using LauncherArt = test::SdlTest;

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
    ASSERT_GT(animation.frames.size(), 1u);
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
    current_animation_frame(animation, animation.start_ms + animation.frame_delays_ms[0]);
    EXPECT_EQ(animation.current_frame, 1);
    current_animation_frame(animation, animation.start_ms + animation.total_ms);
    EXPECT_EQ(animation.current_frame, 0) << "it loops";
    destroy_launcher_animation(animation);
    EXPECT_EQ(current_animation_frame(animation, 0), nullptr);
}

TEST_F(LauncherArt, BrokenAnimationFails) {
    LauncherAnimation animation;
    const uint8_t junk[] = {'G', 'I', 'F', '8', '9', 'a', 1, 2, 3};
    EXPECT_THROW(load_launcher_animation(renderer, animation, junk), std::runtime_error);
    EXPECT_THROW(load_launcher_animation(renderer, animation, std::span<const uint8_t>()), std::runtime_error);
    EXPECT_EQ(animation.frame_texture, nullptr);
}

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
