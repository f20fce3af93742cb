#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

bool init_dma_queue(MachineCore& core);
bool dma_fill_now(MachineCore& core, uint32_t destination, uint32_t value, uint32_t word_count);
// Runs the transfers queued for this V-blank.
void drain_dma_queue(MachineCore& core);

}  // namespace pn
