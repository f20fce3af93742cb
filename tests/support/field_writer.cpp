/*
 * Writes the data that collision and trigger code reads: the attribute map and zones go into guest
 * memory, the probe and sine tables into a ROM image. put_map_cell builds on the width and base
 * that put_attribute_map stores.
 */
#include "support/field_writer.h"

#include <cmath>

#include "services/collision_map.h"

namespace pn::test {

void put_attribute_map(GuestWriter& guest, uint32_t cells, uint16_t width, uint16_t height,
                       const std::vector<uint16_t>& values) {
    guest.put16(kMapWidth, width).put16(kMapHeight, height).put32(kMapBase, cells);
    for (size_t i = 0; i < values.size(); ++i) guest.put16(cells + 2 * uint32_t(i), values[i]);
}

void put_map_cell(MachineCore& core, uint32_t column, uint32_t row, uint16_t value) {
    const uint32_t width = core.read16(kMapWidth);
    // Cells lie row by row, two bytes each: with width 10, column 3 of row 2 is cell 23, at byte
    // 46. A column past the width lands in a later row.
    GuestWriter(core).put16(core.read32(kMapBase) + 2 * (column + width * row), value);
}

void put_trigger_zone(GuestWriter& guest, uint32_t address, const TriggerZoneRecord& zone) {
    guest.put16(address, zone.actor)
        .put16(address + 2, zone.event)
        .put16(address + 4, zone.shape)
        .put16(address + 6, zone.flags)
        .put16(address + 8, uint16_t(zone.a))
        .put16(address + 10, uint16_t(zone.b))
        .put16(address + 12, zone.c)
        .put16(address + 14, uint16_t(zone.d));
}

void put_zone_list(GuestWriter& guest, const std::vector<uint32_t>& zones) {
    // Unused slots are set to 0, so no zone of an earlier list remains; zones beyond
    // kZoneListLength are left out.
    for (uint32_t i = 0; i < kZoneListLength; ++i) guest.put32(kZoneList + 4 * i, i < zones.size() ? zones[i] : 0);
}

void put_collision_tables(RomBuilder& rom, const CollisionTables& t) {
    for (uint32_t d = 0; d < 4; ++d) {
        for (uint32_t p = 0; p < 6; ++p) {
            // Each direction takes 12 bytes, six pairs of offsets: direction 2, probe 3 starts at
            // byte 30.
            rom.put8(kWallProbes + 12 * d + 2 * p, uint8_t(t.wall[d][p][0]));
            rom.put8(kWallProbes + 12 * d + 2 * p + 1, uint8_t(t.wall[d][p][1]));
            rom.put8(kSlideProbes + 12 * d + 2 * p, uint8_t(t.slide[d][p][0]));
            rom.put8(kSlideProbes + 12 * d + 2 * p + 1, uint8_t(t.slide[d][p][1]));
        }
        rom.put16(kWallMasks + 2 * d, t.masks[d]);
        rom.put16(kCellSteps + 4 * d, uint16_t(t.steps[d][0]));
        rom.put16(kCellSteps + 4 * d + 2, uint16_t(t.steps[d][1]));
        rom.put16(kStepsAhead + 2 * d, uint16_t(t.steps_ahead[d]));
        rom.put16(kAheadOffsets + 4 * d, uint16_t(t.ahead[d][0]));
        rom.put16(kAheadOffsets + 4 * d + 2, uint16_t(t.ahead[d][1]));
    }
}

void put_sine_table(RomBuilder& rom, uint32_t address) {
    // 256 steps make a full turn; the 64 extra ones let entry i + 64 serve as the cosine of i.
    // Values run from -256 to 256.
    for (uint32_t i = 0; i < 320; ++i) {
        const double v = std::round(256.0 * std::sin(2.0 * 3.14159265358979323846 * double(i) / 256.0));
        rom.put16(address + 2 * i, uint16_t(int16_t(v)));
    }
}

}  // namespace pn::test
