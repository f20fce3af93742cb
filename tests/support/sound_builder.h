#pragma once
// Synthetic sound data for the driver's tests: the cartridge tables the
// driver reads, voices, song headers and byte-coded tracks.
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "support/guest_builder.h"

namespace pn::test {

// Where the synthetic tables place things.
struct SoundLayout {
    static constexpr uint32_t kPlayerBase = 0x2030000;  // player i at + 0x40 i
    static constexpr uint32_t kTrackBase = 0x2030200;   // tracks of player i at + 0x500 i
    static constexpr uint32_t kTracksPerPlayer = 4;
    static constexpr uint32_t kCommandRoutineBase = 0x80F0001;  // entry i = base + 0x10 i; entry 0 ends tracks
    static constexpr uint16_t kSamplesPerFrame = 176;           // rate index 3, the boot's rate
    static constexpr uint16_t kToneBase = 0xFF00;               // every tone key gives frequency 1792
    static uint32_t player(uint32_t i) { return kPlayerBase + 0x40 * i; }
    static uint32_t tracks(uint32_t i) { return kTrackBase + 0x500 * i; }
};

// The driver's cartridge tables: samples per frame by rate index, the
// command table, lengths (entry k = k ticks), pitch and noise tables, the
// channel-3 volume codes and the six players.
void put_sound_driver_tables(RomBuilder& rom);

// A 12-byte voice record.
struct VoiceSpec {
    uint8_t type = 0;
    uint8_t base_key = 0;
    uint8_t length = 0;
    uint8_t pan_or_sweep = 0;
    uint32_t data = 0;  // sample header, duty, wave data, noise mode or sub-voice table
    uint8_t attack = 0;
    uint8_t decay = 0;
    uint8_t sustain = 0;
    uint8_t release = 0;
};
std::vector<uint8_t> voice_bytes(const VoiceSpec& v);

// A sample header with its signed 8-bit samples.
std::vector<uint8_t> sample_bytes(uint32_t base_frequency, bool looped, uint32_t loop_start,
                                  const std::vector<int8_t>& samples);

// A song header at `header` (track count, priority, mode byte, voices,
// track start addresses) and the song table row for `song`.
void put_song(RomBuilder& rom, uint32_t song, uint16_t player_index, uint32_t header, uint8_t priority,
              uint8_t mode_byte, uint32_t voice_table, const std::vector<uint32_t>& tracks);

// Writes a byte-coded track at a guest address; labels are guest addresses.
class TrackWriter {
public:
    explicit TrackWriter(uint32_t address) : start_(address) {}
    uint32_t start() const { return start_; }
    uint32_t here() const { return start_ + uint32_t(bytes_.size()); }
    TrackWriter& raw(std::initializer_list<uint8_t> bytes);
    TrackWriter& voice(uint8_t v) { return raw({0xBD, v}); }
    TrackWriter& volume(uint8_t v) { return raw({0xBE, v}); }
    TrackWriter& pan(uint8_t p) { return raw({0xBF, p}); }
    TrackWriter& tempo(uint8_t half_tempo) { return raw({0xBB, half_tempo}); }
    // A note of length-table entry `length`, key and velocity.
    TrackWriter& note(uint8_t length, uint8_t key, uint8_t velocity) {
        return raw({uint8_t(0xCF + length), key, velocity});
    }
    // Length-table entry `ticks`, 0-48.
    TrackWriter& wait(uint8_t ticks);
    TrackWriter& end_tie(uint8_t key) { return raw({0xCE, key}); }
    TrackWriter& jump(uint32_t target) { return with_address(0xB2, target); }
    TrackWriter& call(uint32_t target) { return with_address(0xB3, target); }
    TrackWriter& ret() { return raw({0xB4}); }
    TrackWriter& end() { return raw({0xB1}); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    void put(RomBuilder& rom) const { rom.put_bytes(start_, bytes_); }

private:
    TrackWriter& with_address(uint8_t command, uint32_t target);
    uint32_t start_;
    std::vector<uint8_t> bytes_;
};

}  // namespace pn::test
