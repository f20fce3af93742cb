/*
 * Works on actor records, variables and flags in the machine's memory, reached through core, and
 * keeps no state of its own. The two run_ functions at the end pick a handler by routine address
 * and report how many argument bytes it takes. Steering moves actor 12 and stores the quadrant
 * where it lies as seen from actor 10; the throw reads that quadrant to choose scripts and sends
 * actor 11 toward actor 12. Placing the two markers saves their point numbers in variables that
 * show_markers reads back.
 */
#include "scenes/steering.h"

#include <cstdlib>

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/routine_support.h"
#include "machine/bios.h"
#include "services/display_shadows.h"
#include "services/keypad.h"
#include "services/random.h"

namespace pn {
namespace {

using namespace routine;

constexpr uint32_t kBg1X = kShadowBackgrounds + 48 + 2, kBg1Y = kShadowBackgrounds + 48 + 4;
constexpr uint32_t kResult = 96, kQuadrant = 416, kThrowFrames = 417, kCarrier = 18, kAreaKey = 40, kNameResult = 437;
constexpr uint32_t kDropCountdown = 55;
constexpr uint32_t kFlagA = 672, kFlagB = 688, kFlagMarkers = 679;
constexpr uint32_t kCarriedScript = 0x88E4BFF;  // the carrier's script that shifts what it carries
constexpr uint32_t kNameCompareLimit = 0x2000;


uint32_t larger_magnitude(int32_t a, int32_t b) {
    const uint32_t ua = a < 0 ? 0u - uint32_t(a) : uint32_t(a), ub = b < 0 ? 0u - uint32_t(b) : uint32_t(b);
    return ua > ub ? ua : ub;
}

// Strictly inside c's box, all in unsigned 16-bit pixels.
DispatchResult box_test(MachineCore& core, uint32_t arguments, uint16_t px, uint16_t py) {
    // The argument bytes are the actor, then the left, top, right and bottom offsets from its
    // position. With the actor at x 100 and offsets 4 and 20, px passes from 105 to 119. An
    // inactive actor gives 0.
    const uint8_t c = arg8(core, arguments, 0);
    const uint8_t x0 = arg8(core, arguments, 1), y0 = arg8(core, arguments, 2);
    const uint8_t x1 = arg8(core, arguments, 3), y1 = arg8(core, arguments, 4);
    const uint16_t cx = uint16_t(whole(core, c, actor::kX)), cy = uint16_t(whole(core, c, actor::kY));
    const bool inside = actor_byte(core, c, actor::kActive) != 0 && uint16_t(cx + x0) < px && px < uint16_t(cx + x1) &&
                        uint16_t(cy + y0) < py && py < uint16_t(cy + y1);
    set_var(core, kResult, inside ? 1 : 0);
    return finish(core, true);
}

// The first point-set record with the key, 0 when none.
uint32_t find_point_set(MachineCore& core, uint32_t key) {
    for (uint32_t r = 0; r < kPointSetCount; ++r) {
        const uint32_t record = kPointSets + 16 * r;
        if (core.read16(record + 8) == key) return record;
    }
    return 0;
}

// Spawns actors 25 and 26 at the point numbers saved in the record's two variables. An unknown key
// falls back to the record in IWRAM, and a variable of 0 skips its marker.
bool show_markers(MachineCore& core, uint32_t arguments) {
    uint32_t record = find_point_set(core, arg8(core, arguments, 0));
    if (record == 0) record = kStoredPointSet;
    const uint32_t points = core.read32(record);
    const uint32_t slots[2] = {core.read16(record + 12), core.read16(record + 14)};
    for (uint32_t k = 0; k < 2; ++k) {
        const uint8_t point = var(core, slots[k]);
        if (point == 0) continue;
        const int32_t x = int16_t(core.read16(points + 4 * point)), y = int16_t(core.read16(points + 4 * point + 2));
        if (!spawn_actor_checked(core, 25 + k, 1, 114, x, 0, y, 0x88E4466)) return false;
    }
    return !core.bad_access;
}

bool start_drop(MachineCore& core, uint32_t arguments) {
    const uint8_t a = arg8(core, arguments, 0), carrier = var(core, kCarrier);
    if (!spawn_actor_checked(core, a, 1, 0xB0, 0, 0, 0, 0x88F3D76) || !set_actor_mode(core, a, 2, 3, carrier))
        return false;
    const bool shifted = actor_word(core, carrier, actor::kScriptBase) == kCarriedScript;
    set_actor_word(core, a, actor::kX, shifted ? 0x148000 : 0xC8000);
    // Y gains 100 px (0x640000) and the next line takes the same from the height, so their sum
    // doesn't change.
    set_actor_word(core, a, actor::kY, (shifted ? 0x48000 : 0xC8000) + 0x640000);
    set_actor_word(core, a, actor::kHeight, actor_word(core, a, actor::kHeight) - 0x640000);
    set_hvar(core, kDropCountdown, 64);
    return !core.bad_access;
}

// The dropped actor grows from 160 to 512 as the countdown runs out.
bool step_drop_scale(MachineCore& core, uint32_t actor_record) {
    if (core.read8(actor_record + actor::kAffineSlot) == kNoAffineSlot) {
        // With every slot taken the actor stays without one; only its scale moves.
        const uint32_t slot = find_free_affine_slot(core);
        if (slot < kAffineSlots) {
            core.write8(actor_record + actor::kAffineSlot, uint8_t(slot));
            core.write8(kAffineSlotUse + slot, 1);
        }
    }
    // The scale uses the count from before the decrement: 64 gives 512 - (90112 >> 8) = 160, 32
    // gives 424 and 0 gives 512, where further calls stay.
    const uint32_t c = hvar(core, kDropCountdown);
    if (c != 0) set_hvar(core, kDropCountdown, c - 1);
    const uint16_t scale = uint16_t(512 - ((c * c * 22) >> 8));
    core.write16(actor_record + actor::kScaleX, scale);
    core.write16(actor_record + actor::kScaleY, scale);
    return !core.bad_access;
}

bool name_test(MachineCore& core) {
    const uint8_t language = core.read8(kLanguageIndex);
    uint32_t matched = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t text = core.read32(kNameTexts + 20 * i + 4 * language);
        uint32_t k = 0;
        for (;;) {
            // Stops at the end of the name or at the first difference; the text matches if it ends
            // at that place. Text AB against name ABC stops at k = 2 and counts as a match. A
            // later match replaces an earlier one.
            const uint8_t n = core.read8(kPlayerName + k);
            if (n == 0 || n != core.read8(text + k) || core.bad_access) break;
            if (++k >= kNameCompareLimit) return false;
        }
        if (core.read8(text + k) == 0) matched = i + 1;
    }
    // Drawn whatever the match. No match gives 0 to 2, the first text 1 or 2, the second 0 and the
    // third 0 or 1.
    const uint8_t r = uint8_t(random_in_range(core, 0, 100));
    uint8_t reaction = 0;
    switch (matched) {
    case 0: reaction = r % 3; break;
    case 1: reaction = uint8_t((r & 1) + 1); break;
    case 2: reaction = 0; break;
    default: reaction = r & 1; break;
    }
    set_var(core, kNameResult, reaction);
    return !core.bad_access;
}

}  // namespace

bool step_steered_actor(MachineCore& core) {
    publish_keys(core, 0);
    // Bits 4 to 7 are the D-pad. Right alone is 0x10 and picks entry 1; Left alone is 0x20 and
    // picks entry 2.
    const uint32_t entry = kStepTable + 4 * ((hvar(core, 0) >> 4) & 15);
    uint16_t sx = core.read16(entry), sy = core.read16(entry + 2);
    const int16_t screen_x = int16_t(core.read16(field_of(core, 12, actor::kScreenX)));
    const int16_t screen_y = int16_t(core.read16(field_of(core, 12, actor::kScreenY)));
    // Steps above 0xF000 are negative ones.
    if (screen_x <= 8 && sx > 0xF000) sx = 0;
    // At x 208 a step of 2 is dropped but 0xFFFE, which is -2, passes, so the actor can come back
    // from an edge. The test uses the screen position stored before this step.
    if (screen_x >= 208 && sx < 0xF000) sx = 0;
    if (screen_y <= 8 && sy > 0xF000) sy = 0;
    if (screen_y >= 128 && sy < 0xF000) sy = 0;
    set_actor_word(core, 12, actor::kX, actor_word(core, 12, actor::kX) + (uint32_t(sx) << 16));
    set_actor_word(core, 12, actor::kY, actor_word(core, 12, actor::kY) + (uint32_t(sy) << 16));
    // Compares a point 16 px into actor 12 with one 24 px into actor 10, after the move. With both
    // at x 90, 106 < 114 counts as left.
    const bool left = actor_word(core, 12, actor::kX) + 0x100000 < actor_word(core, 10, actor::kX) + 0x180000;
    const bool above = actor_word(core, 12, actor::kY) + 0x100000 < actor_word(core, 10, actor::kY) + 0x180000;
    const uint32_t script = left ? (above ? 0x88AD7CA : 0x88AD7B2) : (above ? 0x88AD7D6 : 0x88AD7BE);
    if (!override_actor_script(core, 10, script)) return false;
    // 0 is left and below, 1 right and below, 2 left and above, 3 right and above; start_throw's
    // script table depends on this order.
    set_var(core, kQuadrant, (above ? 2 : 0) + (left ? 0 : 1));
    int32_t bytes = 0;
    if (dispatch_script_routine(core, 0x801C7C8, 0, bytes) != kDone) return false;
    const uint16_t keys = hvar(core, 0);
    if (keys & 1) write_flag(core, kFlagA, true);
    if (keys & 2) write_flag(core, kFlagB, true);
    return !core.bad_access;
}

// Sends actor 11 from actor t to actor 12. Clearing the flag uses up the button press that
// step_steered_actor recorded.
bool start_throw(MachineCore& core, uint32_t arguments) {
    const uint8_t t = arg8(core, arguments, 0);
    write_flag(core, kFlagA, false);
    if (!override_actor_script(core, 12, 0x889F620)) return false;
    if (!spawn_actor_checked(core, 11, 1, 114, 0, 0, 0, t == 10 ? 0x88F3ADF : 0x88F3AF5)) return false;
    set_actor_flags(core, 11, 12, 0);
    if (t == 10) {
        static constexpr uint32_t kThrowScripts[4] = {0x88AD863, 0x88AD8BB, 0x88AD913, 0x88AD96B};
        const uint8_t q = var(core, kQuadrant);
        if (q < 4) {
            const uint32_t s = kThrowScripts[q];
            if (!override_actor_script(core, 10, s - 53)) return false;
            if (!spawn_actor_checked(core, 9, 1, 0xB0, 0, 0, 0, s)) return false;
        }
        if (!set_actor_mode(core, 9, 2, 3, 10)) return false;
    }
    const int32_t dx = int32_t(actor_word(core, 12, actor::kX) - actor_word(core, t, actor::kX) - 0x80000);
    const int32_t dy = int32_t(actor_word(core, 12, actor::kY) - actor_word(core, t, actor::kY) - 0x70000);
    // One frame per 4 px of the longer axis: 16 fraction bits plus a division by 4 make the shift
    // of 18. With dx 80 px and dy -30 px, n is 20 and the velocities are 4 and -1.5 px.
    const int32_t n = int32_t(larger_magnitude(dx, dy)) >> 18;
    set_var(core, kThrowFrames, uint8_t(n));
    set_actor_word(core, 11, actor::kVelocityX, uint32_t(divide_or_zero(dx, n)));
    set_actor_word(core, 11, actor::kVelocityY, uint32_t(divide_or_zero(dy, n)));
    // Below 4 px n is 0 and so are both velocities, but the throw still lasts one frame.
    if (var(core, kThrowFrames) == 0) set_var(core, kThrowFrames, 1);
    return !core.bad_access;
}

bool launch_actor_to_point(MachineCore& core, uint32_t point, uint32_t b, uint32_t c) {
    const bool shifted = actor_word(core, c, actor::kScriptBase) == 0x88E4C34;
    set_actor_word(core, b, actor::kX, actor_word(core, c, actor::kX) + (shifted ? 0x14000 : 0xC000));
    set_actor_word(core, b, actor::kY, actor_word(core, c, actor::kY) + (shifted ? 0x4000 : 0xC000));
    const uint32_t targets[2] = {(uint32_t(core.read16(point)) << 16) + 0x8000,
                                 (uint32_t(core.read16(point + 2)) << 16) + 0x8000};
    const uint32_t positions[2] = {actor::kX, actor::kY}, velocities[2] = {actor::kVelocityX, actor::kVelocityY};
    for (uint32_t k = 0; k < 2; ++k) {
        // Started 63 steps back so it lands on the pixel centre.
        const int32_t v = divide_or_zero(int32_t(targets[k] - actor_word(core, b, positions[k])), 63);
        set_actor_word(core, b, velocities[k], uint32_t(v));
        // Moves the remainder of the division into the start. For 100 px, 6553600 / 63 gives
        // 104025 with 25 left over, so the start shifts by 25/65536 px and the end is exact.
        set_actor_word(core, b, positions[k], targets[k] - uint32_t(63 * v));
    }
    return !core.bad_access;
}

bool place_pair_at_random_points(MachineCore& core) {
    const uint8_t key = var(core, kAreaKey), c = var(core, kCarrier);
    const uint32_t record = find_point_set(core, key);
    uint32_t entry = 0;
    if (record != 0) {
        const uint32_t list = core.read32(record + 4), count = core.read16(record + 10);
        for (uint32_t k = 0; k < count && !core.bad_access; ++k) {
            // An entry is 8 bytes: first and last point number, 16 bits each, then the carrier at
            // offset 4.
            if (core.read8(list + 8 * k + 4) == c) {
                entry = list + 8 * k;
                break;
            }
        }
    }
    if (entry == 0) {
        set_actor_byte(core, 25, actor::kActive, 0);
        set_actor_byte(core, 26, actor::kActive, 0);
        write_flag(core, kFlagMarkers, false);
        return !core.bad_access;
    }
    // launch_actor_to_point picks its start offset by testing for 0x88E4C34, so the script must
    // change before both launches.
    const uint32_t script = actor_word(core, c, actor::kScriptBase) == kCarriedScript ? 0x88E4C34 : 0x88E4C07;
    if (!override_actor_script(core, c, script)) return false;
    write_flag(core, kFlagMarkers, true);
    const uint32_t points = core.read32(record);
    const uint32_t low = core.read16(entry), high = core.read16(entry + 2);
    const uint32_t l = random_in_range(core, low, high + 1);
    if (!launch_actor_to_point(core, points + 4 * l, 25, c)) return false;
    set_var(core, core.read16(record + 12), l);
    // A second point other than the first whenever the range holds two.
    const uint32_t n = high - low + 1;
    // r runs from 1 to n - 1 because the upper bound is exclusive. With points 5 to 8, l = 7 and r
    // = 3, (3 + 2) % 4 = 1 gives point 6. A range of one point gives that point twice.
    const uint32_t r = random_in_range(core, 1, n);
    const uint32_t m = low + uint32_t(remainder_or_zero(int32_t(r + l - low), int32_t(n)));
    if (!launch_actor_to_point(core, points + 4 * m, 26, c)) return false;
    set_var(core, core.read16(record + 14), m);
    return !core.bad_access;
}

// Bit 0 of the address is the Thumb bit and is masked off before matching. An address not listed
// returns kNotMine and leaves argument_bytes untouched.
DispatchResult run_scene_80a2_script_routine(MachineCore& core, uint32_t routine, uint32_t arguments,
                                             int32_t& argument_bytes) {
    switch (routine & ~1u) {
    case 0x80A21D4:
        argument_bytes = 0;
        return finish(core, step_steered_actor(core));
    case 0x80A2350:
        argument_bytes = 1;
        return finish(core, start_throw(core, arguments));
    case 0x80A2518:
        argument_bytes = 5;
        // The point 16 px into actor 12 is the one the quadrant comparison uses too.
        return box_test(core, arguments, uint16_t(whole(core, 12, actor::kX) + 16),
                        uint16_t(whole(core, 12, actor::kY) + 16));
    case 0x80A25B0:
        argument_bytes = 5;
        return box_test(core, arguments, uint16_t(whole(core, 11, actor::kX)), uint16_t(whole(core, 11, actor::kY)));
    case 0x80A2744:
        argument_bytes = 0;
        return finish(core, place_pair_at_random_points(core));
    case 0x80A28B4:
        argument_bytes = 1;
        return finish(core, show_markers(core, arguments));
    case 0x80A291C:
        argument_bytes = 1;
        return finish(core, start_drop(core, arguments));
    case 0x80A2994:
        argument_bytes = 0;
        return finish(core, name_test(core));
    default:
        return kNotMine;
    }
}

DispatchResult run_scene_80a2_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor_record, uint32_t,
                                            int32_t& argument_bytes, uint32_t& yield) {
    switch (routine & ~1u) {
    case 0x80A2628: {
        argument_bytes = 0;
        // Reaches x 256 px in 40 frames.
        const int32_t x = int32_t(core.read32(actor_record + actor::kX));
        core.write32(actor_record + actor::kVelocityX, uint32_t(divide_or_zero(int32_t(0x1000000 - uint32_t(x)), 40)));
        return finish(core, true);
    }
    case 0x80A2648:
        argument_bytes = 0;
        // Subtracting the scroll ties actor 12 to a fixed place on the background: a scroll of 10
        // gives x 104.5 - 10 = 94.5.
        set_actor_word(core, 12, actor::kX, 0x688000 - (uint32_t(core.read16(kBg1X)) << 16));
        set_actor_word(core, 12, actor::kHeight, 0x8000);
        set_actor_word(core, 12, actor::kY, 0x408000 - (uint32_t(core.read16(kBg1Y)) << 16));
        yield = 1;
        return finish(core, true);
    case 0x80A2AD4:
        argument_bytes = 0;
        return finish(core, step_drop_scale(core, actor_record));
    default:
        return kNotMine;
    }
}

}  // namespace pn
