/*
 * Maintains the actor records in console memory: placing actors, giving them scripts, moving them
 * and working out their screen positions. The table address and actor count are read from memory
 * at each use, because a script may replace the table. run_actors is the pass that ties this
 * together: it rebuilds the affine slot map, moves each active actor, runs its script unless it is
 * paused, then has the sprites built. Most setters report failure through core.bad_access, and the
 * _checked variants test the index before calling the plain ones.
 */
#include "engine/actors.h"
#include "engine/scene_loading.h"

#include "engine/actor_helpers.h"
#include "engine/actor_script.h"
#include "engine/event_script.h"
#include "machine/bios.h"
#include "machine/machine_core.h"

namespace pn {

namespace {

uint32_t table(MachineCore& core) { return core.read32(kActorTable); }
uint32_t count(MachineCore& core) { return core.read8(kActorCount); }

int32_t read_s32(MachineCore& core, uint32_t address) { return int32_t(core.read32(address)); }

// Starts a script on the record at `a`; the mute request bit mutes exactly
// the next script started.
void start_script(MachineCore& core, uint32_t a, uint32_t script) {
    core.write32(a + actor::kScriptBase, script);
    core.write16(a + actor::kScriptOffset, 0);
    core.write8(a + actor::kWait, 0);
    // Four bases of four bytes and four states of two bytes; zeroing them drops whatever the
    // previous script left there.
    for (uint32_t k = 0; k < 4; ++k) {
        core.write32(a + actor::kSlotBases + 4 * k, 0);
        core.write16(a + actor::kSlotStates + 2 * k, 0);
    }
    uint8_t bits = core.read8(kScriptSoundBits);
    uint8_t flags = core.read8(a + actor::kFlags);
    if (bits & 0x80) {
        // Clearing the request here limits it to one script. The else branch unmutes an actor
        // whose previous script was muted.
        core.write8(kScriptSoundBits, uint8_t(bits & 0x7F));
        flags |= kFlagMuted;
    } else {
        flags &= uint8_t(~kFlagMuted);
    }
    core.write8(a + actor::kFlags, flags);
}

}  // namespace

uint32_t actor_address(MachineCore& core, uint32_t i) { return table(core) + kActorRecordSize * i; }

// Turns a record address back into an index, or 255 if no record in the table starts there. 255 is
// never a real index, since the count is a single byte and indexes stay below it. An address below
// the table wraps to a huge offset and fails one of the two tests.
uint32_t actor_index_of(MachineCore& core, uint32_t address) {
    const uint32_t offset = address - table(core);
    if (offset % kActorRecordSize != 0) return 255;
    const uint32_t i = offset / kActorRecordSize;
    return i < count(core) ? i : 255;
}

bool spawn_actor(MachineCore& core, uint32_t i, uint8_t active, uint8_t placement, int32_t x, int32_t height,
                 int32_t y, uint32_t script) {
    // Reusing the partner's record drops the follow flag, so it does not carry over to the new
    // actor.
    if (i == core.read8(kPartnerIndex)) core.write8(kPartnerFollowFlag, 0);
    // Has to run before the field writes, so that the values stored below are the final ones.
    clear_actor(core, i);
    const uint32_t a = actor_address(core, i);
    core.write8(a + actor::kActive, active);
    core.write8(a + actor::kPlacement, placement);
    // Clears bit 2 and sets bit 3; spawn_digit_actors reverses this pair after spawning.
    core.write8(a + actor::kFlags, uint8_t((core.read8(a + actor::kFlags) & 0xFB) | 0x08));
    core.write32(a + actor::kX, whole_position(x));
    core.write32(a + actor::kHeight, whole_position(height));
    core.write32(a + actor::kY, whole_position(y));
    start_script(core, a, script);
    return !core.bad_access;
}

bool spawn_actor_checked(MachineCore& core, uint32_t i, uint8_t active, uint8_t placement, int32_t x, int32_t height,
                         int32_t y, uint32_t script) {
    if (!is_actor_index_valid(core, i)) return false;
    return spawn_actor(core, i, active, placement, x, height, y, script);
}

bool set_actor_script(MachineCore& core, uint32_t i, uint32_t script) {
    return set_actor_script_at(core, actor_address(core, i), script);
}

bool set_actor_script_at(MachineCore& core, uint32_t actor_address, uint32_t script) {
    start_script(core, actor_address, script);
    return !core.bad_access;
}

bool set_actor_flags(MachineCore& core, uint32_t i, uint8_t mask, uint8_t value) {
    const uint32_t a = actor_address(core, i) + actor::kFlags;
    core.write8(a, uint8_t((core.read8(a) & ~mask) | value));
    return !core.bad_access;
}

// Packs kind into bits 6-7 and follow into bits 4-5. For kinds 0 and 1, c is the layer mask in the
// low four bits; for kinds 2 and 3 it is the parent's index and the low bits stay zero. Kind 1,
// follow 3, c 1 gives 0x71; kind 2, follow 3, c 5 gives 0xB0 with parent 5.
bool set_actor_mode(MachineCore& core, uint32_t i, uint8_t kind, uint8_t follow, uint8_t c) {
    const uint32_t a = actor_address(core, i);
    uint32_t placement = uint32_t(kind) << 6 | (uint32_t(follow) << 4 & 0x30);
    if (kind <= 1) placement |= c & 0xFu;
    core.write8(a + actor::kPlacement, uint8_t(placement));
    if (kind == 2 || kind == 3) core.write8(a + actor::kParent, c);
    return !core.bad_access;
}

bool set_actor_mode_checked(MachineCore& core, uint32_t i, uint8_t kind, uint8_t follow, uint8_t c) {
    if (!is_actor_index_valid(core, i)) return false;
    return set_actor_mode(core, i, kind, follow, c);
}

// Positions and velocities carry 16 fraction bits. An actor at rest with an acceleration of 0x8000
// stays put on the first call, moves 0.5 on the second and 1.0 on the third.
void step_actor_motion(MachineCore& core, uint32_t a) {
    // The position moves by last frame's velocity; then the velocity changes.
    for (uint32_t axis = 0; axis < 3; ++axis) {
        const uint32_t p = a + actor::kX + 4 * axis;
        const uint32_t v = a + actor::kVelocityX + 4 * axis;
        const uint32_t velocity = core.read32(v);
        core.write32(p, core.read32(p) + velocity);
        core.write32(v, velocity + core.read32(a + actor::kAccelerationX + 4 * axis));
    }
    for (uint32_t axis = 0; axis < 2; ++axis) {
        const uint32_t s = a + actor::kScaleX + 2 * axis;
        int16_t scale = int16_t(uint16_t(core.read16(s) + core.read16(a + actor::kScaleStepX + 2 * axis)));
        // Growth stops at 512. There is no lower limit, so a negative step can take the scale
        // through zero.
        if (scale > 511) scale = 512;
        core.write16(s, uint16_t(scale));
    }
    core.write16(a + actor::kAngle, uint16_t(core.read16(a + actor::kAngle) + core.read16(a + actor::kRotationStep)));
}

// The biases shift the range check so that actors slightly off the left or top edge still count as
// visible; they are taken out again before storing. With a bias of 64, x = -10 becomes 54 and is
// stored as -10, while x = -70 becomes -6, wraps to 0xFFFA and is parked.
void update_screen_position(MachineCore& core, uint32_t a) {
    const int32_t bias_x = read_s32(core, kScreenBiasX);
    const int32_t bias_y = read_s32(core, kScreenBiasY);
    uint32_t X = uint32_t((int32_t(uint32_t(bias_x) + core.read32(a + actor::kX))) >> 16);
    // Each term loses its fraction before the sum, so a height of 0.5 and a y of 0.5 add up to 0,
    // not 1.
    uint32_t Y = uint32_t((read_s32(core, a + actor::kHeight) >> 16) + (read_s32(core, a + actor::kY) >> 16) +
                          (bias_y >> 16));
    const uint8_t placement = core.read8(a + actor::kPlacement);
    uint8_t layers = placement & 0xF;
    // Kind 2 is positioned relative to its parent. The layer mask comes from the parent, but the
    // follow bits tested below are still the actor's own.
    if ((placement >> 6) == 2) {
        const uint32_t parent = actor_address(core, core.read8(a + actor::kParent));
        X += uint32_t(read_s32(core, parent + actor::kX) >> 16);
        Y += uint32_t((read_s32(core, parent + actor::kHeight) >> 16) + (read_s32(core, parent + actor::kY) >> 16));
        layers = core.read8(parent + actor::kPlacement) & 0xF;
    }
    if (layers != 0) {
        // The lowest set bit picks the layer, so a mask of 6 uses layer 1. The loop ends because
        // the mask is not zero.
        uint32_t layer = 0;
        while (!(layers >> layer & 1)) ++layer;
        const uint32_t t = kLayerTransforms + 44 * layer;
        const int32_t dx = int32_t(core.read32(t) + core.read32(t + 16)) >> 16;
        const int32_t dy = int32_t(core.read32(t + 4) + core.read32(t + 20)) >> 16;
        if (placement & 0x10) X += uint32_t(dx);
        if (placement & 0x20) Y += uint32_t(dy);
    }
    // Negative positions turn into large values here, so one comparison per axis catches both
    // sides.
    X &= 0xFFFF;
    Y &= 0xFFFF;
    const uint16_t sx = X >= 512 ? core.read16(kParkingX) : uint16_t(X - uint32_t(bias_x >> 16));
    const uint16_t sy = Y >= 256 ? core.read16(kParkingY) : uint16_t(Y - uint32_t(bias_y >> 16));
    core.write16(a + actor::kScreenX, sx);
    core.write16(a + actor::kScreenY, sy);
}

// The two modes number directions differently: angle 0 gives 4 in the four-way mode and 3 in the
// eight-way mode. Height plays no part.
uint32_t direction_between(MachineCore& core, uint32_t a, uint32_t b, bool eight_way) {
    const uint32_t ra = actor_address(core, a);
    const uint32_t rb = actor_address(core, b);
    const int32_t dx = int32_t(core.read32(rb + actor::kX) - core.read32(ra + actor::kX)) >> 16;
    const int32_t dy = int32_t(core.read32(rb + actor::kY) - core.read32(ra + actor::kY)) >> 16;
    const uint32_t h = arctan2_angle(dx, dy);
    if (!eight_way) {
        if (h >= 0x2000 && h <= 0x5FFF) return 2;
        if (h >= 0x6000 && h <= 0x9FFF) return 3;
        if (h >= 0xA000 && h <= 0xDFFF) return 1;
        return 4;
    }
    if (h < 0x1000 || h >= 0xF000) return 3;
    // 0x1000-0x2FFF gives 4, then one step per 0x2000, wrapping from 8 to 1.
    const uint32_t step = (h - 0x1000) / 0x2000;  // 0..6
    // 0x3000 gives step 1 and direction 5; 0xB000 gives step 5, which wraps to 1.
    return (step + 3) % 8 + 1;
}

uint32_t direction_between_checked(MachineCore& core, uint32_t a, uint32_t b, bool eight_way) {
    // 0 is free to mean a bad index, as neither mode returns it.
    if (!is_actor_index_valid(core, a) || !is_actor_index_valid(core, b)) return 0;
    return direction_between(core, a, b, eight_way);
}

int32_t role_variable_index(MachineCore& core, uint32_t actor_address) {
    const uint32_t i = actor_index_of(core, actor_address);
    const uint32_t roles[4] = {kPlayerIndex, kPartnerIndex, kThirdRoleIndex, kFourthRoleIndex};
    // Roles are tried in order, so an actor holding two of them gets the lower variable.
    for (int32_t role = 0; role < 4; ++role)
        if (core.read8(roles[role]) == i) return 42 + role;
    return -1;
}

// Moves a next to b: directly before it when after is 0, directly behind it when after is 1. With
// the order 3 1 4 2, a = 2 and b = 1, after = 1 gives 3 1 2 4 and after = 0 gives 3 2 1 4.
bool move_in_depth_order(MachineCore& core, uint32_t a, uint32_t b, uint32_t after) {
    const uint32_t n = count(core);
    if (after > 1 || n == 0) return false;
    const uint32_t order = core.read32(kDepthOrder);
    const uint32_t sort_list = core.read32(kSpriteSortList);
    // The list is rewritten in place, so the old order is read from this copy. The count is one
    // byte, so 256 entries are enough.
    uint8_t copy[256];
    bool b_found = false;
    bool a_found = false;
    for (uint32_t k = 0; k < n; ++k) {
        copy[k] = core.read8(order + k);
        // The sort list receives the order as it was before the move, even when the call then
        // fails.
        core.write8(sort_list + 8 * k + 5, copy[k]);
        b_found |= copy[k] == b;
        a_found |= copy[k] == a;
    }
    if (!b_found) return false;
    // An a outside the list, or a == b, would make the new order one entry
    // longer than the list: refuse the first, leave the order for the second.
    if (!a_found) return false;
    if (a == b) return !core.bad_access;
    uint32_t out = 0;
    uint32_t k = 0;
    for (; copy[k] != b; ++k)
        if (copy[k] != a) core.write8(order + out++, copy[k]);
    if (after == 1) {
        core.write8(order + out++, uint8_t(b));
        core.write8(order + out++, uint8_t(a));
    } else {
        core.write8(order + out++, uint8_t(a));
        core.write8(order + out++, uint8_t(b));
    }
    for (++k; k < n; ++k)
        if (copy[k] != a) core.write8(order + out++, copy[k]);
    return !core.bad_access;
}

// Needs a value below 1000, since the first digit indexes the script table directly. The caller's
// y goes in as the height, with the actor's own y at 0. Only digits that are shown use up a
// record: 105 takes three, 7 takes one.
bool spawn_digit_actors(MachineCore& core, uint32_t first, uint32_t value, int32_t x, int32_t y, bool unchecked) {
    static constexpr uint32_t kDivisors[3] = {100, 10, 1};
    uint32_t next = first;
    bool shown = false;
    for (uint32_t divisor : kDivisors) {
        const uint32_t digit = value / divisor;
        value %= divisor;
        if (digit != 0 || shown || divisor == 1) {
            shown = true;
            const uint32_t script = core.read32(kDigitScripts + 4 * digit);
            const bool ok = unchecked ? spawn_actor(core, next, 1, 0x71, x, y, 0, script)
                                      : spawn_actor_checked(core, next, 1, 0x71, x, y, 0, script);
            if (!ok) return false;
            set_actor_flags(core, next, 0x0C, 0x04);
            ++next;
        }
        // Advances for skipped leading zeros too, which keeps numbers right-aligned: 7 appears at
        // x + 16.
        x += 8;
    }
    return !core.bad_access;
}

bool show_number_actors(MachineCore& core, uint32_t first, uint32_t value, int32_t x, int32_t y) {
    return spawn_digit_actors(core, first, value, x, y, true);
}

void log_warning_code(MachineCore& core, uint16_t code) {
    // Reduced before use, so a stray stored index still lands inside the ring; after entry 7 comes
    // entry 0.
    const uint32_t index = core.read32(kWarningIndex) % 8;
    core.write16(kWarningRing + 2 * index, code);
    core.write32(kWarningIndex, (index + 1) % 8);
}

uint32_t find_free_affine_slot(MachineCore& core) {
    for (uint32_t slot = 0; slot < kAffineSlots; ++slot)
        if (core.read8(kAffineSlotUse + slot) == 255) return slot;
    // The slot count itself stands for "none free", so callers must compare before using the
    // result.
    return kAffineSlots;
}

void mark_used_affine_slots(MachineCore& core) {
    const uint32_t n = count(core);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t slot = core.read8(actor_address(core, i) + actor::kAffineSlot);
        if (slot < kAffineSlots) core.write8(kAffineSlotUse + slot, 1);
    }
}

bool run_actors(MachineCore& core, ScriptRunner& runner, uint32_t budget) {
    if (runner.error != kActorOk) return false;
    // All slots are freed and then claimed again from the records, so a slot no longer named by a
    // record becomes available. Inactive records claim theirs too.
    for (uint32_t slot = 0; slot < kAffineSlots; ++slot) core.write8(kAffineSlotUse + slot, 255);
    mark_used_affine_slots(core);
    // A script may change the table (a scene change), so it is read afresh per actor.
    for (uint32_t i = 0; i < count(core); ++i) {
        const uint32_t a = actor_address(core, i);
        if (core.read8(a + actor::kActive) == 0) continue;
        step_actor_motion(core, a);
        if (core.bad_access)
            return record_script_error(runner, kActorBadAccess, 0, core.first_bad_address);
        // Pausing stops only the script; the motion step above has already run.
        if (!(core.read8(a + actor::kFlags) & kFlagPaused) && !run_actor_script(core, runner, a, budget)) return false;
    }
    if (core.bad_access) return record_script_error(runner, kActorBadAccess, 0, core.first_bad_address);
    if (!build_sprites(core, runner)) return false;
    // Reached only when the sprites were built, so a failed pass is not counted.
    core.write16(kActorFrameCount, uint16_t(core.read16(kActorFrameCount) + 1));
    if (core.bad_access) return record_script_error(runner, kActorBadAccess, 0, core.first_bad_address);
    return true;
}

}  // namespace pn
