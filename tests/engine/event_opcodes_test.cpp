// The event-script opcodes over synthetic scripts in EWRAM: how far each one
// advances, its register-resolved operands, its jumps, what it changes and
// the error it records when it fails.
#include <gtest/gtest.h>

#include <vector>

#include "engine/actors.h"
#include "engine/event_script.h"
#include "engine/game_variables.h"
#include "engine/runners.h"
#include "engine/scene_loading.h"
#include "engine/screen_effects.h"
#include "machine/machine_core.h"
#include "services/display_shadows.h"
#include "services/dma_queue.h"
#include "services/heap.h"
#include "services/keypad.h"
#include "services/save_data.h"
#include "services/sound_driver.h"
#include "support/actor_fixture.h"
#include "support/guest_builder.h"
#include "support/scene_writer.h"
#include "support/script_writer.h"
#include "support/sound_builder.h"

namespace pn {
namespace {

using test::GuestWriter;
using test::ScriptWriter;

constexpr uint32_t kBase = 0x02012000;     // scripts run from here
constexpr uint32_t kData = 0x02013000;     // RAM the opcodes read and write
// Background channel records of 80 bytes start here and screen effect records of 44 bytes start
// 0x400 further on. Twelve background records, 960 bytes, fit before the effect area begins.
constexpr uint32_t kChannels = 0x02014000;  // channel areas
constexpr uint32_t kRomData = 0x08400000;
constexpr uint32_t kSceneData = 0x08600000;
constexpr uint32_t kSceneScript = 0x08500000;
// The display control register. Tests write 0x80 to it, the forced blank bit, under which the
// graphics opcodes write video memory at once and do not queue the copy for the V-blank.
constexpr uint32_t kDispcnt = 0x04000000;

// Operand bytes, little-endian.
struct Operands {
    std::vector<uint8_t> v;
    // Returns the object itself, so a whole operand list can be written as one chained expression.
    Operands& b(uint8_t x) {
        v.push_back(x);
        return *this;
    }
    // Both wider forms end in b(): h(0x1234) appends 0x34 and then 0x12, and w() sends its low
    // half first.
    Operands& h(uint16_t x) { return b(uint8_t(x)).b(uint8_t(x >> 8)); }
    Operands& w(uint32_t x) { return h(uint16_t(x)).h(uint16_t(x >> 16)); }
    Operands& fill(size_t n, uint8_t x) {
        v.insert(v.end(), n, x);
        return *this;
    }
};

// Gives each test a machine with a heap, an actor table and two channel areas. exec() runs one
// opcode, and the expect_ helpers check where the script goes next or which error was recorded.
// Many tests call SetUp() again by hand to get a fresh core halfway through; the ROM builder is
// not reset by that, so bytes put into it stay.
class EventOpcodes : public ::testing::Test {
protected:
    void SetUp() override {
        core = test::make_hardware_core(rom.bytes());
        init_script_runner(runner(), *core, nullptr, 0);
        ASSERT_TRUE(init_heap(*core));
        test::install_actor_table(*core, 4, 0, 3);
        // The channel opcodes find their records through these two guest pointers, so both must be
        // set before opcodes 18 and 19 run.
        core->write32(kBackgroundChannels, kChannels);
        core->write32(kEffectChannels, kChannels + 0x400);
    }

    ScriptRunner& runner() { return core->event_runner; }

    // Writes the script into guest memory and restarts the event script at its base. Variables,
    // registers and other machine state from earlier scripts in the same test are kept.
    void load(const ScriptWriter& s) {
        GuestWriter g(*core);
        s.write_to(g);
        test::start_event_script(*core, s.base());
    }

    // Passes on the opcode and pc held in guest memory, so repeated calls carry on where the last
    // one stopped. Opcode 0 there stands for a fetch: one step reads the next opcode byte and the
    // step after it runs that opcode.
    bool step() { return step_event_script(*core, runner(), core->read8(kScriptOpcode), core->read32(kScriptPc)); }

    // Places `opcode operands 1` at kBase, then fetches and runs the opcode once.
    bool exec(uint8_t opcode, const Operands& operands) {
        ScriptWriter s(kBase);
        s.op(opcode);
        for (uint8_t x : operands.v) s.u8(x);
        // The closing yield gives expect_advanced() a known byte to find: an opcode that skipped
        // too few or too many bytes would fetch something else.
        s.op(1);
        load(s);
        // Cleared so that yielded() afterwards speaks for this opcode alone.
        core->write8(kYieldFlag, 0);
        // The first step fetches and the second runs. If the fetch fails, the opcode is not run.
        return step() && step();
    }

    // After an opcode that advanced n: the next fetch reads the byte after its operands.
    void expect_advanced(uint32_t n) {
        ASSERT_TRUE(step());
        // One byte for the opcode, n for its operands and one for the yield just fetched. Opcode
        // 40 with its word operand has n = 4, so the pc ends at kBase + 6. The check takes a step
        // itself, so it belongs after checks of the state the opcode left.
        EXPECT_EQ(core->read32(kScriptPc), kBase + 1 + n + 1);
        EXPECT_EQ(core->read8(kScriptOpcode), 1);
    }
    // After a jump the next step is a fetch, and it starts at the pc plus the pending operand
    // length. Only the sum is checked, so an opcode may put the target in the pc and leave a
    // length of 0, or split it between the two.
    void expect_at(uint32_t target) {
        EXPECT_EQ(core->read8(kScriptOpcode), 0);
        EXPECT_EQ(core->read32(kScriptPc) + core->read32(kOperandLength), target);
    }
    // A runner keeps the first error it records, so a test needs a new SetUp() before it can check
    // a second, different failure.
    void expect_error(uint32_t error, uint32_t opcode, uint32_t address) {
        EXPECT_EQ(runner().error, error);
        EXPECT_EQ(runner().opcode, opcode);
        EXPECT_EQ(runner().address, address);
    }
    bool yielded() { return core->read8(kYieldFlag) != 0; }
    uint32_t actor(uint32_t i) { return actor_address(*core, i); }

    test::RomBuilder rom;
    std::unique_ptr<MachineCore> core;
};

// The pc while an opcode at kBase runs, one past the opcode byte. Failures that have no guest
// address of their own to blame are recorded here.
constexpr uint32_t kPc = kBase + 1;

struct AdvanceCase {
    uint8_t opcode;
    Operands operands;
    uint32_t advance;
};

TEST_F(EventOpcodes, EachOpcodeAdvancesPastItsOperands) {
    // The last number is the operand size: opcode 15 takes three bytes, three halfwords and a
    // word, 3 + 6 + 4 = 13. Rows for jumping opcodes use operands that do not jump. Opcode 51 asks
    // for a set flag where flag 0 is clear, and opcode 60 names a script base that actor 0 does
    // not have.
    const std::vector<AdvanceCase> cases = {
        {4, {}, 0},
        {8, Operands().w(kData).w(kData + 0x100).h(4), 10},
        {15, Operands().b(0).b(1).b(0).h(1).h(2).h(3).w(0), 13},
        {16, Operands().b(1).w(0), 5},
        {17, Operands().b(1).b(1).w(0), 6},
        {19, Operands().b(0).b(1).w(0), 6},
        {20, Operands().b(0).fill(7, 255), 8},
        {21, Operands().b(0).h(1).h(2), 5},
        {22, Operands().b(1), 1},
        {23, Operands().b(1), 1},
        {24, Operands().b(0).h(0x11).h(0).w(kData), 9},
        {29, Operands().b(2).w(0).w(0), 9},
        {37, Operands().b(0).w(0x100), 5},
        {40, Operands().w(kData), 4},
        {41, Operands().h(0), 2},
        {42, Operands().h(0), 2},
        {43, Operands().h(7), 2},
        {44, Operands().b(0).b(1).h(0).h(0).h(0).h(0), 10},
        {45, Operands().h(0).b(1), 3},
        {47, Operands().b(0).h(0).h(1).h(0), 7},
        {51, Operands().b(1).h(0).w(kBase), 7},
        {54, Operands().h(16).b(0), 3},
        {55, Operands().b(0), 1},
        {57, Operands().b(0).b(1), 2},
        {58, Operands().b(0).h(1).h(2).h(3), 7},
        {59, Operands().b(0).b(1), 2},
        {60, Operands().b(0).w(0x08000001).w(kBase), 9},
        {62, Operands().b(0).b(0).b(0).b(5), 4},
        {65, Operands().b(0).h(0).w(kData), 7},
        {66, Operands().b(0).h(0).w(kData), 7},
        {68, Operands().b(0).h(1).h(2).h(3), 7},
        {70, Operands().h(5).b(1), 3},
        {71, Operands().b(1).b(2), 2},
        {72, Operands().b(1).b(2).b(3), 3},
        {73, Operands().b(1).b(2), 2},
        {75, Operands().b(0).b(1), 2},
        {76, Operands().b(1), 1},
        {77, Operands().b(0).w(0x02000010), 5},
        {78, Operands().w(0x100), 4},
        {79, Operands().b(0).b(1), 2},
        {80, Operands().b(0).h(0).h(1).h(5), 7},
        {81, Operands().w(0x0802C874), 4},
        {83, Operands().h(1).w(5), 6},
        {85, Operands().b(0), 1},
        {89, Operands().b(0).b(1).b(2).b(3), 4},
        {91, Operands().h(0), 2},
        {93, Operands().b(1).b(1), 2},
    };
    for (const AdvanceCase& c : cases) {
        SCOPED_TRACE(int(c.opcode));
        // A fresh machine for each row, so that no opcode's result depends on what the rows before
        // it changed.
        SetUp();
        ASSERT_TRUE(exec(c.opcode, c.operands)) << runner().error;
        expect_advanced(c.advance);
    }
}

TEST_F(EventOpcodes, NoOpcodeUpTo96AnswersTheUnknownOpcodeError) {
    for (uint32_t op = 0; op <= kLastEventOpcode; ++op) {
        SCOPED_TRACE(op);
        SetUp();
        GuestWriter(*core).put_bytes(kBase, std::vector<uint8_t>(32, 0));
        // Runs the opcode directly, without a fetch, over zeroed operands. The result is ignored
        // because an opcode may well fail on zeros; the one thing ruled out is the error for an
        // unknown opcode.
        step_event_script(*core, runner(), op, kBase);
        EXPECT_NE(runner().error, uint32_t(kScriptBadOpcode));
    }
}

TEST_F(EventOpcodes, WordOperandsNameRegistersWhereResolved) {
    // A word operand from 0 to 15 names a pointer register. The operand 3 used below therefore
    // stands for kData + 8, the byte holding 0x5A.
    write_pointer_register(*core, 3, kData + 8);
    core->write8(kData + 8, 0x5A);
    ASSERT_TRUE(exec(40, Operands().w(3)));
    EXPECT_EQ(read_result_word(*core), 0x5A);
    EXPECT_EQ(core->read32(kArgumentArea), kData + 8);  // resolved in place

    // Scene values are words, so index 2 lands 8 bytes into the area.
    ASSERT_TRUE(exec(37, Operands().b(2).w(3)));
    EXPECT_EQ(core->read32(kSceneValues + 8), kData + 8);
    ASSERT_TRUE(exec(77, Operands().b(1).w(3)));
    EXPECT_EQ(core->read32(0x030021F4), kData + 8);

    write_pointer_register(*core, 4, 0xFFFFFFFF);
    // A value other than 0 is put there first, so that the 0 expected below must have been written
    // by opcode 78.
    core->write32(0x03002B90, 1234);
    ASSERT_TRUE(exec(78, Operands().w(4)));
    EXPECT_EQ(core->read32(0x03002B90), 0u);

    // Opcode 83 stores its word as it is.
    ASSERT_TRUE(exec(83, Operands().h(6).w(3)));
    EXPECT_EQ(read_pointer_register(*core, 6), 3u);

    // Registers 0-15 only: 16 is an address.
    write_pointer_register(*core, 15, kData + 8);
    core->write32(kArgumentArea, 15);
    EXPECT_EQ(resolve_argument(*core, 0), kData + 8);
    core->write32(kArgumentArea, 16);
    EXPECT_EQ(resolve_argument(*core, 0), 16u);
}

TEST(ScriptErrors, TheFirstErrorOfARunnerIsKept) {
    ScriptRunner runner{};
    // The return value is false whether or not the error was stored, the same answer that a failed
    // step gives. The second call finds an error already present and leaves kind, opcode and
    // address alone.
    EXPECT_FALSE(record_script_error(runner, kScriptBadOpcode, 99, 0x02000010));
    EXPECT_FALSE(record_script_error(runner, kScriptBudget, 5, 0x02000020));
    EXPECT_EQ(runner.error, kScriptBadOpcode);
    EXPECT_EQ(runner.opcode, 99u);
    EXPECT_EQ(runner.address, 0x02000010u);
}

TEST_F(EventOpcodes, SecondCallFormRunsItsFewRoutines) {
    // Of the 31 items counted, 28 keep this 255 and the others get 1, 0 and 254. The expected 2
    // fits 1 and 254 being counted while 0 and 255 are not.
    for (uint32_t item = 0; item < 32; ++item) core->write8(0x0201CC20 + item, 255);
    core->write8(0x0201CC20 + 0, 1);
    core->write8(0x0201CC20 + 30, 254);
    core->write8(0x0201CC20 + 31, 7);  // past the counted items
    core->write8(0x0201CC20 + 5, 0);
    write_pointer_register(*core, 2, 0x0802C875);  // the Thumb bit is ignored
    ASSERT_TRUE(exec(81, Operands().w(2)));
    EXPECT_EQ(read_byte_variable(*core, 96), 2);
    expect_advanced(4);

    ASSERT_TRUE(exec(81, Operands().w(0x0804311C)));
    // An address without a routine fails, and the error carries the routine's address, not the
    // script's pc.
    EXPECT_FALSE(exec(81, Operands().w(0x08043124)));
    expect_error(kScriptNoRoutine, 81, 0x08043124);
}

TEST_F(EventOpcodes, IndexedAndConditionalJumps) {
    // The index counts from one: a result word of 2 picks the second of the two targets.
    write_result_word(*core, 2);
    ASSERT_TRUE(exec(29, Operands().b(2).w(0x02000400).w(0x02000500)));
    expect_at(0x02000500);

    struct FlagCase {
        bool set;
        uint8_t state;
        bool jumps;
    };
    // The jump is taken when the flag agrees with the state operand. State 0 goes with a clear
    // flag, while state 3 counts as non-zero and does not.
    for (const FlagCase& c : {FlagCase{true, 1, true}, FlagCase{true, 0, false}, FlagCase{false, 0, true},
                              FlagCase{false, 3, false}}) {
        SCOPED_TRACE(testing::Message() << c.set << int(c.state));
        write_flag(*core, 600, c.set);
        ASSERT_TRUE(exec(51, Operands().b(c.state).h(600).w(0x02000600)));
        if (c.jumps) {
            expect_at(0x02000600);
        } else {
            expect_advanced(7);
        }
    }

    // Opcode 60 compares its first word with the actor's script base and jumps to its second. The
    // target is given as register 5, so it has to resolve to 0x02000700.
    core->write32(actor(2) + actor::kScriptBase, 0x08123456);
    write_pointer_register(*core, 5, 0x02000700);
    ASSERT_TRUE(exec(60, Operands().b(2).w(0x08123456).w(5)));
    expect_at(0x02000700);
}

TEST_F(EventOpcodes, ComparisonJumpsAtTheirBoundaries) {
    struct Case {
        uint8_t opcode, kind;
        uint16_t variable, value;
        bool jumps;
    };
    // Opcode 48 jumps when the variable equals the value, 49 when it is at least the value and 50
    // when it is below. With kind 0 only the value's low byte counts: 0x35 against 0x0134 compares
    // 0x35 with 0x34, so 50 does not jump, although it would against the whole halfword.
    const Case cases[] = {
        {48, 1, 500, 500, true},    {48, 1, 500, 499, false},    {48, 1, 500, 501, false},
        {49, 1, 500, 500, true},    {49, 1, 500, 501, false},    {49, 1, 501, 500, true},
        {50, 1, 500, 500, false},   {50, 1, 499, 500, true},     {50, 1, 500, 499, false},
        {49, 1, 0x8000, 1, true},   {50, 1, 0x8000, 1, false},   // unsigned
        {48, 0, 0x34, 0x1234, true}, {49, 0, 0x34, 0x0134, true},   {50, 0, 0x35, 0x0134, false},  // low byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.opcode) << " " << int(c.kind) << " " << c.variable << " " << c.value);
        if (c.kind != 0) {
            write_halfword_variable(*core, 77, c.variable);
        } else {
            write_byte_variable(*core, 77, uint8_t(c.variable));
        }
        ASSERT_TRUE(exec(c.opcode, Operands().b(c.kind).h(77).h(c.value).w(0x02000600)));
        if (c.jumps) {
            expect_at(0x02000600);
        } else {
            // Not jumping means passing the kind byte, two halfwords and the target word, 1 + 2 +
            // 2 + 4 bytes.
            expect_advanced(9);
        }
    }
}

TEST_F(EventOpcodes, VariableOpcodes) {
    // Byte and halfword variables are separate sets: number 300 holds 0x81 in one and 0xBEEF in
    // the other at the same time.
    write_byte_variable(*core, 300, 0x81);
    write_halfword_variable(*core, 300, 0xBEEF);
    ASSERT_TRUE(exec(41, Operands().h(300)));
    EXPECT_EQ(read_result_word(*core), 0x81);
    ASSERT_TRUE(exec(42, Operands().h(300)));
    EXPECT_EQ(read_result_word(*core), 0xBEEF);
    ASSERT_TRUE(exec(45, Operands().h(301).b(9)));
    EXPECT_EQ(read_byte_variable(*core, 301), 9);

    // 47: halfword copy (kind non-zero) and byte copy (kind 0).
    write_halfword_variable(*core, 301, 0x1234);
    ASSERT_TRUE(exec(47, Operands().b(1).h(300).h(310).h(2)));
    EXPECT_EQ(read_halfword_variable(*core, 310), 0xBEEF);
    EXPECT_EQ(read_halfword_variable(*core, 311), 0x1234);
    ASSERT_TRUE(exec(47, Operands().b(0).h(300).h(320).h(2)));
    EXPECT_EQ(read_byte_variable(*core, 320), 0x81);
    // This is the 9 that opcode 45 stored in byte variable 301 above; the copy of two variables
    // carried it to 321.
    EXPECT_EQ(read_byte_variable(*core, 321), 9);

    // 65 and 66: runs of guest data, the source word resolved.
    GuestWriter(*core).put_bytes(kData, {1, 2, 3, 4, 5, 6});
    write_pointer_register(*core, 1, kData);
    ASSERT_TRUE(exec(65, Operands().b(3).h(40).w(1)));
    EXPECT_EQ(read_byte_variable(*core, 40), 1);
    EXPECT_EQ(read_byte_variable(*core, 42), 3);
    // Still 0, which shows that the run stopped after three bytes although the source goes on with
    // 4.
    EXPECT_EQ(read_byte_variable(*core, 43), 0);
    ASSERT_TRUE(exec(66, Operands().b(2).h(40).w(kData + 2)));
    // The source starts at the third byte, so the halfwords are built from 3, 4 and 5, 6 with the
    // low byte first.
    EXPECT_EQ(read_halfword_variable(*core, 40), 0x0403);
    EXPECT_EQ(read_halfword_variable(*core, 41), 0x0605);

    ASSERT_TRUE(exec(70, Operands().h(700).b(1)));
    EXPECT_TRUE(read_flag(*core, 700));
    ASSERT_TRUE(exec(70, Operands().h(700).b(0)));
    EXPECT_FALSE(read_flag(*core, 700));

    core->write8(0x030021E0, 0x81);
    // The last operand chooses between setting and clearing the mask's bits: 0x81 with 0x06 set
    // gives 0x87, and 0x87 with 0x81 cleared gives 0x06.
    ASSERT_TRUE(exec(93, Operands().b(0x06).b(1)));
    EXPECT_EQ(core->read8(0x030021E0), 0x87);
    ASSERT_TRUE(exec(93, Operands().b(0x81).b(0)));
    EXPECT_EQ(core->read8(0x030021E0), 0x06);

    // The value is random, so it is drawn 20 times; the lower bound 10 can occur and the upper
    // bound 13 must not.
    for (int k = 0; k < 20; ++k) {
        ASSERT_TRUE(exec(80, Operands().b(1).h(50).h(10).h(13)));
        EXPECT_GE(read_halfword_variable(*core, 50), 10);
        EXPECT_LT(read_halfword_variable(*core, 50), 13);
    }
}

TEST_F(EventOpcodes, HeapOpcodesKeepTheBlockInARegister) {
    ASSERT_TRUE(exec(54, Operands().h(64).b(7)));
    const uint32_t block = read_pointer_register(*core, 7);
    EXPECT_GE(block, kHeapStart);
    // The block's address is also left in the second argument word, besides the register named by
    // the operand.
    EXPECT_EQ(core->read32(kArgumentArea + 4), block);
    ASSERT_TRUE(exec(55, Operands().b(7)));
    EXPECT_EQ(heap_free(*core, block), 0u);  // already freed
}

TEST_F(EventOpcodes, ActorOpcodes) {
    // Actor 1 is made the partner. Placing it must switch following off, while starting actor 2
    // further down must leave the flag alone.
    core->write8(kPartnerIndex, 1);
    core->write8(kPartnerFollowFlag, 1);
    core->write8(actor(1) + actor::kWait, 9);
    ASSERT_TRUE(exec(15, Operands().b(1).b(3).b(0x41).h(10).h(0xFFFF).h(20).w(0)));
    const uint32_t a = actor(1);
    EXPECT_EQ(core->read8(a + actor::kActive), 3);
    EXPECT_EQ(core->read8(a + actor::kPlacement), 0x41);
    EXPECT_EQ(core->read8(a + actor::kFlags) & 0x0C, 0x08);
    // Positions are 16.16 fixed point, placed in the middle of a unit by adding 0x8000. The height
    // operand 0xFFFF is -1, which gives 0xFFFF8000, or minus one half.
    EXPECT_EQ(core->read32(a + actor::kX), (10u << 16) + 0x8000);
    EXPECT_EQ(core->read32(a + actor::kHeight), 0xFFFF8000u);
    EXPECT_EQ(core->read32(a + actor::kY), (20u << 16) + 0x8000);
    EXPECT_EQ(core->read8(a + actor::kWait), 0);  // cleared first
    EXPECT_EQ(core->read8(kPartnerFollowFlag), 0);

    core->write8(kPartnerFollowFlag, 1);
    ASSERT_TRUE(exec(17, Operands().b(2).b(5).w(0)));
    EXPECT_EQ(core->read8(actor(2) + actor::kActive), 5);
    EXPECT_EQ(core->read8(kPartnerFollowFlag), 1);  // not the partner

    ASSERT_TRUE(exec(57, Operands().b(0).b(3)));
    ASSERT_TRUE(exec(75, Operands().b(0).b(2)));
    ASSERT_TRUE(exec(79, Operands().b(0).b(1)));
    // Each of the three opcodes writes its own bits of the flags byte and leaves the others'
    // alone, so the results add up to 0x2E.
    EXPECT_EQ(core->read8(actor(0) + actor::kFlags), 0x0C | 0x02 | 0x20);

    // The placement byte is packed from the operands: 1 goes to bits 6-7 as 0x40, 3 to bits 4-5 as
    // 0x30, and 0x1F is cut to four bits, 0x0F. In the second call, with 2 in the top bits, the
    // last operand 3 becomes the parent and the low four bits stay 0.
    ASSERT_TRUE(exec(62, Operands().b(0).b(1).b(3).b(0x1F)));
    EXPECT_EQ(core->read8(actor(0) + actor::kPlacement), 0x40 | 0x30 | 0x0F);
    ASSERT_TRUE(exec(62, Operands().b(0).b(2).b(1).b(3)));
    EXPECT_EQ(core->read8(actor(0) + actor::kPlacement), 0x80 | 0x10);
    EXPECT_EQ(core->read8(actor(0) + actor::kParent), 3);

    ASSERT_TRUE(exec(58, Operands().b(3).h(1).h(2).h(3)));
    EXPECT_EQ(core->read32(actor(3) + actor::kY), (3u << 16) + 0x8000);
    ASSERT_TRUE(exec(68, Operands().b(3).h(0xFFFE).h(0).h(300)));
    // Velocity operands are signed and scaled by 256: 0xFFFE is -2 and gives -512.
    EXPECT_EQ(int32_t(core->read32(actor(3) + actor::kVelocityX)), -512);
    EXPECT_EQ(core->read32(actor(3) + actor::kVelocityY), 300u * 256);

    ASSERT_TRUE(exec(89, Operands().b(4).b(0).b(6).b(7)));
    EXPECT_EQ(core->read8(kPlayerIndex), 4);
    EXPECT_EQ(core->read8(kPartnerIndex), 0);
    EXPECT_EQ(core->read8(kFourthRoleIndex), 7);
}

TEST_F(EventOpcodes, ChannelOpcodes) {
    const uint32_t bg = kChannels + 80 * 1;
    // Filled with 0xAA so that the test can tell a cleared record from one that was zero from the
    // start.
    GuestWriter(*core).put_bytes(bg, std::vector<uint8_t>(80, 0xAA));
    ASSERT_TRUE(exec(18, Operands().b(1).b(0x83).w(0x08111111)));
    // The top bit of the operand 0x83 is not stored.
    EXPECT_EQ(core->read8(bg + 56), 0x03);
    EXPECT_EQ(core->read32(bg + 20), 0x08111111u);
    EXPECT_EQ(core->read8(bg + 79), 0);  // the record was cleared
    expect_advanced(6);

    const uint32_t fx = kChannels + 0x400 + 44 * 2;
    ASSERT_TRUE(exec(19, Operands().b(2).b(1).w(0x08222222)));
    EXPECT_EQ(core->read8(fx + ScreenEffectChannel::kState), 1);
    EXPECT_EQ(core->read32(fx + ScreenEffectChannel::kScript), 0x08222222u);
}

TEST_F(EventOpcodes, DisplayOpcodes) {
    const uint32_t shadow = kShadowBackgrounds + 48 * 2;
    core->write16(shadow, 0xFFFF);
    core->write32(kShadowDirty, 0);
    // After the layer come seven fields of the background control register, and 255 leaves a field
    // as it is. Priority becomes 1, the mosaic bit and the size become 0, and the screen base 0x1F
    // matches the ones already there. From 0xFFFF this gives 0x3FBD.
    ASSERT_TRUE(exec(20, Operands().b(2).b(1).b(255).b(0).b(255).b(0x1F).b(255).b(0)));
    EXPECT_EQ(core->read16(shadow), (0xFFFFu & ~0x3u & ~0x40u & ~0xC000u) | 0x1u);
    EXPECT_NE(core->read32(kShadowDirty), 0u);
    ASSERT_TRUE(exec(21, Operands().b(2).h(0x123).h(0x45)));
    EXPECT_EQ(core->read16(shadow + 2), 0x123);
    EXPECT_EQ(core->read16(shadow + 4), 0x45);

    // There are four background layers, 0 to 3, so 4 is the first index that must fail. Seven zero
    // bytes are enough for either opcode; 21 reads only four of them.
    for (uint8_t op : {20, 21}) {
        SetUp();
        EXPECT_TRUE(exec(op, Operands().b(3).fill(7, 0))) << "layer 3 is the last";
        SetUp();
        EXPECT_FALSE(exec(op, Operands().b(4).fill(7, 0)));
        expect_error(kScriptOperationFailed, op, kPc);
    }

    SetUp();
    ASSERT_TRUE(exec(44, Operands().b(3).b(1).h(10).h(20).h(30).h(40)));
    const uint32_t box = kCameraBoxes + 12 * 3;
    // The record's order differs from the operands': the second and third operands change places,
    // so 20 is found at offset 4 and 30 at offset 2.
    EXPECT_EQ(core->read16(box + 0), 10);
    EXPECT_EQ(core->read16(box + 4), 20);
    EXPECT_EQ(core->read16(box + 2), 30);
    EXPECT_EQ(core->read16(box + 6), 40);
    EXPECT_EQ(core->read8(box + 8), 1);
    EXPECT_FALSE(exec(44, Operands().b(4).b(1).h(0).h(0).h(0).h(0)));
    expect_error(kScriptOperationFailed, 44, kPc);

    SetUp();

    // The hardware's background modes end at 5, so mode 6 must leave the shadow register's mode as
    // it was.
    const uint16_t mode = core->read16(kShadowDispcnt) & 0xF;
    ASSERT_TRUE(exec(76, Operands().b(6)));
    EXPECT_EQ(core->read16(kShadowDispcnt) & 0xF, mode);
    ASSERT_TRUE(exec(76, Operands().b(3)));
    EXPECT_EQ(core->read16(kShadowDispcnt) & 0xF, 3);
    ASSERT_TRUE(exec(76, Operands().b(5)));
    EXPECT_EQ(core->read16(kShadowDispcnt) & 0xF, 5);

    // Sets forced blank and yields, but is finished after one run: the script has moved past the
    // operand and does not repeat the opcode.
    ASSERT_TRUE(exec(82, Operands().b(1)));
    EXPECT_TRUE(yielded());
    EXPECT_NE(core->read16(kShadowDispcnt) & 0x80, 0);
    expect_advanced(1);
}

TEST_F(EventOpcodes, BrightnessReturnsToNeutralInSteps) {
    core->write8(kShadowBrightness, 140);
    ScriptWriter s(kBase);
    s.op(63).u8(uint8_t(-8)).op(1);
    load(s);
    // This step only fetches opcode 63; the three runs in the loop follow it.
    ASSERT_TRUE(step());
    std::vector<uint32_t> levels;
    for (int k = 0; k < 3; ++k) {
        core->write8(kYieldFlag, 0);
        ASSERT_TRUE(step());
        levels.push_back(core->read8(kShadowBrightness));
        if (k < 2) {
            EXPECT_TRUE(yielded());
        }
    }
    // The first run takes 140 to 132. The second would reach 124 but stops at 128. The third finds
    // 128 already there, changes nothing, does not yield and lets the script go on.
    EXPECT_EQ(levels, (std::vector<uint32_t>{132, 128, 128}));
    EXPECT_FALSE(yielded());
    expect_advanced(1);
}

TEST_F(EventOpcodes, BrightnessAwayFromNeutralEndsAtItsBounds) {
    core->write8(kShadowBrightness, 230);
    // 230 + 40 would pass 255, so the level stays at 230, forced blank is switched on and the
    // opcode ends.
    ASSERT_TRUE(exec(64, Operands().b(40)));
    EXPECT_EQ(core->read8(kShadowBrightness), 230);
    EXPECT_NE(core->read16(kShadowDispcnt) & 0x80, 0);
    expect_advanced(1);

    SetUp();
    core->write8(kShadowBrightness, 30);
    // A level of 30 is not above the step of 40, so fading down ends here as well, this time
    // without forced blank.
    ASSERT_TRUE(exec(64, Operands().b(uint8_t(-40))));
    EXPECT_EQ(core->read8(kShadowBrightness), 30);
    expect_advanced(1);

    SetUp();
    core->write8(kShadowBrightness, 100);
    ASSERT_TRUE(exec(64, Operands().b(uint8_t(-40))));
    EXPECT_EQ(core->read8(kShadowBrightness), 60);
    EXPECT_TRUE(yielded());
    EXPECT_EQ(core->read8(kScriptOpcode), 64);  // repeats
}

TEST_F(EventOpcodes, BrightnessStepsStopExactlyAtTheirBounds) {
    struct Case {
        uint8_t opcode;
        uint8_t level;
        int8_t step;
        uint8_t after;
        bool done, forced_blank;
    };
    // For opcode 63 only the size of the step matters: a level of 120 with step -8 still rises to
    // 128. A step that would cross neutral is cut short, as 121 + 8 = 129 becomes 128, while 137 -
    // 8 = 129 is still on its own side and stays.
    const Case cases[] = {
        // Away from neutral: up while level + step stays within 255, down while above the step.
        {64, 215, 40, 255, false, false},
        {64, 216, 40, 216, true, true},
        {64, 41, -40, 1, false, false},
        {64, 40, -40, 40, true, false},
        // Back to neutral: each step stops at 128 from either side; a step of 128 lands there.
        {63, 125, 8, 128, false, false},
        {63, 120, -8, 128, false, false},
        {63, 131, -8, 128, false, false},
        {63, 121, 8, 128, false, false},
        {63, 135, 8, 128, false, false},
        {63, 136, 8, 128, false, false},
        {63, 137, 8, 129, false, false},
        {63, 119, 8, 127, false, false},
        {63, 10, -128, 128, false, false},
        {63, 128, 8, 128, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.opcode) << " " << int(c.level) << " " << int(c.step));
        SetUp();
        core->write8(kShadowBrightness, c.level);
        ASSERT_TRUE(exec(c.opcode, Operands().b(uint8_t(c.step))));
        EXPECT_EQ(core->read8(kShadowBrightness), c.after);
        // Forced blank is expected in one row only, where 216 + 40 = 256 ends the upward fade.
        EXPECT_EQ((core->read16(kShadowDispcnt) & 0x80) != 0, c.forced_blank);
        if (c.done) {
            expect_advanced(1);
        } else {
            EXPECT_TRUE(yielded());
            EXPECT_EQ(core->read8(kScriptOpcode), c.opcode);
        }
    }
}

TEST_F(EventOpcodes, WaitForAYieldsUntilANewPressThenPassesItsOperand) {
    ScriptWriter s(kBase);
    s.op(3).u16(0x0101).op(1);
    load(s);
    ASSERT_TRUE(run_event_script(*core, runner(), 16));
    EXPECT_EQ(core->read8(kScriptOpcode), 3);
    // The keypad's bit 0 is A and bit 1 is B, so this press must leave the script waiting at
    // opcode 3.
    core->write16(kKeysPressed, 2);  // B is not A
    ASSERT_TRUE(run_event_script(*core, runner(), 16));
    EXPECT_EQ(core->read8(kScriptOpcode), 3);
    core->write16(kKeysPressed, 1);
    ASSERT_TRUE(run_event_script(*core, runner(), 16));
    // The wait is over, but the run stopped before fetching the yield behind it; expect_advanced()
    // does that fetch.
    EXPECT_EQ(core->read8(kScriptOpcode), 0);
    expect_advanced(2);
}

class GraphicsOpcodes : public EventOpcodes {
protected:
    std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    void SetUp() override {
        // The ROM contents go in before the base SetUp(), which builds the core from them.
        rom.put_bytes(kRomData, test::lz77_compress(data));
        // An LZ77 header has 0x10 in its low byte. This word has 0x20 there, so decompression must
        // refuse it.
        rom.put32(kRomData + 0x100, 0x00001020);  // not an LZ77 stream
        EventOpcodes::SetUp();
    }
    std::vector<uint8_t> bytes_at(uint32_t address, size_t n) {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < n; ++i) out.push_back(core->read8(address + uint32_t(i)));
        return out;
    }
    void expect_queued(uint32_t source, uint32_t destination, uint32_t bytes) {
        // A queued copy takes three words in the ring, source, destination and length, and the
        // write index counts words. One copy therefore gives 3, and later tests read 6 as two
        // copies.
        ASSERT_EQ(core->read8(kDmaQueueWrite), 3);
        EXPECT_EQ(core->read32(kDmaQueueRing), source);
        EXPECT_EQ(core->read32(kDmaQueueRing + 4), destination);
        EXPECT_EQ(core->read32(kDmaQueueRing + 8), bytes);
    }
};

TEST_F(GraphicsOpcodes, CompressedGraphicsGoThroughTheStagingCopy) {
    // The data is unpacked to the staging area at the same offset as in video memory, and a copy
    // from there is queued. With the display on, video memory itself must still be unchanged
    // afterwards.
    ASSERT_TRUE(exec(6, Operands().w(kRomData).w(0x06000100)));
    EXPECT_EQ(bytes_at(kVideoStaging + 0x100, 16), data);
    EXPECT_NE(bytes_at(0x06000100, 16), data);
    expect_queued(kVideoStaging + 0x100, 0x06000100, 16);
    expect_advanced(8);

    SetUp();
    core->write16(kDispcnt, 0x80);
    // In forced blank the staging copy is still filled, here the palette's at 0x0201C720, but the
    // data is also written to its destination at once and nothing is queued.
    ASSERT_TRUE(exec(6, Operands().w(kRomData).w(0x05000020)));
    EXPECT_EQ(bytes_at(0x0201C720 + 0x20, 16), data);
    EXPECT_EQ(bytes_at(0x05000020, 16), data);
    EXPECT_EQ(core->read8(kDmaQueueWrite), 0);

    SetUp();
    ASSERT_TRUE(exec(6, Operands().w(kRomData).w(kData)));  // neither video memory nor palette
    EXPECT_NE(bytes_at(kData, 16), data);
    expect_advanced(8);

    SetUp();
    EXPECT_FALSE(exec(6, Operands().w(kRomData + 0x100).w(0x06000000)));
    // The error names the stream that could not be unpacked, not the script's pc.
    expect_error(kScriptOperationFailed, 6, kRomData + 0x100);
}

TEST_F(GraphicsOpcodes, DirectDecompressionOnlyToRamOrDuringForcedBlank) {
    ASSERT_TRUE(exec(7, Operands().w(kRomData).w(kData)));
    EXPECT_EQ(bytes_at(kData, 16), data);
    // With the display on, this opcode does not write video memory. It still succeeds, so the
    // script goes on without the graphics.
    ASSERT_TRUE(exec(7, Operands().w(kRomData).w(0x06000000)));
    EXPECT_NE(bytes_at(0x06000000, 16), data);
    core->write16(kDispcnt, 0x80);
    ASSERT_TRUE(exec(7, Operands().w(kRomData).w(0x06000000)));
    EXPECT_EQ(bytes_at(0x06000000, 16), data);
    EXPECT_FALSE(exec(7, Operands().w(kRomData + 0x100).w(kData)));
    expect_error(kScriptOperationFailed, 7, kRomData + 0x100);
}

TEST_F(GraphicsOpcodes, DestinationRangesAtTheirEdges) {
    struct Case {
        uint8_t opcode;
        uint32_t destination;
        bool forced_blank;
        uint32_t written;  // where the data lands, 0 for nowhere
        bool queued;
    };
    const Case cases[] = {
        {6, 0x05000000, false, 0x0201C720, true},
        {6, 0x050003F0, false, 0x0201C720 + 0x3F0, true},  // the palette's last 16 bytes
        {6, 0x05000400, false, 0, false},
        {6, 0x05FFFFF0, false, 0, false},
        {6, 0x06000000, false, kVideoStaging, true},
        {6, 0x050003F0, true, 0x050003F0, false},
        {7, 0x02000000, false, 0x02000000, false},
        {7, 0x03007FFF, false, 0x03007FFF, false},  // runs on through the work RAM's mirror
        {7, 0x01FFFFF0, false, 0, false},
        {7, 0x05000000, false, 0, false},
        {7, 0x05000000, true, 0x05000000, false},
        {7, 0x04FFFFF0, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.opcode) << " " << std::hex << c.destination << " " << c.forced_blank);
        SetUp();
        if (c.forced_blank) core->write16(kDispcnt, 0x80);
        // A destination outside the opcode's ranges is not an error: it returns true, makes no bad
        // access and passes its two words. A written value of 0 marks these rows, and their data
        // is not looked for.
        ASSERT_TRUE(exec(c.opcode, Operands().w(kRomData).w(c.destination)));
        EXPECT_FALSE(core->bad_access);
        if (c.written != 0) {
            EXPECT_EQ(bytes_at(c.written, 16), data);
        }
        EXPECT_EQ(core->read8(kDmaQueueWrite), c.queued ? 3 : 0);
        expect_advanced(8);
    }
}

TEST_F(GraphicsOpcodes, CopiesAndFills) {
    GuestWriter(*core).put_bytes(kData, data);
    write_pointer_register(*core, 2, kData);
    ASSERT_TRUE(exec(8, Operands().w(2).w(kData + 0x40).h(8)));
    EXPECT_EQ(bytes_at(kData + 0x40, 8), std::vector<uint8_t>(data.begin(), data.begin() + 8));

    ASSERT_TRUE(exec(9, Operands().w(2).w(0x06000040).h(12)));
    // The length operand is still in the first argument halfword after the opcode has run.
    EXPECT_EQ(core->read16(kArgumentArea), 12);
    expect_queued(kData, 0x06000040, 12);
    core->write16(kDispcnt, 0x80);
    ASSERT_TRUE(exec(9, Operands().w(2).w(0x06000040).h(12)));
    EXPECT_EQ(bytes_at(0x06000040, 12), std::vector<uint8_t>(data.begin(), data.begin() + 12));

    // Mode 0: bytes, destination resolved; mode 1 in forced blank: halfwords at once.
    write_pointer_register(*core, 3, kData + 0x80);
    // Mode 0 writes only the low byte of the value, three times here; the 0 in the fourth place
    // shows that the count is exact.
    ASSERT_TRUE(exec(24, Operands().b(0).h(0x1234).h(3).w(3)));
    EXPECT_EQ(bytes_at(kData + 0x80, 4), (std::vector<uint8_t>{0x34, 0x34, 0x34, 0}));
    // The count is in bytes in this mode too, so 4 means two halfwords.
    ASSERT_TRUE(exec(24, Operands().b(1).h(0xABCD).h(4).w(0x06000200)));
    EXPECT_EQ(core->read16(0x06000200), 0xABCD);
    EXPECT_EQ(core->read16(0x06000202), 0xABCD);
    core->write16(kDispcnt, 0);
    ASSERT_TRUE(exec(24, Operands().b(1).h(0x1111).h(8).w(0x06000300)));
    EXPECT_EQ(core->read16(0x06000300), 0);  // queued for the V-blank
    // Opcode 9 queued the first three words earlier in this test and this fill adds three. The two
    // opcodes run in forced blank added none.
    EXPECT_EQ(core->read8(kDmaQueueWrite), 6);
    // The last address below video memory is filled at once even with the display on.
    ASSERT_TRUE(exec(24, Operands().b(1).h(0x2222).h(2).w(0x05FFFFFE)));
    EXPECT_EQ(core->read8(kDmaQueueWrite), 6);
    // The destination register of DMA channel 3 holds the address, so the fill was started at once
    // and did not wait in the queue.
    EXPECT_EQ(core->read32(0x040000D8), 0x05FFFFFEu);
}

TEST_F(GraphicsOpcodes, CompressedRows) {
    // 53: two rows of 8 bytes through a heap block, 32 bytes apart.
    ASSERT_TRUE(exec(53, Operands().w(kRomData).w(kData).h(8).h(2).h(32)));
    EXPECT_EQ(bytes_at(kData, 8), std::vector<uint8_t>(data.begin(), data.begin() + 8));
    EXPECT_EQ(bytes_at(kData + 32, 8), std::vector<uint8_t>(data.begin() + 8, data.end()));
    // Only the 8 bytes of a row are written; the gap up to the next row at 32 is left alone.
    EXPECT_EQ(bytes_at(kData + 8, 8), std::vector<uint8_t>(8, 0));
    expect_advanced(14);
    // the heap block was freed again
    EXPECT_NE(heap_alloc(*core, kHeapMaxRequest, false), 0u);

    // 52 with the display on: rows queued from the staging copy.
    SetUp();
    ASSERT_TRUE(exec(52, Operands().w(kRomData).w(0x06000400).h(8).h(2).h(64)));
    ASSERT_EQ(core->read8(kDmaQueueWrite), 6);
    // The rows lie one after the other in staging, so the second starts 8 bytes in, while its
    // destination is a full stride of 64 further on.
    EXPECT_EQ(core->read32(kDmaQueueRing + 12), kVideoStaging + 0x400 + 8);
    EXPECT_EQ(core->read32(kDmaQueueRing + 16), 0x06000440u);

    // 52 with the display on to memory without a staging copy: the heap block
    // is freed before any V-blank, so the rows are copied at once.
    SetUp();
    ASSERT_TRUE(exec(52, Operands().w(kRomData).w(kData).h(8).h(2).h(32)));
    EXPECT_EQ(bytes_at(kData + 32, 8), std::vector<uint8_t>(data.begin() + 8, data.end()));
    EXPECT_EQ(core->read8(kDmaQueueWrite), 0);

    SetUp();
    // 0x400 bytes times 0x101 rows is 0x40400, above the limit on the total size.
    EXPECT_FALSE(exec(53, Operands().w(kRomData).w(kData).h(0x400).h(0x101).h(0)));
    expect_error(kScriptOperationFailed, 53, kPc);
    // Exactly 0x40000 bytes of rows is allowed, one more is not.
    SetUp();
    ASSERT_TRUE(exec(52, Operands().w(kRomData).w(0x06000000).h(0x4000).h(16).h(0x4000)));
    // 16 rows at three words each.
    EXPECT_EQ(core->read8(kDmaQueueWrite), 48);
    SetUp();
    EXPECT_FALSE(exec(52, Operands().w(kRomData).w(0x06000000).h(0xCCCD).h(5).h(0)));  // 0x40001
    expect_error(kScriptOperationFailed, 52, kPc);
    SetUp();
    EXPECT_FALSE(exec(53, Operands().w(kRomData + 0x100).w(kData).h(8).h(2).h(8)));
    expect_error(kScriptOperationFailed, 53, kRomData + 0x100);
}

// The sound opcodes over synthetic driver tables: songs 250 and 251 on
// player 0, song 260 on player 1.
class SoundOpcodes : public EventOpcodes {
protected:
    static constexpr uint32_t kHeader250 = 0x08780000;
    static constexpr uint32_t kHeader251 = 0x08780040;
    static constexpr uint32_t kHeader260 = 0x08780080;
    void SetUp() override {
        test::put_sound_driver_tables(rom);
        test::TrackWriter track(0x08780400);
        // The track waits and jumps back to its own start, so a song does not end by itself while
        // a test watches its player.
        track.wait(48).jump(0x08780400).put(rom);
        test::put_song(rom, 250, 0, kHeader250, 0, 0, 0x08780100, {track.start()});
        test::put_song(rom, 251, 0, kHeader251, 0, 0, 0x08780100, {track.start()});
        test::put_song(rom, 260, 1, kHeader260, 0, 0, 0x08780100, {track.start()});
        EventOpcodes::SetUp();
    }
    // Kept out of SetUp() so that a test can run the sound opcodes without a driver. The loop
    // fills the guest's list of six player addresses, through which the opcodes reach the players.
    void start_driver() {
        ASSERT_TRUE(init_sound_driver(*core));
        for (uint32_t i = 0; i < 6; ++i) core->write32(0x02000120 + 4 * i, test::SoundLayout::player(i));
    }
    // A player's first word is the header address of its song, which shows which song was started
    // last.
    uint32_t playing(uint32_t player) { return core->read32(test::SoundLayout::player(player)); }
};

TEST_F(SoundOpcodes, NeedTheDriverReady) {
    for (uint8_t op : {10, 11, 86, 87, 92, 94}) {
        SetUp();
        // Two bytes and nine more make eleven, the operand size of opcode 92, the longest in the
        // list.
        EXPECT_FALSE(exec(op, Operands().h(250).fill(9, 0)));
        expect_error(kScriptOperationFailed, op, kPc);
    }
}

TEST_F(SoundOpcodes, PlayStopAndFade) {
    start_driver();
    ASSERT_TRUE(exec(10, Operands().h(250).b(0)));
    expect_advanced(3);
    EXPECT_EQ(playing(0), kHeader250);
    // Song 250 lies in the range 200 to 299, so it is also remembered as the field song in
    // halfword variable 15.
    EXPECT_EQ(read_halfword_variable(*core, 15), 250);
    EXPECT_EQ(core->read16(0x03000020), 250);

    // A fade period on the player and mode 2 with the same song fades it back in.
    ASSERT_TRUE(exec(11, Operands().h(250).b(6)));
    // The fade period is kept in a global byte as well as in the player. Opcode 10 looks at it to
    // decide whether to fade the same song back in, and clears it when it does.
    EXPECT_EQ(core->read8(0x03000040), 6);
    EXPECT_EQ(core->read16(test::SoundLayout::player(0) + 36), 6);
    ASSERT_TRUE(exec(10, Operands().h(250).b(7)));  // 7 counts as 2
    EXPECT_EQ(core->read16(test::SoundLayout::player(0) + 40), 2);
    EXPECT_EQ(core->read8(0x03000040), 0);

    // With a fade period and another song, mode 2 starts it afresh.
    core->write8(0x03000040, 6);
    ASSERT_TRUE(exec(10, Operands().h(251).b(2)));
    EXPECT_EQ(playing(0), kHeader251);
    EXPECT_EQ(core->read16(0x03000020), 251);

    // A period of 0 stops the song at once, which shows as bit 31 of the player's status word.
    ASSERT_TRUE(exec(11, Operands().h(251).b(0)));
    EXPECT_NE(core->read32(test::SoundLayout::player(0) + 4) & 0x80000000u, 0u);

    // A song whose player index is above 5 fails.
    rom.put16(kRomSongTable + 8 * 252 + 4, 6);
    EXPECT_FALSE(exec(10, Operands().h(252).b(0)));
    expect_error(kScriptOperationFailed, 10, kPc);
}

TEST_F(SoundOpcodes, FieldSongsAre200To299AndModesFromThreeCountAsTwo) {
    for (uint32_t song : {199u, 200u, 299u, 300u})
        test::put_song(rom, song, 0, kHeader250, 0, 0, 0x08780100, {0x08780400});
    // Builds the machine again now that the ROM also holds the four songs on either side of the
    // range's two ends.
    SetUp();
    start_driver();
    for (uint32_t song : {199u, 200u, 299u, 300u}) {
        // The 7 must survive songs 199 and 300 and be replaced by 200 and 299.
        write_halfword_variable(*core, 15, 7);
        ASSERT_TRUE(exec(10, Operands().h(uint16_t(song)).b(0))) << song;
        EXPECT_EQ(read_halfword_variable(*core, 15), song >= 200 && song <= 299 ? song : 7) << song;
    }
    // Mode 3 with a fade period on the same song fades it back in as mode 2 does.
    ASSERT_TRUE(exec(10, Operands().h(250).b(0)));
    ASSERT_TRUE(exec(11, Operands().h(250).b(6)));
    ASSERT_TRUE(exec(10, Operands().h(250).b(3)));
    EXPECT_EQ(core->read16(test::SoundLayout::player(0) + 40), 2);
    EXPECT_EQ(playing(0), kHeader250);
}

TEST_F(SoundOpcodes, WaitForASongRepeatsUntilItsPlayerMovesOn) {
    start_driver();
    ASSERT_TRUE(play_song(*core, 250, 0));
    ScriptWriter s(kBase);
    s.op(94).u16(250).u8(1).op(1);
    load(s);
    ASSERT_TRUE(step());
    ASSERT_TRUE(step());
    EXPECT_TRUE(yielded());
    EXPECT_EQ(core->read8(kScriptOpcode), 94);
    // The operand length stays pending while the opcode repeats, so the script can pass all three
    // bytes once the wait ends.
    EXPECT_EQ(core->read32(kOperandLength), 3u);
    // Song 251 uses the same player, so 250 is no longer what player 0 is playing and the wait has
    // nothing left to wait for.
    ASSERT_TRUE(play_song(*core, 251, 0));
    ASSERT_TRUE(step());
    expect_advanced(3);
}

TEST_F(SoundOpcodes, PlayerListOpcodesFailOnAMissingPlayer) {
    start_driver();
    // The first operand is 1 to stop players and 0 to continue them; 2 is neither and fails.
    EXPECT_FALSE(exec(87, Operands().b(2).b(1)));
    expect_error(kScriptOperationFailed, 87, kPc);

    SetUp();
    start_driver();
    ASSERT_TRUE(exec(87, Operands().b(1).b(0x03)));
    EXPECT_NE(core->read32(test::SoundLayout::player(1) + 4) & 0x80000000u, 0u);
    // Empties the entry of player 2, the one that mask 0x04 selects.
    core->write32(0x02000120 + 4 * 2, 0);
    EXPECT_FALSE(exec(87, Operands().b(0).b(0x04)));
    expect_error(kScriptOperationFailed, 87, kPc);

    SetUp();
    start_driver();
    // Player 1's entry in the list. Opcode 86 fails without it although its own song 250 belongs
    // to player 0.
    core->write32(0x02000124, 0);
    EXPECT_FALSE(exec(86, Operands().h(250).b(0).b(0)));
    expect_error(kScriptOperationFailed, 86, kPc);
}

TEST_F(SoundOpcodes, TemporarySongAndBackToTheFieldMusic) {
    start_driver();
    ASSERT_TRUE(exec(10, Operands().h(260).b(0)));  // field music on player 1
    ASSERT_TRUE(exec(86, Operands().h(250).b(0).b(8)));
    EXPECT_EQ(playing(0), kHeader250);
    // Marks that a temporary song has taken over. Going back to the field music with song 0 clears
    // the mark again.
    EXPECT_EQ(core->read8(0x03000041), 1);
    // The field music on player 1 is faded out with the period from the last operand while the
    // temporary song plays on player 0.
    EXPECT_EQ(core->read16(test::SoundLayout::player(1) + 36), 8);
    expect_advanced(4);
    // Back with song 0: the field music fades in again.
    ASSERT_TRUE(exec(86, Operands().h(0).b(1).b(8)));
    EXPECT_EQ(core->read16(test::SoundLayout::player(1) + 40), 2);
    EXPECT_EQ(core->read8(0x03000041), 0);
}

TEST_F(SoundOpcodes, SongWaitEndsOnTheStatusTheModeAsksFor) {
    struct Case {
        uint8_t mode;
        uint32_t status;
        bool done;
    };
    // Mode 1 is satisfied by bit 31 alone, while mode 0 also needs the low bit to be gone. With
    // status 0x80000001, mode 1 is therefore done and mode 0 goes on waiting.
    for (const Case& c : {Case{0, 0x80000000u, true}, Case{0, 0x80000001u, false}, Case{1, 0x80000001u, true},
                          Case{1, 0x00000001u, false}}) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.status);
        SetUp();
        start_driver();
        ASSERT_TRUE(play_song(*core, 250, 0));
        // The status is written by hand so that each bit pattern can be tested without running the
        // driver.
        core->write32(test::SoundLayout::player(0) + 4, c.status);
        ASSERT_TRUE(exec(94, Operands().h(250).b(c.mode)));
        EXPECT_EQ(core->read8(kScriptOpcode), c.done ? 0 : 94);
        EXPECT_EQ(yielded(), !c.done);
    }
}

TEST_F(SoundOpcodes, SongShapeAndAllPlayers) {
    start_driver();
    ASSERT_TRUE(play_song(*core, 250, 0));
    // After the song come the track mask, the volume, a value for the player and the pitch. 100 is
    // stored as 100 / 4 = 25, and the pitch 0xFF00 is -256, whose high byte is 0xFF.
    ASSERT_TRUE(exec(92, Operands().h(250).h(1).h(100).h(0x80).h(0xFF00).b(0)));
    EXPECT_EQ(core->read16(test::SoundLayout::player(0) + 30), 0x80);
    const uint32_t track = core->read32(test::SoundLayout::player(0) + 44);
    EXPECT_EQ(core->read8(track + 19), 25);  // volume / 4
    EXPECT_EQ(core->read8(track + 11), 0xFF);  // pitch high byte of -256
    expect_advanced(11);

    // A mask of 255 takes in the whole player list. The first operand stops the players here and
    // continues them in the next call.
    ASSERT_TRUE(exec(87, Operands().b(1).b(255)));
    EXPECT_NE(core->read32(test::SoundLayout::player(0) + 4) & 0x80000000u, 0u);
    ASSERT_TRUE(exec(87, Operands().b(0).b(255)));
    EXPECT_EQ(core->read32(test::SoundLayout::player(0) + 4) & 0x80000000u, 0u);
}

TEST_F(EventOpcodes, DirectStateOpcodes) {
    ASSERT_TRUE(exec(71, Operands().b(0x13).b(2)));
    EXPECT_EQ(core->read8(kShadowMosaicLayers), 0x13);
    // The first operand selects which sizes to change, here both. Each size goes into the upper
    // four bits of its byte, so 1 becomes 0x10 and 3 becomes 0x30.
    ASSERT_TRUE(exec(72, Operands().b(0x03).b(1).b(3)));
    EXPECT_EQ(core->read8(kShadowMosaicSizes), 0x10);
    EXPECT_EQ(core->read8(kShadowMosaicSizes + 1), 0x30);
    ASSERT_TRUE(exec(73, Operands().b(4).b(9)));
    EXPECT_EQ(core->read8(0x03001F60), 4);
    EXPECT_EQ(core->read8(0x03001F90), 9);
    ASSERT_TRUE(exec(85, Operands().b(2)));
    EXPECT_EQ(core->read8(kPartnerFollowFlag), 1);
    EXPECT_EQ(core->read8(0x03001FB8), 2);
    ASSERT_TRUE(exec(43, Operands().h(0xFFFE)));
    EXPECT_EQ(read_result_word(*core), 0xFFFE);
}

TEST_F(EventOpcodes, ScriptStartsOnActorsAndThePartner) {
    core->write8(kPartnerIndex, 2);
    core->write8(kPartnerFollowFlag, 1);
    write_pointer_register(*core, 9, 0x08345678);
    ASSERT_TRUE(exec(16, Operands().b(2).w(9)));
    EXPECT_EQ(core->read32(actor(2) + actor::kScriptBase), 0x08345678u);
    // Starting a script on the partner ends its following, just as placing it does.
    EXPECT_EQ(core->read8(kPartnerFollowFlag), 0);
    ASSERT_TRUE(exec(15, Operands().b(3).b(1).b(0).h(0).h(0).h(0).w(0x08345680)));
    EXPECT_EQ(core->read32(actor(3) + actor::kScriptBase), 0x08345680u);
}

TEST_F(EventOpcodes, SceneOpcodesEnterTheEntryAndContinueThere) {
    test::SceneTableWriter scenes(rom, kSceneData);
    const SceneEntry e{kSceneScript, 0, 4, 3, 1, 1, {0, 0, 0, 0}};
    scenes.area(1, {e, e});
    scenes.area(9, {e});
    // Gives area 2 a table address that cannot be read, so that entering it fails at the end of
    // the test.
    scenes.table_word(2, 0x01000000);

    core->write8(kCurrentArea, 3);
    // A marker in the game variables: entering area 1 clears it, while entering area 9 must leave
    // it as it is.
    write_byte_variable(*core, 400, 5);
    ASSERT_TRUE(exec(14, Operands().b(1)));
    EXPECT_TRUE(yielded());
    EXPECT_EQ(core->read8(kCurrentArea), 1);
    EXPECT_EQ(core->read32(kScriptPc), kSceneScript);
    // The pc is the scene's script and the next step is a fetch, so the old script is left for
    // good.
    EXPECT_EQ(core->read8(kScriptOpcode), 0);
    EXPECT_EQ(read_byte_variable(*core, 400), 0);

    write_byte_variable(*core, 400, 5);
    ASSERT_TRUE(exec(14, Operands().b(9)));
    EXPECT_EQ(read_byte_variable(*core, 400), 5);  // area 9 keeps group 2

    core->write8(kCurrentArea, 1);
    // Opcode 13 changes only the entry within the current area and, unlike opcode 14, goes on
    // without a yield.
    ASSERT_TRUE(exec(13, Operands().b(1)));
    EXPECT_FALSE(yielded());
    EXPECT_EQ(core->read8(kCurrentEntry), 1);
    EXPECT_EQ(core->read32(kScriptPc), kSceneScript);

    EXPECT_FALSE(exec(14, Operands().b(2)));
    expect_error(kScriptOperationFailed, 14, kPc);
}

TEST_F(EventOpcodes, BadAccessIsErrorFive) {
    EXPECT_FALSE(exec(40, Operands().w(0x01000000)));
    // The error carries the guest address that could not be read, not the script's pc.
    expect_error(kScriptBadAccess, 40, 0x01000000);
    SetUp();
    EXPECT_FALSE(exec(65, Operands().b(4).h(60).w(0x01000000)));
    expect_error(kScriptBadAccess, 65, 0x01000000);
}

TEST_F(EventOpcodes, ResetGameVariablesKeepsTheLiveContext) {
    write_pointer_register(*core, 2, 77);
    write_result_word(*core, 5);
    ASSERT_TRUE(exec(90, {}));
    EXPECT_EQ(read_pointer_register(*core, 2), 0u);
    // The registers are cleared, but the script's pc and pending length must survive, or the next
    // fetch would not find the yield behind the opcode.
    expect_advanced(0);
}

}  // namespace
}  // namespace pn

namespace pn {
namespace {

// A formatted save over the strings its header copies.
class SaveOpcodes : public EventOpcodes {
protected:
    void SetUp() override {
        rom.put_string(0x080000A0, "PELLOTEST");
        rom.put_string(0x08100000, "ELEVENCHARS").put_string(0x08100010, "EIGHTCHR");
        rom.put32(0x086E41EC, 0x08100020).put_string(0x08100020, "ALEXANDRA");
        test::SceneTableWriter scenes(rom, kSceneData);
        const SceneEntry e{kSceneScript, 0, 4, 3, 1, 1, {0, 0, 0, 0}};
        scenes.area(1, {e, e});
        EventOpcodes::SetUp();
        // The save header copies its strings through these pointers, so they must be set before
        // the save is formatted.
        core->write32(0x02002EA8, 0x08100000);
        core->write32(0x02002EAC, 0x08100010);
        ASSERT_TRUE(ensure_save_formatted(*core));
    }
};

TEST_F(SaveOpcodes, LoadingWithoutAValidSaveGoesOnInTheScript) {
    // The save is kept twice. The same byte of block 1 is damaged in both copies, so neither can
    // stand in for the other.
    for (uint32_t copy : {0u, kSaveCopySize}) core->save_ram[copy + save_block_offset(1) + 9] ^= 0x5A;
    // A non-zero call depth is planted so that its reset to 0 can be seen even though the load
    // fails.
    core->write32(kScriptCallDepth, 0x01020304);
    ASSERT_TRUE(exec(96, {}));
    EXPECT_EQ(core->read8(0x03002169), 0);
    EXPECT_EQ(core->read32(kScriptCallDepth), 0u);
    expect_advanced(0);

    core->write32(kScriptCallDepth, 0x01020304);
    ASSERT_TRUE(exec(67, Operands().b(1)));
    EXPECT_EQ(core->read32(kScriptCallDepth), 0u);
    expect_advanced(1);
}

TEST_F(SaveOpcodes, LoadingAValidSaveContinuesAtItsScene) {
    core->write8(kCurrentArea, 1);
    core->write8(kCurrentEntry, 1);
    ASSERT_TRUE(exec(95, {}));
    expect_advanced(0);
    // Area and entry are overwritten after saving, so the 1 and 1 found after loading must come
    // from the save.
    core->write8(kCurrentArea, 0);
    core->write8(kCurrentEntry, 0);
    ASSERT_TRUE(exec(96, {}));
    EXPECT_NE(core->read8(0x03002169), 0);
    // The first and last palette entries are white, 0x7FFF, after a successful load.
    EXPECT_EQ(core->read16(0x05000000), 0x7FFF);
    EXPECT_EQ(core->read16(0x050003FE), 0x7FFF);
    EXPECT_EQ(core->read8(kCurrentArea), 1);
    EXPECT_EQ(core->read8(kCurrentEntry), 1);
    // The script does not return behind opcode 96: it goes on at the start of the saved scene's
    // script.
    EXPECT_EQ(core->read32(kScriptPc), kSceneScript);
}

}  // namespace
}  // namespace pn
