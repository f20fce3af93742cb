#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

bool run_message_windows(MachineCore& core, ServiceRunner& runner, uint32_t budget);

uint32_t create_message_window(MachineCore& core);
bool init_message_window(MachineCore& core, uint32_t window, uint8_t width, uint8_t height, uint8_t start_x,
                         uint8_t spacing, uint8_t delay, uint8_t colour, uint8_t flags, uint32_t vram, uint32_t map);
bool start_window_text(MachineCore& core, uint32_t window, uint32_t text);
bool destroy_message_window(MachineCore& core, uint32_t window);

}  // namespace pn
