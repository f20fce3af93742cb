/*
 * Runs a scene's timed sequence of text windows and places its rows and grids of actors, with each
 * routine picked by guest address. A timeline compares the frame counter with its next entry and
 * sets the step, stage and countdown variables. The countdown routine then opens the window for
 * the current step and advances the step, and the closing routine destroys that window and rearms
 * the countdown. This order matters because the closing routine finds its window from the already
 * advanced step.
 */
#include "scenes/scene_80ce.h"

#include <initializer_list>

#include "engine/actors.h"
#include "engine/routine_support.h"
#include "services/message_windows.h"

namespace pn {

namespace {

using namespace routine;

constexpr uint32_t kRowOffset = 96;
constexpr uint32_t kStage = 103;
constexpr uint32_t kStep = 104;
constexpr uint32_t kCountdown = 105;
constexpr uint32_t kTimelineIndex = 255;
constexpr uint32_t kFrameCounter = 41;

constexpr uint32_t kTimeline = 0x086E987C;     // u16 frame, u16 code
constexpr uint32_t kStepRows = 0x086E9B23;     // 7 bytes per stage
constexpr uint32_t kStepTexts = 0x086E990C;    // 7 words per stage
constexpr uint32_t kGridScripts = 0x086E985C;  // 8 words
constexpr uint32_t kStepWindows = 0x03003D10;
constexpr uint32_t kWindowEffectPointer = 0x02000398;
constexpr uint32_t kWin0V = 0x04000044;
constexpr uint32_t kWinOut = 0x0400004A;
constexpr uint32_t kDispcnt = 0x04000000;
constexpr uint32_t kDispcntShadowHigh = 0x03002CC5;
constexpr uint32_t kShadowDirty = 0x03002C90;
constexpr uint8_t kSceneMode = 114;

struct Placed {
    uint32_t actor;
    int32_t x, y;
    uint32_t script;
};

DispatchResult rows(MachineCore& core) {
    const int32_t d = var(core, kRowOffset);
    core.write16(kWin0V, uint16_t(-(4096 * d) - 32630));
    const Placed first[] = {
        {16, 168, 118 - 16 * d, 0x088FCDAB}, {17, 208, 118 - 16 * d, 0x088FCE1B},
        {18, 184, 118 - 16 * d, 0x088FCCDE}, {19, 184, 120 - 16 * d, 0x088FCCD4},
        {20, 184, 128, 0x088FCCCA},
    };
    for (const auto& p : first)
        if (!spawn_actor(core, p.actor, 1, kSceneMode, p.x, 0, p.y, p.script)) return kFailed;
    const uint32_t scripts[] = {0x088FCCBB, 0x088FCCB6, 0x088FCCB1, 0x088FCCAC, 0x088FCCA7,
                                0x088FCC9D, 0x088FCC98, 0x088FCC93, 0x088FCC8E, 0x088FCC89};
    for (uint32_t i = 0; i < 10; ++i)
        if (!spawn_actor(core, 22 + i, 1, kSceneMode, 192, 0, 132, scripts[i])) return kFailed;
    for (uint32_t j = 22; j <= 31; ++j) set_actor_flags(core, j, 12, 0);
    return finish(core, true);
}

// Covers the screen with 8 columns by 5 rows of actors 32 pixels apart, starting 8 pixels left of
// the edge. Actor numbers run on from the first argument and wrap at 256.
DispatchResult grid(MachineCore& core, uint32_t arguments) {
    const uint8_t a = arg8(core, arguments, 0);
    const uint8_t k = arg8(core, arguments, 1);
    const uint8_t w = arg8(core, arguments, 2);
    // The script table has eight words, so a larger index is refused before display state changes.
    if (k > 7) return kFailed;
    // Bit 15 of DISPCNT turns on the object window. It is set in the shadow as well as the
    // register, so that a later copy from the shadow doesn't clear it.
    core.write8(kDispcntShadowHigh, core.read8(kDispcntShadowHigh) | 0x80);
    core.write32(kShadowDirty, core.read32(kShadowDirty) | 1);
    core.write16(kDispcnt, uint16_t(core.read16(kDispcnt) | 0x8000));
    // The argument becomes the layer mask inside the object window; the zero low byte hides all
    // layers outside the windows.
    core.write16(kWinOut, uint16_t(w << 8));
    const uint32_t script = core.read32(kGridScripts + 4 * k);
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = 0; j < 8; ++j) {
            const uint32_t n = (a + 8 * i + j) & 0xFF;
            if (!spawn_actor(core, n, 1, kSceneMode, 32 * j - 8, 32 * i, 0, script)) return kFailed;
            set_actor_flags(core, n, 32, 0);
        }
    return finish(core, true);
}

DispatchResult bottom_line(MachineCore& core) {
    const uint32_t scripts[] = {0x088FD138, 0x088FD367, 0x088FD375, 0x088FD383, 0x088FD391, 0x088FD39F, 0x088FD3AD};
    for (int32_t i = 0; i < 7; ++i)
        if (!spawn_actor(core, 17 + i, 1, kSceneMode, 32 * i + 16, 0, 208, scripts[i])) return kFailed;
    for (uint32_t j = 17; j <= 23; ++j) set_actor_flags(core, j, 32, 0);
    return finish(core, true);
}

DispatchResult radius_floor(MachineCore& core) {
    const uint32_t effect = core.read32(kWindowEffectPointer);
    // The halfword sits at an odd offset, so it is put together from two bytes, low byte first.
    const uint32_t radius = core.read8(effect + 5) | uint32_t(core.read8(effect + 6)) << 8;
    // A radius of exactly 40 also enters here, because the five other effect bytes must be cleared
    // even when the radius itself doesn't change.
    if (radius <= 40) {
        core.write8(effect + 5, 40);
        core.write8(effect + 6, 0);
        for (uint32_t offset : {9u, 10u, 11u, 13u, 14u}) core.write8(effect + offset, 0);
    }
    return finish(core, true);
}

// Handles at most one entry per call, so entries due together are spread over successive calls. A
// code without a case still uses up its entry.
DispatchResult timeline_step(MachineCore& core) {
    const uint8_t t = var(core, kTimelineIndex);
    const uint32_t entry = kTimeline + 4 * t;
    if (hvar(core, kFrameCounter) < core.read16(entry)) return finish(core, true);
    switch (core.read16(entry + 2)) {
        case 1: set_var(core, kStep, 1); set_var(core, kCountdown, 2); break;
        case 3: set_var(core, kStep, 11); set_var(core, kStage, var(core, kStage) + 1); break;
        case 6: set_var(core, kStep, 12); break;
        default: break;
    }
    set_var(core, kTimelineIndex, t + 1);
    return finish(core, true);
}

// Acts on the call that takes the countdown from 1 to 0. Armed with 2, the first call just
// decrements and the second opens the window; a countdown already at 0 opens nothing.
DispatchResult step_countdown(MachineCore& core) {
    const uint8_t c = var(core, kCountdown);
    set_var(core, kCountdown, c - 1);
    if (c != 1) return finish(core, true);
    const uint32_t s = var(core, kStep);
    const uint32_t g = var(core, kStage);
    // Steps count from 1, so stage 0 begins at entry 1 of both tables. A zero row ends the stage's
    // windows by jumping to step 7.
    const uint32_t row = core.read8(kStepRows + 7 * g + s);
    if (row == 0) {
        set_var(core, kStep, 7);
        return finish(core, true);
    }
    const uint32_t window = create_message_window(core);
    if (window == 0) return kFailed;
    core.write32(kStepWindows + 4 * (s - 1), window);
    const uint32_t text = core.read32(kStepTexts + 28 * g + 4 * s);
    // An empty text entry still gets a window, recorded but not initialised, and the step advances
    // as usual, so closing works the same way. Each window's tiles take 14 * 2 * 32 = 896 bytes.
    if (text != 0) {
        if (!init_message_window(core, window, 14, 2, 255, 1, 0, 3, 8, 0x06000040 + 896 * (s - 1), 0x02010740 + 64 * row))
            return kFailed;
        if (!start_window_text(core, window, text)) return kFailed;
    }
    set_var(core, kStep, s + 1);
    return finish(core, true);
}

DispatchResult close_step_window(MachineCore& core) {
    const uint8_t step = var(core, kStep);
    // Below step 2 the index would name a word past the step windows.
    if (step < 2) return kFailed;
    // A window opened at step s is stored at s - 1 and the step then becomes s + 1, hence the 2:
    // opened at step 1, it is found at step 2 in word 0.
    if (!destroy_message_window(core, core.read32(kStepWindows + 4 * uint32_t(step - 2)))) return kFailed;
    set_var(core, kCountdown, 2);
    return finish(core, true);
}

}  // namespace

DispatchResult run_scene_80ce_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                             int32_t& argument_bytes) {
    const uint32_t x = routine & ~1u;
    if (x == 0x080CEC74) {
        argument_bytes = 3;
        return grid(core, argument_address);
    }
    switch (x) {
        case 0x080CEAB0: argument_bytes = 0; return rows(core);
        // This address is recognised but has no effect beyond reporting completion.
        case 0x080CEC70: argument_bytes = 0; return finish(core, true);
        case 0x080CED40: argument_bytes = 0; return bottom_line(core);
        case 0x080CF044: argument_bytes = 0; return radius_floor(core);
        case 0x080CF078: argument_bytes = 0; return timeline_step(core);
        case 0x080CF0F4: argument_bytes = 0; return step_countdown(core);
        case 0x080CF1E8: argument_bytes = 0; return close_step_window(core);
        default: return kNotMine;
    }
}

// Leaves out the grid routine, which needs three argument bytes; the ones listed read none, so
// address 0 goes unused.
DispatchResult run_scene_80ce_text_routine(MachineCore& core, uint32_t routine) {
    switch (routine & ~1u) {
        case 0x080CEAB0: case 0x080CEC70: case 0x080CF044: case 0x080CED40:
        case 0x080CF078: case 0x080CF0F4: case 0x080CF1E8: {
            int32_t bytes = 0;
            return run_scene_80ce_script_routine(core, routine, 0, bytes);
        }
        default: return kNotMine;
    }
}

}  // namespace pn
