#include "services/window_effects.h"

#include <algorithm>
#include <cstdlib>

#include "engine/background_scripts.h"
#include "engine/game_variables.h"
#include "engine/scene_loading.h"
#include "engine/screen_effects.h"
#include "machine/machine_core.h"
#include "services/display_shadows.h"
#include "services/heap.h"
#include "services/keypad.h"

namespace pn {

namespace {

constexpr uint32_t kRegDispcntAddress = 0x04000000;
constexpr uint32_t kRegDispstatAddress = 0x04000004;
constexpr uint32_t kRegVcountAddress = 0x04000006;
constexpr uint32_t kRegBg2Hofs = 0x04000018;
constexpr uint32_t kRegBg3Hofs = 0x0400001C;
constexpr uint32_t kRegWin0H = 0x04000040;
constexpr uint32_t kRegWin1H = 0x04000042;
constexpr uint32_t kRegWin0V = 0x04000044;
constexpr uint32_t kRegWin1V = 0x04000046;
constexpr uint32_t kRegWinIn = 0x04000048;
constexpr uint32_t kRegWinOut = 0x0400004A;
constexpr uint32_t kRegBldcnt = 0x04000050;
constexpr uint32_t kRegBldalpha = 0x04000052;
constexpr uint32_t kRegDma0Source = 0x040000B0;
constexpr uint32_t kRegDma0Destination = 0x040000B4;
constexpr uint32_t kRegDma0Control = 0x040000B8;
constexpr uint32_t kRegIeAddress = 0x04000200;
constexpr uint32_t kRegImeAddress = 0x04000208;
constexpr uint32_t kBg1XBase = 0x03002CFA;
constexpr uint32_t kBg1YBase = 0x03002CFC;
constexpr uint32_t kSplitBlendToggle = 0x03002C08;

// WindowEffect fields.
constexpr uint32_t kWindow = 0;
// The layers shown while the effect runs; kRestoreLayers holds those put back at its end. Both are
// cut to five bits and moved to bits 8-12 of DISPCNT.
constexpr uint32_t kLayers = 1;
constexpr uint32_t kRestoreLayers = 2;
constexpr uint32_t kStep = 3;         // wipes and sweep; the iris' centre x
constexpr uint32_t kBand = 4;         // wipes; the sweep's axis; the iris' centre y
constexpr uint32_t kIrisRadius = 5;   // u16
constexpr uint32_t kIrisTarget = 7;
constexpr uint32_t kIrisStep = 9;     // s8
// Added to kIrisSpeed on each table build; only the high byte of that speed moves the radius.
constexpr uint32_t kIrisAccel = 10;   // u16 8.8
constexpr uint32_t kIrisLine = 12;
constexpr uint32_t kIrisSpeed = 13;   // u16 8.8
// One above the 16 that hblank_iris_line adds, because its index starts at 1: with radius 3, the
// centre line reads byte 19, which is entry 2.
constexpr uint32_t kIrisTable = 17;
constexpr uint32_t kIrisTableEntries = 241;  // what the 258-byte record holds
// The circle table has one entry beyond its 240 so that a radius of 240 fits.
constexpr uint32_t kCircleTableBytes = 241;

bool visible_line(uint32_t v) { return v < 160 || v == 227; }
uint32_t next_line(uint32_t v) { return v == 227 ? 0 : v + 1; }
uint32_t vcount(MachineCore& core) { return core.read8(kRegVcountAddress); }
int32_t sine(MachineCore& core, uint32_t i) { return int16_t(core.read16(kSineTable + 2 * i)); }
uint32_t window_enable_bit(uint32_t window) { return window ? 0x4000 : 0x2000; }
uint32_t window_h(uint32_t window) { return window ? kRegWin1H : kRegWin0H; }
uint32_t window_v(uint32_t window) { return window ? kRegWin1V : kRegWin0V; }
int32_t clamp240(int32_t v) { return std::clamp(v, 0, 240); }

void mark_dispcnt_dirty(MachineCore& core) { core.write32(kShadowDirty, core.read32(kShadowDirty) | 1); }

void set_done(MachineCore& core, uint8_t done) { core.write8(kWindowEffectDone, done); }

// Edge word of a window spanning left..right on one line.
uint16_t span(int32_t left, int32_t right) { return uint16_t(left * 256 + right); }

// Walks one eighth of the circle, from x = 0 until x passes y, and leaves the mirroring to the
// callback. The sign of d decides whether y drops along with the step in x. For r = 3 it yields
// (0,3), (1,3) and (2,2).
template <typename Store>
void midpoint_circle(int32_t r, Store store) {
    int32_t x = 0, y = r, d = 3 - 2 * r;
    while (x <= y) {
        store(x, y);
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            if (y == 1) break;
            d += 4 * (x - y) + 10;
            y -= 1;
        }
        x += 1;
    }
}

// The edge of a circle on one line: w is the half-width there.
uint16_t circle_edge(int32_t cx, int32_t w) {
    // Both edges are clipped to the screen, as each has just one byte in the edge word. With cx =
    // 20 and w = 30 the span is 0 to 50.
    const int32_t left = w > cx ? 0 : cx - w;
    const int32_t right = cx + w > 239 ? 240 : cx + w;
    return span(left, right);
}

void end_iris(MachineCore& core, uint32_t record) {
    // Has to come before the free, since it reads the layers and the window number from the
    // record.
    restore_effect_layers(core, record);
    set_hblank_mode(core, 0);
    stop_hblank_dma(core);
    free_window_effect(core);
    set_done(core, 1);
}

// Cuts the screen into bands of n lines whose two halves move in opposite directions, with p as
// the progress in pixels. At p = 60, variants 12 and 13 keep 0-180 in the upper half of a band and
// 60-240 in the lower, so the window shrinks. Variant 17 shows 180-240 and 0-60 instead, so it
// grows.
bool hblank_wipe_line(MachineCore& core, uint32_t variant) {
    const uint32_t rec = core.read32(kWindowEffectRecord);
    if (rec == 0) return false;
    const uint32_t v = vcount(core);
    const int32_t n = core.read8(rec + kBand);
    int32_t p = core.read8(rec + 6);
    auto line0 = [&] { return variant == 17 ? span(240 - p, 240) : uint16_t(240 - p); };
    if (visible_line(v)) {
        const int32_t i = core.read8(rec + 5);
        if (i == 0) core.write16(kEdgeWord, line0());
        // The edge word waits for DMA 0 while the scroll goes straight to its register. Writing
        // the scroll one count later makes both change on the same line.
        if (variant == 13 && i == 1) core.write16(kRegBg3Hofs, uint16_t(p - 240));
        if (i == n / 2) core.write16(kEdgeWord, variant == 17 ? uint16_t(p) : span(p, 240));
        if (variant == 13 && i == n / 2 + 1) core.write16(kRegBg3Hofs, uint16_t(240 - p));
        const uint8_t next = uint8_t(i + 1);
        core.write8(rec + 5, next == n ? 0 : next);
    } else if (v == 160) {
        // The full sum is kept to decide the end, because the stored byte wraps: 230 plus 30
        // stores 4 but is still compared as 260.
        const int32_t sum = p + core.read8(rec + kStep);
        p = uint8_t(sum);
        core.write8(rec + 6, uint8_t(p));
        core.write8(rec + 5, 0);
        core.write16(kEdgeWord, line0());
        // HBlank DMA does not run during VBlank, so the window register is set directly for the
        // top of the next frame.
        core.write16(window_h(core.read8(rec + kWindow)), line0());
        if (variant == 13) core.write16(kRegBg3Hofs, uint16_t(p - 240));
        if (variant == 12 ? sum >= 240 : sum > 240) finish_window_effect(core, rec);
    }
    return !core.bad_access;
}

// Each band trails the one above it by `stagger` pixels: with q = 100 and a stagger of 8 the edges
// are 100, 92, 84 and so on, clamped to the screen. Variant 18 shows what lies left of the edge,
// 14 and 15 what lies right of it, and 15 shifts BG3 as well.
bool hblank_staggered_wipe_line(MachineCore& core, uint32_t variant) {
    const uint32_t rec = core.read32(kWindowEffectRecord);
    if (rec == 0) return false;
    const uint32_t v = vcount(core);
    const uint32_t n = core.read8(rec + kBand), stagger = core.read8(rec + 5);
    const uint16_t q = core.read16(rec + 7);
    auto edge_for = [&](int32_t e) { return variant == 18 ? uint16_t(e) : span(e, 240); };
    if (visible_line(v)) {
        if (n != 0 && next_line(v) % n == n - 1) {
            const uint8_t offset = uint8_t(core.read8(rec + 6) + stagger);
            core.write8(rec + 6, offset);
            const int32_t e = clamp240(int32_t(q) - offset);
            core.write16(kEdgeWord, edge_for(e));
            if (variant == 15) core.write16(kRegBg3Hofs, uint16_t(240 - e));
        }
    } else if (v == 160) {
        const uint16_t progress = uint16_t(q + core.read8(rec + kStep));
        core.write16(rec + 7, progress);
        // The top band has no delay, so its edge below is the progress itself.
        core.write8(rec + 6, 0);
        const uint16_t edge = edge_for(clamp240(progress));
        core.write16(kEdgeWord, edge);
        core.write16(window_h(core.read8(rec + kWindow)), edge);
        // A band height of 0 counts as no bands rather than a division by zero.
        const uint32_t bands = n ? 160 / n : 0;
        // The last band needs the full width plus its delay. Ten bands with a stagger of 8 end the
        // wipe once the progress exceeds 320.
        if (bands * stagger + 240 < progress) finish_window_effect(core, rec);
    }
    return !core.bad_access;
}

bool hblank_iris_line(MachineCore& core) {
    const uint32_t rec = core.read32(kWindowEffectRecord);
    if (rec == 0) return false;
    const uint32_t v = vcount(core);
    const int32_t r = core.read16(rec + kIrisRadius);
    if (v < 160) {
        if (v == 158) core.write8(rec + kIrisLine, 0);
        const int32_t f = core.read8(rec + kIrisLine);
        const int32_t cx = core.read8(rec + 3), cy = core.read8(rec + 4);
        uint16_t edge = 0;
        // The strict bounds keep the table index between 1 and r. Rows outside the circle get the
        // edge word 0, a window with no width.
        if (cy - r < f && f < cy + r) {
            const int32_t w = core.read8(rec + 16 + uint32_t(r - std::abs(f - cy)));
            edge = circle_edge(cx, w);
        }
        core.write16(kEdgeWord, edge);
        core.write8(rec + kIrisLine, uint8_t(f + 1));
    } else if (v == 160) {
        const int32_t target = core.read8(rec + kIrisTarget);
        // A target of 0 holds the iris as it is: no new table is built and the record stays.
        if (target == 0) return !core.bad_access;
        const int8_t step = int8_t(core.read8(rec + kIrisStep));
        if (step > 0) {
            if (r < target) return build_iris_widths(core);
            // An opening iris leaves the window at full width when it reaches its target, so no
            // circle edge remains.
            core.write16(window_h(core.read8(rec + kWindow)), 240);
            end_iris(core, rec);
        } else if (step < 0) {
            if (target < r) return build_iris_widths(core);
            end_iris(core, rec);
        } else {
            // A step of 0 still rebuilds, because the accumulated speed can move the radius by
            // itself.
            return build_iris_widths(core);
        }
    }
    return !core.bad_access;
}

// Ripples BG2 sideways through the sine table and changes the blend down the screen. Here
// kLineBand holds the phase of the wave and kLineSpeed a signed vertical offset for the blend.
bool hblank_wave_line(MachineCore& core) {
    const uint32_t v = vcount(core);
    uint8_t phase = core.read8(kLineBand);
    core.write16(kRegBg2Hofs, uint16_t(sine(core, (v + phase) & 0xFF) >> 4));
    const int32_t c = int16_t(core.read16(kLineSpeed)) + int32_t(v);
    // BLDALPHA keeps the first target's weight in the low byte and the second's in the high byte,
    // and each pair adds up to 16. At c = 60 the entry 0x0907 applies, with weights 7 and 9; above
    // 112 they are 0 and 16.
    static constexpr struct {
        int32_t up_to;
        uint16_t alpha;
    } kBands[] = {{55, 0x0808}, {64, 0x0907}, {72, 0x0A06}, {80, 0x0B05},
                  {88, 0x0C04}, {96, 0x0D03}, {104, 0x0E02}, {112, 0x0F01}};
    uint16_t alpha = 0x1000;
    for (auto band : kBands) {
        if (c <= band.up_to) {
            alpha = band.alpha;
            break;
        }
    }
    core.write16(kRegBldalpha, alpha);
    // Once a frame, on the last line, so that the whole picture uses one offset. The phase moves
    // every second frame and wraps as a byte, in step with the 0xFF mask above.
    if (v == 227) {
        const uint8_t frames = uint8_t(core.read8(kLineCounter) + 1);
        core.write8(kLineCounter, frames);
        if (frames % 2 == 0) core.write8(kLineBand, ++phase);
        core.write16(kLineSpeed, uint16_t((sine(core, phase) >> 3) - int16_t(core.read16(kBg1YBase))));
    }
    return !core.bad_access;
}

// Opposing wipe as in hblank_wipe_line, but on the kLine variables: kLineCentreX is the progress
// and kLineCentreY the pixels per frame. Variants 0 and 1 alternate single lines, 2 and 3 use
// bands of n lines, and 1 and 3 also shift BG3.
bool hblank_interlace_wipe_line(MachineCore& core, uint32_t variant) {
    const uint32_t v = vcount(core);
    const int32_t p = core.read8(kLineCentreX);
    if (visible_line(v)) {
        const int32_t i = core.read8(kLineCounter), n = core.read8(kLineBand);
        if (i == 0) {
            core.write16(kLineEdgeWord, uint16_t(240 - p));
            // Belongs to the edge stored on the line before, p to 240, which DMA delivers one line
            // late. That is why scroll and edge look swapped in this variant.
            if (variant == 1) core.write16(kRegBg3Hofs, uint16_t(240 - p));
        }
        if (variant >= 2) {
            if (variant == 3 && i == 1) core.write16(kRegBg3Hofs, uint16_t(p - 240));
            if (i == n / 2) core.write16(kLineEdgeWord, span(p, 240));
            if (variant == 3 && i == n / 2 + 1) core.write16(kRegBg3Hofs, uint16_t(240 - p));
            const uint8_t next = uint8_t(i + 1);
            core.write8(kLineCounter, next == n ? 0 : next);
        } else {
            if (i == 1) {
                core.write16(kLineEdgeWord, span(p, 240));
                if (variant == 1) core.write16(kRegBg3Hofs, uint16_t(p - 240));
            }
            core.write8(kLineCounter, i == 0 ? 1 : 0);
        }
    } else if (v == 160) {
        const int32_t sum = p + core.read8(kLineCentreY);
        core.write8(kLineCounter, 0);
        // Parks the wipe at full progress with no speed, so the final picture holds. There is no
        // record to free, and the HBlank mode stays on until another routine changes it.
        if (sum > 240) {
            core.write8(kLineCentreX, 240);
            core.write8(kLineCentreY, 0);
        } else {
            core.write8(kLineCentreX, uint8_t(sum));
        }
    }
    return !core.bad_access;
}

// The kLine form of the staggered wipe: the window keeps what lies right of e, and lower bands lag
// behind the upper ones.
bool hblank_band_wipe_line(MachineCore& core, bool shift_bg3) {
    const uint32_t v = vcount(core);
    const uint32_t n = core.read8(kLineBand);
    const uint32_t l = next_line(v);
    // A band height of 0 makes each line a band of its own and avoids dividing by zero.
    if (l <= 160 && (n == 0 || l % n == 0)) {
        const uint8_t offset = core.read8(kLineCounter);
        const int32_t e = clamp240(int32_t(core.read16(kLineProgress)) - offset);
        if (shift_bg3) core.write16(kRegBg3Hofs, uint16_t(240 - e));
        core.write16(kLineEdgeWord, span(e, 240));
        // Raised after use, so the first band has no delay.
        core.write8(kLineCounter, uint8_t(offset + core.read8(kLineStagger)));
    }
    if (v == 160) {
        const uint16_t progress = uint16_t(core.read16(kLineProgress) + core.read8(kLineCentreY));
        core.write16(kLineProgress, progress);
        core.write8(kLineCounter, 0);
        const uint32_t bands = n ? 160 / n : 0;
        // Zero speed freezes the wipe once the most delayed band has passed the full width.
        if (bands * core.read8(kLineStagger) + 240 < progress) core.write8(kLineCentreY, 0);
    }
    return !core.bad_access;
}

bool hblank_circle_line(MachineCore& core) {
    const uint32_t v = vcount(core);
    const int32_t r = core.read8(kLineRadius);
    if (visible_line(v)) {
        const int32_t cx = core.read8(kLineCentreX), cy = core.read8(kLineCentreY);
        const int32_t i = core.read8(kLineCounter);
        uint16_t edge = 0;
        if (cy - r < i && i < cy + r) {
            // Entry 0 is never read here, because the bounds above make the smallest index 1.
            const int32_t w = core.read8(core.read32(kCircleTable) + uint32_t(r - std::abs(i - cy)));
            edge = circle_edge(cx, w);
        }
        core.write16(kLineEdgeWord, edge);
        core.write8(kLineCounter, uint8_t(i + 1));
    } else if (v == 160) {
        core.write8(kLineCounter, 0);
        // Radii 1 to 199 move on to the next table each frame. Reaching 0, or 200 and more, raises
        // the finished flag instead.
        if (r >= 1 && r <= 199) return build_circle_widths(core, 0);
        core.write8(kCircleFinished, 255);
    }
    return !core.bad_access;
}

}  // namespace

void stop_hblank_dma(MachineCore& core) {
    // The enable bit is bit 31 of this word, so this write already stops the channel, before its
    // addresses are cleared.
    core.write32(kRegDma0Control, 0x8000);
    core.write32(kRegDma0Source, 0);
    core.write32(kRegDma0Destination, 0);
    core.write32(kRegDma0Control, 0);
}

void free_window_effect(MachineCore& core) {
    const uint32_t record = core.read32(kWindowEffectRecord);
    if (record != 0) heap_free(core, record);
    // Zero stands for no effect. The line routines test for it, and a second call here frees
    // nothing.
    core.write32(kWindowEffectRecord, 0);
}

void restore_effect_layers(MachineCore& core, uint32_t record) {
    const uint16_t layers = uint16_t((core.read8(record + kRestoreLayers) & 0x1F) << 8);
    const uint16_t shadow = core.read16(kShadowDispcnt);
    core.write16(kShadowDispcnt,
                 uint16_t(((shadow & ~0x1F00u) | layers) & ~window_enable_bit(core.read8(record + kWindow))));
    mark_dispcnt_dirty(core);
}

void finish_window_effect(MachineCore& core, uint32_t record) {
    restore_effect_layers(core, record);
    set_hblank_mode(core, 0);
    stop_hblank_dma(core);
    heap_free(core, record);
    core.write32(kWindowEffectRecord, 0);
    set_done(core, 1);
}

// Advances the radius by one frame and writes its half-widths: entry radius - y gets x, and the
// mirrored entry radius - x gets y. Radius 3 gives 1, 2, 3, 3 for entries 0 to 3, with later,
// wider points overwriting earlier ones.
bool build_iris_widths(MachineCore& core) {
    const uint32_t rec = core.read32(kWindowEffectRecord);
    if (rec == 0) return false;
    // Both values are 8.8 fixed point. From a speed of 0, an acceleration of 0x0080 adds 0, 1, 1
    // and 2 whole pixels over the first four builds.
    const uint16_t speed = uint16_t(core.read16(rec + kIrisSpeed) + core.read16(rec + kIrisAccel));
    core.write16(rec + kIrisSpeed, speed);
    const int32_t step = int8_t(core.read8(rec + kIrisStep));
    const int32_t whole_speed = speed >> 8;
    const int32_t sum = int16_t(uint16_t(core.read16(rec + kIrisRadius) + step + whole_speed));
    int32_t radius = uint16_t(sum);
    if (step >= 0) {
        radius = std::min(radius, 240);
    } else if (sum < 0 || radius < -step - 1 - whole_speed) {
        // A shrinking radius that ends up smaller than about one step snaps to 0. Without extra
        // speed, radius 5 and step -4 leave 1, which is below 3, so the result is 0.
        radius = 0;
    }
    // With radius 0 the old entries may stay, as no row passes the bounds test in
    // hblank_iris_line.
    if (radius != 0) {
        // Entries past the record's table would land on the next heap block.
        auto store = [&](int32_t k, int32_t value) {
            if (k >= 0 && uint32_t(k) < kIrisTableEntries) core.write8(rec + kIrisTable + uint32_t(k), uint8_t(value));
        };
        midpoint_circle(radius, [&](int32_t x, int32_t y) {
            store(radius - y, x);
            store(radius - x, y);
        });
    }
    core.write16(rec + kIrisRadius, uint16_t(radius));
    return !core.bad_access;
}

// The kLine counterpart of build_iris_widths, with kLineSpeed as the speed and kLineProgress as
// the acceleration. Widths start at entry 1, and entry 0 takes first_entry.
bool build_circle_widths(MachineCore& core, uint8_t first_entry) {
    const uint16_t speed = uint16_t(core.read16(kLineSpeed) + core.read16(kLineProgress));
    core.write16(kLineSpeed, speed);
    const int32_t r = core.read8(kLineRadius);
    const int32_t step = int8_t(core.read8(kLineRadiusStep));
    const int32_t whole_speed = speed >> 8;
    int32_t radius = uint8_t(whole_speed + r + step);
    if (step < 0) {
        const int32_t f = uint8_t(step + whole_speed);
        // Catches a byte that wrapped below zero: radius 1 with step -2 gives f = 254, and 1 is
        // less than 2, so the radius becomes 0 and not 255.
        if (r < 256 - f) radius = 0;
    } else {
        radius = std::min(radius, 240);
    }
    // A radius of 255 would write row[256], one past the end of the array.
    if (radius == 255) return false;
    uint8_t row[256] = {};
    row[0] = radius ? first_entry : 0;
    midpoint_circle(radius, [&](int32_t x, int32_t y) {
        row[1 + radius - y] = uint8_t(x);
        row[1 + radius - x] = uint8_t(y);
    });
    const uint32_t table = core.read32(kCircleTable);
    // A null pointer, or one into the BIOS range, skips the copy, but the radius below still
    // advances.
    if (table > 0x3FFF) {
        const int32_t last = std::min(radius, int32_t(kCircleTableBytes) - 1);
        for (int32_t k = 0; k <= last && !core.bad_access; ++k) core.write8(table + uint32_t(k), row[k]);
    }
    core.write8(kLineRadius, uint8_t(radius));
    return !core.bad_access;
}

// Places the iris centre in screen coordinates. For 254 the position comes from variables 34 and
// 35, for 253 it is the actor plus a lead in the direction it faces, and otherwise the actor
// itself. Flag 347 selects actor 13 instead of 10, along with its own lead variable. The actor has
// to exist even for 254.
bool center_window_effect(MachineCore& core, uint8_t who) {
    const uint32_t rec = core.read32(kWindowEffectRecord);
    if (rec == 0) return false;
    const bool second = read_flag(core, 347);
    const uint32_t index = second ? 13 : 10;
    const uint32_t table = core.read32(kActorTable);
    if (table == 0 || index >= core.read8(kActorCount)) return false;
    const uint32_t actor = table + kActorRecordSize * index;
    int32_t x = 0, y = 0;
    if (who == 254) {
        x = int16_t(read_halfword_variable(core, 34));
        y = int16_t(read_halfword_variable(core, 35));
    } else {
        x = int16_t(core.read16(actor + 26));
        y = int16_t(core.read16(actor + 34));
    }
    uint8_t cx = uint8_t(x + int16_t(core.read16(kBg1XBase)) + 20);
    uint8_t cy = uint8_t(y + int16_t(core.read16(kBg1YBase)) + 20);
    if (who == 253) {
        int32_t ahead = read_halfword_variable(core, second ? 43 : 42);
        if (core.read16(kKeysHeld) & 2) ahead *= 2;  // B held
        // The low nibble is the facing: 1 moves the centre down, 2 up, 3 left and 4 right. Other
        // values add no lead.
        switch (core.read8(actor + 96) & 0xF) {
        case 1: cy = uint8_t(cy + ahead); break;
        case 2: cy = uint8_t(cy - ahead); break;
        case 3: cx = uint8_t(cx - ahead); break;
        case 4: cx = uint8_t(cx + ahead); break;
        default: break;
        }
    }
    core.write8(rec + 3, cx);
    core.write8(rec + 4, cy);
    return !core.bad_access;
}

// Runs on opcode 162 and clears the fields that move while keeping those the script supplied, so
// the parameters have to be in the record beforehand.
bool start_window_effect(MachineCore& core, uint32_t channel, uint32_t rec) {
    const uint8_t kind = core.read8(kWindowEffectKind);
    const uint32_t window = core.read8(rec + kWindow);
    bool vertical = false;
    switch (kind) {
    case 1: case 2: case 6:
        core.write8(rec + 5, 0);
        core.write8(rec + 6, 0);
        break;
    case 3: case 4: case 7:
        // Offset 6 is the running band delay, 7 and 8 are the progress. The stagger at offset 5
        // came from the script and is kept.
        for (uint32_t o = 6; o <= 8; ++o) core.write8(rec + o, 0);
        break;
    case 5:
        for (uint32_t o = 12; o <= 14; ++o) core.write8(rec + o, 0);
        // Builds the first table before the HBlank mode is switched on below.
        if (!build_iris_widths(core)) return false;
        break;
    case 8:
        vertical = core.read8(rec + kBand) != 0;
        // Hands the motion to opcode 174, which puts the state back to 1 when the sweep ends.
        core.write8(channel + ScreenEffectChannel::kState, 174);
        // The size is measured from the middle of the screen. A negative step closes, so it starts
        // from the full half, 80 lines or 120 columns; otherwise it starts at 0.
        core.write8(rec + 5, int8_t(core.read8(rec + kStep)) < 0 ? (vertical ? 80 : 120) : 0);
        if (vertical) {
            core.write16(kRegWin0H, 240);
        } else {
            core.write16(kRegWin0V, 160);
        }
        break;
    default: return false;
    }
    core.write32(kRegDma0Source, kEdgeWord);
    core.write32(kRegDma0Destination, vertical ? window_v(window) : window_h(window));
    // Both settings repeat a copy of one halfword between fixed addresses. 0xA340 fires at HBlank,
    // while 0x9340 fires at VBlank, which is enough for the sweep's single edge per frame.
    core.write32(kRegDma0Control, (kind == 8 ? 0x93400000u : 0xA3400000u) | 1);
    const uint16_t shadow = core.read16(kShadowDispcnt);
    core.write16(kShadowDispcnt, uint16_t((shadow & ~0x1F00u) | (core.read8(rec + kLayers) & 0x1F) << 8 |
                                          window_enable_bit(window)));
    mark_dispcnt_dirty(core);
    // Kinds 1 to 7 become modes 12 to 18, the numbers the line routines take as their variant.
    // Kind 8 has no per-line work.
    set_hblank_mode(core, kind == 8 ? 0 : uint8_t(kind + 11));
    set_done(core, 0);
    return !core.bad_access;
}

// `a` is the address of the operands. Except for 174, a command that succeeds stores the address
// after its operands as the new script position; a refused one leaves the script where it was.
bool run_window_effect_opcode(MachineCore& core, uint32_t channel, uint8_t command, uint32_t a, bool& go_on) {
    go_on = true;
    const uint32_t script = channel + ScreenEffectChannel::kScript;
    if (command == 167) {
        const uint8_t kind = core.read8(a);
        core.write8(kWindowEffectKind, kind);
        // Releases the previous record before its pointer is replaced. This opcode is handled
        // ahead of the null check because it is the one that creates the record.
        free_window_effect(core);
        // Bytes per kind, reaching just past the last field in use: 7 covers offsets up to 6, and
        // 258 is the iris table's start, 17, plus its 241 entries.
        static constexpr uint32_t kSizes[] = {0, 7, 7, 9, 9, 258, 7, 9, 6};
        if (kind == 0 || kind > 8) return false;
        const uint32_t record = heap_alloc(core, kSizes[kind], true);
        if (record == 0) return false;
        core.write32(kWindowEffectRecord, record);
        core.write32(script, a + 1);
        return !core.bad_access;
    }
    const uint32_t rec = core.read32(kWindowEffectRecord);
    if (rec == 0) return false;
    auto copy_fields = [&](uint32_t first, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) core.write8(rec + first + i, core.read8(a + i));
        core.write32(script, a + count);
    };
    switch (command) {
    case 161: {
        const uint8_t window = core.read8(a);
        const uint16_t in = core.read16(a + 1), out = core.read16(a + 3);
        core.write8(rec + kWindow, window);
        core.write16(kRegWinIn, in);
        core.write16(kRegWinOut, out);
        core.write8(rec + kRestoreLayers, core.read8(a + 5));
        // Gathers each layer visible inside or outside either window, so the effect turns on the
        // ones it needs.
        core.write8(rec + kLayers, uint8_t(in | out | (in >> 8) | (out >> 8)));
        // The edge used until the first motion step: 240 opens the full width, 0 shows nothing.
        const uint16_t edge = core.read8(a + 6) == 1 ? 240 : 0;
        core.write16(window_h(window), edge);
        core.write16(kEdgeWord, edge);
        core.write16(window_v(window), 160);
        core.write32(script, a + 7);
        break;
    }
    case 162:
        if (!start_window_effect(core, channel, rec)) return false;
        core.write32(script, a);
        break;
    case 163: {
        const uint8_t who = core.read8(a);
        // Values from 253 up ask for a computed centre, and the second operand byte is skipped.
        // Lower values are the centre's x, followed by y.
        if (who >= 253) {
            if (!center_window_effect(core, who)) return false;
            core.write32(script, a + 2);
        } else {
            copy_fields(3, 2);
        }
        break;
    }
    case 168: case 173: copy_fields(3, 2); break;
    // Sets the iris radius and target, two bytes each. Opcode 165 then supplies step and
    // acceleration and resets the speed built up from them.
    case 164: copy_fields(5, 4); break;
    case 165:
        copy_fields(9, 3);
        core.write8(rec + 13, 0);
        core.write8(rec + 14, 0);
        break;
    case 169: copy_fields(3, 3); break;
    case 166:
        // Cancels the effect early. Unlike a normal end, this leaves the layer bits as they are
        // and does not set the done flag.
        core.write16(kShadowDispcnt,
                     uint16_t(core.read16(kShadowDispcnt) & ~window_enable_bit(core.read8(rec + kWindow))));
        mark_dispcnt_dirty(core);
        set_hblank_mode(core, 0);
        stop_hblank_dma(core);
        free_window_effect(core);
        core.write32(script, a);
        break;
    case 174: {
        const bool vertical = core.read8(rec + kBand) != 0;
        const int32_t half = vertical ? 80 : 120;
        const int32_t size = core.read8(rec + 5) + int8_t(core.read8(rec + kStep));
        core.write8(rec + 5, uint8_t(size));
        // The opening is symmetric around the middle. A horizontal size of 30 gives d = 90 and a
        // right edge of 150, so the word is 0x5A96.
        const int32_t d = std::max(half - size, 0);
        // One step per call; the script waits here until the sweep has ended.
        go_on = false;
        if (d > half - 1) {
            core.write16(kEdgeWord, vertical ? 0x5050 : 0x7878);
        } else {
            core.write16(kEdgeWord, uint16_t(d * 256 + (std::min(half + size, 2 * half) & 0xFF)));
            // Still between closed and open, so the record stays for the next call. At d = 0 the
            // window is fully open and the clean-up follows.
            if (d != 0) return !core.bad_access;
        }
        restore_effect_layers(core, rec);
        free_window_effect(core);
        stop_hblank_dma(core);
        set_done(core, 1);
        core.write8(channel + ScreenEffectChannel::kState, 1);
        break;
    }
    default: return false;
    }
    return !core.bad_access;
}

bool start_line_effect(MachineCore& core, uint32_t argument_address) {
    const uint8_t kind = read_byte_variable(core, 97);
    const uint8_t base = core.read8(argument_address);
    // The line routine is off while the shared variables change, and is switched on again only at
    // the end, when DMA and window registers are ready.
    set_hblank_mode(core, 0);
    uint8_t mode = 0;
    if (kind <= 3) {
        core.write8(kLineBand, kind <= 1 ? 1 : read_byte_variable(core, 100));
        core.write8(kLineCentreY, read_byte_variable(core, 99));
        core.write8(kLineCounter, 0);
        core.write8(kLineCentreX, 0);
        core.write16(kLineEdgeWord, 0);
        mode = uint8_t(base + kind);
    } else if (kind <= 5) {
        core.write8(kLineBand, read_byte_variable(core, 101));
        core.write8(kLineStagger, read_byte_variable(core, 100));
        core.write8(kLineCentreY, read_byte_variable(core, 99));
        core.write8(kLineCounter, 0);
        core.write16(kLineEdgeWord, 0);
        core.write16(kLineProgress, 0);
        mode = uint8_t(base + kind);
    } else if (kind <= 8) {
        static constexpr struct {
            uint8_t cy, radius;
            int8_t step;
        } kCircles[] = {{80, 120, -1}, {160, 0, 2}, {160, 24, 0}};
        const auto& c = kCircles[kind - 6];
        core.write8(kLineCentreX, 120);
        core.write8(kLineCentreY, c.cy);
        core.write8(kLineRadius, c.radius);
        core.write8(kLineRadiusStep, uint8_t(c.step));
        core.write16(kLineProgress, 0);
        core.write16(kLineEdgeWord, 0);
        core.write8(kLineCounter, 0);
        core.write16(kLineSpeed, 0);
        core.write8(kCircleFinished, 0);
        // Routine 0x080CE9F4 frees this table.
        const uint32_t table = heap_alloc(core, kCircleTableBytes, true);
        if (table == 0) return false;
        core.write32(kCircleTable, table);
        if (!build_circle_widths(core, 0)) return false;
        mode = uint8_t(base + 6);
    } else {
        return false;
    }
    core.write32(kRegDma0Source, kLineEdgeWord);
    core.write32(kRegDma0Destination, kRegWin0H);
    core.write32(kRegDma0Control, 0xA3400001u);
    // Enables window 0 in the register itself and not in the shadow, which routine 0x080CE9F4
    // undoes in the same way.
    core.write16(kRegDispcntAddress, uint16_t(core.read16(kRegDispcntAddress) | 0x2000));
    core.write16(kRegWin0H, 0);
    core.write16(kRegWin0V, 160);
    // Inside the window the four backgrounds and the sprites show, outside it only the sprites.
    core.write16(kRegWinIn, 0x1F);
    core.write16(kRegWinOut, 0x10);
    set_hblank_mode(core, mode);
    return !core.bad_access;
}

bool service_hblank(MachineCore& core) {
    const uint8_t mode = core.read8(kHblankModeByte);
    if (mode == 0) {
        // Mode 0 turns off the HBlank interrupt in DISPSTAT, so no more work is requested until a
        // mode is set.
        core.write16(kRegDispstatAddress, uint16_t(core.read16(kRegDispstatAddress) & ~0x10u));
        return !core.bad_access;
    }
    if (mode > 18) return false;
    // The callback table in memory still decides what runs; its address, without the Thumb bit,
    // selects the matching routine here. An address not listed is a failure.
    switch (core.read32(kHblankCallbacks + 4u * mode) & ~1u) {
    case 0x08000578: case 0x080CEA30: return !core.bad_access;
    case 0x0800EF60: return hblank_wipe_line(core, 12);
    case 0x0800F084: return hblank_wipe_line(core, 13);
    case 0x0800F6AC: return hblank_wipe_line(core, 17);
    case 0x0800F1EC: return hblank_staggered_wipe_line(core, 14);
    case 0x0800F36C: return hblank_staggered_wipe_line(core, 15);
    case 0x0800F7D8: return hblank_staggered_wipe_line(core, 18);
    case 0x0800F4FC: return hblank_iris_line(core);
    case 0x0802E268: return hblank_wave_line(core);
    case 0x080CE0E0: return hblank_interlace_wipe_line(core, 0);
    case 0x080CE15C: return hblank_interlace_wipe_line(core, 1);
    case 0x080CE1F4: return hblank_interlace_wipe_line(core, 2);
    case 0x080CE280: return hblank_interlace_wipe_line(core, 3);
    case 0x080CE33C: return hblank_band_wipe_line(core, false);
    case 0x080CE3EC: return hblank_band_wipe_line(core, true);
    case 0x080CE4AC: return hblank_circle_line(core);
    case 0x080CEA90:
        core.write16(kRegBg2Hofs, uint16_t(sine(core, vcount(core) / 2)));
        return !core.bad_access;
    default: return false;
    }
}

bool service_vcount(MachineCore& core) {
    const uint8_t mode = core.read8(kVcountModeByte);
    if (mode == 0) {
        core.write16(kRegDispstatAddress, uint16_t(core.read16(kRegDispstatAddress) & ~0x20u));
        return !core.bad_access;
    }
    if (mode > 2) return false;
    switch (core.read32(kVcountCallbacks + 4u * mode) & ~1u) {
    case 0x080005B8: break;
    case 0x080CD4E0: {
        // Split-screen blend: the upper part down to line 104, the lower part from there.
        const uint8_t lower = core.read8(kSplitBlendToggle);
        uint16_t dispstat = uint16_t(core.read16(kRegDispstatAddress) & 0x3F);
        if (lower == 0) {
            core.write16(kRegBldalpha, 0x0A06);
            dispstat = uint16_t(dispstat | 104 << 8);
        } else {
            core.write16(kRegBldalpha, 0x040C);
        }
        core.write16(kRegDispstatAddress, dispstat);
        core.write8(kSplitBlendToggle, lower == 0 ? 1 : 0);
        core.write16(kRegBldcnt, 0x1D42);
        break;
    }
    case 0x080CF238: write_halfword_variable(core, 41, uint16_t(read_halfword_variable(core, 41) + 1)); break;
    default: return false;
    }
    return !core.bad_access;
}

DispatchResult dispatch_effect_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                       int32_t& argument_bytes) {
    // Stays 0 except for the two routines that read from argument_address, where it tells the
    // caller how many bytes to skip.
    argument_bytes = 0;
    bool ok = true;
    switch (routine & ~1u) {
    case 0x0802E22C:
        set_hblank_mode(core, 1);
        core.write16(kLineSpeed, core.read16(kBg1YBase));
        core.write8(kLineCounter, 0);
        core.write8(kLineBand, 45);
        break;
    case 0x0802E258: set_hblank_mode(core, 0); break;
    case 0x080CD33C:
        core.write8(kShadowBldcnt, 0x42);
        core.write8(kShadowBldcnt + 1, uint8_t((core.read8(kShadowBldcnt + 1) & 0xD3) | 0x13));
        core.write8(kShadowEva, 3);
        core.write8(kShadowEva + 1, 14);
        set_vcount_mode(core, 1, 104);
        break;
    case 0x080CD554: case 0x080CF248: {
        // Interrupts are held off while the VCount bit in IE is cleared, and IME then gets its
        // former value back, so a caller that had them off keeps them off.
        const uint16_t ime = core.read16(kRegImeAddress);
        core.write16(kRegImeAddress, 0);
        core.write16(kRegIeAddress, uint16_t(core.read16(kRegIeAddress) & ~4u));
        core.write16(kRegImeAddress, ime);
        break;
    }
    case 0x080CD580: core.write16(kRegIeAddress, uint16_t(core.read16(kRegIeAddress) | 4)); break;
    case 0x080CF218:
        core.write16(kRegIeAddress, uint16_t(core.read16(kRegIeAddress) | 4));
        set_vcount_mode(core, 2, 1);
        break;
    case 0x080CE678: {
        argument_bytes = 1;
        const uint8_t c = core.read8(argument_address);
        if (c > 5) break;
        // The values of c come in pairs, even to lower and odd to raise: 0 and 1 for the centre's
        // y, 2 and 3 for x, 4 and 5 for the radius. The radius stays within 1 to 199, where
        // hblank_circle_line keeps rebuilding the table.
        const uint32_t field = c <= 1 ? kLineCentreY : c <= 3 ? kLineCentreX : kLineRadius;
        const int32_t step = c < 4 ? 4 : 2, limit = c < 4 ? 239 : 199;
        const int32_t value = core.read8(field);
        if (c & 1) {
            // A step beyond the limit is dropped, not shortened: x stays at 236, since 240 is over
            // 239.
            if (value + step <= limit) core.write8(field, uint8_t(value + step));
        } else if (value - step > 0) {
            core.write8(field, uint8_t(value - step));
        }
        break;
    }
    case 0x080CE72C:
        argument_bytes = 2;
        ok = start_line_effect(core, argument_address);
        break;
    case 0x080CE9F4:
        core.write16(kRegDispcntAddress, uint16_t(core.read16(kRegDispcntAddress) & 0x1FFF));
        set_hblank_mode(core, 0);
        core.write32(kRegDma0Source, 0);
        core.write32(kRegDma0Destination, 0);
        core.write32(kRegDma0Control, 0);
        if (uint32_t table = core.read32(kCircleTable); table != 0) heap_free(core, table);
        break;
    case 0x080CEA34:
        set_hblank_mode(core, 4);
        core.write16(kRegDispcntAddress, uint16_t(core.read16(kRegDispcntAddress) | 0xB000));
        core.write16(kRegWinIn, 0x3F);
        core.write16(kRegWinOut, 0x3D3B);
        core.write16(kRegWin0H, 0xB9CF);
        core.write16(kRegWin0V, uint16_t(0x808A - 0x1000 * read_byte_variable(core, 96)));
        break;
    default: return kNotMine;
    }
    return ok && !core.bad_access ? kDone : kFailed;
}

}  // namespace pn
