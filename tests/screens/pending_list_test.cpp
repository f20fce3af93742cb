// The pending list: adding, counting, lowering and opening, filing and
// delivery, browsing, announcing and the pictures.
#include "screens/pending_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "screens/counter.h"
#include "screens/screen_dispatch.h"
#include "services/dma_queue.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

// Guest addresses the fixture lays out or reads back. The fixture itself puts the actor table and
// the filed tables here, through put_actor_table and pointer register 1.
constexpr uint32_t kActors = 0x2014000;
constexpr uint32_t kFiled = 0x2010000;  // pointer register 1
constexpr uint32_t kLanguage = 0x200460B;
// Halfword in which opening and browsing report. Opening writes 0 (nothing lowered), 1 (the list
// ends), 2 (lowered) or 3 (opened); browsing writes the found slot's category and leaves the old
// value when it finds nothing.
constexpr uint32_t kResult = 0x3001FBC;
constexpr uint32_t kInventoryCounts = 0x201CC20;
constexpr uint32_t kCountTemplate = 0x8400000;
constexpr uint32_t kThingTables = 0x8500000;  // 0x100 per kind
constexpr uint32_t kTexts = 0x8700000;

// Routine addresses as the dispatchers take them. Bit 0 is ignored, so kNext + 1 runs the same
// routine as kNext.
constexpr uint32_t kAddOne = 0x801DE14;
constexpr uint32_t kAddFromVariable = 0x801E00C;
constexpr uint32_t kAddIds = 0x801E0BC;
constexpr uint32_t kOpen = 0x8022AB0;
constexpr uint32_t kNext = 0x8022E1C;
constexpr uint32_t kPrevious = 0x8022E78;
constexpr uint32_t kFromCursor = 0x8022ED4;
constexpr uint32_t kLast = 0x8022F3C;
constexpr uint32_t kLastPicture = 0x8022F9C;
constexpr uint32_t kAnnounce = 0x802302C;
constexpr uint32_t kSlotPicture = 0x80231B0;

// Packs a descriptor halfword: kind in bits 0-1, index in bits 2-8, category in bits 9-10, start
// counter from bit 11. For example (2, 3, 1, 2) gives 2 | 12 | 512 | 4096 = 0x120E. The fields are
// not masked, so an index above 127 would spill into the category.
constexpr uint16_t descriptor(uint32_t kind, uint32_t index, uint32_t category, uint32_t start) {
    return uint16_t(kind | index << 2 | category << 9 | start << 11);
}

// Ids of the test's things.
enum : uint16_t {
    kItem = 1,       // ingredient 3, category 1, start 2
    kLongText = 2,   // text 6
    kFlagThing = 3,  // flag 5, start 3
    kEnding = 4,     // record 2
    kText = 5,       // text 2, category 2
    kRecord = 6,     // record 1, category 3
    kBadText = 7,    // text 7
    kBigItem = 8,    // ingredient 40
    kFirstText = 9,  // text 1
    kThirdText = 10, // text 3
};

// Each kind has 0x1000 bytes and each index 0x10, so different things never share a record address
// within the 48 indexes used: kind 2, index 3 is 0x8602030.
constexpr uint32_t record_of(uint32_t kind, uint32_t index) { return 0x8600000 + 0x1000 * kind + 0x10 * index; }
// A text reference is five 4-byte pointers, one per language, hence the stride of 20 bytes.
uint32_t text_ref(uint32_t n) { return 0x8780000 + 20 * n; }
// A capital is the small letter's code less 85: 97 - 85 = 12. The expectations below write
// capitals either this way or as a subtraction.
constexpr uint32_t kCapitalA = 12;

// Text n in language l: the codes n + 97 ("a" onwards), l + 97, a blank, 97,
// a blank, 97, end, so the capital rules show.
std::vector<uint8_t> sample_text(uint32_t n, uint32_t language) {
    return {uint8_t(97 + n), uint8_t(97 + language), 1, 97, 1, 97, 0};
}

test::RomBuilder pending_rom() {
    test::RomBuilder rom;
    // The position in this array is the thing's id, so the order must match the enum above. Id 0
    // gets an empty descriptor.
    const uint16_t descriptors[] = {0,
                                    descriptor(2, 3, 1, 2),
                                    descriptor(0, 6, 0, 1),
                                    descriptor(1, 5, 0, 3),
                                    descriptor(3, 2, 0, 1),
                                    descriptor(0, 2, 2, 1),
                                    descriptor(3, 1, 3, 1),
                                    descriptor(0, 7, 0, 1),
                                    descriptor(2, 40, 0, 1),
                                    descriptor(0, 1, 0, 1),
                                    descriptor(0, 3, 0, 1)};
    // Descriptors are 16 bits wide but stand 4 bytes apart.
    for (uint32_t id = 0; id < std::size(descriptors); ++id) rom.put16(kPendingDescriptors + 4 * id, descriptors[id]);
    for (uint32_t kind = 0; kind < 4; ++kind) {
        rom.put32(kPendingThingTables + 4 * kind, kThingTables + 0x100 * kind);
        // 48 pointers take 0xC0 bytes, which fits the 0x100 per kind and still covers index 40 of
        // kBigItem.
        for (uint32_t index = 0; index < 48; ++index)
            rom.put32(kThingTables + 0x100 * kind + 4 * index, record_of(kind, index));
        // Reversing the order makes the table number differ from the kind for all four kinds, so
        // code that files by kind instead of through this map is caught.
        rom.put8(0x85CBF8C + kind, uint8_t(3 - kind));  // kind k files into table 3 - k
    }
    // Text refs: n 0-7 the texts, 10 + i the item names, 20 + ... the announced names.
    for (uint32_t n = 0; n < 60; ++n)
        for (uint32_t l = 0; l < 5; ++l) {
            // 0x10 bytes per language hold the seven codes of a sample text, and five languages
            // fit in the 0x100 per text.
            const uint32_t text = kTexts + 0x100 * n + 0x10 * l;
            rom.put32(text_ref(n) + 4 * l, text);
            // The remainder makes references 20 + k and 40 + k both read as text k. The two sets
            // of announced names are therefore spelled alike and differ just in the capitals the
            // routine gives them.
            rom.put_bytes(text, sample_text(n % 20, l));
        }
    // Entry 0 of this table stays empty, as texts count from 1. Text 6 has its own pointer outside
    // the table, set on the next line.
    for (uint32_t index = 1; index <= 5; ++index) rom.put32(0x858C6FC + 4 * index, text_ref(index));
    rom.put32(0x858C6F0, text_ref(6));
    // The amount of each text: text n has 100 + n, so text 2 gives 102. The table starts at text
    // 1, hence index - 1.
    for (uint32_t index = 1; index <= 6; ++index) rom.put16(0x85CBF80 + 2 * (index - 1), uint16_t(100 + index));
    rom.put32(0x858CA6C + 4 * 3, text_ref(13));
    rom.put32(0x858CA6C + 4 * 40, text_ref(14));
    // The limit is byte 5 of a 20-byte record per ingredient.
    rom.put8(0x858D0D8 + 20 * 3 + 5, 3);  // ingredient 3 holds at most 3
    // Announced names: one table per kind and count (1 or more).
    for (uint32_t kind = 0; kind < 4; ++kind) {
        // The first table serves a count of 1 and the second, 0x200 further on, a larger count.
        // Each kind's pair sits 0x400 from the next, with room for 48 pointers in each half.
        rom.put32(0x85CBF90 + 4 * kind, 0x8790000 + 0x400 * kind);
        rom.put32(0x85CBFA0 + 4 * kind, 0x8790200 + 0x400 * kind);
        for (uint32_t index = 0; index < 48; ++index) {
            rom.put32(0x8790000 + 0x400 * kind + 4 * index, text_ref(20 + kind));
            rom.put32(0x8790200 + 0x400 * kind + 4 * index, text_ref(40 + kind));
        }
    }
    rom.put32(kCounterFrameTemplates + 4, kCountTemplate);
    return rom;
}

class PendingList : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    // Makes a fresh core on the current rom, so cases in a loop don't see each other's memory.
    // Changes to rom persist across it, as only reassigning rom to pending_rom() undoes them.
    void reset() {
        core = test::make_hardware_core(rom.bytes());
        // Three actors are enough to include the counter's; with two, adding fails.
        test::put_actor_table(*core, kActors, 3);
        // The routines find the filed tables through this register, and filed() computes its
        // addresses from the same base.
        write_pointer_register(*core, 1, kFiled);
        set_cursor(-1);
    }

    // Runs a script routine and checks how many argument bytes it reports as taken. The count
    // starts at 99, so a routine that leaves it unwritten fails the check instead of passing as 0.
    DispatchResult call(uint32_t routine, uint32_t arguments = 0, int32_t expected_bytes = 0) {
        int32_t bytes = 99;
        const DispatchResult answer = dispatch_script_routine(*core, routine, arguments, bytes);
        EXPECT_EQ(bytes, expected_bytes) << std::hex << routine;
        return answer;
    }
    // A routine with a halfword parameter, placed in EWRAM.
    DispatchResult call_with(uint32_t routine, uint16_t parameter) {
        // The address is odd, so the routine has to read its halfword unaligned, as parameters in
        // a script can stand at any byte.
        test::GuestWriter(*core).put16(0x2000101, parameter);
        return call(routine, 0x2000101, 2);
    }

    // Writes a slot's halfword: id in bits 0-6, counter in bits 7-11, and the high bits as given.
    // Item 1 with counter 2 and high bits 0x3000 becomes 0x3101. A counter of 0 makes the slot
    // free, whatever its id says.
    void put_slot(uint32_t slot, uint32_t id, uint32_t counter, uint16_t high = 0) {
        test::GuestWriter(*core).put16(kPendingList + 4 * slot, uint16_t(high | counter << 7 | id));
    }
    uint16_t slot(uint32_t n) { return core->read16(kPendingList + 4 * n); }
    // Occupies slots 0 to used - 1 with records at counter 1. Slots after them are left as they
    // were, so call it on a fresh core for an exact count.
    void fill(uint32_t used) {
        for (uint32_t n = 0; n < used; ++n) put_slot(n, kRecord, 1);
    }
    // The cursor lives in halfword variable 33. -1, meaning no slot, is stored as 0xFFFF, which is
    // why cursor() casts back to a signed type.
    void set_cursor(int32_t c) { write_halfword_variable(*core, 33, uint16_t(c)); }
    int16_t cursor() { return int16_t(read_halfword_variable(*core, 33)); }
    // A table is 512 bytes, 64 entries of 8. An entry holds the record address at 0, the kind at
    // 4, the index at 5 and a count at 6. An index byte of 255 marks an entry that has been
    // announced.
    uint32_t filed(uint32_t table, uint32_t entry) { return kFiled + 512 * table + 8 * entry; }
    std::vector<uint8_t> buffer(uint32_t n) {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(core->read8(kPendingTextBuffer + i));
        return out;
    }
    uint32_t counter_actor() { return test::actor_at(*core, kCounterActor); }

    // Declared before core, so it is built first and destroyed last; the core is made from its
    // bytes.
    test::RomBuilder rom = pending_rom();
    std::unique_ptr<MachineCore> core;
};

TEST_F(PendingList, AddingTakesTheFirstFreeSlotAndCountsUp) {
    for (bool from_variable : {false, true}) {
        SCOPED_TRACE(from_variable);
        reset();
        put_slot(0, kRecord, 1);
        // The stale id and the high bits show that a slot counts as free by its counter alone, and
        // that adding replaces the id and counter but keeps bits 12-15.
        put_slot(1, kText, 0, 0xA000);  // free: its counter is 0
        put_slot(2, kRecord, 1);
        // Both routines must have the same effect. One takes the id from variable 34, the other
        // from its parameter.
        if (from_variable) {
            write_halfword_variable(*core, 34, kItem);
            ASSERT_EQ(call(kAddFromVariable), kDone);
        } else {
            ASSERT_EQ(call_with(kAddOne, kItem), kDone);
        }
        // 0xA000 | 0x100 | 1 = 0xA101; the counter of 2 comes from the item's descriptor.
        EXPECT_EQ(slot(1), 0xA000 | 2 << 7 | kItem) << "id, start counter, the high bits kept";
        EXPECT_EQ(core->read16(0x3001138), kItem);
        EXPECT_EQ(read_halfword_variable(*core, kCounterAmountVariable), 1);
        EXPECT_TRUE(read_flag(*core, 19));
        EXPECT_EQ(read_halfword_variable(*core, kPendingUsedVariable), 3);
        // The target is already the new count, 3, while the frame still shows the old one; the
        // step, ticks and delay of 1 describe how the counter gets from one to the other.
        EXPECT_EQ(read_halfword_variable(*core, kCounterTargetVariable), 3);
        EXPECT_EQ(core->read16(kCounterFrame + 18), 12) << "the counter shows the old count, 2";
        EXPECT_EQ(core->read32(kCounterStep), 1u);
        EXPECT_EQ(core->read32(kCounterTicks), 1u);
        EXPECT_EQ(core->read32(kCounterDelay), 1u);
        EXPECT_EQ(core->read32(counter_actor() + actor::kScriptBase), kCounterScript);
        EXPECT_EQ(core->read32(counter_actor() + actor::kHeight), whole_position(-16));
    }
}

TEST_F(PendingList, AddingToAnEmptyListTakesSlot0) {
    ASSERT_EQ(call_with(kAddOne, kItem), kDone);
    EXPECT_EQ(slot(0), 2 << 7 | kItem);
    EXPECT_EQ(read_halfword_variable(*core, kCounterAmountVariable), 1);
    EXPECT_TRUE(read_flag(*core, 19));
    EXPECT_EQ(read_halfword_variable(*core, kPendingUsedVariable), 1);
}

TEST_F(PendingList, DescriptorValuePacksTheThing) {
    // The low word is the record's address. The high word, from its lowest byte up, reads 2, 3, 2,
    // 1. Of the second argument, 0x101, the top byte shows just its low eight bits, 1.
    const uint64_t v = pending_descriptor_value(*core, descriptor(2, 3, 1, 2), 0x101);
    EXPECT_EQ(uint32_t(v), record_of(2, 3));
    EXPECT_EQ(v >> 32, 0x01020302u) << "kind, index, start counter, counter";
}

TEST_F(PendingList, AddingToAFullListChangesNothing) {
    fill(64);
    // Set beforehand, so the test sees the flag being cleared. A full list is a normal outcome:
    // the routine still answers kDone and reports through the amount and this flag.
    write_flag(*core, 19, true);
    ASSERT_EQ(call_with(kAddOne, kItem), kDone);
    for (uint32_t n = 0; n < 64; ++n) ASSERT_EQ(slot(n), 1 << 7 | kRecord) << n;
    EXPECT_EQ(read_halfword_variable(*core, kCounterAmountVariable), 0);
    EXPECT_FALSE(read_flag(*core, 19));
    EXPECT_EQ(read_halfword_variable(*core, kPendingUsedVariable), 64);
}

TEST_F(PendingList, AddingFailsWithoutTheCounterActor) {
    test::put_actor_table(*core, kActors, 2);
    EXPECT_EQ(call_with(kAddOne, kItem), kFailed);
    // The missing actor must be noticed by a check before any stray read, as a bad access would
    // make later calls on the core fail too.
    EXPECT_FALSE(core->bad_access);
}

TEST_F(PendingList, AddingSeveralIdsTakesWhatFits) {
    struct Case {
        uint32_t used;
        uint16_t asked;
        uint16_t added;
        bool flag;
        uint32_t step, ticks, delay;
    };
    // Below 32 added, the counter goes up by 1 for as many ticks as were added, with a delay of 32
    // / added: 3 gives ticks 3 and delay 10. From 32 on it takes 32 ticks at delay 1 with step
    // added / 32, so 40 gives 1 and 64 gives 2. With 0 added the step is 0. The flag is false for
    // the list that was full at the start, but true when 0 were asked and there was room.
    const Case cases[] = {
        {60, 10, 4, true, 1, 4, 8},
        {0, 40, 40, true, 1, 32, 1},
        {0, 3, 3, true, 1, 3, 10},
        {0, 64, 64, true, 2, 32, 1},
        {63, 1, 1, true, 1, 1, 32},
        {0, 31, 31, true, 1, 31, 1},
        {0, 32, 32, true, 1, 32, 1},
        {64, 5, 0, false, 0, 32, 1},
        {10, 0, 0, true, 0, 32, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.used << " used, " << c.asked << " asked");
        reset();
        fill(c.used);
        // Variables 100 to 163 alternate between text and item, starting with the text. The id
        // expected in the last slot taken thus depends on whether added - 1 is odd.
        for (uint32_t i = 0; i < 64; ++i) write_halfword_variable(*core, 100 + i, uint16_t(i % 2 ? kItem : kText));
        // This variable goes both ways: it holds the number asked for before the call and the
        // number added after it.
        write_halfword_variable(*core, kCounterAmountVariable, c.asked);
        ASSERT_EQ(call_with(kAddIds, 100), kDone);
        EXPECT_EQ(count_pending_slots(*core), c.used + c.added);
        if (c.added > 0) {
            EXPECT_EQ(slot(c.used) & 0x7F, kText);
            EXPECT_EQ(slot(c.used + c.added - 1) & 0x7F, (c.added - 1) % 2 ? kItem : kText);
        }
        EXPECT_EQ(read_halfword_variable(*core, kCounterAmountVariable), c.added);
        EXPECT_EQ(read_halfword_variable(*core, kPendingUsedVariable), c.used + c.added);
        EXPECT_EQ(read_halfword_variable(*core, kCounterTargetVariable), c.used + c.added);
        EXPECT_EQ(read_flag(*core, 19), c.flag);
        EXPECT_EQ(core->read32(kCounterStep), c.step);
        EXPECT_EQ(core->read32(kCounterTicks), c.ticks);
        EXPECT_EQ(core->read32(kCounterDelay), c.delay);
    }
}

TEST_F(PendingList, ShowingTheCountPlacesTheCounterByType) {
    struct Case {
        uint32_t routine;
        uint32_t used;
        uint32_t script;
        int32_t height;
        uint8_t mode_byte;  // byte variable 12 (255 = not written)
        bool flag;
        int32_t step;
    };
    // The first two routines leave the step at its seeded 7. The third sets it to -1 if the list
    // has slots in use; on an empty list it leaves the step alone and clears flag 19, yet still
    // places the counter actor.
    const Case cases[] = {
        {0x801DEC4, 5, 0x889F713, -16, 128, true, 7},
        {0x801DF1C, 5, 0x889F6EF, 8, 0, true, 7},
        {0x801DF74, 5, 0x889F735, 8, 255, true, -1},
        {0x801DF74, 0, 0x889F735, 8, 255, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " " << std::dec << c.used);
        reset();
        fill(c.used);
        // 255, and the 7 and 77 below, are seeds none of the written results share, so a value
        // that was left alone can be told from one that was written.
        write_byte_variable(*core, 12, 255);
        write_flag(*core, 19, true);
        core->write32(kCounterStep, 7);
        write_halfword_variable(*core, kCounterTargetVariable, 77);
        ASSERT_EQ(call(c.routine), kDone);
        // This is a second run on the same state, so the expectations also require that repeating
        // the routine changes nothing further.
        ASSERT_TRUE(dispatch_text_routine(*core, c.routine + 1)) << "the text form runs it too";
        EXPECT_EQ(read_halfword_variable(*core, kPendingUsedVariable), c.used);
        EXPECT_EQ(read_halfword_variable(*core, kCounterTargetVariable), c.used);
        EXPECT_EQ(core->read32(counter_actor() + actor::kScriptBase), c.script);
        EXPECT_EQ(core->read32(counter_actor() + actor::kHeight), whole_position(c.height));
        EXPECT_EQ(read_byte_variable(*core, 12), c.mode_byte);
        EXPECT_EQ(read_flag(*core, 19), c.flag);
        EXPECT_EQ(int32_t(core->read32(kCounterStep)), c.step);
    }
}

TEST_F(PendingList, TheRankDecidesHowFarACounterGoesDown) {
    struct Case {
        const char* name;
        uint16_t rank;
        bool at_once;
        uint32_t counter;      // of the item, start counter 2
        uint32_t new_counter;
        uint16_t result;
    };
    // A counter goes down while start - counter is at most the rank. With start 2, a counter of 2
    // gives 0 and passes at rank 0; a counter of 1 gives 1 and needs rank 1. Rank 255 is the
    // exception and lowers nothing, and flag 401 takes the counter straight to 0 whatever the
    // rank.
    const Case cases[] = {
        {"rank 0 lowers a fresh counter", 0, false, 2, 1, 2},
        {"rank 0 then stops", 0, false, 1, 1, 0},
        {"rank 1 lowers it again", 1, false, 1, 0, 3},
        {"open at once", 0, true, 2, 0, 3},
        {"a rank of 255 never lowers", 255, false, 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        put_slot(5, kItem, c.counter, 0x3000);
        set_cursor(5);
        write_halfword_variable(*core, 12, c.rank);
        write_flag(*core, 401, c.at_once);
        // A seed that shows bytes 44 and 45 are written in both outcomes: kind 2 and index 3 when
        // the counter went down, 0 and 0 when it did not.
        write_byte_variable(*core, 44, 9);
        ASSERT_EQ(call(kOpen), kDone);
        EXPECT_EQ(slot(5), 0x3000 | c.new_counter << 7 | kItem);
        EXPECT_EQ(core->read16(kResult), c.result);
        EXPECT_EQ(read_byte_variable(*core, 44), c.result ? 2 : 0);
        EXPECT_EQ(read_byte_variable(*core, 45), c.result ? 3 : 0);
        EXPECT_EQ(core->read32(filed(1, 0)) != 0, c.result == 3) << "only an opened thing is filed";
    }
}

TEST_F(PendingList, RankTwoLowersThreeTimes) {
    // Raises the record's start counter to 4, which leaves room for the rank to stop it: 4, 3 and
    // 2 are 0, 1 and 2 below the start and get lowered, while 1 is 3 below and stays.
    rom.put16(kPendingDescriptors + 4 * kRecord, descriptor(3, 1, 3, 4));
    reset();
    put_slot(0, kRecord, 4);
    write_halfword_variable(*core, 12, 2);
    set_cursor(0);
    std::vector<uint16_t> results;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(call(kOpen), kDone);
        results.push_back(core->read16(kResult));
    }
    EXPECT_EQ(results, (std::vector<uint16_t>{2, 2, 2, 0}));
    EXPECT_EQ(slot(0) >> 7 & 31, 1);
}

TEST_F(PendingList, OpeningNeedsACursorOnTheList) {
    // Opening demands a slot from 0 to 63. The browsing routines, by contrast, accept these same
    // cursors and answer kDone.
    for (int32_t c : {-1, 64, 300}) {
        set_cursor(c);
        EXPECT_EQ(call(kOpen), kFailed) << c;
    }
}

TEST_F(PendingList, FilingMatchesKindAndIndexAndCountsText6ByTens) {
    write_flag(*core, 401, true);
    set_cursor(0);
    for (uint16_t id : {kLongText, kLongText}) {
        // The slot is filled again each time, because opening brings its counter to 0 and so frees
        // it.
        put_slot(0, id, 1);
        ASSERT_EQ(call(kOpen), kDone);
    }
    EXPECT_EQ(core->read8(filed(3, 0) + 6), 20);

    // Texts filed into the items' table: item 3 and text 3 stay apart.
    reset();
    // Sends kind 0 into table 1, where kind 2 files already. The item and the text share index 3,
    // so a match on the index alone would merge them into one entry with a count of 2. The change
    // follows reset(), so the core has to see rom's bytes as they are now, not as they were when
    // it was made.
    rom.put8(0x85CBF8C + 0, 1);
    write_flag(*core, 401, true);
    set_cursor(0);
    for (uint16_t id : {kItem, kThirdText}) {
        put_slot(0, id, 1);
        ASSERT_EQ(call(kOpen), kDone);
    }
    rom.put8(0x85CBF8C + 0, 3);
    EXPECT_EQ(core->read8(filed(1, 0) + 6), 1);
    EXPECT_EQ(core->read8(filed(1, 1) + 4), 0);
    EXPECT_EQ(core->read8(filed(1, 1) + 5), 3);
    EXPECT_EQ(core->read8(filed(1, 1) + 6), 1);
}

TEST_F(PendingList, FilingUsesTheLastEntryOfATableButNotTheNext) {
    // Record 1 files into table 0, whose first entries hold other records.
    for (uint32_t taken : {63u, 64u}) {
        SCOPED_TRACE(taken);
        reset();
        test::GuestWriter w(*core);
        // The fillers are of the same kind as record 1 but have index 9, so they occupy entries
        // without matching it. Their count stays 0, which shows if one is raised by mistake.
        for (uint32_t e = 0; e < taken; ++e)
            w.put32(filed(0, e), record_of(3, 9)).put8(filed(0, e) + 4, 3).put8(filed(0, e) + 5, 9);
        write_flag(*core, 401, true);
        set_cursor(0);
        put_slot(0, kRecord, 1);
        ASSERT_EQ(call(kOpen), kDone);
        EXPECT_EQ(core->read16(kResult), 3);
        EXPECT_EQ(core->read32(filed(0, 63)), taken == 63 ? record_of(3, 1) : record_of(3, 9));
        EXPECT_EQ(core->read8(filed(0, 63) + 6), taken == 63 ? 1 : 0);
        // Table 1 begins right behind entry 63 of table 0, so an unchecked entry 64 would land
        // here.
        EXPECT_EQ(core->read32(filed(1, 0)), 0u) << "the next table stays untouched";
        EXPECT_EQ(core->read8(filed(1, 0) + 5), 0);
    }
}

TEST_F(PendingList, OpeningAnItemFilesItAndRaisesItsCount) {
    write_flag(*core, 401, true);
    set_cursor(0);
    // 255 means none owned, not a large count: the first opening makes it 1 and sets flag 301 for
    // a new item. The item's limit of 3 then holds the fourth opening at 3.
    test::GuestWriter(*core).put8(kInventoryCounts + 3, 255);
    std::vector<uint8_t> counts, entry_counts;
    std::vector<bool> new_flags;
    for (int i = 0; i < 4; ++i) {
        put_slot(0, kItem, 1);
        ASSERT_EQ(call(kOpen), kDone) << i;
        EXPECT_EQ(core->read16(kResult), 3);
        counts.push_back(core->read8(kInventoryCounts + 3));
        new_flags.push_back(read_flag(*core, 301));
    }
    EXPECT_EQ(counts, (std::vector<uint8_t>{1, 2, 3, 3})) << "never past the item's limit";
    EXPECT_EQ(new_flags, (std::vector<bool>{true, false, false, false}));
    // Kind 2 files into table 1: one entry counting every opening.
    EXPECT_EQ(core->read32(filed(1, 0)), record_of(2, 3));
    EXPECT_EQ(core->read8(filed(1, 0) + 4), 2);
    EXPECT_EQ(core->read8(filed(1, 0) + 5), 3);
    // The filed count goes on to 4 although the owned count stopped at 3; the limit applies to the
    // inventory alone.
    EXPECT_EQ(core->read8(filed(1, 0) + 6), 4);
    EXPECT_EQ(core->read32(filed(1, 1)), 0u);

    // Once announced, the entry no longer matches: a new one is filed.
    test::GuestWriter(*core).put8(filed(1, 0) + 5, 255);
    put_slot(0, kItem, 1);
    ASSERT_EQ(call(kOpen), kDone);
    EXPECT_EQ(core->read8(filed(1, 1) + 5), 3);
    EXPECT_EQ(core->read8(filed(1, 1) + 6), 1);
}

TEST_F(PendingList, ItemNamesFollowTheLanguage) {
    struct Case {
        uint8_t language;
        std::vector<uint8_t> name;  // the item's name text in that language
        std::vector<uint8_t> composed;
    };
    // In language 0 every letter after a blank becomes a capital; in language 3 just the one after
    // the first blank. The first letter stays small, except in language 3 when the name starts
    // with the codes 117, 110 or 100, 117, as in 117 - 85 = 32. The same name in language 0 keeps
    // its 117.
    const Case cases[] = {
        {0, {97, 98, 1, 99, 1, 100, 0}, {97, 98, 1, 99 - 85, 1, 100 - 85, 0}},
        {3, {97, 98, 1, 99, 1, 100, 0}, {97, 98, 1, 99 - 85, 1, 100, 0}},
        {3, {117, 110, 1, 99, 0}, {32, 110, 1, 99 - 85, 0}},
        {3, {100, 117, 1, 99, 0}, {15, 117, 1, 99 - 85, 0}},
        {0, {117, 110, 1, 99, 0}, {117, 110, 1, 99 - 85, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.language) << " " << int(c.name[0]));
        // Starts from clean data, so a name written for one case does not remain for the next.
        rom = pending_rom();
        rom.put_bytes(kTexts + 0x100 * 13 + 0x10 * c.language, c.name);
        reset();
        // A count of 0 differs from 255: the item is known but used up, so opening raises it to 1
        // without marking it as new.
        test::GuestWriter(*core).put8(kLanguage, c.language).put8(kInventoryCounts + 3, 0);
        put_slot(0, kItem, 1);
        set_cursor(0);
        write_flag(*core, 401, true);
        ASSERT_EQ(call(kOpen), kDone);
        EXPECT_EQ(buffer(uint32_t(c.composed.size())), c.composed);
        EXPECT_EQ(read_pointer_register(*core, 0), 0x2000AE0u);
        EXPECT_FALSE(read_flag(*core, 301)) << "a count of 0 is not new";
        EXPECT_EQ(core->read8(kInventoryCounts + 3), 1);
    }
}

TEST_F(PendingList, AnItemWithoutACountIsAlwaysNew) {
    const std::vector<uint8_t> before(32, 7);
    // Fills the 64 bytes from the first count on, byte 40 included, so a write at this item's
    // index would show as something other than 7.
    test::GuestWriter(*core).put_bytes(kInventoryCounts, before).put_bytes(kInventoryCounts + 32, before);
    put_slot(0, kBigItem, 1);
    set_cursor(0);
    ASSERT_EQ(call(kOpen), kDone);
    EXPECT_TRUE(read_flag(*core, 301));
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(core->read8(kInventoryCounts + i), 7) << i;
    EXPECT_EQ(buffer(2), (std::vector<uint8_t>{97 + 14, 97}));
}

TEST_F(PendingList, Item31IsTheLastWithACount) {
    struct Case {
        uint32_t index;
        uint8_t count, after;
        bool new_item;
    };
    // Index 31 still has a count: 255 becomes 1 and 4 becomes 5. Index 32 has none, so its byte
    // stays at 4 and the item is new regardless of what that byte holds.
    const Case cases[] = {{31, 255, 1, true}, {31, 4, 5, false}, {32, 4, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << int(c.count));
        reset();
        // Id 11 is the first one after the ids of pending_rom(), so redefining it disturbs no
        // other thing.
        rom.put16(kPendingDescriptors + 4 * 11, descriptor(2, c.index, 0, 1));
        // The limit of 9 is written for ingredient 31 in all cases and is high enough that 4 can
        // rise to 5.
        rom.put32(0x858CA6C + 4 * c.index, text_ref(13)).put8(0x858D0D8 + 20 * 31 + 5, 9);
        test::GuestWriter(*core).put8(kInventoryCounts + c.index, c.count);
        // Seeds the flag with the opposite of what is expected, so both setting and clearing it
        // are seen.
        write_flag(*core, 301, !c.new_item);
        put_slot(0, 11, 1);
        set_cursor(0);
        ASSERT_EQ(call(kOpen), kDone);
        EXPECT_EQ(core->read8(kInventoryCounts + c.index), c.after);
        EXPECT_EQ(read_flag(*core, 301), c.new_item);
    }
    // Texts are numbered from 1, whatever the table holds before text 1.
    reset();
    // Entry 0 now points to a good text. The failure must therefore come from the index being 0,
    // not from an empty pointer.
    rom.put16(kPendingDescriptors + 4 * 11, descriptor(0, 0, 0, 1)).put32(0x858C6FC, text_ref(1));
    put_slot(0, 11, 1);
    set_cursor(0);
    EXPECT_EQ(call(kOpen), kFailed);
}

TEST_F(PendingList, OpeningATextComposesItWithItsCapitals) {
    struct Case {
        const char* name;
        uint16_t id;
        uint8_t language;
        std::vector<uint8_t> composed;
        uint16_t amount;
    };
    // Text n in language l reads n + 97, l + 97, blank, 97, blank, 97.
    const Case cases[] = {
        {"text 2: capitals after the first blank only", kText, 0, {99, 97, 1, kCapitalA, 1, 97, 0}, 102},
        {"text 1, the first", kFirstText, 0, {98, 97, 1, kCapitalA, 1, 97, 0}, 101},
        {"text 2 in language 3 starts with one", kText, 3, {99 - 85, 100, 1, kCapitalA, 1, 97, 0}, 102},
        {"text 6 starts with a capital", kLongText, 0, {103 - 85, 97, 1, 97, 1, 97, 0}, 106},
        {"text 6 in language 3 gets its prefix", kLongText, 3, {15, 101, 115, 1, 103 - 85, 100, 1, 97, 1, 97, 0},
         106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        test::GuestWriter(*core).put8(kLanguage, c.language);
        put_slot(0, c.id, 1);
        set_cursor(0);
        ASSERT_EQ(call(kOpen), kDone);
        EXPECT_EQ(buffer(uint32_t(c.composed.size())), c.composed);
        EXPECT_EQ(read_halfword_variable(*core, kCounterAmountVariable), c.amount);
        EXPECT_EQ(read_pointer_register(*core, 0), 0x2000AE0u);
    }
    // Text 6 files ten at a time into kind 0's table, 3.
    EXPECT_EQ(core->read8(filed(3, 0) + 6), 10);
}

TEST_F(PendingList, OpeningOtherKinds) {
    put_slot(0, kFlagThing, 1);
    put_slot(1, kEnding, 1);
    put_slot(2, kBadText, 1);
    put_slot(3, kRecord, 1);
    // Needed for kFlagThing, whose counter of 1 is already 2 below its start of 3: at rank 0 it
    // would not go down and nothing would open.
    write_flag(*core, 401, true);

    set_cursor(0);
    ASSERT_EQ(call(kOpen), kDone);
    // A thing of kind 1 sets flag 157 + its index, here 162. Pointer register 0 then gives its
    // record rather than a composed text.
    EXPECT_TRUE(read_flag(*core, 157 + 5));
    EXPECT_EQ(read_pointer_register(*core, 0), record_of(1, 5));

    set_cursor(1);
    ASSERT_EQ(call(kOpen), kDone);
    EXPECT_EQ(core->read16(kResult), 1) << "record 2 ends the list";
    EXPECT_EQ(core->read32(filed(0, 0)), 0u) << "and is not filed";

    set_cursor(2);
    EXPECT_EQ(call(kOpen), kFailed) << "text 7 does not exist";

    set_cursor(3);
    ASSERT_EQ(call(kOpen), kDone);
    EXPECT_EQ(core->read16(kResult), 3);
    // Entry 0 was still free for record 1, on the same core that opened record 2 before.
    EXPECT_EQ(core->read32(filed(0, 0)), record_of(3, 1));
}

TEST_F(PendingList, BrowsingStopsAtUsedSlotsAndReportsTheirCategory) {
    struct Case {
        const char* name;
        uint32_t routine;
        int32_t from, to;
        uint16_t result;
    };
    // Used: 3 (item, category 1), 10 (text, category 2), 63 (record, category 3).
    const Case cases[] = {
        {"next from none", kNext, -1, 3, 1},
        {"next", kNext, 3, 10, 2},
        {"next from the last used slot", kNext, 63, -1, 9},
        {"next from past the list", kNext, 200, -1, 9},
        {"previous", kPrevious, 10, 3, 1},
        {"previous from the first", kPrevious, 3, -1, 9},
        {"previous from none", kPrevious, -1, -1, 9},
        {"previous from past the list", kPrevious, 100, 63, 3},
        {"from the cursor itself", kFromCursor, 10, 10, 2},
        {"from a free slot", kFromCursor, 4, 10, 2},
        {"from 64", kFromCursor, 64, -1, 9},
        {"from none", kFromCursor, -1, 3, 1},
        {"last", kLast, 5, 63, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        put_slot(3, kItem, 2);
        put_slot(10, kText, 1);
        put_slot(63, kRecord, 1);
        put_slot(20, kItem, 0);
        set_cursor(c.from);
        test::GuestWriter(*core).put16(kResult, 9);
        ASSERT_EQ(call(c.routine), kDone);
        EXPECT_EQ(cursor(), c.to);
        EXPECT_EQ(core->read16(kResult), c.result);
    }
    reset();
    set_cursor(-1);
    ASSERT_EQ(call(kLast), kDone);
    EXPECT_EQ(cursor(), -1) << "an empty list";

    // Slot 0 is a slot like any other, and the walks never go past slot 63
    // into the item counts that follow the list (255: none owned).
    const Case edges[] = {
        {"previous down to slot 0", kPrevious, 5, 0, 0},
        {"last", kLast, 5, 62, 0},
        {"next from the last used slot", kNext, 62, -1, 9},
        {"from 63", kFromCursor, 63, -1, 9},
    };
    for (const Case& c : edges) {
        SCOPED_TRACE(c.name);
        reset();
        // Read as a slot, two bytes of 255 make 0xFFFF, whose counter is 31. A walk that went one
        // slot too far would take that for a used slot.
        for (uint32_t id = 0; id < 32; ++id) core->write8(kInventoryCounts + id, 255);
        put_slot(0, kLongText, 1);  // category 0
        // Slot 63 stays free here, so an upward walk from 62 has to pass the end of the list to go
        // wrong. Category 0 also shows that a found slot overwrites the 9 even with 0.
        put_slot(62, kLongText, 1);
        set_cursor(c.from);
        test::GuestWriter(*core).put16(kResult, 9);
        ASSERT_EQ(call(c.routine), kDone);
        EXPECT_EQ(cursor(), c.to);
        EXPECT_EQ(core->read16(kResult), c.result);
    }
}

TEST_F(PendingList, AnnouncingWalksTheFiledTables) {
    test::GuestWriter w(*core);
    // Table 0: one announced entry, then a new one with count 2; table 1
    // empty; table 2 one entry with count 1.
    w.put32(filed(0, 0), 1).put8(filed(0, 0) + 4, 3).put8(filed(0, 0) + 5, 255);
    w.put32(filed(0, 1), 1).put8(filed(0, 1) + 4, 1).put8(filed(0, 1) + 5, 4).put8(filed(0, 1) + 6, 2);
    w.put32(filed(2, 0), 1).put8(filed(2, 0) + 4, 2).put8(filed(2, 0) + 5, 6).put8(filed(2, 0) + 6, 1);
    // The parameter names a byte variable that holds the table to start from and receives the
    // table where an entry was found. Byte variable 0 receives that entry's count.
    write_byte_variable(*core, 200, 0);

    ASSERT_EQ(call_with(kAnnounce, 200), kDone);
    EXPECT_EQ(read_byte_variable(*core, 200), 0);
    EXPECT_EQ(read_byte_variable(*core, 0), 2);
    // Announcing overwrites the index with 255, so the next call passes over this entry and moves
    // on to table 2.
    EXPECT_EQ(core->read8(filed(0, 1) + 5), 255);
    // The name of a kind-1 thing with a count above 1: capitals at the start only.
    EXPECT_EQ(buffer(4), (std::vector<uint8_t>{uint8_t(97 + 1 - 85), 97, 1, 97}));

    ASSERT_EQ(call_with(kAnnounce, 200), kDone);
    EXPECT_EQ(read_byte_variable(*core, 200), 2);
    EXPECT_EQ(read_byte_variable(*core, 0), 1);
    // An item's single name: capitals after every blank.
    EXPECT_EQ(buffer(6), (std::vector<uint8_t>{uint8_t(97 + 2 - 85), 97, 1, kCapitalA, 1, kCapitalA}));

    // Reaching the end is reported by the 255 in the table variable while the call still answers
    // kDone, and the count variable keeps this seed.
    write_byte_variable(*core, 0, 77);
    ASSERT_EQ(call_with(kAnnounce, 200), kDone);
    EXPECT_EQ(read_byte_variable(*core, 200), 255) << "past the last table";
    EXPECT_EQ(read_byte_variable(*core, 0), 77);
}

TEST_F(PendingList, AnItemNameAnnouncedInLanguage3KeepsItsBlankCapitals) {
    test::GuestWriter(*core)
        .put8(kLanguage, 3)
        .put32(filed(1, 0), 1)
        .put8(filed(1, 0) + 4, 2)
        .put8(filed(1, 0) + 5, 6)
        .put8(filed(1, 0) + 6, 1);
    // Starts the search at table 1, where the entry was put.
    write_byte_variable(*core, 200, 1);
    ASSERT_EQ(call_with(kAnnounce, 200), kDone);
    // The first letter becomes a capital, 99 - 85 = 14, but the letters after both blanks stay at
    // 97 in this language; in language 0 the same kind of name gets 12 there.
    EXPECT_EQ(buffer(6), (std::vector<uint8_t>{uint8_t(97 + 2 - 85), 100, 1, 97, 1, 97}));
}

TEST_F(PendingList, AnnouncingAnEndlessTableFails) {
    // Every entry of every table announced already: the walk never ends.
    for (uint32_t e = 0; e < 64 * 4; ++e) test::GuestWriter(*core).put8(kFiled + 8 * e + 5, 255);
    // Goes on marking far beyond the four tables, over 0x80000 bytes or twice the 256 KB of EWRAM,
    // so the walk finds no unannounced entry there either. The record words are not set, so a 255
    // is passed over whatever its record word holds.
    for (uint32_t a = kFiled + 2048; a < kFiled + 0x80000; a += 8) test::GuestWriter(*core).put8(a + 5, 255);
    write_byte_variable(*core, 200, 0);
    EXPECT_EQ(call_with(kAnnounce, 200), kFailed);
}

TEST_F(PendingList, TheComposedTextEndsInsideTheBuffer) {
    // 40 codes with no end code among them, more than the buffer takes. The composed text must
    // stop at 31 codes with its end at offset 31.
    std::vector<uint8_t> longer(40, 50);
    rom.put_bytes(kTexts + 0x100 * 2, longer);
    reset();
    // A guard byte just behind the 32-byte buffer.
    test::GuestWriter(*core).put8(kPendingTextBuffer + 32, 0xEE);
    put_slot(0, kText, 1);
    set_cursor(0);
    ASSERT_EQ(call(kOpen), kDone);
    EXPECT_EQ(core->read8(kPendingTextBuffer + 30), 50);
    EXPECT_EQ(core->read8(kPendingTextBuffer + 31), 0);
    EXPECT_EQ(core->read8(kPendingTextBuffer + 32), 0xEE);
}

TEST_F(PendingList, PicturesAreDecompressedAndQueued) {
    const std::vector<uint8_t> picture(288, 0x5A), palette(32, 0x33);
    test::GuestWriter w(*core);
    w.put_bytes(0x2030000, test::lz77_compress(picture)).put_bytes(0x2031000, test::lz77_compress(palette));
    // Kind 2 index 3: picture row 3 of its table; palette slot 4.
    w.put32(0x2000A94 + 8, 0x2032000).put32(0x2032000 + 16, 0x2030000).put32(0x2032000 + 20, 0x2031000);
    // The palette slot is byte 3 - 1 = 2 of the kind's list. Its value 4 picks the destination at
    // 4 * 4 = 16 in the next table, 0x50002E0.
    w.put32(0x2000AA4 + 8, 0x2033000).put8(0x2033000 + 2, 4).put32(0x2000AB4 + 16, 0x50002E0);
    // Bytes 44 and 45 are the kind and index that opening leaves behind; setting them directly
    // stands for an opened item.
    write_byte_variable(*core, 44, 2);
    write_byte_variable(*core, 45, 3);
    ASSERT_EQ(call(kLastPicture), kDone);
    EXPECT_EQ(core->read8(0x201BE60 + 287), 0x5A);
    EXPECT_EQ(core->read8(0x200F720 + 31), 0x33);
    // A queue entry is three words: source, destination and a size word. The picture's 288 bytes
    // are 3 times 96, which puts the palette's entry fourth, at offset 36.
    const uint32_t first[3] = {0x201BE60, 0x6017740, 96};
    const uint32_t last[3] = {0x200F720, 0x50002E0, 10};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(core->read32(kDmaQueueRing + 4 * i), first[i]) << i;
        EXPECT_EQ(core->read32(kDmaQueueRing + 36 + 4 * i), last[i]) << i;
    }

    // The slot's stage picks the palette: start 2 - counter 1 = stage 1.
    w.put32(0x2000AC0 + 4, 0x2031000);
    put_slot(7, kItem, 1);
    set_cursor(7);
    ASSERT_EQ(call(kSlotPicture), kDone);
    // The fifth entry follows the four queued by the call before; its second word is the
    // destination.
    EXPECT_EQ(core->read32(kDmaQueueRing + 48 + 4), 0x50003ACu);

    w.put32(0x2032000 + 16, 0x2034000);  // not an LZ77 stream
    EXPECT_EQ(call(kLastPicture), kFailed);
    put_slot(7, kItem, 0);
    EXPECT_EQ(call(kSlotPicture), kFailed) << "a free slot has no picture";
}

TEST_F(PendingList, DispatchIgnoresBit0AndFailsOnABadAccess) {
    put_slot(0, kItem, 1);
    ASSERT_EQ(call(kNext + 1), kDone);
    EXPECT_EQ(cursor(), 0);
    EXPECT_TRUE(dispatch_text_routine(*core, 0x8023264));
    EXPECT_TRUE(dispatch_text_routine(*core, kNext));
    EXPECT_FALSE(dispatch_text_routine(*core, kAddOne)) << "routines with parameters have no text form";
    EXPECT_FALSE(dispatch_text_routine(*core, kAnnounce));

    // 0x8023264 runs in text form above but is unknown to the script form, which must say kNotMine
    // so that the call can be offered elsewhere. This comes before the bad read below, which would
    // change the answer.
    int32_t bytes = 0;
    EXPECT_EQ(run_pending_list_script_routine(*core, 0x8023264, 0, bytes), kNotMine);
    // bad_access stays set once raised, and each routine tried after it must answer kFailed, even
    // with a valid parameter and a used slot in the list.
    core->read8(0x1000);  // off the map
    ASSERT_TRUE(core->bad_access);
    for (uint32_t routine : {kAddOne, kAddIds, kNext, kOpen, 0x801DEC4u, kAnnounce})
        EXPECT_EQ(run_pending_list_script_routine(*core, routine, 0x2000101, bytes), kFailed) << std::hex << routine;
    EXPECT_EQ(run_pending_list_text_routine(*core, 0x8023264), kFailed);
}

}  // namespace
}  // namespace pn
