/*
 * Interprets the step lists of the cue tables. run_table finds an address in a table's index,
 * run_routine walks the steps up to the next key, and run_step turns a step into engine calls or
 * guest memory writes. A run step goes back through run_in to a table's entry function, so
 * routines can nest. The working state lives in the core: actors, role bytes, byte variables and
 * the bad_access flag. A failed step ends the walk, and what earlier steps wrote stays.
 */
#include "cues/cue_steps.h"

#include "cues/cue_dispatch.h"
#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/background_scripts.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "engine/screen_effects.h"
#include "machine/machine_core.h"
#include "scenes/scene_cues.h"
#include "services/random.h"
#include "services/sound_driver.h"

namespace pn {

// The value belongs in 0 to 3: shifted by two it lands in the bits of mask 12, so 2 becomes 8. The
// index is not checked here; kPriorityChecked does that before it calls.
bool set_actor_priority(MachineCore& core, uint32_t i, uint8_t value) {
    return set_actor_flags(core, i, 12, uint8_t(value << 2)) && !core.bad_access;
}

bool set_actor_active_and_script(MachineCore& core, uint32_t i, uint8_t value, uint32_t script) {
    // The partner's follow flag is cleared here by hand because the script is set below with the
    // plain call, not with override_actor_script.
    if (i == core.read8(kPartnerIndex)) core.write8(kPartnerFollowFlag, 0);
    core.write8(actor_address(core, i) + actor::kActive, value);
    // A bad write to the active byte stops here, before a script is set.
    if (core.bad_access) return false;
    return set_actor_script(core, i, script);
}

bool spawn_attached_actor_checked(MachineCore& core, uint32_t i, uint32_t parent, uint32_t script, uint8_t mode_byte) {
    return spawn_actor_checked(core, i, 1, mode_byte, 0, 0, 0, script) &&
           set_actor_mode_checked(core, i, 2, 3, uint8_t(parent));
}

namespace cue {

namespace {

constexpr uint32_t kMuteRequest = 0x03002182;
constexpr uint32_t kMusicPlayer = 0x030050A0;

// Bits 4-5 of a role operand index this array, so its order is part of the operand encoding.
constexpr uint32_t kRoleBytes[4] = {kPlayerIndex, kPartnerIndex, kThirdRoleIndex, kFourthRoleIndex};

// Role bytes are read when the step runs; indices are 8-bit.
uint32_t actor_of(MachineCore& core, uint8_t operand) {
    // Operands below 0x80 are literal actor numbers; from 0x80 up they name a role plus an offset.
    if (operand < 0x80) return operand;
    const uint32_t base = core.read8(kRoleBytes[(operand >> 4) & 3]);
    // The low four bits hold the offset plus 8, giving -8 to 7. Operand 0x99 is the partner plus
    // 1: with the partner at 13 it yields 13 + 9 - 8 = 14. The result wraps to 8 bits, so one
    // before actor 0 is 255.
    return (base + (operand & 0xF) - 8) & 0xFF;
}

// The checked hide of every actor in a mask, lowest bit first.
bool hide_mask(MachineCore& core, uint32_t mask) {
    for (uint32_t c = 0; c < 32; ++c) {
        if (!(mask & (1u << c))) continue;
        // An invalid actor ends the hide at once; actors with lower bits are already hidden and
        // stay so. An empty mask succeeds without a write.
        if (!is_actor_index_valid(core, c)) return false;
        core.write8(actor_address(core, c) + actor::kActive, 0);
        if (core.bad_access) return false;
    }
    return true;
}

bool condition_holds(MachineCore& core, const Step& s) {
    // These conditions do not test a byte variable, so they are settled before s.x is read as a
    // variable number.
    switch (s.b) {
    case kFlagSet: return read_flag(core, uint16_t(s.x));
    case kScriptIs: return core.read32(actor_address(core, actor_of(core, s.a)) + actor::kScriptBase) == s.word;
    case kDirectionIs:
        return direction_between(core, actor_of(core, s.a), actor_of(core, uint8_t(s.y)), false) == uint32_t(s.h);
    default: break;
    }
    const uint8_t value = read_byte_variable(core, uint16_t(s.x));
    switch (s.b) {
    case kVariableEquals: return value == uint8_t(s.h);
    case kVariableAtLeast: return value >= uint8_t(s.h);
    // The operand is resolved to the role's current actor index first, so the variable is compared
    // with an actor number, not with a role number.
    case kVariableIsRole: return value == actor_of(core, uint8_t(s.h));
    case kVariableAtMost: return value <= uint8_t(s.h);
    // Both ends belong to the range.
    case kVariableInRange: return value >= uint8_t(s.h) && value <= uint8_t(s.y);
    // An unknown condition counts as not holding, so its steps are skipped.
    default: return false;
    }
}

// Hides both neighbours, or neither when one of them is not a valid actor.
bool hide_neighbours_checked(MachineCore& core, uint32_t n) {
    // For actor 0 the neighbour before is 255, and the validity check below then decides. Both are
    // tested before anything is written.
    const uint32_t before = (n - 1) & 0xFF, after = (n + 1) & 0xFF;
    if (!is_actor_index_valid(core, before) || !is_actor_index_valid(core, after)) return false;
    return deactivate_neighbour_actors(core, n);
}

// Calls the entry functions instead of run_table, so the tables with a fallback keep it. Nothing
// limits the nesting, so a routine must not reach itself through its runs.
DispatchResult run_in(MachineCore& core, Table table, uint32_t routine) {
    switch (table) {
    case Table::kGeneral: return run_general_cue_routine(core, routine);
    case Table::k8022: return run_cue_routine_8022(core, routine);
    case Table::k80cc: return run_cue_routine_80cc(core, routine);
    case Table::k8067: return run_cue_routine_8067(core, routine);
    case Table::k8084: return run_cue_routine_8084(core, routine);
    case Table::k802d: return run_cue_routine_802d(core, routine);
    case Table::k8050: return run_cue_routine_8050(core, routine);
    case Table::k802f: return run_cue_routine_802f(core, routine);
    case Table::k804b: return run_cue_routine_804b(core, routine);
    case Table::k809f: return run_cue_routine_809f(core, routine);
    }
    return kNotMine;
}

bool face_to(MachineCore& core, uint32_t n, uint32_t script, bool partner_aware) {
    // A zero script means the actor keeps what it is doing, and the step succeeds.
    if (script == 0) return true;
    return partner_aware ? override_actor_script(core, n, script) : set_actor_script(core, n, script);
}

// One step; false fails the routine.
bool run_step(MachineCore& core, const TableView& table, const Step& s) {
    switch (s.op) {
    case Op::kKey: return true;
    case Op::kScript: return set_actor_script(core, actor_of(core, s.a), s.word);
    case Op::kOverride: return override_actor_script(core, actor_of(core, s.a), s.word);
    case Op::kSpeaker: set_speaker(core, actor_of(core, s.a), s.word); return true;
    // A spawn followed by the carry of kCarry. The parent sits in s.c here, since s.b already
    // holds the spawn's mode byte; in kCarry it is s.b.
    case Op::kProp: {
        const uint32_t n = actor_of(core, s.a);
        return spawn_actor(core, n, 1, s.b, s.x, s.h, s.y, s.word) &&
               set_actor_mode(core, n, 2, 3, uint8_t(actor_of(core, s.c)));
    }
    case Op::kSpawn: return spawn_actor(core, actor_of(core, s.a), 1, s.b, s.x, s.h, s.y, s.word);
    case Op::kCarry: return set_actor_mode(core, actor_of(core, s.a), 2, 3, uint8_t(actor_of(core, s.b)));
    case Op::kEffect: return start_screen_effect(core, s.b, s.word);
    case Op::kHide: return set_actor_active(core, actor_of(core, s.a), 0);
    case Op::kSetActive: return set_actor_active(core, actor_of(core, s.a), s.b);
    case Op::kNeighbours: return deactivate_neighbour_actors(core, actor_of(core, s.a));
    case Op::kActiveScript: return set_actor_active_and_script(core, actor_of(core, s.a), s.b, s.word);
    case Op::kFace: {
        if (s.word >= table.faces.size()) return false;
        const uint32_t n = actor_of(core, s.a);
        const FaceScripts& f = table.faces[s.word];
        // Direction 0 has no script, and 1 to 4 mean up, down, left and right. With the actor's
        // target to the left, d is 3 and f.left is taken; 0 or a value above 4 leaves the actor
        // alone.
        const uint32_t scripts[5] = {0, f.up, f.down, f.left, f.right};
        const uint32_t d = direction_between(core, n, actor_of(core, s.b), false);
        return face_to(core, n, d <= 4 ? scripts[d] : 0, s.c != 0);
    }
    case Op::kTableFace: {
        const uint32_t n = actor_of(core, s.a);
        const uint32_t d = direction_between(core, n, actor_of(core, s.b), false);
        // The table holds 32-bit entries indexed by direction: direction 3 in the table at
        // 0x2001658 reads 0x2001664. Direction 0 reads the first entry, and the word found is
        // passed on as it is.
        const uint32_t script = core.read32(s.word + 4 * d);
        return !core.bad_access && override_actor_script(core, n, script);
    }
    case Op::kPriority: return set_actor_priority(core, actor_of(core, s.a), s.b);
    case Op::kPosition:
        set_actor_position(core, actor_of(core, s.a), s.x, s.h, s.y);
        return !core.bad_access;
    case Op::kVelocity:
        set_actor_velocity(core, actor_of(core, s.a), s.x, s.h, s.y);
        return !core.bad_access;
    // Only kDone lets the caller go on; kNotMine fails it just as kFailed does.
    case Op::kRun: return run_in(core, Table(s.b), s.word) == kDone;
    // Sets bit 7 and keeps the other request bits.
    case Op::kMute: core.write8(kMuteRequest, core.read8(kMuteRequest) | 0x80); return true;
    case Op::kSong: return play_song(core, s.word, s.b);
    case Op::kMusicVolume:
        control_music_tracks(core, kMusicPlayer, 0xFF, s.word, 0);
        return !core.bad_access;
    case Op::kBackground: return start_background_script(core, s.b, s.c, s.word);
    case Op::kWrite16: core.write16(s.word, uint16_t(s.x)); return !core.bad_access;
    case Op::kSkipUnless:
    // A kSkipUnless arrives here only when its condition holds, and must succeed so that the walk
    // enters the guarded steps.
    case Op::kSkip: return true;  // the walk handles them
    case Op::kScriptChecked: return set_actor_script_checked(core, actor_of(core, s.a), s.word, true);
    case Op::kSpawnChecked: return spawn_actor_checked(core, actor_of(core, s.a), 1, s.b, s.x, s.h, s.y, s.word);
    case Op::kCarryChecked:
        return set_actor_mode_checked(core, actor_of(core, s.a), 2, 3, uint8_t(actor_of(core, s.b)));
    case Op::kPropChecked:
        return spawn_attached_actor_checked(core, actor_of(core, s.a), actor_of(core, s.c), s.word, s.b);
    case Op::kActiveChecked: return set_actor_active_checked(core, actor_of(core, s.a), s.b);
    case Op::kEffectChecked: return start_screen_effect_checked(core, s.b, s.word);
    case Op::kMaskHide: return hide_mask(core, s.word);
    case Op::kStoreTopBit: {
        const uint32_t word = core.read32(s.word);
        // Checked before the store, so a bad read does not reach the variable.
        if (core.bad_access) return false;
        write_byte_variable(core, uint16_t(s.x), uint8_t(word >> 31));
        return !core.bad_access;
    }
    case Op::kPlainChecked: return set_actor_script_checked(core, actor_of(core, s.a), s.word, false);
    case Op::kCarryOnChecked: {
        const uint32_t n = actor_of(core, s.a);
        return spawn_actor_checked(core, n, 1, 0xB0, s.x, s.h, s.y, s.word) &&
               set_actor_mode_checked(core, n, 2, 3, uint8_t(actor_of(core, s.c)));
    }
    case Op::kByteChecked: {
        const uint32_t n = actor_of(core, s.a);
        // The address below is computed from the index, so the index has to be checked first.
        if (!is_actor_index_valid(core, n)) return false;
        core.write8(actor_address(core, n) + s.c, s.b);
        return !core.bad_access;
    }
    case Op::kNeighboursChecked: return hide_neighbours_checked(core, actor_of(core, s.a));
    case Op::kPositionChecked: {
        const uint32_t n = actor_of(core, s.a);
        if (!is_actor_index_valid(core, n)) return false;
        set_actor_position(core, n, s.x, s.h, s.y);
        return !core.bad_access;
    }
    case Op::kPriorityChecked: {
        const uint32_t n = actor_of(core, s.a);
        return is_actor_index_valid(core, n) && set_actor_priority(core, n, s.b);
    }
    case Op::kDepthChecked: {
        const uint32_t n = actor_of(core, s.a), other = actor_of(core, s.b);
        // Both actors must be valid before either is moved.
        return is_actor_index_valid(core, n) && is_actor_index_valid(core, other) &&
               move_in_depth_order(core, n, other, s.c);
    }
    // Unlike kSong, a song that cannot be played does not fail the routine.
    case Op::kSongIgnored: play_song(core, s.word, s.b); return true;
    case Op::kRandomByte:
        write_byte_variable(core, uint16_t(s.x), uint8_t(random_in_range(core, uint16_t(s.h), uint16_t(s.y))));
        return !core.bad_access;
    case Op::kRunScriptAtPlayer: {
        int32_t ignored = 0;
        // kPlayerIndex is the address of the player's role byte, so the routine gets that byte as
        // its argument. The returned count is not needed, as no script position is advanced here.
        return dispatch_script_routine(core, s.word, kPlayerIndex, ignored) == kDone;
    }
    }
    // The switch has no default, so an operation it does not name ends here and fails the routine.
    return false;
}

}  // namespace

const KeyEntry* find_routine(const TableView& table, uint32_t routine) {
    const uint32_t k = routine_key(routine);
    const auto it = std::lower_bound(table.index.begin(), table.index.end(), k,
                                     [](const KeyEntry& e, uint32_t v) { return e.key < v; });
    // lower_bound gives the first key not below the wanted one, so equality still has to be
    // tested; an absent address yields null.
    return it != table.index.end() && it->key == k ? &*it : nullptr;
}

DispatchResult run_routine(MachineCore& core, const TableView& table, uint32_t first) {
    // The routine ends at the next key step; a skip never leaves it.
    size_t end = size_t(first) + 1;
    while (end < table.steps.size() && table.steps[end].op != Op::kKey) ++end;
    for (size_t i = size_t(first) + 1; i < end; ++i) {
        const Step& s = table.steps[i];
        if (s.op == Op::kSkip || (s.op == Op::kSkipUnless && !condition_holds(core, s))) {
            // The loop's own increment adds one more, so exactly s.c steps are passed: a skip of 5
            // at position 1 sets i to 6 and goes on at 7. The limit end - 1 makes an overlong
            // count finish the routine instead of entering the next one.
            i = std::min(end - 1, i + s.c);
            continue;
        }
        if (!run_step(core, table, s)) return kFailed;
    }
    // Catches a bad access from steps that report success without looking, such as kSpeaker and
    // kMute, and from the reads of a condition.
    return core.bad_access ? kFailed : kDone;
}

DispatchResult run_table(MachineCore& core, const TableView& table, uint32_t routine) {
    const KeyEntry* entry = find_routine(table, routine);
    return entry ? run_routine(core, table, entry->first) : kNotMine;
}

}  // namespace cue
}  // namespace pn
