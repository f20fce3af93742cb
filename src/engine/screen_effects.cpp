/*
 * Runs the byte-code scripts of the screen-effect channels, meant to be driven once per frame
 * through run_screen_effects. For each running channel the runner counts down the wait, then
 * either reads the next script byte or, while the state names a repeating command, runs that
 * command again with the script address left alone. A command reports through go_on whether the
 * channel may carry on within the same call. Progress between calls lives in guest memory, in the
 * channel records, the fade tables and the last palette count, so a channel must be started before
 * the runner will touch it. Errors go to the ServiceRunner, and once one is set nothing more runs.
 */
#include "engine/screen_effects.h"

#include "engine/runners.h"
#include "engine/scene_loading.h"
#include "machine/bios.h"
#include "machine/machine_core.h"
#include "services/display_shadows.h"
#include "services/window_effects.h"

namespace pn {

namespace {

using E = ScreenEffectChannel;

// The window and blend registers here are written directly, unlike DISPCNT, background control and
// mosaic, which the commands change in shadow copies and then mark dirty or update.
constexpr uint32_t kRegWinH0 = 0x04000040;
constexpr uint32_t kRegWinV0 = 0x04000044;
constexpr uint32_t kRegWinIn = 0x04000048;
constexpr uint32_t kRegWinOut = 0x0400004A;
constexpr uint32_t kRegBldcnt = 0x04000050;
constexpr uint32_t kRegBldy = 0x04000054;
constexpr uint32_t kActorActive = 96;
constexpr uint32_t kActorFlags = 97;
constexpr uint8_t kActorMosaic = 0x10;

// States in which the runner repeats a command instead of reading the script. Any other state
// except 0 and 255 counts as reading, so a new command that animates over several frames must have
// its state listed here, or the next script byte would run in place of its steps.
bool repeats(uint8_t state) {
    return state == 0x84 || state == 0x91 || state == 0x97 || state == 0x9F || state == 0xA0 || state == 0xAE;
}

uint8_t fade_steps(MachineCore& core, uint32_t shift) { return core.read8(kFadeStepCounts + shift); }

// Sets the mosaic flag of actors first..last (clear when on is false); only
// active ones when active_only.
void mark_actor_mosaic(MachineCore& core, uint32_t first, uint32_t last, bool on, bool active_only) {
    const uint32_t table = core.read32(kActorTable);
    // The range includes last and is unsigned, so callers must filter out an actor count of 0
    // first: 0 - 1 would wrap to 0xFFFFFFFF. With first above last nothing is touched.
    for (uint32_t i = first; i <= last && !core.bad_access; ++i) {
        const uint32_t actor = table + kActorRecordSize * i;
        if (active_only && core.read8(actor + kActorActive) == 0) continue;
        const uint8_t flags = core.read8(actor + kActorFlags);
        core.write8(actor + kActorFlags, on ? uint8_t(flags | kActorMosaic) : uint8_t(flags & ~kActorMosaic));
    }
}

void all_actors_mosaic(MachineCore& core, bool on, bool active_only) {
    const uint32_t count = core.read8(kActorCount);
    if (count != 0) mark_actor_mosaic(core, 0, count - 1, on, active_only);
}

// Answers the change per step in 8.8 fixed point. From 16 down to 0 in 8 steps gives -4096 / 8 =
// -512, which is -2.0 a step. The division truncates toward zero, and 0 steps is treated as 1 to
// avoid dividing by zero.
int16_t ramp_step(int32_t start, int32_t end, uint32_t steps) {
    return int16_t(((end - start) * 256) / int32_t(steps ? steps : 1));
}

// Sets up both 8.8 ramp values and their steps.
void start_ramp(MachineCore& core, uint32_t ch, uint8_t a0, uint8_t b0, uint8_t a1, uint8_t b1, uint32_t steps) {
    core.write16(ch + E::kRampA, uint16_t(a0 << 8));
    core.write16(ch + E::kRampB, uint16_t(b0 << 8));
    core.write16(ch + E::kStepA, uint16_t(ramp_step(a0, a1, steps)));
    core.write16(ch + E::kStepB, uint16_t(ramp_step(b0, b1, steps)));
}

// One ramp step; answers the new high bytes.
void step_ramp(MachineCore& core, uint32_t ch, uint8_t& a, uint8_t& b) {
    // The step is added before the value is read, so the start value is not among the results.
    // Unsigned 16-bit addition also serves falling ramps: 0x1000 + 0xFE00 wraps to 0x0E00, taking
    // the high byte from 16 to 14.
    const uint16_t va = uint16_t(core.read16(ch + E::kRampA) + core.read16(ch + E::kStepA));
    const uint16_t vb = uint16_t(core.read16(ch + E::kRampB) + core.read16(ch + E::kStepB));
    core.write16(ch + E::kRampA, va);
    core.write16(ch + E::kRampB, vb);
    a = uint8_t(va >> 8);
    b = uint8_t(vb >> 8);
}

// An operand of 255 selects no layer at all; plain masking would turn it into 0x3F, which is all
// six.
uint8_t targets_or_none(uint8_t targets) { return targets == 255 ? 0 : targets & 0x3F; }

void set_script(MachineCore& core, uint32_t ch, uint32_t address) { core.write32(ch + E::kScript, address); }

}  // namespace

// Ends one step of a ramp or fade. While steps remain it loads the wait with the period; on the
// last one it returns the channel to reading, with no further wait. The decrement comes before the
// test, so a counter of 3 gives 3 steps, while 0 would wrap to 255. Commands that take a step
// count from the script therefore raise 0 to 1.
void count_effect_step(MachineCore& core, uint32_t ch) {
    const uint8_t counter = uint8_t(core.read8(ch + E::kCounter) - 1);
    core.write8(ch + E::kCounter, counter);
    if (counter != 0) {
        core.write16(ch + E::kWait, core.read8(ch + E::kPeriod));
    } else {
        core.write8(ch + E::kState, 1);
    }
}

void set_mosaic_nibbles(MachineCore& core, uint32_t part, uint8_t h, uint8_t v) {
    // The horizontal size takes the low nibble and the vertical one the high nibble, so h = 3 and
    // v = 5 give 0x53. The upper bits of both are dropped.
    const uint8_t value = uint8_t((h & 0xF) | v << 4);
    if (part == 0 || part == 2) core.write8(kShadowMosaic, value);
    if (part == 1 || part == 2) core.write8(kShadowMosaic + 1, value);
}

// Keeps whole bytes instead of nibbles, in the order background h, background v, sprite h, sprite
// v. A part above 2 writes nothing, as in set_mosaic_nibbles.
void set_mosaic_size_bytes(MachineCore& core, uint32_t part, uint8_t h, uint8_t v) {
    if (part == 0 || part == 2) {
        core.write8(kShadowMosaicSizes, h);
        core.write8(kShadowMosaicSizes + 1, v);
    }
    if (part == 1 || part == 2) {
        core.write8(kShadowMosaicSizes + 2, h);
        core.write8(kShadowMosaicSizes + 3, v);
    }
}

// Prepares a fade without changing a visible colour: it records the current value and the step of
// each channel, and step_palette_fade does the rest. The range must be non-empty and lie within
// the 512 palette entries.
bool start_palette_fade(MachineCore& core, uint32_t shift, uint32_t first, uint32_t count) {
    if (count == 0 || first >= 512 || first + count > 512) return false;
    const uint32_t palette = core.read32(kWorkingPalettePointer);
    const uint32_t s = shift < 15 ? shift : 15;
    for (uint32_t i = first; i < first + count && !core.bad_access; ++i) {
        // There are only 256 goals, so the masked index makes entries 256-511 share them with the
        // lower half: entry 300 fades toward goal 44.
        const uint16_t goal = core.read16(kFadeGoals + 2 * (i & 0xFF));
        const uint16_t now = core.read16(palette + 2 * i);
        const uint32_t step = kFadeSteps + 8 * i;
        if (goal == now) {
            // The first halfword of the 8-byte record says whether the entry is fading. It has to
            // be cleared here, since a 1 left by an earlier fade would make the stepper apply old
            // steps.
            core.write16(step, 0);
            continue;
        }
        core.write16(step, 1);
        for (uint32_t c = 0; c < 3; ++c) {
            const int32_t g = (goal >> (5 * c)) & 0x1F, n = (now >> (5 * c)) & 0x1F;
            core.write16(kFadeCurrent + 6 * i + 2 * c, uint16_t(n << 8));
            // The step is the 8.8 difference divided by 2^s. From 0 to 31 with s = 4 it is 7936 >>
            // 4 = 496, and 16 steps add up to 7936, exactly 31.0. Up to a shift of 8 no bits are
            // lost, because the difference is a multiple of 256.
            core.write16(step + 2 + 2 * c, uint16_t(int16_t(int16_t((g - n) * 256) >> s)));
        }
    }
    return !core.bad_access;
}

// Advances the entries by one step from the values start_palette_fade stored. It must be given the
// same range, since an entry outside the prepared one would use whatever its records last held.
bool step_palette_fade(MachineCore& core, uint32_t first, uint32_t count) {
    if (count == 0 || first >= 512 || first + count > 512) return false;
    const uint32_t palette = core.read32(kWorkingPalettePointer);
    for (uint32_t i = first; i < first + count && !core.bad_access; ++i) {
        const uint32_t step = kFadeSteps + 8 * i;
        if (core.read16(step) == 0) continue;
        uint16_t colour = 0;
        for (uint32_t c = 0; c < 3; ++c) {
            const uint32_t current = kFadeCurrent + 6 * i + 2 * c;
            const uint16_t v = uint16_t(core.read16(current) + core.read16(step + 2 + 2 * c));
            core.write16(current, v);
            // Only the integer part of the 8.8 value reaches the colour; the fraction stays in the
            // current-value table, so slow fades still build up between steps.
            colour = uint16_t(colour | ((v >> 8) & 0x1F) << (5 * c));
        }
        core.write16(palette + 2 * i, colour);
    }
    return !core.bad_access;
}

// Sets up a channel so that the runner starts it with no wait. The index is not checked here;
// start_screen_effect_checked is the variant that compares it with the channel count. The ramp
// fields keep their old contents, as the ramp commands fill them before use.
bool start_screen_effect_with_state(MachineCore& core, uint32_t index, uint8_t state, uint32_t script) {
    const uint32_t ch = core.read32(kEffectChannels) + E::kSize * index;
    core.write8(ch + E::kState, state);
    set_script(core, ch, script);
    core.write8(ch + E::kCounter, 0);
    core.write8(ch + E::kPeriod, 0);
    core.write16(ch + E::kWait, 0);
    core.write16(ch + E::kParam1, 0);
    core.write16(ch + E::kParam2, 0);
    // Loop and call levels must be emptied, because command 0x80 would otherwise jump to a
    // leftover address instead of ending the script.
    for (uint32_t level = 0; level < 4; ++level) {
        core.write8(ch + E::kLevelCount + level, 0);
        core.write32(ch + E::kLevelAddress + 4 * level, 0);
    }
    return !core.bad_access;
}

bool start_screen_effect(MachineCore& core, uint32_t index, uint32_t script) {
    return start_screen_effect_with_state(core, index, 1, script);
}

bool start_screen_effect_checked(MachineCore& core, uint32_t index, uint32_t script) {
    if (index >= core.read8(kEffectChannelCount)) return false;
    return start_screen_effect(core, index, script);
}

// Runs one command, with `a` pointing just past the opcode byte. A command read from the script
// has to move the script address past its own operands, or the runner would read it again; the
// repeating steps leave the address alone, as it already points at what follows. A bad access is
// not turned into an error here, but by run_screen_effects after its loops.
bool run_screen_effect_command(MachineCore& core, ServiceRunner& runner, uint32_t ch, uint8_t opcode,
                               uint32_t a, bool& go_on) {
    if (runner.error) return false;
    auto refuse = [&] { return fail_service_runner(runner, kEffectRefused, opcode, a); };
    auto level_count = [&](uint32_t level) { return ch + E::kLevelCount + level; };
    auto level_address = [&](uint32_t level) { return ch + E::kLevelAddress + 4 * level; };
    // A count of 0 marks a level as free. Levels are taken from the lowest free one and released
    // from the highest used one, so the four form a small stack shared by loops and calls.
    auto first_free_level = [&]() -> int {
        for (uint32_t level = 0; level < 4; ++level)
            if (core.read8(level_count(level)) == 0) return int(level);
        return -1;
    };
    auto highest_used_level = [&]() -> int {
        for (int level = 3; level >= 0; --level)
            if (core.read8(level_count(uint32_t(level))) != 0) return level;
        return -1;
    };
    go_on = true;

    switch (opcode) {
    // Serves as both return and end. If a level is in use, it is released and the script goes on
    // at its address, whether a call or a loop took it; with none in use the channel becomes free.
    case 0x80: {
        const int level = highest_used_level();
        if (level >= 0) {
            core.write8(level_count(uint32_t(level)), 0);
            set_script(core, ch, core.read32(level_address(uint32_t(level))));
        } else {
            core.write8(ch + E::kState, 0);
            go_on = false;
        }
        break;
    }
    case 0x81:
        core.write16(ch + E::kWait, core.read16(a));
        set_script(core, ch, a + 2);
        break;
    case 0x82: set_script(core, ch, core.read32(a)); break;
    // Operands are the wait, a byte count, a destination and then the data itself. 0x83 copies
    // bytes and 0x8C copies halfwords, but both advance by the full byte count, so an odd last
    // byte is skipped by 0x8C rather than read as a command.
    case 0x83: case 0x8C: {
        core.write16(ch + E::kWait, core.read8(a));
        const uint32_t bytes = core.read8(a + 1), destination = core.read32(a + 2);
        if (opcode == 0x83) {
            for (uint32_t i = 0; i < bytes && !core.bad_access; ++i)
                core.write8(destination + i, core.read8(a + 6 + i));
        } else {
            for (uint32_t i = 0; i < bytes / 2 && !core.bad_access; ++i)
                core.write16(destination + 2 * i, core.read16(a + 6 + 2 * i));
        }
        set_script(core, ch, a + 6 + bytes);
        break;
    }
    // The three forms share the tail {shift, period, u16 first colour}. 0x86 puts a byte `d`
    // before it that shortens the fade by that many steps, and 0x89 puts a colour count before
    // that. 0x84 and 0x86 use the count left by the last 0x88. The first step comes in the next
    // call.
    case 0x84: case 0x86: case 0x89: {
        uint32_t p = a;
        uint32_t count = core.read16(kLastPaletteCount);
        uint8_t d = 0;
        if (opcode == 0x89) count = core.read8(p++);
        if (opcode != 0x84) d = core.read8(p++);
        const uint8_t shift = core.read8(p), period = core.read8(p + 1);
        const uint16_t first = core.read16(p + 2);
        core.write8(ch + E::kCounter, uint8_t(fade_steps(core, shift) - d));
        core.write8(ch + E::kPeriod, period);
        core.write16(ch + E::kParam1, first);
        core.write16(ch + E::kParam2, uint16_t(count));
        set_script(core, ch, p + 4);
        core.write8(ch + E::kState, 0x84);
        if (!start_palette_fade(core, shift, first, count)) return refuse();
        go_on = false;
        break;
    }
    // Reached through state 0x84, which the runner translates to this opcode. Param1 and Param2
    // hold the first colour and the count saved when the fade began.
    case 0x85:
        if (!step_palette_fade(core, core.read16(ch + E::kParam1), core.read16(ch + E::kParam2))) return refuse();
        count_effect_step(core, ch);
        go_on = false;
        break;
    case 0x87: {
        core.write16(ch + E::kWait, core.read8(a));
        const uint32_t count = core.read8(a + 1), destination = core.read32(a + 2), source = core.read32(a + 6);
        for (uint32_t i = 0; i < count && !core.bad_access; ++i)
            core.write16(destination + 2 * i, core.read16(source + 2 * i));
        set_script(core, ch, a + 10);
        break;
    }
    case 0x88: {
        core.write16(ch + E::kWait, core.read8(a));
        const uint32_t destination = core.read32(a + 1), source = core.read32(a + 5);
        // An LZ77 header holds the unpacked size in bytes in its upper 24 bits, so a shift by 9
        // gives the number of 16-bit colours: 0x00020010 means 512 bytes, hence 256 colours. Later
        // 0x84 and 0x86 fades rely on this count.
        core.write16(kLastPaletteCount, uint16_t(core.read32(source) >> 9));
        if (!decompress_lz77(core, source, destination, 0x40000)) return refuse();
        set_script(core, ch, a + 9);
        break;
    }
    case 0x8A: {
        const int level = first_free_level();
        if (level >= 0) {
            const uint8_t count = core.read8(a);
            // Loop start. A count of 0 is stored as 1, since 0 would mark the level as free. With
            // all four levels taken, nothing is stored and the script just goes on.
            core.write8(level_count(uint32_t(level)), count ? count : 1);
            core.write32(level_address(uint32_t(level)), a + 1);
        }
        set_script(core, ch, a + 1);
        break;
    }
    // Loop end. With a stored count of 3 the body runs three times: the count goes to 2 and 1 with
    // a jump back, then to 0, which releases the level and lets the script pass. With no level in
    // use the command does nothing.
    case 0x8B: {
        const int level = highest_used_level();
        uint32_t next = a;
        if (level >= 0) {
            const uint8_t count = uint8_t(core.read8(level_count(uint32_t(level))) - 1);
            core.write8(level_count(uint32_t(level)), count);
            if (count != 0) next = core.read32(level_address(uint32_t(level)));
        }
        set_script(core, ch, next);
        break;
    }
    // Call: saves the address after the 4-byte operand as the return point for 0x80. When no level
    // is free the call is skipped, not made without a way back.
    case 0xAF: {
        const int level = first_free_level();
        if (level >= 0) {
            core.write8(level_count(uint32_t(level)), 1);
            core.write32(level_address(uint32_t(level)), a + 4);
            set_script(core, ch, core.read32(a));
        } else {
            set_script(core, ch, a + 4);
        }
        break;
    }
    case 0x8D: {
        core.write16(ch + E::kWait, core.read8(a));
        const uint32_t count = core.read8(a + 1), blocks = core.read8(a + 2), destination = core.read32(a + 3);
        // Fills consecutive blocks with the same data, each written from its last byte down. With
        // count 4, the data bytes land at offsets 3, 2, 1, 0, then 7, 6, 5, 4, and so on. The data
        // is stored once, so the script advances by a single count.
        for (uint32_t k = 1; k <= blocks && !core.bad_access; ++k)
            for (uint32_t j = 0; j < count && !core.bad_access; ++j)
                core.write8(destination + count * k - 1 - j, core.read8(a + 7 + j));
        set_script(core, ch, a + 7 + count);
        break;
    }
    case 0x8E: {
        core.write16(ch + E::kWait, core.read8(a));
        const uint8_t mode = core.read8(a + 1);
        // A mode of 255 leaves the current blend mode as it is, while the targets and coefficients
        // are still set.
        if (mode != 255) set_blend_mode(core, mode & 3);
        set_blend_targets(core, targets_or_none(core.read8(a + 2)), targets_or_none(core.read8(a + 3)));
        set_blend_coefficients(core, int8_t(core.read8(a + 4)), int8_t(core.read8(a + 5)), int8_t(core.read8(a + 6)));
        set_script(core, ch, a + 7);
        break;
    }
    // Starts a brightness ramp: 0x8F selects brighten (0x80) and 0x90 darken (0xC0) in BLDCNT. As
    // go_on stays true and no wait is set, the first 0x91 step runs in the same call.
    case 0x8F: case 0x90: {
        const uint8_t period = core.read8(a), targets = core.read8(a + 1), shape = core.read8(a + 2);
        const uint8_t end = core.read8(a + 3), start_level = core.read8(a + 4);
        core.write8(ch + E::kState, 0x91);
        core.write8(ch + E::kPeriod, period);
        core.write16(kRegBldcnt, uint16_t(targets_or_none(targets) | (opcode == 0x8F ? 0x80 : 0xC0)));
        const uint32_t k = shape & 0xF;
        const uint32_t j = 16u >> k;
        // Packs a signed step into the high byte and the level into the low byte. For k = 2 the
        // step is 4: rising gives 0x0400, from 0 upward, and falling gives 16 - 1024 = 0xFC10,
        // which is -4 starting at 16. A nonzero start_level replaces only the level.
        uint16_t level = shape & 0x10 ? uint16_t(16 - (j << 8)) : uint16_t(j << 8);
        if (start_level != 0) level = uint16_t((level & 0xFF00) | start_level);
        core.write16(ch + E::kParam1, level);
        // The difference is taken as signed, so an `end` with more steps than `k` gives a counter
        // of 0 instead of a large unsigned one.
        const int8_t counter = int8_t(uint8_t(fade_steps(core, k) - fade_steps(core, end)));
        core.write8(ch + E::kCounter, counter < 0 ? 0 : uint8_t(counter));
        set_script(core, ch, a + 5);
        break;
    }
    case 0x91: {
        const uint16_t word = core.read16(ch + E::kParam1);
        uint8_t level = uint8_t((word & 0xFF) + int8_t(word >> 8));
        // The level is kept within 0-16, the range of the brightness coefficient. Bit 7 shows that
        // a falling ramp went below zero: 2 - 4 becomes 0xFE and is stored as 0.
        if (level & 0x80) {
            level = 0;
        } else if (level > 16) {
            level = 16;
        }
        core.write16(ch + E::kParam1, uint16_t((word & 0xFF00) | level));
        core.write16(kRegBldy, level);
        const uint8_t counter = core.read8(ch + E::kCounter);
        // Unlike count_effect_step, this tests the counter before lowering it, so a counter of 4
        // gives five steps.
        if (counter != 0) {
            core.write8(ch + E::kCounter, uint8_t(counter - 1));
            core.write16(ch + E::kWait, core.read8(ch + E::kPeriod));
        } else {
            core.write8(ch + E::kState, 1);
        }
        go_on = false;
        break;
    }
    case 0x92: case 0x93: case 0x94: {
        const uint8_t byte = core.read8(core.read32(a)), value = core.read8(a + 4);
        // Compares the byte at a guest address with a constant, for equal, above or below,
        // unsigned. The operands take 9 bytes: address, value and jump target; a failed test
        // continues right after them.
        const bool taken = opcode == 0x92 ? byte == value : opcode == 0x93 ? byte > value : byte < value;
        set_script(core, ch, taken ? core.read32(a + 5) : a + 9);
        break;
    }
    case 0x95:
        set_blend_mode(core, 0);
        set_blend_targets(core, 0, 0);
        set_blend_coefficients(core, 0, 0, 0);
        set_script(core, ch, a);
        break;
    case 0x96: {
        const uint8_t period = core.read8(a), steps = core.read8(a + 3);
        const uint8_t eva = core.read8(a + 4), evb = core.read8(a + 5);
        core.write8(ch + E::kState, 0x97);
        // The wait is set but go_on stays true, so the runner uses up the first unit in this same
        // call. A period of 3 puts the first ramp step three calls later, and a period of 0 runs
        // it at once.
        core.write16(ch + E::kWait, period);
        core.write8(ch + E::kPeriod, period);
        set_blend_mode(core, 1);
        set_blend_targets(core, core.read8(a + 1) & 0x3F, core.read8(a + 2) & 0x3F);
        core.write8(ch + E::kCounter, steps ? steps : 1);
        set_blend_coefficients(core, int8_t(eva), int8_t(evb), 0);
        start_ramp(core, ch, eva, evb, core.read8(a + 6), core.read8(a + 7), steps);
        set_script(core, ch, a + 8);
        break;
    }
    case 0x97: {
        uint8_t eva = 0, evb = 0;
        step_ramp(core, ch, eva, evb);
        set_blend_mode(core, 1);
        set_blend_coefficients(core, int8_t(eva), int8_t(evb), 0);
        count_effect_step(core, ch);
        go_on = false;
        break;
    }
    case 0x9E: {
        const uint8_t period = core.read8(a + 1), steps = core.read8(a + 2);
        // The state comes from the script, so one command starts either mosaic ramp, 0x9F with
        // nibbles or 0xA0 with whole bytes. Param1 keeps the part that those steps read back.
        core.write8(ch + E::kState, core.read8(a));
        core.write16(ch + E::kWait, period);
        core.write8(ch + E::kPeriod, period);
        core.write8(ch + E::kCounter, steps ? steps : 1);
        core.write16(ch + E::kParam1, core.read8(a + 3));
        start_ramp(core, ch, core.read8(a + 4), core.read8(a + 5), core.read8(a + 6), core.read8(a + 7), steps);
        set_script(core, ch, a + 8);
        go_on = false;
        break;
    }
    case 0x9F: case 0xA0: {
        uint8_t h = 0, v = 0;
        step_ramp(core, ch, h, v);
        const uint32_t part = core.read16(ch + E::kParam1);
        if (opcode == 0x9F) {
            set_mosaic_nibbles(core, part, h, v);
            core.write8(kShadowMosaicMode, uint8_t(core.read8(kShadowMosaicMode) | 1));
        } else {
            set_mosaic_size_bytes(core, part, h, v);
        }
        update_mosaic(core);
        mark_backgrounds_dirty(core, 0xF);
        count_effect_step(core, ch);
        go_on = false;
        break;
    }
    case 0x98:
        reset_mosaic(core);
        mark_backgrounds_dirty(core, 0xF);
        all_actors_mosaic(core, false, false);
        set_script(core, ch, a);
        break;
    case 0x99: case 0x9A: {
        const uint8_t part = core.read8(a), h = core.read8(a + 1), v = core.read8(a + 2);
        if (opcode == 0x99) {
            set_mosaic_nibbles(core, part, h, v);
            core.write8(kShadowMosaicMode, uint8_t(core.read8(kShadowMosaicMode) | 1));
        } else {
            set_mosaic_size_bytes(core, part, h, v);
        }
        mark_backgrounds_dirty(core, 0xF);
        update_mosaic(core);
        set_script(core, ch, a + 3);
        break;
    }
    case 0x9B: {
        const uint8_t mask = core.read8(a);
        for (uint32_t layer = 0; layer < 4; ++layer) {
            if (!(mask & (1u << layer))) continue;
            const uint32_t control = kShadowBackgrounds + 48 * layer;
            // Bit 6 of a background control word enables mosaic for that layer. Layers missing
            // from the mask keep their setting; 0x98 calls the mosaic reset.
            core.write16(control, uint16_t(core.read16(control) | 0x40));
        }
        mark_backgrounds_dirty(core, 0xF);
        // Bit 0x40 marks every actor and takes precedence over 0x20, which marks only the active
        // ones.
        if (mask & 0x40) {
            all_actors_mosaic(core, true, false);
        } else if (mask & 0x20) {
            all_actors_mosaic(core, true, true);
        }
        core.write8(kShadowMosaicLayers, mask);
        set_script(core, ch, a + 1);
        break;
    }
    case 0x9C:
        core.write8(kShadowMosaicMode, core.read8(a));
        update_mosaic(core);
        set_script(core, ch, a + 1);
        break;
    case 0x9D: {
        const uint32_t count = core.read8(kActorCount);
        const uint32_t first = core.read8(a);
        uint32_t last = core.read8(a + 1);
        // 255 stands for the last actor. An empty actor table then has nothing to mark and must be
        // caught before count - 1 wraps; any other index past the end is refused.
        if (last == 255) {
            if (count == 0) {
                set_script(core, ch, a + 2);
                break;
            }
            last = count - 1;
        } else if (last >= count) {
            return refuse();
        }
        mark_actor_mosaic(core, first, last, true, false);
        set_script(core, ch, a + 2);
        break;
    }
    case 0xAA: {
        const uint8_t on = core.read8(a) & 1, which = core.read8(a + 1);
        uint16_t dispcnt = core.read16(kShadowDispcnt);
        for (uint32_t bit = 0; bit < 3; ++bit) {
            if (!(which & (1u << bit))) continue;
            // DISPCNT bits 13, 14 and 15 switch window 0, window 1 and the sprite window. The low
            // three bits of `which` choose the ones to change, and the others keep their state.
            dispcnt = on ? uint16_t(dispcnt | 1u << (13 + bit)) : uint16_t(dispcnt & ~(1u << (13 + bit)));
        }
        core.write16(kShadowDispcnt, dispcnt);
        core.write32(kShadowDirty, core.read32(kShadowDirty) | 1);
        set_script(core, ch, a + 2);
        break;
    }
    case 0xAB:
        core.write16(kRegWinIn, core.read16(a));
        core.write16(kRegWinOut, core.read16(a + 2));
        set_script(core, ch, a + 4);
        break;
    case 0xAC: {
        // The registers of window 1 lie 2 bytes after those of window 0, both for the horizontal
        // and the vertical bounds.
        const uint32_t second = core.read8(a) == 0 ? 0 : 2;
        core.write16(kRegWinH0 + second, core.read16(a + 1));
        core.write16(kRegWinV0 + second, core.read16(a + 3));
        set_script(core, ch, a + 5);
        break;
    }
    case 0xA1: case 0xA2: case 0xA3: case 0xA4: case 0xA5: case 0xA6: case 0xA7: case 0xA8: case 0xA9:
    case 0xAD: case 0xAE:
        if (!run_window_effect_opcode(core, ch, opcode, a, go_on)) return refuse();
        break;
    default: return fail_service_runner(runner, kEffectUnknownCommand, opcode, a);
    }
    return true;
}

// Steps each running channel by one frame. `budget` limits the commands a channel may run in one
// call, which stops a script that loops without waiting. A budget of 0 fails as soon as a running
// channel is found, even one that is only waiting.
bool run_screen_effects(MachineCore& core, ServiceRunner& runner, uint32_t budget) {
    if (runner.error) return false;
    const uint32_t count = core.read8(kEffectChannelCount);
    const uint32_t area = core.read32(kEffectChannels);
    uint8_t opcode = 0;
    for (uint32_t i = 0; i < count && !core.bad_access; ++i) {
        const uint32_t ch = area + E::kSize * i;
        uint8_t state = core.read8(ch + E::kState);
        if (state == 0 || state == 255) continue;
        if (budget == 0) return fail_service_runner(runner, kEffectBudget, 0, core.read32(ch + E::kScript));
        for (uint32_t steps = 0; !core.bad_access; ++steps) {
            // The wait is looked at again after each command, so one that sets a wait of 1 and
            // keeps go_on ends the channel's turn here, and the next command runs in the following
            // call.
            const uint16_t wait = core.read16(ch + E::kWait);
            if (wait != 0) {
                core.write16(ch + E::kWait, uint16_t(wait - 1));
                break;
            }
            state = core.read8(ch + E::kState);
            const uint32_t sp = core.read32(ch + E::kScript);
            if (state == 0 || state == 255) break;
            // Checked after the wait and the stop states, so a channel that uses its whole budget
            // and then waits or ends does not fail.
            if (steps == budget) return fail_service_runner(runner, kEffectBudget, opcode, sp);
            if (repeats(state)) {
                opcode = state == 0x84 ? 0x85 : state;
            } else {
                opcode = core.read8(sp);
                // Bytes below 0x80 are not commands but the wait of a palette frame, which unpacks
                // straight into palette memory. The break skips the countdown for this call, so a
                // value of 2 delays the next read to the third call after this one.
                if (opcode < 0x80) {
                    // A palette frame: {wait, u16 first colour, u32 LZ77 source}.
                    core.write16(ch + E::kWait, opcode);
                    const uint32_t first = core.read16(sp + 1);
                    if (!decompress_lz77(core, core.read32(sp + 3), 0x05000000u + 2 * first, 0x40000))
                        return fail_service_runner(runner, kEffectRefused, opcode, sp + 1);
                    set_script(core, ch, sp + 7);
                    break;
                }
            }
            bool go_on = true;
            if (!run_screen_effect_command(core, runner, ch, opcode, sp + 1, go_on)) return false;
            if (!go_on) break;
        }
    }
    // A bad access only ends the loops above; it becomes a runner error here, with the first bad
    // address as its detail.
    if (core.bad_access) return fail_service_runner(runner, kEffectBadAccess, opcode, core.first_bad_address);
    return true;
}

}  // namespace pn
