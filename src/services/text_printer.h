#pragma once
// The text printer: the game's text encoding drawn into message windows.
#include <cstdint>

namespace pn {

struct MachineCore;

// Copies a text into capital scratch slot `slot` with its first letter raised; the slot's address.
uint32_t copy_capitalized_string(MachineCore& core, uint32_t text, uint32_t slot);

}  // namespace pn
