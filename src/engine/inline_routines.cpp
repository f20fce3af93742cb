/*
 * Carries out routines that scripts and actors call by guest address, working directly on guest
 * memory. The two run functions turn the address into a key, and the matching case reads its
 * arguments, calls a helper and reports the argument bytes used through count. The script form
 * passes unknown keys to run_inline_screen_routine, and the actor form sends some keys back to the
 * script dispatcher. Results travel in numbered variables, flags and the result word. The party
 * snapshot links the visit to area 10 with the return, so it must be saved before it is restored.
 */
#include "engine/inline_routines.h"

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/background_scripts.h"
#include "engine/choice_menu.h"
#include "engine/dispatch.h"
#include "engine/event_script.h"
#include "engine/routine_support.h"
#include "engine/scene_loading.h"
#include "screens/counter.h"
#include "screens/screen_dispatch.h"
#include "services/field_movement.h"
#include "services/keypad.h"
#include "services/sound_driver.h"

namespace pn {

using namespace routine;

namespace {

constexpr uint32_t kRoutineScratch = 0x03001134;   // u32 some routines write; nothing reads it
constexpr uint32_t kKeyFilterCopy = 0x03001138;    // u16
// Holds the operand at +0 (at +1 for the byte forms) and the target address at +2, on the word
// boundary 0x0300113C.
constexpr uint32_t kAddScratch = 0x0300113A;       // 6 bytes
constexpr uint32_t kCallDepthCopy = 0x03003D2C;
constexpr uint32_t kDispcntHighShadow = 0x03002CC5;
constexpr uint32_t kCameraBox0Y1 = 0x030034B6;
constexpr uint32_t kMarkerScript = 0x088E4B6D;
constexpr uint32_t kSnapshotFacingTable = 0x085A42A7;
constexpr uint32_t kPlayerStandTables = 0x0858BF6C;
constexpr uint32_t kCompanionStandTables = 0x0858BFB8;
constexpr uint32_t kPlayerCostume = 0x03001F60;
constexpr uint32_t kCompanionCostume = 0x03001F90;
constexpr uint32_t kVisitArea = 10;
constexpr uint32_t kFlagZero = 17;
constexpr uint32_t kFlagCarry = 18;
constexpr uint32_t kFlagLayerShown = 19;

// ---------------------------------------------------------------- variables

enum class AddForm { ByteAdd, ByteSubtract, HalfwordAdd, HalfwordSubtract };

// The guest routine works on a scratch copy of its arguments; the copy stays.
bool add_to_variable(MachineCore& core, AddForm form, uint32_t arguments) {
    const bool halfword = form == AddForm::HalfwordAdd || form == AddForm::HalfwordSubtract;
    // Starting one byte later for the one-byte operand puts the target address at +2 in both
    // forms. The bytewise copy accepts an argument address of any alignment.
    const uint32_t first = halfword ? kAddScratch : kAddScratch + 1;
    const uint32_t length = halfword ? 6 : 5;
    for (uint32_t i = 0; i < length; ++i) core.write8(first + i, core.read8(arguments + i));
    const uint32_t target = core.read32(kAddScratch + 2);
    if (halfword) {
        const uint16_t operand = core.read16(kAddScratch);
        const uint16_t old = core.read16(target);
        uint16_t now;
        bool carry;
        if (form == AddForm::HalfwordAdd) {
            now = uint16_t(old + operand);
            // A sum that wrapped is smaller than either addend: 0xFFFF + 2 gives 1, which is below
            // 2, so carry is set.
            carry = now < operand;
        } else {
            // For the halfword form carry means borrow, the reverse of the ARM carry flag after a
            // subtraction: 3 - 5 sets it and stores 0xFFFE.
            carry = old < operand;
            now = uint16_t(old - operand);
        }
        core.write16(target, now);
        write_flag(core, kFlagZero, now == 0);
        write_flag(core, kFlagCarry, carry);
    } else {
        const uint8_t operand = core.read8(kAddScratch + 1);
        const uint8_t old = core.read8(target);
        const bool add = form == AddForm::ByteAdd;
        const uint8_t now = uint8_t(add ? old + operand : old - operand);
        core.write8(target, now);
        write_flag(core, kFlagZero, now == 0);
        write_flag(core, kFlagCarry, add ? now < operand : now > operand);
        core.write32(kRoutineScratch, 5);
    }
    return true;
}

// ---------------------------------------------------------------- keys

// 1 + the mask keys above the highest pressed one, from L down; 0 for none.
uint16_t key_rank(uint16_t mask, uint16_t pressed) {
    // Counts only keys in the mask. With mask 0xC3 and pressed 0x41, bit 7 is in the mask but not
    // pressed, so above becomes 1, and bit 6 is pressed, so the rank is 2. Lower pressed keys have
    // no influence.
    uint16_t above = 0;
    for (int bit = 9; bit >= 0; --bit) {
        const uint16_t b = uint16_t(1u << bit);
        if (!(mask & b)) continue;
        if (pressed & b) return uint16_t(above + 1);
        ++above;
    }
    return 0;
}

uint16_t filtered_keys(MachineCore& core, uint16_t mask) {
    // The buttons (0x30F) count only when newly pressed, while the four directions (0xF0) count as
    // long as they are held, so holding a direction keeps reporting it but holding A does not.
    return uint16_t((query_keys(core, mask, kKeyNewlyPressed) & 0x30F) | (query_keys(core, mask, kKeyHeld) & 0xF0));
}

// ---------------------------------------------------------------- roles

bool routine_8011dc0(MachineCore& core) {
    const uint32_t table = core.read32(kActorTable);
    if (table == 0) return false;
    const uint32_t count = actor_count(core);
    // count doubles as the not-found value. A bad access ends the search with found still at
    // count, so it fails like a missing marker.
    uint32_t found = count;
    for (uint32_t i = 0; i < count && !core.bad_access; ++i)
        if (actor_word(core, i, actor::kScriptBase) == kMarkerScript) {
            found = i;
            break;
        }
    if (found == count) return false;
    return set_actor_mode_checked(core, found, 1, 3, var(core, 231)) &&
           set_actor_mode_checked(core, var(core, 228), 0, 3, var(core, 232));
}

bool routine_8011e7c(MachineCore& core) {
    if (!has_actors(core, 10)) return false;
    if (partner(core) == 9) core.write8(kPartnerFollowFlag, 0);
    return set_actor_script(core, 9, read_pointer_register(core, 1)) &&
           set_actor_mode_checked(core, 9, 2, 3, player(core));
}

bool compare_y_words(MachineCore& core, uint32_t arguments) {
    // Variable n is input and output: it first names the other actor, then receives 0 for equal, 1
    // when the other actor's y is smaller and 2 when it is larger. A script must store the actor
    // number again before another comparison.
    const uint8_t a = arg8(core, arguments, 0);
    const uint8_t n = arg8(core, arguments, 1);
    const uint8_t o = var(core, n);
    if (!is_actor_index_valid(core, a) || !is_actor_index_valid(core, o)) return false;
    const int32_t ya = int32_t(actor_word(core, a, actor::kY));
    const int32_t yo = int32_t(actor_word(core, o, actor::kY));
    set_var(core, n, ya == yo ? 0 : yo < ya ? 1 : 2);
    return true;
}

bool party_facings(MachineCore& core) {
    core.write32(kRoutineScratch, 0);
    const uint8_t p = player(core), q = partner(core);
    if (!is_actor_index_valid(core, p) || !is_actor_index_valid(core, q)) return false;
    set_var(core, 0, facing_nibble(core, p));
    set_var(core, 1, facing_nibble(core, q));
    return true;
}

bool upper_half_of_camera(MachineCore& core, uint32_t arguments) {
    if (!has_actors(core, 11)) return false;
    const uint8_t n = arg8(core, arguments, 1);
    // The bound is signed and the shift rounds down. A box value of 161 gives 80, so y 79 stores 2
    // and y 80 stores 1.
    const int16_t half = int16_t(int16_t(core.read16(kCameraBox0Y1)) >> 1);
    set_var(core, n, whole(core, 10, actor::kY) < half ? 2 : 1);
    return true;
}

// A turn target from the facing of an actor: which way round is shorter.
bool turn_toward_facing(MachineCore& core, uint32_t arguments) {
    // Works on four variables in a row: n is read and lowered by one, n + 1 gets the target
    // facing, n + 2 the direction, and n + 3 is cleared. Without a partner only n + 2 is written.
    const uint8_t n = arg8(core, arguments, 0);
    const uint8_t who = arg8(core, arguments, 1);
    uint32_t actor = 0;
    if (!party_operand(core, who, actor)) {
        set_var(core, n + 2, 0);  // no partner: the turn is over
        return true;
    }
    if (!is_actor_index_valid(core, actor)) return false;
    const uint8_t u = var(core, n);
    set_var(core, n, u - 1);
    set_var(core, n + 1, core.read8(kSnapshotFacingTable + (actor_byte(core, actor, actor::kActive) & 7)));
    // The difference is taken modulo 8 from the value variable n had before it was lowered. From 1
    // to a target of 6 it is 5, which stores 1; from 6 to a target of 0 it is 2, which stores 2.
    const uint32_t d = uint32_t(var(core, n + 1) - u) & 7;
    if (d & 4)
        set_var(core, n + 2, 1);
    else if (d < 3)
        set_var(core, n + 2, 2);
    set_var(core, n + 3, 0);
    return true;
}

bool compare_screen_half(MachineCore& core, uint32_t mode);

bool compare_screen_half_mode0(MachineCore& core) {
    // Variable 18 is used as an actor number here when it is 8 or more. That actor replaces the
    // player only while the player is near the middle, at screen y 64 to 70.
    const uint8_t b = var(core, 18);
    const uint8_t p = player(core);
    if (!is_actor_index_valid(core, p)) return false;
    int32_t y = screen_y(core, p);
    if (b >= 8) {
        if (y >= 64 && y <= 70) {
            if (!is_actor_index_valid(core, b)) return false;
            y = screen_y(core, b);
        }
        set_var(core, 96, y <= 71 ? 2 : 1);
        return true;
    }
    const uint8_t q = partner(core);
    if (q != 0) {
        if (!is_actor_index_valid(core, q)) return false;
        // Comparing the sum with 142 compares the average with 71 without a division: 60 and 82
        // store 2, 60 and 83 store 1.
        set_var(core, 96, y + screen_y(core, q) <= 142 ? 2 : 1);
        return true;
    }
    set_var(core, 96, y <= 71 ? 2 : 1);
    return true;
}

bool compare_screen_half(MachineCore& core, uint32_t mode) {
    if (mode == 0) return compare_screen_half_mode0(core);
    // This mode answers in the result word instead of variable 96. For an actor below 8 the mode 0
    // routine runs first even though its answer may not be used, because it also refreshes
    // variable 96.
    const uint8_t b = var(core, 18);
    if (!is_actor_index_valid(core, b)) return false;
    if (b < 8 && !compare_screen_half_mode0(core)) return false;
    const int32_t y = screen_y(core, b);
    // At y 71 the actor's own position does not decide, and the mode 0 answer is used; 70 gives 2
    // and 72 gives 1.
    if (y == 71) {
        if (!compare_screen_half_mode0(core)) return false;
        write_result_word(core, var(core, 96));
    } else {
        write_result_word(core, y < 72 ? 2 : 1);
    }
    return true;
}

bool store_player_place(MachineCore& core) {
    const uint8_t p = player(core);
    if (!is_actor_index_valid(core, p)) return false;
    // Byte variable 17 and halfword variable 17 lie in different memory areas, so the facing and
    // the y position do not collide.
    set_var(core, 17, facing_nibble(core, p));
    set_hvar(core, 16, uint16_t(whole(core, p, actor::kX)));
    set_hvar(core, 17, uint16_t(whole(core, p, actor::kY)));
    return true;
}

void halt_effect_channels_except(MachineCore& core, uint8_t keep) {
    const uint32_t area = core.read32(kEffectChannels);
    const uint32_t count = core.read8(kEffectChannelCount);
    for (uint32_t i = 0; i < count; ++i)
        if (i != keep) core.write8(area + kEffectChannelSize * i, 0);
}

// ---------------------------------------------------------------- area 10

bool copy_record(MachineCore& core, uint32_t destination, uint32_t source) {
    return core.copy_guest_bytes(destination, source, kActorRecordSize);
}

bool visit_area_10(MachineCore& core, uint32_t entry) {
    // The party must be copied before enter_scene changes the scene. The old area and entry go to
    // variables 39 and 40, which return_from_area_10 reads, so scripts in area 10 have to leave
    // both alone.
    if (!save_party_snapshot_checked(core)) return false;
    set_var(core, 39, core.read8(kCurrentAreaCopy));
    set_var(core, 40, core.read8(kCurrentEntryCopy));
    return enter_scene(core, kVisitArea, entry);
}

bool return_from_area_10(MachineCore& core) {
    // Read before enter_scene, which may move the script counter. The party is restored after it,
    // so the records land in the actor table of the scene just entered.
    const uint32_t pc = core.read32(kScriptPc);
    if (!enter_scene(core, var(core, 39), var(core, 40))) return false;
    if (!restore_party_snapshot(core)) return false;
    core.write32(kScriptPc, pc);  // the calling script goes on after this call
    return true;
}

bool restore_party_in_place(MachineCore& core) {
    for (uint32_t role = 0; role < kPartyRoles; ++role) {
        const uint32_t snapshot = kPartySnapshot + kActorRecordSize * role;
        if (role != 0 && core.read8(snapshot + actor::kActive) == 0) continue;
        const uint8_t i = core.read8(party_role_index_address(role));
        if (!is_actor_index_valid(core, i)) return false;
        // The wait is cleared in the snapshot itself, so the copied actor does not resume an old
        // wait. Unlike restore_party_snapshot, this path gives no standing script.
        core.write8(snapshot + actor::kWait, 0);
        if (!copy_record(core, actor_address(core, i), snapshot)) return false;
    }
    return true;
}

bool visit_entry(uint32_t key, uint32_t& entry) {
    switch (key) {
        case 0x80C2A04: entry = 4; return true;
        case 0x80C3A88: entry = 5; return true;
        case 0x80CB3E4: entry = 10; return true;
        case 0x80CB99C: entry = 11; return true;
        case 0x80CC644: entry = 12; return true;
        case 0x80CEE10: entry = 17; return true;
        default: return false;
    }
}

bool is_return_from_visit(uint32_t key) {
    // Each key is 0x98 above its counterpart in visit_entry, for example 0x80C2A04 and 0x80C2A9C;
    // a new visit needs a key in both.
    switch (key) {
        case 0x80C2A9C: case 0x80C3B20: case 0x80CB47C: case 0x80CBA34: case 0x80CC6DC: case 0x80CEEA8: return true;
        default: return false;
    }
}

}  // namespace

// ---------------------------------------------------------------- snapshot

uint32_t party_role_index_address(uint32_t role) {
    // This order is the record order of the snapshot, and restore_party_snapshot relies on 0 and 2
    // being leaders, each followed by its companion.
    switch (role) {
        case 0: return kPlayerIndex;
        case 1: return kPlayerCompanionIndex;
        case 2: return kPartnerIndex;
        default: return kPartnerCompanionIndex;
    }
}

bool save_party_snapshot(MachineCore& core) {
    for (uint32_t role = 0; role < kPartyRoles; ++role)
        (void)copy_record(core, kPartySnapshot + kActorRecordSize * role,
                          actor_address(core, core.read8(party_role_index_address(role))));
    return !core.bad_access;
}

bool save_party_snapshot_checked(MachineCore& core) {
    // All four indices are checked before the first copy, so a wrong index leaves the earlier
    // snapshot whole.
    for (uint32_t role = 0; role < kPartyRoles; ++role)
        if (!is_actor_index_valid(core, core.read8(party_role_index_address(role)))) return false;
    for (uint32_t role = 0; role < kPartyRoles; ++role)
        if (!copy_record(core, kPartySnapshot + kActorRecordSize * role,
                         actor_address(core, core.read8(party_role_index_address(role)))))
            return false;
    return true;
}

bool restore_party_snapshot(MachineCore& core) {
    // Kept across the loop so that a companion can use its leader's facing. When role 2 is
    // skipped, role 3 sees the player's facing.
    uint32_t facing = 0;
    for (uint32_t role = 0; role < kPartyRoles; ++role) {
        const uint32_t snapshot = kPartySnapshot + kActorRecordSize * role;
        const uint8_t i = core.read8(party_role_index_address(role));
        // Outside role 0, index 0 means that the role is empty, so the actor at index 0 is not
        // overwritten.
        if (role != 0 && (core.read8(snapshot + actor::kActive) == 0 || i == 0)) continue;
        if (i >= actor_count(core) || core.read32(kActorTable) == 0) return false;
        // The companions stand the way their leader faces.
        if (role == 0 || role == 2) facing = uint32_t((core.read8(snapshot + actor::kActive) & 0xF) - 1);
        const uint8_t costume = core.read8(kPlayerCostume);
        const uint8_t companion_costume = core.read8(kCompanionCostume);
        uint32_t script = 0;
        switch (role) {
            case 0: script = core.read32(core.read32(kPlayerStandTables + 8 * costume) + 4 * facing); break;
            // Each costume has an 8-byte table entry whose first word points to one script per
            // facing. The partner wears the other costume of the pair, as costume ^ 1 swaps 0 with
            // 1.
            case 2: script = core.read32(core.read32(kPlayerStandTables + 8 * (costume ^ 1)) + 4 * facing); break;
            case 1: script = core.read32(core.read32(kCompanionStandTables + 8 * companion_costume) + 8 * facing); break;
            default:
                // The partner's companion takes the second word of the entry, and companion lists
                // step 8 bytes per facing. Companion costume 2 and facing 1 read the pointer at
                // +20 and the script at +8 of that list.
                script = core.read32(core.read32(kCompanionStandTables + 4 + 8 * companion_costume) + 8 * facing);
                break;
        }
        if (!copy_record(core, actor_address(core, i), snapshot)) return false;
        // Must follow the copy, which would otherwise overwrite the script state set here with the
        // saved one.
        if (!set_actor_script(core, i, script)) return false;
    }
    return !core.bad_access;
}

// ---------------------------------------------------------------- built-ins

int32_t set_key_filter(MachineCore& core, uint32_t arguments) {
    const uint16_t value = arg16(core, arguments, 0);
    core.write16(kKeyFilterCopy, value);
    core.write16(kPublishedKeyMask, value & 0x3FF);
    return 2;
}

int32_t export_held_keys(MachineCore& core, uint32_t) {
    publish_keys(core, kKeyHeld);
    return 0;
}

int32_t reset_scene_objects(MachineCore& core, uint32_t) {
    reset_actors(core);
    // Sixteen channels' worth, never past the scene's area.
    const uint32_t area = core.read32(kEffectChannels);
    uint32_t size = kEffectChannelSize * core.read8(kEffectChannelCount);
    if (size > 16 * kEffectChannelSize) size = 16 * kEffectChannelSize;
    for (uint32_t i = 0; i < size; ++i) core.write8(area + i, 0);
    clear_background_channels(core);
    return 0;
}

// ---------------------------------------------------------------- script form

DispatchResult run_inline_script_routine(MachineCore& core, uint32_t routine, uint32_t arguments,
                                         int32_t& count) {
    // The caller must preset count, because cases without arguments leave it as it was.
    const uint32_t key = routine_key(routine);
    bool ok = true;
    switch (key) {
        case 0x8009318: ok = close_open_choice_menu(core); break;
        case 0x8011AAC: {
            const uint8_t n = arg8(core, arguments, 0);
            // Bits 0 to 4 of the high DISPCNT byte switch on BG0 to BG3 and the objects, so n
            // picks a layer; a larger n clears the flag.
            write_flag(core, kFlagLayerShown, n < 5 && (core.read8(kDispcntHighShadow) >> n & 1));
            count = 1;
            break;
        }
        case 0x8011C8C:
            ok = spawn_glide_marker(core, arguments);
            count = 2;
            break;
        case 0x8011DC0: ok = routine_8011dc0(core); break;
        case 0x8011E3C:
            ok = spawn_actor_checked(core, 9, 1, 0xB0, 20, -8, 0, read_pointer_register(core, 0)) &&
                 set_actor_mode_checked(core, 9, 2, 3, player(core));
            break;
        case 0x8011E7C: ok = routine_8011e7c(core); break;
        case 0x8011EA8:
            ok = compare_y_words(core, arguments);
            count = 2;
            break;
        case 0x8011EF4: core.write8(kCallDepthCopy, core.read8(kScriptCallDepth)); break;
        // Answered without any effect. Without these cases the keys would reach the screen
        // routines, which do not know them.
        case 0x8011EA4: case 0x8011EEC: case 0x8011EF0: case 0x8011F08: break;
        case 0x801C2D4:
            ok = add_to_variable(core, AddForm::ByteAdd, arguments);
            count = 5;
            break;
        case 0x801C344:
            ok = add_to_variable(core, AddForm::ByteSubtract, arguments);
            count = 5;
            break;
        case 0x801C3B4:
            ok = add_to_variable(core, AddForm::HalfwordAdd, arguments);
            count = 6;
            break;
        case 0x801C410:
            ok = add_to_variable(core, AddForm::HalfwordSubtract, arguments);
            count = 6;
            break;
        case 0x801C474: {
            const uint8_t p = arg8(core, arguments, 0), q = arg8(core, arguments, 1);
            // 255 leaves the index as it is, so a script can change one role alone.
            if (p != 255) core.write8(kPlayerIndex, p);
            if (q != 255) core.write8(kPartnerIndex, q);
            core.write32(kRoutineScratch, 2);
            count = 2;
            break;
        }
        case 0x801C4A4: ok = party_facings(core); break;
        case 0x801C4F8: {
            const uint8_t a = arg8(core, arguments, 0);
            count = 1;
            ok = is_actor_index_valid(core, a);
            if (ok) set_var(core, 0, facing_nibble(core, a));
            break;
        }
        case 0x801C760: publish_keys(core, kKeyNewlyPressed); break;
        case 0x801C794: publish_keys(core, kKeyRepeated); break;
        case 0x801C7C8: {
            const uint16_t k = filtered_keys(core, core.read16(kPublishedKeyMask));
            set_hvar(core, 0, k);
            const uint16_t flags = core.read16(kFlagBits);
            // Flags 0 to 5 are kept and the ten keys land in flags 6 to 15: A, bit 0, becomes flag
            // 6 and L, bit 9, becomes flag 15.
            core.write16(kFlagBits, uint16_t((flags & 0x3F) | (k << 6)));
            break;
        }
        case 0x801C864: case 0x801C888: case 0x801C8AC: case 0x801C8D0: {
            const uint16_t mask = arg16(core, arguments, 0);
            uint16_t pressed = 0;
            if (key == 0x801C864) pressed = query_keys(core, mask, kKeyHeld);
            else if (key == 0x801C888) pressed = query_keys(core, mask, kKeyNewlyPressed);
            else if (key == 0x801C8AC) pressed = query_keys(core, mask, kKeyRepeated);
            else pressed = filtered_keys(core, mask);
            write_result_word(core, key_rank(mask, pressed));
            count = 2;
            break;
        }
        case 0x801C974:
            ok = upper_half_of_camera(core, arguments);
            count = 2;
            break;
        case 0x801C9B4:
            ok = turn_toward_facing(core, arguments);
            count = 2;
            break;
        case 0x801CC78: ok = set_glide_velocity(core); break;
        case 0x801CDA4: ok = compare_screen_half(core, 0); break;
        case 0x801CE28: ok = compare_screen_half(core, 1); break;
        case 0x801D414: ok = store_player_place(core); break;
        case 0x801D454:
            ok = place_party_actor(core, 0, arg8(core, arguments, 0) != 0);
            count = 1;
            break;
        case 0x801D580:
            ok = interpolate_var_to_grid(core, arg8(core, arguments, 0));
            count = 1;
            break;
        case 0x801D5E4: ok = place_party_actor(core, 1, 0); break;
        case 0x801D708:
            halt_effect_channels_except(core, arg8(core, arguments, 0));
            count = 1;
            break;
        case 0x801DC9C: ok = start_counter_change(core, 0, 0); break;
        case 0x801DD5C: ok = start_counter_change(core, 0, 1); break;
        case 0x801E288: ok = start_counter_change(core, 2, 0); break;
        case 0x801E1D0: ok = start_counter_change(core, 2, 1); break;
        case 0x80C1C40: ok = save_party_snapshot_checked(core); break;
        case 0x80C1CBC: ok = restore_party_in_place(core); break;
        case 0x80CB150:
            core.write16(0x030034CA, 1024);
            core.write16(0x030034CE, 1024);
            break;
        default: {
            uint32_t entry = 0;
            if (visit_entry(key, entry)) {
                ok = visit_area_10(core, entry);
                // enter_scene has chosen where the script goes on, so the dispatcher must not step
                // over arguments. The return case below leaves count alone because it put the old
                // counter back.
                count = kScriptPcMoved;
            } else if (is_return_from_visit(key)) {
                ok = return_from_area_10(core);
            } else {
                // Returned directly, since the callee applies finish itself and its kNotMine has
                // to reach the caller unchanged.
                return run_inline_screen_routine(core, key, arguments, count);
            }
            break;
        }
    }
    return finish(core, ok);
}

// ---------------------------------------------------------------- actor form

DispatchResult run_inline_actor_routine(MachineCore& core, uint32_t routine, uint32_t, uint32_t arguments,
                                        int32_t& count, uint32_t& yield) {
    const uint32_t key = routine_key(routine);
    bool ok = true;
    switch (key) {
        case 0x8011DC0: case 0x8011E3C: case 0x8011E7C: case 0x8011EA4:
        case 0x8011EEC: case 0x8011EF0: case 0x8011EF4: case 0x8011F08:
            // None of these routines reads arguments, so 0 can stand in for their address.
            // 0x8011EA8 does read them and is not in the list.
            return dispatch_script_routine(core, key, 0, count);
        case 0x801E348:
            ok = step_counter(core, yield);
            count = 0;
            break;
        case 0x801E3E8:
            ok = show_counter(core, hvar(core, 9), 0);
            count = 0;
            yield = 1;
            break;
        case 0x801E800: {
            bool done = false;
            ok = update_area_sound(core, arguments, &done);
            if (done) yield = 1;
            count = 13;
            break;
        }
        case 0x8020260: {
            const uint32_t i = hvar(core, 56);
            // Stops the actor's motion but leaves its acceleration in X and Y as it was.
            set_actor_word(core, i, actor::kVelocityX, 0);
            set_actor_word(core, i, actor::kVelocityHeight, 0);
            set_actor_word(core, i, actor::kVelocityY, 0);
            set_actor_word(core, i, actor::kAccelerationHeight, 0);
            count = 0;
            break;
        }
        case 0x80C12E4:
            ok = hop_line_up(core);
            count = 0;
            yield = 1;
            break;
        default: return kNotMine;
    }
    return finish(core, ok);
}

}  // namespace pn
