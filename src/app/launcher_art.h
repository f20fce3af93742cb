#pragma once
// The launcher's built-in pictures: title art and card art (PNG) and the
// animated picture of the Home card (GIF), decoded with SDL_image.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace pn {

struct TextureDeleter {
    void operator()(SDL_Texture* texture) const {
        if (texture) SDL_DestroyTexture(texture);
    }
};
using TextureOwner = std::unique_ptr<SDL_Texture, TextureDeleter>;

struct AnimationDecode;

struct LauncherAnimation {
    // Decoded frames, ARGB8888, owned: frame 0 from loading on, the others
    // once the background decode has handed them over.
    std::vector<SDL_Surface*> frames;
    SDL_Texture* frame_texture = nullptr;  // owned; the frame now shown
    std::vector<uint32_t> frame_delays_ms;
    uint64_t total_ms = 0;
    uint64_t start_ms = 0;
    int32_t current_frame = -1;
    std::shared_ptr<AnimationDecode> decode;  // the other frames, while decoding
    std::thread decoder;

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

// What the first frame needs, read from the file's blocks: the picture's size,
// each frame's delay in hundredths of a second as its Graphic Control
// Extension gives it (-1 without one), and where the first frame lies.
struct GifLayout {
    int width = 0, height = 0;
    std::vector<int> delays_cs;
    int first_x = 0, first_y = 0;
};
// Null when the data is not a GIF; a truncated file gives the frames before the cut.
std::optional<GifLayout> read_gif_layout(std::span<const uint8_t> gif);
// One frame's delay: 100 ms without a Graphic Control Extension, else its
// hundredths (0 and 1 both counting as 1) times 10.
uint32_t gif_frame_delay_ms(int delay_cs);
// Waits for the background decode and takes its frames (a failure of it is
// thrown as a frame failure).
void finish_animation_decode(LauncherAnimation& animation);
// The frame due `elapsed_ms` after the start of a looping animation.
size_t animation_frame_at(std::span<const uint32_t> delays_ms, uint64_t total_ms, uint64_t elapsed_ms);

}  // namespace pn
