#include "services/text_routines.h"

#include <gtest/gtest.h>

#include "engine/dispatch.h"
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
    test::GuestWriter(*core).put32(0x03002D98, 0x02030000).put8(0x03002DC0, 17);
    // 0x80CB1DC also spawns actor 17, so it needs 18 actors.
    EXPECT_EQ(run_own_text_routine(*core, 0x080CB1DC), kFailed);
    test::GuestWriter(*core).put32(0x03002D98, 0);
    EXPECT_EQ(run_own_text_routine(*core, 0x080CB164), kFailed);
}

}  // namespace
}  // namespace pn
