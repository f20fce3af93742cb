#pragma once
// What the renderer keeps from line to line: OAM decoded and sorted into the
// lines each sprite touches, and palette RAM widened to framebuffer pixels.
// Each part is rebuilt whenever its source differs from the copy it was
// built from, so any way of changing them (bus, DMA, raw bytes) is seen.
#include <cstdint>

namespace pn {

// One OAM entry, decoded.
struct DecodedSprite {
    int32_t x, y;    // signed screen position of the box
    int32_t w, h;    // sprite size
    int32_t bw, bh;  // box, doubled for double size
    int32_t end;     // box end x, rounded up to the mosaic width for mosaic sprites
    int32_t pa, pb, pc, pd;
    uint32_t tile;
    uint32_t bank;  // palette bank × 16
    uint8_t affine, mosaic, color256, hflip, vflip, obj_window;
    uint8_t tiles_hidden;  // bitmap modes: tiles below 512 belong to the bitmap
    uint8_t priority;
    uint8_t semi;
};

struct SpriteCache {
    uint8_t valid;
    uint8_t mosaic_width;
    uint16_t dispcnt_bits;  // mode and tile mapping
    uint8_t oam[0x400];
    DecodedSprite sprite[128];
    uint8_t line_count[160];
    uint8_t line_sprites[160][128];  // OAM order
};

struct WidePalette {
    uint8_t valid;
    uint8_t palette[0x400];
    uint32_t pixel[512];
    uint16_t color[512];  // bit 15 cleared
};

struct RenderCache {
    SpriteCache sprites;
    WidePalette colors;
};

}  // namespace pn
