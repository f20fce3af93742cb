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
// The driver's ident word is in place.
bool is_sound_driver_ready(MachineCore& core);
// Starts (mode 0), continues (2) or stops if playing (3) a song.
bool play_song(MachineCore& core, uint32_t song, uint32_t mode);

}  // namespace pn
