#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;

inline constexpr uint32_t kDmaTimingImmediate = 0;
inline constexpr uint32_t kDmaTimingVblank = 1;
inline constexpr uint32_t kDmaTimingHblank = 2;
inline constexpr uint32_t kDmaTimingSpecial = 3;

// Called by the bus after every write to channel n's control halfword.
void latch_dma(MachineCore& core, int n);
// Called by the video unit at line 160 (V-blank) and at each visible H-blank.
void start_timed_dmas(MachineCore& core, uint32_t timing);
// Called by the sound unit when FIFO A (0) or B (1) runs low.
void request_fifo_dma(MachineCore& core, int fifo);

}  // namespace pn
