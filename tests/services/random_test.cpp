/*
 * Checks the three-word random generator against fixed draws and range limits. The state lives in
 * guest memory at 0x3000000, 0x3000004 and 0x3000008, where SetUp writes 15042, 19955 and 1 before
 * each test. A draw rewrites those words, so a test that wants the same draw again has to seed
 * first.
 */
#include "services/random.h"

#include <gtest/gtest.h>

#include "support/guest_builder.h"

namespace pn {
namespace {

class Random : public ::testing::Test {
protected:
    void SetUp() override {
        core = test::make_core();
        seed(15042, 19955, 1);
    }
    void seed(uint32_t s1, uint32_t s2, uint32_t s3) {
        core->write32(0x3000000, s1);
        core->write32(0x3000004, s2);
        core->write32(0x3000008, s3);
    }
    std::unique_ptr<MachineCore> core;
};

TEST_F(Random, FirstStepFromTheBootSeed) {
    EXPECT_EQ(step_random(*core), 0x9DD20EFDu);
    EXPECT_EQ(core->read32(0x3000000), 29586u);
    EXPECT_EQ(core->read32(0x3000004), 7569u);
    EXPECT_EQ(core->read32(0x3000008), 176u);
}

TEST_F(Random, RangeFromTheBootSeed) {
    EXPECT_EQ(random_in_range(*core, 0, 6), 1u);
    seed(15042, 19955, 1);
    EXPECT_EQ(random_in_range(*core, 0, 0), 15268u);  // raw draw when low >= high
    seed(15042, 19955, 1);
    EXPECT_EQ(random_in_range(*core, 9, 3), 15268u);
}

TEST_F(Random, RangeStaysInsideAndAlwaysAdvances) {
    for (int i = 0; i < 2000; ++i) {
        uint32_t before = core->read32(0x3000000);
        // The upper bound is exclusive: 7 to 8 leaves only 7, and 1 to 6 gives 1 to 5. Even the
        // range with a single value has to move the state on.
        EXPECT_EQ(random_in_range(*core, 7, 8), 7u);
        EXPECT_NE(core->read32(0x3000000), before);
        uint32_t v = random_in_range(*core, 1, 6);
        EXPECT_GE(v, 1u);
        EXPECT_LE(v, 5u);
    }
}

TEST_F(Random, NegativeStateKeepsTheTruncatingRemainder) {
    seed(0xFFFFFFFF, 0, 0);  // -1 * 171 = -171, which stays -171
    step_random(*core);
    EXPECT_EQ(int32_t(core->read32(0x3000000)), -171);
}

}  // namespace
}  // namespace pn
