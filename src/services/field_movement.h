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
// Starts a field: the party's actors, the camera boxes to use, the map's
// size in pixels, its attribute map and its trigger-zone list.
bool set_up_field(MachineCore& core, uint32_t player, uint32_t partner, uint32_t player_companion,
                  uint32_t partner_companion, uint32_t box_mask, uint32_t width, uint32_t height,
                  uint32_t attribute_map, uint32_t zones);
// One frame of player control.
bool run_player_control(MachineCore& core);
void reset_walk_state(MachineCore& core);
bool reset_partner_trail(MachineCore& core);

}  // namespace pn
