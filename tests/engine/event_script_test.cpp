/*
 * Writes small event scripts into emulated memory, runs them and checks what they leave behind in
 * guest memory and in the runner's error record. A test assembles opcodes with ScriptWriter, load
 * copies them to the guest and makes them the live script, and frame runs steps until the script
 * yields, an error stops it or the step budget is spent. The program counter, the fetched opcode
 * and the counters live in guest memory, while error, opcode and address sit in the runner. The
 * last test goes through run_frame instead, to see a runner error become the core's fault record.
 */
#include "engine/event_script.h"

#include <gtest/gtest.h>

#include "engine/expressions.h"
#include "engine/game_variables.h"
#include "engine/runners.h"
#include "machine/frame.h"
#include "support/guest_builder.h"
#include "support/script_writer.h"

namespace pn {
namespace {

using test::GuestWriter;
using test::ScriptWriter;

constexpr uint32_t kStart = 0x02000100;  // scripts run from EWRAM here

class EventScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        core = test::make_core();
        init_script_runner(runner(), *core, nullptr, 0);
    }

    ScriptRunner& runner() { return core->event_runner; }

    void load(const ScriptWriter& script) {
        GuestWriter g(*core);
        script.write_to(g);
        test::start_event_script(*core, script.base());
    }

    // True means that the script yielded within the budget, false that the runner recorded an
    // error. The budget counts steps, and fetching an opcode and running it are separate steps.
    bool frame(uint32_t budget = 4096) { return run_event_script(*core, runner(), budget); }

    uint32_t pc() { return core->read32(kScriptPc); }
    uint8_t opcode() { return core->read8(kScriptOpcode); }
    // An ended script has a program counter of 0 and is parked on opcode 1, the yield, so later
    // frames run that one step without fetching.
    bool ended() { return pc() == 0 && opcode() == 1; }

    // What the address means depends on the error: the program counter for a bad opcode or a spent
    // budget, the depth counter's own address for a call stack error, the start of the expression
    // for a failed operation.
    void expect_error(uint32_t error, uint32_t op, uint32_t address) {
        EXPECT_EQ(runner().error, error);
        EXPECT_EQ(runner().opcode, op);
        EXPECT_EQ(runner().address, address);
    }

    std::unique_ptr<MachineCore> core;
};

TEST_F(EventScriptTest, ZeroByteIsAOneStepNoOperation) {
    ScriptWriter s(kStart);
    s.op(0).op(0).op(1);
    load(s);
    // fetch, fetch, fetch opcode 1, run it: four steps to the first yield
    EXPECT_FALSE(frame(3));
    // Three fetches moved the program counter to kStart + 3 and left opcode 1 waiting, so the
    // record names the opcode that would have run next.
    expect_error(kScriptBudget, 1, kStart + 3);

    // A new core is needed because a recorded error stops later frames.
    SetUp();
    load(s);
    EXPECT_TRUE(frame(4));
    EXPECT_EQ(runner().error, 0u);
}

TEST_F(EventScriptTest, JumpRunsTheOpcodeAtTheTarget) {
    ScriptWriter s(kStart);
    // The jump takes five bytes, so the bad opcode 97 lies at kStart + 5 and the end opcode at
    // kStart + 6. Landing one byte early would raise an error.
    s.op(12).u32(kStart + 6).op(97).op(39);
    load(s);
    EXPECT_TRUE(frame());
    EXPECT_TRUE(ended());
    EXPECT_EQ(runner().error, 0u);
}

TEST_F(EventScriptTest, EndedContextYieldsEveryFrameAtOneStep) {
    ScriptWriter s(kStart);
    s.op(39);
    load(s);
    EXPECT_TRUE(frame());
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(frame(1));
        EXPECT_TRUE(ended());
    }
    EXPECT_EQ(runner().error, 0u);
    EXPECT_FALSE(core->bad_access);
}

TEST_F(EventScriptTest, WaitYieldsOncePerFrameAndResumesFromGuestState) {
    ScriptWriter s(kStart);
    s.op(2).u16(3).op(46).u16(20).u16(0x55).op(39);
    load(s);
    for (uint16_t left : {2, 1, 0}) {
        ASSERT_TRUE(frame());
        EXPECT_EQ(core->read16(kWaitCounter), left);
        EXPECT_EQ(read_halfword_variable(*core, 20), 0);
    }
    // The counter reached 0 in the third frame; the next frame goes on after the operand.
    ASSERT_TRUE(frame());
    EXPECT_EQ(read_halfword_variable(*core, 20), 0x55);
    EXPECT_TRUE(ended());
}

TEST_F(EventScriptTest, ContextIsReadFromGuestMemoryEachFrame) {
    // An ended context picks up whatever a scene load writes into the live variables.
    ScriptWriter s(kStart);
    s.op(39);
    const uint32_t next = s.here();
    s.op(46).u16(6).u16(0x66).op(39);
    load(s);
    ASSERT_TRUE(frame());
    ASSERT_TRUE(ended());
    // The runner is not initialised again; the new start address reaches it through the guest's
    // script variables.
    test::start_event_script(*core, next);
    ASSERT_TRUE(frame());
    EXPECT_EQ(read_halfword_variable(*core, 6), 0x66);
    EXPECT_TRUE(ended());
}

TEST_F(EventScriptTest, WaitOfOneFrameStillYields) {
    ScriptWriter s(kStart);
    // The counter drops from 1 to 0 in the first frame, yet that frame still ends there; opcode 39
    // is not reached before the second.
    s.op(2).u16(1).op(39);
    load(s);
    ASSERT_TRUE(frame());
    EXPECT_FALSE(ended());
    ASSERT_TRUE(frame());
    EXPECT_TRUE(ended());
}

TEST_F(EventScriptTest, NoYieldModeRunsTheWaitInOneFrame) {
    ScriptWriter s(kStart);
    s.op(4).op(2).u16(10).op(5).op(39);
    load(s);
    // fetch 4, 4, fetch 2, ten waits, fetch 5, 5: fifteen steps, one yield
    EXPECT_TRUE(frame(15));
    EXPECT_EQ(core->read16(kWaitCounter), 0);
    EXPECT_EQ(core->read8(kNoYieldFlag), 0);
    EXPECT_FALSE(ended());
    // Opcode 5 ended the frame before, so what remains is opcode 39: one step to fetch it and one
    // to run it.
    EXPECT_TRUE(frame(2));
    EXPECT_TRUE(ended());

    SetUp();
    load(s);
    // Fourteen steps get as far as fetching opcode 5 but not running it, so no yield comes.
    EXPECT_FALSE(frame(14));
    EXPECT_EQ(runner().error, kScriptBudget);
}

TEST_F(EventScriptTest, LoopWithoutYieldUsesUpTheBudget) {
    ScriptWriter s(kStart);
    s.op(12).u32(kStart);
    load(s);
    EXPECT_FALSE(frame());
    // 4096 steps: fetch, jump, ... ends right after a jump
    expect_error(kScriptBudget, 0, kStart);
}

TEST_F(EventScriptTest, OpcodesAbove96AreErrorOne) {
    for (uint8_t op : {97, 200, 255}) {
        SCOPED_TRACE(int(op));
        SetUp();
        ScriptWriter s(kStart);
        s.op(0).op(op);
        load(s);
        EXPECT_FALSE(frame());
        // The address lies one past the bad byte, since the fetch has already moved on: the zero
        // byte is at kStart, the bad one at kStart + 1.
        expect_error(kScriptBadOpcode, op, kStart + 2);
    }
}

TEST_F(EventScriptTest, StepAfterAnErrorDoesNothing) {
    ScriptWriter s(kStart);
    s.op(97);
    load(s);
    EXPECT_FALSE(frame());
    const uint32_t pc_before = pc();
    // The error is sticky for a single step as well as for a whole frame, and the program counter
    // must not move either.
    EXPECT_FALSE(step_event_script(*core, runner(), 0, pc_before));
    EXPECT_FALSE(frame());
    EXPECT_EQ(pc(), pc_before);
    expect_error(kScriptBadOpcode, 97, kStart + 1);
}

TEST_F(EventScriptTest, CallAndReturnResumeAfterTheCall) {
    ScriptWriter s(kStart);
    s.op(30).u32(3).op(46).u16(1).u16(0x22).op(39);  // the target names pointer register 3
    const uint32_t sub = s.here();
    s.op(46).u16(2).u16(0x33).op(31);
    write_pointer_register(*core, 3, sub);
    load(s);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(ended());
    EXPECT_EQ(read_halfword_variable(*core, 2), 0x33);
    EXPECT_EQ(read_halfword_variable(*core, 1), 0x22);
    EXPECT_EQ(core->read8(kScriptCallDepth), 0);
    // The call saves the address of its operand, kStart + 1, not that of the next opcode. The
    // return has to step over the four operand bytes, or variable 1 would not have been set. The
    // slot keeps its value after the return.
    EXPECT_EQ(core->read32(kReturnAddresses), kStart + 1);
    EXPECT_EQ(core->read32(kArgumentArea), sub);  // resolved in place
}

TEST_F(EventScriptTest, SeventeenthNestedCallOverflows) {
    ScriptWriter s(kStart);
    // The script calls itself, so sixteen calls fill the stack and the next one fails before the
    // depth is raised to 17.
    s.op(30).u32(kStart);
    load(s);
    EXPECT_FALSE(frame());
    expect_error(kScriptCallStack, 30, kScriptCallDepth);
    EXPECT_EQ(core->read8(kScriptCallDepth), 16);
}

TEST_F(EventScriptTest, ReturnAtDepthZeroUnderflows) {
    ScriptWriter s(kStart);
    s.op(31);
    load(s);
    EXPECT_FALSE(frame());
    expect_error(kScriptCallStack, 31, kScriptCallDepth);
}

TEST_F(EventScriptTest, FailedAccessAfterASuccessfulOpcodeIsErrorFive) {
    ScriptWriter s(kStart);
    // The jump itself succeeds and leaves opcode 0 with the new address; the fetch from 0x100 is
    // what fails, hence opcode 0 in the record.
    s.op(12).u32(0x00000100);
    load(s);
    EXPECT_FALSE(frame());
    expect_error(kScriptBadAccess, 0, 0x00000100);
}

TEST_F(EventScriptTest, ExpressionOpcodes) {
    const uint32_t expr = 0x02001000;
    GuestWriter g(*core);
    g.put16(expr, expression_word(kOperandHalfwordVariable, kOpAddTo, 4))
        .put16(expr + 2, expression_word(kOperandImmediate9, kOpEnd, 5));
    const uint32_t cond = 0x02001010;
    g.put16(cond, expression_word(kOperandHalfwordVariable, kOpLess, 4))
        .put16(cond + 2, expression_word(kOperandImmediate9, kOpEnd, 12));
    // loop: hv4 += 5 while hv4 < 12
    ScriptWriter s(kStart);
    s.op(35).u32(expr).op(34).u32(cond).u32(kStart).op(39);
    load(s);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(ended());
    // Variable 4 goes 5, 10, 15: the jump back is taken at 5 and 10, and 15 < 12 ends the loop.
    EXPECT_EQ(read_halfword_variable(*core, 4), 15);
}

TEST_F(EventScriptTest, FailedExpressionIsErrorSixWithItsAddress) {
    ScriptWriter s(kStart);
    s.op(34).u32(7).u32(kStart);  // the expression address comes from pointer register 7
    write_pointer_register(*core, 7, 0x040003FE);
    // The word sits in the last mapped halfword of the I/O registers and its operator asks for
    // another term, which would be at 0x04000400. The record still names the expression's start,
    // and the failed operation takes precedence over the bad access.
    GuestWriter(*core).put16(0x040003FE, expression_word(kOperandImmediate9, kOpAdd, 1));
    load(s);
    EXPECT_FALSE(frame());
    expect_error(kScriptOperationFailed, 34, 0x040003FE);
}

TEST_F(EventScriptTest, CompareJumps) {
    struct Case {
        uint8_t op;
        uint8_t kind;
        uint16_t variable;
        uint16_t value;
        bool taken;
    };
    // In these rows 48 jumps on equal values, 49 when the variable is at least the operand and 50
    // when it is below. A byte variable of 0x2C equals 0x012C because the high byte of the operand
    // is dropped.
    const Case cases[] = {
        {48, 1, 300, 300, true},  {48, 1, 300, 301, false}, {49, 1, 300, 300, true}, {49, 1, 300, 301, false},
        {50, 1, 300, 301, true},  {50, 1, 300, 300, false},
        // byte variables compare with the low byte of the operand
        {48, 0, 0x2C, 0x012C, true}, {50, 0, 0x2C, 0x0130, true}, {49, 0, 0xFF, 0x0001, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.op) << " kind " << int(c.kind) << " value " << c.value);
        SetUp();
        if (c.kind) write_halfword_variable(*core, 8, c.variable);
        else write_byte_variable(*core, 8, uint8_t(c.variable));
        ScriptWriter s(kStart);
        s.op(c.op).u8(c.kind).u16(8).u16(c.value).u32(0);
        // The target is not known yet, so a zero is written and the address of those four bytes is
        // kept for patch32.
        const uint32_t target_operand = s.here() - 4;
        s.op(46).u16(30).u16(1).op(39);
        const uint32_t target = s.here();
        s.op(46).u16(30).u16(2).op(39);
        s.patch32(target_operand, target);
        load(s);
        ASSERT_TRUE(frame());
        // Falling through stores 1 and the jump target stores 2, so a script that did neither
        // would leave 0 and fail both ways.
        EXPECT_EQ(read_halfword_variable(*core, 30), c.taken ? 2 : 1);
    }
}

TEST(EventScriptFrame, RunnerErrorsBecomeTheFaultRecord) {
    struct Case {
        uint8_t first;
        // detail carries the runner's error code. A bad access gets a fault kind of its own, while
        // the other two rows share kFaultEventScript.
        uint32_t kind, detail, opcode, address;
    };
    constexpr uint32_t kScript = 0x08001000;
    const Case cases[] = {
        {97, kFaultEventScript, kScriptBadOpcode, 97, kScript + 1},
        {31, kFaultEventScript, kScriptCallStack, 31, kScriptCallDepth},
        {12, kFaultBadAccess, kScriptBadAccess, 0, 0x00000004},  // jump to an unmapped address
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.first));
        test::RomBuilder rom;
        // The word 4 matters to the jump alone, as its target; opcodes 97 and 31 fail before they
        // would read an operand.
        rom.put8(kScript, c.first).put32(kScript + 1, 4);
        auto core = test::make_hardware_core(rom.bytes());
        test::start_event_script(*core, kScript);
        EXPECT_FALSE(run_frame(*core, 0));
        EXPECT_EQ(core->fault.kind, c.kind);
        EXPECT_EQ(core->fault.detail, c.detail);
        EXPECT_EQ(core->fault.opcode, c.opcode);
        EXPECT_EQ(core->fault.address, c.address);
    }
}

}  // namespace
}  // namespace pn
