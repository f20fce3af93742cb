#pragma once
// A synthetic cartridge image that boots all the way: initialised data, the
// save header strings and default names, the sound driver's tables and a
// scene table whose area 0 runs the event script at `script`.
#include <cstdint>

#include "support/guest_builder.h"

namespace pn::test {

inline constexpr uint32_t kBootScript = 0x08500000;

// The image with area 0 entry 0 starting `script`, with `actors` actors.
RomBuilder bootable_rom(uint32_t script = kBootScript, uint8_t actors = 8);

}  // namespace pn::test
