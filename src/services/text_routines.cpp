/*
 * Maps a routine address to the work behind it and reports whether that was done, failed or not
 * recognised. run_own_text_routine compares a normalised key with fixed address lists: four groups
 * are passed to dispatchers elsewhere, a few addresses succeed without doing anything, and the
 * rest are looked up in the portrait table. A portrait row is plain data, which run_portrait turns
 * into changes to actors, the speaker record and a screen effect. An address found in none of
 * these gives kNotMine, which stays distinct from a failure.
 */
#include "services/text_routines.h"

#include "engine/actor_commands.h"
#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/screen_effects.h"
#include "machine/machine_core.h"
#include "screens/screen_dispatch.h"
#include "scenes/scene_dispatch.h"
#include "services/message_windows.h"
#include "services/text_printer.h"
#include "services/window_effects.h"

namespace pn {

namespace {

constexpr uint32_t kPortraitActor = 16;
constexpr uint32_t kPortraitCompanion = 17;
constexpr uint8_t kPortraitMode = 176;
constexpr uint32_t kPortraitEffectChannel = 4;

// Actor 16's script S, optionally actor 17's script T (set, or spawned as
// a child of 16), the speaker record and a screen effect E on channel 4.
struct Portrait {
    uint32_t address;
    uint32_t script;
    // Zero means no companion, and run_portrait then leaves actor 17 alone.
    uint32_t companion_script;
    bool speaker;
    // Read only when companion_script is nonzero: true spawns actor 17, false gives the actor
    // already there a new script.
    bool spawn_companion;
    uint32_t effect;
};

constexpr Portrait kPortraits[] = {
    {0x080CB164, 0x088BA51E, 0, false, false, 0},
    {0x080CB178, 0x088BA52A, 0, false, false, 0},
    {0x080CB18C, 0x088BA536, 0, false, false, 0},
    {0x080CB1A0, 0x088BA54B, 0, false, false, 0},
    {0x080CB1B4, 0x088BA557, 0, false, false, 0},
    {0x080CB1C8, 0x088BA563, 0, false, false, 0},
    {0x080CB1DC, 0x088BA583, 0x088BA59E, false, true, 0},
    {0x080CB218, 0x088BA5B2, 0, false, false, 0},
    {0x080CB22C, 0x088BA5EB, 0, false, false, 0},
    {0x080CB240, 0x088BA456, 0, false, false, 0},
    {0x080CB254, 0x088BA462, 0, false, false, 0},
    {0x080CB268, 0x088BA46E, 0, false, false, 0},
    {0x080CB27C, 0x088BA47A, 0, false, false, 0},
    {0x080CB290, 0x088BA486, 0, false, false, 0},
    {0x080CB2B4, 0x088ABCC8, 0, true, false, 0},
    {0x080CB2D4, 0x088ABD66, 0x088E16A1, true, false, 0x088E1348},
    {0x080CB30C, 0x088ABEE8, 0, true, false, 0},
    {0x080CB32C, 0x088ABFAE, 0x088E16F9, true, true, 0x088E1340},
    {0x080CB384, 0x088BA4A8, 0, false, false, 0},
    {0x080CB398, 0x088BA4B4, 0, false, false, 0},
    {0x080CB3AC, 0x088BA4C0, 0, false, false, 0},
    {0x080CB3C4, 0x088ABE43, 0, true, false, 0},
};

constexpr uint32_t kNoOpRoutines[] = {0x080CB2A4, 0x080CB2A8, 0x080CB2AC, 0x080CB2B0, 0x080CB3C0};

constexpr uint32_t kFacingRoutines[] = {0x0801C5F4, 0x0801C66C, 0x0801CB7C, 0x0801CCE4};
constexpr uint32_t kOrbitRoutines[] = {0x0801EBBC, 0x0801EBDC, 0x0801EC20, 0x0801EC3C,
                                       0x0801EC6C, 0x0801ECAC, 0x0801ECC4, 0x0801F118};
// The cases 0x080CE678 and 0x080CE72C of dispatch_effect_routine must stay out of this list: they
// read argument bytes, and forward passes an argument address of 0.
constexpr uint32_t kEffectRoutines[] = {0x0802E22C, 0x0802E258, 0x080CD33C, 0x080CD554, 0x080CD580,
                                        0x080CE9F4, 0x080CEA34, 0x080CF218, 0x080CF248};
constexpr uint32_t kPendingListRoutine = 0x0801E00C;

template <size_t N>
bool listed(const uint32_t (&list)[N], uint32_t key) {
    for (uint32_t a : list)
        if (a == key) return true;
    return false;
}

using ScriptForm = DispatchResult (*)(MachineCore&, uint32_t, uint32_t, int32_t&);

// A script-form routine run without argument bytes: only done counts.
DispatchResult forward(MachineCore& core, ScriptForm dispatcher, uint32_t routine) {
    int32_t ignored = 0;
    // A kNotMine from the dispatcher also becomes kFailed: a list has already claimed the address,
    // so a dispatcher that does not know it is an error.
    return dispatcher(core, routine, 0, ignored) == kDone && !core.bad_access ? kDone : kFailed;
}

void stop_follow_if_partner(MachineCore& core, uint32_t actor) {
    if (core.read8(kPartnerIndex) == actor) core.write8(kPartnerFollowFlag, 0);
}

// Stops at the first failing step without undoing earlier ones, so a failed companion still leaves
// actor 16 with its new script and, where set, the speaker record changed.
bool run_portrait(MachineCore& core, const Portrait& p) {
    // Asks for the highest index used plus one: 18 with a companion, 17 without.
    if (!actors_available(core, p.companion_script ? kPortraitCompanion + 1 : kPortraitActor + 1)) return false;
    stop_follow_if_partner(core, kPortraitActor);
    if (!set_actor_script(core, kPortraitActor, p.script)) return false;
    if (p.speaker) {
        core.write8(kSpeakerIndex, kPortraitActor);
        core.write32(kSpeakerScript, p.script);
    }
    if (p.companion_script) {
        if (p.spawn_companion) {
            if (!spawn_actor_checked(core, kPortraitCompanion, 1, kPortraitMode, 0, 0, 0, p.companion_script))
                return false;
            const uint32_t companion = window_actor(core, kPortraitCompanion);
            // Ties the new actor to 16 as its parent, which needs the record address and so has to
            // follow the spawn.
            core.write8(companion + actor::kParent, kPortraitActor);
            core.write8(companion + actor::kPlacement, kPortraitMode);
        } else {
            stop_follow_if_partner(core, kPortraitCompanion);
            if (!set_actor_script(core, kPortraitCompanion, p.companion_script)) return false;
        }
    }
    if (p.effect && !start_screen_effect_checked(core, kPortraitEffectChannel, p.effect)) return false;
    return !core.bad_access;
}

}  // namespace

DispatchResult run_own_text_routine(MachineCore& core, uint32_t routine) {
    // The key is used for comparing only; the dispatchers receive the routine address as it came
    // in.
    const uint32_t key = routine_key(routine);
    if (listed(kFacingRoutines, key)) return forward(core, run_actor_facing_routine, routine);
    if (key == kPendingListRoutine) return forward(core, run_pending_list_script_routine, routine);
    if (listed(kOrbitRoutines, key)) return forward(core, run_orbit_projectile_script_routine, routine);
    if (listed(kEffectRoutines, key)) return forward(core, dispatch_effect_routine, routine);
    if (listed(kNoOpRoutines, key)) return kDone;
    for (const Portrait& p : kPortraits)
        if (p.address == key) return run_portrait(core, p) ? kDone : kFailed;
    return kNotMine;
}

}  // namespace pn
