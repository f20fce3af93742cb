/*
 * Draws a three-digit counter and plans and plays its count towards a new value.
 * start_counter_change shows the old value, works out step, delay and tick count, and then sets
 * the target. step_counter, called once a frame, uses up the ticks and draws the target minus
 * ticks times step, so the display ends exactly on the target.
 */
#include "screens/counter.h"

#include "engine/actors.h"
#include "engine/game_variables.h"
#include "machine/machine_core.h"
#include "services/dma_queue.h"
#include "services/sound_driver.h"

namespace pn {

namespace {

constexpr uint32_t kLastKind = 2;
constexpr uint32_t kFrameBytes = 32;
constexpr uint32_t kDigitTiles = kCounterFrame + 6;  // attribute 2 of sprites 0-2, 6 bytes apart
constexpr uint32_t kColourBytes = 6;
constexpr uint32_t kTicksPerChange = 32;
constexpr uint32_t kSoundTickUp = 332;
constexpr uint32_t kSoundTickDown = 333;
constexpr uint8_t kPriorityMask = 12;

uint32_t shown_variable(uint32_t kind) {
    return kind == 0 ? kMoneyVariable : kind == 1 ? kPendingUsedVariable : kCounterExtraVariable;
}

// Digits 0-4 use tiles 10-14 and digits 5-9 tiles 42-46, so the second half lies 32 tiles after
// the first.
uint16_t digit_tile(uint32_t d) { return uint16_t(d < 5 ? d + 10 : d + 37); }

uint32_t colours(uint32_t kind) { return kCounterColours + kColourBytes * kind; }

// The kind's frame template with the value's three digits, colours queued.
bool build_frame(MachineCore& core, uint32_t value, uint32_t kind) {
    if (!core.copy_guest_bytes(kCounterFrame, core.read32(kCounterFrameTemplates + 4 * kind), kFrameBytes))
        return false;
    // Valid below 1000 only, since value / 100 is drawn as a single digit.
    const uint32_t digits[3] = {value / 100, value % 100 / 10, value % 10};
    for (uint32_t i = 0; i < 3; ++i) core.write16(kDigitTiles + 6 * i, digit_tile(digits[i]));
    queue_dma(core, colours(kind), kCounterPalette, kColourBytes);
    return !core.bad_access;
}

}  // namespace

bool show_counter(MachineCore& core, uint32_t value, uint32_t kind) {
    if (kind > kLastKind) return false;
    core.write32(kCounterKind, kind);
    write_halfword_variable(core, kCounterTargetVariable, read_halfword_variable(core, shown_variable(kind)));
    for (uint32_t i = 0; i < 3; ++i) core.write16(kCounterPalette + 2 * i, core.read16(colours(kind) + 2 * i));
    return build_frame(core, value, kind);
}

bool start_counter_change(MachineCore& core, uint32_t kind, bool remove) {
    if (kind != 0 && kind != 2) return false;
    const uint32_t variable = shown_variable(kind);
    const uint16_t amount = read_halfword_variable(core, kCounterAmountVariable);
    const uint16_t value = read_halfword_variable(core, variable);
    if (!show_counter(core, value, kind)) return false;

    uint16_t moved = 0;
    if (!remove) {
        // A value already past the maximum comes back to it.
        const int32_t room = (kind == 0 ? 999 : 50) - int32_t(value);
        moved = uint16_t(int32_t(amount) < room ? int32_t(amount) : room);
    } else if (amount <= value) {
        // Removal is all or nothing: asking for 30 out of 20 leaves moved at 0.
        moved = amount;
    }

    // Changes of 1-31 tick once per unit, spread out by the delay: 5 gives 5 ticks and delay 6.
    // Larger ones use 32 ticks: 100 gives step 3, and the 4 left over fall into the first tick,
    // which jumps by 7. A move of 0 keeps step 0 and plays no sound.
    int32_t step = 0;
    uint32_t delay = 1, ticks = kTicksPerChange;
    if (moved >= 1 && moved < kTicksPerChange) {
        delay = kTicksPerChange / moved;
        step = 1;
        ticks = moved;
    } else {
        step = int32_t(moved / kTicksPerChange);
    }
    if (remove) step = -step;
    if (!remove && kind == 2) delay -= 1;
    core.write32(kCounterCountdown, 0);
    core.write32(kCounterDelay, delay);
    core.write32(kCounterStep, uint32_t(step));
    core.write32(kCounterTicks, ticks);

    const uint16_t result = uint16_t(remove ? value - moved : value + moved);
    write_halfword_variable(core, variable, result);
    // Replaces the old value that show_counter stored as the target.
    write_halfword_variable(core, kCounterTargetVariable, result);
    write_halfword_variable(core, kCounterAmountVariable, moved);
    if (!spawn_actor_checked(core, kCounterActor, 1, 0, 176, -16, 0, kCounterScript)) return false;
    set_actor_flags(core, kCounterActor, kPriorityMask, 0);
    return !core.bad_access;
}

bool redraw_counter_digits(MachineCore& core, uint32_t value) {
    const uint32_t kind = core.read32(kCounterKind);
    if (kind > kLastKind) return false;
    return build_frame(core, value, kind);
}

bool step_counter(MachineCore& core, uint32_t& yield) {
    const uint32_t countdown = core.read32(kCounterCountdown);
    // A countdown of 0 wraps here, but both branches below overwrite it.
    core.write32(kCounterCountdown, countdown - 1);
    const int32_t step = int32_t(core.read32(kCounterStep));
    uint32_t ticks = core.read32(kCounterTicks);
    if (countdown == 0) {
        if (ticks != 0) {
            --ticks;
            core.write32(kCounterTicks, ticks);
            // The next tick comes delay + 1 frames later, as the countdown must first be read as
            // 0; delay 0 ticks on each frame.
            core.write32(kCounterCountdown, core.read32(kCounterDelay));
            if (step != 0 && !play_song(core, step < 0 ? kSoundTickDown : kSoundTickUp, 0)) return false;
        } else {
            core.write32(kCounterCountdown, 0);
        }
    }
    const uint32_t target = read_halfword_variable(core, kCounterTargetVariable);
    // A negative step turns this into an addition: taking 5 from 20 has target 15, and the first
    // call, with 4 ticks left, shows 19.
    const uint16_t shown = uint16_t(target - ticks * uint32_t(step));
    if (!redraw_counter_digits(core, shown)) return false;
    yield = 1;
    return !core.bad_access;
}

}  // namespace pn
