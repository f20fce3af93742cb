/*
 * Changes single actor records in guest memory and plays fixed pose cues on the player or partner.
 * The functions with checked in their names test the index first, while the others leave that to
 * the caller. Giving the partner a new script through the override path also clears its follow
 * flag, and the pose cues choose between that path and a plain script change.
 */
#include "engine/actor_helpers.h"

#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/screen_effects.h"
#include "machine/machine_core.h"

namespace pn {

namespace {

// Does nothing for any actor but the partner, so callers can pass whichever actor they are about
// to change.
void release_partner(MachineCore& core, uint32_t i) {
    if (i == core.read8(kPartnerIndex)) core.write8(kPartnerFollowFlag, 0);
}

}  // namespace

bool is_actor_index_valid(MachineCore& core, uint32_t i) {
    // The table pointer is tested as well as the count, so no index is valid while the pointer is
    // zero.
    return core.read32(kActorTable) != 0 && i < core.read8(kActorCount);
}

bool set_actor_active(MachineCore& core, uint32_t i, uint8_t value) {
    // Replaces the whole byte, high bits included; a caller that needs those must merge them
    // itself.
    core.write8(actor_address(core, i) + actor::kActive, value);
    return !core.bad_access;
}

bool set_actor_active_checked(MachineCore& core, uint32_t i, uint8_t value) {
    return is_actor_index_valid(core, i) && set_actor_active(core, i, value);
}

bool override_actor_script(MachineCore& core, uint32_t i, uint32_t script) {
    // The flag is cleared before the script is set and stays cleared even if that fails.
    release_partner(core, i);
    return set_actor_script(core, i, script);
}

void switch_actor_script(MachineCore& core, uint32_t i, uint32_t script) { override_actor_script(core, i, script); }

bool set_actor_script_checked(MachineCore& core, uint32_t i, uint32_t script, bool partner_aware) {
    // Testing first means that an invalid index leaves the follow flag alone.
    if (!is_actor_index_valid(core, i)) return false;
    if (partner_aware) release_partner(core, i);
    return set_actor_script(core, i, script);
}

void set_actor_position(MachineCore& core, uint32_t i, int32_t x, int32_t height, int32_t y) {
    const uint32_t a = actor_address(core, i);
    core.write32(a + actor::kX, whole_position(x));
    core.write32(a + actor::kHeight, whole_position(height));
    core.write32(a + actor::kY, whole_position(y));
}

void set_actor_velocity(MachineCore& core, uint32_t i, int32_t vx, int32_t vheight, int32_t vy) {
    const uint32_t a = actor_address(core, i);
    // Takes whole units a frame. The unsigned shift keeps negative speeds in two's complement, so
    // -2 becomes 0xFFFE0000.
    core.write32(a + actor::kVelocityX, uint32_t(vx) << 16);
    core.write32(a + actor::kVelocityHeight, uint32_t(vheight) << 16);
    core.write32(a + actor::kVelocityY, uint32_t(vy) << 16);
}

void set_speaker(MachineCore& core, uint32_t i, uint32_t script) {
    core.write8(kSpeakerIndex, uint8_t(i));
    core.write32(kSpeakerScript, script);
}

bool spawn_attached_actor(MachineCore& core, uint32_t i, uint32_t parent, uint32_t script) {
    // The mode is set only after a successful spawn, since it ties the new actor to its parent.
    // The parent index is cut to a byte.
    return spawn_actor(core, i, 1, 0xB0, 0, 0, 0, script) && set_actor_mode(core, i, 2, 3, uint8_t(parent));
}

bool deactivate_neighbour_actors(MachineCore& core, uint32_t i) {
    // Neighbours wrap within a byte, so index 0 has 255 and 1. If the first write fails, the
    // second neighbour isn't touched.
    return set_actor_active(core, (i - 1) & 0xFF, 0) && set_actor_active(core, (i + 1) & 0xFF, 0);
}

DispatchResult run_player_pose_routine(MachineCore& core, uint32_t routine) {
    struct ScriptCue {
        uint32_t key;
        uint32_t script;
        bool partner_aware;
    };
    // The last column tells whether the cue goes through override_actor_script, which clears the
    // follow flag if the player index equals the partner index.
    static constexpr ScriptCue kScriptCues[] = {
        {0x8012D7C, 0x88AC08F, true},  {0x8012D94, 0x88AC0C6, true},  {0x8012DAC, 0x88B0A5F, true},
        {0x8012DC4, 0x88ACAF7, true},  {0x8012E20, 0x88ACC20, true},  {0x8012E38, 0x88AECA8, true},
        {0x8012E50, 0x88ACB54, true},  {0x8012E80, 0x88AD1F9, true},  {0x8012E98, 0x88AD381, true},
        {0x8012F40, 0x88B08D3, true},  {0x8012EB0, 0x88AC134, false}, {0x8012EC8, 0x88AD98E, false},
        {0x8012EE0, 0x88AD9DC, false}, {0x8012EF8, 0x88ADA0E, false}, {0x8012F10, 0x88ADE4C, false},
        {0x8012F28, 0x88B0CA0, false}, {0x8012F58, 0x88AD641, false}, {0x8012F70, 0x88AD680, false},
    };
    const uint32_t key = routine_key(routine);
    auto finish = [&](bool ok) { return ok && !core.bad_access ? kDone : kFailed; };
    auto plain = [&](uint32_t i, uint32_t script) { return set_actor_script(core, i, script); };
    // Table cues are tried first, so a key listed there never reaches the switch below.
    for (const ScriptCue& cue : kScriptCues) {
        if (cue.key != key) continue;
        const uint32_t player = core.read8(kPlayerIndex);
        return finish(cue.partner_aware ? override_actor_script(core, player, cue.script) : plain(player, cue.script));
    }
    switch (key) {
    case 0x8012D78: return finish(true);
    case 0x8012E68: return finish(override_actor_script(core, core.read8(kPartnerIndex), 0x88ACB54));
    case 0x8012DDC: {
        const uint32_t player = core.read8(kPlayerIndex);
        // The attached actor takes the slot just before the player's, wrapping to 255 for player
        // 0; the longer cue below uses the slot after it.
        return finish(spawn_attached_actor(core, (player - 1) & 0xFF, player, 0x88E1740));
    }
    case 0x8012F88: {
        const uint32_t player = core.read8(kPlayerIndex);
        if (!plain(player, 0x88A5724)) return kFailed;
        set_speaker(core, player, 0x88A5724);
        return finish(true);
    }
    case 0x8012FAC: {
        const uint32_t player = core.read8(kPlayerIndex);
        if (!plain(player, 0x88A5788)) return kFailed;
        // Each step returns on failure, so the speaker changes only once the script, the effect
        // and the attached actor are all in place.
        if (!start_screen_effect(core, 4, 0x88E135C)) return kFailed;
        if (!spawn_attached_actor(core, (player + 1) & 0xFF, player, 0x88E1ADF)) return kFailed;
        set_speaker(core, player, 0x88A5788);
        return finish(true);
    }
    default: return kNotMine;
    }
}

}  // namespace pn
