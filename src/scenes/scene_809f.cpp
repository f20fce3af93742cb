/*
 * Carries out the routines of one scene module that scripts, actors and message text call by code
 * address. Each of the three dispatchers tries this module's own addresses first and passes the
 * rest to the neighbouring scene modules and, for scripts and text, to the cue runners, with
 * kNotMine meaning that the search goes on. Handlers keep no state of their own: positions,
 * velocities, variables and flags live in the machine core, so one call picks up where the last
 * one stopped. Coordinates and velocities are 16.16 fixed point, with whole pixels in the upper
 * half. Bit 0 of a routine address is masked off before any comparison made here.
 */
#include "scenes/scene_809f.h"

#include <algorithm>
#include <iterator>

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/routine_support.h"
#include "engine/screen_effects.h"
#include "machine/bios.h"
#include "scenes/scene_cues.h"
#include "scenes/scene_dispatch.h"
#include "scenes/steering.h"
#include "scenes/swinging_line.h"
#include "services/field_movement.h"

namespace pn {
namespace {

using namespace routine;

// Numbers in this group and the next line go through var and set_var; the kStartX group goes
// through hvar and set_hvar, and the last group names flags. The same number in two groups would
// not mean the same storage.
constexpr uint32_t kResult = 96, kWalkSelector = 19, kPaceDirection = 418, kPaceSpeed = 419, kAngleLevel = 420;
constexpr uint32_t kWalkState = 421, kCueActorSelector = 424;
constexpr uint32_t kStartX = 38, kStartY = 39, kGridSteps = 43, kReturnFrames = 44;
constexpr uint32_t kOneShotFlag = 23, kLeftwardFlag = 695;

int32_t word_of(MachineCore& core, uint32_t i, uint32_t offset) { return int32_t(actor_word(core, i, offset)); }
uint8_t third(MachineCore& core) { return core.read8(kThirdRoleIndex); }
uint8_t fourth(MachineCore& core) { return core.read8(kFourthRoleIndex); }

// Negates in unsigned arithmetic, so the most negative input gives 0x80000000 instead of a signed
// overflow.
uint32_t magnitude(int32_t v) { return v < 0 ? 0u - uint32_t(v) : uint32_t(v); }

// Sets bit 2 of the field options without touching the other bits, then stores the event number as
// the pending result.
void raise_field_event(MachineCore& core, uint32_t event) {
    core.write8(kFieldOptions, core.read8(kFieldOptions) | 4);
    core.write32(kPendingResult, event);
}

// Velocities that reach (tx, ty) px in n frames, n the larger whole-pixel distance.
void head_for(MachineCore& core, uint32_t actor_record, uint16_t tx, uint16_t ty, uint32_t count_variable) {
    const int32_t dx = int32_t((uint32_t(tx) << 16) - core.read32(actor_record + actor::kX));
    const int32_t dy = int32_t((uint32_t(ty) << 16) - core.read32(actor_record + actor::kY));
    // With dx = 40 px and dy = -10 px, n is 40, so the velocities are 0x10000 and -0x4000: the
    // longer axis moves one pixel per frame.
    const int32_t n = int32_t(std::max(magnitude(dx), magnitude(dy))) >> 16;
    // The stored count has bit 0 cleared while the division uses the full n, so a distance of 37
    // px divides by 37 but stores 36.
    set_hvar(core, count_variable, uint32_t(n) & 0xFFFE);
    core.write32(actor_record + actor::kVelocityX, uint32_t(divide_or_zero(dx, n)));
    core.write32(actor_record + actor::kVelocityY, uint32_t(divide_or_zero(dy, n)));
}

// Unlike head_for, the caller fixes the number of frames and the speed follows from the distance.
// hx and hy name variables that hold whole pixels; adding 0x8000 aims at the middle of the pixel.
void velocity_toward(MachineCore& core, uint32_t i, uint32_t hx, uint32_t hy, int32_t frames) {
    const uint32_t tx = (uint32_t(hvar(core, hx)) << 16) + 0x8000, ty = (uint32_t(hvar(core, hy)) << 16) + 0x8000;
    const int32_t dx = int32_t(tx - actor_word(core, i, actor::kX)), dy = int32_t(ty - actor_word(core, i, actor::kY));
    set_actor_word(core, i, actor::kVelocityX, uint32_t(divide_or_zero(dx, frames)));
    set_actor_word(core, i, actor::kVelocityY, uint32_t(divide_or_zero(dy, frames)));
}

// Puts two actors at the same ground position, at heights -96 and -32. Slot 24 goes first, and
// slot 23 is left alone if that spawn fails.
bool spawn_pair(MachineCore& core, int32_t x, int32_t y, uint32_t first_script, uint32_t second_script) {
    return spawn_actor_checked(core, 24, 1, 114, x, -96, y, first_script) &&
           spawn_actor_checked(core, 23, 1, 114, x, -32, y, second_script);
}

// Sends actor c along the line from a to b. The arguments are three actor bytes and a 16-bit
// variable number, five bytes in all, and that variable receives the flight time in frames.
void launch(MachineCore& core, uint32_t arguments) {
    const uint8_t a = arg8(core, arguments, 0), b = arg8(core, arguments, 1), c = arg8(core, arguments, 2);
    const uint16_t v = arg16(core, arguments, 3);
    const int32_t bx = word_of(core, b, actor::kX), by = word_of(core, b, actor::kY);
    // Whole pixels are enough here, and dividing rather than shifting truncates toward zero on
    // both sides.
    const int32_t dx = int32_t(uint32_t(bx) - actor_word(core, a, actor::kX)) / 65536;
    const int32_t dy = int32_t(uint32_t(by) - actor_word(core, a, actor::kY)) / 65536;
    // About 8 px per frame.
    const uint16_t n = uint16_t(integer_sqrt(uint32_t(int64_t(dx) * dx + int64_t(dy) * dy) / 64));
    set_hvar(core, v, n);
    const int32_t vx = divide_or_zero(int32_t(uint32_t(dx) << 16), n);
    const int32_t vy = divide_or_zero(int32_t(uint32_t(dy) << 16), n);
    set_actor_word(core, c, actor::kVelocityX, uint32_t(vx));
    set_actor_word(core, c, actor::kVelocityY, uint32_t(vy));
    // The start is worked back from the end, so after n frames c is 20 px past b on both axes. For
    // dx = 80 and dy = 0, n is 10 and vx is 8 px, so c starts 60 px left of b and ends 20 px right
    // of it. Using n * vx instead of dx keeps the division remainder from shifting the end point.
    set_actor_word(core, c, actor::kX, uint32_t(bx) + 0x140000 - uint32_t(n) * uint32_t(vx));
    set_actor_word(core, c, actor::kY, uint32_t(by) + 0x140000 - uint32_t(n) * uint32_t(vy));
}

// Searches the whole list without stopping at a zero entry. remove_made_item fills the freed end
// with 0, so asking for id 0 matches an emptied place.
bool has_made_item(MachineCore& core, uint8_t id) {
    for (uint32_t k = 0; k < kMadeItemCount; ++k)
        if (core.read8(kMadeItems + k) == id) return true;
    return false;
}

// Removes the first match only, so a duplicate stays, and an id that is not in the list changes
// nothing.
void remove_made_item(MachineCore& core, uint8_t id) {
    for (uint32_t k = 0; k < kMadeItemCount; ++k) {
        if (core.read8(kMadeItems + k) != id) continue;
        // Later entries move down one place to keep the list in order and without a gap: 5, 7, 9
        // without 7 becomes 5, 9, 0.
        for (uint32_t j = k; j + 1 < kMadeItemCount; ++j) core.write8(kMadeItems + j, core.read8(kMadeItems + j + 1));
        core.write8(kMadeItems + kMadeItemCount - 1, 0);
        return;
    }
}

void face_player(MachineCore& core) {
    const uint8_t t = third(core);
    set_actor_word(core, t, actor::kVelocityX, 0);
    set_actor_word(core, t, actor::kVelocityY, 0);
    // Entry 0 is only padding, because the usable directions are 1 to 4. For any other direction
    // the actor is stopped but keeps its script.
    static constexpr uint32_t kScripts[5] = {0, 0x88DB59A, 0x88DB583, 0x88DB5C5, 0x88DB5DC};
    const uint32_t d = direction_between(core, t, player(core), false);
    if (d >= 1 && d <= 4) set_actor_script(core, t, kScripts[d]);
}

// Touches only the even slots from 26 to 36, and rests each at half a pixel of height with no
// vertical speed or acceleration.
void reset_companions(MachineCore& core) {
    for (uint32_t i = 26; i <= 36; i += 2) {
        set_actor_script(core, i, 0x88F2EA7);
        set_actor_word(core, i, actor::kHeight, 0x8000);
        set_actor_word(core, i, actor::kVelocityHeight, 0);
        set_actor_word(core, i, actor::kAccelerationHeight, 0);
    }
}

// A companion spawned on its owner and carried by it.
bool spawn_companion(MachineCore& core, uint32_t i, uint32_t owner, int32_t height, int32_t y, uint32_t script) {
    return spawn_actor_checked(core, i, 1, 0xB0, 0, height, y, script) && set_actor_mode(core, i, 2, 3, uint8_t(owner));
}

// Callers work out neighbouring slots in 8 bits, so one below actor 0 arrives as 255. The index
// check therefore has to come before the spawn.
bool attached(MachineCore& core, uint32_t i, uint32_t parent, uint32_t script) {
    return is_actor_index_valid(core, i) && spawn_attached_actor(core, i, parent, script);
}

// Must match the cases of own_script_routine. An address listed here without a case there returns
// kNotMine at once, and a case that is not listed is never reached through the dispatcher.
constexpr uint32_t kScriptRoutines[] = {0x80A0850, 0x80A0890, 0x80A09F0, 0x80A0B3C, 0x80A1070, 0x80A1E40,
                                        0x80A1ED4, 0x80A1F18, 0x80A1F48, 0x80A1FA0, 0x80A2C34, 0x80A2C90,
                                        0x80A2CE8, 0x80A2D74, 0x80A39CC, 0x80A3B38, 0x80A3B7C, 0x80A3BA4};
// Script routines without argument bytes that message text runs.
constexpr uint32_t kTextScriptRoutines[] = {0x80A09F0, 0x80A1070, 0x80A1E40, 0x80A1ED4, 0x80A1F18, 0x80A2C34,
                                            0x80A2C90, 0x80A2CE8, 0x80A2D74, 0x80A39CC, 0x80A3B38, 0x80A3B7C,
                                            0x80A3BA4, 0x80A21D4, 0x80A2744, 0x80A2994};
constexpr uint32_t kFacingCues[] = {0x80A1850, 0x80A18EC, 0x80A1984, 0x80A1BA0, 0x80A1BFC, 0x80A1C90};

template <size_t N>
bool listed(const uint32_t (&list)[N], uint32_t x) {
    return std::find(std::begin(list), std::end(list), x) != std::end(list);
}

// bytes tells the caller how many argument bytes the routine used. Some cases use it as a
// condition instead, choosing between 0 and 5 to decide whether the next five bytes of the script
// are passed over.
DispatchResult own_script_routine(MachineCore& core, uint32_t x, uint32_t arguments, int32_t& bytes) {
    bytes = 0;
    switch (x) {
    case 0x80A0850:
        bytes = 1;
        set_var(core, kResult, has_made_item(core, arg8(core, arguments, 0)) ? 1 : 0);
        return finish(core, true);
    case 0x80A0890:
        bytes = 1;
        remove_made_item(core, arg8(core, arguments, 0));
        return finish(core, true);
    case 0x80A09F0:
        return finish(core, step_pacing_and_orbits(core));
    case 0x80A0B3C:
        bytes = 1;
        return finish(core, start_grid_walk(core, arguments));
    case 0x80A1070:
        // Has no effect but must still be claimed, or the address would go on to the other
        // modules.
        return finish(core, true);
    case 0x80A1E40:
        face_player(core);
        return finish(core, true);
    case 0x80A1ED4:
        set_var(core, kResult, direction_between(core, third(core), player(core), false) == 1 ? 1 : 0);
        return finish(core, true);
    case 0x80A1F18:
        // 0xB00000 is 176 px: above that line the count is 0, from it downward it is 5.
        bytes = word_of(core, player(core), actor::kY) < 0xB00000 ? 0 : 5;
        return finish(core, true);
    case 0x80A1F48: {
        const uint8_t a = arg8(core, arguments, 0), b = arg8(core, arguments, 1);
        const uint32_t target = arg32(core, arguments, 2);
        bytes = 6;
        if (word_of(core, b, actor::kX) < word_of(core, a, actor::kX)) {
            // When b is left of a, the script position is replaced by the target and the count
            // becomes -4. Otherwise the count is 6, the size of the two actor bytes and the 32-bit
            // target. Position and count belong together.
            core.write32(kScriptPosition, target);
            bytes = -4;
        }
        return finish(core, true);
    }
    case 0x80A1FA0:
        bytes = 5;
        launch(core, arguments);
        return finish(core, true);
    case 0x80A2C34:
        return finish(core, spawn_pair(core, int16_t(hvar(core, 34)), int16_t(hvar(core, 35)), 0x88F3E0A, 0x88F3E12));
    case 0x80A2C90:
        return finish(core, spawn_pair(core, int16_t(core.read16(pointer_register_address(0) + 2)),
                                       int16_t(core.read16(pointer_register_address(2) + 2)), 0x88F3F78, 0x88F3FC3));
    case 0x80A2CE8:
        // The two actors get different frame counts, 18 and 23, so they arrive at different times
        // even over equal distances.
        velocity_toward(core, 10, 34, 35, 18);
        velocity_toward(core, 13, 36, 37, 23);
        return finish(core, true);
    case 0x80A2D74:
        set_actor_word(core, 21, actor::kX, (uint32_t(hvar(core, 34)) << 16) + 0x8000);
        set_actor_word(core, 21, actor::kY, (uint32_t(hvar(core, 35)) << 16) + 0x8000);
        return finish(core, true);
    case 0x80A39CC:
        return finish(core, step_pacing_walker(core));
    case 0x80A3B38:
        // The halfwords are signed and scaled by -96. Their addresses are 0x80 apart, the same
        // spacing that place_orbit_companion uses between its sine and cosine reads.
        set_actor_word(core, 19, actor::kVelocityX, uint32_t(-96 * int16_t(core.read16(0x858EADE))));
        set_actor_word(core, 19, actor::kVelocityHeight, 0);
        set_actor_word(core, 19, actor::kVelocityY, uint32_t(-96 * int16_t(core.read16(0x858EA5E))));
        return finish(core, true);
    case 0x80A3B7C:
        // 0x3A8000 is 58.5 px.
        bytes = word_of(core, 19, actor::kY) < 0x3A8000 ? 5 : 0;
        return finish(core, true);
    case 0x80A3BA4:
        bytes = word_of(core, player(core), actor::kY) < word_of(core, third(core), actor::kY) ? 5 : 0;
        return finish(core, true);
    default:
        return kNotMine;
    }
}

}  // namespace

// Takes 8.8 fixed-point values and shifts them to 16.16, so 256 means one pixel per frame.
// Shifting as unsigned keeps negative speeds well defined.
void set_actor_velocity_8_8(MachineCore& core, uint32_t i, int32_t vx, int32_t vheight, int32_t vy) {
    set_actor_word(core, i, actor::kVelocityX, uint32_t(vx) << 8);
    set_actor_word(core, i, actor::kVelocityHeight, uint32_t(vheight) << 8);
    set_actor_word(core, i, actor::kVelocityY, uint32_t(vy) << 8);
}

// Lines actor 13 up for a walk toward x = 96 px, or toward actor 25 when the argument byte is 0,
// and picks the walking script by side, goal and the walk selector.
bool start_grid_walk(MachineCore& core, uint32_t arguments) {
    const uint8_t p = arg8(core, arguments, 0);
    auto target = [&] { return p != 0 ? 0x600000 : word_of(core, 25, actor::kX); };
    const int32_t t = target(), x = word_of(core, 13, actor::kX);
    write_flag(core, kOneShotFlag, true);
    // A shift by 18 counts steps of 4 px. The result is 0 or 1 for distances under 8 px.
    const int32_t steps = int32_t(magnitude(int32_t(uint32_t(x) - uint32_t(t)))) >> 18;
    set_hvar(core, kGridSteps, uint32_t(steps));
    const bool beyond = x > t;
    // Too close to walk: step 8 px away first.
    if (steps <= 1) set_actor_word(core, 13, actor::kX, uint32_t(x) + (beyond ? 0x80000u : 0u - 0x80000u));
    const uint32_t x2 = actor_word(core, 13, actor::kX), t2 = uint32_t(target());
    // Moves actor 13 toward the goal by the whole pixels left over from a multiple of 8. At x =
    // 110 with the goal at 96, the distance 14 leaves 6, so it starts at 104 with 8 px to go; the
    // 3 steps counted earlier become 2 once bit 0 is cleared below, which is the same 8 px.
    set_actor_word(core, 13, actor::kX, beyond ? x2 - ((x2 - t2) & 0x70000) : x2 + ((t2 - x2) & 0x70000));
    const bool alternative = var(core, kWalkSelector) == 3;
    uint32_t script;
    if (p == 0)
        script = beyond ? (alternative ? 0x88DC7F5 : 0x88B8FF9) : (alternative ? 0x88DC7CD : 0x88B8FD1);
    else
        script = beyond ? (alternative ? 0x88DC809 : 0x88B900D) : (alternative ? 0x88DC7E1 : 0x88B8FE5);
    if (!override_actor_script(core, 13, script)) return false;
    // Sets the direction that step_pacing_and_orbits continues with: 1 walks left and 0 walks
    // right. It is 1 only when the goal is actor 25 and that actor stands at 96 px or beyond.
    set_var(core, kWalkState, p == 0 && word_of(core, 25, actor::kX) > 0x5FFFFF ? 1 : 0);
    set_hvar(core, kGridSteps, hvar(core, kGridSteps) & 0xFFFE);
    return !core.bad_access;
}

// Moves actor a one step along a circle around actor 25, with its angle kept in variable v between
// calls.
bool place_orbit_companion(MachineCore& core, uint32_t a, uint32_t v) {
    // The table holds three steps per pacing direction, so the angle level has to stay within 0 to
    // 2 or it reads into the other row.
    const uint16_t step = core.read16(kAngleSteps + 2 * (3 * var(core, kPaceDirection) + var(core, kAngleLevel)));
    // The sum wraps at 16 bits, so a step of -4 from 0 gives 0xFFFC, which the first test catches.
    // What goes past either end is dropped: 1022 + 4 becomes 0, not 2.
    uint16_t angle = uint16_t(hvar(core, v) + step);
    if (angle > 0xEFFF) angle = 1023;  // went below 0
    if (angle > 1023) angle = 0;
    set_hvar(core, v, angle);
    // The 1024 angle units map to 256 table entries. The cosine is read 0x80 bytes, or 64 entries,
    // further on, so the table must reach a quarter turn past entry 255.
    const uint32_t k = angle / 4u;
    const int32_t s = int16_t(core.read16(kSineTable + 2 * k)), c = int16_t(core.read16(kSineTable + 0x80 + 2 * k));
    // The squares of s + c and s - c add up to twice those of s and c, so the two offsets still
    // trace a circle, starting an eighth of a turn away.
    const uint16_t x = uint16_t(whole(core, 25, actor::kX) + (s + c) / 8);
    const uint16_t y = uint16_t(whole(core, 25, actor::kY) + (s - c) / 8);
    set_actor_word(core, a, actor::kX, uint32_t(x) << 16);
    set_actor_word(core, a, actor::kHeight, 0);
    set_actor_word(core, a, actor::kY, uint32_t(y) << 16);
    return !core.bad_access;
}

// Advances one frame: actor 25 paces between 40 and 152 px, actor 13 walks between 56 and 136 px,
// and the four companions follow actor 25.
bool step_pacing_and_orbits(MachineCore& core) {
    // Table speeds are 8.8 fixed point; multiplying by 256 makes them 16.16.
    const uint32_t speed = uint32_t(core.read16(kPacingSpeeds + 2 * var(core, kPaceSpeed))) * 256;
    const uint32_t x25 = actor_word(core, 25, actor::kX);
    if (var(core, kPaceDirection) != 0) {
        set_actor_word(core, 25, actor::kX, x25 - speed);
        if (word_of(core, 25, actor::kX) <= 0x280000) set_var(core, kPaceDirection, 0);
    } else {
        set_actor_word(core, 25, actor::kX, x25 + speed);
        if (word_of(core, 25, actor::kX) > 0x97FFFF) set_var(core, kPaceDirection, 1);
    }
    const bool alternative = var(core, kWalkSelector) == 3;
    const uint8_t state = var(core, kWalkState);
    // The walker moves one pixel per call and changes script only on the call that reaches a
    // limit. A state other than 0 or 1 leaves it standing.
    if (state == 0) {
        set_actor_word(core, 13, actor::kX, actor_word(core, 13, actor::kX) + 0x10000);
        if (word_of(core, 13, actor::kX) >= 0x880000) {
            write_flag(core, kOneShotFlag, true);
            set_var(core, kWalkState, 1);
            if (!override_actor_script(core, 13, alternative ? 0x88DB729 : 0x88B42B0)) return false;
        }
    } else if (state == 1) {
        set_actor_word(core, 13, actor::kX, actor_word(core, 13, actor::kX) - 0x10000);
        if (word_of(core, 13, actor::kX) <= 0x380000) {
            write_flag(core, kOneShotFlag, true);
            set_var(core, kWalkState, 0);
            if (!override_actor_script(core, 13, alternative ? 0x88DB768 : 0x88B434F)) return false;
        }
    }
    // Runs after actor 25 has moved and perhaps turned, so the companions circle its new position
    // with the step for its new direction. Actors 26 to 29 keep their angles in variables 224 to
    // 227.
    for (uint32_t i = 0; i < 4; ++i)
        if (!place_orbit_companion(core, 26 + i, 224 + i)) return false;
    return !core.bad_access;
}

// Walks actors 16 and 22 back and forth as a pair. Actor 16 stops at its own limit and waits
// there, and the direction flips only once actor 22 has reached its limit too.
bool step_pacing_walker(MachineCore& core) {
    const int32_t x22 = word_of(core, 22, actor::kX);
    // Read once before anything changes, so on the call that starts actor 16 walking, actor 22
    // still sees the old script and gets its own walking script as well.
    const uint32_t script16 = actor_word(core, 16, actor::kScriptBase);
    if (read_flag(core, kLeftwardFlag)) {
        if (x22 > 0x3C0000 && script16 != 0x88DB729 && !override_actor_script(core, 22, 0x88F40E9)) return false;
        // Going left, actor 16 stops at 88 px and actor 22 has to come down to 60 px.
        if (word_of(core, 16, actor::kX) > 0x580000) {
            // The script base doubles as the sign that the walk is already running; without this
            // test the script would restart on every call.
            if (actor_word(core, 16, actor::kScriptBase) != 0x88DB729) {
                write_flag(core, kOneShotFlag, true);
                if (!override_actor_script(core, 16, 0x88DB729)) return false;
                set_actor_velocity_8_8(core, 16, -256, 0, 0);
            }
        } else if (word_of(core, 22, actor::kX) <= 0x3C0000) {
            write_flag(core, kLeftwardFlag, false);
        } else {
            set_actor_velocity_8_8(core, 16, 0, 0, 0);
            if (!override_actor_script(core, 16, 0x88DB5C5)) return false;
        }
    } else {
        // The mirror case: actor 16 stops at 168 px and actor 22 has to reach 196 px.
        if (x22 <= 0xC3FFFF && script16 != 0x88DB768 && !override_actor_script(core, 22, 0x88F40D7)) return false;
        if (word_of(core, 16, actor::kX) <= 0xA7FFFF) {
            if (actor_word(core, 16, actor::kScriptBase) != 0x88DB768) {
                write_flag(core, kOneShotFlag, true);
                if (!override_actor_script(core, 16, 0x88DB768)) return false;
                set_actor_velocity_8_8(core, 16, 256, 0, 0);
            }
        } else if (word_of(core, 22, actor::kX) > 0xC3FFFF) {
            write_flag(core, kLeftwardFlag, true);
        } else {
            set_actor_velocity_8_8(core, 16, 0, 0, 0);
            if (!override_actor_script(core, 16, 0x88DB5DC)) return false;
        }
    }
    return !core.bad_access;
}

// Turns actors toward each other for a cue and adds the companion actors some poses need. An
// address without a case returns false, so the text dispatcher checks kFacingCues first.
bool run_scene_809f_facing_cue(MachineCore& core, uint32_t routine) {
    const uint8_t p = player(core), t = third(core);
    switch (routine & ~1u) {
    case 0x80A1984: {
        const uint32_t d = direction_between(core, t, p, false);
        // Directions 1 and 2 share one script and need no companion. Directions 3 and 4 each have
        // their own and put a companion in the slot just below; any other value changes nothing.
        if (d == 1 || d == 2) {
            set_actor_script(core, t, 0x88F2FC8);
        } else if (d == 3 || d == 4) {
            set_actor_script(core, t, d == 3 ? 0x88DEC87 : 0x88DECA0);
            if (!spawn_companion(core, uint8_t(t - 1), t, -1, 1, d == 3 ? 0x88F306E : 0x88F3076)) return false;
        }
        break;
    }
    case 0x80A1BA0:
    case 0x80A1BFC: {
        const uint8_t r = (routine & ~1u) == 0x80A1BA0 ? t : fourth(core), q = partner(core);
        // The script table bases are 16 bytes apart, four words each, and are indexed from 1.
        // Direction 4 therefore reads the word at the next table's base, and direction 0 would
        // read the previous table's last entry.
        set_actor_script(core, p, core.read32(0x2001894 + 4 * direction_between(core, p, r, false)));
        set_actor_script(core, q, core.read32(0x20018A4 + 4 * direction_between(core, q, r, false)));
        break;
    }
    case 0x80A1C90: {
        const uint8_t q = partner(core);
        set_actor_script(core, p, 0x88AD680);
        // The slots on both sides of the player, and below those of the partner, are taken over
        // for attached actors. A failure returns at once and leaves the earlier changes in place.
        if (!attached(core, uint8_t(p - 1), p, 0x88AD695) || !attached(core, uint8_t(p + 1), p, 0x88AD6B4))
            return false;
        set_actor_script(core, q, 0x88B59B5);
        if (!attached(core, uint8_t(q - 1), q, 0x88B59C1) || !attached(core, uint8_t(q + 1), q, 0x88B59D2))
            return false;
        break;
    }
    case 0x80A1850:
    case 0x80A18EC: {
        const bool first = (routine & ~1u) == 0x80A1850;
        // Started before any actor is touched, so a failure here leaves the actors as they were.
        if (!start_screen_effect_with_state(core, 4, 1, first ? 0x88E137B : 0x88E135C)) return false;
        // Only the first cue can turn actor 42, and only while the selector is 0. Its companion
        // then takes the slot above the turned actor, while the other cue uses the slot below.
        const uint8_t b = first && var(core, kCueActorSelector) == 0 ? 42 : t;
        const uint32_t d = direction_between(core, b, p, false);
        set_actor_script(core, b, core.read32(0x2001884 + 4 * d));
        uint8_t companion;
        uint32_t script;
        if (first) {
            companion = uint8_t(b + 1);
            script = core.read32(0x20018B4 + 4 * d);
        } else {
            companion = uint8_t(t - 1);
            script = core.read32(0x20018C4 + 4 * direction_between(core, t, p, false));
        }
        if (!spawn_companion(core, companion, b, 0, 0, script)) return false;
        break;
    }
    default:
        return false;
    }
    return !core.bad_access;
}

// A listed address is settled by own_script_routine alone. The others go through the modules in
// order, and the first answer other than kNotMine ends the search.
DispatchResult run_scene_809f_script_routine(MachineCore& core, uint32_t routine, uint32_t arguments,
                                             int32_t& argument_bytes) {
    const uint32_t x = routine & ~1u;
    if (listed(kScriptRoutines, x)) return own_script_routine(core, x, arguments, argument_bytes);
    if (DispatchResult r = run_scene_80a2_script_routine(core, x, arguments, argument_bytes); r != kNotMine) return r;
    if (DispatchResult r = run_scene_80a3_script_routine(core, x, arguments, argument_bytes); r != kNotMine) return r;
    return run_cue_script_routine_809f(core, x, argument_bytes);
}

DispatchResult run_scene_809f_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor_record,
                                            uint32_t arguments, int32_t& argument_bytes, uint32_t& yield) {
    switch (routine & ~1u) {
    case 0x80A0F44:
        argument_bytes = 5;
        // Saves the whole-pixel position before leaving, for 0x80A0FE8 to head back to. There is
        // one saved position for all actors, so a second departure replaces it, and the fraction
        // is lost on the return.
        set_hvar(core, kStartX, core.read16(actor_record + actor::kX + 2));
        set_hvar(core, kStartY, core.read16(actor_record + actor::kY + 2));
        head_for(core, actor_record, arg16(core, arguments, 0), arg16(core, arguments, 2), arg8(core, arguments, 4));
        return finish(core, true);
    case 0x80A0FE8:
        argument_bytes = 0;
        head_for(core, actor_record, hvar(core, kStartX), hvar(core, kStartY), kReturnFrames);
        return finish(core, true);
    case 0x80A2094:
        argument_bytes = 0;
        // 0x3FFFFF is just under 64 px. The yield is set whether or not actor 10 has come that far
        // up.
        if (word_of(core, 10, actor::kY) <= 0x3FFFFF) raise_field_event(core, 9);
        yield = 1;
        return finish(core, true);
    default:
        break;
    }
    if (DispatchResult r = run_scene_80a2_actor_routine(core, routine, actor_record, arguments, argument_bytes, yield);
        r != kNotMine)
        return r;
    return run_scene_80a3_actor_routine(core, routine, actor_record, arguments, argument_bytes, yield);
}

DispatchResult run_scene_809f_text_routine(MachineCore& core, uint32_t routine) {
    const uint32_t x = routine & ~1u;
    if (listed(kTextScriptRoutines, x)) {
        // Text has no argument bytes, so the argument address is 0 and the returned count is
        // dropped. A routine that reads arguments must stay out of kTextScriptRoutines, and those
        // that only choose a count have no effect from here.
        int32_t bytes = 0;
        return run_scene_809f_script_routine(core, x, 0, bytes);
    }
    if (listed(kFacingCues, x)) return finish(core, run_scene_809f_facing_cue(core, x));
    if (x == 0x80A1328) {
        reset_companions(core);
        return finish(core, true);
    }
    if (DispatchResult r = run_scene_80a3_text_routine(core, x); r != kNotMine) return r;
    return run_cue_routine_809f(core, x);
}

}  // namespace pn
