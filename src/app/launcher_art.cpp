/*
 * Turns embedded PNG and GIF bytes into SDL textures and plays the GIF as a looping picture.
 * Loading parses the GIF's blocks for size and delays, decodes the first frame at once and leaves
 * the full decode to a worker thread. current_animation_frame maps the time to a frame index and,
 * once the worker has set its done flag, joins it and takes its surfaces. The worker writes to
 * nothing but its own AnimationDecode, so that flag and the join are the whole synchronisation,
 * and renderer calls stay on the calling thread.
 */
#include "app/launcher_art.h"

#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

#include "app/embedded_resources.h"

namespace pn {

namespace {

[[noreturn]] void throw_sdl_error() { throw std::runtime_error(SDL_GetError()); }

}  // namespace

LauncherAnimation::~LauncherAnimation() { destroy_launcher_animation(*this); }

TextureOwner load_embedded_png_texture(SDL_Renderer* renderer, int resource_id) {
    std::span<const uint8_t> bytes = embedded_resource(resource_id);
    if (bytes.data() == nullptr) return nullptr;
    if (bytes.empty()) throw std::runtime_error("Could not read the embedded launcher image.");
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!stream) throw_sdl_error();
    SDL_Surface* surface = IMG_LoadTyped_RW(stream, 1, "PNG");
    if (!surface) throw_sdl_error();
    TextureOwner texture(SDL_CreateTextureFromSurface(renderer, surface));
    SDL_FreeSurface(surface);
    if (!texture) throw_sdl_error();
    SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeLinear);
    return texture;
}

void load_launcher_animation(SDL_Renderer* renderer, LauncherAnimation& animation) {
    std::span<const uint8_t> bytes = embedded_resource(kAnimationResource);
    if (bytes.data() == nullptr) return;
    load_launcher_animation(renderer, animation, bytes);
}

namespace {

constexpr const char* kFrameFailure = "Could not decode launcher animation frame.";

// Reads a little-endian 16-bit number; the caller must have checked that at + 1 is inside the
// data. Bytes 0x40 0x01 give 0x0140, which is 320.
uint16_t le16(std::span<const uint8_t> data, size_t at) { return uint16_t(data[at] | data[at + 1] << 8); }

// Returns a new surface and leaves the input to the caller. The fixed format matters because the
// pixels are later uploaded unconverted to an ARGB8888 texture of w by h. A frame of another size
// yields null, since each upload covers the whole texture.
SDL_Surface* to_argb(SDL_Surface* frame, int w, int h) {
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(frame, SDL_PIXELFORMAT_ARGB8888, 0);
    if (converted && (converted->w != w || converted->h != h)) {
        SDL_FreeSurface(converted);
        converted = nullptr;
    }
    return converted;
}

void free_frames(std::vector<SDL_Surface*>& frames) {
    for (SDL_Surface* frame : frames) SDL_FreeSurface(frame);
    frames.clear();
}

// The first frame alone, placed on a transparent picture of the full size
// as the whole-animation decoder would place it.
SDL_Surface* decode_first_frame(std::span<const uint8_t> gif, const GifLayout& layout) {
    SDL_RWops* stream = SDL_RWFromConstMem(gif.data(), int(gif.size()));
    if (!stream) return nullptr;
    SDL_Surface* first = IMG_LoadTyped_RW(stream, 1, "GIF");
    if (!first) return nullptr;
    SDL_Surface* picture = nullptr;
    if (first->w == layout.width && first->h == layout.height) {
        picture = to_argb(first, layout.width, layout.height);
    } else if ((picture = SDL_CreateRGBSurfaceWithFormat(0, layout.width, layout.height, 32, SDL_PIXELFORMAT_ARGB8888))) {
        SDL_FillRect(picture, nullptr, 0);
        // Blending is off so that the frame's alpha is copied rather than mixed with the cleared
        // picture.
        SDL_SetSurfaceBlendMode(first, SDL_BLENDMODE_NONE);
        SDL_Rect at{layout.first_x, layout.first_y, first->w, first->h};
        SDL_BlitSurface(first, nullptr, picture, &at);
    }
    SDL_FreeSurface(first);
    return picture;
}

}  // namespace

// The other frames, decoded on a thread of their own so that the launcher
// shows its first picture without waiting for them.
struct AnimationDecode {
    std::vector<uint8_t> gif;
    int w = 0, h = 0;
    std::vector<SDL_Surface*> frames;
    bool failed = false;
    std::atomic<bool> done{false};
    ~AnimationDecode() { free_frames(frames); }

    void run() {
        SDL_RWops* stream = SDL_RWFromConstMem(gif.data(), int(gif.size()));
        IMG_Animation* decoded = stream ? IMG_LoadAnimationTyped_RW(stream, 1, "GIF") : nullptr;
        failed = !decoded || decoded->count <= 0;
        for (int i = 0; !failed && i < decoded->count; ++i) {
            SDL_Surface* frame = to_argb(decoded->frames[i], w, h);
            if (!frame) failed = true;
            else frames.push_back(frame);
        }
        if (decoded) IMG_FreeAnimation(decoded);
        if (failed) free_frames(frames);
        // Set last: a reader that sees done can join without a long wait and finds frames and
        // failed in their final state.
        done = true;
    }
};

std::optional<GifLayout> read_gif_layout(std::span<const uint8_t> gif) {
    if (gif.size() < 13 || (std::memcmp(gif.data(), "GIF87a", 6) != 0 && std::memcmp(gif.data(), "GIF89a", 6) != 0))
        return std::nullopt;
    GifLayout layout;
    layout.width = le16(gif, 6);
    layout.height = le16(gif, 8);
    size_t at = 13;
    // Bit 7 announces a global palette of 2^(n+1) three-byte colours, n being the low three bits:
    // n = 7 gives 3 << 8 = 768 bytes to skip.
    if (gif[10] & 0x80) at += 3u << ((gif[10] & 7) + 1);
    // Skips a run of data sub-blocks; false when the file ends inside it.
    auto skip_sub_blocks = [&] {
        while (at < gif.size()) {
            uint8_t size = gif[at++];
            if (size == 0) return true;
            at += size;
        }
        return false;
    };
    int pending_delay = -1;
    while (at < gif.size()) {
        uint8_t block = gif[at++];
        if (block == 0x21) {
            if (at + 1 >= gif.size()) break;
            uint8_t label = gif[at++];
            // Graphic Control Extension: size 4, flags, delay, transparent index.
            if (label == 0xF9 && gif[at] >= 4 && at + 4 < gif.size()) pending_delay = le16(gif, at + 2);
            if (!skip_sub_blocks()) break;
        } else if (block == 0x2C) {
            if (at + 9 >= gif.size()) break;
            if (layout.delays_cs.empty()) {
                layout.first_x = le16(gif, at);
                layout.first_y = le16(gif, at + 2);
            }
            uint8_t flags = gif[at + 8];
            at += 9;
            if (flags & 0x80) at += 3u << ((flags & 7) + 1);
            at += 1;  // LZW minimum code size
            if (at > gif.size()) break;
            // Recorded before the image data is skipped, so a frame whose data is cut off still
            // counts here. The list can thus be longer than what the decoder delivers, which
            // current_animation_frame allows for by clamping its index.
            layout.delays_cs.push_back(pending_delay);
            pending_delay = -1;
            if (!skip_sub_blocks()) break;
        } else {
            break;  // the trailer, or something no decoder reads past
        }
    }
    return layout;
}

void load_launcher_animation(SDL_Renderer* renderer, LauncherAnimation& animation, std::span<const uint8_t> gif) {
    destroy_launcher_animation(animation);
    if (gif.empty()) throw std::runtime_error("Could not read launcher animation.");
    std::optional<GifLayout> layout = read_gif_layout(gif);
    if (!layout || layout->width <= 0 || layout->height <= 0) throw std::runtime_error("Invalid launcher animation.");
    if (layout->delays_cs.empty()) throw std::runtime_error("Launcher animation has no frames.");
    SDL_Surface* first = decode_first_frame(gif, *layout);
    if (!first) throw std::runtime_error("Invalid launcher animation.");
    animation.frames.push_back(first);
    for (int delay_cs : layout->delays_cs) {
        uint32_t delay = gif_frame_delay_ms(delay_cs);
        animation.frame_delays_ms.push_back(delay);
        animation.total_ms += delay;
    }
    animation.frame_texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, layout->width, layout->height);
    if (!animation.frame_texture) {
        // Copies SDL's message before the cleanup, whose own SDL calls could replace it.
        std::runtime_error failure(SDL_GetError());
        destroy_launcher_animation(animation);
        throw failure;
    }
    SDL_SetTextureScaleMode(animation.frame_texture, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(animation.frame_texture, SDL_BLENDMODE_BLEND);
    // A single-frame GIF needs no worker. Otherwise the thread gets its own copy of the bytes, as
    // the caller's span may not outlive the decode, and shares ownership of the decode state
    // through the captured pointer.
    if (layout->delays_cs.size() > 1) {
        auto decode = std::make_shared<AnimationDecode>();
        decode->gif.assign(gif.begin(), gif.end());
        decode->w = layout->width;
        decode->h = layout->height;
        animation.decode = decode;
        animation.decoder = std::thread([decode] { decode->run(); });
    }
    animation.start_ms = SDL_GetTicks64();
}

// Joining first makes the worker's plain fields readable here. The state is moved out before the
// failure test, so after a throw the animation keeps its first frame, has no decode pending and
// does not report the same failure again. On success the worker's list, which has its own frame 0,
// replaces the old one.
void finish_animation_decode(LauncherAnimation& animation) {
    if (!animation.decoder.joinable()) return;
    animation.decoder.join();
    std::shared_ptr<AnimationDecode> decode = std::move(animation.decode);
    if (decode->failed) throw std::runtime_error(kFrameFailure);
    free_frames(animation.frames);
    animation.frames = std::move(decode->frames);
    // The destructor of decode frees whatever this list still holds, so it must be empty once the
    // surfaces belong to the animation.
    decode->frames.clear();
}

SDL_Texture* current_animation_frame(LauncherAnimation& animation) {
    return current_animation_frame(animation, SDL_GetTicks64());
}

SDL_Texture* current_animation_frame(LauncherAnimation& animation, uint64_t now_ms) {
    if (!animation.frame_texture) return nullptr;
    size_t index = animation_frame_at(animation.frame_delays_ms, animation.total_ms, now_ms - animation.start_ms);
    if (int32_t(index) == animation.current_frame) return animation.frame_texture;
    // Frames not decoded yet: the picture stays as it is until they are.
    if (index >= animation.frames.size() && animation.decode && animation.decode->done) finish_animation_decode(animation);
    // Covers both frames still being decoded and a decoder that delivered fewer frames than the
    // layout lists.
    if (index >= animation.frames.size()) index = animation.frames.size() - 1;
    if (int32_t(index) == animation.current_frame) return animation.frame_texture;
    SDL_Surface* frame = animation.frames[index];
    if (SDL_LockSurface(frame) != 0) throw std::runtime_error("Could not read launcher animation frame.");
    int result = SDL_UpdateTexture(animation.frame_texture, nullptr, frame->pixels, frame->pitch);
    SDL_UnlockSurface(frame);
    if (result != 0) throw_sdl_error();
    animation.current_frame = int32_t(index);
    return animation.frame_texture;
}

void destroy_launcher_animation(LauncherAnimation& animation) {
    // Joined before anything is released: destroying a joinable std::thread ends the program.
    if (animation.decoder.joinable()) animation.decoder.join();
    animation.decode.reset();
    free_frames(animation.frames);
    if (animation.frame_texture) SDL_DestroyTexture(animation.frame_texture);
    animation.frame_texture = nullptr;
    animation.frame_delays_ms.clear();
    animation.total_ms = 0;
    animation.current_frame = -1;
}

uint32_t gif_frame_delay_ms(int delay_cs) {
    if (delay_cs < 0) return 100;
    // Clamping to 1 keeps the delay at 10 ms or more, so total_ms is above zero for a loaded
    // animation: 0 gives 10, 7 gives 70.
    return uint32_t(std::max(delay_cs, 1)) * 10;
}

size_t animation_frame_at(std::span<const uint32_t> delays_ms, uint64_t total_ms, uint64_t elapsed_ms) {
    if (delays_ms.size() <= 1 || total_ms == 0) return 0;
    // Example: delays 100, 50 and 200 total 350; 470 ms elapsed leaves 120, which passes the first
    // frame with 20 left, and 20 < 50 selects index 1.
    uint64_t t = elapsed_ms % total_ms;
    for (size_t i = 0; i + 1 < delays_ms.size(); ++i) {
        if (t < delays_ms[i]) return i;
        t -= delays_ms[i];
    }
    return delays_ms.size() - 1;
}

}  // namespace pn
