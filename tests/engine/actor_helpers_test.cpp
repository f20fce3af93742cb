/*
 * Checks the actor helper functions against a fresh core whose guest memory holds an actor table,
 * with actor 3 as the partner and actor 2 as the player. The tests call the helpers directly and
 * then read the actor records, the follow flag or the speaker fields back from guest memory. The
 * script runner is not called here, so giving an actor a script is judged by the address stored in
 * its record.
 */
#include "engine/actor_helpers.h"

#include <gtest/gtest.h>

#include "engine/actors.h"
#include "support/actor_fixture.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

using test::GuestWriter;

class ActorHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        core = test::make_core();
        test::install_actor_table(*core, 16, 0, 15);
        GuestWriter(*core).put8(kPartnerIndex, 3).put8(kPlayerIndex, 2);
    }

    uint32_t rec(uint32_t i) { return actor_address(*core, i); }
    void follow() { core->write8(kPartnerFollowFlag, 1); }
    uint8_t follow_flag() { return core->read8(kPartnerFollowFlag); }
    uint32_t script_of(uint32_t i) { return core->read32(rec(i) + actor::kScriptBase); }

    std::unique_ptr<MachineCore> core;
};

TEST_F(ActorHelpersTest, PartnerAwareScriptsStopThePartnerFollowing) {
    struct Case {
        const char* name;
        bool (*give)(MachineCore&, uint32_t, uint32_t);
        uint32_t actor;
        uint8_t flag_after;
    };
    const Case cases[] = {
        {"override on the partner", override_actor_script, 3, 0},
        {"override on another actor", override_actor_script, 4, 1},
        {"checked, partner-aware", [](MachineCore& c, uint32_t i, uint32_t s) { return set_actor_script_checked(c, i, s, true); }, 3, 0},
        {"checked, not partner-aware", [](MachineCore& c, uint32_t i, uint32_t s) { return set_actor_script_checked(c, i, s, false); }, 3, 1},
    };
    for (const Case& c : cases) {
        // The flag is raised again for each case, because a case that clears it would otherwise
        // decide the next one's result.
        follow();
        EXPECT_TRUE(c.give(*core, c.actor, 0x02000100)) << c.name;
        EXPECT_EQ(follow_flag(), c.flag_after) << c.name;
        EXPECT_EQ(script_of(c.actor), 0x02000100u) << c.name;
    }
    follow();
    switch_actor_script(*core, 3, 0x02000200);
    EXPECT_EQ(follow_flag(), 0);
    EXPECT_EQ(script_of(3), 0x02000200u);
}

TEST_F(ActorHelpersTest, CheckedOperationsRefuseInvalidIndices) {
    EXPECT_TRUE(is_actor_index_valid(*core, 15));
    EXPECT_FALSE(is_actor_index_valid(*core, 16));
    EXPECT_FALSE(set_actor_script_checked(*core, 16, 0x02000100, true));
    EXPECT_FALSE(set_actor_active_checked(*core, 16, 1));
    EXPECT_TRUE(set_actor_active_checked(*core, 5, 1));
    EXPECT_EQ(core->read8(rec(5) + actor::kActive), 1);
    // With a zero table pointer even index 0 is invalid. The clear bad_access flag shows that the
    // refusals above came without a faulting guest access.
    core->write32(kActorTable, 0);
    EXPECT_FALSE(is_actor_index_valid(*core, 0));
    EXPECT_FALSE(core->bad_access);
}

TEST_F(ActorHelpersTest, PlacingAndCarrying) {
    set_actor_position(*core, 1, 12, -1, 30);
    // Positions carry half a unit that velocities lack: height -1 is stored as -0x10000 + 0x8000 =
    // 0xFFFF8000, while velocity -2 is plain -0x20000 = 0xFFFE0000.
    EXPECT_EQ(core->read32(rec(1) + actor::kX), whole_position(12));
    EXPECT_EQ(core->read32(rec(1) + actor::kHeight), 0xFFFF8000u);
    set_actor_velocity(*core, 1, -2, 0, 3);
    EXPECT_EQ(core->read32(rec(1) + actor::kVelocityX), 0xFFFE0000u);
    EXPECT_EQ(core->read32(rec(1) + actor::kVelocityY), 0x30000u);

    ASSERT_TRUE(spawn_attached_actor(*core, 6, 5, 0x02000300));
    EXPECT_EQ(core->read8(rec(6) + actor::kActive), 1);
    EXPECT_EQ(core->read8(rec(6) + actor::kPlacement), 0xB0);
    EXPECT_EQ(core->read8(rec(6) + actor::kParent), 5);
    EXPECT_EQ(script_of(6), 0x02000300u);
}

TEST_F(ActorHelpersTest, NeighboursWrapAroundTheIndexRange) {
    for (uint32_t i : {1u, 255u}) core->write8(rec(i) + actor::kActive, 1);
    // Indices wrap as bytes, so the neighbours of actor 0 are 1 and 255.
    ASSERT_TRUE(deactivate_neighbour_actors(*core, 0));
    EXPECT_EQ(core->read8(rec(1) + actor::kActive), 0);
    EXPECT_EQ(core->read8(rec(255) + actor::kActive), 0);
}

TEST_F(ActorHelpersTest, PlayerPoseCues) {
    EXPECT_EQ(run_player_pose_routine(*core, 0x8012D79), kDone);
    // kNotMine is separate from kFailed: it means the address is not one of the cues handled here.
    EXPECT_EQ(run_player_pose_routine(*core, 0x8012D80), kNotMine);
    EXPECT_EQ(run_player_pose_routine(*core, 0x8012FB0), kNotMine);

    EXPECT_EQ(run_player_pose_routine(*core, 0x8012D7C), kDone);
    EXPECT_EQ(script_of(2), 0x88AC08Fu);
    // Raised first, so that the cleared flag below can be credited to this cue, which gives the
    // partner a script.
    follow();
    EXPECT_EQ(run_player_pose_routine(*core, 0x8012E69), kDone);
    EXPECT_EQ(script_of(3), 0x88ACB54u);
    EXPECT_EQ(follow_flag(), 0);

    EXPECT_EQ(run_player_pose_routine(*core, 0x8012F88), kDone);
    EXPECT_EQ(script_of(2), 0x88A5724u);
    EXPECT_EQ(core->read8(kSpeakerIndex), 2);
    EXPECT_EQ(core->read32(kSpeakerScript), 0x88A5724u);

    EXPECT_EQ(run_player_pose_routine(*core, 0x8012DDC), kDone);
    EXPECT_EQ(script_of(1), 0x88E1740u);
    EXPECT_EQ(core->read8(rec(1) + actor::kParent), 2);

    // A table pointer that yields no usable actor record turns a recognised cue into kFailed.
    core->write32(kActorTable, 0x01000000);
    EXPECT_EQ(run_player_pose_routine(*core, 0x8012EB0), kFailed);
}

}  // namespace
}  // namespace pn
