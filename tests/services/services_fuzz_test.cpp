// Fuzzing of the message windows and the text printer with random text
// codes, window settings and keys, frame after frame; and of the sound
// driver with random songs, voices, samples and channel state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/actors.h"
#include "machine/machine_core.h"
#include "services/dma_queue.h"
#include "services/heap.h"
#include "services/keypad.h"
#include "machine/frame.h"
#include "machine/runner_records.h"
#include "services/message_windows.h"
#include "services/sound_driver.h"
#include "support/fuzz.h"
#include "support/guest_builder.h"
#include "support/sound_builder.h"
#include "support/text_fixtures.h"

namespace pn {
namespace {

using test::FuzzRandom;

constexpr uint32_t kText = 0x02010000;  // below the heap
constexpr uint32_t kTextBytes = 0x800;

// Random data (table strings, icons, arrow scripts) with glyphs for every
// printable code and random window templates placed over it.
const std::vector<uint8_t>& image() {
    // Built once from a fixed seed and shared by all runs, so a run differs from another only by
    // its own seed.
    static const std::vector<uint8_t> bytes = [] {
        test::RomBuilder rom;
        FuzzRandom random(0x7E47);
        // The random fill comes first because the glyphs and templates are placed over it. The
        // first 0x100 bytes keep what the builder put there.
        random.fill_guest(rom.bytes().data() + 0x100, rom.bytes().size() - 0x100);
        for (uint32_t k = 0; k < 0xE0; ++k)
            test::put_glyph(rom, k, uint8_t(random.below(17)), {uint8_t(random.below(4)), uint8_t(random.below(4))});
        for (uint32_t t = 0; t < 64; ++t) {
            test::WindowTemplateFields f;
            f.vram = 0x06000000 + random.below(0x10000);
            f.map = 0x06000000 + random.below(0x10000);
            f.width = uint8_t(random.below(32));
            f.height = uint8_t(random.below(12));
            f.start_x = uint8_t(random.next());
            f.spacing = uint8_t(random.next());
            f.colour = uint8_t(random.below(4));
            f.delay = uint8_t(random.below(4));
            f.flags = uint8_t(random.next());
            // 0x8000 is forced in a quarter of the templates, since a plain 16-bit draw would give
            // it once in 65536.
            f.icon_x = int16_t(random.one_in(4) ? 0x8000 : random.next());
            f.icon_y = int16_t(random.one_in(4) ? 0x8000 : random.next());
            f.arrow_script = random.mapped_address();
            test::put_window_template(rom, t, f);
        }
        return rom.bytes();
    }();
    return bytes;
}

// Printable codes with control codes (0xE0-0xFF) and their operands mixed in.
void random_text(FuzzRandom& random, MachineCore& core) {
    std::vector<uint8_t> text(kTextBytes);
    for (uint8_t& b : text) {
        // Of 50 draws, 44 give a code below 0xE0, 2 the line break, 3 a control code from 0xE0 to
        // 0xFF and 1 any byte at all. Few control codes let the text run for a while before one
        // changes the window.
        const uint32_t pick = random.below(50);
        b = pick < 44 ? uint8_t(random.below(0xE0))
            : pick < 46 ? uint8_t(0xE2)  // line breaks, so that pages fill and scroll
            : pick < 49 ? uint8_t(0xE0 + random.below(32))
                        : uint8_t(random.next());
    }
    if (random.one_in(2)) text[random.below(kTextBytes)] = 0;
    // Subtracting the EWRAM base turns the guest address into an offset in the host array.
    std::memcpy(core.ewram + (kText - 0x02000000), text.data(), text.size());
}

TEST(ServicesFuzz, RandomTextCodesPrintOrFailWithAWindowError) {
    // Compared with the shared image after each seed: a write that reached the image would
    // otherwise carry over into later seeds.
    const std::vector<uint8_t> copy = image();
    for (uint64_t seed : test::fuzz_seeds(80)) {
        SCOPED_TRACE(test::fuzz_trace(seed));
        FuzzRandom random(seed);
        auto core = test::make_hardware_core(image());
        ASSERT_TRUE(init_heap(*core));
        ASSERT_TRUE(init_dma_queue(*core));
        ASSERT_TRUE(reset_key_repeat(*core));
        test::GuestWriter guest(*core);
        test::put_empty_window_list(guest);
        // Room for 20 actors of 104 bytes. The count stored next is 0 to 20, so it does not exceed
        // the table.
        const uint32_t actors = heap_alloc(*core, 104 * 20, true);
        guest.put32(kActorTable, actors).put8(kActorCount, uint8_t(random.below(21)));
        // The icon and arrow actors as earlier scenes may have left them.
        if (random.one_in(2)) random.fill_guest(core->ewram + (actors - 0x02000000), 104 * 20);
        random_text(random, *core);
        for (uint32_t n = random.below(3) + 1; n-- > 0;) {
            const uint32_t w = create_message_window(*core);
            if (w == 0) break;  // the heap is full
            // Heights are mostly 2 to 11; one window in 16 gets 0 or 1, too low for ordinary text.
            const uint8_t height = uint8_t(random.one_in(16) ? random.below(2) : random.below(10) + 2);
            init_message_window(*core, w, uint8_t(random.below(31) + 1), height,
                                uint8_t(random.one_in(4) ? 255 : random.below(240)), uint8_t(random.next()),
                                uint8_t(random.below(3)), uint8_t(random.below(4)), uint8_t(random.next()),
                                0x06000000 + random.below(0x10000), 0x06000000 + random.below(0x10000));
            // Template entries are 44 bytes apart, and the 64 indexes match the 64 templates that
            // image() puts in the ROM.
            if (random.one_in(3)) core->write32(w + kWinTemplate, 0x0858BFD0 + 44 * random.below(64));
            // Text starts in the first half of the buffer, so at least 0x400 random bytes follow
            // wherever it begins.
            start_window_text(*core, w, kText + random.below(kTextBytes / 2));
        }
        // Cleared after the set-up, so that the checks in the loop see only accesses made by the
        // frames.
        core->bad_access = 0;
        for (int frame = 0; frame < 300; ++frame) {
            // A third of the frames draw from 0 to 3, the bits of A and B; the other frames have
            // no key down, which lets presses end and begin anew.
            update_keys(*core, uint16_t(random.one_in(3) ? random.below(4) : 0));
            const bool ok = run_message_windows(*core, core->window_runner, 4096);
            const uint8_t read = core->read8(kDmaQueueRead), write = core->read8(kDmaQueueWrite);
            // Both queue positions move in steps of 3 from 0 to 252, which makes 85 places. This
            // is checked before the result, so it has to hold even in the frame where a window
            // fails. The unary plus prints the bytes as numbers instead of characters.
            ASSERT_TRUE(read <= 252 && read % 3 == 0 && write <= 252 && write % 3 == 0) << "queue " << +read << " "
                                                                                     << +write;
            if (ok) continue;
            const uint32_t error = core->window_runner.error;
            ASSERT_GE(error, uint32_t(kWindowRoutineFailed));
            ASSERT_LE(error, uint32_t(kWindowBadAccess));
            // A bad access has to be reported as kWindowBadAccess and not as some other window
            // error. The reverse is not asked for. An error is an accepted end, so the seed stops
            // here.
            EXPECT_TRUE(!core->bad_access || error == kWindowBadAccess) << error;
            break;
        }
        ASSERT_EQ(std::memcmp(copy.data(), image().data(), copy.size()), 0);
    }
}

// Songs for the driver: the song table's rows point into EWRAM, where each
// seed puts random headers, voice tables, samples, wave data and tracks.
constexpr uint32_t kSongs = 0x02034000;  // above the players' track records
constexpr uint32_t kSongRows = 18;       // rows 0-15 lead to players 0-7 (6 and 7 refused)
constexpr uint32_t kVoiceTables = kSongs + 0x500;
constexpr uint32_t kVoicesPerTable = 128;  // every key of a drum set
// The two voice tables take 2 * 128 * 12 = 0xC00 bytes, from 0x500 up to this offset. A change to
// kVoicesPerTable moves that end and needs this address moved too.
constexpr uint32_t kKeyTable = kSongs + 0x1100;
constexpr uint32_t kWaveData = kSongs + 0x1200;
constexpr uint32_t kRamSamples = kSongs + 0x1400;
// From here to kSongsEnd, the end of the 256 KB of EWRAM, there are 0x9800 bytes for tracks.
constexpr uint32_t kTrackBytes = kSongs + 0x2800;
constexpr uint32_t kSongsEnd = 0x02040000;
constexpr uint32_t kScratch = 0x02020000;  // where random chain pointers may write
constexpr uint32_t kRomSamples = 0x08710000;
constexpr uint32_t kRomSampleCount = 24;
// The twelve sample channels of 64 bytes start at offset 80, and 80 + 768 = 848, so the sample
// buffers follow them directly. There are two, of 1584 bytes each.
constexpr uint32_t kPcmA = kSoundArea + 848;
constexpr uint32_t kPcmBytes = 2 * 1584;

// Mostly a rate that plays a few source samples per output sample.
uint32_t random_base_frequency(FuzzRandom& random) {
    // Three draws in four lie between 0x2000 and 0x41FFF; the fourth is an arbitrary word, for
    // rates no real sample would have.
    return random.one_in(4) ? random.guest_word() : 0x2000 + random.below(0x40000);
}

// Variant 0 holds the driver tables as the tests build them; variant 1 also
// random lengths, pitch, noise and wave-volume tables, rates and track counts.
std::vector<uint8_t> make_sound_image(int variant) {
    test::RomBuilder rom;
    test::put_sound_driver_tables(rom);
    // Seeded by the variant, so the two images also differ in their samples, yet each comes out
    // the same in every run.
    FuzzRandom random(0x50D0 + uint64_t(variant));
    for (uint32_t i = 0; i < kSongRows; ++i) {
        rom.put32(kRomSongTable + 8 * i, kSongs + 0x48 * i);
        // Rows 16 and 17 start over at players 0 and 1. Rows 6, 7, 14 and 15 name a player above
        // 5, which play_song has to refuse.
        rom.put16(kRomSongTable + 8 * i + 4, uint16_t(i % 8));
    }
    for (uint32_t k = 0; k < kRomSampleCount; ++k) {
        // Fewer than 0xF00 samples, so that the header and data stay inside the 0x1000 bytes each
        // sample has to itself.
        std::vector<int8_t> samples(random.below(0xF00));
        random.fill(reinterpret_cast<uint8_t*>(samples.data()), samples.size());
        const uint32_t length = uint32_t(samples.size());
        // Normally the loop starts between 0 and the length itself, both included; one sample in
        // four may have it up to 63 past the end.
        const uint32_t loop = random.one_in(4) ? random.below(length + 64) : random.below(length + 1);
        std::vector<uint8_t> bytes = test::sample_bytes(random_base_frequency(random), random.one_in(2), loop, samples);
        if (random.one_in(6)) random.fill_guest(bytes.data() + 12, 4);  // a length past the data
        rom.put_bytes(kRomSamples + 0x1000 * k, bytes);
    }
    if (variant == 1) {
        // Runs after put_sound_driver_tables, whose values it overwrites in place.
        auto scramble = [&](uint32_t address, uint32_t count) {
            std::vector<uint8_t> bytes(count);
            random.fill_guest(bytes.data(), count);
            rom.put_bytes(address, bytes);
        };
        // Two thirds of the changed rates get a multiple of 4 up to 1596, just over the 1584 bytes
        // of one buffer; the rest can be any 16-bit value.
        for (uint32_t r = 1; r <= 12; ++r)  // rate 3 stays: the boot's
            if (r != 3)
                rom.put16(kRomSamplesPerFrame + 2 * r,
                          uint16_t(random.one_in(3) ? random.next() : 4 * random.below(400)));
        scramble(kRomLengthTable, 49);
        scramble(kRomSamplePitch, 180);
        scramble(kRomSampleBase, 48);  // the rate table follows its twelfth word
        scramble(kRomTonePitch, 132);
        scramble(kRomToneBase, 24);  // the noise table follows its twelfth value
        scramble(kRomNoiseTable, 60);
        scramble(kRomWaveVolume, 16);
        // Track counts run from 0 to 17, one more than the 16 track pointers a song header gets in
        // put_random_songs.
        for (uint32_t i = 0; i < 6; ++i) rom.put8(kRomPlayerTable + 12 * i + 8, uint8_t(random.below(18)));
    }
    return rom.bytes();
}

const std::vector<uint8_t>& sound_image(int variant) {
    // Both images are built on the first call, whichever variant is asked for, and are shared by
    // the seeds that follow.
    static const std::vector<uint8_t> images[2] = {make_sound_image(0), make_sound_image(1)};
    return images[variant];
}

const std::vector<uint8_t>& image_copy(int variant) {
    static const std::vector<uint8_t> copies[2] = {sound_image(0), sound_image(1)};
    return copies[variant];
}

// Gives the address of a sample that exists in most cases, so that songs get as far as mixing: one
// draw in 40 is an arbitrary word, a quarter of the others is one of the 4 samples in RAM, and the
// rest one of the 24 in the ROM.
uint32_t random_sample_header(FuzzRandom& random) {
    if (random.one_in(40)) return random.guest_word();
    if (random.one_in(4)) return kRamSamples + 0x400 * random.below(4);
    return kRomSamples + 0x1000 * random.below(kRomSampleCount);
}

// A chain pointer as random channel state may hold: nothing, a real sample
// or tone channel, scratch RAM, or now and then an unmapped address.
uint32_t random_channel(FuzzRandom& random) {
    switch (random.below(6)) {
    case 0: return 0;
    case 1:
    case 2: return kSoundArea + 80 + 64 * random.below(12);
    case 3: return kSoundToneChannels + 64 * random.below(4);
    // The offset stays below 0x10000, the stretch that put_random_songs fills with random data, so
    // the chain goes on through random fields.
    case 4: return kScratch + 4 * random.below(0x4000);
    // From 0xFFFFFFF0 a field offset of 16 or more wraps past the top of the address space:
    // 0xFFFFFFF0 + 52 becomes 0x24.
    default: return random.one_in(2) ? 0x01000000 + random.below(0x100) : 0xFFFFFFF0u;
    }
}

void put_random_voices(FuzzRandom& random, test::GuestWriter& guest) {
    for (uint32_t t = 0; t < 2; ++t) {
        for (uint32_t k = 0; k < kVoicesPerTable; ++k) {
            test::VoiceSpec v;
            // Out of 40 voices, 14 are of type 0, 4 of type 8, 12 of types 1 to 4, 4 each of 0x40
            // and 0x80, and 2 of any type.
            const uint32_t pick = random.below(40);
            v.type = pick < 14   ? 0
                     : pick < 18 ? 8
                     : pick < 30 ? uint8_t(1 + random.below(4))
                     : pick < 34 ? 0x40
                     : pick < 38 ? 0x80
                                 : uint8_t(random.next());
            v.base_key = uint8_t(random.next());
            v.length = uint8_t(random.one_in(2) ? 0 : random.next());
            v.pan_or_sweep = uint8_t(random.next());
            const uint32_t tone = v.type & 7;
            // The 0xC0 bits have to be tested first: types 0x40 and 0x80 have zero low bits and
            // would otherwise pass for samples. Their data leads to one of the two voice tables.
            // Tone 3 gets an address that leaves at least 16 bytes of the 0x100 of wave data, and
            // the other tones a small number.
            if (v.type & 0xC0)
                v.data =
                    random.one_in(40) ? random.guest_word() : kVoiceTables + 12 * kVoicesPerTable * random.below(2);
            else if (tone == 0)
                v.data = random_sample_header(random);
            else if (tone == 3)
                v.data = random.one_in(30) ? random.guest_word() : kWaveData + random.below(0xF0);
            else
                v.data = random.one_in(16) ? random.next() : random.below(4);
            uint8_t adsr[4];
            // A third of the envelope bytes are 0 or 255, the ends of the range, where an envelope
            // jumps or stands still.
            for (uint8_t& b : adsr) b = random.one_in(3) ? uint8_t(random.one_in(2) ? 0 : 255) : uint8_t(random.next());
            // This type keeps the address of its key table in the four bytes that are the envelope
            // in other voices, so the random values give way to it.
            if (v.type & 0x40) std::memcpy(adsr, &kKeyTable, 4);
            v.attack = adsr[0];
            v.decay = adsr[1];
            v.sustain = adsr[2];
            v.release = adsr[3];
            guest.put_bytes(kVoiceTables + 12 * (kVoicesPerTable * t + k), test::voice_bytes(v));
        }
    }
    // One byte for each of 128 keys, naming a voice. Mostly it stays within the table; one in 16
    // may name a voice up to 255, past its end.
    for (uint32_t k = 0; k < 0x80; ++k)
        guest.put8(kKeyTable + k, uint8_t(random.one_in(16) ? random.next() : random.below(kVoicesPerTable)));
}

// Byte-coded tracks filling the track area: every command with random
// operands (out-of-range keys, ties, modulation, calls, repeats, memory
// commands, register writes, refused commands), running status and raw
// bytes, each track ending, looping or running on into the next.
// In a wild set, bytes that are no command and refused commands (which end
// the song with a sequence error) come up now and then.
std::vector<uint32_t> put_random_tracks(FuzzRandom& random, test::GuestWriter& guest) {
    const bool wild = random.one_in(3);
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> starts, commands;
    std::vector<size_t> fixups;  // offsets of address operands still to choose
    auto here = [&] { return kTrackBytes + uint32_t(bytes.size()); };
    auto put = [&](std::initializer_list<uint8_t> b) { bytes.insert(bytes.end(), b); };
    // Leaves four zero bytes and notes where they are. Targets are chosen once all tracks are
    // written, so a jump can lead forward as well as back.
    auto put_address = [&] {
        fixups.push_back(bytes.size());
        put({0, 0, 0, 0});
    };
    auto small = [&] { return uint8_t(random.below(0x80)); };
    const uint32_t room = kSongsEnd - kTrackBytes - 64;
    while (bytes.size() < room - 0x400) {
        const uint32_t start = here();
        starts.push_back(start);
        // Outside a wild set a running-status byte only follows a command
        // that sets the running status, and no jump lands on one.
        bool status_set = false;
        if (!random.one_in(4)) {  // as songs begin: voice, volume, pan
            put({0xBD, uint8_t(random.below(64)), 0xBE, uint8_t(40 + random.below(88)), 0xBF, small()});
            status_set = true;
        }
        for (uint32_t n = random.below(random.one_in(4) ? 400 : 60); n-- > 0;) {
            // Of 40 draws, 10 give a byte from 0xCF up with 0 to 3 operands, 6 a byte from 0x80 to
            // 0xB0, 2 a lone operand for running status, 1 a byte that a wild set may replace by
            // any value, and 21 a command from 0xB1 to 0xCE.
            const uint32_t pick = random.below(40);
            const bool running = pick >= 16 && pick < 18;
            if (running && !wild && !status_set) continue;
            // These are the places a jump may land on. A lone operand is listed only in a wild
            // set, because after a jump no status need be in force for it.
            if (!running || wild) commands.push_back(here());
            // A lone operand keeps the status it relied on. The command branch below overrides
            // this by its own byte.
            status_set = running || pick < 10;
            if (pick < 10) {
                put({uint8_t(0xCF + random.below(49))});
                for (uint32_t k = random.below(4); k-- > 0;) put({small()});
            } else if (pick < 16) {
                put({uint8_t(0x80 + random.below(random.one_in(4) ? 49 : 8))});
            } else if (running) {
                put({small()});
            } else if (pick < 19) {
                put({wild && random.one_in(8) ? uint8_t(random.next()) : uint8_t(0x80 + random.below(49))});
            } else {
                static constexpr uint8_t kRefused[] = {0xB6, 0xB7, 0xB8, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB};
                uint8_t command = uint8_t(0xB1 + random.below(30));
                // Outside a wild set a refused command is redrawn until another comes up. In a
                // wild set each pass has one chance in 40 to let the command stand, refused or
                // not.
                while (!(wild && random.one_in(40)) &&
                       std::find(std::begin(kRefused), std::end(kRefused), command) != std::end(kRefused))
                    command = uint8_t(0xB1 + random.below(30));
                put({command});
                // Commands below 0xBD clear the flag, so outside a wild set no lone operand comes
                // directly after them.
                status_set = command >= 0xBD;
                switch (command) {
                // From here each case writes just the operands its command takes. One byte too
                // many or too few would shift the rest of the track and turn operands into
                // commands.
                case 0xB1:
                case 0xB4:
                case 0xB6:
                case 0xB7:
                case 0xB8:
                case 0xC6:
                case 0xC7:
                case 0xC9:
                case 0xCA:
                case 0xCB: break;
                case 0xB2:
                case 0xB3: put_address(); break;
                case 0xB5:
                    put({uint8_t(random.below(5))});
                    put_address();
                    break;
                case 0xB9: {
                    const uint8_t op = uint8_t(random.below(20));
                    put({op, uint8_t(random.next()), uint8_t(random.next())});
                    // Only operations 6 to 17 take an address after their two bytes; 18 and 19 are
                    // drawn as well, without one.
                    if (op >= 6 && op < 18) put_address();
                    break;
                }
                // Goes up to 135. Past 127 the first table runs on into the second, and the second
                // into the key table, so those bytes are read as voices.
                case 0xBD: put({uint8_t(random.below(kVoicesPerTable + 8))}); break;
                case 0xBB: put({uint8_t(random.one_in(8) ? random.next() : 40 + random.below(120))}); break;
                case 0xC5: put({uint8_t(random.below(4))}); break;
                case 0xCC: put({uint8_t(random.below(0x48)), uint8_t(random.next())}); break;
                case 0xCD: {
                    // Values 12 and 13 come up only in a wild set.
                    const uint8_t sub = uint8_t(random.below(wild && random.one_in(8) ? 14 : 12));
                    put({sub});
                    // This one takes a whole sample address, lowest byte first; the others take a
                    // single byte.
                    if (sub == 1) {
                        const uint32_t h = random_sample_header(random);
                        put({uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16), uint8_t(h >> 24)});
                    } else {
                        put({uint8_t(random.next())});
                    }
                    break;
                }
                case 0xCE:
                    // The operand is left out half of the time, so the next byte is a command or
                    // the next lone operand.
                    if (random.one_in(2)) put({small()});
                    break;
                default: put({uint8_t(random.one_in(4) ? small() : uint8_t(random.next()))}); break;
                }
            }
        }
        switch (random.below(4)) {
        case 0: put({0xB1}); break;
        case 1:
            put({0xB2});
            put_address();
            break;
        case 2: {
            put({uint8_t(0x80 + random.below(49)), 0xB2});
            // The track's own start is known by now, so it is written at once instead of through a
            // fixup.
            const uint32_t s = start;
            put({uint8_t(s), uint8_t(s >> 8), uint8_t(s >> 16), uint8_t(s >> 24)});
            break;
        }
        default: break;  // runs on into the next track
        }
    }
    // The last track may run on as well, and this end command stops it inside the track area.
    bytes.push_back(0xB1);
    for (size_t at : fixups) {
        // In a wild set one target in 16 is an arbitrary word. Of the rest, one in eight is the
        // start of a track and the others are recorded commands, so a jump can enter another track
        // in its middle.
        const uint32_t target = wild && random.one_in(16) ? random.guest_word()
                                : random.one_in(8)        ? starts[random.below(uint32_t(starts.size()))]
                                                          : commands[random.below(uint32_t(commands.size()))];
        for (int k = 0; k < 4; ++k) bytes[at + k] = uint8_t(target >> (8 * k));
    }
    guest.put_bytes(kTrackBytes, bytes);
    return starts;
}

// Writes what the song rows of the ROM point to. The tracks have to come before the headers,
// because each header picks its track pointers from the starts that put_random_tracks returns.
void put_random_songs(FuzzRandom& random, MachineCore& core) {
    test::GuestWriter guest(core);
    random.fill_guest(core.ewram + (kScratch - 0x02000000), 0x10000);
    random.fill(core.ewram + (kWaveData - 0x02000000), 0x100);
    put_random_voices(random, guest);
    for (uint32_t k = 0; k < 4; ++k) {
        // At most 0x3EF samples, which leaves 0x11 bytes of each 0x400 for the header.
        std::vector<int8_t> samples(random.below(0x3F0));
        random.fill(reinterpret_cast<uint8_t*>(samples.data()), samples.size());
        std::vector<uint8_t> bytes = test::sample_bytes(random_base_frequency(random), random.one_in(2),
                                                        random.below(uint32_t(samples.size()) + 8), samples);
        guest.put_bytes(kRamSamples + 0x400 * k, bytes);
    }
    const std::vector<uint32_t> tracks = put_random_tracks(random, guest);
    for (uint32_t i = 0; i < kSongRows; ++i) {
        const uint32_t header = kSongs + 0x48 * i;
        // One song in six may claim up to 255 tracks, though only 16 pointers are written below;
        // the others have 1 to 6.
        const uint32_t count = random.one_in(6) ? random.below(256) : 1 + random.below(6);
        guest.put8(header, uint8_t(count)).put8(header + 1, 0).put8(header + 2, uint8_t(random.next()));
        guest.put8(header + 3, uint8_t(random.one_in(4) ? 0x80 | random.next() : 0));
        guest.put32(header + 4,
                    random.one_in(40) ? random.guest_word() : kVoiceTables + 12 * kVoicesPerTable * random.below(2));
        for (uint32_t t = 0; t < 16; ++t)
            guest.put32(header + 8 + 4 * t, random.one_in(64) ? kTrackBytes + random.below(kSongsEnd - kTrackBytes)
                                                              : tracks[random.below(uint32_t(tracks.size()))]);
    }
}

uint32_t random_player(FuzzRandom& random) { return test::SoundLayout::player(random.below(6)); }

// Random state in the driver's records as a scene (or a broken one) may
// leave it: sample and tone channels, tracks and players.
void mutate_sound_state(FuzzRandom& random, MachineCore& core) {
    // A quarter of the calls each go to a sample channel, a tone channel, a track and a player.
    const uint32_t pick = random.below(4);
    if (pick < 2) {
        const uint32_t c =
            pick == 0 ? kSoundArea + 80 + 64 * random.below(12) : kSoundToneChannels + 64 * random.below(4);
        for (uint32_t k = random.below(6) + 1; k-- > 0;) {
            static constexpr uint8_t kBytes[] = {0,  2,  3,  4,  5,  6,  7,  9,  10, 11, 12,
                                                 13, 16, 17, 18, 19, 20, 25, 26, 29, 30, 31};
            static constexpr uint8_t kWords[] = {24, 28, 32, 36, 40, 44, 48, 52};
            if (random.one_in(2)) {
                // One value in three has bit 7 set and a small number below it, a pattern that
                // plain random bytes seldom give.
                core.write8(c + kBytes[random.below(sizeof kBytes)],
                            uint8_t(random.one_in(3) ? 0x80 | random.below(8) : random.next()));
            } else {
                const uint8_t field = kWords[random.below(sizeof kWords)];
                uint32_t value = random.guest_word();
                // Half of the values for these two fields point at a sample header or up to 63
                // bytes past it, so the channel goes on reading mapped memory from an odd place.
                if (field == 36 || field == 40)
                    value = random.one_in(2) ? random_sample_header(random) + random.below(64) : value;
                // Offsets 44 and up receive addresses of records: 44 a track half of the time, the
                // rest what random_channel gives. That may be the same channel again, so a chain
                // can lead back to itself.
                if (field >= 44)
                    value = field == 44 && random.one_in(2)
                                ? test::SoundLayout::tracks(random.below(6)) + 80 * random.below(16)
                                : random_channel(random);
                core.write32(c + field, value);
            }
        }
    } else if (pick == 2) {
        const uint32_t track = test::SoundLayout::tracks(random.below(6)) + 80 * random.below(16);
        // Offsets 16 and 17 are left out, and the pointer at 32 is written separately below as a
        // whole word.
        static constexpr uint8_t kFields[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                              15, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
        for (uint32_t k = random.below(4) + 1; k-- > 0;)
            core.write8(track + kFields[random.below(sizeof kFields)], uint8_t(random.next()));
        if (random.one_in(4)) core.write32(track + 32, random_channel(random));
    } else {
        const uint32_t player = random_player(random);
        static constexpr uint8_t kFields[] = {8, 9, 11, 28, 30, 32, 34, 36, 38, 40};
        const uint8_t field = kFields[random.below(sizeof kFields)];
        // Offsets below 28 are single bytes and get 0 to 19; those from 28 up are halfwords.
        if (field < 28)
            core.write8(player + field, uint8_t(random.below(20)));
        else
            core.write16(player + field, uint16_t(random.one_in(2) ? random.below(400) : random.next()));
    }
}

// Game code's calls into the driver between frames, with their answers.
void random_song_call(FuzzRandom& random, MachineCore& core) {
    switch (random.below(10)) {
    case 0:
    case 1:
    case 2: {
        // Rows 18 and 19 lie past the rows that make_sound_image writes.
        const uint32_t row = random.below(kSongRows + 2);
        const uint32_t mode = random.below(6);
        const bool ok = play_song(core, row, mode);
        // Read back from the table rather than worked out from the row, since a row past the end
        // holds whatever the image has there.
        const uint32_t index = core.read16(kRomSongTable + 8 * row + 4);
        // Only refusal is checked. A call with a good mode and player may still fail on a random
        // header, so success is not asserted.
        if (mode > 4 || index > 5) {
            EXPECT_FALSE(ok) << "row " << row << " mode " << mode;
        }
        break;
    }
    case 3: start_music_fade(core, random_player(random), random.below(16), random.below(4)); break;
    case 4:
        set_music_tempo(core, random_player(random), random.one_in(4) ? random.next() : 128 + random.below(512));
        break;
    case 5:
    case 6:
        control_music_tracks(core, random_player(random), random.next(),
                             random.one_in(2) ? random.below(0x400) : random.next(), random.below(6));
        break;
    case 7: stop_or_resume_all_music(core, random.one_in(2)); break;
    case 8: reset_music_tracks(core, random_player(random)); break;
    default: {
        // Reverb, channels (now and then more than twelve), volume, DAC bits and rate.
        uint32_t mode = (random.one_in(2) ? 0 : random.below(256)) |
                        (random.one_in(8) ? random.below(16) : random.below(13)) << 8 | random.below(16) << 12 |
                        (random.next() & 0xB00000);
        // Three calls in four leave bits 16 to 19 zero and so name no rate. The mask 0xB00000
        // above does not touch these bits, so the rate goes in unmixed.
        if (random.one_in(4)) mode |= (1 + random.below(12)) << 16;
        set_sound_mode(core, mode);
        break;
    }
    }
}

TEST(ServicesFuzz, RandomSongsPlayOrFaultWithASoundDriverError) {
    for (uint64_t seed : test::fuzz_seeds(16)) {
        SCOPED_TRACE(test::fuzz_trace(seed));
        FuzzRandom random(seed);
        // Odd and even seeds take turns, so both images get their share of runs.
        const int variant = int(seed % 2);
        auto core = test::make_hardware_core(sound_image(variant));
        ASSERT_TRUE(init_sound_driver(*core));
        core->write16(0x04000200, 1);  // V-blank interrupt
        // Bit 3 of DISPSTAT requests the interrupt at V-blank, and IME below lets it through; with
        // IE above, all three are needed for it to be taken.
        core->write16(0x04000004, 8);
        core->write16(0x04000208, 1);
        put_random_songs(random, *core);
        // The results are not checked, because a row may name player 6 or 7 or hold a header the
        // driver turns down.
        for (uint32_t k = 1 + random.below(3); k-- > 0;) play_song(*core, random.below(kSongRows), 0);
        std::vector<uint8_t> pcm(kPcmBytes);
        for (uint64_t frame = 1; frame <= 300; ++frame) {
            for (uint32_t k = random.one_in(8) ? random.below(4) : 0; k-- > 0;) random_song_call(random, *core);
            if (random.one_in(30)) mutate_sound_state(random, *core);
            // The cycle count, the lock state and the buffers are taken after the calls and
            // changes but before the frame, so the later comparisons show only what the frame did.
            const uint64_t start = core->video.total_cycles;
            const bool idle = core->read32(kSoundArea) == kSoundIdentIdle;
            for (uint32_t i = 0; i < kPcmBytes; ++i) pcm[i] = core->read8(kPcmA + i);
            core->bad_access = 0;
            advance_frame_hardware(*core, 0);
            core->frame_counter = frame;
            // Counts the multiples of 512 cycles passed in this frame. From cycle 1000 to 1600 it
            // gives 3 - 1 = 2, for 1024 and 1536. Dividing the difference instead would give 1.
            const uint64_t due = core->video.total_cycles / 512 - start / 512;
            // Random state may well stop the driver, so this is an accepted end of the seed. What
            // is checked is the kind: a driver error within its range, or a bad access with the
            // flag set. The flag without a fault ends the run too.
            if (core->fault.kind != kFaultNone || core->bad_access) {
                if (core->fault.kind == kFaultSoundDriver) {
                    ASSERT_GE(core->fault.detail, kSoundErrorBadAccess);
                    ASSERT_LE(core->fault.detail, kSoundErrorLoop);
                } else if (core->fault.kind != kFaultNone) {
                    ASSERT_EQ(core->fault.kind, uint32_t(kFaultBadAccess));
                    ASSERT_TRUE(core->bad_access);
                }
                break;
            }
            ASSERT_EQ(core->video.line, kVisibleLines);
            ASSERT_EQ(core->pair_count, due);
            // The rules for the mix are applied only if the area was unlocked when the frame
            // began.
            if (!idle) continue;
            ASSERT_EQ(core->read32(kSoundArea), kSoundIdentIdle) << "the V-blank pass unlocks the area";
            // The frame's mix writes its samples per frame at its offset in
            // both buffers and nothing else of them.
            const uint32_t n = core->read32(kSoundArea + 16);
            const uint32_t c = core->read8(kSoundArea + 4);
            // The countdown at offset 4 picks the slice of the buffer. With 7 at offset 11 and n =
            // 224, c = 7 gives 224 and c = 2 gives 6 * 224 = 1344, the last slice; c = 1 or 0 goes
            // back to the start.
            const uint32_t offset = c >= 2 ? (core->read8(kSoundArea + 11) - c + 1) * n : 0;
            for (uint32_t i = 0; i < kPcmBytes; ++i) {
                // Folds the second buffer onto the first, so the same slice is left out in both.
                // The remaining bytes have to equal those saved before the frame.
                const uint32_t in_buffer = i % 1584;
                if (in_buffer >= offset && in_buffer < offset + n) continue;
                ASSERT_EQ(core->read8(kPcmA + i), pcm[i]) << "buffer byte " << i << " offset " << offset << " n " << n;
            }
        }
        ASSERT_EQ(std::memcmp(sound_image(variant).data(), image_copy(variant).data(), kRomSize), 0);
    }
}

}  // namespace
}  // namespace pn
