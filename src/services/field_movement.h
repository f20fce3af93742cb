#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

bool update_partner_follow(MachineCore& core);
// which: 0 the player, else the partner.
bool set_standing_animations(MachineCore& core, uint32_t which);

}  // namespace pn
