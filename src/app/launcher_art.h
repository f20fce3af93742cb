#pragma once
// The launcher's built-in pictures: title art and card art (PNG) and the
// animated picture of the Home card (GIF), decoded with SDL_image.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pn {

struct TextureDeleter {
    void operator()(SDL_Texture* texture) const {
        if (texture) SDL_DestroyTexture(texture);
    }
};
using TextureOwner = std::unique_ptr<SDL_Texture, TextureDeleter>;

struct LauncherAnimation {
    std::vector<SDL_Surface*> frames;  // decoded frames, ARGB8888, owned
    SDL_Texture* frame_texture = nullptr;  // owned; the frame now shown
    std::vector<uint32_t> frame_delays_ms;
    uint64_t total_ms = 0;
    uint64_t start_ms = 0;
    int32_t current_frame = -1;

    LauncherAnimation() = default;
    LauncherAnimation(const LauncherAnimation&) = delete;
    LauncherAnimation& operator=(const LauncherAnimation&) = delete;
    ~LauncherAnimation();
};

// A PNG resource as a texture with linear scaling; null when the program has
// no such resource. Throws when it cannot be decoded.
TextureOwner load_embedded_png_texture(SDL_Renderer* renderer, int resource_id);
// Fills `animation` from the GIF resource; leaves it empty when absent.
void load_launcher_animation(SDL_Renderer* renderer, LauncherAnimation& animation);
void load_launcher_animation(SDL_Renderer* renderer, LauncherAnimation& animation, std::span<const uint8_t> gif);
// The texture showing the frame due now, or null without an animation.
SDL_Texture* current_animation_frame(LauncherAnimation& animation);
SDL_Texture* current_animation_frame(LauncherAnimation& animation, uint64_t now_ms);
void destroy_launcher_animation(LauncherAnimation& animation);

// The delay of one GIF frame as SDL_image reports it (milliseconds, negative
// when the file gives none): 100 without one, at least 10.
uint32_t gif_frame_delay_ms(int reported_ms);
// The frame due `elapsed_ms` after the start of a looping animation.
size_t animation_frame_at(std::span<const uint32_t> delays_ms, uint64_t total_ms, uint64_t elapsed_ms);

}  // namespace pn
