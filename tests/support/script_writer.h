#pragma once
// Writes synthetic event scripts and expressions: opcode bytes and operands
// laid out from a guest address, then placed with the shared builder
// (GuestWriter for RAM, RomBuilder for the cartridge).
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "support/guest_builder.h"

namespace pn::test {

class ScriptWriter {
public:
    explicit ScriptWriter(uint32_t base) : base_(base) {}

    uint32_t base() const { return base_; }
    // Guest address of the next byte written.
    uint32_t here() const { return base_ + uint32_t(bytes_.size()); }

    ScriptWriter& op(uint8_t opcode) { return u8(opcode); }
    ScriptWriter& u8(uint8_t value);
    ScriptWriter& u16(uint16_t value);
    ScriptWriter& u32(uint32_t value);
    // Expression words, each little-endian.
    ScriptWriter& words(std::initializer_list<uint16_t> values);
    // Overwrites a word written earlier (forward jump targets).
    ScriptWriter& patch32(uint32_t address, uint32_t value);

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    void write_to(GuestWriter& guest) const { guest.put_bytes(base_, bytes_); }
    void write_to(RomBuilder& rom) const { rom.put_bytes(base_, bytes_); }

private:
    uint32_t base_;
    std::vector<uint8_t> bytes_;
};

// Points the live event-script context at a script start: pc there, opcode
// and operand length 0, so the first step fetches the byte at `start`.
void start_event_script(MachineCore& core, uint32_t start);

}  // namespace pn::test
