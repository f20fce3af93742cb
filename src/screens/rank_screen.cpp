/*
 * Runs an animated screen on which two figures climb a ladder by the run's gain, after which the
 * gain is added to the points and the rank goes up by one at each multiple of 14. The entry points
 * at the end map a routine address to a helper, and one address performs a single step of a state
 * machine per call. Counting leads to the start step, which picks one of three climbs by the
 * points; the climbs lead through a wait to the add step. State, frame counter, points and rank
 * live in game variables. Points and rank must stay unchanged until the add step, because the
 * climbs derive length and height from the old values.
 */
#include "screens/rank_screen.h"

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "engine/routine_support.h"
#include "engine/screen_effects.h"
#include "machine/machine_core.h"
#include "screens/screen_dispatch.h"
#include "services/display_shadows.h"
#include "services/sound_driver.h"

namespace pn {

namespace {

using routine::finish;

constexpr uint32_t kWin1H = 0x4000042;
constexpr uint32_t kWin1V = 0x4000046;
constexpr uint32_t kWinIn = 0x4000048;
constexpr uint32_t kWinOut = 0x400004A;
// The shadow register is little-endian, so the byte at +1 holds bits 8-15: the layer and window
// enable bits.
constexpr uint32_t kDispcntHigh = kShadowDispcnt + 1;
constexpr uint16_t kWin1Span = 0xB9CF;  // x 185 to 207

// One frame record is a 2-byte head and three 6-byte pieces, one per digit; the halfword that is
// patched ends each piece.
constexpr uint32_t kDigitFrameSize = 20;
constexpr uint32_t kDigitFrames = 5;
// Bits 12-15 select the palette and the low bits the tile, so this is tile 0x140 in palette 15.
// The digit's value is added to it.
constexpr uint16_t kDigitTile = 0xF140;
constexpr uint16_t kBlankTile = 0xF262;

constexpr uint8_t kActorMode = 114;
constexpr uint8_t kPriorityMask = 12;
constexpr uint32_t kLadderX = 184;

constexpr uint32_t kPointsMarker = 0;
constexpr uint32_t kRunFigure = 13;
constexpr uint32_t kLeftFigure = 23;
constexpr uint32_t kRightFigure = 24;
constexpr uint32_t kLadderBottom = 25;
constexpr uint32_t kLadderMiddle = 26;
constexpr uint32_t kLadderTop = 27;
constexpr uint32_t kRankUpFigure = 28;

constexpr uint32_t kPointsMarkerScript = 0x88F7CB2;
constexpr uint32_t kRankUpActorScripts = 0x88F7B3A;  // 47 bytes per actor index
constexpr uint32_t kRankUpFigureScript = 0x88F7AF3;
constexpr uint32_t kRunFigureScript = 0x88F7A36;
constexpr uint32_t kLeftClimbScript = 0x88F81A3;
constexpr uint32_t kRightClimbScript = 0x88F8604;
constexpr uint32_t kLeftRankUpScript = 0x88F80F1;
constexpr uint32_t kRightRankUpScript = 0x88F8552;
// Indexed by rank 0-4, as is the right-hand table, so callers must test the rank against kLastRank
// first.
constexpr uint32_t kLeftFigureScripts[5] = {0x88F7EB8, 0x88F7F73, 0x88F7F7D, 0x88F8008, 0x88F807C};
constexpr uint32_t kRightFigureScripts[5] = {0x88F8319, 0x88F83D4, 0x88F83DE, 0x88F8469, 0x88F84DD};
constexpr uint32_t kMarkerScripts[4] = {0x88F7D40, 0x88F7D1A, 0x88F7CEA, 0x88F7CCF};  // actors 19-22
constexpr int32_t kMarkerY[4] = {80, 96, 112, 120};
constexpr uint32_t kBottomTopScripts[3] = {0x88F7DED, 0x88F7DF7, 0x88F7E01};
constexpr uint32_t kUpperTopScripts[3] = {0x88F7E52, 0x88F7E74, 0x88F7E96};
constexpr uint32_t kFinalTopScript = 0x88F7D85;

// The effect scripts repeat in blocks of this size, one block per rank: rank 2 lies 464 bytes past
// the base address.
constexpr uint32_t kEffectStride = 232;
constexpr uint32_t kChannel3Script = 0x88F8781;
constexpr uint32_t kChannel4Script = 0x88F8791;
constexpr uint32_t kChannel5Script = 0x88F87A1;
constexpr uint32_t kRankUpEffectScript = 0x88F87B0;

constexpr uint32_t kSoundRun = 332;
constexpr uint32_t kSoundStart = 327;
constexpr int32_t kClimbSpeed = -0x8000;  // half a pixel up per frame
// Highest rank with figures and effects of its own. The rank variable can still reach 5, when rank
// 4 passes 70 points, so users of the per-rank tables check for it.
constexpr uint32_t kLastRank = 4;


int32_t points(MachineCore& core) { return read_halfword_variable(core, kRankPointsVariable); }
uint32_t rank(MachineCore& core) { return read_halfword_variable(core, kRankVariable); }
uint32_t frames(MachineCore& core) { return read_halfword_variable(core, kRankFrameCounterVariable); }
void set_frames(MachineCore& core, uint32_t t) {
    write_halfword_variable(core, kRankFrameCounterVariable, uint16_t(t));
}
void set_state(MachineCore& core, uint8_t s) { write_byte_variable(core, kRankStateVariable, s); }

// The points marker shows once the points (doubled, as a byte) pass 15.
bool marker_shown(int32_t p) { return uint8_t(2 * p) > 15; }

bool spawn(MachineCore& core, uint32_t actor, int32_t x, int32_t y, uint32_t script) {
    return spawn_actor_checked(core, actor, 1, kActorMode, x, 0, y, script);
}

void set_y_velocity(MachineCore& core, uint32_t actor, int32_t speed) {
    core.write32(actor_address(core, actor) + actor::kVelocityY, uint32_t(speed));
}

void climb_figures(MachineCore& core, int32_t speed) {
    set_y_velocity(core, kLeftFigure, speed);
    set_y_velocity(core, kRightFigure, speed);
}

// The middle piece is not moved; only the bottom and top pieces travel with the figures.
void climb_ladder(MachineCore& core, int32_t speed) {
    set_actor_vertical_speed(core, kLadderBottom, speed);
    set_actor_vertical_speed(core, kLadderTop, speed);
}

uint32_t script_base(MachineCore& core, uint32_t actor) {
    return core.read32(actor_address(core, actor) + actor::kScriptBase);
}

// Address of a digit's tile halfword. Digit 2 of frame 0 is at 6 + 12 = 18, the last halfword of
// the 20-byte record.
uint32_t digit_halfword(uint32_t frame, uint32_t digit) {
    return kRunDigitFrames + kDigitFrameSize * frame + 6 + 6 * digit;
}

// Recolours frames 1-4 and leaves frame 0 alone. Only bits 12-15 are replaced, so the digits
// already drawn stay in place.
void set_digit_palettes(MachineCore& core) {
    const uint16_t palette = read_byte_variable(core, kDigitFrameVariable) != 0 ? 0xF000 : 0;
    for (uint32_t k = 1; k < kDigitFrames; ++k)
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t a = digit_halfword(k, i);
            core.write16(a, uint16_t((core.read16(a) & 0x0FFF) | palette));
        }
}

// The value goes to the shadow copy only, so the dirty bit has to be set along with it.
void set_dispcnt_high(MachineCore& core, uint8_t value) {
    core.write8(kDispcntHigh, value);
    core.write32(kShadowDirty, core.read32(kShadowDirty) | 1);
}

// Does no range check of its own; callers pass ranks up to kLastRank only.
bool start_rank_up_effect(MachineCore& core, uint32_t r) {
    return start_screen_effect_checked(core, 5, kRankUpEffectScript + kEffectStride * r);
}

// The top of the ladder for step t = 0-2.
bool spawn_ladder_top(MachineCore& core, uint32_t t) {
    return spawn(core, kLadderBottom, kLadderX, 32, kBottomTopScripts[t]) &&
           spawn(core, kLadderTop, kLadderX, 32, kUpperTopScripts[t]);
}

// Uses the frame counter as a timeline: 0 sets up the running figure, 48 counts the run and draws
// its number, 96 moves on to the start step with the counter back at 0.
bool step_count(MachineCore& core) {
    uint32_t t = frames(core);
    if (t == 0) {
        // With more than 68 points the whole sequence is skipped, so the run is not counted
        // either.
        if (points(core) > 68) {
            set_state(core, kRankDone);
            return true;
        }
        switch_actor_script(core, kRunFigure, kRunFigureScript);
        set_actor_flags(core, kRunFigure, kPriorityMask, 0);
        set_frames(core, 1);
        return true;
    }
    set_frames(core, ++t);
    if (t == 48) {
        const uint16_t runs = uint16_t(read_halfword_variable(core, kRunsVariable) + 1);
        write_halfword_variable(core, kRunsVariable, runs);
        write_halfword_variable(core, kShownNumberVariable, runs);
        // The number and the frame index must both be stored before draw_run_number, which reads
        // them back from these variables.
        write_byte_variable(core, kDigitFrameVariable, 0);
        if (!draw_run_number(core) || !play_song(core, kSoundRun, 0)) return false;
    } else if (t == 96) {
        set_actor_flags(core, kRunFigure, kPriorityMask, 8);
        set_state(core, kRankStart);
        set_frames(core, 0);
    }
    return true;
}

// Chooses the climb by the points: 0 takes the first climb, 1-51 the normal one, 52 and more the
// climb to the top.
bool step_start(MachineCore& core) {
    if (!place_rank_markers(core)) return false;
    switch_actor_script(core, kLeftFigure, kLeftClimbScript);
    switch_actor_script(core, kRightFigure, kRightClimbScript);
    // Reuses the variable that held the run number, which was drawn back at frame 48. The top hex
    // digit drops by one per rank: 0x908A at rank 0, 0x608A at rank 3.
    write_halfword_variable(core, kShownNumberVariable, uint16_t(0x908A - 0x1000 * rank(core)));
    set_frames(core, 0);
    if (!play_song(core, kSoundStart, 0)) return false;
    const int32_t p = points(core);
    if (p == 0) {
        set_state(core, kRankFirstClimb);
    } else if (p > 51) {
        set_state(core, kRankClimbToTop);
    } else {
        // At rest, 4 points use special ladder scripts. Before moving, both pieces change to the
        // ordinary ones, and the bottom goes to y 120, which is 128 - 2 * 4.
        if (p == 4) {
            if (!spawn(core, kLadderBottom, kLadderX, 120, 0x88F7DE3)) return false;
            switch_actor_script(core, kLadderTop, 0x88F7E3B);
        }
        set_state(core, kRankClimb);
    }
    return true;
}

// Climbs four frames per point gained. At half a pixel per frame that is 2 pixels per point, the
// same scale place_rank_ladder uses, so the final redraw lines up. A gain of 5 takes 20 frames and
// 10 pixels.
bool step_climb(MachineCore& core) {
    const uint32_t r = rank(core);
    const int32_t p = points(core), g = rank_gain(core);
    uint32_t t = frames(core);
    if (r > kLastRank || int32_t(t) < 4 * g) {
        set_frames(core, ++t);
        // The counter is not reset at this handover, so the climb to the top continues from the
        // same height. From 48 points, the call that finds the counter at 16 gives 4 + 48 = 52 and
        // switches.
        if (int32_t(t - 1) / 4 + p > 51) set_state(core, kRankClimbToTop);
        climb_figures(core, kClimbSpeed);
        core.write16(kWin1V, uint16_t(0x8882 - 0x100 * (2 * p + int32_t(t / 2))));
        climb_ladder(core, kClimbSpeed);
        return true;
    }
    climb_figures(core, 0);
    climb_ladder(core, 0);
    if (r == 4) set_actor_active(core, kLadderBottom, 0);
    set_frames(core, 0);
    set_state(core, kRankWait);
    return true;
}

// Does nothing while the rank-up figure still has its script as base. Otherwise it redraws the
// ladder from the new points, starts the effects and ends the sequence.
bool step_wait_rank_up(MachineCore& core) {
    if (script_base(core, kRankUpFigure) == kRankUpFigureScript) return true;
    if (!place_rank_ladder(core) || !start_rank_effects(core)) return false;
    set_state(core, kRankDone);
    return true;
}

// Stores the new points first, since everything placed afterwards reads them from the variable.
bool step_add(MachineCore& core) {
    const int32_t p = points(core) + rank_gain(core);
    write_halfword_variable(core, kRankPointsVariable, uint16_t(p));
    const uint32_t r = rank(core);
    // Rank r ends at 14 * (r + 1) points: rank 0 at 14, rank 4 at 70. At most one rank is gained
    // per run.
    if (p >= int32_t(14 * r + 14)) {
        write_halfword_variable(core, kRankVariable, uint16_t(r + 1));
        if (!spawn(core, kRankUpFigure, 174, 112 - 2 * p, kRankUpFigureScript)) return false;
        set_actor_flags(core, kRankUpFigure, kPriorityMask, 0);
        switch_actor_script(core, kLeftFigure, kLeftRankUpScript);
        switch_actor_script(core, kRightFigure, kRightRankUpScript);
        // Going from rank 4 to 5 starts no effect, as there is no script block for rank 5.
        if (r + 1 <= kLastRank && !start_rank_up_effect(core, r + 1)) return false;
        if (!spawn_rank_screen_actors(core)) return false;
        set_state(core, kRankUpHold);
    }
    // Reached with or without a new rank. Without one, and with no rank-up script on the figure,
    // the sequence finishes in this same call.
    return step_wait_rank_up(core);
}

// Climb from 0 points. It sets up the ladder at frame 0 and stops the figures when the counter
// reaches 16, whatever the gain; the ladder pieces themselves do not move.
bool step_first_climb(MachineCore& core) {
    uint32_t t = frames(core);
    if (t == 0) {
        if (!spawn(core, kLadderBottom, kLadderX, 128, 0x88F7D8F) || !spawn(core, kLadderTop, kLadderX, 120, 0x88F7E0B))
            return false;
        climb_figures(core, kClimbSpeed);
        set_frames(core, 1);
        return true;
    }
    climb_figures(core, kClimbSpeed);
    set_frames(core, ++t);
    if (t == 16) {
        climb_figures(core, 0);
        set_frames(core, 0);
        set_state(core, kRankWait);
    }
    return true;
}

// Here only the figures move. The ladder's upper end is respawned in steps instead of being
// scrolled.
bool step_climb_to_top(MachineCore& core) {
    const uint32_t r = rank(core);
    const int32_t p = points(core), g = rank_gain(core);
    uint32_t t = frames(core);
    if (r > 5 || int32_t(t) < 4 * g) {
        set_frames(core, ++t);
        climb_figures(core, kClimbSpeed);
        // Whole points climbed so far, by the counter before this call's increment. Value 52 means
        // climbing towards 53, so it shows step 0, the step place_rank_ladder uses at rest for 53;
        // hence 52 here and 53 there.
        const int32_t l = int32_t(t - 1) / 4 + p;
        if (l >= 52 && l <= 54) return spawn_ladder_top(core, uint32_t(l - 52));
        if (l == 55) {
            if (!spawn(core, kLadderBottom, kLadderX, 24, kFinalTopScript)) return false;
            // The final step is drawn by the bottom actor alone, so the top actor has to go.
            return clear_rank_actor(core, kLadderTop);
        }
        return true;
    }
    climb_figures(core, 0);
    if (r == 5) set_actor_active(core, kLadderBottom, 0);
    set_frames(core, 0);
    set_state(core, kRankWait);
    return true;
}

}  // namespace

// Reads the gain from a table and cuts it so that the total cannot pass kMaxRankPoints. The climbs
// call it on every step and the add step once more, so it must give the same result until the
// points are stored.
int32_t rank_gain(MachineCore& core) {
    const int32_t p = points(core);
    int32_t g = core.read8(kRunGains + read_byte_variable(core, kGainIndexVariable));
    if (p + g > int32_t(kMaxRankPoints)) g = int32_t(kMaxRankPoints) - p;
    return g;
}

// Draws the number into the selected frame's three digits, with leading zeros blank. 7 gives
// blank, blank, 0xF147; 205 gives 0xF142, 0xF140, 0xF145, keeping the inner zero. A frame index of
// 5 or more fails before anything is written.
bool draw_run_number(MachineCore& core) {
    const uint32_t k = read_byte_variable(core, kDigitFrameVariable);
    if (k >= kDigitFrames) return false;
    const uint32_t v = read_halfword_variable(core, kShownNumberVariable);
    core.write16(digit_halfword(k, 0), kBlankTile);
    core.write16(digit_halfword(k, 1), kBlankTile);
    const uint32_t h = v / 100, t = (v - 100 * h) / 10;
    if (h != 0) {
        core.write16(digit_halfword(k, 0), uint16_t(kDigitTile + h));
        core.write16(digit_halfword(k, 1), uint16_t(kDigitTile + t));
    } else if (t != 0) {
        core.write16(digit_halfword(k, 1), uint16_t(kDigitTile + t));
    }
    core.write16(digit_halfword(k, 2), uint16_t(kDigitTile + v % 10));
    return !core.bad_access;
}

bool clear_rank_actor(MachineCore& core, uint32_t actor) {
    // The follow flag is dropped before the actor is cleared, so that it does not stay set for an
    // actor that is gone.
    if (actor == core.read8(kPartnerIndex)) core.write8(kPartnerFollowFlag, 0);
    const uint32_t a = actor_address(core, actor);
    core.write8(a + actor::kActive, 0);
    core.write32(a + actor::kScriptBase, 0);
    return !core.bad_access;
}

// Replaces the single points marker with the rank markers, once there are at least 8 points. Above
// rank 4 the points marker is removed and nothing takes its place.
bool place_rank_markers(MachineCore& core) {
    if (!marker_shown(points(core))) return true;
    if (!clear_rank_actor(core, kPointsMarker)) return false;
    const uint32_t r = rank(core);
    if (r > kLastRank) return true;
    // Markers fill up from actor 22 downwards: ranks 0 and 1 show only 22 at y 120, rank 3 shows
    // 20 to 22, rank 4 adds 19 at y 80.
    const uint32_t first = r <= 1 ? 22 : 23 - r;  // 22, 21, 20 or 19
    for (uint32_t actor = first; actor <= 22; ++actor)
        if (!spawn(core, actor, 188, kMarkerY[actor - 19], kMarkerScripts[actor - 19])) return false;
    return true;
}

bool spawn_rank_screen_actors(MachineCore& core) {
    for (uint32_t actor = 1; actor <= 7; ++actor)
        if (!spawn(core, actor, 0, 0, kRankUpActorScripts + 47 * actor)) return false;
    return true;
}

bool place_rank_figures(MachineCore& core) {
    const uint32_t r = rank(core);
    if (r > kLastRank) return !core.bad_access;
    // Wraps as a byte: 10 points give 90, 55 give 0, and 56 give 254 rather than -2.
    const int32_t y = uint8_t(110 - 2 * points(core));
    return spawn(core, kLeftFigure, 156, y, kLeftFigureScripts[r]) &&
           spawn(core, kRightFigure, 204, y, kRightFigureScripts[r]);
}

// Draws the resting picture for the current points, in bands: none, exactly 4, up to 52, 53-55 and
// above. Actors a band does not need are cleared, since they may remain from an earlier picture.
bool place_rank_ladder(MachineCore& core) {
    if (!place_rank_figures(core)) return false;
    const int32_t p = points(core);
    bool ok = true;
    if (p == 0) {
        core.write16(kWin1V, 0);
        ok = clear_rank_actor(core, kLadderBottom) && clear_rank_actor(core, kLadderTop) &&
             clear_rank_actor(core, kLadderMiddle);
    } else if (p == 4) {
        core.write16(kWin1V, 0);
        ok = spawn(core, kLadderBottom, kLadderX, 128, 0x88F7DD9) &&
             spawn(core, kLadderTop, kLadderX, 120, 0x88F7E24) &&
             spawn(core, kLadderMiddle, kLadderX, 128, 0x88F7DAA);
    } else if (p <= 52) {
        if (p >= 5) core.write16(kWin1V, uint16_t(0x8882 - 0x200 * p));
        ok = spawn(core, kLadderBottom, kLadderX, 128 - 2 * p, 0x88F7DE3) &&
             spawn(core, kLadderTop, kLadderX, 128 - 2 * p, 0x88F7E3B) &&
             spawn(core, kLadderMiddle, kLadderX, 128, 0x88F7DB4);
    } else if (p <= 55) {
        core.write16(kWin1V, 0x2082);
        ok = spawn(core, kLadderBottom, kLadderX, 32, kBottomTopScripts[p - 53]) &&
             spawn(core, kLadderTop, kLadderX, 32, kUpperTopScripts[p - 53]) &&
             spawn(core, kLadderMiddle, kLadderX, 128, 0x88F7DB4);
    } else {
        core.write16(kWin1V, 0x2082);
        ok = spawn(core, kLadderBottom, kLadderX, 24, kFinalTopScript) && clear_rank_actor(core, kLadderTop) &&
             spawn(core, kLadderMiddle, kLadderX, 128, 0x88F7DB4);
    }
    if (!ok) return false;
    if (marker_shown(p) && !spawn(core, kPointsMarker, 188, 120, kPointsMarkerScript)) return false;
    return !core.bad_access;
}

bool start_rank_effects(MachineCore& core) {
    const uint32_t r = rank(core);
    if (r > kLastRank) return !core.bad_access;
    return start_screen_effect_checked(core, 5, kChannel5Script + kEffectStride * r) &&
           start_screen_effect_checked(core, 3, kChannel3Script + kEffectStride * r) &&
           start_screen_effect_checked(core, 4, kChannel4Script + kEffectStride * r);
}

// Clears the other two velocities too, so the piece moves straight up or stops completely.
// set_y_velocity leaves them as they are.
void set_actor_vertical_speed(MachineCore& core, uint32_t actor, int32_t speed) {
    const uint32_t a = actor_address(core, actor);
    core.write32(a + actor::kVelocityX, 0);
    core.write32(a + actor::kVelocityHeight, 0);
    core.write32(a + actor::kVelocityY, uint32_t(speed));
}

// Runs the step for the current state. A failed step or a bad memory access makes the result
// false, while states without a case succeed and change nothing.
bool step_rank_screen(MachineCore& core) {
    bool ok = true;
    switch (read_byte_variable(core, kRankStateVariable)) {
    case kRankCount: ok = step_count(core); break;
    case kRankStart: ok = step_start(core); break;
    case kRankClimb: ok = step_climb(core); break;
    case kRankWait:
        // The start step gave the left figure this script, so a different base means the climbing
        // script has been left and the points may be added.
        if (script_base(core, kLeftFigure) != kLeftClimbScript) set_state(core, kRankAdd);
        break;
    case kRankAdd: ok = step_add(core); break;
    case kRankWaitRankUp: ok = step_wait_rank_up(core); break;
    case kRankFirstClimb: ok = step_first_climb(core); break;
    case kRankClimbToTop: ok = step_climb_to_top(core); break;
    default: break;  // 1, 3, done, the rank-up hold and anything above
    }
    return ok && !core.bad_access;
}

DispatchResult run_rank_screen_routine(MachineCore& core, uint32_t routine) {
    switch (routine_key(routine)) {
    // Nothing to do, but the address is still answered as handled.
    case 0x80C2C38: return finish(core);
    case 0x80C2C3C: return finish(core, draw_run_number(core));
    case 0x80C2D00: set_digit_palettes(core); return finish(core);
    case 0x80C2DFC:
        core.write16(kWin1H, kWin1Span);
        // Keeps the five layer bits, turns window 1 and the object window on and window 0 off.
        set_dispcnt_high(core, uint8_t((core.read8(kDispcntHigh) & 0x1F) | 0xC0));
        return finish(core);
    case 0x80C2E34:
        set_dispcnt_high(core, uint8_t(core.read8(kDispcntHigh) | 0x0C));
        // Inside window 1 and the object window, backgrounds 2 and 3 show with objects and colour
        // effects; outside, backgrounds 0 and 1 take their place.
        core.write16(kWinIn, 0x3C00);
        core.write16(kWinOut, 0x3C33);
        core.write16(kWin1H, kWin1Span);
        return finish(core);
    case 0x80C2E84:
        // Switches every window off and all five layers on, then clears the window registers.
        set_dispcnt_high(core, 0x1F);
        for (uint32_t reg : {kWinIn, kWinOut, kWin1H, kWin1V}) core.write16(reg, 0);
        return finish(core);
    case 0x80C2EC8: return finish(core, start_rank_effects(core));
    case 0x80C2FC0: {
        const uint32_t r = rank(core);
        // Rank 5 and above count as success without starting an effect.
        return finish(core, r >= 5 || start_rank_up_effect(core, r));
    }
    case 0x80C302C: return finish(core, place_rank_figures(core));
    case 0x80C3164: return finish(core, spawn_rank_screen_actors(core));
    case 0x80C3304: return finish(core, place_rank_ladder(core));
    case 0x80C3528: return finish(core, step_rank_screen(core));
    default: return kNotMine;
    }
}

// Refuses three addresses that the text entry point accepts, then shares the common dispatcher.
DispatchResult run_rank_screen_script_routine(MachineCore& core, uint32_t routine, int32_t& argument_bytes) {
    switch (routine_key(routine)) {
    case 0x80C2FC0:
    case 0x80C302C:
    case 0x80C3164: return kNotMine;  // message text only
    default: break;
    }
    const DispatchResult result = run_rank_screen_routine(core, routine);
    // The caller's byte count is changed only when the routine was handled here.
    if (result != kNotMine) argument_bytes = 0;
    return result;
}

DispatchResult run_rank_screen_text_routine(MachineCore& core, uint32_t routine) {
    return run_rank_screen_routine(core, routine);
}

}  // namespace pn
