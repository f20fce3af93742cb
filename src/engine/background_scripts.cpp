/*
 * Interprets byte scripts that scroll, scale and rotate the background layers and load their
 * graphics. run_background_scripts visits the channels; each one with a nonzero layer mask spends
 * the run on its wait, on one motion step, or on commands until one yields. Motion and commands
 * change the layer transform records, and update_layer_shadow turns those into shadow register
 * values and marks the layers dirty. A channel's script address is stored after each command, so
 * the script resumes there on a later run. Once runner.error is set, nothing more runs.
 */
#include "engine/background_scripts.h"

#include <initializer_list>

#include "engine/runners.h"
#include "engine/scene_loading.h"
#include "machine/bios.h"
#include "machine/machine_core.h"
#include "services/display_shadows.h"
#include "services/dma_queue.h"

namespace pn {

namespace {

using T = LayerTransform;
using C = BackgroundChannel;

constexpr uint32_t kShadowSize = 48;
constexpr uint32_t kDma3Source = 0x040000D4;
constexpr uint32_t kDma3Destination = 0x040000D8;
constexpr uint32_t kDma3Control = 0x040000DC;

uint32_t bg_mode(MachineCore& core) { return core.read16(kShadowDispcnt) & 0xF; }
uint32_t shadow_of(uint32_t layer) { return kShadowBackgrounds + kShadowSize * layer; }

// The control word goes last because its top bit starts the transfer. The count must be at least
// 1, as the hardware takes 0 to mean 0x10000.
void dma3_halfwords(MachineCore& core, uint32_t source, uint32_t destination, uint32_t count) {
    core.write32(kDma3Source, source);
    core.write32(kDma3Destination, destination);
    core.write32(kDma3Control, count | 0x80000000u);
}

// Unsigned addition wraps, so negative deltas in two's complement work without a separate case.
void add32(MachineCore& core, uint32_t address, uint32_t delta) {
    core.write32(address, core.read32(address) + delta);
}

void add16(MachineCore& core, uint32_t address, uint16_t delta) {
    core.write16(address, uint16_t(core.read16(address) + delta));
}

// Whether a layer's scale, angle and centre take part in the motion: only
// the affine layers of modes 1 and 2 use them.
bool moves_affine_fields(uint32_t mode, uint32_t layer) { return mode != 0 && (mode != 1 || layer > 1); }

}  // namespace

// Keeps the screen inside the layer's box by limiting the displacement to between size - hi and
// -lo. For x with a box of 0 to 512, that is -272 to 0: 5 becomes 0 and -300 becomes -272. The
// limits are in order only if the box is at least as large as the 240 by 160 screen.
void clamp_to_camera_box(MachineCore& core, uint32_t layer, uint32_t displacement_word, uint32_t axis) {
    const uint32_t box = CameraBox::address(layer);
    if (!(core.read8(box + CameraBox::kEnable) & 1)) return;
    const int32_t lo = int16_t(core.read16(box + (axis ? CameraBox::kY0 : CameraBox::kX0)));
    const int32_t hi = int16_t(core.read16(box + (axis ? CameraBox::kY1 : CameraBox::kX1)));
    const int32_t size = axis ? 160 : 240;
    int32_t d = int32_t(core.read32(displacement_word)) >> 16;
    if (d >= -lo) {
        d = -lo;
    } else if (d <= size - hi) {
        d = size - hi;
    } else {
        return;
    }
    // At or beyond a limit the fraction is replaced by one half; strictly inside, the word is left
    // untouched.
    core.write32(displacement_word, (uint32_t(d) << 16) + 0x8000u);
}

// Must be called after a transform changes for the change to reach the shadow registers. Scroll is
// written for any layer; the matrix and reference point only for layers 2 and 3 outside mode 0.
bool update_layer_shadow(MachineCore& core, uint32_t layer) {
    if (layer > 3) return false;
    const uint32_t t = T::address(layer);
    const uint32_t shadow = shadow_of(layer);
    const int32_t dx = int32_t(core.read32(t + T::kDisplacementX));
    const int32_t dy = int32_t(core.read32(t + T::kDisplacementY));
    core.write16(shadow + 2, uint16_t(int32_t(core.read32(t + T::kScrollX) + uint32_t(dx)) >> 16));
    core.write16(shadow + 4, uint16_t(int32_t(core.read32(t + T::kScrollY) + uint32_t(dy)) >> 16));
    mark_backgrounds_dirty(core, 1u << layer);
    if (bg_mode(core) == 0 || layer <= 1) return !core.bad_access;

    const uint32_t angle = core.read16(t + T::kAngle);
    // The tables are indexed with 256 steps to a turn, so code that changes the angle masks it to
    // 8 bits. The scroll has already been written when this fails.
    if (angle > 255) return false;
    const int32_t s = int16_t(core.read16(kSineTable + 2 * angle));
    const int32_t c = int16_t(core.read16(kCosineTable + 2 * angle));
    // The matrix maps screen to texture, so it needs the reciprocal of the scale: 256 gives 256,
    // and 512 gives 128, which doubles the size. Positive scales from 3 up keep the quotient
    // within 16 bits.
    const int32_t ix = int16_t(divide_or_zero(65536, int16_t(core.read16(t + T::kScaleX))));
    const int32_t iy = int16_t(divide_or_zero(65536, int16_t(core.read16(t + T::kScaleY))));
    // Dividing rounds towards zero, whereas a shift would round down: -1 becomes 0, not -1.
    auto cut = [](int32_t v) { return int16_t(v / 256); };
    const int16_t pa = cut(c * ix), pb = cut(s * ix), pc = cut(-s * iy), pd = cut(c * iy);
    const int16_t matrix[4] = {pa, pb, pc, pd};
    for (uint32_t k = 0; k < 4; ++k) {
        core.write16(t + T::kPa + 2 * k, uint16_t(matrix[k]));
        core.write16(shadow + 6 + 2 * k, uint16_t(matrix[k]));
    }
    // Two's-complement arithmetic throughout, as the console's registers wrap.
    const uint32_t cx = uint32_t(int32_t(int16_t(core.read16(t + T::kCentreX))));
    const uint32_t cy = uint32_t(int32_t(int16_t(core.read16(t + T::kCentreY))));
    const int32_t camera_x = int32_t(core.read32(kShadowCameraX));
    const int32_t camera_y = int32_t(core.read32(kShadowCameraY));
    // The shift by 8 takes the position from 16 fraction bits to the 8 that the reference
    // registers use. With camera and displacement equal, pa 256, pb 0 and cx 120, the result is
    // -257 * 120 = -30840.
    const uint32_t rx = uint32_t(int32_t(uint32_t(camera_x) - uint32_t(dx)) >> 8) - uint32_t(pa + 1) * cx -
                        uint32_t(int32_t(pb)) * cy;
    const uint32_t ry = uint32_t(int32_t(uint32_t(camera_y) - uint32_t(dy)) >> 8) - uint32_t(pd + 1) * cy -
                        uint32_t(int32_t(pc)) * cx;
    core.write32(t + T::kReferenceX, rx);
    core.write32(t + T::kReferenceY, ry);
    core.write32(shadow + 16, rx);
    core.write32(shadow + 20, ry);
    return !core.bad_access;
}

// The caller makes sure kMotionFrames is not zero, or the decrement would wrap to 65535.
// Velocities change before the layers move, so the first step already includes the acceleration:
// from rest, 0x4000 over four frames moves 0.25 + 0.5 + 0.75 + 1.0 = 2.5.
bool step_background_motion(MachineCore& core, uint32_t ch) {
    core.write16(ch + C::kMotionFrames, uint16_t(core.read16(ch + C::kMotionFrames) - 1));
    add32(core, ch + C::kVelY, core.read32(ch + C::kAccelY));
    add32(core, ch + C::kVelX, core.read32(ch + C::kAccelX));
    core.write8(ch + C::kAngleVel, uint8_t(core.read8(ch + C::kAngleVel) + core.read8(ch + C::kAngleAccel)));
    // Each of these velocities lies two bytes after its acceleration, so the field layout must
    // keep them paired.
    for (uint32_t field : {C::kScaleXAccel, C::kScaleYAccel, C::kCentreXAccel, C::kCentreYAccel})
        add16(core, ch + field + 2, core.read16(ch + field));

    const uint8_t mask = core.read8(ch + C::kMask);
    const uint32_t vx = core.read32(ch + C::kVelX), vy = core.read32(ch + C::kVelY);
    const uint32_t mode = bg_mode(core);
    for (uint32_t layer = 0; layer < 4; ++layer) {
        if (!(mask & (1u << layer))) continue;
        const uint32_t t = T::address(layer);
        add32(core, t + T::kDisplacementX, vx);
        // Only the displacement is limited. The channel's velocity is kept, as other layers in the
        // mask share it.
        clamp_to_camera_box(core, layer, t + T::kDisplacementX, 0);
        add32(core, t + T::kDisplacementY, vy);
        clamp_to_camera_box(core, layer, t + T::kDisplacementY, 1);
        if (moves_affine_fields(mode, layer)) {
            // The velocity byte is signed and the sum is masked to stay a valid table index: angle
            // 2 with velocity -3 gives 255.
            core.write16(t + T::kAngle,
                         uint16_t((core.read16(t + T::kAngle) + int8_t(core.read8(ch + C::kAngleVel))) & 0xFF));
            add16(core, t + T::kScaleX, core.read16(ch + C::kScaleXVel));
            add16(core, t + T::kScaleY, core.read16(ch + C::kScaleYVel));
            add16(core, t + T::kCentreX, core.read16(ch + C::kCentreXVel));
            add16(core, t + T::kCentreY, core.read16(ch + C::kCentreYVel));
        }
        if (!update_layer_shadow(core, layer)) return false;
    }
    return !core.bad_access;
}

// The operand holds a source address, then x0, y0, x1, y1 in tiles, with both corners included.
// The highest layer in the mask decides which map is written.
bool copy_map_rectangle(MachineCore& core, uint32_t ch, uint32_t operand) {
    const uint8_t mask = core.read8(ch + C::kMask) & 0xF;
    uint32_t source = core.read32(operand);
    const uint32_t x0 = core.read8(operand + 4), y0 = core.read8(operand + 5);
    const uint32_t x1 = core.read8(operand + 6), y1 = core.read8(operand + 7);
    if (mask == 0 || x0 > x1 || y0 > y1) return false;
    const uint32_t layer = mask & 8 ? 3 : mask & 4 ? 2 : mask & 2 ? 1 : 0;
    const uint16_t control = core.read16(shadow_of(layer));
    // Bits 8-12 of the control value select the map in steps of 2 KB, so 4 means 0x06002000.
    const uint32_t map = 0x06000000u + 0x800u * ((control >> 8) & 0x1F);
    const uint32_t mode = bg_mode(core);

    if (mode == 0 || (mode == 1 && layer <= 1)) {
        if (x1 + 1 > 64 || y1 + 1 > 64) return false;
        for (uint32_t r = y0; r <= y1 && !core.bad_access; ++r) {
            // A text map is made of blocks 32 tiles wide, so a row is split at column 32. For x0 =
            // 30 and x1 = 33 the pieces are 30-31 and 32-33; an empty side has first > last and is
            // skipped.
            const uint32_t pieces[2][2] = {{x0, x1 < 32 ? x1 : 31}, {x0 > 32 ? x0 : 32, x1}};
            for (const auto& piece : pieces) {
                const uint32_t first = piece[0], last = piece[1];
                if (first > last || (first < 32) != (last < 32)) continue;
                uint32_t block = 0;
                if (r < 32) {
                    block = first < 32 ? 0 : 1;
                } else if (first < 32) {
                    // The lower left block is number 2 in a map 64 tiles wide and number 1 in one
                    // 32 wide. A rectangle reaching past column 31 is taken to lie in the wide
                    // kind.
                    block = x1 + 1 > 32 ? 2 : 1;
                } else {
                    block = 3;
                }
                const uint32_t destination = map + 2048 * block + (r & 31) * 64 + (first & 31) * 2;
                const uint32_t count = last - first + 1;
                dma3_halfwords(core, source, destination, count);
                // Source rows are packed, with no gap between pieces or rows.
                source += 2 * count;
            }
        }
        return !core.bad_access;
    }
    // These modes have no tile map to fill, so the command counts as done.
    if (mode >= 3) return true;

    // Affine maps use one byte per tile. Here the source has the same row length as the map,
    // unlike the packed source above.
    const uint32_t stride = control & 0x4000 ? 32 : 16;
    const uint32_t n = (x1 + 1 - x0) / 2;
    // n counts pairs of tiles, so columns 4 to 11 give 4. Zero is refused because the DMA would
    // read it as the maximum length.
    if (n == 0) return false;
    const uint32_t start = map + x0 + y0 * stride;
    for (uint32_t j = 0; j <= y1 - y0 && !core.bad_access; ++j)
        dma3_halfwords(core, source + j * stride, start + j * stride, n);
    return !core.bad_access;
}

// Bit 7 of mask asks to keep the layers' current transforms; without it they are reset first. The
// index is not checked here.
bool start_background_script(MachineCore& core, uint32_t index, uint8_t mask, uint32_t script) {
    if (mask & 0x80) {
        mask &= 0x7F;
    } else {
        reset_layer_transforms(core, mask);
    }
    const uint32_t ch = core.read32(kBackgroundChannels) + C::kSize * index;
    // Zeroes waits, velocities, loops and call depth from the previous script. It has to come
    // before the mask and script address are stored.
    if (!dma_fill_now(core, ch, 0, C::kSize / 4)) return false;
    core.write8(ch + C::kMask, mask);
    core.write32(ch + C::kScript, script);
    return !core.bad_access;
}

bool start_background_script_checked(MachineCore& core, uint32_t index, uint8_t mask, uint32_t script) {
    if (index >= core.read8(kBackgroundChannelCount)) return false;
    return start_background_script(core, index, mask, script);
}

// On entry operand points just after the opcode; on success it holds the address of the next
// command. yield ends the channel's turn. The layer mask is read once up front, so a command that
// changes it affects only later commands.
bool run_background_command(MachineCore& core, ServiceRunner& runner, uint32_t ch, uint8_t opcode,
                            uint32_t& operand, bool& yield) {
    if (runner.error) return false;
    const uint32_t at = operand;  // first operand byte, the address command errors report
    auto fail = [&](uint32_t error) { return fail_service_runner(runner, error, opcode, at); };
    // Stores the target at once as well as returning it through operand.
    auto jump = [&](uint32_t target) {
        core.write32(ch + C::kScript, target);
        operand = target;
    };
    const uint8_t mask = core.read8(ch + C::kMask);
    // Runs f on each layer of the mask (only BG2 and BG3 when affine_only), then updates its shadow.
    auto each_layer = [&](bool affine_only, auto f) {
        for (uint32_t layer = affine_only ? 2 : 0; layer < 4; ++layer) {
            if (!(mask & (1u << layer))) continue;
            f(T::address(layer), layer);
            if (!update_layer_shadow(core, layer)) return false;
        }
        return true;
    };
    bool ok = true;
    yield = false;

    switch (opcode) {
    case 0x80: {
        // With calls open this returns to the newest one; at depth 0 it ends the script, and the
        // zero mask makes later runs pass the channel by.
        const uint8_t depth = core.read8(ch + C::kDepth);
        if (depth > 4) return fail(kBackgroundBadArgument);
        if (depth == 0) {
            core.write8(ch + C::kMask, 0);
            yield = true;
        } else {
            core.write8(ch + C::kDepth, uint8_t(depth - 1));
            jump(core.read32(ch + C::kReturn + 4 * (depth - 1)));
        }
        break;
    }
    case 0x81:
        // Motion begins on the next run. A value of 3 yields now, steps on the next three runs,
        // and the following command is read on the fourth.
        core.write16(ch + C::kMotionFrames, core.read16(at));
        operand = at + 2;
        yield = true;
        break;
    case 0x82: jump(core.read32(at)); break;
    case 0x83:
        core.write8(ch + C::kMask, core.read8(at));
        operand = at + 1;
        break;
    case 0x84: case 0x85: case 0x86: case 0x87: {
        // Indexed by opcode, with y before x in each pair.
        static constexpr uint32_t kField[] = {C::kAccelY, C::kAccelX, C::kVelY, C::kVelX};
        core.write32(ch + kField[opcode - 0x84], core.read32(at));
        operand = at + 4;
        break;
    }
    case 0x88: case 0x89: {
        // Moves by whole units; 0xFFFF in the upper half acts as -1.
        const uint32_t delta = uint32_t(core.read16(at)) << 16;
        const uint32_t field = opcode == 0x88 ? T::kScrollY : T::kScrollX;
        ok = each_layer(false, [&](uint32_t t, uint32_t) { add32(core, t + field, delta); });
        operand = at + 2;
        break;
    }
    case 0x8A: case 0x8B: {
        const uint32_t value = (uint32_t(core.read16(at)) << 16) + 0x8000u;
        const uint32_t axis = opcode == 0x8A ? 1 : 0;
        ok = each_layer(false, [&](uint32_t t, uint32_t layer) {
            const uint32_t word = t + (axis ? T::kDisplacementY : T::kDisplacementX);
            core.write32(word, value);
            // Limited before each_layer updates the shadow, so an out-of-box value never reaches
            // it.
            clamp_to_camera_box(core, layer, word, axis);
        });
        operand = at + 2;
        break;
    }
    case 0x8C: case 0x8D: case 0x8E: case 0x8F: case 0x96: case 0x98: case 0x9B:
        // Points back at the opcode, so the channel halts here while its mask stays set, until its
        // script address is changed.
        operand = at - 1;  // stays on this command
        yield = true;
        break;
    case 0x90: {
        // Loops take the first level whose count is zero; the body starts right after the count
        // byte.
        uint32_t level = 0;
        while (level < 4 && core.read8(ch + C::kLoopCount + level) != 0) ++level;
        if (level == 4) return fail(kBackgroundBadArgument);
        core.write8(ch + C::kLoopCount + level, core.read8(at));
        core.write32(ch + C::kLoopStart + 4 * level, at + 1);
        operand = at + 1;
        break;
    }
    case 0x91: {
        operand = at;
        bool looped = false;
        // With one loop open, a count of 3 runs the body three times: 3 and 2 are lowered and jump
        // back, 1 falls through and level 0 is freed.
        for (int level = 3; level >= 0 && !looped; --level) {
            const uint8_t count = core.read8(ch + C::kLoopCount + uint32_t(level));
            if (count > 1) {
                core.write8(ch + C::kLoopCount + uint32_t(level), uint8_t(count - 1));
                jump(core.read32(ch + C::kLoopStart + 4 * uint32_t(level)));
                looped = true;
            }
        }
        if (!looped) core.write8(ch + C::kLoopCount, 0);
        break;
    }
    case 0x92:
        // Does not yield, so the commands after it still run in this turn. The wait starts with
        // the next run and is spent before any motion frames.
        core.write16(ch + C::kWait, core.read16(at));
        operand = at + 2;
        break;
    case 0x93:
        core.write8(core.read32(at), core.read8(at + 4));
        operand = at + 5;
        break;
    case 0x94:
        core.write16(core.read32(at), core.read16(at + 4));
        operand = at + 6;
        break;
    case 0x9C: case 0x9D: {
        const bool half = opcode == 0x9D;
        // Memory is little-endian, so a single byte lands at the staging address itself, where a
        // one-byte copy finds it.
        core.write16(kDeferredStaging, half ? core.read16(at + 4) : core.read8(at + 4));
        queue_deferred_command(core, kDeferredStaging, core.read32(at), half ? 2 : 1);
        operand = at + (half ? 6 : 5);
        break;
    }
    case 0x95: {
        const uint32_t destination = core.read32(at), source = core.read32(at + 4), offset = core.read32(at + 8);
        if (!decompress_lz77(core, source, destination + offset, 0x40000)) return fail(kBackgroundOperationFailed);
        operand = at + 12;
        break;
    }
    case 0x97: {
        const uint32_t source = core.read32(at), destination = core.read32(at + 4);
        const uint32_t halfwords = core.read8(at + 8), rows = core.read8(at + 9);
        // Rows are 64 bytes apart on both sides, the length of a 32-entry text map row.
        for (uint32_t i = 0; i < rows && !core.bad_access; ++i)
            dma3_halfwords(core, source + 64 * i, destination + 64 * i, halfwords);
        operand = at + 10;
        break;
    }
    case 0x99: case 0x9A: case 0x9E: case 0x9F: {
        const bool with_offset = opcode == 0x9A || opcode == 0x9F;
        uint32_t source = core.read32(at);
        uint32_t p = at + 4;
        if (with_offset) {
            source += core.read32(p);
            p += 4;
        }
        const uint32_t destination = core.read32(p), bytes = core.read32(p + 4);
        operand = p + 8;
        if (opcode >= 0x9E) {
            queue_deferred_command(core, source, destination, bytes);
        } else {
            // Builds the BIOS CpuSet control word: a count in the low 21 bits, with bit 26
            // selecting words. 16 bytes become 4 words; 10 bytes are not a multiple of 4 and
            // become 5 halfwords.
            const uint32_t control = bytes % 4 ? (bytes / 2) & 0x1FFFFF : ((bytes / 4) & 0x1FFFFF) | 0x4000000u;
            if (!copy_or_fill_block(core, source, destination, control)) return fail(kBackgroundOperationFailed);
        }
        break;
    }
    case 0xA0: {
        const uint8_t depth = core.read8(ch + C::kDepth);
        // There is room for four return addresses. The one saved is at + 4, just past the call
        // target.
        if (depth >= 4) return fail(kBackgroundBadArgument);
        core.write32(ch + C::kReturn + 4 * depth, at + 4);
        core.write8(ch + C::kDepth, uint8_t(depth + 1));
        jump(core.read32(at));
        break;
    }
    case 0xA1:
        if (!copy_map_rectangle(core, ch, at)) return fail(kBackgroundOperationFailed);
        operand = at + 8;
        break;
    case 0xA2: {
        const uint8_t a = core.read8(at);
        // Sets both affine layers whatever the channel's mask says, unlike the relative turn in
        // 0xA5.
        for (uint32_t layer = 2; layer < 4 && ok; ++layer) {
            core.write16(T::address(layer) + T::kAngle, a);
            ok = update_layer_shadow(core, layer);
        }
        operand = at + 1;
        break;
    }
    case 0xA3: case 0xA4:
        core.write8(ch + (opcode == 0xA3 ? C::kAngleAccel : C::kAngleVel), core.read8(at));
        operand = at + 1;
        break;
    case 0xA5: {
        const uint8_t a = core.read8(at);
        ok = each_layer(true, [&](uint32_t t, uint32_t) {
            // Wraps within a turn: 250 plus 10 gives 4, and adding 246 turns back by 10.
            core.write16(t + T::kAngle, uint16_t((core.read16(t + T::kAngle) + a) & 0xFF));
        });
        operand = at + 1;
        break;
    }
    case 0xA6: case 0xA7: case 0xAC: case 0xAD: {
        const uint16_t v = core.read16(at);
        const uint32_t field = opcode == 0xA6 || opcode == 0xAC ? T::kScaleY : T::kScaleX;
        const bool add = opcode >= 0xAC;
        ok = each_layer(true, [&](uint32_t t, uint32_t) {
            core.write16(t + field, add ? uint16_t(core.read16(t + field) + v) : v);
        });
        operand = at + 2;
        break;
    }
    case 0xAE: case 0xAF: {
        const uint16_t v = core.read16(at);
        // Only the transform record changes; the shadow picks up the new centre at the layer's
        // next update.
        for (uint32_t layer = 2; layer < 4; ++layer)
            if (mask & (1u << layer))
                core.write16(T::address(layer) + (opcode == 0xAE ? T::kCentreX : T::kCentreY), v);
        operand = at + 2;
        break;
    }
    case 0xA8: case 0xA9: case 0xAA: case 0xAB: {
        static constexpr uint32_t kField[] = {C::kScaleYAccel, C::kScaleXAccel, C::kScaleYVel, C::kScaleXVel};
        core.write16(ch + kField[opcode - 0xA8], core.read16(at));
        operand = at + 2;
        break;
    }
    case 0xB9: case 0xBA: case 0xBB: case 0xBC: {
        static constexpr uint32_t kField[] = {C::kCentreXAccel, C::kCentreXVel, C::kCentreYAccel, C::kCentreYVel};
        core.write16(ch + kField[opcode - 0xB9], core.read16(at));
        operand = at + 2;
        break;
    }
    case 0xB0: case 0xB1: case 0xB2: {
        const uint8_t byte = core.read8(core.read32(at));
        const uint8_t value = core.read8(at + 4);
        // Unsigned byte comparisons of memory against the operand.
        const bool taken = opcode == 0xB0 ? byte == value : opcode == 0xB1 ? byte < value : byte > value;
        if (taken) {
            jump(core.read32(at + 5));
            // Yielding on a taken branch lets a script poll by jumping back to this command,
            // testing once per run instead of using up the budget.
            yield = true;
        } else {
            // Skips the address, the value and the target: 4 + 1 + 4 bytes.
            operand = at + 9;
        }
        break;
    }
    // The commands from 0xB3 to 0xB8 only step over their operands, which keeps the script
    // position in line.
    case 0xB3: operand = at + 4; break;
    case 0xB4: operand = at + 5; break;
    case 0xB5: case 0xB6: case 0xB7: operand = at + 1; break;
    case 0xB8: operand = at + 2; break;
    default: return fail(kBackgroundUnknownCommand);
    }
    if (!ok) return fail(kBackgroundOperationFailed);
    // One check here covers the memory accesses of the cases above.
    if (core.bad_access) return fail_service_runner(runner, kBackgroundBadAccess, opcode, core.first_bad_address);
    return true;
}

bool run_background_scripts(MachineCore& core, ServiceRunner& runner, uint32_t budget) {
    if (runner.error) return false;
    const uint32_t count = core.read8(kBackgroundChannelCount);
    const uint32_t area = core.read32(kBackgroundChannels);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t ch = area + C::kSize * i;
        uint8_t opcode = 0;
        if (core.read8(ch + C::kMask) != 0) {
            const uint16_t wait = core.read16(ch + C::kWait);
            // Wait comes before motion and motion before commands, one kind per run. A wait of 2
            // uses up two runs, and the third goes on.
            if (wait != 0) {
                core.write16(ch + C::kWait, uint16_t(wait - 1));
            } else if (core.read16(ch + C::kMotionFrames) != 0) {
                if (!step_background_motion(core, ch))
                    return fail_service_runner(runner, kBackgroundOperationFailed, 0x81,
                                               core.read32(ch + C::kScript));
            } else {
                uint32_t pc = core.read32(ch + C::kScript);
                for (uint32_t steps = 0; !core.bad_access;) {
                    opcode = core.read8(pc);
                    // A byte below 0x80 is not a command: the channel stops without moving its
                    // address and looks at the same byte next run.
                    if (core.bad_access || opcode < 0x80) break;
                    uint32_t operand = pc + 1;
                    bool yield = false;
                    if (!run_background_command(core, runner, ch, opcode, operand, yield)) return false;
                    pc = operand;
                    core.write32(ch + C::kScript, pc);
                    if (yield) break;
                    // The budget is spent by commands that ran without yielding,
                    // whatever follows them.
                    if (++steps >= budget)
                        return fail_service_runner(runner, kBackgroundBudget, core.read8(pc), pc);
                }
            }
        }
        // Checked per channel, so a bad access stops the pass before the next one starts. The
        // opcode reported is 0 if no command was read.
        if (core.bad_access) return fail_service_runner(runner, kBackgroundBadAccess, opcode, core.first_bad_address);
    }
    return true;
}

}  // namespace pn
