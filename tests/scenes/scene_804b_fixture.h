#pragma once
// A scene of 40 actors with the four roles, a cartridge image the test fills
// and shortcuts into the three dispatch chains.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cues/cue_fixture.h"
#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "services/sound_driver.h"
#include "support/guest_builder.h"

namespace pn::test {

class Scene804b : public CueScene {
protected:
    static constexpr uint32_t kArgs = 0x0203F000;
    static constexpr uint32_t kFadePlayerState = 0x03004E90;

    void SetUp() override {
        make_scene(40);
        // Every song plays on player 0, whose state lies in IWRAM.
        rom.put32(0x086EADEC, kFadePlayerState);
        attach_rom();
    }
    void attach_rom() {
        core->rom_data = rom.bytes().data();
        core->rom_size = rom.bytes().size();
    }
    // One track on the player every song uses, so volume, pan and tempo writes land somewhere.
    static constexpr uint32_t kFadeTrack = 0x03006000;
    void give_player_a_track() {
        core->write32(kFadePlayerState + 52, kSoundIdentIdle);
        core->write8(kFadePlayerState + 8, 1);
        core->write32(kFadePlayerState + 44, kFadeTrack);
        core->write8(kFadeTrack, 0x80);
    }
    // A one-track song header for `song` (on player 0), so that starting it works.
    void put_song(uint32_t song) {
        constexpr uint32_t kHeader = 0x08700000;
        rom.put32(0x086EAE34 + 8 * song, kHeader).put8(kHeader, 1).put32(kHeader + 8, 0x08700100);
        attach_rom();
    }
    // Seeds of the game's random generator (all zero: every draw is the low end).
    void seed_random(uint32_t a, uint32_t b, uint32_t c) {
        GuestWriter(*core).put32(0x3000000, a).put32(0x3000004, b).put32(0x3000008, c);
    }

    DispatchResult script(uint32_t x, std::vector<uint8_t> args, int32_t& count) {
        GuestWriter(*core).put_bytes(kArgs, args);
        count = 99;
        return dispatch_script_routine(*core, x, kArgs, count);
    }
    DispatchResult script(uint32_t x, std::vector<uint8_t> args = {}) {
        int32_t count = 0;
        return script(x, std::move(args), count);
    }
    DispatchResult actor_form(uint32_t x, uint32_t caller, std::vector<uint8_t> args, int32_t& count,
                              uint32_t& yield) {
        GuestWriter(*core).put_bytes(kArgs, args);
        count = 99;
        yield = 0;
        return dispatch_actor_routine(*core, x, rec(caller), kArgs, count, yield);
    }
    DispatchResult actor_form(uint32_t x, uint32_t caller = 0, std::vector<uint8_t> args = {}) {
        int32_t count = 0;
        uint32_t yield = 0;
        return actor_form(x, caller, std::move(args), count, yield);
    }
    bool text(uint32_t x) { return dispatch_text_routine(*core, x); }

    uint8_t var(uint32_t n) { return read_byte_variable(*core, n); }
    void set_var(uint32_t n, uint8_t v) { write_byte_variable(*core, n, v); }
    uint16_t hvar(uint32_t n) { return read_halfword_variable(*core, n); }
    void set_hvar(uint32_t n, uint16_t v) { write_halfword_variable(*core, n, v); }
    bool flag(uint32_t n) { return read_flag(*core, n); }
    int32_t word(uint32_t i, uint32_t offset) { return int32_t(core->read32(rec(i) + offset)); }
    void set_word(uint32_t i, uint32_t offset, int32_t v) { core->write32(rec(i) + offset, uint32_t(v)); }

    RomBuilder rom;
};

}  // namespace pn::test
