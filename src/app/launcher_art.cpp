#include "app/launcher_art.h"

#include <SDL_image.h>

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

void load_launcher_animation(SDL_Renderer* renderer, LauncherAnimation& animation, std::span<const uint8_t> gif) {
    destroy_launcher_animation(animation);
    if (gif.empty()) throw std::runtime_error("Could not read launcher animation.");
    SDL_RWops* stream = SDL_RWFromConstMem(gif.data(), int(gif.size()));
    if (!stream) throw std::runtime_error("Could not read launcher animation.");
    IMG_Animation* decoded = IMG_LoadAnimationTyped_RW(stream, 1, "GIF");
    if (!decoded || decoded->w <= 0 || decoded->h <= 0) {
        if (decoded) IMG_FreeAnimation(decoded);
        throw std::runtime_error("Invalid launcher animation.");
    }
    if (decoded->count <= 0) {
        IMG_FreeAnimation(decoded);
        throw std::runtime_error("Launcher animation has no frames.");
    }
    for (int i = 0; i < decoded->count; ++i) {
        SDL_Surface* frame = SDL_ConvertSurfaceFormat(decoded->frames[i], SDL_PIXELFORMAT_ARGB8888, 0);
        if (!frame || frame->w != decoded->w || frame->h != decoded->h) {
            if (frame) SDL_FreeSurface(frame);
            IMG_FreeAnimation(decoded);
            destroy_launcher_animation(animation);
            throw std::runtime_error("Could not decode launcher animation frame.");
        }
        animation.frames.push_back(frame);
        uint32_t delay = gif_frame_delay_ms(decoded->delays ? decoded->delays[i] : -1);
        animation.frame_delays_ms.push_back(delay);
        animation.total_ms += delay;
    }
    int w = decoded->w, h = decoded->h;
    IMG_FreeAnimation(decoded);
    animation.frame_texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!animation.frame_texture) {
        std::runtime_error failure(SDL_GetError());
        destroy_launcher_animation(animation);
        throw failure;
    }
    SDL_SetTextureScaleMode(animation.frame_texture, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(animation.frame_texture, SDL_BLENDMODE_BLEND);
    animation.start_ms = SDL_GetTicks64();
}

SDL_Texture* current_animation_frame(LauncherAnimation& animation) {
    return current_animation_frame(animation, SDL_GetTicks64());
}

SDL_Texture* current_animation_frame(LauncherAnimation& animation, uint64_t now_ms) {
    if (!animation.frame_texture) return nullptr;
    size_t index = animation.frames.size() <= 1
                       ? 0
                       : animation_frame_at(animation.frame_delays_ms, animation.total_ms, now_ms - animation.start_ms);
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
    for (SDL_Surface* frame : animation.frames) SDL_FreeSurface(frame);
    animation.frames.clear();
    if (animation.frame_texture) SDL_DestroyTexture(animation.frame_texture);
    animation.frame_texture = nullptr;
    animation.frame_delays_ms.clear();
    animation.total_ms = 0;
    animation.current_frame = -1;
}

uint32_t gif_frame_delay_ms(int reported_ms) {
    if (reported_ms < 0) return 100;
    return reported_ms < 10 ? 10u : uint32_t(reported_ms);
}

size_t animation_frame_at(std::span<const uint32_t> delays_ms, uint64_t total_ms, uint64_t elapsed_ms) {
    if (delays_ms.size() <= 1 || total_ms == 0) return 0;
    uint64_t t = elapsed_ms % total_ms;
    for (size_t i = 0; i + 1 < delays_ms.size(); ++i) {
        if (t < delays_ms[i]) return i;
        t -= delays_ms[i];
    }
    return delays_ms.size() - 1;
}

}  // namespace pn
