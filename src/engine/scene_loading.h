#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

// Boot-time set-up and the game-state resets.
bool copy_initialised_data(MachineCore& core);
bool enter_first_scene(MachineCore& core);
bool init_window_list(MachineCore& core);
void reset_game_variables(MachineCore& core);

}  // namespace pn
