// Line composition: windows, the two front-most layers, colour effects and
// the widening into the framebuffer.
#include <algorithm>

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

void fill_range(uint8_t* mask, int left, int right, uint8_t value) {
    for (int x = 0; x < kScreenWidth; ++x)
        if (in_range(x, left, right)) mask[x] = value;
}

inline uint16_t channels(int r, int g, int b) { return uint16_t(r | g << 5 | b << 10); }

constexpr uint32_t pack(uint16_t color, uint32_t layer, uint32_t semi, uint32_t key) {
    return color | layer << 16 | semi << 19 | key << 24;
}

}  // namespace

void render_scanline(const MachineCore& core, uint32_t line, uint32_t* row) {
    if (line >= uint32_t(kScreenHeight)) return;
    uint16_t dispcnt = core.io16(kRegDispcnt);
    if (dispcnt & 0x80) {
        std::fill(row, row + kScreenWidth, 0xFFFFFFFFu);
        return;
    }
    int mode = dispcnt & 7;
    int y = int(line);

    uint16_t bg[4][kScreenWidth];
    uint8_t layers = uint8_t((dispcnt >> 8) & kModeLayers[mode]);
    // Backgrounds front to back: lower priority number, then lower layer number.
    int order[4];
    uint8_t order_priority[4];
    int count = 0;
    for (int n = 0; n < 4; ++n) {
        if (!(layers & (1 << n))) continue;
        if (mode >= 3)
            draw_bitmap_line(core, y, mode, dispcnt, bg[n]);
        else if ((mode == 1 && n == 2) || (mode == 2 && n >= 2))
            draw_affine_line(core, n, y, bg[n]);
        else
            draw_text_line(core, n, y, bg[n]);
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
    bool have_sprites = (dispcnt & 0x1000) && draw_sprite_line(core, y, dispcnt, sprites);

    uint8_t mask[kScreenWidth];
    if (dispcnt & 0xE000) {
        // Lowest-ranked region first, so window 0 ends on top.
        std::fill(mask, mask + kScreenWidth, uint8_t(core.io[kRegWinOut] & 0x3F));
        if ((dispcnt & 0x8000) && have_sprites) {
            uint8_t v = core.io[kRegWinOut + 1] & 0x3F;
            for (int x = 0; x < kScreenWidth; ++x)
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

    // Front and second layer per pixel, packed as colour | layer << 16 |
    // semi-transparent << 19 | order key << 24. Keys: background 2p + 1,
    // sprite 2p (in front of a background of equal priority), backdrop 9.
    uint32_t front[kScreenWidth], second[kScreenWidth];
    const uint32_t backdrop = pack(palette_color(core, 0), kLayerBackdrop, 0, 9);
    std::fill(front, front + kScreenWidth, backdrop);
    std::fill(second, second + kScreenWidth, backdrop);
    // Backgrounds back to front: each opaque one goes in front of the rest.
    for (int k = count - 1; k >= 0; --k) {
        int n = order[k];
        const uint16_t* src = bg[n];
        const uint32_t tag = pack(0, uint32_t(n), 0, 2u * order_priority[k] + 1);
        const uint8_t bit = uint8_t(1 << n);
        for (int x = 0; x < kScreenWidth; ++x) {
            uint32_t c = src[x];
            bool take = (c & kOpaque) && (mask[x] & bit);
            uint32_t f = front[x];
            second[x] = take ? f : second[x];
            front[x] = take ? ((c & 0x7FFF) | tag) : f;
        }
    }
    bool semi_on_line = false;
    if (have_sprites) {
        for (int x = 0; x < kScreenWidth; ++x) {
            uint32_t c = sprites.color[x];
            if (!(c & kOpaque) || !(mask[x] & 0x10)) continue;
            uint32_t key = 2u * sprites.priority[x];
            uint32_t v = pack(uint16_t(c & 0x7FFF), kLayerSprite, sprites.semi[x], key);
            if (key < front[x] >> 24) {
                second[x] = front[x];
                front[x] = v;
                semi_on_line |= sprites.semi[x] != 0;
            } else if (key < second[x] >> 24) {
                second[x] = v;
            }
        }
    }

    uint16_t bldcnt = core.io16(kRegBldCnt);
    int effect = (bldcnt >> 6) & 3;
    if (effect == 0 && !semi_on_line) {
        for (int x = 0; x < kScreenWidth; ++x) row[x] = widen_color(uint16_t(front[x]));
        return;
    }
    int eva = std::min(core.io[kRegBldAlpha] & 31, 16);
    int evb = std::min(core.io[kRegBldAlpha + 1] & 31, 16);
    int evy = std::min(core.io[kRegBldY] & 31, 16);
    for (int x = 0; x < kScreenWidth; ++x) {
        uint32_t a = front[x];
        uint16_t color = uint16_t(a & 0x7FFF);
        if (mask[x] & 0x20) {
            uint32_t layer = (a >> 16) & 7, second_layer = (second[x] >> 16) & 7;
            bool semi = (a >> 19) & 1;
            bool first_target = (bldcnt >> layer) & 1;
            bool partner = layer != kLayerBackdrop && ((bldcnt >> (8 + second_layer)) & 1);
            int r = color & 31, g = (color >> 5) & 31, b = (color >> 10) & 31;
            if ((semi || (first_target && effect == 1)) && partner) {
                uint32_t o = second[x];
                r = std::min(31, (r * eva + int(o & 31) * evb) >> 4);
                g = std::min(31, (g * eva + int((o >> 5) & 31) * evb) >> 4);
                b = std::min(31, (b * eva + int((o >> 10) & 31) * evb) >> 4);
                color = channels(r, g, b);
            } else if (first_target && effect == 2) {
                color = channels(r + ((31 - r) * evy >> 4), g + ((31 - g) * evy >> 4), b + ((31 - b) * evy >> 4));
            } else if (first_target && effect == 3) {
                color = channels(r - (r * evy >> 4), g - (g * evy >> 4), b - (b * evy >> 4));
            }
        }
        row[x] = widen_color(color);
    }
}

}  // namespace pn
