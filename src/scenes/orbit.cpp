/*
 * Moves an actor or a set of backgrounds around a centre in a circle that can shrink with time. A
 * preset routine puts the centre and three more bytes into game variables, others set target,
 * radius, period and mode or reset the phase, and each call of step_orbit then advances one frame
 * from those variables alone. The dispatcher also runs small window and BG2 helpers and passes
 * addresses it does not know to the projectile scene.
 */
#include "scenes/orbit.h"

#include <iterator>

#include "engine/actors.h"
#include "engine/routine_support.h"
#include "scenes/projectile_scene.h"
#include "scenes/scene_dispatch.h"
#include "services/display_shadows.h"

namespace pn {
namespace {

using namespace routine;

constexpr uint32_t kMode = 96, kTarget = 97, kRadius = 98, kPeriod = 99, kPhase = 100, kPeriodCount = 101;
// These two are halfword variables; the numbers above are byte variables.
constexpr uint32_t kCentreX = 34, kCentreY = 35;
constexpr uint32_t kBg1XBase = kShadowBackgrounds + 48 + 2;
constexpr uint32_t kBg1YBase = kShadowBackgrounds + 48 + 4;
// Bit 5 of this byte is DISPCNT bit 13, window 0, and bit 4 is bit 12, the sprites.
constexpr uint32_t kDispcntHigh = kShadowDispcnt + 1;
constexpr uint32_t kWin0H = 0x04000040, kWin0V = 0x04000044;

// The values one address hands to set_orbit_centre: the centre, and a, b and c for byte variables
// 102-104.
struct Preset {
    uint32_t address;
    uint16_t x, y;
    uint8_t a, b, c;
};

constexpr Preset kPresets[] = {
    {0x801ED1C, 112, 152, 16, 19, 0}, {0x801ED50, 176, 200, 16, 19, 1}, {0x801ED84, 256, 144, 16, 19, 0},
    {0x801EDBC, 56, 192, 31, 32, 0},  {0x801EDF0, 96, 160, 19, 16, 0},  {0x801EE24, 120, 128, 19, 16, 0},
    {0x801EE58, 80, 152, 16, 19, 0},  {0x801EE8C, 88, 96, 22, 19, 0},   {0x801EEC0, 120, 64, 22, 23, 0},
    {0x801EEF4, 160, 80, 16, 19, 0},  {0x801EF28, 136, 104, 23, 24, 0}, {0x801EF5C, 112, 104, 16, 19, 0},
    {0x801EF90, 168, 176, 16, 20, 0}, {0x801EFC4, 144, 112, 16, 19, 0}, {0x801EFF8, 216, 104, 19, 16, 0},
    {0x801F02C, 160, 32, 16, 19, 1},  {0x801F060, 136, 136, 16, 19, 0}, {0x801F094, 152, 168, 16, 19, 0},
    {0x801F0C8, 184, 88, 10, 13, 1},
};

// Adds to the dirty word so that marks set by other steps survive.
void set_dirty_bits(MachineCore& core, uint32_t bits) { core.write32(kShadowDirty, core.read32(kShadowDirty) | bits); }

}  // namespace

void set_orbit_centre(MachineCore& core, uint16_t x, uint16_t y, uint8_t a, uint8_t b, uint8_t c) {
    set_hvar(core, kCentreX, x);
    set_hvar(core, kCentreY, y);
    set_var(core, 102, a);
    set_var(core, 103, b);
    set_var(core, 104, c);
}

void set_bg2_centre(MachineCore& core, uint16_t x, uint16_t y) {
    core.write16(kBg2CentreX, x);
    core.write16(kBg2CentreY, y);
}

// Needs centre, radius, period, target and mode in place. The phase advances before it is used, so
// after a reset to 0 the first position is that of phase 1.
void step_orbit(MachineCore& core) {
    uint8_t phase = uint8_t(var(core, kPhase) + 1);
    if (phase == 64) phase = 0;
    set_var(core, kPhase, phase);
    // Every fourth entry: one turn in 64 frames.
    const int32_t s = int16_t(core.read16(kSineTable + 8 * phase));
    // Phase 63 reads sine entry 252 and cosine entry 316, so the table must go on a quarter turn
    // past its 256 entries.
    const int32_t c = int16_t(core.read16(kSineTable + 0x80 + 8 * phase));
    const int32_t radius = var(core, kRadius);
    // Sum and difference of sine and cosine still trace a circle, but about 1.41 times as wide as
    // either alone. With s 0, c 256 and radius 128 the offset is 128, -128.
    const int32_t ox = (s + c) * radius / 256;
    const int32_t oy = (s - c) * radius / 256;
    // A negative offset works through wrap-around in 16 bits.
    const uint16_t x = uint16_t(hvar(core, kCentreX) + ox);
    const uint16_t y = uint16_t(hvar(core, kCentreY) + oy);
    // An actor index in mode 0, otherwise a mask with one bit per background.
    const uint8_t target = var(core, kTarget);
    if (var(core, kMode) == 0) {
        // The vertical offset travels in the height.
        set_actor_word(core, target, actor::kX, uint32_t(x) << 16);
        set_actor_word(core, target, actor::kHeight, uint32_t(y) << 16);
        set_actor_word(core, target, actor::kY, 0);
    } else {
        // BG1 serves as the origin for the background orbit, so its scroll is added to the
        // position.
        const uint16_t lx = uint16_t(x + core.read16(kBg1XBase));
        const uint16_t ly = uint16_t(y + core.read16(kBg1YBase));
        for (uint32_t i = 0; i < 4; ++i) {
            if (!(target >> i & 1)) continue;
            mark_backgrounds_dirty(core, 1u << i);
            core.write16(kShadowBackgrounds + 48 * i + 2, lx);
            core.write16(kShadowBackgrounds + 48 * i + 4, ly);
            set_bg2_centre(core, lx, ly);
        }
    }
    const uint8_t count = uint8_t(var(core, kPeriodCount) + 1);
    set_var(core, kPeriodCount, count);
    if (count == var(core, kPeriod)) {
        set_var(core, kPeriodCount, 0);
        const uint8_t period = var(core, kPeriod), r = var(core, kRadius);
        // The radius stops at 0 instead of wrapping to 255, and period 0 keeps it constant. With
        // radius 128 and period 1 it reaches 0 after 128 calls, two full turns.
        if (period != 0 && r != 0) set_var(core, kRadius, r - 1);
    }
}

DispatchResult run_orbit_projectile_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                                    int32_t& argument_bytes) {
    argument_bytes = 0;
    const uint32_t x = routine & ~1u;
    switch (x) {
    case 0x801EBBC:
        set_display_mode(core, 0);
        return finish(core, true);
    case 0x801EBDC:
        mark_backgrounds_dirty(core, 4);
        set_bg2_centre(core, uint16_t(core.read16(kBg1XBase) + hvar(core, kCentreX)),
                       uint16_t(core.read16(kBg1YBase) + hvar(core, kCentreY)));
        return finish(core, true);
    case 0x801EC20:
        mark_backgrounds_dirty(core, 4);
        set_bg2_centre(core, 0, 0);
        return finish(core, true);
    case 0x801EC3C:
        core.write8(kDispcntHigh, core.read8(kDispcntHigh) | 0x20);
        set_dirty_bits(core, 1);
        // The high byte is the left or top edge and the low byte the right or bottom one, so 240
        // and 160 open the window over the whole screen. These go straight to the registers, while
        // DISPCNT waits in its shadow for the dirty bit.
        core.write16(kWin0H, 240);
        core.write16(kWin0V, 160);
        return finish(core, true);
    case 0x801EC6C:
        // Switches window 0 off and the sprites on in one write.
        core.write8(kDispcntHigh, uint8_t((core.read8(kDispcntHigh) & ~0x20) | 0x10));
        set_dirty_bits(core, 1);
        core.write16(kWin0H, 0);
        core.write16(kWin0V, 0);
        return finish(core, true);
    case 0x801ECAC:
        set_var(core, kPhase, 0);
        set_var(core, kPeriodCount, 0);
        return finish(core, true);
    case 0x801ECC4:
        // Mask 4 is bit 2, so only BG2 orbits.
        set_var(core, kTarget, 4);
        set_var(core, kRadius, 128);
        set_var(core, kPeriod, 1);
        set_var(core, kMode, 1);
        return finish(core, true);
    case 0x801F0FC:
        // Uses byte variable 102, which the presets fill from their a value, so a preset has to
        // run before this.
        return finish(core, set_actor_mode_checked(core, 9, 2, 3, var(core, 102)));
    case 0x801F118:
        step_orbit(core);
        return finish(core, true);
    default:
        break;
    }
    for (const Preset& p : kPresets) {
        if (p.address != x) continue;
        set_orbit_centre(core, p.x, p.y, p.a, p.b, p.c);
        return finish(core, true);
    }
    // Passes on the address with bit 0 already cleared.
    return run_projectile_scene_script_routine(core, x, argument_address, argument_bytes);
}

}  // namespace pn
