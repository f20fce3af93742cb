#pragma once
// Drifting particles: small actors spawned from a table of particle records
// in the cartridge, put back at their start once they leave the play box.
#include <cstdint>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

inline constexpr uint32_t kParticleRecordSize = 28;
inline constexpr uint32_t kParticleTableWord = 0x02004584;     // byte variables 100-103
inline constexpr uint32_t kParticleActorIndices = 0x020012C4;  // u32 per particle
inline constexpr uint32_t kParticleTableScene = 0x085F42F0;
inline constexpr uint32_t kParticleTable802f = 0x085F4484;

// Spawns every particle of the table in use; false at the first failure.
bool spawn_particles(MachineCore& core);
// Scale 1.0 on both axes; the scale steps of particle i's record.
bool init_particle_scale(MachineCore& core, uint32_t actor_address, uint32_t particle);

}  // namespace pn
