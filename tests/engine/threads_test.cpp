// Script threads on synthetic scripts in EWRAM: slot order, the context swap,
// per-thread budgets and the thread-start opcode.
#include "engine/script_threads.h"

#include <gtest/gtest.h>

#include "engine/event_script.h"
#include "engine/game_variables.h"
#include "engine/runners.h"
#include "machine/machine_core.h"
#include "support/guest_builder.h"
#include "support/script_writer.h"

namespace pn {
namespace {

using test::GuestWriter;
using test::ScriptWriter;

constexpr uint32_t kMain = 0x02000100;
constexpr uint32_t kThreadA = 0x02000400;
constexpr uint32_t kThreadB = 0x02000800;

class ScriptThreads : public ::testing::Test {
protected:
    void SetUp() override {
        core_ = test::make_core();
        init_script_runner(runner(), core(), nullptr, 0);
    }

    MachineCore& core() { return *core_; }
    ScriptRunner& runner() { return core_->event_runner; }

    void place(const ScriptWriter& s) {
        GuestWriter g(core());
        s.write_to(g);
    }
    // A live thread that fetches its first opcode at `script`.
    void start(uint32_t slot, uint32_t script) { ASSERT_TRUE(start_script_thread(core(), slot, script)); }

    uint32_t slot_field(uint32_t slot, uint32_t offset, uint32_t size) {
        const uint32_t a = thread_slot_address(slot) + offset;
        return size == 1 ? core().read8(a) : size == 2 ? core().read16(a) : core().read32(a);
    }

    bool threads(uint32_t budget = 4096) { return run_script_threads(core(), runner(), budget); }
    // One frame as the frame driver orders it: main script, then the threads.
    bool frame() { return run_event_script(core(), runner(), 4096) && threads(); }

    std::unique_ptr<MachineCore> core_;
};

TEST_F(ScriptThreads, RunInSlotOrderAndSkipFreeSlots) {
    // Slot 5 only sets variable 11 when slot 2 has already set variable 10 in this frame.
    ScriptWriter a(kThreadA);
    a.op(46).u16(10).u16(0x11).op(39);
    ScriptWriter b(kThreadB);
    const uint32_t taken = kThreadB + 11;
    b.op(48).u8(1).u16(10).u16(0x11).u32(taken).op(39);
    ASSERT_EQ(b.here(), taken);
    b.op(46).u16(11).u16(1).op(39);
    place(a);
    place(b);
    start(2, kThreadA);
    start(5, kThreadB);
    ASSERT_TRUE(threads());
    EXPECT_EQ(read_halfword_variable(core(), 11), 1);
    EXPECT_EQ(runner().error, 0u);
    // Both ended: their slots are free and a later frame runs nothing (a zero budget would fail a live one).
    EXPECT_EQ(slot_field(2, kSlotScriptPc, 4), 0u);
    EXPECT_EQ(slot_field(5, kSlotScriptPc, 4), 0u);
    EXPECT_TRUE(threads(0));
}

TEST_F(ScriptThreads, SwapKeepsEachContextWhereItBelongs) {
    // Main context in the middle of a wait inside a call.
    GuestWriter g(core());
    g.put8(kScriptOpcode, 2).put32(kScriptPc, 0x02000F01).put32(kOperandLength, 2).put8(kOpcodeStarted, 1);
    g.put16(kWaitCounter, 0x4321).put8(kNoYieldFlag, 0).put8(kYieldFlag, 1).put16(kResultWord, 0x5678);
    g.put8(kScriptCallDepth, 2).put32(kReturnAddresses, 0x02000A00).put32(kReturnAddresses + 4, 0x02000B00);
    // The thread's own values; its script only yields, so they pass through the live addresses unchanged.
    ScriptWriter t(kThreadA);
    t.op(1);
    place(t);
    const uint32_t s = thread_slot_address(7);
    g.put32(s + kSlotScriptPc, kThreadA).put16(s + kSlotResultWord, 0x1234).put16(s + kSlotWaitCounter, 0x0BEE);
    g.put8(s + kSlotCallDepth, 3);
    for (uint32_t i = 0; i < 16; ++i) g.put32(s + kSlotReturnAddresses + 4 * i, 0x02100000 + i);

    ASSERT_TRUE(threads());
    // The thread fetched opcode 1 and yields there.
    EXPECT_EQ(slot_field(7, kSlotScriptOpcode, 1), 1u);
    EXPECT_EQ(slot_field(7, kSlotScriptPc, 4), kThreadA + 1);
    EXPECT_EQ(slot_field(7, kSlotYieldFlag, 1), 1u);
    EXPECT_EQ(slot_field(7, kSlotResultWord, 2), 0x1234u);
    EXPECT_EQ(slot_field(7, kSlotWaitCounter, 2), 0x0BEEu);
    EXPECT_EQ(slot_field(7, kSlotCallDepth, 1), 3u);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(slot_field(7, kSlotReturnAddresses + 4 * i, 4), 0x02100000 + i);

    struct Live {
        uint32_t address, size, value;
    };
    const Live main_values[] = {
        {kScriptOpcode, 1, 2},          {kScriptPc, 4, 0x02000F01},         {kOperandLength, 4, 2},
        {kOpcodeStarted, 1, 1},         {kWaitCounter, 2, 0x4321},          {kNoYieldFlag, 1, 0},
        {kYieldFlag, 1, 1},             {kResultWord, 2, 0x5678},           {kScriptCallDepth, 1, 2},
        {kReturnAddresses, 4, 0x02000A00}, {kReturnAddresses + 4, 4, 0x02000B00},
    };
    for (const Live& l : main_values) {
        const uint32_t v = l.size == 1 ? core().read8(l.address) : l.size == 2 ? core().read16(l.address)
                                                                               : core().read32(l.address);
        EXPECT_EQ(v, l.value) << std::hex << l.address;
    }
}

TEST_F(ScriptThreads, ThreadStateSurvivesBetweenFrames) {
    // A thread waits three frames inside a call, then sets a variable; the main script is idle.
    ScriptWriter t(kThreadA);
    const uint32_t sub = kThreadA + 6;
    t.op(30).u32(sub).op(39);
    ASSERT_EQ(t.here(), sub);
    t.op(2).u16(3).op(46).u16(20).u16(7).op(31);
    place(t);
    ScriptWriter m(kMain);
    m.op(39);
    place(m);
    test::start_event_script(core(), kMain);
    start(1, kThreadA);
    for (int f = 0; f < 3; ++f) {
        ASSERT_TRUE(frame());
        EXPECT_EQ(read_halfword_variable(core(), 20), 0);
        EXPECT_EQ(slot_field(1, kSlotCallDepth, 1), 1u);
        EXPECT_EQ(slot_field(1, kSlotReturnAddresses, 4), kThreadA + 1);
        EXPECT_EQ(slot_field(1, kSlotWaitCounter, 2), uint32_t(2 - f));
        // The main context never sees the thread's call.
        EXPECT_EQ(core().read8(kScriptCallDepth), 0u);
    }
    ASSERT_TRUE(frame());
    EXPECT_EQ(read_halfword_variable(core(), 20), 7);
    EXPECT_EQ(slot_field(1, kSlotScriptPc, 4), 0u);  // returned and ended
    EXPECT_EQ(runner().error, 0u);
}

TEST_F(ScriptThreads, YieldingThreadCostsOneStepPerFrame) {
    ScriptWriter t(kThreadA);
    t.op(1);
    place(t);
    start(16, kThreadA);
    ASSERT_TRUE(threads(2));  // fetch and the yield
    for (int f = 0; f < 3; ++f) ASSERT_TRUE(threads(1));
    EXPECT_EQ(runner().error, 0u);
}

TEST_F(ScriptThreads, EachThreadHasItsOwnBudget) {
    // Two threads that each need 3 steps pass with a budget of 3.
    ScriptWriter t(kThreadA);
    t.op(0).op(1);
    place(t);
    start(1, kThreadA);
    start(2, kThreadA);
    EXPECT_TRUE(threads(3));
    EXPECT_EQ(runner().error, 0u);
}

TEST_F(ScriptThreads, LoopWithoutYieldFailsAfterRestoringBothContexts) {
    ScriptWriter t(kThreadA);
    t.op(12).u32(kThreadA);
    place(t);
    ScriptWriter m(kMain);
    m.op(1);
    place(m);
    test::start_event_script(core(), kMain);
    ASSERT_TRUE(run_event_script(core(), runner(), 4096));
    start(4, kThreadA);
    start(6, kThreadA);
    EXPECT_FALSE(threads());
    EXPECT_EQ(runner().error, kScriptBudget);
    EXPECT_EQ(runner().opcode, 0u);  // the jump leaves the next fetch pending
    EXPECT_EQ(runner().address, kThreadA);
    // The main context is back in the live addresses; the thread's state is in its slot.
    EXPECT_EQ(core().read8(kScriptOpcode), 1u);
    EXPECT_EQ(core().read32(kScriptPc), kMain + 1);
    EXPECT_EQ(slot_field(4, kSlotScriptPc, 4), kThreadA);
    // The runner's error stops everything after it.
    EXPECT_FALSE(run_event_script(core(), runner(), 4096));
}

TEST_F(ScriptThreads, ThreadErrorsGoToTheEventRunner) {
    ScriptWriter t(kThreadA);
    t.op(0xFE);
    place(t);
    start(3, kThreadA);
    EXPECT_FALSE(threads());
    EXPECT_EQ(runner().error, kScriptBadOpcode);
    EXPECT_EQ(runner().opcode, 0xFEu);
    EXPECT_EQ(runner().address, kThreadA + 1);
}

TEST_F(ScriptThreads, BadAccessBeforeTheSwapIsErrorFive) {
    core().note_bad_access(0x01000000);
    start_script_thread(core(), 1, kThreadA);
    EXPECT_FALSE(threads());
    EXPECT_EQ(runner().error, kScriptBadAccess);
    EXPECT_EQ(runner().address, 0x01000000u);
}

TEST_F(ScriptThreads, TheLastSlotRunsToo) {
    ScriptWriter a(kThreadA);
    a.op(46).u16(10).u16(0x16).op(39);
    place(a);
    start(16, kThreadA);
    ASSERT_TRUE(threads());
    EXPECT_EQ(read_halfword_variable(core(), 10), 0x16);
}

TEST_F(ScriptThreads, StartThreadOpcode) {
    struct Case {
        const char* name;
        uint8_t slot;
        uint32_t script_word;  // as written in the script
        bool succeeds;
        uint32_t slot_pc;  // expected in the slot afterwards
    };
    const Case cases[] = {
        {"slot 1", 1, kThreadA, true, kThreadA},
        {"slot 16", 16, kThreadA, true, kThreadA},
        {"minus one frees", 9, 0xFFFFFFFF, true, 0},
        {"slot 0 does nothing", 0, kThreadA, true, 0},
        {"slot 17 refused", 17, kThreadA, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        GuestWriter g(core());
        // Occupied slot with leftovers, to see what the start clears.
        if (c.slot >= 1 && c.slot <= 16) {
            const uint32_t s = thread_slot_address(c.slot);
            g.put32(s, 0x02000123).put8(s + kSlotScriptOpcode, 7).put32(s + kSlotOperandLength, 9);
            g.put8(s + kSlotCallDepth, 4).put16(s + kSlotResultWord, 0xAAAA).put8(s + kSlotYieldFlag, 1);
        }
        ScriptWriter m(kMain);
        m.op(38).u8(c.slot).u32(c.script_word).op(39);
        place(m);
        test::start_event_script(core(), kMain);
        const bool ok = run_event_script(core(), runner(), 4096);
        EXPECT_EQ(ok, c.succeeds);
        if (!c.succeeds) {
            EXPECT_EQ(runner().error, kScriptOperationFailed);
            EXPECT_EQ(runner().opcode, 38u);
            EXPECT_EQ(runner().address, kMain + 1);
            continue;
        }
        // The opcode yields with its five operand bytes consumed.
        EXPECT_EQ(core().read8(kScriptOpcode), 0u);
        EXPECT_EQ(core().read32(kOperandLength), 5u);
        EXPECT_EQ(core().read8(kYieldFlag), 1u);
        if (c.slot == 0) {
            EXPECT_EQ(slot_field(0, kSlotScriptPc, 4), 0u);
            continue;
        }
        EXPECT_EQ(slot_field(c.slot, kSlotScriptPc, 4), c.slot_pc);
        for (uint32_t offset = kSlotReturnAddresses; offset <= kSlotYieldFlag; ++offset)
            EXPECT_EQ(slot_field(c.slot, offset, 1), 0u) << offset;
    }
}

TEST_F(ScriptThreads, StartResolvesAPointerRegister) {
    write_pointer_register(core(), 3, kThreadB);
    ScriptWriter m(kMain);
    m.op(38).u8(2).u32(3).op(39);
    place(m);
    test::start_event_script(core(), kMain);
    ASSERT_TRUE(run_event_script(core(), runner(), 4096));
    EXPECT_EQ(slot_field(2, kSlotScriptPc, 4), kThreadB);
}

TEST_F(ScriptThreads, StartedThreadRunsThisFrameOnlyAboveItsStarter) {
    // Thread 8 starts slots 12 (above it) and 3 (below it); each started thread sets a variable.
    ScriptWriter starter(kThreadA);
    starter.op(38).u8(12).u32(kThreadB).op(38).u8(3).u32(kThreadB + 6).op(39);
    ScriptWriter started(kThreadB);
    started.op(46).u16(30).u16(1).op(39);
    started.op(46).u16(31).u16(1).op(39);
    place(starter);
    place(started);
    start(8, kThreadA);
    // Each start yields, so the starter needs two frames for its two starts.
    ASSERT_TRUE(threads());
    EXPECT_EQ(read_halfword_variable(core(), 30), 1);  // slot 12 ran after slot 8 in the same frame
    ASSERT_TRUE(threads());
    EXPECT_EQ(read_halfword_variable(core(), 31), 0);  // slot 3 was already past
    ASSERT_TRUE(threads());
    EXPECT_EQ(read_halfword_variable(core(), 31), 1);
}

TEST_F(ScriptThreads, ThreadThatRestartsItsOwnSlotLosesTheStart) {
    ScriptWriter t(kThreadA);
    t.op(38).u8(5).u32(kThreadB).op(1);
    place(t);
    start(5, kThreadA);
    ASSERT_TRUE(threads());
    // Its own live variables were stored back over the new start.
    EXPECT_EQ(slot_field(5, kSlotScriptPc, 4), kThreadA + 1);
    EXPECT_EQ(slot_field(5, kSlotOperandLength, 4), 5u);
}

}  // namespace
}  // namespace pn
