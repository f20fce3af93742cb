#pragma once
// The opcode groups the event-script switch hands work to, and the small
// helpers they share. Internal to the event-script interpreter.
#include <cstdint>

#include "engine/event_script.h"

namespace pn {

struct MachineCore;

inline constexpr OpcodeOutcome kOpcodeOk{kScriptOk, 0};
inline OpcodeOutcome opcode_failed(uint32_t address) { return OpcodeOutcome{kScriptOperationFailed, address}; }

// Copies an operand word into the argument area and resolves it there.
uint32_t resolved_operand(MachineCore& core, uint32_t operand_address, uint32_t area_offset);

// Bit 7 of DISPCNT: while it is set, video memory is written at once.
bool display_in_forced_blank(MachineCore& core);

// Graphics: 6, 7, 8, 9, 24, 52, 53.
OpcodeOutcome run_graphics_opcode(MachineCore& core, uint32_t opcode, uint32_t pc);
// Sound: 10, 11, 86, 87, 92, 94.
OpcodeOutcome run_sound_opcode(MachineCore& core, uint32_t opcode, uint32_t pc);
// Saves and the game reset: 67, 88, 90, 95, 96.
OpcodeOutcome run_save_opcode(MachineCore& core, uint32_t opcode, uint32_t pc);

}  // namespace pn
