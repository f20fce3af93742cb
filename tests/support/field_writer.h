#pragma once
// Field fixtures: an attribute map in guest memory, trigger zones and the
// zone list, and the cartridge tables the probes and the push-out read.
#include <array>
#include <cstdint>
#include <vector>

#include "support/guest_builder.h"

namespace pn::test {

// The map's size halfwords, the map base word and the cells (row-major).
void put_attribute_map(GuestWriter& guest, uint32_t cells, uint16_t width, uint16_t height,
                       const std::vector<uint16_t>& values);
// One cell of the map put there.
void put_map_cell(MachineCore& core, uint32_t column, uint32_t row, uint16_t value);

struct TriggerZoneRecord {
    uint16_t actor = 0;
    uint16_t event = 0;
    uint16_t shape = 0;  // 0 circle, else box
    uint16_t flags = 0;  // bit 0 touch, bit 1 solid
    int16_t a = 0;       // circle centre x / box left
    int16_t b = 0;       // circle centre y / box top
    uint16_t c = 0;      // radius / box right
    int16_t d = 0;       // box bottom
};
void put_trigger_zone(GuestWriter& guest, uint32_t address, const TriggerZoneRecord& zone);
// The 32 words of the zone list: the given addresses, then zeros.
void put_zone_list(GuestWriter& guest, const std::vector<uint32_t>& zones);

// Per direction (up, down, left, right) six {dx, dy} probe points.
using ProbeTable = std::array<std::array<std::array<int8_t, 2>, 6>, 4>;
struct CollisionTables {
    ProbeTable wall;
    ProbeTable slide;
    std::array<uint16_t, 4> masks;
    std::array<std::array<int16_t, 2>, 4> steps;
    std::array<int16_t, 4> steps_ahead;
    std::array<std::array<int16_t, 2>, 4> ahead;
};
void put_collision_tables(RomBuilder& rom, const CollisionTables& tables);
// 320 s16 entries of 256 sin(2 pi i / 256), so the cosine can be read 64 on.
void put_sine_table(RomBuilder& rom, uint32_t address);

}  // namespace pn::test
