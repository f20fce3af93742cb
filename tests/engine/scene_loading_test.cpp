// Scene entry, the game-state resets and the boot-time set-up, on synthetic
// images with a scene table, initialised data and save strings.
#include "engine/scene_loading.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/event_script.h"
#include "engine/game_variables.h"
#include "machine/frame.h"
#include "machine/machine_core.h"
#include "services/display_shadows.h"
#include "services/dma_queue.h"
#include "services/heap.h"
#include "services/keypad.h"
#include "services/save_data.h"
#include "support/guest_builder.h"
#include "support/scene_writer.h"
#include "support/sound_builder.h"

namespace pn {
namespace {

using test::GuestWriter;

// The scripts' addresses are what most tests compare. Only the two boot tests place a byte at
// script A, because they are the ones that go on to run a frame.
constexpr uint32_t kScriptA = 0x08500000;
constexpr uint32_t kScriptB = 0x08500100;
constexpr uint32_t kSceneData = 0x08600000;
constexpr uint32_t kHeaderString = 0x08100000;  // 11 bytes the save header copies
constexpr uint32_t kHeaderString2 = 0x08100010;  // and 8 more
constexpr uint8_t kInitialByte = 0xC3;            // marks bytes a routine must not reach

// The factor 13 is odd, so the pattern repeats only after 256 bytes: byte 0 is 1, byte 1 is 14,
// byte 20 is 261 mod 256 = 5. A copy that starts a few bytes too early or too late therefore
// mismatches at once instead of passing by chance.
uint8_t initialised_byte(uint32_t i) { return uint8_t(i * 13 + 1); }

// The last four arguments become the role bytes in the order player, partner, third, fourth. A
// values argument of 0 means the scene has no value block at all, which differs from a pointer to
// a block that holds 0 values.
SceneEntry entry(uint32_t script, uint32_t values, uint8_t actors, uint8_t sorted_last, uint8_t channels,
                 uint8_t effects, uint8_t player, uint8_t partner, uint8_t third, uint8_t fourth) {
    return SceneEntry{script, values, actors, sorted_last, channels, effects, {player, partner, third, fourth}};
}

// Initialised data ending in the two header-string words, default names, the
// strings the save format reads, and a scene table of three areas.
struct SceneImage {
    // The addresses the writers return are kept because tests compute expected values from them;
    // area0, for instance, is the base of the out-of-range entry address in the bad-access test.
    test::RomBuilder rom;
    uint32_t values3 = 0, area0 = 0, area1 = 0;

    SceneImage() {
        // The pattern goes in first and covers the whole block. The next statement then overwrites
        // its last two words with the string pointers, so the order of the two matters.
        for (uint32_t i = 0; i < kInitialisedDataSize; ++i)
            rom.put8(kInitialisedDataSource + i, initialised_byte(i));
        rom.put32(kInitialisedDataSource + 0x2EA8, kHeaderString).put32(kInitialisedDataSource + 0x2EAC, kHeaderString2);
        rom.put_string(kHeaderString, "ELEVENCHARS").put_string(kHeaderString2, "EIGHTCHR");
        rom.put_string(kDefaultPlayerName, "PELLORAN1").put_string(kDefaultSecondName, "TUPTUP__2");
        rom.put_string(0x080000A0, "PELLOTEST");
        rom.put32(0x086E41EC, 0x08100020).put_string(0x08100020, "ALEXANDRA");

        test::SceneTableWriter scenes(rom, kSceneData);
        // Three different values let a test tell a missing, swapped or extra copy apart. The word
        // after the third must stay as it was.
        values3 = scenes.values({0x11111111, 0x22222222, 0x08033335});
        const uint32_t none = scenes.values({});
        // One more than the limit. The count alone is enough, since the entry is refused on the
        // count before a value is copied.
        const uint32_t too_many = scenes.values_count_only(kMaxSceneValues + 1);
        // Area 0 covers the main paths by entry number. Entry 0 has values, four roles and a
        // usable sorted range. Entry 1 has no value block and two zero roles. Entry 2 has the
        // largest counts and an empty value block. Entry 3 has too many values and must be
        // refused.
        area0 = scenes.area(0, {entry(kScriptA, values3, 12, 11, 2, 3, 5, 6, 7, 8),
                                entry(kScriptB, 0, 4, 0, 1, 1, 0, 9, 0, 3),
                                entry(kScriptB, none, 255, 200, 255, 255, 0, 0, 0, 0),
                                entry(kScriptB, too_many, 4, 0, 1, 1, 1, 1, 1, 1)});
        area1 = scenes.area(1, {entry(kScriptB, 0, 0, 0, 0, 0, 0, 0, 0, 0)});
        scenes.table_word(2, 0x01000000);  // off the map
    }
};

class SceneLoading : public ::testing::Test {
protected:
    // The image is built once and shared by the whole suite, so no test may change it. A test that
    // needs another scene table or script byte builds its own SceneImage or copies the ROM builder
    // first.
    static void SetUpTestSuite() { image_ = new SceneImage(); }
    static void TearDownTestSuite() {
        delete image_;
        image_ = nullptr;
    }
    void SetUp() override {
        // Each test gets a new core, so memory written by one test is not seen by the next. The
        // heap must be set up before any enter_scene call, because the scene tables are allocated
        // from it.
        core_ = test::make_hardware_core(image_->rom.bytes());
        init_heap(core());
    }
    MachineCore& core() { return *core_; }
    // The table address is read again on each call, so the result follows a table that a later
    // scene entry has moved. It means something only after a scene has been entered; before that
    // the table word is 0 on a new core.
    uint32_t actor(uint32_t i) { return core().read32(kActorTable) + kActorRecordSize * i; }
    void fill(uint32_t address, uint32_t count, uint8_t value) {
        for (uint32_t i = 0; i < count; ++i) core().write8(address + i, value);
    }
    // Stops at the first difference and is true for a count of 0. It reports no address, so
    // callers that check several ranges add one to the failure message.
    bool all_bytes(uint32_t address, uint32_t count, uint8_t value) {
        for (uint32_t i = 0; i < count; ++i)
            if (core().read8(address + i) != value) return false;
        return true;
    }

    static SceneImage* image_;
    std::unique_ptr<MachineCore> core_;
};

SceneImage* SceneLoading::image_ = nullptr;

// ---------------------------------------------------------------- boot-time set-up

TEST_F(SceneLoading, InitialisedDataIsCopiedToTheStartOfEwram) {
    // This marker sits one byte past the copied block, so a copy that runs too long changes it.
    core().write8(0x02000000 + kInitialisedDataSize, kInitialByte);
    ASSERT_TRUE(copy_initialised_data(core()));
    // The last 8 bytes are left out because the image holds the two string pointers there instead
    // of the pattern; they are compared as words below.
    for (uint32_t i = 0; i < kInitialisedDataSize - 8; ++i)
        ASSERT_EQ(core().read8(0x02000000 + i), initialised_byte(i)) << i;
    EXPECT_EQ(core().read32(0x02002EA8), kHeaderString);
    EXPECT_EQ(core().read32(0x02002EAC), kHeaderString2);
    EXPECT_EQ(core().read8(0x02000000 + kInitialisedDataSize), kInitialByte);
    EXPECT_FALSE(core().bad_access);
}

TEST_F(SceneLoading, WindowListStartsEmptyAndTheNamesGetTheirDefaults) {
    // The byte right after the player name must survive: the default is copied as exactly
    // kNameSize bytes, with no terminator behind it.
    core().write8(kPlayerName + kNameSize, kInitialByte);
    ASSERT_TRUE(init_window_list(core()));
    EXPECT_EQ(core().read32(kWindowListHead), kWindowSentinel);
    EXPECT_EQ(core().read32(kWindowSentinel + 16), kNoText);
    EXPECT_EQ(core().read32(kWindowSentinel + 40), 0u);
    // The list is circular. Empty means that the head points to the sentinel and the sentinel's
    // link points back to itself.
    EXPECT_EQ(core().read32(kWindowSentinel + 44), kWindowSentinel);
    const char* names[2] = {"PELLORAN1", "TUPTUP__2"};
    const uint32_t where[2] = {kPlayerName, kSecondName};
    for (int n = 0; n < 2; ++n)
        for (uint32_t i = 0; i < kNameSize; ++i) EXPECT_EQ(core().read8(where[n] + i), uint8_t(names[n][i]));
    EXPECT_EQ(core().read8(kPlayerName + kNameSize), kInitialByte);
}

// ---------------------------------------------------------------- enter_scene

TEST_F(SceneLoading, EnteringAgainGivesBackTheTablesOfTheLastScene) {
    // Counts heap blocks by following the link at +8 from the sentinel until it comes round again.
    // The limit of 100 ends the walk if the links are damaged and never return to the sentinel.
    auto live_blocks = [&] {
        uint32_t n = 0;
        for (uint32_t b = core().read32(kHeapSentinel + 8); b != kHeapSentinel && n < 100; b = core().read32(b + 8)) ++n;
        return n;
    };
    ASSERT_TRUE(enter_scene(core(), 0, 0));
    const uint32_t after_one = live_blocks();
    // The first entry has no earlier scene to free, so it sets the baseline. If each later entry
    // lost one block, the count after these three would be after_one + 3.
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(enter_scene(core(), 0, 0));
    EXPECT_EQ(live_blocks(), after_one);
}

TEST_F(SceneLoading, EnteringASceneRestartsTheScriptAndRebuildsTheTables) {
    // Heap memory that a zeroed allocation or an explicit clear must overwrite.
    fill(kHeapStart, 0x8000, 0xAB);
    // From here on, every value seeded differs from what the entry should leave, so an untouched
    // field cannot pass as a reset one. The fourth scene value and the warning index are the
    // exceptions: those two must come through unchanged.
    core().write32(kScriptPc, 0x08001234);
    core().write32(kOperandLength, 7);
    core().write8(kScriptOpcode, 35);
    core().write16(kShadowBldcnt, 0x3F3F);
    fill(kCameraBoxes, 4 * kCameraBoxSize, 0x5A);
    fill(kLayerTransforms, 4 * kLayerTransformSize, 0x5A);
    core().write32(kSceneValues + 12, 0xDEADBEEF);
    core().write32(kWarningIndex, 3);

    ASSERT_TRUE(enter_scene(core(), 0, 0));

    EXPECT_EQ(core().read8(kCurrentArea), 0);
    EXPECT_EQ(core().read8(kCurrentEntry), 0);
    EXPECT_EQ(core().read32(kScriptPc), kScriptA);
    EXPECT_EQ(core().read32(kOperandLength), 0u);
    EXPECT_EQ(core().read8(kScriptOpcode), 0);

    EXPECT_EQ(core().read8(kActorCount), 12);
    EXPECT_EQ(core().read8(kBackgroundChannelCount), 2);
    EXPECT_EQ(core().read8(kEffectChannelCount), 3);
    // The depth-sorted range starts at actor 8 and ends at the scene's own last index. 11 is
    // accepted here because it is above 8 and below the actor count of 12.
    EXPECT_EQ(core().read8(kSortedFirst), 8);
    EXPECT_EQ(core().read8(kSortedLast), 11);
    EXPECT_EQ(core().read32(kWarningIndex), 3u);  // nothing logged

    EXPECT_EQ(core().read32(kScreenBiasX), 0x400000u);
    EXPECT_EQ(core().read32(kScreenBiasY), 0x400000u);
    EXPECT_EQ(core().read16(kParkingX), 448);
    EXPECT_EQ(core().read16(kParkingY), 192);
    EXPECT_EQ(core().read16(kCameraTargetX), 105);
    EXPECT_EQ(core().read16(kCameraTargetY), 65);
    EXPECT_TRUE(all_bytes(kCameraBoxes, 4 * kCameraBoxSize, 0));

    const uint32_t blocks[5] = {core().read32(kActorTable), core().read32(kDepthOrder),
                                core().read32(kSpriteSortList), core().read32(kBackgroundChannels),
                                core().read32(kEffectChannels)};
    // All five table pointers must lie in the heap. A table that was never allocated would leave
    // its word at 0 and fail here.
    for (uint32_t b : blocks) EXPECT_GE(b, kHeapStart);
    for (uint32_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(core().read32(actor(i) + 24), 0u);  // zeroed table: position too
        EXPECT_EQ(core().read16(actor(i) + 60), 256);
        EXPECT_EQ(core().read16(actor(i) + 78), 240);
        EXPECT_EQ(core().read8(actor(i) + 97), 0x20);
        EXPECT_EQ(core().read8(actor(i) + 100), 255);
        // The depth order starts as the identity, so position i holds actor i. The sort list,
        // checked next, holds the actor index in byte 5 of each 8-byte record.
        EXPECT_EQ(core().read8(blocks[1] + i), i);
        EXPECT_EQ(core().read32(blocks[2] + 8 * i), 0u);
        EXPECT_EQ(core().read8(blocks[2] + 8 * i + 4), 0);  // flags 0x20: priority 0
        EXPECT_EQ(core().read8(blocks[2] + 8 * i + 5), i);
    }
    EXPECT_TRUE(all_bytes(blocks[3], 2 * kBackgroundChannelSize, 0));
    EXPECT_TRUE(all_bytes(blocks[4], 3 * kEffectChannelSize, 0));
    for (uint32_t layer = 0; layer < 4; ++layer) {
        const uint32_t t = kLayerTransforms + kLayerTransformSize * layer;
        EXPECT_EQ(core().read32(t), 0u);
        EXPECT_EQ(core().read16(t + 24), 256);
        EXPECT_EQ(core().read16(t + 26), 256);
        EXPECT_EQ(core().read16(t + 34), 256);
        // Offsets 36 and 38 end as 0 here, although reset_layer_transforms on its own leaves 256
        // in both. Offset 42 is 0 as well, so the old 0x5A fill is gone from it. The state after
        // an entry is therefore not the same as after a plain transform reset.
        EXPECT_EQ(core().read16(t + 36), 0);
        EXPECT_EQ(core().read16(t + 38), 0);
        EXPECT_EQ(core().read16(t + 40), 256);
        EXPECT_EQ(core().read16(t + 42), 0);
    }
    EXPECT_EQ(core().read16(kShadowBldcnt), 0x003F);  // second targets cleared, first kept

    EXPECT_EQ(core().read32(kSceneValues), 0x11111111u);
    EXPECT_EQ(core().read32(kSceneValues + 4), 0x22222222u);
    EXPECT_EQ(core().read32(kSceneValues + 8), 0x08033335u);
    // The block has three values, so the copy must stop before the fourth word.
    EXPECT_EQ(core().read32(kSceneValues + 12), 0xDEADBEEFu);

    EXPECT_EQ(core().read8(kPlayerIndex), 5);
    EXPECT_EQ(core().read8(kPartnerIndex), 6);
    EXPECT_EQ(core().read8(kThirdRoleIndex), 7);
    EXPECT_EQ(core().read8(kFourthRoleIndex), 8);
    EXPECT_FALSE(core().bad_access);
}

TEST_F(SceneLoading, TheAreaAndEntryAreKeptInBothCopies) {
    ASSERT_TRUE(enter_scene(core(), 1, 0));
    EXPECT_EQ(core().read8(kCurrentArea), 1);
    EXPECT_EQ(core().read8(kCurrentAreaCopy), 1);
    // The second entry changes both numbers, the area from 1 back to 0 and the entry from 0 to 1.
    // A copy that was written only once would still show the older value.
    ASSERT_TRUE(enter_scene(core(), 0, 1));
    EXPECT_EQ(core().read8(kCurrentArea), 0);
    EXPECT_EQ(core().read8(kCurrentAreaCopy), 0);
    EXPECT_EQ(core().read8(kCurrentEntry), 1);
    EXPECT_EQ(core().read8(kCurrentEntryCopy), 1);
    EXPECT_EQ(core().read32(kScriptPc), kScriptB);
}

TEST_F(SceneLoading, ARoleByteOfZeroKeepsThePreviousRoleActor) {
    const uint32_t roles[4] = {kPlayerIndex, kPartnerIndex, kThirdRoleIndex, kFourthRoleIndex};
    // The roles start as 1, 2, 3 and 4. With scene bytes {0, 9, 0, 3} the first and third keep 1
    // and 3, while the others become 9 and 3. Since 0 means keep, a scene entry cannot assign
    // actor 0 to a role.
    for (uint32_t i = 0; i < 4; ++i) core().write8(roles[i], uint8_t(i + 1));
    ASSERT_TRUE(enter_scene(core(), 0, 1));  // roles {0, 9, 0, 3}
    const uint8_t expected[4] = {1, 9, 3, 3};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(core().read8(roles[i]), expected[i]) << i;
}

TEST_F(SceneLoading, AnUnusableDepthSortedRangeIsLoggedAndLeftAlone) {
    // A range is usable when sorted_last is above 8 and below the actor count. {10, 9} is the
    // smallest case that passes; {9, 8} fails the lower bound, {9, 9} and {12, 12} fail the upper
    // one, and {0, 0} fails both.
    const struct {
        uint8_t actors, sorted_last;
        bool usable;
    } cases[] = {{9, 8, false}, {9, 9, false}, {10, 9, true}, {12, 8, false}, {12, 11, true}, {12, 12, false},
                 {255, 254, true}, {0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.actors) << " " << int(c.sorted_last));
        // A new image for each case, because the case's counts are written into the ROM itself as
        // area 5.
        SceneImage image;
        test::SceneTableWriter(image.rom, 0x08700000).area(5, {entry(kScriptA, 0, c.actors, c.sorted_last, 0, 0, 0, 0, 0, 0)});
        auto core = test::make_hardware_core(image.rom.bytes());
        init_heap(*core);
        // These markers are values the entry would not write, so they show whether the range was
        // stored or left alone. An unusable range does not fail the entry: enter_scene must still
        // return true.
        core->write8(kSortedFirst, 0x77);
        core->write8(kSortedLast, 0x66);
        // Index 7 is the last slot of the warning ring, at byte 14 because slots are halfwords.
        // Logging from here checks the write and the wrap together: code 4 lands in slot 7 and the
        // index goes back to 0.
        core->write32(kWarningIndex, 7);
        core->write16(kWarningRing + 14, 0xFFFF);
        ASSERT_TRUE(enter_scene(*core, 5, 0));
        if (c.usable) {
            EXPECT_EQ(core->read8(kSortedFirst), 8);
            EXPECT_EQ(core->read8(kSortedLast), c.sorted_last);
            EXPECT_EQ(core->read32(kWarningIndex), 7u);
            EXPECT_EQ(core->read16(kWarningRing + 14), 0xFFFF);
        } else {
            EXPECT_EQ(core->read8(kSortedFirst), 0x77);
            EXPECT_EQ(core->read8(kSortedLast), 0x66);
            EXPECT_EQ(core->read16(kWarningRing + 14), 4);
            EXPECT_EQ(core->read32(kWarningIndex), 0u);  // wrapped
        }
    }
}

TEST_F(SceneLoading, ValueBlocksOfNoneAndOfTheLimit) {
    core().write32(kSceneValues, 0xCAFEF00D);
    // A null block pointer and a block that counts 0 values must behave alike: the entry succeeds
    // and the first value word keeps what it held.
    ASSERT_TRUE(enter_scene(core(), 0, 1));  // no block
    ASSERT_TRUE(enter_scene(core(), 0, 2));  // a block of 0 values
    EXPECT_EQ(core().read32(kSceneValues), 0xCAFEF00Du);

    SceneImage image;
    test::SceneTableWriter scenes(image.rom, 0x08700000);
    // Exactly kMaxSceneValues is still accepted; entry 3 of area 0 covers one more than that, so
    // the two tests pin the limit from both sides.
    scenes.area(6, {entry(kScriptA, scenes.values_count_only(kMaxSceneValues), 1, 0, 0, 0, 0, 0, 0, 0)});
    auto limit = test::make_hardware_core(image.rom.bytes());
    init_heap(*limit);
    EXPECT_TRUE(enter_scene(*limit, 6, 0));
}

TEST_F(SceneLoading, TooManyValuesFailBeforeAnythingIsRebuilt) {
    ASSERT_TRUE(enter_scene(core(), 0, 0));
    const uint32_t table = core().read32(kActorTable);
    // The refusal comes from the count check and not from a failed read, so bad_access stays
    // clear. The new entry number is already stored by then, while the script, the actor table and
    // the actor count still belong to entry 0.
    EXPECT_FALSE(enter_scene(core(), 0, 3));
    EXPECT_FALSE(core().bad_access);
    EXPECT_EQ(core().read8(kCurrentEntry), 3);  // stored before the check
    EXPECT_EQ(core().read32(kScriptPc), kScriptA);
    EXPECT_EQ(core().read32(kActorTable), table);
    EXPECT_EQ(core().read8(kActorCount), 12);
}

TEST_F(SceneLoading, AnIndexOutsideTheTableOrATableWordOffTheMapIsABadAccess) {
    // The first read of a scene record is its second word, hence the + 4 in each expected address.
    // A record is 16 bytes, so entry 0x100000 lies 0x100000 * 16 = 0x1000000 bytes past the start
    // of area 0.
    const struct {
        uint32_t area, entry, first_bad;
    } cases[] = {
        {2, 0, 0x01000004},         // the table word points off the map
        {3, 0, 0x00000004},         // past the written table: a zero word
        {0, 0x100000, image_->area0 + 0x1000000 + 4},  // an entry past the end of the image
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.area);
        auto fresh = test::make_hardware_core(image_->rom.bytes());
        init_heap(*fresh);
        fresh->write32(kScriptPc, 0x08001234);
        EXPECT_FALSE(enter_scene(*fresh, c.area, c.entry));
        EXPECT_TRUE(fresh->bad_access);
        EXPECT_EQ(fresh->first_bad_address, c.first_bad);
        // The failed lookup must leave the machine as it was: the script pointer keeps its seeded
        // value and no actor table has been allocated.
        EXPECT_EQ(fresh->read32(kScriptPc), 0x08001234u);
        EXPECT_EQ(fresh->read32(kActorTable), 0u);
    }
}

TEST_F(SceneLoading, EveryEntryFreesThePreviousScenesBlocks) {
    // The largest scene takes just over half the heap: without the frees the second entry would fail.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(enter_scene(core(), 0, 2)) << i;
    EXPECT_EQ(core().read8(kActorCount), 255);
    EXPECT_EQ(core().read8(kEffectChannelCount), 255);
}

TEST_F(SceneLoading, AFullHeapFailsTheEntryAndKeepsWhatWasReached) {
    ASSERT_TRUE(enter_scene(core(), 0, 0));
    const uint32_t old_table = core().read32(kActorTable);
    // Takes enough of the heap that the 255-actor scene no longer fits, even with the previous
    // scene's blocks given back.
    ASSERT_NE(heap_alloc(core(), 100000, false), 0u);
    EXPECT_FALSE(enter_scene(core(), 0, 2));
    EXPECT_FALSE(core().bad_access);
    // What was reached stays: the new counts and script, the old table word.
    EXPECT_EQ(core().read8(kEffectChannelCount), 255);
    EXPECT_EQ(core().read32(kScriptPc), kScriptB);
    EXPECT_EQ(core().read32(kActorTable), old_table);
    // The actor count still reads 12 although the effect channel count is already 255. The counts
    // are therefore not stored together, and after a failed entry they can belong to different
    // scenes.
    EXPECT_EQ(core().read8(kActorCount), 12);
}

// ---------------------------------------------------------------- resets

TEST_F(SceneLoading, GameVariableResetClearsTheGameStateButNotTheScriptContext) {
    struct Area {
        uint32_t address, bytes;
        uint8_t after;
    };
    // Each row is a start address, a length in bytes and the byte expected after the reset. The
    // fill of 0xAB is neither 0 nor 0xFF, so both kinds of row prove a write. One row, at
    // 0x0201CC20, is set to 0xFF instead of being cleared.
    const Area areas[] = {
        {0x030037F0, 86, 0},  {0x03003E30, 1, 0},    {kFlagBits, 96, 0},        {kByteVariables, 512, 0},
        {0x0201DC40, 512, 0}, {kPointerRegisters, 64, 0}, {0x03000040, 16, 0}, {0x03000050, 1428, 0},
        {kSceneValues, 416, 0}, {0x030005F0, 24, 0}, {0x0201CB20, 256, 0},    {0x0201EE40, 32, 0},
        {0x0201CC20, 32, 0xFF}, {kResultWord, 2, 0}, {0x03001F94, 2, 0},     {0x03002160, 1, 0},
        {0x03001F58, 1, 0},   {0x030021E4, 2, 0},    {0x03001F64, 2, 0},
    };
    for (const Area& a : areas) fill(a.address, a.bytes, 0xAB);
    fill(0x0201DE40, 2, 0xAB);  // halfword variable 256: not saved, not reset
    // The reset must not touch the running script's position and call depth or the current area,
    // so each gets a value that clearing would change.
    core().write32(kScriptPc, 0x08001234);
    core().write8(kScriptCallDepth, 2);
    core().write8(kCurrentArea, 4);

    reset_game_variables(core());

    for (const Area& a : areas) EXPECT_TRUE(all_bytes(a.address, a.bytes, a.after)) << std::hex << a.address;
    EXPECT_EQ(core().read8(0x03003D00), 3);  // the collection state's new-game value
    EXPECT_EQ(core().read16(0x0201DE40), 0xABAB);
    EXPECT_EQ(core().read32(kScriptPc), 0x08001234u);
    EXPECT_EQ(core().read8(kScriptCallDepth), 2);
    EXPECT_EQ(core().read8(kCurrentArea), 4);
}

TEST_F(SceneLoading, VariableGroupsClearTheirRanges) {
    // Flags and byte variables are cleared from the given index to the end of their arrays, while
    // halfwords are cleared only up to halfwords_to. Group 1, for example, clears halfwords 32 to
    // 143 and keeps 144 onwards. In group 3 each range is empty and the registers are kept, so
    // nothing changes.
    const struct {
        uint32_t kind;
        uint32_t flags_from, bytes_from, halfwords_from, halfwords_to;
        bool registers;
    } cases[] = {{0, 0, 0, 0, 256, true},
                 {1, 64, 32, 32, 144, true},
                 {2, 640, 384, 192, 224, true},
                 {3, 768, 512, 256, 256, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        fill(kFlagBits, 96, 0xFF);
        fill(kByteVariables, 512, 0xFF);
        // 1024 bytes are 512 halfword variables, twice as many as any group reaches. Variables 256
        // to 511 must stay 0xFFFF in every case.
        fill(kHalfwordVariables, 1024, 0xFF);
        fill(kPointerRegisters, 64, 0xFF);
        reset_variable_group(core(), c.kind);
        // All bits start set, so a flag still reads true exactly when it lies below the first
        // cleared one.
        for (uint32_t f = 0; f < 768; ++f) ASSERT_EQ(read_flag(core(), f), f < c.flags_from) << f;
        for (uint32_t i = 0; i < 512; ++i)
            ASSERT_EQ(read_byte_variable(core(), i), i < c.bytes_from ? 0xFF : 0) << i;
        for (uint32_t i = 0; i < 512; ++i) {
            const bool cleared = i >= c.halfwords_from && i < c.halfwords_to;
            ASSERT_EQ(read_halfword_variable(core(), i), cleared ? 0 : 0xFFFF) << i;
        }
        for (uint32_t r = 0; r < 16; ++r) EXPECT_EQ(read_pointer_register(core(), r), c.registers ? 0u : ~0u);
    }
}

TEST_F(SceneLoading, ClearingAnActorKeepsItsPositionAndRotationStep) {
    ASSERT_TRUE(enter_scene(core(), 0, 1));
    const uint32_t a = actor(2);
    fill(a, kActorRecordSize, 0xAB);
    // Marks the first word of actor 3, which would change if the clear ran past the end of actor
    // 2's record.
    fill(a + kActorRecordSize, 4, 0xCD);
    clear_actor(core(), 2);
    // The rows cover bytes 0 to 103 without a gap. An expected value made of 0xAB bytes means that
    // the clear leaves the field alone: the three words at 24, 28 and 32 and the halfwords at 66,
    // 72 and 94. A field added to clear_actor has to be changed here too.
    const struct {
        uint32_t offset, width, value;
    } fields[] = {
        {0, 4, 0},      {4, 4, 0},      {8, 4, 0},      {12, 4, 0},     {16, 4, 0},        {20, 4, 0},
        {24, 4, 0xABABABAB}, {28, 4, 0xABABABAB}, {32, 4, 0xABABABAB},
        {36, 4, 0},     {40, 4, 0},     {44, 4, 0},     {48, 4, 0},     {52, 4, 0},        {56, 4, 0},
        {60, 2, 256},   {62, 2, 256},   {64, 2, 0},     {66, 2, 0xABAB}, {68, 2, 0},       {70, 2, 0},
        {72, 2, 0xABAB}, {74, 2, 0},    {76, 2, 0},     {78, 2, 240},   {80, 2, 160},      {82, 2, 6144},
        {84, 2, 8192},  {86, 2, 0},     {88, 2, 0},     {90, 2, 0},     {92, 2, 0},        {94, 2, 0xABAB},
        {96, 1, 0},     {97, 1, 0x20},  {98, 1, 0},     {99, 1, 0},     {100, 1, 255},     {101, 1, 0},
        {102, 1, 0},    {103, 1, 0},
    };
    for (const auto& f : fields) {
        const uint32_t got = f.width == 4 ? core().read32(a + f.offset)
                             : f.width == 2 ? core().read16(a + f.offset) : core().read8(a + f.offset);
        EXPECT_EQ(got, f.value) << "+" << f.offset;
    }
    EXPECT_EQ(core().read32(a + kActorRecordSize), 0xCDCDCDCDu);
}

TEST_F(SceneLoading, SortKeysFollowTheCarryingParent) {
    ASSERT_TRUE(enter_scene(core(), 0, 1));  // four actors
    core().write32(actor(0) + 32, 0x00500000);
    // A carried actor's key is its parent's y plus its own, cut to whole pixels: 0x00500000 +
    // 0x0030C000 = 0x0080C000, which becomes 0x00800000. Byte 101 names the parent, here actor 0.
    core().write32(actor(1) + 32, 0x0030C000);
    core().write8(actor(1) + 98, 0x80);  // carried
    core().write8(actor(1) + 101, 0);
    // This y is -15.5 in 16.16 fixed point. The key must come back with its sign and fraction
    // kept, unlike the carried case, which drops the fraction.
    core().write32(actor(2) + 32, 0xFFF08000);  // layer-relative: own y
    core().write8(actor(2) + 98, 0x40);
    // The priority is held in bits 2 and 3 of this byte: 0x0C gives 3 and 0x28 gives 2. The reset
    // value 0x20, which actors 0 and 1 keep, gives 0.
    core().write8(actor(2) + 97, 0x0C);  // priority 3
    core().write8(actor(3) + 97, 0x28);  // priority 2
    EXPECT_EQ(sprite_sort_key(core(), 0), 0x00500000);
    EXPECT_EQ(sprite_sort_key(core(), 1), 0x00800000);
    EXPECT_EQ(sprite_sort_key(core(), 2), int32_t(0xFFF08000));

    rebuild_sprite_sort_list(core());
    const uint32_t list = core().read32(kSpriteSortList);
    // The rebuild fills the list in actor order and does not sort it, so slot i must hold actor i
    // even though neither the keys nor the priorities are in order.
    const uint8_t priorities[4] = {0, 0, 3, 2};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(int32_t(core().read32(list + 8 * i)), sprite_sort_key(core(), i));
        EXPECT_EQ(core().read8(list + 8 * i + 4), priorities[i]);
        EXPECT_EQ(core().read8(list + 8 * i + 5), i);
    }
}

TEST_F(SceneLoading, LayerTransformResetFollowsTheMask) {
    fill(kLayerTransforms, 4 * kLayerTransformSize, 0xAB);
    // Mask 0x5 has bits 0 and 2 set, so layers 0 and 2 are reset while 1 and 3 must keep every
    // byte of the fill.
    reset_layer_transforms(core(), 0x5);
    for (uint32_t layer = 0; layer < 4; ++layer) {
        SCOPED_TRACE(layer);
        const uint32_t t = kLayerTransforms + kLayerTransformSize * layer;
        if (layer == 1 || layer == 3) {
            EXPECT_TRUE(all_bytes(t, kLayerTransformSize, 0xAB));
            continue;
        }
        EXPECT_TRUE(all_bytes(t, 24, 0));
        for (uint32_t offset : {24u, 26u, 34u, 36u, 38u, 40u}) EXPECT_EQ(core().read16(t + offset), 256) << offset;
        for (uint32_t offset : {28u, 30u, 32u}) EXPECT_EQ(core().read16(t + offset), 0) << offset;
        EXPECT_EQ(core().read16(t + 42), 0xABAB);  // the pad
    }
}

TEST_F(SceneLoading, ClearingTheBackgroundChannelsClearsTheTransformsToo) {
    ASSERT_TRUE(enter_scene(core(), 0, 0));
    const uint32_t channels = core().read32(kBackgroundChannels);
    fill(channels, 2 * kBackgroundChannelSize, 0xAB);
    fill(kLayerTransforms, 4 * kLayerTransformSize, 0xAB);
    clear_background_channels(core());
    EXPECT_TRUE(all_bytes(channels, 2 * kBackgroundChannelSize, 0));
    for (uint32_t layer = 0; layer < 4; ++layer) {
        const uint32_t t = kLayerTransforms + kLayerTransformSize * layer;
        EXPECT_EQ(core().read16(t + 24), 256);
        // Offset 36 is 0 after this call but 256 after reset_layer_transforms alone, so the
        // channel clear leaves the transforms in the same state as a scene entry does.
        EXPECT_EQ(core().read16(t + 36), 0);
        EXPECT_EQ(core().read16(t + 40), 256);
    }
}

TEST_F(SceneLoading, AimingALayerCameraHoldsItInsideItsBox) {
    // The displacement is the negated target, limited by the box when it is enabled. The box runs
    // from 16 to 512 across and 8 to 384 down. Target 500 would give -500, but the right edge
    // allows no less than 240 - 512 = -272; target 10 would give -10 and is held at -16. The
    // disabled case uses y = -20, which the box would have changed.
    const struct {
        bool enabled;
        int16_t target_x, target_y;
        int32_t x, y;  // whole-pixel displacement stored
    } cases[] = {
        {false, 100, -20, -100, 20},
        {true, 100, 50, -100, -50},    // inside the box
        {true, 10, 5, -16, -8},        // left and top edges: -x0, -y0
        {true, 500, 400, -272, -224},  // right and bottom edges: 240 - x1, 160 - y1
    };
    const uint32_t layer = 2;
    const uint32_t box = kCameraBoxes + kCameraBoxSize * layer;
    const uint32_t t = kLayerTransforms + kLayerTransformSize * layer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target_x);
        GuestWriter(core()).put16(box, 16).put16(box + 2, 512).put16(box + 4, 8).put16(box + 6, 384);
        core().write8(box + 8, c.enabled ? 1 : 0);
        // These two words are 3.0 and -2.0 in 16.16 fixed point. They take part in the returned
        // offsets but not in the stored displacement.
        core().write32(t + 16, 0x00030000);
        core().write32(t + 20, 0xFFFE0000);
        int32_t out_x = 0, out_y = 0;
        aim_layer_camera(core(), layer, c.target_x, c.target_y, out_x, out_y);
        // The stored word is the whole-pixel displacement plus half a pixel, so -100 becomes
        // 0xFF9C8000. The cast to unsigned comes before the shift to avoid shifting a negative
        // number.
        EXPECT_EQ(core().read32(t), (uint32_t(c.x) << 16) | 0x8000);
        EXPECT_EQ(core().read32(t + 4), (uint32_t(c.y) << 16) | 0x8000);
        // The result is the negated sum of the word at +16 and the displacement, without the half
        // pixel. For target 100 that is -3 + 100 = 97 pixels.
        EXPECT_EQ(out_x, -0x30000 - c.x * 65536);
        EXPECT_EQ(out_y, 0x20000 - c.y * 65536);
    }
}

// ---------------------------------------------------------------- the first scene and the boot

TEST_F(SceneLoading, TheFirstSceneFormatsTheSaveAndEntersAreaZero) {
    // Both steps must come before the first scene: the copied data brings the pointers to the
    // header strings into RAM, and the window list set-up writes the default names that end up in
    // the save.
    ASSERT_TRUE(copy_initialised_data(core()));
    ASSERT_TRUE(init_window_list(core()));
    fill(kVideoStaging + 0x10000, 16, 0xAB);  // past the save's staging image: only the first scene clears it
    fill(kFlagBits, 96, 0xAB);
    ASSERT_TRUE(enter_first_scene(core()));
    EXPECT_FALSE(core().bad_access);
    EXPECT_TRUE(all_bytes(kVideoStaging + 0x10000, 16, 0));
    EXPECT_TRUE(all_bytes(kFlagBits, 96, 0));
    // The formatted image carries the cartridge title in both copies.
    for (uint32_t copy : {0u, kSaveCopySize}) EXPECT_EQ(core().save_ram[copy], 'P');
    EXPECT_EQ(core().read8(kSaveStatusBytes + 2), 1);
    EXPECT_EQ(core().read8(kSaveStatusBytes + 3), 1);
    EXPECT_EQ(core().read8(0x03003D00), 3);
    // Block 2 holds the names, so they come back from the save.
    EXPECT_EQ(core().read8(kPlayerName), 'P');
    EXPECT_EQ(core().read8(kSecondName + 8), '2');
    EXPECT_EQ(core().read32(kScriptPc), kScriptA);
    EXPECT_EQ(core().read8(kActorCount), 12);
    EXPECT_EQ(core().read32(kSceneValues + 4), 0x22222222u);
    EXPECT_EQ(core().read8(kPlayerIndex), 5);
}

TEST_F(SceneLoading, TheFirstSceneFailsWhenAreaZeroIsOffTheMap) {
    SceneImage image;
    // Area 0 is broken in a local image because the other tests need the shared one intact. The
    // first read is again at +4, which gives 0x10000004.
    test::SceneTableWriter(image.rom, 0x08700000).table_word(0, 0x10000000);
    auto fresh = test::make_hardware_core(image.rom.bytes());
    init_heap(*fresh);
    ASSERT_TRUE(copy_initialised_data(*fresh));
    EXPECT_FALSE(enter_first_scene(*fresh));
    EXPECT_EQ(fresh->first_bad_address, 0x10000004u);
    // The save was formatted before the scene was looked up.
    EXPECT_EQ(fresh->save_ram[0], 'P');
}

TEST_F(SceneLoading, BootRunsTheWholeStartUp) {
    // A copy of the ROM builder, so the sound tables and the script byte added here do not reach
    // the shared image.
    test::RomBuilder rom = image_->rom;
    test::put_sound_driver_tables(rom);
    rom.put8(kScriptA, 1);  // the first scene's script yields
    // The core starts without an image or a heap set up by the test, since boot_machine is given
    // the ROM bytes and has to do the whole set-up itself.
    auto fresh = test::make_core();
    ASSERT_TRUE(boot_machine(*fresh, rom.bytes().data(), rom.bytes().size(), nullptr)) << fresh->fault.kind;
    EXPECT_EQ(fresh->running, 1);
    EXPECT_EQ(fresh->fault.kind, 0u);
    // Every step ran: data, console state, sound, IME, window list, save, first scene.
    EXPECT_EQ(fresh->read8(0x02000000), initialised_byte(0));
    EXPECT_EQ(fresh->io16(kRegWaitcnt) & 3, 3);
    EXPECT_EQ(fresh->io16(kRegIme), 1);
    EXPECT_EQ(fresh->read32(kWindowListHead), kWindowSentinel);
    EXPECT_EQ(fresh->save_ram[0], 'P');
    EXPECT_EQ(fresh->read32(kScriptPc), kScriptA);
    // The first frame runs the main script and every runner after it (no
    // partner follows yet) to the end.
    EXPECT_TRUE(run_frame(*fresh, 0)) << fresh->fault.kind;
    EXPECT_EQ(fresh->event_runner.error, 0u);
    EXPECT_EQ(fresh->fault.kind, uint32_t(kFaultNone));
    EXPECT_EQ(fresh->frame_counter, 1u);
}

TEST_F(SceneLoading, AFollowingPartnerOutsideTheTableFaultsThePartnerStep) {
    test::RomBuilder rom = image_->rom;
    test::put_sound_driver_tables(rom);
    rom.put8(kScriptA, 1);
    auto fresh = test::make_core();
    ASSERT_TRUE(boot_machine(*fresh, rom.bytes().data(), rom.bytes().size(), nullptr)) << fresh->fault.kind;
    // Written after the boot so that the start-up cannot overwrite them. The first scene has 12
    // actors, so index 200 lies well past the end of the table.
    GuestWriter(*fresh).put8(0x03001F50, 200).put8(0x03002170, 1);
    // The bad index must be caught and reported as a fault of the partner step, with run_frame
    // returning false, rather than being used to address memory beyond the actor table.
    EXPECT_FALSE(run_frame(*fresh, 0));
    EXPECT_EQ(fresh->fault.kind, uint32_t(kFaultPartnerFollow));
    EXPECT_EQ(fresh->fault.detail, 0u);
    EXPECT_EQ(fresh->fault.address, 0x03002A90u);
}

}  // namespace
}  // namespace pn
