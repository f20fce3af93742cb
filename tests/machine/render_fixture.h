#pragma once
// Small video-memory fixtures for the renderer tests: registers through the
// bus, VRAM, palette and OAM through the raw byte path.
#include <array>
#include <cstdint>
#include <memory>

#include "machine/machine_core.h"
#include "machine/renderer.h"
#include "support/guest_builder.h"

namespace pn::test {

using Row = std::array<uint32_t, kScreenWidth>;

inline constexpr uint16_t kRed = 0x001F;
inline constexpr uint16_t kGreen = 0x03E0;
inline constexpr uint16_t kBlue = 0x7C00;
inline constexpr uint16_t kWhite = 0x7FFF;

struct Screen {
    std::unique_ptr<MachineCore> core = make_core();
    GuestWriter guest{*core};

    // Every sprite starts hidden: a zeroed entry is an 8x8 sprite at (0, 0)
    // whose transparent pixels still lend it priority 0.
    Screen() {
        for (int i = 0; i < 128; ++i) sprite(i, 0x0200, 0, 0);
    }

    void reg(uint32_t offset, uint16_t value) { core->write16(0x04000000 + offset, value); }
    void reg32(uint32_t offset, uint32_t value) { core->write32(0x04000000 + offset, value); }
    // Palette entry 0-511 (sprite colours from 256).
    void color(uint32_t index, uint16_t c) { guest.put16(0x05000000 + 2 * index, c); }
    void vram8(uint32_t offset, uint8_t v) { guest.put8(0x06000000 + offset, v); }
    void vram16(uint32_t offset, uint16_t v) { guest.put16(0x06000000 + offset, v); }

    // An 8x8 tile from 64 colour indices (row-major) at a VRAM byte offset.
    void tile16(uint32_t offset, const std::array<uint8_t, 64>& p) {
        for (int i = 0; i < 32; ++i) vram8(offset + uint32_t(i), uint8_t(p[size_t(2 * i)] | p[size_t(2 * i + 1)] << 4));
    }
    void tile256(uint32_t offset, const std::array<uint8_t, 64>& p) {
        for (int i = 0; i < 64; ++i) vram8(offset + uint32_t(i), p[size_t(i)]);
    }
    void solid16(uint32_t offset, uint8_t index) {
        std::array<uint8_t, 64> p;
        p.fill(index);
        tile16(offset, p);
    }
    void solid256(uint32_t offset, uint8_t index) {
        std::array<uint8_t, 64> p;
        p.fill(index);
        tile256(offset, p);
    }

    void sprite(int i, uint16_t a0, uint16_t a1, uint16_t a2) {
        uint32_t at = 0x07000000 + 8 * uint32_t(i);
        guest.put16(at, a0).put16(at + 2, a1).put16(at + 4, a2);
    }
    void sprite_matrix(int group, int16_t pa, int16_t pb, int16_t pc, int16_t pd) {
        uint32_t at = 0x07000000 + 32 * uint32_t(group) + 6;
        guest.put16(at, uint16_t(pa)).put16(at + 8, uint16_t(pb)).put16(at + 16, uint16_t(pc)).put16(at + 24, uint16_t(pd));
    }

    Row line(int y) const {
        Row row;
        row.fill(0x12345678);
        render_scanline(*core, uint32_t(y), row.data());
        return row;
    }
};

// Every tile-pixel index distinct: index = 1 + (py * 8 + px) % 15 for 16
// colours, 1 + py * 8 + px for 256.
inline std::array<uint8_t, 64> pattern16() {
    std::array<uint8_t, 64> p;
    for (int i = 0; i < 64; ++i) p[size_t(i)] = uint8_t(1 + i % 15);
    return p;
}
inline std::array<uint8_t, 64> pattern256() {
    std::array<uint8_t, 64> p;
    for (int i = 0; i < 64; ++i) p[size_t(i)] = uint8_t(1 + i);
    return p;
}
// A palette colour that differs for every index.
inline uint16_t index_color(uint32_t index) { return uint16_t((index * 0x1357u + 0x0421u) & 0x7FFF); }

}  // namespace pn::test
