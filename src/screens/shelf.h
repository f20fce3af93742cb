#pragma once
// The made-items shelf's operations that other screens use.
#include <cstdint>

namespace pn {

struct MachineCore;

// Removes made_items[slot]; the bytes after it move down, the last becomes 0.
bool remove_made_item(MachineCore& core, uint32_t slot);

}  // namespace pn
