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

using Sprite = DecodedSprite;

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

// The sprite's texel (tx, ty): kOpaque | its palette index (sprite half,
// 0x100 on), or 0 when transparent.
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
    return index ? int32_t(kOpaque | 0x100 | index) : 0;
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

// Texel rows: kOpaque | palette index, 0 (transparent) or kOff where the
// sprite does not reach.
constexpr uint16_t kOff = 0xFFFF;

// The choice among the line's sprites at one x, in OAM order: the first
// opaque pixel is chosen; a later sprite of smaller priority number takes
// over the priority and flag, and the colour where it is opaque. An
// OBJ-window sprite only marks where it is opaque.
// Branch-free over a whole row: the compiler turns it into vector code.
// MayBeOff: the row can hold kOff (mosaic sprites); others have none.
template <bool MayBeOff>
[[gnu::always_inline]] inline void merge_row(SpriteLine& out, const Sprite& s, int first, int end, const uint16_t* texels) {
    if (s.obj_window) {
        for (int x = first; x < end; ++x)
            out.obj_window[x] = uint8_t(out.obj_window[x] | uint8_t(texels[x] != 0 && (!MayBeOff || texels[x] != kOff)));
        return;
    }
    const int32_t prio = int32_t(s.priority), tag = int32_t(uint32_t(s.priority) << 16 | uint32_t(s.semi) << 18);
    uint32_t* p = out.pixel;
    for (int x = first; x < end; ++x) {
        int32_t cur = int32_t(p[x]);
        int32_t v = texels[x];
        int32_t inside = MayBeOff ? -int32_t(v != kOff) : -1;
        int32_t chosen = -((cur >> 15) & 1);
        int32_t opaque = -int32_t(v != 0) & inside;
        int32_t smaller = -int32_t(prio < ((cur >> 16) & 3));
        int32_t take = ((chosen & smaller) | (~chosen & opaque)) & inside;
        int32_t color = (v & opaque) | (cur & 0xFFFF & ~opaque);
        p[x] = uint32_t(((color | tag) & take) | (cur & ~take));
    }
}

// A sprite without transform or mosaic: whole tile rows, written at their
// screen position even where they stick out of [first, end) (texels_out
// has eight spare entries on each side).
[[gnu::always_inline]] inline void draw_regular_sprite(const MachineCore& core, const Sprite& s, int line, int first,
                                                       int end, bool one_dim, uint16_t* texels_out) {
    int dy = line - s.y;
    uint32_t ty = uint32_t(s.vflip ? s.h - 1 - dy : dy);
    uint32_t u = s.color256 ? 2 : 1;
    uint32_t columns = uint32_t(s.w / 8);
    uint32_t tile_row = one_dim ? (ty / 8) * columns * u : (ty / 8) * 32;
    const uint8_t* vram = core.vram;
    const uint16_t base = uint16_t(kOpaque | 0x100 | s.bank);
    const bool hflip = s.hflip;
    int c_end = (end - s.x + 7) / 8;
    for (int c = (first - s.x) / 8; c < c_end; ++c) {
        uint32_t tx_column = hflip ? columns - 1 - uint32_t(c) : uint32_t(c);
        uint32_t tile = one_dim ? s.tile + tile_row + tx_column * u
                                : (s.tile & ~31u) + ((s.tile + tx_column * u) & 31u) + tile_row;
        uint16_t* dst = texels_out + s.x + 8 * c;
        if (s.color256) {
            uint64_t texels;  // 8-aligned rows never straddle the end of VRAM
            std::memcpy(&texels, vram + fold_vram(0x10000 + tile * 32 + (ty & 7) * 8), 8);
            tile_row256(kOpaque | 0x100, texels, hflip, dst);
        } else {
            uint32_t texels;
            std::memcpy(&texels, vram + fold_vram(0x10000 + tile * 32 + (ty & 7) * 4), 4);
            tile_row16(base, texels, hflip, dst);
        }
    }
}

inline int64_t floor_div(int64_t a, int64_t b) {  // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Narrows [from, to) to the steps i with lo <= a + i * step < hi.
inline void clip_steps(int64_t a, int64_t step, int64_t lo, int64_t hi, int& from, int& to) {
    int64_t f, t;
    if (step == 0) {
        f = 0;
        t = (a >= lo && a < hi) ? to : 0;
    } else if (step > 0) {
        f = floor_div(lo - a + step - 1, step);
        t = floor_div(hi - a + step - 1, step);
    } else {
        f = floor_div(a - hi, -step) + 1;
        t = floor_div(a - lo, -step) + 1;
    }
    if (f > from) from = int(std::min<int64_t>(f, to));
    if (t < to) to = int(std::max<int64_t>(t, from));
}

// An affine sprite without mosaic: the texel position moves by (PA, PC)
// per screen pixel. Only the run whose texels lie inside the sprite is
// drawn; [first, end) is narrowed to it.
template <bool Color256, bool OneDim>
[[gnu::always_inline]] inline void draw_affine_sprite(const MachineCore& core, const Sprite& s, int line, int& first,
                                                      int& end, uint16_t* texels) {
    const uint32_t u = Color256 ? 2 : 1;
    const uint32_t row_tiles = uint32_t(s.w / 8) * u;
    const uint32_t base = kOpaque | 0x100 | (Color256 ? 0 : s.bank);
    const int half_w = s.w / 2, half_h = s.h / 2;
    int cx = first - s.x - s.bw / 2, cy = line - s.y - s.bh / 2;
    int32_t ax = s.pa * cx + s.pb * cy, ay = s.pc * cx + s.pd * cy;
    // (a >> 8) + w / 2 lies in [0, w) exactly when a lies in [-128 w, 128 w).
    int from = 0, to = end - first;
    clip_steps(ax, s.pa, -128 * int64_t(s.w), 128 * int64_t(s.w), from, to);
    clip_steps(ay, s.pc, -128 * int64_t(s.h), 128 * int64_t(s.h), from, to);
    ax += s.pa * from;
    ay += s.pc * from;
    const uint32_t tile0 = s.tile;
    const uint8_t* vram = core.vram;
    const int32_t pa = s.pa, pc = s.pc;
    uint16_t* out = texels + first;
    for (int i = from; i < to; ++i, ax += pa, ay += pc) {
        uint32_t tx = uint32_t((ax >> 8) + half_w), ty = uint32_t((ay >> 8) + half_h);
        uint32_t tile = OneDim ? tile0 + (ty / 8) * row_tiles + (tx / 8) * u
                               : (tile0 & ~31u) + ((tile0 + (tx / 8) * u) & 31u) + (ty / 8) * 32;
        uint32_t index;
        if (Color256) {
            index = vram[fold_vram(0x10000 + tile * 32 + (ty & 7) * 8 + (tx & 7))];
        } else {
            uint32_t pair = vram[fold_vram(0x10000 + tile * 32 + (ty & 7) * 4 + (tx & 7) / 2)];
            index = (pair >> ((tx & 1) * 4)) & 15;
        }
        out[i] = uint16_t((base | index) & -uint32_t(index != 0));
    }
    end = first + to;
    first += from;
}

// The decoded sprites and per-line lists, rebuilt when OAM, the mode, the
// tile mapping or the sprite mosaic width changed since the last line.
const SpriteCache& sprite_lines(const MachineCore& core, uint16_t dispcnt) {
    SpriteCache& c = core.render_cache.sprites;
    uint16_t bits = dispcnt & 0x47;
    uint8_t mosaic_width = uint8_t(sprite_mosaic(core).width);
    if (c.valid && c.dispcnt_bits == bits && c.mosaic_width == mosaic_width &&
        std::memcmp(c.oam, core.oam, kOamSize) == 0)
        return c;
    c.valid = 1;
    c.dispcnt_bits = bits;
    c.mosaic_width = mosaic_width;
    std::memcpy(c.oam, core.oam, kOamSize);
    std::memset(c.line_count, 0, sizeof c.line_count);
    int mode = dispcnt & 7;
    for (int i = 0; i < 128; ++i) {
        Sprite& s = c.sprite[i];
        if (!decode_sprite(core, i, dispcnt, mode, mosaic_width, s) || s.x >= kScreenWidth || s.end <= 0) continue;
        int to = std::min(s.y + s.bh, kScreenHeight);
        for (int line = std::max(s.y, 0); line < to; ++line) c.line_sprites[line][c.line_count[line]++] = uint8_t(i);
    }
    return c;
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
    uint16_t color = v ? palette_color(core, 2 * (uint32_t(v) & 0x1FF)) : 0;
    return LayerPixel{color, kLayerSprite, s.priority, uint8_t(v != 0), s.semi};
}

namespace {

[[gnu::always_inline]] inline bool sprite_line(const MachineCore& core, int line, uint16_t dispcnt, SpriteLine& out) {
    const SpriteCache& cache = sprite_lines(core, dispcnt);
    if (line < 0 || line >= kScreenHeight || cache.line_count[line] == 0) return false;
    bool one_dim = (dispcnt & 0x40) != 0;
    SpriteMosaic m = sprite_mosaic(core);
    const uint8_t* list = cache.line_sprites[line];
    int lo = kScreenWidth, hi = 0;
    for (int k = 0; k < cache.line_count[line]; ++k) {
        const Sprite& s = cache.sprite[list[k]];
        lo = std::min(lo, std::max(s.x, 0));
        hi = std::max(hi, std::min(s.end, kScreenWidth));
    }
    out.first = lo;
    out.end = hi;
    std::memset(out.pixel + lo, 0, sizeof(uint32_t) * uint32_t(hi - lo));
    std::memset(out.obj_window + lo, 0, uint32_t(hi - lo));
    uint16_t texel_room[kScreenWidth + 16];
    uint16_t* texels = texel_room + 8;
    for (int k = 0; k < cache.line_count[line]; ++k) {
        const Sprite& s = cache.sprite[cache.line_sprites[line][k]];
        if (s.tiles_hidden) continue;
        int first = std::max(s.x, 0), end = std::min(s.end, kScreenWidth);
        if (s.mosaic) {
            // A mosaic block shows one texel: sample it once.
            int block = -1;
            uint16_t v = kOff;
            for (int x = first; x < end; ++x) {
                int snapped = x - x % m.width;
                if (snapped != block) {
                    int32_t t = sprite_sample(core, s, x, line, one_dim, m);
                    v = t == kOutside ? kOff : uint16_t(t);
                    block = snapped;
                }
                texels[x] = v;
            }
            merge_row<true>(out, s, first, end, texels);
            continue;
        }
        if (s.affine) {
            if (s.color256)
                one_dim ? draw_affine_sprite<true, true>(core, s, line, first, end, texels)
                        : draw_affine_sprite<true, false>(core, s, line, first, end, texels);
            else
                one_dim ? draw_affine_sprite<false, true>(core, s, line, first, end, texels)
                        : draw_affine_sprite<false, false>(core, s, line, first, end, texels);
        } else {
            draw_regular_sprite(core, s, line, first, end, one_dim, texels);
        }
        merge_row<false>(out, s, first, end, texels);
    }
    uint32_t semi = 0;
    for (int x = lo; x < hi; ++x) semi |= out.pixel[x];
    out.any_semi = uint8_t((semi >> 18) & 1);
    return true;
}

}  // namespace

namespace render {

bool draw_sprite_line(const MachineCore& core, int line, uint16_t dispcnt, SpriteLine& out) {
    return sprite_line(core, line, dispcnt, out);
}

PN_WIDE_VECTORS bool draw_sprite_line_wide(const MachineCore& core, int line, uint16_t dispcnt, SpriteLine& out) {
    return sprite_line(core, line, dispcnt, out);
}

}  // namespace render

}  // namespace pn
