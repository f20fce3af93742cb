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

}  // namespace pn
