/*
 * Builds the state a scene runs on, inside guest memory: enter_scene reads a table entry, replaces
 * the heap blocks for actors, sorting and channels, resets them, then copies the scene's values
 * and roles. The smaller functions redo one part, such as the actors, the layer transforms or a
 * group of variables. They share state through fixed guest addresses, so counts and block pointers
 * must be stored before a reset reads them. At startup enter_first_scene clears the variables,
 * loads save blocks and enters entry 0 of area 0.
 */
#include "engine/scene_loading.h"

#include "engine/event_script.h"
#include "engine/game_variables.h"
#include "machine/machine_core.h"
#include "services/display_shadows.h"
#include "services/heap.h"
#include "services/save_data.h"

namespace pn {

namespace {

// Fields of an ActorRecord the resets touch.
constexpr uint32_t kActorY = 32;
constexpr uint32_t kActorFlags = 97;
// The top two bits choose how the actor is placed; the value 2 makes its Y an offset from the
// parent's.
constexpr uint32_t kActorPlacement = 98;
constexpr uint32_t kActorAffineSlot = 100;
constexpr uint32_t kActorParent = 101;

// Fields of a LayerTransform.
constexpr uint32_t kLayerScrollX = 16;
constexpr uint32_t kLayerScrollY = 20;
constexpr uint32_t kLayerScaleX = 24;
constexpr uint32_t kLayerScaleY = 26;
// Pa and Pd are the first and last of four matrix halfwords at 34, 36, 38 and 40, in 8.8 fixed
// point, where 256 is 1.0.
constexpr uint32_t kLayerPa = 34;
constexpr uint32_t kLayerPd = 40;

constexpr uint16_t kWarningSortedRange = 4;

// Bulk stores stop at the first bad access, so a wild address costs one access.
void fill_bytes(MachineCore& core, uint32_t address, uint32_t count, uint8_t value) {
    for (uint32_t i = 0; i < count && !core.bad_access; ++i) core.write8(address + i, value);
}

void zero_words(MachineCore& core, uint32_t address, uint32_t words) {
    for (uint32_t i = 0; i < words && !core.bad_access; ++i) core.write32(address + 4 * i, 0);
}

// Zeroes the four layer transforms and gives each the identity scale and matrix diagonal.
void clear_layer_transforms(MachineCore& core) {
    fill_bytes(core, kLayerTransforms, 4 * kLayerTransformSize, 0);
    for (uint32_t layer = 0; layer < 4; ++layer) {
        const uint32_t t = kLayerTransforms + kLayerTransformSize * layer;
        core.write16(t + kLayerScaleX, 256);
        core.write16(t + kLayerScaleY, 256);
        core.write16(t + kLayerPa, 256);
        core.write16(t + kLayerPd, 256);
    }
}

// Takes the address of the word that holds the pointer, not the block itself; a zero word means
// there is nothing to free.
void free_if_set(MachineCore& core, uint32_t word) {
    if (const uint32_t block = core.read32(word)) heap_free(core, block);
}

}  // namespace

// Two-level lookup: the table holds one pointer per area, and each points to an array of
// fixed-size entries. Neither index is range checked, so callers must pass a pair that exists.
uint32_t scene_entry_address(MachineCore& core, uint32_t area, uint32_t entry) {
    return core.read32(kSceneTable + 4 * area) + kSceneEntrySize * entry;
}

// Decodes an entry without changing the current scene. The fields are filled in even when a read
// fails, so use them only if this returns true.
bool read_scene_entry(MachineCore& core, uint32_t area, uint32_t entry, SceneEntry& out) {
    const uint32_t e = scene_entry_address(core, area, entry);
    out.script_start = core.read32(e);
    out.values = core.read32(e + 4);
    out.actor_count = core.read8(e + 8);
    out.sorted_last = core.read8(e + 9);
    out.background_channels = core.read8(e + 10);
    out.effect_channels = core.read8(e + 11);
    for (uint32_t i = 0; i < 4; ++i) out.roles[i] = core.read8(e + 12 + i);
    return !core.bad_access;
}

// Every check on the entry's value list comes before the first free, so an entry refused there
// leaves the old scene's blocks allocated, although the area and entry bytes have already changed.
// False later on means an allocation failed or a bad access happened.
bool enter_scene(MachineCore& core, uint32_t area, uint32_t entry) {
    core.write8(kCurrentArea, uint8_t(area));
    core.write8(kCurrentAreaCopy, uint8_t(area));
    core.write8(kCurrentEntry, uint8_t(entry));
    core.write8(kCurrentEntryCopy, uint8_t(entry));

    const uint32_t e = scene_entry_address(core, area, entry);
    // Zero means the scene has no value list. Otherwise the first word is a count and the values
    // follow it: with a count of 3 they sit at offsets 4, 8 and 12.
    const uint32_t values = core.read32(e + 4);
    uint32_t value_count = 0;
    if (values != 0) {
        value_count = core.read32(values);
        if (value_count > kMaxSceneValues) return false;
    }
    if (core.bad_access) return false;

    const uint32_t actors = core.read8(e + 8);
    const uint32_t background_channels = core.read8(e + 10);
    const uint32_t effect_channels = core.read8(e + 11);
    core.write8(kBackgroundChannelCount, uint8_t(background_channels));
    core.write8(kEffectChannelCount, uint8_t(effect_channels));

    // The main script restarts at the entry's script on its next step.
    core.write32(kScriptPc, core.read32(e));
    core.write32(kOperandLength, 0);
    core.write8(kScriptOpcode, 0);

    // Frees in the reverse of the order used for allocation below, and before it, so the new scene
    // can reuse the old one's space.
    free_if_set(core, kEffectChannels);
    free_if_set(core, kBackgroundChannels);
    free_if_set(core, kSpriteSortList);
    free_if_set(core, kDepthOrder);
    free_if_set(core, kActorTable);

    const uint32_t table = heap_alloc(core, actors * kActorRecordSize, true);
    const uint32_t depth = heap_alloc(core, actors, false);
    const uint32_t sort = heap_alloc(core, actors * kSortEntrySize, false);
    if (table == 0 || depth == 0 || sort == 0) return false;
    core.write32(kActorTable, table);
    core.write32(kDepthOrder, depth);
    core.write32(kSpriteSortList, sort);

    core.write32(kScreenBiasX, 0x400000);
    core.write32(kScreenBiasY, 0x400000);
    core.write16(kParkingX, 448);
    core.write16(kParkingY, 192);
    core.write16(kCameraTargetX, 105);
    core.write16(kCameraTargetY, 65);
    // reset_actors takes its count and the three block addresses from guest memory, so all four
    // must be stored before it is called.
    core.write8(kActorCount, uint8_t(actors));

    const uint32_t sorted_last = core.read8(e + 9);
    // The sorted range starts at actor 8 and must end on an existing actor above it. With 12
    // actors, a last index of 9 to 11 is accepted; 12 is refused, which logs a warning, keeps the
    // previous range and lets loading go on.
    if (actors >= 10 && sorted_last >= 9 && sorted_last < actors) {
        core.write8(kSortedFirst, 8);
        core.write8(kSortedLast, uint8_t(sorted_last));
    } else {
        log_warning_code(core, kWarningSortedRange);
    }

    reset_actors(core);
    fill_bytes(core, kCameraBoxes, 4 * kCameraBoxSize, 0);

    const uint32_t channels = heap_alloc(core, background_channels * kBackgroundChannelSize, false);
    if (channels == 0) return false;
    core.write32(kBackgroundChannels, channels);
    zero_words(core, channels, background_channels * kBackgroundChannelSize / 4);
    clear_layer_transforms(core);

    const uint32_t effects = heap_alloc(core, effect_channels * kEffectChannelSize, true);
    if (effects == 0) return false;
    core.write32(kEffectChannels, effects);

    set_blend_targets(core, 255, 0);

    for (uint32_t i = 0; i < value_count && !core.bad_access; ++i)
        core.write32(kSceneValues + 4 * i, core.read32(values + 4 + 4 * i));

    static constexpr uint32_t kRoles[4] = {kPlayerIndex, kPartnerIndex, kThirdRoleIndex, kFourthRoleIndex};
    // A zero byte means the entry does not assign that role, so the index already stored stays in
    // force across the scene change.
    for (uint32_t i = 0; i < 4; ++i) {
        if (const uint8_t actor = core.read8(e + 12 + i)) core.write8(kRoles[i], actor);
    }
    return !core.bad_access;
}

void reset_game_variables(MachineCore& core) {
    reset_collection_state(core);
    fill_bytes(core, 0x0201CC20, 32, 0xFF);  // inventory counts: no item yet
    struct Area {
        uint32_t address, bytes;
    };
    static constexpr Area kZeroed[] = {
        {0x030037F0, 86},                       // learned word order
        {0x03003E30, 1},                        // and its count
        {kFlagBits, kFlagBytes},
        {kByteVariables, kVariableCount},
        {kHalfwordVariables, 256 * 2},          // the saved halfword variables
        {kPointerRegisters, 4 * kPointerRegisterCount},
        {0x03000040, 16},                       // per-player fade periods
        {0x03000050, 1428},                     // the 17 script thread slots
        {kSceneValues, 416},
        {0x030005F0, 16},                       // script window slots
        {0x03000600, 4},
        {0x03000604, 4},
        {0x0201CB20, 256},                      // pending list
        {0x0201EE40, 32},                       // made items
    };
    for (const Area& a : kZeroed) fill_bytes(core, a.address, a.bytes, 0);
    core.write16(kResultWord, 0);
    core.write16(0x03001F94, 0);  // choice-menu state
    core.write8(0x03002160, 0);   // menu layout set
    core.write8(0x03001F58, 0);   // menu flags
    core.write16(0x030021E4, 0);  // option mask
    core.write16(0x03001F64, 0);  // key filter mask
}

// Clears variables from a starting point that depends on kind, leaving the lower ones alone; a
// kind above 2 does nothing. Kind 1 spares the first 64 flags (8 bytes) and 32 byte variables, and
// clears halfwords 32 to 143, which is 224 bytes. The pointer registers are cleared for each valid
// kind.
void reset_variable_group(MachineCore& core, uint32_t kind) {
    struct Group {
        uint32_t first_flag, first_byte, first_halfword, halfword_end;
    };
    // Each first_flag must be a multiple of 8, because flags are cleared by whole bytes.
    static constexpr Group kGroups[3] = {{0, 0, 0, 256}, {64, 32, 32, 144}, {640, 384, 192, 224}};
    if (kind > 2) return;
    const Group& g = kGroups[kind];
    fill_bytes(core, flag_byte_address(g.first_flag), kFlagBytes - g.first_flag / 8, 0);
    fill_bytes(core, byte_variable_address(g.first_byte), kVariableCount - g.first_byte, 0);
    fill_bytes(core, halfword_variable_address(g.first_halfword), 2 * (g.halfword_end - g.first_halfword), 0);
    fill_bytes(core, kPointerRegisters, 4 * kPointerRegisterCount, 0);
}

// Returns one record to its defaults but leaves the words at 24, 28 and 32, the last being the Y
// position, as they were.
void clear_actor(MachineCore& core, uint32_t index) {
    const uint32_t a = actor_address(core, index);
    for (uint32_t offset = 0; offset <= 20; offset += 4) core.write32(a + offset, 0);  // frame and script bases
    for (uint32_t offset = 86; offset <= 92; offset += 2) core.write16(a + offset, 0);  // call/loop states
    for (uint32_t offset = 36; offset <= 56; offset += 4) core.write32(a + offset, 0);  // velocity, acceleration
    core.write16(a + 60, 256);
    core.write16(a + 62, 256);
    core.write16(a + 64, 0);
    core.write16(a + 68, 0);
    core.write16(a + 70, 0);
    core.write16(a + 74, 0);
    core.write16(a + 76, 0);
    core.write16(a + 78, 240);
    core.write16(a + 80, 160);
    core.write16(a + 82, 6144);
    core.write16(a + 84, 8192);
    for (uint32_t offset = 96; offset <= 103; ++offset) core.write8(a + offset, 0);
    // These two bytes lie inside the range just zeroed, so their nonzero defaults have to be
    // written after that loop.
    core.write8(a + kActorAffineSlot, 255);
    core.write8(a + kActorFlags, 0x20);
}

// Writes the identity order, one byte per actor: three actors give 0, 1, 2.
void reset_depth_order(MachineCore& core) {
    const uint32_t count = core.read8(kActorCount);
    const uint32_t list = core.read32(kDepthOrder);
    for (uint32_t i = 0; i < count; ++i) core.write8(list + i, uint8_t(i));
}

// Gives the actor's Y as a 16.16 key. For a parented actor the own fraction is dropped before the
// parent's Y is added: 5.5 (0x58000) on a parent at 100.25 (0x644000) gives 105.25 (0x694000). The
// parent's stored Y is used as it is, so a chain of parents is not followed.
int32_t sprite_sort_key(MachineCore& core, uint32_t index) {
    const uint32_t a = actor_address(core, index);
    uint32_t y = core.read32(a + kActorY);
    if ((core.read8(a + kActorPlacement) >> 6) == 2) {
        const uint32_t parent = actor_address(core, core.read8(a + kActorParent));
        y = (y & 0xFFFF0000u) + core.read32(parent + kActorY);
    }
    return int32_t(y);
}

// Refills the entries in actor order and does no sorting itself. Each holds the key in its first
// word, then flag bits 2 and 3, then the actor index, which still identifies the actor once
// entries are moved.
void rebuild_sprite_sort_list(MachineCore& core) {
    const uint32_t count = core.read8(kActorCount);
    const uint32_t list = core.read32(kSpriteSortList);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = list + kSortEntrySize * i;
        core.write32(entry, uint32_t(sprite_sort_key(core, i)));
        core.write8(entry + 4, uint8_t((core.read8(actor_address(core, i) + kActorFlags) >> 2) & 3));
        core.write8(entry + 5, uint8_t(i));
    }
}

// All records are cleared before the list is rebuilt, because the sort key reads placement bits
// that clear_actor zeroes; stale ones could pull in a parent's Y.
void reset_actors(MachineCore& core) {
    const uint32_t count = core.read8(kActorCount);
    for (uint32_t i = 0; i < count; ++i) clear_actor(core, i);
    reset_depth_order(core);
    rebuild_sprite_sort_list(core);
}

// Bit n of mask selects layer n, so a mask of 5 resets layers 0 and 2 and leaves 1 and 3
// untouched.
void reset_layer_transforms(MachineCore& core, uint32_t mask) {
    for (uint32_t layer = 0; layer < 4; ++layer) {
        if (!(mask & (1u << layer))) continue;
        const uint32_t t = kLayerTransforms + kLayerTransformSize * layer;
        for (uint32_t offset = 0; offset <= 20; offset += 4) core.write32(t + offset, 0);
        core.write16(t + kLayerScaleX, 256);
        core.write16(t + kLayerScaleY, 256);
        for (uint32_t offset = 28; offset <= 32; offset += 2) core.write16(t + offset, 0);
        for (uint32_t offset = kLayerPa; offset <= kLayerPd; offset += 2) core.write16(t + offset, 256);
    }
}

// Reuses the block that enter_scene allocated, so a scene must have been entered first. The layer
// transforms are cleared even when the channel count is zero.
void clear_background_channels(MachineCore& core) {
    const uint32_t count = core.read8(kBackgroundChannelCount);
    fill_bytes(core, core.read32(kBackgroundChannels), count * kBackgroundChannelSize, 0);
    clear_layer_transforms(core);
}

// Works with the negated target, since moving the view right shifts the layer left. If bit 0 of
// the box's flag byte is set, the 240 by 160 view is held inside the box: for a box from 0 to 512
// and a target of 300, x goes from -300 to 240 - 512 = -272, so the view spans 272 to 512.
void aim_layer_camera(MachineCore& core, uint32_t layer, int16_t target_x, int16_t target_y, int32_t& out_x,
                      int32_t& out_y) {
    int32_t x = -int32_t(target_x);
    int32_t y = -int32_t(target_y);
    const uint32_t box = kCameraBoxes + kCameraBoxSize * layer;
    if (core.read8(box + 8) & 1) {
        const int32_t x0 = int16_t(core.read16(box));
        const int32_t x1 = int16_t(core.read16(box + 2));
        const int32_t y0 = int16_t(core.read16(box + 4));
        const int32_t y1 = int16_t(core.read16(box + 6));
        if (x >= -x0) x = -x0;
        else if (x <= 240 - x1) x = 240 - x1;
        if (y >= -y0) y = -y0;
        else if (y <= 160 - y1) y = 160 - y1;
    }
    const uint32_t t = kLayerTransforms + kLayerTransformSize * layer;
    // The shift is done unsigned so that negative positions wrap in a defined way.
    const uint32_t sx = uint32_t(x) << 16;
    const uint32_t sy = uint32_t(y) << 16;
    // The stored position carries an extra half pixel, while the outputs below use the plain
    // value: with zero scroll, x = -272 gives out_x = 272 in 16.16.
    core.write32(t, sx | 0x8000);
    core.write32(t + 4, sy | 0x8000);
    out_x = int32_t(0u - core.read32(t + kLayerScrollX) - sx);
    out_y = int32_t(0u - core.read32(t + kLayerScrollY) - sy);
}

// Overwrites guest memory from the start of work RAM, so anything already set up in the copied
// range is lost.
bool copy_initialised_data(MachineCore& core) {
    return core.copy_guest_bytes(0x02000000, kInitialisedDataSource, kInitialisedDataSize);
}

// An empty list is the sentinel alone: the head points to it and its link at offset 44 points back
// to itself. The default names are copied here too, and a failed copy is noticed only through
// bad_access.
bool init_window_list(MachineCore& core) {
    core.write32(kWindowListHead, kWindowSentinel);
    core.write32(kWindowSentinel + 16, kNoText);
    core.write32(kWindowSentinel + 40, 0);
    core.write32(kWindowSentinel + 44, kWindowSentinel);
    core.copy_guest_bytes(kPlayerName, kDefaultPlayerName, kNameSize);
    core.copy_guest_bytes(kSecondName, kDefaultSecondName, kNameSize);
    return !core.bad_access;
}

// The variables are reset before the save blocks load, so the reset cannot wipe loaded data. The
// chain stops at the first failure, so the scene is entered only once formatting and both loads
// have succeeded.
bool enter_first_scene(MachineCore& core) {
    reset_game_variables(core);
    zero_words(core, kVideoStaging, kVideoStagingSize / 4);
    return ensure_save_formatted(core) && load_save_block(core, 2) && load_save_block(core, 3) &&
           enter_scene(core, 0, 0);
}

}  // namespace pn
