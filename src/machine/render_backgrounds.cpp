// Background layers: text (tiled, scrolling), affine (rotated and scaled,
// wrapped or clipped) and the bitmap of modes 3-5.
#include <algorithm>
#include <cstring>

#include "machine/machine_core.h"
#include "machine/render_lines.h"
#include "machine/renderer.h"

namespace pn {

using namespace render;

namespace {

struct BgControl {
    uint32_t char_base;    // byte offset in VRAM
    uint32_t screen_base;  // byte offset in VRAM
    uint32_t size;         // BGxCNT bits 14-15
    uint8_t priority;
    bool mosaic;
    bool color256;
    bool wrap;
};

BgControl decode_control(const MachineCore& core, int layer) {
    uint16_t cnt = core.io16(kRegBg0Cnt + 2 * uint32_t(layer));
    return BgControl{uint32_t((cnt >> 2) & 3) * 0x4000, uint32_t((cnt >> 8) & 31) * 0x800, uint32_t(cnt >> 14),
                     uint8_t(cnt & 3), (cnt & 0x40) != 0, (cnt & 0x80) != 0, (cnt & 0x2000) != 0};
}

int mosaic_width(const MachineCore& core) { return (core.io[kRegMosaic] & 15) + 1; }
int mosaic_height(const MachineCore& core) { return (core.io[kRegMosaic] >> 4) + 1; }

bool is_affine_layer(int layer, int mode) { return (mode == 1 && layer == 2) || (mode == 2 && layer >= 2); }

// Index of the map entry for tile (row, column): 32x32-entry blocks laid
// out left-right, then top-bottom.
uint32_t text_entry_index(uint32_t row, uint32_t column, bool wide) {
    return ((row & 0x20) * (wide ? 2 : 1) + (row & 0x1F) + (column & 0x20)) * 32 + (column & 0x1F);
}

struct TextLayer {
    BgControl control;
    uint32_t width_mask;
    uint32_t height_mask;
    bool wide;
    uint32_t hofs;
    uint32_t vofs;
};

TextLayer decode_text(const MachineCore& core, int layer) {
    TextLayer t;
    t.control = decode_control(core, layer);
    uint32_t width = 256u << (t.control.size & 1);
    uint32_t height = 256u << (t.control.size >> 1);
    t.width_mask = width - 1;
    t.height_mask = height - 1;
    t.wide = width == 512;
    t.hofs = core.io16(kRegBg0Hofs + 4 * uint32_t(layer));
    t.vofs = core.io16(kRegBg0Hofs + 2 + 4 * uint32_t(layer));
    return t;
}

// Colour index of a tile pixel; tile_row is the folded offset of the row's first byte.
inline uint32_t tile_pixel_index(const MachineCore& core, uint32_t tile_row, uint32_t px, bool color256) {
    if (color256) return core.vram[tile_row + px];
    uint8_t pair = core.vram[tile_row + px / 2];
    return (px & 1) ? pair >> 4 : pair & 15u;
}

inline uint32_t text_tile_row(const TextLayer& t, uint32_t tile, uint32_t py) {
    return fold_vram(t.control.char_base + (tile * 8 + py) * (t.control.color256 ? 8 : 4));
}

// kOpaque | palette index, or 0.
uint16_t text_index(const MachineCore& core, const TextLayer& t, int x, int y) {
    uint32_t tx = (t.hofs + uint32_t(x)) & t.width_mask;
    uint32_t ty = (t.vofs + uint32_t(y)) & t.height_mask;
    uint32_t at = fold_vram(t.control.screen_base + 2 * text_entry_index(ty / 8, tx / 8, t.wide));
    uint16_t entry = uint16_t(core.vram[at] | core.vram[at + 1] << 8);
    uint32_t px = tx & 7, py = ty & 7;
    if (entry & 0x400) px = 7 - px;
    if (entry & 0x800) py = 7 - py;
    uint32_t index = tile_pixel_index(core, text_tile_row(t, entry & 0x3FFu, py), px, t.control.color256);
    if (index == 0) return 0;
    if (!t.control.color256) index += uint32_t(entry >> 12) * 16;
    return uint16_t(kOpaque | index);
}

// An index sample as kOpaque | colour, or 0.
uint16_t to_color(const MachineCore& core, uint16_t sample) {
    return sample ? uint16_t(kOpaque | palette_color(core, 2 * (sample & 0xFFu))) : 0;
}

struct AffineLayer {
    BgControl control;
    int32_t ref_x, ref_y;
    int32_t pa, pb, pc, pd;
    int32_t size;
};

AffineLayer decode_affine(const MachineCore& core, int layer) {
    AffineLayer a;
    a.control = decode_control(core, layer);
    uint32_t r = 0x10 * uint32_t(layer - 2);
    a.pa = int16_t(core.io16(kRegBg2Pa + r));
    a.pb = int16_t(core.io16(kRegBg2Pa + r + 2));
    a.pc = int16_t(core.io16(kRegBg2Pa + r + 4));
    a.pd = int16_t(core.io16(kRegBg2Pa + r + 6));
    a.ref_x = reference_point(io32(core, kRegBg2X + r));
    a.ref_y = reference_point(io32(core, kRegBg2X + r + 4));
    a.size = 128 << a.control.size;
    return a;
}

uint16_t affine_index(const MachineCore& core, const AffineLayer& a, int x, int y) {
    int32_t sx = (a.ref_x + x * a.pa + y * a.pb) >> 8;
    int32_t sy = (a.ref_y + x * a.pc + y * a.pd) >> 8;
    if (a.control.wrap) {
        sx &= a.size - 1;
        sy &= a.size - 1;
    } else if (sx < 0 || sy < 0 || sx >= a.size || sy >= a.size) {
        return 0;
    }
    uint32_t tile = core.vram[fold_vram(a.control.screen_base + uint32_t(a.size / 8) * uint32_t(sy / 8) + uint32_t(sx / 8))];
    uint32_t char_number = a.control.char_base / 0x4000;
    uint32_t index = core.vram[(tile + char_number * 256) * 64 + uint32_t(sy & 7) * 8 + uint32_t(sx & 7)];
    return index ? uint16_t(kOpaque | index) : 0;
}

struct BitmapLayer {
    int32_t ref_x, ref_y;
    int32_t pa, pb, pc, pd;
    int32_t width, height;
    uint32_t frame_base;
    int mode;
};

BitmapLayer decode_bitmap(const MachineCore& core, int mode, uint16_t dispcnt) {
    BitmapLayer b;
    b.pa = int16_t(core.io16(kRegBg2Pa));
    b.pb = int16_t(core.io16(kRegBg2Pa + 2));
    b.pc = int16_t(core.io16(kRegBg2Pa + 4));
    b.pd = int16_t(core.io16(kRegBg2Pa + 6));
    b.ref_x = reference_point(io32(core, kRegBg2X));
    b.ref_y = reference_point(io32(core, kRegBg2X + 4));
    b.width = mode == 5 ? 160 : 240;
    b.height = mode == 5 ? 128 : 160;
    b.frame_base = (mode == 4 || mode == 5) && (dispcnt & 0x10) ? 0xA000 : 0;
    b.mode = mode;
    return b;
}

uint16_t bitmap_sample(const MachineCore& core, const BitmapLayer& b, int x, int y) {
    int32_t sx = (b.ref_x + x * b.pa + y * b.pb) >> 8;
    int32_t sy = (b.ref_y + x * b.pc + y * b.pd) >> 8;
    if (sx < 0 || sy < 0 || sx >= b.width || sy >= b.height) return 0;
    uint32_t pixel = uint32_t(sx + b.width * sy);
    if (b.mode == 4) {
        uint32_t index = core.vram[fold_vram(b.frame_base + pixel)];
        return index ? uint16_t(kOpaque | palette_color(core, 2 * index)) : 0;
    }
    uint32_t at = b.frame_base + 2 * pixel;
    uint16_t c = uint16_t(core.vram[fold_vram(at)] | core.vram[fold_vram(at + 1)] << 8);
    return uint16_t(kOpaque | (c & 0x7FFF));
}

LayerPixel to_layer_pixel(uint16_t sample, int layer, uint8_t priority) {
    return LayerPixel{uint16_t(sample & 0x7FFF), uint8_t(layer), priority, uint8_t(sample >> 15), 0};
}

// Mosaic snapping of the screen position, as the layer's control asks.
void snap_mosaic(const MachineCore& core, bool mosaic, int& x, int& y) {
    if (!mosaic) return;
    x -= x % mosaic_width(core);
    y -= y % mosaic_height(core);
}

// The x positions a layer samples on one line: mosaic repeats each
// block's first column.
template <typename Sample>
void draw_line(const MachineCore& core, bool mosaic, Sample sample, uint16_t* out) {
    if (!mosaic) {
        for (int x = 0; x < kScreenWidth; ++x) out[x] = sample(x);
        return;
    }
    int block = mosaic_width(core);
    for (int x0 = 0; x0 < kScreenWidth; x0 += block) {
        uint16_t v = sample(x0);
        for (int x = x0; x < x0 + block && x < kScreenWidth; ++x) out[x] = v;
    }
}

}  // namespace

LayerPixel bg_pixel(const MachineCore& core, int layer, int x, int y, int mode) {
    layer &= 3;
    if (is_affine_layer(layer, mode)) {
        AffineLayer a = decode_affine(core, layer);
        snap_mosaic(core, a.control.mosaic, x, y);
        return to_layer_pixel(to_color(core, affine_index(core, a, x, y)), layer, a.control.priority);
    }
    TextLayer t = decode_text(core, layer);
    snap_mosaic(core, t.control.mosaic, x, y);
    return to_layer_pixel(to_color(core, text_index(core, t, x, y)), layer, t.control.priority);
}

LayerPixel bitmap_pixel(const MachineCore& core, int x, int y, int mode, uint16_t dispcnt) {
    BgControl control = decode_control(core, 2);
    BitmapLayer b = decode_bitmap(core, mode, dispcnt);
    snap_mosaic(core, control.mosaic, x, y);
    return to_layer_pixel(bitmap_sample(core, b, x, y), 2, control.priority);
}

namespace render {

namespace {

[[gnu::always_inline]] inline const uint16_t* text_line(const MachineCore& core, int layer, int y, uint16_t* buf) {
    TextLayer t = decode_text(core, layer);
    // Mosaic: the whole snapped line, then each block's first column repeated.
    if (t.control.mosaic) y -= y % mosaic_height(core);
    // One map entry and one tile row per eight pixels, tile-aligned in buf.
    uint32_t ty = (t.vofs + uint32_t(y)) & t.height_mask;
    uint32_t row = ty / 8;
    uint32_t tx0 = t.hofs & t.width_mask;
    uint32_t column0 = tx0 / 8, column_mask = t.width_mask / 8;
    int start = int(tx0 & 7);
    int tiles = (start + kScreenWidth + 7) / 8;
    const uint8_t* vram = core.vram;
    const uint32_t screen_base = t.control.screen_base, char_base = t.control.char_base;
    const bool wide = t.wide;
    // Map entries (below 0xF800 + 0x2000) and 16-colour rows (below 0xC000 +
    // 0x8000) never reach the folded part of VRAM; 256-colour rows can.
    if (t.control.color256) {
        for (int i = 0; i < tiles; ++i) {
            uint32_t at = screen_base + 2 * text_entry_index(row, (column0 + uint32_t(i)) & column_mask, wide);
            uint16_t entry;
            std::memcpy(&entry, vram + at, 2);
            uint32_t py = (entry & 0x800) ? 7 - (ty & 7) : ty & 7;
            uint64_t texels;  // a row never straddles the end of VRAM: rows are 8-aligned
            std::memcpy(&texels, vram + fold_vram(char_base + ((entry & 0x3FFu) * 8 + py) * 8), 8);
            tile_row256(kOpaque, texels, entry & 0x400, buf + 8 * i);
        }
    } else {
        for (int i = 0; i < tiles; ++i) {
            uint32_t at = screen_base + 2 * text_entry_index(row, (column0 + uint32_t(i)) & column_mask, wide);
            uint16_t entry;
            std::memcpy(&entry, vram + at, 2);
            uint32_t py = (entry & 0x800) ? 7 - (ty & 7) : ty & 7;
            uint32_t texels;
            std::memcpy(&texels, vram + char_base + ((entry & 0x3FFu) * 8 + py) * 4, 4);
            tile_row16(uint16_t(kOpaque | uint32_t(entry >> 12) * 16), texels, entry & 0x400, buf + 8 * i);
        }
    }
    uint16_t* out = buf + start;
    if (t.control.mosaic) {
        int block = mosaic_width(core);
        for (int x0 = 0; x0 < kScreenWidth; x0 += block)
            for (int x = x0 + 1; x < x0 + block && x < kScreenWidth; ++x) out[x] = out[x0];
    }
    return out;
}

}  // namespace

const uint16_t* draw_text_line(const MachineCore& core, int layer, int y, uint16_t* buf) {
    return text_line(core, layer, y, buf);
}

PN_WIDE_VECTORS const uint16_t* draw_text_line_wide(const MachineCore& core, int layer, int y, uint16_t* buf) {
    return text_line(core, layer, y, buf);
}

void draw_affine_line(const MachineCore& core, int layer, int y, uint16_t* out) {
    AffineLayer a = decode_affine(core, layer);
    if (a.control.mosaic) y -= y % mosaic_height(core);
    draw_line(core, a.control.mosaic, [&](int x) { return affine_index(core, a, x, y); }, out);
}

void draw_bitmap_line(const MachineCore& core, int y, int mode, uint16_t dispcnt, uint16_t* out) {
    BgControl control = decode_control(core, 2);
    BitmapLayer b = decode_bitmap(core, mode, dispcnt);
    if (control.mosaic) y -= y % mosaic_height(core);
    draw_line(core, control.mosaic, [&](int x) { return bitmap_sample(core, b, x, y); }, out);
}

}  // namespace render

}  // namespace pn
