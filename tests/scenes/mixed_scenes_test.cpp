/*
 * Runs the mixed-scene routines on an emulated machine and checks the actor records, variables and
 * display words they leave behind. The fixture builds a small ROM and an actor table, and the
 * tests then go through the script, actor or text dispatch, or call a step function directly.
 * Marker values written beforehand show that a result was really stored and where a clearing loop
 * stops. Some table-driven tests call SetUp again for a fresh machine; the others carry state from
 * row to row, so a row must set whatever its routine reads.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "machine/machine_core.h"
#include "scenes/mixed_scenes.h"
#include "support/actor_fixture.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

using test::GuestWriter;

// Three different indexes, so a routine that picks the wrong role changes a record the checks can
// tell apart.
constexpr uint8_t kPlayer = 2, kPartner = 4, kThird = 6;
constexpr uint32_t kCaller = 30;
// SetUp stores these two addresses in pointer words; the clearing routines find their areas
// through those pointers, not at fixed places.
constexpr uint32_t kEffectArea = 0x2018000;
constexpr uint32_t kBackgroundArea = 0x2019000;

// Scripts of the L walk.
constexpr uint32_t kPlayerFirst = 0x88AC2BA, kPlayerSecond = 0x88AC359, kPlayerStand1 = 0x88AC0C6,
                   kPlayerStand2 = 0x88AC0FD;
// Differs from the player's first script, so the party walk test can see that the partner got its
// own.
constexpr uint32_t kPartnerFirst = 0x88B4211;

class MixedScenes : public ::testing::Test {
protected:
    // The framework calls this before a test, and some loops call it again per row. It replaces
    // the image and the core, so flags, positions and scripts of an earlier row are gone
    // afterwards.
    void SetUp() override {
        test::RomBuilder rom;
        // Entries are two bytes wide, so angle 3 lies 6 bytes into the table. The cosine is the
        // same table read 0x80 bytes, or 64 entries, further on. In units of 1/256, angle 3 has
        // sine 37 and cosine 253.
        rom.put16(0x858EA10, 0x0000).put16(0x858EA90, 0x0100);  // angle 0
        rom.put16(0x858EA10 + 6, 0x0025).put16(0x858EA90 + 6, 0x00FD);  // angle 3
        image = rom.bytes();
        core = test::make_hardware_core(image);
        test::install_actor_table(*core, 32, 0, 31);
        GuestWriter(*core)
            .put8(kPlayerIndex, kPlayer)
            .put8(kPartnerIndex, kPartner)
            .put8(kThirdRoleIndex, kThird)
            .put32(0x3003070, kEffectArea)
            .put32(0x3002E08, kBackgroundArea)
            .put8(0x3002C80, 3);
        // Everyone starts active, so a routine that hides an actor shows up as a change from 1 to
        // 0.
        for (uint32_t i = 0; i < 32; ++i) core->write8(rec(i) + actor::kActive, 1);
    }

    // Asks the current core for the address each time, so the result stays right after a test
    // installs another table or calls SetUp again.
    uint32_t rec(uint32_t i) { return actor_address(*core, i); }
    uint8_t active(uint32_t i) { return core->read8(rec(i) + actor::kActive); }
    uint32_t word(uint32_t i, uint32_t offset) { return core->read32(rec(i) + offset); }
    void set_word(uint32_t i, uint32_t offset, uint32_t v) { core->write32(rec(i) + offset, v); }

    // Starts the byte count at -99, so a finished routine must have stored the 0 itself. The check
    // is tied to kDone, which lets a test expect kFailed without a second complaint about the
    // count.
    DispatchResult script(uint32_t routine) {
        int32_t bytes = -99;
        DispatchResult answer = dispatch_script_routine(*core, routine, 0, bytes);
        if (answer == kDone) {
            EXPECT_EQ(bytes, 0) << std::hex << routine;
        }
        return answer;
    }
    // Runs the routine on behalf of actor 30. A finished routine must report no script bytes used
    // and a yield of 1; both start at other values, so leaving them alone would fail.
    DispatchResult actor_routine(uint32_t routine) {
        int32_t bytes = -99;
        uint32_t yield = 0;
        DispatchResult answer = dispatch_actor_routine(*core, routine, rec(kCaller), 0, bytes, yield);
        if (answer == kDone) {
            EXPECT_EQ(bytes, 0);
            EXPECT_EQ(yield, 1u);
        }
        return answer;
    }

    // Declared before the core, so on destruction the core goes first and the bytes it was made
    // from go after it.
    std::vector<uint8_t> image;
    std::unique_ptr<MachineCore> core;
};

// --- The L-shaped walk.

struct WalkCase {
    const char* name;
    // Written to flag 126. With it set, x = 0x200000 lies on the first leg, although 0x600000 is
    // already too far left without it.
    bool short_first_leg;
    uint32_t x, y, script;
    // Holds the facing too: starting the first leg stores 1, starting the second stores 3, and
    // going on with a leg leaves the value alone, as the row with 7 shows.
    uint8_t active;
    uint32_t walked;
    uint32_t x_after, y_after, script_after;
    uint8_t active_after;
};

// A step adds 0x20000, two pixels in 16.16 fixed point: to y on the first leg, to x on the second.
// The first leg takes x from 0x600001 to 0x71FFFF and y up to 0x6BFFFF; at y = 0x6C0000 the actor
// turns right if x has reached 0x720000 and stands otherwise. The second leg ends before x =
// 0xB10000. A stand script replaces a walk script just when the facing fits it: 1 with the first,
// 3 with the second.
TEST_F(MixedScenes, LWalkStep) {
    const WalkCase cases[] = {
        {"first leg starts", false, 0x700000, 0x100000, 0, 5, 1, 0x700000, 0x120000, kPlayerFirst, 1},
        {"first leg goes on", false, 0x600001, 0x6BFFFF, kPlayerFirst, 7, 1, 0x600001, 0x6DFFFF, kPlayerFirst, 7},
        {"first leg at its right end", false, 0x71FFFF, 0x100000, kPlayerFirst, 1, 1, 0x71FFFF, 0x120000, kPlayerFirst,
         1},
        {"left of the first leg", false, 0x600000, 0x100000, kPlayerFirst, 1, 0, 0x600000, 0x100000, kPlayerStand1, 1},
        {"short first leg", true, 0x200000, 0x100000, 0, 0, 1, 0x200000, 0x120000, kPlayerFirst, 1},
        {"first leg at its lower end stands", false, 0x700000, 0x6C0000, kPlayerFirst, 1, 0, 0x700000, 0x6C0000,
         kPlayerStand1, 1},
        {"second leg starts", false, 0x720000, 0x6C0000, kPlayerFirst, 1, 1, 0x740000, 0x6C0000, kPlayerSecond, 3},
        {"second leg goes on", false, 0xB0FFFF, 0x100000, kPlayerSecond, 3, 1, 0xB2FFFF, 0x100000, kPlayerSecond, 3},
        {"past the second leg", false, 0xB10000, 0x100000, kPlayerSecond, 3, 0, 0xB10000, 0x100000, kPlayerStand2, 3},
        {"standing keeps its script", false, 0xB10000, 0x100000, 0x1234, 3, 0, 0xB10000, 0x100000, 0x1234, 3},
        {"facing decides the stand", false, 0xB10000, 0x100000, kPlayerFirst, 3, 0, 0xB10000, 0x100000,
         kPlayerFirst, 3},
    };
    for (const WalkCase& c : cases) {
        // A fresh machine per row: a script or facing left by the last row would decide whether
        // this one starts a leg or goes on with it.
        SetUp();
        write_flag(*core, 126, c.short_first_leg);
        set_word(kPlayer, actor::kX, c.x);
        set_word(kPlayer, actor::kY, c.y);
        set_word(kPlayer, actor::kScriptBase, c.script);
        core->write8(rec(kPlayer) + actor::kActive, c.active);
        // The return value is 1 when the actor moved and 0 when it stands; the party walk builds
        // its decision to stop on this.
        EXPECT_EQ(walk_l_path_step(*core, rec(kPlayer), kPlayerFirst, kPlayerSecond, kPlayerStand1, kPlayerStand2),
                  c.walked)
            << c.name;
        EXPECT_EQ(word(kPlayer, actor::kX), c.x_after) << c.name;
        EXPECT_EQ(word(kPlayer, actor::kY), c.y_after) << c.name;
        EXPECT_EQ(word(kPlayer, actor::kScriptBase), c.script_after) << c.name;
        EXPECT_EQ(active(kPlayer), c.active_after) << c.name;
    }
}

// The calling actor serves as the walk's timer: it stays active as long as one of the two moved in
// this call and is switched off once both stand.
TEST_F(MixedScenes, PartyWalkKeepsTheCallerWhileEitherWalks) {
    // The player walks, the partner stands far to the right.
    set_word(kPlayer, actor::kX, 0x700000);
    // 0xC00000 is beyond 0xB10000, the end of the second leg, so the partner has nowhere left to
    // walk.
    set_word(kPartner, actor::kX, 0xC00000);
    // The odd address carries the Thumb bit; the calls below use the even form and must reach the
    // same routine.
    ASSERT_EQ(actor_routine(0x8021EED), kDone);
    EXPECT_EQ(active(kCaller), 1);
    EXPECT_EQ(word(kPlayer, actor::kScriptBase), kPlayerFirst);
    // Only the partner walks.
    set_word(kPlayer, actor::kX, 0xC00000);
    set_word(kPartner, actor::kX, 0x700000);
    ASSERT_EQ(actor_routine(0x8021EEC), kDone);
    EXPECT_EQ(active(kCaller), 1);
    EXPECT_EQ(word(kPartner, actor::kScriptBase), kPartnerFirst);
    // Neither walks.
    set_word(kPartner, actor::kX, 0xC00000);
    // Both are past the path now, so this call is the one that switches the caller off.
    ASSERT_EQ(actor_routine(0x8021EEC), kDone);
    EXPECT_EQ(active(kCaller), 0);
}

// --- Floor-zone height.

TEST_F(MixedScenes, FloorZoneSinksAndRisesTwoPixelsAFrame) {
    // Flag 429 turns the zone on. The player stands at the zone's left edge and its largest y,
    // both of which still count as inside.
    write_flag(*core, 429, true);
    set_word(kPlayer, actor::kX, 0x508000);
    set_word(kPlayer, actor::kY, 0x808000);
    set_word(kPlayer, actor::kHeight, 0x8000);
    // Seven steps of two pixels: 0x8000 - 7 * 0x20000 = -0xD8000.
    for (int frame = 1; frame <= 7; ++frame) ASSERT_EQ(actor_routine(0x80B90CC), kDone);
    EXPECT_EQ(int32_t(word(kPlayer, actor::kHeight)), -0xD8000);  // -13.5 px
    // At this depth the step no longer sinks: it goes back up by one pixel, from -0xD8000 to
    // -0xC8000.
    ASSERT_EQ(actor_routine(0x80B90CC), kDone);
    EXPECT_EQ(int32_t(word(kPlayer, actor::kHeight)), -0xC8000);  // -12.5 px
    EXPECT_EQ(word(kPartner, actor::kHeight), 0u);                 // flag 16 clear

    // Gives x = 0xD08001, one unit past the right edge 0xD08000. Height is kept from the first
    // half, so the climb starts at -0xC8000 and seven steps end at -0xC8000 + 0xE0000 = 0x18000.
    set_word(kPlayer, actor::kX, 0x508000 + 0x800001);  // just outside
    for (int frame = 1; frame <= 7; ++frame) ASSERT_EQ(actor_routine(0x80B90CC), kDone);
    EXPECT_EQ(int32_t(word(kPlayer, actor::kHeight)), 0x18000);  // +1.5 px
    // Above the resting height of 0x8000 the step comes down by one pixel, which lands exactly on
    // it.
    ASSERT_EQ(actor_routine(0x80B90CC), kDone);
    EXPECT_EQ(word(kPlayer, actor::kHeight), 0x8000u);
}

// Mode 0 sinks an actor if flag 429 is set and it stands in the zone, edges included: x from
// 0x508000 to 0xD08000, y at most 0x808000. Mode 1 sinks it with the flag clear and the position
// outside. Mode 2 leaves it at rest even inside the zone. Mode 3 is refused with false and the
// height is not touched.
TEST_F(MixedScenes, FloorZoneBoundsAndModes) {
    struct Case {
        bool zone_flag;
        uint32_t x, y, mode;
        bool ok;
        int32_t height_after;
    };
    const Case cases[] = {
        {true, 0x508000, 0x1E8000, 0, true, 0x8000 - 0x20000},
        {true, 0xD08000, 0x808000, 0, true, 0x8000 - 0x20000},
        {true, 0x507FFF, 0x808000, 0, true, 0x8000},
        {true, 0x808000, 0x808001, 0, true, 0x8000},
        {false, 0x808000, 0x808000, 0, true, 0x8000},
        {false, 0x0, 0x0, 1, true, 0x8000 - 0x20000},
        {true, 0x808000, 0x808000, 2, true, 0x8000},
        {true, 0x808000, 0x808000, 3, false, 0x8000},
    };
    // The machine is shared by the rows, so flag, position and height are all written again;
    // otherwise a sunk height would carry over.
    for (const Case& c : cases) {
        write_flag(*core, 429, c.zone_flag);
        set_word(kPlayer, actor::kX, c.x);
        set_word(kPlayer, actor::kY, c.y);
        set_word(kPlayer, actor::kHeight, 0x8000);
        EXPECT_EQ(step_floor_zone_height(*core, rec(kPlayer), c.mode), c.ok) << std::hex << c.x << " " << c.y;
        EXPECT_EQ(int32_t(word(kPlayer, actor::kHeight)), c.height_after) << std::hex << c.x << " " << c.y;
    }
}

// Flag 16 brings the partner into the same routine. Flag 429 is clear, so it rises: from 0, below
// the resting 0x8000, it takes a full two-pixel step to 0x20000 and passes the resting height.
TEST_F(MixedScenes, FloorZoneMovesThePartnerWhileItJoins) {
    write_flag(*core, 16, true);
    set_word(kPartner, actor::kHeight, 0);
    ASSERT_EQ(actor_routine(0x80B90CC), kDone);
    EXPECT_EQ(word(kPartner, actor::kHeight), 0x20000u);
}

// --- Script routines.

TEST_F(MixedScenes, DistanceTest) {
    // The result tells where actor 13 lies as seen from actor 10: 1 left, 2 right, 3 up, 4 down, 0
    // near. A direction needs more than 40 pixels. Up and down win over left and right: 41 pixels
    // off on both axes gives 4, not 2.
    struct Case {
        int32_t x10, y10, x13, y13;
        uint8_t expected;
    };
    const Case cases[] = {
        {0, 0, 41, 0, 2}, {41, 0, 0, 40, 1}, {0, 0, 40, 0, 0}, {0, 0, 41, 41, 4},
        {0, 41, 0, 0, 3}, {0, 0, 10, -41, 3}, {0, 0, 0, 0, 0},
        {0, 0, 0, 40, 0}, {0, 40, 0, 0, 0},  // 40 px up or down is still near
    };
    for (const Case& c : cases) {
        // The cast comes before the shift, so negative pixels keep their two's complement form:
        // -41 becomes 0xFFD70000.
        set_word(10, actor::kX, uint32_t(c.x10) << 16);
        set_word(10, actor::kY, uint32_t(c.y10) << 16);
        set_word(13, actor::kX, uint32_t(c.x13) << 16);
        set_word(13, actor::kY, uint32_t(c.y13) << 16);
        // 9 is no possible answer, so the rows expecting 0 prove that the routine writes the
        // variable for near actors too.
        write_byte_variable(*core, 96, 9);
        ASSERT_EQ(script(0x802204D), kDone);
        EXPECT_EQ(read_byte_variable(*core, 96), c.expected) << c.x13 << "," << c.y13;
    }
}

// The area is filled 16 bytes past the 704 that should be cleared; the byte at 704 must keep its
// 0xAB, which catches a loop that runs too far. The halfword at 0x3007C00 must come out as it went
// in.
TEST_F(MixedScenes, ClearingTheScreenEffectChannelsKeepsTheSourceWord) {
    for (uint32_t i = 0; i < 720; ++i) GuestWriter(*core).put8(kEffectArea + i, 0xAB);
    GuestWriter(*core).put16(0x3007C00, 0x1234);
    ASSERT_EQ(script(0x801D3DC), kDone);
    for (uint32_t i = 0; i < 704; ++i) ASSERT_EQ(core->read8(kEffectArea + i), 0) << i;
    EXPECT_EQ(core->read8(kEffectArea + 704), 0xAB);
    EXPECT_EQ(core->read16(0x3007C00), 0x1234);
}

// Two blocks are reset: 240 bytes of channels behind the pointer, and four transforms of 44 bytes
// at a fixed address. Both are filled a little further than that, so the first byte after each
// block shows an overrun.
TEST_F(MixedScenes, ClearingTheBackgroundChannelsResetsTheTransforms) {
    for (uint32_t i = 0; i < 248; ++i) GuestWriter(*core).put8(kBackgroundArea + i, 0xAB);
    for (uint32_t i = 0; i < 180; ++i) GuestWriter(*core).put8(0x3002E40 + i, 0xCD);
    ASSERT_EQ(script(0x801D408), kDone);
    for (uint32_t i = 0; i < 240; ++i) ASSERT_EQ(core->read8(kBackgroundArea + i), 0) << i;
    EXPECT_EQ(core->read8(kBackgroundArea + 240), 0xAB);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t t = 0x3002E40 + 44 * k;
        EXPECT_EQ(core->read32(t), 0u);
        // Offsets 24 and 26 are the scales, 34 and 40 the matrix diagonal. 256 is 1.0 in 8.8 fixed
        // point, so together with the zeros at 36 and 38 this is an unscaled, unrotated picture.
        for (uint32_t offset : {24u, 26u, 34u, 40u}) EXPECT_EQ(core->read16(t + offset), 256) << k << " " << offset;
        EXPECT_EQ(core->read16(t + 36), 0);
        EXPECT_EQ(core->read16(t + 38), 0);
    }
    EXPECT_EQ(core->read8(0x3002E40 + 176), 0xCD);

    // No memory is mapped at 0x10000000, so following the pointer is a bad access and the routine
    // must report failure. This comes last because the core would keep that state.
    GuestWriter(*core).put32(0x3002E08, 0x10000000);
    EXPECT_EQ(script(0x801D408), kFailed);
}

// The scene wants the actor range 0 to 46, so 47 actors are the least that works. With 46 the
// routine still answers kDone and still sets mode and matrix, but the old first index 3 stays and
// a 4 appears in one of two halfwords.
TEST_F(MixedScenes, CameraSceneSetUpNeedsEnoughActors) {
    for (uint8_t count : {uint8_t(46), uint8_t(47)}) {
        test::install_actor_table(*core, count, 3, 4);
        // Both diagonal factors start at 7, so the 256 found later must come from this call.
        GuestWriter(*core).put32(0x3002C78, 0).put16(0x3002DE0, 0).put16(0x3002D2E, 7).put16(0x3002D34, 7);
        ASSERT_EQ(script(0x80CBBD0), kDone);
        EXPECT_EQ(core->read8(0x3002CC4) & 0xF, 1);
        EXPECT_EQ(core->read16(0x3002D2E), 256);
        EXPECT_EQ(core->read16(0x3002D34), 256);
        EXPECT_EQ(core->read32(0x3002C90) & 0x3C, 0x14u);
        if (count < 47) {
            // The two halfwords are joined with OR, so the check holds whichever of them received
            // the 4.
            EXPECT_EQ(core->read16(0x3002DE0) | core->read16(0x3002DE2), 4);
            EXPECT_EQ(core->read8(0x3002DC1), 3);
        } else {
            EXPECT_EQ(core->read16(0x3002DE0) | core->read16(0x3002DE2), 0);
            EXPECT_EQ(core->read8(0x3002DC1), 0);
            EXPECT_EQ(core->read8(0x3002DC2), 46);
        }
    }
}

// The mode sits in the low bits: 0x42 becomes 0x40, and the other bit set there survives. The
// change word must be exactly 4, so bit 0 may not be raised along with it.
TEST_F(MixedScenes, ModeZeroWithoutMarkingTheDisplayControl) {
    GuestWriter(*core).put8(0x3002CC4, 0x42).put32(0x3002C90, 0);
    ASSERT_EQ(script(0x80CBC14), kDone);
    EXPECT_EQ(core->read8(0x3002CC4), 0x40);
    EXPECT_EQ(core->read32(0x3002C90), 0x4u);
    ASSERT_EQ(script(0x80CBC34), kDone);
    EXPECT_EQ(core->read16(0x3002CCA), 240);
    EXPECT_EQ(core->read16(0x3002CCC), 128);
}

// Feeds scales, angle and positions into the BG2 transform and compares the matrix and the
// reference point, each stored twice: in the transform and in the display words. A scale s turns
// into the factor 65536 / s, so 512 gives 0x80 and 128 gives 0x200. Scale 0 must give factor 0
// instead of a division by zero.
TEST_F(MixedScenes, Bg2Rotation) {
    struct Case {
        uint16_t angle, scale_x, scale_y;
        int16_t pa, pb, pc, pd;
    };
    // angle 3: sine 0x25, cosine 0xFD; scale 512 halves the factors (0x80).
    const Case cases[] = {
        {0, 256, 256, 256, 0, 0, 256},
        {3, 256, 256, 0xFD, 0x25, -0x25, 0xFD},
        {3, 512, 128, 0xFD * 0x80 / 256, 0x25 * 0x80 / 256, -0x25 * 0x200 / 256, 0xFD * 0x200 / 256},
        {0, 0, 0, 0, 0, 0, 0},
    };
    const uint32_t t = kBg2Transform;
    for (const Case& c : cases) {
        GuestWriter(*core)
            .put32(t + 0, 0x00108000)
            .put32(t + 4, 0x00208000)
            .put32(t + 16, 0x00050000)
            .put32(t + 20, 0xFFFF0000)
            .put16(t + 24, c.scale_x)
            .put16(t + 26, c.scale_y)
            .put16(t + 28, c.angle)
            .put16(t + 30, 120)
            .put16(t + 32, uint16_t(-80))
            .put32(0x3002C94, 0x00500000)
            .put32(0x3002C98, 0x00100000)
            .put32(0x3002C90, 0);
        ASSERT_EQ(script(0x80CBC51), kDone);
        // Whole part of position plus offset: 0x10.8 + 5 gives 0x15, and 0x20.8 - 1 gives 0x1F, as
        // 0xFFFF0000 is -1 in signed 16.16.
        EXPECT_EQ(core->read16(0x3002D2A), 0x15);
        EXPECT_EQ(core->read16(0x3002D2C), 0x1F);
        EXPECT_EQ(core->read32(0x3002C90), 0x10u);
        const int16_t matrix[4] = {c.pa, c.pb, c.pc, c.pd};
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(int16_t(core->read16(t + 34 + 2 * k)), matrix[k]) << c.angle << " " << k;
            EXPECT_EQ(int16_t(core->read16(0x3002D2E + 2 * k)), matrix[k]) << c.angle << " " << k;
        }
        // The shift by 8 turns 16.16 into the 8.8 scale of the matrix. The diagonal factor counts
        // one higher than stored: in the first row x is 16256 - 257 * 120 = -14584 and y is -4224
        // + 257 * 80 = 16336.
        const int32_t ref_x = ((0x00500000 - 0x00108000) >> 8) - (c.pa + 1) * 120 - c.pb * -80;
        const int32_t ref_y = ((0x00100000 - 0x00208000) >> 8) - (c.pd + 1) * -80 - c.pc * 120;
        EXPECT_EQ(int32_t(core->read32(t + 8)), ref_x);
        EXPECT_EQ(int32_t(core->read32(t + 12)), ref_y);
        EXPECT_EQ(int32_t(core->read32(0x3002D38)), ref_x);
        EXPECT_EQ(int32_t(core->read32(0x3002D3C)), ref_y);
    }
}

TEST_F(MixedScenes, ResetActorsClearsTheTable) {
    set_word(5, actor::kScriptBase, 0x1234);
    ASSERT_EQ(script(0x801D3D0), kDone);
    EXPECT_EQ(word(5, actor::kScriptBase), 0u);
    EXPECT_EQ(active(5), 0);
}

// --- Text routines.

TEST_F(MixedScenes, SceneStepsHidePairsAndStartScripts) {
    // A step switches off the actors hidden and hidden + 2; the one between them stays on. Some
    // steps also start a script, either on actor 13 or on the third role, which is found through
    // its index variable.
    struct Case {
        uint32_t routine;
        uint32_t hidden;
        uint32_t target;  // 0: no script
        uint32_t script;
    };
    const Case cases[] = {
        {0x80B8F30, 9, 0, 0},           {0x80B8F48, 12, 0, 0},          {0x80B8F60, 15, 0, 0},
        {0x80B8F78, 18, 0, 0},          {0x80B8F90, 28, 0, 0},          {0x80B8FA8, 15, kThird, 0x88CA4CC},
        {0x80B8FC4, 15, kThird, 0x88CACEF}, {0x80B8FE0, 15, kThird, 0x88CB0AA}, {0x80B8FFC, 15, kThird, 0x88CDBC7},
        {0x80B9018, 15, kThird, 0x88CBEEA}, {0x80B9034, 15, kThird, 0x88CCF49}, {0x80B9050, 15, kThird, 0x88CD4AC},
        {0x80B906C, 15, 13, 0x88B4FE1}, {0x80B9084, 15, 13, 0x88B5325}, {0x80B909C, 15, 13, 0x88B70A6},
        {0x80B90B4, 15, 13, 0x88B5D66},
    };
    for (const Case& c : cases) {
        SetUp();
        // The one of the two possible targets that this step must leave alone; its marker 0x77
        // shows a script started on the wrong actor.
        const uint32_t other = c.target == 13 ? kThird : 13;
        set_word(other, actor::kScriptBase, 0x77);
        ASSERT_TRUE(dispatch_text_routine(*core, c.routine | 1)) << std::hex << c.routine;
        // Looks at the whole table, so hiding a neighbour or one pair too many is caught as well.
        for (uint32_t i = 0; i < 32; ++i) {
            const bool hidden = i == c.hidden || i == c.hidden + 2;
            EXPECT_EQ(active(i), hidden ? 0 : 1) << std::hex << c.routine << std::dec << " actor " << i;
        }
        if (c.target != 0) {
            EXPECT_EQ(word(c.target, actor::kScriptBase), c.script) << std::hex << c.routine;
        }
        EXPECT_EQ(word(other, actor::kScriptBase), 0x77u) << std::hex << c.routine;
    }
}

// Script routines can be reached from text too. Actor 13 stands 41 pixels right of actor 10, so
// the distance test must store 2, as it does when called from a script.
TEST_F(MixedScenes, TextChainRunsTheScriptRoutines) {
    set_word(13, actor::kX, 41u << 16);
    EXPECT_TRUE(dispatch_text_routine(*core, 0x802204C));
    EXPECT_EQ(read_byte_variable(*core, 96), 2);
    EXPECT_EQ(run_mixed_scene_text_routine(*core, 0x80CBC34), kDone);
}

// The addresses lie four bytes past real entry points. The match has to be exact, and kNotMine is
// what lets the dispatcher try the next handler.
TEST_F(MixedScenes, UnknownAddressesGoOnDownTheChain) {
    int32_t bytes = 0;
    uint32_t yield = 0;
    for (uint32_t x : {0x801D3D4u, 0x80CBC54u, 0x80B8F34u, 0x8021EF0u}) {
        EXPECT_EQ(run_mixed_scene_script_routine(*core, x, 0, bytes), kNotMine) << std::hex << x;
        EXPECT_EQ(run_mixed_scene_text_routine(*core, x), kNotMine) << std::hex << x;
        EXPECT_EQ(run_mixed_scene_actor_routine(*core, x, rec(kCaller), 0, bytes, yield), kNotMine) << std::hex << x;
    }
    // Actor routines are not text routines and the other way round.
    EXPECT_EQ(run_mixed_scene_text_routine(*core, 0x8021EEC), kNotMine);
    EXPECT_EQ(run_mixed_scene_actor_routine(*core, 0x80B8F30, rec(kCaller), 0, bytes, yield), kNotMine);
}

// With a bad access already recorded, an address that belongs here must answer kFailed. Neither
// kDone nor kNotMine would do, since the second would pass the call on to other handlers.
TEST_F(MixedScenes, EveryRoutineFailsAfterABadAccess) {
    core->bad_access = 1;
    int32_t bytes = 0;
    uint32_t yield = 0;
    for (uint32_t x : {0x801D3D0u, 0x801D3DCu, 0x801D408u, 0x802204Cu, 0x80CBBD0u, 0x80CBC14u, 0x80CBC34u,
                       0x80CBC50u}) {
        EXPECT_EQ(run_mixed_scene_script_routine(*core, x, 0, bytes), kFailed) << std::hex << x;
        EXPECT_EQ(run_mixed_scene_text_routine(*core, x), kFailed) << std::hex << x;
    }
    EXPECT_EQ(run_mixed_scene_text_routine(*core, 0x80B9050), kFailed);
    EXPECT_EQ(run_mixed_scene_actor_routine(*core, 0x8021EEC, rec(kCaller), 0, bytes, yield), kFailed);
    EXPECT_EQ(run_mixed_scene_actor_routine(*core, 0x80B90CC, rec(kCaller), 0, bytes, yield), kFailed);
}

}  // namespace
}  // namespace pn
