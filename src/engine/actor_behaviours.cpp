// The stepped actor commands: villagers wandering in a box, a character
// turning toward another, walking to a point, and the mirror image.
#include "engine/actor_commands.h"
#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/routine_support.h"
#include "machine/guest_math.h"
#include "scenes/scene_dispatch.h"
#include "services/random.h"

namespace pn {

using namespace routine;

namespace {

// Moves actors a little per call, with all progress kept in guest memory or script variables, so a
// call does one step and the next picks up from there. The wander and turn routines each have a
// setup call that fills a fixed record, and it must run before the step routine that reads that
// record. Walking to a point needs no setup record: it keeps its phase and last direction in two
// neighbouring byte variables. The steps mostly set velocities, facing bytes and scripts. A false
// result means failure and becomes the routine's answer through finish, while yield and count go
// back to the caller separately.
constexpr uint32_t kWanderPassLimit = 64;
constexpr uint32_t kVillagerHook = 0x0806BA64;
constexpr uint32_t kDoorHook = 0x08032C80;
constexpr int32_t kNearPlayer = 0x27FFFF;  // under 40 px
// Outside the 0..3 range of directions; check_wander_step then leaves out the player test.
constexpr uint32_t kNoDirection = 255;
// Marks a walk that has not moved yet. It differs from each real direction 0..3, so the first step
// must set a walking script.
constexpr uint8_t kNoLastDirection = 128;

// Rows are 16 bytes per kind. The facing is used as it stands, not reduced by one as for the
// walking scripts: kind 2 with facing 3 reads offset 32 + 12 = 44.
uint32_t standing_script(MachineCore& core, uint32_t record, uint32_t v) {
    return core.read32(kWanderStandingScripts + 16 * core.read8(record + wander::kKind) + 4 * facing_nibble(core, v));
}

// Directions count from 0 here: up, down, left, right. Both axes are written, so a turn also
// clears the speed of the old axis.
void set_wander_velocity(MachineCore& core, uint32_t v, uint32_t d, int32_t speed) {
    int32_t vx = 0, vy = 0;
    switch (d) {
        case 0: vy = gm::neg(speed); break;
        case 1: vy = speed; break;
        case 2: vx = gm::neg(speed); break;
        default: vx = speed; break;
    }
    set_actor_word(core, v, actor::kVelocityX, uint32_t(vx));
    set_actor_word(core, v, actor::kVelocityY, uint32_t(vy));
}

void stop_xy(MachineCore& core, uint32_t v) {
    set_actor_word(core, v, actor::kVelocityX, 0);
    set_actor_word(core, v, actor::kVelocityY, 0);
}

int32_t s32(uint32_t v) { return int32_t(v); }

}  // namespace

// Tests the move the current velocity would make, without making it. The return value tells only
// whether the test itself worked; whether the way is barred comes back in blocked. Callers must
// look at both.
bool check_wander_step(MachineCore& core, uint32_t record, uint32_t v, uint32_t d, bool& blocked) {
    blocked = false;
    const int32_t vx = s32(actor_word(core, v, actor::kVelocityX));
    const int32_t vy = s32(actor_word(core, v, actor::kVelocityY));
    // Added as unsigned words so that a sum past the range wraps instead of being signed overflow.
    const int32_t nx = s32(actor_word(core, v, actor::kX) + uint32_t(vx));
    const int32_t ny = s32(actor_word(core, v, actor::kY) + uint32_t(vy));
    const int32_t x0 = s32(core.read32(record + 0)), y0 = s32(core.read32(record + 4));
    const int32_t x1 = s32(core.read32(record + 8)), y1 = s32(core.read32(record + 12));
    // Only movement further outward is barred. An actor already outside the box can still walk
    // back in, because its velocity then has the other sign.
    if ((nx < x0 && vx < 0) || (nx > x1 && vx > 0)) {
        set_actor_word(core, v, actor::kVelocityX, 0);
        blocked = true;
        return !core.bad_access;
    }
    if ((ny < y0 && vy < 0) || (ny > y1 && vy > 0)) {
        set_actor_word(core, v, actor::kVelocityY, 0);
        blocked = true;
        return !core.bad_access;
    }
    // Zero means no extra test. Otherwise the value less one picks the pointer register that holds
    // the scene's hook, and a hook other than the two known ones fails the step.
    const uint8_t selector = var(core, 173);
    if (selector != 0) {
        const uint32_t hook = routine_key(read_pointer_register(core, uint32_t(selector - 1)));
        const uint32_t address = actor_address(core, v);
        if (hook == kVillagerHook) {
            blocked = run_scene_8067_wander_hook(core, address) != 0;
        } else if (hook == kDoorHook) {
            uint32_t result = 0;
            if (run_scene_802f_wander_hook(core, hook, address, result) != kDone) return false;
            blocked = result != 0;
        } else {
            return false;
        }
    }
    // The wanderer stops for the player only when the player is less than 40 pixels away on both
    // axes and lies in the direction of travel, so it may still walk away from a player close by.
    // direction_between counts from 1 and d from 0, hence d + 1.
    if (!blocked && d != kNoDirection) {
        const uint8_t p = player(core);
        if (!is_actor_index_valid(core, p)) return false;
        // Widened to 64 bits because the difference of two 32-bit positions may not fit in 32.
        const int64_t dx = int64_t(s32(actor_word(core, p, actor::kX))) - s32(actor_word(core, v, actor::kX));
        const int64_t dy = int64_t(s32(actor_word(core, p, actor::kY))) - s32(actor_word(core, v, actor::kY));
        const bool near = dx >= -kNearPlayer && dx <= kNearPlayer && dy >= -kNearPlayer && dy <= kNearPlayer;
        blocked = near && direction_between_checked(core, v, p, false) == d + 1;
    }
    if (blocked) stop_xy(core, v);
    return !core.bad_access;
}

// Advances whichever of the two wander records carries the operand's actor. When neither does, it
// succeeds without touching yield. Phase 0 picks a direction, phase 1 walks the leg and phase 2
// waits.
bool step_wander(MachineCore& core, uint32_t caller, uint32_t arguments, uint32_t& yield) {
    const uint8_t operand = arg8(core, arguments, 0);
    uint32_t record, number;
    if (core.read8(kWanderRecordA + wander::kActor) == operand) {
        record = kWanderRecordA;
        number = 0;
    } else if (core.read8(kWanderRecordB + wander::kActor) == operand) {
        record = kWanderRecordB;
        number = 1;
    } else {
        return true;
    }
    const uint8_t v = core.read8(record + wander::kActor);
    if (!is_actor_index_valid(core, v)) return false;
    const uint32_t kind = core.read8(record + wander::kKind);
    const uint32_t stop_flag = core.read16(kWanderStopFlags + 2 * number);
    // A stop request works once: the flag is cleared as it is taken. Phase and distance are reset
    // too, so a later wander starts with a fresh leg, and the caller's own active byte is zeroed.
    if (read_flag(core, stop_flag)) {
        write_flag(core, stop_flag, false);
        core.write8(record + wander::kPhase, 0);
        core.write32(record + wander::kDistanceLeft, 0);
        core.write8(caller + actor::kActive, 0);
        stop_xy(core, v);
        return set_actor_script(core, v, standing_script(core, record, v));
    }
    const int32_t speed = s32(core.read32(record + wander::kSpeed));
    // A finished phase goes straight on to the next within the same call, so no step is lost
    // between them. Phase 0 returns on every path, so a call normally needs two passes at most;
    // running out of passes counts as failure.
    for (uint32_t pass = 0; pass < kWanderPassLimit; ++pass) {
        if (core.bad_access) return false;
        switch (core.read8(record + wander::kPhase)) {
            case 0: {
                bool tried[4] = {};
                uint32_t d = 0;
                // Tries each direction at most once, moving on from one already tried to the next
                // free one. If all four are blocked, the last one stays as the facing, with the
                // velocity already cleared by the test.
                for (int attempt = 0; attempt < 4; ++attempt) {
                    d = random_in_range(core, 0, 4) & 3;
                    while (tried[d]) d = (d + 1) & 3;
                    tried[d] = true;
                    set_wander_velocity(core, v, d, speed);
                    // Written before the test because a scene hook is handed the actor's address
                    // and can read the facing there.
                    set_actor_byte(core, v, actor::kActive, d + 1);
                    bool blocked = false;
                    if (!check_wander_step(core, record, v, d, blocked)) return false;
                    if (!blocked) break;
                }
                if (!set_actor_script(core, v, core.read32(kWanderWalkingScripts + 16 * kind + 4 * d))) return false;
                set_actor_byte(core, v, actor::kActive, d + 1);
                // A leftover distance means the last leg was cut short by an obstacle, so it is
                // kept. A new leg is counted in units of 8 pixels: 3 units give 0x180000, which is
                // 24 pixels in 16.16.
                if (core.read32(record + wander::kDistanceLeft) == 0) {
                    const uint32_t steps = random_in_range(core, core.read8(record + wander::kLegMin),
                                                           core.read8(record + wander::kLegMax) + 1u);
                    core.write32(record + wander::kDistanceLeft, steps * 0x80000);
                }
                core.write8(record + wander::kPhase, 1);
                yield = 1;
                return !core.bad_access;
            }
            case 1: {
                const int32_t left = s32(core.read32(record + wander::kDistanceLeft) - uint32_t(speed));
                core.write32(record + wander::kDistanceLeft, uint32_t(left));
                // The speed is taken off before the move is tested. A remainder of exactly 0 still
                // allows this step; the leg ends on the call that goes below it.
                if (left < 0) {
                    core.write32(record + wander::kDistanceLeft, 0);
                    const uint8_t pause_max = core.read8(record + wander::kPauseMax);
                    // A maximum of 0 means no pauses: the next leg then begins in this same call.
                    if (pause_max != 0) {
                        stop_xy(core, v);
                        core.write16(record + wander::kPauseLeft,
                                     uint16_t(random_in_range(core, core.read8(record + wander::kPauseMin),
                                                              pause_max + 1u)));
                        if (!set_actor_script(core, v, standing_script(core, record, v))) return false;
                        core.write8(record + wander::kPhase, 2);
                        yield = 1;
                        return !core.bad_access;
                    }
                    core.write8(record + wander::kPhase, 0);
                    break;
                }
                // Bit 3 switches on the player test while walking. Facing 1..4 becomes direction
                // 0..3, and a facing of 0 wraps to 255, which is kNoDirection.
                const uint32_t d = (core.read8(kWalkStateByte) & 0x08) ? uint32_t(facing_nibble(core, v) - 1) & 0xFF
                                                                      : kNoDirection;
                bool blocked = false;
                if (!check_wander_step(core, record, v, d, blocked)) return false;
                if (!blocked) {
                    yield = 1;
                    return !core.bad_access;
                }
                // The next leg keeps what is left of this one.
                if (left < 16) core.write32(record + wander::kDistanceLeft, 16);
                // Phase 0 draws a new length only when the distance is 0, so the floor of 16 keeps
                // an interrupted leg from being mistaken for a finished one.
                core.write8(record + wander::kPhase, 0);
                break;
            }
            case 2: {
                const uint16_t pause = uint16_t(core.read16(record + wander::kPauseLeft) - 1);
                core.write16(record + wander::kPauseLeft, pause);
                // A pause of 3 yields on two calls here, and the third goes on to choose a
                // direction.
                if (pause != 0) {
                    yield = 1;
                    return !core.bad_access;
                }
                core.write8(record + wander::kPhase, 0);
                break;
            }
            default: return false;
        }
    }
    return false;
}

// Turns an actor by stages toward its target. Phase 0 decides, phase 1 waits between two turns and
// phase 2 rests while the facing matches. The direction is worked out anew on each call, so a
// target that moves is followed from the next turn on.
bool step_turn_toward(MachineCore& core) {
    const uint32_t phase_at = kTurnRecord, actor_at = kTurnRecord + 1, target_at = kTurnRecord + 2;
    const uint32_t kind_at = kTurnRecord + 3, counter_at = kTurnRecord + 4;
    const uint8_t a = core.read8(actor_at);
    if (!is_actor_index_valid(core, a)) return false;
    const uint32_t c = direction_between_checked(core, a, core.read8(target_at), false);
    uint8_t phase = core.read8(phase_at);
    if (phase == 1) {
        const uint8_t counter = core.read8(counter_at);
        core.write8(counter_at, uint8_t(counter - 1));
        // The local phase drops to 0 so that the block below acts in this same call. With the
        // counter set to 4, the fourth call after a turn makes the next one.
        if (counter == 1) phase = 0;
    } else if (phase == 2) {
        if (actor_byte(core, a, actor::kActive) != c) phase = 0;
    }
    if (phase == 0) {
        const uint8_t facing = actor_byte(core, a, actor::kActive);
        if (facing == c) {
            phase = 2;
        } else {
            phase = 1;
            core.write8(counter_at, 4);
            // The table gives the next facing for the pair of current and wanted direction, so a
            // turn can pass through facings in between. A second table turns that facing into a
            // column of the script row.
            const uint8_t next = core.read8(kTurnStepTable + 4 * facing + c);
            set_actor_byte(core, a, actor::kActive, next);
            const uint32_t index = core.read8(kFacingScriptIndex + next);
            if (!set_actor_script(core, a, core.read32(kTurnScripts + 32 * core.read8(kind_at) + 4 * index)))
                return false;
        }
    }
    core.write8(phase_at, phase);
    return !core.bad_access;
}

// Steers an actor to a point one axis at a time, setting a velocity per call. Byte variable v
// holds the phase (0 start, 1 walking, 2 arrived) and v + 1 the last direction. After arrival,
// calls do nothing until v is set back to 0.
bool walk_actor_to(MachineCore& core, uint32_t arguments, bool relative) {
    const uint8_t v = arg8(core, arguments, 0);
    uint32_t kind, actor, speed, y_first;
    int32_t tx, ty, ox, oy;
    if (relative) {
        kind = arg8(core, arguments, 1);
        const uint8_t target = arg8(core, arguments, 2);
        // Aims at where the target will be after its current velocity is applied. The cast to 16
        // bits keeps the sign: 0xFFFE0000 becomes -2.
        tx = int16_t((actor_word(core, target, actor::kX) + actor_word(core, target, actor::kVelocityX)) >> 16) +
             int8_t(arg8(core, arguments, 3));
        ty = int16_t((actor_word(core, target, actor::kY) + actor_word(core, target, actor::kVelocityY)) >> 16) +
             int8_t(arg8(core, arguments, 4));
        actor = arg8(core, arguments, 5);
        ox = int8_t(arg8(core, arguments, 6));
        oy = int8_t(arg8(core, arguments, 7));
        speed = arg8(core, arguments, 8);
        y_first = arg8(core, arguments, 9);
    } else {
        // In this form the operands name halfword variables that hold the point, not the
        // coordinates themselves.
        tx = hvar(core, arg8(core, arguments, 1));
        ty = hvar(core, arg8(core, arguments, 2));
        kind = arg8(core, arguments, 3);
        actor = arg8(core, arguments, 4);
        ox = int8_t(arg8(core, arguments, 5));
        oy = int8_t(arg8(core, arguments, 6));
        speed = arg8(core, arguments, 7);
        y_first = arg8(core, arguments, 8);
    }
    const uint8_t phase = var(core, v);
    if (phase > 1) return !core.bad_access;
    if (phase == 0) {
        if (actor == partner(core)) core.write8(kPartnerFollowFlag, 0);
        set_var(core, v + 1, kNoLastDirection);
        set_var(core, v, 1);
    }
    const int16_t ex = int16_t(tx - ox - whole(core, actor, actor::kX));
    const int16_t ey = int16_t(ty - oy - whole(core, actor, actor::kY));
    const uint8_t last = var(core, v + 1);
    if (ex != 0 || ey != 0) {
        // The preferred axis is walked until its distance is 0, then the other. With ex = 5, ey =
        // -3 and y_first = 0 the actor goes right first (d = 3), then up (d = 0).
        const bool y_axis = (y_first && ey != 0) || (!y_first && ex == 0);
        const uint32_t d = y_axis ? (ey >= 0 ? 1 : 0) : (ex < 0 ? 2 : 3);
        // The script is set only on a change of direction; setting it on each call would restart
        // the walk.
        if (d != last && !set_actor_script(core, actor, core.read32(kWalkToWalkingScripts + 16 * kind + 4 * d)))
            return false;
        const int32_t remaining = y_axis ? ey : ex;
        // The last pixel is taken singly so that a faster actor does not step over the point. At
        // speed 2, a distance of 5 goes 5, 3, 1, 0 if the velocity is applied once between calls.
        const int32_t step = remaining == 1 || remaining == -1 ? 1 : int32_t(speed);
        const int32_t ux = s32(core.read32(kDirectionUnits + 8 * d));
        const int32_t uy = s32(core.read32(kDirectionUnits + 8 * d + 4));
        set_actor_word(core, actor, actor::kVelocityX, uint32_t(gm::mul(ux, step)) << 16);
        set_actor_word(core, actor, actor::kVelocityHeight, 0);
        set_actor_word(core, actor, actor::kVelocityY, uint32_t(gm::mul(uy, step)) << 16);
        set_var(core, v + 1, d);
        return !core.bad_access;
    }
    // An actor that stood on the point from the start keeps its script and facing. Otherwise only
    // the low nibble of the facing byte changes: last direction 2 gives facing 3.
    if (last != kNoLastDirection) {
        if (!set_actor_script(core, actor, core.read32(kWalkToStandingScripts + 16 * kind + 4 * last))) return false;
        set_actor_byte(core, actor, actor::kActive, (actor_byte(core, actor, actor::kActive) & 0xF0) | (last + 1));
    }
    set_actor_word(core, actor, actor::kVelocityX, 0);
    set_actor_word(core, actor, actor::kVelocityHeight, 0);
    set_actor_word(core, actor, actor::kVelocityY, 0);
    // Arrived: stand on the centre of the pixel.
    core.write16(field_of(core, actor, actor::kX), 0x8000);
    core.write16(field_of(core, actor, actor::kY), 0x8000);
    set_var(core, v, 2);
    return !core.bad_access;
}

// Places the mirror image and keeps its script matched to the source's. The two lists are
// parallel: the source's script is looked up in the first, and the same position in the second
// gives the mirror's script.
bool mirror_actor(MachineCore& core, uint32_t source, uint32_t mirror, int32_t axis_y, uint32_t source_list,
                  uint32_t mirror_list, uint32_t length, uint32_t default_script) {
    const int32_t sy = s32(actor_word(core, source, actor::kY));
    // The 0x100000 is 16 pixels. With the axis at 100 and the source at 60, the result is 2 * 40 -
    // 16 = 64. The 64-bit sum is cut to 32 bits only at the end.
    set_actor_word(core, mirror, actor::kY, uint32_t(2 * (int64_t(axis_y) - sy) - 0x100000));
    const uint32_t base = actor_word(core, source, actor::kScriptBase);
    uint32_t found = length;
    for (uint32_t i = 0; i < length && !core.bad_access; ++i)
        if (core.read32(source_list + 4 * i) == base) {
            found = i;
            break;
        }
    if (core.bad_access) return false;
    // A script without a counterpart puts the mirror on the default script and rewinds it on each
    // call, so it does not advance until a listed script returns.
    if (found == length) {
        set_actor_word(core, mirror, actor::kScriptBase, default_script);
        set_actor_byte(core, mirror, actor::kWait, 0);
        core.write16(field_of(core, mirror, actor::kScriptOffset), 0);
    } else {
        const uint32_t script = core.read32(mirror_list + 4 * found);
        // The script offset is copied only when the script changes, and both waits are cleared
        // together so that the two run on in step. While the scripts already match, neither is
        // disturbed.
        if (actor_word(core, mirror, actor::kScriptBase) != script) {
            set_actor_word(core, mirror, actor::kScriptBase, script);
            set_actor_byte(core, mirror, actor::kWait, 0);
            set_actor_byte(core, source, actor::kWait, 0);
            core.write16(field_of(core, mirror, actor::kScriptOffset),
                         core.read16(field_of(core, source, actor::kScriptOffset)));
        }
    }
    return !core.bad_access;
}

void test_party_screen_half(MachineCore& core) {
    int32_t e = screen_y(core, player(core));
    const uint8_t b = var(core, 18);
    if (b <= 7) {
        // Compares the sum of both heights with 2 * 71, which tests their average without
        // dividing: 60 and 90 give 150 - 142 = 8, so below.
        if (partner(core) != 0) e += screen_y(core, partner(core)) - 142;
        else e -= 71;
    } else if (e < 64 || e > 70) {
        e -= 71;
    } else {
        // With the player in the narrow band 64..70, just above the line, actor b decides instead.
        e = screen_y(core, b) - 71;
    }
    set_var(core, 96, e <= 0 ? 2 : 1);
}

// On a match, count is the number of operand bytes the routine uses. An unknown key returns before
// finish and leaves count and yield alone.
DispatchResult run_actor_behaviour_routine(MachineCore& core, uint32_t routine, uint32_t caller, uint32_t arguments,
                                           int32_t& count, uint32_t& yield) {
    bool ok = true;
    switch (routine_key(routine)) {
        case 0x801E45C: {
            const uint8_t a = arg8(core, arguments, 14);
            // Actor 16 owns record A and any other actor shares record B, so setting up a second
            // such actor replaces the first.
            const uint32_t record = a == 16 ? kWanderRecordA : kWanderRecordB;
            for (uint32_t i = 0; i < 4; ++i) core.write32(record + 4 * i, whole_position(arg16(core, arguments, 2 * i)));
            // The operand has 8 fraction bits and the record 16: 0x0180 becomes 0x18000, or 1.5
            // pixels per step.
            core.write32(record + wander::kSpeed, uint32_t(arg16(core, arguments, 8)) << 8);
            core.write32(record + wander::kDistanceLeft, 0);
            core.write8(record + wander::kLegMin, arg8(core, arguments, 10));
            core.write8(record + wander::kLegMax, arg8(core, arguments, 11));
            core.write8(record + wander::kPauseMin, arg8(core, arguments, 12));
            core.write8(record + wander::kPauseMax, arg8(core, arguments, 13));
            core.write8(record + wander::kActor, a);
            core.write8(record + wander::kKind, arg8(core, arguments, 15));
            core.write8(record + wander::kPhase, 0);
            count = 16;
            break;
        }
        case 0x801E4E4:
            ok = step_wander(core, caller, arguments, yield);
            count = 1;
            break;
        case 0x801E718:
            // Phase 0 lets the first step decide at once; the counter is not read before that step
            // has set it.
            core.write8(kTurnRecord, 0);
            core.write8(kTurnRecord + 1, arg8(core, arguments, 0));
            core.write8(kTurnRecord + 2, arg8(core, arguments, 1));
            core.write8(kTurnRecord + 3, arg8(core, arguments, 2));
            core.write8(kTurnRecord + 4, 0);
            count = 3;
            break;
        case 0x801E740:
            ok = step_turn_toward(core);
            count = 0;
            yield = 1;
            break;
        default: return kNotMine;
    }
    return finish(core, ok);
}

DispatchResult run_mirror_actor_routine(MachineCore& core, uint32_t routine, int32_t& count, uint32_t& yield) {
    if (routine_key(routine) != 0x80CD39C) return kNotMine;
    // Shifted as an unsigned value so that a negative line is also well defined.
    const int32_t axis = int32_t(uint32_t(hvar(core, 52)) << 16);
    const uint8_t mirror = var(core, 35);
    // The four lists lie end to end: 23 words from 0x02002D60 reach 0x02002DBC, and 18 more reach
    // 0x02002E04. A change of one length therefore shifts the lists after it.
    bool ok = mirror_actor(core, player(core), mirror, axis, 0x02002D60, 0x02002E04, 23, 0x088FC9F9);
    // The partner's image uses the actor slot just below the player's, and is updated only while
    // bit 0 is set and the player's image succeeded.
    if (ok && (core.read8(kScriptSoundBits) & 1))
        ok = mirror_actor(core, partner(core), uint8_t(mirror - 1), axis, 0x02002DBC, 0x02002E60, 18, 0x088FCA01);
    count = 0;
    yield = 1;
    return finish(core, ok);
}

}  // namespace pn
