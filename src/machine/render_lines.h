#pragma once
// Shared parts of the scanline renderer: VRAM folding, palette lookups and
// the per-line buffers the layer drawers fill for the compositor.
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine/machine_core.h"
#include "machine/renderer.h"

namespace pn::render {

// Line-buffer pixels carry this bit when the layer has a colour there (a
// palette colour's own bit 15 is never used).
inline constexpr uint16_t kOpaque = 0x8000;

// I/O offsets the renderer reads.
inline constexpr uint32_t kRegBg0Cnt = 0x08;
inline constexpr uint32_t kRegBg0Hofs = 0x10;
inline constexpr uint32_t kRegBg2Pa = 0x20;
inline constexpr uint32_t kRegBg2X = 0x28;
inline constexpr uint32_t kRegWin0H = 0x40;
inline constexpr uint32_t kRegWin1H = 0x42;
inline constexpr uint32_t kRegWin0V = 0x44;
inline constexpr uint32_t kRegWin1V = 0x46;
inline constexpr uint32_t kRegWinIn = 0x48;
inline constexpr uint32_t kRegWinOut = 0x4A;
inline constexpr uint32_t kRegMosaic = 0x4C;
inline constexpr uint32_t kRegBldCnt = 0x50;
inline constexpr uint32_t kRegBldAlpha = 0x52;
inline constexpr uint32_t kRegBldY = 0x54;

// A VRAM offset masked to the region and folded onto the 96 KiB that exist.
inline uint32_t fold_vram(uint32_t offset) {
    offset &= 0x1FFFF;
    return offset >= 0x18000 ? offset - 0x8000 : offset;
}

// The raw palette halfword (bit 15 included).
inline uint16_t palette_word(const MachineCore& core, uint32_t byte_offset) {
    uint16_t v;
    std::memcpy(&v, core.palette + byte_offset, 2);
    return v;
}

inline uint16_t palette_color(const MachineCore& core, uint32_t byte_offset) {
    return uint16_t(palette_word(core, byte_offset) & 0x7FFF);
}

inline uint32_t io32(const MachineCore& core, uint32_t offset) {
    return uint32_t(core.io16(offset)) | uint32_t(core.io16(offset + 2)) << 16;
}

// A 28-bit signed affine reference point (bit 27 is the sign).
inline int32_t reference_point(uint32_t raw) { return int32_t(raw << 4) >> 4; }

// A whole tile row in screen order into dst[0..7] as palette indices:
// kOpaque | base | index, 0 for index 0. The flip is chosen without a
// branch (map entries flip at random).
inline void tile_row16(uint16_t base, uint32_t texels, bool flip, uint16_t* dst) {
    uint32_t reversed = __builtin_bswap32(texels);
    reversed = (reversed & 0x0F0F0F0Fu) << 4 | ((reversed >> 4) & 0x0F0F0F0Fu);
    texels = flip ? reversed : texels;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_cvtsi32_si128(int(texels));
    __m128i lo = _mm_and_si128(v, _mm_set1_epi8(15));
    __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(15));
    __m128i px = _mm_unpacklo_epi8(_mm_unpacklo_epi8(lo, hi), zero);
    __m128i clear = _mm_cmpeq_epi16(px, zero);
    px = _mm_andnot_si128(clear, _mm_or_si128(px, _mm_set1_epi16(int16_t(base))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), px);
#else
    for (int i = 0; i < 8; ++i) {
        uint16_t v = uint16_t((texels >> (4 * i)) & 15);
        dst[i] = v ? uint16_t(v | base) : uint16_t(0);
    }
#endif
}

inline void tile_row256(uint16_t base, uint64_t texels, bool flip, uint16_t* dst) {
    texels = flip ? __builtin_bswap64(texels) : texels;
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128i zero = _mm_setzero_si128();
    __m128i px = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(texels)), zero);
    __m128i clear = _mm_cmpeq_epi16(px, zero);
    px = _mm_andnot_si128(clear, _mm_or_si128(px, _mm_set1_epi16(int16_t(base))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), px);
#else
    for (int i = 0; i < 8; ++i) {
        uint16_t v = uint16_t((texels >> (8 * i)) & 0xFF);
        dst[i] = v ? uint16_t(v | base) : uint16_t(0);
    }
#endif
}

// Per pixel: kOpaque | palette index (0x100-0x1FF) where a sprite pixel is
// chosen (else 0), its priority in bits 16-17 and the semi-transparent flag
// in bit 18. Only [first, end) is filled; the rest of the line has no sprite pixel.
struct SpriteLine {
    uint32_t pixel[kScreenWidth];
    uint8_t obj_window[kScreenWidth];
    int first, end;
    uint8_t any_semi;  // some chosen pixel is semi-transparent
};

// Background `layer` of line y into out[0..239]: kOpaque | palette index for
// the tiled layers, kOpaque | colour for the bitmap, or 0.
// The hot line drawers come in two compiled forms: the _wide one uses AVX2
// and runs only where the CPU has it (see wide_vectors).
#if defined(__x86_64__) || defined(__i386__)
#define PN_WIDE_VECTORS __attribute__((target("avx2,bmi2")))
#else
#define PN_WIDE_VECTORS
#endif

// Whether the renderer runs its AVX2 form; tests switch it off to check
// that both forms draw the same. Off where the CPU lacks AVX2 or BMI2.
bool wide_vectors();
void allow_wide_vectors(bool allowed);

// Text layers fill whole tile rows from buf (room for kTextLineRoom) and
// return where the line starts in it.
inline constexpr int kTextLineRoom = kScreenWidth + 16;
const uint16_t* draw_text_line(const MachineCore& core, int layer, int y, uint16_t* buf);
PN_WIDE_VECTORS const uint16_t* draw_text_line_wide(const MachineCore& core, int layer, int y, uint16_t* buf);
void draw_affine_line(const MachineCore& core, int layer, int y, uint16_t* out);
void draw_bitmap_line(const MachineCore& core, int y, int mode, uint16_t dispcnt, uint16_t* out);

// Resolves the sprite pixel of every x of the line; false when no sprite
// touches it (the buffers are then left untouched).
bool draw_sprite_line(const MachineCore& core, int line, uint16_t dispcnt, SpriteLine& out);
PN_WIDE_VECTORS bool draw_sprite_line_wide(const MachineCore& core, int line, uint16_t dispcnt, SpriteLine& out);

}  // namespace pn::render
