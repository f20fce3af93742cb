#pragma once
// The game's variable areas in guest memory: flag bits, byte and halfword
// variables, the pointer registers and the result halfword. Every accessor
// goes through the bus; an index is not limited to its area (the game's own
// opcodes take 16-bit numbers), so an index past the end reaches the guest
// memory that follows, and an address off the map is a bad access.
#include <cstdint>

namespace pn {

struct MachineCore;

inline constexpr uint32_t kFlagBits = 0x03002180;           // 96 bytes, 768 flags
inline constexpr uint32_t kFlagBytes = 96;
inline constexpr uint32_t kByteVariables = 0x02004520;      // 512 bytes
inline constexpr uint32_t kHalfwordVariables = 0x0201DC40;  // 512 halfwords, the first 256 saved
inline constexpr uint32_t kVariableCount = 512;             // what an expression can address
inline constexpr uint32_t kPointerRegisters = 0x03002BB0;   // 16 words
inline constexpr uint32_t kPointerRegisterCount = 16;
inline constexpr uint32_t kResultWord = 0x03001FBC;         // u16

inline constexpr uint32_t flag_byte_address(uint32_t flag) { return kFlagBits + flag / 8; }
inline constexpr uint32_t byte_variable_address(uint32_t index) { return kByteVariables + index; }
inline constexpr uint32_t halfword_variable_address(uint32_t index) { return kHalfwordVariables + 2 * index; }
inline constexpr uint32_t pointer_register_address(uint32_t index) { return kPointerRegisters + 4 * index; }

bool read_flag(MachineCore& core, uint32_t flag);
void write_flag(MachineCore& core, uint32_t flag, bool set);
uint8_t read_byte_variable(MachineCore& core, uint32_t index);
void write_byte_variable(MachineCore& core, uint32_t index, uint8_t value);
uint16_t read_halfword_variable(MachineCore& core, uint32_t index);
void write_halfword_variable(MachineCore& core, uint32_t index, uint16_t value);
uint32_t read_pointer_register(MachineCore& core, uint32_t index);
void write_pointer_register(MachineCore& core, uint32_t index, uint32_t value);
uint16_t read_result_word(MachineCore& core);
void write_result_word(MachineCore& core, uint16_t value);

}  // namespace pn
