#include "services/collision_map.h"

#include <gtest/gtest.h>

#include "engine/game_variables.h"
#include "services/field_fixture.h"

namespace pn {
namespace {

using test::kPartner;
using test::kPlayer;
using test::TriggerZoneRecord;

class Collision : public test::FieldFixture {
protected:
    uint32_t cell(uint32_t column, uint32_t row) { return kFieldMapBuffer + 2 * (column + test::kMapCols * row); }
};

TEST_F(Collision, CellAddressesWrapNegativeCoordinatesToTheFarEdge) {
    struct Case {
        int32_t x, y;
        uint32_t column, row;
    };
    const Case cases[] = {
        {0, 0, 0, 0}, {7, 15, 0, 1}, {8, 16, 1, 2}, {-8, 0, 39, 0}, {-1, 0, 39, 0}, {0, -1, 0, 29}, {-9, -9, 38, 28},
    };
    for (const Case& c : cases)
        EXPECT_EQ(map_cell_address(*core, kFieldMapBuffer, uint32_t(c.x), uint32_t(c.y)), cell(c.column, c.row))
            << c.x << "," << c.y;
}

TEST_F(Collision, CellAheadStepsFromTheAheadPoint) {
    // Up: (x + 20, y + 8), one row up; right: (x + 39, y + 20), one column on.
    EXPECT_EQ(map_cell_ahead(*core, kFieldMapBuffer, 0, 16, 0), cell(2, 2));
    EXPECT_EQ(map_cell_ahead(*core, kFieldMapBuffer, 0, 16, 3), cell(5, 4));
    EXPECT_EQ(map_cell_ahead(*core, kFieldMapBuffer, 0, uint32_t(-8), 0), cell(2, 29));  // row -1 wraps
    EXPECT_EQ(map_cell_ahead(*core, kFieldMapBuffer, 0, 0, 4), 0u);
    EXPECT_EQ(probe_cell_address(*core, kFieldMapBuffer, 0, 16, 0, kProbeAhead), cell(2, 3));
    EXPECT_EQ(probe_cell_address(*core, kFieldMapBuffer, 0, 16, 1, 5), cell(4, 5));
    EXPECT_EQ(probe_cell_address(*core, kFieldMapBuffer, 0, 16, 1, 6), 0u);
    EXPECT_EQ(probe_cell_address(*core, kFieldMapBuffer, 0, 16, 4, 0), 0u);
    EXPECT_FALSE(core->bad_access);
}

// On a map of 65535 x 65535 cells the cell offset passes 2^31: the address
// wraps as a 32-bit sum (the sanitizer build stops on a signed overflow).
TEST_F(Collision, CellAddressesOfAHugeMapWrap) {
    core->write16(kMapWidth, 0xFFFF);
    core->write16(kMapHeight, 0xFFFF);
    // Row -1 wrapped to 65534.
    EXPECT_EQ(map_cell_address(*core, kFieldMapBuffer, 0, 0x7FFF8), kFieldMapBuffer + 2u * (65535u * 65534u));
    // Up from y 0x40008: row 32769, column 2.
    EXPECT_EQ(map_cell_ahead(*core, kFieldMapBuffer, 0, 0x40008, 0), kFieldMapBuffer + 2u * (2u + 65535u * 32769u));
}

// The player at (76, 80) moving one pixel: the probes of the direction meet
// the walls placed for each case, and the hit pattern picks the slide.
TEST_F(Collision, HitPatternsChooseTheSlideDirection) {
    struct Case {
        const char* name;
        uint8_t facing;
        int32_t vx, vy;
        std::vector<std::pair<uint32_t, uint32_t>> walls;  // cells
        uint8_t state;
        uint8_t slide;
    };
    // Moving up the probes lie on row 10 (y 79 + 8), columns 9..14 (x 76 ..
    // 115); moving left on column 9 (x 75), rows 11, 11, 12, 12, 13, 13.
    const Case cases[] = {
        {"up, probe 0", 1, 0, -0x10000, {{9, 10}}, 5, 4},
        {"down, probes 0 and 1", 2, 0, 0x10000, {{9, 14}, {10, 14}}, 5, 4},
        {"down, probes 0 and 2", 2, 0, 0x10000, {{9, 14}, {11, 14}}, 4, 0},
        {"up, probes 4 and 5", 1, 0, -0x10000, {{14, 10}, {13, 10}}, 5, 3},
        {"up, probe 5", 1, 0, -0x10000, {{14, 10}}, 5, 3},
        {"up, probe 2", 1, 0, -0x10000, {{11, 10}}, 4, 0},
        {"up, all probes", 1, 0, -0x10000, {{9, 10}, {10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}}, 4, 0},
        {"left, probes 0 and 1", 3, -0x10000, 0, {{9, 11}}, 5, 2},
        {"left, probes 4 and 5", 3, -0x10000, 0, {{9, 13}}, 5, 1},
        {"left, probes 2-5", 3, -0x10000, 0, {{9, 12}, {9, 13}}, 5, 1},
        {"left, probes 2 and 3", 3, -0x10000, 0, {{9, 12}}, 4, 0},
        {"nothing in the way", 1, 0, -0x10000, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        place(kPlayer, 76, 80, c.facing);
        set_velocity(kPlayer, c.vx, c.vy);
        for (auto [column, row] : c.walls) wall(column, row);
        ASSERT_TRUE(check_wall_collision(*core, 3, kPlayer)) << c.name;
        EXPECT_EQ(state(), c.state) << c.name;
        EXPECT_EQ(core->read8(kSlideDirection), c.slide) << c.name;
    }
}

// Every probe of every direction on a cell of its own, so that each of the 64
// hit patterns can be placed and its slide checked against the rule.
class EveryHitPattern : public test::FieldFixture {
protected:
    const std::vector<uint8_t>& rom() override {
        static const std::vector<uint8_t> bytes = [] {
            test::CollisionTables t = test::field_tables();
            for (uint32_t side = 2; side < 4; ++side)
                for (uint32_t p = 0; p < 6; ++p) t.wall[side][p][1] = int8_t(8 * p);
            test::RomBuilder r;
            test::put_collision_tables(r, t);
            test::put_sine_table(r, kSineTable16);
            r.put16(0x08007D40, 0x0180);
            return r.bytes();
        }();
        return bytes;
    }
};

TEST_F(EveryHitPattern, SelectsTheSlideOfTheRule) {
    constexpr uint8_t kUp = 1, kDown = 2, kLeft = 3, kRight = 4;
    struct Direction {
        uint8_t facing;
        int32_t vx, vy;
        uint16_t bit;
        bool vertical;
        uint32_t column(uint32_t p) const { return vertical ? 9 + p : facing == kLeft ? 9 : 14; }
        uint32_t row(uint32_t p) const { return !vertical ? 10 + p : facing == kUp ? 10 : 14; }
    };
    const Direction directions[] = {
        {kUp, 0, -0x10000, test::kWallUp, true},
        {kDown, 0, 0x10000, test::kWallDown, true},
        {kLeft, -0x10000, 0, test::kWallLeft, false},
        {kRight, 0x10000, 0, test::kWallRight, false},
    };
    for (const Direction& d : directions) {
        for (uint32_t hits = 0; hits < 64; ++hits) {
            uint8_t slide = 0;
            if (d.vertical) {
                if (hits == 0x01 || hits == 0x03) slide = kRight;
                if (hits == 0x20 || hits == 0x30) slide = kLeft;
            } else {
                if (hits == 0x01 || hits == 0x03) slide = kDown;
                if (hits == 0x20 || hits == 0x30 || hits == 0x38 || hits == 0x3C) slide = kUp;
            }
            SetUp();
            place(kPlayer, 76, 80, d.facing);
            set_velocity(kPlayer, d.vx, d.vy);
            for (uint32_t p = 0; p < 6; ++p)
                if (hits & (1u << p)) wall(d.column(p), d.row(p), d.bit);
            ASSERT_TRUE(check_wall_collision(*core, 3, kPlayer));
            const uint8_t expected = hits == 0 ? 0 : slide ? kStateBlocked | kStateSliding : kStateBlocked;
            EXPECT_EQ(state(), expected) << "facing " << int(d.facing) << " hits 0x" << std::hex << hits;
            EXPECT_EQ(core->read8(kSlideDirection), slide) << "facing " << int(d.facing) << " hits 0x" << std::hex << hits;
        }
    }
}

TEST_F(Collision, OnlyTheDirectionsWallBitBlocks) {
    place(kPlayer, 76, 80, 1);
    set_velocity(kPlayer, 0, -0x10000);
    wall(9, 10, test::kWallDown | test::kWallLeft | test::kWallRight);
    ASSERT_TRUE(check_wall_collision(*core, 3, kPlayer));
    EXPECT_EQ(state(), 0);
    wall(9, 10, test::kWallUp);
    ASSERT_TRUE(check_wall_collision(*core, 1, kPlayer));  // no slide without option bit 1
    EXPECT_EQ(state(), kStateBlocked);
    core->write8(kFieldState, 0);
    ASSERT_TRUE(check_wall_collision(*core, 2, kPlayer));  // walls are tested only with bit 0
    EXPECT_EQ(state(), 0);
}

TEST_F(Collision, SlideIsRefusedByAWallOnItsSideOrASolidZone) {
    // Up with probe 0 hit slides right unless the right slide probes (x 116,
    // column 14) find a right-hand wall, or the point lies in a solid zone.
    auto set_up = [&] {
        SetUp();
        place(kPlayer, 76, 80, 1);
        set_velocity(kPlayer, 0, -0x10000);
        wall(9, 10, test::kWallUp);
    };
    set_up();
    wall(14, 10, test::kWallRight);
    ASSERT_TRUE(check_wall_collision(*core, 3, kPlayer));
    EXPECT_EQ(state(), kStateBlocked);

    set_up();
    wall(14, 10, test::kWallLeft);  // another direction's bit does not count
    ASSERT_TRUE(check_wall_collision(*core, 3, kPlayer));
    EXPECT_EQ(state(), kStateBlocked | kStateSliding);
    EXPECT_EQ(core->read8(kSlideDirection), 4);

    set_up();
    place(5, 76, 79);
    zones({zone(0, {5, 0, 0, kZoneSolid, 0, 0, 4, 0})});
    ASSERT_TRUE(check_wall_collision(*core, 3, kPlayer));
    EXPECT_EQ(state(), kStateBlocked);
}

TEST_F(Collision, APushedActorTakesItsDirectionFromItsVelocity) {
    // Facing up but pushed to the right: the right probes (column 14) are tested.
    place(kPlayer, 76, 80, 1);
    set_velocity(kPlayer, 0x8000, -0x4000);
    core->write8(kFieldState, kStatePushed);
    wall(14, 11, test::kWallRight);
    ASSERT_TRUE(check_wall_collision(*core, 1, kPlayer));
    EXPECT_EQ(state(), kStatePushed | kStateBlocked);
}

TEST_F(Collision, ShapeEdges) {
    place(5, 100, 100);  // zone owner, pixel 100 either way
    const uint32_t box = zone(0, {5, 0, 1, 0, 0, 0, 0, 0});
    const uint32_t circle = zone(1, {5, 0, 0, 0, 0, 0, 10, 0});
    struct Case {
        uint32_t zone;
        int32_t x, y;
        bool strict, inside;
    };
    const Case cases[] = {
        {box, 60, 100, true, true},     // x = Zx - 40 enters
        {box, 59, 100, true, false},
        {box, 99, 100, true, true},
        {box, 100, 100, true, false},   // x = Zx leaves (strict)
        {box, 100, 100, false, true},
        {box, 101, 100, false, false},  // x = Zx + 1 leaves (not strict)
        {box, 80, 68, true, true},      // y = Zy - 32 enters
        {box, 80, 67, true, false},
        {box, 80, 108, true, false},    // y = Zy + 8 leaves (strict)
        {box, 80, 108, false, true},
        {box, 80, 109, false, false},
        {circle, 109, 100, true, true},  // distance 9
        {circle, 110, 100, true, false},  // distance 10
        {circle, 110, 100, false, true},
        {circle, 111, 100, false, false},
        {circle, 106, 108, true, false},  // 6, 8: distance 10
        {circle, 94, 92, false, true},
    };
    for (const Case& c : cases) {
        bool inside = !c.inside;
        const bool ok = c.zone == box ? test_box_zone(*core, c.zone, c.x, c.y, c.strict, inside)
                                      : test_circle_zone(*core, c.zone, c.x, c.y, c.strict, inside);
        ASSERT_TRUE(ok);
        EXPECT_EQ(inside, c.inside) << (c.zone == box ? "box " : "circle ") << c.x << "," << c.y << " strict "
                                    << c.strict;
    }
    // The owner's own velocity moves the zone.
    set_velocity(5, 0x10000, 0);
    bool inside = false;
    ASSERT_TRUE(test_box_zone(*core, box, 100, 100, true, inside));
    EXPECT_TRUE(inside);
    // A zone owned by an actor outside the table fails.
    const uint32_t stray = zone(2, {16, 0, 1, 0, 0, 0, 0, 0});
    EXPECT_FALSE(test_box_zone(*core, stray, 0, 0, true, inside));
}

// The touch pass tests the player's point after its move: a circle at the
// feet (x + 16, y + 24), a box at the point itself.
TEST_F(Collision, TouchZonesRaiseTheirEventWithTheKeyOrOnTouch) {
    struct Case {
        const char* name;
        uint16_t event, shape, flags;
        uint8_t marker;
        bool raised;
    };
    const Case cases[] = {
        {"touch circle", 7, 0, kZoneTouch, 0, true},
        {"touch box", 7, 1, kZoneTouch, 0, true},
        {"keyed circle without key", 7, 0, 0, 0, false},
        {"keyed circle with key", 7, 0, 0, 8, true},
        {"event 0 never fires", 0, 0, kZoneTouch, 8, false},
        {"solid zones are not touched", 7, 0, kZoneSolid | kZoneTouch, 8, false},
    };
    for (const Case& c : cases) {
        SetUp();
        place(kPlayer, 100, 100);
        place(6, 116, 124);  // circle centre on the player's feet
        place(7, 120, 110);  // box reaching back over the player's point
        const uint32_t owner = c.shape == 0 ? 6 : 7;
        zones({zone(0, {uint16_t(owner), c.event, c.shape, c.flags, 0, 0, 3, 0})});
        core->write8(kEventMarker, 9);
        ASSERT_TRUE(check_zone_triggers(*core, c.marker, kPlayer, false)) << c.name;
        EXPECT_EQ(read_result_word(*core), c.raised ? c.event : 0) << c.name;
        EXPECT_EQ(state() & kStateEvent, c.raised ? kStateEvent : 0) << c.name;
        EXPECT_EQ(core->read8(kZoneActor), c.raised ? owner : 0u) << c.name;
        EXPECT_EQ(core->read8(kEventMarker), c.raised ? 0 : 9) << c.name;
    }
}

TEST_F(Collision, ZoneScansEndAtAZeroWordOrAStrayOwnerAndSkipInactiveOwners) {
    place(kPlayer, 100, 100);
    place(6, 116, 124);
    place(8, 116, 124, 0);  // inactive
    const uint32_t hit = zone(0, {6, 5, 0, kZoneTouch, 0, 0, 3, 0});
    const uint32_t asleep = zone(1, {8, 4, 0, kZoneTouch, 0, 0, 3, 0});
    const uint32_t stray = zone(2, {200, 3, 0, kZoneTouch, 0, 0, 3, 0});
    struct Case {
        std::vector<uint32_t> list;
        uint16_t event;
    };
    const Case cases[] = {
        {{asleep, hit}, 5},
        {{stray, hit}, 0},
        {{0, hit}, 0},
        {{hit}, 5},
    };
    for (const Case& c : cases) {
        write_result_word(*core, 0);
        zones(c.list);
        ASSERT_TRUE(check_zone_triggers(*core, 0, kPlayer, false));
        EXPECT_EQ(read_result_word(*core), c.event);
    }
    // The 32nd word is the last one read.
    std::vector<uint32_t> full(32, asleep);
    full[31] = hit;
    zones(full);
    write_result_word(*core, 0);
    ASSERT_TRUE(check_zone_triggers(*core, 0, kPlayer, false));
    EXPECT_EQ(read_result_word(*core), 5);
}

TEST_F(Collision, UnreadableZoneAddressesReadTheConsolesBusValue) {
    EXPECT_TRUE(is_unreadable_zone_address(0x04000400));
    EXPECT_TRUE(is_unreadable_zone_address(0x10000000));
    EXPECT_TRUE(is_unreadable_zone_address(0x04000401));
    EXPECT_FALSE(is_unreadable_zone_address(0x04000800));
    EXPECT_FALSE(is_unreadable_zone_address(0x04000803));
    EXPECT_FALSE(is_unreadable_zone_address(0x04FFF780));
    EXPECT_FALSE(is_unreadable_zone_address(0x040003FE));
    EXPECT_FALSE(is_unreadable_zone_address(0x0FFFFFFF));

    // The cartridge halfwords give 0x0100 (or 0x01000000 rotated): not an
    // actor, so the scan ends there without touching the address.
    place(kPlayer, 100, 100);
    place(6, 116, 124);
    const uint32_t hit = zone(0, {6, 5, 0, kZoneTouch, 0, 0, 3, 0});
    for (uint32_t unreadable : {0x04000400u, 0x10000000u, 0x04000401u}) {
        zones({unreadable, hit});
        ASSERT_TRUE(check_zone_triggers(*core, 0, kPlayer, false));
        EXPECT_EQ(read_result_word(*core), 0);
        bool solid = true;
        ASSERT_TRUE(check_solid_zones(*core, 0, 0, solid));
        EXPECT_FALSE(solid);
        ASSERT_TRUE(check_zone_triggers(*core, 0, kPlayer, true));
        EXPECT_FALSE(core->bad_access);
    }
    // A readable I/O address is read through the bus like any other.
    zones({0x04000800, hit});
    EXPECT_FALSE(check_zone_triggers(*core, 0, kPlayer, false));
    EXPECT_TRUE(core->bad_access);
}

TEST_F(Collision, SolidBoxesPushToTheNearestEdge) {
    // Box 80..120 x 78..118 round actor 7 at (120, 110).
    struct Case {
        const char* name;
        int32_t x, y;
        int32_t vx, vy;  // whole pixels
        bool pushed;
    };
    const Case cases[] = {
        {"top", 100, 80, 0, -2, true},
        {"bottom", 100, 116, 0, 2, true},
        {"right", 118, 98, 2, 0, true},
        {"left", 82, 98, -2, 0, true},
        {"outside", 120, 98, 0, 0, false},
    };
    for (const Case& c : cases) {
        SetUp();
        place(7, 120, 110);
        place(kPlayer, c.x, c.y);
        zones({zone(0, {7, 0, 1, kZoneSolid, 0, 0, 0, 0})});
        ASSERT_TRUE(check_zone_triggers(*core, 0, kPlayer, true)) << c.name;
        EXPECT_EQ(vx_of(kPlayer), c.vx * 65536) << c.name;
        EXPECT_EQ(vy_of(kPlayer), c.vy * 65536) << c.name;
        EXPECT_EQ(state(), c.pushed ? kStatePushed : 0) << c.name;
        EXPECT_EQ(core->read8(kZoneActor), c.pushed ? 7 : 0) << c.name;
    }
}

TEST_F(Collision, SolidCirclesPushTheFeetOutToTheRadius) {
    struct Case {
        int32_t x, y;
        int32_t vx, vy;  // whole pixels
    };
    // Centre (116, 124), radius 10; the feet are the point plus (16, 24).
    const Case cases[] = {
        {102, 100, 8, 0},   // feet 2 px right of the centre
        {100, 103, 0, 7},   // 3 px below
        {98, 100, -8, 0},   // 2 px left
        {110, 110, 0, 0},   // outside: untouched
    };
    for (const Case& c : cases) {
        SetUp();
        place(6, 116, 124);
        place(kPlayer, c.x, c.y);
        zones({zone(0, {6, 0, 0, kZoneSolid, 0, 0, 10, 0})});
        ASSERT_TRUE(check_zone_triggers(*core, 0, kPlayer, true));
        EXPECT_EQ(vx_of(kPlayer), c.vx * 65536) << c.x << "," << c.y;
        EXPECT_EQ(vy_of(kPlayer), c.vy * 65536) << c.x << "," << c.y;
        const bool pushed = c.vx != 0 || c.vy != 0;
        EXPECT_EQ(state(), pushed ? kStatePushed : 0);
    }
}

TEST_F(Collision, FacingTriggerReadsTheCellsAhead) {
    // Facing up at (76, 80): the cell under the ahead point is (12, 11), the
    // cell ahead (12, 10).
    struct Case {
        const char* name;
        uint16_t under, ahead;
        uint8_t marker;
        bool raised;
        uint16_t event;
    };
    const Case cases[] = {
        {"step trigger", 0x400 | 5, 0, 0, true, 5},
        {"step trigger without event", 0x400, 7 << 6, 0, true, 0},
        {"facing trigger", 0, 0x800 | 6 << 6, 0, true, 6},
        {"cell event needs the key", 3, 0, 0, false, 0},
        {"cell event with the key", 3, 9 << 6, 8, true, 3},
        {"facing event with the key", 0, 9 << 6, 8, true, 9},
        {"nothing but the key", 0, 0, 8, true, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        place(kPlayer, 76, 80, 1);
        test::put_map_cell(*core, 12, 11, c.under);
        test::put_map_cell(*core, 12, 10, c.ahead);
        write_result_word(*core, 77);
        ASSERT_TRUE(check_facing_trigger(*core, c.marker, kPlayer)) << c.name;
        EXPECT_EQ(state(), c.raised ? kStateEvent : 0) << c.name;
        const uint16_t expected = c.raised && (c.event || c.under || c.ahead) ? c.event : 77;
        EXPECT_EQ(read_result_word(*core), expected) << c.name;
    }
}

TEST_F(Collision, ActorsOutsideTheTableFail) {
    EXPECT_FALSE(check_wall_collision(*core, 3, 16));
    EXPECT_FALSE(check_zone_triggers(*core, 0, 16, true));
    EXPECT_FALSE(check_zone_triggers(*core, 0, 16, false));
    EXPECT_FALSE(check_facing_trigger(*core, 0, 16));
    EXPECT_FALSE(push_out_of_zone(*core, 16, zone(0, {1, 0, 0, kZoneSolid, 0, 0, 1, 0})));
    core->write32(kActorTable, 0);
    EXPECT_FALSE(check_wall_collision(*core, 3, kPlayer));
}

TEST_F(Collision, AMapPointerOffTheBusIsABadAccess) {
    place(kPlayer, 76, 80, 1);
    core->write32(kMapBase, 0x01000000);
    EXPECT_FALSE(check_wall_collision(*core, 3, kPlayer));
    EXPECT_TRUE(core->bad_access);
}

}  // namespace
}  // namespace pn
