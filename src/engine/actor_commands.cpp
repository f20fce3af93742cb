/*
 * Runs script commands that place, move, turn, pose, save and respawn actors by reading and
 * writing guest memory. Each run function reduces the routine address to a key, picks a case,
 * reads its operands from the argument bytes and reports through count how many bytes it used.
 * Commands pass state to one another in script variables: halfwords 34 to 36 carry coordinates,
 * while bytes 96 to 105 carry results, turn state and choreography phase, so the order in which a
 * script calls them matters. A key unknown to the command switch goes on to the dialogue poses,
 * and kNotMine means that no case took it.
 */
#include "engine/actor_commands.h"

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/event_script.h"
#include "engine/routine_support.h"
#include "engine/screen_effects.h"
#include "machine/bios.h"
#include "machine/guest_math.h"
#include "services/display_shadows.h"
#include "services/field_movement.h"

namespace pn {

using namespace routine;

namespace {

constexpr uint32_t kRoutineScratch = 0x03001134;
constexpr uint32_t kTurnFacingRoutine = 0x0801C9B4;  // answered by the script head itself
constexpr uint32_t kTurnStartRoutine = 0x0801CA3C;
constexpr uint32_t kTurnStepRoutine = 0x0801CA74;
constexpr uint32_t kGlideRoutine = 0x0801CCE4;
constexpr uint32_t kChoreographyBlock = 0x0200086E;

// The table is read from guest memory at each call. Kind 2 with index 3 reads kTurnScripts + 64 +
// 12; an index above 7 would run into the next kind.
uint32_t turn_script(MachineCore& core, uint32_t kind, uint32_t index) {
    return core.read32(kTurnScripts + 32 * kind + 4 * index);
}

// Another routine run by its guest address: anything but done is a failure.
bool run_script_routine(MachineCore& core, uint32_t routine, uint32_t arguments) {
    int32_t ignored = 0;
    return dispatch_script_routine(core, routine, arguments, ignored) == kDone;
}

// Calls the facing switch directly instead of going through the dispatcher. The byte count is
// dropped because the operands come from a fixed block, not from the running script.
bool run_facing_routine(MachineCore& core, uint32_t routine, uint32_t arguments) {
    int32_t ignored = 0;
    return run_actor_facing_routine(core, routine, arguments, ignored) == kDone;
}

// Variables 0 and 1 are both input and output, so both actor indices are read before either
// direction is written. Otherwise the second call would take a direction for an actor.
void directions_of_pair(MachineCore& core) {
    const uint8_t a = var(core, 0), b = var(core, 1);
    set_var(core, 0, direction_between(core, a, b, false));
    set_var(core, 1, direction_between(core, b, a, false));
}

// 0x801CA3C: which way round a turn toward the target is shorter.
void start_turn(MachineCore& core, uint8_t v) {
    // Works on four variables in a row: v is the target, v + 1 the current facing, v + 2 the way
    // round (1 up, anything else down, 0 when finished) and v + 3 the delay. The target comes in
    // counted from 1 and is stored counted from 0, as step_turn compares it.
    const uint8_t t = var(core, v);
    set_var(core, v, t - 1);
    // This is the current facing minus the stored goal, less one. Facing 6 with target 3 (goal 2)
    // gives 3, which matches neither test, so for an exactly opposite goal v + 2 keeps its old
    // value. Facing 4 gives 1 and turns down; facing 7 gives 4 and turns up through 0.
    const uint32_t d = uint32_t(var(core, v + 1) - t);
    if (d & 4)
        set_var(core, v + 2, 1);
    else if ((d & 7) < 3)
        set_var(core, v + 2, 2);
    // With no delay pending, the first step_turn call after this one acts at once.
    set_var(core, v + 3, 0);
}

// 0x801CA74: one step of a turn, every fourth frame.
bool step_turn(MachineCore& core, uint32_t arguments) {
    // The operands are the first turn variable, the actor selector that party_operand resolves,
    // and the script kind. The turn state stays in the variables, so one call does one frame of
    // work.
    const uint8_t v = arg8(core, arguments, 0);
    const uint8_t who = arg8(core, arguments, 1);
    const uint8_t kind = arg8(core, arguments, 2);
    uint32_t actor = 0;
    if (!party_operand(core, who, actor)) {
        set_var(core, v + 2, 0);  // no partner: the turn is over
        return true;
    }
    const uint8_t delay = var(core, v + 3);
    if (delay != 0) {
        // A step stores 4 here, so four calls only count down and the fifth may step again.
        set_var(core, v + 3, delay - 1);
        return true;
    }
    uint8_t f = var(core, v + 1);
    // The goal is tested only after the delay has run out, so the last facing is held before v + 2
    // drops to 0. Code waiting for the end of a turn, such as choreography, watches that variable.
    if (f == var(core, v)) {
        set_var(core, v + 2, 0);
        return true;
    }
    // The mask keeps the facing within 0 to 7: going up from 7 gives 0, and going down from 0
    // gives 7.
    f = uint8_t((var(core, v + 2) == 1 ? f + 1 : f - 1) & 7);
    set_var(core, v + 1, f);
    // Started twice: a pending one-shot mute is used by the first start and
    // cleared by the second.
    if (!set_actor_script(core, actor, turn_script(core, kind, f))) return false;
    set_var(core, v + 3, 4);
    return set_actor_script(core, actor, turn_script(core, kind, f));
}

// Advances a sequence by one call. Variables 100 to 103 are the turn state laid out as in
// start_turn, 104 is the phase and 105 a countdown. Phase 0 sets up the first turn, 1 steps it and
// then starts a second, 2 waits, 3 steps the second, and any later value does nothing, so more
// calls are harmless.
bool choreography(MachineCore& core) {
    const uint32_t block = kChoreographyBlock;
    switch (var(core, 104)) {
        case 0:
            if (!run_script_routine(core, kTurnFacingRoutine, block)) return false;
            set_var(core, 105, var(core, 105) - 1);
            set_var(core, 104, 1);
            return true;
        case 1: {
            if (!run_facing_routine(core, kTurnStepRoutine, block)) return false;
            set_var(core, 105, var(core, 105) - 1);
            // While the first turn runs, 102 stays nonzero and the phase is kept. The code below
            // runs once, on the call that finds it finished.
            if (var(core, 102) != 0) return true;
            set_var(core, 104, 2);
            // The facing reached must be copied to 101 before 100 takes the new target, because
            // start_turn reads both. It turns the 5 into goal 4.
            set_var(core, 101, var(core, 100));
            set_var(core, 100, 5);
            if (!run_facing_routine(core, kTurnStartRoutine, block)) return false;
            const int32_t n = var(core, 100), o = var(core, 101);
            int32_t difference = n - o;
            if (difference < 0) difference += 4;
            // Estimates the calls the second turn needs, to take them off the wait. From facing 2
            // to goal 4 the difference is 2, so m is 5: one step, four calls of delay, one more
            // step and so on. A countdown of 20 then leaves 15 for phase 2.
            const uint8_t m = uint8_t(difference * 4 - 3);
            const uint8_t counter = var(core, 105);
            // Storing the rest only when m is smaller keeps it at 1 or more, so the decrement in
            // phase 2 can't go below zero. Without time to spare, the wait is skipped.
            if (m < counter) set_var(core, 105, counter - m);
            else set_var(core, 104, 3);
            return true;
        }
        case 2: {
            const uint8_t counter = uint8_t(var(core, 105) - 1);
            set_var(core, 105, counter);
            if (counter == 0) set_var(core, 104, 3);
            return true;
        }
        case 3:
            if (!run_facing_routine(core, kTurnStepRoutine, block)) return false;
            if (var(core, 102) == 0) {
                set_var(core, 104, 4);
                const uint8_t q = partner(core);
                // Sets the low four bits to 2 and keeps the high four, which a plain write of the
                // byte would lose.
                set_actor_byte(core, q, actor::kActive, (actor_byte(core, q, actor::kActive) & 0xF0) | 2);
            }
            return true;
        default: return true;
    }
}

// Gives actor number variable 97 the velocity that brings it to halfwords 34 and 35 in variable 98
// plus one frames. From x 40 to 100 with variable 98 at 29, that is 60 / 30, or 2.0 a frame,
// stored as 0x20000. The position itself isn't touched.
bool glide_to_variables(MachineCore& core) {
    const uint8_t a = var(core, 97);
    if (!is_actor_index_valid(core, a)) return false;
    // Adding one makes a stored 0 mean a single frame, so the divisor is never zero.
    const int32_t frames = var(core, 98) + 1;
    const int32_t x = int32_t(actor_word(core, a, actor::kX));
    const int32_t height = int32_t(actor_word(core, a, actor::kHeight));
    const int32_t y = int32_t(actor_word(core, a, actor::kY));
    const int32_t tx = int32_t(uint32_t(hvar(core, 34)) << 16);
    const int32_t ty = int32_t(uint32_t(hvar(core, 35)) << 16);
    set_actor_word(core, a, actor::kVelocityX, uint32_t(divide_or_zero(int32_t(uint32_t(tx) - uint32_t(x)), frames)));
    // The target y is a point on the ground plus height, so the actor's height is taken off as
    // well; its height velocity stays as it was. The subtractions are unsigned so that they wrap
    // without signed overflow.
    set_actor_word(core, a, actor::kVelocityY,
                   uint32_t(divide_or_zero(int32_t(uint32_t(ty) - uint32_t(height) - uint32_t(y)), frames)));
    return true;
}

bool stand_facing(MachineCore& core, uint32_t arguments) {
    const uint8_t a = arg8(core, arguments, 0), kind = arg8(core, arguments, 1);
    if (!is_actor_index_valid(core, a)) return false;
    uint8_t facing = facing_nibble(core, a);
    // Only facings 1 to 4 have an entry in kFacingScriptIndex. Any other value is replaced by 1,
    // in the record too, so that the record and the chosen script agree.
    if (facing < 1 || facing > 4) {
        facing = 1;
        set_actor_byte(core, a, actor::kActive, 1);
    }
    if (!set_actor_script(core, a, turn_script(core, kind, core.read8(kFacingScriptIndex + facing)))) return false;
    // Clears each word from kVelocityX through kAccelerationY, so a field placed between those two
    // offsets would be cleared as well.
    for (uint32_t offset = actor::kVelocityX; offset <= actor::kAccelerationY; offset += 4)
        set_actor_word(core, a, offset, 0);
    return true;
}

// Directions are measured from actors 10 and 13, but the scripts go to the current player and
// partner. The first pass handles the player and the second the partner.
bool face_dialogue_actors(MachineCore& core, uint8_t target) {
    const uint8_t roles[2] = {player(core), partner(core)};
    const uint8_t dialogue[2] = {10, 13};
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t code = direction_between_checked(core, dialogue[i], target, true);
        // The partner's follow flag is cleared before its new script is set, as
        // override_actor_script does for a partner.
        if (i == 1) core.write8(kPartnerFollowFlag, 0);
        // The base lies four bytes below kTurnScripts because direction codes count from 1: code 1
        // for the player reads kTurnScripts itself, and the partner's row begins 32 bytes later.
        if (!set_actor_script(core, roles[i], core.read32(0x02000654 + 32 * i + 4 * code))) return false;
    }
    return true;
}

// ---------------------------------------------------------------- commands

// The cell of the actor in an n x n grid over the screen, 128 outside.
void screen_grid_cell(MachineCore& core, uint32_t arguments) {
    const uint8_t a = arg8(core, arguments, 0), n = arg8(core, arguments, 1);
    // The outside value is stored first, so each early return leaves 128 behind, including the one
    // that keeps n at 0 from reaching the divisions.
    set_var(core, 96, 128);
    if (n == 0) return;
    const int32_t x = int16_t(core.read16(field_of(core, a, actor::kScreenX)));
    const int32_t y = screen_y(core, a);
    // Cells are numbered down each column. With n at 3 the cells are 80 by 53, so x 100 and y 60
    // fall in column 1, row 1, which is cell 4. Integer division leaves row 159 outside the grid
    // here, and a negative x or y counts as the first column or row.
    const int32_t w = 240 / n, h = 160 / n;
    for (int32_t i = 0; i < n; ++i) {
        if (x >= (i + 1) * w) continue;
        for (int32_t j = 0; j < n; ++j)
            if (y < (j + 1) * h) {
                set_var(core, 96, n * i + j);
                return;
            }
        return;
    }
}

void copy_position(MachineCore& core, uint32_t to, uint32_t from) {
    for (uint32_t offset = actor::kX; offset <= actor::kY; offset += 4)
        set_actor_word(core, to, offset, actor_word(core, from, offset));
}

// Placed on the player and moving away by the registers, or back onto it.
void move_from_player(MachineCore& core, uint8_t a, bool back) {
    // The offset comes from pointer registers 0 and 1 in 16.16 and halfword 55 is the number of
    // frames. Going away starts on the player; coming back starts at the offset with the velocity
    // reversed, so it ends there. An offset of 48 over 16 frames gives 3.0 or -3.0 a frame.
    const uint8_t p = player(core);
    const int32_t dx = int32_t(read_pointer_register(core, 0)), dy = int32_t(read_pointer_register(core, 1));
    copy_position(core, a, p);
    if (back) {
        set_actor_word(core, a, actor::kX, actor_word(core, p, actor::kX) + uint32_t(dx));
        set_actor_word(core, a, actor::kY, actor_word(core, p, actor::kY) + uint32_t(dy));
    }
    const int32_t n = hvar(core, 55);
    const int32_t sign = back ? -1 : 1;
    set_actor_word(core, a, actor::kVelocityX, n == 0 ? 0 : uint32_t(gm::mul(divide_or_zero(dx, n), sign)));
    // The height was copied from the player, and with no height velocity it isn't moved by an
    // earlier one.
    set_actor_word(core, a, actor::kVelocityHeight, 0);
    set_actor_word(core, a, actor::kVelocityY, n == 0 ? 0 : uint32_t(gm::mul(divide_or_zero(dy, n), sign)));
}

void approach_on_grid(MachineCore& core) {
    // Picks an x between the actor and halfword 36 and leaves it in halfword 34 for the glide. A
    // step h of 0 gives the actor's own x. With x 40, goal 100 and h 2, a quarter of the distance
    // is left, giving 85; h 5 doubles the distance instead, giving -20. The limit of 35 keeps the
    // shift at 31 or less, and above it the goal itself is used.
    const int32_t f = whole(core, var(core, 97), actor::kX);
    const int32_t g = hvar(core, 36);
    const uint32_t h = var(core, 99);
    int32_t value = g;
    if (h <= 4) value = gm::sub(g, gm::asr(gm::sub(g, f), h));
    else if (h <= 35) value = gm::sub(g, gm::shl(gm::sub(g, f), h - 4));
    set_hvar(core, 34, uint16_t(value));
}

void party_screen_half_result(MachineCore& core) {
    // The result is 2 for a partner above row 71 and 1 from row 72 down. At exactly 71 it is
    // whatever variable 96 holds after test_party_screen_half, which is why the test is run again
    // just before the read.
    if (partner(core) <= 7) test_party_screen_half(core);
    const int32_t y = screen_y(core, partner(core));
    if (y == 71) {
        test_party_screen_half(core);
        write_result_word(core, var(core, 96));
    } else {
        write_result_word(core, y < 72 ? 2 : 1);
    }
}

void far_apart(MachineCore& core, uint32_t arguments) {
    const uint8_t a = arg8(core, arguments, 0), b = arg8(core, arguments, 1);
    const int32_t dx = whole(core, a, actor::kX) - whole(core, b, actor::kX);
    auto ground = [&](uint8_t i) {
        // Y and height are added before the fraction is dropped, so 10.5 and 0.5 make 11, not 10.
        // The 16-bit cast keeps positions below zero negative.
        return int32_t(int16_t((actor_word(core, i, actor::kY) + actor_word(core, i, actor::kHeight)) >> 16));
    };
    const int32_t dy = ground(a) - ground(b);
    // Reaching the limit on either axis is enough. Variable 96 is set but not cleared here, so a
    // script that tests it must reset it first.
    if ((dx < 0 ? -dx : dx) >= arg8(core, arguments, 2) || (dy < 0 ? -dy : dy) >= arg8(core, arguments, 3))
        set_var(core, 96, 1);
}

bool save_actor_slots(MachineCore& core, uint32_t arguments) {
    const uint8_t slots[2] = {arg8(core, arguments, 0), arg8(core, arguments, 1)};
    // The indices are kept in variables 20 and 21 because restore_actor_slots reads them from
    // there. Changing those variables in between sends the saved records to other actors. An index
    // of 255 marks an unused slot and is stored too, so that restoring skips it.
    set_var(core, 20, slots[0]);
    set_var(core, 21, slots[1]);
    for (uint32_t i = 0; i < 2; ++i)
        if (slots[i] != 255 &&
            !core.copy_guest_bytes(kSavedActorSlots + kActorRecordSize * i, actor_address(core, slots[i]),
                                   kActorRecordSize))
            return false;
    return true;
}

bool restore_actor_slots(MachineCore& core, bool clear_wait) {
    for (uint32_t i = 0; i < 2; ++i) {
        const uint8_t a = var(core, 20 + i);
        if (a == 255) continue;
        if (!core.copy_guest_bytes(actor_address(core, a), kSavedActorSlots + kActorRecordSize * i, kActorRecordSize))
            return false;
        // This has to follow the copy, which brings the saved wait value back with the rest of the
        // record.
        if (clear_wait) set_actor_byte(core, a, actor::kWait, 0);
    }
    return true;
}

// The actor is spawned at 0, 0, 0 and then tied to its parent; the mode is set only when the spawn
// succeeded. Both steps use the checked forms, unlike spawn_attached_actor.
bool spawn_carried(MachineCore& core, uint32_t i, uint8_t placement, uint32_t parent, uint32_t script) {
    return spawn_actor_checked(core, i, 1, placement, 0, 0, 0, script) && set_actor_mode_checked(core, i, 2, 3, parent);
}

bool pose_set(MachineCore& core, uint32_t arguments) {
    // A nonzero first operand spawns actor 13 with one fixed script and placement, ignoring the
    // placement operand. Zero spawns actor 10 with the script that the table holds for this kind.
    // Halfwords 34 and 35 give x and y.
    const uint8_t with_partner = arg8(core, arguments, 0), placement = arg8(core, arguments, 1);
    const uint8_t kind = arg8(core, arguments, 2);
    const uint32_t a = with_partner ? 13 : 10;
    const uint32_t script = with_partner ? 0x088B668B : core.read32(kPoseSetScripts + 4 * kind);
    if (!spawn_actor_checked(core, a, uint8_t(kind + 1), with_partner ? 0x72 : placement, int16_t(hvar(core, 34)), 0,
                             int16_t(hvar(core, 35)), script))
        return false;
    if (!start_screen_effect_checked(core, 6, 0x088E1340)) return false;
    static constexpr struct { uint32_t actor, script; } kProps[] = {
        {11, 0x088AEEB9}, {12, 0x088AEEF9}, {14, 0x088AEF39}, {15, 0x088AEF61}};
    // The props are carried by whichever actor was spawned above, so that spawn must come first. A
    // failure stops the loop and leaves the earlier props in place.
    for (const auto& prop : kProps)
        if (!spawn_carried(core, prop.actor, 0x72, a, prop.script)) return false;
    return true;
}

void set_acceleration(MachineCore& core, uint32_t arguments, uint32_t offset, int32_t whole_part, uint8_t fraction) {
    // The fraction is in 256ths and is added after the shift, so it counts upward even from a
    // negative whole part: -1 with 128 gives 0xFFFF8000, which is -0.5.
    set_actor_word(core, arg8(core, arguments, 0), offset, (uint32_t(whole_part) << 16) + (uint32_t(fraction) << 8));
}

bool exchange_records(MachineCore& core, uint8_t a, uint8_t b) {
    const uint32_t ra = actor_address(core, a), rb = actor_address(core, b);
    for (uint32_t i = 0; i < kActorRecordSize; ++i) {
        // Both bytes are read before either is written, so no scratch record is needed and
        // exchanging an actor with itself changes nothing.
        const uint8_t x = core.read8(ra + i), y = core.read8(rb + i);
        core.write8(ra + i, y);
        core.write8(rb + i, x);
    }
    return !core.bad_access;
}

// For each value the lower variable belongs to actor 10 and the next one to actor 13.
// spawn_remembered and the restore functions add 0 or 1 to these bases, so the pairs must stay
// together. Fractions of the positions are dropped.
void remember_dialogue_actors(MachineCore& core) {
    set_var(core, 116, facing_nibble(core, 10));
    set_var(core, 117, facing_nibble(core, 13));
    set_hvar(core, 46, uint16_t(whole(core, 10, actor::kX)));
    set_hvar(core, 47, uint16_t(whole(core, 13, actor::kX)));
    set_hvar(core, 48, uint16_t(whole(core, 10, actor::kHeight)));
    set_hvar(core, 49, uint16_t(whole(core, 13, actor::kHeight)));
    set_hvar(core, 50, uint16_t(whole(core, 10, actor::kY)));
    set_hvar(core, 51, uint16_t(whole(core, 13, actor::kY)));
}

// Rows are the forms given to restore_dialogue_actor and columns are facings 1 to 4. Form 2 with
// facing 3 picks 0x088D710A. Row 0 is for actor 10, the others for actor 13.
constexpr uint32_t kRestoreScripts[4][4] = {
    {0x088AC0C6, 0x088AC08F, 0x088AC0FD, 0x088AC134},
    {0x088B4055, 0x088B4002, 0x088B408C, 0x088B40C3},
    {0x088D70D5, 0x088D70A0, 0x088D710A, 0x088D713F},
    {0x088D74C4, 0x088D74AC, 0x088D74D9, 0x088D74EE},
};

// The remembered actor 10 (which 0) or 13 (which 1) spawned standing as it faced.
bool spawn_remembered(MachineCore& core, uint32_t which, uint8_t facing, uint8_t placement, uint32_t script) {
    // Halfwords are stored unsigned, and the casts give negative coordinates their sign back.
    return spawn_actor_checked(core, which == 0 ? 10 : 13, facing, placement, int16_t(hvar(core, 46 + which)),
                               int16_t(hvar(core, 48 + which)), int16_t(hvar(core, 50 + which)), script);
}

bool restore_dialogue_actor(MachineCore& core, uint32_t form) {
    const uint32_t which = form == 0 ? 0 : 1;
    const uint8_t f = var(core, 116 + which);
    // A remembered facing outside 1 to 4 spawns nothing yet counts as success, so the script goes
    // on. The test also guards the index f - 1.
    if (f < 1 || f > 4) return true;
    if (!spawn_remembered(core, which, f, which == 0 ? 0x33 : 0x72, kRestoreScripts[form][f - 1])) return false;
    // Form 3 also hangs actor 12 on actor 13, which must already be spawned.
    if (form == 3 && !spawn_carried(core, 12, 0xB0, 13, 0x0889F620)) return false;
    return true;
}

bool restore_partner_pose(MachineCore& core) {
    static constexpr uint32_t kScripts[4] = {0x088DB59A, 0x088DB583, 0x088DB5C5, 0x088DB5DC};
    // Works as the partner forms of restore_dialogue_actor do, from the same remembered values but
    // with its own scripts.
    const uint8_t f = var(core, 117);
    if (f < 1 || f > 4) return true;
    return spawn_remembered(core, 1, f, 0x72, kScripts[f - 1]);
}

bool stand_party(MachineCore& core) {
    if (!set_standing_animations(core, 0)) return false;
    // The second animation is set only for a nonzero partner index with bit 0 of kScriptSoundBits
    // set; otherwise the first alone decides the result.
    if (partner(core) != 0 && (core.read8(kScriptSoundBits) & 1)) return set_standing_animations(core, 1);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- facings

DispatchResult run_actor_facing_routine(MachineCore& core, uint32_t routine, uint32_t arguments, int32_t& count) {
    // Cases with operands set count even when they fail, and cases without operands leave it as
    // the caller passed it.
    bool ok = true;
    switch (routine_key(routine)) {
        case 0x801C51C: {
            const uint8_t a = arg8(core, arguments, 0);
            count = 1;
            if (!(ok = is_actor_index_valid(core, a))) break;
            core.write32(kRoutineScratch, 1);
            set_hvar(core, 0, uint16_t(whole(core, a, actor::kX)));
            set_hvar(core, 1, uint16_t(whole(core, a, actor::kY)));
            break;
        }
        case 0x801C54C: {
            const uint8_t a = arg8(core, arguments, 0);
            count = 3;
            if (!(ok = is_actor_index_valid(core, a))) break;
            core.write32(kRoutineScratch, 3);
            // The two offsets are added to the whole coordinates and left in halfwords 34 and 35,
            // the pair glide_to_variables reads as its target.
            set_hvar(core, 34, uint16_t(whole(core, a, actor::kX) + arg8(core, arguments, 1)));
            set_hvar(core, 35, uint16_t(whole(core, a, actor::kY) + arg8(core, arguments, 2)));
            break;
        }
        case 0x801C594: {
            const uint8_t a = arg8(core, arguments, 0);
            count = 1;
            if ((ok = is_actor_index_valid(core, a))) set_hvar(core, 0, uint16_t(whole(core, a, actor::kHeight)));
            break;
        }
        case 0x801C5B4:
            core.write32(kRoutineScratch, 2);
            // The operands are put into variables 0 and 1 first because directions_of_pair takes
            // its actors from there. The next case skips this and uses what the variables already
            // hold.
            set_var(core, 0, arg8(core, arguments, 0));
            set_var(core, 1, arg8(core, arguments, 1));
            directions_of_pair(core);
            count = 2;
            break;
        case 0x801C5F4:
            core.write32(kRoutineScratch, 0);
            directions_of_pair(core);
            break;
        case 0x801C634: case 0x801C650:
            set_var(core, 0, arg8(core, arguments, 0));
            set_var(core, 1, var(core, routine_key(routine) == 0x801C634 ? 18 : 23));
            core.write32(kRoutineScratch, 0);
            directions_of_pair(core);
            count = 1;
            break;
        case 0x801C66C:
            // Each actor's direction and its flag of 1 must be stored before the routine runs on
            // its block. The two blocks lie three bytes apart, and kChoreographyBlock follows
            // three bytes later.
            set_var(core, 96, direction_between_checked(core, 10, var(core, 18), true));
            set_var(core, 98, 1);
            if (!(ok = run_script_routine(core, kTurnFacingRoutine, 0x02000868))) break;
            set_var(core, 100, direction_between_checked(core, 13, var(core, 18), true));
            set_var(core, 102, 1);
            ok = run_script_routine(core, kTurnFacingRoutine, 0x0200086B);
            break;
        case 0x801C6BC:
            ok = face_dialogue_actors(core, arg8(core, arguments, 0));
            count = 1;
            break;
        case 0x801CA3C:
            start_turn(core, arg8(core, arguments, 0));
            count = 1;
            break;
        case 0x801CA74:
            ok = step_turn(core, arguments);
            count = 3;
            break;
        case 0x801CB24:
            // Bit 0 of the operand becomes bit 7 of the flags, so 1 gives 0x80 and 2 gives 0.
            ok = set_actor_flags(core, arg8(core, arguments, 0), 0x80, uint8_t((arg8(core, arguments, 1) & 1) << 7));
            count = 2;
            break;
        case 0x801CB38:
            mark_backgrounds_dirty(core, arg8(core, arguments, 0));
            count = 1;
            break;
        case 0x801CB48: {
            const uint8_t from = arg8(core, arguments, 0), to = arg8(core, arguments, 1);
            for (uint32_t offset = actor::kVelocityX; offset <= actor::kVelocityY; offset += 4)
                set_actor_word(core, to, offset, actor_word(core, from, offset));
            count = 2;
            break;
        }
        case 0x801CB7C: ok = choreography(core); break;
        case 0x801CCE4: ok = glide_to_variables(core); break;
        case 0x801DA38:
            ok = stand_facing(core, arguments);
            count = 2;
            break;
        default: return kNotMine;
    }
    return finish(core, ok);
}

// ---------------------------------------------------------------- commands

DispatchResult run_actor_command_routine(MachineCore& core, uint32_t routine, uint32_t arguments, int32_t& count) {
    // Commands are told apart by the reduced key, so some cases serve two routines and test the
    // key again to choose a variant.
    const uint32_t key = routine_key(routine);
    bool ok = true;
    switch (key) {
        case 0x8011AE0:
            screen_grid_cell(core, arguments);
            count = 2;
            break;
        case 0x8011B88: case 0x8011BF4:
            move_from_player(core, arg8(core, arguments, 0), key == 0x8011BF4);
            count = 1;
            break;
        case 0x801C910: {
            // Nonzero asks for eight directions instead of four. Variable 10 gets the direction
            // from player to partner, and 11 the way back.
            const bool eight = arg8(core, arguments, 0) != 0;
            set_var(core, 10, direction_between(core, player(core), partner(core), eight));
            set_var(core, 11, direction_between(core, partner(core), player(core), eight));
            count = 1;
            break;
        }
        case 0x801CD4C:
            // This writes halfword 34, which the glide then reads as its x target, so the order
            // can't change.
            approach_on_grid(core);
            ok = run_facing_routine(core, kGlideRoutine, 0);
            break;
        case 0x801CE90: party_screen_half_result(core); break;
        case 0x801CF00:
            ok = walk_actor_to(core, arguments, true);
            count = 10;
            break;
        case 0x801D120:
            ok = walk_actor_to(core, arguments, false);
            count = 9;
            break;
        case 0x801D318:
            far_apart(core, arguments);
            count = 4;
            break;
        case 0x801D73C:
            core.write32(kScreenBiasX, uint32_t(arg16(core, arguments, 0)) << 16);
            count = 2;
            break;
        case 0x801D754: {
            const uint8_t a = arg8(core, arguments, 0);
            // Here halfword 35 is the height and 36 the y, whereas glide_to_variables takes 35 as
            // the y.
            set_actor_word(core, a, actor::kX, whole_position(hvar(core, 34)));
            set_actor_word(core, a, actor::kHeight, whole_position(hvar(core, 35)));
            set_actor_word(core, a, actor::kY, whole_position(hvar(core, 36)));
            count = 1;
            break;
        }
        case 0x801D798:
            ok = save_actor_slots(core, arguments);
            count = 2;
            break;
        case 0x801D7E8: ok = restore_actor_slots(core, true); break;
        case 0x801D840: ok = restore_actor_slots(core, false); break;
        case 0x801D888:
            ok = pose_set(core, arguments);
            count = 3;
            break;
        case 0x801D9C4:
            // The x command has its fraction in operand 1 and its signed whole part in operand 2;
            // the height and y commands have them the other way round.
            set_acceleration(core, arguments, actor::kAccelerationX, int8_t(arg8(core, arguments, 2)),
                             arg8(core, arguments, 1));
            count = 3;
            break;
        case 0x801D9F8: case 0x801DA18:
            set_acceleration(core, arguments, key == 0x801D9F8 ? actor::kAccelerationHeight : actor::kAccelerationY,
                             arg8(core, arguments, 1), arg8(core, arguments, 2));
            count = 3;
            break;
        case 0x801DAA0:
            // The destination comes first in the call but second in the script: operand 0 is
            // copied over operand 1.
            ok = core.copy_guest_bytes(actor_address(core, arg8(core, arguments, 1)),
                                       actor_address(core, arg8(core, arguments, 0)), kActorRecordSize);
            count = 2;
            break;
        case 0x801DAD0:
            ok = exchange_records(core, arg8(core, arguments, 0), arg8(core, arguments, 1));
            count = 2;
            break;
        case 0x801EB34:
            // Variables 102 and 103 name the two parents. Case 0x801ECE8 sets them to 16 and 19,
            // but choreography uses the same variables for its turn, so the two must not overlap.
            ok = spawn_carried(core, 11, 0xB0, var(core, 102), 0x088E3726) &&
                 spawn_carried(core, 9, 0xB0, var(core, 103), 0x088E3756);
            break;
        case 0x801EB98: set_display_mode(core, 1); break;
        case 0x801ECE8:
            set_hvar(core, 34, 152);
            set_hvar(core, 35, 48);
            set_var(core, 102, 16);
            set_var(core, 103, 19);
            set_var(core, 104, 0);
            break;
        case 0x801FDC8: remember_dialogue_actors(core); break;
        case 0x801FE54: ok = restore_dialogue_actor(core, 0); break;
        case 0x801FF1C: ok = restore_dialogue_actor(core, 1); break;
        case 0x801FFE4: ok = restore_dialogue_actor(core, 2); break;
        case 0x80200AC: ok = restore_dialogue_actor(core, 3); break;
        case 0x8020198: ok = restore_partner_pose(core); break;
        case 0x8020284: ok = stand_party(core); break;
        case 0x80202AC: core.write8(kFlagBits, core.read8(kFlagBits) | 0x20); break;
        case 0x8050C84: {
            // A conditional jump. Operand 0 picks a halfword or byte variable, followed by its
            // index, the value to compare and the target. Equal goes on past all 1 + 2 + 2 + 4 = 9
            // bytes; unequal moves the script position, and kScriptPcMoved takes the place of a
            // byte count.
            const uint16_t index = arg16(core, arguments, 1);
            const uint32_t value = arg8(core, arguments, 0) ? hvar(core, index) : var(core, index);
            if (value == arg16(core, arguments, 3)) {
                count = 9;
            } else {
                core.write32(kScriptPc, arg32(core, arguments, 5));
                count = kScriptPcMoved;
            }
            break;
        }
        default: return run_dialogue_pose_routine(core, routine);
    }
    return finish(core, ok);
}

DispatchResult run_actor_command_text_routine(MachineCore& core, uint32_t routine) {
    // These routines are run with an argument address of 0, so only commands that read no operands
    // may be listed. A listed pose without a case still comes back as kNotMine.
    static constexpr uint32_t kCommands[] = {
        0x801CD4C, 0x801CE90, 0x801D7E8, 0x801D840, 0x801EB34, 0x801EB98, 0x801ECE8, 0x801F278, 0x801F2DC,
        0x801F314, 0x801F398, 0x801F418, 0x801F498, 0x801F4D0, 0x801F550, 0x801F588, 0x801F5C0, 0x801F5F8,
        0x801F684, 0x801F6D8, 0x801F704, 0x801F7D8, 0x801F8B8, 0x801F994, 0x801F9CC, 0x801FA54, 0x801FB20,
        0x801FBA0, 0x801FC20, 0x801FC58, 0x801FCD8, 0x801FD48, 0x801FDC8, 0x801FE54, 0x801FF1C, 0x801FFE4,
        0x80200AC, 0x8020198, 0x8020284, 0x80202AC,
    };
    static_assert(std::size(kCommands) == 40);
    const uint32_t key = routine_key(routine);
    int32_t count = 0;
    if (key == 0x801CDA4 || key == 0x801CE28) return dispatch_script_routine(core, key, 0, count);
    for (uint32_t listed : kCommands)
        if (listed == key) return run_actor_command_routine(core, key, 0, count);
    return kNotMine;
}

// ---------------------------------------------------------------- poses

DispatchResult run_dialogue_pose_routine(MachineCore& core, uint32_t routine) {
    bool ok = true;
    switch (routine_key(routine)) {
        case 0x801F278:
            // The steps stop at the first failure, and the speaker is recorded only when all of
            // them worked. Changes already made by earlier steps stay.
            ok = override_actor_script(core, 10, 0x088A48E2) && spawn_attached_actor(core, 21, 10, 0x088E180F) &&
                 start_screen_effect(core, 4, 0x088E1330);
            if (ok) set_speaker(core, 10, 0x088A48E2);
            break;
        case 0x801F2DC:
            ok = override_actor_script(core, 10, 0x088A4944) && override_actor_script(core, 13, 0x088A844A);
            if (ok) set_speaker(core, 10, 0x088A4944);
            break;
        case 0x801F684:
            ok = override_actor_script(core, 13, 0x088A949D) && spawn_attached_actor(core, 14, 13, 0x088E1C3C);
            if (ok) set_speaker(core, 13, 0x088A949D);
            break;
        // The other poses of the table have no native version yet: they stay
        // unknown, so a script that reaches one stops with "not ported".
        default: return kNotMine;
    }
    return finish(core, ok);
}

}  // namespace pn
