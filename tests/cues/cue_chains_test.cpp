#include <gtest/gtest.h>

#include "cue_fixture.h"
#include "engine/dispatch.h"

namespace pn {
namespace {

class CueChains : public test::CueScene {};

// The text chain ends in the 0x80CC table and the general table behind it.
TEST_F(CueChains, TextCodeRoutinesEndInTheCueTables) {
    EXPECT_TRUE(dispatch_text_routine(*core, 0x8013015));
    EXPECT_EQ(script_of(kPlayer), 0x88A590Au);
    EXPECT_TRUE(dispatch_text_routine(*core, 0x80CCEF8));
    EXPECT_EQ(active_of(11), 0);
    EXPECT_FALSE(dispatch_text_routine(*core, 0x8012000));
}

// The script chain reaches only the addresses of the 0x80CC script filter.
TEST_F(CueChains, ScriptCallsReachOnlyTheListedCueAddresses) {
    int32_t count = 5;
    EXPECT_EQ(dispatch_script_routine(*core, 0x80CD1E8, 0, count), kDone);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(script_of(10), 0x88ADA0Eu);

    const auto before = snapshot();
    EXPECT_EQ(dispatch_script_routine(*core, 0x8013014, 0, count), kNotMine);
    EXPECT_EQ(dispatch_script_routine(*core, 0x80CCEF8, 0, count), kNotMine);
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace pn
