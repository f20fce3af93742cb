#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

bool init_sound_driver(MachineCore& core);
void suspend_sound_dma(MachineCore& core);
void resume_sound_dma(MachineCore& core);
void restart_sound_dma(MachineCore& core);
// Called at every V-blank by the interrupt handler.
bool run_sound_driver(MachineCore& core, ServiceRunner& runner, uint32_t budget);

}  // namespace pn
