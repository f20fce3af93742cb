/*
 * Checks how a guest routine address finds its native routine, first in the chain tables and then
 * in use. The chain tests pin members and order, because the first member that answers anything
 * but kNotMine ends the search. The call tests go through the script, actor and text entry points
 * with known and unknown addresses. The frame tests run opcode 28 inside run_frame and read the
 * fault record or script state afterwards. The logging members share the globals calls and
 * answers, which must be set before a chain is walked.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/dispatch.h"
#include "engine/dispatch_chains.h"
#include "engine/runners.h"
#include "machine/frame.h"
#include "support/script_writer.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

TEST(DispatchChains, ScriptChainKeepsItsOrder) {
    // The rank screen's member is left out here and checked by itself at index 1, so the chain is
    // one longer than this list.
    const ScriptMember expected[] = {
        without_arguments<link_trade_routine>,   run_pending_list_script_routine,
        run_sequence_record_script_routine,      run_shelf_dress_up_script_routine,
        run_shop_script_routine,                 run_menu_screen_script_routine,
        dispatch_effect_routine,                 run_actor_command_routine,
        run_actor_facing_routine,                run_scene_802d_script_routine,
        run_scene_804b_script_routine,           run_scene_8067_script_routine,
        run_scene_8084_script_routine,           run_scene_809f_script_routine,
        run_sliding_puzzle_script_routine,       run_crafting_script_routine,
        run_prize_game_script_routine,           run_mixed_scene_script_routine,
        run_scene_802f_script_routine,           without_arguments<run_particles_script_routine>,
        run_orbit_projectile_script_routine,     without_arguments<run_cue_script_routine_80cc>,
        run_name_entry_script_routine,           run_word_list_script_routine,
    };
    // The rank screen stands second, right after the trade routines.
    ASSERT_EQ(std::size(kScriptChain), std::size(expected) + 1);
    EXPECT_EQ(kScriptChain[0], expected[0]);
    EXPECT_EQ(kScriptChain[1], without_arguments<run_rank_screen_script_routine>);
    // Past the gap, expected[i] stands at kScriptChain[i + 1]: expected[1], the pending list, must
    // be the chain's third member. The message counts members from one, hence i + 2.
    for (size_t i = 1; i < std::size(expected); ++i) EXPECT_EQ(kScriptChain[i + 1], expected[i]) << "member " << i + 2;
}

TEST(DispatchChains, ActorChainEndsWithTheHeadsOwnRoutines) {
    // Members are compared as function pointers, so an entry wrapped in without_actor matches only
    // if the wrapper and the routine inside it are both the same.
    const ActorMember expected[] = {
        run_actor_behaviour_routine,
        without_actor<run_scene_804b_actor_routine>,
        without_actor<run_scene_8051_actor_routine>,
        run_scene_804f_actor_routine,
        without_actor<run_bingo_actor_routine>,
        run_scene_8067_actor_routine,
        run_scene_8084_actor_routine,
        run_scene_809f_actor_routine,
        run_mixed_scene_actor_routine,
        run_scene_802f_actor_routine,
        without_actor<run_projectile_scene_actor_routine>,
        without_actor<run_mirror_actor_routine>,
        run_inline_actor_routine,
    };
    // Asserted, not just expected: with unequal sizes the loop below could index past the end of
    // the shorter array.
    ASSERT_EQ(std::size(kActorChain), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(kActorChain[i], expected[i]) << "member " << i + 1;
}

TEST(DispatchChains, TextChainStartsWithOwnCasesAndEndsWithTheCueTable) {
    const TextMember expected[] = {
        run_own_text_routine,           run_scene_804b_text_routine,      run_scene_8067_text_routine,
        run_scene_8084_text_routine,    run_scene_809f_text_routine,      run_scene_80b9_text_routine,
        run_prize_game_text_routine,    run_crafting_text_routine,        run_mixed_scene_text_routine,
        run_shelf_dress_up_text_routine, run_shop_text_routine,           run_sequence_record_text_routine,
        run_menu_screen_text_routine,   run_pending_list_text_routine,    run_rank_screen_text_routine,
        run_actor_command_text_routine, run_scene_802d_text_routine,      value_routine_ignoring_value,
        run_cue_routine_80cc,
    };
    ASSERT_EQ(std::size(kTextChain), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(kTextChain[i], expected[i]) << "member " << i + 1;
}

// Members that log their calls and answer what the test set.
std::vector<int> calls;
// Indexed by the template argument of logging_member, so N must stay below 3.
DispatchResult answers[3];
template <int N>
DispatchResult logging_member(MachineCore&, uint32_t) {
    // The call is logged whatever the answer is, so calls shows how far the walk got even when a
    // member declines.
    calls.push_back(N);
    return answers[N];
}

TEST(DispatchChains, FirstNonZeroAnswerWins) {
    constexpr TextMember chain[] = {logging_member<0>, logging_member<1>, logging_member<2>};
    auto core = test::make_core();
    // Answers for the three members, the expected result and the members that must have been
    // asked. With kNotMine, kDone, kFailed the walk stops at member 1 and returns kDone. A kFailed
    // ends it in the same way, so no later member gets to try.
    struct Case {
        DispatchResult a0, a1, a2, expected;
        std::vector<int> called;
    } cases[] = {
        {kNotMine, kNotMine, kNotMine, kNotMine, {0, 1, 2}},
        {kNotMine, kDone, kFailed, kDone, {0, 1}},
        {kNotMine, kFailed, kDone, kFailed, {0, 1}},
        {kDone, kFailed, kFailed, kDone, {0}},
    };
    for (const Case& c : cases) {
        // The log is a global and would otherwise still hold the previous case's calls.
        calls.clear();
        answers[0] = c.a0;
        answers[1] = c.a1;
        answers[2] = c.a2;
        EXPECT_EQ(first_answer(chain, *core, 0x8000000u), c.expected);
        EXPECT_EQ(calls, c.called);
    }
}

TEST(DispatchChains, BadAccessTurnsAnAnswerIntoFailure) {
    auto core = test::make_core();
    EXPECT_EQ(settle(*core, kDone), kDone);
    // This read at an unmapped address sets bad_access, which stays set for the three checks after
    // it.
    core->read8(0x01000000);
    ASSERT_TRUE(core->bad_access);
    EXPECT_EQ(settle(*core, kDone), kFailed);
    EXPECT_EQ(settle(*core, kFailed), kFailed);
    EXPECT_EQ(settle(*core, kNotMine), kNotMine);  // a miss stays a miss: the caller reports it
}

// Copies its first argument byte to 0x02000000, so a test can see that it ran with the right
// argument address. The returned 2 is what the caller receives in count.
int32_t two_argument_bytes(MachineCore& core, uint32_t arguments) {
    core.write8(0x02000000, core.read8(arguments));
    return 2;
}

TEST(DispatchCalls, RunnerTableMatchesWithBitZeroIgnored) {
    test::RomBuilder rom;
    rom.put8(0x08000100, 0x5A);
    auto core = test::make_hardware_core(rom.bytes());
    const NativeRoutineEntry table[] = {{0x0801C708, two_argument_bytes}};
    init_script_runner(core->event_runner, *core, table, 1);
    for (uint32_t x : {0x0801C708u, 0x0801C709u}) {
        // Cleared on each pass, so that the 0x5A found below cannot be left over from the even
        // address.
        core->write8(0x02000000, 0);
        int32_t count = -1;
        EXPECT_EQ(call_script_routine(*core, core->event_runner, x, 0x08000100, count), kDone);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(core->read8(0x02000000), 0x5A);
    }
}

TEST(DispatchCalls, AddressNoOneKnowsIsNotMineInEveryForm) {
    test::RomBuilder rom;
    auto core = test::make_hardware_core(rom.bytes());
    // A non-zero start makes the clearing visible even though no routine answers.
    int32_t count = 99;
    uint32_t yield = 0;
    EXPECT_EQ(call_script_routine(*core, core->event_runner, 0x08123456, 0x08000000, count), kNotMine);
    EXPECT_EQ(count, 0);  // the head clears the count before asking anyone
    EXPECT_EQ(call_actor_routine(*core, core->actor_runner, 0x08123456, 0x03000000, 0x08000000, count, yield),
              kNotMine);
    EXPECT_EQ(yield, 0u);
    EXPECT_FALSE(dispatch_text_routine(*core, 0x08123456));
    EXPECT_FALSE(core->bad_access);
}

// Returns an ordinary 0 although its read failed, so the fault can come only from the bad_access
// flag.
int32_t reads_off_the_map(MachineCore& core, uint32_t) {
    core.read8(0x01000040);
    return 0;
}

int32_t moves_the_script(MachineCore& core, uint32_t) {
    core.write32(0x3002C60, 0x08000300);  // script_pc: a yield there
    // Tells the caller that the script goes on at the address just written and not behind the
    // call's operands.
    return kScriptPcMoved;
}

// Opcode 28 through a whole frame: what the frame driver records.
class ScriptCallFrame : public ::testing::Test {
protected:
    // Puts opcode 28 with the routine's address and a yield at 0x08000200, and a second yield at
    // 0x08000300 for moves_the_script to point at. With the default null table the runner has no
    // entries of its own.
    void run(uint32_t routine, const NativeRoutineEntry* table = nullptr, uint64_t count = 0) {
        test::ScriptWriter script(0x08000200);
        script.op(28).u32(routine).op(1);
        script.write_to(rom);
        rom.put8(0x08000300, 1);
        core = test::make_hardware_core(rom.bytes());
        init_script_runner(core->event_runner, *core, table, count);
        test::start_event_script(*core, 0x08000200);
        run_frame(*core, 0);
    }
    // Declared before core, so it is destroyed after it.
    test::RomBuilder rom;
    std::unique_ptr<MachineCore> core;
};

TEST_F(ScriptCallFrame, AddressNoOneKnowsBecomesTheEventScriptFault) {
    run(0x08123457);
    EXPECT_EQ(core->fault.kind, uint32_t(kFaultEventScript));
    EXPECT_EQ(core->fault.detail, 2u);  // routine not ported
    EXPECT_EQ(core->fault.opcode, 28u);
    EXPECT_EQ(core->fault.address, 0x08123457u);  // as stored, bit 0 included
}

TEST_F(ScriptCallFrame, RoutineEndingInABadAccessIsABadAccessFault) {
    // The entry is even while the script stores 0x08123457, so the match again depends on bit 0
    // being ignored.
    const NativeRoutineEntry table[] = {{0x08123456, reads_off_the_map}};
    run(0x08123457, table, 1);
    EXPECT_EQ(core->fault.kind, uint32_t(kFaultBadAccess));
    EXPECT_EQ(core->fault.address, 0x01000040u);
}

TEST_F(ScriptCallFrame, RoutineThatMovedTheScriptContinuesWhereItPointed) {
    const NativeRoutineEntry table[] = {{0x08123456, moves_the_script}};
    run(0x08123456, table, 1);
    EXPECT_EQ(core->event_runner.error, 0u);
    EXPECT_EQ(core->read32(0x3002C60), 0x08000301u);  // the yield at 0x08000300 was fetched
    EXPECT_EQ(core->read8(0x3000010), 1);
}

}  // namespace
}  // namespace pn
