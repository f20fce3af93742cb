// Sprites: the per-line list, one sprite's pixel (regular and affine,
// flips, mosaic, both tile mappings) and the line's chosen sprite pixels.
#include <algorithm>
#include <cstring>

#include "machine/machine_core.h"
#include "machine/render_lines.h"
#include "machine/renderer.h"

namespace pn {

using namespace render;

namespace {

constexpr uint8_t kSpriteSizes[3][4][2] = {
    {{8, 8}, {16, 16}, {32, 32}, {64, 64}},  // square
    {{16, 8}, {32, 8}, {32, 16}, {64, 32}},  // wide
    {{8, 16}, {8, 32}, {16, 32}, {32, 64}},  // tall
};

struct Sprite {
    int x, y;      // signed screen position of the box
    int w, h;      // sprite size
    int bw, bh;    // box, doubled for double size
    int end;       // box end x, rounded up to the mosaic width for mosaic sprites
    bool affine, mosaic, color256, hflip, vflip, obj_window;
    bool tiles_hidden;  // bitmap modes: tiles below 512 belong to the bitmap
    int32_t pa, pb, pc, pd;
    uint32_t tile;
    uint32_t bank;  // palette bank × 16
    uint8_t priority;
    uint8_t semi;
};

struct SpriteMosaic {
    int width, height;
};

SpriteMosaic sprite_mosaic(const MachineCore& core) {
    uint8_t m = core.io[kRegMosaic + 1];
    return SpriteMosaic{(m & 15) + 1, (m >> 4) + 1};
}

inline uint16_t oam16(const MachineCore& core, uint32_t offset) {
    return uint16_t(core.oam[offset] | core.oam[offset + 1] << 8);
}

// The cheap first test of a line scan: false when entry `index` is never
// drawn or its box misses `line` vertically.
inline bool may_touch_line(const MachineCore& core, int index, int line) {
    uint32_t base = 8 * uint32_t(index);
    uint16_t a0 = oam16(core, base);
    int shape = a0 >> 14;
    if (shape == 3 || ((a0 >> 10) & 3) == 3) return false;
    bool affine = a0 & 0x100;
    if (!affine && (a0 & 0x200)) return false;
    int h = kSpriteSizes[shape][core.oam[base + 3] >> 6][1] << (affine && (a0 & 0x200) ? 1 : 0);
    int y = a0 & 0xFF;
    if (y >= 160) y -= 256;
    return y <= line && line < y + h;
}

// False for entries that are never drawn.
bool decode_sprite(const MachineCore& core, int index, uint16_t dispcnt, int mode, int mosaic_width, Sprite& s) {
    uint32_t base = 8 * uint32_t(index);
    uint16_t a0 = oam16(core, base), a1 = oam16(core, base + 2), a2 = oam16(core, base + 4);
    int shape = a0 >> 14;
    int obj_mode = (a0 >> 10) & 3;
    s.affine = (a0 & 0x100) != 0;
    if (shape == 3 || obj_mode == 3 || (!s.affine && (a0 & 0x200))) return false;
    int size = a1 >> 14;
    s.w = kSpriteSizes[shape][size][0];
    s.h = kSpriteSizes[shape][size][1];
    bool doubled = s.affine && (a0 & 0x200);
    s.bw = doubled ? 2 * s.w : s.w;
    s.bh = doubled ? 2 * s.h : s.h;
    s.y = a0 & 0xFF;
    if (s.y >= 160) s.y -= 256;
    s.x = a1 & 0x1FF;
    if (s.x >= 256) s.x -= 512;
    s.mosaic = (a0 & 0x1000) != 0;
    s.end = s.x + s.bw;
    if (s.mosaic) {
        int r = ((s.end % mosaic_width) + mosaic_width) % mosaic_width;
        if (r) s.end += mosaic_width - r;
    }
    s.color256 = (a0 & 0x2000) != 0;
    s.obj_window = obj_mode == 2;
    s.semi = obj_mode == 1;
    s.hflip = !s.affine && (a1 & 0x1000);
    s.vflip = !s.affine && (a1 & 0x2000);
    if (s.affine) {
        uint32_t group = 32 * ((a1 >> 9) & 31u);
        s.pa = int16_t(oam16(core, group + 6));
        s.pb = int16_t(oam16(core, group + 14));
        s.pc = int16_t(oam16(core, group + 22));
        s.pd = int16_t(oam16(core, group + 30));
    } else {
        s.pa = s.pb = s.pc = s.pd = 0;
    }
    s.tile = a2 & 0x3FFu;
    if (s.color256 && !(dispcnt & 0x40)) s.tile &= ~1u;
    s.tiles_hidden = mode >= 3 && mode <= 5 && s.tile < 512;
    s.bank = s.color256 ? 0 : uint32_t(a2 >> 12) * 16;
    s.priority = uint8_t((a2 >> 10) & 3);
    return true;
}

bool on_line(const Sprite& s, int line) { return s.y <= line && line < s.y + s.bh && s.x < kScreenWidth && s.end > 0; }

constexpr int32_t kOutside = -1;

// The sprite's texel (tx, ty): kOpaque | colour, or 0 when transparent.
inline int32_t sprite_texel(const MachineCore& core, const Sprite& s, int tx, int ty, bool one_dim) {
    uint32_t u = s.color256 ? 2 : 1;
    uint32_t tile;
    if (one_dim)
        tile = s.tile + uint32_t(ty / 8) * uint32_t(s.w / 8) * u + uint32_t(tx / 8) * u;
    else
        tile = (s.tile & ~31u) + ((s.tile + uint32_t(tx / 8) * u) & 31u) + uint32_t(ty / 8) * 32;
    uint32_t index;
    if (s.color256) {
        index = core.vram[fold_vram(0x10000 + tile * 32 + uint32_t(ty & 7) * 8 + uint32_t(tx & 7))];
    } else {
        uint8_t pair = core.vram[fold_vram(0x10000 + tile * 32 + uint32_t(ty & 7) * 4 + uint32_t(tx & 7) / 2)];
        index = (tx & 1) ? pair >> 4 : pair & 15u;
        if (index) index += s.bank;
    }
    return index ? int32_t(kOpaque | palette_color(core, 0x200 + 2 * index)) : 0;
}

// kOutside, 0 (transparent) or kOpaque | colour.
int32_t sprite_sample(const MachineCore& core, const Sprite& s, int x, int line, bool one_dim, SpriteMosaic m) {
    int dx = x - s.x, dy = line - s.y;
    if (dx < 0 || dx >= s.end - s.x || dy < 0 || dy >= s.bh) return kOutside;
    if (s.mosaic) {
        dy = std::clamp(line - line % m.height - s.y, 0, s.bh - 1);
        int snapped = x - x % m.width;
        if (s.affine && m.width > 1) {
            int first = s.x < 0 ? 0 : s.x;
            if (snapped < first) snapped = first - 1;
            dx = snapped - s.x;
        } else {
            dx = std::clamp(snapped - s.x, 0, s.bw - 1);
        }
    }
    int tx, ty;
    if (s.affine) {
        int cx = dx - s.bw / 2, cy = dy - s.bh / 2;
        tx = ((s.pa * cx + s.pb * cy) >> 8) + s.w / 2;
        ty = ((s.pc * cx + s.pd * cy) >> 8) + s.h / 2;
        if (tx < 0 || tx >= s.w || ty < 0 || ty >= s.h) return kOutside;
    } else {
        tx = s.hflip ? s.w - 1 - dx : dx;
        ty = s.vflip ? s.h - 1 - dy : dy;
    }
    if (s.tiles_hidden) return kOutside;
    return sprite_texel(core, s, tx, ty, one_dim);
}

// The choice among the line's sprites at one x, in OAM order.
inline void choose(SpriteLine& out, int x, int32_t v, const Sprite& s) {
    if (v == kOutside) return;
    if (s.obj_window) {
        if (v) out.obj_window[x] = 1;
        return;
    }
    if (!(out.color[x] & kOpaque)) {
        if (v) {
            out.color[x] = uint16_t(v);
            out.priority[x] = s.priority;
            out.semi[x] = s.semi;
        }
    } else if (s.priority < out.priority[x]) {
        out.priority[x] = s.priority;
        out.semi[x] = s.semi;
        if (v) out.color[x] = uint16_t(v);
    }
}

}  // namespace

int scan_sprite_line(const MachineCore& core, uint32_t line, SpriteLineEntry* entries) {
    uint16_t dispcnt = core.io16(kRegDispcnt);
    int mode = dispcnt & 7;
    int mosaic_width = sprite_mosaic(core).width;
    int count = 0;
    for (int i = 0; i < 128; ++i) {
        Sprite s;
        if (!may_touch_line(core, i, int(line)) || !decode_sprite(core, i, dispcnt, mode, mosaic_width, s) ||
            !on_line(s, int(line)))
            continue;
        entries[count++] = SpriteLineEntry{uint8_t(i), uint8_t(std::max(s.x, 0)), uint8_t(std::min(s.end, kScreenWidth))};
    }
    return count;
}

LayerPixel sprite_pixel(const MachineCore& core, int index, int x, int line, uint16_t dispcnt, int mode) {
    LayerPixel p{0, 0, 0, 0, 0};
    SpriteMosaic m = sprite_mosaic(core);
    Sprite s;
    if (index < 0 || index >= 128 || !decode_sprite(core, index, dispcnt, mode, m.width, s)) return p;
    int32_t v = sprite_sample(core, s, x, line, (dispcnt & 0x40) != 0, m);
    if (v == kOutside) return p;
    return LayerPixel{uint16_t(v & 0x7FFF), kLayerSprite, s.priority, uint8_t(v != 0), s.semi};
}

namespace render {

bool draw_sprite_line(const MachineCore& core, int line, uint16_t dispcnt, SpriteLine& out) {
    int mode = dispcnt & 7;
    bool one_dim = (dispcnt & 0x40) != 0;
    SpriteMosaic m = sprite_mosaic(core);
    bool any = false;
    for (int i = 0; i < 128; ++i) {
        Sprite s;
        if (!may_touch_line(core, i, line) || !decode_sprite(core, i, dispcnt, mode, m.width, s) || !on_line(s, line))
            continue;
        if (!any) {
            std::memset(&out, 0, sizeof out);
            any = true;
        }
        if (s.tiles_hidden) continue;
        int first = std::max(s.x, 0), end = std::min(s.end, kScreenWidth);
        if (s.mosaic) {
            for (int x = first; x < end; ++x) choose(out, x, sprite_sample(core, s, x, line, one_dim, m), s);
        } else if (s.affine) {
            // The texel position moves by (PA, PC) per screen pixel.
            int cx = first - s.x - s.bw / 2, cy = line - s.y - s.bh / 2;
            int32_t ax = s.pa * cx + s.pb * cy, ay = s.pc * cx + s.pd * cy;
            for (int x = first; x < end; ++x, ax += s.pa, ay += s.pc) {
                int tx = (ax >> 8) + s.w / 2, ty = (ay >> 8) + s.h / 2;
                if (tx < 0 || tx >= s.w || ty < 0 || ty >= s.h) continue;
                if (!s.obj_window && (out.color[x] & kOpaque) && s.priority >= out.priority[x]) continue;
                choose(out, x, sprite_texel(core, s, tx, ty, one_dim), s);
            }
        } else {
            int dy = line - s.y;
            int ty = s.vflip ? s.h - 1 - dy : dy;
            for (int x = first; x < end; ++x) {
                if (!s.obj_window && (out.color[x] & kOpaque) && s.priority >= out.priority[x]) continue;
                int dx = x - s.x;
                choose(out, x, sprite_texel(core, s, s.hflip ? s.w - 1 - dx : dx, ty, one_dim), s);
            }
        }
    }
    return any;
}

}  // namespace render

}  // namespace pn
