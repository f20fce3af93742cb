// The sequencer: gates and ties, pattern calls, repeats, memory commands,
// note allocation, pitch and volume computation and modulation.
#include "services/sound_driver_fixture.h"

namespace pn {
namespace {

using test::TrackWriter;
using test::VoiceSpec;

// Fields not listed keep VoiceSpec's defaults. A type 2 note can go to tone channel 2 and nowhere
// else, so the tests know in advance which channel to look at.
constexpr VoiceSpec kSquareVoice{.type = 2, .data = 2, .sustain = 15};

class SequencerTest : public SoundDriverTest {
protected:
    // The first byte of a channel is its status: zero means free, and bit 0x40 marks a note that
    // is releasing.
    uint8_t tone2_status() { return core->read8(tone_channel(2)); }
    // A song whose one track holds a note of `voice` at `key` (by default a
    // square note on tone channel 2), played one frame.
    void play_held_note(const VoiceSpec& voice = kSquareVoice, uint8_t key = 60) {
        // Everything placed in rom is written before boot(), and play_song comes after it. Because
        // the helper boots by itself, a test can call it several times with different voices.
        put_voice(0, voice);
        TrackWriter t(kTrackData);
        t.voice(0).note(0, key, 100);
        // The track ends in a wait that jumps back to itself, so it stays active and never runs on
        // into bytes that are not part of the song.
        uint32_t loop = t.here();
        t.wait(10).jump(loop);
        put_song(1, 0, 0, {t});
        boot();
        // A failed ASSERT in a helper returns from the helper alone. A caller that depends on the
        // playing note wraps the call in ASSERT_NO_FATAL_FAILURE so that the test stops too.
        ASSERT_TRUE(play_song(*core, 1, 0));
        frame();
    }
};

TEST_F(SequencerTest, GateReleasesTheNoteAfterItsTicks) {
    put_voice(0, kSquareVoice);
    TrackWriter t(kTrackData);
    // One frame is one tick at the starting tempo. Frame 1 starts the note with gate 2, frame 2
    // leaves 1 and frame 3 brings it to 0.
    t.voice(0).note(2, 60, 100);
    uint32_t loop = t.here();
    t.wait(10).jump(loop);
    put_song(1, 0, 0, {t});
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    frames(2);
    EXPECT_NE(tone2_status(), 0);
    EXPECT_EQ(core->read8(tone_channel(2) + 16), 1);
    frame();
    EXPECT_EQ(tone2_status(), 0) << "released at gate 0, then freed by the tone output";
    // The tone output frees the channel after the sequencer has run, so the track still points at
    // it until the sequencer next walks its chain.
    EXPECT_EQ(core->read32(track(0, 0) + 32), tone_channel(2));
    frame();
    EXPECT_EQ(core->read32(track(0, 0) + 32), 0u) << "the next tick unlinks the freed channel";
}

TEST_F(SequencerTest, LengthZeroHoldsUntilEndOfTie) {
    put_voice(0, kSquareVoice);
    TrackWriter t(kTrackData);
    // Length 0 sets no gate, so time alone does not end the note. Frame 1 starts it, and the wait
    // of 3 puts both end-of-tie commands in frame 4.
    t.voice(0).note(0, 60, 100).wait(3).end_tie(61).end_tie(60);
    uint32_t loop = t.here();
    t.wait(10).jump(loop);
    put_song(1, 0, 0, {t});
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    frames(3);
    EXPECT_NE(tone2_status(), 0);
    frame();  // end of tie: key 61 matches nothing, key 60 releases
    EXPECT_EQ(tone2_status(), 0);
    EXPECT_EQ(core->read8(track(0, 0) + 5), 60);
    EXPECT_EQ(core->fault.kind, 0u);
}

TEST_F(SequencerTest, PatternCallsReturnAndEndTheTrackAtDepthThree) {
    TrackWriter pattern(kTrackData + 0x100);
    pattern.volume(99).ret();
    TrackWriter t(kTrackData);
    t.call(pattern.start());
    uint32_t loop = t.here();
    t.wait(5).jump(loop);
    // The pattern is not among the tracks handed to put_song, so it has to be copied into rom
    // separately.
    pattern.put(rom);
    TrackWriter deep(kTrackData + 0x200);
    // The depth at offset 2 goes 1, 2, 3. The fourth call finds it at 3 and ends the track, which
    // leaves status 0 and depth 3 but no fault.
    deep.call(deep.start());  // calls itself until the depth runs out
    put_song(1, 0, 0, {t, deep});
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    frame();
    EXPECT_EQ(core->read8(track(0, 0) + 18), 99);
    EXPECT_EQ(core->read8(track(0, 0) + 2), 0);
    EXPECT_EQ(core->read8(track(0, 0)) & 0x80, 0x80);
    EXPECT_EQ(core->read8(track(0, 1)), 0) << "the fourth call ends the track";
    EXPECT_EQ(core->read8(track(0, 1) + 2), 3);
    EXPECT_EQ(core->fault.kind, 0u);
}

TEST_F(SequencerTest, RepeatPlaysItsBodyCountTimes) {
    TrackWriter t(kTrackData);
    t.volume(1);
    uint32_t body = t.here();
    // The count includes the first pass. Frame 1 plays the body, frames 2 and 3 bring the counter
    // to 1 and 2 and jump back, and in frame 4 it reaches 3, so the track goes on to volume 99.
    t.wait(1).raw({0xB5, 3, uint8_t(body), uint8_t(body >> 8), uint8_t(body >> 16), uint8_t(body >> 24)});
    t.volume(99);
    uint32_t loop = t.here();
    t.wait(40).jump(loop);
    put_song(1, 0, 0, {t});
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    frames(3);
    EXPECT_EQ(core->read8(track(0, 0) + 18), 1);
    frame();
    EXPECT_EQ(core->read8(track(0, 0) + 18), 99);
    EXPECT_EQ(core->read8(track(0, 0) + 3), 0) << "the counter is reset";
}

TEST_F(SequencerTest, MemoryCommands) {
    struct Case {
        uint8_t op;
        uint8_t initial;
        uint8_t value;
        uint8_t other;  // memory byte at offset `value`, for the indirect forms
        int expected;   // the target byte; -1 for comparisons
        bool jumps;
    };
    // Ops 0 to 2 set, add to and subtract from the byte at offset 10, modulo 256: 5 - 9 gives 252.
    // Ops 3 to 5 do the same with the byte found at offset `value`: 5 - 7 gives 254. Ops 6 to 11
    // jump when the target is equal, not equal, greater, greater or equal, less or equal, or less.
    // Ops 12 and 17 are the indirect forms of 6 and 11, and op 18 changes nothing.
    const Case cases[] = {
        {0, 5, 9, 0, 9, false},    {1, 5, 9, 0, 14, false},   {2, 5, 9, 0, 252, false},
        {3, 5, 20, 7, 7, false},   {4, 5, 20, 7, 12, false},  {5, 5, 20, 7, 254, false},
        {6, 5, 5, 0, -1, true},    {6, 5, 6, 0, -1, false},   {7, 5, 6, 0, -1, true},
        {8, 6, 5, 0, -1, true},    {8, 5, 5, 0, -1, false},   {9, 5, 5, 0, -1, true},
        {10, 5, 5, 0, -1, true},   {10, 6, 5, 0, -1, false},  {11, 4, 5, 0, -1, true},
        {11, 5, 5, 0, -1, false},  {12, 5, 20, 5, -1, true},  {17, 4, 20, 5, -1, true},
        {18, 5, 5, 0, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.op));
        // The jump leads to a piece of track that sets volume 77, while the main track goes on to
        // 33, so the volume after one frame tells which way was taken.
        TrackWriter jumped(kTrackData + 0x100);
        jumped.volume(77);
        uint32_t l1 = jumped.here();
        jumped.wait(40).jump(l1);
        jumped.put(rom);
        TrackWriter t(kTrackData);
        t.raw({0xB9, c.op, 10, c.value});
        // Comparisons carry a four-byte target after their operands. The other ops have none, and
        // an address there would be read as track commands.
        if (c.op >= 6 && c.op < 18) {
            uint32_t a = jumped.start();
            t.raw({uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24)});
        }
        t.volume(33);
        uint32_t l2 = t.here();
        t.wait(40).jump(l2);
        put_song(1, 0, 0, {t});
        boot();
        // `other` is written second. It would replace `initial` if a case had a `value` of 10, the
        // target's own offset; none has.
        test::GuestWriter(*core).put8(kSoundMemoryArea + 10, c.initial).put8(kSoundMemoryArea + c.value, c.other);
        ASSERT_TRUE(play_song(*core, 1, 0));
        frame();
        ASSERT_EQ(core->fault.kind, 0u) << std::hex << core->fault.address;
        if (c.expected >= 0) {
            EXPECT_EQ(core->read8(kSoundMemoryArea + 10), c.expected);
        }
        EXPECT_EQ(core->read8(track(0, 0) + 18), c.jumps ? 77 : 33);
    }
}

TEST_F(SequencerTest, ComparisonJumpNeedsTheJumpRoutine) {
    TrackWriter t(kTrackData);
    t.raw({0xB9, 6, 0, 0, 0, 0, 0, 0x08});
    put_song(1, 0, 0, {t});
    boot();
    // Comparison jumps go through the second word of the command table. An address the driver does
    // not know there stops the frame with a fault that reports the pointer as stored, bit 0
    // included.
    core->write32(kSoundCommandTable + 4, 0x08000201);
    ASSERT_TRUE(play_song(*core, 1, 0));
    frame();
    EXPECT_EQ(core->fault.kind, kFaultSoundDriver);
    EXPECT_EQ(core->fault.detail, kSoundErrorRoutine);
    EXPECT_EQ(core->fault.address, 0x08000201u);
}

// Note allocation over two sample channels, driven directly.
class AllocationTest : public SequencerTest {
protected:
    static constexpr uint32_t kNoteBytes = 0x8700800;
    void SetUp() override {
        // Key 60, velocity 100, then a byte with bit 7 set. Such a byte is a command, so the
        // note's arguments end before it.
        rom.put_bytes(kNoteBytes, {60, 100, 0x80});
        rom.put_bytes(0x8700900, test::sample_bytes(1000, false, 0, {1, 2, 3, 4}));
        boot();
        // Limits the search to sample channels 0 and 1, whose states the tests set themselves.
        core->write8(kSoundArea + 6, 2);
        test::GuestWriter g(*core);
        // The middle one of three tracks, because ties in priority are settled by track address
        // and the tests need an owner on either side.
        t = track(0, 1);
        g.put8(t, 0x80).put32(t + 64, kNoteBytes).put8(t + 29, 10).put8(t + 18, 127).put8(t + 19, 64);
        g.put8(t + 36, 0).put32(t + 40, 0x8700900);
        core->write8(player(0) + 9, 0);
    }
    void channel(uint32_t i, uint8_t status, uint8_t priority, uint32_t owner) {
        test::GuestWriter(*core).put8(sample_channel(i), status).put8(sample_channel(i) + 19, priority).put32(
            sample_channel(i) + 44, owner);
    }
    // Which channel the note took: 0, 1, or -1 when dropped.
    int taken() {
        // A dropped note is a normal outcome, so the call succeeds then too. Whether a channel was
        // taken shows in the track's chain head at offset 32.
        EXPECT_TRUE(start_track_note(*core, runner(), player(0), t, 1));
        uint32_t head = core->read32(t + 32);
        if (head == 0) return -1;
        EXPECT_EQ(core->read8(head), 0x80);
        EXPECT_EQ(core->read32(head + 44), t);
        return int((head - sample_channel(0)) / 64);
    }
    uint32_t t = 0;
};

TEST_F(AllocationTest, FreeChannelIsTakenAtOnce) {
    // Priority 0 is below the note's 10, so this channel could be taken as well; the free one wins
    // although it comes second.
    channel(0, 0x03, 0, 0);
    channel(1, 0x00, 0, 0);
    EXPECT_EQ(taken(), 1);
    EXPECT_EQ(core->read8(sample_channel(1) + 8), 60);
    EXPECT_EQ(core->read8(sample_channel(1) + 18), 100);
    EXPECT_EQ(core->read8(sample_channel(1) + 19), 10);
    EXPECT_EQ(core->read8(sample_channel(1) + 16), 1) << "gate of length entry 1";
}

TEST_F(AllocationTest, HigherPrioritiesDropTheNote) {
    channel(0, 0x03, 20, track(0, 2));
    // 11 is just one above the note's 10. The later owner does not help the note, since owners are
    // compared at equal priority.
    channel(1, 0x01, 11, track(0, 2));
    EXPECT_EQ(taken(), -1);
}

TEST_F(AllocationTest, EqualPriorityAtAHigherOrEqualTrackIsTakenOver) {
    struct Case {
        uint32_t owner0, owner1;
        int expected;
    };
    // In the second case the note takes a channel from its own track. In the third both owners
    // come earlier in memory, so the note is dropped.
    for (Case c : {Case{track(0, 0), track(0, 2), 1}, Case{track(0, 1), track(0, 0), 0},
                   Case{track(0, 0), track(0, 0), -1}}) {
        channel(0, 0x03, 10, c.owner0);
        channel(1, 0x03, 10, c.owner1);
        // Starting a note links its channel into the track and moves the command pointer past the
        // arguments. Without this reset the next round would see the old chain and read the wrong
        // bytes.
        test::GuestWriter(*core).put32(t + 32, 0).put32(t + 64, kNoteBytes);
        EXPECT_EQ(taken(), c.expected) << std::hex << c.owner0 << " " << c.owner1;
    }
}

TEST_F(AllocationTest, ReleasingChannelsComeFirst) {
    channel(0, 0x03, 0, track(0, 2));   // lower priority, still sounding
    channel(1, 0x42, 200, track(0, 2));  // releasing, even at a high priority
    EXPECT_EQ(taken(), 1);
}

TEST_F(AllocationTest, ThePlayersPriorityAddsToTheTracks) {
    // With the track's 10 alone, both channels would outrank the note and it would be dropped.
    core->write8(player(0) + 9, 5);  // 10 + 5 = 15
    channel(0, 0x03, 12, track(0, 2));
    channel(1, 0x03, 200, track(0, 2));
    EXPECT_EQ(taken(), 0);
    EXPECT_EQ(core->read8(sample_channel(0) + 19), 15);
    // 250 + 10 is 260, which would wrap to 4 in a byte and make the note the easiest one to
    // replace.
    core->write8(player(0) + 9, 250);
    channel(0, 0x00, 0, 0);
    test::GuestWriter(*core).put32(t + 32, 0).put32(t + 64, kNoteBytes);
    EXPECT_EQ(taken(), 0);
    EXPECT_EQ(core->read8(sample_channel(0) + 19), 255) << "limited to 255";
}

TEST_F(AllocationTest, ToneChannelAtEqualPriorityYieldsOnlyToALowerTrack) {
    test::GuestWriter(*core).put8(t + 36, 2).put32(t + 40, 2);
    const uint32_t c = tone_channel(2);
    struct Case {
        uint8_t status, priority;
        uint32_t owner;
        bool taken;
    };
    // The note has priority 10 and belongs to track 1. At a tie, track 0 keeps the channel and
    // track 2 loses it. Priority 11 keeps it, 9 loses it, and a releasing channel (0x43) is lost
    // even at 200.
    const Case cases[] = {
        {0x03, 10, track(0, 0), false}, {0x03, 10, track(0, 2), true}, {0x03, 11, track(0, 2), false},
        {0x03, 9, track(0, 0), true},   {0x43, 200, track(0, 0), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << int(k.priority) << " " << std::hex << k.owner);
        test::GuestWriter(*core).put8(c, k.status).put8(c + 19, k.priority).put32(c + 44, k.owner).put32(t + 32, 0).put32(
            t + 64, kNoteBytes);
        EXPECT_TRUE(start_track_note(*core, runner(), player(0), t, 1));
        EXPECT_EQ(core->read32(t + 32), k.taken ? c : 0u);
    }
}

TEST_F(SequencerTest, VolumeAndPitchComputation) {
    boot();
    uint32_t t = track(0, 0);
    test::GuestWriter g(*core);
    // In the status 0x85, bit 0 asks for new volumes and bit 2 for a new pitch. Volume 100 with
    // fade volume 64 gives v = (100 * 64) >> 5 = 200, and pan 20 is doubled to 40.
    g.put8(t, 0x85).put8(t + 18, 100).put8(t + 19, 64).put8(t + 20, 20).put8(t + 21, 0);
    g.put8(t + 10, 2).put8(t + 11, 0).put8(t + 12, 10).put8(t + 13, 0).put8(t + 14, 3).put8(t + 15, 2);
    update_track_volume_pitch(*core, t);
    // v = 200, pan 40: right (168 * 200) >> 8, left (87 * 200) >> 8.
    EXPECT_EQ(core->read8(t + 16), 131);
    EXPECT_EQ(core->read8(t + 17), 67);
    // ((2 << 6) + 10 + 3 * 2) * 4 = 576.
    EXPECT_EQ(core->read8(t + 8), 2);
    EXPECT_EQ(core->read8(t + 9), 64);
    EXPECT_EQ(core->read8(t), 0x80);
    // Pan clamps at 127 with the pan control added.
    g.put8(t, 0x81).put8(t + 20, 60).put8(t + 21, 50);
    // 2 * 60 + 50 = 170 is held at 127. The right factor is then 127 + 128 = 255 and the left one
    // 127 - 127 = 0; without the clamp the left one would be negative.
    update_track_volume_pitch(*core, t);
    EXPECT_EQ(core->read8(t + 16), (255 * 200) >> 8);
    EXPECT_EQ(core->read8(t + 17), 0);
}

TEST_F(SequencerTest, StereoVolumeOfAChannel) {
    boot();
    uint32_t t = track(0, 0), c = sample_channel(0);
    test::GuestWriter(*core).put8(t + 16, 200).put8(t + 17, 100).put8(c + 18, 127).put8(c + 20, uint8_t(-64));
    set_channel_stereo_volume(*core, c, t);
    // Pan -64 gives the right side the factor 128 - 64 = 64, so 1625600 >> 14 = 99. The left
    // factor is 127 + 64 = 191, so 2425700 >> 14 = 148.
    EXPECT_EQ(core->read8(c + 2), (127 * 200 * 64) >> 14);
    EXPECT_EQ(core->read8(c + 3), std::min(255, (127 * 100 * 191) >> 14));
}

TEST_F(SequencerTest, FrequencyTables) {
    rom.put8(kRomTonePitch + 4, 0x01).put8(kRomTonePitch + 5, 0x12);
    // A pitch byte has a base entry in its low nibble and a right shift in its high nibble. Key 40
    // is index 4, 0x01: entry 1, -500. Key 41 is 0x12: entry 2, -800 >> 1 = -400. Halfway between
    // them is -450, and 2048 is added to make 1598.
    rom.put16(kRomToneBase + 2, uint16_t(-500)).put16(kRomToneBase + 4, uint16_t(-800));
    rom.put8(kRomSamplePitch + 60, 0x13).put8(kRomSamplePitch + 61, 0x03);
    rom.put32(kRomSampleBase + 12, 0x40000000);
    rom.put_bytes(0x8700900, test::sample_bytes(44100, false, 0, {0}));
    boot();
    struct ToneCase {
        uint32_t type, key, fine, expected;
    };
    // Built after boot(), since the last row reads its expected value from guest memory. Noise
    // entries start at key 21, so key 30 uses entry 9.
    const ToneCase tones[] = {
        {1, 40, 0, 2048 - 500},
        {2, 40, 128, uint32_t(-500 + ((-400 + 500) * 128 >> 8) + 2048)},  // s' = 0x12: -800 >> 1
        {1, 20, 200, 1792},  // keys up to 35 use key 0 and fine 0
        {4, 10, 0, 0x10},    {4, 30, 0, 0x10 + 9}, {4, 90, 0, core->read8(0x86E9E0F)},
    };
    for (const ToneCase& c : tones)
        EXPECT_EQ(psg_frequency_for_key(*core, c.type, c.key, c.fine), c.expected) << c.key;
    // Key 60: (0x40000000 >> 1), key 61: 0x40000000; fine 128 is halfway.
    uint64_t f = 0x20000000u + (uint64_t(128) * 0x20000000u >> 8);
    // f is 0x30000000, three sixteenths of 2^32, so 44100 becomes 8268. The products need 64 bits:
    // 128 * 0x20000000 is already 2^36.
    EXPECT_EQ(sample_frequency_for_key(*core, 0x8700900, 60, 128), uint32_t((44100 * f) >> 32));
    EXPECT_EQ(sample_frequency_for_key(*core, 0x8700900, 60, 0), uint32_t((44100ull * 0x20000000u) >> 32));
}

TEST_F(SequencerTest, VolumeAndPitchWithModulationAndAtTheClamps) {
    boot();
    // Volume modulation: (254 * (128 - 64)) >> 7 = 127, which gives 63 on either side. Pan: 2 *
    // -64 - 10 = -138 is held at -128, so left is (255 * 254) >> 8 = 253. Pitch: (128 + 5 + 6) * 4
    // = 556, stored as 2 and 0x2C. Modulation 4 adds 4 * 16 and fine tune adds 7, making 627,
    // stored as 2 and 0x73.
    struct Case {
        const char* name;
        uint8_t flags, mod_type;
        int8_t modulation, pan, pan_control;
        uint8_t fine_tune;
        uint8_t right, left, key_offset, fine;
    };
    // Volume 127, fade volume 64: v = 254. Pitch: shift 2, tune 5, bend 3 x 2.
    const Case cases[] = {
        {"volume modulation", 0x81, 1, -64, 0, 0, 0, 63, 63, 0, 0},
        {"pan clamps at -128", 0x81, 0, 0, -64, -10, 0, 0, 253, 0, 0},
        {"pitch modulation and fine tune", 0x84, 0, 4, 0, 0, 7, 0, 0, 2, 0x73},
        {"pitch modulation only with type 0", 0x84, 2, 4, 0, 0, 0, 0, 0, 2, 0x2C},
    };
    uint32_t t = track(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::GuestWriter g(*core);
        // The results are zeroed first, so a half that the flags do not ask for must still read 0
        // afterwards.
        g.put8(t, c.flags).put8(t + 16, 0).put8(t + 17, 0).put8(t + 8, 0).put8(t + 9, 0);
        g.put8(t + 18, 127).put8(t + 19, 64).put8(t + 20, uint8_t(c.pan)).put8(t + 21, uint8_t(c.pan_control));
        g.put8(t + 22, uint8_t(c.modulation)).put8(t + 24, c.mod_type);
        g.put8(t + 10, 2).put8(t + 11, 0).put8(t + 12, 5).put8(t + 13, c.fine_tune).put8(t + 14, 3).put8(t + 15, 2);
        update_track_volume_pitch(*core, t);
        EXPECT_EQ(core->read8(t + 16), c.right);
        EXPECT_EQ(core->read8(t + 17), c.left);
        EXPECT_EQ(core->read8(t + 8), c.key_offset);
        EXPECT_EQ(core->read8(t + 9), c.fine);
    }
    // A channel's side limited to 255.
    uint32_t ch = sample_channel(0);
    // The left side comes to (127 * 255 * 255) >> 14 = 504, which would be 248 if cut to a byte.
    test::GuestWriter(*core).put8(t + 16, 10).put8(t + 17, 255).put8(ch + 18, 127).put8(ch + 20, uint8_t(-128));
    set_channel_stereo_volume(*core, ch, t);
    EXPECT_EQ(core->read8(ch + 3), 255);
}

TEST_F(SequencerTest, FrequencyKeyClamps) {
    rom.put8(kRomTonePitch + 0, 0x00).put8(kRomTonePitch + 1, 0x01).put8(kRomTonePitch + 130, 0x02);
    rom.put8(kRomTonePitch + 131, 0x03).put8(kRomTonePitch + 132, 0x04);
    rom.put16(kRomToneBase + 2, uint16_t(-500)).put16(kRomToneBase + 4, uint16_t(-600));
    rom.put16(kRomToneBase + 6, uint16_t(-700)).put16(kRomToneBase + 8, uint16_t(-900));
    // A guard byte just before the noise table: key 20 without its clamp would read index -1 and
    // return 0x77.
    rom.put8(kRomNoiseTable - 1, 0x77);
    // The sample's rate of 0x80000000 halves the table value. Key 178 with fine 255 gives
    // 0x1FF00000 / 2 = 0x0FF80000, while key 179 without the clamp would give 0x10000000.
    rom.put8(kRomSamplePitch + 178, 0x01).put8(kRomSamplePitch + 179, 0x02).put8(kRomSamplePitch + 180, 0x03);
    rom.put32(kRomSampleBase + 4, 0x10000000).put32(kRomSampleBase + 8, 0x20000000).put32(kRomSampleBase + 12, 0x30000000);
    rom.put_bytes(0x8700900, test::sample_bytes(0x80000000u, false, 0, {0}));
    boot();
    // Keys up to 35 are key 36 with fine 0; above 36 + 130, key 166 with fine 255.
    EXPECT_EQ(psg_frequency_for_key(*core, 1, 35, 200), psg_frequency_for_key(*core, 1, 36, 0));
    // Shows that fine 200 does matter at key 36, so the equality above comes from the clamp and
    // not from a flat table.
    EXPECT_NE(psg_frequency_for_key(*core, 1, 36, 200), psg_frequency_for_key(*core, 1, 36, 0));
    EXPECT_EQ(psg_frequency_for_key(*core, 2, 167, 0), psg_frequency_for_key(*core, 2, 166, 255));
    EXPECT_EQ(psg_frequency_for_key(*core, 2, 200, 9), psg_frequency_for_key(*core, 2, 166, 255));
    // Noise: keys up to 20 use the first entry.
    EXPECT_EQ(psg_frequency_for_key(*core, 4, 20, 0), 0x10u);
    EXPECT_EQ(psg_frequency_for_key(*core, 4, 21, 0), 0x10u);
    EXPECT_EQ(psg_frequency_for_key(*core, 4, 80, 0), 0x10u + 59);
    // Samples: from key 179 on, key 178 with fine 255.
    EXPECT_EQ(sample_frequency_for_key(*core, 0x8700900, 179, 0), sample_frequency_for_key(*core, 0x8700900, 178, 255));
    EXPECT_NE(sample_frequency_for_key(*core, 0x8700900, 178, 0), sample_frequency_for_key(*core, 0x8700900, 178, 255));
}

TEST_F(SequencerTest, FadeOutStopsAfterSixteenSteps) {
    boot();
    uint32_t p = player(0), t = track(0, 0);
    test::GuestWriter(*core)
        .put32(p + 4, 1)
        .put8(p + 8, 1)
        .put16(p + 36, 1)
        .put16(p + 38, 1)
        .put16(p + 40, 0x100)
        .put32(p + 44, t)
        .put8(t, 0x80);
    // With interval and countdown at 1, every call is a step. The level falls from 256 by 16 and
    // the track receives a quarter of it: 60 after the first step, 4 after the fifteenth.
    for (int step = 1; step <= 15; ++step) {
        ASSERT_TRUE(step_music_fade(*core, p));
        ASSERT_EQ(core->read32(p + 4) & 0x80000000u, 0u) << step;
        EXPECT_EQ(core->read8(t + 19), (256 - 16 * step) >> 2) << step;
    }
    ASSERT_TRUE(step_music_fade(*core, p));
    EXPECT_EQ(core->read32(p + 4), 0x80000000u);
    EXPECT_EQ(core->read8(t), 0) << "a fade that stops clears the tracks";
    EXPECT_EQ(core->read16(p + 36), 0);
}

TEST_F(SequencerTest, AStartingTrackTakesItsDefaults) {
    TrackWriter t(kTrackData);
    uint32_t loop = t.here();
    t.wait(10).jump(loop);
    put_song(1, 0, 0, {t});
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    frame();
    uint32_t tr = track(0, 0);
    EXPECT_EQ(core->read8(tr + 15), 2) << "bend range";
    EXPECT_EQ(core->read8(tr + 19), 64) << "fade volume";
    EXPECT_EQ(core->read8(tr + 25), 22) << "modulation speed";
    EXPECT_EQ(core->read8(tr + 36), 1);
}

TEST_F(SequencerTest, PanBendAndRunningStatus) {
    TrackWriter t(kTrackData);
    t.volume(100).wait(1);
    // Pan and bend arguments are centred on 64, so these two mean +20 and +3.
    t.pan(64 + 20).raw({0xC0, 64 + 3}).wait(1);
    // A byte below 0x80 repeats the last command from 0xBD up, not the tempo.
    t.tempo(75).raw({50}).wait(1);
    uint32_t loop = t.here();
    t.wait(10).jump(loop);
    put_song(1, 0, 0, {t});
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    uint32_t tr = track(0, 0);
    frame();
    EXPECT_EQ(core->read8(tr + 16), (128 * 200) >> 8);
    frame();
    EXPECT_EQ(core->read8(tr + 16), (168 * 200) >> 8) << "a pan change recomputes the volumes";
    EXPECT_EQ(core->read8(tr + 17), (87 * 200) >> 8);
    EXPECT_EQ(core->read8(tr + 14), 3);
    frame();
    EXPECT_EQ(core->read16(player(0) + 28), 150);
    EXPECT_EQ(core->read16(player(0) + 32), 150) << "at the full tempo scale";
    // The bare 50 repeats 0xC0 and means a bend of -14. Had it repeated the tempo command, the
    // tempo above would read 100.
    EXPECT_EQ(int8_t(core->read8(tr + 14)), 50 - 64);
    EXPECT_EQ(core->fault.kind, 0u);
}

TEST_F(SequencerTest, NoteStartTakesSweepDrumPanAndAClampedKey) {
    struct Case {
        uint8_t sweep, expected;
    };
    // A sweep byte counts when bit 7 is clear and bits 4 to 6 are not all zero. 0x07 has no such
    // bits and 0x95 has bit 7 set, so both become 8.
    for (Case c : {Case{0x00, 8}, Case{0x07, 8}, Case{0x95, 8}, Case{0x17, 0x17}}) {
        SCOPED_TRACE(int(c.sweep));
        play_held_note(VoiceSpec{.type = 1, .pan_or_sweep = c.sweep, .data = 2, .sustain = 15});
        EXPECT_EQ(core->read8(tone_channel(1) + 31), c.expected);
    }

    // A drum set: the sub-voice at the note's key, its base key and a pan
    // byte with bit 7 (offset 2 x (200 - 192)).
    constexpr uint32_t kDrums = 0x8700600;
    rom.put_bytes(0x8700900, test::sample_bytes(1000, true, 0, std::vector<int8_t>(16, 0)));
    rom.put_bytes(kDrums + 12 * 40, test::voice_bytes(VoiceSpec{.type = 0x08, .base_key = 50, .pan_or_sweep = 0xC8,
                                                                .data = 0x8700900, .attack = 255, .sustain = 255}));
    play_held_note(VoiceSpec{.type = 0x80, .data = kDrums}, 40);
    // The note was key 40, which just picked the 12-byte entry in the drum set; the pitch is the
    // entry's base key.
    EXPECT_EQ(core->read8(sample_channel(0) + 8), 50);
    EXPECT_EQ(int8_t(core->read8(sample_channel(0) + 20)), 16);

    // A key shift below the note's key plays key 0, not a wrapped key.
    rom.put8(kRomTonePitch + 130, 0x01).put8(kRomTonePitch + 131, 0x01);
    // A key wrapped to 255 would be held at key 166, index 130. That entry and the next both give
    // 2048 - 900 = 1148, whatever the fine value, so a wrapped key would show.
    rom.put16(kRomToneBase + 2, uint16_t(-900));
    put_voice(0, VoiceSpec{.type = 2, .data = 2, .sustain = 15});
    TrackWriter k(kTrackData);
    k.voice(0).raw({0xBC, 0xFF}).note(0, 0, 100);
    uint32_t loop = k.here();
    k.wait(10).jump(loop);
    put_song(1, 0, 0, {k});
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    frame();
    EXPECT_EQ(core->read32(tone_channel(2) + 32), psg_frequency_for_key(*core, 2, 0, 0));
}

TEST_F(SequencerTest, EndOfTieSkipsAChannelAlreadyReleasing) {
    // Two notes of key 60 held on two sample channels; the first is already
    // releasing, so the end of tie releases the second.
    rom.put_bytes(0x8700900, test::sample_bytes(1000, true, 0, std::vector<int8_t>(16, 0)));
    put_voice(0, VoiceSpec{.type = 0x08, .data = 0x8700900, .attack = 255, .sustain = 255, .release = 255});
    TrackWriter t(kTrackData);
    t.voice(0).note(0, 60, 100).note(0, 60, 100).wait(1).end_tie(60);
    uint32_t loop = t.here();
    t.wait(10).jump(loop);
    put_song(1, 0, 0, {t});
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    frame();
    const uint32_t head = core->read32(track(0, 0) + 32);
    ASSERT_NE(head, 0u);
    const uint32_t second = core->read32(head + 52);
    ASSERT_NE(second, 0u);
    // Sets the releasing bit by hand on the first channel of the chain, leaving the second one
    // sounding.
    core->write8(head, uint8_t(core->read8(head) | 0x40));
    frame();
    EXPECT_EQ(core->read8(second) & 0x40, 0x40);
}

TEST_F(SequencerTest, VolumeModulationRecomputesTheVolumesAndADelayedNoteRestartsIt) {
    put_voice(0, kSquareVoice);
    TrackWriter t(kTrackData);
    // Volume 100, modulation type 1 (volume), depth 64, speed 64.
    t.voice(0).volume(100).raw({0xC5, 1, 0xC4, 64, 0xC2, 64}).wait(1).wait(1);
    // Starting a note while a delay of 5 is set clears the modulation value and its phase.
    t.raw({0xC3, 5}).note(0, 60, 100);  // a delayed note
    uint32_t loop = t.here();
    t.wait(10).jump(loop);
    put_song(1, 0, 0, {t});
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    uint32_t tr = track(0, 0);
    frame();  // phase 64: +64, v = 200 x 192 >> 7 = 300
    EXPECT_EQ(int8_t(core->read8(tr + 22)), 64);
    EXPECT_EQ(core->read8(tr + 16), uint8_t((128 * 300) >> 8));
    frame();  // phase 128: 0, v = 200
    EXPECT_EQ(int8_t(core->read8(tr + 22)), 0);
    EXPECT_EQ(core->read8(tr + 16), (128 * 200) >> 8);
    frame();  // phase 192: -64; then the note with a delay clears it
    EXPECT_EQ(core->read8(tr + 28), 4) << "the delay counts from this tick";
    EXPECT_EQ(int8_t(core->read8(tr + 22)), 0);
    EXPECT_EQ(core->read8(tr + 26), 0);
}

TEST_F(SequencerTest, ModulationFollowsATriangle) {
    TrackWriter t(kTrackData);
    // Depth 64 and speed 64, with no note playing. The phase is a byte, so four ticks of 64 bring
    // it back to 0.
    t.raw({0xC4, 64, 0xC2, 64});
    uint32_t loop = t.here();
    t.wait(1).jump(loop);
    put_song(1, 0, 0, {t});
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    // Phase 64, 128, 192, 0: triangle 64, 0, -64, 0, times depth 64 >> 6.
    const int expected[] = {64, 0, -64, 0, 64};
    for (int e : expected) {
        frame();
        EXPECT_EQ(int8_t(core->read8(track(0, 0) + 22)), e);
    }
}

TEST_F(SequencerTest, StopTrackSilencesToneChannels) {
    ASSERT_NO_FATAL_FAILURE(play_held_note());
    ASSERT_NE(tone2_status(), 0);
    // Stopping has to undo the link from both ends: the channel forgets its owner and the track
    // forgets its chain.
    EXPECT_TRUE(stop_track(*core, track(0, 0)));
    EXPECT_EQ(tone2_status(), 0);
    EXPECT_EQ(core->read32(tone_channel(2) + 44), 0u);
    EXPECT_EQ(core->read32(track(0, 0) + 32), 0u);
    EXPECT_EQ(core->read8(0x04000069), 8);
}

TEST_F(SequencerTest, ChannelChainLoopIsALoopLimit) {
    ASSERT_NO_FATAL_FAILURE(play_held_note());
    uint32_t c = tone_channel(2);
    // Offset 52 is the link to the next channel. The walk must end in a fault that names the
    // channel instead of going round forever.
    core->write32(c + 52, c);  // the chain points back at itself
    frame();
    EXPECT_EQ(core->fault.kind, kFaultSoundDriver);
    EXPECT_EQ(core->fault.detail, kSoundErrorLoop);
    EXPECT_EQ(core->fault.address, c);
}

}  // namespace
}  // namespace pn
