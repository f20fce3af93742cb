/*
 * Drives the player's walk and the partner's follow by reading and writing actor records and state
 * bytes in the machine's memory. In a normal frame run_player_control turns the keys into a
 * velocity, lets the zone and wall checks act on it, adds it to the position, then appends the
 * player's new point to a ring of straight legs that the partner walks along. Velocity is the
 * channel between these steps, so their order matters. Positions and velocities are 16.16 fixed
 * point, while the trail holds whole pixels. set_up_field stores the actor indices that the
 * walking code reads back. The later functions place, slide or glide actors from game variables.
 */
#include "services/field_movement.h"

#include <algorithm>
#include <cstdlib>

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/game_variables.h"
#include "machine/bios.h"
#include "machine/guest_math.h"
#include "machine/machine_core.h"
#include "services/collision_map.h"
#include "services/keypad.h"

namespace pn {

namespace {

// A set bit means the key is down in the words tested here, the reverse of the GBA key register.
constexpr uint16_t kKeyA = 1 << 0, kKeyB = 1 << 1, kKeySelect = 1 << 2, kKeyStart = 1 << 3, kKeyRight = 1 << 4,
                   kKeyLeft = 1 << 5, kKeyUp = 1 << 6, kKeyDown = 1 << 7, kKeyR = 1 << 8, kKeyL = 1 << 9;
constexpr uint8_t kMarkerAction = 8;

int32_t s32(MachineCore& core, uint32_t address) { return int32_t(core.read32(address)); }
// Read at offset 2 of a 16.16 field, this gives the whole-pixel part rounded down, so 0x18000
// reads as 1 and -0x8000 as -1.
int32_t s16(MachineCore& core, uint32_t address) { return int16_t(core.read16(address)); }
int32_t s16_var(MachineCore& core, uint32_t index) { return int16_t(read_halfword_variable(core, index)); }

uint32_t character(MachineCore& core) { return core.read8(kCharacterSelection); }

// Table entries by direction or facing 1-4; a facing of 0 reads the word
// before the table, as the game does.
uint32_t walk_script(MachineCore& core, uint32_t c, uint32_t direction, bool running) {
    // A character's 8-byte entry holds a walk table pointer, then a stand table pointer. The walk
    // table has a walk and a run script per direction, so running left (3) reads offset 8 * 2 + 4
    // = 20.
    const uint32_t table = core.read32(kCharacterTables + 8 * c);
    return core.read32(table + 8 * (direction - 1) + (running ? 4 : 0));
}
uint32_t stand_script(MachineCore& core, uint32_t c, uint32_t facing) {
    const uint32_t table = core.read32(kCharacterTables + 8 * c + 4);
    return core.read32(table + 4 * (facing - 1));
}
uint32_t companion_script(MachineCore& core, bool partner_side, uint32_t direction, bool running) {
    // The set's 8-byte entry holds the player side's table pointer, then the partner side's. These
    // tables have no standing scripts, so callers that stand an actor pass running as false and
    // get the walk script.
    const uint32_t table = core.read32(kCompanionTables + 8 * core.read8(kCompanionSet) + (partner_side ? 4 : 0));
    return core.read32(table + 8 * (direction - 1) + (running ? 4 : 0));
}

// Called on every frame of a walk, so a script that is already the actor's base script is left to
// run on instead of being set again.
bool start_if_different(MachineCore& core, uint32_t i, uint32_t script) {
    if (core.read32(actor_address(core, i) + actor::kScriptBase) == script) return !core.bad_access;
    return set_actor_script(core, i, script);
}

// A companion of 0 means none; any other index must be an actor.
bool start_companion(MachineCore& core, uint32_t companion_byte, uint32_t script) {
    // The argument is the address of the index byte, not the index itself.
    const uint32_t companion = core.read8(companion_byte);
    if (companion == 0) return !core.bad_access;
    return is_actor_index_valid(core, companion) && start_if_different(core, companion, script);
}

void clear_velocities(MachineCore& core, uint32_t a) {
    core.write32(a + actor::kVelocityX, 0);
    core.write32(a + actor::kVelocityHeight, 0);
    core.write32(a + actor::kVelocityY, 0);
}

// Moves by this frame's velocity in the plane; the height is left alone.
void apply_velocity(MachineCore& core, uint32_t a) {
    // Unsigned addition wraps, so a negative velocity subtracts. Clearing the velocity afterwards
    // makes it a one-frame displacement that a second call can't add again.
    core.write32(a + actor::kX, core.read32(a + actor::kX) + core.read32(a + actor::kVelocityX));
    core.write32(a + actor::kY, core.read32(a + actor::kY) + core.read32(a + actor::kVelocityY));
    core.write32(a + actor::kVelocityX, 0);
    core.write32(a + actor::kVelocityY, 0);
}

FieldPoint pixel_position(MachineCore& core, uint32_t a) {
    return {s16(core, a + actor::kX + 2), s16(core, a + actor::kY + 2)};
}

// One leg of the trail: it starts at (x, y) and runs by (dx, dy), in whole pixels. It is stored as
// four signed halfwords, 8 bytes in all.
struct TrailPoint {
    int32_t x, y, dx, dy;
};

uint32_t trail_address(uint32_t index) { return kPartnerTrail + 8 * index; }

TrailPoint read_trail_point(MachineCore& core, uint32_t index) {
    const uint32_t p = trail_address(index);
    return {s16(core, p), s16(core, p + 2), s16(core, p + 4), s16(core, p + 6)};
}
void write_trail_point(MachineCore& core, uint32_t index, int32_t x, int32_t y) {
    core.write16(trail_address(index), uint16_t(x));
    core.write16(trail_address(index) + 2, uint16_t(y));
}
// Kept apart from write_trail_point so that record_trail_point can lengthen a leg without moving
// its start.
void write_trail_leg(MachineCore& core, uint32_t index, int32_t dx, int32_t dy) {
    core.write16(trail_address(index) + 4, uint16_t(dx));
    core.write16(trail_address(index) + 6, uint16_t(dy));
}

bool party_indices(MachineCore& core, uint32_t& player, uint32_t& partner) {
    player = core.read8(kPlayerIndex);
    partner = core.read8(kPartnerIndex);
    return is_actor_index_valid(core, player) && is_actor_index_valid(core, partner);
}

// A diagonal leg's component as a whole-pixel step.
int32_t diagonal_step(int32_t d) {
    // Limits the step to -2..2, so -7 gives -2, while a component of 1 stays 1 and is not
    // overshot.
    if (d < -2) return -2;
    if (d < 0) return -1;
    return std::min(d, 2);
}

// True when the distance left points against the motion, meaning the end has been passed. A zero
// on either side gives false, so an axis without motion can't end a leg this way.
bool opposite_sign(int32_t remainder, int32_t velocity) {
    return (remainder > 0 && velocity < 0) || (remainder < 0 && velocity > 0);
}

// The bounds are 64-bit because callers form them as pixels times 65536. If low exceeds high, a
// value under low gives low and any other gives high.
int32_t clamp_to(int64_t v, int64_t low, int64_t high) { return int32_t(v < low ? low : (v > high ? high : v)); }

}  // namespace

bool set_up_field(MachineCore& core, uint32_t player, uint32_t partner, uint32_t player_companion,
                  uint32_t partner_companion, uint32_t box_mask, uint32_t width, uint32_t height, uint32_t map_source,
                  uint32_t zone_list) {
    // All four indices are checked before the first write, so a bad one leaves the field state as
    // it was. A map that fails to load is noticed later, when the indices are already stored.
    for (uint32_t i : {player, partner, player_companion, partner_companion})
        if (!is_actor_index_valid(core, i)) return false;
    core.write8(kCollisionOptions, 3);
    core.write32(kMapBase, kFieldMapBuffer);
    core.write8(kPlayerIndex, uint8_t(player));
    core.write8(kPartnerIndex, uint8_t(partner));
    core.write8(kPlayerCompanion, uint8_t(player_companion));
    core.write8(kPartnerCompanion, uint8_t(partner_companion));
    core.write8(kCharacterSelection, 0);
    core.write8(kPartnerFollowFlag, 0);
    core.write8(kIdleCounter, 0);

    // A source equal to the buffer means the map is already in place and needs no loading.
    if (map_source != kFieldMapBuffer) {
        const bool packed = (core.read8(map_source) & 0xF) == 1;
        const bool loaded = packed ? decompress_lz77(core, map_source, kFieldMapBuffer, kFieldMapBytes)
                                   : core.copy_guest_bytes(kFieldMapBuffer, map_source, kFieldMapBytes);
        if (!loaded || core.bad_access) return false;
    }
    // With a zone_list of 0 the list is filled with zeros, so no zones of the previous field
    // remain.
    for (uint32_t i = 0; i < kZoneListLength; ++i)
        core.write32(kZoneList + 4 * i, zone_list ? core.read32(zone_list + 4 * i) : 0);
    for (uint32_t i = 0; i < 4; ++i) {
        // Box 0 is set up regardless of the mask, and bits 0-2 select boxes 1-3. A mask of 5 sets
        // boxes 0, 1 and 3, and box 2 keeps its old contents.
        if (i != 0 && !(box_mask & (1u << (i - 1)))) continue;
        const uint32_t box = kCameraBoxes + 12 * i;
        // The halfwords are low X, high X, low Y and high Y, the order in which spawn_glide_marker
        // reads box 0.
        core.write16(box, 0);
        core.write16(box + 2, uint16_t(width));
        core.write16(box + 4, 0);
        core.write16(box + 6, uint16_t(height));
        core.write8(box + 8, 1);
    }
    return !core.bad_access;
}

void reset_walk_state(MachineCore& core) {
    write_result_word(core, 0);
    // Without bit 4, run_player_control does not deliver a pending result on its next call. The
    // pending word itself is kept.
    core.write8(kFieldOptions, uint8_t(core.read8(kFieldOptions) & ~4));
    core.write8(kFieldState, 0);
    core.write8(kSlideDirection, 0);
    core.write8(kActionCode, 0);
    core.write8(kZoneActor, 0);
    core.write8(kActionMarker, 0);
}

bool run_player_control(MachineCore& core) {
    // Option bits as used here: 1 turns off Start, Select, L and R; 2 turns off running and makes
    // B an action button; 4 marks a pending result; 8 makes A no longer act.
    const uint8_t options = core.read8(kFieldOptions);
    if (options & 4) {
        // Deliver the result a scene left pending, and nothing else this frame.
        core.write8(kFieldState, kStateDelivered);
        core.write8(kSlideDirection, 0);
        core.write8(kActionCode, 0);
        core.write8(kZoneActor, 0);
        write_result_word(core, uint16_t(core.read32(kPendingResult)));
        // The pending word and its option bit are cleared together, so the result is delivered
        // once and the next frame runs normally.
        core.write32(kPendingResult, 0);
        core.write8(kFieldOptions, uint8_t(options & ~4));
        return !core.bad_access;
    }
    // Must come before walk_player, which tests kFieldState after its wall check: a blocked bit
    // kept from the last frame would stop the player again.
    core.write8(kFieldState, 0);
    core.write8(kSlideDirection, 0);
    core.write8(kActionCode, 0);
    core.write8(kZoneActor, 0);
    core.write8(kActionMarker, 0);
    // walk_player sets this flag when running but does not clear it, so it has to be dropped here
    // first.
    write_flag(core, kRunningFlag, false);

    const uint16_t pressed = core.read16(kKeysPressed);
    uint8_t marker = 0, code = 0;
    // A comes first and leaves the code at 0, so an A press is told from no press by the marker.
    // With option 8 set, A falls through and the other buttons are still tested.
    if ((pressed & kKeyA) && !(options & 8)) {
        marker = kMarkerAction;
    } else if (options & 2) {
        if (pressed & kKeyB) marker = kMarkerAction, code = 1;
    } else if (!(options & 1)) {
        if (pressed & kKeyStart) marker = kMarkerAction, code = 3;
        else if (pressed & (kKeySelect | kKeyL)) marker = kMarkerAction, code = 2;
        else if (pressed & kKeyR) marker = kMarkerAction, code = 3;
    }
    // Stored before the walk because walk_player reads both bytes back to decide whether the
    // player stops.
    core.write8(kActionMarker, marker);
    core.write8(kActionCode, code);

    if (!walk_player(core)) return false;
    const uint32_t player = core.read8(kPlayerIndex);
    // The checks below see the velocity as trimmed by the wall check, with the position not yet
    // changed. The zone check also ran inside walk_player before the wall check, with true as its
    // last argument.
    if (!check_facing_trigger(core, marker, player)) return false;
    if (!check_zone_triggers(core, marker, player, false)) return false;

    const uint32_t a = actor_address(core, player);
    // Has to be taken before apply_velocity, which zeroes the velocity it is derived from.
    core.write8(kPartnerSpeed, uint8_t(movement_speed_class(core, a)));
    apply_velocity(core, a);

    const uint32_t partner = core.read8(kPartnerIndex);
    if (partner != 0) {
        if (!is_actor_index_valid(core, partner)) return false;
        // The player has already moved, so the recorded point is this frame's position. Recording
        // first lets the partner use a leg that includes it.
        if (!record_trail_point(core) || !move_partner_along_trail(core)) return false;
        apply_velocity(core, actor_address(core, partner));
    }

    // Counts frames without a held key and stops at 128, so the byte can't wrap back to 0.
    const uint8_t idle = core.read8(kIdleCounter);
    if (core.read16(kKeysHeld) != 0) core.write8(kIdleCounter, 0);
    else if (idle < 128) core.write8(kIdleCounter, uint8_t(idle + 1));
    return !core.bad_access;
}

// Leaves the player with a velocity but does not move it: the caller applies the velocity after
// its own checks. Direction keys set the velocity, and an action, a wall or a slide may then
// change it.
bool walk_player(MachineCore& core) {
    const uint32_t player = core.read8(kPlayerIndex);
    if (!is_actor_index_valid(core, player)) return false;
    const uint32_t a = actor_address(core, player);
    clear_velocities(core, a);

    const uint16_t held = core.read16(kKeysHeld);
    // With option 2 set, B is an action button, so holding it doesn't run.
    const bool running = !(core.read8(kFieldOptions) & 2) && (held & kKeyB);
    const uint32_t speed = running ? 2 : 1;
    if (running) write_flag(core, kRunningFlag, true);

    // One direction is taken per frame, in the order up, down, left, right, so up and right
    // together walk up. Diagonal input does not add two velocities.
    uint32_t direction = 0;
    if (held & kKeyUp) direction = 1;
    else if (held & kKeyDown) direction = 2;
    else if (held & kKeyLeft) direction = 3;
    else if (held & kKeyRight) direction = 4;

    if (direction != 0) {
        // Entries are an X and a Y velocity, 8 bytes together, with four directions per speed.
        // Walking left is entry 4 * 1 + 3 = 7 at offset 56, and running right is entry 4 * 2 + 4 =
        // 12 at offset 96.
        const uint32_t entry = kSpeedTable + 8 * (4 * speed + direction);
        core.write32(a + actor::kVelocityX, core.read32(entry));
        core.write32(a + actor::kVelocityY, core.read32(entry + 4));
        if (!start_if_different(core, player, walk_script(core, character(core), direction, running))) return false;
        // This byte is the facing: set_standing_animations reads it once the keys are released, so
        // the player stands the way it last walked.
        core.write8(a + actor::kActive, uint8_t(direction));
        if (!start_companion(core, kPlayerCompanion, companion_script(core, false, direction, running))) return false;
    } else if (!set_standing_animations(core, 0)) {
        return false;
    }

    const uint8_t marker = core.read8(kActionMarker);
    // Code 1, the B action, lets the step go on. For the others the step is dropped while the
    // animation chosen above stays.
    if (marker == kMarkerAction && core.read8(kActionCode) != 1) clear_velocities(core, a);  // stops to act

    if (!check_zone_triggers(core, marker, player, true)) return false;
    if (!check_wall_collision(core, core.read8(kCollisionOptions), player)) return false;

    const uint8_t state = core.read8(kFieldState);
    if (state & kStateBlocked) {
        // Stop on the 8-pixel grid line in front of the wall.
        const uint32_t d = direction_from_velocity(core, a);
        if (d != 0) {
            const uint32_t position = d <= 2 ? a + actor::kY : a + actor::kX;
            // Relies on the velocity fields having the same spacing as the position fields, so one
            // offset leads from X to X velocity and from Y to Y velocity.
            const uint32_t velocity = position + (actor::kVelocityX - actor::kX);
            const uint32_t p = core.read32(position);
            // The mask rounds down to 8 pixels; up and left add 4 pixels first so that they don't
            // drop to the grid line beyond. Moving down from 23.5 by 1 gives 24.5, cut to 24, so
            // the velocity becomes 0.5. Moving left from 24.5 by -1 gives 23.5, plus 4 is 27.5,
            // cut to 24, so the velocity becomes -0.5.
            const uint32_t next = p + core.read32(velocity) + ((d == 1 || d == 3) ? 0x40000u : 0u);
            core.write32(velocity, (next & 0xFFF80000u) - p);
        }
        // A blocked step slides one pixel along the direction in kSlideDirection unless it was
        // also pushed. The slide replaces one component and leaves the other as trimmed above.
        if ((state & (kStateSliding | kStateBlocked | kStatePushed)) == (kStateSliding | kStateBlocked)) {
            switch (core.read8(kSlideDirection)) {
            case 1: core.write32(a + actor::kVelocityY, uint32_t(-0x10000)); break;
            case 2: core.write32(a + actor::kVelocityY, 0x10000); break;
            case 3: core.write32(a + actor::kVelocityX, uint32_t(-0x10000)); break;
            case 4: core.write32(a + actor::kVelocityX, 0x10000); break;
            default: break;
            }
        }
    }
    return !core.bad_access;
}

// Gives 0 for still, 1 for walking and 2 for running, and serves as the partner's pixels per
// frame. Whole-pixel parts are compared, so a velocity of 0x8000 counts as 0. A diagonal counts as
// 1; otherwise one part is 0 and the sum is the other.
uint32_t movement_speed_class(MachineCore& core, uint32_t actor_address) {
    const int32_t vx = s16(core, actor_address + actor::kVelocityX + 2);
    const int32_t vy = s16(core, actor_address + actor::kVelocityY + 2);
    if (vx == 0 && vy == 0) return 0;
    if (vx != 0 && vy != 0) return 1;
    return std::abs(vx + vy) < 2 ? 1 : 2;
}

// The larger component decides, and a tie goes to left or right. The 64-bit values let the
// magnitude of the lowest 32-bit number fit.
uint32_t direction_from_velocity(MachineCore& core, uint32_t actor_address) {
    const int64_t vx = s32(core, actor_address + actor::kVelocityX);
    const int64_t vy = s32(core, actor_address + actor::kVelocityY);
    if (vx == 0 && vy == 0) return 0;
    if (std::llabs(vy) > std::llabs(vx)) return vy < 0 ? 1 : 2;
    return vx < 0 ? 3 : 4;
}

bool set_standing_animations(MachineCore& core, uint32_t which) {
    const uint32_t i = core.read8(which ? kPartnerIndex : kPlayerIndex);
    if (!is_actor_index_valid(core, i)) return false;
    // The facing comes from the actor's own byte. The partner uses the other character's table,
    // hence the ^ 1.
    const uint32_t facing = core.read8(actor_address(core, i) + actor::kActive);
    if (!start_if_different(core, i, stand_script(core, character(core) ^ (which ? 1 : 0), facing))) return false;
    return start_companion(core, which ? kPartnerCompanion : kPlayerCompanion,
                           companion_script(core, which != 0, facing, false));
}

// Records the wanted scripts without starting them; move_partner_along_trail does that at its end.
// A kPartnerFacing of 0 marks the request as standing, which is what makes it wait there.
void stop_partner_walk(MachineCore& core, uint32_t partner_address) {
    const uint32_t facing = core.read8(partner_address + actor::kActive);
    core.write32(kPartnerAnimation, stand_script(core, character(core) ^ 1, facing));
    core.write32(kPartnerCompanionAnimation, companion_script(core, true, facing, false));
    core.write8(kPartnerFacing, 0);
    clear_velocities(core, partner_address);
}

// The return value tells whether the map could be read, and the answer is in blocked. The two
// points are opposite corners in any order.
bool is_map_area_blocked(MachineCore& core, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, bool& blocked) {
    blocked = false;
    const uint64_t width = core.read16(kMapWidth);
    const uint64_t height = core.read16(kMapHeight);
    // A map larger than the limit fails the call before its cells are scanned.
    if (width * height > kMaxAreaCells) return false;
    // The player's footprint: 40 pixels wide, from 8 to 31 pixels below its point.
    const uint64_t c0 = std::min<uint64_t>(std::min(x0, x1) / 8, width);
    // The end column and row are exclusive: the single point (80, 80) covers columns 10-13 and
    // rows 11-12. Negative coordinates arrive as huge unsigned values, so the 64-bit sums and the
    // clamp to the map size keep the scan inside the map.
    const uint64_t c1 = std::min<uint64_t>((uint64_t(std::max(x0, x1)) + 39) / 8, width);
    const uint64_t r0 = std::min<uint64_t>((uint64_t(std::min(y0, y1)) + 8) / 8, height);
    const uint64_t r1 = std::min<uint64_t>((uint64_t(std::max(y0, y1)) + 31) / 8, height);
    const uint32_t map = core.read32(kMapBase);
    for (uint64_t r = r0; r < r1; ++r) {
        for (uint64_t c = c0; c < c1; ++c) {
            if (core.read16(map + uint32_t(2 * (c + width * r))) & kCellWalls) blocked = true;
            if (blocked || core.bad_access) return !core.bad_access;
        }
    }
    return !core.bad_access;
}

// Tests the two legs from a to c round the corner b. A wall is a successful call with clear left
// false; a return of false means the map could not be read.
bool is_path_clear(MachineCore& core, FieldPoint a, FieldPoint b, FieldPoint c, bool& clear) {
    clear = false;
    bool blocked = false;
    if (!is_map_area_blocked(core, uint32_t(a.x), uint32_t(a.y), uint32_t(b.x), uint32_t(b.y), blocked)) return false;
    if (blocked) return true;
    if (!is_map_area_blocked(core, uint32_t(b.x), uint32_t(b.y), uint32_t(c.x), uint32_t(c.y), blocked)) return false;
    clear = !blocked;
    return true;
}

// Replaces the trail with a fresh one from the partner to the player: one leg if they share an
// exact X or Y, two otherwise. Callers that hold a leg or read index must fetch it again.
bool reset_partner_trail(MachineCore& core) {
    uint32_t player, partner;
    if (!party_indices(core, player, partner)) return false;
    const uint32_t pa = actor_address(core, player);
    const uint32_t qa = actor_address(core, partner);
    core.write8(kTrailWriteIndex, 0);
    core.write8(kTrailReadIndex, 0);
    const FieldPoint from = pixel_position(core, qa);
    const FieldPoint to = pixel_position(core, pa);
    const int32_t dx = to.x - from.x, dy = to.y - from.y;
    write_trail_point(core, 0, from.x, from.y);
    if (core.read32(pa + actor::kX) == core.read32(qa + actor::kX) ||
        core.read32(pa + actor::kY) == core.read32(qa + actor::kY)) {
        write_trail_leg(core, 0, dx, dy);
        return !core.bad_access;
    }

    // Two legs round a corner: the L-shaped path the map leaves open.
    bool across_clear = false, down_clear = false;
    if (!is_path_clear(core, from, {to.x, from.y}, to, across_clear)) return false;
    if (!is_path_clear(core, from, {from.x, to.y}, to, down_clear)) return false;
    // The vertical leg goes first if just that route is open, or if both routes test alike and the
    // vertical distance is at least as long. From (100, 100) to (124, 140) with both open, the
    // legs are (0, 40) and then (24, 0).
    const bool vertical_first = (across_clear == down_clear && std::abs(dy) >= std::abs(dx)) ||
                                (down_clear && !across_clear);
    // The second leg is now the newest, and it is the one record_trail_point will stretch.
    core.write8(kTrailWriteIndex, 1);
    if (vertical_first) {
        write_trail_leg(core, 0, 0, dy);
        write_trail_point(core, 1, from.x, to.y);
        write_trail_leg(core, 1, dx, 0);
    } else {
        write_trail_leg(core, 0, dx, 0);
        write_trail_point(core, 1, to.x, from.y);
        write_trail_leg(core, 1, 0, dy);
    }
    return !core.bad_access;
}

bool record_trail_point(MachineCore& core) {
    const uint32_t player = core.read8(kPlayerIndex);
    if (!is_actor_index_valid(core, player)) return false;
    const FieldPoint q = pixel_position(core, actor_address(core, player));
    const uint32_t w = core.read8(kTrailWriteIndex);
    // The newest leg is compared with the line from its start to the player, which decides between
    // keeping it, stretching it and beginning another.
    const TrailPoint p = read_trail_point(core, w);
    const int32_t qx = q.x - p.x, qy = q.y - p.y;

    if (qx == 0 || qy == 0) {
        if (qx == p.dx && qy == p.dy) return !core.bad_access;
        if (qy == 0) write_trail_leg(core, w, qx, 0);
        else write_trail_leg(core, w, 0, qy);
    } else if (int64_t(p.dx) * qy == int64_t(p.dy) * qx) {
        // Equal cross products mean the player is still on the line of a diagonal leg, found
        // without dividing: for a leg of (4, 4) and a player at (6, 6), both are 24.
        write_trail_leg(core, w, qx, qy);
    } else {
        // A turn: the next leg starts where the old one ends. After a leg from (100, 100) by (0,
        // 10), a player at (102, 110) adds a leg from (100, 110) by (2, 0).
        const int32_t ex = p.x + p.dx, ey = p.y + p.dy;
        const uint32_t next = (w + 1) % kTrailPoints;
        write_trail_point(core, next, ex, ey);
        write_trail_leg(core, next, q.x - ex, q.y - ey);
        core.write8(kTrailWriteIndex, uint8_t(next));
    }
    return !core.bad_access;
}

// Chooses a velocity and scripts for the partner, and the caller must apply the velocity
// afterwards. It steps along the current leg, stops if near the player, corrects the step at the
// end of a leg, then starts the scripts.
bool move_partner_along_trail(MachineCore& core) {
    uint32_t player, partner;
    if (!party_indices(core, player, partner)) return false;
    const uint32_t pa = actor_address(core, player);
    const uint32_t qa = actor_address(core, partner);
    clear_velocities(core, qa);

    // A speed of 0 means the player did not move, so the partner stands too, even with trail left
    // to walk.
    const uint32_t speed = core.read8(kPartnerSpeed);
    TrailPoint leg = read_trail_point(core, core.read8(kTrailReadIndex));
    if (speed != 0 && (leg.dx != 0 || leg.dy != 0)) {
        uint32_t direction;
        const int32_t step = int32_t(speed);
        if (leg.dx == 0) {
            core.write32(qa + actor::kVelocityY, uint32_t((leg.dy < 0 ? -step : step) * 65536));
            direction = leg.dy < 0 ? 1 : 2;
        } else if (leg.dy == 0) {
            core.write32(qa + actor::kVelocityX, uint32_t((leg.dx < 0 ? -step : step) * 65536));
            direction = leg.dx < 0 ? 3 : 4;
        } else {
            // Diagonal legs ignore the speed for their step and move up to 2 pixels on either
            // axis.
            core.write32(qa + actor::kVelocityX, uint32_t(diagonal_step(leg.dx) * 65536));
            core.write32(qa + actor::kVelocityY, uint32_t(diagonal_step(leg.dy) * 65536));
            direction = direction_from_velocity(core, qa);
        }
        const bool running = speed == 2;
        core.write32(kPartnerAnimation, walk_script(core, character(core) ^ 1, direction, running));
        core.write8(kPartnerFacing, uint8_t(direction));
        core.write32(kPartnerCompanionAnimation, companion_script(core, true, direction, running));
    } else {
        stop_partner_walk(core, qa);
    }

    // Close enough beside or behind the player: stand and start a new trail.
    const int64_t gap_x = std::llabs(int64_t(s32(core, pa + actor::kX)) - s32(core, qa + actor::kX));
    const int64_t gap_y = std::llabs(int64_t(s32(core, pa + actor::kY)) - s32(core, qa + actor::kY));
    // Near means under 1 pixel apart in X and under 24 in Y, or from 1 to under 40 in X and under
    // 1 in Y.
    if ((gap_x < 0x10000 && gap_y < 0x180000) || (gap_x >= 0x10000 && gap_x < 0x280000 && gap_y < 0x10000)) {
        stop_partner_walk(core, qa);
        if (!reset_partner_trail(core)) return false;
    }

    // The end of the leg being walked: passed, or reached on both axes.
    const uint32_t read = core.read8(kTrailReadIndex);
    // Read again because the reset above may have replaced the trail.
    leg = read_trail_point(core, read);
    const int32_t x = s32(core, qa + actor::kX), y = s32(core, qa + actor::kY);
    const int32_t vx = s32(core, qa + actor::kVelocityX), vy = s32(core, qa + actor::kVelocityY);
    const int32_t end_x = leg.x + leg.dx, end_y = leg.y + leg.dy;
    // Pixels left after this step, rounded down, with one pixel added for legs that don't run in
    // the positive direction. For an end of 100, going right from 98.5 by 1 gives 100 - 98.5 - 1 -
    // 0.5 = 0, and going left from 101.5 by -1 gives 101 - 101.5 + 1 - 0.5 = 0.
    const int32_t rest_x =
        int32_t((uint32_t(end_x + (leg.dx <= 0 ? 1 : 0)) << 16) - uint32_t(x) - uint32_t(vx) - 0x8000u) >> 16;
    const int32_t rest_y =
        int32_t((uint32_t(end_y + (leg.dy <= 0 ? 1 : 0)) << 16) - uint32_t(y) - uint32_t(vy) - 0x8000u) >> 16;
    // The sign tests catch a 2-pixel step that jumps over the end without a remainder of exactly
    // 0.
    if ((rest_x == 0 && rest_y == 0) || opposite_sign(rest_x, vx) || opposite_sign(rest_y, vy)) {
        if (read == core.read8(kTrailWriteIndex)) {
            if (std::abs(rest_x) <= 1 && std::abs(rest_y) <= 1 && (vx != 0 || vy != 0)) {
                // Replaces the step with the exact distance to the end, so that applying it leaves
                // no remainder.
                core.write32(qa + actor::kVelocityX, whole_position(end_x) - uint32_t(x));
                core.write32(qa + actor::kVelocityY, whole_position(end_y) - uint32_t(y));
            }
            if (!reset_partner_trail(core)) return false;
        } else {
            // Moves on to the next leg and aims this frame's step at its start, so small errors
            // don't carry round the corner. The animation picked for the old leg stays for this
            // frame.
            const uint32_t next = (read + 1) % kTrailPoints;
            core.write8(kTrailReadIndex, uint8_t(next));
            const TrailPoint corner = read_trail_point(core, next);
            core.write32(qa + actor::kVelocityX, whole_position(corner.x) - uint32_t(x));
            core.write32(qa + actor::kVelocityY, whole_position(corner.y) - uint32_t(y));
        }
    }

    // A stored script of 0 means none has been chosen, and the companion is left alone as well.
    const uint32_t animation = core.read32(kPartnerAnimation);
    if (animation == 0) return !core.bad_access;
    if (animation != core.read32(qa + actor::kScriptBase)) {
        const uint8_t facing = core.read8(kPartnerFacing);
        if (facing != 0) {
            core.write8(qa + actor::kActive, facing);
            if (!set_actor_script(core, partner, animation)) return false;
            core.write32(kStandingDelay, 0);
        } else if (core.read32(kStandingDelay) >= 2) {
            // A partner that just stopped waits a moment before it stands.
            if (!set_actor_script(core, partner, animation)) return false;
            core.write32(kStandingDelay, 0);
        } else {
            // Counts 0 to 1 to 2, so the standing script starts on the third consecutive frame
            // that asks for it, and a halt of one or two frames doesn't break the walk animation.
            core.write32(kStandingDelay, core.read32(kStandingDelay) + 1);
        }
    } else {
        core.write32(kStandingDelay, 0);
    }
    return start_companion(core, kPartnerCompanion, core.read32(kPartnerCompanionAnimation));
}

bool update_partner_follow(MachineCore& core) {
    const uint32_t partner = core.read8(kPartnerIndex);
    if (partner == 0 || core.read8(kPartnerFollowFlag) == 0) return !core.bad_access;
    if (!is_actor_index_valid(core, partner)) return false;
    // The speed comes from the running flag, not from the player's motion, so the partner keeps
    // walking its trail while the player stands. No new point is recorded here.
    core.write8(kPartnerSpeed, uint8_t(1 + (read_flag(core, kRunningFlag) ? 1 : 0)));
    if (!move_partner_along_trail(core)) return false;
    apply_velocity(core, actor_address(core, partner));
    return !core.bad_access;
}

bool place_party_actor(MachineCore& core, uint32_t which, uint32_t choice) {
    const uint32_t player = core.read8(kPlayerIndex);
    const uint32_t i = which ? core.read8(kPartnerIndex) : player;
    if (!is_actor_index_valid(core, i) || !is_actor_index_valid(core, player)) return false;
    const uint32_t a = actor_address(core, i);
    if (which == 0) {
        core.write8(a + actor::kActive, read_byte_variable(core, 17));
        // A choice of 0 takes X from variable 34 and Y from 17; any other takes X from 16 and Y
        // from 34.
        const int32_t x = s16_var(core, choice ? 16 : 34);
        const int32_t y = s16_var(core, choice ? 34 : 17);
        core.write32(a + actor::kX, whole_position(x));
        core.write32(a + actor::kY, whole_position(y));
    } else {
        const uint32_t pa = actor_address(core, player);
        core.write8(a + actor::kActive, core.read8(pa + actor::kActive));
        // The partner is set relative to the player, with variables 35 and 36 as pixel offsets, so
        // the player has to be placed first.
        core.write32(a + actor::kX, core.read32(pa + actor::kX) + (uint32_t(s16_var(core, 35)) << 16));
        core.write32(a + actor::kY, core.read32(pa + actor::kY) + (uint32_t(s16_var(core, 36)) << 16));
    }
    // A zero here means the actor is just placed and its script is left as it is.
    if (read_byte_variable(core, 96) == 0) return !core.bad_access;

    const uint32_t side = which ? 1 : 0;
    const uint32_t facing = core.read8(a + actor::kActive);
    const bool running = core.read16(kKeysHeld) & kKeyB;
    const uint32_t offset = 8 * (facing - 1) + (running ? 4 : 0);
    const uint32_t walk = core.read32(kWalkTablesByCharacter + 4 * (character(core) + side));
    if (!override_actor_script_checked(core, i, core.read32(walk + offset))) return false;
    const uint32_t companion = core.read8(which ? kPartnerCompanion : kPlayerCompanion);
    if (companion != 0) {
        const uint32_t table = core.read32(kCompanionTables + 4 * (core.read8(kCompanionSet) + side));
        const uint32_t script = core.read32(table + offset);
        if (!is_actor_index_valid(core, companion)) return false;
        if (core.read32(actor_address(core, companion) + actor::kScriptBase) != script &&
            !override_actor_script_checked(core, companion, script))
            return false;
    }
    if (which) {
        write_halfword_variable(core, 43, read_halfword_variable(core, 42));
    } else if (running) {
        // With flag 347 clear, a running player's call halves variable 42, say 32 to 16, and a
        // later call for the partner copies that 16 to 43. The order of the two calls therefore
        // matters.
        const uint32_t v = read_flag(core, 347) ? 43 : 42;
        write_halfword_variable(core, v, uint16_t(read_halfword_variable(core, v) >> 1));
    }
    return !core.bad_access;
}

bool restore_party_x(MachineCore& core) {
    const uint32_t player = core.read8(kPlayerIndex);
    if (!is_actor_index_valid(core, player)) return false;
    // Uses the X that slide_party_actor_x saved. Variable 35 is an absolute position here, not the
    // offset it is in place_party_actor.
    core.write32(actor_address(core, player) + actor::kX, whole_position(s16_var(core, 34)));
    if (read_flag(core, 16)) {
        const uint32_t partner = core.read8(kPartnerIndex);
        if (!is_actor_index_valid(core, partner)) return false;
        core.write32(actor_address(core, partner) + actor::kX, whole_position(s16_var(core, 35)));
    }
    return !core.bad_access;
}

bool slide_party_actor_x(MachineCore& core, uint32_t direction_address) {
    const int32_t b101 = read_byte_variable(core, 101);
    const uint32_t i = core.read8(b101 ? kPartnerIndex : kPlayerIndex);
    if (!is_actor_index_valid(core, i)) return false;
    const uint32_t a = actor_address(core, i);
    const int32_t x = s16(core, a + actor::kX + 2);
    // Saved before the actor is moved, so that restore_party_x can put it back.
    write_halfword_variable(core, b101 ? 35 : 34, uint16_t(x));

    const int32_t low = read_byte_variable(core, 96);
    const int32_t b97 = read_byte_variable(core, 97), b98 = read_byte_variable(core, 98);
    const int32_t b99 = read_byte_variable(core, 99), b100 = read_byte_variable(core, 100);
    // Scales X about the fixed point low, with separate ratios on its two sides. With low 100, b98
    // 200 and b100 150, an X of 160 becomes 100 + 50 * 60 / 100 = 130.
    const int32_t mapped = low < x ? low + divide_or_zero((b100 - low) * (x - low), b98 - low)
                                   : b99 + divide_or_zero((low - b99) * (x - b97), low - b97);
    const int32_t frames = 24 * b101 + 32;
    int32_t distance;
    // A nonzero direction starts at the mapped X and travels to the real one; zero travels the
    // other way. For 160 and 130 over 32 frames the speed is 30 * 65536 / 32 = 0xF000, negative in
    // the zero case.
    if (core.read8(direction_address) != 0) {
        core.write32(a + actor::kX, whole_position(mapped));
        distance = x - mapped;
    } else {
        distance = mapped - x;
    }
    core.write32(a + actor::kVelocityX, uint32_t(divide_or_zero(int32_t(uint32_t(distance) << 16), frames)));
    return !core.bad_access;
}

bool interpolate_var_to_grid(MachineCore& core, uint32_t which) {
    const int32_t from = s16_var(core, 38), span = s16_var(core, 39);
    const int32_t to = s16_var(core, 40), scale = s16_var(core, 41);
    // A span of 0 has no ratio, so the variable is left unchanged and the call succeeds.
    if (span == 0) return !core.bad_access;
    const uint32_t v = which ? 16 : 17;
    // The ratio is 16.16. With from 10, span 40, to 100 and scale 80 it is 2.0, so a value of 21
    // becomes 100 + 22 = 122.
    const int32_t ratio = divide_or_zero(int32_t(uint32_t(scale) << 16), span);
    int32_t value = gm::add(to, int32_t((int64_t(s16_var(core, v) - from) * ratio) >> 16));
    // Rounds to the nearest multiple of 8, with halves going up: 122 becomes 120 and 124 becomes
    // 128.
    const int32_t rest = value & 7;
    value = gm::add(value - rest, rest >= 4 ? 8 : 0);
    write_halfword_variable(core, v, uint16_t(value));
    return !core.bad_access;
}

bool set_glide_velocity(MachineCore& core) {
    const uint32_t from = read_byte_variable(core, 96), to = read_byte_variable(core, 97);
    // The added 1 keeps the divisor above zero, and a stored 0 means the glide takes one frame.
    const int64_t frames = int64_t(read_byte_variable(core, 98)) + 1;
    if (!is_actor_index_valid(core, from) || !is_actor_index_valid(core, to)) return false;
    const uint32_t a = actor_address(core, from), b = actor_address(core, to);
    const int64_t dx = int64_t(s32(core, b + actor::kX)) - s32(core, a + actor::kX);
    // Y and height are summed on both sides, so the glide ends level with the target's raised
    // position though just the Y velocity is set.
    const int64_t dy = int64_t(s32(core, b + actor::kY)) + s32(core, b + actor::kHeight) - s32(core, a + actor::kY) -
                       s32(core, a + actor::kHeight);
    core.write32(a + actor::kVelocityX, uint32_t(int32_t(dx / frames)));
    core.write32(a + actor::kVelocityY, uint32_t(int32_t(dy / frames)));
    return !core.bad_access;
}

bool spawn_glide_marker(MachineCore& core, uint32_t actor_bytes) {
    const uint32_t marker = core.read8(actor_bytes), holder = core.read8(actor_bytes + 1);
    const uint32_t target = core.read8(0x02004604);
    const int32_t frames = read_halfword_variable(core, 55);
    // Rejected before anything is spawned, since the frame count is the divisor for both
    // velocities.
    if (frames == 0 || !is_actor_index_valid(core, target)) return false;
    if (!set_actor_mode_checked(core, holder, 1, 3, core.read8(0x02004607))) return false;
    const uint8_t placement = uint8_t((core.read8(0x02004608) & 15) | 0x30);
    if (!spawn_actor_checked(core, marker, 1, placement, 0, 0, 0, 0x088E4B6D)) return false;

    // Inside camera box 0, kept clear of the screen's edges.
    const int32_t x0 = s16(core, kCameraBoxes), x1 = s16(core, kCameraBoxes + 2);
    const int32_t y0 = s16(core, kCameraBoxes + 4), y1 = s16(core, kCameraBoxes + 6);
    // For a box from 0 to 480 the marker's X is held within 104 to 344.
    auto clamp_x = [&](int32_t v) { return clamp_to(v, int64_t(x0 + 104) * 65536, int64_t(x1 - 136) * 65536); };
    auto clamp_y = [&](int32_t v) { return clamp_to(v, int64_t(y0 + 64) * 65536, int64_t(y1 - 96) * 65536); };
    auto ground_y = [&](uint32_t a) {
        return int32_t(core.read32(a + actor::kY) + core.read32(a + actor::kHeight));
    };
    const uint32_t h = actor_address(core, holder), l = actor_address(core, target), g = actor_address(core, marker);
    // Both ends are clamped before the velocity is derived from them, so the straight path between
    // them stays within the same limits.
    const int32_t start_x = clamp_x(s32(core, h + actor::kX)), start_y = clamp_y(ground_y(h));
    const int32_t end_x = clamp_x(s32(core, l + actor::kX)), end_y = clamp_y(ground_y(l));
    core.write32(g + actor::kX, uint32_t(start_x));
    core.write32(g + actor::kY, uint32_t(start_y));
    core.write32(g + actor::kHeight, 0x8000);
    core.write32(g + actor::kVelocityX, uint32_t(divide_or_zero(int32_t(uint32_t(end_x) - uint32_t(start_x)), frames)));
    core.write32(g + actor::kVelocityY, uint32_t(divide_or_zero(int32_t(uint32_t(end_y) - uint32_t(start_y)), frames)));
    return !core.bad_access;
}

// Takes the actor's address, not its index. Inside either region the height falls by 2 pixels a
// call, and elsewhere it climbs back to 0x8000.
bool update_height_by_region(MachineCore& core, uint32_t actor) {
    const int32_t x = s32(core, actor + actor::kX), y = s32(core, actor + actor::kY);
    const int32_t height = s32(core, actor + actor::kHeight);
    const bool first_open =
        read_flag(core, 273) || !(read_flag(core, 161) || read_byte_variable(core, 36) != 0);
    const bool in_first = first_open && x >= 0x7C8000 && x <= 0x948000 && y >= 0x878000 && y <= 0xBF8000;
    const bool in_second = x >= 0x408000 && x <= 0x5C8000 && y >= 0x408000 && y <= 0x768000;
    int32_t next;
    if (in_first || in_second) {
        constexpr int32_t kLow = -0x88000;
        // The limit is tested before the step. From 0x8000 the fifth call reaches -0x98000 and the
        // sixth settles at -0x88000.
        next = height <= kLow ? kLow : height - 0x20000;
    } else {
        constexpr int32_t kRest = 0x8000;
        next = height >= kRest ? kRest : height + 0x20000;
    }
    core.write32(actor + actor::kHeight, uint32_t(next));
    return !core.bad_access;
}

// Returns 0 for an invalid index, so callers must test the address before using it.
uint32_t actor_by_index_variable(MachineCore& core, uint32_t index_address) {
    const uint32_t i = core.read8(index_address);
    return is_actor_index_valid(core, i) ? actor_address(core, i) : 0;
}

bool override_actor_script_checked(MachineCore& core, uint32_t i, uint32_t script) {
    return set_actor_script_checked(core, i, script, true);
}

}  // namespace pn
