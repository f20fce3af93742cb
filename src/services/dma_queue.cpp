/*
 * Collects memory transfers in a ring and runs them through DMA 3 when drain_dma_queue is called.
 * The queue functions advance the write index and the drain advances the read index; equal indices
 * mean empty. Fills share the ring, with bit 31 of the source marking a fixed source. Deferred
 * commands go to a second ring, while the dma_*_now functions and load_compressed_rows bypass both
 * and act at once.
 */
#include "services/dma_queue.h"

#include <initializer_list>

#include "machine/bios.h"
#include "machine/machine_core.h"
#include "services/heap.h"

namespace pn {

namespace {

constexpr uint32_t kDma3Source = 0x40000D4;
constexpr uint32_t kDma3Destination = 0x40000D8;
constexpr uint32_t kDma3Control = 0x40000DC;
constexpr uint32_t kDrainStopLine = 220;

// An immediate DMA 3 transfer; 32-bit units when everything is word aligned.
void start_dma3(MachineCore& core, uint32_t source, uint32_t destination, uint32_t bytes, bool fixed_source) {
    uint32_t control = 0x80000000u;
    bool words = source % 4 == 0 && destination % 4 == 0 && bytes % 4 == 0;
    if (words) control |= 0x04000000u;
    if (fixed_source) control |= 0x01000000u;
    // 64 aligned bytes become 16 words (control 0x84000010); from an address ending in 2 they
    // become 32 halfwords (0x80000020). The count must fit in 16 bits, below the flags.
    control |= words ? bytes / 4 : bytes / 2;
    core.write32(kDma3Source, source);
    core.write32(kDma3Destination, destination);
    core.write32(kDma3Control, control);
}

bool drain_must_stop(MachineCore& core) {
    return core.read8(0x4000006) >= kDrainStopLine || core.read8(kDmaQueueRead) == core.read8(kDmaQueueWrite);
}

// Indices count words, three to an entry, so the 85th entry starts at 252 and the next wraps to 0.
uint8_t next_index(uint8_t index) { return index >= 252 ? 0 : uint8_t(index + 3); }

}  // namespace

bool init_dma_queue(MachineCore& core) {
    for (uint32_t a = kDmaQueueRing; a < kDmaQueueRing + 85 * 12; a += 4) core.write32(a, 0);
    for (uint32_t a = kDeferredRing; a < kDeferredRing + 128 * 4; a += 4) core.write32(a, 0);
    for (uint32_t a = kFillValueRing; a < kFillValueRing + 32 * 4; a += 4) core.write32(a, 0);
    core.write8(kDmaQueueWrite, 0);
    core.write8(kDmaQueueRead, 0);
    core.write8(kDeferredWrite, 0);
    core.write8(kDeferredRead, 0);
    core.write32(kFillValueSlot, 0);
    return !core.bad_access;
}

void push_dma_entry(MachineCore& core, uint32_t source, uint32_t destination, uint32_t bytes) {
    uint8_t index = core.read8(kDmaQueueWrite);
    uint32_t entry = kDmaQueueRing + 4u * index;
    core.write32(entry, source);
    core.write32(entry + 4, destination);
    core.write32(entry + 8, bytes);
    // Advanced only once the entry is complete. At most 84 entries can wait, since one more would
    // make the indices equal, which reads as empty.
    core.write8(kDmaQueueWrite, next_index(index));
}

void queue_dma(MachineCore& core, uint32_t source, uint32_t destination, uint32_t bytes) {
    // DMA 3 takes a zero count as 65536 units, so empty requests must not reach the ring.
    if (bytes != 0) push_dma_entry(core, source, destination, bytes);
}

void queue_dma_fill(MachineCore& core, uint32_t value, uint32_t destination, uint32_t bytes) {
    uint32_t slot = core.read32(kFillValueSlot) % 32;
    // The value must stay in memory until the drain, so each fill gets its own slot. Slots repeat
    // after 32 fills, which limits how many may wait.
    uint32_t slot_address = kFillValueRing + 4 * slot;
    core.write32(slot_address, value);
    core.write32(kFillValueSlot, (slot + 1) % 32);
    // If destination or bytes is not a multiple of 4, the transfer uses halfwords and repeats only
    // the value's low half.
    if (bytes != 0) push_dma_entry(core, slot_address | 0x80000000u, destination, bytes);
}

uint32_t queue_map_rows(MachineCore& core, uint32_t source, uint32_t destination, uint8_t entries_per_row,
                        uint8_t rows, bool wide) {
    uint32_t row_bytes = uint32_t(entries_per_row) * 2;
    for (uint32_t r = 0; r < rows; ++r) {
        queue_dma(core, source, destination, row_bytes);
        source += row_bytes;
        destination += wide ? 128 : 64;
    }
    return rows;
}

void queue_tile_blocks(MachineCore& core, uint32_t source, uint32_t destination, uint8_t tiles_per_block,
                       uint8_t blocks) {
    uint32_t block_bytes = uint32_t(tiles_per_block) * 32;
    for (uint32_t b = 0; b < blocks; ++b) {
        queue_dma(core, source, destination, block_bytes);
        source += block_bytes;
        destination += 1024;
    }
}

void drain_dma_queue(MachineCore& core) {
    if (drain_must_stop(core)) return;
    for (int i = 0; i < 85 && !core.bad_access; ++i) {
        uint8_t index = core.read8(kDmaQueueRead);
        uint32_t entry = kDmaQueueRing + 4u * index;
        uint32_t source = core.read32(entry);
        uint32_t destination = core.read32(entry + 4);
        uint32_t bytes = core.read32(entry + 8);
        core.write8(kDmaQueueRead, next_index(index));
        start_dma3(core, source & 0x7FFFFFFF, destination, bytes, source & 0x80000000u);
        if (drain_must_stop(core)) return;
    }
}

void dma_copy_now(MachineCore& core, uint32_t source, uint32_t destination, uint32_t bytes, bool fixed_source) {
    start_dma3(core, source, destination, bytes, fixed_source);
}

bool dma_fill_now(MachineCore& core, uint32_t destination, uint32_t value, uint32_t word_count) {
    if (word_count > 0x10000) return false;
    constexpr uint32_t kFillWord = 0x3007C00;
    uint32_t saved = core.read32(kFillWord);
    // Borrows a RAM word as the source and restores it below, which relies on the transfer being
    // complete when the control write returns.
    core.write32(kFillWord, value);
    core.write32(kDma3Source, kFillWord);
    core.write32(kDma3Destination, destination);
    core.write32(kDma3Control, 0x85000000u | (word_count & 0xFFFF));
    core.write32(kFillWord, saved);
    return !core.bad_access;
}

void queue_deferred_command(MachineCore& core, uint32_t source, uint32_t destination, uint32_t size) {
    if (size == 0) return;
    for (uint32_t word : {source, destination, size}) {
        uint8_t index = core.read8(kDeferredWrite);
        core.write32(kDeferredRing + 4u * index, word);
        // 128 is not a multiple of 3, so a command can straddle the end: one starting at 126 has
        // its size at 0.
        core.write8(kDeferredWrite, uint8_t((index + 1) % 128));
    }
}

bool load_compressed_rows(MachineCore& core, uint32_t source, uint32_t destination, uint16_t row_bytes,
                          uint16_t rows, uint16_t stride) {
    const uint32_t size = uint32_t(row_bytes) * rows;
    const uint32_t buffer = heap_alloc(core, size, true);
    if (buffer == 0) return false;
    // The stream may be longer than the rows asked for; what lies past the
    // block is dropped rather than written over the next heap blocks.
    if (!decompress_lz77_within(core, source, buffer, size, 0x40000)) {
        heap_free(core, buffer);
        return false;
    }
    for (uint32_t row = 0; row < rows && !core.bad_access; ++row)
        copy_or_fill_block(core, buffer + row * row_bytes, destination + row * stride, uint32_t(row_bytes) >> 1);
    // Also reached when bad_access ends the loop early, so the buffer is released on failure too.
    heap_free(core, buffer);
    return !core.bad_access;
}

}  // namespace pn
