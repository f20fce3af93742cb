/*
 * Builds the world for field movement tests: a ROM image with probe, speed and script tables, and
 * a fixture that loads it and sets up actors, a map without walls and an empty zone list. A test
 * then places actors, adds walls or zones, runs the code it checks, and reads positions,
 * velocities and scripts back. Directions run up, down, left, right, numbered 1-4 for facings and
 * 0-3 as array indices.
 */
#pragma once
// A small walkable field for the movement and collision tests: probe tables
// round a 40 x 24 footprint (x .. x + 39, y + 8 .. y + 31), one wall bit per
// direction, a speed table of 1 and 2 pixels, and distinct script words for
// every character, direction and companion entry.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/actors.h"
#include "machine/machine_core.h"
#include "services/collision_map.h"
#include "services/field_movement.h"
#include "support/actor_fixture.h"
#include "support/field_writer.h"
#include "support/guest_builder.h"

namespace pn::test {

// One bit per direction; together they make 0xF000, the default of wall().
inline constexpr uint16_t kWallUp = 0x1000, kWallDown = 0x2000, kWallLeft = 0x4000, kWallRight = 0x8000;
inline constexpr uint32_t kMapCols = 40, kMapRows = 30;
inline constexpr uint32_t kPlayer = 2, kPartner = 3;
inline constexpr uint32_t kZoneArea = 0x02010000;

// Script words: walking / running by character, direction; standing by facing.
constexpr uint32_t walk_word(uint32_t c, uint32_t d, bool run) {
    // Each argument has its own hex digit, so a mismatch shows what was picked: character 1,
    // direction 3, running is 0x08201038.
    return 0x08200000 + c * 0x1000 + d * 0x10 + (run ? 8 : 0);
}
constexpr uint32_t stand_word(uint32_t c, uint32_t f) { return 0x08300000 + c * 0x1000 + f * 0x10; }
constexpr uint32_t companion_word(uint32_t side, uint32_t d, bool run) {
    return 0x08400000 + side * 0x1000 + d * 0x10 + (run ? 8 : 0);
}

inline CollisionTables field_tables() {
    CollisionTables t{};
    // Wall probes lie on the footprint's own edge in each direction, at most 8 pixels apart.
    t.wall = {{
        {{{0, 8}, {8, 8}, {16, 8}, {24, 8}, {32, 8}, {39, 8}}},
        {{{0, 31}, {8, 31}, {16, 31}, {24, 31}, {32, 31}, {39, 31}}},
        {{{0, 8}, {0, 12}, {0, 16}, {0, 20}, {0, 24}, {0, 31}}},
        {{{39, 8}, {39, 12}, {39, 16}, {39, 20}, {39, 24}, {39, 31}}},
    }};
    // The same points one pixel further out: y = 7 instead of 8, x = 40 instead of 39.
    t.slide = {{
        {{{0, 7}, {8, 7}, {16, 7}, {24, 7}, {32, 7}, {39, 7}}},
        {{{0, 32}, {8, 32}, {16, 32}, {24, 32}, {32, 32}, {39, 32}}},
        {{{-1, 8}, {-1, 12}, {-1, 16}, {-1, 20}, {-1, 24}, {-1, 31}}},
        {{{40, 8}, {40, 12}, {40, 16}, {40, 20}, {40, 24}, {40, 31}}},
    }};
    t.masks = {kWallUp, kWallDown, kWallLeft, kWallRight};
    t.steps = {{{0, -1}, {0, 1}, {-1, 0}, {1, 0}}};
    t.steps_ahead = {1, 1, 1, 1};
    t.ahead = {{{20, 8}, {20, 31}, {0, 20}, {39, 20}}};
    return t;
}

inline const std::vector<uint8_t>& field_rom() {
    // Built on first use and then shared; const, so no test can change it for the next.
    static const std::vector<uint8_t> bytes = [] {
        RomBuilder r;
        put_collision_tables(r, field_tables());
        put_sine_table(r, kSineTable16);
        // What the bus returns for an unreadable zone: no actor, even or odd.
        r.put16(0x08007D40, 0x0180).put16(0x08007EC8, 0x0180).put16(0x08008274, 0x0180);
        for (uint32_t speed = 1; speed <= 2; ++speed) {
            const int32_t v = int32_t(speed) << 16;
            const int32_t entries[4][2] = {{0, -v}, {0, v}, {-v, 0}, {v, 0}};
            for (uint32_t d = 1; d <= 4; ++d) {
                // Entries are indexed by 4 * speed + direction with directions from 1, so speed 1
                // fills 5-8 and speed 2 fills 9-12. Each is an x, y pair in 16.16 pixels: speed 2
                // left is entry 11, 88 bytes in, with x = -0x20000.
                r.put32(kSpeedTable + 8 * (4 * speed + d), uint32_t(entries[d - 1][0]));
                r.put32(kSpeedTable + 8 * (4 * speed + d) + 4, uint32_t(entries[d - 1][1]));
            }
        }
        for (uint32_t c = 0; c < 2; ++c) {
            // Walk and run words come in pairs, 8 bytes a direction, and standing words start at
            // 0x80. These tables count directions from 0, hence d - 1, unlike the speed table.
            const uint32_t walk = 0x08100000 + 0x100 * c, stand = walk + 0x80;
            r.put32(kCharacterTables + 8 * c, walk).put32(kCharacterTables + 8 * c + 4, stand);
            for (uint32_t d = 1; d <= 4; ++d) {
                r.put32(walk + 8 * (d - 1), walk_word(c, d, false))
                    .put32(walk + 8 * (d - 1) + 4, walk_word(c, d, true));
                r.put32(stand + 4 * (d - 1), stand_word(c, d));
            }
        }
        for (uint32_t side = 0; side < 2; ++side) {
            // Begins above the character tables, which end below 0x08100200, so the two do not
            // overlap.
            const uint32_t table = 0x08100400 + 0x100 * side;
            r.put32(kCompanionTables + 4 * side, table);
            for (uint32_t d = 1; d <= 4; ++d)
                r.put32(table + 8 * (d - 1), companion_word(side, d, false))
                    .put32(table + 8 * (d - 1) + 4, companion_word(side, d, true));
        }
        return r.bytes();
    }();
    return bytes;
}

// Sixteen actors, the player 2 and the partner 3, an open 40 x 30 map.
class FieldFixture : public ::testing::Test {
protected:
    void SetUp() override {
        core = make_core();
        // Memory is set up from the ROM first, because the calls after it write into that memory.
        core->reset_memory(rom().data(), rom().size());
        install_actor_table(*core, 16, 0, 15);
        GuestWriter g(*core);
        g.put8(kPlayerIndex, kPlayer).put8(kPartnerIndex, kPartner).put8(kCollisionOptions, 3);
        put_attribute_map(g, kFieldMapBuffer, kMapCols, kMapRows, std::vector<uint16_t>(kMapCols * kMapRows, 0));
        put_zone_list(g, {});
    }

    // Called from SetUp and not from a constructor, so an override in a derived fixture takes
    // effect. It returns a reference, so the bytes need storage that outlives the call, like the
    // static in field_rom().
    virtual const std::vector<uint8_t>& rom() { return field_rom(); }
    uint32_t rec(uint32_t i) { return actor_address(*core, i); }
    // Whole pixels (on the pixel's centre) and a facing 1-4.
    void place(uint32_t i, int32_t x, int32_t y, uint8_t facing = 2) {
        GuestWriter(*core)
            .put32(rec(i) + actor::kX, whole_position(x))
            .put32(rec(i) + actor::kY, whole_position(y))
            .put8(rec(i) + actor::kActive, facing);
    }
    // Takes raw 16.16 values, 0x10000 for one pixel, with no conversion as in place().
    void set_velocity(uint32_t i, int32_t vx, int32_t vy) {
        GuestWriter(*core)
            .put32(rec(i) + actor::kVelocityX, uint32_t(vx))
            .put32(rec(i) + actor::kVelocityY, uint32_t(vy));
    }
    // Returns the raw fixed-point position, to be compared with whole_position(x) and not with a
    // pixel number.
    int32_t x_of(uint32_t i) { return int32_t(core->read32(rec(i) + actor::kX)); }
    int32_t y_of(uint32_t i) { return int32_t(core->read32(rec(i) + actor::kY)); }
    int32_t vx_of(uint32_t i) { return int32_t(core->read32(rec(i) + actor::kVelocityX)); }
    int32_t vy_of(uint32_t i) { return int32_t(core->read32(rec(i) + actor::kVelocityY)); }
    uint32_t script_of(uint32_t i) { return core->read32(rec(i) + actor::kScriptBase); }
    uint8_t state() { return core->read8(kFieldState); }
    void wall(uint32_t column, uint32_t row, uint16_t bits = 0xF000) { put_map_cell(*core, column, row, bits); }
    // Writes the record, 16 bytes per n, so n = 2 goes to 0x02010020, but does not list it. Pass
    // the returned address to zones() to put it in the zone list.
    uint32_t zone(uint32_t n, const TriggerZoneRecord& record) {
        const uint32_t address = kZoneArea + 16 * n;
        GuestWriter g(*core);
        put_trigger_zone(g, address, record);
        return address;
    }
    void zones(const std::vector<uint32_t>& list) {
        GuestWriter g(*core);
        put_zone_list(g, list);
    }
    GuestWriter guest() { return GuestWriter(*core); }

    std::unique_ptr<MachineCore> core;
};

}  // namespace pn::test
