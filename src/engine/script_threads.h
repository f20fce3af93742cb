#pragma once
// Script threads: up to sixteen event-script contexts kept in guest slots.
// Each frame the runner swaps a live thread's variables into the live
// interpreter addresses, runs the interpreter with its own budget, and swaps
// them back; slot 0 holds the main context meanwhile.
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

inline constexpr uint32_t kThreadSlots = 0x03000050;  // 17 x ScriptThreadSlot
inline constexpr uint32_t kThreadSlotSize = 84;
inline constexpr uint32_t kThreadSlotCount = 17;  // slot 0 is the main context's save area
inline constexpr uint32_t kLastThreadSlot = 16;

// ScriptThreadSlot fields (offsets into a slot).
inline constexpr uint32_t kSlotScriptPc = 0;  // 0 = free slot
inline constexpr uint32_t kSlotReturnAddresses = 4;
inline constexpr uint32_t kSlotOperandLength = 68;
inline constexpr uint32_t kSlotWaitCounter = 72;
inline constexpr uint32_t kSlotResultWord = 74;
inline constexpr uint32_t kSlotScriptOpcode = 76;
inline constexpr uint32_t kSlotCallDepth = 77;
inline constexpr uint32_t kSlotOpcodeStarted = 78;
inline constexpr uint32_t kSlotNoYieldFlag = 79;
inline constexpr uint32_t kSlotYieldFlag = 80;

constexpr uint32_t thread_slot_address(uint32_t slot) { return kThreadSlots + kThreadSlotSize * slot; }

// One field of the context as a slot keeps it and where it lives while running.
struct ThreadContextField {
    uint32_t slot_offset;
    uint32_t size;
    uint32_t live_address;
};

// The ten context fields, in the order every swap copies them.
extern const ThreadContextField thread_context_fields[10];

// Event-script opcode 38. Slot 0 does nothing; a slot above 16 is refused.
bool start_script_thread(MachineCore& core, uint32_t slot, uint32_t script);

// Runs every live thread once; errors go into the event-script runner.
bool run_script_threads(MachineCore& core, ScriptRunner& runner, uint32_t budget);

}  // namespace pn
