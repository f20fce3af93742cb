/*
 * Dispatches the module's routines by address in two forms. The script form handles the three
 * routines that read arguments and passes a fixed list of argument-free ones to the text form,
 * which runs them or falls through to the cue table. The larger routines keep their progress in
 * script variables between calls: the row spawner its layout phase, the drift its countdown and
 * frame number. choose_stage leaves a choice in byte variable 467 that hide_departed_five reads
 * later, so it has to run first.
 */
#include "scenes/scene_802d.h"

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "engine/routine_support.h"
#include "machine/machine_core.h"
#include "scenes/scene_cues.h"
#include "scenes/scene_dispatch.h"
#include "services/display_shadows.h"
#include "services/field_movement.h"
#include "services/keypad.h"
#include "services/random.h"

namespace pn {

namespace rt = routine;

namespace {

constexpr uint32_t kRowPhase = 422;      // halfword variable
constexpr uint32_t kDriftCounter = 96;   // byte variable
constexpr uint32_t kDriftFrame = 34;     // halfword variable
constexpr uint32_t kFirstDrifter = 22;
constexpr uint32_t kDrifters = 13;
// Eight pairs of 8 bytes fill the 0x40 bytes up to kSideMasks; drift_actors indexes them 0 to 7.
constexpr uint32_t kHeightPairs = 0x085F4294;  // {velocity, acceleration}
constexpr uint32_t kSidePairs = 0x085F4194;
// One byte per drifter: thirteen masks end exactly where kSideBases begins, 0x085F42D4 + 13 =
// 0x085F42E1. Changing kDrifters would break that layout.
constexpr uint32_t kSideMasks = 0x085F42D4;
constexpr uint32_t kSideBases = 0x085F42E1;

constexpr uint32_t kBg0BaseY = 0x03002CCC;
constexpr uint32_t kBg2BaseY = 0x03002D2C;

struct RowSpawn {
    uint8_t actor;  // added to the base actor
    int16_t x;      // added to the row's x
    uint32_t script;
};

// One layout per phase. Even phases use actors base + 0 to 3 and odd ones base + 4 to 7, so a row
// keeps its actors while the next one spawns and loses them to the row after that.
constexpr RowSpawn kRows[4][4] = {
    {{0, -16, 0x88E58E9}, {1, 0, 0x88E59EE}, {2, 96, 0x88E5B4B}, {3, 72, 0x88E594B}},
    {{4, -24, 0x88E5AF3}, {5, -8, 0x88E594B}, {6, 40, 0x88E59EE}, {7, 48, 0x88E58E4}},
    {{0, -16, 0x88E59EE}, {1, 0, 0x88E58E9}, {2, 96, 0x88E594B}, {3, 72, 0x88E5B4B}},
    {{4, -8, 0x88E5A4B}, {5, 0, 0x88E58E4}, {6, 56, 0x88E594B}, {7, 88, 0x88E5AEE}},
};

// An index beyond the table counts as an actor that is not shown.
bool drifter_active(MachineCore& core, uint32_t i) {
    return is_actor_index_valid(core, i) && rt::actor_byte(core, i, actor::kActive) != 0;
}

// Velocity and acceleration come from the same 8-byte entry, so the two belong together; changing
// one field alone would mix entries.
void set_pair(MachineCore& core, uint32_t i, uint32_t velocity_field, uint32_t acceleration_field, uint32_t pair) {
    rt::set_actor_word(core, i, velocity_field, core.read32(pair));
    rt::set_actor_word(core, i, acceleration_field, core.read32(pair + 4));
}

DispatchResult probe_keys(MachineCore& core) {
    write_result_word(core, 0);
    publish_keys(core, kKeyNewlyPressed);
    if (rt::hvar(core, 0) != 0) write_result_word(core, 1);
    return rt::finish(core, true);
}

DispatchResult multiply_amount(MachineCore& core) {
    uint16_t amount = uint16_t(rt::hvar(core, 6) * 20);
    // The cap takes effect from 50 on: 49 gives 980, while 50 gives 1000 and is stored as 999.
    if (amount > 999) amount = 999;
    rt::set_hvar(core, 6, amount);
    return rt::finish(core, true);
}

// Sets actor a's script when the direction from a to b is one of the two given;
// fails when a itself lies beyond the table.
bool face_on(MachineCore& core, uint32_t a, uint32_t b, uint32_t first_direction, uint32_t first_script,
             uint32_t second_direction, uint32_t second_script) {
    if (!is_actor_index_valid(core, a)) return false;
    const uint32_t d = direction_between_checked(core, a, b, false);
    if (d == first_direction) return set_actor_script_checked(core, a, first_script, false);
    if (d == second_direction) return set_actor_script_checked(core, a, second_script, false);
    return !core.bad_access;
}

DispatchResult face_three(MachineCore& core) {
    // Actors 10 and 13 turn to 16, and 16 turns to 10. A direction outside the two listed keeps
    // the current script and still counts as success, so the chain stops only at a real failure.
    const bool ok = face_on(core, 10, 16, 1, 0x88AC0C6, 3, 0x88AC0FD) &&
                    face_on(core, 13, 16, 1, 0x88B4055, 3, 0x88B408C) &&
                    face_on(core, 16, 10, 2, 0x88BDD7F, 4, 0x88BDDB7);
    return rt::finish(core, ok);
}

DispatchResult copy_bg0_y_to_bg2(MachineCore& core) {
    core.write16(kBg2BaseY, core.read16(kBg0BaseY));
    // Bit 2 selects BG2, the background whose offset was just written.
    mark_backgrounds_dirty(core, 1u << 2);
    return rt::finish(core, true);
}

DispatchResult face_13_to_10(MachineCore& core) {
    // Slot 0 is a filler so that directions 1 to 4 index the table directly; the range test below
    // keeps it from being used as a script.
    static constexpr uint32_t kScripts[5] = {0, 0x88B4055, 0x88B4002, 0x88B408C, 0x88B40C3};
    const uint32_t d = direction_between_checked(core, 13, 10, false);
    if (d >= 1 && d <= 4 && !set_actor_script_checked(core, 13, kScripts[d], true)) return kFailed;
    return rt::finish(core, true);
}

DispatchResult hide_departed_five(MachineCore& core) {
    for (uint32_t i = 23; i <= 27; ++i) {
        const int32_t top = int32_t(rt::actor_word(core, i, actor::kY) + rt::actor_word(core, i, actor::kHeight));
        // One actor above the limit is enough to end the call with nothing changed. The limit is
        // 24 pixels above zero (0x180000), and a sum of exactly -24 counts as departed.
        if (top > -0x180000) return rt::finish(core, true);
    }
    // Choices 2 and 3 from choose_stage also give the third role a script; choice 1 just hides the
    // five.
    if (rt::var(core, 467) > 1 &&
        !set_actor_script_checked(core, core.read8(kThirdRoleIndex), 0x88CE7CA, true))
        return kFailed;
    for (uint32_t i = 23; i <= 27; ++i)
        if (!set_actor_active_checked(core, i, 0)) return kFailed;
    return rt::finish(core, true);
}

DispatchResult choose_stage(MachineCore& core) {
    const uint8_t stage = rt::var(core, 58);
    // Stages 1 and 3 give 2, stage 5 gives 3 while flag 367 is clear, and the rest give 1.
    uint8_t choice = 1;
    if (stage == 1 || stage == 3)
        choice = 2;
    else if (stage == 5 && !read_flag(core, 367))
        choice = 3;
    rt::set_var(core, 467, choice);
    return rt::finish(core, true);
}

DispatchResult copy_actor_record(MachineCore& core, uint32_t arguments, int32_t& argument_bytes) {
    const uint32_t a = rt::arg8(core, arguments, 0), b = rt::arg8(core, arguments, 1);
    argument_bytes = 2;
    if (!is_actor_index_valid(core, a) || !is_actor_index_valid(core, b)) return kFailed;
    const uint32_t from = actor_address(core, a), to = actor_address(core, b);
    // The first argument is the source and the second the target. The whole record is copied, so
    // the target takes over position, script and active byte alike.
    for (uint32_t k = 0; k < kActorRecordSize; ++k) core.write8(to + k, core.read8(from + k));
    return rt::finish(core, true);
}

// The parameterless routines scripts reach through the script form.
constexpr uint32_t kForwarded[] = {
    0x802D000, 0x802D004, 0x802D030, 0x802D2EC, 0x802DAF4, 0x802DB30, 0x802DBBC, 0x802DC3C, 0x802DC60, 0x802DCB0,
    0x802DD18, 0x802DD3C, 0x802DD80, 0x802DD84, 0x802DD9C, 0x802DDDC, 0x802DE24, 0x802DE6C, 0x802DEB4, 0x802DEFC,
    0x802DF9C, 0x802DFE4, 0x802E02C, 0x802E074, 0x802E078, 0x802E09C, 0x802E0EC, 0x802E10C, 0x802E124, 0x802E13C,
    0x802E1B4, 0x802E1CC, 0x802E1E4, 0x802E1FC, 0x802E214, 0x802E8D0, 0x802E8E4, 0x802E908, 0x802E92C, 0x802E940,
    0x802E9B4, 0x802E9C8, 0x802E9DC, 0x802EA54, 0x802EAB8, 0x802EB5C, 0x802EB78, 0x802EBA4, 0x802EBF0, 0x802EC10,
    0x802EC5C, 0x802EC70, 0x802EC84, 0x802EC98, 0x802ECE4, 0x802ED04, 0x802ED18, 0x802ED2C, 0x802ED40, 0x802ED60,
    0x802ED74, 0x802ED94, 0x802EDCC, 0x802EDEC, 0x802EE00, 0x804B360, 0x804B3DC,
};
// Pins the length, so that an address added or dropped by accident stops the build. Entries must
// take no arguments, because the forwarding reports a length of 0.
static_assert(sizeof kForwarded / sizeof kForwarded[0] == 67);

bool is_forwarded(uint32_t key) {
    for (uint32_t address : kForwarded)
        if (address == key) return true;
    return false;
}

}  // namespace

bool spawn_actor_row(MachineCore& core, uint32_t arguments) {
    const uint32_t base = rt::arg8(core, arguments, 0);
    const int16_t x = int16_t(rt::arg16(core, arguments, 1));
    const int16_t y = int16_t(rt::arg16(core, arguments, 3));
    const uint16_t phase = rt::hvar(core, kRowPhase);
    // A phase outside the table spawns nothing, succeeds and leaves the phase as it is.
    if (phase >= 4) return !core.bad_access;
    for (const RowSpawn& s : kRows[phase]) {
        // With x = 100 and phase 0 the four land at 84, 100, 196 and 172. The sum wraps at 16
        // bits.
        const int16_t at = int16_t(uint16_t(x + s.x));
        if (!spawn_actor_checked(core, base + s.actor, 1, 0x72, at, -160, y, s.script)) return false;
    }
    // Advanced only after four successful spawns, so a failed row is tried again with the same
    // layout.
    rt::set_hvar(core, kRowPhase, phase == 3 ? 0 : phase + 1);
    return !core.bad_access;
}

bool drift_actors(MachineCore& core) {
    const uint8_t counter = rt::var(core, kDriftCounter);
    if (counter == 0) {
        for (uint32_t i = 0; i < kDrifters; ++i) {
            // The draw is made for hidden drifters too, so the sequence of random numbers does not
            // depend on which actors are shown.
            const uint32_t r = random_in_range(core, 0, 3);
            // Odd drifters take pairs 0 to 3 and even ones 4 to 7, so neighbours draw from
            // different halves of the table.
            const uint32_t k = (i & 1) ? r : r + 4;
            if (drifter_active(core, kFirstDrifter + i))
                set_pair(core, kFirstDrifter + i, actor::kVelocityHeight, actor::kAccelerationHeight,
                         kHeightPairs + 8 * k);
        }
        rt::set_var(core, kDriftCounter, 1);
    } else {
        // The counter runs from 0 through 20, so new height pairs are set on one call in 21.
        rt::set_var(core, kDriftCounter, counter >= 20 ? 0 : counter + 1);
    }
    // Sideways pairs change on one call in 32, independently of the height rhythm.
    if ((rt::hvar(core, kDriftFrame) & 0x1F) == 0) {
        for (uint32_t i = 0; i < kDrifters; ++i) {
            const uint8_t mask = core.read8(kSideMasks + i);
            const uint32_t q = random_in_range(core, 0, 31);
            // The mask limits how far the draw can move a drifter from its own base entry: base 8,
            // mask 3 and a draw of 6 pick entry 10.
            const uint8_t base = core.read8(kSideBases + i);
            if (drifter_active(core, kFirstDrifter + i))
                set_pair(core, kFirstDrifter + i, actor::kVelocityX, actor::kAccelerationX,
                         kSidePairs + 8 * ((base + (mask & q)) & 0xFF));
        }
    }
    // A quarter pixel per frame at most once a pair has pushed past four.
    for (uint32_t i = kFirstDrifter; i < kFirstDrifter + kDrifters; ++i) {
        if (!drifter_active(core, i)) continue;
        // Checked on each call, because the acceleration keeps adding between draws. The sign is
        // kept, so a drifter slows down without turning round.
        const int32_t vx = int32_t(rt::actor_word(core, i, actor::kVelocityX));
        if (vx > 0x3FFFF)
            rt::set_actor_word(core, i, actor::kVelocityX, 0x4000);
        else if (vx < -0x3FFFF)
            rt::set_actor_word(core, i, actor::kVelocityX, uint32_t(-0x4000));
    }
    // Counting up last lets a start value of 0 draw sideways pairs on the first call. The halfword
    // wraps at 65536, a multiple of 32, so the rhythm survives the wrap.
    rt::set_hvar(core, kDriftFrame, rt::hvar(core, kDriftFrame) + 1);
    return !core.bad_access;
}

DispatchResult run_scene_802d_text_routine(MachineCore& core, uint32_t routine) {
    switch (routine_key(routine)) {
    case 0x802D004: return probe_keys(core);
    case 0x802D030: return rt::finish(core, drift_actors(core));
    case 0x802D2EC: return rt::finish(core, restore_party_x(core));
    case 0x802DD9C: return multiply_amount(core);
    case 0x802EAB8: return face_three(core);
    case 0x802EB5C: return copy_bg0_y_to_bg2(core);
    case 0x802EE00: return face_13_to_10(core);
    case 0x804B360: return hide_departed_five(core);
    case 0x804B3DC: return choose_stage(core);
    default: return run_cue_routine_802d(core, routine);
    }
}

DispatchResult run_scene_802d_script_routine(MachineCore& core, uint32_t routine, uint32_t arguments,
                                             int32_t& argument_bytes) {
    const uint32_t key = routine_key(routine);
    switch (key) {
    case 0x802D190:
        argument_bytes = 1;
        return rt::finish(core, slide_party_actor_x(core, arguments));
    case 0x802D838:
        argument_bytes = 5;
        return rt::finish(core, spawn_actor_row(core, arguments));
    case 0x802E8A8: return copy_actor_record(core, arguments, argument_bytes);
    default: break;
    }
    // Addresses outside the list are declined here instead of being tried in the text form, whose
    // default would hand them to the cue table.
    if (!is_forwarded(key)) return kNotMine;
    argument_bytes = 0;
    return run_scene_802d_text_routine(core, routine);
}

}  // namespace pn
