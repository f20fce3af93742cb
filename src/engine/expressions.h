#pragma once
// Expressions: chains of 16-bit words in guest memory that scripts evaluate
// as a condition (test mode) or as assignments (assign mode).
//
// Word layout: bits 15-13 operand kind, 12-9 operator, 8-0 index or 9-bit
// immediate. Operators are right-associative; operator 0 groups.
#include <cstdint>

namespace pn {

struct MachineCore;

// Where the evaluator keeps the address of the next word; it keeps its value after an evaluation.
inline constexpr uint32_t kTestCursor = 0x03000798;
inline constexpr uint32_t kAssignCursor = 0x0300079C;

inline constexpr uint32_t kExpressionBudget = 4096;  // terms read plus operators applied
inline constexpr uint32_t kExpressionDepthLimit = 128;

enum ExpressionKind : uint16_t {
    kOperandZero = 0,
    kOperandFlag = 1,
    kOperandFlagClear = 2,
    kOperandByteVariable = 3,
    kOperandHalfwordVariable = 4,
    kOperandImmediate9 = 5,
    kOperandImmediate16 = 6,  // the value is the next word
    kOperandZero7 = 7,
};

enum ExpressionOperator : uint16_t {
    kOpGroup = 0,
    kOpEnd = 1,
    kOpAnd = 2,
    kOpOr = 3,
    kOpXor = 4,
    kOpAdd = 5,
    kOpSubtract = 6,
    kOpGreaterEqual = 7,
    kOpEqual = 8,
    kOpLess = 9,
    kOpStore = 10,
    kOpAddTo = 11,
    kOpSubtractFrom = 12,
    kOpTrue = 13,
    kOpFalse = 14,
    kOpEnd15 = 15,
};

constexpr uint16_t expression_word(uint16_t kind, uint16_t op, uint16_t index) {
    return uint16_t((kind & 7) << 13 | (op & 15) << 9 | (index & 0x1FF));
}

struct ExpressionContext {
    MachineCore* core;
    uint32_t terms_left;
    uint32_t depth;
    bool assign_mode;
    bool failed;
};

// False when a limit was reached or a guest access failed; the value is then not stored.
bool evaluate_expression(MachineCore& core, uint32_t address, bool assign_mode, int32_t& value);
int32_t evaluate_term(ExpressionContext& context, uint32_t address);
uint16_t read_expression_word(ExpressionContext& context);
int32_t evaluate_next_term(ExpressionContext& context);

}  // namespace pn
