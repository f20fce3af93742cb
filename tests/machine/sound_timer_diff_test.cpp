// The machine's sound unit and timers against the plain cycle-by-cycle
// models beside this file: random register writes in every channel and
// timer mode, stretches of 1 to many thousand cycles, and after each stretch
// the register reads, the inner state and every sample pair compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "machine/machine_core.h"
#include "machine/sound_unit.h"
#include "machine/video_timing.h"
#include "psg_reference.h"
#include "support/fuzz.h"
#include "support/guest_builder.h"
#include "timer_reference.h"

namespace pn {
namespace {

using test::FuzzRandom;

constexpr uint32_t kIo = 0x04000000;

// The first field that differs, named; names are built only for it.
class Differences {
public:
    void check(const char* name, uint64_t real, uint64_t model) {
        if (found_.empty() && real != model) note(name, real, model);
    }
    // `name` with a hexadecimal index: a register offset or an array slot.
    void check(const char* name, uint32_t index, uint64_t real, uint64_t model) {
        if (found_.empty() && real != model) {
            std::ostringstream text;
            text << name << " 0x" << std::hex << index;
            note(text.str(), real, model);
        }
    }
    void check(const char* group, int index, const char* field, uint64_t real, uint64_t model) {
        if (found_.empty() && real != model) note(std::string(group) + "[" + std::to_string(index) + "]." + field, real, model);
    }
    const std::string& first() const { return found_; }

private:
    void note(const std::string& name, uint64_t real, uint64_t model) {
        std::ostringstream text;
        text << name << ": machine " << real << " (0x" << std::hex << real << "), model " << std::dec << model
             << " (0x" << std::hex << model << ")";
        found_ = text.str();
    }
    std::string found_;
};

// A register access the interrupt handler made on the machine, replayed on
// the models at the cycle their own request falls due.
struct HandlerAccess {
    uint32_t offset;
    uint32_t value;  // written, or read back from the machine
    int width;       // 0: a byte read
};

struct HandlerCall {
    uint64_t cycle;
    uint16_t pending;
    std::vector<HandlerAccess> accesses;
};

// The machine and the models, driven with the same writes and cycles.
class Twin {
public:
    // The handler's own work; it writes through write() and reads through
    // handler_read().
    using HandlerWork = void (*)(void* user, Twin& twin);

    Twin() : core_(test::make_hardware_core(rom())) {
        core_->video.framebuffer = nullptr;  // the picture is not under test
        core_->sound.sink = &Twin::collect;
        core_->sound.user = this;
    }

    MachineCore& core() { return *core_; }
    const std::string& log() const { return log_; }
    void clear_log() { log_.clear(); }

    // Timer interrupts on `enable` bits are served by `work` in the middle
    // of the machine's advance, and by its replay on the models.
    void serve_timer_interrupts(uint16_t enable, HandlerWork work, void* user) {
        core_->video.handler = &Twin::machine_handler;
        core_->video.user = this;
        core_->write16(kIo + kRegIe, enable);
        core_->write16(kIo + kRegIme, 1);
        interrupt_enable_ = enable;
        work_ = work;
        work_user_ = user;
    }

    void write(uint32_t offset, uint32_t value, int width) {
        if (width == 2) value &= 0xFFFF;
        if (width == 1) value &= 0xFF;
        std::ostringstream note;
        note << (in_handler_ ? "    (handler) write" : "  write") << 8 * width << " 0x" << std::hex << offset
             << " = 0x" << value << "\n";
        log_ += note.str();
        if (width == 1) core_->write8(kIo + offset, uint8_t(value));
        else if (width == 2) core_->write16(kIo + offset, uint16_t(value));
        else core_->write32(kIo + offset, value);
        if (in_handler_) calls_.back().accesses.push_back({offset, value, width});
        else write_models(offset, value, width);
    }

    uint8_t handler_read(uint32_t offset) {
        const uint8_t v = core_->read8(kIo + offset);
        calls_.back().accesses.push_back({offset, v, 0});
        return v;
    }

    void advance(uint32_t cycles) {
        log_ += "  advance " + std::to_string(cycles) + "\n";
        advance_video(core_->video, *core_, cycles);
        for (uint32_t i = 0; i < cycles; ++i) {
            sound_.tick();
            timers_.tick();
            if (timers_.requests & interrupt_enable_) model_handler();
        }
    }

    // The inner state as the advance left it, then the register reads as
    // the game sees them.
    std::string compare() {
        Differences d;
        MachineCore& c = *core_;
        if (!handler_difference_.empty()) return handler_difference_;
        d.check("handler calls", calls_.size(), calls_replayed_);

        const size_t pairs = std::min(pairs_.size(), sound_.out.size());
        for (size_t i = pairs_compared_; i < pairs; ++i) {
            d.check("pair left", uint32_t(i), uint16_t(pairs_[i].left), uint16_t(sound_.out[i].left));
            d.check("pair right", uint32_t(i), uint16_t(pairs_[i].right), uint16_t(sound_.out[i].right));
        }
        pairs_compared_ = pairs;
        d.check("pairs delivered", pairs_.size(), sound_.out.size());

        const SoundUnit& u = c.sound;
        const test::RefSound& m = sound_;
        d.check("sound cycles", u.cycles, m.cycles);
        d.check("SOUNDCNT_H copy", u.soundcnt_h, m.soundcnt_h);
        d.check("SOUNDBIAS copy", u.soundbias, m.soundbias);
        d.check("master enable", u.master_enable, m.master_enable);
        d.check("level countdown", u.level_countdown, m.level_countdown);
        d.check("window countdown", u.window_countdown, m.window_countdown);
        d.check("left level", uint16_t(u.left_level), uint16_t(m.left_level));
        d.check("right level", uint16_t(u.right_level), uint16_t(m.right_level));
        d.check("left sum", uint32_t(u.left_sum), uint32_t(m.left_sum));
        d.check("right sum", uint32_t(u.right_sum), uint32_t(m.right_sum));
        d.check("pairs", u.pairs, m.pairs);
        const SoundFifo* fifos[2] = {&u.fifo_a, &u.fifo_b};
        for (int f = 0; f < 2; ++f) {
            const SoundFifo& q = *fifos[f];
            const test::RefFifo& r = m.fifo[f];
            for (uint32_t i = 0; i < 8; ++i) d.check(f == 0 ? "fifo A ring" : "fifo B ring", i, q.ring[i], r.ring[i]);
            d.check("fifo", f, "current word", q.current_word, r.current_word);
            d.check("fifo", f, "read index", q.read_index, r.read_index);
            d.check("fifo", f, "write index", q.write_index, r.write_index);
            d.check("fifo", f, "bytes left", q.bytes_left, r.bytes_left);
            d.check("fifo", f, "current sample", uint8_t(q.current_sample), uint8_t(r.current_sample));
        }

        const PsgState& p = u.psg;
        const test::RefPsg& q = m.psg;
        d.check("psg cycles", p.cycles, q.cycles);
        d.check("psg power", p.power, q.power);
        d.check("sequencer countdown", p.sequencer_countdown, q.sequencer_countdown);
        d.check("sequencer step", p.sequencer_step, q.sequencer_step);
        d.check("sweep shadow", p.sweep_shadow, q.sweep_shadow);
        d.check("sweep countdown", p.sweep_countdown, q.sweep_countdown);
        d.check("sweep active", p.sweep_active, q.sweep_active);
        d.check("sweep negated", p.sweep_negated, q.sweep_negated);
        d.check("noise shift register", p.noise_shift, q.noise_shift);
        for (int c4 = 0; c4 < 4; ++c4) {
            const PsgChannel& a = p.channel[c4];
            const test::RefChannel& b = q.channel[c4];
            d.check("channel", c4, "enabled", a.enabled, b.enabled);
            d.check("channel", c4, "running", a.running, b.running);
            d.check("channel", c4, "frequency", a.frequency, b.frequency);
            d.check("channel", c4, "length counter", a.length_counter, b.length_counter);
            d.check("channel", c4, "length enable", a.length_enable, b.length_enable);
            d.check("channel", c4, "step", a.step, b.step);
            d.check("channel", c4, "volume", a.volume, b.volume);
            d.check("channel", c4, "envelope countdown", a.envelope_countdown, b.envelope_countdown);
            d.check("channel", c4, "envelope active", a.envelope_active, b.envelope_active);
            d.check("channel", c4, "current sample", a.current_sample, b.current_sample);
            d.check("channel", c4, "fresh", a.fresh, b.fresh);
            // A countdown that does not count is never looked at again
            // before a trigger or a divisor write sets it.
            if (q.counting(c4)) d.check("channel", c4, "countdown", a.countdown, b.countdown);
        }
        for (uint32_t i = 0; i < kPsgRegisterCount; ++i)
            d.check("stored register", 0x60 + i, p.registers[i], q.reg[i]);
        for (uint32_t i = 0; i < 32; ++i) d.check("wave RAM (bank * 16 + byte)", i, p.wave_ram[i / 16][i % 16], q.wave[i / 16][i % 16]);
        for (uint32_t o = 0x60; o <= 0x89; ++o) {
            if (o == 0x85 || o == 0x86 || o == 0x87) continue;
            d.check("I/O mirror", o, c.io[o], m.read(o));
        }

        const TimerUnit& t = c.video.timers;
        d.check("timer cycles", t.cycles, timers_.cycles);
        for (int n = 0; n < 4; ++n) {
            d.check("timer", n, "reload", t.timer[n].reload, timers_.timer[n].reload);
            d.check("timer", n, "counter", t.timer[n].counter, timers_.timer[n].counter);
            d.check("timer", n, "control", t.timer[n].control, timers_.timer[n].control);
        }
        for (uint32_t o = 0x60; o < 0xA8; ++o)
            if (is_sound_register(o)) d.check("read8 sound", o, c.read8(kIo + o), sound_.read(o));
        for (uint32_t o = 0x100; o < 0x110; ++o) d.check("read8 timer", o, c.read8(kIo + o), timers_.read(o));
        d.check("timer interrupt requests", c.io16(kRegIf) & 0x78, timers_.requests);
        d.check("bad access", c.bad_access, 0);
        // Requests were compared; acknowledge them on both sides.
        c.set_io16(kRegIf, uint16_t(c.io16(kRegIf) & ~0x78u));
        timers_.requests = 0;
        calls_.clear();
        calls_replayed_ = 0;
        return d.first();
    }

    // A countdown the model's stretch bound can use.
    uint32_t next_timer_overflow() const { return cycles_to_timer_overflow(core_->video.timers); }
    uint32_t next_sound_event() const { return cycles_to_sound_event(core_->sound); }

private:
    void write_models(uint32_t offset, uint32_t value, int width) {
        if (offset >= 0x100) {
            if (width == 4) {
                timers_.write(offset, uint16_t(value), 2);
                timers_.write(offset + 2, uint16_t(value >> 16), 2);
            } else {
                timers_.write(offset, uint16_t(value), width);
            }
        } else {
            sound_.write(offset, value, width);
        }
    }

    static void machine_handler(void* user, uint16_t pending) {
        Twin& t = *static_cast<Twin*>(user);
        t.calls_.push_back({t.core_->video.total_cycles, pending, {}});
        t.core_->write16(kIo + kRegIf, pending);
        t.in_handler_ = true;
        t.work_(t.work_user_, t);
        t.in_handler_ = false;
    }

    void model_handler() {
        const uint16_t pending = timers_.requests & interrupt_enable_;
        timers_.requests &= uint16_t(~pending);
        if (!handler_difference_.empty()) return;
        std::ostringstream text;
        if (calls_replayed_ == calls_.size()) {
            text << "the model's timer interrupt 0x" << std::hex << pending << std::dec << " at cycle " << sound_.cycles
                 << " has no handler call on the machine";
            handler_difference_ = text.str();
            return;
        }
        const HandlerCall& call = calls_[calls_replayed_++];
        if (call.cycle != sound_.cycles || call.pending != pending) {
            text << "handler call " << calls_replayed_ - 1 << ": machine at cycle " << call.cycle << " for 0x" << std::hex
                 << call.pending << ", model at cycle " << std::dec << sound_.cycles << " for 0x" << std::hex << pending;
            handler_difference_ = text.str();
            return;
        }
        for (const HandlerAccess& a : call.accesses) {
            if (a.width != 0) {
                write_models(a.offset, a.value, a.width);
                continue;
            }
            const uint8_t model = a.offset >= 0x100 ? timers_.read(a.offset) : sound_.read(a.offset);
            if (model != a.value) {
                text << "handler read of 0x" << std::hex << a.offset << " at cycle " << std::dec << call.cycle
                     << ": machine " << a.value << ", model " << unsigned(model);
                handler_difference_ = text.str();
                return;
            }
        }
    }

    static const std::vector<uint8_t>& rom() {
        static const std::vector<uint8_t> bytes = test::RomBuilder().bytes();
        return bytes;
    }
    static void collect(void* user, int16_t left, int16_t right) {
        static_cast<Twin*>(user)->pairs_.push_back({left, right});
    }

    std::unique_ptr<MachineCore> core_;
    test::RefSound sound_;
    test::RefTimers timers_{&sound_};
    std::vector<AudioPair> pairs_;
    size_t pairs_compared_ = 0;
    std::string log_;
    uint16_t interrupt_enable_ = 0;
    HandlerWork work_ = nullptr;
    void* work_user_ = nullptr;
    bool in_handler_ = false;
    std::vector<HandlerCall> calls_;
    size_t calls_replayed_ = 0;
    std::string handler_difference_;
};

// Frequencies near both ends and anywhere between.
uint16_t random_frequency(FuzzRandom& random) {
    switch (random.below(4)) {
    case 0: return uint16_t(2047 - random.below(random.one_in(2) ? 2 : 8));  // steps every few cycles
    case 1: return uint16_t(random.below(64));
    default: return uint16_t(random.below(2048));
    }
}

uint8_t random_envelope_any(FuzzRandom& random) {
    // Silent, the volume 0 that rises (quiet until the envelope's first
    // step), full, and falling to 0 where the envelope stops.
    static constexpr uint8_t kEdges[] = {0x00, 0x07, 0x08, 0xF0, 0xF1, 0x09, 0x0A, 0x0F, 0xF7, 0x1F, 0xE9, 0x19};
    return random.one_in(2) ? kEdges[random.below(12)] : uint8_t(random.next());
}

// The control byte of a channel: frequency high bits, length enable, trigger.
uint8_t random_control(FuzzRandom& random, uint16_t frequency) {
    return uint8_t((frequency >> 8) | (random.one_in(2) ? 0x40 : 0) | (random.below(4) != 0 ? 0x80 : 0));
}

// What a seed programs: some seeds a single channel, so that the others stay
// silent and the quiet and skipping paths get their long runs; calm seeds
// write seldom, so that lengths, sweeps and envelopes run their course.
struct Focus {
    bool channel[4];
    bool direct_sound;
    bool timers;
    bool everything;
    bool calm;
    bool rising;  // envelopes start at volume 0 and rise, output loud

    static Focus pick(FuzzRandom& random) {
        Focus f{};
        if (random.one_in(3)) {
            for (bool& c : f.channel) c = true;
            f.direct_sound = f.timers = f.everything = true;
        } else {
            f.channel[random.below(4)] = true;
            for (bool& c : f.channel) c = c || random.one_in(4);
            f.direct_sound = random.one_in(2);
            f.timers = f.direct_sound || random.one_in(2);
            f.rising = random.one_in(2);
        }
        f.calm = random.one_in(3);
        return f;
    }
};

uint8_t random_envelope(FuzzRandom& random, const Focus& focus) {
    if (focus.rising && !random.one_in(4)) return uint8_t(random.one_in(2) ? 0x09 : 0x09 + random.below(7));
    return random_envelope_any(random);
}

// One write or a small burst of them, aimed at a mode.
void random_writes(FuzzRandom& random, Twin& twin, const Focus& focus) {
    const uint32_t kind = random.below(16);
    static constexpr int kChannelOf[16] = {0, 1, 2, 2, 3, 3, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    if (kChannelOf[kind] >= 0 && !focus.channel[kChannelOf[kind]]) return;
    if (kind == 15 && !focus.everything) return;
    if ((kind == 7 || kind == 10) && focus.rising) return;  // keep the output loud and powered
    if (kind == 8 && !focus.direct_sound) return;
    if (kind >= 11 && kind <= 14 && !focus.timers) return;
    switch (kind) {
    case 0:
    case 1: {  // a square channel, with sweep on channel 1
        const int c = int(kind);
        const uint32_t base = c == 0 ? 0x62 : 0x68;
        uint16_t frequency = random_frequency(random);
        if (c == 0) {
            static constexpr uint8_t kSweeps[] = {0x00, 0x11, 0x19, 0x17, 0x7F, 0x08, 0x71, 0x1F, 0x47, 0x12, 0x21};
            const uint8_t sweep = random.one_in(2) ? kSweeps[random.below(11)] : uint8_t(random.next());
            twin.write(0x60, sweep, 1);
            // Where an added sweep of shift 1 or 2 fits once and overflows
            // on its second computation.
            if ((sweep & 0xF) - 1u < 2 && random.one_in(2)) frequency = uint16_t(910 + random.below(730));
        }
        if (random.one_in(2)) {
            twin.write(base, uint32_t(random.next() & 0xFF) | uint32_t(random_envelope(random, focus)) << 8, 2);
        } else {
            twin.write(base, random.next(), 1);
            twin.write(base + 1, random_envelope(random, focus), 1);
        }
        const uint32_t control = (c == 0 ? 0x64 : 0x6C);
        twin.write(control, uint32_t(frequency & 0xFF) | uint32_t(random_control(random, frequency)) << 8, 2);
        break;
    }
    case 2:
    case 3: {  // the wave channel: banks, volume, length
        const uint8_t mode = uint8_t((random.next() & 0x60) | (random.below(5) != 0 ? 0x80 : 0));
        twin.write(0x70, mode, 1);
        if (random.one_in(3)) {
            for (uint32_t o = 0x90; o < 0xA0; o += 4) twin.write(o, random.next(), 4);
        }
        static constexpr uint8_t kVolumes[] = {0x00, 0x20, 0x40, 0x60, 0x80, 0xE0};
        twin.write(0x72, uint32_t(random.next() & 0xFF) | uint32_t(kVolumes[random.below(6)]) << 8, 2);
        const uint16_t frequency = random_frequency(random);
        twin.write(0x74, uint32_t(frequency & 0xFF) | uint32_t(random_control(random, frequency)) << 8, 2);
        if (random.one_in(3)) twin.write(0x70, mode ^ 0x40, 1);  // swap the played bank
        break;
    }
    case 4:
    case 5: {  // noise: divisor, width, shift up to the ones that never step
        twin.write(0x78, uint32_t(random.next() & 0xFF) | uint32_t(random_envelope(random, focus)) << 8, 2);
        const uint8_t shift = uint8_t(random.one_in(4) ? 14 + random.below(2) : random.below(random.one_in(2) ? 4 : 14));
        const uint8_t divisor = uint8_t(shift << 4 | (random.next() & 0xF));
        twin.write(0x7C, uint32_t(divisor) | uint32_t(random_control(random, 0)) << 8, 2);
        break;
    }
    case 6: {  // wave RAM at any width, into the bank not played
        const uint32_t o = 0x90 + random.below(16);
        const int width = 1 << random.below(3);
        twin.write(o & ~uint32_t(width - 1), random.next(), width);
        break;
    }
    case 7: {  // mix: volumes and routing
        twin.write(0x80, random.next(), random.one_in(2) ? 2 : 1);
        if (random.one_in(2)) twin.write(0x81, random.one_in(3) ? 0xFF : random.next(), 1);
        break;
    }
    case 8: {  // direct sound control, the FIFOs and their pacing
        twin.write(0x82, random.next() & (random.one_in(4) ? 0xFFFF : 0x770F), 2);
        for (uint32_t k = random.below(6); k-- > 0;)
            twin.write(0xA0 + 4 * random.below(2) + (random.one_in(4) ? random.below(4) : 0), random.next(),
                       random.below(4) != 0 ? 4 : 1);
        break;
    }
    case 9: {  // bias and resolution
        twin.write(0x88, uint32_t(0x200 | (random.next() & 0x1FE)) | random.below(4) << 14, random.one_in(4) ? 1 : 2);
        break;
    }
    case 10: {  // master enable: off and on again, or a plain write
        if (random.one_in(3)) twin.write(0x84, 0, 1);
        twin.write(0x84, random.below(5) != 0 ? 0x80 : random.next(), random.one_in(2) ? 1 : 2);
        break;
    }
    case 11:
    case 12:
    case 13: {  // a timer: reload and control, every prescaler and count-up
        const uint32_t n = random.below(4);
        const uint32_t at = 0x100 + 4 * n;
        static constexpr uint16_t kReloads[] = {0xFFFF, 0xFFFE, 0xFF00, 0xFFF0, 0x0000, 0x8000, 0xFFC0};
        const uint16_t reload = random.one_in(2) ? kReloads[random.below(7)] : uint16_t(random.next());
        uint16_t control = uint16_t((random.next() & 0x07) | (random.below(4) != 0 ? 0xC0 : random.next() & 0xC0));
        if (reload >= 0xFFF0 && (control & 3) == 0 && !(control & 4)) control |= 1;  // keep runs affordable
        switch (random.below(4)) {
        case 0: twin.write(at, uint32_t(reload) | uint32_t(control) << 16, 4); break;
        case 1:
            twin.write(at, reload, 2);
            twin.write(at + 2, control, 2);
            break;
        case 2: twin.write(at + random.below(2), random.next(), 1); break;
        default: twin.write(at + 2 + random.below(2), random.one_in(2) ? control : random.next(), 1); break;
        }
        break;
    }
    case 14: {  // a timer enabled again, stopped, or its reload changed while it runs
        const uint32_t at = 0x100 + 4 * random.below(4);
        const uint16_t control = uint16_t(twin.core().read16(kIo + at + 2));
        switch (random.below(3)) {
        case 0: twin.write(at + 2, control ^ 0x80, 2); break;
        case 1: twin.write(at + 2, control | 0x80, 2); break;
        default: twin.write(at, random.next(), 2); break;
        }
        break;
    }
    default: {  // anything anywhere in the two units' registers
        const bool timer = random.one_in(4);
        const uint32_t o = timer ? 0x100 + random.below(16) : 0x60 + random.below(0x48);
        if (!timer && !is_sound_register(o)) break;
        const int width = random.one_in(2) ? 1 : (o & 1) ? 1 : (o & 3) ? 2 : int(2 << random.below(2));
        twin.write(o, random.next(), width);
        break;
    }
    }
}

// The other channels silenced and a square or the noise channel triggered
// at volume 0 with an envelope that rises on the next envelope tick.
// With `steady` the length counter is off and the noise keeps stepping.
void trigger_rising(FuzzRandom& random, Twin& twin, int c, bool steady) {
    static constexpr uint32_t kEnvelopeAt[4] = {0x62, 0x68, 0, 0x78};
    for (int other : {0, 1, 3})
        if (other != c) twin.write(kEnvelopeAt[other] + 1, 0, 1);
    twin.write(0x70, 0, 1);
    // Steady squares are high at least half the time.
    twin.write(kEnvelopeAt[c], 0x0900 | (random.next() & 0xFF) | (steady && c < 2 ? 0x80 : 0), 2);
    twin.write(kEnvelopeAt[c] + (c == 3 ? 4 : 2), (random.next() & (steady ? 0x3FBF : 0xFFFF)) | 0x8000, 2);
}

int random_rising_channel(FuzzRandom& random) { return int(random.below(3)) == 2 ? 3 : int(random.below(2)); }

void rising_trigger(FuzzRandom& random, Twin& twin, const Focus& focus) {
    const int c = random_rising_channel(random);
    if (focus.channel[c]) trigger_rising(random, twin, c, false);
}

// From 1 cycle to many thousands, now and then exactly at or next to an
// event the machine expects, or to just before a sequencer tick, so that the
// next writes land right before lengths, sweeps or envelopes are clocked.
uint32_t random_stretch(FuzzRandom& random, Twin& twin, const Focus& focus) {
    if (random.one_in(6)) {
        const uint32_t event = random.one_in(2) ? twin.next_timer_overflow() : twin.next_sound_event();
        if (event != 0xFFFFFFFFu && event < 200000) {
            const uint32_t n = event + random.below(3);
            return n > 1 ? n - 1 : 1;
        }
    }
    if (random.one_in(focus.rising ? 3 : 6)) {
        const PsgState& psg = twin.core().sound.psg;
        // Rising seeds stop before the tick ahead of the envelope's, where a
        // trigger makes the envelope's first step the very next tick.
        const uint32_t ticks = focus.rising ? (6u - psg.sequencer_step) & 7 : random.below(8);
        const uint32_t tick = psg.sequencer_countdown + ticks * kPsgSequencerPeriod;
        const uint32_t before = random.one_in(4) ? 0 : random.below(2000);
        return tick > before ? tick - before : 1;
    }
    return 1 + random.below(1u << random.below(random.one_in(8) ? 18 : 15));
}

// Cycles to the `count`-th coming sequencer tick that clocks one of the
// steps in the bit set `steps`.
uint32_t cycles_to_tick(const PsgState& psg, uint8_t steps, uint32_t count) {
    uint32_t at = psg.sequencer_countdown;
    for (uint32_t k = psg.sequencer_step;; k = (k + 1) & 7, at += kPsgSequencerPeriod)
        if ((steps >> k & 1) && --count == 0) return at;
}

// Set-ups for the moments the machine's shortcuts must get exactly right,
// each with the stretch that reaches that moment; 0 where the seed's focus
// leaves no room for one. `served`: the timer interrupts a handler serves.
uint32_t edge_episode(FuzzRandom& random, Twin& twin, const Focus& focus, uint16_t served) {
    const PsgState& psg = twin.core().sound.psg;
    int rising[3], risers = 0;
    for (int c : {0, 1, 3})
        if (focus.channel[c]) rising[risers++] = c;
    uint32_t kinds[4], count = 0;
    if (risers > 0 && psg.sequencer_step != 7) kinds[count++] = 0;
    if (served != 0) kinds[count++] = 1;
    if (focus.channel[0]) kinds[count++] = 2;
    if (focus.channel[2]) kinds[count++] = 3;
    if (count == 0) return 0;
    switch (kinds[random.below(count)]) {
    case 0: {  // the quiet unit's first rise on the envelope tick, which falls on a level update
        const int c = rising[random.below(uint32_t(risers))];
        twin.write(0x84, 0x80, 1);
        twin.write(0x80, (random.next() & 0x77) | (random.next() | 0x11u << c) << 8, 2);
        twin.write(0x82, (random.next() & 0x7700) | random.below(3), 2);
        trigger_rising(random, twin, c, true);
        return cycles_to_tick(psg, 0x80, 1) + 1 + random.below(1024);
    }
    case 1: {  // a timer started between prescaler ticks, overflowing on its first
        uint32_t n = random.below(4);
        while (!(served & 8u << n)) n = (n + 1) & 3;
        const uint32_t at = 0x100 + 4 * n;
        twin.write(at + 2, 0, 2);
        // Ticks of 256 cycles where the next one falls between level
        // updates, else of 64; at 1024 a tick always falls on an update.
        const bool coarse = (twin.core().video.timers.cycles & 0x100) == 0 && !random.one_in(4);
        twin.write(at, 0xFFFF - random.below(coarse ? 1 : 2), 2);
        twin.write(at + 2, coarse ? 0xC2 : 0xC1, 2);
        twin.write(at, random.next(), 2);  // the next overflows far apart
        return 64 + random.below(2048);
    }
    case 2: {  // an added sweep that fits once and overflows on its second computation
        const uint32_t shift = 1 + random.below(7);
        const uint32_t period = 1 + random.below(2);
        auto swept = [shift](uint32_t f) { return f + (f >> shift); };
        uint32_t f = random.below(2048);
        while (swept(f) > 0x7FF || swept(swept(f)) <= 0x7FF) f = (f + 1) & 0x7FF;
        twin.write(0x60, period << 4 | shift, 1);
        twin.write(0x62, (random.next() & 0xFF) | (0xF0 | (random.next() & 7)) << 8, 2);
        twin.write(0x64, (f & 0xFF) | (0x80 | f >> 8) << 8, 2);
        return cycles_to_tick(psg, 0x44, period) + 1 + random.below(4096);
    }
    default: {  // a bank swap or ring change, then a catch-up of more than one whole turn of the ring
        const uint8_t mode = uint8_t(0x80 | (random.next() & 0x60));
        twin.write(0x70, mode, 1);
        for (uint32_t o = 0x90; o < 0xA0; o += 4) twin.write(o, random.next(), 4);
        // Everything silent, so that the channel is caught up only at the
        // stretch's end.
        twin.write(0x72, random.next() & 0x1FFF, 2);
        for (uint32_t envelope : {0x63, 0x69, 0x79}) twin.write(envelope, 0, 1);
        const uint32_t f = 2047 - random.below(16);
        twin.write(0x74, (f & 0xFF) | (0x80 | f >> 8) << 8, 2);
        const uint8_t swapped = uint8_t(mode ^ (random.one_in(2) ? 0x40 : 0x20));
        twin.write(0x70, swapped, 1);
        const PsgChannel& wave = psg.channel[2];
        const uint32_t ring = (swapped & 0x20) ? 64 : 32;
        const uint32_t step = (2048 - wave.frequency) * 8;
        const uint32_t first = wave.countdown == 0 ? 1 : wave.countdown;
        const uint32_t limit = psg.sequencer_countdown - 1;  // a tick would split the catch-up
        for (uint32_t turns = 2 + random.below(3); turns > 1; --turns) {
            const uint32_t last = first + step * (turns * ring - 1);
            if (last <= limit) return last + random.below(std::min(step, limit - last + 1));
        }
        return 0;
    }
    }
}

// The handler's work on a timer interrupt: now and then a read of a
// register the channels' progress shows, or a write in the middle of a
// stretch.
struct HandlerScript {
    FuzzRandom random;
    Focus focus;

    static void run(void* user, Twin& twin) {
        auto& w = *static_cast<HandlerScript*>(user);
        switch (w.random.below(8)) {
        case 0: twin.handler_read(0x84); break;
        case 1: twin.handler_read(0x90 + w.random.below(16)); break;
        case 2: twin.handler_read(0x100 + w.random.below(16)); break;
        case 3: random_writes(w.random, twin, w.focus); break;
        default: break;
        }
    }
};

#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kSeeds = 24;  // the checked build runs several times slower
#else
constexpr uint32_t kSeeds = 64;
#endif

TEST(SoundTimerDifferential, MachineMatchesTheCycleByCycleModel) {
    for (uint64_t seed : test::fuzz_seeds(kSeeds)) {
        SCOPED_TRACE(test::fuzz_trace(seed));
        FuzzRandom random(seed);
        const Focus focus = Focus::pick(random);
        HandlerScript work{FuzzRandom(seed ^ 0x5EED), focus};
        Twin twin;
        std::string difference = twin.compare();
        ASSERT_EQ(difference, "") << "differs after boot";
        if (focus.rising) {
            twin.write(0x84, 0x80, 1);
            twin.write(0x80, 0xFF77, 2);
            twin.write(0x82, 0x0002, 2);  // tone channels at full volume
        }
        uint16_t served = 0;
        if (focus.timers && !random.one_in(4)) {
            served = random.one_in(2) ? 0x78 : uint16_t(random.next() & 0x78);
            twin.serve_timer_interrupts(served, &HandlerScript::run, &work);
        }
        if (!random.one_in(8)) twin.write(0x84, 0x80, 1);
        uint64_t cycles = 0;
        for (int stretch = 0; cycles < 2000000; ++stretch) {
            twin.clear_log();
            if (focus.calm ? random.one_in(16) : !focus.rising || random.one_in(4))
                for (uint32_t k = random.below(4); k-- > 0;) random_writes(random, twin, focus);
            if (focus.rising && twin.core().sound.psg.sequencer_step == 6) rising_trigger(random, twin, focus);
            uint32_t n = random.one_in(5) ? edge_episode(random, twin, focus, served) : 0;
            if (n == 0) n = random_stretch(random, twin, focus);
            twin.advance(n);
            cycles += n;
            difference = twin.compare();
            ASSERT_EQ(difference, "") << test::fuzz_trace(seed) << ", stretch " << stretch << " ending at cycle "
                                      << twin.core().video.total_cycles << ", after:\n"
                                      << twin.log();
        }
    }
}

}  // namespace
}  // namespace pn
