#pragma once
// A scene (actor table, roles, screen-effect and background areas) over a
// synthetic cartridge image that tests fill with the tables a routine reads.
#include "cues/cue_fixture.h"
#include "support/guest_builder.h"

namespace pn::test {

class RomScene : public CueScene {
protected:
    static constexpr uint32_t kBackgroundArea = 0x02019000;

    void SetUp() override {
        make_scene(actors_);
        // The image's bytes stay where they are while tests put data into it.
        core->rom_data = rom.bytes().data();
        core->rom_size = rom.bytes().size();
        GuestWriter(*core).put32(0x03002E08, kBackgroundArea);
    }

    uint32_t word(uint32_t i, uint32_t offset) { return core->read32(rec(i) + offset); }
    void set_word(uint32_t i, uint32_t offset, uint32_t v) { core->write32(rec(i) + offset, v); }

    uint8_t actors_ = 32;
    RomBuilder rom;
};

}  // namespace pn::test
