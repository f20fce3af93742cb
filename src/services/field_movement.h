#pragma once
// Field movement: the player steered with the D-pad, the partner walking the
// player's trail of up to 32 points, the companions that mirror their
// animations, and the small positioning routines of scripts and scenes.
// Positions and velocities are 16.16 pixels in the actor records.
#include <cstdint>

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

// Field state in guest memory (the collision results live in collision_map.h).
inline constexpr uint32_t kPlayerCompanion = 0x03002274;   // u8, 0 = none
inline constexpr uint32_t kPartnerCompanion = 0x03002270;  // u8, 0 = none
inline constexpr uint32_t kCharacterSelection = 0x03001F60;
inline constexpr uint32_t kCompanionSet = 0x03001F90;
inline constexpr uint32_t kFieldOptions = 0x030021E0;  // bit 0 menu keys off, 1 B acts, 2 deliver pending, 3 A off
inline constexpr uint32_t kCollisionOptions = 0x03000784;
inline constexpr uint32_t kActionMarker = 0x03000785;  // 8 when an action key was pressed
inline constexpr uint32_t kActionCode = 0x03002C50;    // 0 A, 1 B, 2 Select or L, 3 Start or R
inline constexpr uint32_t kPendingResult = 0x03002A80;  // u32
inline constexpr uint32_t kPartnerSpeed = 0x03000786;
inline constexpr uint32_t kPartnerAnimation = 0x03000788;           // u32, 0 = none
inline constexpr uint32_t kPartnerCompanionAnimation = 0x0300078C;  // u32
inline constexpr uint32_t kPartnerFacing = 0x03000790;              // u8, 0 = standing
inline constexpr uint32_t kStandingDelay = 0x03000780;              // u32
inline constexpr uint32_t kIdleCounter = 0x0200452C;                // u8, stops at 128
inline constexpr uint32_t kRunningFlag = 24;

// The partner trail: 32 points {s16 x, s16 y, s16 dx, s16 dy}.
inline constexpr uint32_t kPartnerTrail = 0x03002A90;
inline constexpr uint32_t kTrailPoints = 32;
inline constexpr uint32_t kTrailWriteIndex = 0x03002BF8;
inline constexpr uint32_t kTrailReadIndex = 0x03001F54;

// Cartridge tables.
inline constexpr uint32_t kCharacterTables = 0x0858BF68;  // 8 c: walk table, stand table
inline constexpr uint32_t kCompanionTables = 0x0858BFB8;  // 8 s: player's, partner's companion
inline constexpr uint32_t kSpeedTable = 0x0858EC68;       // {s32 vx, s32 vy} at 4 speed + direction
inline constexpr uint32_t kWalkTablesByCharacter = 0x020000F8;

inline constexpr uint32_t kMaxAreaCells = 0x20000;

// The whole-pixel corner points of a path.
struct FieldPoint {
    int32_t x;
    int32_t y;
};

bool set_up_field(MachineCore& core, uint32_t player, uint32_t partner, uint32_t player_companion,
                  uint32_t partner_companion, uint32_t box_mask, uint32_t width, uint32_t height, uint32_t map_source,
                  uint32_t zone_list);
bool run_player_control(MachineCore& core);
bool walk_player(MachineCore& core);
void reset_walk_state(MachineCore& core);
// 0 standing, 1 walking (or sliding diagonally), 2 running.
uint32_t movement_speed_class(MachineCore& core, uint32_t actor_address);
// 0 without velocity, else 1 up, 2 down, 3 left, 4 right by the larger component.
uint32_t direction_from_velocity(MachineCore& core, uint32_t actor_address);

bool reset_partner_trail(MachineCore& core);
bool record_trail_point(MachineCore& core);
bool move_partner_along_trail(MachineCore& core);
// The frame driver's partner step: moves the partner while it follows.
bool update_partner_follow(MachineCore& core);
bool is_path_clear(MachineCore& core, FieldPoint a, FieldPoint b, FieldPoint c, bool& clear);
bool is_map_area_blocked(MachineCore& core, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, bool& blocked);
void stop_partner_walk(MachineCore& core, uint32_t partner_address);
// which: 0 the player, else the partner.
bool set_standing_animations(MachineCore& core, uint32_t which);

// Positioning routines of scripts and scenes.
bool place_party_actor(MachineCore& core, uint32_t which, uint32_t choice);
bool restore_party_x(MachineCore& core);
bool slide_party_actor_x(MachineCore& core, uint32_t direction_address);
bool interpolate_var_to_grid(MachineCore& core, uint32_t which);
bool set_glide_velocity(MachineCore& core);
bool spawn_glide_marker(MachineCore& core, uint32_t actor_bytes);
bool update_height_by_region(MachineCore& core, uint32_t actor);
// 0 when the index there is not an actor of the table.
uint32_t actor_by_index_variable(MachineCore& core, uint32_t index_address);
// The partner stops following before it gets a new script.
bool override_actor_script_checked(MachineCore& core, uint32_t i, uint32_t script);

}  // namespace pn
