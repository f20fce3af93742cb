/*
 * Prepares actor data for tests. install_actor_table points the engine's variables at the fixture
 * addresses and lets reset_actors do the rest, while both put_sprite_frame overloads store the
 * same packed bytes.
 */
#include "support/actor_fixture.h"

#include "engine/actors.h"
#include "engine/scene_loading.h"

namespace pn::test {

void install_actor_table(MachineCore& core, uint8_t count, uint8_t sort_first, uint8_t sort_last) {
    GuestWriter g(core);
    g.put32(kActorTable, kFixtureActorTable)
        .put32(kDepthOrder, kFixtureDepthOrder)
        .put32(kSpriteSortList, kFixtureSortList)
        .put8(kActorCount, count)
        .put8(kSortFirst, sort_first)
        .put8(kSortLast, sort_last)
        .put32(kScreenBiasX, 0x400000)
        .put32(kScreenBiasY, 0x400000)
        .put16(kParkingX, 448)
        .put16(kParkingY, 192)
        .put16(kCameraTargetX, 105)
        .put16(kCameraTargetY, 65);
    // Comes last, once the table addresses and the count are in place.
    reset_actors(core);
}

namespace {

std::vector<uint8_t> frame_bytes(const std::vector<SpriteElement>& elements) {
    // The count is one byte, so a frame holds at most 255 elements. Two elements take 2 + 2 * 6 =
    // 14 bytes.
    std::vector<uint8_t> bytes{uint8_t(elements.size()), 0};
    for (const SpriteElement& element : elements)
        for (uint16_t t : element) {
            // Low byte first: 0x1234 becomes 34 12.
            bytes.push_back(uint8_t(t));
            bytes.push_back(uint8_t(t >> 8));
        }
    return bytes;
}

}  // namespace

void put_sprite_frame(GuestWriter& guest, uint32_t address, const std::vector<SpriteElement>& elements) {
    guest.put_bytes(address, frame_bytes(elements));
}

void put_sprite_frame(RomBuilder& rom, uint32_t address, const std::vector<SpriteElement>& elements) {
    rom.put_bytes(address, frame_bytes(elements));
}

}  // namespace pn::test
