/*
 * Runs the script routines of the step-sequence screens, picked by guest address, on one current
 * record in fixed guest memory. The song and slot bytes choose its counterpart in a store that
 * pointer register 0 names: load_sequence copies it in, the check routines read it in place, and
 * save_sequence_record numbers it, copies it back and writes the save. A sequence therefore has to
 * be loaded or composed before it is checked or saved. Results reach the scripts through variables
 * and shared bytes. Unmatched addresses go on to the sequence editor.
 */
#include "screens/sequence_records.h"

#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "engine/routine_support.h"
#include "machine/machine_core.h"
#include "screens/name_entry.h"
#include "screens/screen_dispatch.h"
#include "services/save_data.h"
#include "services/sound_driver.h"

namespace pn {

namespace {

using routine::finish;

constexpr uint32_t kStepIndex = 0x20046A4;
constexpr uint32_t kFormation = 0x20046A5;
constexpr uint32_t kStepAtIndex = 0x20046A6;
constexpr uint32_t kEditorStep = 0x20046A7;
constexpr uint32_t kScalePage = 0x20046AB;
constexpr uint32_t kScalePages = 0x20046AC;
constexpr uint32_t kCountByte = 0x20046B1;
constexpr uint32_t kTradeResult = 0x20046B3;
constexpr uint32_t kSoftResetLock = 0x3001F98;
constexpr uint32_t kAffineInUse = 0x3003480;

constexpr uint32_t kSongAvailabilityFlags = 0x86E83C4;  // halfword flag number per song
constexpr uint32_t kHiddenActors = 0x86E83D8;
constexpr uint32_t kDancerActors = 0x86E83E4;
constexpr uint32_t kRatedStepFlags = 0x86E906A;  // ten flag numbers
constexpr uint32_t kScaleTable = 0x86E9002;
constexpr uint32_t kScaleOffsets = 0x86E900B;
constexpr uint32_t kRiseActors = 0x86E9044;
constexpr uint32_t kReceivedScripts = 0x20021E8;
constexpr uint32_t kReceivedOpenScripts = 0x20021F8;

constexpr uint32_t kFlagExtraActors = 489;  // actor indices given to the routines are 6 higher
constexpr uint32_t kFlagSmallDancerSet = 641;
constexpr uint32_t kLearnedFlagBase = 69;   // step s is learned when flag 69 + s is set
constexpr uint32_t kMaxNumber = 50;
constexpr uint32_t kUsedSlots = 4;          // slots 0-3 hold sequences
constexpr uint32_t kMaxSteps = kSequenceRecordSize - kSequenceStepsOffset;

constexpr uint8_t kCodeEnd = 0;
constexpr uint8_t kCodeBlank = 1;
constexpr uint8_t kCodeDigitZero = 2;

constexpr uint32_t kPlaceDancers = 0x80C9000;



uint32_t current_song(MachineCore& core) { return core.read8(kSequenceSong); }
uint32_t current_slot(MachineCore& core) { return core.read8(kSequenceSlot); }
uint32_t song_record(uint32_t song) { return kSongRecords + kSongRecordSize * song; }
uint32_t store_base(MachineCore& core) { return read_pointer_register(core, 0); }
uint32_t current_step(uint32_t i) { return kCurrentSequenceRecord + kSequenceStepsOffset + i; }

// Flag 489 shifts the numbers scripts use: index 3 means actor 9 while it is set and actor 3
// otherwise.
uint32_t scripted_actor(MachineCore& core, uint8_t index) {
    return read_flag(core, kFlagExtraActors) ? uint32_t(index) + 6 : index;
}

bool song_available(MachineCore& core, uint32_t s) {
    return read_flag(core, core.read16(kSongAvailabilityFlags + 2 * s));
}

void set_actor_active(MachineCore& core, uint32_t actor, bool active) {
    core.write8(actor_address(core, actor) + 96, active ? 1 : 0);
}

void write_words(MachineCore& core, uint32_t address, uint32_t count, uint32_t value) {
    for (uint32_t i = 0; i < count; ++i) core.write32(address + 4 * i, value);
}

bool copy_record(MachineCore& core, uint32_t destination, uint32_t source) {
    return core.copy_guest_bytes(destination, source, kSequenceRecordSize);
}

// Dancer j of the current set.
uint32_t dancer_record(MachineCore& core, uint32_t j) { return actor_address(core, core.read8(kDancerActors + j)); }

// The formation byte picks a table of x, y halfword pairs; a value outside 0 to 4 keeps the
// default table with two dancers. In formation 0 with flag 489 set, dancers 2 and 3 are placed
// instead of 0 and 1, still from the table's first two pairs.
DispatchResult place_dancers(MachineCore& core) {
    uint32_t table = 0x86E842A;
    uint32_t first = 0, count = 2;
    switch (core.read8(kFormation)) {
    case 0:
        table = 0x86E8402;
        if (read_flag(core, kFlagExtraActors)) first = 2;
        break;
    case 1: table = 0x86E8412; break;
    case 2: table = 0x86E841A; break;
    case 3: table = 0x86E83EA; count = 6; break;
    case 4: table = 0x86E8422; break;
    default: break;
    }
    for (uint32_t n = 0; n < count && !core.bad_access; ++n) {
        const uint32_t a = dancer_record(core, first + n);
        const uint32_t x = core.read16(table + 4 * n);
        const uint32_t y = core.read16(table + 4 * n + 2);
        core.write16(a + 60, 256);
        core.write16(a + 62, 256);
        core.write16(a + 64, 0);
        // Positions are 16.16 fixed point: x = 120 is stored as 0x780000, and the 0x8000 at +28 is
        // half a unit.
        core.write32(a + 24, x << 16);
        core.write32(a + 28, 0x8000);
        core.write32(a + 32, y << 16);
        write_words(core, a + 36, 6, 0);
        core.write16(a + 68, 0);
        core.write16(a + 70, 0);
    }
    return finish(core);
}

// Flag 641 cuts the work to two dancers and four hidden actors, or eight when flag 489 is set too.
// The formation byte must hold its value before this call, because the last step places the
// dancers by it.
DispatchResult hide_and_reset_dancers(MachineCore& core) {
    uint32_t hidden = 12, dancers = 6;
    if (read_flag(core, kFlagSmallDancerSet)) {
        hidden = read_flag(core, kFlagExtraActors) ? 8 : 4;
        dancers = 2;
    }
    for (uint32_t i = 0; i < hidden; ++i) set_actor_active(core, core.read8(kHiddenActors + i), false);
    for (uint32_t actor : {18u, 20u, 21u}) set_actor_active(core, actor, false);
    for (uint32_t j = 0; j < dancers && !core.bad_access; ++j) {
        const uint32_t a = dancer_record(core, j);
        write_words(core, a + 36, 6, 0);
        core.write16(a + 60, 256);
        core.write16(a + 62, 256);
        core.write16(a + 64, 0);
        core.write16(a + 68, 0);
        core.write16(a + 70, 0);
        core.write16(a + 72, 0);
        // 255 marks an actor without an affine slot, the value routine 0x80C846C tests before it
        // takes one.
        core.write8(a + 100, 255);
    }
    if (core.bad_access) return kFailed;
    return run_sequence_record_text_routine(core, kPlaceDancers) == kDone ? kDone : kFailed;
}

// Slots 0 to 3 bring in the whole stored record, header included. Slot 5 brings in just the song's
// model steps, so the header bytes before +17 keep what they held. With another slot number the
// steps stay cleared.
void load_sequence(MachineCore& core) {
    for (uint32_t i = 0; i < kMaxSteps - 1 && !core.bad_access; ++i) core.write8(current_step(i), 0);
    const uint32_t s = current_slot(core);
    if (s < kUsedSlots) {
        copy_record(core, kCurrentSequenceRecord, sequence_store_record(core, current_song(core), s));
    } else if (s == 5) {
        const uint32_t model = song_record(current_song(core));
        uint32_t steps = core.read8(model + 22);
        if (steps > kMaxSteps) steps = kMaxSteps;  // the steps end with the record
        core.copy_guest_bytes(current_step(0), core.read32(model + 8), steps);
    }
}

// The length stops at the end code, yet seven name bytes are copied whatever it is. With a
// three-letter name the length is 3, and save_sequence_record later writes its number and blanks
// from +8, over the rest.
void start_composition(MachineCore& core) {
    uint32_t length = 0;
    while (length < 7 && core.read8(kPlayerName + length) != kCodeEnd && !core.bad_access) ++length;
    core.write8(kCurrentSequenceRecord + 2, uint8_t(length));
    for (uint32_t i = 0; i < 7; ++i) core.write8(kCurrentSequenceRecord + 5 + i, core.read8(kPlayerName + i));
    core.write8(kCurrentSequenceRecord, kSequenceComposed);
}

// The byte counts rows of 16 units: 3 puts the first seven actors at 2 x 16 = 32 and the last
// three at 8 x 16 = 128. A byte of 0 gives the first group -16.
void raise_podium(MachineCore& core) {
    const int32_t v = core.read8(kTradeResult);
    for (uint32_t i = 0; i < 10; ++i) {
        const int32_t rows = i < 7 ? v - 1 : v + 5;
        core.write32(actor_address(core, core.read16(kRiseActors + 2 * i)) + 28, uint32_t(rows * 16) << 16);
    }
    for (uint32_t actor : {30u, 17u}) {
        const uint32_t a = actor_address(core, actor);
        core.write32(a + 28, core.read32(a + 28) - 0x10000);
    }
}

bool slot_received(MachineCore& core, uint32_t s) {
    return core.read8(sequence_store_record(core, current_song(core), s)) == kSequenceReceived;
}

// Every model step is learned (steps 0 and 1 need no flag).
void test_steps_learned(MachineCore& core) {
    // Starts from yes and is cleared at the first step whose flag is not set; step 5 needs flag 69
    // + 5 = 74. The song comes from byte variable 4 here, not from the byte current_song reads.
    write_byte_variable(core, 96, 1);
    const uint32_t n = core.read8(song_record(read_byte_variable(core, 4)) + 22);
    for (uint32_t i = 0; i < n && !core.bad_access; ++i) {
        const uint8_t id = core.read8(current_step(i));
        if (id >= 2 && !read_flag(core, kLearnedFlagBase + id)) {
            write_byte_variable(core, 96, 0);
            return;
        }
    }
}

// The name the numbering tells authors apart by, at most four codes.
struct AuthorKey {
    uint8_t codes[4];
    uint32_t length;
};

// A received record is keyed by the name it carries, a record of another kind by the player's own
// name. Names that agree in their first four codes count as one author.
bool author_key(MachineCore& core, AuthorKey& key) {
    uint32_t name = kPlayerName, name_length = 9;
    if (core.read8(kCurrentSequenceRecord) == kSequenceReceived) {
        name = kCurrentSequenceRecord + 5;
        name_length = core.read8(kCurrentSequenceRecord + 2);
        // The name field runs from +5 to +13, nine codes, so a greater length cannot describe it
        // and the save is refused.
        if (name_length > 9) return false;
    }
    key.length = 0;
    while (key.length < 4 && key.length < name_length) {
        const uint8_t code = core.read8(name + key.length);
        if (code == kCodeEnd) break;
        key.codes[key.length++] = code;
    }
    return !core.bad_access;
}

// Compares just the key's codes because a number or blanks follow the name inside the record: a
// stored name of two codes plus a digit still matches its two-code key. An empty key matches every
// record in use.
bool same_author(MachineCore& core, uint32_t record, const AuthorKey& key) {
    if (core.read8(record) == kSequenceEmpty) return false;
    for (uint32_t i = 0; i < key.length; ++i)
        if (core.read8(record + 5 + i) != key.codes[i]) return false;
    return true;
}

}  // namespace

// Song 2, slot 3 lies at 2 x 1100 + 3 x 220 = 2860 from the base. Five slots fill a song's stride
// exactly, so slot 5 would already be the next song's slot 0.
uint32_t sequence_store_record(MachineCore& core, uint32_t song, uint32_t slot) {
    return store_base(core) + kSequenceStoreSongStride * song + kSequenceStoreSlotStride * slot;
}

// Byte variable 96 is the mode here but a result in test_steps_learned, so it has to be set again
// if that routine has run. An unlisted mode leaves 97 at 0.
void check_sequence_record(MachineCore& core) {
    const uint8_t mode = read_byte_variable(core, 96);
    write_byte_variable(core, 97, 0);
    const uint32_t model = song_record(current_song(core));
    const uint32_t n = core.read8(model + 22);
    switch (mode) {
    case 0: {
        const uint32_t steps = core.read32(model + 8);
        for (uint32_t i = 0; i < n && !core.bad_access; ++i) {
            const uint8_t id = core.read8(current_step(i));
            if (id >= 2 && id != core.read8(steps + i)) {
                write_byte_variable(core, 97, 1);
                return;
            }
        }
        return;
    }
    case 1:
        for (uint32_t i = 0; i < n && !core.bad_access; ++i) {
            if (core.read8(current_step(i)) == 52) {
                write_byte_variable(core, 97, 1);
                return;
            }
        }
        return;
    case 2: {
        uint32_t count = 0;
        for (uint32_t f = 0; f < 10 && !core.bad_access; ++f) {
            const uint32_t flag = core.read8(kRatedStepFlags + f);
            for (uint32_t i = 0; i < n && !core.bad_access; ++i) {
                // The table holds flag numbers, so a step id is raised by 69 before comparing: id
                // 5 matches flag 74. The break counts a step once however often it occurs, which
                // keeps the count at 10 or below.
                if (uint32_t(core.read8(current_step(i))) + kLearnedFlagBase == flag) {
                    ++count;
                    break;
                }
            }
        }
        if (core.bad_access) return;
        if (count == 10) {
            write_byte_variable(core, 98, 0);
            write_byte_variable(core, 97, 1);
        } else {
            // Rates 0 to 4 matches as 1, 5 to 7 as 2, and 8 or 9 as 3.
            write_byte_variable(core, 98, count <= 4 ? 1 : count <= 7 ? 2 : 3);
        }
        return;
    }
    default:
        return;
    }
}

bool save_sequence_record(MachineCore& core) {
    AuthorKey key{};
    if (!author_key(core, key)) return false;
    const uint32_t s = current_song(core), k = current_slot(core);

    // Finds the highest generation among the author's records and the highest number within it.
    // Records numbered 1 and 2 in generation 0 leave the number at 2, and the passes below lift it
    // to 3.
    uint32_t number = 1, generation = 0;
    for (uint32_t i = 0; i < kUsedSlots; ++i) {
        const uint32_t r = sequence_store_record(core, s, i);
        if (!same_author(core, r, key)) continue;
        const uint32_t h = core.read8(r + 16), m = core.read8(r + 1);
        if (h > generation) {
            generation = h;
            number = m;
        } else if (h == generation) {
            if (m > number) number = m;
        } else if (number == m) {
            ++number;
        }
    }
    // Each pass raises the number by at most one. Four slots can block at most four values of a
    // rising number, so five passes are enough to reach a free one.
    for (uint32_t pass = 0; pass < 5; ++pass) {
        for (uint32_t i = 0; i < kUsedSlots; ++i) {
            const uint32_t r = sequence_store_record(core, s, i);
            if (same_author(core, r, key) && core.read8(r + 1) == number) {
                ++number;
                break;
            }
        }
    }
    // Past 50 the generation goes up and numbering starts again at 1, skipping numbers still in
    // the slots: with 50 and 1 stored, the new record becomes 2. The higher generation lets it win
    // over the old 50 at the next save.
    if (number > kMaxNumber) {
        ++generation;
        number = 1;
        for (uint32_t pass = 0; pass < 5; ++pass)
            for (uint32_t i = 0; i < kUsedSlots; ++i) {
                const uint32_t r = sequence_store_record(core, s, i);
                if (same_author(core, r, key) && core.read8(r + 1) == number) ++number;
            }
    }
    // The header is written below this line, so a failed read up to here leaves the current record
    // unchanged.
    if (core.bad_access) return false;

    const uint32_t r = kCurrentSequenceRecord;
    uint32_t at = r + 5 + core.read8(r + 2);
    // The number follows the name as digit codes: 12 gives 2 + 1 = 3 and 2 + 2 = 4. Number 1 is
    // left unwritten, and the rest up to +13 becomes blanks.
    if (number >= 10) core.write8(at++, uint8_t(kCodeDigitZero + number / 10));
    if (number >= 2) core.write8(at++, uint8_t(kCodeDigitZero + number % 10));
    while (at <= r + 13) core.write8(at++, kCodeBlank);
    core.write8(r + 1, uint8_t(number));
    core.write8(r + 3, uint8_t(k + 3));
    core.write8(r + 4, kCodeBlank);
    core.write8(r + 15, kCodeEnd);
    core.write8(r + 16, uint8_t(generation));

    const uint32_t stored = sequence_store_record(core, s, k);
    const uint32_t state = store_base(core) + kSequenceStateRecord;
    // The order matters: the state record passes through the current record's buffer for save
    // entry 50, which follows the entries 0 to 49 of ten songs with five slots. The last copy puts
    // the stored sequence back. A failure ends the chain, so nothing after it is copied or
    // written.
    return copy_record(core, stored, r) && write_save_record(core, 4, kSequenceSlotsPerSong * s + k) &&
           copy_record(core, r, state) && write_save_record(core, 4, 50) && copy_record(core, r, stored) &&
           !core.bad_access;
}

// argument_bytes reports the operand bytes a case reads at p, such as 5 for an actor byte and a
// script address. Cases without operands leave it at 0.
DispatchResult run_sequence_record_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                                  int32_t& argument_bytes) {
    const uint32_t p = argument_address;
    argument_bytes = 0;
    switch (routine_key(routine)) {
    case 0x80202BC: return finish(core, reset_sequence_records(core));
    case 0x80202E0:
        argument_bytes = 1;
        core.write32(kSoftResetLock, core.read8(p));
        return finish(core);
    case 0x80C6EDC:
        check_sequence_record(core);
        return finish(core);
    case 0x80C846C: {
        const uint32_t a = actor_address(core, 26);
        // An actor that holds a slot keeps it, so repeated calls do not take further entries from
        // the table.
        if (core.read8(a + 100) == 255) {
            // With every slot taken the actor goes on without one: marking
            // "slot 32" would overwrite the byte after the in-use table.
            const uint32_t free_slot = find_free_affine_slot(core);
            if (free_slot < 32) {
                core.write8(a + 100, uint8_t(free_slot));
                core.write8(kAffineInUse + free_slot, 1);
            }
        }
        core.write16(a + 60, core.read16(kScaleTable + 2 * core.read8(kScalePages)));
        core.write16(a + 82, 0xFFF0);
        return finish(core);
    }
    case 0x80C84D4: {
        // There are seven offsets per page count: count 2, page 1 reads byte 7 x 2 + 1 = 15. An
        // offset of 10 puts the actor at 166.5.
        const uint32_t offset = core.read8(kScaleOffsets + 7 * core.read8(kScalePages) + core.read8(kScalePage));
        core.write32(actor_address(core, 26) + 24, ((offset + 156) << 16) + 0x8000);
        return finish(core);
    }
    case 0x80C8528: return hide_and_reset_dancers(core);
    case 0x80C85F8: return finish(core);
    case 0x80C85FC: {
        const uint32_t table = core.read32(song_record(current_song(core)));
        write_halfword_variable(core, 34, core.read16(table + 2 * core.read8(kStepIndex)));
        return finish(core);
    }
    case 0x80C8638: {
        const uint8_t id = core.read8(current_step(core.read8(kStepIndex)));
        core.write8(kStepAtIndex, id == 1 ? 0 : id);
        return finish(core);
    }
    case 0x80C8668:
        write_halfword_variable(core, 34, core.read16(song_record(current_song(core)) + 18));
        return finish(core);
    case 0x80C8694: {
        // Counts up to the first empty slot, not the total: with slots 0, 1 and 3 in use the
        // answer is 2.
        uint8_t used = 0;
        while (used < kSequenceSlotsPerSong && core.read8(sequence_store_record(core, current_song(core), used)) != 0) ++used;
        core.write8(kCountByte, used);
        return finish(core);
    }
    case 0x80C86E8:
        core.write8(kCountByte, core.read8(sequence_store_record(core, current_song(core), current_slot(core))) != 0 ? 1 : 0);
        return finish(core);
    case 0x80C8740:
        load_sequence(core);
        return finish(core);
    case 0x80C87C8: return finish(core, save_sequence_record(core));
    case 0x80C8AF0:
        start_composition(core);
        return finish(core);
    case 0x80C8B28: return finish(core, play_song(core, core.read16(song_record(current_song(core)) + 16), 0));
    case 0x80C8B54:
        argument_bytes = 5;
        set_actor_script(core, scripted_actor(core, core.read8(p)), core.read32(p + 1));
        return finish(core);
    case 0x80C8B94:
        argument_bytes = 5;
        return finish(core, spawn_actor(core, scripted_actor(core, core.read8(p)), 1, 176, 0, 0, 0,
                                        core.read32(p + 1)));
    case 0x80C8BE4:
        argument_bytes = 2;
        return finish(core, set_actor_mode(core, scripted_actor(core, core.read8(p)), 2, 3,
                                           scripted_actor(core, core.read8(p + 1))));
    case 0x80C8C28: {
        argument_bytes = 5;
        const uint32_t a = actor_address(core, core.read8(p));
        // The operands are variable numbers, not coordinates. Negative values survive the shift:
        // 0xFFF8 becomes 0xFFF80000, which is -8 in 16.16.
        core.write32(a + 24, uint32_t(read_halfword_variable(core, core.read16(p + 1))) << 16);
        core.write32(a + 28, uint32_t(read_halfword_variable(core, core.read16(p + 3))) << 16);
        core.write32(a + 32, 0);
        return finish(core);
    }
    case 0x80C8C60: {
        // The song index comes from the count byte. An available song gives 1 even if it also has
        // a received mark; 2 means the mark alone, 0 neither.
        const uint32_t s = core.read8(kCountByte);
        uint8_t value = 0;
        if (song_available(core, s)) {
            value = 1;
        } else if (core.read8(store_base(core) + kReceivedSongMarks + s) != 0) {
            value = 2;
        }
        write_byte_variable(core, 99, value);
        return finish(core);
    }
    case 0x80C8CB0:
        raise_podium(core);
        return finish(core);
    case 0x80C8D44:
        // The state record replaces whatever sequence the current record held, and its first ten
        // bytes serve as one mark per song. Marks are set but not cleared, and the store's copy is
        // not changed here.
        copy_record(core, kCurrentSequenceRecord, store_base(core) + kSequenceStateRecord);
        for (uint32_t s = 0; s < 10; ++s)
            if (song_available(core, s)) core.write8(kCurrentSequenceRecord + s, 1);
        return finish(core);
    case 0x80C8D94: {
        const uint8_t step = core.read8(kEditorStep);
        // With 8 steps, step 0 turns actor 30 off and step 7 turns actor 31 off, so each is active
        // while a step remains before or after the current one.
        set_actor_active(core, 30, step != 0);
        set_actor_active(core, 31, core.read8(song_record(current_song(core)) + 22) != uint32_t(step) + 1);
        return finish(core);
    }
    case 0x80C8DF8: {
        const uint8_t page = core.read8(kScalePage);
        set_actor_active(core, 32, page != 0);
        set_actor_active(core, 33, core.read8(kScalePages) != uint32_t(page) + 1);
        return finish(core);
    }
    case 0x80C8E48:
        argument_bytes = 2;
        core.write8(store_base(core) + 11032, read_byte_variable(core, core.read16(p)));
        return finish(core);
    case 0x80C8E70:
        argument_bytes = 2;
        write_byte_variable(core, core.read16(p), core.read8(store_base(core) + 11032));
        return finish(core);
    case 0x80C8E98:
        test_steps_learned(core);
        return finish(core);
    case 0x80C8EF0:
        for (uint32_t s = 0; s < kUsedSlots; ++s) set_actor_active(core, 39 + s, slot_received(core, s));
        return finish(core);
    case 0x80C8F48: {
        const uint32_t k = current_slot(core);
        if (slot_received(core, k))
            set_actor_script_at(core, actor_address(core, 39 + k), core.read32(kReceivedScripts + 4 * k));
        return finish(core);
    }
    case 0x80C8FA8: {
        // Tests the current record rather than the store, so the sequence must be loaded first.
        // The actor is also made active, even if the slot routine above had turned it off.
        if (core.read8(kCurrentSequenceRecord) == kSequenceReceived) {
            const uint32_t k = current_slot(core);
            const uint32_t a = actor_address(core, 39 + k);
            set_actor_script_at(core, a, core.read32(kReceivedOpenScripts + 4 * k));
            core.write8(a + 96, 1);
        }
        return finish(core);
    }
    default:
        return run_sequence_editor_script_routine(core, routine, argument_address, argument_bytes);
    }
}

DispatchResult run_sequence_record_text_routine(MachineCore& core, uint32_t routine) {
    if (routine_key(routine) != kPlaceDancers) return kNotMine;
    return place_dancers(core);
}

}  // namespace pn
