/*
 * Calls text routines by their guest address and checks the three possible answers: done, failed,
 * or not known here. The portrait tests then look at what a routine leaves in the actor table, the
 * speaker variables and the partner's follow flag. Each test builds its own core and fills the
 * guest memory it needs before the first call.
 */
#include "services/text_routines.h"

#include <gtest/gtest.h>

#include "engine/actor_helpers.h"
#include "engine/actors.h"
#include "engine/dispatch.h"
#include "support/actor_fixture.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

TEST(OwnTextRoutines, NoOpsAnswerDoneAndStrangersGoDownTheChain) {
    test::RomBuilder rom;
    auto core = test::make_hardware_core(rom.bytes());
    struct Case {
        uint32_t routine;
        DispatchResult answer;
    };
    // Bit 0 of an address is ignored, so 0x080CB2A9 is accepted. The match is otherwise exact:
    // 0x080CB2A6 lies between two known routines and is refused.
    const Case cases[] = {
        {0x080CB2A4, kDone}, {0x080CB2A9, kDone}, {0x080CB2AC, kDone}, {0x080CB2B0, kDone},
        {0x080CB3C1, kDone}, {0x080CB2A6, kNotMine}, {0x08123456, kNotMine},
    };
    for (const Case& c : cases) EXPECT_EQ(run_own_text_routine(*core, c.routine), c.answer) << std::hex << c.routine;
    EXPECT_TRUE(dispatch_text_routine(*core, 0x080CB3C0));
    EXPECT_FALSE(dispatch_text_routine(*core, 0x08123456));
    EXPECT_FALSE(core->bad_access);
}

TEST(OwnTextRoutines, PortraitsNeedTheirActors) {
    test::RomBuilder rom;
    auto core = test::make_hardware_core(rom.bytes());
    // A count of 17 covers actors 0 to 16, so the companion's index is one too high.
    test::GuestWriter(*core).put32(0x03002D98, 0x02030000).put8(0x03002DC0, 17);
    // 0x80CB1DC also spawns actor 17, so it needs 18 actors.
    EXPECT_EQ(run_own_text_routine(*core, 0x080CB1DC), kFailed);
    // With a null table even the routine that needs actor 16 alone has to fail.
    test::GuestWriter(*core).put32(0x03002D98, 0);
    EXPECT_EQ(run_own_text_routine(*core, 0x080CB164), kFailed);
}

TEST(OwnTextRoutines, PortraitsSetTheSpeakerAndItsCompanion) {
    test::RomBuilder rom;
    auto core = test::make_hardware_core(rom.bytes());
    test::install_actor_table(*core, 20, 8, 19);
    const uint32_t a16 = test::kFixtureActorTable + 104 * 16;
    const uint32_t a17 = test::kFixtureActorTable + 104 * 17;
    // The follow flag starts at 1, so the check below can see that the routine clears it.
    test::GuestWriter(*core).put8(kPartnerIndex, 16).put8(kPartnerFollowFlag, 1);

    ASSERT_EQ(run_own_text_routine(*core, 0x080CB165), kDone);  // actor 16 only
    EXPECT_EQ(core->read32(a16 + actor::kScriptBase), 0x088BA51Eu);
    EXPECT_EQ(core->read8(kPartnerFollowFlag), 0);
    EXPECT_EQ(core->read8(kSpeakerIndex), 0);

    ASSERT_EQ(run_own_text_routine(*core, 0x080CB2B4), kDone);  // a speaker
    EXPECT_EQ(core->read8(kSpeakerIndex), 16);
    EXPECT_EQ(core->read32(kSpeakerScript), 0x088ABCC8u);

    ASSERT_EQ(run_own_text_routine(*core, 0x080CB1DC), kDone);  // spawns its companion
    EXPECT_EQ(core->read8(a17 + actor::kActive), 1);
    EXPECT_EQ(core->read8(a17 + actor::kPlacement), 176);
    EXPECT_EQ(core->read8(a17 + actor::kParent), 16);
    EXPECT_EQ(core->read32(a17 + actor::kScriptBase), 0x088BA59Eu);

    // 0x80CB2D4 also starts a screen effect on channel 4.
    EXPECT_EQ(run_own_text_routine(*core, 0x080CB2D4), kFailed);  // no effect channel 4 here
}

}  // namespace
}  // namespace pn
