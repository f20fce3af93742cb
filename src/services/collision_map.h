#pragma once
// The field's attribute map (one halfword cell per 8 x 8 pixels) and the
// trigger zones attached to actors: wall probes with a sideways slide around
// corners, solid zones that push the player out, and the zones and cells that
// raise field events for the event script.
#include <cstdint>

namespace pn {

struct MachineCore;

// Map geometry (cells) and the cell base.
inline constexpr uint32_t kMapWidth = 0x02000138;   // u16
inline constexpr uint32_t kMapHeight = 0x0200013A;  // u16
inline constexpr uint32_t kMapBase = 0x03002BFC;    // u32
inline constexpr uint32_t kFieldMapBuffer = 0x0201EE60;
inline constexpr uint32_t kFieldMapBytes = 4608;

// Cell bits.
inline constexpr uint16_t kCellEvent = 0x003F;
inline constexpr uint16_t kCellStepTrigger = 0x0400;
inline constexpr uint16_t kCellFacingTrigger = 0x0800;
inline constexpr uint16_t kCellWalls = 0xF000;

// Up to 32 zone addresses; the first 0 ends the list.
inline constexpr uint32_t kZoneList = 0x030021F0;
inline constexpr uint32_t kZoneListLength = 32;

// TriggerZone fields.
namespace zone {
inline constexpr uint32_t kActor = 0;   // u16
inline constexpr uint32_t kEvent = 2;   // u16, 0 = none
inline constexpr uint32_t kShape = 4;   // u16, 0 circle, else box
inline constexpr uint32_t kFlags = 6;   // u16: bit 0 touch, bit 1 solid
inline constexpr uint32_t kA = 8;       // s16 circle centre x / box left
inline constexpr uint32_t kB = 10;      // s16 circle centre y / box top
inline constexpr uint32_t kC = 12;      // u16 circle radius / box right
inline constexpr uint32_t kD = 14;      // s16 box bottom
}  // namespace zone
inline constexpr uint16_t kZoneTouch = 1;
inline constexpr uint16_t kZoneSolid = 2;

// Cartridge tables, by direction index 0 up, 1 down, 2 left, 3 right.
inline constexpr uint32_t kWallProbes = 0x0858ECD0;   // 12 bytes: six {s8 dx, s8 dy}
inline constexpr uint32_t kSlideProbes = 0x0858ED00;  // 12 bytes: six {s8 dx, s8 dy}
inline constexpr uint32_t kWallMasks = 0x0858ED30;    // u16
inline constexpr uint32_t kCellSteps = 0x0858ED38;    // {s16 dx, s16 dy}
inline constexpr uint32_t kStepsAhead = 0x0858ED48;   // s16
inline constexpr uint32_t kAheadOffsets = 0x0858ED50; // {s16 dx, s16 dy}
inline constexpr uint32_t kSineTable16 = 0x0858EA10;  // s16, 256 per turn; cosine 64 entries on
inline constexpr uint32_t kCosineTable16 = 0x0858EA90;

// Field results (shared with the player control).
inline constexpr uint32_t kFieldState = 0x03001FA8;      // u8
inline constexpr uint32_t kSlideDirection = 0x03001F8C;  // u8, 1-4
inline constexpr uint32_t kZoneActor = 0x03002174;       // u8
inline constexpr uint32_t kEventMarker = 0x03000794;     // u8
inline constexpr uint8_t kStateSliding = 1;
inline constexpr uint8_t kStateEvent = 2;
inline constexpr uint8_t kStateBlocked = 4;
inline constexpr uint8_t kStatePushed = 8;
inline constexpr uint8_t kStateDelivered = 16;

// A probe number for probe_cell_address: the "ahead" offset.
inline constexpr uint32_t kProbeAhead = 255;

uint32_t map_cell_address(MachineCore& core, uint32_t map, uint32_t x, uint32_t y);
// The cell ahead of a point in a direction 0-3; 0 for a direction above 3.
uint32_t map_cell_ahead(MachineCore& core, uint32_t map, uint32_t x, uint32_t y, uint32_t direction);
// Wall probe 0-5 or kProbeAhead; 0 for a direction above 3 or another probe.
uint32_t probe_cell_address(MachineCore& core, uint32_t map, uint32_t x, uint32_t y, uint32_t direction,
                            uint32_t probe);

// Options bit 0 tests walls, bit 1 lets the actor slide around corners.
bool check_wall_collision(MachineCore& core, uint32_t options, uint32_t actor);
bool check_solid_zones(MachineCore& core, int32_t x, int32_t y, bool& hit);
bool check_zone_triggers(MachineCore& core, uint32_t marker, uint32_t actor, bool solid_pass);
bool push_out_of_zone(MachineCore& core, uint32_t actor, uint32_t zone);
bool check_facing_trigger(MachineCore& core, uint32_t marker, uint32_t actor);
void raise_field_event(MachineCore& core, uint32_t event);
bool test_circle_zone(MachineCore& core, uint32_t zone, int32_t x, int32_t y, bool strict, bool& inside);
bool test_box_zone(MachineCore& core, uint32_t zone, int32_t x, int32_t y, bool strict, bool& inside);

// True when the console cannot read a zone record there; the scans then
// take the actor index the console's bus returns instead.
bool is_unreadable_zone_address(uint32_t address);

}  // namespace pn
