/*
 * Carries out one scene's routines, each chosen by its guest address: text rows laid into a
 * scrolling background, effect actors spawned around a caller or at set points, and bookkeeping on
 * the scroll value. The dispatchers at the end clear the low address bit and hand over to one
 * helper per routine. Script variables and guest memory hold the state between calls, with the
 * scroll value driving text and map columns and the stage choosing positions, scripts and
 * velocities. Countdown spawning takes two routines: a start call fills a slot's countdown bytes,
 * and repeated spawn calls then wear them down.
 */
#include "scenes/scene_80cb.h"

#include "engine/actors.h"
#include "engine/routine_support.h"
#include "services/display_shadows.h"
#include "services/dma_queue.h"
#include "services/message_windows.h"
#include "services/random.h"

namespace pn {

namespace {

using namespace routine;

constexpr uint32_t kScrollVariable = 35;
// Runs 0, 1, 2 and back to 0, choosing which of three window words and tile areas the next text
// row takes over.
constexpr uint32_t kRowCycle = 96;
constexpr uint32_t kNextText = 97;
constexpr uint32_t kThresholdCount = 98;
constexpr uint32_t kStage = 105;

// Both kinds use the same five-byte spacing; the four-byte kind leaves the fifth byte as it was.
constexpr uint32_t kCountdowns = 0x030037D0;      // 5 bytes per slot
constexpr uint32_t kToggles = 0x03003DD0;         // 0 or 12 per slot
// Byte 0 names the actor used for single spawns and bytes 1 to 5 the actors used by the
// countdowns.
constexpr uint32_t kSlotRecords = 0x086E9696;     // 6 bytes per slot
constexpr uint32_t kCountdownStartA = 0x086E96B4; // 5 bytes
constexpr uint32_t kCountdownStartB = 0x086E96B9; // 4 bytes
// Kind 0 would span 0x086E96B8 to 0x086E96BF and so overlap both countdown start tables; kind 1
// begins clear of them at 0x086E96C0.
constexpr uint32_t kVelocityPairs = 0x086E96B8;   // 8 bytes per kind
constexpr uint32_t kSingleActive = 0x086E9700;    // by stage
constexpr uint32_t kTextRecords = 0x086E94CC;     // 8 bytes each
constexpr uint32_t kStageX = 0x086E9714;          // u16 by stage
constexpr uint32_t kThresholds = 0x086E966C;      // 19 ascending u16
constexpr uint32_t kThresholdTotal = 19;
constexpr uint32_t kSlotScripts = 0x02002A40;
constexpr uint32_t kCountdownScripts = 0x02002A54;
constexpr uint32_t kRightScripts = 0x02002A68;    // 8 bytes per step
constexpr uint32_t kLeftScripts = 0x02002A8C;
constexpr uint32_t kStageScripts = 0x02002AA0;
// Front and back buffers are 128 bytes apart, room for 32 columns by two rows of halfword entries,
// the widest strip built here.
constexpr uint32_t kStripFront = 0x02013F20;
constexpr uint32_t kStripBack = 0x02013FA0;
constexpr uint32_t kColumnEntries = 0x02014020;
constexpr uint32_t kRowWindows = 0x03003E40;
constexpr uint32_t kRowTiles = 0x06000040;
constexpr uint32_t kRowWindowMap = 0x02010720;
constexpr uint32_t kStripMap = 0x0600C040;
constexpr uint32_t kStripMapOther = 0x0600C840;
constexpr uint32_t kRecordedCount = 0x03003580;
constexpr uint32_t kRecordedScrolls = 0x03003E50;
// Past 40 entries the list would run into the catch game's work area.
constexpr uint32_t kRecordedLimit = 40;
constexpr uint32_t kSpawnToggle = 0x03003CC8;
constexpr uint32_t kBg0BaseX = 0x03002CCA;
constexpr uint32_t kScriptKindA = 0x088FC348;
constexpr uint8_t kSceneMode = 114;

// A free affine slot marked in use for actor i; without one the actor keeps
// drawing unscaled.
void give_affine_slot(MachineCore& core, uint32_t i) {
    const uint32_t slot = find_free_affine_slot(core);
    if (slot >= kAffineSlots) return;
    set_actor_byte(core, i, actor::kAffineSlot, slot);
    // Marking the slot at once matters in launch_setup, where two actors ask for a slot one after
    // the other.
    core.write8(kAffineSlotUse + slot, 1);
}

DispatchResult start_countdowns(MachineCore& core, uint32_t arguments, bool kind_a) {
    const uint32_t d = arg8(core, arguments, 0);
    const uint32_t n = kind_a ? 5 : 4;
    const uint32_t start = kind_a ? kCountdownStartA : kCountdownStartB;
    for (uint32_t i = 0; i < n; ++i) core.write8(kCountdowns + 5 * d + i, core.read8(start + i));
    if (kind_a)
        for (uint32_t i = 0; i < 5; ++i) core.write8(kToggles + d + i, 0);
    return finish(core, true);
}

// Each countdown byte k lets k calls pass and spawns on the next one. Reloading with 32 or 18
// therefore gives a spawn every 33 or 19 calls for that entry. The start bytes differ from the
// reload value's role: they set only the first wait. Here caller is the guest address of an actor
// record, not an actor number.
DispatchResult countdown_spawns(MachineCore& core, uint32_t caller, uint32_t arguments, bool kind_a) {
    const uint32_t d = arg8(core, arguments, 0);
    const uint32_t n = kind_a ? 5 : 4;
    for (uint32_t i = 0; i < n && !core.bad_access; ++i) {
        const uint32_t countdown = kCountdowns + 5 * d + i;
        const uint8_t k = core.read8(countdown);
        if (k != 0) {
            core.write8(countdown, uint8_t(k - 1));
            continue;
        }
        core.write8(countdown, kind_a ? 32 : 18);
        const uint32_t actor_n = core.read8(kSlotRecords + 1 + 6 * d + i);
        int32_t x = int16_t(core.read16(caller + actor::kX + 2));
        int32_t height = int16_t(core.read16(caller + actor::kHeight + 2)) + 1;
        uint32_t script = kScriptKindA;
        if (kind_a) {
            // Both numbers are drawn for every direction, even where one goes unused, so the
            // random sequence advances by the same amount whichever case follows.
            const int32_t r1 = int32_t(random_in_range(core, 0, 3));
            const int32_t r2 = int32_t(random_in_range(core, 0, 3));
            const int32_t t = core.read8(kToggles + d);
            // The caller's active byte selects where along an edge or diagonal the effect appears.
            // With r1 = 2 and t = 12, case 2 adds 20 to both x and height, while case 4 adds 20 to
            // x and 20 - 12 - 8 = 0 to height, which gives the opposite diagonal.
            switch (core.read8(caller + actor::kActive)) {
                case 1: x += 4 * r1 + t; height += 24; break;
                case 5: x += 4 * r1 + t; break;
                case 2: case 6: x += 4 * r1 + t; height += 4 * r1 + t; break;
                case 3: height += 4 * r2 + t; break;
                case 7: x += 24; height += 4 * r2 + t; break;
                case 4: case 8: x += 4 * r1 + t; height += 20 - t - 4 * r1; break;
                default: break;
            }
            x = int16_t(x);
            height = int16_t(height);
        } else {
            script = core.read32(kCountdownScripts + 4 * i);
        }
        if (!spawn_actor(core, actor_n, 1, kSceneMode, x, height, -1, script)) return kFailed;
        if (kind_a) {
            set_actor_flags(core, actor_n, 12, 12);
            // Flipping between 0 and 12 after each spawn moves the next one 12 pixels along, so
            // neighbours in the sequence don't bunch together. The toggle is shared by the slot's
            // five countdowns.
            core.write8(kToggles + d, core.read8(kToggles + d) ^ 12);
        }
    }
    return finish(core, true);
}

// Acts when the scroll value sits on an 8-pixel boundary at 256 or beyond, and puts entry 1 into
// both rows of a single column. Other scroll values succeed without touching the map.
DispatchResult map_column(MachineCore& core) {
    const uint32_t v = hvar(core, kScrollVariable);
    if (v < 256 || v % 8 != 0) return finish(core, true);
    core.write16(kColumnEntries, 1);
    core.write16(kColumnEntries + 2, 1);
    // The column goes into the map block opposite the one the scroll position is in. At v = 264
    // bit 8 is set, so column 1 of the first block is written; at v = 512 it is column 0 of the
    // second.
    const uint32_t block = (v & 0x100) ? 0 : 0x800;
    queue_map_rows(core, kColumnEntries, kStripMap + 2 * ((v & 0xFF) / 8) + block, 1, 2, false);
    return finish(core, true);
}

DispatchResult text_rows(MachineCore& core) {
    const uint32_t k = var(core, kNextText);
    const uint32_t v = hvar(core, kScrollVariable);
    const uint32_t record = kTextRecords + 8 * k;
    // At most one row is opened per call, even if several records are due. The variables advance
    // after the window succeeds, so a failure leaves the same record next in line.
    if (v >= core.read16(record + 4)) {
        const uint8_t b = var(core, kRowCycle);
        if (!show_row_text_window(core, record, b, v)) return kFailed;
        set_var(core, kRowCycle, b >= 2 ? 0 : b + 1);
        set_var(core, kNextText, k + 1);
    }
    // The background moves one pixel on each successful call, whether or not a new row was due.
    core.write16(kBg0BaseX, uint16_t(core.read16(kBg0BaseX) - 1));
    mark_backgrounds_dirty(core, 1);
    return finish(core, true);
}

// The first of the five slots whose single-spawn actor is not active, or 5.
uint32_t free_single_slot(MachineCore& core) {
    for (uint32_t i = 0; i < 5; ++i) {
        const uint32_t n = core.read8(kSlotRecords + 6 * i);
        if (actor_byte(core, n, actor::kActive) == 0) return i;
    }
    return 5;
}

// With all five slots busy this succeeds without spawning, and the spawn toggle stays as it was.
DispatchResult stage_spawn(MachineCore& core) {
    const uint32_t i = free_single_slot(core);
    if (i >= 5) return finish(core, true);
    const uint32_t n = core.read8(kSlotRecords + 6 * i);
    // One value serves twice, as the new actor's active byte and as the index of its velocity
    // pair. It must be nonzero, or free_single_slot would still see the slot as free.
    const uint32_t e = core.read8(kSingleActive + var(core, kStage));
    if (!spawn_actor(core, n, uint8_t(e), kSceneMode, 104, 73, -1, core.read32(kSlotScripts + 4 * i)))
        return kFailed;
    set_actor_velocity_raw(core, n, core.read32(kVelocityPairs + 8 * e), core.read32(kVelocityPairs + 4 + 8 * e), 0);
    set_actor_flags(core, n, 12, 12);
    core.write8(kSpawnToggle, core.read8(kSpawnToggle) ^ 1);
    return finish(core, true);
}

DispatchResult side_spawn(MachineCore& core, bool right) {
    const uint32_t i = free_single_slot(core);
    if (i >= 5) return finish(core, true);
    const uint32_t n = core.read8(kSlotRecords + 6 * i);
    const uint32_t stage = var(core, kStage);
    // Places the spawn relative to actor 19, nudged 4 pixels on odd stages. At stage 3 the right
    // side gets 4 - 16 + 36 = 24 and the left side 4 - 16 = -12.
    const int32_t x = whole(core, 19, actor::kX) + 4 * int32_t(stage & 1) - 16 + (right ? 36 : 0);
    const int32_t height = whole(core, 19, actor::kHeight) + 15;
    // The right table has a stride of 8 bytes, of which the first word is read; the left table has
    // a stride of 4.
    const uint32_t script = right ? core.read32(kRightScripts + 8 * (stage % 5)) : core.read32(kLeftScripts + 4 * (stage % 5));
    if (!spawn_actor(core, n, 1, kSceneMode, x, height, -1, script)) return kFailed;
    set_actor_velocity_raw(core, n, right ? 0xB000u : uint32_t(-0x14000), 0x20000, 0);
    return finish(core, true);
}

DispatchResult stage_actor(MachineCore& core) {
    const uint32_t stage = var(core, kStage);
    // Every stage has its own actor number while scripts repeat every five stages: stage 6 uses
    // actor 32 and script 1.
    const uint32_t n = 26 + stage;
    const int32_t x = core.read16(kStageX + 2 * stage);
    if (!spawn_actor(core, n, 1, kSceneMode, x, 128, 0, core.read32(kStageScripts + 4 * (stage % 5)))) return kFailed;
    set_actor_velocity_raw(core, n, 0, uint32_t(-0x8000), 0);
    return finish(core, true);
}

DispatchResult launch_setup(MachineCore& core) {
    set_actor_word(core, 25, actor::kAccelerationHeight, uint32_t(-1024));
    set_actor_velocity_raw(core, 25, 0, 0, 0);
    // The two actors leave in opposite x directions at the same rising speed. Their y velocity is
    // not written, unlike that of actor 25, which is fully stopped.
    const struct { uint32_t i; int32_t vx; } launched[] = {{10, -0x6000}, {13, 0x1800}};
    for (const auto& l : launched) {
        set_actor_word(core, l.i, actor::kVelocityHeight, 0xB000);
        set_actor_word(core, l.i, actor::kVelocityX, uint32_t(l.vx));
        core.write16(field_of(core, l.i, actor::kScaleStepX), 2);
        core.write16(field_of(core, l.i, actor::kScaleStepY), 2);
        give_affine_slot(core, l.i);
    }
    return finish(core, true);
}

DispatchResult record_scroll(MachineCore& core) {
    const uint8_t c = core.read8(kRecordedCount);
    // A full list drops further values but still reports success, so the count rests at 40.
    if (c < kRecordedLimit) {
        core.write16(kRecordedScrolls + 2 * c, hvar(core, kScrollVariable));
        core.write8(kRecordedCount, uint8_t(c + 1));
    }
    return finish(core, true);
}

// Counts the thresholds already reached, with an equal value counting as reached. Stopping at the
// first larger one is valid because the table ascends.
DispatchResult count_thresholds(MachineCore& core) {
    const uint32_t v = hvar(core, kScrollVariable);
    uint32_t n = 0;
    while (n < kThresholdTotal && v >= core.read16(kThresholds + 2 * n)) ++n;
    set_var(core, kThresholdCount, n);
    return finish(core, true);
}

}  // namespace

// Values are stored unscaled; negative speeds arrive as their two's complement bit patterns.
void set_actor_velocity_raw(MachineCore& core, uint32_t i, uint32_t vx, uint32_t vheight, uint32_t vy) {
    const uint32_t a = actor_address(core, i);
    core.write32(a + actor::kVelocityX, vx);
    core.write32(a + actor::kVelocityHeight, vheight);
    core.write32(a + actor::kVelocityY, vy);
}

// Lays a 32-by-2 tile row into the map starting at the scroll column, then opens a text window
// that draws into those tiles. The row is split where it crosses from one 32-column block to the
// other. Both strips are queued before the window is created, so a false return can leave the map
// already changed.
bool show_row_text_window(MachineCore& core, uint32_t record, uint32_t slot, uint32_t scroll) {
    // For scroll 296, n is 37 & 31 = 5 and bit 8 is set: 27 columns go to the second block from
    // column 5, and the last 5 to the first block from column 0.
    const uint32_t n = (scroll >> 3) & 31;
    // Tile 2 matches the 0x40 byte offset of kRowTiles at 32 bytes per tile, and 64 tiles per slot
    // match its 0x800 step.
    const uint32_t t = 64 * slot + 2;
    for (uint32_t i = 0; i < 32 - n; ++i) {
        core.write16(kStripFront + 2 * i, uint16_t(t + i));
        core.write16(kStripFront + 2 * (32 - n + i), uint16_t(t + i + 32));
    }
    // Continues the numbering where the front strip stopped, since 34 - n equals 2 + (32 - n).
    const uint32_t u = 64 * slot + 34 - n;
    for (uint32_t i = 0; i < n; ++i) {
        core.write16(kStripBack + 2 * i, uint16_t(u + i));
        core.write16(kStripBack + 2 * (n + i), uint16_t(u + i + 32));
    }
    const bool high_block = (scroll & 0x100) != 0;
    queue_map_rows(core, kStripFront, kStripMap + 2 * ((high_block ? 1024 : 0) + n), uint8_t(32 - n), 2, false);
    if (n > 0) queue_map_rows(core, kStripBack, high_block ? kStripMap : kStripMapOther, uint8_t(n), 2, false);
    const uint32_t window = create_message_window(core);
    core.write32(kRowWindows + 4 * slot, window);
    if (window == 0) return false;
    if (!init_message_window(core, window, 32, 2, 0, 1, 2, 3, 0, kRowTiles + 0x800 * slot, kRowWindowMap)) return false;
    return start_window_text(core, window, core.read32(record)) && !core.bad_access;
}

DispatchResult run_scene_80cb_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor,
                                            uint32_t argument_address, int32_t& argument_bytes, uint32_t& yield) {
    // The routine has already run when this sets the outputs, so they are set on failure too; an
    // unmatched address leaves both untouched.
    auto done = [&](DispatchResult r) {
        argument_bytes = 1;
        yield = 0;
        return r;
    };
    switch (routine & ~1u) {
        case 0x080CBF1C: return done(start_countdowns(core, argument_address, true));
        case 0x080CC264: return done(start_countdowns(core, argument_address, false));
        case 0x080CBF64: return done(countdown_spawns(core, actor, argument_address, true));
        case 0x080CC29C: return done(countdown_spawns(core, actor, argument_address, false));
        default: return kNotMine;
    }
}

DispatchResult run_scene_80cb_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                             int32_t& argument_bytes) {
    const uint32_t x = routine & ~1u;
    if (x == 0x080CC39C) {
        argument_bytes = 5;
        const uint32_t i = arg8(core, argument_address, 0);
        set_actor_word(core, i, actor::kAccelerationHeight, arg32(core, argument_address, 1));
        return finish(core, true);
    }
    argument_bytes = 0;
    switch (x) {
        case 0x080CBD90: return map_column(core);
        case 0x080CBDF4: return text_rows(core);
        case 0x080CBE54: return stage_spawn(core);
        case 0x080CC0D0: return side_spawn(core, true);
        case 0x080CC198: return side_spawn(core, false);
        case 0x080CC328: return stage_actor(core);
        case 0x080CC3C8: return launch_setup(core);
        case 0x080CC484: return record_scroll(core);
        case 0x080CC4AC: return count_thresholds(core);
        default: return kNotMine;
    }
}

// Accepts just the routines that read no script arguments, which is why address 0 can stand in for
// the argument pointer. The acceleration routine, with its five argument bytes, is left out.
DispatchResult run_scene_80cb_text_routine(MachineCore& core, uint32_t routine) {
    switch (routine & ~1u) {
        case 0x080CBD90: case 0x080CBDF4: case 0x080CBE54: case 0x080CC0D0: case 0x080CC198:
        case 0x080CC328: case 0x080CC3C8: case 0x080CC484: case 0x080CC4AC: {
            int32_t bytes = 0;
            return run_scene_80cb_script_routine(core, routine, 0, bytes);
        }
        default: return kNotMine;
    }
}

}  // namespace pn
