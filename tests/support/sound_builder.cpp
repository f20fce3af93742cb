/*
 * Produces sound data in the byte layout the driver reads, with simple table values that let a
 * test work out its results by hand. The tables, song headers and song rows go straight into the
 * cartridge image, while voices and samples come back as bytes for the caller to place.
 * TrackWriter buffers a track until put. Multi-byte values inside these buffers are low byte
 * first.
 */
#include "support/sound_builder.h"

#include "services/sound_driver.h"

namespace pn::test {

void put_sound_driver_tables(RomBuilder& rom) {
    // Rate indexes start at 1, so entry 0 is not written. Index 1 gives 112 and index 12 gives
    // 288.
    for (uint32_t r = 1; r <= 12; ++r)
        rom.put16(kRomSamplesPerFrame + 2 * r, uint16_t(r == 3 ? SoundLayout::kSamplesPerFrame : 96 + 16 * r));
    for (uint32_t i = 0; i < 36; ++i) rom.put32(kRomCommandTable + 4 * i, SoundLayout::kCommandRoutineBase + 0x10 * i);
    for (uint32_t k = 0; k < 49; ++k) rom.put8(kRomLengthTable + k, uint8_t(k));
    // Sample pitch: every key's scale byte 0, base frequency 1 << 31 (half the header's).
    for (uint32_t k = 0; k < 180; ++k) rom.put8(kRomSamplePitch + k, 0);
    rom.put32(kRomSampleBase, 0x80000000u);
    for (uint32_t k = 0; k < 132; ++k) rom.put8(kRomTonePitch + k, 0);
    rom.put16(kRomToneBase, SoundLayout::kToneBase);
    for (uint32_t k = 0; k < 60; ++k) rom.put8(kRomNoiseTable + k, uint8_t(0x10 + k));
    // Volume 0 stays silent in the table and each other volume shares one code.
    for (uint32_t v = 0; v < 16; ++v) rom.put8(kRomWaveVolume + v, v == 0 ? 0 : 0x20);
    for (uint32_t i = 0; i < 6; ++i) {
        // Rows are 12 bytes apart. Row 2 names the player at 0x2030080 and its tracks at
        // 0x2030C00.
        uint32_t row = kRomPlayerTable + 12 * i;
        rom.put32(row, SoundLayout::player(i));
        rom.put32(row + 4, SoundLayout::tracks(i));
        rom.put8(row + 8, SoundLayout::kTracksPerPlayer);
        rom.put16(row + 10, 0);
    }
}

std::vector<uint8_t> voice_bytes(const VoiceSpec& v) {
    return {v.type,
            v.base_key,
            v.length,
            v.pan_or_sweep,
            uint8_t(v.data),
            uint8_t(v.data >> 8),
            uint8_t(v.data >> 16),
            uint8_t(v.data >> 24),
            v.attack,
            v.decay,
            v.sustain,
            v.release};
}

std::vector<uint8_t> sample_bytes(uint32_t base_frequency, bool looped, uint32_t loop_start,
                                  const std::vector<int8_t>& samples) {
    std::vector<uint8_t> out(16, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
    };
    // The loop mark sits in the top byte of the header's first word; the other three bytes stay 0.
    out[3] = looped ? 0xC0 : 0;
    put32(4, base_frequency);
    put32(8, loop_start);
    // The count is in samples and leaves out the 16 header bytes: three samples give 19 bytes in
    // all and a count of 3.
    put32(12, uint32_t(samples.size()));
    for (int8_t s : samples) out.push_back(uint8_t(s));
    return out;
}

void put_song(RomBuilder& rom, uint32_t song, uint16_t player_index, uint32_t header, uint8_t priority,
              uint8_t mode_byte, uint32_t voice_table, const std::vector<uint32_t>& tracks) {
    rom.put8(header, uint8_t(tracks.size()));
    rom.put8(header + 1, 0);
    rom.put8(header + 2, priority);
    rom.put8(header + 3, mode_byte);
    rom.put32(header + 4, voice_table);
    for (size_t i = 0; i < tracks.size(); ++i) rom.put32(header + 8 + 4 * uint32_t(i), tracks[i]);
    // Song rows are 8 bytes apart, so song 2 has its header address at + 16 and its player index
    // at + 20.
    rom.put32(kRomSongTable + 8 * song, header);
    rom.put16(kRomSongTable + 8 * song + 4, player_index);
}

TrackWriter& TrackWriter::raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
}

TrackWriter& TrackWriter::wait(uint8_t ticks) {
    // Wait 48 becomes 0xB0. One more would give 0xB1, the byte that end() writes.
    if (ticks > 48) throw std::out_of_range("TrackWriter: wait entries are 0-48");
    return raw({uint8_t(0x80 + ticks)});
}

TrackWriter& TrackWriter::with_address(uint8_t command, uint32_t target) {
    return raw({command, uint8_t(target), uint8_t(target >> 8), uint8_t(target >> 16), uint8_t(target >> 24)});
}

}  // namespace pn::test
