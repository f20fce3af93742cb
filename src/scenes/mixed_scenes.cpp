/*
 * Runs scene routines that are called by guest address, in a script, an actor and a text form.
 * Each form tries the routines handled here first and passes other addresses on: all three to the
 * 80cb dispatcher, script and text then to 80ce, with kNotMine as the sign to go on. The routines
 * keep their state in guest memory: they move actors by 16.16 positions, swap their scripts, and
 * fill display shadows that are marked dirty for a later commit. The actor form does one frame of
 * work per call and asks for a yield, so motion builds up over repeated calls.
 */
#include "scenes/mixed_scenes.h"

#include <cstdlib>

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/routine_support.h"
#include "engine/scene_loading.h"
#include "machine/bios.h"
#include "scenes/scene_80cb.h"
#include "scenes/scene_80ce.h"
#include "services/display_shadows.h"
#include "services/dma_queue.h"

namespace pn {

namespace {

using routine::finish;

constexpr uint32_t kPartnerJoinsFlag = 16;
constexpr uint32_t kShortFirstLegFlag = 126;
constexpr uint32_t kFloorZoneFlag = 429;
constexpr uint32_t kDistanceResult = 96;  // byte variable

constexpr uint32_t kEffectClearWord = 0x3007C00;  // u16 source of the clearing copy
// The address holds a pointer to the channels, not the channels themselves; the same goes for
// kBackgroundChannels.
constexpr uint32_t kEffectChannels = 0x3003070;   // u32 -> 16 x 44 bytes
constexpr uint32_t kDma3Source = 0x40000D4;
constexpr uint32_t kDma3Destination = 0x40000D8;
constexpr uint32_t kDma3Count = 0x40000DC;
// The low half is a count of halfwords: 0x160 is 352, and 352 x 2 = 704 bytes, the 16 x 44 of the
// effect channels. A change to either size needs a new count.
constexpr uint32_t kEffectClearControl = 0x81000160;  // now, fixed source, 16-bit, 704 bytes
constexpr uint32_t kBackgroundChannels = 0x3002E08;   // u32 -> 80 bytes each
constexpr uint32_t kBackgroundChannelCount = 0x3002C80;
constexpr uint32_t kLayerTransformCount = 4;

// Each background has a 48-byte shadow record, so BG2 starts 96 bytes in.
constexpr uint32_t kBg2Shadow = kShadowBackgrounds + 2 * 48;
constexpr uint32_t kBg2BaseX = kBg2Shadow + 2;
constexpr uint32_t kBg2BaseY = kBg2Shadow + 4;
constexpr uint32_t kBg2Pa = kBg2Shadow + 6;
constexpr uint32_t kBg2Pb = kBg2Shadow + 8;
constexpr uint32_t kBg2Pc = kBg2Shadow + 10;
constexpr uint32_t kBg2Pd = kBg2Shadow + 12;
constexpr uint32_t kBg2ReferenceX = kBg2Shadow + 16;
constexpr uint32_t kBg2ReferenceY = kBg2Shadow + 20;
constexpr uint32_t kBg0BaseX = kShadowBackgrounds + 2;
constexpr uint32_t kBg0BaseY = kShadowBackgrounds + 4;
// 0x80 bytes are 64 halfword entries, a quarter of the 256-step turn, which turns sine into
// cosine.
constexpr uint32_t kCosineTable = kSineTable + 0x80;
constexpr uint8_t kCameraSceneActors = 47;
constexpr uint16_t kFewActorsWarning = 4;

constexpr uint32_t kFar = 0x280000;  // 40 px

constexpr int32_t kStep = 0x20000;          // 2 px per frame
constexpr int32_t kSunkHeight = -0xC8000;   // -12.5 px
constexpr int32_t kRestHeight = 0x8000;     // +0.5 px

// Borrows one guest halfword as the zero that DMA 3 copies over the whole block, then puts its old
// value back.
void zero_effect_channels(MachineCore& core) {
    uint16_t saved = core.read16(kEffectClearWord);
    core.write16(kEffectClearWord, 0);
    core.write32(kDma3Source, kEffectClearWord);
    core.write32(kDma3Destination, core.read32(kEffectChannels));
    // Must be the last of the three register writes: its enable bit starts the copy at once with
    // the source and destination already set. The borrowed halfword may be restored only after
    // that.
    core.write32(kDma3Count, kEffectClearControl);
    core.write16(kEffectClearWord, saved);
}

// Fill sizes are in 32-bit words: 20 words make the 80 bytes of a channel, and 4 x 44 / 4 = 44
// words cover the transforms. A failed fill returns false and leaves the steps after it undone.
bool zero_background_channels(MachineCore& core) {
    if (!dma_fill_now(core, core.read32(kBackgroundChannels), 0, 20u * core.read8(kBackgroundChannelCount))) return false;
    if (!dma_fill_now(core, kLayerTransforms, 0, kLayerTransformCount * layer_transform::kSize / 4)) return false;
    // All zeros would be no usable transform, so scale and the matrix diagonal, pa and pd, become
    // 256, which is 1.0. This is the unscaled, unturned state.
    for (uint32_t k = 0; k < kLayerTransformCount; ++k) {
        uint32_t t = kLayerTransforms + k * layer_transform::kSize;
        core.write16(t + layer_transform::kScaleX, 256);
        core.write16(t + layer_transform::kScaleY, 256);
        core.write16(t + layer_transform::kMatrix, 256);
        core.write16(t + layer_transform::kMatrix + 6, 256);
    }
    return true;
}


// Tells where actor 13 lies as seen from actor 10: 0 within 40 px on both axes, 1 left, 2 right, 3
// above, 4 below. When both axes are far the vertical one wins: 50 px right and 60 px down gives
// 4.
void test_distance(MachineCore& core) {
    routine::set_var(core, kDistanceResult, 0);
    int32_t x10 = int32_t(routine::actor_word(core, 10, actor::kX));
    int32_t y10 = int32_t(routine::actor_word(core, 10, actor::kY));
    int32_t x13 = int32_t(routine::actor_word(core, 13, actor::kX));
    int32_t y13 = int32_t(routine::actor_word(core, 13, actor::kY));
    // Widened to 64 bits because the difference of two 32-bit positions can overflow.
    int64_t dx = int64_t(x13) - x10;
    int64_t dy = int64_t(y13) - y10;
    int64_t far = kFar;
    if (std::llabs(dx) > far && std::llabs(dy) <= far) {
        routine::set_var(core, kDistanceResult, x10 < x13 ? 2 : 1);
    } else if (std::llabs(dy) > far) {
        routine::set_var(core, kDistanceResult, y10 < y13 ? 4 : 3);
    }
}

void set_up_camera_scene(MachineCore& core) {
    // In mode 1, BG2 is the background that can turn and scale, so its matrix needs a diagonal of
    // 1.0 to show unchanged.
    set_display_mode(core, 1);
    core.write16(kBg2Pa, 256);
    core.write16(kBg2Pd, 256);
    // One bit per background: 5 is BG0 and BG2.
    mark_backgrounds_dirty(core, 5);
    // The sort range 0-46 needs 47 actors. With fewer, a warning is logged and the old range
    // stays.
    if (core.read8(kActorCount) < kCameraSceneActors) {
        log_warning_code(core, kFewActorsWarning);
    } else {
        core.write8(kSortFirst, 0);
        core.write8(kSortLast, 46);
    }
}

// Mode 0 only: the BG mode reaches the register with the next commit another step marks.
void clear_display_mode(MachineCore& core) {
    // Drops bits 0-3 and keeps 4-7: 0x41 becomes 0x40.
    core.write8(kShadowDispcnt, core.read8(kShadowDispcnt) & 0xF0);
    mark_backgrounds_dirty(core, 1);
}

void place_bg0(MachineCore& core) {
    core.write16(kBg0BaseX, 240);
    core.write16(kBg0BaseY, 128);
    mark_backgrounds_dirty(core, 1);
}

// Holds the routines without arguments that the script and text dispatchers share. The key must
// already have gone through routine_key.
DispatchResult run_script_routine(MachineCore& core, uint32_t key) {
    switch (key) {
    case 0x801D3D0: reset_actors(core); return finish(core, true);
    case 0x801D3DC: zero_effect_channels(core); return finish(core, true);
    case 0x801D408: return finish(core, zero_background_channels(core));
    case 0x802204C: test_distance(core); return finish(core, true);
    case 0x80CBBD0: set_up_camera_scene(core); return finish(core, true);
    case 0x80CBC14: clear_display_mode(core); return finish(core, true);
    case 0x80CBC34: place_bg0(core); return finish(core, true);
    case 0x80CBC50: update_bg2_rotation(core); return finish(core, true);
    default: return kNotMine;
    }
}

// The partner moves only while its flag is set, and not at all if the player's step fails.
bool follow_floor_zone(MachineCore& core) {
    uint32_t player = actor_address(core, routine::player(core));
    if (!step_floor_zone_height(core, player, 0)) return false;
    if (read_flag(core, kPartnerJoinsFlag) &&
        !step_floor_zone_height(core, actor_address(core, routine::partner(core)), 0))
        return false;
    return true;
}

// One table row: hide actors pair and pair + 2, then start a script on the target if there is one.
struct SceneStep {
    uint32_t key;
    uint32_t pair;      // first actor of the hidden pair
    uint32_t target;    // kNoTarget, kThirdRole or an actor index
    uint32_t script;
};
// Both markers lie above 255, out of reach of a one-byte actor index. kThirdRole is looked up at
// the time of the call, as the role can pass to another actor.
constexpr uint32_t kNoTarget = 0xFFFF;
constexpr uint32_t kThirdRole = 0xFFFE;

constexpr SceneStep kSceneSteps[] = {
    {0x80B8F30, 9, kNoTarget, 0},
    {0x80B8F48, 12, kNoTarget, 0},
    {0x80B8F60, 15, kNoTarget, 0},
    {0x80B8F78, 18, kNoTarget, 0},
    {0x80B8F90, 28, kNoTarget, 0},
    {0x80B8FA8, 15, kThirdRole, 0x88CA4CC},
    {0x80B8FC4, 15, kThirdRole, 0x88CACEF},
    {0x80B8FE0, 15, kThirdRole, 0x88CB0AA},
    {0x80B8FFC, 15, kThirdRole, 0x88CDBC7},
    {0x80B9018, 15, kThirdRole, 0x88CBEEA},
    {0x80B9034, 15, kThirdRole, 0x88CCF49},
    {0x80B9050, 15, kThirdRole, 0x88CD4AC},
    {0x80B906C, 15, 13, 0x88B4FE1},
    {0x80B9084, 15, 13, 0x88B5325},
    {0x80B909C, 15, 13, 0x88B70A6},
    {0x80B90B4, 15, 13, 0x88B5D66},
};

}  // namespace

// Moves the height by at most one 2 px step per call, so it has to be called every frame. Modes
// above 2 are refused before anything is written.
bool step_floor_zone_height(MachineCore& core, uint32_t a, uint32_t mode) {
    if (mode > 2) return false;
    bool sink = mode == 1;
    if (mode == 0) {
        uint32_t x = core.read32(a + actor::kX);
        uint32_t y = core.read32(a + actor::kY);
        // The unsigned subtraction checks both ends at once, since a position below the start
        // wraps to a huge number. The zone runs from 80.5 to 208.5 px in x and from 30.5 to 128.5
        // px in y, ends included.
        sink = read_flag(core, kFloorZoneFlag) && x - 0x508000u <= 0x800000u && y - 0x1E8000u <= 0x620000u;
    }
    int32_t height = int32_t(core.read32(a + actor::kHeight));
    if (sink) {
        // The limit is tested before the step. From 0.5 px six calls reach -11.5, the seventh
        // gives -13.5, and the eighth sets -12.5, where the height stays. Rising mirrors this:
        // -0.5, 1.5, then 0.5.
        height = height < kSunkHeight + 1 ? kSunkHeight : int32_t(uint32_t(height) - uint32_t(kStep));
    } else {
        height = height > kRestHeight - 1 ? kRestHeight : height + kStep;
    }
    core.write32(a + actor::kHeight, uint32_t(height));
    return !core.bad_access;
}

// The position alone picks what happens: x past the start and below 114 px with y under 108 px
// walks down, x from 114 to below 177 px walks right at any y, and elsewhere the actor stands.
uint32_t walk_l_path_step(MachineCore& core, uint32_t a, uint32_t first_leg, uint32_t second_leg,
                          uint32_t first_stand, uint32_t second_stand) {
    uint32_t x = core.read32(a + actor::kX);
    int32_t y = int32_t(core.read32(a + actor::kY));
    // With the flag set the downward leg accepts x above 16 px, otherwise only above 96 px.
    uint32_t start = read_flag(core, kShortFirstLegFlag) ? 0x100000u : 0x600000u;
    uint32_t script = core.read32(a + actor::kScriptBase);
    if (start < x && x <= 0x71FFFFu && y <= 0x6BFFFF) {
        // The script is set only when the leg begins; setting it on each frame would start it
        // over.
        if (script != first_leg) {
            core.write8(a + actor::kActive, 1);
            set_actor_script_at(core, a, first_leg);
        }
        core.write32(a + actor::kY, uint32_t(y) + uint32_t(kStep));
        return 1;
    }
    if (x < 0x720000u || x > 0xB0FFFFu) {
        // The active byte remembers the leg, 1 for the first and 3 for the second, and so selects
        // the standing script. It replaces only the matching walking script, so a standing actor
        // or one running another script is left alone.
        bool first = core.read8(a + actor::kActive) == 1;
        if (script == (first ? first_leg : second_leg)) set_actor_script_at(core, a, first ? first_stand : second_stand);
        return 0;
    }
    if (script != second_leg) {
        core.write8(a + actor::kActive, 3);
        set_actor_script_at(core, a, second_leg);
    }
    core.write32(a + actor::kX, x + uint32_t(kStep));
    return 1;
}

// Turns position, scroll, scale, angle and centre of the BG2 transform into register values,
// written both to the transform and to the BG2 shadow.
void update_bg2_rotation(MachineCore& core) {
    namespace lt = layer_transform;
    const uint32_t t = kBg2Transform;
    uint32_t px = core.read32(t + lt::kPositionX);
    uint32_t py = core.read32(t + lt::kPositionY);
    // Both terms are 16.16, so the sum is shifted down to whole pixels after adding, which keeps a
    // carry from the fractions.
    core.write16(kBg2BaseX, uint16_t((core.read32(t + lt::kScrollX) + px) >> 16));
    core.write16(kBg2BaseY, uint16_t((core.read32(t + lt::kScrollY) + py) >> 16));
    mark_backgrounds_dirty(core, 4);

    uint32_t angle = core.read16(t + lt::kAngle);
    int32_t s = int16_t(core.read16(kSineTable + 2 * angle));
    int32_t c = int16_t(core.read16(kCosineTable + 2 * angle));
    // The matrix steps through the map per screen pixel, so it needs the reciprocal of the scale:
    // scale 512, twice the size, gives 65536 / 512 = 128, half a map pixel per screen pixel.
    int32_t fx = int16_t(divide_or_zero(0x10000, int16_t(core.read16(t + lt::kScaleX))));
    int32_t fy = int16_t(divide_or_zero(0x10000, int16_t(core.read16(t + lt::kScaleY))));
    // Table value and reciprocal each carry 8 fraction bits, so one division by 256 brings the
    // product back to 8: c 256 and fx 128 give pa 128.
    int32_t pa = int16_t(c * fx / 256);
    int32_t pb = int16_t(s * fx / 256);
    int32_t pc = int16_t(-s * fy / 256);
    int32_t pd = int16_t(c * fy / 256);
    core.write16(t + lt::kMatrix, uint16_t(pa));
    core.write16(t + lt::kMatrix + 2, uint16_t(pb));
    core.write16(t + lt::kMatrix + 4, uint16_t(pc));
    core.write16(t + lt::kMatrix + 6, uint16_t(pd));

    int32_t cx = int16_t(core.read16(t + lt::kCentreX));
    int32_t cy = int16_t(core.read16(t + lt::kCentreY));
    // The shift by 8 takes 16.16 down to the 8 fraction bits of the BG reference registers.
    int32_t near_x = int32_t(core.read32(kShadowCameraX) - px) >> 8;
    int32_t near_y = int32_t(core.read32(kShadowCameraY) - py) >> 8;
    // Taking off the matrix times the centre puts the map point near_x, near_y at about the screen
    // point cx, cy, whatever the angle. Unsigned arithmetic lets the result wrap.
    uint32_t ref_x = uint32_t(near_x) - uint32_t((pa + 1) * cx) - uint32_t(pb * cy);
    uint32_t ref_y = uint32_t(near_y) - uint32_t((pd + 1) * cy) - uint32_t(pc * cx);
    core.write32(t + lt::kReferenceX, ref_x);
    core.write32(t + lt::kReferenceY, ref_y);

    core.write16(kBg2Pa, uint16_t(pa));
    core.write16(kBg2Pb, uint16_t(pb));
    core.write16(kBg2Pc, uint16_t(pc));
    core.write16(kBg2Pd, uint16_t(pd));
    core.write32(kBg2ReferenceX, ref_x);
    core.write32(kBg2ReferenceY, ref_y);
}

void hide_actor_pair(MachineCore& core, uint32_t i) {
    set_actor_active(core, i, 0);
    set_actor_active(core, i + 2, 0);
}

DispatchResult run_mixed_scene_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                              int32_t& argument_bytes) {
    DispatchResult own = run_script_routine(core, routine_key(routine));
    // Any answer but kNotMine ends the search, a failure included. The routines here read no
    // argument bytes.
    if (own != kNotMine) {
        argument_bytes = 0;
        return own;
    }
    DispatchResult answer = run_scene_80cb_script_routine(core, routine, argument_address, argument_bytes);
    if (answer != kNotMine) return answer;
    return run_scene_80ce_script_routine(core, routine, argument_address, argument_bytes);
}

DispatchResult run_mixed_scene_actor_routine(MachineCore& core, uint32_t routine, uint32_t actor,
                                             uint32_t argument_address, int32_t& argument_bytes, uint32_t& yield) {
    switch (routine_key(routine)) {
    case 0x8021EEC: {
        argument_bytes = 0;
        yield = 1;
        // Both walks are stepped before either result is tested, so one party member goes on
        // walking after the other has stopped. The actor that runs this routine goes inactive once
        // both stand.
        uint32_t d = walk_l_path_step(core, actor_address(core, routine::player(core)), 0x88AC2BA, 0x88AC359,
                                      0x88AC0C6, 0x88AC0FD);
        uint32_t e = walk_l_path_step(core, actor_address(core, routine::partner(core)), 0x88B4211, 0x88B42B0,
                                      0x88B4055, 0x88B408C);
        if (d == 0 && e == 0) core.write8(actor + actor::kActive, 0);
        return finish(core, true);
    }
    case 0x80B90CC:
        argument_bytes = 0;
        yield = 1;
        return finish(core, follow_floor_zone(core));
    default: return run_scene_80cb_actor_routine(core, routine, actor, argument_address, argument_bytes, yield);
    }
}

DispatchResult run_mixed_scene_text_routine(MachineCore& core, uint32_t routine) {
    uint32_t key = routine_key(routine);
    // The text form passes no argument bytes, so it shares only routines that need none, then
    // looks through the scene steps.
    DispatchResult own = run_script_routine(core, key);
    if (own != kNotMine) return own;
    for (const SceneStep& step : kSceneSteps) {
        if (step.key != key) continue;
        hide_actor_pair(core, step.pair);
        if (step.target != kNoTarget) {
            // The role index is read now, not stored in the table, so the script starts on
            // whichever actor holds the role.
            uint32_t target = step.target == kThirdRole ? core.read8(kThirdRoleIndex) : step.target;
            switch_actor_script(core, target, step.script);
        }
        return finish(core, true);
    }
    DispatchResult answer = run_scene_80cb_text_routine(core, routine);
    if (answer != kNotMine) return answer;
    return run_scene_80ce_text_routine(core, routine);
}

}  // namespace pn
