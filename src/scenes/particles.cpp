/*
 * Runs a fixed set of drifting particles as scene actors, through three script routines that set
 * up, recycle and hide them. Setup stores the particle count and the address of the record table
 * in guest memory; the later routines read what they need from there, so setup has to run first.
 * Particle i pairs record i of the table with the actor named by entry i of the index list.
 * Spawning and recycling share the helpers for start place, velocity and scale, so a recycled
 * particle starts again from the same values.
 */
#include "scenes/particles.h"

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "engine/routine_support.h"
#include "engine/scene_loading.h"
#include "machine/machine_core.h"
#include "scenes/scene_dispatch.h"

namespace pn {

namespace {

constexpr uint32_t kParticleScript = 0x088E6A70;
constexpr uint32_t kCountVariable = 97;
constexpr uint32_t kStateVariable = 96;
// Channel 4's layer mask inside the background channel area.
constexpr uint32_t kChannel4Mask = 4 * 80 + 56;

// A record is seven 32-bit words: x, y, velocity x and y, acceleration x and y, and a scale step
// in the low half of the last.
uint32_t record_of(MachineCore& core, uint32_t particle) {
    return core.read32(kParticleTableWord) + kParticleRecordSize * particle;
}

uint32_t index_word(MachineCore& core, uint32_t particle) { return core.read32(kParticleActorIndices + 4 * particle); }

// The start place: 16 px left of the record's x, 256 px below its y (16-bit pixels).
int32_t start_x(MachineCore& core, uint32_t record) { return int16_t(uint16_t(core.read32(record) - 16)); }
int32_t start_y(MachineCore& core, uint32_t record) { return int16_t(uint16_t(core.read32(record + 4) + 256)); }

void set_start_motion(MachineCore& core, uint32_t actor, uint32_t record) {
    core.write32(actor + actor::kVelocityX, core.read32(record + 8));
    core.write32(actor + actor::kVelocityY, core.read32(record + 12));
}

DispatchResult set_up(MachineCore& core) {
    routine::set_var(core, kStateVariable, 1);
    routine::set_var(core, kCountVariable, 14);
    // The count and the table address must both be written before spawn_particles, which reads
    // them back.
    core.write32(kParticleTableWord, kParticleTableScene);
    return routine::finish(core, spawn_particles(core));
}

DispatchResult respawn_strays(MachineCore& core) {
    const uint32_t area = core.read32(kBackgroundChannels);
    if (area == 0) return kFailed;
    // An empty layer mask only clears the state variable; strays are still handled in this call.
    if (core.read8(area + kChannel4Mask) == 0) routine::set_var(core, kStateVariable, 0);
    for (uint32_t i = 0; i < routine::var(core, kCountVariable) && !core.bad_access; ++i) {
        const uint32_t index = index_word(core, i);
        if (index >= routine::actor_count(core)) return kFailed;
        const uint32_t actor = actor_address(core, index);
        const uint32_t x = core.read32(actor + actor::kX);
        const int32_t y = int32_t(core.read32(actor + actor::kY));
        // Adding 32 px lets one unsigned compare test both x limits: -32 px to 352 px (16.16)
        // stays in play, while -33 px wraps to a huge value and fails. y has only a maximum, 496
        // px.
        if (x + 0x200000u <= 0x1800000u && y <= 0x1F00000) continue;
        const uint32_t record = record_of(core, i);
        core.write32(actor + actor::kX, whole_position(start_x(core, record)));
        // Height -256 px plus half a pixel, matching the height passed at spawn.
        core.write32(actor + actor::kHeight, 0xFF008000u);
        core.write32(actor + actor::kY, whole_position(start_y(core, record)));
        // Velocity and scale are reloaded here; acceleration is written at spawn alone.
        set_start_motion(core, actor, record);
        if (!init_particle_scale(core, actor, i)) return kFailed;
    }
    return routine::finish(core, true);
}

DispatchResult hide_all(MachineCore& core) {
    for (uint32_t i = 0; i < routine::var(core, kCountVariable) && !core.bad_access; ++i)
        if (!set_actor_active_checked(core, index_word(core, i) & 0xFF, 0)) return kFailed;
    return routine::finish(core, true);
}

}  // namespace

bool init_particle_scale(MachineCore& core, uint32_t actor, uint32_t particle) {
    const uint16_t step = uint16_t(core.read32(record_of(core, particle) + 24));
    core.write16(actor + actor::kScaleX, 256);
    core.write16(actor + actor::kScaleY, 256);
    core.write16(actor + actor::kScaleStepX, step);
    core.write16(actor + actor::kScaleStepY, step);
    return !core.bad_access;
}

bool spawn_particles(MachineCore& core) {
    for (uint32_t i = 0; i < routine::var(core, kCountVariable) && !core.bad_access; ++i) {
        const uint32_t record = record_of(core, i);
        const uint32_t index = index_word(core, i);
        if (!spawn_actor_checked(core, index & 0xFF, 1, 0x72, start_x(core, record), -256, start_y(core, record),
                                 kParticleScript))
            return false;
        // The spawn takes only the low byte of the index, so the full word is checked against the
        // actor count before it addresses an actor.
        if (index >= routine::actor_count(core)) return false;
        const uint32_t actor = actor_address(core, index);
        set_start_motion(core, actor, record);
        core.write32(actor + actor::kAccelerationX, core.read32(record + 16));
        core.write32(actor + actor::kAccelerationY, core.read32(record + 20));
        if (!init_particle_scale(core, actor, i)) return false;
    }
    return !core.bad_access;
}

DispatchResult run_particles_script_routine(MachineCore& core, uint32_t routine, int32_t& argument_bytes) {
    switch (routine_key(routine)) {
    case 0x802EE5C: argument_bytes = 0; return set_up(core);
    case 0x802EF34: argument_bytes = 0; return respawn_strays(core);
    case 0x802F008: argument_bytes = 0; return hide_all(core);
    default: return kNotMine;
    }
}

}  // namespace pn
