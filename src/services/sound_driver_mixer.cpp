// The driver's output: reverb over the PCM buffers, the sample channels
// mixed into them with their envelopes, and the tone channels driven through
// the sound unit's registers with software envelopes.
#include <algorithm>

#include "machine/machine_core.h"
#include "machine/runner_records.h"
#include "services/sound_driver.h"

namespace pn {

namespace {

constexpr uint32_t kPcmBufferA = 848;
constexpr uint32_t kPcmBufferB = 2432;
// Bounds the loop-wrap search; with a loop length of zero the overshoot would otherwise never
// shrink.
constexpr uint32_t kLoopWrapLimit = 512;

// Registers r1-r5 of tone channels 1-4.
constexpr uint32_t kToneRegister[4][5] = {
    {0x4000060, 0x4000062, 0x4000063, 0x4000064, 0x4000065},
    {0x4000061, 0x4000068, 0x4000069, 0x400006C, 0x400006D},
    {0x4000070, 0x4000072, 0x4000073, 0x4000074, 0x4000075},
    {0x4000071, 0x4000078, 0x4000079, 0x400007C, 0x400007D},
};

bool bad_access_error(MachineCore& core, ServiceRunner& runner) {
    return sound_driver_error(runner, kSoundErrorBadAccess, core.first_bad_address);
}

int sample_at(MachineCore& core, uint32_t address) { return int8_t(core.read8(address)); }

}  // namespace

void apply_sound_reverb(MachineCore& core, uint32_t area, uint32_t offset, uint32_t n) {
    uint32_t a = area + kPcmBufferA;
    uint32_t b = area + kPcmBufferB;
    uint32_t amount = core.read8(area + 5);
    if (amount == 0) {
        for (uint32_t i = 0; i < n; i += 4) {
            core.write32(a + offset + i, 0);
            core.write32(b + offset + i, 0);
        }
        return;
    }
    // The next part of the buffers holds their oldest samples, the ones echoed here. At countdown
    // 2 the last part is being filled, so the source wraps to the start.
    uint32_t source = core.read8(area + 4) == 2 ? 0 : offset + n;
    for (uint32_t i = 0; i < n; ++i) {
        int sum = int8_t(core.read8(a + source + i)) + int8_t(core.read8(b + source + i)) +
                  int8_t(core.read8(a + offset + i)) + int8_t(core.read8(b + offset + i));
        // Sum of four samples times amount / 512: four samples of 40 with amount 50 give 160 * 50
        // >> 9 = 15. The shift rounds negative values down, so one is added to them; otherwise -1
        // would stay -1 and the echo would not die out.
        int v = (int(amount) * sum) >> 9;
        uint8_t byte = uint8_t(v);
        if (byte & 0x80) byte = uint8_t(byte + 1);
        core.write8(a + offset + i, byte);
        core.write8(b + offset + i, byte);
    }
}

bool mix_sound_channel(MachineCore& core, ServiceRunner& runner, uint32_t area, uint32_t c, uint32_t offset,
                       uint32_t n) {
    // Status bits: 0x80 start, 0x40 release, 0x10 looped, 4 echo, and a phase in the low two: 3
    // attack, 2 decay, 1 sustain. With none of 0xC7 set the channel is free.
    uint8_t status = core.read8(c);
    if ((status & 0xC7) == 0) return true;
    auto done = [&] { return core.bad_access ? bad_access_error(core, runner) : true; };
    auto free_channel = [&] {
        core.write8(c, 0);
        return done();
    };
    uint32_t header = core.read32(c + 36);
    int level;
    uint8_t echo_volume = core.read8(c + 12);
    // The echo rule: at or below the echo volume the echo starts, or with no
    // echo the channel is freed.
    auto echo_or_free = [&](int l) -> bool {
        if (l > echo_volume) return true;
        if (echo_volume == 0) return false;
        level = echo_volume;
        status = uint8_t(status | 4);
        return true;
    };
    if (status & 0x80) {
        if (status & 0x40) return free_channel();
        status = 3;
        // Sample data follows a 16-byte header; the word at +12 is the sample's length and also
        // the end of its loop.
        core.write32(c + 40, header + 16);
        core.write32(c + 24, core.read32(header + 12));
        core.write8(c + 9, 0);
        core.write32(c + 28, 0);
        if ((core.read8(header + 3) & 0xC0) == 0xC0) status = uint8_t(status | 0x10);
        level = core.read8(c + 4);
        if (level >= 255) {
            level = 255;
            status = uint8_t((status & ~3) | 2);
        }
    } else {
        level = core.read8(c + 9);
        if (status & 4) {
            uint8_t length = core.read8(c + 13);
            core.write8(c + 13, uint8_t(length - 1));
            // A length of 3 lasts two more frames: the first call stores 2, the second stores 1,
            // and the third frees the channel.
            if (length <= 1) return free_channel();
        } else if (status & 0x40) {
            // Release wins over the phase. Scaling by at most 255/256 and truncating lowers a
            // nonzero level by at least one, so it reaches the echo rule in the end: 200 with 128
            // gives 100.
            level = (level * core.read8(c + 7)) >> 8;
            if (!echo_or_free(level)) return free_channel();
        } else {
            switch (status & 3) {
            case 2: {
                int next = (level * core.read8(c + 5)) >> 8;
                uint8_t sustain = core.read8(c + 6);
                // Decay holds at the sustain level once it gets there. With sustain 0 there is
                // nothing to hold and the echo rule decides.
                if (next > sustain) {
                    level = next;
                } else if (sustain != 0) {
                    level = sustain;
                    status = uint8_t((status & ~3) | 1);
                } else {
                    level = next;
                    if (!echo_or_free(level)) return free_channel();
                }
                break;
            }
            case 3:
                level += core.read8(c + 4);
                if (level >= 255) {
                    level = 255;
                    status = uint8_t((status & ~3) | 2);
                }
                break;
            default: break;
            }
        }
    }
    core.write8(c, status);
    core.write8(c + 9, uint8_t(level));
    // Master volume 15 leaves the level whole; 13 turns 255 into 255 * 14 >> 4 = 223, and a side
    // volume of 128 then gives 111.
    uint32_t v = (uint32_t(level) * (core.read8(area + 7) + 1u)) >> 4;
    int right_out = int((core.read8(c + 2) * v) >> 8);
    int left_out = int((core.read8(c + 3) * v) >> 8);
    core.write8(c + 10, uint8_t(right_out));
    core.write8(c + 11, uint8_t(left_out));
    right_out = uint8_t(right_out);
    left_out = uint8_t(left_out);

    int64_t loop_length = 0;
    uint32_t loop_pointer = 0;
    const bool looped = status & 0x10;
    if (looped) {
        uint32_t loop_start = core.read32(header + 8);
        loop_length = int64_t(core.read32(header + 12)) - int64_t(loop_start);
        if (loop_length < 0) return sound_driver_error(runner, kSoundErrorRange, header + 8);
        loop_pointer = header + 16 + loop_start;
    }
    // Source samples per output sample with 23 fraction bits: 627 for 1 Hz at a 13,379 Hz output,
    // times 13,379, is 8,388,633, about 2^23, or one sample per step.
    uint32_t step = core.read32(area + 24) * core.read32(c + 32);
    bool fixed_rate = core.read8(c + 1) & 8;
    uint32_t ptr = core.read32(c + 40);
    int64_t left = int32_t(core.read32(c + 24));
    uint32_t fraction = core.read32(c + 28);
    int x0 = 0, x1 = 0;
    if (!fixed_rate) {
        x0 = sample_at(core, ptr);
        x1 = sample_at(core, ptr + 1);
    }
    const uint32_t a = area + kPcmBufferA + offset;
    const uint32_t b = area + kPcmBufferB + offset;
    uint32_t word_a = 0, word_b = 0;
    bool ended = false;
    for (uint32_t i = 0; i < n && !core.bad_access; ++i) {
        int sample;
        if (fixed_rate) {
            sample = sample_at(core, ptr);
            ++ptr;
        } else {
            // Linear interpolation: x0 = 10, x1 = 20 and a fraction of 0x400000, one half, give
            // 15.
            sample = x0 + int((int64_t(x1 - x0) * fraction) >> 23);
        }
        uint32_t lane = i & 3;
        // The buffers are read and written a word at a time, which needs the sample count to be a
        // multiple of 4; run_sound_driver checks that.
        if (lane == 0) {
            word_a = core.read32(a + i);
            word_b = core.read32(b + i);
        }
        uint32_t shift = lane * 8;
        // Channels add onto the reverb and each other modulo 256; there is no clamp, so 100 + 50
        // becomes -106.
        uint8_t byte_a = uint8_t((word_a >> shift) + uint32_t((right_out * sample) >> 8));
        uint8_t byte_b = uint8_t((word_b >> shift) + uint32_t((left_out * sample) >> 8));
        word_a = (word_a & ~(0xFFu << shift)) | uint32_t(byte_a) << shift;
        word_b = (word_b & ~(0xFFu << shift)) | uint32_t(byte_b) << shift;

        if (fixed_rate) {
            if (--left == 0) {
                if (looped) {
                    ptr = loop_pointer;
                    left = loop_length;
                } else {
                    ended = true;
                }
            }
        } else {
            fraction += step;
            uint32_t k = fraction >> 23;
            if (k != 0) {
                // Clears bits 23 to 29, which hold the whole samples just taken for k up to 127.
                fraction &= 0xC07FFFFFu;
                left -= k;
                if (left > 0) {
                    ptr += k;
                    if (k == 1) {
                        x0 = x1;
                    } else {
                        x0 = sample_at(core, ptr);
                    }
                    x1 = sample_at(core, ptr + 1);
                } else if (!looped) {
                    ended = true;
                } else {
                    // Steps past the end carry into the loop: with 2 left, a step of 5 and a loop
                    // of 100, the overshoot is 3, so playback goes on at loop start + 3 with 97
                    // left.
                    int64_t overshoot = -left;
                    uint32_t subtractions = 0;
                    while (overshoot >= loop_length) {
                        if (++subtractions > kLoopWrapLimit) return sound_driver_error(runner, kSoundErrorLoop, header);
                        overshoot -= loop_length;
                    }
                    ptr = loop_pointer + uint32_t(overshoot);
                    left = loop_length - overshoot;
                    x0 = sample_at(core, ptr);
                    x1 = sample_at(core, ptr + 1);
                }
            }
        }
        // A sample ending mid-word still has its partial word written; the lanes after it keep
        // what the buffer held.
        if (lane == 3 || ended) {
            core.write32(a + (i & ~3u), word_a);
            core.write32(b + (i & ~3u), word_b);
        }
        if (ended) {
            core.write8(c, 0);
            return done();
        }
    }
    core.write32(c + 24, uint32_t(left));
    if (!fixed_rate) core.write32(c + 28, fraction);
    core.write32(c + 40, ptr);
    return done();
}

bool init_psg_channels(MachineCore& core, uint32_t array) {
    // The sound unit is switched on first, since tone registers ignore writes while it is off.
    core.write16(0x4000084, 0x8F);
    core.write16(0x4000080, 0);
    // Envelope value 8 is volume 0, rising, which keeps the channel's converter on; the trigger in
    // the next loop makes it take effect.
    for (uint32_t r : {0x4000063u, 0x4000069u, 0x4000079u}) core.write8(r, 8);
    for (uint32_t r : {0x4000065u, 0x400006Du, 0x400007Du}) core.write8(r, 0x80);
    core.write8(0x4000070, 0);
    core.write8(0x4000080, 0x77);
    const uint32_t area = kSoundArea;
    if (core.read32(area) == kSoundIdentIdle) {
        core.write32(area, kSoundIdentBusy);
        static constexpr uint32_t kReplaced[9][2] = {
            {8, 0x80EBE3D},  {17, 0x80EAAF9}, {19, 0x80EAB0D}, {28, 0x80EBF95}, {29, 0x80EAA91},
            {30, 0x80EB0BD}, {31, 0x80EA81D}, {32, 0x80EB4A1}, {33, 0x80EB569},
        };
        // Replaces entries of the RAM command table, so it has to come after
        // init_sound_driver_area has copied it.
        for (const auto& e : kReplaced) core.write32(kSoundCommandTable + 4 * e[0], e[1]);
        core.write32(area + 28, array);
        core.write32(area + 40, 0x80EB77D);
        core.write32(area + 44, 0x80EB6C5);
        core.write32(area + 48, 0x80EB61D);
        core.write8(area + 12, 0);
        for (uint32_t i = 0; i < 256; i += 4) core.write32(array + i, 0);
        for (uint32_t i = 1; i <= 4; ++i) {
            uint32_t record = array + 64 * (i - 1);
            core.write8(record + 1, uint8_t(i));
            core.write8(record + 28, uint8_t(0x11 << (i - 1)));
        }
        core.write32(area, kSoundIdentIdle);
    }
    return !core.bad_access;
}

void silence_psg_channel(MachineCore& core, uint32_t channel_number) {
    switch (channel_number) {
    case 3: core.write8(0x4000070, 0); break;
    case 1: case 2: case 4:
        core.write8(kToneRegister[channel_number - 1][2], 8);
        core.write8(kToneRegister[channel_number - 1][4], 0x80);
        break;
    default: break;
    }
}

void set_psg_channel_pan(MachineCore& core, uint32_t c) {
    uint32_t r = core.read8(c + 2);
    uint32_t l = core.read8(c + 3);
    uint32_t sum = (r + l) >> 4;
    uint32_t goal;
    uint8_t bits;
    // The tone channels pan by switching sides on or off. A side at least about twice as loud
    // plays alone: 200 and 60 select the right with goal min(260 >> 4, 15) = 15, while 120 and 100
    // keep both with 220 >> 4 = 13.
    if (r >= l) {
        if (r / 2 < l) {
            goal = sum;
            bits = 0xFF;
        } else {
            goal = std::min<uint32_t>(sum, 15);
            bits = 0x0F;
        }
    } else if (l / 2 >= r) {
        goal = std::min<uint32_t>(sum, 15);
        bits = 0xF0;
    } else {
        goal = sum;
        bits = 0xFF;
    }
    core.write8(c + 10, uint8_t(goal));
    // Sustain goal in sixteenths of the goal, rounded up: 8 with goal 13 gives (104 + 15) >> 4 =
    // 7.
    core.write8(c + 25, uint8_t((core.read8(c + 6) * goal + 15) >> 4));
    core.write8(c + 27, uint8_t(bits & core.read8(c + 28)));
}

bool update_psg_channels(MachineCore& core, ServiceRunner& runner) {
    const uint32_t area = kSoundArea;
    uint8_t divider = core.read8(area + 10);
    // One call in fifteen finds zero and takes a second envelope step, so about 59.7 calls a
    // second yield near 64 steps, the rate of the hardware envelope.
    divider = divider == 0 ? 14 : uint8_t(divider - 1);
    core.write8(area + 10, divider);
    uint32_t array = core.read32(area + 28);
    for (uint32_t i = 1; i <= 4; ++i) {
        const uint32_t c = array + 64 * (i - 1);
        const uint32_t* reg = kToneRegister[i - 1];
        uint8_t status = core.read8(c);
        if ((status & 0xC7) == 0) continue;
        uint8_t n = core.read8(reg[2]);
        // Update bit 0 asks for volume and panning to be written, bit 1 for the frequency.
        uint8_t update = core.read8(c + 29);
        uint8_t control = core.read8(c + 26);
        uint8_t counter = core.read8(c + 11);
        int8_t volume = int8_t(core.read8(c + 9));
        bool extra = divider == 0;
        bool silenced = false;
        auto set_phase = [&](uint8_t phase) { status = uint8_t((status & ~3) | phase); };
        auto goal = [&] { return int8_t(core.read8(c + 10)); };
        auto sustain_goal = [&] { return int8_t(core.read8(c + 25)); };

        if (status & 0x80) {
            if (status & 0x40) {
                silence_psg_channel(core, i);
                core.write8(c, 0);
                continue;
            }
            status = 3;
            update = 3;
            set_psg_channel_pan(core, c);
            uint8_t length = core.read8(c + 30);
            uint8_t attack = core.read8(c + 4);
            if (i == 1) core.write8(reg[0], core.read8(c + 31));
            if (i <= 2) {
                // Offset 36 differs by channel: duty for 1 and 2, a wave address for 3, the noise
                // width bit for 4.
                core.write8(reg[1], uint8_t((core.read32(c + 36) << 6) + length));
                n = uint8_t(attack + 8);
                control = length != 0 ? 0x40 : 0;
            } else if (i == 3) {
                uint32_t wave = core.read32(c + 36);
                if (wave != core.read32(c + 40)) {
                    // Bank 1 is selected with the channel off because wave RAM writes go to the
                    // bank not selected. The address is remembered so the same wave is not loaded
                    // again.
                    core.write8(reg[0], 0x40);
                    for (uint32_t k = 0; k < 16; ++k) core.write8(0x4000090 + k, core.read8(wave + k));
                    core.write32(c + 40, wave);
                }
                core.write8(reg[0], 0);
                core.write8(reg[1], length);
                // Bit 7 is a pending start, used and cleared at the first volume write below.
                control = length != 0 ? 0xC0 : 0x80;
            } else {
                core.write8(reg[1], length);
                core.write8(reg[3], uint8_t(core.read32(c + 36) << 3));
                n = uint8_t(attack + 8);
                control = length != 0 ? 0x40 : 0;
            }
            counter = attack;
            if (attack != 0) {
                volume = 0;
                goto counter_step;
            }
            goto attack_end;
        }
        if (status & 4) {
            uint8_t length = uint8_t(core.read8(c + 13) - 1);
            core.write8(c + 13, length);
            if (int8_t(length) <= 0) {
                silence_psg_channel(core, i);
                core.write8(c, 0);
                continue;
            }
            goto register_update;
        }
        // Taken once at the start of release: the phase becomes 0, so later calls skip this and
        // count down normally. A release of 0 goes straight to the echo.
        if ((status & 0x40) && (status & 3)) {
            set_phase(0);
            counter = core.read8(c + 7);
            if (counter != 0) {
                update |= 1;
                if (i != 3) n = core.read8(c + 7);
                goto counter_step;
            }
            goto echo_start;
        }

    counter_check:
        if (counter == 0) {
            // Channel 3 has no hardware envelope, so its volume register is rewritten at each
            // step. For the others the hardware fades by n and volume here follows along.
            if (i == 3) update |= 1;
            set_psg_channel_pan(core, c);
            switch (status & 3) {
            case 0:
                volume = int8_t(volume - 1);
                if (volume <= 0) goto echo_start;
                counter = core.read8(c + 7);
                break;
            case 1:
                volume = sustain_goal();
                counter = 7;
                break;
            case 2:
                volume = int8_t(volume - 1);
                if (volume > sustain_goal()) {
                    counter = core.read8(c + 5);
                    break;
                }
                goto sustain_entry;
            default:
                volume = int8_t(volume + 1);
                if (volume < goal()) {
                    counter = core.read8(c + 4);
                    break;
                }
                goto attack_end;
            }
        }
    counter_step:
        counter = uint8_t(counter - 1);
        // The second step goes through the counter check again, so the volume may move twice in
        // one call.
        if (extra) {
            extra = false;
            goto counter_check;
        }
        goto register_update;

    attack_end:
        set_phase(2);
        counter = core.read8(c + 5);
        if (counter != 0) {
            update |= 1;
            volume = goal();
            // Bit 3 is clear for a decay of 1 to 7, so the hardware envelope falls at that pace;
            // the 8 used for sustain and echo means hold.
            if (i != 3) n = core.read8(c + 5);
            goto counter_step;
        }
    sustain_entry:
        if (core.read8(c + 6) != 0) {
            set_phase(1);
            update |= 1;
            if (i != 3) n = 8;
            volume = sustain_goal();
            counter = 7;
            goto counter_step;
        }
        set_phase(0);
    echo_start:
        // Echo volume in 256ths of the goal, rounded up: 128 with goal 13 gives (1664 + 255) >> 8
        // = 7. Zero frees the channel.
        volume = int8_t((uint32_t(core.read8(c + 12)) * uint8_t(goal()) + 255) >> 8);
        if (volume == 0) {
            silence_psg_channel(core, i);
            core.write8(c, 0);
            silenced = true;
        } else {
            status = uint8_t(status | 4);
            update |= 1;
            if (i != 3) n = 8;
        }

    register_update:
        // The freed channel skips the write-back below, which would restore its old status.
        if (silenced) continue;
        if (update & 2) {
            uint32_t f = core.read32(c + 32);
            if (i <= 3 && (core.read8(c + 1) & 8)) {
                uint8_t bias = core.read8(0x4000089);
                // Rounded to multiples of 4 or 2 by the bias resolution bits: a byte of 0x40 turns
                // 0x403 into 0x404.
                if (bias < 0x40) {
                    f = (f + 2) & 0x7FC;
                } else if (bias < 0x80) {
                    f = (f + 1) & 0x7FE;
                }
                core.write32(c + 32, f);
            }
            if (i == 4) {
                core.write8(reg[3], uint8_t(f | (core.read8(reg[3]) & 8)));
            } else {
                core.write8(reg[3], uint8_t(f));
            }
            control = uint8_t(((f >> 8) & 0xFF) + (control & 0xC0));
            core.write8(reg[4], control);
        }
        if (update & 1) {
            core.write8(0x4000081,
                        uint8_t((core.read8(0x4000081) & ~core.read8(c + 28)) | core.read8(c + 27)));
            if (i == 3) {
                core.write8(reg[2], core.read8(kRomWaveVolume + uint8_t(volume)));
                if (control & 0x80) {
                    core.write8(reg[0], 0x80);
                    core.write8(reg[4], control);
                    control &= 0x7F;
                }
            } else {
                // Volume sits in the high digit, pace and direction in the low: 7 and 8 give 0x78.
                // The hardware takes a new envelope on a restart, hence the trigger bit in the
                // next write.
                core.write8(reg[2], uint8_t((uint8_t(volume) << 4) + (n & 15)));
                core.write8(reg[4], uint8_t(control | 0x80));
                if (i == 1 && !(core.read8(reg[0]) & 8)) core.write8(reg[4], uint8_t(control | 0x80));
            }
        }
        // Stored as zero so that a request left at +29 is carried out once.
        update = 0;
        core.write8(c, status);
        core.write8(c + 9, uint8_t(volume));
        core.write8(c + 11, counter);
        core.write8(c + 26, control);
        core.write8(c + 29, update);
    }
    return core.bad_access ? bad_access_error(core, runner) : true;
}

}  // namespace pn
