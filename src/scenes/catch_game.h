#pragma once
// The catch game: three droppers release items that sway down the screen and
// the player's catcher catches them for points within sixty seconds.
#include <cstdint>

namespace pn {

struct MachineCore;

inline constexpr uint32_t kDropperRecords = 0x3003EA0;  // 3 x 8 bytes
inline constexpr uint32_t kCatchItemRecords = 0x3003DE0;  // 10 x 8 bytes

bool set_up_catch_game(MachineCore& core);
bool run_catch_clock(MachineCore& core);
bool step_catcher(MachineCore& core);
bool step_droppers(MachineCore& core);
bool step_items(MachineCore& core);
bool show_time_left(MachineCore& core);
bool show_score_digits(MachineCore& core);
bool show_best_score_digits(MachineCore& core);
bool stop_catch_motion(MachineCore& core);
bool end_catch_game(MachineCore& core);
bool open_record_windows(MachineCore& core);
bool close_record_windows(MachineCore& core);

bool arm_dropper(MachineCore& core, uint32_t d);
bool drop_item(MachineCore& core, uint32_t d);
bool reroll_item_drift(MachineCore& core, uint32_t i);
// Four digit tiles of v into the sprite parts at a + 6, + 12, + 18, + 24.
void show_four_digits(MachineCore& core, uint32_t a, uint32_t v, uint32_t base);

}  // namespace pn
