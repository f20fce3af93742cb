/*
 * Runs small hand-assembled actor scripts through run_actor_script and checks what they leave in
 * guest memory. A ScriptWriter collects the bytes, start() copies them into the core and spawns an
 * actor on them, and each call of frame() gives that actor one turn. A turn ends with true when
 * the script waits, yields or ends the actor, and with false when the runner has recorded an
 * error, an opcode and an address. Counters bumped by opcode 0x95 show which commands ran, while
 * the actor record shows the offset, the wait and the four nesting slots. Skipped commands show up
 * as entries in the warning ring instead of errors.
 */
#include "engine/actor_script.h"

#include <gtest/gtest.h>

#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "engine/runners.h"
#include "services/dma_queue.h"
#include "support/actor_fixture.h"
#include "support/guest_builder.h"
#include "support/script_writer.h"

namespace pn {
namespace {

using test::GuestWriter;
using test::ScriptWriter;

constexpr uint32_t kScript = 0x02000100;
constexpr uint32_t kSub = 0x02000400;
constexpr uint32_t kCounter = 0x02002000;
constexpr uint32_t kFrameA = 0x02001000;
constexpr uint32_t kFrameB = 0x02001100;
constexpr uint32_t kHold = 0x02000800;  // waits 255 frames

class ActorScriptTest : public ::testing::Test {
protected:
    // Tests also call this directly to begin again on a new core, which discards scripts,
    // counters, warnings and actor records alike.
    void SetUp() override {
        core = test::make_core();
        init_script_runner(runner(), *core, nullptr, 0);
        test::install_actor_table(*core, 8, 0, 7);
        GuestWriter(*core).put_bytes(kHold, {0xC7, 0xFF});
    }

    ScriptRunner& runner() { return core->actor_runner; }
    uint32_t a() { return actor_address(*core, 0); }

    // Writes the script before spawning the actor on its base address. Changes a test makes to the
    // actor record belong after this call, on top of what the spawn has set up.
    void start(const ScriptWriter& s, uint32_t actor = 0) {
        GuestWriter g(*core);
        s.write_to(g);
        ASSERT_TRUE(spawn_actor(*core, actor, 1, 0, 0, 0, 0, s.base()));
    }
    void place(const ScriptWriter& s) {
        GuestWriter g(*core);
        s.write_to(g);
    }

    // One turn of actor 0. The budget bounds the commands run in that turn, so a script that never
    // waits ends in kActorBudget and does not hang the test.
    bool frame(uint32_t budget = 4096) { return run_actor_script(*core, runner(), a(), budget); }
    uint8_t counter(uint32_t k = 0) { return core->read8(kCounter + k); }
    // The offset counts bytes from the script base in the actor record, so the next command is at
    // base plus offset.
    uint16_t offset() { return core->read16(a() + actor::kScriptOffset); }
    uint16_t warning(uint32_t k) { return core->read16(kWarningRing + 2 * k); }

    void expect_error(uint32_t error, uint32_t opcode, uint32_t address) {
        EXPECT_EQ(runner().error, error);
        EXPECT_EQ(runner().opcode, opcode);
        EXPECT_EQ(runner().address, address);
    }

    std::unique_ptr<MachineCore> core;
};

TEST_F(ActorScriptTest, FrameOfDurationZeroShowsItAndGoesOn) {
    ScriptWriter s(kScript);
    s.u8(0).u32(kFrameA).u8(5).u32(kFrameB);
    start(s);
    // A budget of 2 covers exactly the two frame commands, five bytes each, hence the offset of 10
    // below.
    EXPECT_TRUE(frame(2));
    EXPECT_EQ(core->read32(a() + actor::kFrame), kFrameB);
    EXPECT_EQ(core->read8(a() + actor::kWait), 5);
    EXPECT_EQ(offset(), 10);
}

TEST_F(ActorScriptTest, AFrameOfDurationNHoldsForNFrames) {
    for (uint8_t n : {1, 3}) {
        // Each duration needs a new core, or the counter would still hold the previous round's
        // increment.
        SetUp();
        ScriptWriter s(kScript);
        s.op(0xC7).u8(n).op(0x95).u32(kCounter).op(0xC7).u8(0xFF);
        start(s);
        // This turn only starts the wait. For n = 3 the next two turns hold and the one after them
        // increments the counter; for n = 1 the loop below is empty and the second turn increments
        // it.
        EXPECT_TRUE(frame());
        for (uint8_t f = 1; f < n; ++f) {
            EXPECT_TRUE(frame());
            EXPECT_EQ(counter(), 0) << int(n) << " frame " << int(f);
        }
        // The decrement that reaches 0 runs the next command in the same frame.
        EXPECT_TRUE(frame());
        EXPECT_EQ(counter(), 1) << int(n);
    }
}

TEST_F(ActorScriptTest, ExplicitFrameOpcodeWaitsItsOwnValue) {
    ScriptWriter s(kScript);
    s.op(0xC6).u32(kFrameA);
    start(s);
    EXPECT_TRUE(frame());
    // The opcode byte itself becomes the wait, so the frame is held for 0xC6 = 198 turns.
    EXPECT_EQ(core->read8(a() + actor::kWait), 0xC6);
}

TEST_F(ActorScriptTest, LoopRunsItsBodyCountTimes) {
    ScriptWriter s(kScript);
    // The body is the increment between 0x87 and the first 0x88. It runs on entry and again after
    // two jumps back, three times in all.
    s.op(0x87).u8(3).op(0x95).u32(kCounter).op(0x88).op(0x88).op(0x95).u32(kCounter + 1).op(0xC7).u8(0xFF);
    start(s);
    EXPECT_TRUE(frame());
    EXPECT_EQ(counter(), 3);
    EXPECT_EQ(counter(1), 1);  // the second loop end had no open loop
    EXPECT_EQ(warning(0), kWarningNoLoop);
    // A finished loop clears both the state and the base of its slot, which makes the slot free
    // again.
    EXPECT_EQ(core->read16(a() + actor::kSlotStates), 0);
    EXPECT_EQ(core->read32(a() + actor::kSlotBases), 0u);
}

TEST_F(ActorScriptTest, CallReturnsAfterTheCallAndTheTopLevelReturnEndsTheScript) {
    ScriptWriter sub(kSub);
    sub.op(0x95).u32(kCounter + 1).op(0x80);
    place(sub);
    ScriptWriter s(kScript);
    s.op(0x89).u32(kSub).op(0x95).u32(kCounter).op(0xC7).u8(1).op(0x80);
    start(s);
    EXPECT_TRUE(frame());
    EXPECT_EQ(counter(), 1);
    EXPECT_EQ(counter(1), 1);
    // The call takes 5 bytes, the increment 5 and the wait 2. The offset is therefore 12, counted
    // from kScript again and not from the subroutine.
    EXPECT_EQ(offset(), 12);
    EXPECT_EQ(core->read16(a() + actor::kSlotStates), 0);
    // With no open call, 0x80 ends the script by clearing the actor's active byte, and the turn
    // still counts as a success.
    EXPECT_TRUE(frame());
    EXPECT_EQ(core->read8(a() + actor::kActive), 0);
}

TEST_F(ActorScriptTest, AFifthNestingIsSkippedWithAWarning) {
    ScriptWriter s(kScript);
    s.op(0x89).u32(kSub).op(0x87).u8(2).op(0x95).u32(kCounter).op(0xC7).u8(0xFF);
    start(s);
    for (uint32_t k = 0; k < 4; ++k) core->write16(a() + actor::kSlotStates + 2 * k, 9);  // four open loops
    EXPECT_TRUE(frame());
    // The refused loop start is stepped over together with its operand, so what would have been
    // the body runs once as ordinary code.
    EXPECT_EQ(counter(), 1);
    EXPECT_EQ(warning(0), kWarningStackFull);
    EXPECT_EQ(warning(1), kWarningStackFull);
    // 5 for the call, 2 for the loop start, 5 for the increment and 2 for the wait: both refused
    // commands were passed over at full length.
    EXPECT_EQ(offset(), 14);
}

TEST_F(ActorScriptTest, LoopsTakeTheLowestFreeSlotAndEndsTheHighestBusyOne) {
    const uint32_t body = kScript + 0x200;
    place(ScriptWriter(body).op(0x95).u32(kCounter + 3).op(0xC7).u8(0xFF));
    ScriptWriter s(kScript);
    s.op(0x87).u8(3).op(0x95).u32(kCounter).op(0x88).op(0xC7).u8(0xFF);
    start(s);
    // Slot 2 holds a loop left open by a returned call; slot 1 is free.
    core->write16(a() + actor::kSlotStates + 2, 5);
    core->write32(a() + actor::kSlotBases + 4, body);
    // The new loop goes into the free first slot, but 0x88 serves the busy second one: its count
    // drops from 5 to 4 and control jumps to its base at body.
    EXPECT_TRUE(frame());
    EXPECT_EQ(core->read16(a() + actor::kSlotStates), 3);
    EXPECT_EQ(core->read32(a() + actor::kSlotBases), kScript + 2);
    EXPECT_EQ(core->read16(a() + actor::kSlotStates + 4), 0);
    EXPECT_EQ(core->read16(a() + actor::kSlotStates + 2), 4);  // the loop end counted slot 2 down
    EXPECT_EQ(counter(3), 1);
    // The script base is still kScript, so the offset is the 0x200 distance to body plus the 7
    // bytes run there.
    EXPECT_EQ(offset(), 0x200 + 7);
}

TEST_F(ActorScriptTest, ABusyFourthSlotRefusesNestingEvenWithLowerSlotsFree) {
    ScriptWriter s(kScript);
    s.op(0x87).u8(2).op(0x89).u32(kSub).op(0x95).u32(kCounter).op(0xC7).u8(0xFF);
    start(s);
    // The last of the four slots alone decides whether nesting is possible: with it busy, both the
    // loop and the call are refused although the three below it are free.
    core->write16(a() + actor::kSlotStates + 6, 9);
    EXPECT_TRUE(frame());
    EXPECT_EQ(counter(), 1);
    EXPECT_EQ(warning(0), kWarningStackFull);
    EXPECT_EQ(warning(1), kWarningStackFull);
    EXPECT_EQ(core->read16(a() + actor::kSlotStates), 0);
}

TEST_F(ActorScriptTest, LoopEndWithTheFirstSlotFreeOnlyWarns) {
    ScriptWriter s(kScript);
    s.op(0x88).op(0x95).u32(kCounter).op(0xC7).u8(0xFF);
    start(s);
    // The loop end looks at the first slot to decide whether anything is open. A loop in the
    // second slot is then neither counted down nor jumped to, so its count stays 5 and kHold is
    // not reached.
    core->write16(a() + actor::kSlotStates + 2, 5);
    core->write32(a() + actor::kSlotBases + 4, kHold);
    EXPECT_TRUE(frame());
    EXPECT_EQ(warning(0), kWarningNoLoop);
    EXPECT_EQ(counter(), 1);
    EXPECT_EQ(core->read16(a() + actor::kSlotStates + 2), 5);
}

TEST_F(ActorScriptTest, AReturnLeavesALoopOpenedAboveItsCall) {
    // The call occupies the first slot, so the loop opened inside the subroutine gets the second.
    // The return then frees the call's slot and leaves the loop's alone.
    place(ScriptWriter(kSub).op(0x87).u8(2).op(0x80));
    ScriptWriter s(kScript);
    s.op(0x89).u32(kSub).op(0x95).u32(kCounter).op(0xC7).u8(0xFF);
    start(s);
    EXPECT_TRUE(frame());
    EXPECT_EQ(counter(), 1);
    EXPECT_EQ(offset(), 12);
    EXPECT_EQ(core->read16(a() + actor::kSlotStates), 0);
    EXPECT_EQ(core->read16(a() + actor::kSlotStates + 2), 2);
    // The slot keeps the absolute address of the loop body, just past the two-byte loop start, so
    // it stays meaningful after the return has changed the base.
    EXPECT_EQ(core->read32(a() + actor::kSlotBases + 4), kSub + 2);
}

TEST_F(ActorScriptTest, NestedCallsUseTheInnermostBase) {
    const uint32_t inner = 0x02000500;
    place(ScriptWriter(inner).op(0x95).u32(kCounter + 2).op(0x80));
    place(ScriptWriter(kSub).op(0x89).u32(inner).op(0x95).u32(kCounter + 1).op(0x80));
    ScriptWriter s(kScript);
    // Returning from the inner routine must resume in kSub and not in kScript; a wrong base would
    // leave one of the three counters off by one or more. The closing 0x81 replaces the script
    // base outright.
    s.op(0x89).u32(kSub).op(0x95).u32(kCounter).op(0x81).u32(kHold);
    start(s);
    EXPECT_TRUE(frame());
    EXPECT_EQ(counter(0), 1);
    EXPECT_EQ(counter(1), 1);
    EXPECT_EQ(counter(2), 1);
    EXPECT_EQ(core->read32(a() + actor::kScriptBase), kHold);
}

TEST_F(ActorScriptTest, JumpsSetTheOffsetOrRebaseFarTargets) {
    // A target 0x100 bytes away is reached by changing the offset alone. One 0x8000 away makes the
    // runner take the target as the new base and restart the offset at 0, which the two-byte wait
    // moves to 2.
    const uint32_t near = kScript + 0x100;
    const uint32_t far = kScript + 0x8000;
    place(ScriptWriter(near).op(0x95).u32(kCounter).op(0x82).u32(far));
    place(ScriptWriter(far).op(0xC7).u8(0xFF));
    ScriptWriter s(kScript);
    s.op(0x82).u32(near);
    start(s);
    EXPECT_TRUE(frame());
    EXPECT_EQ(counter(), 1);
    EXPECT_EQ(core->read32(a() + actor::kScriptBase), far);
    EXPECT_EQ(offset(), 2);
    // Only the far jump rebased.
    EXPECT_EQ(warning(0), kWarningJumpRebased);
    EXPECT_EQ(core->read32(kWarningIndex), 1u);
}

TEST_F(ActorScriptTest, ConditionalJumpsCompareUnsigned) {
    struct Case {
        uint8_t op;
        uint32_t stored;
        uint32_t value;
        bool taken;
    };
    // Opcodes 0x84 to 0x86 test a byte for equal, below and above; 0x8A to 0x8C do the same for a
    // halfword. Stored 0xFF against 1 and 0x8000 against 1 would come out the other way round if
    // the values were compared as signed.
    const Case cases[] = {
        {0x84, 5, 5, true},       {0x84, 5, 6, false},      {0x85, 5, 6, true},     {0x85, 0xFF, 1, false},
        {0x86, 0xFF, 1, true},    {0x86, 1, 1, false},      {0x8A, 0x1234, 0x1234, true}, {0x8B, 0x8000, 1, false},
        {0x8C, 0x8000, 1, true},  {0x8C, 1, 2, false},
    };
    const uint32_t target = kScript + 0x40;
    for (const Case& c : cases) {
        SetUp();
        // The halfword forms have an operand one byte longer, which makes the command 11 bytes
        // instead of 10.
        const bool halfword = c.op >= 0x8A;
        core->write16(kCounter + 8, uint16_t(c.stored));
        ScriptWriter s(kScript);
        s.op(c.op).u32(kCounter + 8);
        if (halfword) s.u16(uint16_t(c.value)); else s.u8(uint8_t(c.value));
        s.u32(target).op(0x95).u32(kCounter).op(0xC7).u8(0xFF);
        place(ScriptWriter(target).op(0x95).u32(kCounter + 1).op(0xC7).u8(0xFF));
        start(s);
        EXPECT_TRUE(frame());
        EXPECT_EQ(counter(1), c.taken ? 1 : 0) << std::hex << int(c.op) << " " << c.stored;
        EXPECT_EQ(counter(0), c.taken ? 0 : 1) << std::hex << int(c.op) << " " << c.stored;
        // Taken: 0x40 to the target plus 7 bytes for an increment and a wait gives 0x47. Not
        // taken: 10 or 11 bytes for the jump plus the same 7 gives 17 or 18.
        EXPECT_EQ(offset(), c.taken ? 0x47 : (halfword ? 11 : 10) + 7);
    }
}

TEST_F(ActorScriptTest, RoleVariablesOfRoleHoldersAndOfActorsWithoutARole) {
    // Actor 2 holds the fourth role and actor 1 holds none, so one script run by both must reach
    // two different variables.
    GuestWriter(*core).put8(kPlayerIndex, 5).put8(kPartnerIndex, 5).put8(kThirdRoleIndex, 5).put8(kFourthRoleIndex, 2);
    ScriptWriter s(kScript);
    // The stored 3 has to make 0x8F jump to kHold. Otherwise the script would meet 0x91, which
    // does not move on, and the run would fail on its budget.
    s.op(0x9E).u16(3).op(0x8F).u16(2).u32(kHold).op(0x91);
    place(s);
    ASSERT_TRUE(spawn_actor(*core, 2, 1, 0, 0, 0, 0, kScript));
    ASSERT_TRUE(spawn_actor(*core, 1, 1, 0, 0, 0, 0, kScript));
    ASSERT_TRUE(run_actor_script(*core, runner(), actor_address(*core, 2), 100));
    // The variable follows from the role of the running actor: 45 for the fourth role, 255 for an
    // actor without one.
    EXPECT_EQ(read_halfword_variable(*core, 45), 3);
    ASSERT_TRUE(run_actor_script(*core, runner(), actor_address(*core, 1), 100));
    EXPECT_EQ(read_halfword_variable(*core, 255), 3);
}

TEST_F(ActorScriptTest, StoresAndArithmeticOnGuestMemory) {
    ScriptWriter s(kScript);
    s.op(0x92).u32(kCounter).u8(0x7F)
        .op(0x93).u32(kCounter + 2).u16(0x1234)
        .op(0x94).u32(kCounter + 4).u32(0xFFFFFFFF)
        .op(0x95).u32(kCounter)
        .op(0x96).u32(kCounter + 2)
        .op(0x97).u32(kCounter + 4)
        .op(0x9B).u32(kCounter).u8(0xFE)
        .op(0x9C).u32(kCounter + 2).u16(0xFFF0)
        .op(0x9D).u32(kCounter + 4).u32(10)
        .op(0x98).u32(kCounter + 8)
        .op(0xC7).u8(0xFF);
    start(s);
    EXPECT_TRUE(frame());
    // Sums wrap at the width of their operand: 0x7F + 1 + 0xFE = 0x17E leaves 0x7E, 0x1234 + 1 +
    // 0xFFF0 = 0x11225 leaves 0x1225, and 0xFFFFFFFF + 1 + 10 leaves 10.
    EXPECT_EQ(core->read8(kCounter), 0x7E);
    EXPECT_EQ(core->read16(kCounter + 2), 0x1225);
    EXPECT_EQ(core->read32(kCounter + 4), 10u);
    // This byte was never written before, so the decrement takes it from 0 to 0xFF.
    EXPECT_EQ(core->read8(kCounter + 8), 0xFF);
}

TEST_F(ActorScriptTest, FieldCommands) {
    ScriptWriter s(kScript);
    s.op(0xA3).u16(10).op(0xAB).u16(2).op(0xB9).u16(0x1234)
        .op(0xAC).u32(0x18000).op(0xB1).u32(0x100)
        .op(0xA2).u8(0x45).op(0xB7).u8(0x80)
        .op(0xC1).u16(0x100).op(0xC4)
        .op(0xA6).u8(1).u16(3)
        .op(0xC3).u8(1).u8(9)
        .op(0xC7).u8(0xFF);
    start(s);
    // 0xA6 reads this record when it runs, so the position must be in place before the turn. The
    // result is 40 + 3 = 43, which replaces the 10 set by 0xA3.
    core->write32(actor_address(*core, 1) + actor::kX, whole_position(40));
    EXPECT_TRUE(frame());
    EXPECT_EQ(core->read32(a() + actor::kX), whole_position(43));
    // The spawn at 0 already stores the half unit 0x8000, and 0xAB adds two whole units to it.
    EXPECT_EQ(core->read32(a() + actor::kY), (2u << 16) + 0x8000);
    EXPECT_EQ(core->read32(a() + actor::kVelocityX), 0x18000u);
    EXPECT_EQ(core->read32(a() + actor::kAccelerationY), 0x100u);
    // 0xB7 puts 8 in the upper digit and keeps the lower 5, while the full earlier value 0x45 is
    // saved beside it.
    EXPECT_EQ(core->read8(a() + actor::kPlacement), 0x85);
    EXPECT_EQ(core->read8(a() + actor::kSavedPlacement), 0x45);
    EXPECT_EQ(core->read16(a() + actor::kAnchorX), 0x100);
    EXPECT_TRUE(core->read8(a() + actor::kFlags) & kFlagMuted);
    EXPECT_EQ(core->read8(actor_address(*core, 1) + actor::kActive), 9);
}

TEST_F(ActorScriptTest, TransformCommandsTakeASlotAndPlainAgainFreesIt) {
    // 255 marks a transform slot as free. With slot 0 taken, the first free one is slot 1.
    for (uint32_t slot = 0; slot < kAffineSlots; ++slot) core->write8(kAffineSlotUse + slot, 255);
    core->write8(kAffineSlotUse, 1);
    ScriptWriter s(kScript);
    s.op(0xB5).u16(0x200).op(0xBC).u16(0x4000).op(0xBE).u8(0xFC).op(0xC7).u8(1).op(0xB2).op(0xC7).u8(0xFF);
    start(s);
    // Three transform commands in this turn share one slot; the next turn runs 0xB2, which gives
    // it back and resets the scale from 0x200 to 256.
    EXPECT_TRUE(frame());
    EXPECT_EQ(core->read8(a() + actor::kAffineSlot), 1);
    EXPECT_EQ(core->read8(kAffineSlotUse + 1), 1);
    EXPECT_EQ(core->read16(a() + actor::kScaleX), 0x200);
    EXPECT_EQ(core->read16(a() + actor::kAngle), 0x4000);
    EXPECT_EQ(int8_t(core->read8(a() + actor::kPivotX)), -4);
    EXPECT_TRUE(frame());
    EXPECT_EQ(core->read8(a() + actor::kAffineSlot), kNoAffineSlot);
    EXPECT_EQ(core->read8(kAffineSlotUse + 1), 255);
    EXPECT_EQ(core->read16(a() + actor::kScaleX), 256);
}

TEST_F(ActorScriptTest, QueuedTransfersAndDecompression) {
    init_dma_queue(*core);
    const std::vector<uint8_t> data{1, 2, 3, 4, 5, 6, 7, 8};
    GuestWriter(*core).put_bytes(0x02003000, test::lz77_compress(data));
    ScriptWriter s(kScript);
    s.op(0xC8).u32(0x06000000).u32(0x02004000).u16(64)
        .op(0xCA).u32(0x02003800).u32(0x02003000)
        .op(0xC7).u8(0xFF);
    start(s);
    EXPECT_TRUE(frame());
    // The write position counts words, and one transfer takes three: source, destination and
    // length. The script gives the destination first, so the order is swapped on the way into the
    // ring.
    EXPECT_EQ(core->read8(kDmaQueueWrite), 3);
    EXPECT_EQ(core->read32(kDmaQueueRing), 0x02004000u);
    EXPECT_EQ(core->read32(kDmaQueueRing + 4), 0x06000000u);
    EXPECT_EQ(core->read32(kDmaQueueRing + 8), 64u);
    for (uint32_t k = 0; k < data.size(); ++k) EXPECT_EQ(core->read8(0x02003800 + k), data[k]);
}

TEST_F(ActorScriptTest, RefusedDecompressionFailsWithTheSource) {
    ScriptWriter s(kScript);
    s.op(0xCA).u32(0x02003800).u32(0x02003000);  // zeros are not an LZ77 stream
    start(s);
    EXPECT_FALSE(frame());
    // The reported address is the source of the compressed data, not the place of the command in
    // the script.
    expect_error(kActorFailed, 0xCA, 0x02003000);
}

TEST_F(ActorScriptTest, UnknownOpcodesFail) {
    for (uint8_t op : {0xD2, 0xE7, 0xFF}) {
        SetUp();
        ScriptWriter s(kScript);
        // 0x90 is a one-byte command that lets the script go on, so the reported address kScript +
        // 1 proves that the error names the failing command and not the start of the script.
        s.op(0x90).op(op);
        start(s);
        EXPECT_FALSE(frame());
        expect_error(kActorBadOpcode, op, kScript + 1);
    }
}

TEST_F(ActorScriptTest, StayingOpcodesEndInTheBudgetError) {
    for (uint8_t op : {0x91, 0x9F, 0xCE, 0xCF}) {
        SetUp();
        ScriptWriter s(kScript);
        s.op(op);
        start(s);
        EXPECT_FALSE(frame());
        // These opcodes leave the offset where it is, so the same command repeats until the budget
        // is used up and the address is still kScript.
        expect_error(kActorBudget, op, kScript);
    }
}

TEST_F(ActorScriptTest, BadAccessInACommand) {
    ScriptWriter s(kScript);
    s.op(0x95).u32(0x00000040);
    start(s);
    EXPECT_FALSE(frame());
    // For a faulting access the address is the guest location the command touched, here its
    // operand.
    expect_error(kActorBadAccess, 0x95, 0x00000040);
}

TEST_F(ActorScriptTest, RoutineCallsGoThroughTheRunnersTableThenTheChain) {
    // The actor form sees the calling actor and ends its turn.
    static const NativeRoutineEntry table[] = {
        {0x08123450, nullptr, [](MachineCore& c, uint32_t actor, uint32_t arguments, uint32_t& yield) {
             // arguments points at the bytes after the routine address in the script, so this
             // reads the 0x66.
             c.write8(kCounter, c.read8(arguments));
             c.write32(kCounter + 4, actor);
             // A non-zero yield ends the turn at once, which keeps the second 0x8D for the next
             // run.
             yield = 1;
             // The result is the number of argument bytes to step over; here 1, so that the script
             // resumes at the next 0x8D and not on the 0x66.
             return int32_t(1);
         }},
    };
    init_script_runner(runner(), *core, table, 1);
    ScriptWriter s(kScript);
    // The call uses the odd address 0x08123451 and still finds the entry at 0x08123450, since bit
    // 0 just marks Thumb code.
    s.op(0x8D).u32(0x08123451).u8(0x66).op(0x8D).u32(0x08FFFFF0).op(0xC7).u8(0xFF);
    start(s, 3);
    EXPECT_TRUE(run_actor_script(*core, runner(), actor_address(*core, 3), 4096));
    EXPECT_EQ(counter(), 0x66);
    EXPECT_EQ(core->read32(kCounter + 4), actor_address(*core, 3));
    EXPECT_EQ(runner().error, 0u);
    EXPECT_FALSE(run_actor_script(*core, runner(), actor_address(*core, 3), 4096));
    expect_error(kActorNoRoutine, 0x8D, 0x08FFFFF0u);
}

TEST_F(ActorScriptTest, SongCuesAreSkippedWhileMutedAndFailWithoutADriver) {
    ScriptWriter s(kScript);
    s.op(0xD0).u16(300).op(0xD1).u16(300).op(0xC7).u8(0xFF);
    start(s);
    // Either this sound bit or the actor's own muted flag is enough to skip both cues. They are
    // passed over at full length: 3 + 3 + 2 = 8.
    core->write8(kScriptSoundBits, 0x40);
    EXPECT_TRUE(frame());
    EXPECT_EQ(offset(), 8);

    SetUp();
    // The new core has empty guest memory, so the same script has to be written and spawned again.
    start(s);
    core->write8(a() + actor::kFlags, uint8_t(core->read8(a() + actor::kFlags) | kFlagMuted));
    EXPECT_TRUE(frame());

    SetUp();
    start(s);
    EXPECT_FALSE(frame());
    expect_error(kActorFailed, 0xD0, kScript);
}

}  // namespace
}  // namespace pn

namespace pn {
namespace {

TEST(ActorGraphicsSetTest, DecompressQueueAndSelectFramesOfTheActorsSet) {
    // Actor 13 uses set 1 (actors 13-15).
    const uint32_t set = kActorGraphicsSets + kActorGraphicsSetSize;
    static test::RomBuilder* rom = [set] {
        auto* r = new test::RomBuilder();
        // The set's first word is the work buffer that 0xCB unpacks to, the second the destination
        // in video memory, and the frame pointers start at offset 8, here entry 5.
        r->put32(set, 0x02010000).put32(set + 4, 0x06010000).put32(set + 8 + 4 * 5, 0x08200000);
        // Two tiles per block and three blocks, which give the transfer sizes checked below.
        r->put8(set + 280, 2).put8(set + 281, 3);
        return r;
    }();
    auto core = test::make_hardware_core(rom->bytes());
    init_script_runner(core->actor_runner, *core, nullptr, 0);
    test::install_actor_table(*core, 16, 0, 15);
    init_dma_queue(*core);
    const std::vector<uint8_t> data{9, 8, 7, 6};
    GuestWriter g(*core);
    g.put_bytes(0x02003000, test::lz77_compress(data));
    test::ScriptWriter s(0x02000100);
    // 0xCD takes the wait first and the frame number second: 4 turns on frame 5.
    s.op(0xCB).u32(0x02003000).op(0xCC).op(0xCD).u8(4).u8(5);
    s.write_to(g);
    ASSERT_TRUE(spawn_actor(*core, 13, 1, 0, 0, 0, 0, s.base()));
    const uint32_t a = actor_address(*core, 13);
    ASSERT_TRUE(run_actor_script(*core, core->actor_runner, a, 4096));
    for (uint32_t k = 0; k < data.size(); ++k) EXPECT_EQ(core->read8(0x02010000 + k), data[k]);
    EXPECT_EQ(core->read8(kDmaQueueWrite), 9);  // three blocks of two tiles
    // The second ring entry starts at byte 12. Its source lies one block further on, 2 tiles of 32
    // bytes = 64, while its destination advances by 1024 bytes, a row of 32 tiles.
    EXPECT_EQ(core->read32(kDmaQueueRing + 12), 0x02010000u + 64);
    EXPECT_EQ(core->read32(kDmaQueueRing + 16), 0x06010000u + 1024);
    EXPECT_EQ(core->read32(kDmaQueueRing + 20), 64u);
    EXPECT_EQ(core->read32(a + actor::kFrame), 0x08200000u);
    EXPECT_EQ(core->read8(a + actor::kWait), 4);
}

}  // namespace
}  // namespace pn
