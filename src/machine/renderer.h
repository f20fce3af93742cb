#pragma once
// The scanline renderer: one visible line at a time, straight from the live
// registers, palette, VRAM and OAM of the core.
#include <cstdint>

namespace pn {

struct MachineCore;

inline constexpr int kScreenWidth = 240;
inline constexpr int kScreenHeight = 160;

// Widen a BGR555 colour to a framebuffer pixel: bytes R, G, B, 255 in memory.
constexpr uint32_t widen_color(uint16_t bgr555) {
    auto w = [](uint32_t c) { return c * 8 + c / 4; };
    return 0xFF000000u | w((bgr555 >> 10) & 31) << 16 | w((bgr555 >> 5) & 31) << 8 | w(bgr555 & 31);
}

inline constexpr uint8_t kLayerSprite = 4;
inline constexpr uint8_t kLayerBackdrop = 5;

// One layer's answer at one screen position.
struct LayerPixel {
    uint16_t color;            // BGR555 from palette RAM
    uint8_t layer;             // 0-3 backgrounds, 4 sprites, 5 backdrop
    uint8_t priority;          // 0-3, 0 in front
    uint8_t opaque;            // the layer has a colour here
    uint8_t semi_transparent;  // sprites only
};

// A sprite that touches a line, with its clipped screen span [first_x, end_x).
struct SpriteLineEntry {
    uint8_t index;
    uint8_t first_x;
    uint8_t end_x;
};

inline constexpr int kMaxSpritesPerLine = 128;

// Draw visible line `line` (0-159) into `row` (240 pixels); other lines are ignored.
void render_scanline(const MachineCore& core, uint32_t line, uint32_t* row);

// Tiled background `layer` (text or affine by `mode`) at screen (x, y).
LayerPixel bg_pixel(const MachineCore& core, int layer, int x, int y, int mode);
// Background 2 of bitmap modes 3-5 at screen (x, y).
LayerPixel bitmap_pixel(const MachineCore& core, int x, int y, int mode, uint16_t dispcnt);

// Fills `entries` (room for kMaxSpritesPerLine) with the sprites on `line`,
// in OAM order; returns their count.
int scan_sprite_line(const MachineCore& core, uint32_t line, SpriteLineEntry* entries);
// Sprite `index` at screen (x, line); layer 0 when (x, line) is outside its drawn area.
LayerPixel sprite_pixel(const MachineCore& core, int index, int x, int line, uint16_t dispcnt, int mode);

}  // namespace pn
