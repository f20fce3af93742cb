// The animated counter: showing, clamped changes and the counting animation.
#include "screens/counter.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/actors.h"
#include "engine/game_variables.h"
#include "services/dma_queue.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

constexpr uint32_t kActors = 0x2014000;
constexpr uint32_t kTemplates = 0x8400000;  // 32 bytes per kind
constexpr uint32_t kSongTable = 0x86EAE34;
constexpr uint32_t kPlayerTable = 0x86EADEC;

// Each kind has its own template bytes and colours, so a test can tell which kind was used: byte i
// of kind 1's template is 0x40 + i and its first colour is 0x1001.
test::RomBuilder counter_rom() {
    test::RomBuilder rom;
    for (uint32_t kind = 0; kind < 3; ++kind) {
        rom.put32(kCounterFrameTemplates + 4 * kind, kTemplates + 32 * kind);
        for (uint32_t i = 0; i < 32; ++i) rom.put8(kTemplates + 32 * kind + i, uint8_t(0x40 * kind + i));
        for (uint32_t c = 0; c < 3; ++c) rom.put16(kCounterColours + 6 * kind + 2 * c, uint16_t(0x1000 * kind + c + 1));
    }
    rom.put32(kPlayerTable, 0x2003000);  // player 0, never set up: songs on it are accepted
    return rom;
}

// The value the counter frame shows, from its three digit tiles.
int32_t shown(MachineCore& core) {
    int32_t value = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const uint16_t tile = core.read16(kCounterFrame + 6 + 6 * i);
        const int32_t d = tile >= 42 ? tile - 37 : tile - 10;
        value = value * 10 + d;
    }
    return value;
}

class Counter : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    // A new core is built from the current ROM, so tests that change rom call this afterwards.
    // Three actors are just enough for the counter's own actor; with two, a change fails.
    void reset() {
        core = test::make_hardware_core(rom.bytes());
        test::put_actor_table(*core, kActors, 3);
    }

    // Displayed values of the next `frames` animation frames.
    std::vector<int32_t> animate(uint32_t frames) {
        std::vector<int32_t> out;
        for (uint32_t f = 0; f < frames; ++f) {
            uint32_t yield = 0;
            EXPECT_TRUE(step_counter(*core, yield)) << f;
            EXPECT_EQ(yield, 1u);
            out.push_back(shown(*core));
        }
        return out;
    }

    test::RomBuilder rom = counter_rom();
    std::unique_ptr<MachineCore> core;
};

TEST_F(Counter, ShowingDrawsEveryDigitAndQueuesTheColours) {
    write_halfword_variable(*core, kPendingUsedVariable, 42);
    ASSERT_TRUE(show_counter(*core, 7, 1));
    EXPECT_EQ(core->read32(kCounterKind), 1u);
    EXPECT_EQ(read_halfword_variable(*core, kCounterTargetVariable), 42) << "the kind's variable, not the value";
    EXPECT_EQ(core->read8(kCounterFrame), 0x40) << "the kind's template";
    EXPECT_EQ(core->read8(kCounterFrame + 31), 0x40 + 31);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(core->read16(kCounterFrame + 6 + 6 * i), i < 2 ? 10 : 44) << i;
    for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(core->read16(kCounterPalette + 2 * c), 0x1000 + c + 1);
    // The queue entry is source, destination and length: six bytes, three colours, taken from kind
    // 1's place six bytes into the colour table.
    EXPECT_EQ(core->read32(kDmaQueueRing), kCounterColours + 6);
    EXPECT_EQ(core->read32(kDmaQueueRing + 4), kCounterPalette);
    EXPECT_EQ(core->read32(kDmaQueueRing + 8), 6u);

    ASSERT_TRUE(show_counter(*core, 965, 0));
    EXPECT_EQ(shown(*core), 965);
    EXPECT_EQ(core->read16(kCounterFrame + 6), 9 + 37);
    // Digits 0-4 and 5-9 come from two tile runs.
    ASSERT_TRUE(show_counter(*core, 450, 0));
    EXPECT_EQ(core->read16(kCounterFrame + 6), 4 + 10);
    EXPECT_EQ(core->read16(kCounterFrame + 12), 5 + 37);
    EXPECT_EQ(core->read16(kCounterFrame + 18), 0 + 10);
    EXPECT_FALSE(show_counter(*core, 1, 3));
}

TEST_F(Counter, ChangesAreClampedAndSetTheAnimation) {
    struct Case {
        const char* name;
        uint32_t kind;
        bool remove;
        uint16_t value, amount;
        uint16_t moved, result;
        int32_t step;
        uint32_t delay, ticks;
    };
    // Below 32 units the counter moves by 1, waits 32 / moved and ticks once per unit: 7 units
    // give delay 4 and 7 ticks. From 32 on it ticks 32 times in steps of moved / 32, so 64 gives
    // step 2. Moving 0 gives step 0 and 32 ticks. Adding to kind 2 shortens the delay by one.
    // Money at 1001 is cut to 999, so the moved amount wraps to 0xFFFE and the step is 65534 / 32
    // = 2047.
    const Case cases[] = {
        {"money up to 999", 0, false, 997, 5, 2, 999, 1, 16, 2},
        {"money in steps of 2", 0, false, 100, 64, 64, 164, 2, 1, 32},
        {"31 still ticks unit by unit", 0, false, 100, 31, 31, 131, 1, 1, 31},
        {"32 ticks in steps", 0, false, 100, 32, 32, 132, 1, 1, 32},
        {"money already past 999", 0, false, 1001, 5, 0xFFFE, 999, 2047, 1, 32},
        {"money out", 0, true, 500, 64, 64, 436, -2, 1, 32},
        {"too little money to remove", 0, true, 7, 10, 0, 7, 0, 1, 32},
        {"all of it", 0, true, 7, 7, 7, 0, -1, 4, 7},
        {"kind 2 up to 50, one frame less", 2, false, 0, 100, 50, 50, 1, 0, 32},
        {"kind 2 one unit", 2, false, 49, 1, 1, 50, 1, 31, 1},
        {"kind 2 removed keeps its delay", 2, true, 50, 1, 1, 49, -1, 32, 1},
        {"nothing to move", 0, false, 10, 0, 0, 10, 0, 1, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const uint32_t variable = c.kind == 0 ? kMoneyVariable : kCounterExtraVariable;
        write_halfword_variable(*core, variable, c.value);
        write_halfword_variable(*core, kCounterAmountVariable, c.amount);
        // A leftover countdown would hold back the first tick, so the change has to clear it; 5
        // makes that visible.
        core->write32(kCounterCountdown, 5);
        ASSERT_TRUE(start_counter_change(*core, c.kind, c.remove));
        EXPECT_EQ(read_halfword_variable(*core, kCounterAmountVariable), c.moved);
        EXPECT_EQ(read_halfword_variable(*core, variable), c.result);
        EXPECT_EQ(read_halfword_variable(*core, kCounterTargetVariable), c.result);
        EXPECT_EQ(int32_t(core->read32(kCounterStep)), c.step);
        EXPECT_EQ(core->read32(kCounterDelay), c.delay);
        EXPECT_EQ(core->read32(kCounterTicks), c.ticks);
        EXPECT_EQ(core->read32(kCounterCountdown), 0u);
        EXPECT_EQ(shown(*core), c.value) << "the old value until the first tick";
        const uint32_t actor = test::actor_at(*core, kCounterActor);
        EXPECT_EQ(core->read8(actor + actor::kActive), 1);
        EXPECT_EQ(core->read32(actor + actor::kScriptBase), kCounterScript);
        EXPECT_EQ(core->read32(actor + actor::kX), whole_position(176));
        EXPECT_EQ(core->read32(actor + actor::kHeight), whole_position(-16));
        EXPECT_EQ(core->read8(actor + actor::kFlags) & 12, 0);
    }
}

TEST_F(Counter, ChangesFailForOtherKindsOrWithoutTheCounterActor) {
    // Kind 1 can be shown but not changed, and kind 3 does not exist.
    EXPECT_FALSE(start_counter_change(*core, 1, false));
    EXPECT_FALSE(start_counter_change(*core, 3, true));
    test::put_actor_table(*core, kActors, 2);
    write_halfword_variable(*core, kMoneyVariable, 10);
    write_halfword_variable(*core, kCounterAmountVariable, 5);
    EXPECT_FALSE(start_counter_change(*core, 0, false));
    EXPECT_EQ(read_halfword_variable(*core, kMoneyVariable), 15) << "the value moves before the actor is placed";
    EXPECT_FALSE(core->bad_access);
}

TEST_F(Counter, TheDisplayCountsToTheNewValue) {
    struct Case {
        const char* name;
        uint32_t kind;
        bool remove;
        uint16_t value, amount;
        std::vector<int32_t> frames;  // -1 leaves a frame unchecked
    };
    // A delay of 16 means a tick every 17 frames, as the countdown also spends a frame at 0. The
    // first tick comes at once and shows 998, and the second comes in frame 17.
    std::vector<int32_t> up_by_two(19, 998);
    up_by_two[17] = 999;
    up_by_two[18] = 999;
    std::vector<int32_t> kind2(33, 0);
    // The display is the target less the ticks still to come times the step, so it need not start
    // near the old value. For 0 to 50 the first tick shows 50 - 31 = 19, and from there it rises
    // by one a frame.
    for (int32_t f = 0; f < 32; ++f) kind2[size_t(f)] = 19 + f;
    kind2[32] = 50;
    std::vector<int32_t> down(66, 0);
    // Delay 1 gives a tick every second frame. The first shows 436 + 31 * 2 = 498, and frame 62
    // reaches 436, where the display stays.
    for (int32_t f = 0; f < 66; ++f) down[size_t(f)] = f >= 63 ? 436 : 498 - 2 * (f / 2);
    const Case cases[] = {
        {"997 + 5 reaches 999 seventeen frames after 998", 0, false, 997, 5, up_by_two},
        {"kind 2 rises every frame", 2, false, 0, 100, kind2},
        {"500 - 64 ticks every second frame", 0, true, 500, 64, down},
        {"nothing removed stays", 0, true, 7, 10, std::vector<int32_t>(40, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        write_halfword_variable(*core, c.kind == 0 ? kMoneyVariable : kCounterExtraVariable, c.value);
        write_halfword_variable(*core, kCounterAmountVariable, c.amount);
        ASSERT_TRUE(start_counter_change(*core, c.kind, c.remove));
        EXPECT_EQ(animate(uint32_t(c.frames.size())), c.frames);
    }
}

TEST_F(Counter, TicksPlayTheirSoundAndAFailedSoundFails) {
    // The broken song sits on a player that does not exist.
    for (uint32_t broken : {332u, 333u}) {
        SCOPED_TRACE(broken);
        // Starting from a fresh ROM repairs the song broken in the round before, so one song at a
        // time is broken.
        rom = counter_rom();
        // A song record is 8 bytes with its player number at offset 4.
        rom.put16(kSongTable + 8 * broken + 4, 9);
        reset();
        struct Change {
            bool remove;
            uint16_t amount;
            bool plays_broken;
        };
        // Adding plays song 332 and removing plays 333. Removing 10 from 7 moves nothing and
        // succeeds with either song broken. The order matters, as money goes from 7 to 10 and back
        // to 7. A failed tick must leave yield at 0.
        const Change changes[] = {{true, 10, false}, {false, 3, broken == 332}, {true, 3, broken == 333}};
        write_halfword_variable(*core, kMoneyVariable, 7);
        for (const Change& c : changes) {
            write_halfword_variable(*core, kCounterAmountVariable, c.amount);
            ASSERT_TRUE(start_counter_change(*core, 0, c.remove));
            uint32_t yield = 0;
            EXPECT_EQ(step_counter(*core, yield), !c.plays_broken) << c.remove << " " << c.amount;
            EXPECT_EQ(yield, c.plays_broken ? 0u : 1u);
        }
    }
}

TEST_F(Counter, RedrawingNeedsAValidKindAndTemplate) {
    core->write32(kCounterKind, 3);
    uint32_t yield = 0;
    EXPECT_FALSE(redraw_counter_digits(*core, 5));
    EXPECT_FALSE(step_counter(*core, yield));

    // The template pointer is read from ROM, so the bad one takes effect with the new core built
    // by reset().
    rom.put32(kCounterFrameTemplates, 0x1000);  // a template off the map
    reset();
    EXPECT_FALSE(show_counter(*core, 5, 0));
}

}  // namespace
}  // namespace pn
