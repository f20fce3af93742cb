// The catch game of module 804b. Droppers are actors 23-25, items 26-35, the
// catcher actor 10; its badge 9 and effect 11 ride on the catcher.
#include "scenes/catch_game.h"

#include <initializer_list>

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/game_variables.h"
#include "engine/routine_support.h"
#include "engine/scene_loading.h"
#include "machine/guest_math.h"
#include "services/keypad.h"
#include "services/message_windows.h"
#include "services/random.h"
#include "services/sound_driver.h"
#include "services/text_printer.h"

namespace pn {
namespace {

using namespace routine;

// Counts frames up to kGameFrames, 60 to the second. It is not monotonic: catching a type 4 item
// takes 600 off it, so whatever is derived from it can go back as well.
constexpr uint32_t kElapsed = 224;  // halfword variables
constexpr uint32_t kScore = 225;
constexpr uint32_t kBest = 66;
constexpr uint32_t kLevel = 416;  // byte variables
// Gates the game loop. At 0 step_catcher moves the catcher, at 1 or 2 step_items tests for
// catches, and catch_item sets 3, which blocks both. 2 differs from 1 only in that a direction has
// already been handled.
constexpr uint32_t kCatcherState = 417;
constexpr uint32_t kFacing = 418;
constexpr uint32_t kCatcherStep = 419;
constexpr uint32_t kItemSpeed = 420;
// Type 2 catches add 1 and type 3 catches add 2. Above 19, arm_dropper may hand out a type 4 item
// and clears this together with kStreak.
constexpr uint32_t kBonusCounter = 480;
constexpr uint32_t kStreak = 481;
constexpr uint32_t kFlagTimeUp = 253;
constexpr uint32_t kFlagDropper1 = 672;
constexpr uint32_t kFlagDropper2 = 673;
constexpr uint32_t kFlagNewBest = 675;

constexpr uint32_t kGameFrames = 3600;
// Types run from 1 to 4, so entry 0 of these script tables is not used for an armed dropper. That
// is why the bases overlap: the type 4 entry here is at 0x8630DB4 + 16 = 0x8630DC4, the address
// named by the next constant.
constexpr uint32_t kDropperEnterScripts = 0x8630DB4;
constexpr uint32_t kDropperReleaseScripts = 0x8630DC4;
constexpr uint32_t kBadgeScripts = 0x8630DD4;
constexpr uint32_t kItemScripts = 0x8630DE0;
constexpr uint32_t kMoveThresholds = 0x8630E00;
// Three bytes per level for levels 0 to 2, which ends at 0x8630E11 where the drift rows begin.
// three_way_roll reads the first two bytes of a row.
constexpr uint32_t kTypeThresholds = 0x8630E08;
constexpr uint32_t kDriftThresholds = 0x8630E11;
constexpr uint32_t kFallThresholds = 0x8630E1D;
constexpr uint32_t kSpeedThresholds = 0x200159A;
constexpr uint32_t kEmptyRecordTexts = 0x862DE8C;
constexpr uint32_t kEmptyRecordTexts2 = 0x862DEA0;
constexpr uint32_t kScoreDigits = 0x2001566;
constexpr uint32_t kBestDigits = 0x2001580;
constexpr uint32_t kRecordWindowA = 0x30037A0;
constexpr uint32_t kRecordWindowB = 0x30037A4;
// Actors 9-35 take part; the scene allocates them.
constexpr uint32_t kGameActors = 36;

constexpr uint32_t kCatcher = 10;
constexpr uint32_t kFirstDropper = 23;
constexpr uint32_t kFirstItem = 26;
constexpr uint32_t kItems = 10;

// Dropper record fields.
constexpr uint32_t kMove = 0, kType = 1, kDrift = 2, kArmLevel = 3, kPhase = 4, kTimer = 6;
// Item record fields (kType, kDrift and kArmLevel as above).
constexpr uint32_t kInUse = 0, kDriftTimer = 4;

// Both record kinds are 8 bytes long. A dropper uses bytes 0 to 4 and a halfword timer at 6, an
// item bytes 0 to 4 with a byte timer at 4.
uint32_t dropper(uint32_t d) { return kDropperRecords + 8 * d; }
uint32_t item(uint32_t i) { return kCatchItemRecords + 8 * i; }

// 1 below the first threshold, 2 below the second, else 3.
uint8_t three_way_roll(MachineCore& core, uint32_t n, uint32_t thresholds) {
    const uint32_t r = random_in_range(core, 0, n);
    if (r < core.read8(thresholds)) return 1;
    if (r < core.read8(thresholds + 1)) return 2;
    return 3;
}

// The old drift picks a row of three rising thresholds, so each roll depends on the one before.
// Results 0 and 1 mean rightward, 2 and 3 leftward, and bit 0 set means the stronger push. Four
// rows of three bytes fill the space up to kFallThresholds.
uint8_t drift_roll(MachineCore& core, uint8_t old_drift) {
    const uint32_t thresholds = kDriftThresholds + 3 * uint32_t(old_drift);
    const uint32_t r = random_in_range(core, 0, 8);
    for (uint8_t k = 0; k < 3; ++k)
        if (r < core.read8(thresholds + k)) return k;
    return 3;
}

// Positions and velocities are 16.16 fixed point. The signed view is needed for comparisons and
// for negating a velocity.
int32_t word_of(MachineCore& core, uint32_t i, uint32_t offset) { return int32_t(actor_word(core, i, offset)); }
void set_word_of(MachineCore& core, uint32_t i, uint32_t offset, int32_t v) {
    set_actor_word(core, i, offset, uint32_t(v));
}

bool carried_by_catcher(MachineCore& core, uint32_t i, uint32_t script) {
    return spawn_actor(core, i, 1, 0xB0, 0, 0, 0, script) && set_actor_mode(core, i, 2, 3, kCatcher);
}

// a < b < c on 8-bit sums.
bool between(uint32_t a, uint32_t b, uint32_t c) { return uint8_t(a) < uint8_t(b) && uint8_t(b) < uint8_t(c); }

// Byte 2 of a coordinate is the low byte of its whole part. Two points of the item, at +2 and +6,
// are tested against an open box above and right of the catcher's origin. With the catcher at x
// 100 the box spans 116 to 140, so item x 111 to 137 passes. A box that wraps past 255 matches
// nothing: x 232 gives limits 248 and 16.
bool touches_catcher(MachineCore& core, uint32_t actor) {
    const uint8_t ix = core.read8(field_of(core, actor, actor::kX + 2));
    const uint8_t iy = core.read8(field_of(core, actor, actor::kY + 2));
    const uint8_t cx = core.read8(field_of(core, kCatcher, actor::kX + 2));
    const uint8_t cy = core.read8(field_of(core, kCatcher, actor::kY + 2));
    const bool across = between(cx + 16u, ix + 2u, cx + 40u) || between(cx + 16u, ix + 6u, cx + 40u);
    const bool down = between(cy - 48u, iy + 2u, cy - 8u) || between(cy - 48u, iy + 6u, cy - 8u);
    return across && down;
}

// Frees the slot first, so step_items no longer moves the item, then scores by type and switches
// the catcher, its badge and its effect to their caught scripts. A false return can leave the
// earlier steps applied.
bool catch_item(MachineCore& core, uint32_t i) {
    const uint32_t actor = kFirstItem + i;
    const uint8_t type = core.read8(item(i) + kType);
    core.write8(item(i) + kInUse, 0);
    if (type >= 1 && type <= 3) {
        if (!play_song(core, 315, 0)) return false;
        set_actor_byte(core, actor, actor::kActive, 0);
        constexpr uint16_t kPoints[4] = {0, 50, 30, 10};
        set_hvar(core, kScore, hvar(core, kScore) + kPoints[type]);
        show_score_digits(core);
        // Only type 3, worth the least, extends the streak, and the other types reset it. Five
        // type 3 catches in a row bring the streak to 5, enough for a bonus although the counter
        // has gained only 10.
        if (type == 2) {
            set_var(core, kBonusCounter, var(core, kBonusCounter) + 1u);
            set_var(core, kStreak, 0);
        } else if (type == 3) {
            set_var(core, kBonusCounter, var(core, kBonusCounter) + 2u);
            set_var(core, kStreak, var(core, kStreak) + 1u);
        } else {
            set_var(core, kStreak, 0);
        }
    } else if (type == 4) {
        if (!override_actor_script(core, actor, 0x88E85CA)) return false;
        // The actor stays visible to play its script, and with its slot freed nothing here would
        // steer it any more, so it has to be stopped now.
        for (uint32_t f : {actor::kVelocityX, actor::kVelocityHeight, actor::kVelocityY}) set_actor_word(core, actor, f, 0);
        // Gives ten seconds back, for example from 2400 to 1800 elapsed. Type 4 is armed only at a
        // nonzero level, which needs more than 1800 frames elapsed. The clock is redrawn at once
        // because run_catch_clock draws only on whole seconds.
        set_hvar(core, kElapsed, hvar(core, kElapsed) - 600u);
        show_time_left(core);
        set_var(core, kStreak, 0);
    }
    set_var(core, kCatcherState, 3);
    if (!override_actor_script(core, kCatcher, 0x88B132D)) return false;
    if (!carried_by_catcher(core, 9, core.read32(kBadgeScripts + 4 * uint32_t(type)))) return false;
    if (!carried_by_catcher(core, 11, 0x88E865C)) return false;
    return override_actor_script(core, 13, 0x88B831A);
}

// One dropper cycles through phases: 0 enter, 1 slide, 2 stop and release, 3 rise, 4 wait hidden,
// then arm again. The timer is decremented before the phase is looked at, so a stored value of n
// reaches 0 on the nth call.
bool step_dropper(MachineCore& core, uint32_t d) {
    const uint32_t rec = dropper(d);
    const uint32_t actor = kFirstDropper + d;
    const uint16_t timer = uint16_t(core.read16(rec + kTimer) - 1);
    core.write16(rec + kTimer, timer);
    const uint8_t move = core.read8(rec + kMove);
    // Armed droppers have a move of 1 to 3. Zero is the value from set_up_catch_game and keeps a
    // dropper idle until the clock arms it.
    if (move == 0) return true;
    switch (core.read8(rec + kPhase)) {
    case 0: {
        if (timer != 0) return true;
        set_actor_word(core, actor, actor::kVelocityY, 0);
        const uint8_t level = core.read8(rec + kArmLevel);
        uint16_t wait = timer;
        if (core.read8(rec + kType) == 4) wait = 30;
        else if (level == 0) wait = uint16_t(40 + random_in_range(core, 0, 20));
        else if (level == 1) wait = 45;
        else if (level == 2) wait = uint16_t(30 + random_in_range(core, 0, 20));
        core.write16(rec + kTimer, wait);
        const uint32_t thresholds = kSpeedThresholds + 2 * uint32_t(level);
        const uint32_t r = random_in_range(core, 0, 8);
        const int32_t speed = r < core.read8(thresholds) ? 0x10000 : r < core.read8(thresholds + 1) ? 0x18000 : 0x20000;
        // Move 1 starts to the right and 2 to the left. Move 3 sets no sideways speed, so the
        // dropper waits where it came in.
        if (move == 1) set_word_of(core, actor, actor::kVelocityX, speed);
        else if (move == 2) set_word_of(core, actor, actor::kVelocityX, -speed);
        core.write8(rec + kPhase, 1);
        return true;
    }
    case 1:
        // One unsigned comparison covers both edges: at x of 0x400000 or less the subtraction
        // wraps to a huge value, and at 0xC80000 or more it exceeds the limit. The dropper thus
        // turns at 64 and 200, the bounds arm_dropper passes for its starting x.
        if (actor_word(core, actor, actor::kX) - 0x400001u > 0x87FFFEu)
            set_word_of(core, actor, actor::kVelocityX, gm::neg(word_of(core, actor, actor::kVelocityX)));
        if (timer == 0) {
            set_actor_word(core, actor, actor::kVelocityX, 0);
            core.write16(rec + kTimer, 45);
            core.write8(rec + kPhase, 2);
        }
        return true;
    case 2:
        // The timer started at 45, so the item leaves 25 calls after the stop and the dropper
        // lingers 20 more before rising.
        if (timer == 20) {
            const uint32_t script = core.read32(kDropperReleaseScripts + 4 * uint32_t(core.read8(rec + kType)));
            if (!override_actor_script(core, actor, script)) return false;
            if (!drop_item(core, d)) return false;
        }
        if (timer == 0) {
            set_actor_word(core, actor, actor::kVelocityHeight, uint32_t(-0x10000));
            core.write16(rec + kTimer, 40);
            core.write8(rec + kPhase, 3);
        }
        return true;
    case 3:
        if (timer == 0) {
            set_actor_byte(core, actor, actor::kActive, 0);
            core.write16(rec + kTimer, 40);
            core.write8(rec + kPhase, 4);
        }
        return true;
    case 4: return timer != 0 || arm_dropper(core, d);
    default: return true;
    }
}

}  // namespace

// The cells of a number are 6 bytes apart and leading zeros are drawn: 860 gives 0, 8, 6, 0.
// Expects v below 10000, since the thousands cell takes the whole quotient.
void show_four_digits(MachineCore& core, uint32_t a, uint32_t v, uint32_t base) {
    core.write16(a + 6, uint16_t(base + v / 1000));
    core.write16(a + 12, uint16_t(base + (v % 1000) / 100));
    core.write16(a + 18, uint16_t(base + (v % 100) / 10));
    core.write16(a + 24, uint16_t(base + v % 10));
}

bool show_time_left(MachineCore& core) {
    // Whole seconds, rounded towards zero: 0 elapsed gives 60, shown as 1:00, and 2430 elapsed
    // gives 1170 / 60 = 19, shown as 0:19.
    const int16_t s = int16_t((int32_t(kGameFrames) - int32_t(hvar(core, kElapsed))) / 60);
    constexpr uint16_t kBase = 0x7145;
    core.write16(0x2001552, uint16_t(kBase + s / 60));
    core.write16(0x200155E, uint16_t(kBase + (s % 60) / 10));
    core.write16(0x2001564, uint16_t(kBase + s % 10));
    return true;
}

bool show_score_digits(MachineCore& core) {
    show_four_digits(core, kScoreDigits, hvar(core, kScore), 0x7145);
    return true;
}

bool show_best_score_digits(MachineCore& core) {
    const uint16_t best = hvar(core, kBest);
    // Zero means no record yet. The 860 shown instead agrees with end_catch_game, which accepts no
    // record below 860.
    show_four_digits(core, kBestDigits, best != 0 ? best : 860, 0x8145);
    return true;
}

// Starts a new cycle for one dropper. The previous move and drift choose the rows for the new
// rolls, so each is read before it is overwritten.
bool arm_dropper(MachineCore& core, uint32_t d) {
    const uint32_t rec = dropper(d);
    const uint8_t level = var(core, kLevel);
    core.write8(rec + kMove, three_way_roll(core, 8, kMoveThresholds + 2 * uint32_t(core.read8(rec + kMove))));
    uint8_t type;
    // Both counters are cleared when the bonus is handed out, not when it is caught, so a missed
    // bonus must be earned again. At level 0 they keep their values and can pay out once the level
    // rises.
    if ((var(core, kBonusCounter) > 19 || var(core, kStreak) > 4) && level != 0) {
        set_var(core, kBonusCounter, 0);
        set_var(core, kStreak, 0);
        type = 4;
    } else {
        type = three_way_roll(core, 16, kTypeThresholds + 3 * uint32_t(level));
    }
    core.write8(rec + kType, type);
    core.write8(rec + kDrift, drift_roll(core, core.read8(rec + kDrift)));
    // Matches the entry: 24 pixels from y -24 to 0 at one pixel per frame, after which phase 0
    // stops the fall.
    core.write16(rec + kTimer, 24);
    // The level is frozen here and copied to the item, so a level change in mid-cycle does not
    // alter its wait or fall odds.
    core.write8(rec + kArmLevel, level);
    core.write8(rec + kPhase, 0);
    const int32_t x = int32_t(random_in_range(core, 64, 200));
    const uint32_t actor = kFirstDropper + d;
    if (!spawn_actor(core, actor, 1, 0x72, x, 0, -24, core.read32(kDropperEnterScripts + 4 * uint32_t(type))))
        return false;
    set_actor_word(core, actor, actor::kVelocityY, 0x10000);
    return true;
}

// Takes the first free item slot and fills its record before reroll_item_drift, which reads type,
// drift and level from it. The actor is spawned first too, because the reroll sets its velocities.
bool drop_item(MachineCore& core, uint32_t d) {
    uint32_t n = 0;
    while (n < kItems && core.read8(item(n) + kInUse) != 0) ++n;
    if (n == kItems) return true;  // every slot busy: nothing released
    const uint32_t rec = dropper(d);
    const uint8_t type = core.read8(rec + kType), drift = core.read8(rec + kDrift);
    core.write8(item(n) + kInUse, 1);
    core.write8(item(n) + kType, type);
    core.write8(item(n) + kDrift, drift);
    core.write8(item(n) + kArmLevel, core.read8(rec + kArmLevel));
    const uint32_t from = kFirstDropper + d;
    const int32_t x = whole(core, from, actor::kX), y = whole(core, from, actor::kY);
    const bool bonus = type == 4;
    // For types 1 to 3 this script is replaced by the reroll at the end of the same call. Type 4
    // keeps it, since the reroll returns early for that type.
    const uint32_t script = bonus ? 0x88E85C2 : core.read32(kItemScripts + 8 * uint32_t(type) + 4 * uint32_t(drift >> 1));
    if (!spawn_actor(core, kFirstItem + n, 1, 0x72, x, 0, bonus ? y : y + 16, script)) return false;
    set_actor_flags(core, kFirstItem + n, 12, 4);
    return reroll_item_drift(core, n);
}

// Gives the item a fresh push every 16 steps, with acceleration opposing velocity so that it
// sways. With k = 2 and drift 3, x velocity is -0x20000 and acceleration +0x1000, which over 16
// steps brings the speed to half. Type 4 falls straight at constant speed.
bool reroll_item_drift(MachineCore& core, uint32_t i) {
    const uint32_t rec = item(i), actor = kFirstItem + i;
    const int32_t k = var(core, kItemSpeed);
    core.write8(rec + kDriftTimer, 16);
    const uint8_t type = core.read8(rec + kType);
    if (type == 4) {
        set_word_of(core, actor, actor::kVelocityY, k << 16);
        return true;
    }
    const uint8_t h = drift_roll(core, core.read8(rec + kDrift));
    core.write8(rec + kDrift, h);
    const int32_t strong = h & 1;
    const int32_t vx = k << (15 + strong), ax = k << (10 + strong);
    set_word_of(core, actor, actor::kVelocityX, h >= 2 ? -vx : vx);
    set_word_of(core, actor, actor::kAccelerationX, h < 2 ? -ax : ax);
    if (!override_actor_script(core, actor, core.read32(kItemScripts + 8 * uint32_t(type) + (h < 2 ? 4 : 0))))
        return false;
    const uint32_t r = random_in_range(core, 0, 8);
    const bool slow = r < core.read8(kFallThresholds + core.read8(rec + kArmLevel));
    set_word_of(core, actor, actor::kVelocityY, k << (slow ? 15 : 16));
    // Brakes the fall almost to a halt by the next reroll. With k = 2 the slow case starts at
    // 65536 and loses 3584 a step, leaving 8192 after 16 steps. The fast case starts at 131072,
    // loses 8704 a step and ends slightly upward at -8192.
    set_word_of(core, actor, actor::kAccelerationY, -(k * (slow ? 7 : 17) * 256));
    return true;
}

// Clears the shared variables and all records, then arms only dropper 0. The other two keep move 0
// and wait for run_catch_clock.
bool set_up_catch_game(MachineCore& core) {
    if (!has_actors(core, kGameActors)) return false;
    set_hvar(core, kElapsed, 0);
    set_hvar(core, kScore, 0);
    for (uint32_t n : {kLevel, kCatcherState, kFacing, kBonusCounter, kStreak}) set_var(core, n, 0);
    set_var(core, kCatcherStep, 1);
    set_var(core, kItemSpeed, 2);
    for (uint32_t d = 0; d < 3; ++d) {
        for (uint32_t f : {kMove, kType, kDrift}) core.write8(dropper(d) + f, 0);
        core.write16(dropper(d) + kTimer, 0);
    }
    for (uint32_t i = 0; i < kItems; ++i)
        for (uint32_t f = 0; f < 5; ++f) core.write8(item(i) + f, 0);
    write_flag(core, kFlagDropper1, false);
    write_flag(core, kFlagDropper2, false);
    return arm_dropper(core, 0);
}

bool run_catch_clock(MachineCore& core) {
    if (!has_actors(core, kGameActors)) return false;
    const uint16_t elapsed = uint16_t(hvar(core, kElapsed) + 1);
    set_hvar(core, kElapsed, elapsed);
    if (elapsed > kGameFrames - 1) write_flag(core, kFlagTimeUp, true);
    // The flag, not the time, makes this happen once. Dropper 2 below needs its flag in
    // particular: a bonus can take elapsed from 2000 back to 1400, and passing 1800 again must not
    // restart a dropper in mid-cycle.
    if (!read_flag(core, kFlagDropper1) && elapsed > 79) {
        write_flag(core, kFlagDropper1, true);
        if (!arm_dropper(core, 1)) return false;
    }
    if (!read_flag(core, kFlagDropper2) && elapsed > 1799) {
        write_flag(core, kFlagDropper2, true);
        if (!arm_dropper(core, 2)) return false;
    }
    // Worked out afresh each frame, so a bonus can lower it: 3100 elapsed is level 2, and after
    // the catch 2500 is level 1.
    set_var(core, kLevel, elapsed > 3000 ? 2 : elapsed > 1800 ? 1 : 0);
    if (elapsed % 60 == 0) show_time_left(core);
    return true;
}

bool step_catcher(MachineCore& core) {
    if (!has_actors(core, kGameActors)) return false;
    const uint8_t state = var(core, kCatcherState);
    const uint16_t direction = core.read16(kResultWord);
    if (state != 0) {
        // Moving from 1 to 2 makes the script change happen once, while catching stays possible in
        // both states.
        if (direction != 0 && state == 1) {
            set_var(core, kCatcherState, 2);
            return override_actor_script(core, 13, 0x88B847E);
        }
        return true;
    }
    const uint8_t facing = var(core, kFacing);
    const int32_t x = word_of(core, kCatcher, actor::kX);
    const int32_t step = int32_t(var(core, kCatcherStep)) << 16;
    if (direction == 1) {
        // Together with the limit for direction 2 this keeps x between 40 and 176 at the initial
        // step of 1. The facing checks restart scripts and sound only when the direction changes,
        // not on every frame a key is held.
        if (x > 0x280000) set_word_of(core, kCatcher, actor::kX, x - step);
        if (facing != 1) {
            set_var(core, kFacing, 1);
            if (!override_actor_script(core, 20, 0x88E86E2) || !override_actor_script(core, 13, 0x88B8340) ||
                !play_song(core, 59, 0))
                return false;
        }
    } else if (direction == 2) {
        if (x <= 0xAFFFFF) set_word_of(core, kCatcher, actor::kX, x + step);
        if (facing != 2) {
            if (!override_actor_script(core, 20, 0x88E86F9)) return false;
            set_var(core, kFacing, 2);
            if (!override_actor_script(core, 13, 0x88B83DF) || !play_song(core, 59, 0)) return false;
        }
    } else if (direction == 0) {
        if (!override_actor_script(core, 20, 0x88E86BD)) return false;
        if (facing == 1 && !override_actor_script(core, 13, 0x88B40C3)) return false;
        if (facing == 2 && !override_actor_script(core, 13, 0x88B408C)) return false;
        if (!play_song(core, 59, 3)) return false;
        // Clearing the facing makes the next step in either direction start its scripts and sound
        // again.
        set_var(core, kFacing, 0);
    }
    publish_keys(core, 1);
    // This branch starts scripts but does not write kCatcherState, so directions are still
    // accepted here for as long as the state stays 0.
    if (hvar(core, 0) & 1) {
        if (!override_actor_script(core, kCatcher, 0x88A4DDA)) return false;
        if (!carried_by_catcher(core, 11, 0x88E85F4)) return false;
        if (!override_actor_script(core, 20, 0x88E86BD) || !play_song(core, 59, 3)) return false;
        return override_actor_script(core, 13, 0x88B8324);
    }
    return true;
}

bool step_droppers(MachineCore& core) {
    if (!has_actors(core, kGameActors)) return false;
    for (uint32_t d = 0; d < 3; ++d)
        if (!step_dropper(core, d)) return false;
    return true;
}

bool step_items(MachineCore& core) {
    if (!has_actors(core, kGameActors)) return false;
    for (uint32_t i = 0; i < kItems; ++i) {
        const uint32_t rec = item(i), actor = kFirstItem + i;
        if (core.read8(rec + kInUse) == 0) continue;
        const uint8_t timer = uint8_t(core.read8(rec + kDriftTimer) - 1);
        core.write8(rec + kDriftTimer, timer);
        // The reroll comes before the edge test because it may change the drift and velocity that
        // the test uses.
        if (timer == 0 && !reroll_item_drift(core, i)) return false;
        const int32_t x = word_of(core, actor, actor::kX);
        const uint8_t drift = core.read8(rec + kDrift);
        // Turns at an edge only if the drift still points outward, x below 48 going left or above
        // 208 going right. Without the drift check an item beyond the edge would reverse on every
        // frame and stick there.
        if ((x <= 0x2FFFFF && (drift == 2 || drift == 3)) || (x > 0xD00000 && drift <= 1)) {
            set_word_of(core, actor, actor::kVelocityX, gm::neg(word_of(core, actor, actor::kVelocityX)));
            // Flips the direction and keeps the strength bit: 0 and 2 swap, as do 1 and 3.
            core.write8(rec + kDrift, drift ^ 2);
        }
        // Read again for each item: a catch sets 3, so one pass catches at most one item.
        const uint8_t state = var(core, kCatcherState);
        if ((state == 1 || state == 2) && touches_catcher(core, actor) && !catch_item(core, i)) return false;
        // Below y 160, the height of the screen, the item is lost. Its slot is freed for
        // drop_item, and score and streak are untouched.
        if (word_of(core, actor, actor::kY) > 0xA00000) {
            set_actor_byte(core, actor, actor::kActive, 0);
            core.write8(rec + kInUse, 0);
        }
    }
    return true;
}

bool stop_catch_motion(MachineCore& core) {
    if (!has_actors(core, kGameActors)) return false;
    for (uint32_t a = kFirstDropper; a < kFirstItem; ++a)
        for (uint32_t f : {actor::kVelocityX, actor::kVelocityY}) set_actor_word(core, a, f, 0);
    for (uint32_t a = kFirstItem; a < kFirstItem + kItems; ++a)
        for (uint32_t f : {actor::kVelocityX, actor::kVelocityY, actor::kAccelerationX, actor::kAccelerationY})
            set_actor_word(core, a, f, 0);
    return true;
}

// Hides the droppers, items, badge and effect, places the closing figures and settles the record.
bool end_catch_game(MachineCore& core) {
    if (!has_actors(core, kGameActors)) return false;
    for (uint32_t a = 23; a <= 35; ++a) set_actor_byte(core, a, actor::kActive, 0);
    set_actor_byte(core, 9, actor::kActive, 0);
    if (!spawn_actor(core, kCatcher, 1, 0x33, 232, 0, 216, 0x88AC0C6)) return false;
    set_actor_byte(core, 11, actor::kActive, 0);
    struct Figure {
        uint32_t actor;
        int32_t x, height, y;
        uint32_t script;
    };
    constexpr Figure kFigures[] = {
        {13, 272, 0, 216, 0x88B4055}, {16, 232, 0, 184, 0x88D142E}, {18, 32, 0, 96, 0x88E86C5},
        {20, 128, 137, 0, 0x88E86BD}, {21, 104, 8, 104, 0x88E86A1},  {22, 104, 0, 112, 0x88E86AF},
    };
    for (const Figure& f : kFigures)
        if (!spawn_actor(core, f.actor, 1, 0x72, f.x, f.height, f.y, f.script)) return false;
    const uint16_t score = hvar(core, kScore);
    // The score must beat the stored record and reach the 860 displayed when there is none. With
    // no record 860 counts and 859 does not, and equalling a stored record is not enough.
    const bool new_best = hvar(core, kBest) < score && score > 859;
    if (new_best) set_hvar(core, kBest, score);
    write_flag(core, kFlagNewBest, new_best);
    return true;
}

bool open_record_windows(MachineCore& core) {
    const uint32_t vram[2] = {0x6004020, 0x60042A0};
    const uint32_t slots[2] = {kRecordWindowA, kRecordWindowB};
    uint32_t windows[2] = {};
    for (uint32_t w = 0; w < 2; ++w) {
        windows[w] = create_message_window(core);
        if (windows[w] == 0) return false;
        // Stored as soon as the window exists, because close_record_windows finds both windows
        // through these two words.
        core.write32(slots[w], windows[w]);
        if (!init_message_window(core, windows[w], 10, 2, 255, 4, 0, 0, 0, vram[w], 0x600B600)) return false;
    }
    uint32_t texts[2] = {kPlayerName, kSecondName};
    // Without a record there are no names to show, so the texts come from two pointer tables
    // indexed by language.
    if (hvar(core, kBest) == 0) {
        const uint32_t language = core.read8(kLanguageByte);
        texts[0] = core.read32(kEmptyRecordTexts + 4 * language);
        texts[1] = core.read32(kEmptyRecordTexts2 + 4 * language);
    }
    return start_window_text(core, windows[0], texts[0]) && start_window_text(core, windows[1], texts[1]);
}

// Needs both words filled by open_record_windows. If destroying the second window fails, the first
// is left open.
bool close_record_windows(MachineCore& core) {
    return destroy_message_window(core, core.read32(kRecordWindowB)) &&
           destroy_message_window(core, core.read32(kRecordWindowA));
}

}  // namespace pn
