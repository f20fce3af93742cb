/*
 * Implements the scene module's routines behind a script form, a value form, an actor form and a
 * movement hook, each selected by address. The script and value dispatchers pass selected
 * addresses to each other and end at the cue table; a result that is a skip length in one form is
 * the plain value in the other. Most routines talk to scripts through the result word and
 * low-numbered variables, byte variable 96 above all, which serves as input in some and output in
 * others. For the steered player, steer_player sets the velocity, clamp_player_position limits it,
 * and both choose poses through set_player_motion_pose, which also switches screen effect 12.
 */
#include "scenes/scene_802f.h"

#include <algorithm>
#include <iterator>
#include <cstdlib>

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "engine/routine_support.h"
#include "engine/screen_effects.h"
#include "machine/machine_core.h"
#include "scenes/particles.h"
#include "scenes/scene_cues.h"
#include "scenes/scene_dispatch.h"
#include "services/collision_map.h"
#include "services/field_movement.h"
#include "services/keypad.h"
#include "services/sound_driver.h"

namespace pn {

namespace rt = routine;

namespace {

constexpr uint32_t kPartnerJoins = 16;  // flag: the partner takes part
constexpr uint32_t kScriptPosition = 0x03002C60;
constexpr uint32_t kEffect12On = 0x03001140;
constexpr uint32_t kStepBytes = 0x03002A90;
constexpr uint32_t kStepCount = 0x03002BF8;
constexpr uint32_t kSteeringPlayer = 0x03004E90;
constexpr uint32_t kSteeringSong = 27;
constexpr uint32_t kSteeringTracks = 3;

// Script-word and position tables the scene fills in EWRAM.
constexpr uint32_t kStateNext = 0x02001306;
// The 14 bytes between kStateNext and this table hold seven halfwords, enough for states 0 to 6.
constexpr uint32_t kStateGate = 0x02001314;
constexpr uint32_t kActor10Scripts = 0x02001324;
constexpr uint32_t kActor10ScriptsAlt = 0x02001334;
constexpr uint32_t kCharacterScriptLists = 0x02001374;
constexpr uint32_t kActor13Facings = 0x02001384;
// Rows are 48 bytes per character. kActor13RowsAlt starts 16 bytes into the same rows, so one
// stride serves both.
constexpr uint32_t kActor13Rows = 0x02001444;
constexpr uint32_t kActor13RowsAlt = 0x02001454;
constexpr uint32_t kKindX = 0x02001504;
constexpr uint32_t kKindY = 0x0200150A;
// Shares its address with kActor10ByDirection. The two do not collide, because directions start at
// 1 and the first script word read there is at 0x02001514.
constexpr uint32_t kKind8Y = 0x02001510;
constexpr uint32_t kActor10ByDirection = 0x02001510;  // indexed 1-4
constexpr uint32_t kPlayerByFacing = 0x02001528;
constexpr uint32_t kActorByFacing = 0x02001538;

constexpr uint16_t kRight = 0x10, kLeft = 0x20, kUp = 0x40, kDown = 0x80;

int32_t word(MachineCore& core, uint32_t i, uint32_t field) { return int32_t(rt::actor_word(core, i, field)); }
void set_word(MachineCore& core, uint32_t i, uint32_t field, int32_t v) {
    rt::set_actor_word(core, i, field, uint32_t(v));
}
int32_t half(MachineCore& core, uint32_t address) { return int16_t(core.read16(address)); }
// Whole pixels between two 16.16 positions, rounded down.
int32_t pixels_between(uint32_t a, uint32_t b) { return int32_t(a - b) >> 16; }
bool partner_joins(MachineCore& core) { return read_flag(core, kPartnerJoins); }

// Another routine of the module by its address: only done counts.
bool run_value(MachineCore& core, uint32_t routine) {
    uint32_t ignored = 0;
    return run_scene_802f_value_routine(core, routine, ignored) == kDone;
}

bool set_plain_script(MachineCore& core, uint32_t i, uint32_t script) {
    return set_actor_script_checked(core, i, script, false);
}

// --- Routines of the script form.

DispatchResult attribute_under_player(MachineCore& core) {
    const uint8_t p = rt::player(core);
    if (!is_actor_index_valid(core, p)) return kFailed;
    const uint32_t map = core.read32(kMapBase);
    const int32_t x = rt::whole(core, p, actor::kX), y = rt::whole(core, p, actor::kY);
    uint32_t direction = 0, bits = 0;
    // Stops at the first direction whose cell has a non-zero value in bits 6 to 9. If none has,
    // bits ends as 0 and direction as 4, so halfword variable 35 receives 5.
    for (; direction < 4; ++direction) {
        bits = (core.read16(map_cell_ahead(core, map, uint32_t(x), uint32_t(y), direction)) >> 6) & 0xF;
        if (bits != 0) break;
    }
    write_result_word(core, uint16_t(bits));
    rt::set_hvar(core, 34, bits);
    rt::set_hvar(core, 35, direction + 1);
    return rt::finish(core, true);
}

DispatchResult skip_unless_equal(MachineCore& core, uint32_t arguments, int32_t& argument_bytes) {
    const uint8_t kind = rt::arg8(core, arguments, 0);
    const uint16_t a = rt::arg16(core, arguments, 1), b = rt::arg16(core, arguments, 3);
    const bool equal = kind != 0 ? rt::hvar(core, a) == rt::hvar(core, b) : rt::var(core, a) == rt::var(core, b);
    // The operands take 5 bytes. An unequal pair reports 10, which carries the script over the 5
    // bytes that follow them.
    argument_bytes = equal ? 5 : 10;
    return rt::finish(core, true);
}

// The 4-bit field f of a state table's halfword for state s; 0 past field 3.
uint32_t state_field(MachineCore& core, uint32_t table, uint32_t s, uint32_t f) {
    // For a halfword 0x4321, field 0 is 1 and field 2 is 3.
    return f > 3 ? 0 : (core.read16(table + 2 * s) >> (4 * f)) & 0xF;
}

DispatchResult advance_state(MachineCore& core, uint32_t arguments, int32_t& argument_bytes) {
    argument_bytes = 1;
    const uint8_t n = rt::arg8(core, arguments, 0);
    const uint32_t s = rt::var(core, 416);
    // Inputs 0 and 1 both pick field 0, and 2 to 4 pick fields 1 to 3. From 5 on state_field
    // yields 0, which sends the machine to state 0 without a gate.
    const uint32_t f = n >= 2 ? n - 1u : 0u;
    const uint32_t next = state_field(core, kStateNext, s, f);
    // Both lookups use the state as it was on entry, so they must come before variable 416 is
    // overwritten.
    const uint32_t gate = state_field(core, kStateGate, s, f);
    rt::set_var(core, 416, next);
    // Flag 689 is set but not cleared here, while flag 688 is cleared on each call.
    if (gate != 0) write_flag(core, 689, true);
    write_flag(core, 688, false);
    return rt::finish(core, true);
}

DispatchResult first_visit_of_state(MachineCore& core, int32_t& argument_bytes) {
    // One flag per state, starting at 459. The first visit sets it and lets the script run on;
    // later visits skip 5 bytes.
    const uint32_t flag = 459 + rt::var(core, 416);
    if (read_flag(core, flag)) {
        argument_bytes = 5;
    } else {
        write_flag(core, flag, true);
        argument_bytes = 0;
    }
    return rt::finish(core, true);
}

DispatchResult spawn_pair(MachineCore& core, uint32_t arguments, int32_t& argument_bytes) {
    const uint8_t k = rt::arg8(core, arguments, 0);
    // s is the column in the x and script tables: kinds 1, 2 and 3 give 0, 1 and 2, and kind 8
    // shares column 2 with kind 3.
    const int32_t s = k == 8 ? 2 : int32_t(k) - 1;
    int32_t y;
    if (k == 8) {
        y = half(core, kKind8Y);
    } else if (k >= 3) {
        if (!is_actor_index_valid(core, 10)) return kFailed;
        // Kinds from 3 on, except 8, keep actor 10's present row. It has to be read now, because
        // the spawn below overwrites that record.
        y = rt::whole(core, 10, actor::kY);
    } else {
        y = half(core, kKindY + 2 * k);
    }
    if (k != 8) rt::set_hvar(core, 42, 40);
    int32_t x = half(core, kKindX + uint32_t(2 * s));
    uint32_t script, rows;
    if (read_result_word(core) != 0) {
        script = core.read32(kActor10ScriptsAlt + uint32_t(4 * s));
        // The alternative set halves the count: 40 becomes 20. For kind 8, which does not store 40
        // first, the value already in the variable is halved.
        rt::set_hvar(core, 42, rt::hvar(core, 42) >> 1);
        rows = kActor13RowsAlt;
    } else {
        script = core.read32(kActor10Scripts + uint32_t(4 * s));
        rows = kActor13Rows;
    }
    // Replaces the table position when byte variable 40 is above 22: x becomes 104, and y is 288
    // for column 0 or 8 less than before for the others.
    if (rt::var(core, 40) > 22) {
        x = 104;
        y = s == 0 ? 288 : y - 8;
    }
    if (!spawn_actor_checked(core, 10, k, 0x33, x, 0, y, script)) return kFailed;
    const uint32_t c = rt::var(core, 110);
    argument_bytes = 1;
    bool spawned;
    if (s != 0) {
        // Columns other than 0 put actor 13 on the same spot as actor 10, with no count to wait.
        // Column 0 starts it 24 pixels lower and gives it actor 10's count in variable 43.
        const uint32_t list = core.read32(kCharacterScriptLists + 4 * c);
        spawned = spawn_actor_checked(core, 13, k, 0x71, x, 0, y, core.read32(list + uint32_t(4 * s)));
        if (spawned) rt::set_hvar(core, 43, 0);
    } else {
        spawned = spawn_actor_checked(core, 13, k, 0x71, x, 0, y + 24, core.read32(rows + 48 * c));
        if (spawned) rt::set_hvar(core, 43, rt::hvar(core, 42));
    }
    return rt::finish(core, spawned);
}

DispatchResult facing_pair(MachineCore& core, uint32_t arguments, int32_t& argument_bytes) {
    argument_bytes = 3;
    const uint8_t d = rt::arg8(core, arguments, 0);
    const uint8_t w = rt::arg8(core, arguments, 1);
    const uint8_t u = rt::arg8(core, arguments, 2);
    if (!is_actor_index_valid(core, 13)) return kFailed;
    const uint32_t v = rt::var(core, u);
    const uint32_t x13 = rt::actor_word(core, 13, actor::kX), x10 = rt::actor_word(core, 10, actor::kX);
    const uint32_t y13 = rt::actor_word(core, 13, actor::kY), y10 = rt::actor_word(core, 10, actor::kY);
    // For a vertical move, d of 1 or 2, the sideways offset between the two is looked at first,
    // and for a horizontal move the vertical one. Actor 13 closes that offset before it falls in
    // line behind actor 10.
    const int32_t p = d <= 2 ? pixels_between(x13, x10) : pixels_between(y13, y10);
    int32_t side, distance;
    if (p != 0) {
        // side is the walking direction less one. If actor 13 stands to the right of actor 10, p
        // is positive and side 2 means walking left, which is direction 3.
        side = d <= 2 ? (p > 0 ? 2 : 3) : (p > 0 ? 0 : 1);
        distance = std::abs(p);
    } else {
        side = int32_t(d) - 1;
        // In line already, so the distance is taken along the direction of travel. On a vertical
        // move it counts as 0 unless actor 13's y lies between 16.5 and 136.5 pixels, both ends
        // excluded.
        if (d <= 2)
            distance = int32_t(y13) >= 0x108001 && int32_t(y13) <= 0x887FFF ? std::abs(pixels_between(y13, y10)) : 0;
        else
            distance = std::abs(pixels_between(x10, x13));
    }
    const bool fast = rt::var(core, 96) != 0;
    uint32_t level = 0;
    if (distance == 0) {
        level = 2;
    } else if (fast) {
        level = 1;
        // The fast speed below is 2 pixels instead of 1, so half the distance covers the same way.
        // An odd distance rounds down.
        distance >>= 1;
    }
    rt::set_hvar(core, w, uint32_t(distance));
    // The table is laid out by character, then by level in blocks of 16 bytes, then by side: v =
    // 1, level 2 and side 3 give offset 48 + 32 + 12 = 92.
    const uint32_t script = core.read32(kActor13Facings + 48 * v + 16 * level + uint32_t(4 * side));
    if (!set_actor_script_checked(core, 13, script, true)) return kFailed;
    if (d >= 1 && d <= 4) {
        // Checked only now: the script just written may have changed the table.
        if (!is_actor_index_valid(core, 10)) return kFailed;
        const int32_t speed = fast ? 0x20000 : 0x10000;
        // Directions 1 and 2 move along y and 3 and 4 along x, with the smaller number going
        // negative. The other axis is zeroed so that no earlier motion remains.
        set_word(core, 10, actor::kVelocityX, d == 3 ? -speed : d == 4 ? speed : 0);
        set_word(core, 10, actor::kVelocityHeight, 0);
        set_word(core, 10, actor::kVelocityY, d == 1 ? -speed : d == 2 ? speed : 0);
    }
    return rt::finish(core, true);
}

DispatchResult set_up_particles(MachineCore& core) {
    rt::set_var(core, 96, 1);
    rt::set_var(core, 97, 14);
    core.write32(kParticleTableWord, kParticleTable802f);
    return rt::finish(core, spawn_particles(core));
}

// Registers r, r + 1, r + 2 and the actor's x, height and y.
DispatchResult exchange_registers(MachineCore& core, uint32_t arguments, int32_t& argument_bytes, bool to_actor) {
    argument_bytes = 2;
    const uint8_t a = rt::arg8(core, arguments, 0), r = rt::arg8(core, arguments, 1);
    // The upper bound leaves room for three registers, so r + 2 is at most the last one.
    if (r > kPointerRegisterCount - 3 || !is_actor_index_valid(core, a)) return kFailed;
    static constexpr uint32_t kFields[3] = {actor::kX, actor::kHeight, actor::kY};
    for (uint32_t k = 0; k < 3; ++k) {
        if (to_actor)
            rt::set_actor_word(core, a, kFields[k], read_pointer_register(core, r + k));
        else
            write_pointer_register(core, r + k, rt::actor_word(core, a, kFields[k]));
    }
    return rt::finish(core, true);
}

DispatchResult skip_when_partner_in_zone(MachineCore& core, int32_t& argument_bytes) {
    const uint8_t q = rt::partner(core);
    if (!is_actor_index_valid(core, q)) return kFailed;
    // The zone is x above 104.5 pixels and y below 112.5. Inside it the script skips 5 bytes,
    // outside it goes straight on.
    argument_bytes = word(core, q, actor::kX) > 0x688000 && word(core, q, actor::kY) <= 0x707FFF ? 5 : 0;
    return rt::finish(core, true);
}

DispatchResult turn_pair_toward(MachineCore& core, uint32_t arguments, int32_t& argument_bytes) {
    argument_bytes = 1;
    const uint8_t t = rt::arg8(core, arguments, 0);
    constexpr uint32_t kTurnRoutine = 0x801C9B4;
    int32_t ignored = 0;
    const uint32_t first = direction_between_checked(core, 10, t, true);
    if (first == 0) return kFailed;
    // The variables are the turn routine's input and must be in place before the dispatch. Actor
    // 13 uses 100 and 102 with a second argument record 3 bytes after the first.
    rt::set_var(core, 96, first);
    rt::set_var(core, 98, 1);
    if (dispatch_script_routine(core, kTurnRoutine, 0x02001524, ignored) != kDone) return kFailed;
    const uint32_t second = direction_between_checked(core, 13, t, true);
    if (second == 0) return kFailed;
    rt::set_var(core, 100, second);
    rt::set_var(core, 102, 1);
    if (dispatch_script_routine(core, kTurnRoutine, 0x02001527, ignored) != kDone) return kFailed;
    return rt::finish(core, true);
}

DispatchResult speaker_9(MachineCore& core) {
    if (!activate_actor_with_script(core, 9, 1, 0x88E741B)) return kFailed;
    set_speaker(core, 9, 0x88E741B);
    return rt::finish(core, true);
}

DispatchResult jump_when_actor_runs(MachineCore& core, uint32_t arguments, int32_t& argument_bytes) {
    const uint8_t a = rt::arg8(core, arguments, 0);
    const uint32_t script = rt::arg32(core, arguments, 1), target = rt::arg32(core, arguments, 5);
    argument_bytes = 9;
    if (!is_actor_index_valid(core, a)) return kFailed;
    if (rt::actor_byte(core, a, actor::kActive) != 0 && rt::actor_word(core, a, actor::kScriptBase) == script) {
        // On a match the script position is replaced, and kScriptPcMoved is returned in place of a
        // length so that the new position is not treated as the old one plus 9 bytes.
        core.write32(kScriptPosition, target);
        argument_bytes = kScriptPcMoved;
    }
    return rt::finish(core, true);
}

DispatchResult place_player(MachineCore& core, uint32_t arguments, int32_t& argument_bytes) {
    argument_bytes = 1;
    const uint8_t m = rt::arg8(core, arguments, 0);
    const uint8_t p = rt::player(core);
    if (!is_actor_index_valid(core, p)) return kFailed;
    rt::set_actor_byte(core, p, actor::kActive, rt::var(core, 17));
    // Variables 16 and 17 hold a stored point, and variable 34 replaces one coordinate of it: x
    // when m is 0, y otherwise.
    const uint16_t x = m != 0 ? rt::hvar(core, 16) : rt::hvar(core, 34);
    const uint16_t y = m != 0 ? rt::hvar(core, 34) : rt::hvar(core, 17);
    rt::set_actor_word(core, p, actor::kX, whole_position(x));
    rt::set_actor_word(core, p, actor::kY, whole_position(y));
    return rt::finish(core, true);
}

DispatchResult steer_player(MachineCore& core) {
    const uint8_t p = rt::player(core);
    if (!is_actor_index_valid(core, p)) return kFailed;
    const uint16_t keys = query_keys(core, 0xF0, kKeyHeld);
    // Vertical speed is set at once to half a pixel, and down wins when both keys are held.
    // Sideways speed instead builds up over many calls.
    set_word(core, p, actor::kVelocityY, (keys & kDown) ? 0x8000 : (keys & kUp) ? -0x8000 : 0);
    // The wider type keeps the step from overflowing before it is limited. At 0x800 per call,
    // standing still to full speed takes 32 calls to the left (0x10000) and 48 to the right
    // (0x18000).
    const int64_t old_vx = word(core, p, actor::kVelocityX);
    if (keys & kLeft) {
        set_word(core, p, actor::kVelocityX, int32_t(std::max<int64_t>(old_vx - 0x800, -0x10000)));
    } else if (keys & kRight) {
        set_word(core, p, actor::kVelocityX, int32_t(std::min<int64_t>(old_vx + 0x800, 0x18000)));
    } else if (!run_value(core, 0x8031524)) {
        return kFailed;
    }
    // Read again, because the decay routine may have changed the velocity since old_vx was taken.
    const int32_t vx = word(core, p, actor::kVelocityX);
    if (vx <= 0) {
        if (!play_song(core, kSteeringSong, 3)) return kFailed;
        // Only leftward motion and standing still get their pose here. The pose for moving right
        // comes from clamp_player_position.
        return rt::finish(core, run_value(core, vx < 0 ? 0x80315EC : 0x8031670));
    }
    if (rt::var(core, 42) != 0) {
        control_music_tracks(core, kSteeringPlayer, kSteeringTracks, 0, 1);
        return rt::finish(core, true);
    }
    // The faster the player moves, the higher the sound.
    const int16_t pitch = int16_t((vx >> 11) * 46);
    // vx >> 11 counts steps of 0x800, so full speed to the right gives 48 * 46 = 2208.
    control_music_tracks(core, kSteeringPlayer, kSteeringTracks, uint32_t(int32_t(pitch)), 1);
    control_music_tracks(core, kSteeringPlayer, kSteeringTracks, 255, 0);
    return rt::finish(core, play_song(core, kSteeringSong, 1));
}

bool between(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

// The region tests of the steered player; `which` picks the scene's layout.
DispatchResult test_region(MachineCore& core, uint32_t which) {
    const uint8_t p = rt::player(core);
    if (!is_actor_index_valid(core, p)) return kFailed;
    const int32_t x = word(core, p, actor::kX), y = word(core, p, actor::kY);
    // The tests run in order and a later match overwrites an earlier one, so the left and right
    // exits win over the top and bottom ones.
    uint16_t result = 0;
    switch (which) {
    case 0:
        // The y limits agree with clamp_player_position: a player held at 0x788000 passes the top
        // test, and one held at 0x988000 passes the bottom test.
        if (y <= 0x788000 && between(x, 0xD08000, 0xF88000)) result = 1;
        if (y > 0x987FFF && between(x, 0x3C8000, 0x508000)) result = 2;
        if (x > 0x1087FFF) result = 3;
        break;
    case 1:
        if (y > 0x987FFF && between(x, 0x408000, 0x708000)) result = 1;
        if (x <= 0x208000)
            result = 2;
        else if (x > 0x1087FFF)
            result = 3;
        break;
    default:
        if (y <= 0x788000 && between(x, 0x588000, 0x908000)) result = 1;
        if (x <= 0x208000) result = 2;
        break;
    }
    write_result_word(core, result);
    return rt::finish(core, true);
}

// Half a pixel at most toward the target.
uint32_t step_toward(uint32_t from, uint32_t to) {
    // The difference is taken modulo 2^32 and clamped, so a remainder under half a pixel is
    // covered exactly. walk_player_toward needs this, since it tests for equality.
    const int32_t difference = int32_t(to - from);
    return from + uint32_t(std::clamp(difference, -0x8000, 0x8000));
}

DispatchResult walk_player_toward(MachineCore& core, uint32_t arguments, int32_t& argument_bytes) {
    argument_bytes = 4;
    const uint32_t tx = whole_position(rt::arg16(core, arguments, 0));
    const uint32_t ty = whole_position(rt::arg16(core, arguments, 2));
    const uint8_t p = rt::player(core);
    if (!is_actor_index_valid(core, p)) return kFailed;
    const uint32_t x = rt::actor_word(core, p, actor::kX), y = rt::actor_word(core, p, actor::kY);
    // Arrival is reported by the call that finds the player already on the point; the call that
    // makes the last step still reports 0.
    if (x == tx && y == ty) {
        write_result_word(core, 1);
        return rt::finish(core, true);
    }
    write_result_word(core, 0);
    // Both axes advance in the same call, so the path is diagonal until one of them is finished.
    if (y != ty) {
        rt::set_actor_word(core, p, actor::kY, step_toward(y, ty));
        if (x == tx) return rt::finish(core, true);
    }
    rt::set_actor_word(core, p, actor::kX, step_toward(x, tx));
    return rt::finish(core, true);
}

DispatchResult note_player_moving(MachineCore& core) {
    const uint8_t p = rt::player(core);
    if (!is_actor_index_valid(core, p)) return kFailed;
    // The height velocity is not considered, so purely vertical lift does not count as moving.
    rt::set_var(core, 96, word(core, p, actor::kVelocityX) != 0 || word(core, p, actor::kVelocityY) != 0);
    return rt::finish(core, true);
}

DispatchResult stop_partner_x(MachineCore& core) {
    const uint8_t q = rt::partner(core);
    if (!is_actor_index_valid(core, q)) return kFailed;
    set_word(core, q, actor::kVelocityX, 0);
    return rt::finish(core, true);
}

DispatchResult note_player_past_right(MachineCore& core) {
    const uint8_t p = rt::player(core);
    if (!is_actor_index_valid(core, p)) return kFailed;
    const int32_t x = rt::whole(core, p, actor::kX);
    const int32_t h = rt::var(core, 425);
    // With variable 97 clear the line shifts by 8 pixels per unit of variable 425: 3 gives 104.
    // Variable 96 is only ever set here, so the script has to clear it beforehand.
    if (rt::var(core, 97) != 0 ? x > 191 : x >= 8 * h + 80) rt::set_var(core, 96, 1);
    return rt::finish(core, true);
}

DispatchResult note_player_past_left(MachineCore& core) {
    const uint8_t p = rt::player(core);
    if (!is_actor_index_valid(core, p)) return kFailed;
    const int32_t x = rt::whole(core, p, actor::kX);
    int32_t limit;
    // Mirrors note_player_past_right: with variable 97 clear the line moves left as variable 425
    // grows, so 3 gives 200 - 24 = 176. Being exactly on it counts as past.
    if (rt::var(core, 97) != 0)
        limit = rt::var(core, 123) == 1 ? 88 : 120;
    else
        limit = 200 - 8 * int32_t(rt::var(core, 425));
    if (x <= limit) rt::set_var(core, 96, 1);
    return rt::finish(core, true);
}

DispatchResult stack_party_heights(MachineCore& core) {
    if (const uint32_t n = rt::var(core, 425); n != 0) {
        const uint8_t p = rt::player(core);
        if (!is_actor_index_valid(core, p)) return kFailed;
        rt::set_actor_word(core, p, actor::kHeight, 0);
        // Each unit raises the player by 24 pixels from the floor at 152.5: a count of 2 gives
        // 0x688000, or 104.5.
        rt::set_actor_word(core, p, actor::kY, 0x988000u - n * 0x180000u);
    }
    // An index of 0 means there is no partner to place. Unlike the player, the partner is also
    // placed for a count of 0, which puts it on the floor.
    if (const uint8_t q = rt::partner(core); q != 0) {
        if (!is_actor_index_valid(core, q)) return kFailed;
        rt::set_actor_word(core, q, actor::kHeight, 0);
        rt::set_actor_word(core, q, actor::kY, 0x988000u - rt::var(core, 426) * 0x180000u);
    }
    return rt::finish(core, true);
}

DispatchResult lift_actor(MachineCore& core, uint32_t arguments, int32_t& argument_bytes) {
    argument_bytes = 2;
    const uint8_t a = rt::arg8(core, arguments, 0), m = rt::arg8(core, arguments, 1);
    if (!is_actor_index_valid(core, a)) return kFailed;
    const uint32_t y = rt::actor_word(core, a, actor::kY);
    // What height gains, y loses, so their sum stays the same when lifting from height 0. Calls
    // have to alternate between lifting and lowering, since a second one of the same kind moves y
    // by another 16.5 pixels.
    rt::set_actor_word(core, a, actor::kHeight, m != 0 ? 0x108000u : 0u);
    rt::set_actor_word(core, a, actor::kY, m != 0 ? y - 0x108000u : y + 0x108000u);
    return rt::finish(core, true);
}

DispatchResult face_actor_10(MachineCore& core) {
    const uint8_t a = rt::var(core, 18);
    const uint32_t d = direction_between_checked(core, a, 10, false);
    // Direction 0 means none was found; it must not reach the table, which is read for directions
    // from 1 on.
    if (d == 0) return kFailed;
    return rt::finish(core, set_actor_script_checked(core, a, core.read32(kActorByFacing + 4 * d), true));
}

DispatchResult spawn_two_from_variables(MachineCore& core) {
    int16_t y2 = int16_t(rt::hvar(core, 37));
    const uint16_t x2 = rt::hvar(core, 36);
    // In columns 9 to 22 the second actor may not stand lower than row 25, which is y = 200.
    if (x2 >= 9 && x2 <= 22 && y2 > 25) y2 = 25;
    const uint16_t first = rt::hvar(core, 38), second = rt::hvar(core, 39);
    // Cells are 8 pixels wide. The product is cut to 16 bits and read as signed, so a cell of
    // 0xFFFF gives -8.
    auto pixels = [](uint32_t cells) { return int32_t(int16_t(uint16_t(8 * cells))); };
    if (!spawn_actor_checked(core, 16, uint8_t(first), 0x72, pixels(rt::hvar(core, 34)), 0,
                             pixels(rt::hvar(core, 35)), core.read32(kActorByFacing + 4 * first)))
        return kFailed;
    const bool ok = spawn_actor_checked(core, 19, uint8_t(second), 0x72, pixels(x2), 0, pixels(uint16_t(y2)),
                                        core.read32(kActorByFacing + 4 * second));
    return rt::finish(core, ok);
}

DispatchResult registers_to_variables(MachineCore& core) {
    // These are the x and y words of two triples as exchange_registers stores them from registers
    // 0 and 3; the heights in 1 and 4 are left out.
    static constexpr uint32_t kRegisters[4] = {0, 2, 3, 5};
    for (uint32_t k = 0; k < 4; ++k) rt::set_hvar(core, 34 + k, read_pointer_register(core, kRegisters[k]) >> 16);
    return rt::finish(core, true);
}

// --- Routines of the value form.

DispatchResult actor_10_faces_13(MachineCore& core) {
    const uint32_t d = direction_between_checked(core, 10, 13, false);
    if (d == 0) return kFailed;
    return rt::finish(core, set_actor_script_checked(core, 10, core.read32(kActor10ByDirection + 4 * d), true));
}

DispatchResult actor_13_faces_10_by_character(MachineCore& core) {
    const uint32_t d = direction_between_checked(core, 13, 10, false);
    if (d == 0) return kFailed;
    const uint32_t list = core.read32(kCharacterScriptLists + 4 * rt::var(core, 110));
    // The list starts at direction 1, hence d - 1, while the active byte takes the direction
    // itself.
    return rt::finish(core, activate_actor_with_script(core, 13, uint8_t(d), core.read32(list + 4 * (d - 1))));
}

DispatchResult greet_actor_16(MachineCore& core) {
    if (!spawn_actor_checked(core, 16, 1, 0x72, 192, 0, 20, 0x88CA8D1)) return kFailed;
    if (!set_plain_script(core, rt::player(core), 0x88B0AAC)) return kFailed;
    set_speaker(core, 16, 0x88CA8D1);
    if (partner_joins(core) && !set_plain_script(core, rt::partner(core), 0x88B7241)) return kFailed;
    return rt::finish(core, true);
}

// The prop carried on actor `bearer` lives in the record after it.
bool carry_prop(MachineCore& core, uint32_t bearer) {
    // The record after the bearer is overwritten by the spawn, so it must not belong to an actor
    // still in use.
    return spawn_actor_checked(core, bearer + 1, 1, 0xB0, 0, -1, 1, 0x88E214E) &&
           set_actor_mode_checked(core, bearer + 1, 2, 3, uint8_t(bearer));
}

DispatchResult party_with_props(MachineCore& core) {
    if (!start_screen_effect_checked(core, 4, 0x88E1338)) return kFailed;
    const uint8_t p = rt::player(core);
    if (!set_plain_script(core, p, 0x88A61FC) || !carry_prop(core, p)) return kFailed;
    if (partner_joins(core)) {
        const uint8_t q = rt::partner(core);
        if (!set_plain_script(core, q, 0x88AA63F) || !carry_prop(core, q)) return kFailed;
    }
    set_speaker(core, p, 0x88A61FC);
    return rt::finish(core, true);
}

DispatchResult actor_16_by_height_of_10(MachineCore& core, uint32_t high, uint32_t low) {
    if (!is_actor_index_valid(core, 10)) return kFailed;
    // The switch is at 88 whole pixels: y of 0x580000 already takes the high script.
    const uint32_t script = word(core, 10, actor::kY) > 0x57FFFF ? high : low;
    return rt::finish(core, set_actor_script_checked(core, 16, script, true));
}

DispatchResult actor_13_faces_10(MachineCore& core) {
    struct Facing {
        uint8_t facing;
        uint32_t script;
    };
    // Indexed by the direction from actor 10 to actor 13, but holding the opposite facing, 1 with
    // 2 and 3 with 4, so that actor 13 looks back at actor 10.
    static constexpr Facing kFacings[5] = {
        {0, 0}, {2, 0x88D70A0}, {1, 0x88D70D5}, {4, 0x88D713F}, {3, 0x88D710A}};
    const uint32_t d = direction_between_checked(core, 10, 13, false);
    if (d == 0 || d > 4) return kFailed;
    return rt::finish(core, activate_actor_with_script(core, 13, kFacings[d].facing, kFacings[d].script));
}

DispatchResult player_script_by_facing(MachineCore& core) {
    const uint8_t p = rt::player(core);
    if (!is_actor_index_valid(core, p)) return kFailed;
    // The active byte doubles as the facing, so it serves directly as the index into the script
    // table.
    const uint32_t script = core.read32(kPlayerByFacing + 4 * rt::actor_byte(core, p, actor::kActive));
    if (!set_plain_script(core, p, script)) return kFailed;
    set_speaker(core, p, script);
    return rt::finish(core, true);
}

DispatchResult party_scripts(MachineCore& core, uint32_t player_script, uint32_t partner_script) {
    const uint8_t p = rt::player(core);
    if (!set_plain_script(core, p, player_script)) return kFailed;
    if (partner_joins(core) && !set_plain_script(core, rt::partner(core), partner_script)) return kFailed;
    set_speaker(core, p, player_script);
    return rt::finish(core, true);
}

DispatchResult decay_player_x_velocity(MachineCore& core) {
    const uint8_t p = rt::player(core);
    if (!is_actor_index_valid(core, p)) return kFailed;
    const int32_t vx = word(core, p, actor::kVelocityX);
    // Moves 1/32 of a pixel toward zero and stops there without changing sign: from 0x18000 this
    // takes 48 calls, and a remainder such as 0x300 goes straight to 0.
    set_word(core, p, actor::kVelocityX, vx > 0 ? std::max(vx - 0x800, 0) : vx < 0 ? std::min(vx + 0x800, 0) : 0);
    return rt::finish(core, true);
}

// Screen effect 12 runs only on a change.
DispatchResult switch_effect_12(MachineCore& core, bool on) {
    if ((core.read8(kEffect12On) != 0) != on) {
        if (!start_screen_effect(core, 12, on ? 0x88E77FB : 0x88E7786)) return kFailed;
        // Recorded after the effect has started, so a failed start leaves the old state and the
        // next call tries again.
        core.write8(kEffect12On, on ? 1 : 0);
    }
    return rt::finish(core, true);
}

DispatchResult player_in_gate_region(MachineCore& core, uint32_t& value) {
    const uint8_t p = rt::player(core);
    if (!is_actor_index_valid(core, p)) return kFailed;
    const int32_t x = word(core, p, actor::kX), y = word(core, p, actor::kY);
    // The region spans x from 104.5 to 200.5 and y from 119.5 to 128.5 pixels, ends included.
    // lookout_of_13 uses this answer to notice the player entering and leaving.
    value = between(x, 0x688000, 0xC88000) && between(y, 0x778000, 0x808000) ? 1 : 0;
    return rt::finish(core, true);
}

// Fraction-free x positions of the player and the partner, both required.
bool party_x(MachineCore& core, uint32_t& player_x, uint32_t& partner_x) {
    const uint8_t p = rt::player(core), q = rt::partner(core);
    if (!is_actor_index_valid(core, p) || !is_actor_index_valid(core, q)) return false;
    // The full 16.16 words are returned, fraction included; steps_from_partner_to_player masks the
    // fractions off itself, while note_party_same_x compares them as they are.
    player_x = rt::actor_word(core, p, actor::kX);
    partner_x = rt::actor_word(core, q, actor::kX);
    return true;
}

DispatchResult steps_from_partner_to_player(MachineCore& core) {
    uint32_t px, qx;
    if (!party_x(core, px, qx)) return kFailed;
    int32_t d = int32_t((px & 0xFFFF0000u) - (qx & 0xFFFF0000u));
    uint32_t i = 0;
    // One byte per 8 pixels, 4 for right and 3 for left: a player 24 pixels to the right gives
    // three bytes of 4. The difference reaches zero only if it is a multiple of 8 pixels;
    // otherwise the limit of 16 ends the loop.
    for (; d != 0 && i < 16; ++i) {
        core.write8(kStepBytes + i, d > 0 ? 4 : 3);
        d = int32_t(uint32_t(d) + (d > 0 ? uint32_t(-0x80000) : 0x80000u));
    }
    core.write8(kStepCount, uint8_t(i));
    // Clears the rest of the buffer so that steps of a longer earlier walk do not remain behind
    // the new ones.
    for (uint32_t k = i; k < 16; ++k) core.write8(kStepBytes + k, 0);
    return rt::finish(core, true);
}

DispatchResult note_party_same_x(MachineCore& core) {
    uint32_t px, qx;
    if (!party_x(core, px, qx)) return kFailed;
    rt::set_var(core, 96, px == qx);
    return rt::finish(core, true);
}

DispatchResult note_party_far_apart(MachineCore& core) {
    uint32_t px, qx;
    if (!party_x(core, px, qx)) return kFailed;
    // The 64-bit type keeps the absolute value defined for the most negative difference. Dropping
    // the fraction makes the test mean 32 whole pixels or more: 31.9 does not count.
    const int64_t distance = std::abs(int64_t(int32_t(px - qx)));
    rt::set_var(core, 96, (distance & ~int64_t(0xFFFF)) > 0x1F0000);
    return rt::finish(core, true);
}

DispatchResult partner_to_band_bottom(MachineCore& core) {
    const uint8_t q = rt::partner(core);
    if (!is_actor_index_valid(core, q)) return kFailed;
    set_word(core, q, actor::kY, 0x988000);
    return rt::finish(core, true);
}

DispatchResult glide_13_to_10(MachineCore& core) {
    if (!set_actor_script_checked(core, 10, 0x88A4CC7, true) || !set_actor_script_checked(core, 13, 0x88A8945, true))
        return kFailed;
    // These three are the input of set_glide_velocity, the moving actor, the target and a count of
    // 32, so they must be written before the call.
    rt::set_var(core, 96, 13);
    rt::set_var(core, 97, 10);
    rt::set_var(core, 98, 32);
    if (!set_glide_velocity(core)) return kFailed;
    set_speaker(core, 13, 0x88A8945);
    return rt::finish(core, true);
}

// --- Actor form.

DispatchResult distance_to_player(MachineCore& core, uint32_t actor, uint32_t arguments, int32_t& argument_bytes) {
    // Here actors are handled by record address rather than by index, and 0 is the failure value.
    const uint32_t player = actor_by_index_variable(core, kPlayerIndex);
    if (player == 0) return kFailed;
    const uint8_t axis = rt::arg8(core, arguments, 0), v = rt::arg8(core, arguments, 1);
    const bool on_x = axis <= 2;
    const uint32_t field = on_x ? actor::kX : actor::kY;
    const int32_t d = pixels_between(core.read32(actor + field), core.read32(player + field));
    // Beyond its 2 argument bytes the result selects one of five 5-byte slots: no offset, then
    // actor below, above, right of and left of the player, at 2, 7, 12, 17 and 22.
    if (d == 0)
        argument_bytes = 2;
    else if (d > 0)
        argument_bytes = on_x ? 17 : 7;
    else
        argument_bytes = on_x ? 22 : 12;
    int32_t distance = std::abs(d);
    // Halved under the same condition as in facing_pair, where variable 96 selects the doubled
    // speed.
    if (rt::var(core, 96) != 0) distance >>= 1;
    rt::set_hvar(core, v, uint32_t(distance));
    return rt::finish(core, true);
}

DispatchResult glide_to_point(MachineCore& core, uint32_t actor) {
    const int64_t x = int32_t(core.read32(actor + actor::kX)), y = int32_t(core.read32(actor + actor::kY));
    // The velocity covers the way to (224.5, 184.5) in 48 steps: from x = 128.5 it is 2 pixels per
    // step. The division truncates, so the end can miss the point by less than 48/65536 of a
    // pixel.
    core.write32(actor + actor::kVelocityX, uint32_t(int32_t((0xE08000 - x) / 48)));
    core.write32(actor + actor::kVelocityY, uint32_t(int32_t((0xB88000 - y) / 48)));
    return rt::finish(core, true);
}

DispatchResult party_heights_by_region(MachineCore& core, uint32_t& yield) {
    const uint32_t player = actor_by_index_variable(core, kPlayerIndex);
    if (player == 0 || !update_height_by_region(core, player)) return kFailed;
    // The partner's record is looked up only when flag 16 says it takes part, so a missing partner
    // is no failure otherwise.
    if (partner_joins(core)) {
        const uint32_t partner = actor_by_index_variable(core, kPartnerIndex);
        if (partner == 0 || !update_height_by_region(core, partner)) return kFailed;
    }
    yield = 1;
    return rt::finish(core, true);
}

DispatchResult lookout_of_13(MachineCore& core, uint32_t& yield) {
    constexpr uint32_t kWatching = 0x88B503E, kResting = 0x88B7318;
    const uint8_t state = rt::var(core, 92);
    // Variable 92 makes the reaction fire once per visit: 0 waits for the player to enter the gate
    // region, 1 waits for the player to leave. Other values leave actor 13 alone.
    if (state == 0) {
        if (!is_actor_index_valid(core, 13)) return kFailed;
        const uint32_t script = rt::actor_word(core, 13, actor::kScriptBase);
        // The resting script is accepted as well, so the pose given when the player leaves is not
        // replaced on the next call.
        if (script != kWatching && script != kResting && !set_plain_script(core, 13, kWatching)) return kFailed;
        uint32_t inside = 0;
        if (run_scene_802f_value_routine(core, 0x8031744, inside) != kDone) return kFailed;
        if (inside != 0) {
            if (!set_plain_script(core, 13, 0x88B6FD7) || !start_screen_effect_checked(core, 4, 0x88E135C) ||
                !spawn_actor_checked(core, 33, 1, 0xB0, -18, -20, 0, 0x88E3EE8) ||
                !set_actor_mode_checked(core, 33, 2, 3, 13))
                return kFailed;
            // Stored after the script, the effect, actor 33 and its mode have all succeeded; a
            // failure on the way leaves the state at 0.
            rt::set_var(core, 92, 1);
        }
    } else if (state == 1) {
        uint32_t inside = 0;
        if (run_scene_802f_value_routine(core, 0x8031744, inside) != kDone) return kFailed;
        if (inside == 0) {
            if (!set_plain_script(core, 13, kResting)) return kFailed;
            rt::set_var(core, 92, 0);
        }
    }
    yield = 1;
    return rt::finish(core, true);
}

DispatchResult swap_fourth_y_and_height(MachineCore& core) {
    const uint32_t fourth = actor_by_index_variable(core, kFourthRoleIndex);
    if (fourth == 0) return kFailed;
    // Both words are read before either is written, as a swap needs. A second call restores the
    // original values.
    const uint32_t y = core.read32(fourth + actor::kY), height = core.read32(fourth + actor::kHeight);
    core.write32(fourth + actor::kY, height);
    core.write32(fourth + actor::kHeight, y);
    return rt::finish(core, true);
}

// --- Forwarding between the two dispatchers and to the cue table.

constexpr uint32_t kScriptToValue[] = {
    0x802F5B4, 0x802F628, 0x8031744, 0x8031AE4, 0x8031B90, 0x8031BDC, 0x8031E3C, 0x8031EA0,
};

// Addresses in this list have no case of their own in the script dispatcher and are answered by
// the cue table.
constexpr uint32_t kScriptToCue[] = {
    0x802F5DC, 0x8031EEC, 0x8031F18, 0x8031FA0, 0x8031FE4, 0x8032008, 0x803207C, 0x80320AC, 0x80320C4,
    0x80320F4, 0x803210C, 0x8032150, 0x8032180, 0x8032208, 0x803222C, 0x8032244, 0x803225C, 0x803228C,
    0x8032300, 0x8032370, 0x8032394, 0x80323B8, 0x80323F0, 0x8032464, 0x80324D8, 0x8032528, 0x803254C,
    0x8032570, 0x80325C0, 0x80325E4, 0x8032658, 0x803267C, 0x80326F0, 0x8032764, 0x8032780, 0x8032798,
    0x80327BC, 0x8032824, 0x803283C, 0x803287C, 0x80328B0, 0x803290C, 0x8032990, 0x80329A8, 0x80329D8,
    0x8032A4C, 0x8032A9C, 0x8032AB4, 0x8032ACC, 0x8032AF0, 0x8032B14, 0x8032B38, 0x8032B88, 0x8032B8C,
};
static_assert(std::size(kScriptToCue) == 54);

// The value form has no argument pointer and passes 0 along, so only routines that read no
// arguments may be listed here.
constexpr uint32_t kValueToScript[] = {
    0x802F03C, 0x802F18C, 0x802F590, 0x8030688, 0x8030714, 0x8031250, 0x8031358, 0x80313D0, 0x80314EC, 0x803196C,
    0x80319B8, 0x8031A20, 0x8031A8C, 0x8031B70, 0x8031C34, 0x8031CA4, 0x8031D48, 0x8032BA4, 0x8032BD4, 0x8032D0C,
};
static_assert(std::size(kValueToScript) == 20);

template <size_t N>
bool listed(const uint32_t (&addresses)[N], uint32_t key) {
    return std::find(std::begin(addresses), std::end(addresses), key) != std::end(addresses);
}

}  // namespace

// --- Actor setters.

bool activate_actor_with_script(MachineCore& core, uint32_t i, uint8_t active, uint32_t script) {
    if (!is_actor_index_valid(core, i)) return false;
    // Activating the partner directly also ends its following.
    if (i == rt::partner(core)) core.write8(kPartnerFollowFlag, 0);
    rt::set_actor_byte(core, i, actor::kActive, active);
    // Stops before the script is changed if the write of the active byte went wrong.
    if (core.bad_access) return false;
    return set_actor_script(core, i, script) && !core.bad_access;
}

bool set_actor_position_checked(MachineCore& core, uint32_t i, int32_t x, int32_t height, int32_t y) {
    if (!is_actor_index_valid(core, i)) return false;
    set_actor_position(core, i, x, height, y);
    return !core.bad_access;
}

bool set_actor_byte(MachineCore& core, uint32_t i, uint8_t value, uint32_t offset) {
    if (!is_actor_index_valid(core, i)) return false;
    rt::set_actor_byte(core, i, offset, value);
    return !core.bad_access;
}

// --- Helpers.

bool clamp_player_position(MachineCore& core, uint32_t mode) {
    const uint8_t p = rt::player(core);
    if (!is_actor_index_valid(core, p)) return false;
    // The checks look at where this frame's velocity would take the player, so a limit acts before
    // it is crossed.
    const int32_t nx = int32_t(rt::actor_word(core, p, actor::kX) + rt::actor_word(core, p, actor::kVelocityX));
    const int32_t ny = int32_t(rt::actor_word(core, p, actor::kY) + rt::actor_word(core, p, actor::kVelocityY));
    // Vertical motion is held between 120.5 and 152.5 pixels in all modes; the player is put on
    // the edge and its vertical speed removed.
    if (ny <= 0x787FFF) {
        set_word(core, p, actor::kY, 0x788000);
        set_word(core, p, actor::kVelocityY, 0);
    } else if (ny > 0x988000) {
        set_word(core, p, actor::kY, 0x988000);
        set_word(core, p, actor::kVelocityY, 0);
    }
    if (mode == 0) {
        // The left wall has a step: it stands at 60.5 pixels for y from 131.5 down, and at 70.5
        // above that. Hitting it stops both axes but leaves x where it is.
        const int32_t wall = ny > 0x837FFF ? 0x3C7FFF : 0x467FFF;
        if (nx <= wall) {
            set_word(core, p, actor::kVelocityX, 0);
            set_word(core, p, actor::kVelocityY, 0);
        }
    } else if (mode == 2 && nx > 0x957FFF) {
        set_word(core, p, actor::kX, 0x958000);
        set_word(core, p, actor::kVelocityX, 0);
        // Runs the stopped pose and returns at once, since the velocity has just been zeroed and
        // the pose for moving right no longer applies.
        return run_value(core, 0x8031670) && !core.bad_access;
    }
    // The velocity is read again, as the wall test above may have cleared it.
    if (word(core, p, actor::kVelocityX) > 0) return run_value(core, 0x8031568) && !core.bad_access;
    return !core.bad_access;
}

bool set_player_motion_pose(MachineCore& core, uint32_t pose) {
    static constexpr uint32_t kPlayerScripts[3] = {0x88ACB03, 0x88ACB38, 0x88ACD94};
    static constexpr uint32_t kPartnerScripts[3] = {0x88B4FED, 0x88B5022, 0x88B511A};
    // Poses are 0 for moving right, 1 for moving left and 2 for standing. Requiring 30 actors
    // covers the fixed indices 13, 23 and 29 used below.
    if (pose > 2 || !rt::has_actors(core, 30)) return false;
    const uint32_t marker = pose == 1 ? 0x88E7888 : 0x88E7880;
    if (rt::actor_word(core, 29, actor::kScriptBase) != marker && !set_actor_script(core, 29, marker)) return false;
    const uint8_t p = rt::player(core);
    if (!is_actor_index_valid(core, p)) return false;
    // Scripts are set only when they differ, so a pose requested on each frame does not restart
    // its animation. The partner, actor 23 and actor 13's position follow the player's change and
    // are not refreshed otherwise.
    if (rt::actor_word(core, p, actor::kScriptBase) != kPlayerScripts[pose]) {
        if (!set_actor_script(core, p, kPlayerScripts[pose])) return false;
        if (partner_joins(core)) {
            const bool stopped = pose == 2;
            if (!set_plain_script(core, rt::partner(core), kPartnerScripts[pose]) ||
                !set_actor_active_checked(core, 23, pose == 0 ? 1 : 0) ||
                !set_actor_position_checked(core, 13, -20, stopped ? -1 : 0, stopped ? 1 : 0))
                return false;
        }
    }
    // Effect 12 is off while standing and on in both moving poses. Calling this each time costs
    // little, as switch_effect_12 acts only on a change.
    return run_value(core, pose == 2 ? 0x803171C : 0x80316F4) && !core.bad_access;
}

// --- Dispatchers.

DispatchResult run_scene_802f_script_routine(MachineCore& core, uint32_t routine, uint32_t arguments,
                                             int32_t& argument_bytes) {
    // Cleared up front, so routines without arguments need not report a length.
    argument_bytes = 0;
    const uint32_t key = routine_key(routine);
    switch (key) {
    case 0x802F03C: return attribute_under_player(core);
    case 0x802F0B0: return skip_unless_equal(core, arguments, argument_bytes);
    case 0x802F110: return advance_state(core, arguments, argument_bytes);
    case 0x802F18C: return first_visit_of_state(core, argument_bytes);
    case 0x802F1C8: return spawn_pair(core, arguments, argument_bytes);
    case 0x802F344: return facing_pair(core, arguments, argument_bytes);
    case 0x802F590: return set_up_particles(core);
    case 0x8030610: return exchange_registers(core, arguments, argument_bytes, false);
    case 0x8030650: return exchange_registers(core, arguments, argument_bytes, true);
    case 0x8030688: return skip_when_partner_in_zone(core, argument_bytes);
    case 0x80306C4: return turn_pair_toward(core, arguments, argument_bytes);
    case 0x8030714: return speaker_9(core);
    case 0x8030738: return jump_when_actor_runs(core, arguments, argument_bytes);
    case 0x80311E4: return place_player(core, arguments, argument_bytes);
    case 0x8031250: return steer_player(core);
    case 0x80313D0: return test_region(core, 0);
    case 0x8031450: return walk_player_toward(core, arguments, argument_bytes);
    case 0x80314EC: return note_player_moving(core);
    case 0x80319B8: return test_region(core, 1);
    case 0x8031A8C: return test_region(core, 2);
    case 0x8031B70: return stop_partner_x(core);
    case 0x8031C34: return note_player_past_right(core);
    case 0x8031CA4: return note_player_past_left(core);
    case 0x8031D48: return stack_party_heights(core);
    case 0x8031E00: return lift_actor(core, arguments, argument_bytes);
    case 0x8032BA4: return face_actor_10(core);
    case 0x8032BD4: return spawn_two_from_variables(core);
    case 0x8032D0C: return registers_to_variables(core);
    case 0x8031358: return rt::finish(core, clamp_player_position(core, 0));
    case 0x803196C: return rt::finish(core, clamp_player_position(core, 1));
    case 0x8031A20: return rt::finish(core, clamp_player_position(core, 2));
    default: break;
    }
    if (listed(kScriptToValue, key)) {
        uint32_t value = 0;
        const DispatchResult answer = run_scene_802f_value_routine(core, routine, value);
        // The value takes the place of the length: 0x8031744 reports 1 inside its region, and the
        // other listed routines report 0. Each of them has its own case in the value dispatcher,
        // so the two cannot call each other endlessly.
        argument_bytes = int32_t(value);
        return answer;
    }
    if (listed(kScriptToCue, key)) return run_cue_routine_802f(core, routine);
    return kNotMine;
}

DispatchResult run_scene_802f_value_routine(MachineCore& core, uint32_t routine, uint32_t& value) {
    value = 0;
    const uint32_t key = routine_key(routine);
    switch (key) {
    // Both addresses lead to the same routine, but only the first is also reachable from the
    // script form.
    case 0x802F5B4:
    case 0x802F67C: return actor_10_faces_13(core);
    case 0x802F628: return actor_13_faces_10_by_character(core);
    case 0x802FA80: return greet_actor_16(core);
    case 0x802FC70: return party_with_props(core);
    case 0x8030250: return actor_16_by_height_of_10(core, 0x88DF42B, 0x88DF460);
    case 0x80302A0: return actor_16_by_height_of_10(core, 0x88DF495, 0x88DF4CA);
    case 0x80302F0: return actor_16_by_height_of_10(core, 0x88DF2DC, 0x88DF314);
    case 0x8030514: return actor_13_faces_10(core);
    case 0x803102C:
    case 0x8031840: return player_script_by_facing(core);
    case 0x8031088: return party_scripts(core, 0x88A62A9, 0x88AA75A);
    case 0x80310C8: return party_scripts(core, 0x88A6761, 0x88AACAF);
    case 0x8031524: return decay_player_x_velocity(core);
    case 0x8031568: return rt::finish(core, set_player_motion_pose(core, 0));
    case 0x80315EC: return rt::finish(core, set_player_motion_pose(core, 1));
    case 0x8031670: return rt::finish(core, set_player_motion_pose(core, 2));
    case 0x80316F4: return switch_effect_12(core, true);
    case 0x803171C: return switch_effect_12(core, false);
    case 0x8031744: return player_in_gate_region(core, value);
    case 0x8031AE4: return steps_from_partner_to_player(core);
    case 0x8031B90: return note_party_same_x(core);
    case 0x8031BDC: return note_party_far_apart(core);
    case 0x8031E3C: return partner_to_band_bottom(core);
    case 0x8031EA0: return glide_13_to_10(core);
    default: break;
    }
    if (listed(kValueToScript, key)) {
        int32_t length = 0;
        const DispatchResult answer = run_scene_802f_script_routine(core, routine, 0, length);
        // The skip length becomes the value here: first_visit_of_state yields 0 on the first visit
        // and 5 later.
        value = uint32_t(length);
        return answer;
    }
    return run_cue_routine_802f(core, routine);
}

DispatchResult run_scene_802f_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor, uint32_t arguments,
                                            int32_t& argument_bytes, uint32_t& yield) {
    // Matching cases clear argument_bytes before the call, and distance_to_player then replaces
    // it. An address that does not match leaves the outputs untouched.
    switch (routine_key(routine)) {
    case 0x802F50C: argument_bytes = 0; return distance_to_player(core, actor, arguments, argument_bytes);
    case 0x802FFF4: argument_bytes = 0; yield = 0; return glide_to_point(core, actor);
    case 0x803002C: argument_bytes = 0; return party_heights_by_region(core, yield);
    case 0x8031120: argument_bytes = 0; return lookout_of_13(core, yield);
    case 0x8032CE8: argument_bytes = 0; return swap_fourth_y_and_height(core);
    default: return kNotMine;
    }
}

DispatchResult run_scene_802f_wander_hook(MachineCore& core, uint32_t routine, uint32_t actor, uint32_t& result) {
    result = 0;
    if (routine_key(routine) != 0x8032C80) return kNotMine;
    const int32_t vx = int32_t(core.read32(actor + actor::kVelocityX));
    const int32_t vy = int32_t(core.read32(actor + actor::kVelocityY));
    // Tests the position after this step, so that a move can be refused before it happens.
    const int32_t nx = int32_t(core.read32(actor + actor::kX) + uint32_t(vx));
    const int32_t ny = int32_t(core.read32(actor + actor::kY) + uint32_t(vy));
    // In the lower band, walking toward the middle line or further down is stopped.
    if (between(nx, 0x480000, 0xB80000) && ny > 0xCFFFFF) {
        // The middle line is x = 128. At a next position of (100, 210), moving right is stopped,
        // while moving left and up is allowed; positions exactly on the line or on the outer edges
        // 72 and 184 are not stopped by the sideways test.
        const bool toward_middle = (between(nx, 0x480001, 0x7FFFFF) && vx > 0) ||
                                   (between(nx, 0x800001, 0xB7FFFF) && vx < 0);
        if (toward_middle || (ny > 0xD00000 && vy > 0)) result = 1;
    }
    return rt::finish(core, true);
}

}  // namespace pn
