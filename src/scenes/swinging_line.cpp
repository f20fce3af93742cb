/*
 * Poses lines of actors around a pivot, computing each position afresh from the phase in a
 * halfword variable instead of adding to the last one. The pivot sits in three pointer registers
 * that are written at phase 0 and reused afterwards, so a swing has to pass through phase 0 first.
 * The lines and the arm share those registers and the phase, so starting one replaces the pivot of
 * another. The run_ functions at the end map routine addresses to these poses and to smaller
 * helpers for landing, arcs and box tests, and hand back the argument length and yield.
 */
#include "scenes/swinging_line.h"

#include <initializer_list>

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/routine_support.h"
#include "services/field_movement.h"

namespace pn {

namespace {

using namespace routine;

constexpr uint32_t kPhase = 42;
// 0x80 bytes are 64 entries, a quarter of the 256-entry turn. Cosine lookups therefore read up to
// entry 319, past the end of one full turn.
constexpr uint32_t kCosineTable = kSineTable + 0x80;
// The three lists hold one actor number per byte and lie back to back: five, five and six bytes.
constexpr uint32_t kCarryLine = 0x020018D8;
constexpr uint32_t kSecondLine = 0x020018DD;
constexpr uint32_t kArm = 0x020018E2;
constexpr uint32_t kLineLength = 5;
constexpr uint32_t kArmLength = 6;
constexpr uint32_t kBoxTop = 38;
constexpr uint32_t kArcCounters = 205;
constexpr uint32_t kBoxEvent = 163;
constexpr uint32_t kArcSkipFlag = 686;
constexpr uint32_t kArcDirectionFlag = 687;
constexpr uint32_t kPendingEvent = 0x03002A80;
constexpr uint32_t kSinkingActors = 0x086BF9F4;  // four words
constexpr uint32_t kSpeakerCueScript = 0x088F407D;

int32_t table_entry(MachineCore& core, uint32_t table, int32_t k) {
    return int16_t(core.read16(table + 2 * uint32_t(k & 0xFF)));
}

// Register 0 is the pivot's X, 1 its height and 2 its Y.
uint32_t pivot(MachineCore& core, uint32_t n) { return read_pointer_register(core, n); }

// The actors of a line get an affine slot when they have none yet (+100 = 0
// marks it; 255 is an actor that keeps no slot). A full table leaves them as
// they are.
void give_line_affine_slots(MachineCore& core, uint32_t list, uint32_t count) {
    for (uint32_t i = 0; i < count && !core.bad_access; ++i) {
        const uint32_t n = core.read8(list + i);
        if (actor_byte(core, n, actor::kAffineSlot) != 0) continue;
        const uint32_t slot = find_free_affine_slot(core);
        if (slot >= kAffineSlots) return;
        set_actor_byte(core, n, actor::kAffineSlot, slot);
        // Marked at once, so that the search for the next actor in the list finds a different
        // slot.
        core.write8(kAffineSlotUse + slot, 1);
    }
}

void set_rotation(MachineCore& core, uint32_t i, int32_t angle) {
    core.write16(field_of(core, i, actor::kAngle), uint16_t(uint32_t(angle) << 8));
}

// Places actor i at distance r along the line, lifted by `lift`.
void place_on_line(MachineCore& core, uint32_t i, const SwingAngle& a, uint32_t r, uint32_t lift, int32_t side) {
    // The sine and cosine are 16.16 and r is in whole pixels, so the products are 16.16 positions.
    // `side` shifts the actor sideways by that many pixels, split between X and Y by the angle.
    // Unsigned arithmetic lets negative values wrap.
    set_actor_word(core, i, actor::kX, pivot(core, 0) + uint32_t(a.s) * r + uint32_t(side) * uint32_t(a.c));
    set_actor_word(core, i, actor::kHeight, pivot(core, 1) + uint32_t(a.c) * r - lift);
    set_actor_word(core, i, actor::kY, pivot(core, 2) + uint32_t(side) * uint32_t(a.s));
    set_rotation(core, i, a.angle);
}

void carry_party(MachineCore& core, const SwingAngle& a, uint32_t h) {
    const uint32_t p = player(core);
    const uint32_t q = partner(core);
    // Up to phase 54 the pair rides the line, 208 and 180 px from the pivot. From 55 to 64 it
    // holds fixed offsets, moving 1 px left at 58, and actor 21 is placed too. Phase 65 sets both
    // upright and changes X but leaves the heights as they were.
    if (h <= 54) {
        place_on_line(core, p, a, 208, 0x100000, -2);
        place_on_line(core, q, a, 180, 0x100000, -2);
        return;
    }
    const uint32_t x0 = pivot(core, 0);
    const uint32_t h0 = pivot(core, 1);
    const uint32_t y0 = pivot(core, 2);
    set_rotation(core, p, a.angle - 21);
    set_actor_word(core, p, actor::kY, y0);
    core.write16(field_of(core, q, actor::kAngle), 0xE400);
    set_actor_word(core, q, actor::kY, y0);
    set_rotation(core, 21, a.angle);
    if (h == 65) {
        core.write16(field_of(core, p, actor::kAngle), 0);
        set_actor_word(core, p, actor::kX, x0 - 0x760000);
        core.write16(field_of(core, q, actor::kAngle), 0);
        set_actor_word(core, q, actor::kX, x0 - 0x680000);
        return;
    }
    const uint32_t more = h >= 58 ? 0x10000 : 0;
    set_actor_word(core, p, actor::kX, x0 - 0x5E0000 - more);
    set_actor_word(core, p, actor::kHeight, h0 + (h >= 58 ? 0xA80000 : 0xAC0000));
    set_actor_word(core, q, actor::kX, x0 - 0x500000 - more);
    set_actor_word(core, q, actor::kHeight, h0 + 0x960000);
    set_actor_word(core, 21, actor::kX, x0 - 0x910000 - more);
    set_actor_word(core, 21, actor::kHeight, h0 + 0x9C0000);
}

DispatchResult land(MachineCore& core, uint32_t a, int32_t& length) {
    length = 0;
    const int32_t ahead = int32_t(core.read32(a + actor::kVelocityHeight) + core.read32(a + actor::kHeight));
    // Looks one step ahead, so the actor is snapped to the ground before it passes it. Height -2
    // with velocity 3 gives 1, which is at least 0.5 px and lands. The velocities are cleared so
    // that it stays there.
    if (ahead >= 0x8000) {
        const bool is_player = actor_index_of(core, a) == player(core);
        const uint32_t vx = is_player ? 34 : 36;
        core.write32(a + actor::kX, (uint32_t(hvar(core, vx)) << 16) + 0x8000);
        core.write32(a + actor::kY, uint32_t(hvar(core, vx + 1)) << 16);
        core.write32(a + actor::kHeight, 0x8000);
        for (uint32_t f : {actor::kVelocityX, actor::kVelocityHeight, actor::kVelocityY}) core.write32(a + f, 0);
        length = 3;
    }
    return finish(core, true);
}

DispatchResult arc_path(MachineCore& core, uint32_t a, int32_t& length) {
    const uint32_t c = actor_index_of(core, a);
    const uint32_t counter = kArcCounters + c;
    const int32_t e = hvar(core, counter);
    set_hvar(core, counter, uint32_t(e + 1));
    // The wave grows with the counter, and 6400 is 25 * 256, so actor 25 gets the plain sine and
    // each higher number adds 1.0 to it. For actor 25 at e = 64, 256 * 4096 is 16 px.
    const uint32_t w = uint32_t(table_entry(core, kSineTable, e) + 256 * int32_t(c) - 6400) * uint32_t(64 * e);
    if (read_flag(core, kArcDirectionFlag)) {
        core.write32(a + actor::kX, (uint32_t(e - 64) << 16) + 0x8000);
        // Past the limit the counter restarts at 48, not 0. It was already advanced above, so 48
        // is the value the next call uses, giving x -16 here or 336 in the other direction.
        if (int32_t((uint32_t(e - 64) << 17) + 3 * w) > 0x2400000) set_hvar(core, counter, 48);
    } else {
        core.write32(a + actor::kX, (uint32_t(384 - e) << 16) + 0x8000);
        if (int32_t((uint32_t(384 - e) << 17) - 3 * w) <= 0x3FFFFF) set_hvar(core, counter, 48);
    }
    core.write32(a + actor::kHeight, w - 0x11F8000);
    core.write32(a + actor::kY, 0x1208000);
    length = read_flag(core, kArcSkipFlag) ? 0 : 8;
    return finish(core, true);
}

DispatchResult move_toward_points(MachineCore& core, uint32_t a) {
    const bool is_player = actor_index_of(core, a) == player(core);
    const int32_t target = is_player ? 0x908000 : 0xB88000;
    const int32_t x = int32_t(core.read32(a + actor::kX));
    const int32_t y = int32_t(core.read32(a + actor::kY));
    // Covers the distance in 32 frames: from x 80.5 to 144.5 is 2 px per frame. The 64-bit
    // subtraction can't overflow.
    core.write32(a + actor::kVelocityX, uint32_t((int64_t(target) - x) / 32));
    core.write32(a + actor::kVelocityY, uint32_t((int64_t(0xB08000) - y) / 32));
    return finish(core, true);
}

DispatchResult sink_high_actors(MachineCore& core) {
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t i = core.read32(kSinkingActors + 4 * k);
        const uint32_t height = actor_word(core, i, actor::kHeight);
        // Acts only while height plus Y is above 8 px. With Y 100 and height 0, two calls bring
        // the sum to 36 and then -28, and later calls change nothing.
        if (int32_t(height + actor_word(core, i, actor::kY)) > 0x80000)
            set_actor_word(core, i, actor::kHeight, height - 0x400000);
    }
    return finish(core, true);
}

// Sets X and Y only; the actor keeps its height.
DispatchResult place_at_pivot(MachineCore& core, uint32_t arguments) {
    const uint32_t i = arg8(core, arguments, 0);
    set_actor_word(core, i, actor::kX, pivot(core, 0));
    set_actor_word(core, i, actor::kY, pivot(core, 2));
    return finish(core, true);
}

DispatchResult speaker_cue(MachineCore& core) {
    const uint32_t f = uint8_t(core.read8(kFourthRoleIndex) - 1);
    set_actor_byte(core, f, actor::kActive, 1);
    switch_actor_script(core, f, kSpeakerCueScript);
    set_speaker(core, f, kSpeakerCueScript);
    return finish(core, true);
}

}  // namespace

// The sine entry is itself the swing angle in sixteenths of a table step: the high bits pick the
// entry and the low four blend it with the next. 200 gives angle 12 and f = 8, halfway to 13.
// Negated, it gives -13 and f = 8, which is -12.5, so both directions blend correctly.
SwingAngle swing_angle(MachineCore& core, uint32_t phase, bool negate) {
    uint16_t v = core.read16(kSineTable + 2 * (phase & 0xFF));
    if (negate) v = uint16_t(-v);
    SwingAngle a;
    a.angle = int16_t(v) >> 4;
    const int32_t f = v & 15;
    const int32_t s0 = table_entry(core, kSineTable, a.angle);
    const int32_t s1 = table_entry(core, kSineTable, a.angle + 1);
    const int32_t c0 = table_entry(core, kCosineTable, a.angle);
    const int32_t c1 = table_entry(core, kCosineTable, a.angle + 1);
    a.s = s0 * 256 + (s1 - s0) * 16 * f;
    a.c = c0 * 256 + (c1 - c0) * 16 * f;
    return a;
}

void lay_line_of_five(MachineCore& core, uint32_t list, const SwingAngle& a, uint32_t x, uint32_t height, uint32_t y) {
    for (uint32_t i = 0; i < kLineLength; ++i) {
        const uint32_t n = core.read8(list + i);
        const uint32_t r = 96 + 32 * i;
        set_actor_word(core, n, actor::kX, x + uint32_t(a.s) * r);
        // Takes back 32 px per place in the line. Hanging straight down, actor 2 has r = 160 and
        // gets height + 160 - 64, so all five share height + 96.
        set_actor_word(core, n, actor::kHeight, height + uint32_t(a.c) * r - i * 0x200000);
        set_actor_word(core, n, actor::kY, y);
        set_rotation(core, n, a.angle);
    }
}

// Puts the pivot 128 px right of the point where land sets the player down, at height -207.5 px.
void init_swing_pivot(MachineCore& core) {
    write_pointer_register(core, 0, (uint32_t(hvar(core, 34)) << 16) + 0x800000);
    write_pointer_register(core, 1, 0xFF308000);
    write_pointer_register(core, 2, uint32_t(hvar(core, 35)) << 16);
}

void lay_swing_line(MachineCore& core, bool carry) {
    give_line_affine_slots(core, kCarryLine, kLineLength);
    const uint32_t h = hvar(core, kPhase);
    if (h == 0) init_swing_pivot(core);
    const SwingAngle a = swing_angle(core, h, true);
    lay_line_of_five(core, kCarryLine, a, pivot(core, 0), pivot(core, 1), pivot(core, 2));
    // After phase 65 the line goes on swinging, but the party stays where the last call left it.
    if (carry && h <= 65) carry_party(core, a, h);
}

// `parameters` is the address of two actor numbers that ride the line, or 0 for none; a second
// number of 0 means a single rider. The pivot is taken from actor 24 at phase 0, so moving that
// actor later doesn't move the line.
void lay_second_swing_line(MachineCore& core, uint32_t parameters) {
    give_line_affine_slots(core, kSecondLine, kLineLength);
    uint32_t first = 0, second = 0;
    if (parameters != 0) {
        first = core.read8(parameters);
        second = core.read8(parameters + 1);
    }
    const uint32_t h = hvar(core, kPhase);
    if (h == 0) {
        write_pointer_register(core, 0, actor_word(core, 24, actor::kX));
        write_pointer_register(core, 1, actor_word(core, 24, actor::kHeight) - 0x600000);
        write_pointer_register(core, 2, actor_word(core, 24, actor::kY));
        if (parameters != 0) {
            core.write16(field_of(core, first, actor::kAngle), 0);
            if (second != 0) core.write16(field_of(core, second, actor::kAngle), 0);
        }
    }
    const SwingAngle a = swing_angle(core, h, false);
    lay_line_of_five(core, kSecondLine, a, pivot(core, 0), pivot(core, 1), pivot(core, 2));
    if (parameters == 0) return;
    place_on_line(core, first, a, 208, 0x100000, 0);
    if (second != 0) place_on_line(core, second, a, 180, 0x100000, 0);
}

// Rotates (u, v), in pixels, by the angle and adds it to the actor's current place. At angle 0,
// (-8, 96) adds -8 to X and 96 to the height.
void add_rotated_offset(MachineCore& core, uint32_t actor_address, int32_t s, int32_t c, int32_t u, int32_t v) {
    const uint32_t us = uint32_t(u), vs = uint32_t(v), ss = uint32_t(s), cs = uint32_t(c);
    core.write32(actor_address + actor::kX, core.read32(actor_address + actor::kX) + cs * us - ss * vs);
    core.write32(actor_address + actor::kHeight, core.read32(actor_address + actor::kHeight) + ss * us + cs * vs);
}

void lay_six_actor_arm(MachineCore& core) {
    give_line_affine_slots(core, kArm, kArmLength);
    const uint32_t h = hvar(core, kPhase);
    if (h == 0) init_swing_pivot(core);
    const SwingAngle a = swing_angle(core, h, false);
    for (uint32_t i = 0; i < kArmLength; ++i) {
        const uint32_t n = core.read8(kArm + i);
        const uint32_t address = actor_address(core, n);
        // Back to the pivot on each call, because add_rotated_offset adds to what is there and the
        // offsets would otherwise pile up.
        set_actor_word(core, n, actor::kX, pivot(core, 0));
        set_actor_word(core, n, actor::kHeight, pivot(core, 1));
        set_actor_word(core, n, actor::kY, pivot(core, 2));
        const bool last = i == kArmLength - 1;
        add_rotated_offset(core, address, a.s, a.c, last ? -75 : -8, last ? 216 : int32_t(96 + 32 * i));
        set_actor_word(core, n, actor::kHeight, actor_word(core, n, actor::kHeight) - (last ? 0x280000 : i * 0x200000));
        // Negated because the rotation above subtracts s from X, while the two lines add it.
        set_rotation(core, n, -a.angle);
    }
}

int32_t test_player_box(MachineCore& core, uint32_t mode) {
    const uint32_t p = player(core);
    const int32_t px = whole(core, p, actor::kX);
    const int32_t py = whole(core, p, actor::kY);
    const int32_t top = int16_t(hvar(core, kBoxTop));
    const int32_t bottom = int16_t(hvar(core, kBoxTop + 1));
    const int32_t left = int16_t(hvar(core, kBoxTop + 2));
    const int32_t right = int16_t(hvar(core, kBoxTop + 3));
    // The player counts as a 40 px square and touching edges don't count. With left 100 and right
    // 180, overlap holds for x 61 to 179 and inside for 101 to 139. Mode 1 acts on overlap, mode 0
    // as soon as the player isn't wholly inside, and other modes do nothing.
    const bool overlap = top < py + 40 && py < bottom && left < px + 40 && px < right;
    const bool inside = top < py && py + 40 < bottom && left < px && px + 40 < right;
    const bool acts = mode == 1 ? overlap : mode == 0 ? !inside : false;
    if (!acts) return 0;
    static constexpr uint32_t kStanding[4] = {0x088AC0C6, 0x088AC08F, 0x088AC0FD, 0x088AC134};
    // The active byte also carries the facing, 1 to 4; other values keep the current script, but
    // the event is still raised.
    const uint8_t facing = actor_byte(core, p, actor::kActive);
    if (facing >= 1 && facing <= 4) switch_actor_script(core, p, kStanding[facing - 1]);
    core.write8(kFieldOptions, core.read8(kFieldOptions) | 4);
    core.write32(kPendingEvent, var(core, kBoxEvent));
    return 3;
}

DispatchResult run_scene_80a3_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor,
                                            uint32_t /*argument_address*/, int32_t& argument_bytes, uint32_t& yield) {
    switch (routine & ~1u) {
        case 0x080A3318:
            argument_bytes = 0;
            yield = 0;
            // Actor 22 drives the first line and any other actor the second, both without riders.
            if (actor_index_of(core, actor) == 22) lay_swing_line(core, false);
            else lay_second_swing_line(core, 0);
            return finish(core, true);
        case 0x080A333C: yield = 0; return land(core, actor, argument_bytes);
        case 0x080A33C0: case 0x080A34AC:
            // The length is 3 when the box acted and 0 when it didn't; the routine yields either
            // way.
            argument_bytes = test_player_box(core, (routine & ~1u) == 0x080A34AC ? 1 : 0);
            yield = 1;
            return finish(core, true);
        case 0x080A3594: yield = 0; return arc_path(core, actor, argument_bytes);
        case 0x080A3664: argument_bytes = 0; yield = 0; return move_toward_points(core, actor);
        case 0x080A36C4: argument_bytes = 0; yield = 0; return sink_high_actors(core);
        default: return kNotMine;
    }
}

DispatchResult run_scene_80a3_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                             int32_t& argument_bytes) {
    switch (routine & ~1u) {
        case 0x080A2DA8: argument_bytes = 0; lay_swing_line(core, true); return finish(core, true);
        case 0x080A30E4: argument_bytes = 1; return place_at_pivot(core, argument_address);
        case 0x080A3108:
            argument_bytes = 2;
            lay_second_swing_line(core, argument_address);
            return finish(core, true);
        case 0x080A371C: argument_bytes = 0; lay_six_actor_arm(core); return finish(core, true);
        case 0x080A38D4: argument_bytes = 0; return speaker_cue(core);
        default: return kNotMine;
    }
}

// Accepts just the two routines that take no arguments, which is why an argument address of 0 can
// be passed and the length dropped.
DispatchResult run_scene_80a3_text_routine(MachineCore& core, uint32_t routine) {
    switch (routine & ~1u) {
        case 0x080A371C: case 0x080A38D4: {
            int32_t bytes = 0;
            return run_scene_80a3_script_routine(core, routine, 0, bytes);
        }
        default: return kNotMine;
    }
}

}  // namespace pn
