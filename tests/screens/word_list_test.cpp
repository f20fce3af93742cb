// The word list: requests and the learning order, positions in both orders,
// the page windows, the selection and the small display routines.
#include "screens/word_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/dispatch.h"
#include "engine/scene_loading.h"
#include "screens/screen_dispatch.h"
#include "menu_fixture.h"

namespace pn {
namespace {

constexpr uint32_t kArgs = 0x2000100;
constexpr uint32_t kRequestRoutine = 0x80C2720;
constexpr uint32_t kPageRoutine = 0x80C1F28;  // line set B
// Kept nonzero on purpose of the offsets: tables hold one row or pointer per language, so a
// routine that ignored the language would read row 0 and miss the data the fixture places in row
// 2.
constexpr uint8_t kLanguageUsed = 2;
constexpr uint32_t kTextRefsB = 0x86E7350;
constexpr uint32_t kTextRefsA = 0x86E71F4;

class WordList : public test::MenuFixture {
protected:
    // The count starts at 99 so that a routine which answers without writing it is noticed. It is
    // compared for kDone and kFailed alike, but not for kNotMine, where no argument bytes are
    // claimed.
    DispatchResult call(uint32_t routine, int32_t expected_bytes = 0) {
        int32_t bytes = 99;
        const DispatchResult answer = run_word_list_script_routine(*core, routine, kArgs, bytes);
        if (answer != kNotMine) {
            EXPECT_EQ(bytes, expected_bytes) << std::hex << routine;
        }
        return answer;
    }

    // Writes the three things that make up a learned list: the order bytes, one flag per entry and
    // the count. It starts again at index 0 but clears nothing, so after learn({7, 1}) and
    // learn({9}) the count is 1 while flags 7 and 1 are still set.
    void learn(const std::vector<uint8_t>& order) {
        for (uint32_t i = 0; i < order.size(); ++i) {
            core->write8(kLearnedWordOrder + i, order[i]);
            write_flag(*core, kFirstWordFlag + order[i], true);
        }
        core->write8(kLearnedWordCount, uint8_t(order.size()));
    }
    // Reads back as many order bytes as the stored count says. The cap of 100 leaves room for the
    // full 86 entries and keeps a wrong count from producing a very long failure message.
    std::vector<uint8_t> order() {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < core->read8(kLearnedWordCount) && i < 100; ++i)
            out.push_back(core->read8(kLearnedWordOrder + i));
        return out;
    }
    void set_sorted(bool on) { write_flag(*core, kWordSortFlag, on); }
    // Entries count from 1 but the table from 0, with 86 bytes per language: entry 1 in language 2
    // is byte 86 * 2 + 1 - 1 = 172. The value p is the entry's position in the sorted order.
    void set_display_order(uint32_t entry, uint8_t p) {
        core->write8(kWordDisplayOrder + 86 * kLanguageUsed + entry - 1, p);
    }
    void set_position(uint8_t section, uint8_t page, uint8_t line) {
        write_byte_variable(*core, kWordSectionVariable, section);
        write_byte_variable(*core, kWordPageVariable, page);
        write_byte_variable(*core, kWordLineVariable, line);
    }
    std::vector<uint8_t> position() {
        return {byte_variable(kWordSectionVariable), byte_variable(kWordPageVariable), byte_variable(kWordLineVariable)};
    }
    // Entry n's text in the chosen language is 0x8200000 + n.
    void put_texts(uint32_t table) {
        // Entry 0 is included because sorted pages show its text for entries not yet learned. Each
        // table word leads to a 32-byte record of per-language pointers, and only the one for
        // language 2, at offset 8, is filled in.
        for (uint32_t n = 0; n <= 86; ++n) {
            rom.put32(table + 4 * n, 0x8100000 + 32 * n);
            rom.put32(0x8100000 + 32 * n + 4 * kLanguageUsed, 0x8200000 + n);
        }
    }

    void SetUp() override {
        test::MenuFixture::SetUp();
        core->write8(kLanguage, kLanguageUsed);
        // First sorted position of each section. The last position is 85, so section 9 holds 84
        // and 85, and the eleventh value, 90, lies past them all.
        const uint8_t starts[] = {0, 10, 21, 30, 40, 50, 60, 70, 80, 84, 90};
        for (uint32_t i = 0; i < 4; ++i) {
            rom.put32(0x86E71D4 + 4 * i, 0x6004400 + 0x200 * i);
            rom.put32(0x86E71E4 + 4 * i, 0x6005400 + 0x280 * i);
        }
        // The section starts are stored as 11 bytes per language, so the row for language 2 begins
        // at byte 22.
        for (uint32_t s = 0; s < 11; ++s) rom.put8(kWordSectionStarts + 11 * kLanguageUsed + s, starts[s]);
        // Argument bytes for the routines that take some: one reads just the 5, the two-digit
        // number reads all three as actor, x and height.
        test::GuestWriter(*core).put_bytes(kArgs, {5, 30, 40});
    }
};

// One row per routine: its address, how many argument bytes it takes, and what it answers when
// nothing has been set up beyond the fixture.
struct Contract {
    uint32_t routine;
    int32_t bytes;
    DispatchResult fresh;  // the answer on a fresh screen
};
const Contract kContract[] = {
    {0x80C1D78, 0, kDone}, {0x80C1DC4, 0, kDone}, {0x80C1F28, 0, kDone},
    // Nothing open: destroying the slots fails.
    {0x80C2090, 0, kFailed}, {0x80C20A4, 0, kFailed},
    {0x80C20C8, 0, kDone}, {0x80C20F0, 0, kDone}, {0x80C2118, 0, kDone}, {0x80C21E8, 0, kDone},
    {0x80C2260, 1, kDone}, {0x80C229C, 0, kDone}, {0x80C22CC, 3, kDone}, {0x80C2384, 0, kDone},
    {0x80C24B0, 0, kDone}, {0x80C2558, 0, kDone}, {0x80C25C8, 0, kDone}, {0x80C2720, 0, kDone},
    {0x80C28DC, 0, kDone}, {0x80C2990, 0, kDone},
};

TEST_F(WordList, EveryRoutineAnswersWithItsArgumentBytesAndFailsOnABadAccess) {
    for (const Contract& c : kContract) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine);
        reset();
        test::GuestWriter(*core).put_bytes(kArgs, {5, 30, 40});
        // Bit 0 of the address is set here and clear in the second call, so both forms must reach
        // the same routine.
        EXPECT_EQ(call(c.routine | 1, c.bytes), c.fresh);
        reset();
        test::GuestWriter(*core).put_bytes(kArgs, {5, 30, 40});
        core->bad_access = true;
        // A failing routine still has to report its argument bytes, since call() compares them for
        // kFailed too.
        EXPECT_EQ(call(c.routine, c.bytes), kFailed);
    }
    // Four bytes past the first and the last routine of the table: an address has to match
    // exactly, not merely fall within the range.
    EXPECT_EQ(call(0x80C1D7C), kNotMine);
    EXPECT_EQ(call(0x80C2994), kNotMine);
}

TEST_F(WordList, ReachedLastInTheScriptChain) {
    int32_t bytes = 99;
    write_flag(*core, kWordSortFlag, false);
    // Nine learned entries at four to a page need three pages, which is the value expected in
    // variable 96.
    core->write8(kLearnedWordCount, 9);
    EXPECT_EQ(dispatch_script_routine(*core, 0x80C21E9, kArgs, bytes), kDone);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(byte_variable(96), 3);
}

// Runs one request per case against a given list and checks the list, the request variable, the
// flags and the position. Requests 1 to 127 learn an entry, 128 to 254 locate entry request - 128
// without learning it, and 255 learns the initial set. Entry n has flag 70 + n, so entry 5 is flag
// 75 and entry 127 is flag 197.
TEST_F(WordList, RequestsLearnLocateOrLeaveAlone) {
    const std::vector<uint8_t> initial = {1, 2, 3, 4, 7, 8, 9, 10, 13, 63};
    // What the 86 entries are does not matter here, only that the list is full. The initial set
    // then sets its flags, such as 71 and 133, but appends nothing.
    std::vector<uint8_t> full(86, 20);
    struct Case {
        const char* name;
        uint8_t request;
        std::vector<uint8_t> before, after;
        uint8_t request_after;
        std::vector<uint32_t> flags_set, flags_clear;
        bool moved;  // the position was rewritten
    };
    std::vector<uint8_t> full_after = full;
    // One short of full: learning entry 5 must take the count from 85 to 86.
    std::vector<uint8_t> one_left(85, 20), one_left_after = one_left;
    one_left_after.push_back(5);
    const Case cases[] = {
        {"new entry", 5, {}, {5}, 0, {75, 263}, {264, 265}, true},
        {"already learned", 5, {5}, {5}, 5, {75}, {263, 264}, false},
        {"initial set", 255, {}, initial, 0, {71, 72, 73, 74, 77, 78, 79, 80, 83, 133, 263, 264, 265}, {75}, true},
        {"locate only", 0x85, {}, {}, 0, {263, 264}, {75, 265}, true},
        {"initial set on a full list", 255, full, full_after, 0, {71, 133, 263, 264, 265}, {}, true},
        {"nothing asked", 0, {}, {}, 0, {}, {263}, false},
        {"the 86th entry still fits", 5, one_left, one_left_after, 0, {75, 263}, {264}, true},
        {"127 is still a learning request", 127, {}, {127}, 0, {197, 263}, {264}, true},
        {"128 only locates", 128, {}, {}, 0, {263, 264}, {70, 265}, true},
        {"254 only locates", 254, {}, {}, 0, {263, 264}, {196, 265}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        learn(c.before);
        // 7, 7, 7 is a position no request in the table leads to, so finding it afterwards proves
        // the position was left alone.
        set_position(7, 7, 7);
        write_byte_variable(*core, kWordRequestVariable, c.request);
        ASSERT_EQ(call(kRequestRoutine), kDone);
        EXPECT_EQ(order(), c.after);
        EXPECT_EQ(byte_variable(kWordRequestVariable), c.request_after);
        for (uint32_t f : c.flags_set) EXPECT_TRUE(flag(f)) << f;
        for (uint32_t f : c.flags_clear) EXPECT_FALSE(flag(f)) << f;
        const std::vector<uint8_t> expected = c.moved ? std::vector<uint8_t>{0, 0, 1} : std::vector<uint8_t>{7, 7, 7};
        EXPECT_EQ(position(), expected);
    }
}

TEST_F(WordList, SortedPositionsFollowTheSectionStarts) {
    set_sorted(true);
    struct Case {
        uint8_t entry, display;
        std::vector<uint8_t> position;
    };
    const Case cases[] = {
        {1, 0, {0, 0, 1}},
        {2, 13, {1, 3, 4}},
        {3, 22, {2, 5, 2}},  // section 2 starts at 21, off the page grid
        {4, 85, {9, 21, 2}},
        {5, 9, {0, 2, 2}},
        {6, 21, {2, 5, 1}},  // a section's first position is its line 1
        {7, 31, {3, 7, 2}},
        {8, 10, {1, 2, 1}},   // section 1's first position
        {9, 20, {1, 5, 3}},   // the last before section 2
        {10, 84, {9, 21, 1}}, // section 9's first position
        {11, 83, {8, 20, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.entry));
        set_display_order(c.entry, c.display);
        // Adding 0x80 makes this a locate request, so the entries need not be learned first.
        write_byte_variable(*core, kWordRequestVariable, uint8_t(0x80 + c.entry));
        ASSERT_EQ(call(kRequestRoutine), kDone);
        EXPECT_EQ(position(), c.position);
        // The selected entry is found the same way.
        set_position(0, 0, 1);
        // The position was put back to 0, 0, 1 before this, so a match must come from the second
        // routine and not be left over from the request.
        write_byte_variable(*core, kSelectedWordVariable, c.entry);
        ASSERT_EQ(call(0x80C2384), kDone);
        EXPECT_EQ(position(), c.position);
    }
    // The initial set leaves the screen at entry 1.
    set_display_order(1, 13);
    set_display_order(2, 40);
    write_byte_variable(*core, kWordRequestVariable, 255);
    ASSERT_EQ(call(kRequestRoutine), kDone);
    EXPECT_EQ(position(), (std::vector<uint8_t>{1, 3, 4}));
}

// Line i of a page, counted from 0, shows list index count - 1 - (4 * page + i). With five
// entries, page 0 shows 15, 14, 13, 12 and page 1 shows index 5 - 1 - 4 = 0, entry 11, followed by
// three empty lines. The lines use slots 4 to 7.
TEST_F(WordList, LearningOrderPagesShowTheNewestFirst) {
    put_texts(kTextRefsB);
    learn({11, 12, 13, 14, 15});
    write_byte_variable(*core, kWordPageVariable, 0);
    ASSERT_EQ(call(kPageRoutine), kDone);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(slot_text(4 + i), 0x8200000u + 15 - i) << i;
        EXPECT_EQ(slot_width(4 + i), 10) << i;
    }
    write_byte_variable(*core, kWordPageVariable, 1);
    // Being in the list is not enough: the page also tests the entry's flag, so its line goes
    // empty until the flag is set again.
    write_flag(*core, kFirstWordFlag + 11, false);  // in the list but no longer learned
    ASSERT_EQ(call(kPageRoutine), kDone);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(slot_text(4 + i), kNoText) << i;
    write_flag(*core, kFirstWordFlag + 11, true);
    ASSERT_EQ(call(kPageRoutine), kDone);
    EXPECT_EQ(slot_text(4), 0x8200000u + 11);
    for (uint32_t i = 1; i < 4; ++i) EXPECT_EQ(slot_text(4 + i), kNoText) << i;
}

TEST_F(WordList, SortedPagesShowUnlearnedEntriesAsTextZero) {
    put_texts(kTextRefsA);
    // The table word normally points to a record of language pointers. This value must not be
    // followed as a pointer, which the last part of the test checks with entry 9.
    rom.put32(kTextRefsA + 4 * 9, kNoText);  // used as the text itself
    set_sorted(true);
    // 200 is outside the positions shown on the tested pages, so only entries placed explicitly
    // below can match a line.
    for (uint32_t n = 1; n <= 86; ++n) set_display_order(n, 200);
    set_display_order(7, 84);
    set_display_order(8, 85);
    set_display_order(1, 86);
    learn({7, 1});
    // Page 21 starts at 4 * 21 = 84. Entry 7 is learned and shows its text, entry 8 at 85 is not
    // and shows text 0, entry 1 shows at 86, and 87 belongs to no entry, so that slot has no text
    // at all.
    write_byte_variable(*core, kWordPageVariable, 21);  // positions 84-87
    ASSERT_EQ(call(0x80C1DC4), kDone);
    EXPECT_EQ(slot_text(0), 0x8200000u + 7);
    EXPECT_EQ(slot_text(1), 0x8200000u);
    EXPECT_EQ(slot_text(2), 0x8200000u + 1);
    EXPECT_EQ(slot_text(3), kNoText);
    EXPECT_EQ(slot_width(0), 8);

    set_display_order(9, 0);
    learn({9});
    write_byte_variable(*core, kWordPageVariable, 0);
    ASSERT_EQ(call(0x80C1DC4), kDone);
    EXPECT_EQ(slot_text(0), kNoText);
}

TEST_F(WordList, TitleWindowPrintsThePlayerName) {
    test::GuestWriter(*core).put_bytes(kPlayerName, {0x20, 0x21, 0});
    ASSERT_EQ(call(0x80C1D78), kDone);
    // The slot points at the name buffer itself, so the expected value is the buffer's address.
    EXPECT_EQ(slot_text(0), kPlayerName);
    EXPECT_EQ(slot_width(0), 9);
    ASSERT_EQ(call(0x80C2090), kDone);
    EXPECT_EQ(call(0x80C2090), kFailed) << "already destroyed";
}

TEST_F(WordList, SelectionInBothOrders) {
    set_sorted(true);
    for (uint32_t n = 1; n <= 86; ++n) set_display_order(n, 200);
    set_display_order(9, 10);
    set_position(0, 2, 3);  // position 4 * 2 - 1 + 3
    ASSERT_EQ(call(0x80C28DC), kDone);
    EXPECT_EQ(byte_variable(kSelectedWordVariable), 0) << "not learned";
    learn({9});
    ASSERT_EQ(call(0x80C28DC), kDone);
    EXPECT_EQ(byte_variable(kSelectedWordVariable), 9);
    set_display_order(1, 4);  // the first entry, on page 1 line 1
    learn({9, 1});
    set_position(0, 1, 1);
    ASSERT_EQ(call(0x80C28DC), kDone);
    EXPECT_EQ(byte_variable(kSelectedWordVariable), 1);
    set_display_order(86, 30);  // the last entry is searched too
    learn({9, 1, 86});
    // 4 * 7 - 1 + 3 = 30, the position just given to entry 86.
    set_position(0, 7, 3);
    ASSERT_EQ(call(0x80C28DC), kDone);
    EXPECT_EQ(byte_variable(kSelectedWordVariable), 86);

    reset();
    learn({11, 12, 13, 14, 15});
    set_position(0, 0, 2);
    ASSERT_EQ(call(0x80C28DC), kDone);
    EXPECT_EQ(byte_variable(kSelectedWordVariable), 14);
    set_position(0, 1, 1);  // the oldest, alone on page 1
    ASSERT_EQ(call(0x80C28DC), kDone);
    EXPECT_EQ(byte_variable(kSelectedWordVariable), 11);

    struct Locate {
        uint8_t selected;
        DispatchResult answer;
        std::vector<uint8_t> position;
    };
    const Locate cases[] = {{13, kDone, {0, 0, 3}}, {11, kDone, {0, 1, 1}}, {15, kDone, {0, 0, 1}},
                            {40, kFailed, {9, 9, 2}}, {0, kDone, {0, 0, 1}}};
    for (const Locate& c : cases) {
        SCOPED_TRACE(int(c.selected));
        set_position(9, 9, 2);
        write_byte_variable(*core, kSelectedWordVariable, c.selected);
        EXPECT_EQ(call(0x80C2384), c.answer);
        EXPECT_EQ(position(), c.position);
    }
}

TEST_F(WordList, ArrowsAppearOnlyForASelectedEntry) {
    // The x values are signed halfwords: -6 is stored as 0xFFFA and must be sign-extended to come
    // back as -6. The first of each pair belongs to actor 10, the second to actor 13.
    rom.put16(0x86E74D4 + 4, uint16_t(-6)).put16(0x86E74D4 + 6, 200);
    rom.put32(0x86E74DC + 8, 0x8300000).put32(0x86E74DC + 12, 0x8300040);
    learn({11, 12});
    set_position(0, 0, 1);
    ASSERT_EQ(call(0x80C2990), kDone);
    // The selection was not written by the test, so the routine works it out from the position
    // before deciding on the arrows.
    EXPECT_EQ(byte_variable(kSelectedWordVariable), 12);
    EXPECT_EQ(x(10), -6);
    EXPECT_EQ(y(10), 112);
    EXPECT_EQ(script(10), 0x8300000u);
    EXPECT_EQ(x(13), 200);
    EXPECT_EQ(script(13), 0x8300040u);
    EXPECT_EQ(mode(13), 0x78);
    EXPECT_TRUE(flag(274));

    reset();
    // After the reset nothing is learned, so the line has no entry, and the routine succeeds
    // without starting the arrows or setting flag 274.
    set_position(0, 0, 1);
    ASSERT_EQ(call(0x80C2990), kDone);
    EXPECT_EQ(active(10), 0);
    EXPECT_FALSE(flag(274));

    reset(11);  // actor 13 is missing
    learn({11});
    set_position(0, 0, 1);
    EXPECT_EQ(call(0x80C2990), kFailed);
}

TEST_F(WordList, PageCountsByOrderAndLanguage) {
    struct Case {
        bool sorted;
        uint8_t language, count, pages;
    };
    // Sorted, the page count depends on the language and the learned count is left at 0. In
    // learning order it is the count / 4 rounded up: 5 gives 2, 8 gives 2, 86 gives 22. Language 5
    // has no count of its own, so variable 96 keeps its 77.
    const Case cases[] = {{true, 0, 0, 24}, {true, 1, 0, 25}, {true, 2, 0, 26}, {true, 3, 0, 25}, {true, 4, 0, 26},
                          {true, 5, 0, 77}, {false, 0, 5, 2}, {false, 0, 8, 2}, {false, 0, 0, 0}, {false, 0, 86, 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sorted << " " << int(c.language) << " " << int(c.count));
        set_sorted(c.sorted);
        core->write8(kLanguage, c.language);
        core->write8(kLearnedWordCount, c.count);
        // Written anew for each case so that a result left by the case before cannot pass for this
        // one's.
        write_byte_variable(*core, 96, 77);
        ASSERT_EQ(call(0x80C21E8), kDone);
        EXPECT_EQ(byte_variable(96), c.pages);
    }
}

TEST_F(WordList, SectionPagesAndTheSectionTest) {
    write_byte_variable(*core, kWordSectionVariable, 2);
    ASSERT_EQ(call(0x80C229C), kDone);
    // Section 2 starts at position 21, and 21 / 4 = 5.
    EXPECT_EQ(byte_variable(kWordPageVariable), 5);  // start 21

    test::GuestWriter(*core).put8(kArgs, 1);
    write_byte_variable(*core, kWordSectionVariable, 1);
    // The page is still 5 from the call above, the page on which section 2 begins. On page 4 the
    // same section and argument give 0.
    ASSERT_EQ(call(0x80C2260, 1), kDone);
    EXPECT_EQ(byte_variable(96), 1);
    write_byte_variable(*core, kWordPageVariable, 4);
    ASSERT_EQ(call(0x80C2260, 1), kDone);
    EXPECT_EQ(byte_variable(96), 0);
}

TEST_F(WordList, TwoDigitNumberHidesALeadingZero) {
    for (uint32_t d = 0; d < 10; ++d) rom.put32(0x86E74AC + 4 * d, 0x8400000 + d);
    struct Case {
        uint8_t value;
        uint32_t tens, ones;
    };
    // 7 hides its tens digit, while 90 still shows its 0 in the ones place.
    const Case cases[] = {{47, 0x8400004, 0x8400007}, {7, kShowsNothing, 0x8400007}, {90, 0x8400009, 0x8400000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.value));
        write_byte_variable(*core, 96, c.value);
        ASSERT_EQ(call(0x80C22CC, 3), kDone);
        EXPECT_EQ(script(5), c.tens);
        EXPECT_EQ(script(6), c.ones);
        // The arguments 5, 30, 40 put the tens digit on actor 5 at x 30. The ones digit goes to
        // the next actor, 5 pixels to the right.
        EXPECT_EQ(x(5), 30);
        EXPECT_EQ(x(6), 35);
        EXPECT_EQ(height(5), 40);
        EXPECT_EQ(height(6), 40);
        EXPECT_EQ(priority(5), 2);
        EXPECT_EQ(priority(6), 2);
    }
}

TEST_F(WordList, CursorNeedsActor24) {
    write_byte_variable(*core, kWordSectionVariable, 3);
    ASSERT_EQ(call(0x80C20C8), kDone);
    EXPECT_EQ(x(24), 80);
    EXPECT_EQ(height(24), 25);
    // The column cursor places the actor through its height, and y stays 0.
    EXPECT_EQ(core->read32(actor(24) + actor::kY), 0u);
    write_byte_variable(*core, kWordLineVariable, 2);
    ASSERT_EQ(call(0x80C20F0), kDone);
    EXPECT_EQ(x(24), 16);
    EXPECT_EQ(height(24), 56);

    reset(24);
    EXPECT_EQ(call(0x80C20C8), kFailed);
    EXPECT_EQ(call(0x80C20F0), kFailed);
    // 25 actors are numbered 0 to 24, the smallest table that contains the cursor.
    reset(25);
    EXPECT_EQ(call(0x80C20F0), kDone);
}

TEST_F(WordList, SectionLabelsAndTheirEffect) {
    // Both tables hold one word per section. Section 9 gets an entry only in the second, since its
    // label scripts are fixed ones and not looked up in the first.
    rom.put32(0x86E74EC + 4 * 3, 0x8500003).put32(0x86E7514 + 4 * 3, 0x8600003).put32(0x86E7514 + 4 * 9, 0x8600009);
    write_byte_variable(*core, kWordSectionVariable, 3);
    ASSERT_EQ(call(0x80C2118), kDone);
    EXPECT_EQ(script(25), 0x88F77ABu);
    EXPECT_EQ(script(32), 0x8500003u);
    EXPECT_EQ(x(25), 72);
    EXPECT_EQ(priority(32), 3);
    // Effect records are 44 bytes long. This is the word at offset 24 of record 4.
    EXPECT_EQ(core->read32(kEffects + 44 * 4 + 24), 0x8600003u);

    write_byte_variable(*core, kWordSectionVariable, 9);
    ASSERT_EQ(call(0x80C2118), kDone);
    EXPECT_EQ(script(25), 0x88F77B8u);
    EXPECT_EQ(script(32), 0x88F780Du);
    EXPECT_EQ(x(32), 168);
    EXPECT_EQ(core->read32(kEffects + 44 * 4 + 24), 0x8600009u);

    // With a count of 4 the channels are 0 to 3, and the effect on channel 4 makes the whole
    // routine fail.
    core->write8(0x3002E10, 4);  // channel 4 missing
    EXPECT_EQ(call(0x80C2118), kFailed);
}

TEST_F(WordList, FrameAndLineCursorActorsFollowTheLine) {
    write_byte_variable(*core, kWordLineVariable, 2);  // h = 48
    ASSERT_EQ(call(0x80C25C8), kDone);
    struct Frame {
        uint32_t actor, script;
        int32_t x, height;
    };
    // Three groups show in the heights: actors 20 and 21 get -h, 16 to 19 stay at 0, and 26 to 31
    // get h.
    const Frame frames[] = {
        {20, 0x88F7586, 168, -48}, {21, 0x88F752F, 168, -48}, {16, 0x88F75E4, 0, 0},  {17, 0x88F7603, 0, 0},
        {18, 0x88F7622, 0, 0},     {19, 0x88F7641, 0, 0},     {29, 0x88F76F6, 16, 48}, {30, 0x88F76C8, 16, 48},
        {31, 0x88F76AE, 16, 48},   {26, 0x88F7774, 88, 48},   {27, 0x88F7741, 88, 48}, {28, 0x88F7722, 88, 48},
    };
    for (const Frame& f : frames) {
        EXPECT_EQ(script(f.actor), f.script) << f.actor;
        EXPECT_EQ(x(f.actor), f.x) << f.actor;
        EXPECT_EQ(height(f.actor), f.height) << f.actor;
        EXPECT_EQ(active(f.actor), 1) << f.actor;
    }
    EXPECT_EQ(core->read32(kEffects + 44 * 4 + 24), 0x88F7833u);
    // Runs on the actors the frame routine has just set up: actor 29 changes its script while
    // actor 26 keeps height 48.
    ASSERT_EQ(call(0x80C2558), kDone);
    EXPECT_EQ(height(22), 32);
    EXPECT_EQ(script(29), 0x88F76C2u);
    EXPECT_EQ(height(26), 48);
    // Actors 0 to 30 only, so actor 31, the highest the frame uses, is missing.
    reset(31);
    EXPECT_EQ(call(0x80C25C8), kFailed);
}

}  // namespace
}  // namespace pn
