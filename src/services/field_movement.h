#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

bool update_partner_follow(MachineCore& core);
// which: 0 the player, else the partner.
bool set_standing_animations(MachineCore& core, uint32_t which);

bool restore_party_x(MachineCore& core);
bool slide_party_actor_x(MachineCore& core, uint32_t direction_address);
bool set_glide_velocity(MachineCore& core);
bool update_height_by_region(MachineCore& core, uint32_t actor);
// which: 0 player, else partner.
bool set_standing_animations(MachineCore& core, uint32_t which);
bool place_party_actor(MachineCore& core, uint32_t which, uint32_t choice);
bool interpolate_var_to_grid(MachineCore& core, uint32_t which);
// From the two actor-index bytes at the address.
bool spawn_glide_marker(MachineCore& core, uint32_t address);

}  // namespace pn
