// Module 804b's chain entries and its own few routines.
#include "scenes/scene_804b.h"

#include <initializer_list>

#include "engine/actors.h"
#include "engine/event_script.h"
#include "engine/inline_routines.h"
#include "engine/routine_support.h"
#include "engine/scene_loading.h"
#include "scenes/bingo.h"
#include "scenes/minigames_804b.h"
#include "scenes/scene_cues.h"
#include "scenes/scene_dispatch.h"
#include "services/sound_driver.h"

namespace pn {
namespace {

using namespace routine;

constexpr uint32_t kFadePlayer = 0x3004E90;
constexpr uint32_t kPanCounter = 0x2001658;
constexpr uint32_t kTempoCounter = 0x2001659;
// Track mask with all sixteen bits set, so a change made with it reaches every track of a player.
constexpr uint32_t kAllTracks = 0xFFFF;

// Stored with bit 0 clear; callers must clear that bit before comparing, or no entry matches.
constexpr uint32_t kCueAddresses[] = {
    0x804D0C4, 0x804D0FC, 0x804D118, 0x804D140, 0x804D15C, 0x804D178, 0x804D194, 0x804D1BC,
    0x804D1CC, 0x804D1E8, 0x804D204, 0x804D220, 0x804D280, 0x804D2A8, 0x804D2C4, 0x804D318,
    0x804D340, 0x804D3A8, 0x804D410, 0x804D478, 0x804DBDC, 0x804DBFC, 0x80507D0,
};

bool is_cue_address(uint32_t x) {
    for (uint32_t a : kCueAddresses)
        if (a == x) return true;
    return false;
}

// Byte variable 96 is the level; the volume handed on is four times it.
bool fade_in_music(MachineCore& core) {
    // The level is only read here, so the calling script has to raise it between calls. Level 16
    // gives volume 64, level 64 gives 256.
    const uint8_t level = var(core, 96);
    if (level == 0) {
        play_song(core, 67, 1);  // it may already play: the answer does not matter
        // Done at level 0 only; on later calls the tracks keep their state and just the volume
        // moves.
        if (!reset_music_tracks(core, kFadePlayer)) return false;
    }
    control_music_tracks(core, kFadePlayer, kAllTracks, uint32_t(level) * 4, 0);
    return true;
}

bool leave_on_excursion(MachineCore& core) {
    // The snapshot comes first: if it fails, variables 39 and 40 are untouched and the scene
    // stays. Those two variables keep the present area and entry for return_from_excursion.
    if (!save_party_snapshot_checked(core)) return false;
    set_var(core, 39, var(core, 13));
    set_var(core, 40, var(core, 14));
    return enter_scene(core, 3, 22);
}

// The calling script goes on after this instruction in the restored scene.
bool return_from_excursion(MachineCore& core) {
    // Position, area and entry are held in locals because the scene change and the snapshot
    // restore may both replace the state they came from. They are written back last, after the
    // restore.
    const uint32_t position = core.read32(kScriptPc);
    const uint8_t area = var(core, 39), entry = var(core, 40);
    if (!enter_scene(core, area, entry)) return false;
    if (!restore_party_snapshot(core)) return false;
    core.write32(kScriptPc, position);
    set_var(core, 13, area);
    set_var(core, 14, entry);
    return true;
}

bool watch_third_role_leaving(MachineCore& core) {
    const uint8_t third = core.read8(kThirdRoleIndex);
    if (!(core.read32(kActorTable) != 0 && third < actor_count(core))) return false;
    // Positions are 16.16 fixed point, so the limit is 40 pixels above the origin. Variable 96 is
    // set but not cleared here; the script that waits on it must reset it.
    if (int32_t(actor_word(core, third, actor::kY)) < -0x280000) set_var(core, 96, 1);
    return true;
}

void sweep_pan(MachineCore& core) {
    // A stored 22 gives 21 on the next call and a value of 83; it falls by 10 a call down to -117,
    // passed as the byte 139. The call that reaches 0 moves nothing and only reloads 22.
    const uint8_t count = uint8_t(core.read8(kPanCounter) - 1);
    if (count != 0) {
        core.write8(kPanCounter, count);
        control_music_tracks(core, song_player_state(core, 55), kAllTracks, uint8_t(count * 10 - 127), 2);
    } else {
        core.write8(kPanCounter, 22);
    }
}

void hold_tempo(MachineCore& core) {
    // The count is stored before the test, so the call that brings it to 0 no longer sets the
    // tempo.
    const uint8_t count = uint8_t(core.read8(kTempoCounter) - 1);
    core.write8(kTempoCounter, count);
    if (count != 0) set_music_tempo(core, song_player_state(core, 54), 128);
}

// Actors 29-31 copy actor 27's scale, its x mirrored while byte variable 87 is set.
bool copy_mirrored_scale(MachineCore& core) {
    // Index 31 is the highest one touched, hence a table of at least 32.
    if (!has_actors(core, 32)) return false;
    int16_t sx = int16_t(core.read16(field_of(core, 27, actor::kScaleX)));
    const uint16_t sy = core.read16(field_of(core, 27, actor::kScaleY));
    if (var(core, 87) != 0) sx = int16_t(-sx);
    for (uint32_t i : {29u, 30u, 31u}) {
        // An actor that already owns an affine slot keeps it. A claimed slot is marked used at
        // once, so the next actor in the loop finds another one. With no slot free the scale is
        // still written.
        if (actor_byte(core, i, actor::kAffineSlot) == kNoAffineSlot) {
            const uint32_t slot = find_free_affine_slot(core);
            if (slot < kAffineSlots) {
                set_actor_byte(core, i, actor::kAffineSlot, slot);
                core.write8(kAffineSlotUse + slot, 1);
            }
        }
        core.write16(field_of(core, i, actor::kScaleX), uint16_t(sx));
        core.write16(field_of(core, i, actor::kScaleY), sy);
    }
    return true;
}

}  // namespace

uint32_t song_player_state(MachineCore& core, uint32_t song) {
    // Song entries are 8 bytes and player entries 12: for song 55 the player number is the
    // halfword 444 bytes into the song table.
    const uint16_t player = core.read16(kRomSongTable + 8 * song + 4);
    return core.read32(kRomPlayerTable + 12 * uint32_t(player));
}

// Tries the cue list, the module's own three routines, the minigames and then bingo. kNotMine from
// the minigames means "ask the next", while a failure is returned as it is.
DispatchResult run_scene_804b_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                             int32_t& argument_bytes) {
    const uint32_t x = routine & ~1u;
    if (is_cue_address(x)) {
        argument_bytes = 0;
        return run_cue_routine_804b(core, x);
    }
    switch (x) {
    case 0x8050F90:
        argument_bytes = 0;
        return finish(core, fade_in_music(core));
    case 0x8051798: {
        const bool ok = leave_on_excursion(core);
        // Written only on success; after a failure the caller's count is left alone.
        if (ok) argument_bytes = -4;
        return finish(core, ok);
    }
    case 0x8051830:
        argument_bytes = 0;
        return finish(core, return_from_excursion(core));
    default: break;
    }
    const DispatchResult answer = run_minigames_804b_script_routine(core, routine, argument_address, argument_bytes);
    if (answer != kNotMine) return answer;
    return run_bingo_script_routine(core, routine, argument_address, argument_bytes);
}

DispatchResult run_scene_804b_text_routine(MachineCore& core, uint32_t routine) {
    const uint32_t x = routine & ~1u;
    DispatchResult answer = run_cue_routine_804b(core, x);
    if (answer != kNotMine) return answer;
    answer = run_cue_routine_8050(core, x);
    if (answer != kNotMine) return answer;
    // These three read no script arguments, so a zero argument address is enough and the byte
    // count can be dropped.
    if (x == 0x8050F90 || x == 0x8051798 || x == 0x8051830) {
        int32_t ignored = 0;
        return run_scene_804b_script_routine(core, x, 0, ignored);
    }
    answer = run_minigames_804b_text_routine(core, x);
    if (answer != kNotMine) return answer;
    return run_bingo_text_routine(core, x);
}

DispatchResult run_scene_804b_actor_routine(MachineCore& core, uint32_t routine, int32_t& argument_bytes,
                                            uint32_t& yield) {
    if ((routine & ~1u) != 0x804B43C) return kNotMine;
    if (!watch_third_role_leaving(core)) return kFailed;
    argument_bytes = 0;
    yield = 1;
    return finish(core, true);
}

// The byte count is written only for an address handled here. Only the scale copy asks for a
// yield, and only when it succeeded.
DispatchResult run_scene_8051_actor_routine(MachineCore& core, uint32_t routine, int32_t& argument_bytes,
                                            uint32_t& yield) {
    bool ok = true;
    switch (routine & ~1u) {
    case 0x805110C: sweep_pan(core); break;
    case 0x8051168: hold_tempo(core); break;
    // Flips the mirror switch that copy_mirrored_scale reads, so the next copy faces the other
    // way.
    case 0x80516F0: set_var(core, 87, var(core, 87) ^ 1); break;
    case 0x8051708:
        ok = copy_mirrored_scale(core);
        if (ok) yield = 1;
        break;
    default: return kNotMine;
    }
    argument_bytes = 0;
    return finish(core, ok);
}

}  // namespace pn
