#pragma once
// Scenes over synthetic cartridge images for the scene modules' routines:
// actor tables, roles, screen-effect and background areas, and the tables a
// routine reads, filled by each test.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "cues/cue_fixture.h"
#include "engine/actors.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "services/random.h"
#include "support/guest_builder.h"

namespace pn::test {

class SceneFixture : public CueScene {
protected:
    void SetUp() override {
        make_scene(48);
        attach_rom();
    }
    // Call after changing `rom`: the core reads the builder's bytes in place.
    void attach_rom() {
        core->rom_data = rom.bytes().data();
        core->rom_size = rom.bytes().size();
    }

    DispatchResult script(uint32_t routine, const std::vector<uint8_t>& args = {}) {
        GuestWriter(*core).put_bytes(kArgs, args);
        bytes = 0x55;
        return dispatch_script_routine(*core, routine, args.empty() ? 0 : kArgs, bytes);
    }
    DispatchResult actor_call(uint32_t routine, uint32_t actor, const std::vector<uint8_t>& args = {}) {
        GuestWriter(*core).put_bytes(kArgs, args);
        bytes = 0x55;
        yield = 0;
        return dispatch_actor_routine(*core, routine, rec(actor), kArgs, bytes, yield);
    }

    uint32_t word(uint32_t i, uint32_t offset) { return core->read32(rec(i) + offset); }
    int32_t sword(uint32_t i, uint32_t offset) { return int32_t(word(i, offset)); }
    void set_word(uint32_t i, uint32_t offset, uint32_t v) { core->write32(rec(i) + offset, v); }
    void at(uint32_t i, int32_t x, int32_t y) {
        set_word(i, actor::kX, whole_position(x));
        set_word(i, actor::kY, whole_position(y));
    }
    uint8_t bvar(uint32_t n) { return read_byte_variable(*core, n); }
    void set_bvar(uint32_t n, uint8_t v) { write_byte_variable(*core, n, v); }
    uint16_t hvar(uint32_t n) { return read_halfword_variable(*core, n); }
    void set_hvar(uint32_t n, uint16_t v) { write_halfword_variable(*core, n, v); }
    bool flag(uint32_t n) { return read_flag(*core, n); }
    static constexpr uint32_t kUntouchedScript = 0x2000001;
    // Marks every script so an untouched one is recognisable.
    void mark_scripts() {
        for (uint32_t i = 0; i < core->read8(kActorCount); ++i) set_word(i, actor::kScriptBase, kUntouchedScript);
    }
    uint32_t effect_script(uint32_t channel) { return core->read32(kEffectArea + 44 * channel + 24); }
    uint8_t effect_state(uint32_t channel) { return core->read8(kEffectArea + 44 * channel); }
    // A signed sine entry k (256 per turn).
    void sine(uint32_t k, int16_t v) { rom.put16(kSineTable + 2 * k, uint16_t(v)); }

    static constexpr uint32_t kArgs = 0x02010000;
    RomBuilder rom;
    int32_t bytes = 0;
    uint32_t yield = 0;
};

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


// Seeds the game's random generator so that its next random_in_range(low,
// high) draws are `want`, in order; false when no seed of the first part
// gives them.
inline bool seed_next_draws(MachineCore& core, uint32_t low, uint32_t high, std::initializer_list<uint32_t> want) {
    for (uint32_t a = 1; a < 30269; ++a) {
        GuestWriter(core).put32(0x3000000, a).put32(0x3000004, 0).put32(0x3000008, 0);
        bool all = true;
        for (const uint32_t w : want) all = all && random_in_range(core, low, high) == w;
        if (!all) continue;
        GuestWriter(core).put32(0x3000000, a).put32(0x3000004, 0).put32(0x3000008, 0);
        return true;
    }
    return false;
}
inline bool seed_next_draw(MachineCore& core, uint32_t low, uint32_t high, uint32_t want) {
    return seed_next_draws(core, low, high, {want});
}

}  // namespace pn::test
