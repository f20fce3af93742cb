/*
 * Evaluates expressions made of 16-bit words in emulated memory and checks the value, the distance
 * the cursor moved and the variables that changed. A word packs an operand kind, an operator and
 * an index, and the same words act differently as a condition and as an assignment, which the
 * assign argument selects. The fixture places the words at one fixed address, evaluates them and
 * reads back the cursor that the chosen mode keeps in guest memory. Further tests cover the
 * nesting and work limits, failed memory access and the guest addresses behind flags, variables
 * and pointer registers.
 */
#include "engine/expressions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/game_variables.h"
#include "support/guest_builder.h"
#include "support/script_writer.h"

namespace pn {
namespace {

using test::GuestWriter;
using test::ScriptWriter;

constexpr uint32_t kAt = 0x02030000;  // expressions live in EWRAM here

// The operator joins this word's operand to whatever follows it, so the last word of a sequence
// carries kOpEnd.
constexpr uint16_t W(uint16_t kind, uint16_t op, uint16_t index) { return expression_word(kind, op, index); }

class ExpressionTest : public ::testing::Test {
protected:
    void SetUp() override { core = test::make_core(); }

    void place(const std::vector<uint16_t>& words) {
        ScriptWriter w(kAt);
        for (uint16_t v : words) w.u16(v);
        GuestWriter g(*core);
        w.write_to(g);
    }

    // value is left as it was when the evaluation fails, so callers preset it to tell the two
    // outcomes apart.
    bool evaluate(const std::vector<uint16_t>& words, bool assign, int32_t& value) {
        place(words);
        return evaluate_expression(*core, kAt, assign, value);
    }

    uint32_t cursor(bool assign) { return core->read32(assign ? kAssignCursor : kTestCursor); }

    std::unique_ptr<MachineCore> core;
};

// One row of the operator table. setup runs on a new core before the evaluation, and check looks
// at side effects after it.
struct Case {
    std::string name;
    bool assign;
    std::vector<uint16_t> words;
    std::function<void(MachineCore&)> setup;
    int32_t value;
    uint32_t words_read;  // where the cursor ends, in words from the start
    std::function<void(MachineCore&)> check;
};

void nothing(MachineCore&) {}

// Terms group from the right: 10 - 4 - 1 is 10 - (4 - 1) = 7. A group brings left association: its
// inner sequence runs to its own kOpEnd, and the word after it supplies the operator for the
// result. So 3 - 5 gives -2 first, and -2 < 1 is true after five words.
TEST_F(ExpressionTest, OperatorsAndOperandsInBothModes) {
    // Kinds 0 and 7 read as zero, 1 is a flag, 2 an inverted flag, 3 a byte variable, 4 a halfword
    // variable, 5 an immediate in the index and 6 an immediate in the next word. In an assignment,
    // kinds 1 and 2 set and clear the flag instead. And, or and xor are logical in a condition,
    // where and and or may skip the right side; in an assignment they are bitwise, and the and
    // with zero still reads its right operand.
    const std::vector<Case> cases = {
        // flag 5 AND (halfword 3 == 7), right to left through recursion
        {"and both true", false, {W(1, kOpAnd, 5), W(4, kOpEqual, 3), W(5, kOpEnd, 7)},
         [](MachineCore& c) { write_flag(c, 5, true); write_halfword_variable(c, 3, 7); }, 1, 3, nothing},
        {"and compare false", false, {W(1, kOpAnd, 5), W(4, kOpEqual, 3), W(5, kOpEnd, 7)},
         [](MachineCore& c) { write_flag(c, 5, true); write_halfword_variable(c, 3, 8); }, 0, 3, nothing},
        {"and short-circuits", false, {W(1, kOpAnd, 5), W(4, kOpEqual, 3), W(5, kOpEnd, 7)}, nothing, 0, 1,
         nothing},
        {"or short-circuits", false, {W(5, kOpOr, 2), W(5, kOpEnd, 0)}, nothing, 1, 1, nothing},
        {"or evaluates right", false, {W(0, kOpOr, 0), W(5, kOpEnd, 9)}, nothing, 1, 2, nothing},
        {"logical xor", false, {W(5, kOpXor, 2), W(5, kOpEnd, 3)}, nothing, 0, 2, nothing},
        {"logical xor one side", false, {W(5, kOpXor, 2), W(7, kOpEnd, 3)}, nothing, 1, 2, nothing},
        {"subtract goes negative", false, {W(5, kOpSubtract, 3), W(5, kOpEnd, 5)}, nothing, -2, 2, nothing},
        // (3 - 5) < 1, grouped for left association: signed comparison
        {"signed less", false,
         {W(0, kOpGroup, 0), W(5, kOpSubtract, 3), W(5, kOpEnd, 5), W(0, kOpLess, 0), W(5, kOpEnd, 1)}, nothing, 1,
         5, nothing},
        {"signed greater-equal", false,
         {W(0, kOpGroup, 0), W(5, kOpSubtract, 0), W(5, kOpEnd, 1), W(0, kOpGreaterEqual, 0), W(5, kOpEnd, 0)},
         nothing, 0, 5, nothing},
        {"equal values are greater-equal", false, {W(5, kOpGreaterEqual, 4), W(5, kOpEnd, 4)}, nothing, 1, 2, nothing},
        {"equal values are not less", false, {W(5, kOpLess, 4), W(5, kOpEnd, 4)}, nothing, 0, 2, nothing},
        {"16-bit immediate is unsigned", false, {W(6, kOpEnd, 0), 0xFFFF}, nothing, 65535, 2, nothing},
        {"9-bit immediate", false, {W(5, kOpEnd, 511)}, nothing, 511, 1, nothing},
        {"kinds 0 and 7 are zero", false, {W(0, kOpAdd, 77), W(7, kOpEnd, 5)}, nothing, 0, 2, nothing},
        {"clear-flag kind", false, {W(2, kOpEnd, 9)}, nothing, 1, 1, nothing},
        {"byte variable", false, {W(3, kOpEnd, 300)}, [](MachineCore& c) { write_byte_variable(c, 300, 200); },
         200, 1, nothing},
        {"true skips right", false, {W(5, kOpTrue, 0), W(5, kOpEnd, 0)}, nothing, 1, 1, nothing},
        {"false skips right", true, {W(5, kOpFalse, 4), W(5, kOpEnd, 0)}, nothing, 0, 1, nothing},
        // a condition ignores the assignment operators and returns its left operand
        {"test ignores store", false, {W(3, kOpStore, 7), W(5, kOpEnd, 3)},
         [](MachineCore& c) { write_byte_variable(c, 7, 9); }, 9, 1,
         [](MachineCore& c) { EXPECT_EQ(read_byte_variable(c, 7), 9); }},
        {"test ignores add-to", false, {W(4, kOpAddTo, 7), W(5, kOpEnd, 3)},
         [](MachineCore& c) { write_halfword_variable(c, 7, 4); }, 4, 1,
         [](MachineCore& c) { EXPECT_EQ(read_halfword_variable(c, 7), 4); }},
        {"test ignores subtract-from", false, {W(5, kOpSubtractFrom, 6), W(5, kOpEnd, 3)}, nothing, 6, 1, nothing},
        {"test ignores op 15", false, {W(1, kOpEnd15, 3), W(5, kOpEnd, 3)}, nothing, 0, 1, nothing},
        {"assign sets a flag", true, {W(1, kOpEnd, 40)}, nothing, 1, 1,
         [](MachineCore& c) { EXPECT_TRUE(read_flag(c, 40)); }},
        {"assign clears a flag", true, {W(2, kOpEnd, 40)}, [](MachineCore& c) { write_flag(c, 40, true); }, 0, 1,
         [](MachineCore& c) { EXPECT_FALSE(read_flag(c, 40)); }},
        {"assign comparison acts as end", true, {W(1, kOpLess, 41), W(5, kOpEnd, 0)}, nothing, 1, 1,
         [](MachineCore& c) { EXPECT_TRUE(read_flag(c, 41)); }},
        {"assign op 15 acts as end", true, {W(5, kOpEnd15, 41)}, nothing, 41, 1, nothing},
        {"flag 511 is the last reachable", true, {W(1, kOpEnd, 511)}, nothing, 1, 1,
         [](MachineCore& c) {
             // Flag 511 is bit 7 of byte 63, counted from 0x03002180. The index has nine bits, so
             // an expression cannot name flag 512, and the byte after it must stay 0.
             EXPECT_EQ(c.read8(0x030021BF), 0x80);
             EXPECT_EQ(c.read8(0x030021C0), 0);
         }},
        {"bitwise and", true, {W(5, kOpAnd, 6), W(5, kOpEnd, 3)}, nothing, 2, 2, nothing},
        {"bitwise or", true, {W(5, kOpOr, 6), W(5, kOpEnd, 3)}, nothing, 7, 2, nothing},
        {"bitwise xor", true, {W(5, kOpXor, 6), W(5, kOpEnd, 3)}, nothing, 5, 2, nothing},
        {"bitwise and of zero still reads right", true, {W(0, kOpAnd, 0), W(5, kOpEnd, 3)}, nothing, 0, 2, nothing},
        {"store to halfword", true, {W(4, kOpStore, 10), W(6, kOpEnd, 0), 0x1234}, nothing, 0x1234, 3,
         [](MachineCore& c) { EXPECT_EQ(read_halfword_variable(c, 10), 0x1234); }},
        {"store to byte truncates", true, {W(3, kOpStore, 2), W(6, kOpEnd, 0), 0x01FF}, nothing, 0x1FF, 3,
         [](MachineCore& c) { EXPECT_EQ(read_byte_variable(c, 2), 0xFF); }},
        {"store to an immediate writes nothing", true, {W(5, kOpStore, 2), W(5, kOpEnd, 8)}, nothing, 8, 2,
         [](MachineCore& c) { EXPECT_EQ(read_byte_variable(c, 2), 0); }},
        // byte variable 7 = 250, += 10: the variable wraps to 4, the value is 260
        {"add to a byte variable", true, {W(3, kOpAddTo, 7), W(5, kOpEnd, 10)},
         [](MachineCore& c) { write_byte_variable(c, 7, 250); }, 260, 2,
         [](MachineCore& c) { EXPECT_EQ(read_byte_variable(c, 7), 4); }},
        {"subtract from a halfword variable", true, {W(4, kOpSubtractFrom, 5), W(5, kOpEnd, 3)},
         [](MachineCore& c) { write_halfword_variable(c, 5, 2); }, -1, 2,
         [](MachineCore& c) { EXPECT_EQ(read_halfword_variable(c, 5), 0xFFFF); }},
        {"add to an immediate skips right", true, {W(5, kOpAddTo, 4), W(5, kOpEnd, 9)}, nothing, 4, 1, nothing},
        {"chains are right-associative", true, {W(5, kOpSubtract, 10), W(5, kOpSubtract, 4), W(5, kOpEnd, 1)},
         nothing, 7, 3, nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new core for each row keeps flags, variables and cursors of one row out of the next.
        core = test::make_core();
        c.setup(*core);
        // No row expects 12345, so a value that was never stored shows up as a mismatch.
        int32_t value = 12345;
        ASSERT_TRUE(evaluate(c.words, c.assign, value));
        EXPECT_EQ(value, c.value);
        // A word is two bytes. The and that short-circuits stops at kAt + 2, which proves that its
        // right operand was not read.
        EXPECT_EQ(cursor(c.assign), kAt + 2 * c.words_read);
        c.check(*core);
        // Checked last, so that it also covers the reads made by the row's own check.
        EXPECT_FALSE(core->bad_access);
    }
}

TEST_F(ExpressionTest, EachModeKeepsItsOwnCursor) {
    int32_t value = 0;
    ASSERT_TRUE(evaluate({W(5, kOpEnd, 1)}, true, value));
    EXPECT_EQ(cursor(true), kAt + 2);
    EXPECT_EQ(cursor(false), 0u);
}

TEST_F(ExpressionTest, NestingIsLimitedTo128Terms) {
    for (uint32_t terms : {128u, 129u}) {
        SCOPED_TRACE(terms);
        // Each kOpAdd evaluates everything to its right one level deeper, so the number of terms
        // is the nesting depth. With 128 ones the sum is 128; one more term fails.
        std::vector<uint16_t> words(terms - 1, W(5, kOpAdd, 1));
        words.push_back(W(5, kOpEnd, 1));
        int32_t value = -7;
        bool ok = evaluate(words, false, value);
        EXPECT_EQ(ok, terms == 128);
        EXPECT_EQ(value, terms == 128 ? 128 : -7);  // a failed evaluation stores nothing
    }
}

TEST_F(ExpressionTest, GroupedSequencesRunOutOfTheBudget) {
    // One level deep: each group step costs an operator unit plus two for the term.
    auto sequence = [](uint32_t groups) {
        std::vector<uint16_t> words{W(0, kOpGroup, 0)};
        for (uint32_t i = 0; i < groups; ++i) {
            words.push_back(W(5, kOpEnd, 1));
            words.push_back(W(0, i + 1 == groups ? kOpEnd : kOpGroup, 0));
        }
        return words;
    };
    int32_t value = 0;
    // At three units a group, 1300 groups cost about 3900 units and pass, while 1400 cost about
    // 4200 and fail, although neither nests deeply.
    EXPECT_TRUE(evaluate(sequence(1300), false, value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(evaluate(sequence(1400), false, value));
}

TEST_F(ExpressionTest, BadAccessFailsTheEvaluation) {
    int32_t value = 3;
    EXPECT_FALSE(evaluate_expression(*core, 0x01000000, false, value));
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(core->bad_access);

    // A chain that runs off the end of the I/O registers fails at the unmapped word.
    core = test::make_core();
    GuestWriter(*core).put16(0x040003FE, W(5, kOpAdd, 1));
    EXPECT_FALSE(evaluate_expression(*core, 0x040003FE, false, value));
    EXPECT_EQ(core->first_bad_address, 0x04000400u);

    core = test::make_core();
    // A bad access recorded earlier makes even a valid expression fail, so the mark has to be
    // clear before an evaluation.
    core->bad_access = 1;
    EXPECT_FALSE(evaluate({W(5, kOpEnd, 1)}, true, value));
}

TEST(GameVariables, AddressingOfEachArea) {
    auto core = test::make_core();
    write_flag(*core, 13, true);
    // 13 is 8 + 5: byte 1 of the flag area, bit 5, which is 0x20.
    EXPECT_EQ(core->read8(0x03002181), 0x20);
    EXPECT_TRUE(read_flag(*core, 13));
    // A direct call reaches flags above 511, which an expression's index cannot.
    write_flag(*core, 767, true);  // the last of the 96 flag bytes
    EXPECT_EQ(core->read8(0x030021DF), 0x80);
    write_byte_variable(*core, 511, 9);
    // Byte variables start at 0x02004520, and 511 bytes further is 0x0200471F.
    EXPECT_EQ(core->read8(0x0200471F), 9);
    write_halfword_variable(*core, 511, 0xBEEF);
    // Halfword variables start at 0x0201DC40 and take two bytes each, so variable 511 is 1022
    // bytes in.
    EXPECT_EQ(core->read16(0x0201E03E), 0xBEEF);
    write_pointer_register(*core, 15, 0x08001234);
    // Pointer registers take four bytes each from 0x03002BB0; register 15 is 60 bytes in.
    EXPECT_EQ(core->read32(0x03002BEC), 0x08001234u);
    write_result_word(*core, 0x4321);
    EXPECT_EQ(core->read16(0x03001FBC), 0x4321);
    // An index past an area reaches the guest memory that follows it.
    write_byte_variable(*core, 512, 1);
    EXPECT_EQ(core->read8(0x02004720), 1);
    EXPECT_FALSE(core->bad_access);
}

}  // namespace
}  // namespace pn
