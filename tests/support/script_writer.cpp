/*
 * Collects script bytes in a buffer, low byte first, and leaves guest memory alone until write_to
 * copies them. The writers return the object so that calls can be chained.
 */
#include "support/script_writer.h"

#include <stdexcept>

#include "engine/event_script.h"

namespace pn::test {

ScriptWriter& ScriptWriter::u8(uint8_t value) {
    bytes_.push_back(value);
    return *this;
}

ScriptWriter& ScriptWriter::u16(uint16_t value) {
    u8(uint8_t(value));
    return u8(uint8_t(value >> 8));
}

ScriptWriter& ScriptWriter::u32(uint32_t value) {
    u16(uint16_t(value));
    return u16(uint16_t(value >> 16));
}

ScriptWriter& ScriptWriter::words(std::initializer_list<uint16_t> values) {
    for (uint16_t v : values) u16(v);
    return *this;
}

ScriptWriter& ScriptWriter::patch32(uint32_t address, uint32_t value) {
    // The whole word must already be written: with 6 bytes from base, the last address accepted is
    // base + 2. Testing the lower bound first keeps the unsigned subtraction from wrapping.
    if (address < base_ || address - base_ + 4 > bytes_.size()) throw std::out_of_range("ScriptWriter: patch outside");
    const uint32_t o = address - base_;
    for (int i = 0; i < 4; ++i) bytes_[o + i] = uint8_t(value >> (8 * i));
    return *this;
}

void start_event_script(MachineCore& core, uint32_t start) {
    GuestWriter guest(core);
    guest.put32(kScriptPc, start).put32(kOperandLength, 0).put8(kScriptOpcode, 0);
}

}  // namespace pn::test
