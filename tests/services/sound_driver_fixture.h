/*
 * Boots the sound driver on an emulated machine and lets tests lay out songs, run frames and find
 * the driver's structures in guest memory. The constructor fills the ROM with the driver's tables;
 * a test then adds voices and songs, and boot() builds the machine from that ROM. After that,
 * frame() or run_driver() drives it, and the address helpers locate players, tracks and channels.
 */
#pragma once
// A machine with the sound driver booted over synthetic sound tables; each
// frame runs the hardware to the V-blank, where the driver runs.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "machine/frame.h"
#include "machine/machine_core.h"
#include "services/sound_driver.h"
#include "support/guest_builder.h"
#include "support/sound_builder.h"

namespace pn {

class SoundDriverTest : public ::testing::Test {
protected:
    static constexpr uint32_t kVoices = 0x8700100;
    static constexpr uint32_t kSongHeaders = 0x8700000;
    static constexpr uint32_t kTrackData = 0x8700400;

    SoundDriverTest() { test::put_sound_driver_tables(rom); }

    void boot() {
        core = test::make_hardware_core(rom.bytes());
        // A failed assertion here returns from boot() alone; the calling test carries on.
        ASSERT_TRUE(init_sound_driver(*core));
        // An interrupt needs all three switches: its enable bit here, the display status bit and
        // the master enable.
        core->write16(0x04000200, 1);  // V-blank interrupt
        core->write16(0x04000004, 8);
        core->write16(0x04000208, 1);
    }
    void frame() {
        advance_frame_hardware(*core, 0);
        ++core->frame_counter;
    }
    std::vector<AudioPair> frames(int n) {
        std::vector<AudioPair> out;
        for (int i = 0; i < n; ++i) {
            frame();
            out.insert(out.end(), core->audio_buffer, core->audio_buffer + core->pair_count);
        }
        return out;
    }
    bool run_driver() { return run_sound_driver(*core, core->sound_runner, kRunnerBudget); }
    ServiceRunner& runner() { return core->sound_runner; }
    uint32_t player(uint32_t i) const { return test::SoundLayout::player(i); }
    uint32_t track(uint32_t p, uint32_t i) const { return test::SoundLayout::tracks(p) + 80 * i; }
    uint32_t sample_channel(uint32_t i) const { return kSoundArea + 80 + 64 * i; }
    // Tone channels count from 1, as in the hardware: channel 2 lies 64 bytes past the first.
    uint32_t tone_channel(uint32_t n) const { return kSoundToneChannels + 64 * (n - 1); }

    // Song `song` on player `p` with one track per writer.
    void put_song(uint32_t song, uint16_t p, uint8_t priority, const std::vector<test::TrackWriter>& tracks) {
        std::vector<uint32_t> starts;
        for (const test::TrackWriter& t : tracks) {
            t.put(rom);
            starts.push_back(t.start());
        }
        test::put_song(rom, song, p, kSongHeaders + 0x40 * song, priority, 0, kVoices, starts);
    }
    void put_voice(uint32_t index, const test::VoiceSpec& v) { rom.put_bytes(kVoices + 12 * index, test::voice_bytes(v)); }

    test::RomBuilder rom;
    std::unique_ptr<MachineCore> core;
};

}  // namespace pn
