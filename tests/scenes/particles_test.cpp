/*
 * Checks the routines that spawn, restart and hide a group of particles, each of them an ordinary
 * actor named by a list of index words. A set-up routine stores the table address, the count and a
 * running mark; the later routines depend on these. The fixture fills two ROM tables with values
 * that differ by record and by table, so a wrong record, field or table shows up in the actor that
 * was spawned from it.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "cues/cue_fixture.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "scenes/particles.h"
#include "scenes/scene_dispatch.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

constexpr uint32_t kChannelArea = 0x02019000;
constexpr uint32_t kFirstParticleActor = 10;

class Particles : public test::CueScene {
protected:
    void SetUp() override {
        CueScene::SetUp();
        for (uint32_t table : {kParticleTableScene, kParticleTable802f})
            for (uint32_t i = 0; i < 14; ++i) {
                const uint32_t r = table + kParticleRecordSize * i;
                // Added to the x and scale step of the second table, so particles spawned from the
                // wrong table are recognised.
                const uint32_t tag = table == kParticleTableScene ? 0 : 0x100;
                // Seven words per record: x, y, the two velocities, the two accelerations and the
                // scale step. The upper half of the last word is filled with 0xABCD because the
                // actor takes just the low 16 bits.
                rom.put32(r, 20 + 10 * i + tag)
                    .put32(r + 4, uint32_t(-200 - int32_t(i)))
                    .put32(r + 8, 0x1000 + i)
                    .put32(r + 12, 0x2000 + i)
                    .put32(r + 16, 0x30 + i)
                    .put32(r + 20, 0x40 + i)
                    .put32(r + 24, 0xABCD0000 + 0x10 * i + tag);
            }
        // The core gets a bare pointer into the builder's bytes, so nothing may be added to the
        // builder after this point.
        core->rom_data = rom.bytes().data();
        core->rom_size = rom.bytes().size();
        // Particle i is played by actor 10 + i, which keeps a particle number from being mistaken
        // for an actor index.
        for (uint32_t i = 0; i < 14; ++i) core->write32(kParticleActorIndices + 4 * i, kFirstParticleActor + i);
        core->write32(0x3002E08, kChannelArea);
        // A channel record is 80 bytes and byte 56 tells whether it runs. While it does, the
        // respawn routine leaves variable 96 at 1.
        core->write8(kChannelArea + 4 * 80 + 56, 0x3);  // channel 4 busy
    }
    // Takes the pointer back while the builder still exists; the derived members are destroyed
    // before the base class that holds the core.
    void TearDown() override {
        core->rom_data = nullptr;
        core->rom_size = 0;
    }
    // The length must become 0 whatever the answer is, so the check also covers calls that fail.
    DispatchResult run(uint32_t routine) {
        int32_t length = 77;
        const DispatchResult answer = dispatch_script_routine(*core, routine, 0x02010000, length);
        EXPECT_EQ(length, 0);
        return answer;
    }
    uint32_t word(uint32_t i, uint32_t field) { return core->read32(rec(i) + field); }
    uint16_t half(uint32_t i, uint32_t field) { return core->read16(rec(i) + field); }
    void put_word(uint32_t i, uint32_t field, uint32_t v) { core->write32(rec(i) + field, v); }
    uint8_t var(uint32_t n) { return read_byte_variable(*core, n); }
    test::RomBuilder rom;
};

TEST_F(Particles, TheSetUpSpawnsEveryParticleOfItsTable) {
    struct Table {
        uint32_t routine, table, tag;
    };
    // Both set-ups run on the same machine, so the second has to overwrite the results of the
    // first completely.
    for (Table t : {Table{0x802EE5C, kParticleTableScene, 0}, Table{0x802F591, kParticleTable802f, 0x100}}) {
        ASSERT_EQ(run(t.routine), kDone);
        EXPECT_EQ(var(96), 1);
        EXPECT_EQ(var(97), 14);
        EXPECT_EQ(core->read32(kParticleTableWord), t.table);
        for (uint32_t i = 0; i < 14; ++i) {
            const uint32_t a = kFirstParticleActor + i;
            EXPECT_EQ(script_of(a), 0x88E6A70u);
            EXPECT_EQ(active_of(a), 1);
            EXPECT_EQ(placement_of(a), 0x72);
            // The record's x is lowered by 16: particle 0 of the first table has 20 and starts at
            // 4.
            EXPECT_EQ(word(a, actor::kX), whole_position(int32_t(20 + 10 * i + t.tag) - 16)) << i;
            // Reads as -255.5 pixels in signed 16.16. It goes with the y below, which is raised by
            // 256: the record's -200 - i becomes 56 - i.
            EXPECT_EQ(word(a, actor::kHeight), 0xFF008000u);
            EXPECT_EQ(word(a, actor::kY), whole_position(56 - int32_t(i))) << i;
            EXPECT_EQ(word(a, actor::kVelocityX), 0x1000 + i);
            EXPECT_EQ(word(a, actor::kVelocityY), 0x2000 + i);
            EXPECT_EQ(word(a, actor::kAccelerationX), 0x30 + i);
            EXPECT_EQ(word(a, actor::kAccelerationY), 0x40 + i);
            EXPECT_EQ(half(a, actor::kScaleX), 256);
            EXPECT_EQ(half(a, actor::kScaleY), 256);
            EXPECT_EQ(half(a, actor::kScaleStepX), 0x10 * i + t.tag);
            EXPECT_EQ(half(a, actor::kScaleStepY), 0x10 * i + t.tag);
        }
    }
}

// Spawning goes through the list in order and stops at the first bad index. Particles before it
// remain spawned, those after it are not reached.
TEST_F(Particles, ASetUpStopsAtTheFirstParticleOutsideTheTable) {
    // The word is 0x10A. Cut to a byte it would be actor 10 and pass, so the range check must look
    // at the whole word.
    core->write32(kParticleActorIndices + 4 * 3, 0x100 + kFirstParticleActor);  // low byte valid, word not
    EXPECT_EQ(run(0x802EE5C), kFailed);
    EXPECT_EQ(script_of(kFirstParticleActor + 2), 0x88E6A70u);
    EXPECT_EQ(word(kFirstParticleActor + 3, actor::kVelocityX), 0u);
    EXPECT_EQ(script_of(kFirstParticleActor + 4), 0u);
}

TEST_F(Particles, StraysOutsideThePlayBoxRestart) {
    ASSERT_EQ(run(0x802EE5C), kDone);
    struct Case {
        int32_t x, y;
        bool restarts;
    };
    // The box spans x from -32 to 352 pixels and y up to 496, with the edges still inside; one
    // unit more restarts the particle. There is no upper limit on the screen: even a hugely
    // negative y is left alone.
    const Case cases[] = {
        {-0x200000, 0, false}, {-0x200001, 0, true},  {0x1600000, 0, false}, {0x1600001, 0, true},
        {0, 0x1F00000, false}, {0, 0x1F00001, true},  {0, -0x7FFFFFFF, false},
    };
    for (uint32_t k = 0; k < std::size(cases); ++k) {
        const uint32_t a = kFirstParticleActor + k;
        put_word(a, actor::kX, uint32_t(cases[k].x));
        put_word(a, actor::kY, uint32_t(cases[k].y));
        // These small values appear in no record, so a field that was restored can be told from
        // one that was kept.
        put_word(a, actor::kHeight, 7);
        put_word(a, actor::kVelocityX, 1);
        put_word(a, actor::kAccelerationX, 9);
        core->write16(rec(a) + actor::kScaleX, 5);
    }
    EXPECT_EQ(run(0x802EF34), kDone);
    EXPECT_EQ(var(96), 1);  // channel 4 still runs
    for (uint32_t k = 0; k < std::size(cases); ++k) {
        const uint32_t a = kFirstParticleActor + k;
        if (cases[k].restarts) {
            EXPECT_EQ(word(a, actor::kX), whole_position(int32_t(20 + 10 * k) - 16)) << k;
            EXPECT_EQ(word(a, actor::kY), whole_position(56 - int32_t(k))) << k;
            EXPECT_EQ(word(a, actor::kHeight), 0xFF008000u) << k;
            EXPECT_EQ(word(a, actor::kVelocityX), 0x1000 + k) << k;
            EXPECT_EQ(half(a, actor::kScaleX), 256) << k;
        } else {
            EXPECT_EQ(int32_t(word(a, actor::kX)), cases[k].x) << k;
            EXPECT_EQ(word(a, actor::kHeight), 7u) << k;
            EXPECT_EQ(word(a, actor::kVelocityX), 1u) << k;
        }
        // A restart restores position, height, velocity and scale from the table but leaves the
        // acceleration as the particle had it.
        EXPECT_EQ(word(a, actor::kAccelerationX), 9u) << k;  // never reset
    }
}

// Covers the end of the effect and two ways to fail. The running mark follows channel 4, and a
// failure may leave earlier particles handled but must not reach later ones.
TEST_F(Particles, TheRespawnNeedsTheChannelAreaAndValidActors) {
    ASSERT_EQ(run(0x802EE5C), kDone);
    core->write8(kChannelArea + 4 * 80 + 56, 0);
    EXPECT_EQ(run(0x802EF34), kDone);
    EXPECT_EQ(var(96), 0);  // channel 4 has ended

    // Sets the running mark again, which the call above cleared, before the snapshot is taken.
    core->write8(0x2004580, 1);
    core->write32(0x3002E08, 0);
    // With the channel pointer at zero the routine must fail before it writes anything, so all of
    // the captured state has to match.
    const auto before = snapshot();
    EXPECT_EQ(run(0x802EF34), kFailed);
    EXPECT_EQ(snapshot(), before);

    core->write32(0x3002E08, kChannelArea);
    // The actor table ends at 31, so 32 is the first index out of range. Particle 6 is far outside
    // the box and would restart if the loop went on after the bad one.
    core->write32(kParticleActorIndices + 4 * 5, 32);
    put_word(kFirstParticleActor + 6, actor::kX, 0x7F000000);
    EXPECT_EQ(run(0x802EF34), kFailed);
    EXPECT_EQ(word(kFirstParticleActor + 6, actor::kX), 0x7F000000u);  // after the bad one: untouched
}

TEST_F(Particles, HidingTurnsEveryParticleOff) {
    ASSERT_EQ(run(0x802EE5C), kDone);
    EXPECT_EQ(run(0x802F008), kDone);
    for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(active_of(kFirstParticleActor + i), 0) << i;
    // The actor right after the last particle stays on, so the loop ends at 14.
    EXPECT_EQ(active_of(kFirstParticleActor + 14), 1);

    core->write32(kParticleActorIndices + 4 * 2, 40);
    EXPECT_EQ(run(0x802F008), kFailed);
}

// Runs spawn, respawn and hide with different counts and checks one particle more than the count
// can reach, so a loop that is one too long or too short is seen in any of the three.
TEST_F(Particles, EachRoutineTouchesTheCountedParticlesOnly) {
    // The extra entry names a valid actor on purpose: an overrun would then change that actor
    // instead of merely failing.
    core->write32(kParticleActorIndices + 4 * 14, kFirstParticleActor + 14);  // one past the table's end
    // spawn_particles is called directly here, so the table address that a set-up routine would
    // store has to be written by hand.
    core->write32(kParticleTableWord, kParticleTableScene);
    for (uint8_t n : {uint8_t(1), uint8_t(5), uint8_t(14)}) {
        // Hiding in the previous round left the counted actors inactive with their scripts set, so
        // both are put back first.
        for (uint32_t i = 0; i <= 14; ++i) {
            put_word(kFirstParticleActor + i, actor::kScriptBase, 0);
            core->write8(rec(kFirstParticleActor + i) + actor::kActive, 1);
        }
        // This byte is the particle count that all three routines read.
        core->write8(0x2004581, n);
        EXPECT_TRUE(spawn_particles(*core));
        for (uint32_t i = 0; i <= 14; ++i) {
            EXPECT_EQ(script_of(kFirstParticleActor + i), i < n ? 0x88E6A70u : 0u) << int(n) << " particle " << i;
            // Far right of the box edge at 0x1600000, so a particle that the respawn visits is
            // sure to be moved.
            put_word(kFirstParticleActor + i, actor::kX, 0x7000000);
        }
        EXPECT_EQ(run(0x802EF34), kDone);
        for (uint32_t i = 0; i <= 14; ++i) {
            const bool restarted = word(kFirstParticleActor + i, actor::kX) != 0x7000000;
            EXPECT_EQ(restarted, i < n) << int(n) << " particle " << i;
        }
        EXPECT_EQ(run(0x802F008), kDone);
        for (uint32_t i = 0; i <= 14; ++i)
            EXPECT_EQ(active_of(kFirstParticleActor + i), i < n ? 0 : 1) << int(n) << " particle " << i;
    }
    // The table's last actor is a particle like any other.
    core->write32(kParticleActorIndices, 31);
    // Index 31 is the last valid one, the counterpart to the 32 that is refused above. All three
    // routines have to accept it.
    core->write8(0x2004581, 1);
    EXPECT_TRUE(spawn_particles(*core));
    EXPECT_EQ(script_of(31), 0x88E6A70u);
    put_word(31, actor::kX, 0x7000000);
    EXPECT_EQ(run(0x802EF34), kDone);
    EXPECT_NE(word(31, actor::kX), 0x7000000u);
    EXPECT_EQ(run(0x802F008), kDone);
    EXPECT_EQ(active_of(31), 0);
}

// With a count of zero the list must not be read at all: its first entry is 99, which would make a
// routine fail. The channel is still looked at, so the running mark falls to 0.
TEST_F(Particles, WithoutParticlesNothingIsTouched) {
    core->write8(0x2004581, 0);
    core->write8(0x2004580, 1);
    core->write8(kChannelArea + 4 * 80 + 56, 0);
    core->write32(kParticleActorIndices, 99);
    EXPECT_EQ(run(0x802F008), kDone);
    EXPECT_EQ(run(0x802EF34), kDone);
    EXPECT_EQ(var(96), 0);
    int32_t length = 0;
    // Four bytes before the first set-up routine: an address that is close but not equal is left
    // to other handlers.
    EXPECT_EQ(run_particles_script_routine(*core, 0x802EE58, length), kNotMine);
}

}  // namespace
}  // namespace pn
