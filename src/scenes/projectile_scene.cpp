/*
 * Answers the scene's script calls by address, with its state held in actor records, the
 * background scroll shadows and script variables. The sideways camera offset ties the parts
 * together: the sway, recentre and reset calls write it, and the launch, the spawn, the box test
 * and the actor 30 routine use it to relate actor positions to the view. spawn_projectile_set has
 * to run before step_projectile_split, since it creates actors 26 and 28, which the split copies,
 * and seeds the row and countdown variables. The tests answer in byte variable 96, so a script
 * must read it before the next test overwrites it.
 */
#include "scenes/projectile_scene.h"

#include <cstdlib>
#include <initializer_list>

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/routine_support.h"
#include "machine/bios.h"
#include "scenes/scene_dispatch.h"
#include "services/display_shadows.h"
#include "services/field_movement.h"
#include "services/random.h"

namespace pn {
namespace {

using namespace routine;

constexpr uint32_t kBg0X = kShadowBackgrounds + 2, kBg0Y = kShadowBackgrounds + 4;
constexpr uint32_t kBg1X = kShadowBackgrounds + 48 + 2, kBg1Y = kShadowBackgrounds + 48 + 4;
constexpr uint32_t kHits = 96, kSwaySide = 98, kSplitCount = 100, kSplitCounter = 101, kDelay = 34;
constexpr int16_t kCameraRest = -31;

// Narrowing wraps rather than saturates, so 40000 becomes -25536. Sums below are cut to 16 bits
// before they are compared, and the comparisons depend on that.
constexpr int16_t s16(int32_t v) { return int16_t(v); }
int32_t word_of(MachineCore& core, uint32_t i, uint32_t offset) { return int32_t(actor_word(core, i, offset)); }
int16_t bg(MachineCore& core, uint32_t address) { return int16_t(core.read16(address)); }
int16_t camera(MachineCore& core) { return int16_t(core.read16(kProjectileCamera)); }
void set_camera(MachineCore& core, int32_t v) { core.write16(kProjectileCamera, uint16_t(v)); }

// The thrower's point: actor 30 with actor 24 on it, in pixels.
int32_t thrower_x(MachineCore& core) {
    // The 16.16 words are added before the shift so that their fractions can carry: 0x18000 +
    // 0x18000 gives 3 pixels, where shifting each one first would give 2. Unsigned addition keeps
    // an overflow defined.
    return int32_t(uint32_t(word_of(core, 30, actor::kX)) + uint32_t(word_of(core, 24, actor::kX))) >> 16;
}
int32_t thrower_y(MachineCore& core) {
    const uint32_t sum = uint32_t(word_of(core, 30, actor::kY)) + uint32_t(word_of(core, 30, actor::kHeight)) +
                         uint32_t(word_of(core, 24, actor::kY));
    return int32_t(sum) >> 16;
}

// Both ends are exclusive: a target at (100, 50) is hit for x from 73 to 115 and y from 43 to 57.
bool near(int32_t sx, int32_t sy, int32_t tx, int32_t ty) {
    return tx - 28 < sx && sx < tx + 16 && ty - 8 < sy && sy < ty + 8;
}

// Bytes: actor, component (0 x, 1 height, 2 y), u32 value; 3 or more writes nothing.
DispatchResult set_component(MachineCore& core, uint32_t arguments, uint32_t first_offset) {
    const uint8_t i = arg8(core, arguments, 0), f = arg8(core, arguments, 1);
    const uint32_t v = arg32(core, arguments, 2);
    // The components are consecutive words, so component 2 lies 8 bytes past first_offset. The
    // actor index is checked only when something is to be written.
    if (f < 3) {
        if (!is_actor_index_valid(core, i)) return kFailed;
        set_actor_word(core, i, first_offset + 4 * f, v);
    }
    return finish(core, true);
}

DispatchResult players_in_range(MachineCore& core) {
    const uint8_t who[2] = {player(core), partner(core)};
    if (!is_actor_index_valid(core, 28) || !is_actor_index_valid(core, who[0]) || !is_actor_index_valid(core, who[1]))
        return kFailed;
    // Actor 23 gives the left and top edges, actor 28 the right and bottom ones.
    // step_projectile_split raises actor 28's height by 16 pixels per row, so the rectangle grows
    // downward as the split proceeds.
    const int32_t left = s16(whole(core, 23, actor::kX) - 32), right = s16(whole(core, 28, actor::kX) + 24);
    const int32_t top = s16(whole(core, 23, actor::kY) + whole(core, 23, actor::kHeight));
    const int32_t bottom = s16(whole(core, 28, actor::kY) + whole(core, 28, actor::kHeight));
    uint8_t bits = 0;
    for (uint32_t k = 0; k < 2; ++k) {
        const int32_t x = whole(core, who[k], actor::kX), y = whole(core, who[k], actor::kY);
        // Bit 0 stands for the player and bit 1 for the partner, in the order of who; a position
        // exactly on an edge counts as outside.
        if (left < x && x < right && top < y && y < bottom) bits |= uint8_t(1u << k);
    }
    set_var(core, kHits, bits);
    return finish(core, true);
}

}  // namespace

bool test_projectile_box(MachineCore& core, uint32_t arguments) {
    // Cleared before the checks, so that a failure or an inactive actor leaves a miss instead of
    // the previous answer.
    set_var(core, kHits, 0);
    const uint8_t i = arg8(core, arguments, 0);
    const int32_t x0 = int8_t(arg8(core, arguments, 1)), y0 = int8_t(arg8(core, arguments, 2));
    const int32_t x1 = int8_t(arg8(core, arguments, 3)), y1 = int8_t(arg8(core, arguments, 4));
    if (!has_actors(core, 31) || i >= actor_count(core)) return false;
    if (actor_byte(core, i, actor::kActive) == 0) return !core.bad_access;
    // Actor i is placed relative to actor 30. With the camera at rest, -31, the last two terms
    // cancel and dx is the two actor positions plus the BG0 offset.
    const int32_t dx =
        s16(whole(core, 30, actor::kX) + whole(core, i, actor::kX) + bg(core, kBg0X) - camera(core) - 31);
    const int32_t tx = s16(whole(core, 12, actor::kX) + 16);
    if (s16(x0 + dx) < tx && tx < s16(x1 + dx)) {
        const int32_t dy = s16(whole(core, 30, actor::kY) + whole(core, 30, actor::kHeight) +
                               whole(core, i, actor::kHeight) + bg(core, kBg0Y));
        const int32_t ty = s16(whole(core, 12, actor::kY) + 16);
        if (s16(y0 + dy) < ty && ty < s16(y1 + dy)) set_var(core, kHits, 1);
    }
    return !core.bad_access;
}

bool launch_projectile(MachineCore& core) {
    if (!has_actors(core, 31)) return false;
    const int32_t lx = s16(bg(core, kBg0X) + thrower_x(core) - camera(core) - 51);
    const int32_t ly = s16(thrower_y(core) + bg(core, kBg0Y) + 40);
    // Shifting by 17 drops the fraction and halves in one go: actor 13 at 100 and actor 10 at 60
    // give 100 - 20 = 80.
    const int32_t ax = s16(whole(core, 13, actor::kX) + (int32_t(uint32_t(word_of(core, 10, actor::kX)) -
                                                                 uint32_t(word_of(core, 13, actor::kX))) >> 17));
    const int32_t ay = s16(whole(core, 13, actor::kY) + (int32_t(uint32_t(word_of(core, 10, actor::kY)) -
                                                                 uint32_t(word_of(core, 13, actor::kY))) >> 17));
    const int32_t dx = s16(ax - lx), dy = s16(ay - ly), f = std::abs(dx);
    // 8.8 pixels per frame; the longer axis moves one pixel per frame.
    int32_t vx, vy;
    // The comparison is signed, so a target above the launch point takes this branch and x gets
    // the full pixel. For dx = -40 and dy = 80 the other branch runs: vy = 256 and vx = -(40 * 256
    // / 80) = -128, half a pixel to the left.
    if (dy < f) {
        vy = divide_or_zero(s16(dy * 128) * 256, s16(f * 128));
        vx = dx > 0 ? 256 : -256;
    } else {
        vy = 256;
        const int32_t q = divide_or_zero(s16(f * 128) * 256, s16(dy * 128));
        vx = dx > 0 ? q : -q;
    }
    // 8.8 becomes 16.16 here: 256 << 8 is 0x10000, one pixel.
    set_actor_word(core, 26, actor::kVelocityX, uint32_t(vx) << 8);
    set_actor_word(core, 26, actor::kVelocityY, uint32_t(vy) << 8);
    set_actor_word(core, 26, actor::kX, uint32_t(lx) << 16);
    set_actor_word(core, 26, actor::kY, uint32_t(ly) << 16);
    // The acceleration is 1/128 of the velocity on both axes, so the projectile speeds up without
    // leaving its line.
    set_actor_word(core, 26, actor::kAccelerationX, uint32_t(2 * vx));
    set_actor_word(core, 26, actor::kAccelerationY, uint32_t(2 * vy));
    return !core.bad_access;
}

bool test_projectile_hits(MachineCore& core) {
    const uint8_t p = player(core), q = partner(core);
    if (!has_actors(core, 27) || !is_actor_index_valid(core, p) || !is_actor_index_valid(core, q)) return false;
    set_var(core, kHits, 0);
    const int32_t sx = whole(core, 26, actor::kX), sy = whole(core, 26, actor::kY);
    const int32_t px = whole(core, p, actor::kX), py = whole(core, p, actor::kY);
    const int32_t qx = whole(core, q, actor::kX), qy = whole(core, q, actor::kY);
    // Adds half the difference to the smaller value, so the argument order does not matter and odd
    // distances round down: 3 and 6 give 4.
    auto mid = [](int32_t a, int32_t b) { return a < b ? a + (b - a) / 2 : b + (a - b) / 2; };
    uint8_t bits = 0;
    if (near(sx, sy, px, py)) bits |= 1;
    if (near(sx, sy, qx, qy)) bits |= 2;
    // A hit on the midpoint between the two counts for both, hence both bits. Bit 2, value 4,
    // reports separately that the projectile has left the area.
    if (near(sx, sy, mid(px, qx), mid(py, qy))) bits |= 3;
    if (sy > 216 || sx < -48 || sx > 320) bits |= 4;
    set_var(core, kHits, bits);
    return !core.bad_access;
}

bool spawn_projectile_set(MachineCore& core) {
    if (!has_actors(core, 31)) return false;
    const int32_t o = s16(bg(core, kBg0X) + thrower_x(core) - camera(core));
    const int32_t r = s16(thrower_y(core) + bg(core, kBg0Y) + 42);
    // The chain stops at the first failed spawn; actors spawned before it stay, and the split
    // variables keep their old values.
    const bool ok = spawn_actor_checked(core, 23, 1, 114, o - 63, 0, r, 0x88F4BC9) &&
                    spawn_actor_checked(core, 26, 1, 114, o - 63, 0, r + 16, 0x88F4BF0) &&
                    spawn_actor_checked(core, 27, 1, 114, o - 27, 0, r, 0x88F4BD6) &&
                    spawn_actor_checked(core, 28, 1, 114, o - 27, 0, r + 16, 0x88F4BF0);
    if (!ok) return false;
    set_var(core, kSplitCount, 0);
    // A countdown of 1 makes the first call of step_projectile_split work at once.
    set_var(core, kSplitCounter, 1);
    return !core.bad_access;
}

bool step_projectile_split(MachineCore& core) {
    const uint8_t n = var(core, kSplitCount);
    if (n >= 7) return !core.bad_access;  // the pair table has seven rows
    const uint8_t counter = var(core, kSplitCounter);
    // The countdown is stored before it is tested. A row is handled when it stood at 1, and
    // setting it back to 1 below makes the next call handle the next row.
    set_var(core, kSplitCounter, counter - 1);
    if (counter != 1) return !core.bad_access;
    const uint16_t a = core.read16(kSplitPairs + 4 * n), b = core.read16(kSplitPairs + 4 * n + 2);
    if (!has_actors(core, 29) || !is_actor_index_valid(core, a) || !is_actor_index_valid(core, b)) return false;
    set_var(core, kSplitCounter, 1);
    // Copies the whole records of 26 and 28, position included. This must come before the height
    // change below, so that the copies stay where the originals were while those move on by 16
    // pixels (0x100000).
    for (uint32_t k = 0; k < kActorRecordSize; k += 4) {
        core.write32(actor_address(core, a) + k, actor_word(core, 26, k));
        core.write32(actor_address(core, b) + k, actor_word(core, 28, k));
    }
    for (uint32_t i : {26u, 28u})
        set_actor_word(core, i, actor::kHeight, actor_word(core, i, actor::kHeight) + 0x100000);
    // The frame is chosen once, from the copy of actor 26, and given to both copies so that the
    // pair shows the same picture.
    const uint32_t frame = core.read16(actor_address(core, a) + actor::kScriptOffset) == 5 ? 0x88976AC : 0x88976B4;
    for (uint32_t i : {uint32_t(a), uint32_t(b)}) {
        set_actor_word(core, i, actor::kScriptBase, 0x88F4BE3);
        set_actor_word(core, i, actor::kFrame, frame);
    }
    set_var(core, kSplitCount, n + 1);
    return !core.bad_access;
}

DispatchResult run_projectile_scene_script_routine(MachineCore& core, uint32_t routine, uint32_t arguments,
                                                   int32_t& argument_bytes) {
    // Bit 0 is masked off, so an address with the Thumb bit set matches the same case. Cases
    // without arguments leave argument_bytes as the caller set it.
    switch (routine & ~1u) {
    case 0x80B9B68:
        set_camera(core, kCameraRest);
        return finish(core, true);
    case 0x80B9B7C:
        argument_bytes = 6;
        return set_component(core, arguments, actor::kVelocityX);
    case 0x80B9BCC:
        argument_bytes = 6;
        return set_component(core, arguments, actor::kX);
    case 0x80B9CD8:
        argument_bytes = 5;
        return finish(core, test_projectile_box(core, arguments));
    case 0x80B9DF8:
        return finish(core, launch_projectile(core));
    case 0x80B9F14:
        return finish(core, test_projectile_hits(core));
    case 0x80BA0F8:
        return finish(core, spawn_projectile_set(core));
    case 0x80BA1FC:
        return finish(core, step_projectile_split(core));
    case 0x80BA2B4:
        return players_in_range(core);
    case 0x80BA398:
        // A draw of 1 gives 120 and a draw of 2 gives 180.
        set_hvar(core, kDelay, random_in_range(core, 1, 4) * 60 + 60);
        return finish(core, true);
    case 0x80BA3C0: {
        argument_bytes = 1;
        const uint8_t event = arg8(core, arguments, 0);
        core.write8(kFieldOptions, core.read8(kFieldOptions) | 4);
        // The byte is sign-extended to 16 bits and then zero-extended: 0xFE is stored as
        // 0x0000FFFE.
        core.write32(kPendingResult, uint16_t(int16_t(int8_t(event))));
        return finish(core, true);
    }
    case 0x80BA3D8:
        if (!is_actor_index_valid(core, 30)) return kFailed;
        set_var(core, kSwaySide, s16(bg(core, kBg0X) + thrower_x(core)) < whole(core, 10, actor::kX) ? 1 : 0);
        return finish(core, true);
    case 0x80BA428: {
        // Two pixels per call, turning at 65 and -119. From the rest position -31 the right end
        // takes 48 calls, and a full sweep from 65 to -119 takes 92.
        const int32_t c = s16(camera(core) + (var(core, kSwaySide) ? -2 : 2));
        set_camera(core, c);
        if (c >= 65) set_var(core, kSwaySide, 1);
        if (c <= -119) set_var(core, kSwaySide, 0);
        return finish(core, true);
    }
    case 0x80BA488: {
        set_var(core, kHits, 0);
        const int16_t c = camera(core);
        // The arrival is reported by the call that finds the camera already at rest: from -29, two
        // calls move it and the third sets the variable.
        if (c == kCameraRest)
            set_var(core, kHits, 1);
        else
            set_camera(core, c < kCameraRest ? c + 1 : c - 1);
        return finish(core, true);
    }
    case 0x80BA4D8: {
        argument_bytes = 2;
        const uint8_t low = arg8(core, arguments, 0), high = arg8(core, arguments, 1);
        set_camera(core, uint16_t(high << 8) | uint16_t(int16_t(int8_t(low))));
        return finish(core, true);
    }
    case 0x80BA4F4:
        set_hvar(core, kDelay, uint16_t(104 - core.read16(kBg1X)));
        return finish(core, true);
    case 0x80BA514:
        if (!is_actor_index_valid(core, 37)) return kFailed;
        // An actor 37 already running this script is left alone, so repeated calls do not restart
        // it.
        if (actor_byte(core, 37, actor::kActive) != 0 && actor_word(core, 37, actor::kScriptBase) == 0x88F4D77)
            return finish(core, true);
        return finish(core, spawn_actor_checked(core, 37, 1, 0, 0, 0, 0, 0x88F4D77));
    case 0x80BA55C:
        core.write8(0x20046CF, core.read8(0x3001F94));
        return finish(core, true);
    default:
        return kNotMine;
    }
}

DispatchResult run_projectile_scene_actor_routine(MachineCore& core, uint32_t routine, int32_t& argument_bytes,
                                                  uint32_t& yield) {
    const uint32_t x = routine & ~1u;
    if (x != 0x80B9C1C && x != 0x80B9C64) return kNotMine;
    argument_bytes = 0;
    if (!has_actors(core, 31)) return kFailed;
    // Actor 30 follows the view: the BG0 minus BG1 offset, shifted by the camera.
    const int32_t dx = s16(bg(core, kBg0X) - 73) - s16(bg(core, kBg1X) - camera(core));
    // The shift is zero when BG0 x minus BG1 x equals 73 minus the camera, which is 104 at the
    // rest value -31.
    set_actor_word(core, 30, actor::kX, actor_word(core, 30, actor::kX) + (uint32_t(dx) << 16));
    if (x == 0x80B9C64) {
        const int32_t dy = s16(bg(core, kBg0Y) + 3) - s16(bg(core, kBg1Y) + 56);
        // Height is folded into y here, less 48.5 pixels (0x308000).
        set_actor_word(core, 30, actor::kY,
                       actor_word(core, 30, actor::kY) + (uint32_t(dy) << 16) + actor_word(core, 30, actor::kHeight) -
                           0x308000);
    }
    yield = 1;
    return finish(core, true);
}

}  // namespace pn
