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

struct Candidate {
    uint16_t color;
    uint8_t layer;
    uint8_t priority;
};

// Whether a coordinate lies in [low, high), wrapping when low > high.
inline bool in_range(int v, int low, int high) { return low <= high ? (low <= v && v < high) : (v >= low || v < high); }

void fill_range(uint8_t* mask, int left, int right, uint8_t value) {
    for (int x = 0; x < kScreenWidth; ++x)
        if (in_range(x, left, right)) mask[x] = value;
}

inline uint16_t channels(int r, int g, int b) { return uint16_t(r | g << 5 | b << 10); }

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

    uint16_t bldcnt = core.io16(kRegBldCnt);
    int effect = (bldcnt >> 6) & 3;
    int eva = std::min(core.io[kRegBldAlpha] & 31, 16);
    int evb = std::min(core.io[kRegBldAlpha + 1] & 31, 16);
    int evy = std::min(core.io[kRegBldY] & 31, 16);
    const Candidate backdrop{palette_color(core, 0), kLayerBackdrop, 4};

    for (int x = 0; x < kScreenWidth; ++x) {
        uint8_t m = mask[x];
        Candidate front = backdrop, second = backdrop;
        int found = 0;
        for (int k = 0; k < count && found < 2; ++k) {
            int n = order[k];
            uint16_t c = bg[n][x];
            if (!(m & (1 << n)) || !(c & kOpaque)) continue;
            (found++ ? second : front) = Candidate{uint16_t(c & 0x7FFF), uint8_t(n), order_priority[k]};
        }
        bool semi = false;
        if (have_sprites && (m & 0x10) && (sprites.color[x] & kOpaque)) {
            // At equal priority a sprite is in front of any background.
            Candidate s{uint16_t(sprites.color[x] & 0x7FFF), kLayerSprite, sprites.priority[x]};
            if (s.priority <= front.priority) {
                second = front;
                front = s;
                semi = sprites.semi[x] != 0;
            } else if (s.priority <= second.priority) {
                second = s;
            }
        }

        uint16_t color = front.color;
        if (m & 0x20) {
            bool first_target = (bldcnt >> front.layer) & 1;
            bool partner = front.layer != kLayerBackdrop && ((bldcnt >> (8 + second.layer)) & 1);
            int r = color & 31, g = (color >> 5) & 31, b = (color >> 10) & 31;
            if ((semi || (first_target && effect == 1)) && partner) {
                uint16_t o = second.color;
                r = std::min(31, (r * eva + (o & 31) * evb) >> 4);
                g = std::min(31, (g * eva + ((o >> 5) & 31) * evb) >> 4);
                b = std::min(31, (b * eva + ((o >> 10) & 31) * evb) >> 4);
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
