#pragma once
// The machine's outer shell: boot, one console frame, the interrupt handler
// and the sample sink. Every failure ends in the one FaultRecord.
#include <cstdint>

namespace pn {

struct MachineCore;

using KeyMask = uint16_t;  // bit 0 A, 1 B, 2 Select, 3 Start, 4 Right, 5 Left, 6 Up, 7 Down, 8 R, 9 L

inline constexpr uint32_t kRunnerBudget = 4096;

bool boot_machine(MachineCore& core, const uint8_t* rom, uint64_t rom_size, const uint8_t* save);
bool run_frame(MachineCore& core, KeyMask keys);
void service_interrupts(MachineCore& core, uint16_t pending);
void push_sample_pair(MachineCore& core, int16_t left, int16_t right);
bool record_fault(MachineCore& core, uint32_t kind, uint32_t detail, uint32_t opcode, uint32_t address);
bool init_console_state(MachineCore& core);

// The hardware half of a boot (steps up to the game's start-up work): the
// core is zeroed, its memory reset and its units and runners built. False
// when the image is missing or not 16 MiB (boot fault recorded).
bool boot_hardware(MachineCore& core, const uint8_t* rom, uint64_t rom_size, const uint8_t* save);
// The hardware step of one frame: keys latched, guest time advanced to the
// start of line 160 with drawing, timers, DMA, sound and interrupts.
void advance_frame_hardware(MachineCore& core, KeyMask keys);

}  // namespace pn
