#pragma once
// Scenes: the per-area tables of entry points, the loader that rebuilds the
// actor table and the channel areas on the guest heap, the resets of game
// state the engines share, and the boot-time set-up of the game.
#include <cstdint>

#include "engine/actors.h"

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

// One word per area: the address of that area's array of 16-byte entries.
inline constexpr uint32_t kSceneTable = 0x0858DAE4;
inline constexpr uint32_t kSceneEntrySize = 16;
inline constexpr uint32_t kMaxSceneValues = 0x4000;

// Scene state (IWRAM unless noted).
inline constexpr uint32_t kCurrentArea = 0x03002C58;        // u8, copy in EWRAM 0x0200452D
inline constexpr uint32_t kCurrentAreaCopy = 0x0200452D;
inline constexpr uint32_t kCurrentEntry = 0x03001F68;       // u8, copy in EWRAM 0x0200452E
inline constexpr uint32_t kCurrentEntryCopy = 0x0200452E;
inline constexpr uint32_t kSceneValues = 0x03001FC0;        // u32 array
inline constexpr uint32_t kSortedFirst = 0x03002DC1;        // u8
inline constexpr uint32_t kSortedLast = 0x03002DC2;         // u8
inline constexpr uint32_t kBackgroundChannelCount = 0x03002C80;  // u8
inline constexpr uint32_t kBackgroundChannels = 0x03002E08;      // u32 heap address
inline constexpr uint32_t kEffectChannelCount = 0x03002E10;      // u8
inline constexpr uint32_t kEffectChannels = 0x03003070;          // u32 heap address

// Role bytes: which actor plays each scene role.
inline constexpr uint32_t kSortEntrySize = 8;
inline constexpr uint32_t kBackgroundChannelSize = 80;
inline constexpr uint32_t kEffectChannelSize = 44;
inline constexpr uint32_t kLayerTransformSize = 44;
inline constexpr uint32_t kCameraBoxSize = 12;

// Boot-time data.
inline constexpr uint32_t kInitialisedDataSource = 0x088FE018;
inline constexpr uint32_t kInitialisedDataSize = 11952;
inline constexpr uint32_t kDefaultPlayerName = 0x0858E774;  // 9 bytes each
inline constexpr uint32_t kDefaultSecondName = 0x0858E77D;
inline constexpr uint32_t kPlayerName = 0x03002BA0;
inline constexpr uint32_t kSecondName = 0x03001F70;
inline constexpr uint32_t kNameSize = 9;
inline constexpr uint32_t kVideoStaging = 0x02004720;  // the EWRAM copy of video memory
inline constexpr uint32_t kVideoStagingSize = 98304;

// The message-window list head and its end sentinel.
inline constexpr uint32_t kWindowListHead = 0x03000608;
inline constexpr uint32_t kWindowSentinel = 0x03000610;
inline constexpr uint32_t kNoText = 0x0858C6B0;

// The guest record of one entry point of an area, as read from game data.
struct SceneEntry {
    uint32_t script_start;
    uint32_t values;  // {u32 count, count x u32}, 0 = none
    uint8_t actor_count;
    uint8_t sorted_last;
    uint8_t background_channels;
    uint8_t effect_channels;
    uint8_t roles[4];  // player, partner, third, fourth; 0 keeps the current one
};

// Guest address of the entry, read through the table (a bad access when the
// table word is off the map is left to the caller's check).
uint32_t scene_entry_address(MachineCore& core, uint32_t area, uint32_t entry);
// The whole record; false on a bad access.
bool read_scene_entry(MachineCore& core, uint32_t area, uint32_t entry, SceneEntry& out);

bool enter_scene(MachineCore& core, uint32_t area, uint32_t entry);

void reset_game_variables(MachineCore& core);
// Kinds 0-2; any other kind clears nothing.
void reset_variable_group(MachineCore& core, uint32_t kind);

void clear_actor(MachineCore& core, uint32_t index);
void reset_actors(MachineCore& core);
void reset_depth_order(MachineCore& core);
void rebuild_sprite_sort_list(MachineCore& core);
int32_t sprite_sort_key(MachineCore& core, uint32_t index);

void reset_layer_transforms(MachineCore& core, uint32_t mask);
void clear_background_channels(MachineCore& core);
void aim_layer_camera(MachineCore& core, uint32_t layer, int16_t target_x, int16_t target_y, int32_t& out_x,
                      int32_t& out_y);

// Boot-time set-up.
bool copy_initialised_data(MachineCore& core);
bool enter_first_scene(MachineCore& core);
bool init_window_list(MachineCore& core);

}  // namespace pn
