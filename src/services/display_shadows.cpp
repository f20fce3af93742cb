/*
 * Setters edit RAM copies of the GBA display registers and mark them dirty;
 * commit_display_registers later writes the marked ones to the hardware. Dirty bit 0 covers
 * DISPCNT, bit 1 the blend registers and bits 2 to 5 backgrounds 0 to 3. DISPSTAT instead carries
 * a pending mark in bit 6 of its own shadow, and MOSAIC goes out whenever a mosaic layer is set.
 * New mosaic sizes need update_mosaic to run before the commit that should show them.
 */
#include "services/display_shadows.h"

#include "machine/machine_core.h"

namespace pn {

namespace {

void mark_dirty(MachineCore& core, uint32_t bits) { core.write32(kShadowDirty, core.read32(kShadowDirty) | bits); }

// Each 48-byte record holds control at +0, x and y offsets at +2 and +4, four matrix halfwords
// from +6, and the 32-bit reference point at +16 and +20.
uint32_t background(uint32_t i) { return kShadowBackgrounds + 48 * i; }

// Shift that centres mosaic blocks of `field` + 1 pixels on a screen of `extent`.
int32_t centring_shift(uint32_t field, uint32_t extent) {
    uint32_t shift = field / 2;
    uint32_t rest = extent % (field + 1);
    // Blocks of 7 (field 6) leave 240 % 7 = 2 pixels over, so the shift becomes 1 instead of 3;
    // blocks of 8 divide 240 evenly and keep 3.
    if (rest != 0 && rest <= field / 2) shift = rest - 1;
    return int32_t(shift);
}

}  // namespace

bool init_display_shadows(MachineCore& core) {
    core.write8(kShadowDispstat, uint8_t((core.read8(kShadowDispstat) & 7) | 0x48));
    core.write32(kShadowCameraX, 0);
    core.write32(kShadowCameraY, 0);
    core.write8(0x3002C9C, 0);
    core.write8(0x3002C9D, 0);
    for (uint32_t a = 0x3002CAC; a < 0x3002CC4; a += 4) core.write32(a, 0);
    core.write16(kShadowDispcnt, 0x1180);
    // The top two bits are the map size: 0 for layers 0 and 1, 3 for layers 2 and 3, so commit
    // wraps their scroll at 256 and 512 pixels.
    static constexpr uint16_t kControl[4] = {0x3601, 0x3701, 0xF805, 0xFC05};
    for (uint32_t i = 0; i < 4; ++i) {
        core.write16(background(i), kControl[i]);
        core.write16(background(i) + 2, 0);
        core.write16(background(i) + 4, 0);
    }
    core.write32(kShadowDirty, 0xFFFFFFFF);
    return !core.bad_access;
}

void commit_display_registers(MachineCore& core) {
    uint16_t s = core.read16(kShadowDispstat);
    if (s & 0xFFC0) {
        // Bit 6 set with bit 7 clear means an edit is waiting; both marks and the read-only status
        // bits are stripped before the value is written. Otherwise the shadow is refreshed from
        // the hardware.
        if ((s & 0xC0) == 0x40) {
            s &= 0xFF38;
            core.write16(kShadowDispstat, s);
            core.write16(0x4000004, s);
        } else {
            core.write16(kShadowDispstat, uint16_t(core.read16(0x4000004) & 0xFF3F));
        }
    }
    uint32_t dirty = core.read32(kShadowDirty);
    if (dirty & 1) core.write16(0x4000000, core.read16(kShadowDispcnt));
    if (dirty & 2) {
        core.write16(0x4000050, core.read16(kShadowBldcnt));
        core.write16(0x4000052, uint16_t(core.read8(kShadowEva + 1) << 8 | core.read8(kShadowEva)));
        core.write16(0x4000054, core.read8(kShadowEva + 2));
    }
    uint8_t layers = core.read8(kShadowMosaicLayers);
    int32_t shift_x = 0, shift_y = 0;
    if (layers != 0) {
        uint16_t mosaic = core.read16(kShadowMosaic);
        core.write16(0x400004C, mosaic);
        if (core.read8(kShadowMosaicMode) & 4) {
            shift_x = centring_shift(mosaic & 0xF, 240);
            shift_y = centring_shift((mosaic >> 4) & 0xF, 160);
        }
    }
    int32_t camera_x = int16_t(core.read16(kShadowCameraX + 2));
    int32_t camera_y = int16_t(core.read16(kShadowCameraY + 2));
    for (uint32_t i = 0; i < 4; ++i) {
        // A camera move reaches the scroll registers only when the layer's bit is set, so it has
        // to be paired with mark_backgrounds_dirty.
        if (!(dirty & (4u << i))) continue;
        uint32_t b = background(i);
        uint16_t control = core.read16(b);
        core.write16(0x4000008 + 2 * i, control);
        bool mosaic_layer = layers & (1u << i);
        int32_t x = camera_x - core.read16(b + 2) + (mosaic_layer ? shift_x : 0);
        int32_t y = camera_y - core.read16(b + 4) + (mosaic_layer ? shift_y : 0);
        // The mask also wraps negative scrolls: camera 10 with offset 20 gives -10, stored as 246
        // on a 256-pixel layer or 502 on a 512-pixel one.
        core.write16(0x4000010 + 4 * i, uint16_t(x & ((control & 0x4000) ? 0x1FF : 0xFF)));
        core.write16(0x4000012 + 4 * i, uint16_t(y & ((control & 0x8000) ? 0x1FF : 0xFF)));
        // Only backgrounds 2 and 3 have affine registers; their reference points are 28 bits wide,
        // hence the 0xFFF on the upper half.
        if (i >= 2) {
            uint32_t regs = 0x4000020 + 16 * (i - 2);
            for (uint32_t k = 0; k < 4; ++k) core.write16(regs + 2 * k, core.read16(b + 6 + 2 * k));
            uint32_t ref_x = core.read32(b + 16), ref_y = core.read32(b + 20);
            core.write16(regs + 8, uint16_t(ref_x));
            core.write16(regs + 10, uint16_t((ref_x >> 16) & 0xFFF));
            core.write16(regs + 12, uint16_t(ref_y));
            core.write16(regs + 14, uint16_t((ref_y >> 16) & 0xFFF));
        }
    }
    core.write32(kShadowDirty, dirty & ~0x3Fu);
}

void mark_backgrounds_dirty(MachineCore& core, uint32_t mask) { mark_dirty(core, (mask & 0xF) << 2); }

void set_display_mode(MachineCore& core, uint32_t mode) {
    core.write16(kShadowDispcnt, uint16_t((core.read16(kShadowDispcnt) & ~0xFu) | (mode & 0xF)));
    mark_dirty(core, 1);
}

void set_layer_enables(MachineCore& core, bool on, uint32_t bits) {
    uint16_t mask = uint16_t((bits & 0x1F) << 8);
    uint16_t v = core.read16(kShadowDispcnt);
    core.write16(kShadowDispcnt, on ? uint16_t(v | mask) : uint16_t(v & ~mask));
    mark_dirty(core, 1);
}

void set_forced_blank(MachineCore& core, bool on) {
    uint16_t v = core.read16(kShadowDispcnt);
    if (on) {
        core.write16(kShadowDispcnt, uint16_t(v | 0x80));
        mark_dirty(core, 1);
    } else {
        // Unblanking does not wait for the commit. It writes the whole shadow, so other DISPCNT
        // edits still pending go out with it.
        v = uint16_t(v & ~0x80u);
        core.write16(kShadowDispcnt, v);
        core.write16(0x4000000, v);
    }
}

void set_blend_coefficients(MachineCore& core, int8_t eva, int8_t evb, int8_t evy) {
    const int8_t values[3] = {eva, evb, evy};
    for (uint32_t k = 0; k < 3; ++k)
        if (values[k] >= 0) core.write8(kShadowEva + k, uint8_t(values[k] & 0x1F));
    mark_dirty(core, 2);
}

void set_blend_mode(MachineCore& core, uint32_t mode) {
    core.write16(kShadowBldcnt, uint16_t((core.read16(kShadowBldcnt) & ~0xC0u) | (mode & 3) << 6));
    mark_dirty(core, 2);
}

void set_blend_targets(MachineCore& core, uint8_t first, uint8_t second) {
    uint16_t v = core.read16(kShadowBldcnt);
    if (first != 0xFF) v = uint16_t((v & ~0x3Fu) | (first & 0x3F));
    if (second != 0xFF) v = uint16_t((v & ~0x3F00u) | (second & 0x3F) << 8);
    core.write16(kShadowBldcnt, v);
    mark_dirty(core, 2);
}

void set_brightness_level(MachineCore& core, uint8_t level) {
    // Level 0 is black, 124 to 131 normal and 255 white. Level 0 darkens with evy 16 and 123 with
    // 16 - 127 / 8 = 1; 132 brightens with 136 / 8 - 16 = 1 and 255 with 259 / 8 - 16 = 16.
    uint32_t mode, evy;
    if (level <= 123) {
        mode = 3;
        evy = 16 - (level + 4) / 8;
    } else if (level <= 131) {
        mode = 0;
        evy = 0;
    } else {
        mode = 2;
        evy = (level + 4) / 8 - 16;
    }
    uint16_t v = core.read16(kShadowBldcnt);
    // Replaces the effect and selects all six first targets; the second targets in the high byte
    // survive.
    core.write16(kShadowBldcnt, uint16_t((v & ~0xFFu) | mode << 6 | 0x3F));
    core.write8(kShadowEva + 2, uint8_t(evy));
    mark_dirty(core, 2);
    core.write8(kShadowBrightness, level);
}

bool reset_mosaic(MachineCore& core) {
    core.write16(kShadowMosaic, 0);
    // Sets mode bits 1 to 3: vertical follows horizontal, commit centres the blocks, and sprites
    // share the background size. Bit 0, clear here, would freeze update_mosaic.
    core.write8(kShadowMosaicMode, 14);
    core.write8(kShadowMosaicLayers, 0);
    core.write32(kShadowMosaicSizes, 0);
    return !core.bad_access;
}

void set_mosaic_layers(MachineCore& core, uint8_t layers, uint8_t mode) {
    core.write8(kShadowMosaicLayers, layers & 0x1F);
    core.write8(kShadowMosaicMode, mode);
}

void set_mosaic_sizes(MachineCore& core, uint8_t horizontal, uint8_t vertical) {
    core.write8(kShadowMosaicSizes, horizontal);
    core.write8(kShadowMosaicSizes + 1, vertical);
    core.write8(kShadowMosaicMode, uint8_t((core.read8(kShadowMosaicMode) & ~3u) | 8));
}

void set_mosaic_size(MachineCore& core, uint8_t size) {
    core.write8(kShadowMosaicSizes, size);
    core.write8(kShadowMosaicMode, uint8_t((core.read8(kShadowMosaicMode) & ~1u) | 0xA));
}

bool update_mosaic(MachineCore& core) {
    uint8_t layers = core.read8(kShadowMosaicLayers);
    uint8_t mode = core.read8(kShadowMosaicMode);
    if (layers == 0 || (mode & 1)) return !core.bad_access;
    // Sizes are stored times 16, so 0x38 gives 3, which the hardware shows as blocks of 4 pixels.
    uint32_t bh = core.read8(kShadowMosaicSizes) >> 4, bv = core.read8(kShadowMosaicSizes + 1) >> 4;
    uint32_t sh = core.read8(kShadowMosaicSizes + 2) >> 4, sv = core.read8(kShadowMosaicSizes + 3) >> 4;
    uint16_t mosaic = core.read16(kShadowMosaic);
    if (layers & 0xF) {
        uint32_t v = (mode & 2) ? bh : bv;
        mosaic = uint16_t((mosaic & 0xFF00) | (v & 0xF) << 4 | (bh & 0xF));
    }
    if (layers & 0x10) {
        uint32_t h = (mode & 8) ? bh : sh;
        uint32_t v = (mode & 2) ? h : ((mode & 8) ? bv : sv);
        mosaic = uint16_t((mosaic & 0x00FF) | (v & 0xF) << 12 | (h & 0xF) << 8);
    }
    core.write16(kShadowMosaic, mosaic);
    return !core.bad_access;
}

void set_hblank_mode(MachineCore& core, uint8_t mode) {
    core.write8(kHblankModeByte, mode);
    uint8_t s = core.read8(kShadowDispstat);
    if (mode != 0 && (s & 0x10)) return;
    // The mask drops the H-blank enable (bit 4) and old marks; 0x40 queues the result for commit,
    // and 0x50 also turns the enable on.
    core.write8(kShadowDispstat, uint8_t((s & 0x2F) | (mode != 0 ? 0x50 : 0x40)));
}

void set_vcount_mode(MachineCore& core, uint8_t mode, uint8_t line) {
    core.write8(kVcountModeByte, mode);
    uint8_t s = core.read8(kShadowDispstat);
    if (mode != 0) {
        if (!(s & 0x20)) core.write8(kShadowDispstat, uint8_t((s & 0x1F) | 0x60));
        core.write8(kShadowDispstat + 1, line < 160 ? line : 0);
    } else {
        // Clears the V-count enable (bit 5) and old marks, then sets bit 6 so that commit writes
        // the change.
        core.write8(kShadowDispstat, uint8_t((s & 0x1F) | 0x40));
        core.write8(kShadowDispstat + 1, 0);
    }
}

}  // namespace pn
