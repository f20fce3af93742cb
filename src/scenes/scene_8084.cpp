/*
 * Holds the routines that actor scripts, event scripts and text of this module call by address,
 * with a switch for each call form. The actor form mostly moves one actor, with bobs, hops and
 * mirror images, from counters and flags in guest memory. The script form handles hidden items, a
 * prize roll and a table of best times. The lane game runs as one step per frame: scroll, spot
 * work, each lane with its shot, the end test and the timer. Its lanes and spots are small state
 * bytes that these steps pass to one another, so their order within the frame matters.
 */
#include "scenes/scene_8084.h"

#include "cues/cue_dispatch.h"
#include "engine/actor_helpers.h"
#include "engine/choice_menu.h"
#include "engine/dispatch.h"
#include "engine/routine_support.h"
#include "engine/screen_effects.h"
#include "engine/background_scripts.h"
#include "machine/bios.h"
#include "scenes/scene_dispatch.h"
#include "services/random.h"

namespace pn {

using namespace routine;

namespace {

// Guest data of the module.
constexpr uint32_t kHidingSlots = 0x020046C4;     // 6 x u8, 0 = empty
constexpr uint32_t kSlotPositions = 0x020017E0;   // 6 x {s16 x, s16 y}
// Indexed by the value in a slot, not by the slot number; an empty slot uses entry 0.
constexpr uint32_t kSlotScripts = 0x020017A0;     // u32 per slot value
constexpr uint32_t kSlotScriptsAlt = 0x020017C0;
// 0 while the object is falling, 1 once it is caught and waits to be replaced, 2 when the game is
// won and the lane stands still.
constexpr uint32_t kLaneObjectState = 0x020046D7;  // + lane
// 1 while the shot is tested for a hit, 2 when it is spent, 3 when a new one waits, and 0 after
// that one has left its waiting script.
constexpr uint32_t kLaneShotState = 0x020046DA;    // + lane
// Spots count from 1, so the byte at the base itself is not a spot; it is the same byte as
// kStartMatches.
constexpr uint32_t kSpotCounts = 0x020046D2;       // + spot 1-4
// 0 is idle, 1 to 4 is walking to that spot, and 5 to 8 is working at spot number stage minus 4.
constexpr uint32_t kSpotStage = 0x020046DD;
constexpr uint32_t kLaneGameResult = 0x020046DE;
constexpr uint32_t kCatchCount = 0x03001150;
// From this many catches on, every new object gets the kObjectLookC script.
constexpr uint32_t kCatchTarget = 0x03001154;
constexpr uint32_t kPrizeNumber = 0x020046DF;
constexpr uint32_t kBg1ScrollY = 0x03002E80;
constexpr uint32_t kPendingEventByte = 0x030021E0;
constexpr uint32_t kStartPoints = 0x08695D88;      // {u16 x, u16 y} per point 1-5
constexpr uint32_t kStartCompared = 0x020046CD;
constexpr uint32_t kStartChosen = 0x020046CE;
constexpr uint32_t kStartSwitch = 0x020046D0;
constexpr uint32_t kStartResult = 0x020046D1;
constexpr uint32_t kStartMatches = 0x020046D2;
// Signed halfwords indexed by a byte counter, so a full wave is 256 entries.
constexpr uint32_t kCosine = 0x0858EA90;

// Flags.
constexpr uint32_t kPartnerReflected = 16;
constexpr uint32_t kSpecialLanes = 184;
constexpr uint32_t kReflectionMark = 345;
constexpr uint32_t kReflectionHidden = 346;
constexpr uint32_t kSlowBobA = 681, kSlowBobB = 682;
constexpr uint32_t kLowValueHidden = 684;
constexpr uint32_t kEndAnswersMenu = 711;

// Scripts.
constexpr uint32_t kObjectFalling = 0x088EFE3E, kObjectFallingSpecial = 0x088EFE6E;
constexpr uint32_t kObjectLookB = 0x088EFE9E, kObjectLookC = 0x088EFECE;
constexpr uint32_t kObjectCaught = 0x088EFF04;
constexpr uint32_t kShotSpent = 0x088EFF5C, kShotWaiting = 0x088EFF90;
constexpr uint32_t kSpotCleared = 0x088EFFCA;
constexpr uint32_t kPlayerWork = 0x088A4C53, kPlayerTool = 0x088E18D8;
constexpr uint32_t kPartnerWork = 0x088EFDC7, kPartnerTool = 0x088E1904;
constexpr uint32_t kWalkTo = 0x0801D120;
constexpr uint32_t kWalkPlayer = 0x08097062, kWalkPartner = 0x0809706B;

constexpr uint8_t kPlacement = 114;

int32_t s32(uint32_t v) { return int32_t(v); }

uint32_t lane_object_state(MachineCore& core, uint32_t lane) { return core.read8(kLaneObjectState + lane); }
uint32_t lane_shot_state(MachineCore& core, uint32_t lane) { return core.read8(kLaneShotState + lane); }

// Sets one bit and keeps the others, so events already pending are not lost.
void raise_field_event(MachineCore& core) { core.write8(kPendingEventByte, uint8_t(core.read8(kPendingEventByte) | 4)); }

// --- actor form

void height_bob(MachineCore& core, uint32_t a, uint32_t counter_address, uint32_t step) {
    // The byte counter wraps by itself: step 2 gives a wave of 128 calls, step 1 one of 256. An
    // entry of 256 becomes a height of 0x40000, four pixels.
    const uint8_t counter = core.read8(counter_address);
    const int16_t c = int16_t(core.read16(kCosine + 2 * counter));
    core.write32(a + actor::kHeight, uint32_t(int32_t(c) * 1024));
    core.write8(counter_address, uint8_t(counter + step));
}

// Starts an arc when the counter reaches certain values and otherwise only counts down; speed and
// acceleration carry the actor in between. The counter reloads with cycle on reaching 0, so cycle
// must match the values tested.
void hop(MachineCore& core, uint32_t a, uint32_t counter_address, uint32_t routine, uint8_t cycle) {
    const uint8_t c = core.read8(counter_address);
    constexpr uint32_t kHopHeight = 0xFFDD8000;
    if (routine == 0x80875A4) {
        // Speed -0x3000 with pull 256 returns to the starting height after 96 steps, which is when
        // the opposite arc begins. Two arcs fill the cycle of 192.
        if (c == 192 || c == 96) {
            core.write32(a + actor::kHeight, kHopHeight);
            core.write32(a + actor::kAccelerationHeight, c == 192 ? 256u : uint32_t(-256));
            core.write32(a + actor::kVelocityHeight, c == 192 ? uint32_t(-0x3000) : 0x3000u);
        }
    } else if (routine == 0x8087600) {
        // Speed 8192 against pull 1024 comes back after 16 steps, half of the 32-step cycle.
        // Position is set again each time, so rounding cannot build up.
        if (c == 16 || c == 32) {
            core.write32(a + actor::kX, 0xC08000);
            core.write32(a + actor::kY, 0x8E8000);
            core.write32(a + actor::kHeight, kHopHeight);
            core.write32(a + actor::kAccelerationX, 0);
            core.write32(a + actor::kAccelerationHeight, c == 32 ? uint32_t(-1024) : 1024u);
            core.write32(a + actor::kVelocityHeight, c == 32 ? 8192u : uint32_t(-8192));
        }
    } else if (c == 40) {
        // The sideways speed of 20480 loses 512 a step and so reaches 0 after 40 steps, when the
        // cycle starts over from this position.
        core.write32(a + actor::kX, 0xB68000);
        core.write32(a + actor::kY, 0x8E8000);
        core.write32(a + actor::kHeight, kHopHeight);
        core.write32(a + actor::kAccelerationX, uint32_t(-512));
        core.write32(a + actor::kVelocityX, 20480);
    }
    const uint8_t next = uint8_t(c - 1);
    core.write8(counter_address, next == 0 ? cycle : next);
}

// Copies the source actor's animation position into the mirror when its
// target script changes.
void apply_reflection(MachineCore& core, uint32_t source, uint32_t mirror, uint32_t target) {
    // Leaves a mirror that already runs the target alone, so its animation can go on. Calling this
    // every frame is therefore harmless.
    if (core.read32(mirror + actor::kScriptBase) == target) return;
    core.write32(mirror + actor::kScriptBase, target);
    // Both waits are cleared so that source and mirror leave the copied position together.
    core.write8(source + actor::kWait, 0);
    core.write8(mirror + actor::kWait, 0);
    core.write16(mirror + actor::kScriptOffset, core.read16(source + actor::kScriptOffset));
}

// Writes without comparing, so calling it every frame holds the mirror at the start of its script.
void set_fallback_reflection(MachineCore& core, uint32_t mirror, uint32_t script) {
    core.write32(mirror + actor::kScriptBase, script);
    core.write8(mirror + actor::kWait, 0);
    core.write16(mirror + actor::kScriptOffset, 0);
}

bool in_reflection_box(MachineCore& core, uint32_t a) {
    // Reads the whole-pixel halves of the position. The unsigned difference makes one test of two:
    // x 65 to 143 passes, while x 60 wraps to 65531 and fails.
    const uint16_t dx = uint16_t(core.read16(a + actor::kX + 2) - 65);
    return dx <= 78 && int16_t(core.read16(a + actor::kY + 2)) <= 128;
}

// Index of `script` among `count` words at `table`, or -1.
int32_t find_script(MachineCore& core, uint32_t table, uint32_t count, uint32_t script) {
    for (uint32_t i = 0; i < count; ++i)
        if (core.read32(table + 4 * i) == script) return int32_t(i);
    return -1;
}

uint32_t mirrored_y(MachineCore& core, uint32_t h, uint32_t a) {
    // Twice the distance from the actor to line h, less 16 pixels: with h = 100 and y = 90 the
    // result is 4 pixels.
    return (h << 17) - 2 * core.read32(a + actor::kY) - 0x100000;
}

}  // namespace

// Clears the three speeds only; an acceleration still set would move the actor again.
void stop_actor_motion(MachineCore& core, uint32_t actor_record) {
    core.write32(actor_record + actor::kVelocityX, 0);
    core.write32(actor_record + actor::kVelocityHeight, 0);
    core.write32(actor_record + actor::kVelocityY, 0);
}

// Keeps one mirror actor in step with the player and, while its flag is set, a second one with the
// partner. Variable 35 holds the index of the player's mirror, and the partner's is the one before
// it. Each mirror script is found by the place of the source's script in a parallel table.
void update_reflections_8084(MachineCore& core) {
    const uint32_t h = hvar(core, 52);
    const uint32_t p = actor_address(core, player(core));
    const uint32_t m = actor_address(core, var(core, 35));
    // Written first as the normal position; the hidden cases below replace it with y 160.
    core.write32(m + actor::kY, mirrored_y(core, h, p));
    const bool inside = in_reflection_box(core, p);
    const bool hidden = read_flag(core, kReflectionHidden);
    // The same index serves two tables of mirror scripts: one for outside the box and one for
    // inside it.
    const int32_t i = find_script(core, 0x02002D60, 23, core.read32(p + actor::kScriptBase));
    if (i >= 0) {
        if (!inside) {
            apply_reflection(core, p, m, core.read32(0x02002E04 + 4 * uint32_t(i)));
        } else if (!hidden) {
            // Entries 8 to 11 also set a flag, and only when the player is inside the box with the
            // reflection visible.
            if (i >= 8 && i <= 11) write_flag(core, kReflectionMark, true);
            apply_reflection(core, p, m, core.read32(0x020017FC + 4 * uint32_t(i)));
        } else {
            core.write32(m + actor::kY, 0xA00000);
        }
    } else if (inside && hidden) {
        core.write32(m + actor::kY, 0xA00000);
    } else {
        // Reached when the player's script is not in the table, unless the player is inside the
        // box with the reflection hidden.
        set_fallback_reflection(core, m, 0x088FC9F9);
    }
    if (!read_flag(core, kPartnerReflected)) return;
    const uint32_t q = actor_address(core, partner(core));
    const uint32_t n = actor_address(core, uint8_t(var(core, 35) - 1));
    // Here the box always hides the mirror; the partner has no second table for inside it.
    core.write32(n + actor::kY, in_reflection_box(core, q) ? 0xA00000u : mirrored_y(core, h, q));
    const int32_t j = find_script(core, 0x02002DBC, 18, core.read32(q + actor::kScriptBase));
    if (j >= 0)
        apply_reflection(core, q, n, core.read32(0x02002E60 + 4 * uint32_t(j)));
    else
        set_fallback_reflection(core, n, 0x088FCA01);
}

// Cases that break ask for a yield after each step, while those that return directly finish
// without touching yield.
DispatchResult run_scene_8084_actor_routine(MachineCore& core, uint32_t routine, uint32_t a, uint32_t p,
                                            int32_t& argument_bytes, uint32_t& yield) {
    const uint32_t x = routine & ~1u;
    argument_bytes = 0;
    switch (x) {
        case 0x8085948: height_bob(core, a, 0x020017F8, 2); break;
        case 0x8085978: update_reflections_8084(core); break;
        case 0x8086160:
            // The bob slows to half speed only when both flags are set.
            height_bob(core, a, 0x02001858, read_flag(core, kSlowBobA) && read_flag(core, kSlowBobB) ? 1 : 2);
            break;
        case 0x80861B8: {
            argument_bytes = 1;
            // Sets the speeds that reach the point in halfword variables 38 and 39 in n frames, n
            // being the argument byte. A distance of 48 pixels in 32 frames gives 0x18000, a pixel
            // and a half a frame.
            const int32_t n = core.read8(p);
            core.write32(a + actor::kVelocityX,
                         uint32_t(divide_or_zero(s32((uint32_t(hvar(core, 38)) << 16) - core.read32(a + actor::kX)), n)));
            core.write32(a + actor::kVelocityY,
                         uint32_t(divide_or_zero(s32((uint32_t(hvar(core, 39)) << 16) - core.read32(a + actor::kY)), n)));
            return finish(core, true);
        }
        case 0x8087000: height_bob(core, a, 0x0200187C, var(core, 161) <= 4 ? 2 : 1); break;
        case 0x80875A4: hop(core, a, 0x02001880, x, 192); break;
        case 0x8087600: hop(core, a, 0x02001881, x, 32); break;
        case 0x808767C: hop(core, a, 0x02001882, x, 40); break;
        case 0x808781C: height_bob(core, a, 0x02001884, 2); break;
        case 0x80879FC: {
            // The number drawn is stored as well as used, so that 0x8087A58 can compare it; the
            // result of the last round is cleared.
            const uint32_t n = random_in_range(core, 1, 6);
            core.write32(a + actor::kX, whole_position(core.read16(kStartPoints + 4 * n)));
            core.write32(a + actor::kY, whole_position(core.read16(kStartPoints + 2 + 4 * n)));
            core.write8(kStartChosen, uint8_t(n));
            core.write8(kStartResult, 0);
            return finish(core, true);
        }
        case 0x8087A58:
            // Counts a match only while the switch is on. The first and second match give result
            // 1, and the third and later ones give 2.
            if (core.read8(kStartSwitch) != 0 && core.read8(kStartCompared) == core.read8(kStartChosen)) {
                const uint8_t matches = uint8_t(core.read8(kStartMatches) + 1);
                core.write8(kStartMatches, matches);
                core.write8(kStartResult, matches < 3 ? 1 : 2);
            }
            return finish(core, true);
        case 0x8087AB8:
            for (uint32_t k = 0; k < 4; ++k) {
                core.write32(a + actor::kSlotBases + 4 * k, 0);
                core.write16(a + actor::kSlotStates + 2 * k, 0);
            }
            return finish(core, true);
        case 0x8087AE8: return finish(core, start_screen_effect_with_state(core, 4, 1, 0x088F1F92));
        default: return kNotMine;
    }
    yield = 1;
    return finish(core, true);
}

// --- script form

namespace {

// Puts variables 97 to 99 into randomly drawn slots. Each value gets one draw: if its slot is
// taken it is dropped, so fewer than three may be placed. The low-value flag is set only for a
// value that found a slot.
void place_hidden_values(MachineCore& core, bool mark_low) {
    for (uint32_t v = 97; v <= 99; ++v) {
        const uint32_t s = random_in_range(core, 0, 6);
        if (core.read8(kHidingSlots + s) != 0) continue;
        const uint8_t value = var(core, v);
        core.write8(kHidingSlots + s, value);
        if (mark_low && value <= 3) write_flag(core, kLowValueHidden, true);
    }
}

int32_t slot_x(MachineCore& core, uint32_t s) { return int16_t(core.read16(kSlotPositions + 4 * s)); }
int32_t slot_y(MachineCore& core, uint32_t s) { return int16_t(core.read16(kSlotPositions + 4 * s + 2)); }
uint32_t slot_value(MachineCore& core, uint32_t s) { return core.read8(kHidingSlots + s); }

bool spawn_slot_actors(MachineCore& core) {
    for (uint32_t i = 0; i < 6; ++i) {
        // Empty slots get an actor too, with script entry 0 and the extra flag setting below, so
        // actor 26 + i always belongs to slot i.
        const uint32_t script = core.read32(kSlotScripts + 4 * slot_value(core, i));
        if (!spawn_actor(core, 26 + i, 1, kPlacement, slot_x(core, i), 0, slot_y(core, i), script)) return false;
        if (slot_value(core, i) == 0) set_actor_flags(core, 26 + i, 3, 1);
    }
    return true;
}

uint32_t distance_variable(MachineCore& core, uint32_t base, uint32_t a) {
    const int32_t d = int32_t(base - core.read32(a + actor::kY));
    // Shifting by 15 counts half pixels: with base 104.5 and the actor at 100.5 the result is 8.
    // At or past the base it is 0.
    return d > 0 ? uint32_t(d >> 15) : 0;
}

void reward_roll(MachineCore& core) {
    // From 50 on, halfword variable 11 halves the range, which favours prizes 1 to 3. The draw is
    // made even when the flag is off, where the result is always prize 0 with target 80.
    const uint32_t r = random_in_range(core, 0, hvar(core, 11) < 50 ? 1000 : 500);
    core.write32(kCatchCount, 0);
    uint32_t prize = 0, target = 80;
    if (read_flag(core, kSpecialLanes)) {
        // The bands end at 250, 400, 500, 700 and 900: a draw of 650 gives prize 4 and target 60.
        // The order of the tests carries the lower limits, so a new band must go in its place.
        // Only prizes 1 to 3 change halfword variable 6.
        if (r < 250) {
            prize = 1, target = 60;
            set_hvar(core, 6, 10);
        } else if (r < 400) {
            prize = 2, target = 40;
            set_hvar(core, 6, 20);
        } else if (r < 500) {
            prize = 3, target = 20;
            set_hvar(core, 6, 30);
        } else if (r < 700) {
            prize = 4, target = 60;
        } else if (r >= 900) {
            prize = 6, target = 20;
        } else {
            prize = 5, target = 40;
        }
    }
    core.write32(kCatchTarget, target);
    core.write8(kPrizeNumber, uint8_t(prize));
}

void record_time(MachineCore& core) {
    const uint32_t t = read_pointer_register(core, 0);
    // Best times are stored as halfwords, so a longer time is not recorded at all, and variables 0
    // to 3 keep their old values.
    if (t > 0xFFFF) return;
    uint32_t k = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        // The three best times run from shortest to longest, with 0 for an empty place. A tie goes
        // ahead of the older time.
        const uint32_t best = hvar(core, 63 + i);
        if (best == 0 || best >= t) {
            k = i + 1;
            break;
        }
    }
    set_var(core, 0, k);
    // Splits a count of 60 frames a second into minutes, seconds and hundredths: 5000 gives 1, 23
    // and 33. The factor 167/100 uses whole numbers, so 59 frames give 98.
    set_var(core, 1, t / 3600);
    set_var(core, 2, t % 3600 / 60);
    set_var(core, 3, t % 60 * 167 / 100);
    if (k == 0) return;
    // Moves the entries from the last place upward, so each is copied before it is overwritten.
    // For rank 1 the old first and second move down and the third is lost; for rank 3 nothing
    // moves.
    for (uint32_t j = 65; j >= 63 + k; --j) set_hvar(core, j, hvar(core, j - 1));
    set_hvar(core, 62 + k, t);
}

void clamp_actor13_y(MachineCore& core) {
    const uint32_t a = actor_address(core, 13);
    // Leaves 72 to 87 and 224 to 240 as they are and pulls other heights to an edge: 100 becomes
    // 88, 150 becomes 224. Only whole pixels are read, so the fraction is lost even when the
    // height stays.
    int32_t v = int16_t(core.read16(a + actor::kY + 2));
    if (v <= 71) v = 72;
    if (v >= 88 && v <= 127)
        v = 88;
    else if (v >= 128 && v <= 223)
        v = 224;
    else if (v > 240)
        v = 240;
    core.write32(a + actor::kY, whole_position(v));
}

}  // namespace

DispatchResult run_scene_8084_script_routine(MachineCore& core, uint32_t routine, uint32_t p, int32_t& argument_bytes) {
    argument_bytes = 0;
    switch (routine & ~1u) {
        case 0x808509C:
            if (hvar(core, 9) < hvar(core, 6)) set_hvar(core, 6, 0);
            break;
        case 0x8085414: place_hidden_values(core, true); break;
        case 0x8085460:
            // Fills the slot named by variable 96 before the draws, so none of the three values
            // can land in it.
            core.write8(kHidingSlots + var(core, 96), 7);
            place_hidden_values(core, false);
            break;
        case 0x80854B0: return finish(core, spawn_slot_actors(core));
        case 0x8085558: {
            const uint32_t s = var(core, 96);
            const bool coin = (random_in_range(core, 0, 0) & 0x8000) != 0;
            if (!spawn_actor(core, 26 + s, 1, kPlacement, slot_x(core, s), 0, slot_y(core, s),
                             coin ? 0x088EEE1A : 0x088EEE02))
                return kFailed;
            set_actor_flags(core, 26 + s, 3, 1);
            break;
        }
        // Accepted without effect, so these addresses are not passed on to the cue dispatcher.
        case 0x80855F4:
        case 0x80858EC:
        case 0x8086AB0: break;
        case 0x80858F0: {
            const uint32_t s = var(core, 96);
            const uint32_t script = core.read32(kSlotScriptsAlt + 4 * slot_value(core, s));
            return finish(core, spawn_actor(core, 19, 1, kPlacement, slot_x(core, s), 0, slot_y(core, s), script));
        }
        case 0x8085B80:
            for (uint32_t i : {uint32_t(player(core)), uint32_t(partner(core))}) {
                const uint32_t a = actor_address(core, i);
                // Moves both characters up by 144 pixels and so keeps the distance between them.
                core.write32(a + actor::kY, core.read32(a + actor::kY) - 0x900000);
            }
            break;
        case 0x808641C:
            set_hvar(core, 42, distance_variable(core, 0x688000, actor_address(core, player(core))));
            set_hvar(core, 43, distance_variable(core, 0x808000, actor_address(core, partner(core))));
            break;
        // The answer itself is the byte count: 1 at the end of the game makes the script pass one
        // more byte, 0 does not.
        case 0x8086974: argument_bytes = int32_t(check_lane_game_end(core)); break;
        case 0x8086BE0: reward_roll(core); break;
        case 0x8086CC4: core.write32(kCatchCount, 0); break;
        case 0x8086CD0: record_time(core); break;
        case 0x8087048: {
            argument_bytes = 4;
            // The four bytes are an actor index and signed whole-pixel steps for x, height and y;
            // 0xFE moves by -2.
            const uint32_t a = actor_address(core, core.read8(p));
            const uint32_t offsets[] = {actor::kX, actor::kHeight, actor::kY};
            for (uint32_t k = 0; k < 3; ++k) {
                const int32_t d = int8_t(core.read8(p + 1 + k));
                core.write32(a + offsets[k], core.read32(a + offsets[k]) + (uint32_t(d) << 16));
            }
            break;
        }
        case 0x8087B04: clamp_actor13_y(core); break;
        default: return run_cue_script_routine_8084(core, routine, p, argument_bytes);
    }
    return finish(core, true);
}

// Covers the script cases that read nothing through p, so the zero address is never used;
// 0x8087048 is left out because it does. The lane game's frame, scroll and spot steps are called
// from here directly.
DispatchResult run_scene_8084_text_routine(MachineCore& core, uint32_t routine) {
    switch (routine & ~1u) {
        case 0x808509C: case 0x8085414: case 0x8085460: case 0x80854B0: case 0x8085558: case 0x80855F4:
        case 0x80858EC: case 0x80858F0: case 0x8085B80: case 0x808641C: case 0x8086974: case 0x8086AB0:
        case 0x8086BE0: case 0x8086CC4: case 0x8086CD0: case 0x8087B04: {
            int32_t discarded = 0;
            return run_scene_8084_script_routine(core, routine, 0, discarded);
        }
        case kLaneGameFrame: return finish(core, run_lane_game_frame(core));
        case 0x8086550: set_bg1_scroll_from_actor10(core); return finish(core, true);
        case 0x8086584: return finish(core, step_spot_stage(core));
        default: return run_cue_routine_8084(core, routine);
    }
}

// --- the lane game

void set_bg1_scroll_from_actor10(MachineCore& core) {
    // Scrolls by the distance of actor 10 from y 240, held between 0 and 48 pixels: y 220 gives
    // 20, y 180 gives 48.
    int32_t v = s32(0xF00000 - actor_word(core, 10, actor::kY));
    if (v < 0) v = 0;
    if (v > 0x300000) v = 0x300000;
    core.write32(kBg1ScrollY, uint32_t(v));
}

// Lane 0 to 2 owns object actor 18 + lane and shot actor 21 + lane. One call either replaces a
// caught object or tests the falling one against its shot, never both.
bool step_lane(MachineCore& core, uint32_t lane) {
    const uint32_t o = 18 + lane, s = 21 + lane;
    const uint32_t oa = actor_address(core, o), sa = actor_address(core, s);
    const uint32_t state = lane_object_state(core, lane);
    // Waits until the caught object's script has ended and freed its actor before a new one takes
    // the same index.
    if (state == 1 && core.read8(oa + actor::kActive) == 0) {
        const int32_t x = int32_t(80 * lane + 64);
        const bool special = read_flag(core, kSpecialLanes);
        if (core.read32(kCatchCount) < core.read32(kCatchTarget)) {
            const uint32_t n = random_in_range(core, 1, 10);
            if (!spawn_actor(core, o, 1, kPlacement, x, 0, 64, special ? kObjectFallingSpecial : kObjectFalling))
                return false;
            // Later overrides win: a draw of 9 gives the third look even in lane 2, where the
            // second was just set. Both need the special flag.
            if (special && (lane == 2 || n == 7 || n == 8) && !override_actor_script(core, o, kObjectLookB))
                return false;
            if (special && n == 9 && !override_actor_script(core, o, kObjectLookC)) return false;
        } else if (!spawn_actor(core, o, 1, kPlacement, x, 0, 64, kObjectLookC)) {
            return false;
        }
        set_actor_flags(core, o, 3, 1);
        core.write8(kLaneObjectState + lane, 0);
    } else if (state == 0 && lane_shot_state(core, lane) == 1 &&
               s32(core.read32(sa + actor::kY) - core.read32(oa + actor::kY)) <= 0xBFFFF) {
        // A hit is a shot less than 12 pixels below the object or already past it; the signed
        // difference covers both, so a fast shot cannot slip through. Object and shot change state
        // together, so one shot counts one catch.
        if (!override_actor_script(core, o, kObjectCaught)) return false;
        stop_actor_motion(core, oa);
        core.write8(kLaneObjectState + lane, 1);
        if (!override_actor_script(core, s, kShotSpent)) return false;
        core.write8(kLaneShotState + lane, 2);
        core.write32(kCatchCount, core.read32(kCatchCount) + 1);
    }
    return !core.bad_access;
}

// Walks both characters to a spot, lets them work there and lowers that spot's count.
// run_lane_game_frame calls it only while the stage is not 0.
bool step_spot_stage(MachineCore& core) {
    const uint32_t s = core.read8(kSpotStage);
    if (s <= 4) {
        for (uint32_t record : {kWalkPlayer, kWalkPartner}) {
            int32_t bytes = 0;
            if (dispatch_script_routine(core, kWalkTo, record, bytes) != kDone) return false;
        }
        // The walk is asked for again on every call until both variables read 2; only then does
        // the work begin, and stage 2, for example, becomes 6.
        if (var(core, 2) != 2 || var(core, 0) != 2) return !core.bad_access;
        core.write8(kSpotStage, uint8_t(s + 4));
        const uint32_t pl = player(core), pa = partner(core);
        if (!override_actor_script(core, pl, kPlayerWork)) return false;
        // The tool takes the index right after its owner and is given the owner's index; the
        // partner's tool below follows the same pattern.
        if (!spawn_actor(core, pl + 1, 1, kPlacement, 0, 0, 0, kPlayerTool) ||
            !set_actor_mode(core, pl + 1, 2, 3, uint8_t(pl)))
            return false;
        if (!override_actor_script(core, pa, kPartnerWork)) return false;
        if (!spawn_actor(core, pa + 1, 1, kPlacement, 0, 0, 0, kPartnerTool) ||
            !set_actor_mode(core, pa + 1, 2, 3, uint8_t(pa)))
            return false;
        const uint32_t count = core.read8(kSpotCounts + s);
        // Two script addresses per spot, the first for a count of 2 and the second for a count of
        // 1; other counts start no script.
        if (count == 2) return start_background_script(core, 4, 1, core.read32(0x02001854 + 8 * s));
        if (count == 1) return start_background_script(core, 4, 1, core.read32(0x02001858 + 8 * s));
        return !core.bad_access;
    }
    if (s <= 8) {
        // The work lasts as long as actor 13 runs the partner's work script, so the partner has to
        // be actor 13 here.
        if (actor_word(core, 13, actor::kScriptBase) == kPartnerWork) return !core.bad_access;
        const uint32_t count = core.read8(kSpotCounts + s - 4);
        if (count != 0) {
            core.write8(kSpotCounts + s - 4, uint8_t(count - 1));
            // Only the step from 1 to 0 places the cleared mark: stages 5 to 8 put it at x 32,
            // 104, 176 and 248.
            if (count == 1 && !spawn_actor(core, 15, 1, kPlacement, int32_t(72 * s) - 328, 0, 240, kSpotCleared))
                return false;
        }
        core.write8(kSpotStage, 0);
    }
    return !core.bad_access;
}

// Returns 1 when the game is over and leaves 1 for a loss or 2 for a win in the result byte.
// Losses are tested first, so an object that gets through beats a last spot cleared in the same
// frame.
uint32_t check_lane_game_end(MachineCore& core) {
    core.write8(kLaneGameResult, 0);
    for (uint32_t lane = 0; lane < 3; ++lane) {
        if (lane_object_state(core, lane) != 0) continue;
        // A falling object is through once its y passes 156 pixels. Caught objects were skipped
        // above, whatever their position.
        if (s32(actor_word(core, 18 + lane, actor::kY)) <= 0x9C0000) continue;
        raise_field_event(core);
        if (read_flag(core, kEndAnswersMenu)) preselect_choice(core, 3);
        core.write8(kLaneGameResult, 1);
        return 1;
    }
    for (uint32_t spot = 1; spot <= 4; ++spot)
        if (core.read8(kSpotCounts + spot) != 0) return 0;
    for (uint32_t lane = 0; lane < 3; ++lane) {
        // State 2 matches neither branch of step_lane, so no new objects appear after the win.
        core.write8(kLaneObjectState + lane, 2);
        if (!override_actor_script(core, 18 + lane, kObjectCaught)) return 0;
        stop_actor_motion(core, actor_address(core, 18 + lane));
        if (core.bad_access) return 0;
    }
    raise_field_event(core);
    if (read_flag(core, kEndAnswersMenu)) preselect_choice(core, 2);
    core.write8(kLaneGameResult, 2);
    return 1;
}

// One frame of the game. Each lane handles its object before its shot, and the shot state is read
// again afterwards, so a hit in step_lane is seen by the switch in the same frame.
bool run_lane_game_frame(MachineCore& core) {
    set_bg1_scroll_from_actor10(core);
    if (core.read8(kSpotStage) != 0 && !step_spot_stage(core)) return false;
    for (uint32_t lane = 0; lane < 3; ++lane) {
        if (!step_lane(core, lane)) return false;
        const uint32_t s = 21 + lane;
        const uint32_t sa = actor_address(core, s);
        switch (lane_shot_state(core, lane)) {
            case 1:
                // A shot that gets above y 48 without a hit is spent.
                if (s32(core.read32(sa + actor::kY)) <= 0x2FFFFF) {
                    if (!override_actor_script(core, s, kShotSpent)) return false;
                    core.write8(kLaneShotState + lane, 2);
                }
                break;
            case 2:
                // The new shot appears only when the spent one's actor is free, at the x of its
                // lane's object.
                if (core.read8(sa + actor::kActive) == 0) {
                    if (!spawn_actor(core, s, 1, kPlacement, int32_t(80 * lane + 64), 0, 176, kShotWaiting)) return false;
                    core.write8(kLaneShotState + lane, 3);
                }
                break;
            case 3:
                // Whatever gives the shot another script ends its waiting; this step only notices
                // the change.
                if (core.read32(sa + actor::kScriptBase) != kShotWaiting) core.write8(kLaneShotState + lane, 0);
                break;
            default: break;
        }
        if (core.bad_access) return false;
    }
    if (check_lane_game_end(core) == 1) {
        // Stops objects, shots and both characters in x and y; their height speed is left alone.
        const uint32_t stopped[] = {18, 19, 20, 21, 22, 23, player(core), partner(core)};
        for (uint32_t i : stopped) {
            set_actor_word(core, i, actor::kVelocityX, 0);
            set_actor_word(core, i, actor::kVelocityY, 0);
        }
    }
    const uint32_t t = read_pointer_register(core, 0);
    // Frames are counted in pointer register 0, which record_time reads later. The count stops at
    // the cap and does not wrap, and the closing frame is counted too.
    if (t < kLaneTimerCap) write_pointer_register(core, 0, t + 1);
    return !core.bad_access;
}

}  // namespace pn
