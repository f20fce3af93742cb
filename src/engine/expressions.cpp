/*
 * Evaluates expressions stored as 16-bit words in guest memory, either as conditions or as
 * assignments. evaluate_term decodes an operand and an operator, and the operator handlers call
 * back into it for the right-hand side, so chains group from the right: 10 - 3 - 2 gives 9. The
 * read position is a cursor in guest memory, one per mode, that moves with each word read. Budget,
 * depth and failure travel in the context through the whole recursion.
 */
#include "engine/expressions.h"

#include "engine/game_variables.h"
#include "machine/guest_math.h"
#include "machine/machine_core.h"

namespace pn {

namespace {

uint32_t cursor_address(const ExpressionContext& c) { return c.assign_mode ? kAssignCursor : kTestCursor; }

bool stopped(const ExpressionContext& c) { return c.failed || c.core->bad_access; }

int32_t operand_value(ExpressionContext& c, uint16_t kind, uint16_t index) {
    MachineCore& core = *c.core;
    switch (kind) {
    case kOperandFlag: return read_flag(core, index);
    case kOperandFlagClear: return !read_flag(core, index);
    case kOperandByteVariable: return read_byte_variable(core, index);
    case kOperandHalfwordVariable: return read_halfword_variable(core, index);
    case kOperandImmediate9: return index;
    case kOperandImmediate16: return read_expression_word(c);
    default: return 0;
    }
}

// The end of an assignment: a flag operand takes the value its kind names.
int32_t assign_flag(ExpressionContext& c, uint16_t kind, uint16_t index, int32_t value) {
    if (kind == kOperandFlag) {
        write_flag(*c.core, index, true);
        return 1;
    }
    if (kind == kOperandFlagClear) {
        write_flag(*c.core, index, false);
        return 0;
    }
    return value;
}

void store_variable(ExpressionContext& c, uint16_t kind, uint16_t index, int32_t value) {
    if (kind == kOperandByteVariable) write_byte_variable(*c.core, index, uint8_t(value));
    if (kind == kOperandHalfwordVariable) write_halfword_variable(*c.core, index, uint16_t(value));
}

int32_t apply_test(ExpressionContext& c, uint16_t op, int32_t value) {
    switch (op) {
    // If the left side decides, the right side is not evaluated and the cursor stays in front of
    // it.
    case kOpAnd: return value == 0 ? 0 : evaluate_next_term(c) != 0;
    case kOpOr: return value != 0 ? 1 : evaluate_next_term(c) != 0;
    case kOpXor: {
        bool left = value != 0;
        return left != (evaluate_next_term(c) != 0);
    }
    case kOpAdd: return gm::add(value, evaluate_next_term(c));
    case kOpSubtract: return gm::sub(value, evaluate_next_term(c));
    case kOpGreaterEqual: return value >= evaluate_next_term(c);
    case kOpEqual: return value == evaluate_next_term(c);
    case kOpLess: return value < evaluate_next_term(c);
    case kOpTrue: return 1;
    case kOpFalse: return 0;
    default: return value;  // end, and the assignment operators, which a condition ignores
    }
}

int32_t apply_assign(ExpressionContext& c, uint16_t op, uint16_t kind, uint16_t index, int32_t value) {
    const bool variable = kind == kOperandByteVariable || kind == kOperandHalfwordVariable;
    switch (op) {
    // Bitwise here, and the right side is always evaluated: 6 and 3 give 2, where a condition
    // gives 1.
    case kOpAnd: return value & evaluate_next_term(c);
    case kOpOr: return value | evaluate_next_term(c);
    case kOpXor: return value ^ evaluate_next_term(c);
    case kOpAdd: return gm::add(value, evaluate_next_term(c));
    case kOpSubtract: return gm::sub(value, evaluate_next_term(c));
    case kOpStore: {
        // The right side is evaluated first, so in a chain the last variable is stored first. The
        // full value is returned: storing 300 in a byte variable keeps 44 but yields 300.
        int32_t right = evaluate_next_term(c);
        store_variable(c, kind, index, right);
        return right;
    }
    case kOpAddTo:
    case kOpSubtractFrom: {
        if (!variable) return value;
        // Read before the right side, which may itself store to this variable: with 2 in it,
        // adding an inner store of 5 gives 7.
        int32_t current = operand_value(c, kind, index);
        int32_t right = evaluate_next_term(c);
        int32_t result = op == kOpAddTo ? gm::add(current, right) : gm::sub(current, right);
        store_variable(c, kind, index, result);
        return result;
    }
    case kOpTrue: return 1;
    case kOpFalse: return 0;
    default: return assign_flag(c, kind, index, value);  // end, the comparisons and 15
    }
}

}  // namespace

uint16_t read_expression_word(ExpressionContext& c) {
    MachineCore& core = *c.core;
    const uint32_t cursor = core.read32(cursor_address(c));
    const uint16_t word = core.read16(cursor);
    core.write32(cursor_address(c), cursor + 2);
    return word;
}

int32_t evaluate_next_term(ExpressionContext& c) { return evaluate_term(c, c.core->read32(cursor_address(c))); }

int32_t evaluate_term(ExpressionContext& c, uint32_t address) {
    MachineCore& core = *c.core;
    // Both limits stop runaway recursion on malformed data; operators use up the budget as well as
    // terms.
    if (c.terms_left == 0 || c.depth >= kExpressionDepthLimit || core.bad_access) {
        c.failed = true;
        return 0;
    }
    --c.terms_left;
    ++c.depth;
    // Bits 13-15 hold the operand kind, 9-12 the operator and 0-8 the index: 0x2405 is kind 1,
    // operator 2, index 5.
    const uint16_t word = core.read16(address);
    // The cursor must pass this word before the operand is read, since a 16-bit immediate takes
    // the word that follows.
    core.write32(cursor_address(c), address + 2);
    const uint16_t kind = word >> 13;
    const uint16_t index = word & 0x1FF;
    int32_t value = operand_value(c, kind, index);
    uint16_t op = (word >> 9) & 15;
    while (!stopped(c)) {
        if (c.terms_left == 0) {
            c.failed = true;
            break;
        }
        --c.terms_left;
        if (op == kOpGroup) {
            // The nested term replaces the value, and the word after it supplies only an operator.
            // Grouping 10 - 3 ahead of - 2 gives 5 instead of 9.
            value = evaluate_next_term(c);
            op = (read_expression_word(c) >> 9) & 15;
            continue;
        }
        value = c.assign_mode ? apply_assign(c, op, kind, index, value) : apply_test(c, op, value);
        break;
    }
    --c.depth;
    return value;
}

bool evaluate_expression(MachineCore& core, uint32_t address, bool assign_mode, int32_t& value) {
    ExpressionContext context{&core, kExpressionBudget, 0, assign_mode, false};
    int32_t result = evaluate_term(context, address);
    // On failure the caller's value is left untouched.
    if (context.failed || core.bad_access) return false;
    value = result;
    return true;
}

}  // namespace pn
