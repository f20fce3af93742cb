#pragma once
// Transfers to video memory queued during the frame and carried out by DMA 3
// at the following V-blank, the immediate DMA 3 copy and fill, and the
// deferred-command ring that must be empty at every V-blank.
#include <cstdint>

namespace pn {

struct MachineCore;

inline constexpr uint32_t kDmaQueueRing = 0x3000840;   // 85 entries of 12 bytes
inline constexpr uint32_t kDmaQueueWrite = 0x3002E34;  // u8, in words: 0, 3, ... 252
inline constexpr uint32_t kDmaQueueRead = 0x3002DA0;
inline constexpr uint32_t kFillValueRing = 0x3001040;  // 32 words
inline constexpr uint32_t kFillValueSlot = 0x30010C0;
inline constexpr uint32_t kDeferredRing = 0x3000C40;   // 128 words
inline constexpr uint32_t kDeferredWrite = 0x30034A0;
inline constexpr uint32_t kDeferredRead = 0x3002E20;

bool init_dma_queue(MachineCore& core);
void push_dma_entry(MachineCore& core, uint32_t source, uint32_t destination, uint32_t bytes);
void queue_dma(MachineCore& core, uint32_t source, uint32_t destination, uint32_t bytes);
void queue_dma_fill(MachineCore& core, uint32_t value, uint32_t destination, uint32_t bytes);
uint32_t queue_map_rows(MachineCore& core, uint32_t source, uint32_t destination, uint8_t entries_per_row,
                        uint8_t rows, bool wide);
void queue_tile_blocks(MachineCore& core, uint32_t source, uint32_t destination, uint8_t tiles_per_block,
                       uint8_t blocks);
// Runs the transfers queued for this V-blank.
void drain_dma_queue(MachineCore& core);
void dma_copy_now(MachineCore& core, uint32_t source, uint32_t destination, uint32_t bytes, bool fixed_source);
bool dma_fill_now(MachineCore& core, uint32_t destination, uint32_t value, uint32_t word_count);
// Decompresses rows x row_bytes of LZ77 data into a heap block and copies it
// row by row to the destination, `stride` bytes apart.
bool load_compressed_rows(MachineCore& core, uint32_t source, uint32_t destination, uint16_t row_bytes,
                          uint16_t rows, uint16_t stride);
void queue_deferred_command(MachineCore& core, uint32_t source, uint32_t destination, uint32_t size);

}  // namespace pn
