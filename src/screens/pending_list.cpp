/*
 * Keeps a list of slots, each holding an id and a countdown, and lets scripts add, count, browse
 * and open them. Adding takes the first slot whose counter is 0 and starts it from the id's
 * descriptor. Opening lowers the counter of the slot under the cursor; at 0 the slot is free
 * again, and its thing is usually filed in a table and delivered according to its kind. A later
 * step walks the filed tables and composes one text per call. Pointer register 1 must hold the
 * base of those tables before anything is filed or announced.
 */
#include "screens/pending_list.h"

#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "engine/routine_support.h"
#include "machine/bios.h"
#include "machine/machine_core.h"
#include "screens/counter.h"
#include "screens/rank_screen.h"
#include "screens/screen_dispatch.h"
#include "services/dma_queue.h"

namespace pn {

namespace {

using routine::finish;

constexpr uint32_t kCursorVariable = 33;      // slot being browsed, -1 = none
constexpr uint32_t kOpenedKindVariable = 44;  // byte variables
constexpr uint32_t kOpenedIndexVariable = 45;
constexpr uint32_t kCountModeVariable = 12;   // byte variable 12 (0x200452C)
constexpr uint32_t kIdToAdd = 0x3001138;      // u16
constexpr uint32_t kFlagAdded = 19;
constexpr uint32_t kFlagOpenAtOnce = 401;
constexpr uint32_t kFlagNewItem = 301;
constexpr uint32_t kFirstThingFlag = 157;
constexpr uint32_t kLanguageIndex = 0x200460B;
constexpr uint8_t kCapitalLanguage = 3;
constexpr uint32_t kTextPointerValue = 0x2000AE0;

constexpr uint32_t kFiledTableNumbers = 0x85CBF8C;  // u8 per kind
constexpr uint32_t kFiledEntries = 64;
constexpr uint32_t kFiledEntrySize = 8;
// 64 entries of 8 bytes make 512 bytes; the tables lie back to back from the base in pointer
// register 1.
constexpr uint32_t kFiledTableSize = kFiledEntries * kFiledEntrySize;
constexpr uint32_t kFiledTables = 4;
// Written over an entry's index byte once it has been announced. The entry stays occupied but no
// longer matches its old index, so a later thing of the same kind gets a fresh entry.
constexpr uint8_t kAnnounced = 255;
// An upper bound on list and table walks, so that damaged data cannot keep a routine looping
// forever.
constexpr uint32_t kWalkLimit = 65536;

constexpr uint32_t kTextAmounts = 0x85CBF80;      // u16 per text index 1-6
constexpr uint32_t kTextRefs = 0x858C6FC;         // u32 -> TextRef per index
constexpr uint32_t kLongTextRef = 0x858C6F0;      // index 6
constexpr uint32_t kItemNameRefs = 0x858CA6C;     // u32 -> TextRef per item
constexpr uint32_t kSingleNameRefs = 0x85CBF90;   // u32 per kind -> TextRef table, count 1
constexpr uint32_t kPluralNameRefs = 0x85CBFA0;   // the same for other counts
constexpr uint32_t kItemRecords = 0x858D0D8;      // 20 bytes per item, +5 count limit
constexpr uint32_t kItemRecordSize = 20;
constexpr uint32_t kIngredientCounts = 0x201CC20;  // one byte per ingredient item
constexpr uint32_t kInventoryItems = 32;
// Stands for an item never obtained, as opposed to 0, which means none left.
constexpr uint8_t kNoCount = 255;

constexpr uint32_t kPictureTables = 0x2000A94;      // u32 per kind -> 8-byte picture rows
constexpr uint32_t kPaletteSlotTables = 0x2000AA4;  // u32 per kind -> byte per index
constexpr uint32_t kPaletteTargets = 0x2000AB4;     // u32 per palette slot
constexpr uint32_t kStagePalettes = 0x2000AC0;      // u32 per lowering stage
constexpr uint32_t kPictureBuffer = 0x201BE60;
constexpr uint32_t kPaletteBuffer = 0x200F720;
constexpr uint32_t kPictureTiles = 0x6017740;
constexpr uint32_t kStagePalette = 0x50003AC;
// Five 16-bit colours.
constexpr uint32_t kPaletteBytes = 10;
constexpr uint32_t kLz77Limit = 0x40000;

constexpr uint32_t kCountScripts[3] = {0x889F713, 0x889F6EF, 0x889F735};
constexpr uint8_t kPriorityMask = 12;

constexpr uint8_t kCodeEnd = 0;
constexpr uint8_t kCodeBlank = 1;


// Slots are four bytes apart, and the code here uses only the low halfword: bits 0-6 hold the id,
// bits 7-11 the counter, and bits 12-15 are carried along unchanged.
uint32_t slot_address(uint32_t slot) { return kPendingList + 4 * slot; }
uint16_t slot_value(MachineCore& core, uint32_t slot) { return core.read16(slot_address(slot)); }
void write_counter(MachineCore& core, uint32_t slot, uint32_t counter) {
    const uint16_t old = slot_value(core, slot);
    // Replaces only the counter bits. A slot of 0x0185 is id 5 with counter 3; writing counter 2
    // gives 0x0105.
    core.write16(slot_address(slot), uint16_t((old & ~0x0F80u) | (counter & 0x1F) << 7));
}

uint8_t language(MachineCore& core) { return core.read8(kLanguageIndex); }
// A TextRef is a row of text pointers, one per language, so the language number picks the word to
// read.
uint32_t text_of(MachineCore& core, uint32_t text_ref) { return core.read32(text_ref + 4 * language(core)); }

// Two lookups: the kind picks a table of pointers, and the index picks the record within it.
uint32_t thing_record(MachineCore& core, uint32_t kind, uint32_t index) {
    return core.read32(core.read32(kPendingThingTables + 4 * kind) + 4 * index);
}

uint32_t filed_table(MachineCore& core, uint32_t number) {
    return read_pointer_register(core, 1) + kFiledTableSize * number;
}

// The variable is unsigned, so the cast is what turns a stored 0xFFFF back into -1.
int16_t cursor(MachineCore& core) { return int16_t(read_halfword_variable(core, kCursorVariable)); }
void set_cursor(MachineCore& core, int32_t value) { write_halfword_variable(core, kCursorVariable, uint16_t(value)); }

void set_counting(MachineCore& core, int32_t step, uint32_t ticks, uint32_t delay) {
    core.write32(kCounterStep, uint32_t(step));
    core.write32(kCounterTicks, ticks);
    core.write32(kCounterDelay, delay);
}

// The counter shows the old count and counts to the new one.
bool show_added(MachineCore& core, uint32_t shown, uint32_t added, bool checked) {
    // The counter is drawn with the old number before the used count is raised; the new total then
    // becomes the target. With 4 used and 1 added it shows 4 and has 5 as its target.
    if (!show_counter(core, shown, 1)) return false;
    const uint16_t used = uint16_t(read_halfword_variable(core, kPendingUsedVariable) + added);
    write_halfword_variable(core, kPendingUsedVariable, used);
    write_halfword_variable(core, kCounterTargetVariable, used);
    const bool spawned = checked ? spawn_actor_checked(core, kCounterActor, 1, 0, 176, -16, 0, kCounterScript)
                                 : spawn_actor(core, kCounterActor, 1, 0, 176, -16, 0, kCounterScript);
    if (!spawned) return false;
    set_actor_flags(core, kCounterActor, kPriorityMask, 0);
    return !core.bad_access;
}

bool add_one(MachineCore& core, uint16_t id) {
    core.write16(kIdToAdd, id);
    // Counted before the new slot is filled. show_added adds the amount itself, so counting
    // afterwards would include the new slot twice.
    write_halfword_variable(core, kPendingUsedVariable, count_pending_slots(core));
    core.write32(kCounterCountdown, 0);
    uint32_t added = 0;
    // A full list is not a failure: the flag is cleared, the amount is 0, and the counter still
    // appears with its number unchanged.
    if (add_pending_slot(core, id) < 0) {
        write_halfword_variable(core, kCounterAmountVariable, 0);
        write_flag(core, kFlagAdded, false);
    } else {
        added = 1;
        write_halfword_variable(core, kCounterAmountVariable, 1);
        write_flag(core, kFlagAdded, true);
        set_counting(core, 1, 1, 1);
    }
    return show_added(core, read_halfword_variable(core, kPendingUsedVariable), added, true);
}

// Checks the range first, so browse may pass positions outside the list and simply get false.
bool used(MachineCore& core, int32_t slot) {
    return slot >= 0 && slot < int32_t(kPendingSlots) && pending_slot_counter(slot_value(core, uint32_t(slot))) != 0;
}

// Moves the cursor from `start` by `direction` to the first used slot and
// reports its category; -1 when none is found before the list's end.
DispatchResult browse(MachineCore& core, int32_t start, int32_t direction) {
    int32_t c = start;
    // Stops only at the end it is heading for. A start of -1 going forward is therefore accepted
    // and steps on to slot 0, while going backward from there ends at once.
    for (uint32_t steps = 0; steps < kWalkLimit; ++steps, c += direction) {
        if (c >= int32_t(kPendingSlots) && direction > 0) break;
        if (c < 0 && direction < 0) break;
        const bool found = used(core, c);
        if (core.bad_access) return kFailed;
        if (found) {
            set_cursor(core, c);
            const uint16_t d = pending_descriptor(core, pending_slot_id(slot_value(core, uint32_t(c))));
            // The category is written only when a slot is found. When none is, the cursor becomes
            // -1 and the result word keeps its earlier value.
            write_result_word(core, uint16_t(descriptor_category(d)));
            return finish(core);
        }
    }
    set_cursor(core, -1);
    return finish(core);
}

// Capitals allowed again after a blank, by the text's kind.
bool blocked_after_blank(PendingTextMode mode, uint32_t blanks, uint8_t lang, uint32_t kind) {
    switch (mode) {
    // Only the letter after the first blank may become a capital.
    case PendingTextMode::kText: return blanks != 1;
    case PendingTextMode::kLongText: return true;
    // Language 3 allows it after the first blank only; the other languages allow it after every
    // blank.
    case PendingTextMode::kItemName: return lang == kCapitalLanguage && blanks >= 2;
    // Only kind 2 outside language 3 gets capitals after blanks.
    case PendingTextMode::kAnnounced: return !(kind == 2 && lang != kCapitalLanguage);
    }
    return true;
}

// Files the opened thing: a free entry, or one that holds the same thing.
void file_thing(MachineCore& core, uint32_t kind, uint32_t index) {
    const uint32_t table = filed_table(core, core.read8(kFiledTableNumbers + kind));
    // Index 6 of kind 0 counts as ten, everything else as one.
    const uint8_t amount = kind == 0 && index == 6 ? 10 : 1;
    for (uint32_t e = 0; e < kFiledEntries && !core.bad_access; ++e) {
        const uint32_t entry = table + kFiledEntrySize * e;
        // An entry whose first word is 0 is free. Entries are filled from the front, so reaching a
        // free one proves that no earlier entry matched. If all 64 are taken and none matches,
        // nothing is filed.
        if (core.read32(entry) == 0) {
            core.write32(entry, thing_record(core, kind, index));
            core.write8(entry + 4, uint8_t(kind));
            core.write8(entry + 5, uint8_t(index));
            core.write8(entry + 6, amount);
            return;
        }
        if (core.read8(entry + 4) == kind && core.read8(entry + 5) == index) {
            // A repeat adds to the amount byte instead of taking another entry, so two single
            // things give 2.
            core.write8(entry + 6, uint8_t(core.read8(entry + 6) + amount));
            return;
        }
    }
}

bool deliver_text(MachineCore& core, uint32_t index) {
    if (index < 1 || index > 6) return false;
    // The amounts start at index 1, hence the subtraction: index 3 reads the halfword at offset 4.
    write_halfword_variable(core, kCounterAmountVariable, core.read16(kTextAmounts + 2 * (index - 1)));
    const uint8_t lang = language(core);
    if (index != 6) {
        const uint32_t text = text_of(core, core.read32(kTextRefs + 4 * index));
        // In language 3 the first letter may be raised; in the others it stays small and the first
        // chance comes after the first blank.
        return compose_pending_text(core, text, 0, lang != kCapitalLanguage, 0, PendingTextMode::kText, 0);
    }
    const uint32_t text = text_of(core, core.read32(kLongTextRef));
    if (lang != kCapitalLanguage) return compose_pending_text(core, text, 0, false, 0, PendingTextMode::kLongText, 0);
    // In language 3 four codes go in front, the last of them a blank. Composing then starts at
    // byte 4 with one blank already counted and capitals allowed, so the first letter of the text
    // itself is raised.
    const uint8_t prefix[4] = {15, 101, 115, kCodeBlank};
    for (uint32_t i = 0; i < 4; ++i) core.write8(kPendingTextBuffer + i, prefix[i]);
    return compose_pending_text(core, text, 4, false, 1, PendingTextMode::kLongText, 0);
}

bool deliver_item(MachineCore& core, uint32_t index) {
    // Only items 0-31 have a count; the others are always new.
    const uint32_t count_address = kIngredientCounts + index;
    const bool counted = index < kInventoryItems;
    // Read before it is changed, because the new-item flag depends on the old value.
    const uint8_t count = counted ? core.read8(count_address) : kNoCount;
    write_flag(core, kFlagNewItem, count == kNoCount);
    if (counted) {
        // 255 means never obtained, so the first one gives 1 rather than wrapping. After that the
        // count rises by one up to the item's own limit: with a limit of 99, 98 becomes 99 and 99
        // stays. The mask keeps the top bit clear.
        uint32_t next = count == kNoCount ? 1 : count + 1u;
        const uint8_t limit = core.read8(kItemRecords + kItemRecordSize * index + 5);
        if (next > limit) next = limit;
        core.write8(count_address, uint8_t(next & 0x7F));
    }
    const uint32_t text = text_of(core, core.read32(kItemNameRefs + 4 * index));
    // The first word stays small and later words may get a capital, so a leading short word is
    // left as it is.
    if (!compose_pending_text(core, text, 0, true, 0, PendingTextMode::kItemName, 2)) return false;
    if (language(core) == kCapitalLanguage) {
        const uint8_t a = core.read8(kPendingTextBuffer), b = core.read8(kPendingTextBuffer + 1);
        // For these two openings in language 3 the first letter is raised after all. The values
        // are the small codes less 85: 117 - 85 = 32 and 100 - 85 = 15.
        if (a == 117 && b == 110) core.write8(kPendingTextBuffer, 32);
        else if (a == 100 && b == 117) core.write8(kPendingTextBuffer, 15);
    }
    return !core.bad_access;
}

// Uses the kind and index that open_pending_slot stored, so it has to run after that.
DispatchResult picture_of_last_opened(MachineCore& core) {
    const uint32_t kind = read_byte_variable(core, kOpenedKindVariable);
    const uint32_t index = read_byte_variable(core, kOpenedIndexVariable);
    // Indexes start at 1 and rows are 8 bytes, so index 3 lies 16 bytes into the table. Index 0,
    // which is stored when nothing was lowered, has no row. Each row holds the address of the
    // tiles and then of the palette.
    const uint32_t row = core.read32(kPictureTables + 4 * kind) + 8 * index - 8;
    if (!decompress_lz77(core, core.read32(row), kPictureBuffer, kLz77Limit)) return kFailed;
    queue_tile_blocks(core, kPictureBuffer, kPictureTiles, 3, 3);
    if (!decompress_lz77(core, core.read32(row + 4), kPaletteBuffer, kLz77Limit)) return kFailed;
    const uint8_t slot = core.read8(core.read32(kPaletteSlotTables + 4 * kind) + index - 1);
    queue_dma(core, kPaletteBuffer, core.read32(kPaletteTargets + 4 * slot), kPaletteBytes);
    return finish(core);
}

DispatchResult picture_of_cursor_slot(MachineCore& core) {
    const uint32_t slot = read_halfword_variable(core, kCursorVariable) & 0xFF;
    const uint16_t value = slot_value(core, slot);
    const uint32_t counter = pending_slot_counter(value);
    if (counter == 0) return kFailed;
    // The stage is how often the slot has been lowered: a start of 5 with counter 3 gives stage 2.
    // A counter of 0 was refused above because a free slot has no stage to show.
    const uint32_t stage = descriptor_start(pending_descriptor(core, pending_slot_id(value))) - counter;
    if (!decompress_lz77(core, core.read32(kStagePalettes + 4 * stage), kPaletteBuffer, kLz77Limit)) return kFailed;
    queue_dma(core, kPaletteBuffer, kStagePalette, kPaletteBytes);
    return finish(core);
}

}  // namespace

uint16_t pending_descriptor(MachineCore& core, uint32_t id) { return core.read16(kPendingDescriptors + 4 * id); }

// Returns the slot used, or -1 when the list is full. The countdown begins at the descriptor's
// start value, which must not be 0, or the slot would still read as free.
int32_t add_pending_slot(MachineCore& core, uint32_t id) {
    for (uint32_t slot = 0; slot < kPendingSlots && !core.bad_access; ++slot) {
        const uint16_t value = slot_value(core, slot);
        if (pending_slot_counter(value) != 0) continue;
        const uint32_t start = descriptor_start(pending_descriptor(core, id & 0x7F));
        // The upper four bits of the old value are kept; only the counter and id are replaced.
        core.write16(slot_address(slot), uint16_t((value & 0xF000) | start << 7 | (id & 0x7F)));
        return int32_t(slot);
    }
    return -1;
}

uint8_t count_pending_slots(MachineCore& core) {
    uint8_t n = 0;
    for (uint32_t slot = 0; slot < kPendingSlots; ++slot)
        if (pending_slot_counter(slot_value(core, slot)) != 0) ++n;
    return n;
}

// Packs everything about a slot into eight bytes: the record address in bits 0-31, then one byte
// each for kind, index, start and counter.
uint64_t pending_descriptor_value(MachineCore& core, uint16_t d, uint32_t counter) {
    const uint32_t kind = descriptor_kind(d), index = descriptor_index(d);
    return uint64_t(thing_record(core, kind, index)) | uint64_t(kind) << 32 | uint64_t(index) << 40 |
           uint64_t(descriptor_start(d)) << 48 | uint64_t(counter & 0xFF) << 56;
}

// Adds several ids, read from consecutive halfword variables starting at first_variable. The
// amount variable gives how many are wanted on entry and holds how many were taken on return.
bool add_pending_ids(MachineCore& core, uint32_t first_variable) {
    core.write16(kIdToAdd, uint16_t(first_variable));
    const uint32_t u = count_pending_slots(core);
    write_halfword_variable(core, kPendingUsedVariable, uint16_t(u));
    uint32_t c = read_halfword_variable(core, kCounterAmountVariable);
    // Cut to the free slots, so the additions below can't run out of room and the counter target
    // matches what was stored.
    if (c > kPendingSlots - u) c = kPendingSlots - u;
    core.write32(kCounterCountdown, 0);
    if (u == kPendingSlots) {
        write_flag(core, kFlagAdded, false);
        c = 0;
    } else {
        for (uint32_t i = 0; i < c; ++i) add_pending_slot(core, read_halfword_variable(core, first_variable + i));
        write_flag(core, kFlagAdded, true);
    }
    if (!show_counter(core, u, 1)) return false;
    // Spreads the count over about 32 steps of time. Five ids give 5 ticks with delay 32 / 5 = 6,
    // while 64 ids give 32 ticks of 2 each. An amount of 0 takes the other branch, which also
    // avoids dividing by zero.
    if (c >= 1 && c < 32) set_counting(core, 1, c, 32 / c);
    else set_counting(core, int32_t(c / 32), 32, 1);
    write_halfword_variable(core, kCounterAmountVariable, uint16_t(c));
    const uint16_t used_now = uint16_t(read_halfword_variable(core, kPendingUsedVariable) + c);
    write_halfword_variable(core, kPendingUsedVariable, used_now);
    write_halfword_variable(core, kCounterTargetVariable, used_now);
    if (!spawn_actor(core, kCounterActor, 1, 0, 176, -16, 0, kCounterScript)) return false;
    set_actor_flags(core, kCounterActor, kPriorityMask, 0);
    return !core.bad_access;
}

// Types 0 and 1 only show the number; type 2 also sets it to count down by one, unless the list is
// empty.
bool show_pending_count(MachineCore& core, uint32_t type) {
    if (type > 2) return false;
    const uint16_t n = count_pending_slots(core);
    write_halfword_variable(core, kPendingUsedVariable, n);
    if (type == 2) {
        core.write32(kCounterCountdown, 0);
        write_flag(core, kFlagAdded, n != 0);
        if (n != 0) set_counting(core, -1, 1, 1);
    }
    if (!show_counter(core, n, 1)) return false;
    write_halfword_variable(core, kCounterTargetVariable, read_halfword_variable(core, kPendingUsedVariable));
    // Type 0 starts above the screen at -16, the other two at 8, and each type has its own script.
    if (!spawn_actor(core, kCounterActor, 1, 0, 176, type == 0 ? -16 : 8, 0, kCountScripts[type])) return false;
    set_actor_flags(core, kCounterActor, kPriorityMask, 0);
    // Type 2 leaves the mode byte as it was.
    if (type != 2) write_byte_variable(core, kCountModeVariable, type == 0 ? 128 : 0);
    return !core.bad_access;
}

// Lowers the slot under the cursor once, or opens it. The result word tells the script what
// happened: 0 nothing, 2 lowered but still closed, 3 opened and delivered, 1 opened as kind 3
// index 2, which is neither filed nor delivered here.
bool open_pending_slot(MachineCore& core) {
    const int32_t slot = cursor(core);
    if (slot < 0 || slot >= int32_t(kPendingSlots)) return false;
    // The value, descriptor and counter are all read before the slot is rewritten, since a counter
    // of 0 frees it for the next addition.
    const uint16_t value = slot_value(core, uint32_t(slot));
    const uint16_t d = pending_descriptor(core, pending_slot_id(value));
    const uint32_t kind = descriptor_kind(d), index = descriptor_index(d);
    const int32_t counter = int32_t(pending_slot_counter(value));
    const uint8_t r = uint8_t(read_halfword_variable(core, kRankVariable) + 1);
    // -1 means the slot was not lowered, which keeps that case apart from a real 0.
    int32_t h = -1;
    if (read_flag(core, kFlagOpenAtOnce)) {
        h = 0;
    } else if (int32_t(descriptor_start(d)) - counter < int32_t(r)) {
        h = (counter - 1) & 0x1F;  // the 5-bit field wraps as the game's does
    }
    if (h >= 0) write_counter(core, uint32_t(slot), uint32_t(h));

    uint16_t result = 0;
    if (h > 0) result = 2;
    else if (h == 0) result = kind == 3 && index == 2 ? 1 : 3;
    write_result_word(core, result);
    // The later picture routine reads these; both are 0 when the slot was not lowered.
    write_byte_variable(core, kOpenedKindVariable, h < 0 ? 0 : uint8_t(kind));
    write_byte_variable(core, kOpenedIndexVariable, h < 0 ? 0 : uint8_t(index));
    if (result != 3) return !core.bad_access;

    file_thing(core, kind, index);
    switch (kind) {
    case 0: return deliver_text(core, index) && !core.bad_access;
    case 1:
        // Each index of kind 1 has its own flag, so index 2 sets flag 159. Its record goes into
        // pointer register 0, the register that compose_pending_text uses for texts.
        write_flag(core, kFirstThingFlag + index, true);
        write_pointer_register(core, 0, thing_record(core, kind, index));
        return !core.bad_access;
    case 2: return deliver_item(core, index);
    default: return !core.bad_access;
    }
}

// Finds the next entry not yet announced, composes its name and marks it, so each call handles one
// entry. The table number in the variable must be 0 to 3 on entry; 255 is written when no entry is
// left.
bool announce_next_filed(MachineCore& core, uint32_t table_variable) {
    uint32_t v = read_byte_variable(core, table_variable);
    uint32_t entry = filed_table(core, v);
    for (uint32_t steps = 0; steps < kWalkLimit; ++steps) {
        if (core.bad_access) return false;
        const uint8_t index = core.read8(entry + 5);
        // Index 0 means a free entry and so the end of this table. The new table number is saved
        // before going on, so the next call resumes there.
        if (index == 0) {
            ++v;
            if (v >= kFiledTables) {
                write_byte_variable(core, table_variable, 255);
                return !core.bad_access;
            }
            write_byte_variable(core, table_variable, uint8_t(v));
            entry = filed_table(core, v);
            continue;
        }
        if (index == kAnnounced) {
            entry += kFiledEntrySize;
            continue;
        }
        const uint32_t kind = core.read8(entry + 4);
        const uint8_t count = core.read8(entry + 6);
        // An amount of exactly 1 uses the singular names; anything else uses the plural ones.
        const uint32_t names = core.read32((count == 1 ? kSingleNameRefs : kPluralNameRefs) + 4 * kind);
        const uint32_t text = text_of(core, core.read32(names + 4 * index));
        if (!compose_pending_text(core, text, 0, false, 0, PendingTextMode::kAnnounced, kind)) return false;
        // The amount goes to byte variable 0, and the index byte is overwritten only after the
        // text was composed, so a failed attempt leaves the entry to be tried again.
        write_byte_variable(core, 0, count);
        core.write8(entry + 5, kAnnounced);
        return !core.bad_access;
    }
    return false;
}

// Copies a text into the shared buffer from byte `start`, raising some first letters on the way,
// and leaves pointer register 0 on a fixed address. Bytes before `start` are kept, so a caller can
// put a prefix there first.
bool compose_pending_text(MachineCore& core, uint32_t text, uint32_t start, bool capitals_blocked,
                          uint32_t blank_count, PendingTextMode mode, uint32_t kind) {
    const uint8_t lang = language(core);
    bool blocked = capitals_blocked;
    for (uint32_t p = start; p < kPendingTextBytes; ++p) {
        uint8_t code = core.read8(text++);
        if (core.bad_access) return false;
        // Small letters 97 to 145 lie 85 above their capitals 12 to 60, so 97 becomes 12. After
        // any letter, raised or not, the rest of the word is blocked.
        if (code >= 97 && code <= 145) {
            if (!blocked) code = uint8_t(code - 85);
            blocked = true;
        } else if (code >= 12 && code <= 60) {
            // A letter that is already a capital uses up the chance as well. Codes outside both
            // ranges change nothing, so a mark before a word does not stop its first letter from
            // being raised.
            blocked = true;
        } else if (code == kCodeBlank) {
            ++blank_count;
            // The blank is counted before the rule is asked, so the first blank of a text arrives
            // there as 1.
            blocked = blocked_after_blank(mode, blank_count, lang, kind);
        }
        core.write8(kPendingTextBuffer + p, code);
        if (code == kCodeEnd) break;
    }
    // A text too long for the buffer is cut off here; without this it would have no end code.
    core.write8(kPendingTextBuffer + kPendingTextBytes - 1, kCodeEnd);
    write_pointer_register(core, 0, kTextPointerValue);
    return !core.bad_access;
}

DispatchResult run_pending_list_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                               int32_t& argument_bytes) {
    switch (routine_key(routine)) {
    case 0x801DE14:
        // argument_bytes tells the caller how much argument data the routine used: 2 where a
        // halfword is read from argument_address, 0 elsewhere.
        argument_bytes = 2;
        return finish(core, add_one(core, core.read16(argument_address)));
    case 0x801E00C:
        argument_bytes = 0;
        // The same addition, with the id taken from halfword variable 34 instead of the script.
        return finish(core, add_one(core, read_halfword_variable(core, 34)));
    case 0x801E0BC:
        argument_bytes = 2;
        return finish(core, add_pending_ids(core, core.read16(argument_address)));
    case 0x801DEC4: argument_bytes = 0; return finish(core, show_pending_count(core, 0));
    case 0x801DF1C: argument_bytes = 0; return finish(core, show_pending_count(core, 1));
    case 0x801DF74: argument_bytes = 0; return finish(core, show_pending_count(core, 2));
    case 0x8022AB0: argument_bytes = 0; return finish(core, open_pending_slot(core));
    // The four searches share browse and differ in start and direction: next, previous, from the
    // cursor itself, and from the last slot backward.
    case 0x8022E1C: argument_bytes = 0; return browse(core, cursor(core) + 1, 1);
    case 0x8022E78: argument_bytes = 0; return browse(core, cursor(core) - 1, -1);
    case 0x8022ED4: argument_bytes = 0; return browse(core, cursor(core), 1);
    case 0x8022F3C: argument_bytes = 0; return browse(core, int32_t(kPendingSlots) - 1, -1);
    case 0x8022F9C: argument_bytes = 0; return picture_of_last_opened(core);
    case 0x802302C:
        argument_bytes = 2;
        return finish(core, announce_next_filed(core, core.read16(argument_address)));
    case 0x80231B0: argument_bytes = 0; return picture_of_cursor_slot(core);
    default: return kNotMine;
    }
}

DispatchResult run_pending_list_text_routine(MachineCore& core, uint32_t routine) {
    switch (routine_key(routine)) {
    case 0x801DEC4:
    case 0x801DF1C:
    case 0x801DF74:
    case 0x8022AB0:
    case 0x8022E1C:
    case 0x8022E78:
    case 0x8022ED4:
    case 0x8022F3C:
    case 0x8022F9C:
    case 0x80231B0: {
        // A text call has no argument data, so address 0 is passed and the byte count dropped.
        // Routines that read from argument_address must therefore not be added to this list.
        int32_t ignored = 0;
        return run_pending_list_script_routine(core, routine, 0, ignored);
    }
    // Does nothing and succeeds; the script dispatcher has no case for it.
    case 0x8023264: return finish(core);
    default: return kNotMine;
    }
}

}  // namespace pn
