#pragma once
// The game's heap in EWRAM, kept entirely in guest memory: a used list of
// 12-byte headers in front of each block and a free list of descriptors from
// a fixed pool. Every walk is bounded, so a corrupted chain ends in a failed
// call (or, for the coalescing pass, a bad access), never in a hang.
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

inline constexpr uint32_t kHeapStart = 0x02022800;
inline constexpr uint32_t kHeapLast = 0x0203FFFB;  // last byte handed out
inline constexpr uint32_t kHeapSize = 120828;
inline constexpr uint32_t kHeapMaxRequest = kHeapSize - 12;
inline constexpr uint32_t kHeapPool = 0x02022000;  // free-block descriptors
inline constexpr uint32_t kHeapPoolCount = 170;
inline constexpr uint32_t kHeapFreeHead = 0x03002E04;
inline constexpr uint32_t kHeapUsedHead = 0x03002C84;
inline constexpr uint32_t kHeapSentinel = 0x030010C8;  // its third word links the first used block
inline constexpr uint32_t kHeapWalkLimit = 10240;

bool init_heap(MachineCore& core);
// Data address of a new block (a multiple of 4), or 0. With zero set the data bytes are cleared.
uint32_t heap_alloc(MachineCore& core, uint32_t size, bool zero);
// The freed block's rounded size, or 0 when address is not a live block (nothing changes).
uint32_t heap_free(MachineCore& core, uint32_t address);
// A vacant pool descriptor, or 0.
uint32_t take_heap_descriptor(MachineCore& core);
void coalesce_free_blocks(MachineCore& core);
void write_heap_descriptor(MachineCore& core, uint32_t at, uint32_t size, uint32_t address, uint32_t next);

}  // namespace pn
