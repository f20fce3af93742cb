// The sound driver's area, song control and V-blank entry, and a song played
// end to end through the sound unit.
#include <algorithm>
#include <set>

#include "services/sound_driver_fixture.h"

namespace pn {
namespace {

using test::TrackWriter;
using test::VoiceSpec;

// Voice 0: square channel 2 at 50 % duty, full sustain.
constexpr VoiceSpec kSquareVoice{.type = 2, .data = 2, .sustain = 15};

// The loop point is taken after the note, so the jump repeats just the wait. The note starts once
// and is held, and the track never reaches an end, which lets a test run as many frames as it
// likes.
TrackWriter looping_note(uint32_t at, uint8_t key = 69) {
    TrackWriter t(at);
    t.voice(0).volume(127).note(0, key, 127);
    uint32_t loop = t.here();
    t.wait(24).jump(loop);
    return t;
}

// The expected numbers hang together: the sample buffer holds 1584 bytes per side, so 176 samples
// per frame fill it in 1584 / 176 = 9 frames, and a frame of 280,896 cycles gives 280896 / 176 =
// 1596 cycles per sample.
TEST_F(SoundDriverTest, BootSetsUpTheAreaRateAndPlayers) {
    boot();
    EXPECT_EQ(core->read32(kSoundAreaPointer), kSoundArea);
    EXPECT_EQ(core->read32(kSoundArea), kSoundIdentIdle);
    EXPECT_TRUE(is_sound_driver_ready(*core));
    // Mode 0x93D800: 8 channels, volume 13, rate index 3.
    EXPECT_EQ(core->read8(kSoundArea + 6), 8);
    EXPECT_EQ(core->read8(kSoundArea + 7), 13);
    EXPECT_EQ(core->read8(kSoundArea + 8), 3);
    // 176 samples per frame: 10,512 Hz, a DMA period of 9 frames, timer 0 reload 63,940.
    EXPECT_EQ(core->read32(kSoundArea + 16), 176u);
    EXPECT_EQ(core->read32(kSoundArea + 20), 10512u);
    EXPECT_EQ(core->read8(kSoundArea + 11), 9);
    // Halves the cycles per sample with rounding: 0x1000000 / 10512 = 1596, and (1596 + 1) / 2 =
    // 798.
    EXPECT_EQ(core->read32(kSoundArea + 24), ((0x1000000u / 10512) + 1) / 2);
    // The timer counts up to 65,536, so the reload is 65536 - 1596 = 63940.
    EXPECT_EQ(core->video.timers.timer[0].reload, 63940);
    EXPECT_EQ(core->video.timers.timer[0].control, 0x80);
    // The mask drops bits 11 and 15, the FIFO reset bits, which do not read back; the result is
    // 0x210E.
    EXPECT_EQ(core->read16(0x04000082), 0xA90E & 0x770F);
    // The high byte of the bias register: 0x02 is the bias level 0x200, and 0x40 puts 1 in the two
    // resolution bits.
    EXPECT_EQ(core->read8(0x04000089), 0x42);
    EXPECT_EQ(core->read8(0x04000080), 0x77);
    // Players chain from the last opened to the first.
    EXPECT_EQ(core->read32(kSoundArea + 36), player(5));
    // Bit 0 marks a Thumb routine, so the stored word is the address plus 1.
    EXPECT_EQ(core->read32(kSoundArea + 32), kRoutinePlayerMain | 1);
    // Starts at player 1 because player 0 is the end of the chain and has no predecessor to point
    // at.
    for (uint32_t i = 1; i < 6; ++i) {
        EXPECT_EQ(core->read32(player(i) + 60), player(i - 1));
        EXPECT_EQ(core->read32(player(i) + 52), kSoundIdentIdle);
        EXPECT_EQ(core->read32(player(i) + 24), kSoundMemoryArea);
    }
    EXPECT_EQ(core->read32(player(0) + 56), 0u);
    // Bit 31 is the paused flag, so a player that has just been opened does not run.
    EXPECT_EQ(core->read32(player(0) + 4), 0x80000000u);
    // Command table copied, then the tone set-up's entries.
    EXPECT_EQ(core->read32(kSoundCommandTable), test::SoundLayout::kCommandRoutineBase);
    EXPECT_EQ(core->read32(kSoundCommandTable + 4 * 8), 0x80EBE3Du);
    EXPECT_EQ(core->read8(tone_channel(3) + 1), 3);
    // 0x44 is the channel's pair of left and right enable bits: 0x11 shifted up by two for channel
    // 3.
    EXPECT_EQ(core->read8(tone_channel(3) + 28), 0x44);
}

// Boot ends on rate index 3, yet zeroing entry 4 makes it fail, so it also sets a rate from entry
// 4 on its way. init_sound_driver() is called directly because boot() asserts that it succeeds.
TEST_F(SoundDriverTest, BootFailsOnARefusedRate) {
    rom.put16(kRomSamplesPerFrame + 2 * 4, 0);
    core = test::make_hardware_core(rom.bytes());
    EXPECT_FALSE(init_sound_driver(*core));
}

TEST_F(SoundDriverTest, SquareNotePlaysWithItsPeriodAndAmplitude) {
    put_voice(0, kSquareVoice);
    put_song(1, 0, 0, {looping_note(kTrackData)});
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    // Drops the two frames in which the note starts, so that the samples checked below come from a
    // steady tone.
    frames(2);
    std::vector<AudioPair> pairs = frames(4);
    ASSERT_EQ(core->fault.kind, 0u);
    // At 512 cycles per pair, four frames of 280,896 cycles yield about 2194 pairs, well over the
    // 64 that the period check needs.
    ASSERT_GT(pairs.size(), 2000u);
    // Frequency 1792: a 512 Hz square, 64 pairs per period. Volume 15 on
    // both sides at master volume 7, tone mix at 100 %, bias 0x200.
    constexpr int kAmplitude = 15 * 32 / 4 * 64;
    // kAmplitude works out as 15 x 32 / 4 = 120, times 64 = 7680. The set is sorted, so its first
    // and last elements are the lowest and highest level heard.
    std::set<int> values;
    for (AudioPair p : pairs) {
        values.insert(p.left);
        EXPECT_EQ(p.left, p.right);
    }
    EXPECT_EQ(*values.begin(), -kAmplitude);
    EXPECT_EQ(*values.rbegin(), kAmplitude);
    for (int v : values) EXPECT_TRUE(v == kAmplitude || v == -kAmplitude || v == 0) << v;
    bool differs_at_half = false;
    // Equality at a distance of 64 would also hold for a constant level or a tone of twice the
    // pitch; the difference at 32, half a period, rules both out.
    for (size_t i = 0; i + 64 < pairs.size(); ++i) {
        ASSERT_EQ(pairs[i].left, pairs[i + 64].left) << i;
        if (pairs[i].left != pairs[i + 32].left) differs_at_half = true;
    }
    EXPECT_TRUE(differs_at_half);
    // Half of a 64-pair period is 32 high pairs. One fewer is accepted because a level of 0 is
    // allowed above and does not count as high.
    int high = int(std::count_if(pairs.begin(), pairs.begin() + 64, [](AudioPair p) { return p.left > 0; }));
    EXPECT_GE(high, 31);
    EXPECT_LE(high, 32);
    // The channel's registers as the tone output wrote them.
    EXPECT_EQ(core->read8(0x04000069), 0xF8);
    // Bits 1 and 5 route channel 2 to the right and left outputs.
    EXPECT_EQ(core->read8(0x04000081) & 0x22, 0x22);
    // Bit 7 is the sound unit's master enable and bit 1 reports that channel 2 is sounding.
    EXPECT_EQ(core->read8(0x04000084) & 0x82, 0x82);
}

TEST_F(SoundDriverTest, StoppedSongFallsSilentAndTheSoundUnitKeepsRunning) {
    put_voice(0, kSquareVoice);
    put_song(1, 0, 0, {looping_note(kTrackData)});
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    frames(2);
    ASSERT_TRUE(play_song(*core, 1, 3));
    // The stop is requested between frames; this frame lets the driver silence the channel before
    // the samples are compared.
    frames(1);
    std::vector<AudioPair> pairs = frames(2);
    // A silenced channel holds a constant level (its analog value at volume 0).
    for (AudioPair p : pairs) EXPECT_EQ(p.left, pairs[0].left);
    EXPECT_EQ(core->read8(tone_channel(2)), 0);
    // Volume 0 with the envelope direction bit still set. That bit keeps the channel's converter
    // powered, so the output rests at a constant level.
    EXPECT_EQ(core->read8(0x04000069), 0x08);
}

// One malformed track and the fault that it must raise; the kind and detail are compared exactly.
struct FaultCase {
    const char* name;
    std::vector<uint8_t> track;  // at kTrackData; empty: the track starts at 0x01000000
    uint32_t kind;
    uint32_t detail;
    // Wider than a guest address, so that -1 cannot be mistaken for one of them.
    int64_t address;  // -1: the track start
};

class SoundDriverFaultTest : public SoundDriverTest, public ::testing::WithParamInterface<FaultCase> {};

// The looping cases contain no wait, so without a limit on the driver's work frame() would never
// return.
TEST_P(SoundDriverFaultTest, BadSequenceFaultsWithinTheBudget) {
    const FaultCase& c = GetParam();
    put_voice(0, kSquareVoice);
    uint32_t start = kTrackData;
    if (c.track.empty()) {
        start = 0x01000000;
    } else {
        rom.put_bytes(kTrackData, c.track);
    }
    // Calls the builder directly instead of the fixture's put_song(), because the track start may
    // be an address with no track behind it.
    test::put_song(rom, 2, 0, kSongHeaders, 0, 0, kVoices, {start});
    boot();
    // Starting the song succeeds even with a bad track pointer; the fault appears when the driver
    // first reads the track.
    ASSERT_TRUE(play_song(*core, 2, 0));
    frame();
    EXPECT_EQ(core->fault.kind, c.kind);
    EXPECT_EQ(core->fault.detail, c.detail);
    EXPECT_EQ(core->fault.address, c.address < 0 ? start : uint32_t(c.address));
}

// Repeats kTrackData, which is a protected member of the fixture and cannot be named at namespace
// scope. The cases store it low byte first: 00 04 70 08.
constexpr uint32_t kT = 0x8700400;

// The address tells which byte was at fault. A data byte with no command before it is reported at
// the track start, a refused command or subcommand one byte on, and an unmapped jump at its
// target: bytes 0, 0, 0, 0x10 read as 0x10000000. The case names become part of the test names, so
// they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundDriverFaultTest,
    ::testing::Values(
        FaultCase{"BadPointer", {}, kFaultBadAccess, kSoundErrorBadAccess, 0x01000000},
        FaultCase{"NoRunningStatus", {0x10}, kFaultSoundDriver, kSoundErrorSequence, -1},
        FaultCase{"JumpToItself", {0xB2, uint8_t(kT), uint8_t(kT >> 8), uint8_t(kT >> 16), uint8_t(kT >> 24)},
                  kFaultSoundDriver, kSoundErrorLoop, -1},
        FaultCase{"RepeatForeverWithoutWait",
                  {0xB5, 0, uint8_t(kT), uint8_t(kT >> 8), uint8_t(kT >> 16), uint8_t(kT >> 24)}, kFaultSoundDriver,
                  kSoundErrorLoop, -1},
        FaultCase{"RefusedCommand", {0xB6}, kFaultSoundDriver, kSoundErrorSequence, kT + 1},
        FaultCase{"ExtendedSubcommand12", {0xCD, 12}, kFaultSoundDriver, kSoundErrorSequence, kT + 1},
        FaultCase{"JumpOutOfTheMap", {0xB2, 0, 0, 0, 0x10}, kFaultBadAccess, kSoundErrorBadAccess, 0x10000000}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// No song is started: the driver checks these routine words on each V-blank pass, even with
// nothing to play.
TEST_F(SoundDriverTest, ForeignRoutineWordsAreFaults) {
    struct Case {
        uint32_t field;
        uint32_t word;
    };
    // Field 32 holds the player routine that the boot test reads back. Both words have the Thumb
    // bit set, as the genuine one does. Each case boots a new machine, so a fault does not carry
    // over.
    for (Case c : {Case{40, 0x08123457}, Case{32, 0x08123457}}) {
        put_voice(0, kSquareVoice);
        put_song(1, 0, 0, {looping_note(kTrackData)});
        boot();
        core->write32(kSoundArea + c.field, c.word);
        frame();
        EXPECT_EQ(core->fault.kind, kFaultSoundDriver) << c.field;
        EXPECT_EQ(core->fault.detail, kSoundErrorRoutine);
        EXPECT_EQ(core->fault.address, c.word);
    }
}

TEST_F(SoundDriverTest, ChangedCommandTableEntryIsAFault) {
    put_voice(0, kSquareVoice);
    put_song(1, 0, 0, {looping_note(kTrackData)});
    boot();
    // The table starts at command 0xB1, so command 0xBE is entry 13. Boot fills the table, so the
    // change has to come after it, and the fault shows up when the track sends that command.
    core->write32(kSoundCommandTable + 4 * (0xBE - 0xB1), 0x08000101);
    ASSERT_TRUE(play_song(*core, 1, 0));
    frame();
    EXPECT_EQ(core->fault.kind, kFaultSoundDriver);
    EXPECT_EQ(core->fault.detail, kSoundErrorRoutine);
    EXPECT_EQ(core->fault.address, 0x08000101u);
}

TEST_F(SoundDriverTest, EndRoutineInTheCommandTableEndsTheTrack) {
    put_voice(0, kSquareVoice);
    put_song(1, 0, 0, {looping_note(kTrackData)});
    boot();
    // Entry 0 belongs to command 0xB1, which ends a track. A routine the driver knows is accepted
    // in another entry, and the track then ends at its 0xBE command with its flag byte cleared.
    core->write32(kSoundCommandTable + 4 * (0xBE - 0xB1), core->read32(kSoundCommandTable));
    ASSERT_TRUE(play_song(*core, 1, 0));
    frame();
    EXPECT_EQ(core->fault.kind, 0u);
    EXPECT_EQ(core->read8(track(0, 0)), 0);
}

TEST_F(SoundDriverTest, OutOfRangeSamplesPerFrameIsAFault) {
    boot();
    // 18 lies inside the accepted range of 16 to 1584 but is not a multiple of 4, so it is refused
    // for its alignment, not its size.
    core->write32(kSoundArea + 16, 18);
    frame();
    EXPECT_EQ(core->fault.kind, kFaultSoundDriver);
    EXPECT_EQ(core->fault.detail, kSoundErrorRange);
    EXPECT_EQ(core->fault.address, kSoundArea + 16);
}

TEST_F(SoundDriverTest, MixChecksSamplesChannelsAndTheWriteOffset) {
    struct Case {
        uint32_t samples, channels, period, countdown;
        uint32_t error_field;  // 0: the V-blank pass succeeds
    };
    // With period 9 and countdown 2 the offset is 8 x 176 = 1408, exactly the limit of 1584 - 176.
    // Period 10 gives 1584 and is refused, and countdown 11 at period 9 would give -176. A
    // countdown of 0 escapes the formula too: 1584 samples would otherwise leave no valid offset.
    // More than 12 channels is reported at the sample count word, field 16.
    const Case cases[] = {
        {16, 8, 0, 0, 0},        {12, 8, 0, 0, 16},       {1584, 8, 0, 0, 0},     {1588, 8, 0, 0, 16},
        {178, 8, 0, 0, 16},      {176, 12, 0, 0, 0},      {176, 13, 0, 0, 16},    {176, 0, 0, 0, 0},
        // Offset (period - countdown + 1) x samples, at most 1584 - samples; a countdown of 1 writes at 0.
        {176, 8, 9, 2, 0},       {176, 8, 10, 2, 4},      {176, 8, 9, 10, 0},     {176, 8, 9, 11, 4},
        {176, 8, 20, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " " << c.channels << " " << c.period << " " << c.countdown);
        boot();
        core->write32(kSoundArea + 16, c.samples);
        core->write8(kSoundArea + 6, uint8_t(c.channels));
        core->write8(kSoundArea + 11, uint8_t(c.period));
        core->write8(kSoundArea + 4, uint8_t(c.countdown));
        // Run directly and not through frame(), so that the return value and the runner's error
        // can be checked.
        EXPECT_EQ(run_driver(), c.error_field == 0);
        EXPECT_EQ(runner().error, c.error_field == 0 ? 0u : kSoundErrorRange);
        if (c.error_field != 0) {
            EXPECT_EQ(runner().address, kSoundArea + c.error_field);
        }
    }
}

TEST_F(SoundDriverTest, APlayerRunsAtMostSixteenTracks) {
    put_voice(0, kSquareVoice);
    put_song(1, 0, 0, {looping_note(kTrackData)});
    for (uint32_t count : {0u, 16u, 17u}) {
        SCOPED_TRACE(count);
        boot();
        ASSERT_TRUE(play_song(*core, 1, 0));
        // Overwrites the track count that play_song() stored. Tracks 1 to 15 are inactive, so a
        // count of 16 still leaves only bit 0 in the player's status.
        core->write8(player(0) + 8, uint8_t(count));
        EXPECT_EQ(run_driver(), count <= 16);
        if (count <= 16) {
            EXPECT_EQ(core->read32(player(0) + 4), 1u) << "track 0 ran its tick, also for a count of 0";
        } else {
            EXPECT_EQ(runner().error, kSoundErrorRange);
            EXPECT_EQ(runner().address, player(0) + 8);
        }
    }
}

TEST_F(SoundDriverTest, SoundRateIndexIsOneToTwelve) {
    // Usable sample counts on both sides, so only the index can refuse.
    rom.put16(kRomSamplesPerFrame, 96).put16(kRomSamplesPerFrame + 2 * 13, 304);
    boot();
    for (uint32_t r : {0u, 1u, 12u, 13u}) {
        // 0x55 is no valid index, so finding it afterwards proves that a refused call did not
        // store anything.
        core->write8(kSoundArea + 8, 0x55);
        // The index is passed in bits 16 to 19, the same place it has in a sound mode word.
        EXPECT_EQ(set_sound_rate(*core, r << 16), r == 1 || r == 12) << r;
        EXPECT_EQ(core->read8(kSoundArea + 8), r == 1 || r == 12 ? r : 0x55) << r;
    }
}

// The word at the start of the area acts as a lock. A pass that finds it taken or suspended counts
// as a success, but must neither advance the player's tick count nor change the word.
TEST_F(SoundDriverTest, LockedOrSuspendedAreaSkipsTheVblank) {
    put_voice(0, kSquareVoice);
    put_song(1, 0, 0, {looping_note(kTrackData)});
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    for (uint32_t ident : {kSoundIdentBusy, kSoundIdentIdle + kSoundIdentSuspend}) {
        core->write32(kSoundArea, ident);
        EXPECT_TRUE(run_driver());
        EXPECT_EQ(core->read32(player(0) + 12), 0u) << ident;
        EXPECT_EQ(core->read32(kSoundArea), ident);
    }
    // With the lock released the same song ticks at once, so the zeros above came from the lock
    // and not from a song that was not ready.
    core->write32(kSoundArea, kSoundIdentIdle);
    EXPECT_TRUE(run_driver());
    EXPECT_EQ(core->read32(player(0) + 12), 1u);
}

TEST_F(SoundDriverTest, SuspendAndResumeTheSampleDma) {
    boot();
    // 848 = 80 + 12 x 64, the first word after the twelve sample channels, where the sample buffer
    // begins. The marker shows that suspending clears it.
    core->write32(kSoundArea + 848, 0x11223344);
    suspend_sound_dma(*core);
    EXPECT_EQ(core->read32(kSoundArea), kSoundIdentIdle + kSoundIdentSuspend);
    EXPECT_EQ(core->read32(kSoundArea + 848), 0u);
    // The DMA enable bit is off and just the 32-bit transfer flag remains.
    EXPECT_EQ(core->read16(0x040000C6), 0x0400);
    EXPECT_TRUE(is_sound_driver_ready(*core));
    // Suspending adds an offset to the identity word and resuming takes one off, so a second
    // addition would leave the area locked after the single resume below.
    suspend_sound_dma(*core);  // only once
    EXPECT_EQ(core->read32(kSoundArea), kSoundIdentIdle + kSoundIdentSuspend);
    resume_sound_dma(*core);
    EXPECT_EQ(core->read32(kSoundArea), kSoundIdentIdle);
    // 0xB600 is enabled, repeating, 32-bit and paced by the sound FIFO; both stream channels must
    // get it.
    EXPECT_EQ(core->read16(0x040000C6), 0xB600);
    EXPECT_EQ(core->read16(0x040000D2), 0xB600);
    // A zero countdown makes the next restart reload the full period.
    EXPECT_EQ(core->read8(kSoundArea + 4), 0);
}

TEST_F(SoundDriverTest, RestartCountsDownTheDmaPeriod) {
    boot();
    restart_sound_dma(*core);  // countdown 0: reload with the period
    EXPECT_EQ(core->read8(kSoundArea + 4), 9);
    // Eight steps bring the countdown from 9 to 1. The next call reloads 9 instead of storing 0,
    // so a cycle takes nine calls.
    for (int i = 0; i < 8; ++i) restart_sound_dma(*core);
    EXPECT_EQ(core->read8(kSoundArea + 4), 1);
    restart_sound_dma(*core);
    EXPECT_EQ(core->read8(kSoundArea + 4), 9);
    EXPECT_EQ(core->read16(0x040000C6), 0xB600);
}

TEST_F(SoundDriverTest, PlaySongModes) {
    put_voice(0, kSquareVoice);
    put_song(1, 0, 0, {looping_note(kTrackData)});
    put_song(3, 0, 0, {looping_note(kTrackData + 0x40, 60)});
    boot();
    // Ticks since the song started. At the default tempo of 150 one frame is one tick, so this
    // also counts frames.
    auto clock = [&] { return core->read32(player(0) + 12); };
    auto header = [&] { return core->read32(player(0)); };
    auto paused = [&] { return (core->read32(player(0) + 4) & 0x80000000u) != 0; };
    ASSERT_TRUE(play_song(*core, 1, 0));
    frames(3);
    EXPECT_EQ(clock(), 3u);
    // Mode 1 leaves a playing copy alone; mode 0 restarts it.
    EXPECT_TRUE(play_song(*core, 1, 1));
    EXPECT_EQ(clock(), 3u);
    EXPECT_TRUE(play_song(*core, 1, 0));
    EXPECT_EQ(clock(), 0u);
    frames(2);
    // Mode 3 for another song does nothing; for this one it stops (pauses).
    EXPECT_TRUE(play_song(*core, 3, 3));
    EXPECT_FALSE(paused());
    EXPECT_TRUE(play_song(*core, 1, 3));
    EXPECT_TRUE(paused());
    // Mode 2 continues a paused copy; mode 4 likewise.
    EXPECT_TRUE(play_song(*core, 1, 2));
    EXPECT_FALSE(paused());
    // The two ticks from before the pause are still there, so the song continued and did not
    // restart.
    EXPECT_EQ(clock(), 2u);
    EXPECT_TRUE(play_song(*core, 1, 3));
    EXPECT_TRUE(play_song(*core, 1, 4));
    EXPECT_FALSE(paused());
    // Mode 2 with another song starts it.
    EXPECT_TRUE(play_song(*core, 3, 2));
    EXPECT_EQ(header(), kSongHeaders + 0x40 * 3);
    EXPECT_FALSE(play_song(*core, 1, 5));
    // Moves song 1 to player 6 in its song table entry. The machine is already booted, so the test
    // expects it to see changes made to the builder's ROM.
    rom.put16(kRomSongTable + 8 * 1 + 4, 6);
    EXPECT_FALSE(play_song(*core, 1, 0)) << "player index above 5";
}

TEST_F(SoundDriverTest, LowerPrioritySongIsRefusedOnACheckedPlayer) {
    put_voice(0, kSquareVoice);
    put_song(1, 0, 50, {looping_note(kTrackData)});
    put_song(3, 0, 10, {looping_note(kTrackData + 0x40, 60)});
    rom.put16(kRomPlayerTable + 10, 1);  // player 0 checks priorities
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    frames(2);
    // A refusal on priority is not an error: the call still returns true, and the unchanged header
    // is what shows that the new song was not taken.
    EXPECT_TRUE(play_song(*core, 3, 0));
    EXPECT_EQ(core->read32(player(0)), kSongHeaders + 0x40);
    // Once the playing song is stopped, the lower one may start.
    ASSERT_TRUE(play_song(*core, 1, 3));
    EXPECT_TRUE(play_song(*core, 3, 0));
    EXPECT_EQ(core->read32(player(0)), kSongHeaders + 0x40 * 3);
}

TEST_F(SoundDriverTest, TempoSetsTicksPerFrame) {
    struct Case {
        uint8_t half_tempo;
        uint32_t scale;
        uint32_t ticks_in_four_frames;
    };
    // The command carries half the tempo, and 150 makes one tick per frame. Half tempo 60 gives
    // 120 a frame, so four frames add 480 and hold three ticks of 150; a scale of 128 halves 150
    // to 75, so 300 holds two.
    for (Case c : {Case{75, 256, 4}, Case{150, 256, 8}, Case{75, 128, 2}, Case{60, 256, 3}}) {
        TrackWriter t(kTrackData);
        t.tempo(c.half_tempo);
        uint32_t loop = t.here();
        t.wait(1).jump(loop);
        put_song(1, 0, 0, {t});
        boot();
        ASSERT_TRUE(play_song(*core, 1, 0));
        set_music_tempo(*core, player(0), c.scale);
        frame();  // the tempo command runs in the first tick
        uint32_t before = core->read32(player(0) + 12);
        frames(4);
        EXPECT_EQ(core->read32(player(0) + 12) - before, c.ticks_in_four_frames) << int(c.half_tempo);
        EXPECT_EQ(core->fault.kind, 0u);
    }
}

TEST_F(SoundDriverTest, FadeOutStopsOrPausesThePlayer) {
    for (uint32_t kind : {0u, 1u}) {
        put_voice(0, kSquareVoice);
        put_song(1, 0, 0, {looping_note(kTrackData)});
        boot();
        ASSERT_TRUE(play_song(*core, 1, 0));
        frame();
        // Interval 1 takes a step every frame, and each step lowers the level by 16 from 256.
        // After one frame it is 240, stored in the track as 240 / 4 = 60.
        start_music_fade(*core, player(0), 1, kind);
        EXPECT_EQ(core->read16(player(0) + 40), 0x100 | kind);
        frame();
        EXPECT_EQ(core->read8(track(0, 0) + 19), (0x100 - 16) >> 2);
        // The remaining 240 takes 15 steps, so 16 frames see the fade through to its end.
        frames(16);
        EXPECT_EQ(core->read16(player(0) + 36), 0) << "the fade ended";
        EXPECT_TRUE(core->read32(player(0) + 4) & 0x80000000u);
        // Kind 1 pauses, so the track keeps its active flag and can go on later; kind 0 ends it.
        EXPECT_EQ(core->read8(track(0, 0)), kind == 1 ? 0x80 : 0) << kind;
        EXPECT_EQ(core->read8(tone_channel(2)), 0);
        EXPECT_EQ(core->fault.kind, 0u);
    }
}

TEST_F(SoundDriverTest, FadeInRaisesTheVolumeToFull) {
    put_voice(0, kSquareVoice);
    put_song(1, 0, 0, {looping_note(kTrackData)});
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    frame();
    // The level shares its halfword with the kind in the low bits, so this starts the fade from
    // silence.
    core->write16(player(0) + 40, 0);
    start_music_fade(*core, player(0), 2, 2);
    frames(2);
    EXPECT_EQ(core->read16(player(0) + 40), 16 | 2);
    // Interval 2 steps every other frame: the 15 steps left need 30 frames, and the extra ten show
    // that the level stays at 256.
    frames(40);
    EXPECT_EQ(core->read16(player(0) + 40), 256);
    EXPECT_EQ(core->read16(player(0) + 36), 0);
    EXPECT_EQ(core->read8(track(0, 0) + 19), 64);
}

TEST_F(SoundDriverTest, TempoScaleWithoutATempoCommand) {
    TrackWriter t(kTrackData);
    uint32_t loop = t.here();
    t.wait(1).jump(loop);
    put_song(1, 0, 0, {t});
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    set_music_tempo(*core, player(0), 128);  // 150 x 128 / 256: a tick every other frame
    frames(4);
    EXPECT_EQ(core->read32(player(0) + 12), 2u);
}

TEST_F(SoundDriverTest, SoundModeFields) {
    struct Case {
        const char* name;
        uint32_t mode;
        uint8_t reverb, channels, volume, bias_high;
    };
    // From reverb 50, 8 channels, volume 13 and SOUNDBIAS high byte 0x42.
    const Case cases[] = {
        {"bit 7 alone sets reverb 0", 0x000080, 0, 8, 13, 0x42},
        {"channels", 0x000300, 50, 3, 13, 0x42},
        {"volume", 0x00A000, 50, 8, 10, 0x42},
        {"bit 23 keeps the resolution bits at 0", 0x800000, 50, 8, 13, 0x02},
        {"bit 21", 0x200000, 50, 8, 13, 0x82},
        {"bits 20 and 21", 0x300000, 50, 8, 13, 0xC2},
    };
    // A field left at zero keeps its present setting, so zero needs a flag of its own: bit 7 for
    // reverb and bit 23 for the resolution. Bits 20 and 21 land in bits 6 and 7 of the bias
    // register's high byte, and the low bits keep the bias level.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boot();
        core->write8(kSoundArea + 5, 50);
        core->write8(0x04000089, 0x42);
        // Marks a sample channel as active, to detect whether the call clears the channels.
        core->write8(sample_channel(5), 0x80);
        ASSERT_TRUE(set_sound_mode(*core, c.mode));
        EXPECT_EQ(core->read8(kSoundArea + 5), c.reverb);
        EXPECT_EQ(core->read8(kSoundArea + 6), c.channels);
        EXPECT_EQ(core->read8(kSoundArea + 7), c.volume);
        EXPECT_EQ(core->read8(0x04000089), c.bias_high);
        EXPECT_EQ(core->read8(sample_channel(5)), c.channels == 8 ? 0x80 : 0) << "a channel count clears the channels";
    }
}

TEST_F(SoundDriverTest, OnlyAHeaderModeByteWithBit7SetsTheMode) {
    for (uint8_t mode : {uint8_t(0x45), uint8_t(0x85)}) {
        SCOPED_TRACE(int(mode));
        put_voice(0, kSquareVoice);
        put_song(1, 0, 0, {looping_note(kTrackData)});
        // Written after put_song(), which lays down the header that this byte belongs to. With
        // 0x85 the low seven bits set reverb 5; 0x45 lacks bit 7 and leaves reverb at 0.
        rom.put8(kSongHeaders + 0x40 + 3, mode);
        boot();
        ASSERT_TRUE(play_song(*core, 1, 0));
        EXPECT_EQ(core->read8(kSoundArea + 5), mode & 0x80 ? 5 : 0);
    }
}

TEST_F(SoundDriverTest, SoundRateRoundsTheRateAndRestartsTheStream) {
    struct Case {
        uint32_t index;
        uint32_t rate, divisor;
        uint16_t reload;
    };
    // n = 96 + 16 r samples per frame: 192 and 224.
    const Case cases[] = {{6, 11468, 731, uint16_t(-(280896 / 192))}, {8, 13379, 627, uint16_t(-(280896 / 224))}};
    // For index 6 the reload is 65536 - 280896 / 192 = 64073, and the divisor is 16777216 / 11468
    // = 1462, plus 1 and halved = 731.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        boot();
        core->write8(kSoundArea + 4, 5);
        ASSERT_TRUE(set_sound_mode(*core, c.index << 16));
        EXPECT_EQ(core->read32(kSoundArea + 20), c.rate);
        EXPECT_EQ(core->read32(kSoundArea + 24), c.divisor);
        EXPECT_EQ(core->read16(0x04000100), c.reload) << "timer 0 restarted at its reload";
        EXPECT_EQ(core->read8(kSoundArea + 4), 0) << "the DMA countdown starts again";
        EXPECT_EQ(core->read32(kSoundArea), kSoundIdentIdle);
    }
}

TEST_F(SoundDriverTest, PausedSongRestartsInModeOneAndEqualPrioritiesReplace) {
    put_voice(0, kSquareVoice);
    put_song(1, 0, 10, {looping_note(kTrackData)});
    put_song(3, 0, 10, {looping_note(kTrackData + 0x40, 60)});
    rom.put16(kRomPlayerTable + 10, 1);  // player 0 checks priorities
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    frames(2);
    ASSERT_TRUE(play_song(*core, 1, 3));
    // Mode 1 spares a copy that is playing, but a paused one starts from the beginning, so the
    // tick count returns to 0.
    ASSERT_TRUE(play_song(*core, 1, 1));
    EXPECT_EQ(core->read32(player(0) + 4) & 0x80000000u, 0u) << "restarted";
    EXPECT_EQ(core->read32(player(0) + 12), 0u);
    frames(2);
    EXPECT_TRUE(play_song(*core, 3, 0));
    EXPECT_EQ(core->read32(player(0)), kSongHeaders + 0x40 * 3) << "an equal priority is not refused";
}

TEST_F(SoundDriverTest, TrackControlsSkipInactiveTracks) {
    put_voice(0, kSquareVoice);
    put_song(1, 0, 0, {looping_note(kTrackData)});
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    frame();
    const uint32_t idle = track(0, 1);
    ASSERT_EQ(core->read8(idle), 0);
    // The mask names both tracks, but track 1 has a zero flag byte and must be passed over.
    control_music_tracks(*core, player(0), 0x3, 128, 0);
    EXPECT_EQ(core->read8(idle), 0);
    EXPECT_EQ(core->read8(idle + 19), 0);
    // Resetting touches only tracks that are starting (both top flag bits).
    core->write8(track(0, 0) + 25, 9);
    ASSERT_TRUE(reset_music_tracks(*core, player(0)));
    // After its first frame track 0 is no longer starting, so the marker 9 survives the reset.
    EXPECT_EQ(core->read8(track(0, 0) + 25), 9);
}

TEST_F(SoundDriverTest, ControlMusicTracks) {
    put_voice(0, kSquareVoice);
    put_song(1, 0, 0, {looping_note(kTrackData), looping_note(kTrackData + 0x40, 60)});
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    frame();
    control_music_tracks(*core, player(0), 0x2, 128, 0);
    EXPECT_EQ(core->read8(track(0, 0) + 19), 64) << "mask bit 0 clear";
    // The volume is stored divided by four: 128 / 4 = 32, against 64 for the untouched track.
    EXPECT_EQ(core->read8(track(0, 1) + 19), 32);
    // The two low flag bits tell the driver that the track's volume has to be worked out again.
    EXPECT_EQ(core->read8(track(0, 1)) & 3, 3);
    control_music_tracks(*core, player(0), 0x1, 0xFFD2, 1);  // pitch -46
    // The pitch 0xFFD2 is split, with the signed high byte here and the low byte 0xD2 at offset
    // 13.
    EXPECT_EQ(core->read8(track(0, 0) + 11), 0xFF);
    EXPECT_EQ(core->read8(track(0, 0) + 13), 0xD2);
    control_music_tracks(*core, player(0), 0x1, 0xF0, 2);
    EXPECT_EQ(core->read8(track(0, 0) + 21), 0xF0);
    core->write8(track(0, 0) + 22, 5);
    control_music_tracks(*core, player(0), 0x1, 0, 3);
    EXPECT_EQ(core->read8(track(0, 0) + 22), 0) << "depth 0 clears the modulation";
    // The player's own lock word must be back at idle, or the driver would pass over this player.
    EXPECT_EQ(core->read32(player(0) + 52), kSoundIdentIdle);
}

TEST_F(SoundDriverTest, StopAndResumeAllMusic) {
    put_voice(0, kSquareVoice);
    put_song(1, 0, 0, {looping_note(kTrackData)});
    boot();
    ASSERT_TRUE(play_song(*core, 1, 0));
    frame();
    EXPECT_TRUE(stop_or_resume_all_music(*core, false));
    EXPECT_TRUE(core->read32(player(0) + 4) & 0x80000000u);
    EXPECT_TRUE(stop_or_resume_all_music(*core, true));
    EXPECT_FALSE(core->read32(player(0) + 4) & 0x80000000u);
}

// Adds an area sound to the booted driver: table entry 3 names player 0 and song 4, and a record
// in guest memory describes the box. Tests move the actor with place() and call
// update_area_sound() by hand.
class AreaSoundTest : public SoundDriverTest {
protected:
    static constexpr uint32_t kActors = 0x2010000;
    static constexpr uint32_t kRecord = 0x2011000;
    void SetUp() override {
        put_voice(0, kSquareVoice);
        put_song(4, 0, 0, {looping_note(kTrackData)});
        rom.put32(kRomAreaSoundTable + 8 * 3, player(0));
        rom.put16(kRomAreaSoundTable + 8 * 3 + 4, 0xFF);
        rom.put16(kRomAreaSoundTable + 8 * 3 + 6, 4);
        boot();
        test::GuestWriter g(*core);
        // Selects actor 1 as the player character, out of two actors, and points the actor list at
        // kActors.
        g.put8(0x3002C0C, 1).put8(0x3002DC0, 2).put32(0x3002D98, kActors);
        // Box 100..200 x 50..80 px, fade by distance from the left edge, scale 3.
        g.put8(kRecord, 3).put16(kRecord + 1, 100).put16(kRecord + 3, 50).put16(kRecord + 5, 200);
        g.put16(kRecord + 7, 80).put8(kRecord + 9, 1).put8(kRecord + 10, 3).put16(kRecord + 11, 40);
    }
    void place(int x, int y) {
        // Actor 1 starts 104 bytes into the list. Positions are 16.16 fixed point, and the extra
        // 0x8000 puts the actor half a pixel in, so the fraction has to be dropped for the edge
        // pixels to compare exactly.
        test::GuestWriter(*core).put32(kActors + 104 + 24, uint32_t(x << 16) + 0x8000).put32(kActors + 104 + 32,
                                                                                          uint32_t(y << 16) + 0x8000);
    }
};

TEST_F(AreaSoundTest, InsideStartsTheSongOutsideStopsIt) {
    bool done = false;
    place(100, 80);  // the boundary pixel counts as inside
    ASSERT_TRUE(update_area_sound(*core, kRecord, &done));
    EXPECT_TRUE(done);
    EXPECT_EQ(core->read8(0x2004520 + 40), 1);
    EXPECT_EQ(core->read32(player(0)), kSongHeaders + 0x40 * 4);
    frame();
    place(150, 60);
    ASSERT_TRUE(update_area_sound(*core, kRecord, &done));
    EXPECT_EQ(core->read8(track(0, 0) + 19), (50 * 3) >> 2) << "volume by distance from the left edge";
    place(99, 60);
    ASSERT_TRUE(update_area_sound(*core, kRecord, &done));
    // Leaving the box restores full volume as well as stopping the song, so a faded level is not
    // left behind on the player.
    EXPECT_EQ(core->read8(0x2004520 + 40), 0);
    EXPECT_EQ(core->read8(track(0, 0) + 19), 256 >> 2);
    EXPECT_TRUE(core->read32(player(0) + 4) & 0x80000000u);
}

TEST_F(AreaSoundTest, EveryEdgePixelIsInsideAndTheNextOneOutside) {
    struct Case {
        int x, y;
        bool inside;
        uint8_t volume;  // track volume byte: the fade volume / 4
    };
    const Case cases[] = {
        {100, 60, true, 0},   {99, 60, false, 64},  {200, 60, true, 64},  {201, 60, false, 64},
        {150, 50, true, 37},  {150, 49, false, 64}, {150, 80, true, 37},  {150, 81, false, 64},
        {185, 60, true, 63},  // 85 px x 3 = 255
    };
    // The cases share one machine, with the song starting and stopping as the actor moves. No
    // frame runs in between, so the volume must be set by the call itself. At x = 200 the product
    // 100 x 3 = 300 is held to 256, giving 64.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        bool done = false;
        place(c.x, c.y);
        ASSERT_TRUE(update_area_sound(*core, kRecord, &done));
        EXPECT_EQ(core->read8(0x2004520 + 40), c.inside ? 1 : 0);
        EXPECT_EQ(core->read8(track(0, 0) + 19), c.volume);
    }
}

TEST_F(AreaSoundTest, RefusalsAndMissingActors) {
    bool done = false;
    place(150, 60);
    test::GuestWriter(*core).put8(kRecord + 9, 3);
    EXPECT_FALSE(update_area_sound(*core, kRecord, &done)) << "fade kind above 2 inside";
    EXPECT_FALSE(done);
    // Puts a valid fade kind back first, so that the index alone can cause this refusal: index 2
    // with two actors is one too high.
    test::GuestWriter(*core).put8(kRecord + 9, 0).put8(0x3002C0C, 2);
    EXPECT_FALSE(update_area_sound(*core, kRecord, &done)) << "player index not below the actor count";
}

}  // namespace
}  // namespace pn
