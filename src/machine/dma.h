#pragma once
#include <cstdint>

namespace pn {

struct MachineCore;

inline constexpr uint32_t kDmaTimingImmediate = 0;
inline constexpr uint32_t kDmaTimingVblank = 1;
inline constexpr uint32_t kDmaTimingHblank = 2;
inline constexpr uint32_t kDmaTimingSpecial = 3;

// I/O offsets of channel n's registers: SAD, DAD, then CNT (count low, control high).
constexpr uint32_t dma_sad_offset(int n) { return 0x0B0 + 12u * uint32_t(n); }
constexpr uint32_t dma_dad_offset(int n) { return 0x0B4 + 12u * uint32_t(n); }
constexpr uint32_t dma_cnt_offset(int n) { return 0x0B8 + 12u * uint32_t(n); }

// Called by the bus after every write to channel n's control halfword.
void latch_dma(MachineCore& core, int n);
// One whole transfer of channel n; FIFO mode moves four words to a fixed
// destination whatever the count says.
void run_dma(MachineCore& core, int n, uint32_t timing, bool fifo);
// Called by the video unit at line 160 (V-blank) and at each visible H-blank.
void start_timed_dmas(MachineCore& core, uint32_t timing);
// Called by the sound unit when FIFO A (0) or B (1) runs low.
void request_fifo_dma(MachineCore& core, int fifo);

}  // namespace pn
