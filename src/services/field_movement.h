#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

bool update_partner_follow(MachineCore& core);

}  // namespace pn
