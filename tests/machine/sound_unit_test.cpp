// Direct-sound FIFOs and the output stage: bias, resolution, time-weighted
// pairs, the FIFO ring and the register routing through the bus.
#include <gtest/gtest.h>

#include <vector>

#include "machine/frame.h"
#include "machine/machine_core.h"
#include "support/guest_builder.h"

namespace pn {
namespace {

// The core is rebuilt by each SetUp(), and the sound unit is a member of it. A test that calls
// SetUp() again in a loop must therefore fetch unit() or a FIFO reference afterwards, as one taken
// earlier would point into the destroyed core. The pairs vector belongs to the fixture and keeps
// its contents across such a call.
class SoundUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        core = test::make_core();
        init_sound_unit(core->sound, *core, &SoundUnitTest::sink, this);
    }
    // Static so that it fits a plain callback. The fixture passes itself as the user argument in
    // SetUp(), and the cast here must match that type.
    static void sink(void* user, int16_t left, int16_t right) {
        static_cast<SoundUnitTest*>(user)->pairs.push_back(AudioPair{left, right});
    }
    SoundUnit& unit() { return core->sound; }
    void reg16(uint32_t offset, uint16_t v) { core->write16(0x04000000 + offset, v); }
    void fifo_word(uint32_t offset, uint32_t v) { core->write32(0x04000000 + offset, v); }

    std::unique_ptr<MachineCore> core;
    std::vector<AudioPair> pairs;
};

TEST_F(SoundUnitTest, InitialStateAndSilence) {
    EXPECT_EQ(core->sound_unit, &unit());
    EXPECT_EQ(core->read16(0x04000088), 0x0200);
    EXPECT_EQ(core->io16(0x88), 0x0200);
    // One pair is completed per 512 cycles, so the 5,120 cycles below give exactly ten. Silence
    // has to come out as 0 although the default bias is 0x200.
    EXPECT_EQ(cycles_to_sound_event(unit()), 512u);
    advance_sound(unit(), 512 * 10);
    ASSERT_EQ(pairs.size(), 10u);
    for (AudioPair p : pairs) {
        EXPECT_EQ(p.left, 0);
        EXPECT_EQ(p.right, 0);
    }
    EXPECT_EQ(unit().pairs, 10u);
}

TEST_F(SoundUnitTest, FifoSampleLevels) {
    struct Case {
        int8_t sample;
        uint16_t soundcnt_h;  // routing and volume of FIFO A
        uint16_t soundbias;
        int16_t left;
        int16_t right;
        uint32_t fifo = 0xA0;
    };
    // An expected level is (v - bias) * 64, where v is the scaled sample plus the bias. At 100 % a
    // sample of 127 gives 127 * 4 = 508, v = 1020 and 508 * 64 = 32512; at 50 % it is 127 * 2 =
    // 254 and 16256. The row with bias 0 gives 32512 again, so the bias cancels out. Resolution
    // drops low bits before the last step: 5 * 4 = 20 becomes 16, hence 1024.
    const Case cases[] = {
        {127, 0x0204, 0x0200, 32512, 0},       // 100 %, left: v = 1020
        {-128, 0x0204, 0x0200, -32768, 0},     // v = 0
        {127, 0x0100, 0x0200, 0, 16256},       // 50 %, right
        {127, 0x0304, 0x0000, 32512, 32512},   // bias 0, both sides
        {5, 0x0204, 0xC200, 1024, 0},          // resolution 3: 20 -> 16
        {-1, 0x0204, 0x4200, -256, 0},         // resolution 1: -4 stays -4
        {1, 0x0200, 0x4200, 0, 0},             // resolution 1: 2 -> 0
        {3, 0x0204, 0xC200, 0, 0},             // resolution 3: 12 -> 0
        {127, 0x2008, 0x0200, 32512, 0, 0xA4},    // B at 100 %, left
        {127, 0x1004, 0x0200, 0, 16256, 0xA4},    // B at 50 % (A's volume bit), right
        {-128, 0x3008, 0x0200, -32768, -32768, 0xA4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.sample));
        SetUp();
        // The master enable has to be on before the pop, since a pop with it off leaves the
        // current sample alone.
        reg16(0x84, 0x80);
        reg16(0x88, c.soundbias);
        reg16(0x82, c.soundcnt_h);
        // The cast to uint8_t stops sign extension: -1 is queued as 0x000000FF, with the sample in
        // the low byte that plays first and zeros above it.
        fifo_word(c.fifo, uint8_t(c.sample));
        pop_fifo_sample(unit(), 0);
        EXPECT_EQ((c.fifo == 0xA0 ? unit().fifo_a : unit().fifo_b).current_sample, c.sample);
        // A popped sample reaches the levels at the next level update, whose distance depends on
        // the resolution just written. Advancing by the countdown lands exactly on that update for
        // each row.
        advance_sound(unit(), unit().level_countdown);
        EXPECT_EQ(unit().left_level, c.left);
        EXPECT_EQ(unit().right_level, c.right);
    }
}

// The levels are set by hand for each half of a 512-cycle window. This works because the next
// level update is 512 cycles away at the default resolution, so nothing recomputes them in
// mid-window. The first pair is (100 * 256 + 300 * 256) / 512 = 200 on the left and -401 / 2 =
// -200.5, cut to -200, on the right. The second pair swaps the signs, so that rounding down would
// show on one side and rounding up on the other.
TEST_F(SoundUnitTest, PairIsTheTimeWeightedAverageOfItsWindow) {
    unit().left_level = 100;
    unit().right_level = -100;
    advance_sound(unit(), 256);
    unit().left_level = 300;
    unit().right_level = -301;
    advance_sound(unit(), 256);
    unit().left_level = -301;
    unit().right_level = 300;
    advance_sound(unit(), 256);
    unit().left_level = -100;
    unit().right_level = 101;
    advance_sound(unit(), 256);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].left, 200);
    EXPECT_EQ(pairs[0].right, -200) << "the division truncates toward zero";
    EXPECT_EQ(pairs[1].left, -200);
    EXPECT_EQ(pairs[1].right, 200);
}

TEST_F(SoundUnitTest, ResolutionSetsTheLevelUpdatePeriod) {
    struct Case {
        uint16_t bias;
        uint32_t period;
    };
    for (Case c : {Case{0x0200, 512}, Case{0x4200, 256}, Case{0x8200, 128}, Case{0xC200, 64}}) {
        SetUp();
        advance_sound(unit(), 100);
        reg16(0x88, c.bias);
        // Updates sit on multiples of the period counted from cycle 0, not from the write. After
        // 100 cycles a period of 256 leaves 156, a period of 128 leaves 28, and a period of 64
        // also leaves 28, because 100 & 63 is 36. For 512 the countdown simply goes on from 412.
        uint32_t expected = c.period == 512 ? 412 : c.period - (100 & (c.period - 1));
        EXPECT_EQ(unit().level_countdown, expected) << c.bias;
        advance_sound(unit(), unit().level_countdown);
        EXPECT_EQ(unit().level_countdown, c.period);
    }
}

TEST_F(SoundUnitTest, SoundbiasIsMaskedAndMirrored) {
    // All ones show which bits are kept: the mask 0xC3FE holds the two resolution bits at the top
    // and bias bits 1 to 9. The unit, a bus read and the I/O image must agree on the masked value.
    reg16(0x88, 0xFFFF);
    EXPECT_EQ(unit().soundbias, 0xC3FE);
    EXPECT_EQ(core->read16(0x04000088), 0xC3FE);
    EXPECT_EQ(core->io16(0x88), 0xC3FE);
}

TEST_F(SoundUnitTest, FifoRingShiftsWordsOutLowByteFirst) {
    reg16(0x84, 0x80);
    reg16(0x82, 0x0200);  // A left, timer 0
    fifo_word(0xA0, 0x04030201);
    fifo_word(0xA0, 0x08070605);
    std::vector<int> got;
    for (int i = 0; i < 10; ++i) {
        pop_fifo_sample(unit(), 0);
        got.push_back(unit().fifo_a.current_sample);
    }
    // Eight pops use up both words. The last two find nothing queued and give 0 instead of
    // repeating the sample 8.
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 0, 0}));
}

TEST_F(SoundUnitTest, FifoPopsOnlyForItsTimerAndRouting) {
    reg16(0x84, 0x80);
    reg16(0x82, 0x0600);  // A left, timer 1
    fifo_word(0xA0, 0x11);
    // The current sample starts at 0, so a 0 after a pop call means that the queued 0x11 was not
    // taken. Bit 10 of the control value selects timer 1 for FIFO A, which is why the call for
    // timer 0 has no effect and the next one has.
    pop_fifo_sample(unit(), 0);
    EXPECT_EQ(unit().fifo_a.current_sample, 0);
    pop_fifo_sample(unit(), 1);
    EXPECT_EQ(unit().fifo_a.current_sample, 0x11);

    SetUp();
    reg16(0x84, 0x80);
    reg16(0x82, 0x0000);  // A not routed
    fifo_word(0xA0, 0x11);
    pop_fifo_sample(unit(), 0);
    EXPECT_EQ(unit().fifo_a.current_sample, 0);

    SetUp();
    reg16(0x82, 0x0200);  // master off: no pops
    fifo_word(0xA0, 0x11);
    pop_fifo_sample(unit(), 0);
    EXPECT_EQ(unit().fifo_a.current_sample, 0);
}

TEST_F(SoundUnitTest, ResetEmptiesTheRingButPlaysTheCurrentWord) {
    struct Case {
        uint32_t fifo;
        uint16_t route, reset;
    };
    for (Case c : {Case{0xA0, 0x0200, 0x0800}, Case{0xA4, 0x2000, 0x8000}}) {
        SCOPED_TRACE(c.fifo);
        SetUp();
        // Bound after SetUp() on purpose, because the reference points into the new core.
        const SoundFifo& f = c.fifo == 0xA0 ? unit().fifo_a : unit().fifo_b;
        reg16(0x84, 0x80);
        reg16(0x82, c.route);
        fifo_word(c.fifo, 0x44332211);
        fifo_word(c.fifo, 0x55555555);
        fifo_word(c.fifo, 0x66666666);
        // This pop takes 0x44332211 out of the ring and plays its low byte 0x11. The reset that
        // follows drops the two words still in the ring but not the three bytes left of this one,
        // so 0x22, 0x33 and 0x44 are still heard before the zeros.
        pop_fifo_sample(unit(), 0);
        reg16(0x82, c.route | c.reset);
        EXPECT_EQ(f.read_index, 0u);
        EXPECT_EQ(f.write_index, 0u);
        EXPECT_EQ(unit().soundcnt_h, c.route) << "the reset bit is not stored";
        std::vector<int> got;
        for (int i = 0; i < 5; ++i) {
            pop_fifo_sample(unit(), 0);
            got.push_back(f.current_sample);
        }
        EXPECT_EQ(got, (std::vector<int>{0x22, 0x33, 0x44, 0, 0}));
    }
}

TEST_F(SoundUnitTest, ControlByteWritesKeepTheOtherByte) {
    struct Case {
        uint32_t offset;
        uint8_t value;
        uint16_t soundcnt_h, soundbias;
    };
    // Each row replaces one byte of 0x130E or 0x4242: writing 0x32 to 0x83 gives 0x320E. The
    // values stay clear of the FIFO reset bits (0x8800) and of the bits masked out of SOUNDBIAS,
    // so a difference can come only from the byte merge.
    const Case cases[] = {
        {0x83, 0x32, 0x320E, 0x4242},
        {0x82, 0x05, 0x1305, 0x4242},
        {0x89, 0x80, 0x130E, 0x8042},
        {0x88, 0x10, 0x130E, 0x4210},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        SetUp();
        reg16(0x82, 0x130E);
        reg16(0x88, 0x4242);
        core->write8(0x04000000 + c.offset, c.value);
        EXPECT_EQ(core->read16(0x04000082), c.soundcnt_h);
        EXPECT_EQ(core->read16(0x04000088), c.soundbias);
    }
}

TEST_F(SoundUnitTest, NarrowFifoWritesFillOneSlotEach) {
    // Each write uses up a whole slot whatever its width, and the address picks the byte lanes
    // within it. The halfword at 0xA2 therefore goes to the upper half of slot 1 and does not
    // complete slot 0.
    core->write8(0x040000A0, 0xAA);  // slot 0, byte 0
    core->write16(0x040000A2, 0xBBCC);  // slot 1, bytes 2-3
    fifo_word(0xA4, 0x12345678);  // FIFO B
    EXPECT_EQ(unit().fifo_a.ring[0], 0xAAu);
    EXPECT_EQ(unit().fifo_a.ring[1], 0xBBCC0000u);
    EXPECT_EQ(unit().fifo_a.write_index, 2u);
    EXPECT_EQ(unit().fifo_b.ring[0], 0x12345678u);
    // A narrow write keeps the other bytes of the slot's old word.
    for (int i = 0; i < 7; ++i) fifo_word(0xA4, 0x12345678);
    // Eight words have gone to FIFO B by now, so its write index has wrapped to slot 0. The byte
    // at 0xA5 replaces lane 1 of the old word, turning 0x12345678 into 0x1234AA78.
    core->write8(0x040000A5, 0xAA);
    core->write16(0x040000A6, 0xBBCC);
    EXPECT_EQ(unit().fifo_b.ring[0], 0x1234AA78u);
    EXPECT_EQ(unit().fifo_b.ring[1], 0xBBCC5678u);
    EXPECT_EQ(core->read8(0x040000A0), 0) << "FIFOs are write-only";
    // An eighth unread word makes the ring count as empty.
    for (int i = 0; i < 6; ++i) fifo_word(0xA0, 0x01010101);
    // Two narrow writes and six words make eight. The ring is told apart only by its two indices,
    // so full and empty look the same.
    EXPECT_EQ(unit().fifo_a.write_index, unit().fifo_a.read_index);
}

TEST_F(SoundUnitTest, WordWriteBelowTheFifosSplitsIntoHalves) {
    core->write32(0x04000080, 0xA90E0077);  // SOUNDCNT_L, then SOUNDCNT_H
    // The mask removes the two FIFO reset bits and the unused bits 4 to 7, which leaves 0x210E
    // here. The upper half is stored even though the power is off, unlike the tone register in the
    // lower half.
    EXPECT_EQ(unit().soundcnt_h, 0xA90E & 0x770F);
    EXPECT_EQ(core->read8(0x04000080), 0) << "tone registers ignore writes with the power off";
    core->write8(0x04000084, 0x80);
    core->write32(0x04000080, 0x00000077);
    EXPECT_EQ(core->read8(0x04000080), 0x77);
    EXPECT_EQ(core->io[0x80], 0x77);
}

TEST_F(SoundUnitTest, MasterOffClearsTheToneRegisterImage) {
    core->write8(0x04000084, 0x80);
    core->write8(0x04000080, 0x77);
    core->write8(0x04000081, 0xFF);
    core->write16(0x04000082, 0x000F);
    EXPECT_EQ(core->io[0x81], 0xFF);
    EXPECT_EQ(core->read8(0x04000084), 0x80);
    // The registers were filled and checked first, so that the zeros below prove a clear. It
    // covers 0x60 to 0x81 and the low byte of SOUNDCNT_H as well.
    core->write8(0x04000084, 0x00);
    for (uint32_t o = 0x60; o <= 0x81; ++o) EXPECT_EQ(core->io[o], 0) << std::hex << o;
    EXPECT_EQ(unit().soundcnt_h & 0xFF, 0);
    EXPECT_EQ(core->read8(0x04000084), 0x00);
    EXPECT_EQ(core->read8(0x04000085), 0x00);
}

TEST_F(SoundUnitTest, StatusByteShowsEnabledToneChannels) {
    core->write8(0x04000084, 0x80);
    // The envelope byte comes before the trigger at 0x6D, since a tone channel with its volume
    // setting at zero does not start. The status then reads 0x80 for the power plus 0x02 for
    // channel 2.
    core->write8(0x04000069, 0xF0);
    core->write8(0x0400006D, 0x80);
    EXPECT_EQ(core->read8(0x04000084), 0x82);
    EXPECT_EQ(core->io[0x84], 0x82);
    EXPECT_EQ(core->read8(0x04000085), 0x00);
}

TEST_F(SoundUnitTest, ToneChannelsReachTheOutputScaledByTheirVolumeCode) {
    // All four silent channels routed left at left volume 7 mix to -960,
    // shifted right by 4 - code.
    struct Case {
        uint16_t code;
        int16_t level;
    };
    // For code 2 the mix is -960 >> 2 = -240, and the output stage scales it by 64 to -15360. The
    // three shifts divide -960 without a remainder, so rounding plays no part.
    for (Case c : {Case{0, -960 >> 4}, Case{1, -960 >> 3}, Case{2, -960 >> 2}}) {
        SetUp();
        core->write8(0x04000084, 0x80);
        core->write16(0x04000080, 0xF070);
        core->write16(0x04000082, c.code);
        advance_sound(unit(), 512);
        EXPECT_EQ(unit().left_level, c.level * 64) << c.code;
        EXPECT_EQ(unit().right_level, 0);
    }
}

TEST(SoundUnitFrame, FramesYieldTheirPairCounts) {
    test::RomBuilder rom;
    auto core = test::make_hardware_core(rom.bytes());
    advance_frame_hardware(*core, 0);
    // The short first frame has 160 lines of 1,232 cycles, and 197,120 / 512 is exactly 385. The
    // next frame thus starts on a pair boundary.
    EXPECT_EQ(core->pair_count, 385u);
    core->frame_counter = 1;
    uint64_t before = core->sound.pairs;
    for (int i = 0; i < 4; ++i) {
        advance_frame_hardware(*core, 0);
        EXPECT_TRUE(core->pair_count == 548 || core->pair_count == 549) << core->pair_count;
    }
    // A full frame holds 548.625 pairs, so the count per frame varies while the remainder carries
    // over. Four frames make 2194.5, and the integer division gives the 2,194 completed ones.
    EXPECT_EQ(core->sound.pairs - before, 4u * 280896 / 512);
    EXPECT_EQ(core->fault.kind, 0u);
}

TEST(SoundUnitFrame, TimerZeroPacesFifoA) {
    test::RomBuilder rom;
    auto core = test::make_hardware_core(rom.bytes());
    core->write8(0x04000084, 0x80);
    core->write16(0x04000082, 0x0204);  // A left at 100 %, timer 0
    core->write32(0x040000A0, 0x40302010);
    // The reload has to be written before the control register, because starting the timer copies
    // it into the counter.
    core->write16(0x04000100, 0xFF00);  // reload: an overflow every 256 cycles
    core->write16(0x04000102, 0x0080);
    advance_video(core->video, *core, 255);
    EXPECT_EQ(core->sound.fifo_a.current_sample, 0);
    advance_video(core->video, *core, 1);
    EXPECT_EQ(core->sound.fifo_a.current_sample, 0x10);
    advance_video(core->video, *core, 256 * 3);
    EXPECT_EQ(core->sound.fifo_a.current_sample, 0x40);
    // The sound unit advances before the timers, so the level update at
    // cycle 1024 still sees the sample popped at 768: (0x30 * 4) * 64.
    EXPECT_EQ(core->sound.left_level, 0xC0 * 64);
}

TEST(SoundUnitFrame, TimerPacedDmaStreamsABufferThroughTheFifo) {
    // The pacing timer overflows every 256 cycles and pops one sample; the FIFO asks
    // for four more words whenever three or fewer were queued before a pop,
    // so after the start a refill comes every 16 pops, at three queued.
    struct Case {
        const char* name;
        int channel;
        uint16_t cnt_h;
        uint32_t fifo;       // 0x040000A0 (A) or 0x040000A4 (B)
        uint16_t soundcnt_h;  // routing and pacing timer
        bool move_dad;       // DAD rewritten after the channel latched
    };
    const Case cases[] = {
        {"channel 1 to A", 1, 0xB600, 0x040000A0, 0x0204, false},
        {"16-bit bit clear", 1, 0xB200, 0x040000A0, 0x0204, false},
        {"destination decrement", 1, 0xB620, 0x040000A0, 0x0204, false},
        {"destination reload", 1, 0xB660, 0x040000A0, 0x0204, false},
        {"channel 2 to A", 2, 0xB600, 0x040000A0, 0x0204, false},
        {"channel 2 to B", 2, 0xB600, 0x040000A4, 0x2008, false},
        {"latched destination", 1, 0xB600, 0x040000A0, 0x0204, true},
        {"B on timer 1", 2, 0xB600, 0x040000A4, 0x6008, false},
    };
    constexpr uint32_t kBuffer = 0x02000000;
    // Pop k (from 1) after which the source has moved by the given words.
    const struct {
        // Pop 1 finds an empty ring and brings in four words. Pop 2 finds four queued and takes
        // one, so pop 3 sees three and triggers the next refill, making seven. A word lasts four
        // pops, so pop 19 is the next to see three. The entries at 18, 34 and 50 check that the
        // source has not moved one pop early.
        uint32_t pop, words;
    } refills[] = {{1, 4}, {2, 4}, {3, 8}, {18, 8}, {19, 12}, {34, 12}, {35, 16}, {50, 16}, {51, 20}, {67, 24}};
    test::RomBuilder rom;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto core = test::make_hardware_core(rom.bytes());
        // The step of 5 is odd, so 256 neighbouring bytes are all different and a skipped or
        // repeated sample cannot go unnoticed.
        for (uint32_t i = 0; i < 512; ++i) test::GuestWriter(*core).put8(kBuffer + i, uint8_t(i * 5 + 3));
        core->write8(0x04000084, 0x80);
        core->write16(0x04000082, c.soundcnt_h);
        const uint32_t regs = 0x040000B0 + 12 * uint32_t(c.channel);
        core->write32(regs, kBuffer);
        core->write32(regs + 4, c.fifo);
        // The cast keeps the shift unsigned, as 0xB600 << 16 does not fit an int. The count of 100
        // must have no effect: the refill table expects four words per request.
        core->write32(regs + 8, uint32_t(c.cnt_h) << 16 | 100);
        // The exclusive-or with 4 turns the address of one FIFO into that of the other. The
        // channel is already enabled, so its latched destination has to win.
        if (c.move_dad) core->write32(regs + 4, c.fifo ^ 4);
        // The mask covers the timer select bits of both FIFOs, 0x0400 for A and 0x4000 for B. Only
        // the last case sets one and moves to the registers of timer 1.
        const uint32_t timer = 0x04000100 + ((c.soundcnt_h & 0x4400) ? 4 : 0);
        core->write16(timer, 0xFF00);
        core->write16(timer + 2, 0x0080);
        const SoundFifo& f = c.fifo == 0x040000A0 ? core->sound.fifo_a : core->sound.fifo_b;
        size_t next_refill = 0;
        for (uint32_t pop = 1; pop <= 70; ++pop) {
            SCOPED_TRACE(pop);
            advance_video(core->video, *core, 256);
            // Nothing was queued at the first pop; then the buffer in order.
            ASSERT_EQ(f.current_sample, pop == 1 ? 0 : int8_t(uint8_t((pop - 2) * 5 + 3)));
            if (next_refill < std::size(refills) && refills[next_refill].pop == pop) {
                ASSERT_EQ(core->dma_source[c.channel], kBuffer + 4 * refills[next_refill].words);
                ++next_refill;
            }
            ASSERT_EQ(core->dma_destination[c.channel], c.fifo) << "a FIFO transfer keeps its destination";
        }
        EXPECT_EQ(core->read32(regs + 8) >> 16, c.cnt_h) << "the channel stays enabled";
        EXPECT_FALSE(core->bad_access);
    }
}

}  // namespace
}  // namespace pn
