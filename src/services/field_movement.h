#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

bool update_partner_follow(MachineCore& core);

bool restore_party_x(MachineCore& core);
bool slide_party_actor_x(MachineCore& core, uint32_t direction_address);
bool set_glide_velocity(MachineCore& core);
bool update_height_by_region(MachineCore& core, uint32_t actor);
// The attribute-map cell ahead of a point; 0 for a direction above 3.
uint32_t map_cell_ahead(MachineCore& core, uint32_t map, uint32_t x, uint32_t y, uint32_t direction);

}  // namespace pn
