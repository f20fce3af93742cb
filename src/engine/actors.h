#pragma once
// Actors: the 104-byte records of the scene's animated figures, the runner
// that moves them and runs their scripts once per frame, and the sprite build
// that turns the table into the OAM buffer copied to OAM at V-blank. All
// state is guest memory; indices and pointers come from game data, so every
// walk is bounded by the u8 count and bad pointers end in the bad-access flag.
#include <cstdint>


namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

inline constexpr uint32_t kActorTable = 0x03002D98;       // u32, 0 = no table
inline constexpr uint32_t kActorCount = 0x03002DC0;       // u8
inline constexpr uint32_t kDepthOrder = 0x03002D9C;       // u32 -> one byte per actor
inline constexpr uint32_t kSpriteSortList = 0x03002E2C;   // u32 -> 8 bytes per actor
inline constexpr uint32_t kSortFirst = 0x03002DC1;        // u8
inline constexpr uint32_t kSortLast = 0x03002DC2;         // u8
inline constexpr uint32_t kScreenBiasX = 0x03002DB0;      // s32, 16.16
inline constexpr uint32_t kScreenBiasY = 0x03002DB4;
inline constexpr uint32_t kParkingX = 0x03002DB8;         // u16
inline constexpr uint32_t kParkingY = 0x03002DBA;
inline constexpr uint32_t kCameraTargetX = 0x03002DBC;    // u16
inline constexpr uint32_t kCameraTargetY = 0x03002DBE;
inline constexpr uint32_t kOamBuffer = 0x03003080;        // 128 x 8 bytes
inline constexpr uint32_t kOamEntries = 128;
inline constexpr uint32_t kAffineSlotUse = 0x03003480;    // 32 bytes: 255 free, 1 used
inline constexpr uint32_t kAffineSlots = 32;
inline constexpr uint8_t kNoAffineSlot = 255;
inline constexpr uint32_t kWarningRing = 0x03002DE0;      // 8 x u16
inline constexpr uint32_t kWarningIndex = 0x03002C78;     // u32
inline constexpr uint32_t kScriptSoundBits = 0x03002182;  // bit 7 mute next script, bit 6 mute all cues
inline constexpr uint32_t kActorFrameCount = 0x03002EF0;  // u16
inline constexpr uint32_t kSineTable = 0x0858EA10;        // s16 8.8; cosine 0x80 bytes later
inline constexpr uint32_t kObjDimensions = 0x08590E8C;    // {w, h} at shape * 8 + size * 2
inline constexpr uint32_t kDigitScripts = 0x02002AB4;     // u32 per digit 0-9
inline constexpr uint32_t kLayerTransforms = 0x03002E40;  // 4 x 44 bytes
inline constexpr uint32_t kCameraBoxes = 0x030034B0;      // 4 x 12 bytes

inline constexpr uint32_t kPlayerIndex = 0x03002C0C;      // u8 each
inline constexpr uint32_t kPartnerIndex = 0x03001F50;
inline constexpr uint32_t kThirdRoleIndex = 0x03002C04;
inline constexpr uint32_t kFourthRoleIndex = 0x03002C00;
inline constexpr uint32_t kPartnerFollowFlag = 0x03002170;

inline constexpr uint32_t kActorRecordSize = 104;

// Field offsets of an actor record.
namespace actor {
inline constexpr uint32_t kFrame = 0;         // u32 SpriteFrame address, 0 = nothing drawn
inline constexpr uint32_t kScriptBase = 4;    // u32 main script
inline constexpr uint32_t kSlotBases = 8;     // 4 x u32, call/loop slots 1-4
inline constexpr uint32_t kX = 24;            // s32 16.16
inline constexpr uint32_t kHeight = 28;
inline constexpr uint32_t kY = 32;
inline constexpr uint32_t kVelocityX = 36;
inline constexpr uint32_t kVelocityHeight = 40;
inline constexpr uint32_t kVelocityY = 44;
inline constexpr uint32_t kAccelerationX = 48;
inline constexpr uint32_t kAccelerationHeight = 52;
inline constexpr uint32_t kAccelerationY = 56;
inline constexpr uint32_t kScaleX = 60;       // s16 8.8
inline constexpr uint32_t kScaleY = 62;
inline constexpr uint32_t kAngle = 64;        // u16
inline constexpr uint32_t kUnused66 = 66;
inline constexpr uint32_t kScaleStepX = 68;   // s16
inline constexpr uint32_t kScaleStepY = 70;
inline constexpr uint32_t kRotationStep = 72;
inline constexpr uint32_t kUnused74 = 74;
inline constexpr uint32_t kScriptOffset = 76;  // u16
inline constexpr uint32_t kScreenX = 78;       // s16
inline constexpr uint32_t kScreenY = 80;
inline constexpr uint32_t kAnchorX = 82;       // s16 8.8
inline constexpr uint32_t kAnchorY = 84;
inline constexpr uint32_t kSlotStates = 86;    // 4 x u16: bit 15 call (return offset), else loop count
inline constexpr uint32_t kPivotX = 94;        // s8
inline constexpr uint32_t kPivotY = 95;
inline constexpr uint32_t kActive = 96;
inline constexpr uint32_t kFlags = 97;         // 0-1 mode, 2-3 priority, 4 mosaic, 5 double, 6 muted, 7 paused
inline constexpr uint32_t kPlacement = 98;     // 0-3 layers, 4 follow x, 5 follow y, 6-7 kind
inline constexpr uint32_t kWait = 99;
inline constexpr uint32_t kAffineSlot = 100;
inline constexpr uint32_t kParent = 101;
inline constexpr uint32_t kSavedPlacement = 102;
inline constexpr uint32_t kPaletteOverride = 103;
}  // namespace actor

inline constexpr uint8_t kFlagMuted = 0x40;
inline constexpr uint8_t kFlagPaused = 0x80;

// Runner errors of the actors.
enum ActorError : uint32_t {
    kActorOk = 0,
    kActorBadOpcode = 1,    // animation-script opcode 0xD2-0xFF
    kActorNoRoutine = 2,    // opcode 0x8D names a routine without a native version
    kActorBudget = 3,       // the step budget ran out without a yield
    kActorBadAccess = 4,
    kActorFailed = 5,       // routine failed, LZ77 refused, song cue failed, affine slots exhausted
};

// Whole positions are stored as the pixel plus half a pixel.
constexpr uint32_t whole_position(int32_t v) { return (uint32_t(v) << 16) + 0x8000; }

uint32_t actor_address(MachineCore& core, uint32_t i);
// 255 when the address is not the start of a record of the table.
uint32_t actor_index_of(MachineCore& core, uint32_t address);

bool spawn_actor(MachineCore& core, uint32_t i, uint8_t active, uint8_t placement, int32_t x, int32_t height,
                 int32_t y, uint32_t script);
bool spawn_actor_checked(MachineCore& core, uint32_t i, uint8_t active, uint8_t placement, int32_t x, int32_t height,
                         int32_t y, uint32_t script);
bool set_actor_script(MachineCore& core, uint32_t i, uint32_t script);
bool set_actor_script_at(MachineCore& core, uint32_t actor_address, uint32_t script);
bool set_actor_flags(MachineCore& core, uint32_t i, uint8_t mask, uint8_t value);
bool set_actor_mode(MachineCore& core, uint32_t i, uint8_t kind, uint8_t follow, uint8_t c);
bool set_actor_mode_checked(MachineCore& core, uint32_t i, uint8_t kind, uint8_t follow, uint8_t c);
void step_actor_motion(MachineCore& core, uint32_t actor_address);
void update_screen_position(MachineCore& core, uint32_t actor_address);
// 1 up, 2 down, 3 left, 4 right; eight-way: 1 up, clockwise to 8 up-left.
uint32_t direction_between(MachineCore& core, uint32_t a, uint32_t b, bool eight_way);
uint32_t direction_between_checked(MachineCore& core, uint32_t a, uint32_t b, bool eight_way);
// 42-45 for an actor that holds a scene role, else -1.
int32_t role_variable_index(MachineCore& core, uint32_t actor_address);
bool move_in_depth_order(MachineCore& core, uint32_t a, uint32_t b, uint32_t after);
bool spawn_digit_actors(MachineCore& core, uint32_t first, uint32_t value, int32_t x, int32_t y, bool unchecked);
bool show_number_actors(MachineCore& core, uint32_t first, uint32_t value, int32_t x, int32_t y);
void log_warning_code(MachineCore& core, uint16_t code);

// Affine parameter slots.
uint32_t find_free_affine_slot(MachineCore& core);
void mark_used_affine_slots(MachineCore& core);
bool assign_affine_slots(MachineCore& core);

// One frame of every active actor, then the sprite build.
bool run_actors(MachineCore& core, ScriptRunner& runner, uint32_t budget);
bool build_sprites(MachineCore& core, ScriptRunner& runner);
void sort_sprite_list(MachineCore& core, uint32_t list, uint32_t first, uint32_t last);
void swap_sort_entries(MachineCore& core, uint32_t a, uint32_t b);

}  // namespace pn
