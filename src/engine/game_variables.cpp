/*
 * Turns an index into a guest address with the header's helpers and makes one bus access of the
 * matching width. Nothing is cached, so guest code sees a write at once. Setting a flag is the
 * exception, as it has to read the byte, change one bit and write it back.
 */
#include "engine/game_variables.h"

#include "machine/machine_core.h"

namespace pn {

bool read_flag(MachineCore& core, uint32_t flag) { return (core.read8(flag_byte_address(flag)) >> (flag % 8)) & 1; }

void write_flag(MachineCore& core, uint32_t flag, bool set) {
    // Flag 267 is bit 3 of byte 33. The other seven flags of the byte must survive, hence the read
    // first.
    const uint32_t address = flag_byte_address(flag);
    const uint8_t bit = uint8_t(1u << (flag % 8));
    const uint8_t old = core.read8(address);
    core.write8(address, set ? uint8_t(old | bit) : uint8_t(old & ~bit));
}

uint8_t read_byte_variable(MachineCore& core, uint32_t index) { return core.read8(byte_variable_address(index)); }

void write_byte_variable(MachineCore& core, uint32_t index, uint8_t value) {
    core.write8(byte_variable_address(index), value);
}

uint16_t read_halfword_variable(MachineCore& core, uint32_t index) {
    return core.read16(halfword_variable_address(index));
}

void write_halfword_variable(MachineCore& core, uint32_t index, uint16_t value) {
    core.write16(halfword_variable_address(index), value);
}

uint32_t read_pointer_register(MachineCore& core, uint32_t index) {
    return core.read32(pointer_register_address(index));
}

void write_pointer_register(MachineCore& core, uint32_t index, uint32_t value) {
    core.write32(pointer_register_address(index), value);
}

uint16_t read_result_word(MachineCore& core) { return core.read16(kResultWord); }

void write_result_word(MachineCore& core, uint16_t value) { core.write16(kResultWord, value); }

}  // namespace pn
