/*
 * Gives cue tests a fresh guest machine with an actor table, the role indices in their bytes and
 * short readers for what routines change. SetUp builds 32 actors; a test may call make_scene again
 * to drop whatever earlier routines wrote. The readers go through core, so they show the latest
 * scene only.
 */
#pragma once
// A scene with an actor table, the four roles on distinct actors and a
// screen-effect area, for running cue routines.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "machine/machine_core.h"
#include "support/actor_fixture.h"
#include "support/guest_builder.h"

namespace pn::test {

class CueScene : public ::testing::Test {
protected:
    // Two apart, so the slot before and after a role is never another role: props land there, for
    // example on 1 and 3 around the player.
    static constexpr uint8_t kPlayer = 2, kPartner = 4, kThird = 6, kFourth = 8;
    static constexpr uint32_t kEffectArea = 0x02018000;

    void SetUp() override { make_scene(32); }

    void make_scene(uint8_t count) {
        core = make_core();
        install_actor_table(*core, count, 0, uint8_t(count - 1));
        GuestWriter(*core)
            .put8(kPlayerIndex, kPlayer)
            .put8(kPartnerIndex, kPartner)
            .put8(kThirdRoleIndex, kThird)
            .put8(kFourthRoleIndex, kFourth)
            .put8(kPartnerFollowFlag, 1)
            .put32(0x3003070, kEffectArea)
            .put8(0x3002E10, 8);
        // All start at 1, so a later 0 shows a hide.
        for (uint32_t i = 0; i < count; ++i) core->write8(rec(i) + actor::kActive, 1);
    }

    uint32_t rec(uint32_t i) { return actor_address(*core, i); }
    uint32_t script_of(uint32_t i) { return core->read32(rec(i) + actor::kScriptBase); }
    uint8_t active_of(uint32_t i) { return core->read8(rec(i) + actor::kActive); }
    uint8_t placement_of(uint32_t i) { return core->read8(rec(i) + actor::kPlacement); }
    uint8_t parent_of(uint32_t i) { return core->read8(rec(i) + actor::kParent); }
    uint8_t flags_of(uint32_t i) { return core->read8(rec(i) + actor::kFlags); }
    uint8_t follow_flag() { return core->read8(kPartnerFollowFlag); }
    uint8_t speaker() { return core->read8(kSpeakerIndex); }
    uint32_t speaker_script() { return core->read32(kSpeakerScript); }
    void place(uint32_t i, int32_t x, int32_t y) { set_actor_position(*core, i, x, 0, y); }

    // Guest RAM as it stands, to show that a routine wrote nothing.
    std::vector<uint8_t> snapshot() {
        // Both RAM areas in a fixed order, so comparing two snapshots compares them byte by byte.
        std::vector<uint8_t> bytes(core->ewram, core->ewram + sizeof core->ewram);
        bytes.insert(bytes.end(), core->iwram, core->iwram + sizeof core->iwram);
        return bytes;
    }

    std::unique_ptr<MachineCore> core;
};

}  // namespace pn::test
