#pragma once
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

// Draw visible line `line` (0-159) into `row` (240 pixels).
void render_scanline(const MachineCore& core, uint32_t line, uint32_t* row);

}  // namespace pn
