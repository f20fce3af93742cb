#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "scenes/scene_fixture.h"
#include "scenes/steering.h"
#include "services/display_shadows.h"
#include "services/keypad.h"

namespace pn {
namespace {

constexpr uint32_t kBg1XShadow = kShadowBackgrounds + 50;
constexpr uint16_t kRight = 0x10, kLeft = 0x20, kUp = 0x40, kDown = 0x80;

class Steering : public test::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // Step table: one pixel per direction bit, two's complement.
        for (uint32_t i = 0; i < 16; ++i) {
            const int16_t dx = int16_t(((i & 1) ? 1 : 0) - ((i & 2) ? 1 : 0));
            const int16_t dy = int16_t(((i & 8) ? 1 : 0) - ((i & 4) ? 1 : 0));
            rom.put16(kStepTable + 4 * i, uint16_t(dx)).put16(kStepTable + 4 * i + 2, uint16_t(dy));
        }
        attach_rom();
        core->write16(kPublishedKeyMask, 0x3FF);
    }
    void keys(uint16_t held, uint16_t pressed = 0) {
        core->write16(kKeysHeld, held);
        core->write16(kKeysPressed, pressed);
    }
    void screen(uint32_t i, int16_t x, int16_t y) {
        core->write16(rec(i) + actor::kScreenX, uint16_t(x));
        core->write16(rec(i) + actor::kScreenY, uint16_t(y));
    }
    // Point set r: key, point list, entries {low, high, actor}, variable slots.
    void point_set(uint32_t r, uint16_t key, const std::vector<std::pair<uint16_t, uint16_t>>& points,
                   const std::vector<std::array<uint16_t, 3>>& entries, uint16_t first_slot, uint16_t second_slot) {
        const uint32_t record = kPointSets + 16 * r, list = 0x8700000 + 0x1000 * r, table = list + 0x800;
        rom.put32(record, list).put32(record + 4, table).put16(record + 8, key);
        rom.put16(record + 10, uint16_t(entries.size())).put16(record + 12, first_slot).put16(record + 14, second_slot);
        for (size_t k = 0; k < points.size(); ++k)
            rom.put16(list + 4 * k, points[k].first).put16(list + 4 * k + 2, points[k].second);
        for (size_t k = 0; k < entries.size(); ++k)
            rom.put16(table + 8 * k, entries[k][0]).put16(table + 8 * k + 2, entries[k][1]).put8(table + 8 * k + 4,
                                                                                               uint8_t(entries[k][2]));
        attach_rom();
    }
    void name_texts(const std::string& a, const std::string& b, const std::string& c) {
        const std::string texts[3] = {a, b, c};
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t address = 0x8710000 + 0x4000 * i;
            rom.put_string(address, texts[i]).put8(address + uint32_t(texts[i].size()), 0);
            rom.put32(kNameTexts + 20 * i + 4 * 2, address);  // language 2
        }
        attach_rom();
        core->write8(kLanguageIndex, 2);
    }
    void name(const std::string& n) {
        test::GuestWriter(*core).put_bytes(kPlayerName, std::vector<uint8_t>(n.begin(), n.end()));
        core->write8(kPlayerName + uint32_t(n.size()), 0);
    }
};

TEST_F(Steering, DpadStepsStopAtTheScreenEdges) {
    struct Row {
        uint16_t held;
        int16_t sx, sy;
        int32_t dx, dy;
    } rows[] = {
        {kLeft, 100, 60, -1, 0}, {kLeft, 8, 60, 0, 0},   {kRight, 207, 60, 1, 0},       {kRight, 208, 60, 0, 0},
        {kUp, 100, 8, 0, 0},     {kDown, 100, 128, 0, 0}, {kLeft | kUp, 8, 60, 0, -1}, {kRight | kDown, 208, 10, 0, 1},
    };
    for (const Row& r : rows) {
        at(12, 100, 60);
        at(10, 0, 0);
        screen(12, r.sx, r.sy);
        keys(r.held);
        ASSERT_EQ(script(0x80A21D5), kDone);
        EXPECT_EQ(bytes, 0);
        EXPECT_EQ(word(12, actor::kX), whole_position(100 + r.dx)) << r.held << " at " << r.sx;
        EXPECT_EQ(word(12, actor::kY), whole_position(60 + r.dy)) << r.held << " at " << r.sx;
    }
}

TEST_F(Steering, ActorTenTurnsTowardTheQuadrantOfActorTwelve) {
    struct Row {
        int32_t x, y;
        uint32_t script;
        uint8_t quadrant;
    } rows[] = {{50, 50, 0x88AD7CA, 2}, {50, 150, 0x88AD7B2, 0}, {150, 50, 0x88AD7D6, 3}, {150, 150, 0x88AD7BE, 1},
                {107, 107, 0x88AD7CA, 2}, {108, 108, 0x88AD7BE, 1}};
    keys(0);
    screen(12, 100, 60);
    for (const Row& r : rows) {
        at(10, 100, 100);
        at(12, r.x, r.y);
        ASSERT_EQ(script(0x80A21D4), kDone);
        EXPECT_EQ(script_of(10), r.script) << r.x;
        EXPECT_EQ(bvar(416), r.quadrant) << r.x;
    }
}

TEST_F(Steering, NewlyPressedButtonsSetTheirFlags) {
    screen(12, 100, 60);
    keys(0, 0);
    ASSERT_EQ(script(0x80A21D4), kDone);
    EXPECT_FALSE(flag(672));
    EXPECT_FALSE(flag(688));
    keys(0, 1);
    ASSERT_EQ(script(0x80A21D4), kDone);
    EXPECT_TRUE(flag(672));
    EXPECT_FALSE(flag(688));
    keys(0, 2);
    ASSERT_EQ(script(0x80A21D4), kDone);
    EXPECT_TRUE(flag(688));
    EXPECT_TRUE(flag(672));  // set, never cleared here
    EXPECT_TRUE(dispatch_text_routine(*core, 0x80A21D4));
}

TEST_F(Steering, ThrowAtActorTenStartsTheThrowerAndAimsActorEleven) {
    write_flag(*core, 672, true);
    at(12, 100, 100);
    at(10, 92, 93);  // exactly 8 px left and 7 px above: n = 0
    set_bvar(416, 0);
    ASSERT_EQ(script(0x80A2350, {10}), kDone);
    EXPECT_EQ(bytes, 1);
    EXPECT_FALSE(flag(672));
    EXPECT_EQ(script_of(12), 0x889F620u);
    EXPECT_EQ(script_of(11), 0x88F3ADFu);
    EXPECT_EQ(flags_of(11) & 0x0C, 0);
    EXPECT_EQ(script_of(10), 0x88AD82Eu);
    EXPECT_EQ(script_of(9), 0x88AD863u);
    EXPECT_EQ(parent_of(9), 10);
    EXPECT_EQ(bvar(417), 1);
    EXPECT_EQ(word(11, actor::kVelocityX), 0u);
    EXPECT_EQ(word(11, actor::kVelocityY), 0u);

    at(5, 60, 100);  // 32 px to the left, plus the 8 px offset
    set_bvar(416, 3);
    mark_scripts();
    ASSERT_EQ(script(0x80A2350, {5}), kDone);
    EXPECT_EQ(script_of(11), 0x88F3AF5u);
    EXPECT_EQ(script_of(10), kUntouchedScript);
    EXPECT_EQ(script_of(9), kUntouchedScript);
    const int32_t dx = 32 << 16, dy = -(7 << 16), n = dx >> 18;
    EXPECT_EQ(bvar(417), n);
    EXPECT_EQ(sword(11, actor::kVelocityX), dx / n);
    EXPECT_EQ(sword(11, actor::kVelocityY), dy / n);
}

TEST_F(Steering, ThrowFailsWhenActorElevenCannotSpawn) {
    make_scene(11);
    attach_rom();
    EXPECT_EQ(script(0x80A2350, {10}), kFailed);
}

TEST_F(Steering, BoxTestsExcludeTheEdgesAndNeedAnActiveActor) {
    at(7, 50, 50);
    struct Row {
        int32_t x, y;  // actor 12; the tested point is 16 px right and below
        uint8_t inside;
    } rows[] = {{-5, -5, 1}, {-6, -5, 0}, {13, 13, 1}, {14, 13, 0}, {-5, 14, 0}};
    for (const Row& r : rows) {
        at(12, 50 + r.x, 50 + r.y);
        ASSERT_EQ(script(0x80A2518, {7, 10, 10, 30, 30}), kDone);
        EXPECT_EQ(bytes, 5);
        EXPECT_EQ(bvar(96), r.inside) << r.x << "," << r.y;
        at(11, 66 + r.x, 66 + r.y);
        ASSERT_EQ(script(0x80A25B0, {7, 10, 10, 30, 30}), kDone);
        EXPECT_EQ(bvar(96), r.inside) << r.x << "," << r.y;
    }
    // The box wraps at 16 bits with the point.
    at(7, 0xFFF0 - 0x10000, 50);
    at(11, 5, 60);
    ASSERT_EQ(script(0x80A25B0, {7, 10, 0, 30, 30}), kDone);
    EXPECT_EQ(bvar(96), 0);  // 0xFFFA < 5 is false
    at(12, 61, 61);
    core->write8(rec(7) + actor::kActive, 0);
    at(7, 50, 50);
    ASSERT_EQ(script(0x80A2518, {7, 10, 10, 30, 30}), kDone);
    EXPECT_EQ(bvar(96), 0);
}

TEST_F(Steering, PairGoesToTwoDifferentRandomPoints) {
    point_set(0, 9, {{1, 1}}, {}, 0, 0);
    point_set(2, 4, {{10, 20}, {30, 40}, {50, 60}, {70, 80}}, {{{0, 0, 3}}, {{1, 3, 5}}}, 200, 201);
    set_bvar(40, 4);
    set_bvar(18, 5);
    at(5, 100, 100);
    set_word(5, actor::kScriptBase, 0x88E4BFF);
    for (int round = 0; round < 12; ++round) {
        ASSERT_EQ(script(0x80A2744), kDone);
        const uint8_t l = bvar(200), m = bvar(201);
        EXPECT_GE(l, 1);
        EXPECT_LE(l, 3);
        EXPECT_GE(m, 1);
        EXPECT_LE(m, 3);
        EXPECT_NE(l, m);
        // After 63 frames each stands on its point's pixel centre.
        for (uint32_t k = 0; k < 2; ++k) {
            const uint32_t a = 25 + k, p = k ? m : l;
            EXPECT_EQ(word(a, actor::kX) + 63 * word(a, actor::kVelocityX), whole_position(10 + 20 * int32_t(p)));
            EXPECT_EQ(word(a, actor::kY) + 63 * word(a, actor::kVelocityY), whole_position(20 + 20 * int32_t(p)));
        }
    }
    EXPECT_TRUE(flag(679));
    EXPECT_EQ(script_of(5), 0x88E4C07u);  // from 0x88E4C34 on the second round
}

TEST_F(Steering, OnePointRangePutsBothMarkersOnIt) {
    point_set(0, 4, {{10, 20}, {30, 40}}, {{{1, 1, 5}}}, 200, 201);
    set_bvar(40, 4);
    set_bvar(18, 5);
    at(5, 100, 100);
    ASSERT_EQ(script(0x80A2744), kDone);
    EXPECT_EQ(bvar(200), 1);
    EXPECT_EQ(bvar(201), 1);
    EXPECT_EQ(script_of(5), 0x88E4C07u);
    // Started from the carrier plus 0.75 px, 63 frames back.
    const int32_t vx = (int32_t(whole_position(30)) - int32_t(whole_position(100) + 0xC000)) / 63;
    EXPECT_EQ(sword(25, actor::kVelocityX), vx);
    EXPECT_EQ(word(26, actor::kX), whole_position(30) - uint32_t(63 * vx));
}

TEST_F(Steering, MissingKeyOrEntryHidesTheMarkers) {
    point_set(0, 4, {{10, 20}}, {{{0, 0, 6}}}, 200, 201);
    point_set(1, 4, {{10, 20}}, {{{0, 0, 5}}}, 200, 201);  // a later record with the key is not searched
    set_bvar(18, 5);
    for (uint8_t key : {uint8_t(4), uint8_t(7)}) {
        write_flag(*core, 679, true);
        core->write8(rec(25) + actor::kActive, 1);
        core->write8(rec(26) + actor::kActive, 1);
        set_bvar(40, key);
        ASSERT_EQ(script(0x80A2744), kDone);
        EXPECT_FALSE(flag(679));
        EXPECT_EQ(active_of(25), 0);
        EXPECT_EQ(active_of(26), 0);
    }
}

TEST_F(Steering, MarkersAtStoredPointsFallBackToTheIwramRecord) {
    point_set(3, 6, {{0, 0}, {11, 12}, {13, 14}}, {}, 210, 211);
    set_bvar(210, 2);
    set_bvar(211, 0);
    core->write8(rec(26) + actor::kActive, 0);
    ASSERT_EQ(script(0x80A28B4, {6}), kDone);
    EXPECT_EQ(bytes, 1);
    EXPECT_EQ(script_of(25), 0x88E4466u);
    EXPECT_EQ(word(25, actor::kX), whole_position(13));
    EXPECT_EQ(word(25, actor::kY), whole_position(14));
    EXPECT_EQ(active_of(26), 0);
    // No record with key 8: the IWRAM record is read instead.
    test::GuestWriter(*core).put32(kStoredPointSet, 0x2012000).put16(kStoredPointSet + 12, 212).put16(
        kStoredPointSet + 14, 213);
    test::GuestWriter(*core).put16(0x2012004, 3).put16(0x2012006, 4);
    set_bvar(212, 0);
    set_bvar(213, 1);
    ASSERT_EQ(script(0x80A28B4, {8}), kDone);
    EXPECT_EQ(word(26, actor::kX), whole_position(3));
    EXPECT_EQ(word(26, actor::kY), whole_position(4));
}

TEST_F(Steering, DroppedActorGrowsIntoView) {
    set_bvar(18, 6);
    set_word(6, actor::kScriptBase, 0x88E4BFF);
    ASSERT_EQ(script(0x80A291C, {20}), kDone);
    EXPECT_EQ(bytes, 1);
    EXPECT_EQ(script_of(20), 0x88F3D76u);
    EXPECT_EQ(parent_of(20), 6);
    EXPECT_EQ(word(20, actor::kX), 0x148000u);
    EXPECT_EQ(word(20, actor::kY), 0x48000u + 0x640000u);
    EXPECT_EQ(word(20, actor::kHeight), 0x8000u - 0x640000u);
    EXPECT_EQ(hvar(55), 64);
    for (uint32_t s = 0; s < kAffineSlots; ++s) core->write8(kAffineSlotUse + s, 255);
    core->write8(kAffineSlotUse, 1);
    std::vector<uint16_t> scales;
    for (int frame = 0; frame < 66; ++frame) {
        ASSERT_EQ(actor_call(0x80A2AD4, 20), kDone);
        EXPECT_EQ(yield, 0u);
        scales.push_back(core->read16(rec(20) + actor::kScaleX));
        EXPECT_EQ(core->read16(rec(20) + actor::kScaleY), scales.back());
    }
    EXPECT_EQ(scales[0], 160);
    EXPECT_EQ(scales[64], 512);
    EXPECT_EQ(scales[65], 512);
    EXPECT_EQ(hvar(55), 0);
    EXPECT_EQ(core->read8(rec(20) + actor::kAffineSlot), 1);
    EXPECT_EQ(core->read8(kAffineSlotUse + 1), 1);
}

TEST_F(Steering, DropWithoutCarrierScriptUsesTheCentreOffset) {
    set_bvar(18, 6);
    ASSERT_EQ(script(0x80A291C, {20}), kDone);
    EXPECT_EQ(word(20, actor::kX), 0xC8000u);
    EXPECT_EQ(word(20, actor::kY), 0xC8000u + 0x640000u);
}

TEST_F(Steering, ActorSteps) {
    set_word(3, actor::kX, 0x100000);
    ASSERT_EQ(actor_call(0x80A2629, 3), kDone);
    EXPECT_EQ(sword(3, actor::kVelocityX), (0x1000000 - 0x100000) / 40);
    EXPECT_EQ(yield, 0u);
    core->write16(kBg1XShadow, 8);
    core->write16(kBg1XShadow + 2, 0xFFFF);
    ASSERT_EQ(actor_call(0x80A2648, 3), kDone);
    EXPECT_EQ(yield, 1u);
    EXPECT_EQ(word(12, actor::kX), 0x688000u - 0x80000u);
    EXPECT_EQ(word(12, actor::kHeight), 0x8000u);
    EXPECT_EQ(word(12, actor::kY), 0x408000u - 0xFFFF0000u);
}

TEST_F(Steering, NameTestPicksAReactionByTheLastMatchingText) {
    struct Row {
        const char* name;
        std::vector<uint8_t> allowed;
    } rows[] = {
        {"ZED", {0, 1, 2}},    // none matches
        {"ANNA", {1, 2}},      // "AN" is its beginning
        {"BOBBY", {0}},        // "BOB"
        {"CAROL", {0, 1}},     // the third text is the whole name
        {"ANNE", {1, 2}},      // "ANNAB" differs before its end
    };
    name_texts("AN", "BOB", "CAROL");
    for (const Row& r : rows) {
        name(r.name);
        for (int k = 0; k < 8; ++k) {
            ASSERT_EQ(script(0x80A2994), kDone);
            EXPECT_NE(std::find(r.allowed.begin(), r.allowed.end(), bvar(437)), r.allowed.end()) << r.name;
        }
    }
    name_texts("AN", "ANNAB", "ANNA");
    name("ANNA");
    ASSERT_EQ(script(0x80A2994), kDone);
    EXPECT_LE(bvar(437), 1);  // the last match counts
}

TEST_F(Steering, NameComparisonIsBounded) {
    const std::string longest(0x2001, 'A');
    name_texts(longest, "B", "C");
    test::GuestWriter(*core).put_bytes(kPlayerName, std::vector<uint8_t>(0x2001, 'A'));
    core->write8(kPlayerName + 0x2001, 0);
    EXPECT_EQ(script(0x80A2994), kFailed);
}

}  // namespace
}  // namespace pn
