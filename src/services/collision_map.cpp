/*
 * Works out what an actor's move this frame runs into: map cells tested against a wall mask per
 * direction, and circle or box zones carried by other actors. Outcomes are left in shared bytes,
 * namely the field state bits, the slide direction, the zone actor and the result word, while the
 * return values of the checks report only whether the memory accesses and indexes were good.
 * Positions are taken after adding the velocity, for the moving actor and for a zone's owner
 * alike. Pushing out of a zone rewrites the velocity, so it changes what a later wall check sees.
 */
#include "services/collision_map.h"

#include <cstdlib>

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/game_variables.h"
#include "machine/bios.h"
#include "machine/guest_math.h"
#include "machine/machine_core.h"

namespace pn {

namespace {

// The halfwords the console's bus returns for a zone record it cannot read,
// one per scan (they are the instructions next to each scan's load).
constexpr uint32_t kUnreadableSolidTest = 0x08007D40;
constexpr uint32_t kUnreadableSolidPass = 0x08007EC8;
constexpr uint32_t kUnreadableTouchPass = 0x08008274;

int32_t s32(MachineCore& core, uint32_t address) { return int32_t(core.read32(address)); }
int32_t s16(MachineCore& core, uint32_t address) { return int16_t(core.read16(address)); }
int32_t s8(MachineCore& core, uint32_t address) { return int8_t(core.read8(address)); }

// Position after this frame's move, 16.16.
int32_t next_x(MachineCore& core, uint32_t a) {
    // Added as unsigned numbers so that an overflow wraps instead of being undefined.
    return int32_t(uint32_t(s32(core, a + actor::kX)) + uint32_t(s32(core, a + actor::kVelocityX)));
}
int32_t next_y(MachineCore& core, uint32_t a) {
    return int32_t(uint32_t(s32(core, a + actor::kY)) + uint32_t(s32(core, a + actor::kVelocityY)));
}
// Whole pixels: truncated towards zero, or shifted (rounded down).
int32_t truncated(int32_t v) { return v / 65536; }
// The two differ below zero: -32768, half a pixel, is truncated to 0 but shifted to -1. Walls and
// circles use the first form, boxes and facing triggers the second, and the tests of one kind must
// not mix them.
int32_t shifted(int32_t v) { return v >> 16; }

// Directions are 0 for negative y, 1 for positive y, 2 for negative x and 3 for positive x.
uint16_t wall_mask(MachineCore& core, uint32_t direction) { return core.read16(kWallMasks + 2 * direction); }

uint16_t cell_at(MachineCore& core, uint32_t address) { return core.read16(address); }

// Each direction has six probes of two signed bytes, x then y, hence the 12 byte stride.
uint32_t slide_probe_cell(MachineCore& core, uint32_t map, int32_t x, int32_t y, uint32_t direction, uint32_t probe) {
    const uint32_t p = kSlideProbes + 12 * direction + 2 * probe;
    return map_cell_address(core, map, uint32_t(x + s8(core, p)), uint32_t(y + s8(core, p + 1)));
}

// On an odd address the processor rotates a halfword load by 8 bits, so 0x1234 arrives as
// 0x34000012. Keeping the rotation matters because the value is then used as an actor index and
// may end the scan.
uint32_t zone_actor_index(MachineCore& core, uint32_t zone, uint32_t unreadable_value) {
    if (!is_unreadable_zone_address(zone)) return core.read16(zone + zone::kActor);
    const uint32_t h = core.read16(unreadable_value);
    return (zone & 1) ? (h >> 8 | h << 24) : h;
}

// Walks the zone list: up to 32 words, ending at a 0 word or at a zone whose
// actor is not in the table; zones of inactive actors are skipped. visit
// answers 0 to go on, 1 to stop, -1 on failure.
template <typename Visit>
bool scan_zones(MachineCore& core, uint32_t unreadable_value, Visit visit) {
    for (uint32_t i = 0; i < kZoneListLength; ++i) {
        const uint32_t zone = core.read32(kZoneList + 4 * i);
        if (zone == 0) break;
        const uint32_t owner = zone_actor_index(core, zone, unreadable_value);
        // Tested before the index, so that a failed read is reported as a failure and not taken
        // for the end of the list.
        if (core.bad_access) return false;
        if (!is_actor_index_valid(core, owner)) break;
        if (core.read8(actor_address(core, owner) + actor::kActive) == 0) continue;
        const int answer = visit(zone, owner);
        if (answer < 0) return false;
        if (answer > 0) break;
    }
    return !core.bad_access;
}

// Shape 0 is a circle, any other value a box. A strict test leaves out the circle's rim and the
// box's right and bottom edges.
bool test_zone_shape(MachineCore& core, uint32_t zone, int32_t x, int32_t y, bool strict, bool& inside) {
    if (core.read16(zone + zone::kShape) == 0) return test_circle_zone(core, zone, x, y, strict, inside);
    return test_box_zone(core, zone, x, y, strict, inside);
}

// The zone's owner, checked against the table.
bool zone_owner(MachineCore& core, uint32_t zone, uint32_t& owner_address) {
    // An invalid owner is a failure here, while scan_zones takes it as the end of the list.
    const uint32_t owner = core.read16(zone + zone::kActor);
    if (core.bad_access || !is_actor_index_valid(core, owner)) return false;
    owner_address = actor_address(core, owner);
    return true;
}

// Turns the probe hits into a slide direction plus 1, or 0 for no slide. Only hits gathered at one
// end of the probe row allow a slide, towards the other end: moving in direction 0 with only probe
// 5 blocked gives hits 0x20 and the answer 3, which is direction 2. Hits in the middle or at both
// ends give 0. For directions 2 and 3, up to four hits at the far end still count.
uint32_t slide_from_hits(uint32_t direction, uint32_t hits) {
    if (direction <= 1) {
        if (hits == 0x01 || hits == 0x03) return 4;
        if (hits == 0x20 || hits == 0x30) return 3;
        return 0;
    }
    if (hits == 0x01 || hits == 0x03) return 2;
    if (hits == 0x20 || hits == 0x30 || hits == 0x38 || hits == 0x3C) return 1;
    return 0;
}

}  // namespace

bool is_unreadable_zone_address(uint32_t address) {
    if (address > 0x0FFFFFFF) return true;
    if ((address >> 24) != 0x04) return false;
    // Bit 0 is dropped, so an odd address is judged like the even one below it: 0x04000801 counts
    // as 0x800 and is readable.
    const uint32_t low = address & 0xFFFFFE;
    return low > 0x3FF && low != 0x800 && low != 0x802 && low != 0xFFF780;
}

uint32_t map_cell_address(MachineCore& core, uint32_t map, uint32_t x, uint32_t y) {
    const int32_t width = core.read16(kMapWidth);
    const int32_t height = core.read16(kMapHeight);
    // Cells are 8 pixels wide. The column is cut to 16 bits, and bit 18 of x is the bit that
    // becomes its sign. For x = -8 the column is -1, and a map 64 cells wide turns it into 63. The
    // width is added only once, so the wrap covers a single map width.
    int32_t column = int16_t(uint16_t(x >> 3));
    int32_t row = int16_t(uint16_t(y >> 3));
    // A negative coordinate wraps round to the far edge.
    if (x & (1u << 18)) column += width;
    if (y & (1u << 18)) row += height;
    return map + 2 * uint32_t(gm::add(column, gm::mul(width, row)));
}

uint32_t map_cell_ahead(MachineCore& core, uint32_t map, uint32_t x, uint32_t y, uint32_t direction) {
    if (direction > 3) return 0;
    const int32_t width = core.read16(kMapWidth);
    const int32_t height = core.read16(kMapHeight);
    const int32_t steps = s16(core, kStepsAhead + 2 * direction);
    const int32_t ax = gm::add(int32_t(x), s16(core, kAheadOffsets + 4 * direction));
    const int32_t ay = gm::add(int32_t(y), s16(core, kAheadOffsets + 4 * direction + 2));
    // Starts from the cell at the direction's offset and goes on by whole cells. Column and row
    // are full 32-bit values here, so their sign can be tested directly.
    int32_t column = (ax >> 3) + steps * s16(core, kCellSteps + 4 * direction);
    int32_t row = (ay >> 3) + steps * s16(core, kCellSteps + 4 * direction + 2);
    if (column < 0) column += width;
    if (row < 0) row += height;
    return map + 2 * uint32_t(gm::add(column, gm::mul(width, row)));
}

// Probes 0 to 5 come from the wall table, and kProbeAhead uses the offset that map_cell_ahead
// starts from. A bad direction or probe gives 0, which is not a cell of the map.
uint32_t probe_cell_address(MachineCore& core, uint32_t map, uint32_t x, uint32_t y, uint32_t direction,
                            uint32_t probe) {
    if (direction > 3) return 0;
    int32_t dx, dy;
    if (probe < 6) {
        const uint32_t p = kWallProbes + 12 * direction + 2 * probe;
        dx = s8(core, p);
        dy = s8(core, p + 1);
    } else if (probe == kProbeAhead) {
        dx = s16(core, kAheadOffsets + 4 * direction);
        dy = s16(core, kAheadOffsets + 4 * direction + 2);
    } else {
        return 0;
    }
    return map_cell_address(core, map, x + uint32_t(dx), y + uint32_t(dy));
}

// Option bit 0 turns the wall test on and bit 1 allows a slide on top of it. A wall is not a false
// result: it shows in the field state, and false means a bad index or access.
bool check_wall_collision(MachineCore& core, uint32_t options, uint32_t actor) {
    if (!is_actor_index_valid(core, actor)) return false;
    const uint32_t a = actor_address(core, actor);
    uint8_t state = core.read8(kFieldState);

    uint32_t direction;
    if (state & kStatePushed) {
        // Widened to 64 bits so that the absolute value of the lowest 32-bit number exists. Equal
        // speeds count as movement along x.
        const int64_t vx = s32(core, a + actor::kVelocityX);
        const int64_t vy = s32(core, a + actor::kVelocityY);
        if (std::llabs(vx) < std::llabs(vy)) direction = vy < 0 ? 0 : 1;
        else direction = vx < 0 ? 2 : 3;
    } else {
        // The active byte doubles as the facing: 1 to 4 stand for directions 0 to 3.
        direction = uint8_t(core.read8(a + actor::kActive) - 1);
    }
    if (!(options & 1)) return !core.bad_access;

    const int32_t px = truncated(next_x(core, a));
    const int32_t py = truncated(next_y(core, a));
    const uint32_t map = core.read32(kMapBase);
    const uint16_t mask = wall_mask(core, direction);
    uint32_t hits = 0;
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t cell = probe_cell_address(core, map, uint32_t(px), uint32_t(py), direction, i);
        if (cell_at(core, cell) & mask) hits |= 1u << i;
    }
    if (core.bad_access) return false;
    // No wall: the field state keeps the bits it had, as nothing is cleared here.
    if (hits == 0) return true;

    // If the low three state bits are already exactly sliding and blocked, the slide direction
    // found earlier is kept. Otherwise the actor is marked blocked with no slide, and the steps
    // below may add one.
    if ((state & 7) != (kStateSliding | kStateBlocked)) {
        state |= kStateBlocked;
        core.write8(kFieldState, state);
        core.write8(kSlideDirection, 0);
    }
    if (!(options & 2)) return !core.bad_access;

    const uint32_t slide = slide_from_hits(direction, hits);
    if (slide == 0) return !core.bad_access;

    // Every direction that its own slide probes find walled shuts its mask.
    uint32_t closed = 0;
    for (uint32_t r = 0; r < 4; ++r) {
        const uint16_t mr = wall_mask(core, r);
        for (uint32_t j = 0; j < 6; ++j) {
            if (cell_at(core, slide_probe_cell(core, map, px, py, r, j)) & mr) {
                closed |= mr;
                break;
            }
        }
    }
    if (core.bad_access) return false;
    // slide is a direction plus 1. One shared mask bit is enough to close the way, even if another
    // direction's probes set it.
    if (closed & wall_mask(core, slide - 1)) return !core.bad_access;

    bool solid = false;
    if (!check_solid_zones(core, px, py, solid)) return false;
    // A solid zone rules out the slide but is no failure; the blocked state written above stands.
    if (solid) return true;
    core.write8(kFieldState, uint8_t(state | kStateSliding | kStateBlocked));
    core.write8(kSlideDirection, uint8_t(slide));
    return !core.bad_access;
}

bool test_circle_zone(MachineCore& core, uint32_t zone, int32_t x, int32_t y, bool strict, bool& inside) {
    inside = false;
    uint32_t owner;
    if (!zone_owner(core, zone, owner)) return false;
    const int32_t zx = truncated(next_x(core, owner));
    const int32_t zy = truncated(next_y(core, owner));
    // The distance is cut to 16 bits, so 65546 pixels count as 10. The squares need 64 bits, since
    // two of 32768 add up to 2^31. With radius 10, a point 6 and 8 away has d2 = 100: inside,
    // unless the test is strict.
    const int64_t dx = int16_t(x - zx - s16(core, zone + zone::kA));
    const int64_t dy = int16_t(y - zy - s16(core, zone + zone::kB));
    const int64_t r = core.read16(zone + zone::kC);
    const int64_t d2 = dx * dx + dy * dy;
    inside = strict ? d2 < r * r : d2 <= r * r;
    return !core.bad_access;
}

bool test_box_zone(MachineCore& core, uint32_t zone, int32_t x, int32_t y, bool strict, bool& inside) {
    inside = false;
    uint32_t owner;
    if (!zone_owner(core, zone, owner)) return false;
    const int32_t zx = shifted(next_x(core, owner));
    const int32_t zy = shifted(next_y(core, owner));
    // The left and top edges are moved out by 40 and 32 and the bottom by 8, while the right is
    // taken as it is. With the owner at x = 100, kA = -8 and kC = 16, the box runs from 52 to 116.
    // push_out_of_zone repeats these numbers and has to change with them. kC is unsigned, the
    // other three are signed.
    const int32_t left = zx + s16(core, zone + zone::kA) - 40;
    const int32_t top = zy + s16(core, zone + zone::kB) - 32;
    const int32_t right = zx + core.read16(zone + zone::kC);
    const int32_t bottom = zy + s16(core, zone + zone::kD) + 8;
    if (x >= left && y >= top) inside = strict ? (x < right && y < bottom) : (x <= right && y <= bottom);
    return !core.bad_access;
}

// Ends at the first solid zone that holds the point, edges included. hit is also false after a
// failure, so look at the return value first.
bool check_solid_zones(MachineCore& core, int32_t x, int32_t y, bool& hit) {
    hit = false;
    return scan_zones(core, kUnreadableSolidTest, [&](uint32_t zone, uint32_t) {
        if (!(core.read16(zone + zone::kFlags) & kZoneSolid)) return 0;
        bool inside = false;
        if (!test_zone_shape(core, zone, x, y, false, inside)) return -1;
        if (!inside) return 0;
        hit = true;
        return 1;
    });
}

bool check_zone_triggers(MachineCore& core, uint32_t marker, uint32_t actor, bool solid_pass) {
    if (!is_actor_index_valid(core, actor)) return false;
    const uint32_t a = actor_address(core, actor);
    if (solid_pass) {
        // Goes on after a push, so every later zone is tested against the velocity the earlier
        // pushes left behind.
        return scan_zones(core, kUnreadableSolidPass, [&](uint32_t zone, uint32_t) {
            if (!(core.read16(zone + zone::kFlags) & kZoneSolid)) return 0;
            return push_out_of_zone(core, actor, zone) ? 0 : -1;
        });
    }
    return scan_zones(core, kUnreadableTouchPass, [&](uint32_t zone, uint32_t owner) {
        const uint16_t flags = core.read16(zone + zone::kFlags);
        if (flags & kZoneSolid) return 0;
        int32_t x, y;
        // A circle is measured from a point 16 right and 24 down of the actor's own position, a
        // box from the position itself, since the box margins already allow for the actor.
        if (core.read16(zone + zone::kShape) == 0) {
            x = truncated(next_x(core, a)) + 16;
            y = truncated(next_y(core, a)) + 24;
        } else {
            x = shifted(next_x(core, a));
            y = shifted(next_y(core, a));
        }
        bool inside = false;
        if (!test_zone_shape(core, zone, x, y, true, inside)) return -1;
        const uint16_t event = core.read16(zone + zone::kEvent);
        // Marker bit 3 or the zone's touch flag is needed to set off the event. A zone without an
        // event does not end the scan, so one that overlaps it can still answer.
        if (!inside || event == 0 || !((marker & 8) || (flags & kZoneTouch))) return 0;
        raise_field_event(core, event);
        core.write8(kZoneActor, uint8_t(owner));
        return 1;
    });
}

// Leaves the position alone and replaces the velocity with the way to the zone's edge, so that the
// next move ends there: at x = 100 with the left edge at 90, the velocity becomes -10 pixels. An
// actor outside the zone is left as it is, and that is a success.
bool push_out_of_zone(MachineCore& core, uint32_t actor, uint32_t zone) {
    if (!is_actor_index_valid(core, actor)) return false;
    uint32_t owner;
    if (!zone_owner(core, zone, owner)) return false;
    const uint32_t a = actor_address(core, actor);
    const int32_t x = s32(core, a + actor::kX);
    const int32_t y = s32(core, a + actor::kY);

    if (core.read16(zone + zone::kShape) != 0) {
        const int32_t qx = shifted(next_x(core, a));
        const int32_t qy = shifted(next_y(core, a));
        const int32_t zx = shifted(next_x(core, owner));
        const int32_t zy = shifted(next_y(core, owner));
        const int64_t left = zx + s16(core, zone + zone::kA) - 40;
        const int64_t right = zx + core.read16(zone + zone::kC);
        const int64_t top = zy + s16(core, zone + zone::kB) - 32;
        const int64_t bottom = zy + s16(core, zone + zone::kD) + 8;
        if (core.bad_access) return false;
        // Left and top belong to the box, right and bottom do not, so an actor put on the right
        // edge is outside the next time while one on the left edge is still inside.
        if (!(left <= qx && qx < right && top <= qy && qy < bottom)) return true;
        // The box's two diagonals pick the nearest edge.
        const bool above_falling = (right - left) * (qy - top) < (qx - left) * (bottom - top);
        // In a box of 100 by 50 from the origin, the point (50, 10) is above both diagonals and
        // goes to the top. The point (90, 25) is above the falling one only and goes right. Ties
        // count as below. Only one velocity component is replaced, so movement along the edge goes
        // on.
        const bool above_rising = (qx - left) * (bottom - top) + (right - left) * (qy - bottom) < 0;
        if (above_falling && above_rising)
            core.write32(a + actor::kVelocityY, whole_position(int32_t(top)) - uint32_t(y));
        else if (above_falling)
            core.write32(a + actor::kVelocityX, whole_position(int32_t(right)) - uint32_t(x));
        else if (above_rising)
            core.write32(a + actor::kVelocityX, whole_position(int32_t(left)) - uint32_t(x));
        else
            core.write32(a + actor::kVelocityY, whole_position(int32_t(bottom)) - uint32_t(y));
    } else {
        const int32_t cx = truncated(next_x(core, owner)) + s16(core, zone + zone::kA);
        const int32_t cy = truncated(next_y(core, owner)) + s16(core, zone + zone::kB);
        const int64_t dx = int64_t(truncated(next_x(core, a))) + 16 - cx;
        const int64_t dy = int64_t(truncated(next_y(core, a))) + 24 - cy;
        const int64_t r = core.read16(zone + zone::kC);
        if (core.bad_access) return false;
        if (dx * dx + dy * dy >= r * r) return true;
        // The high byte of the angle picks the table entry. The table values are in 1/256, so with
        // radius 20 a cosine of 256 puts nx 20 pixels from the centre, on the rim in the direction
        // the actor came from.
        const uint32_t i = arctan2_angle(int32_t(dx), int32_t(dy)) >> 8;
        const int32_t nx = cx + int32_t(r * s16(core, kCosineTable16 + 2 * i) / 256);
        const int32_t ny = cy + int32_t(r * s16(core, kSineTable16 + 2 * i) / 256);
        // Back from the feet to the actor's own point, on the pixel's centre.
        core.write32(a + actor::kVelocityX, (uint32_t(nx) << 16) - 0xF8000u - uint32_t(x));
        // 0xF8000 is 15.5 pixels and 0x178000 is 23.5, half a pixel less than the 16 and 24 added
        // above. The half keeps truncation from falling one pixel short of nx and ny.
        core.write32(a + actor::kVelocityY, (uint32_t(ny) << 16) - 0x178000u - uint32_t(y));
    }
    // The pushed bit makes check_wall_collision take the direction from the new velocity instead
    // of the facing.
    core.write8(kFieldState, uint8_t(core.read8(kFieldState) | kStatePushed));
    core.write8(kZoneActor, uint8_t(core.read16(zone + zone::kActor)));
    return !core.bad_access;
}

// Hands over an event: its low 16 bits go to the result word, the event bit tells that it is
// there, and the marker is reset.
void raise_field_event(MachineCore& core, uint32_t event) {
    write_result_word(core, uint16_t(event));
    core.write8(kFieldState, uint8_t(core.read8(kFieldState) | kStateEvent));
    core.write8(kEventMarker, 0);
}

// The position comes from the given actor but the direction from the player's facing, so both
// indexes must be valid. A step trigger on the nearer cell comes first, then a facing trigger on
// the cell ahead, and marker bit 3 counts only when neither is set.
bool check_facing_trigger(MachineCore& core, uint32_t marker, uint32_t actor) {
    const uint32_t player = core.read8(kPlayerIndex);
    if (!is_actor_index_valid(core, actor) || !is_actor_index_valid(core, player)) return false;
    const uint32_t a = actor_address(core, actor);
    const uint32_t px = uint32_t(shifted(next_x(core, a)));
    const uint32_t py = uint32_t(shifted(next_y(core, a)));
    const uint32_t direction = uint8_t(core.read8(actor_address(core, player) + actor::kActive) - 1);
    const uint32_t map = core.read32(kMapBase);
    const uint16_t under = cell_at(core, probe_cell_address(core, map, px, py, direction, kProbeAhead));
    const uint16_t ahead = cell_at(core, map_cell_ahead(core, map, px, py, direction));
    if (core.bad_access) return false;

    // The event of the cell ahead sits in bits 6 to 9: 0x140 gives 5.
    const uint32_t facing_event = (ahead >> 6) & 15;
    if (under & kCellStepTrigger) {
        raise_field_event(core, under & kCellEvent);
    } else if (ahead & kCellFacingTrigger) {
        raise_field_event(core, facing_event);
    } else if (marker & 8) {
        // The nearer cell's event wins over the one ahead. With neither, only the event bit is
        // set, and the result word and the marker keep their values.
        if (under & kCellEvent) raise_field_event(core, under & kCellEvent);
        else if (facing_event) raise_field_event(core, facing_event);
        else core.write8(kFieldState, uint8_t(core.read8(kFieldState) | kStateEvent));
    }
    return !core.bad_access;
}

}  // namespace pn
