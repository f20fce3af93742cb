#pragma once
// The step vocabulary of the cue tables and the one interpreter that walks
// it. Each table is a flat constexpr array of steps in which a key step opens
// every routine; a sorted index of the keys, built at compile time, finds a
// routine by binary search. The data is static, so every walk is bounded by
// the array's length.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

#include "engine/dispatch_result.h"

namespace pn {

struct MachineCore;

namespace cue {

// Actor operands: a fixed index below 0x80, or a role byte (read when the
// step runs) plus an offset of -8..7.
enum Role : uint8_t { kPlayer = 0x80, kPartner = 0x90, kThird = 0xA0, kFourth = 0xB0 };

constexpr uint8_t fixed(uint32_t index) { return uint8_t(index); }
constexpr uint8_t role(Role r, int offset = 0) { return uint8_t(r | (offset + 8)); }
constexpr uint8_t player(int offset = 0) { return role(kPlayer, offset); }
constexpr uint8_t partner(int offset = 0) { return role(kPartner, offset); }
constexpr uint8_t third(int offset = 0) { return role(kThird, offset); }
constexpr uint8_t fourth(int offset = 0) { return role(kFourth, offset); }

// The tables a run step can ask.
enum class Table : uint8_t { kGeneral, k8022, k80cc, k8067, k8084, k802d, k8050, k802f, k804b, k809f };

enum class Op : uint8_t {
    kKey,           // opens a routine: word = key
    kScript,        // set_actor_script (a, word); fails on a bad access
    kOverride,      // override_actor_script (a, word): partner-aware
    kSpeaker,       // set_speaker (a, word); never fails
    kProp,          // spawn_actor (a, 1, b, x, h, y, word), then carried by actor c
    kSpawn,         // spawn_actor (a, 1, b, x, h, y, word), not carried
    kCarry,         // set_actor_mode (a, 2, 3, actor b)
    kEffect,        // start_screen_effect (b, word)
    kHide,          // set_actor_active (a, 0)
    kSetActive,     // set_actor_active (a, b)
    kNeighbours,    // deactivate_neighbour_actors (a)
    kActiveScript,  // set_actor_active_and_script (a, b, word)
    kFace,          // scripts of face set `word` by direction_between (a, b, 4-way); c = partner-aware
    kTableFace,     // partner-aware script read from guest word `word` + 4 x direction_between (a, b)
    kPriority,      // set_actor_priority (a, b)
    kPosition,      // set_actor_position (a, x, h, y)
    kVelocity,      // set_actor_velocity (a, x, h, y)
    kRun,           // the answer of table b for key word must be 1
    kMute,          // the mute request: byte 0x3002182 |= 0x80
    kSong,          // play_song (word, mode b)
    kMusicVolume,   // control_music_tracks (0x30050A0, 0xFF, word, 0)
    kBackground,    // start_background_script (b, c, word)
    kWrite16,       // halfword at guest word := x
    kSkipUnless,    // condition b on variable x and value h; when false the next c steps are skipped
    kSkip,          // the next c steps are skipped
    // Index-checked forms.
    kScriptChecked,  // set_actor_script_checked (a, word, partner-aware)
    kSpawnChecked,   // spawn_actor_checked (a, 1, b, x, h, y, word)
    kCarryChecked,   // set_actor_mode_checked (a, 2, 3, actor b)
    kPropChecked,    // spawn_attached_actor_checked (a, actor c, word, mode byte b)
    kActiveChecked,  // set_actor_active_checked (a, b)
    kEffectChecked,  // start_screen_effect_checked (b, word)
    kMaskHide,       // every actor whose bit is set in word, lowest first, index-checked
    kStoreTopBit,    // byte variable x := bit 31 of the guest word at `word`
    kPlainChecked,       // set_actor_script_checked (a, word), the follow flag left alone
    kCarryOnChecked,     // spawn_actor_checked (a, 1, 0xB0, x, h, y, word), then carried by actor c
    kByteChecked,        // byte c of actor a's record := b
    kNeighboursChecked,  // actors a - 1 and a + 1 hidden; both checked before either is written
    kPositionChecked,    // set_actor_position (a, x, h, y)
    kPriorityChecked,    // set_actor_priority (a, b)
    kDepthChecked,       // move_in_depth_order (a, b, c)
    kSongIgnored,        // play_song (word, mode b), its answer not looked at
    kRandomByte,         // byte variable x := random_in_range (h, y)
    kRunScriptAtPlayer,  // dispatch_script_routine (word, parameters at player_index) must answer 1
};

// Conditions of kSkipUnless.
enum Condition : uint8_t {
    kVariableEquals,   // byte variable x == h
    kVariableAtLeast,  // byte variable x >= h (unsigned)
    kVariableIsRole,   // byte variable x == the actor operand h (a role's index)
    kFlagSet,          // flag x is set
    kVariableAtMost,   // byte variable x <= h (unsigned)
    kVariableInRange,  // h <= byte variable x <= y (unsigned)
    kScriptIs,         // the script word of actor a == word
    kDirectionIs,      // direction_between (a, actor operand y, 4-way) == h
};

struct Step {
    Op op;
    uint8_t a = 0;
    uint8_t b = 0;
    uint8_t c = 0;
    int16_t x = 0;
    int16_t h = 0;
    int16_t y = 0;
    uint32_t word = 0;
};

// Scripts by direction 1 up, 2 down, 3 left, 4 right; 0 changes nothing.
struct FaceScripts {
    uint32_t up, down, left, right;
};

// --- Step builders, so the tables read like their rows.

constexpr Step key(uint32_t address) { return {Op::kKey, 0, 0, 0, 0, 0, 0, address}; }
constexpr Step script(uint8_t n, uint32_t s) { return {Op::kScript, n, 0, 0, 0, 0, 0, s}; }
constexpr Step aware(uint8_t n, uint32_t s) { return {Op::kOverride, n, 0, 0, 0, 0, 0, s}; }
constexpr Step speaker(uint8_t n, uint32_t s) { return {Op::kSpeaker, n, 0, 0, 0, 0, 0, s}; }
constexpr Step prop(uint8_t n, uint8_t parent, uint32_t s, uint8_t placement = 0xB0, int16_t x = 0, int16_t h = 0,
                    int16_t y = 0) {
    return {Op::kProp, n, placement, parent, x, h, y, s};
}
constexpr Step spawn(uint8_t n, uint8_t placement, int16_t x, int16_t h, int16_t y, uint32_t s) {
    return {Op::kSpawn, n, placement, 0, x, h, y, s};
}
constexpr Step carry(uint8_t n, uint8_t parent) { return {Op::kCarry, n, parent, 0, 0, 0, 0, 0}; }
constexpr Step effect(uint8_t channel, uint32_t s) { return {Op::kEffect, 0, channel, 0, 0, 0, 0, s}; }
constexpr Step hide(uint8_t n) { return {Op::kHide, n, 0, 0, 0, 0, 0, 0}; }
constexpr Step set_active(uint8_t n, uint8_t value) { return {Op::kSetActive, n, value, 0, 0, 0, 0, 0}; }
constexpr Step neighbours(uint8_t n) { return {Op::kNeighbours, n, 0, 0, 0, 0, 0, 0}; }
constexpr Step active_script(uint8_t n, uint8_t value, uint32_t s) {
    return {Op::kActiveScript, n, value, 0, 0, 0, 0, s};
}
constexpr Step face(uint8_t n, uint8_t other, uint32_t face_set, bool partner_aware) {
    return {Op::kFace, n, other, uint8_t(partner_aware), 0, 0, 0, face_set};
}
constexpr Step table_face(uint8_t n, uint8_t other, uint32_t base) {
    return {Op::kTableFace, n, other, 0, 0, 0, 0, base};
}
constexpr Step priority(uint8_t n, uint8_t value) { return {Op::kPriority, n, value, 0, 0, 0, 0, 0}; }
constexpr Step position(uint8_t n, int16_t x, int16_t h, int16_t y) { return {Op::kPosition, n, 0, 0, x, h, y, 0}; }
constexpr Step velocity(uint8_t n, int16_t x, int16_t h, int16_t y) { return {Op::kVelocity, n, 0, 0, x, h, y, 0}; }
constexpr Step run(Table table, uint32_t address) { return {Op::kRun, 0, uint8_t(table), 0, 0, 0, 0, address}; }
constexpr Step run_general(uint32_t address) { return run(Table::kGeneral, address); }
constexpr Step mute() { return {Op::kMute, 0, 0, 0, 0, 0, 0, 0}; }
constexpr Step song(uint32_t number, uint8_t mode) { return {Op::kSong, 0, mode, 0, 0, 0, 0, number}; }
constexpr Step music_volume(uint32_t value) { return {Op::kMusicVolume, 0, 0, 0, 0, 0, 0, value}; }
constexpr Step background(uint8_t channel, uint8_t mask, uint32_t s) {
    return {Op::kBackground, 0, channel, mask, 0, 0, 0, s};
}
constexpr Step write16(uint32_t address, uint16_t value) {
    return {Op::kWrite16, 0, 0, 0, int16_t(value), 0, 0, address};
}
constexpr Step skip_unless(Condition condition, uint16_t variable, int16_t value, uint8_t count) {
    return {Op::kSkipUnless, 0, condition, count, int16_t(variable), value, 0, 0};
}
constexpr Step skip(uint8_t count) { return {Op::kSkip, 0, 0, count, 0, 0, 0, 0}; }
constexpr Step script_checked(uint8_t n, uint32_t s) { return {Op::kScriptChecked, n, 0, 0, 0, 0, 0, s}; }
constexpr Step spawn_checked(uint8_t n, uint8_t placement, int16_t x, int16_t h, int16_t y, uint32_t s) {
    return {Op::kSpawnChecked, n, placement, 0, x, h, y, s};
}
constexpr Step carry_checked(uint8_t n, uint8_t parent) { return {Op::kCarryChecked, n, parent, 0, 0, 0, 0, 0}; }
constexpr Step prop_checked(uint8_t n, uint8_t parent, uint32_t s, uint8_t mode_byte) {
    return {Op::kPropChecked, n, mode_byte, parent, 0, 0, 0, s};
}
constexpr Step active_checked(uint8_t n, uint8_t value) { return {Op::kActiveChecked, n, value, 0, 0, 0, 0, 0}; }
constexpr Step effect_checked(uint8_t channel, uint32_t s) { return {Op::kEffectChecked, 0, channel, 0, 0, 0, 0, s}; }
constexpr Step mask_hide(uint32_t mask) { return {Op::kMaskHide, 0, 0, 0, 0, 0, 0, mask}; }
constexpr Step store_top_bit(uint16_t variable, uint32_t address) {
    return {Op::kStoreTopBit, 0, 0, 0, int16_t(variable), 0, 0, address};
}

// Index-checked steps of the scene tables.
constexpr Step plain_checked(uint8_t n, uint32_t s) { return {Op::kPlainChecked, n, 0, 0, 0, 0, 0, s}; }
constexpr Step carry_on_checked(uint8_t n, uint8_t parent, uint32_t s, int16_t x = 0, int16_t h = 0, int16_t y = 0) {
    return {Op::kCarryOnChecked, n, 0, parent, x, h, y, s};
}
constexpr Step byte_checked(uint8_t n, uint8_t offset, uint8_t value) {
    return {Op::kByteChecked, n, value, offset, 0, 0, 0, 0};
}
constexpr Step neighbours_checked(uint8_t n) { return {Op::kNeighboursChecked, n, 0, 0, 0, 0, 0, 0}; }
constexpr Step position_checked(uint8_t n, int16_t x, int16_t h, int16_t y) {
    return {Op::kPositionChecked, n, 0, 0, x, h, y, 0};
}
constexpr Step priority_checked(uint8_t n, uint8_t value) { return {Op::kPriorityChecked, n, value, 0, 0, 0, 0, 0}; }
constexpr Step depth_checked(uint8_t n, uint8_t other, uint8_t after) {
    return {Op::kDepthChecked, n, other, after, 0, 0, 0, 0};
}
constexpr Step song_ignored(uint32_t number, uint8_t mode) { return {Op::kSongIgnored, 0, mode, 0, 0, 0, 0, number}; }
constexpr Step random_byte(uint16_t variable, int16_t low, int16_t high) {
    return {Op::kRandomByte, 0, 0, 0, int16_t(variable), low, high, 0};
}
constexpr Step run_script_at_player(uint32_t address) { return {Op::kRunScriptAtPlayer, 0, 0, 0, 0, 0, 0, address}; }
constexpr Step skip_unless_flag(uint16_t flag, uint8_t count) {
    return {Op::kSkipUnless, 0, kFlagSet, count, int16_t(flag), 0, 0, 0};
}
constexpr Step skip_unless_between(uint16_t variable, int16_t low, int16_t high, uint8_t count) {
    return {Op::kSkipUnless, 0, kVariableInRange, count, int16_t(variable), low, high, 0};
}
constexpr Step skip_unless_script(uint8_t n, uint32_t script, uint8_t count) {
    return {Op::kSkipUnless, n, kScriptIs, count, 0, 0, 0, script};
}
constexpr Step skip_unless_direction(uint8_t from, uint8_t to, uint8_t direction, uint8_t count) {
    return {Op::kSkipUnless, from, kDirectionIs, count, 0, int16_t(direction), int16_t(to), 0};
}

// --- The index.

struct KeyEntry {
    uint32_t key;
    uint32_t first;  // position of the key step
};

template <size_t N>
constexpr size_t count_keys(const Step (&steps)[N]) {
    size_t n = 0;
    for (const Step& s : steps) n += s.op == Op::kKey;
    return n;
}

template <size_t Keys, size_t N>
constexpr std::array<KeyEntry, Keys> build_index(const Step (&steps)[N]) {
    std::array<KeyEntry, Keys> index{};
    size_t n = 0;
    for (size_t i = 0; i < N; ++i)
        if (steps[i].op == Op::kKey) index[n++] = {steps[i].word, uint32_t(i)};
    std::sort(index.begin(), index.end(), [](const KeyEntry& l, const KeyEntry& r) { return l.key < r.key; });
    return index;
}

template <size_t Keys>
constexpr bool keys_distinct_and_even(const std::array<KeyEntry, Keys>& index) {
    for (size_t i = 0; i < Keys; ++i) {
        if (index[i].key & 1) return false;
        if (i > 0 && index[i - 1].key == index[i].key) return false;
    }
    return true;
}

template <size_t N>
constexpr bool strictly_ascending(const uint32_t (&keys)[N]) {
    for (size_t i = 1; i < N; ++i)
        if (keys[i - 1] >= keys[i]) return false;
    return true;
}

// A table as the interpreter sees it.
struct TableView {
    std::span<const Step> steps;
    std::span<const KeyEntry> index;
    std::span<const FaceScripts> faces;
};

// The routine of `routine` (bit 0 ignored), or nullptr when the table lacks it.
const KeyEntry* find_routine(const TableView& table, uint32_t routine);
// Runs the routine whose key step stands at `first`: 1 done, 2 failed.
DispatchResult run_routine(MachineCore& core, const TableView& table, uint32_t first);
// Looks the routine up and runs it; 0 when the table lacks it.
DispatchResult run_table(MachineCore& core, const TableView& table, uint32_t routine);

// The tables' own data, for the consistency tests.
const TableView& general_table();
const TableView& table_8022();
const TableView& table_8067();
const TableView& table_8084();
const TableView& table_80cc();
std::span<const uint32_t> script_keys_8067();
std::span<const uint32_t> script_keys_8084();
std::span<const uint32_t> script_keys_80cc();

}  // namespace cue
}  // namespace pn
