// The swinging line: the pendulum of actors, the party carried on it, and
// the small routines of the same scene.
#include "scenes/swinging_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/game_variables.h"
#include "support/actor_fixture.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

using test::GuestWriter;

constexpr uint32_t kArgs = 0x02010000;
constexpr uint32_t kSine = 0x0858EA10;
constexpr uint32_t kPlayer = 1;
constexpr uint32_t kPartner = 2;

// Signed 16.16 arithmetic the way the guest wraps it.
constexpr uint32_t at(uint32_t base, int32_t s, int32_t r) { return base + uint32_t(s) * uint32_t(r); }

class SwingingLine : public ::testing::Test {
protected:
    void SetUp() override {
        auto entry = [&](int32_t k, int16_t v) { rom.put16(kSine + 2 * uint32_t(k), uint16_t(v)); };
        entry(0, 48);      // angle 3, fraction 0
        entry(1, 56);      // angle 3, fraction 8
        entry(3, 100);
        entry(4, 120);
        entry(64 + 3, 200);  // cosines
        entry(64 + 4, 180);
        entry(253, -100);  // angle -3
        entry(254, -90);
        entry(64 + 253, 200);
        entry(64 + 254, 210);
        rom.put32(0x086BF9F4, 5).put32(0x086BF9F8, 6).put32(0x086BF9FC, 7).put32(0x086BFA00, 8);
        core_ = test::make_hardware_core(rom.bytes());
        test::install_actor_table(core(), 48, 0, 47);
        GuestWriter guest(core());
        guest.put8(kPlayerIndex, kPlayer).put8(kPartnerIndex, kPartner);
        guest.put_bytes(0x020018D8, {30, 31, 32, 33, 34});
        guest.put_bytes(0x020018DD, {35, 36, 37, 38, 39});
        guest.put_bytes(0x020018E2, {40, 41, 42, 43, 44, 45});
        for (uint32_t i = 0; i < 32; ++i) guest.put8(kAffineSlotUse + i, kNoAffineSlot);
        write_halfword_variable(core(), 34, 10);
        write_halfword_variable(core(), 35, 20);
    }
    MachineCore& core() { return *core_; }
    uint32_t actor(uint32_t i) { return test::actor_at(core(), i); }
    uint32_t word(uint32_t i, uint32_t field) { return core().read32(actor(i) + field); }
    uint16_t angle(uint32_t i) { return core().read16(actor(i) + actor::kAngle); }
    void put(uint32_t i, uint32_t field, uint32_t v) { core().write32(actor(i) + field, v); }
    DispatchResult script(uint32_t routine, std::vector<uint8_t> args, int32_t& bytes) {
        GuestWriter(core()).put_bytes(kArgs, args);
        bytes = -99;
        return run_scene_80a3_script_routine(core(), routine, kArgs, bytes);
    }
    DispatchResult script(uint32_t routine, std::vector<uint8_t> args = {}) {
        int32_t bytes = 0;
        return script(routine, std::move(args), bytes);
    }
    DispatchResult actor_form(uint32_t routine, uint32_t caller, int32_t& bytes, uint32_t& yield) {
        bytes = -99;
        yield = 7;
        return run_scene_80a3_actor_routine(core(), routine, actor(caller), kArgs, bytes, yield);
    }
    DispatchResult actor_form(uint32_t routine, uint32_t caller) {
        int32_t bytes = 0;
        uint32_t yield = 0;
        return actor_form(routine, caller, bytes, yield);
    }
    void set_phase(uint16_t h) { write_halfword_variable(core(), 42, h); }
    uint32_t pivot(uint32_t n) { return read_pointer_register(core(), n); }

    test::RomBuilder rom;
    std::unique_ptr<MachineCore> core_;
};

TEST_F(SwingingLine, RoutinesReportTheirLengthsAndYieldWithBitZeroIgnored) {
    struct ScriptRow {
        uint32_t routine;
        std::vector<uint8_t> args;
        int32_t bytes;
    } scripts[] = {{0x080A2DA8, {}, 0}, {0x080A30E4, {30}, 1}, {0x080A3108, {30, 31}, 2}, {0x080A371C, {}, 0},
                   {0x080A38D4, {}, 0}};
    core().write8(kFourthRoleIndex, 10);
    for (const ScriptRow& row : scripts)
        for (uint32_t bit : {0u, 1u}) {
            int32_t bytes = 0;
            EXPECT_EQ(script(row.routine | bit, row.args, bytes), kDone) << std::hex << row.routine;
            EXPECT_EQ(bytes, row.bytes) << std::hex << row.routine;
        }
    struct ActorRow {
        uint32_t routine;
        int32_t bytes;
        uint32_t yield;
    } actors[] = {{0x080A3318, 0, 0}, {0x080A333C, 0, 0}, {0x080A33C0, 3, 1}, {0x080A34AC, 0, 1},
                  {0x080A3594, 8, 0}, {0x080A3664, 0, 0}, {0x080A36C4, 0, 0}};
    for (const ActorRow& row : actors)
        for (uint32_t bit : {0u, 1u}) {
            put(20, actor::kHeight, 0);
            int32_t bytes = 0;
            uint32_t yield = 0;
            EXPECT_EQ(actor_form(row.routine | bit, 20, bytes, yield), kDone) << std::hex << row.routine;
            EXPECT_EQ(bytes, row.bytes) << std::hex << row.routine;
            EXPECT_EQ(yield, row.yield) << std::hex << row.routine;
        }
    int32_t bytes = 0;
    uint32_t yield = 0;
    EXPECT_EQ(script(0x080A3318, {}, bytes), kNotMine);
    EXPECT_EQ(actor_form(0x080A2DA8, 20, bytes, yield), kNotMine);
    EXPECT_EQ(run_scene_80a3_text_routine(core(), 0x080A2DA8), kNotMine);
    EXPECT_EQ(run_scene_80a3_text_routine(core(), 0x080A38D5), kDone);
    EXPECT_EQ(run_scene_80a3_text_routine(core(), 0x080A371C), kDone);
}

TEST_F(SwingingLine, EveryRoutineAnswersTwoAfterABadAccess) {
    core().bad_access = true;
    for (uint32_t routine : {0x080A2DA8u, 0x080A371Cu, 0x080A38D4u}) EXPECT_EQ(script(routine), kFailed);
    EXPECT_EQ(script(0x080A30E4, {30}), kFailed);
    for (uint32_t routine : {0x080A3318u, 0x080A333Cu, 0x080A33C0u, 0x080A3594u, 0x080A3664u, 0x080A36C4u})
        EXPECT_EQ(actor_form(routine, 20), kFailed) << std::hex << routine;
    EXPECT_EQ(run_scene_80a3_text_routine(core(), 0x080A371C), kFailed);
}

TEST_F(SwingingLine, SwingAngleInterpolatesInSixteenths) {
    const SwingAngle exact = swing_angle(core(), 0x100, false);  // the phase wraps to entry 0
    EXPECT_EQ(exact.angle, 3);
    EXPECT_EQ(exact.s, 100 * 256);
    EXPECT_EQ(exact.c, 200 * 256);
    const SwingAngle half = swing_angle(core(), 1, false);
    EXPECT_EQ(half.angle, 3);
    EXPECT_EQ(half.s, 100 * 256 + 20 * 16 * 8);
    EXPECT_EQ(half.c, 200 * 256 - 20 * 16 * 8);
    const SwingAngle negated = swing_angle(core(), 0, true);
    EXPECT_EQ(negated.angle, -3);
    EXPECT_EQ(negated.s, -100 * 256);
    EXPECT_EQ(negated.c, 200 * 256);
}

TEST_F(SwingingLine, CarryingLineLaysFiveActorsAndThePartyAtPhaseZero) {
    put(30, actor::kAffineSlot, 0);  // asks for a slot
    set_phase(0);
    ASSERT_EQ(script(0x080A2DA8), kDone);
    const uint32_t x0 = (10u << 16) + 0x800000, h0 = 0xFF308000, y0 = 20u << 16;
    EXPECT_EQ(pivot(0), x0);
    EXPECT_EQ(pivot(1), h0);
    EXPECT_EQ(pivot(2), y0);
    const int32_t s = -100 * 256, c = 200 * 256;
    for (uint32_t i = 0; i < 5; ++i) {
        const uint32_t n = 30 + i;
        EXPECT_EQ(word(n, actor::kX), at(x0, s, int32_t(96 + 32 * i))) << i;
        EXPECT_EQ(word(n, actor::kHeight), at(h0, c, int32_t(96 + 32 * i)) - i * 0x200000) << i;
        EXPECT_EQ(word(n, actor::kY), y0);
        EXPECT_EQ(angle(n), 0xFD00);
    }
    EXPECT_EQ(core().read8(actor(30) + actor::kAffineSlot), 0);
    EXPECT_EQ(core().read8(kAffineSlotUse), 1);
    EXPECT_EQ(core().read8(actor(31) + actor::kAffineSlot), kNoAffineSlot);

    EXPECT_EQ(word(kPlayer, actor::kX), at(x0, s, 208) - uint32_t(2 * c));
    EXPECT_EQ(word(kPlayer, actor::kHeight), at(h0, c, 208) - 0x100000);
    EXPECT_EQ(word(kPlayer, actor::kY), y0 - uint32_t(2 * s));
    EXPECT_EQ(word(kPartner, actor::kX), at(x0, s, 180) - uint32_t(2 * c));
    EXPECT_EQ(angle(kPartner), 0xFD00);
}

TEST_F(SwingingLine, PivotIsReinitialisedOnlyAtPhaseZero) {
    write_pointer_register(core(), 0, 0x111);
    set_phase(3);
    ASSERT_EQ(script(0x080A2DA8), kDone);
    EXPECT_EQ(pivot(0), 0x111u);
    set_phase(0);
    ASSERT_EQ(script(0x080A2DA8), kDone);
    EXPECT_EQ(pivot(0), (10u << 16) + 0x800000);
    write_halfword_variable(core(), 34, 12);
    ASSERT_EQ(script(0x080A2DA8), kDone);
    EXPECT_EQ(pivot(0), (12u << 16) + 0x800000);
}

TEST_F(SwingingLine, CarriedPartyMovesToFixedOffsetsLateInTheSwing) {
    write_pointer_register(core(), 0, 0x01000000);
    write_pointer_register(core(), 1, 0x00200000);
    write_pointer_register(core(), 2, 0x00300000);
    struct Row {
        uint16_t phase;
        uint32_t player_x, player_height, partner_x, actor21_x;
    } rows[] = {
        {55, 0x01000000 - 0x5E0000, 0x00200000 + 0xAC0000, 0x01000000 - 0x500000, 0x01000000 - 0x910000},
        {57, 0x01000000 - 0x5E0000, 0x00200000 + 0xAC0000, 0x01000000 - 0x500000, 0x01000000 - 0x910000},
        {58, 0x01000000 - 0x5F0000, 0x00200000 + 0xA80000, 0x01000000 - 0x510000, 0x01000000 - 0x920000},
        {64, 0x01000000 - 0x5F0000, 0x00200000 + 0xA80000, 0x01000000 - 0x510000, 0x01000000 - 0x920000},
    };
    for (const Row& row : rows) {
        set_phase(row.phase);
        ASSERT_EQ(script(0x080A2DA8), kDone);
        EXPECT_EQ(word(kPlayer, actor::kX), row.player_x) << row.phase;
        EXPECT_EQ(word(kPlayer, actor::kHeight), row.player_height) << row.phase;
        EXPECT_EQ(word(kPlayer, actor::kY), 0x00300000u);
        EXPECT_EQ(word(kPartner, actor::kX), row.partner_x) << row.phase;
        EXPECT_EQ(word(kPartner, actor::kHeight), 0x00200000u + 0x960000);
        EXPECT_EQ(angle(kPartner), 0xE400);
        EXPECT_EQ(word(21, actor::kX), row.actor21_x) << row.phase;
    }
    // Phase 54 is the last on the line: y = Y0 - 2 S with S from entry 0.
    set_phase(54);
    ASSERT_EQ(script(0x080A2DA8), kDone);
    EXPECT_EQ(word(kPlayer, actor::kY), 0x00300000u - 2 * 48 * 256);
    set_phase(65);
    ASSERT_EQ(script(0x080A2DA8), kDone);
    EXPECT_EQ(word(kPlayer, actor::kX), 0x01000000u - 0x760000);
    EXPECT_EQ(word(kPartner, actor::kX), 0x01000000u - 0x680000);
    EXPECT_EQ(angle(kPlayer), 0);
    EXPECT_EQ(angle(kPartner), 0);

    // Above 65 the party is left alone.
    put(kPlayer, actor::kX, 0x1234);
    set_phase(66);
    ASSERT_EQ(script(0x080A2DA8), kDone);
    EXPECT_EQ(word(kPlayer, actor::kX), 0x1234u);
    // So it is without carrying.
    set_phase(10);
    ASSERT_EQ(actor_form(0x080A3318, 22), kDone);
    EXPECT_EQ(word(kPlayer, actor::kX), 0x1234u);
}

TEST_F(SwingingLine, SecondLineHangsFromActorTwentyFour) {
    put(24, actor::kX, 0x00500000);
    put(24, actor::kHeight, 0x00700000);
    put(24, actor::kY, 0x00900000);
    set_phase(0);
    // The actor form carries nobody.
    put(kPlayer, actor::kX, 0x1234);
    ASSERT_EQ(actor_form(0x080A3318, 20), kDone);
    EXPECT_EQ(pivot(1), 0x00100000u);
    EXPECT_EQ(word(35, actor::kX), at(0x00500000, 100 * 256, 96));
    EXPECT_EQ(word(kPlayer, actor::kX), 0x1234u);

    core().write16(actor(kPlayer) + actor::kAngle, 0x4444);
    ASSERT_EQ(script(0x080A3108, {uint8_t(kPlayer), 0}), kDone);
    EXPECT_EQ(word(kPlayer, actor::kX), at(0x00500000, 100 * 256, 208));
    EXPECT_EQ(word(kPlayer, actor::kHeight), at(0x00100000, 200 * 256, 208) - 0x100000);
    EXPECT_EQ(word(kPlayer, actor::kY), 0x00900000u);
    EXPECT_EQ(angle(kPlayer), 0x0300);
    EXPECT_EQ(word(0, actor::kX), 0u);  // b = 0 names nobody
}

TEST_F(SwingingLine, ArmOfSixIsRotatedAboutThePivot) {
    set_phase(0);
    ASSERT_EQ(script(0x080A371C), kDone);
    const uint32_t x0 = (10u << 16) + 0x800000, h0 = 0xFF308000;
    const int32_t s = 100 * 256, c = 200 * 256;
    EXPECT_EQ(word(40, actor::kX), x0 + uint32_t(c) * uint32_t(-8) - uint32_t(s) * 96);
    EXPECT_EQ(word(40, actor::kHeight), h0 + uint32_t(s) * uint32_t(-8) + uint32_t(c) * 96);
    EXPECT_EQ(word(44, actor::kHeight), h0 + uint32_t(s) * uint32_t(-8) + uint32_t(c) * 224 - 4 * 0x200000);
    EXPECT_EQ(word(45, actor::kX), x0 + uint32_t(c) * uint32_t(-75) - uint32_t(s) * 216);
    EXPECT_EQ(word(45, actor::kHeight), h0 + uint32_t(s) * uint32_t(-75) + uint32_t(c) * 216 - 0x280000);
    EXPECT_EQ(angle(45), 0xFD00);
}

TEST_F(SwingingLine, BoxTestRaisesTheFieldEventWhenItsModeHolds) {
    write_halfword_variable(core(), 38, 50);
    write_halfword_variable(core(), 39, 200);
    write_halfword_variable(core(), 40, 50);
    write_halfword_variable(core(), 41, 200);
    write_byte_variable(core(), 163, 77);
    struct Row {
        uint32_t routine;
        int32_t x, y;
        int32_t bytes;
        uint8_t facing = 2;
    } rows[] = {
        {0x080A33C0, 100, 100, 0},  // inside: mode 0 waits
        {0x080A33C0, 40, 100, 3},   // over the left edge
        {0x080A34AC, 100, 100, 3},  // overlapping
        {0x080A34AC, 10, 100, 0},   // clear of the box
        {0x080A34AC, -100, 100, 0},
        // Overlap: the player's 40-px box against the edges, which are excluded.
        {0x080A34AC, 11, 100, 3}, {0x080A34AC, 199, 100, 3}, {0x080A34AC, 200, 100, 0},
        {0x080A34AC, 100, 10, 0}, {0x080A34AC, 100, 11, 3}, {0x080A34AC, 100, 199, 3}, {0x080A34AC, 100, 200, 0},
        // Inside: strictly within all four edges.
        {0x080A33C0, 50, 100, 3}, {0x080A33C0, 51, 100, 0}, {0x080A33C0, 159, 100, 0}, {0x080A33C0, 160, 100, 3},
        {0x080A33C0, 100, 50, 3}, {0x080A33C0, 100, 51, 0}, {0x080A33C0, 100, 159, 0}, {0x080A33C0, 100, 160, 3},
        // Only facings 1-4 pick a standing script.
        {0x080A34AC, 100, 100, 3, 0}, {0x080A34AC, 100, 100, 3, 1}, {0x080A34AC, 100, 100, 3, 4},
        {0x080A34AC, 100, 100, 3, 5},
    };
    const uint32_t standing[] = {0, 0x088AC0C6, 0x088AC08F, 0x088AC0FD, 0x088AC134, 0};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.routine << std::dec << " at " << row.x << "," << row.y
                                        << " facing " << int(row.facing));
        core().write8(0x030021E0, 0);
        core().write32(0x03002A80, 0);
        put(kPlayer, actor::kX, whole_position(row.x));
        put(kPlayer, actor::kY, whole_position(row.y));
        core().write8(actor(kPlayer) + actor::kActive, row.facing);
        put(kPlayer, actor::kScriptBase, 0);
        int32_t bytes = 0;
        uint32_t yield = 0;
        ASSERT_EQ(actor_form(row.routine, 20, bytes, yield), kDone);
        EXPECT_EQ(bytes, row.bytes);
        EXPECT_EQ(core().read8(0x030021E0) & 4, row.bytes ? 4 : 0);
        EXPECT_EQ(core().read32(0x03002A80), row.bytes ? 77u : 0u);
        EXPECT_EQ(word(kPlayer, actor::kScriptBase), row.bytes ? standing[row.facing] : 0u);
    }
}

TEST_F(SwingingLine, ArcCounterRestartsOnceItsEndTestHolds) {
    struct Row {
        bool direction;
        uint16_t counter, after;
    } rows[] = {{true, 100, 101}, {true, 150, 48}, {false, 100, 101}, {false, 150, 48}};
    for (const Row& row : rows) {
        write_flag(core(), 687, row.direction);
        write_halfword_variable(core(), 205 + 30, row.counter);
        ASSERT_EQ(actor_form(0x080A3594, 30), kDone);
        EXPECT_EQ(read_halfword_variable(core(), 205 + 30), row.after) << row.direction << row.counter;
        const int32_t e = row.counter;
        const uint32_t w = uint32_t((256 * 30 - 6400) * 64 * e);
        EXPECT_EQ(word(30, actor::kX), (uint32_t(row.direction ? e - 64 : 384 - e) << 16) + 0x8000);
        EXPECT_EQ(word(30, actor::kHeight), w - 0x11F8000);
        EXPECT_EQ(word(30, actor::kY), 0x1208000u);
    }
    // Actor 25 on a zero sine entry swings by w = 0: the end tests meet their
    // limits at e = 352 (right: x 288 px) and 353 (left: 31 px).
    const Row edges[] = {{true, 352, 353}, {true, 353, 48}, {false, 352, 353}, {false, 353, 48}};
    for (const Row& row : edges) {
        write_flag(core(), 687, row.direction);
        write_halfword_variable(core(), 205 + 25, row.counter);
        ASSERT_EQ(actor_form(0x080A3594, 25), kDone);
        EXPECT_EQ(read_halfword_variable(core(), 205 + 25), row.after) << row.direction << row.counter;
    }
    write_flag(core(), 686, true);
    int32_t bytes = 0;
    uint32_t yield = 0;
    ASSERT_EQ(actor_form(0x080A3594, 30, bytes, yield), kDone);
    EXPECT_EQ(bytes, 0);
}

TEST_F(SwingingLine, LandingPutsTheActorOnItsPoint) {
    for (uint32_t n = 34; n <= 37; ++n) write_halfword_variable(core(), n, uint16_t(n * 2));
    put(kPlayer, actor::kHeight, 0x4000);
    put(kPlayer, actor::kVelocityHeight, 0x3FFF);
    int32_t bytes = 0;
    uint32_t yield = 0;
    ASSERT_EQ(actor_form(0x080A333C, kPlayer, bytes, yield), kDone);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(word(kPlayer, actor::kHeight), 0x4000u);

    put(kPlayer, actor::kVelocityHeight, 0x4000);
    ASSERT_EQ(actor_form(0x080A333C, kPlayer, bytes, yield), kDone);
    EXPECT_EQ(bytes, 3);
    EXPECT_EQ(word(kPlayer, actor::kX), (68u << 16) + 0x8000);
    EXPECT_EQ(word(kPlayer, actor::kY), 70u << 16);
    EXPECT_EQ(word(kPlayer, actor::kHeight), 0x8000u);
    EXPECT_EQ(word(kPlayer, actor::kVelocityHeight), 0u);

    put(9, actor::kHeight, 0x9000);
    ASSERT_EQ(actor_form(0x080A333C, 9, bytes, yield), kDone);
    EXPECT_EQ(word(9, actor::kX), (72u << 16) + 0x8000);
    EXPECT_EQ(word(9, actor::kY), 74u << 16);
}

TEST_F(SwingingLine, MovesTowardFixedPointsTruncateTowardZero) {
    put(kPlayer, actor::kX, 0x108000);
    put(kPlayer, actor::kY, 0xB08000 + 33);
    ASSERT_EQ(actor_form(0x080A3664, kPlayer), kDone);
    EXPECT_EQ(word(kPlayer, actor::kVelocityX), 0x40000u);
    EXPECT_EQ(word(kPlayer, actor::kVelocityY), uint32_t(-1));
    put(9, actor::kX, 0xB88000 - 64);
    ASSERT_EQ(actor_form(0x080A3664, 9), kDone);
    EXPECT_EQ(word(9, actor::kVelocityX), 2u);
}

TEST_F(SwingingLine, HighActorsOfTheRomListSink) {
    put(5, actor::kHeight, 0x80000);
    put(5, actor::kY, 1);
    put(6, actor::kHeight, 0x40000);
    put(6, actor::kY, 0x40000);
    ASSERT_EQ(actor_form(0x080A36C4, 20), kDone);
    EXPECT_EQ(word(5, actor::kHeight), 0x80000u - 0x400000);
    EXPECT_EQ(word(6, actor::kHeight), 0x40000u);
}

TEST_F(SwingingLine, PivotPlacementAndSpeakerCue) {
    write_pointer_register(core(), 0, 0x00AA0000);
    write_pointer_register(core(), 2, 0x00BB0000);
    ASSERT_EQ(script(0x080A30E4, {7}), kDone);
    EXPECT_EQ(word(7, actor::kX), 0x00AA0000u);
    EXPECT_EQ(word(7, actor::kY), 0x00BB0000u);

    core().write8(kFourthRoleIndex, 10);
    ASSERT_EQ(script(0x080A38D4), kDone);
    EXPECT_EQ(core().read8(actor(9) + actor::kActive), 1);
    EXPECT_EQ(word(9, actor::kScriptBase), 0x088F407Du);
    EXPECT_EQ(core().read8(kSpeakerIndex), 9);
    EXPECT_EQ(core().read32(kSpeakerScript), 0x088F407Du);
}

}  // namespace
}  // namespace pn
