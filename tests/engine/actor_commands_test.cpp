// The generic actor commands, reached through the dispatch chains the way
// the interpreters reach them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/actor_commands.h"
#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/event_script.h"
#include "engine/game_variables.h"
#include "support/actor_fixture.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

using test::GuestWriter;

// Drives the actor routines of an emulated machine and checks the guest memory they leave behind.
// The base fixture builds a ROM image with a few lookup tables, boots a core from it and installs
// an actor table. Its helpers write operand bytes to the guest address below, then dispatch a
// routine by its ROM address. Tests then read actor fields, script variables or the reported byte
// count. A second fixture derives from the first and adds a villager, a distant player and script
// tables for the wandering routines. State lives in the core, so a test that needs a clean start
// or new ROM bytes boots again.
constexpr uint32_t kArgs = 0x02010000;

class ActorCommands : public ::testing::Test {
protected:
    // The tables go into the ROM builder before SetUp runs, because boot() hands the builder's
    // bytes to a new core. A test that changes rom later has to call boot() again, and then repeat
    // its writes to guest memory, since they belonged to the old core.
    ActorCommands() {
        // Direction units: up, down, left, right.
        const int32_t units[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
        // Each direction takes 8 bytes, the x word and then the y word. Direction 0 is up, so its
        // y word at offset 4 holds -1, stored as 0xFFFFFFFF. Directions count from 0 here, while
        // the facing codes of the next table count from 1.
        for (uint32_t d = 0; d < 4; ++d) {
            rom.put32(kDirectionUnits + 8 * d, uint32_t(units[d][0]));
            rom.put32(kDirectionUnits + 8 * d + 4, uint32_t(units[d][1]));
        }
        // Facing codes 1-4 to the eight-way script index.
        rom.put_bytes(kFacingScriptIndex, {0, 0, 4, 6, 2});
        // Two flag numbers, 700 and 701, either of which can stop a wanderer. The stop test raises
        // the second, so looking at the first entry alone would not pass it.
        rom.put16(kWanderStopFlags, 700).put16(kWanderStopFlags + 2, 701);
    }
    void SetUp() override { boot(); }
    // Replaces the whole core, which drops variables, flags and actor records from earlier steps.
    // The three words at 0x03000000 are the random seeds. Fixing them makes the random draws in
    // the wander tests the same on every run, and one test overwrites them with zero to force a
    // direction.
    void boot() {
        core_ = test::make_hardware_core(rom.bytes());
        test::install_actor_table(core(), 20, 8, 19);
        GuestWriter(core()).put32(0x03000000, 15042).put32(0x03000004, 19955).put32(0x03000008, 1);
    }
    MachineCore& core() { return *core_; }
    uint32_t actor(uint32_t i) { return test::actor_at(core(), i); }
    // Takes whole pixels and stores 16.16 fixed point, so x = 10 becomes 0x000A0000. A test that
    // needs a fraction of a pixel writes the field directly.
    void place(uint32_t i, int32_t x, int32_t y) {
        core().write32(actor(i) + actor::kX, whole_position(x));
        core().write32(actor(i) + actor::kY, whole_position(y));
    }
    // The count is passed by reference so that a test can preset it and see whether the routine
    // wrote it. It holds the operand bytes used, or kScriptPcMoved after a jump.
    DispatchResult script(uint32_t routine, std::vector<uint8_t> args, int32_t& count) {
        GuestWriter(core()).put_bytes(kArgs, args);
        return dispatch_script_routine(core(), routine, kArgs, count);
    }
    // For tests that don't care about the operand count. The empty default suits routines that
    // take their input from variables or from state kept by an earlier command.
    DispatchResult script(uint32_t routine, std::vector<uint8_t> args = {}) {
        int32_t count = 0;
        return script(routine, std::move(args), count);
    }
    // The caller is an actor's guest address, not its index, and it need not be the actor being
    // moved: the wander tests call from actor 6 to move actor 5. The yield is cleared first, so a
    // 1 seen afterwards comes from this call and not from the one before.
    DispatchResult actor_form(uint32_t routine, uint32_t caller, std::vector<uint8_t> args, uint32_t& yield) {
        GuestWriter(core()).put_bytes(kArgs, args);
        int32_t count = 0;
        yield = 0;
        return dispatch_actor_routine(core(), routine, caller, kArgs, count, yield);
    }
    uint32_t word(uint32_t address) { return core().read32(address); }

    // Declared before core_, so it is destroyed after it: C++ destroys members in reverse order
    // and the ROM builder outlives the core made from it.
    test::RomBuilder rom;
    std::unique_ptr<MachineCore> core_;
};

// ---------------------------------------------------------------- argument bytes

TEST_F(ActorCommands, EachCommandReportsItsArgumentBytesWithBitZeroIgnored) {
    struct Row {
        uint32_t routine;
        std::vector<uint8_t> args;
        int32_t count;
    } rows[] = {
        {0x0801C51C, {1}, 1},          {0x0801C54C, {1, 2, 3}, 3},  {0x0801C594, {1}, 1},
        {0x0801C5B4, {1, 2}, 2},       {0x0801C5F4, {}, 0},         {0x0801C634, {1}, 1},
        {0x0801C650, {1}, 1},          {0x0801CA3C, {50}, 1},       {0x0801CA74, {50, 1, 0}, 3},
        {0x0801CB24, {1, 1}, 2},       {0x0801CB38, {1}, 1},        {0x0801CB48, {1, 2}, 2},
        {0x0801DA38, {1, 0}, 2},       {0x08011AE0, {1, 0}, 2},     {0x08011B88, {1}, 1},
        {0x08011BF4, {1}, 1},          {0x0801C910, {0}, 1},        {0x0801D318, {1, 2, 0, 0}, 4},
        {0x0801D73C, {1, 0}, 2},       {0x0801D754, {1}, 1},        {0x0801D798, {255, 255}, 2},
        {0x0801D7E8, {}, 0},           {0x0801D840, {}, 0},         {0x0801D9C4, {1, 0, 0}, 3},
        {0x0801D9F8, {1, 0, 0}, 3},    {0x0801DA18, {1, 0, 0}, 3},  {0x0801DAA0, {1, 2}, 2},
        {0x0801DAD0, {1, 2}, 2},       {0x0801EB98, {}, 0},         {0x0801ECE8, {}, 0},
        {0x0801FDC8, {}, 0},           {0x0801FE54, {}, 0},         {0x08020198, {}, 0},
        {0x080202AC, {}, 0},           {0x08050C84, {0, 5, 0, 0, 0, 0, 0, 0, 0}, 9},
    };
    // Each row runs with the even address and again with bit zero set. ARM code pointers use that
    // bit to mark Thumb code, so scripts may hold either form of the same routine.
    for (const Row& row : rows)
        for (uint32_t x : {row.routine, row.routine + 1}) {
            // The rows share one core and run one after another, so these two variables are put
            // back before each call instead of keeping what an earlier command left there.
            write_byte_variable(core(), 20, 255);
            write_byte_variable(core(), 21, 255);
            // No row expects 99, so a routine that forgets to write the count fails here, even in
            // the rows that expect 0.
            int32_t count = 99;
            EXPECT_EQ(script(x, row.args, count), kDone) << std::hex << x;
            EXPECT_EQ(count, row.count) << std::hex << x;
        }
}

// The table is installed with 20 actors, so index 20 is the first one past the end. The routines
// in the loop take the index from their first operand.
TEST_F(ActorCommands, CheckedActorsFailOutsideTheTable) {
    for (uint32_t routine : {0x0801C51Cu, 0x0801C54Cu, 0x0801C594u, 0x0801DA38u})
        EXPECT_EQ(script(routine, {20, 0, 0}), kFailed) << std::hex << routine;
    // The next two routines have no operands and read the actor index from byte variable 97
    // instead. 25 lies past the 20 actors.
    write_byte_variable(core(), 97, 25);
    EXPECT_EQ(script(0x0801CCE4), kFailed);
    EXPECT_EQ(script(0x0801CD4C), kFailed);  // its nested glide fails
    // Unchecked commands on a table off the map end in the bad-access answer.
    core().write32(kActorTable, 0x01000000);
    // The operand names actor 1, which is a valid index, so the failure comes from reading through
    // the moved table pointer. The core records that in bad_access, which the dispatcher turns
    // into kFailed.
    EXPECT_EQ(script(0x08011AE0, {1, 2}), kFailed);
    EXPECT_TRUE(core().bad_access);
}

// Guest values at the edges wrap as 32-bit numbers (the sanitizer build
// stops on a signed overflow).
TEST_F(ActorCommands, EdgeValuesWrapAsGuestWords) {
    // Backing away from the player: -(INT32_MIN / 1).
    write_pointer_register(core(), 0, 0x80000000);
    write_pointer_register(core(), 1, 0);
    write_halfword_variable(core(), 55, 1);
    ASSERT_EQ(script(0x08011BF4, {3}), kDone);
    // Negating 0x80000000 modulo 2^32 gives 0x80000000 back. The same negation on an int32_t would
    // be undefined behaviour in C++, so the arithmetic has to be done on unsigned words.
    EXPECT_EQ(word(actor(3) + actor::kVelocityX), 0x80000000u);
    // The grid approach shifted by 31: 1 - (1 << 31).
    place(1, 0, 0);
    write_byte_variable(core(), 97, 1);
    write_byte_variable(core(), 99, 35);
    write_halfword_variable(core(), 36, 1);
    script(0x0801CD4C);
    // 1 - 0x80000000 is 0x80000001 as a 32-bit word, and the halfword variable keeps the low half,
    // 1.
    EXPECT_EQ(read_halfword_variable(core(), 34), 1);
    // A walk step times a unit vector of 2^30.
    rom.put32(kDirectionUnits + 8 * 3, 0x40000000);
    // Needed because the unit table in ROM was just changed. The new core starts without the
    // variables set above, so the walk below begins from fresh state.
    boot();
    GuestWriter(core()).put32(kWalkToWalkingScripts + 16 + 4 * 3, 0x08400003);
    place(2, 10, 20);
    write_halfword_variable(core(), 70, 20);
    write_halfword_variable(core(), 71, 20);
    ASSERT_EQ(script(0x0801D120, {60, 70, 71, 1, 2, 0, 0, 4, 0}), kDone);
    // The speed operand is 4, and 4 times 2^30 is a multiple of 2^32, so nothing is left in the
    // low 32 bits.
    EXPECT_EQ(word(actor(2) + actor::kVelocityX), 0u);
}

TEST_F(ActorCommands, PositionsAndDirectionsIntoVariables) {
    place(1, 30, 40);
    core().write32(actor(1) + actor::kHeight, whole_position(-5));
    ASSERT_EQ(script(0x0801C51C, {1}), kDone);
    EXPECT_EQ(read_halfword_variable(core(), 0), 30);
    EXPECT_EQ(read_halfword_variable(core(), 1), 40);
    EXPECT_EQ(core().read32(0x03001134), 1u);
    // The second and third operands are added to the actor's pixel position: 30 + 2 = 32 and 40 +
    // 3 = 43. The sums go to halfword variables 34 and 35, not to 0 and 1 as for the plain
    // position.
    ASSERT_EQ(script(0x0801C54C, {1, 2, 3}), kDone);
    EXPECT_EQ(read_halfword_variable(core(), 34), 32);
    EXPECT_EQ(read_halfword_variable(core(), 35), 43);
    ASSERT_EQ(script(0x0801C594, {1}), kDone);
    // Heights can be negative, and a halfword variable keeps the low 16 bits, so -5 reads back as
    // 0xFFFB. The expected value is cast to match that unsigned form.
    EXPECT_EQ(read_halfword_variable(core(), 0), uint16_t(-5));
    place(2, 30, 90);  // below actor 1
    // Both answers come from one call: variable 0 says how actor 1 must face to see actor 2, and
    // variable 1 the reverse. They are facing codes, where up is 1 and down is 2, one more than
    // the direction numbers the walk commands store.
    ASSERT_EQ(script(0x0801C5B4, {1, 2}), kDone);
    EXPECT_EQ(read_byte_variable(core(), 0), 2);  // down
    EXPECT_EQ(read_byte_variable(core(), 1), 1);  // up
}

// The 240 by 160 screen is cut into n columns and n rows, and cells are numbered down the columns:
// column * n + row. With n = 2, (130, 10) is column 1, row 0, so cell 2. With n = 3 a row is 160 /
// 3 = 53 pixels high, so y = 158 falls in row 2 and gives 2 * 3 + 2 = 8, while y = 159 would be
// row 3 and counts as outside. Outside, and n = 0, answer 128.
TEST_F(ActorCommands, ScreenGridCellOrOutside) {
    struct Row {
        int16_t x, y;
        uint8_t n, expected;
    } rows[] = {
        {10, 10, 0, 128}, {10, 10, 2, 0}, {130, 10, 2, 2}, {130, 100, 2, 3}, {10, 100, 2, 1},
        {240, 10, 2, 128}, {10, 160, 2, 128}, {239, 158, 3, 8}, {239, 159, 3, 128},
    };
    for (const Row& row : rows) {
        core().write16(actor(4) + actor::kScreenX, uint16_t(row.x));
        core().write16(actor(4) + actor::kScreenY, uint16_t(row.y));
        write_byte_variable(core(), 96, 0);
        ASSERT_EQ(script(0x08011AE0, {4, row.n}), kDone);
        EXPECT_EQ(read_byte_variable(core(), 96), row.expected) << row.x << "," << row.y << " n " << int(row.n);
    }
}

// The operands are a width selector, a variable number in two bytes, a value in two bytes and a
// four-byte target, all low byte first. If the variable equals the value, the command reports its
// 9 bytes and leaves the script counter alone. Otherwise it writes the target, here 0x08001234.
// Variable 5 is 7 as a byte and 300 as a halfword, so the last row fails to match only if the
// halfword is the one read.
TEST_F(ActorCommands, ConditionalSkipGoesOnOrJumps) {
    write_byte_variable(core(), 5, 7);
    write_halfword_variable(core(), 5, 300);
    struct Row {
        uint8_t halfword;
        uint16_t value;
        int32_t count;
    } rows[] = {{0, 7, 9}, {0, 8, kScriptPcMoved}, {1, 300, 9}, {1, 7, kScriptPcMoved}};
    for (const Row& row : rows) {
        // A row that jumps leaves the counter at 0x08001234, so it is set back before the next row
        // is judged.
        core().write32(kScriptPc, 0x08001000);
        int32_t count = 0;
        ASSERT_EQ(script(0x08050C85, {row.halfword, 5, 0, uint8_t(row.value), uint8_t(row.value >> 8), 0x34, 0x12, 0x00,
                                      0x08},
                         count),
                  kDone);
        EXPECT_EQ(count, row.count);
        EXPECT_EQ(core().read32(kScriptPc), row.count == 9 ? 0x08001000u : 0x08001234u);
    }
}

// The operands are an actor, then a whole part and a fraction in 1/256 steps. Height and y take
// the whole part first: 0x01, 0x40 is 1.25, or 0x14000. Height keeps 0xFF as 255, giving 0xFF8000.
// The x form takes the fraction first and signs the whole part, so 0x80, 0xFF is -1 + 0.5.
TEST_F(ActorCommands, AccelerationsSignTheirWholePartOnlyInX) {
    ASSERT_EQ(script(0x0801D9F8, {3, 0xFF, 0x80}), kDone);
    EXPECT_EQ(word(actor(3) + actor::kAccelerationHeight), 0xFF8000u);
    ASSERT_EQ(script(0x0801DA18, {3, 0x01, 0x40}), kDone);
    EXPECT_EQ(word(actor(3) + actor::kAccelerationY), 0x14000u);
    ASSERT_EQ(script(0x0801D9C4, {3, 0x80, 0xFF}), kDone);
    EXPECT_EQ(word(actor(3) + actor::kAccelerationX), uint32_t(-0x10000 + 0x8000));
}

TEST_F(ActorCommands, SavedSlotsCopyRecordsAndBack) {
    core().write32(actor(2) + actor::kX, 0x111);
    core().write8(actor(2) + actor::kWait, 9);
    core().write32(actor(5) + actor::kX, 0x555);
    ASSERT_EQ(script(0x0801D798, {2, 255}), kDone);
    EXPECT_EQ(word(kSavedActorSlots + actor::kX), 0x111u);
    core().write32(actor(2) + actor::kX, 0);
    // This takes no operands: it knows from the earlier save which actor the slot belongs to. X
    // was zeroed in between, so the value can only have come back from the slot.
    ASSERT_EQ(script(0x0801D840), kDone);
    EXPECT_EQ(word(actor(2) + actor::kX), 0x111u);
    EXPECT_EQ(core().read8(actor(2) + actor::kWait), 9);
    // Also works on the remembered actor without operands. It zeroes the wait count, 9 after the
    // restore, and leaves the position in place, as the swap below shows.
    ASSERT_EQ(script(0x0801D7E8), kDone);
    EXPECT_EQ(core().read8(actor(2) + actor::kWait), 0);
    // A swap, unlike the save above: both records change, so actor 5 now holds the 0x111 that was
    // in actor 2.
    ASSERT_EQ(script(0x0801DAD0, {2, 5}), kDone);
    EXPECT_EQ(word(actor(2) + actor::kX), 0x555u);
    EXPECT_EQ(word(actor(5) + actor::kX), 0x111u);
    // A one-way copy with the source first and the destination second. The order matters, because
    // {2, 5} would overwrite actor 5 instead.
    ASSERT_EQ(script(0x0801DAA0, {5, 2}), kDone);
    EXPECT_EQ(word(actor(2) + actor::kX), 0x111u);
}

// ---------------------------------------------------------------- walk to a point

TEST_F(ActorCommands, WalkToAPointStepsOnePixelAtTheEndAndStandsOnWholePixels) {
    GuestWriter g(core());
    g.put32(kWalkToWalkingScripts + 16 + 4 * 3, 0x08400003).put32(kWalkToStandingScripts + 16 + 4 * 3, 0x08410003);
    // Makes the walking actor the partner with following switched on. The walk command has to
    // switch following off, which the test checks after the first call.
    g.put8(kPartnerIndex, 2).put8(kPartnerFollowFlag, 1);
    place(2, 10, 20);
    write_halfword_variable(core(), 70, 11);
    write_halfword_variable(core(), 71, 20);
    // The first operand, 60, names a run of byte variables that carry the walk from call to call:
    // 60 is the phase (1 walking, 2 arrived) and 61 the direction, 0 to 3. 70 and 71 are the
    // variables holding the target, not coordinates. The actor is 2, the speed 3, and the last
    // byte chooses whether y goes first.
    const std::vector<uint8_t> operands = {60, 70, 71, 1, 2, 0, 0, 3, 0};
    int32_t count = 0;
    ASSERT_EQ(script(0x0801D120, operands, count), kDone);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(core().read8(kPartnerFollowFlag), 0);
    EXPECT_EQ(read_byte_variable(core(), 60), 1);
    EXPECT_EQ(read_byte_variable(core(), 61), 3);  // right
    EXPECT_EQ(word(actor(2) + actor::kVelocityX), 0x10000u);  // 1 px, not the speed
    EXPECT_EQ(word(actor(2) + actor::kScriptBase), 0x08400003u);
    // Arrived with a fraction left over.
    core().write32(actor(2) + actor::kX, (11u << 16) + 0x1234);
    // The low bits of this byte hold the facing, and the high digit must survive. Direction 3,
    // right, is facing 4, so 0x51 becomes 0x54. Arrival is judged on whole pixels, so x = 11 plus
    // a fraction counts as there and the fraction is then dropped.
    core().write8(actor(2) + actor::kActive, 0x51);
    ASSERT_EQ(script(0x0801D120, operands), kDone);
    EXPECT_EQ(read_byte_variable(core(), 60), 2);
    EXPECT_EQ(word(actor(2) + actor::kX), whole_position(11));
    EXPECT_EQ(word(actor(2) + actor::kVelocityX), 0u);
    EXPECT_EQ(word(actor(2) + actor::kScriptBase), 0x08410003u);
    EXPECT_EQ(core().read8(actor(2) + actor::kActive), 0x54);
    // Done: further calls change nothing.
    core().write32(actor(2) + actor::kX, whole_position(50));
    // The phase in variable 60 is 2 now, so moving the actor away from the target does not start
    // the walk again. A script that wants a new walk has to reset that variable.
    ASSERT_EQ(script(0x0801D120, operands), kDone);
    EXPECT_EQ(word(actor(2) + actor::kVelocityX), 0u);
}

// The target is actor 3, 40 pixels to the right and 30 down. The last operand asks for y first, so
// the actor goes down although x is the longer way. The speed of 4 pixels gives 0x40000. This form
// uses 10 operand bytes, one more than the walk to a point.
TEST_F(ActorCommands, WalkRelativeToATargetGoesYFirstAtFullSpeed) {
    place(3, 50, 50);
    place(2, 10, 20);
    const std::vector<uint8_t> operands = {60, 0, 3, 0, 0, 2, 0, 0, 4, 1};
    int32_t count = 0;
    ASSERT_EQ(script(0x0801CF00, operands, count), kDone);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(read_byte_variable(core(), 61), 1);  // down first
    EXPECT_EQ(word(actor(2) + actor::kVelocityY), 0x40000u);
    EXPECT_EQ(word(actor(2) + actor::kVelocityX), 0u);
}

TEST_F(ActorCommands, WalkToChoosesTheAxisAndStepsTheLastPixelEitherWay) {
    struct Case {
        int16_t tx, ty;
        uint8_t y_first;
        uint8_t direction;
        int32_t vx, vy;
    } cases[] = {
        {10, 25, 0, 1, 0, 4},   // no x left: y even without y-first
        {30, 25, 0, 3, 4, 0},   // x first
        {30, 25, 1, 1, 0, 4},   // y first
        {9, 20, 0, 2, -1, 0},   // one pixel left: a step of 1
        {10, 19, 0, 0, 0, -1},  // one pixel up
        {30, 20, 1, 3, 4, 0},   // y first with no y left: x
    };
    for (const Case& c : cases) {
        // The phase and direction are kept in variables, so without a fresh core each case would
        // carry on the walk of the one before.
        boot();
        place(2, 10, 20);
        write_halfword_variable(core(), 70, uint16_t(c.tx));
        write_halfword_variable(core(), 71, uint16_t(c.ty));
        ASSERT_EQ(script(0x0801D120, {60, 70, 71, 1, 2, 0, 0, 4, c.y_first}), kDone);
        EXPECT_EQ(read_byte_variable(core(), 61), c.direction) << c.tx << "," << c.ty;
        EXPECT_EQ(int32_t(word(actor(2) + actor::kVelocityX)), c.vx << 16) << c.tx << "," << c.ty;
        EXPECT_EQ(int32_t(word(actor(2) + actor::kVelocityY)), c.vy << 16) << c.tx << "," << c.ty;
    }
    // The walking script restarts only when the direction changes.
    boot();
    GuestWriter(core()).put32(kWalkToWalkingScripts + 16 + 4 * 3, 0x08400003);
    place(2, 10, 20);
    write_halfword_variable(core(), 70, 30);
    write_halfword_variable(core(), 71, 20);
    ASSERT_EQ(script(0x0801D120, {60, 70, 71, 1, 2, 0, 0, 4, 0}), kDone);
    // An offset of 6 marks a script already under way. Restarting it would send the offset back to
    // the beginning, and the walking animation would stick on its first frames if that happened on
    // every call.
    core().write16(actor(2) + actor::kScriptOffset, 6);
    ASSERT_EQ(script(0x0801D120, {60, 70, 71, 1, 2, 0, 0, 4, 0}), kDone);
    EXPECT_EQ(core().read16(actor(2) + actor::kScriptOffset), 6);
}

// The result is 2 for rows up to 71 and 1 from row 72 on. A partner on any row but 71 decides
// alone. At 71 the answer depends on byte variable 18: in one case the two rows are summed, so 71
// + 71 = 142 gives 2 and 72 + 71 = 143 gives 1. In the other the player's row decides, unless it
// is close to the middle, where the actor named by the variable decides with the same 71/72 limit.
TEST_F(ActorCommands, PartyScreenHalfAnswersByThePartnersRow) {
    struct Case {
        uint8_t compared;  // byte variable 18
        int16_t player_y, partner_y, compared_y;
        uint16_t result;
    } cases[] = {
        {2, 71, 71, 0, 2},   {2, 72, 71, 0, 1},    // the pair's rows added up against 142
        {8, 50, 71, 0, 2},   {8, 80, 71, 0, 1},    // the player alone
        {8, 65, 71, 60, 2},  {8, 65, 71, 100, 1},  // near the middle the compared actor decides
        {8, 70, 71, 71, 2},  {8, 70, 71, 72, 1},
        {2, 200, 60, 0, 2},  {2, 0, 72, 0, 1},     // the partner away from row 71 answers by itself
    };
    for (const Case& c : cases) {
        boot();
        GuestWriter(core()).put8(kPlayerIndex, 1).put8(kPartnerIndex, 3);
        write_byte_variable(core(), 18, c.compared);
        core().write16(actor(1) + actor::kScreenY, uint16_t(c.player_y));
        core().write16(actor(3) + actor::kScreenY, uint16_t(c.partner_y));
        core().write16(actor(8) + actor::kScreenY, uint16_t(c.compared_y));
        ASSERT_EQ(script(0x0801CE90), kDone);
        EXPECT_EQ(read_result_word(core()), c.result) << int(c.compared) << " " << c.player_y << " " << c.partner_y;
    }
}

// ---------------------------------------------------------------- wander

class Wander : public ActorCommands {
protected:
    // Replaces the base version, so it has to call boot() itself. One test also calls it again in
    // a loop to get a new core with these tables in place.
    void SetUp() override {
        boot();
        for (uint32_t d = 0; d < 4; ++d) {
            // Walking scripts are found by direction, 0 to 3, and standing scripts by facing, 1 to
            // 4. The low digits of the fake addresses repeat the index, so an expected 0x08430003
            // reads as standing with facing 3.
            GuestWriter(core()).put32(kWanderWalkingScripts + 16 + 4 * d, 0x08420000 + d);
            GuestWriter(core()).put32(kWanderStandingScripts + 16 + 4 * (d + 1), 0x08430000 + d + 1);
        }
        core().write8(kPlayerIndex, 1);
        place(1, 400, 400);  // far from the villager
        place(5, 100, 100);
        // Facing 2, down. The stop test relies on it when it expects the standing script
        // 0x08430002.
        core().write8(actor(5) + actor::kActive, 2);
    }
    // Record B for actor 5 over a box around (x0, y0)-(x1, y1) in pixels.
    void set_up_record(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint8_t pause_max) {
        uint32_t yield = 0;
        // The box corners are four 16-bit numbers, low byte first. Then comes the speed, fraction
        // before whole, so 0x00, 0x01 is one pixel per frame. 1 and 2 bound the leg length in
        // units of 8 pixels, 3 and pause_max bound the pause, and the last two are the actor and
        // the kind. gtest's ASSERT macros need a function that returns void, which is why the
        // helper returns nothing.
        ASSERT_EQ(actor_form(0x0801E45C, actor(6),
                             {uint8_t(x0), uint8_t(x0 >> 8), uint8_t(y0), uint8_t(y0 >> 8), uint8_t(x1), uint8_t(x1 >> 8),
                              uint8_t(y1), uint8_t(y1 >> 8), 0x00, 0x01, 1, 2, 3, pause_max, 5, 1},
                             yield),
                  kDone);
        EXPECT_EQ(yield, 0u);
    }
    DispatchResult step(uint32_t& yield) { return actor_form(0x0801E4E4, actor(6), {5}, yield); }
};

// The box is stored as four fixed-point words, left at offset 0 and bottom at 12. There are two
// records, and the actor operand picks one, so actor 5 must fill B and leave A untouched.
TEST_F(Wander, SetUpFillsTheRecordOfItsActor) {
    set_up_record(10, 20, 30, 40, 0);
    EXPECT_EQ(word(kWanderRecordB + 0), whole_position(10));
    EXPECT_EQ(word(kWanderRecordB + 12), whole_position(40));
    EXPECT_EQ(word(kWanderRecordB + wander::kSpeed), 0x10000u);
    EXPECT_EQ(core().read8(kWanderRecordB + wander::kActor), 5);
    EXPECT_EQ(core().read8(kWanderRecordB + wander::kKind), 1);
    EXPECT_EQ(core().read8(kWanderRecordA + wander::kActor), 0);  // A is actor 16's
}

// The search gives up after the directions run out but still starts a leg: phase 1, a walking
// script and a length, with both velocities at zero, so the villager walks on the spot. Which
// direction comes last depends on the random draw, so only its range is checked and the script is
// compared through it.
TEST_F(Wander, AllDirectionsBlockedStillStartsWalkingTheLastOneTried) {
    set_up_record(100, 100, 100, 100, 0);  // a box of one pixel: every step leaves it
    uint32_t yield = 0;
    ASSERT_EQ(step(yield), kDone);
    EXPECT_EQ(yield, 1u);
    const uint8_t facing = core().read8(actor(5) + actor::kActive);
    ASSERT_GE(facing, 1);
    ASSERT_LE(facing, 4);
    EXPECT_EQ(word(actor(5) + actor::kScriptBase), 0x08420000u + facing - 1);
    EXPECT_EQ(word(actor(5) + actor::kVelocityX), 0u);
    EXPECT_EQ(word(actor(5) + actor::kVelocityY), 0u);
    EXPECT_EQ(core().read8(kWanderRecordB + wander::kPhase), 1);
    const uint32_t left = word(kWanderRecordB + wander::kDistanceLeft);
    EXPECT_TRUE(left == 0x80000 || left == 0x100000) << left;  // 1 or 2 legs of 8 px
}

TEST_F(Wander, NoPauseMaximumTurnsAtTheEndOfALeg) {
    set_up_record(0, 0, 300, 300, 0);
    // 0x8000 is half a pixel, less than the one-pixel step, so the leg ends on this very call. The
    // 0x77 written next is a marker: it stays if no pause is drawn.
    GuestWriter(core()).put8(kWanderRecordB + wander::kPhase, 1).put32(kWanderRecordB + wander::kDistanceLeft, 0x8000);
    GuestWriter(core()).put16(kWanderRecordB + wander::kPauseLeft, 0x77);
    uint32_t yield = 0;
    ASSERT_EQ(step(yield), kDone);
    EXPECT_EQ(yield, 1u);
    EXPECT_EQ(core().read8(kWanderRecordB + wander::kPhase), 1);  // walking again, no pause
    EXPECT_EQ(core().read16(kWanderRecordB + wander::kPauseLeft), 0x77);
    EXPECT_NE(word(kWanderRecordB + wander::kDistanceLeft), 0u);
}

// Ending a leg draws a pause between 3 and 5, and that call does not count toward it. With a pause
// of 3, two more calls stay in phase 2 and the third goes back to walking, which is why the loop
// runs pause - 1 times.
TEST_F(Wander, PauseCountsDownThenWalks) {
    set_up_record(0, 0, 300, 300, 5);
    GuestWriter(core()).put8(kWanderRecordB + wander::kPhase, 1).put32(kWanderRecordB + wander::kDistanceLeft, 0x8000);
    core().write8(actor(5) + actor::kActive, 3);
    uint32_t yield = 0;
    ASSERT_EQ(step(yield), kDone);
    EXPECT_EQ(core().read8(kWanderRecordB + wander::kPhase), 2);
    EXPECT_EQ(word(actor(5) + actor::kScriptBase), 0x08430003u);  // standing, facing left
    const uint16_t pause = core().read16(kWanderRecordB + wander::kPauseLeft);
    EXPECT_GE(pause, 3);
    EXPECT_LE(pause, 5);
    for (uint16_t i = 1; i < pause; ++i) ASSERT_EQ(step(yield), kDone);
    EXPECT_EQ(core().read8(kWanderRecordB + wander::kPhase), 2);
    ASSERT_EQ(step(yield), kDone);
    EXPECT_EQ(core().read8(kWanderRecordB + wander::kPhase), 1);
}

// The stop acts on two actors. Villager 5 loses its velocity and gets the standing script of its
// facing, while caller 6 is switched off by clearing its active byte. The flag is cleared as well,
// so one raise stops once, and yield stays 0.
TEST_F(Wander, StopFlagStandsTheVillagerAndEndsTheCaller) {
    set_up_record(0, 0, 300, 300, 0);
    write_flag(core(), 701, true);
    core().write8(actor(6) + actor::kActive, 1);
    core().write32(actor(5) + actor::kVelocityX, 0x10000);
    uint32_t yield = 0;
    ASSERT_EQ(step(yield), kDone);
    EXPECT_EQ(yield, 0u);
    EXPECT_FALSE(read_flag(core(), 701));
    EXPECT_EQ(core().read8(actor(6) + actor::kActive), 0);
    EXPECT_EQ(word(actor(5) + actor::kVelocityX), 0u);
    EXPECT_EQ(word(actor(5) + actor::kScriptBase), 0x08430002u);
}

TEST_F(Wander, FailuresOfTheStep) {
    uint32_t yield = 0;
    EXPECT_EQ(step(yield), kDone);  // no record for this actor: nothing
    set_up_record(0, 0, 300, 300, 0);
    // An unknown hook address.
    write_byte_variable(core(), 173, 1);
    // With byte variable 173 set, the step calls the routine whose address is in this pointer
    // register. An address it doesn't know makes the step fail instead of being skipped.
    write_pointer_register(core(), 0, 0x08123456);
    EXPECT_EQ(step(yield), kFailed);
    // The hook is switched off again so that the next failure can only come from the phase. 9 is
    // outside the phases 0, 1 and 2 that the step uses.
    write_byte_variable(core(), 173, 0);
    GuestWriter(core()).put8(kWanderRecordB + wander::kPhase, 9);
    EXPECT_EQ(step(yield), kFailed);
    GuestWriter(core()).put8(kWanderRecordB + wander::kPhase, 0).put8(kWanderRecordB + wander::kActor, 5);
    // With 5 actors the valid indexes are 0 to 4, so the record's actor 5 is now outside the
    // table. The phase was put back to 0 first, to leave this as the single cause.
    core().write8(kActorCount, 5);
    EXPECT_EQ(step(yield), kFailed);
}

TEST_F(Wander, PlayerCloseAheadBlocksTheStep) {
    set_up_record(0, 0, 300, 300, 0);
    place(1, 100, 120);  // 20 px below the villager
    core().write32(actor(5) + actor::kVelocityY, 0x10000);
    bool blocked = false;
    // The return value says whether the check could be made, and blocked carries the answer. The
    // direction argument, 1 for down, decides on which side the player matters. A blocked step
    // also zeroes the velocity.
    ASSERT_TRUE(check_wander_step(core(), kWanderRecordB, 5, 1, blocked));
    EXPECT_TRUE(blocked);
    EXPECT_EQ(word(actor(5) + actor::kVelocityY), 0u);
    core().write32(actor(5) + actor::kVelocityX, 0x10000);
    // blocked still holds true from the call before, so this also shows that the check writes
    // false and doesn't just leave it alone. Direction 255, used next, leaves the player out
    // altogether.
    ASSERT_TRUE(check_wander_step(core(), kWanderRecordB, 5, 3, blocked));  // walking right, player below
    EXPECT_FALSE(blocked);
    ASSERT_TRUE(check_wander_step(core(), kWanderRecordB, 5, 255, blocked));
    EXPECT_FALSE(blocked);
}

// A step is blocked when the actor is at or past an edge and moving outward. At x = 50, the left
// edge, moving left is blocked, but at 49 moving right is free, so a villager outside the box can
// come back. Each axis is judged alone: at y = 150 with velocity (1, 1), y is stopped and x goes
// on.
TEST_F(Wander, TheBoxStopsOnlyTheAxisThatWouldLeaveIt) {
    struct Case {
        int32_t x, y, vx, vy;  // pixels and whole pixels per frame
        bool blocked;
        int32_t vx_after, vy_after;
    } cases[] = {
        {51, 100, -1, 0, false, -1, 0},  {50, 100, -1, 0, true, 0, 0},   {49, 100, 1, 0, false, 1, 0},
        {199, 100, 1, 0, false, 1, 0},   {200, 100, 1, 0, true, 0, 0},   {200, 100, -1, 0, false, -1, 0},
        {100, 61, 0, -1, false, 0, -1},  {100, 60, 0, -1, true, 0, 0},   {100, 150, 0, 1, true, 0, 0},
        {100, 150, 1, 0, false, 1, 0},   // below the box but not moving down
        {100, 150, 1, 1, true, 1, 0},    // only the leaving axis stops
        {200, 100, 1, 1, true, 0, 1},
    };
    set_up_record(50, 60, 200, 149, 0);
    for (const Case& c : cases) {
        // Position and velocity are written for each case, because a blocked check zeroes the
        // velocity in the actor itself.
        place(5, c.x, c.y);
        core().write32(actor(5) + actor::kVelocityX, uint32_t(c.vx) << 16);
        core().write32(actor(5) + actor::kVelocityY, uint32_t(c.vy) << 16);
        bool blocked = false;
        ASSERT_TRUE(check_wander_step(core(), kWanderRecordB, 5, 255, blocked));
        EXPECT_EQ(blocked, c.blocked) << c.x << "," << c.y << " " << c.vx << "," << c.vy;
        EXPECT_EQ(int32_t(word(actor(5) + actor::kVelocityX)), c.vx_after << 16) << c.x << "," << c.y;
        EXPECT_EQ(int32_t(word(actor(5) + actor::kVelocityY)), c.vy_after << 16) << c.x << "," << c.y;
    }
}

// 40 pixels is 0x280000 in 16.16, and the limit is exclusive: 0x27FFFF blocks and 0x280000 does
// not. Both distances must be under it, so an x distance of exactly 40 frees the step even with
// the player near in y.
TEST_F(Wander, ThePlayerBlocksOnlyWithinFortyPixelsOnBothAxes) {
    set_up_record(0, 0, 300, 300, 0);
    struct Case {
        int32_t dx, dy;  // player minus villager, 16.16
        bool blocked;
    } cases[] = {{0, 0x27FFFF, true}, {0, 0x280000, false}, {0x27FFFF, 0x27FFFF, true}, {0x280000, 0x270000, false}};
    for (const Case& c : cases) {
        core().write32(actor(1) + actor::kX, word(actor(5) + actor::kX) + uint32_t(c.dx));
        core().write32(actor(1) + actor::kY, word(actor(5) + actor::kY) + uint32_t(c.dy));
        core().write32(actor(5) + actor::kVelocityY, 0x10000);
        bool blocked = false;
        ASSERT_TRUE(check_wander_step(core(), kWanderRecordB, 5, 1, blocked));  // walking down, toward the player
        EXPECT_EQ(blocked, c.blocked) << std::hex << c.dx << " " << c.dy;
    }
}

TEST_F(Wander, ABlockedDirectionPassesToTheNextOne) {
    // Seeds of zero draw direction 0 each time: up is blocked, so down is
    // tried next; only a search that moves on by one finds it before right.
    GuestWriter(core()).put32(0x03000000, 0).put32(0x03000004, 0).put32(0x03000008, 0);
    set_up_record(100, 100, 300, 300, 0);  // the villager stands on the box's top-left corner
    uint32_t yield = 0;
    ASSERT_EQ(step(yield), kDone);
    EXPECT_EQ(core().read8(actor(5) + actor::kActive), 2);
    EXPECT_EQ(word(actor(5) + actor::kVelocityY), 0x10000u);
    EXPECT_EQ(word(actor(5) + actor::kScriptBase), 0x08420001u);
}

TEST_F(Wander, WhileWalkingThePlayerBlocksOnlyWithTheWalkStateBit) {
    for (bool walk_state : {false, true}) {
        SetUp();
        set_up_record(0, 0, 300, 300, 0);
        // 4 pixels and a tiny remainder. One step takes 0x10000 off and leaves 0x30008, and the
        // odd 8 tells this leg from a newly drawn one, whose length is a multiple of 8 pixels.
        GuestWriter(core()).put8(kWanderRecordB + wander::kPhase, 1).put32(kWanderRecordB + wander::kDistanceLeft, 0x40008);
        core().write8(actor(5) + actor::kActive, 2);  // walking down
        core().write32(actor(5) + actor::kVelocityY, 0x10000);
        place(1, 100, 120);
        // The player stands 20 pixels ahead in both rounds, and just this bit, 0x08, decides
        // whether that matters during a leg. The distance is reduced before the check, so it ends
        // up the same blocked or not.
        core().write8(kWalkStateByte, walk_state ? 0x08 : 0);
        uint32_t yield = 0;
        ASSERT_EQ(step(yield), kDone);
        EXPECT_EQ(yield, 1u);
        if (!walk_state) {
            EXPECT_EQ(word(actor(5) + actor::kVelocityY), 0x10000u);  // walks on
            EXPECT_EQ(word(kWanderRecordB + wander::kDistanceLeft), 0x30008u);
        } else {
            // Blocked: a new direction is drawn, and the leg keeps what was left.
            EXPECT_EQ(word(kWanderRecordB + wander::kDistanceLeft), 0x30008u);
            EXPECT_NE(core().read8(actor(5) + actor::kActive), 2);
        }
    }
}

// One step takes 0x10008 down to 8. The blocked path raises that to 16, so the leg goes on with a
// nonzero remainder in the new direction.
TEST_F(Wander, ABlockedStepNearTheEndOfALegKeepsSixteen) {
    set_up_record(0, 0, 300, 300, 0);
    GuestWriter(core()).put8(kWanderRecordB + wander::kPhase, 1).put32(kWanderRecordB + wander::kDistanceLeft, 0x10008);
    core().write8(actor(5) + actor::kActive, 2);
    core().write32(actor(5) + actor::kVelocityY, 0x10000);
    place(1, 100, 120);
    core().write8(kWalkStateByte, 0x08);
    uint32_t yield = 0;
    ASSERT_EQ(step(yield), kDone);
    EXPECT_EQ(word(kWanderRecordB + wander::kDistanceLeft), 16u);  // not a new leg length
}

// ---------------------------------------------------------------- turn toward

TEST_F(ActorCommands, TurnTowardStepsEveryFourFramesUntilFacingTheTarget) {
    // From up (1) toward down (2): by way of right (4).
    rom.put8(kTurnStepTable + 4 * 1 + 2, 4).put8(kTurnStepTable + 4 * 4 + 2, 2);
    boot();
    // One script for each of the eight-way indexes. Facing 2 maps to index 4 through the table set
    // up in the fixture, hence the 0x08440004 expected at the end.
    for (uint32_t i = 0; i < 8; ++i) GuestWriter(core()).put32(kTurnScripts + 32 + 4 * i, 0x08440000 + i);
    place(2, 50, 50);
    place(3, 50, 90);
    core().write8(actor(2) + actor::kActive, 1);
    uint32_t yield = 0;
    // Set-up stores the turning actor and its target in the turn record. The step routine called
    // in the loop has no operands and works from that record, so it must come second.
    ASSERT_EQ(actor_form(0x0801E718, actor(2), {2, 3, 1}, yield), kDone);
    std::vector<uint8_t> facings;
    for (int frame = 0; frame < 10; ++frame) {
        ASSERT_EQ(actor_form(0x0801E740, actor(2), {}, yield), kDone);
        EXPECT_EQ(yield, 1u);
        facings.push_back(core().read8(actor(2) + actor::kActive));
    }
    // The first call turns at once, from 1 to 4. The new facing holds for four frames, and the
    // fifth call moves to 2. The routine yields in the later frames too, since it goes on watching
    // the target.
    EXPECT_EQ(facings, (std::vector<uint8_t>{4, 4, 4, 4, 2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(core().read8(kTurnRecord), 2);  // facing the target
    EXPECT_EQ(word(actor(2) + actor::kScriptBase), 0x08440004u);  // the script index of facing 2
}

TEST_F(ActorCommands, TurnTowardStartsAgainWhenTheTargetMoves) {
    // The step table is indexed by 4 * current facing + wanted facing and gives the next facing.
    // Opposite facings usually pass through a side, but this entry goes straight from 2 to 1, so
    // the test sees the restart in a single call.
    rom.put8(kTurnStepTable + 4 * 2 + 1, 1);  // from down toward up: straight to up
    boot();
    place(2, 50, 50);
    place(3, 50, 90);
    core().write8(actor(2) + actor::kActive, 2);
    uint32_t yield = 0;
    ASSERT_EQ(actor_form(0x0801E718, actor(2), {2, 3, 1}, yield), kDone);
    ASSERT_EQ(actor_form(0x0801E740, actor(2), {}, yield), kDone);
    EXPECT_EQ(core().read8(kTurnRecord), 2);  // already facing it
    place(3, 50, 10);                         // the target goes above
    // The same call notices that the target moved, sets the record back to 1 (turning) and takes
    // the first step, without a new set-up.
    ASSERT_EQ(actor_form(0x0801E740, actor(2), {}, yield), kDone);
    EXPECT_EQ(core().read8(kTurnRecord), 1);
    EXPECT_EQ(core().read8(actor(2) + actor::kActive), 1);
}

TEST_F(ActorCommands, TurnByVariablesStepsEveryFourthCallAndStopsAtTheTarget) {
    for (uint32_t i = 0; i < 8; ++i) GuestWriter(core()).put32(kTurnScripts + 4 * i, 0x08440000 + i);
    // Target 7, facing 5: clockwise is shorter (one past 6).
    write_byte_variable(core(), 50, 8);
    // Four variables in a row carry the turn: 50 the target, 51 the facing, 52 the turn under way
    // (0 when finished) and 53 the wait. The start command lowers the target from 8 to 7, so
    // scripts count it from 1 while the facing counts from 0.
    write_byte_variable(core(), 51, 5);
    ASSERT_EQ(script(0x0801CA3C, {50}), kDone);
    EXPECT_EQ(read_byte_variable(core(), 50), 7);
    EXPECT_EQ(read_byte_variable(core(), 52), 1);
    EXPECT_EQ(read_byte_variable(core(), 53), 0);
    core().write8(kScriptSoundBits, 0x80);  // a one-shot mute waits for the next start
    ASSERT_EQ(script(0x0801CA74, {50, 2, 0}), kDone);
    EXPECT_EQ(read_byte_variable(core(), 51), 6);
    EXPECT_EQ(core().read32(actor(2) + actor::kScriptBase), 0x08440006u);
    EXPECT_EQ(core().read8(kScriptSoundBits) & 0x80, 0);
    EXPECT_EQ(core().read8(actor(2) + actor::kFlags) & kFlagMuted, 0);  // the second start cleared it
    // The first call already stepped from 5 to 6. These four leave the facing alone and the next
    // one moves it to 7, so steps lie five calls apart here.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(script(0x0801CA74, {50, 2, 0}), kDone);
    EXPECT_EQ(read_byte_variable(core(), 51), 6);  // still waiting
    ASSERT_EQ(script(0x0801CA74, {50, 2, 0}), kDone);
    EXPECT_EQ(read_byte_variable(core(), 51), 7);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(script(0x0801CA74, {50, 2, 0}), kDone);
    EXPECT_EQ(read_byte_variable(core(), 52), 0);  // facing the target: the turn ended
    // The partner form without a partner ends at once.
    write_byte_variable(core(), 52, 1);
    ASSERT_EQ(script(0x0801CA74, {50, 129, 0}), kDone);
    EXPECT_EQ(read_byte_variable(core(), 52), 0);
}

// ---------------------------------------------------------------- mirror

TEST_F(ActorCommands, MirrorFollowsTheSourceScriptAcrossTheAxis) {
    core().write8(kPlayerIndex, 1);
    // Byte variable 35 names the actor used as the player's mirror image, and halfword variable 52
    // holds the row of the axis in pixels.
    write_byte_variable(core(), 35, 6);
    write_halfword_variable(core(), 52, 100);
    place(1, 0, 80);
    // Two parallel lists of script addresses. The source's script is looked up in the first, and
    // the entry at the same place in the second, here the fourth, is given to the mirror.
    GuestWriter(core()).put32(0x02002D60 + 12, 0x08450000).put32(0x02002E04 + 12, 0x08460000);
    core().write32(actor(1) + actor::kScriptBase, 0x08450000);
    core().write16(actor(1) + actor::kScriptOffset, 14);
    core().write8(actor(1) + actor::kWait, 3);
    uint32_t yield = 0;
    ASSERT_EQ(actor_form(0x080CD39D, actor(0), {}, yield), kDone);
    EXPECT_EQ(yield, 1u);
    // With the axis at 100 and the source at 80 this is 2 * (100 - 80) - 16 = 24 pixels. The
    // script offset is copied too, so both actors show the same frame.
    EXPECT_EQ(word(actor(6) + actor::kY), uint32_t(2 * (0x640000 - int32_t(whole_position(80))) - 0x100000));
    EXPECT_EQ(word(actor(6) + actor::kScriptBase), 0x08460000u);
    EXPECT_EQ(core().read16(actor(6) + actor::kScriptOffset), 14);
    EXPECT_EQ(core().read8(actor(1) + actor::kWait), 0);
    core().write32(actor(1) + actor::kScriptBase, 0x08470000);  // in neither list
    ASSERT_EQ(actor_form(0x080CD39C, actor(0), {}, yield), kDone);
    // A script that is in neither list gets a fixed default, started from offset 0 instead of the
    // source's 14.
    EXPECT_EQ(word(actor(6) + actor::kScriptBase), 0x088FC9F9u);
    EXPECT_EQ(core().read16(actor(6) + actor::kScriptOffset), 0);
}

TEST_F(ActorCommands, ThePartnerIsMirroredOnlyWithItsBit) {
    for (bool bit : {false, true}) {
        boot();
        core().write8(kPlayerIndex, 1);
        core().write8(kPartnerIndex, 3);
        write_byte_variable(core(), 35, 6);
        write_halfword_variable(core(), 52, 100);
        place(3, 0, 90);
        core().write32(actor(3) + actor::kScriptBase, 0x08470000);  // in neither list: the default
        // Bit 0 of this byte switches the partner's mirror on. Without it actor 5 must stay as the
        // new core left it, with script and y at 0. With it, y is 2 * (100 - 90) - 16 = 4 pixels.
        core().write8(kScriptSoundBits, bit ? 1 : 0);
        uint32_t yield = 0;
        ASSERT_EQ(actor_form(0x080CD39C, actor(0), {}, yield), kDone);
        // Actor 5, just before the player's mirror, mirrors the partner.
        EXPECT_EQ(word(actor(5) + actor::kScriptBase), bit ? 0x088FCA01u : 0u);
        EXPECT_EQ(word(actor(5) + actor::kY), bit ? uint32_t(2 * (0x640000 - int32_t(whole_position(90))) - 0x100000) : 0u);
    }
}

// ---------------------------------------------------------------- text form and poses

TEST_F(ActorCommands, TextFormAnswersOnlyItsList) {
    // kNotMine differs from kFailed: it says the address belongs to some other handler, so a
    // dispatcher can go on asking.
    EXPECT_EQ(run_actor_command_text_routine(core(), 0x0801D120), kNotMine);  // a command, not in the list
    EXPECT_EQ(run_actor_command_text_routine(core(), 0x08123456), kNotMine);
    ASSERT_EQ(run_actor_command_text_routine(core(), 0x080202AD), kDone);
    EXPECT_EQ(core().read8(kFlagBits) & 0x20, 0x20);
    EXPECT_TRUE(dispatch_text_routine(core(), 0x0801ECE8));
    EXPECT_EQ(read_halfword_variable(core(), 34), 152);
    // The screen-half routines go to the script head.
    core().write8(kPlayerIndex, 1);
    write_byte_variable(core(), 18, 9);
    core().write16(actor(1) + actor::kScreenY, 30);
    EXPECT_EQ(run_actor_command_text_routine(core(), 0x0801CDA4), kDone);
    // Row 30 is in the upper half, which is 2 as in the party test, but this routine puts its
    // answer in byte variable 96 and not in the result word.
    EXPECT_EQ(read_byte_variable(core(), 96), 2);
}

TEST_F(ActorCommands, DialoguePosesReachedDownTheScriptChain) {
    // Actor 13 is the partner and is following. The pose places it itself, so following must be
    // switched off.
    GuestWriter(core()).put8(kPartnerIndex, 13).put8(kPartnerFollowFlag, 1);
    ASSERT_EQ(script(0x0801F2DD), kDone);
    EXPECT_EQ(word(actor(10) + actor::kScriptBase), 0x088A4944u);
    EXPECT_EQ(word(actor(13) + actor::kScriptBase), 0x088A844Au);
    EXPECT_EQ(core().read8(kPartnerFollowFlag), 0);
    EXPECT_EQ(core().read8(kSpeakerIndex), 10);
    EXPECT_EQ(word(kSpeakerScript), 0x088A4944u);
    // The second pose passes the speaker's role from actor 10 to actor 13 and makes 13 the parent
    // of actor 14.
    ASSERT_EQ(run_dialogue_pose_routine(core(), 0x0801F684), kDone);
    EXPECT_EQ(core().read8(kSpeakerIndex), 13);
    EXPECT_EQ(core().read8(actor(14) + actor::kParent), 13);
    // An address a few bytes into a pose routine is not an entry point, so it is refused as not
    // belonging here.
    EXPECT_EQ(run_dialogue_pose_routine(core(), 0x0801F2E0), kNotMine);
}

TEST_F(ActorCommands, RememberedDialogueActorsComeBackFacingAsBefore) {
    place(10, 20, 30);
    place(13, 40, 50);
    core().write8(actor(10) + actor::kActive, 3);
    core().write8(actor(13) + actor::kActive, 0x12);
    ASSERT_EQ(script(0x0801FDC8), kDone);
    EXPECT_EQ(read_byte_variable(core(), 116), 3);
    EXPECT_EQ(read_byte_variable(core(), 117), 2);
    // Lays the actor table out afresh, so what the next commands put back has to come from what
    // 0x0801FDC8 remembered. Of the active byte 0x12 only the facing, 2, was kept.
    test::install_actor_table(core(), 20, 8, 19);
    ASSERT_EQ(script(0x0801FE54), kDone);
    EXPECT_EQ(core().read8(actor(10) + actor::kActive), 3);
    EXPECT_EQ(word(actor(10) + actor::kX), whole_position(20));
    EXPECT_EQ(word(actor(10) + actor::kScriptBase), 0x088AC0FDu);
    // Actor 10 was brought back by the command above, and this one brings back actor 13 with its
    // position and script, and makes it the parent of actor 12.
    ASSERT_EQ(script(0x080200AC), kDone);
    EXPECT_EQ(word(actor(13) + actor::kY), whole_position(50));
    EXPECT_EQ(word(actor(13) + actor::kScriptBase), 0x088D74ACu);
    EXPECT_EQ(core().read8(actor(12) + actor::kParent), 13);
    core().write8(kActorCount, 13);
    EXPECT_EQ(script(0x080200AC), kFailed);  // actor 13 is outside the table now
}

}  // namespace
}  // namespace pn
