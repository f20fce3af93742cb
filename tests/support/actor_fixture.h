#pragma once
// Actor-table fixtures: a table laid out in EWRAM the way a scene entry lays
// it out, and sprite frames placed in guest memory.
#include <array>
#include <cstdint>
#include <vector>

#include "support/guest_builder.h"

namespace pn::test {

inline constexpr uint32_t kFixtureActorTable = 0x02030000;
inline constexpr uint32_t kFixtureDepthOrder = 0x02033000;
inline constexpr uint32_t kFixtureSortList = 0x02033200;

// count cleared records, the identity depth order, a fresh sort list, the
// camera defaults (bias 64 px, parking 448 / 192, target 105 / 65) and the
// depth-sorted range first..last.
void install_actor_table(MachineCore& core, uint8_t count, uint8_t sort_first, uint8_t sort_last);

// A SpriteFrame: a count byte, a pad byte and three templates per element.
using SpriteElement = std::array<uint16_t, 3>;
void put_sprite_frame(GuestWriter& guest, uint32_t address, const std::vector<SpriteElement>& elements);
void put_sprite_frame(RomBuilder& rom, uint32_t address, const std::vector<SpriteElement>& elements);

}  // namespace pn::test
