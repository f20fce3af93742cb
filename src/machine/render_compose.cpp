// Line composition: windows, the two front-most layers, colour effects and
// the widening into the framebuffer.
#include <algorithm>
#include <cstring>

#include "machine/machine_core.h"
#include "machine/render_lines.h"
#include "machine/renderer.h"

namespace pn {

using namespace render;

namespace {

// Backgrounds each mode provides (bit n = background n).
constexpr uint8_t kModeLayers[8] = {0xF, 0x7, 0xC, 0x4, 0x4, 0x4, 0, 0};

// Whether a coordinate lies in [low, high), wrapping when low > high.
inline bool in_range(int v, int low, int high) { return low <= high ? (low <= v && v < high) : (v >= low || v < high); }

// Sets mask[x] for the x of [left, right), wrapping when left > right.
void fill_range(uint8_t* mask, int left, int right, uint8_t value) {
    auto fill = [&](int from, int to) {
        from = std::min(from, kScreenWidth);
        to = std::min(to, kScreenWidth);
        if (from < to) std::fill(mask + from, mask + to, value);
    };
    if (left <= right) {
        fill(left, right);
    } else {
        fill(left, kScreenWidth);
        fill(0, right);
    }
}

constexpr uint32_t kFields5 = 0x1Fu | 0x1Fu << 10 | 0x1Fu << 20;
constexpr uint32_t kFields6 = 0x3Fu | 0x3Fu << 10 | 0x3Fu << 20;
constexpr uint32_t kFieldLows = 1u | 1u << 10 | 1u << 20;

inline uint32_t spread(uint32_t c) { return (c & 0x1F) | (c & 0x3E0) << 5 | (c & 0x7C00) << 10; }
inline uint16_t gather(uint32_t e) { return uint16_t((e & 0x1F) | ((e >> 5) & 0x3E0) | ((e >> 10) & 0x7C00)); }

// A layer's pixel for the effects: colour in bits 0-14, first target bit
// 16, second target bit 17, semi-transparent sprite bit 18, backdrop bit 19,
// order key in bits 24-27 (lower is in front).
constexpr uint32_t kPackedBackdrop = 1u << 19;
constexpr uint32_t pack(uint16_t color, uint32_t key) { return color | key << 24; }

struct Blend {
    uint32_t eva, evb, evy;  // each limited to 16
};

// Palette RAM as colours and as framebuffer pixels, made again only after
// it changed.
const WidePalette& line_palette(const MachineCore& core) {
    WidePalette& w = core.render_cache.colors;
    if (!w.valid || std::memcmp(w.palette, core.palette, kPaletteSize) != 0) {
        std::memcpy(w.palette, core.palette, kPaletteSize);
        for (uint32_t i = 0; i < 512; ++i) {
            w.color[i] = palette_color(core, 2 * i);
            w.pixel[i] = widen_color(w.color[i]);
        }
        w.valid = 1;
    }
    return w;
}

// Palette colours for the palette indices in [first, end) of a line.
[[gnu::always_inline]] inline void resolve_colors(const WidePalette& palette, uint32_t* line, int first, int end) {
    for (int x = first; x < end; ++x) {
        uint32_t a = line[x];
        line[x] = (a & ~0x7FFFu) | palette.color[a & 0x1FF];
    }
}

// Both layers' palette indices to colours in one pass.
[[gnu::always_inline]] inline void resolve_color_pairs(const WidePalette& palette, uint32_t* front, uint32_t* second) {
    const uint16_t* color = palette.color;
    for (int x = 0; x < kScreenWidth; ++x) {
        uint32_t a = front[x], b = second[x];
        front[x] = (a & ~0x7FFFu) | color[a & 0x1FF];
        second[x] = (b & ~0x7FFFu) | color[b & 0x1FF];
    }
}

// The line's backgrounds, back to front, each opaque pixel in front of what
// is there, over the backdrop; all layers in one pass, branch-free as tiles
// are as unpredictable as sprites.
struct LayerStack {
    const uint16_t* src[4];  // front to back
    uint32_t tag[4];
    uint8_t bit[4];
};

template <int Count, bool Second>
[[gnu::always_inline]] inline void stack_layers(const LayerStack& l, const uint8_t* mask, uint32_t backdrop, uint32_t* front, uint32_t* second) {
    for (int x = 0; x < kScreenWidth; ++x) {
        uint32_t f = backdrop, b = backdrop;
        const uint32_t m = mask[x];
        for (int k = Count - 1; k >= 0; --k) {
            uint32_t c = l.src[k][x];
            uint32_t take = -(uint32_t(c >> 15) & uint32_t((m & l.bit[k]) != 0));
            if constexpr (Second) b = (f & take) | (b & ~take);
            f = (((c & 0x7FFF) | l.tag[k]) & take) | (f & ~take);
        }
        front[x] = f;
        if constexpr (Second) second[x] = b;
    }
}

template <bool Second>
[[gnu::always_inline]] inline void stack_layers(const LayerStack& l, int count, const uint8_t* mask, uint32_t backdrop, uint32_t* front,
                  uint32_t* second) {
    switch (count) {
    case 0: stack_layers<0, Second>(l, mask, backdrop, front, second); break;
    case 1: stack_layers<1, Second>(l, mask, backdrop, front, second); break;
    case 2: stack_layers<2, Second>(l, mask, backdrop, front, second); break;
    case 3: stack_layers<3, Second>(l, mask, backdrop, front, second); break;
    default: stack_layers<4, Second>(l, mask, backdrop, front, second); break;
    }
}

// The sprite pixel in front of or behind the two background pixels.
template <bool Second>
[[gnu::always_inline]] inline void place_sprites(uint32_t sprite_targets, uint32_t* front, uint32_t* second, const SpriteLine& sprites,
                   const uint8_t* mask) {
    const uint32_t* sprite = sprites.pixel;
    for (int x = sprites.first; x < sprites.end; ++x) {
        // Branch-free, as the sprite pixels are unpredictable.
        uint32_t c = sprite[x];
        uint32_t shown = -(((c >> 15) & (uint32_t(mask[x]) >> 4)) & 1);
        uint32_t key = 2u * ((c >> 16) & 3);
        uint32_t v = pack(uint16_t(c & 0x7FFF), key) | sprite_targets | (c & (1u << 18));
        uint32_t f = front[x];
        uint32_t before_front = shown & -uint32_t(key < f >> 24);
        if constexpr (Second) {
            uint32_t b = second[x];
            uint32_t before_second = shown & ~before_front & -uint32_t(key < b >> 24);
            second[x] = (f & before_front) | (v & before_second) | (b & ~(before_front | before_second));
        }
        front[x] = (v & before_front) | (f & ~before_front);
    }
}

// Colour effects and widening of one line. Channels are spread to bits 0,
// 10 and 20 so that one multiply scales all three; the rules the line can
// use are computed for every pixel and the pixel's rule selects.
template <int Effect, bool Alpha>
[[gnu::always_inline]] inline void apply_effects(const Blend& k, const uint32_t* front, const uint32_t* second, const uint8_t* mask, uint32_t* row) {
    for (int x = 0; x < kScreenWidth; ++x) {
        uint32_t a = front[x], b = second[x];
        uint32_t fx = (mask[x] >> 5) & 1;
        uint32_t first_target = (a >> 16) & 1;
        uint32_t ea = spread(a);
        uint32_t e = ea;
        uint32_t alpha = 0;
        if constexpr (Alpha) {
            uint32_t partner = (b >> 17) & ~(a >> 19) & 1;
            alpha = fx & partner & (((a >> 18) & 1) | (Effect == 1 ? first_target : 0));
            uint32_t blended = ((ea * k.eva + spread(b) * k.evb) >> 4) & kFields6;
            uint32_t over = (blended >> 5) & kFieldLows;
            blended = (blended | ((over << 5) - over)) & kFields5;
            e = alpha ? blended : e;
        }
        if constexpr (Effect >= 2) {
            uint32_t light = fx & (alpha ^ 1) & first_target;
            uint32_t changed = Effect == 2 ? ea + ((((kFields5 - ea) * k.evy) >> 4) & kFields5)
                                           : ea - (((ea * k.evy) >> 4) & kFields5);
            e = light ? changed : e;
        }
        row[x] = widen_color(gather(e));
    }
}

template <bool Wide>
[[gnu::always_inline]] inline void scanline(const MachineCore& core, uint32_t line, uint32_t* row) {
    if (line >= uint32_t(kScreenHeight)) return;
    uint16_t dispcnt = core.io16(kRegDispcnt);
    if (dispcnt & 0x80) {
        std::fill(row, row + kScreenWidth, 0xFFFFFFFFu);
        return;
    }
    int mode = dispcnt & 7;
    int y = int(line);

    uint16_t bg[4][kTextLineRoom];
    const uint16_t* bg_line[4];

    uint8_t layers = uint8_t((dispcnt >> 8) & kModeLayers[mode]);
    const bool indexed = mode < 3;  // tiled layers give palette indices, the bitmap colours
    // Backgrounds front to back: lower priority number, then lower layer number.
    int order[4];
    uint8_t order_priority[4];
    int count = 0;
    for (int n = 0; n < 4; ++n) {
        if (!(layers & (1 << n))) continue;
        bg_line[n] = bg[n];
        if (mode >= 3)
            draw_bitmap_line(core, y, mode, dispcnt, bg[n]);
        else if ((mode == 1 && n == 2) || (mode == 2 && n >= 2))
            draw_affine_line(core, n, y, bg[n]);
        else
            bg_line[n] = Wide ? draw_text_line_wide(core, n, y, bg[n]) : draw_text_line(core, n, y, bg[n]);
        uint8_t priority = uint8_t(core.io16(kRegBg0Cnt + 2 * uint32_t(n)) & 3);
        int k = count++;
        while (k > 0 && order_priority[k - 1] > priority) {
            order[k] = order[k - 1];
            order_priority[k] = order_priority[k - 1];
            --k;
        }
        order[k] = n;
        order_priority[k] = priority;
    }

    SpriteLine sprites;
    bool have_sprites = (dispcnt & 0x1000) && (Wide ? draw_sprite_line_wide(core, y, dispcnt, sprites)
                                                    : draw_sprite_line(core, y, dispcnt, sprites));

    uint8_t mask[kScreenWidth];
    if (dispcnt & 0xE000) {
        // Lowest-ranked region first, so window 0 ends on top.
        std::fill(mask, mask + kScreenWidth, uint8_t(core.io[kRegWinOut] & 0x3F));
        if ((dispcnt & 0x8000) && have_sprites) {
            uint8_t v = core.io[kRegWinOut + 1] & 0x3F;
            for (int x = sprites.first; x < sprites.end; ++x)
                if (sprites.obj_window[x]) mask[x] = v;
        }
        for (int w = 1; w >= 0; --w) {
            if (!(dispcnt & (0x2000 << w))) continue;
            uint16_t h = core.io16(kRegWin0H + 2 * uint32_t(w));
            uint16_t v = core.io16(kRegWin0V + 2 * uint32_t(w));
            if (!in_range(y, v >> 8, v & 0xFF)) continue;
            fill_range(mask, h >> 8, h & 0xFF, core.io[kRegWinIn + uint32_t(w)] & 0x3F);
        }
    } else {
        std::fill(mask, mask + kScreenWidth, uint8_t(0x3F));
    }

    // Front and second layer per pixel, packed with what the colour effects
    // need to know of them (see pack). Order keys: background 2p + 1, sprite
    // 2p (in front of a background of equal priority), backdrop 9.
    uint16_t bldcnt = core.io16(kRegBldCnt);
    auto targets = [bldcnt](uint32_t layer) {
        return ((bldcnt >> layer) & 1u) << 16 | ((bldcnt >> (8 + layer)) & 1u) << 17;
    };
    int effect = (bldcnt >> 6) & 3;
    bool alpha = effect == 1 || (have_sprites && sprites.any_semi);
    const Blend blend{uint32_t(std::min(core.io[kRegBldAlpha] & 31, 16)),
                      uint32_t(std::min(core.io[kRegBldAlpha + 1] & 31, 16)),
                      uint32_t(std::min(core.io[kRegBldY] & 31, 16))};
    uint32_t front[kScreenWidth], second[kScreenWidth];
    const uint32_t backdrop = pack(indexed ? 0 : palette_color(core, 0), 9) | targets(kLayerBackdrop) | kPackedBackdrop;
    LayerStack stack;
    for (int k = 0; k < count; ++k) {
        int n = order[k];
        stack.src[k] = bg_line[n];
        stack.tag[k] = pack(0, 2u * order_priority[k] + 1) | targets(uint32_t(n));
        stack.bit[k] = uint8_t(1 << n);
    }
    alpha ? stack_layers<true>(stack, count, mask, backdrop, front, second)
          : stack_layers<false>(stack, count, mask, backdrop, front, second);
    const uint32_t sprite_targets = targets(kLayerSprite);
    const WidePalette& palette = line_palette(core);
    if (have_sprites) {
        if (!indexed) resolve_colors(palette, sprites.pixel, sprites.first, sprites.end);
        alpha ? place_sprites<true>(sprite_targets, front, second, sprites, mask)
              : place_sprites<false>(sprite_targets, front, second, sprites, mask);
    }
    if (indexed && effect == 0 && !alpha) {
        for (int x = 0; x < kScreenWidth; ++x) row[x] = palette.pixel[front[x] & 0x1FF];
        return;
    }
    if (indexed) {
        // The second layer matters only to blending.
        alpha ? resolve_color_pairs(palette, front, second) : resolve_colors(palette, front, 0, kScreenWidth);
    }
    if (effect == 0 && !alpha) {
        for (int x = 0; x < kScreenWidth; ++x) row[x] = widen_color(uint16_t(front[x]));
        return;
    }
    switch (effect) {
    case 0: apply_effects<0, true>(blend, front, second, mask, row); break;
    case 1: apply_effects<1, true>(blend, front, second, mask, row); break;
    case 2:
        alpha ? apply_effects<2, true>(blend, front, second, mask, row)
              : apply_effects<2, false>(blend, front, second, mask, row);
        break;
    default:
        alpha ? apply_effects<3, true>(blend, front, second, mask, row)
              : apply_effects<3, false>(blend, front, second, mask, row);
        break;
    }
}

void scanline_base(const MachineCore& core, uint32_t line, uint32_t* row) { scanline<false>(core, line, row); }

PN_WIDE_VECTORS void scanline_wide(const MachineCore& core, uint32_t line, uint32_t* row) {
    scanline<true>(core, line, row);
}

bool cpu_has_wide_vectors() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
#else
    return false;
#endif
}

bool g_wide_vectors = cpu_has_wide_vectors();

}  // namespace

namespace render {

bool wide_vectors() { return g_wide_vectors; }
void allow_wide_vectors(bool allowed) { g_wide_vectors = allowed && cpu_has_wide_vectors(); }

}  // namespace render

void render_scanline(const MachineCore& core, uint32_t line, uint32_t* row) {
    g_wide_vectors ? scanline_wide(core, line, row) : scanline_base(core, line, row);
}

}  // namespace pn
