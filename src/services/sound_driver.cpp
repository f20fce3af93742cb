// The sound driver's work area, its set-up at boot, sample-rate and mode
// settings, the sample DMA control, the song interface of game code and the
// per-V-blank runner. The area's ident doubles as a lock: an operation that
// finds it taken does nothing.
#include "services/sound_driver.h"

#include <algorithm>

#include "machine/machine_core.h"
#include "machine/runner_records.h"

namespace pn {

namespace {

// DMA1 and DMA2 stream the PCM buffers into FIFO A and B.
constexpr uint32_t kDmaBase[2] = {0x040000BC, 0x040000C8};
// Twelve 64-byte channel records start at offset 80, so they end where this buffer begins: 80 + 12
// * 64 = 848. The second buffer follows at 848 + 1584 = 2432, and 2432 + 1584 gives the area's
// full 4016 bytes.
constexpr uint32_t kPcmBufferA = 848;
constexpr uint32_t kPcmBufferB = 2432;
constexpr uint32_t kPcmBufferSize = 1584;
constexpr uint32_t kPlayerStopped = 0x80000000u;

uint32_t routine(uint32_t word) { return word & ~1u; }

bool idle_or_busy(uint32_t ident) { return ident == kSoundIdentIdle || ident == kSoundIdentBusy; }

void stop_sample_dmas(MachineCore& core) {
    for (uint32_t base : kDmaBase) {
        uint32_t control = base + 10;
        if (core.read16(control) & 0x0200) core.write32(base + 8, 0x84400004);
        core.write16(control, 0x0400);
    }
}

void start_sample_dmas(MachineCore& core) {
    // Enable, FIFO timing, 32-bit units and repeat. The hardware reloads the source address when
    // enable goes from 0 to 1, so a stop beforehand makes playback begin again at the buffer's
    // start.
    for (uint32_t base : kDmaBase) core.write16(base + 10, 0xB600);
}

uint32_t track_count(MachineCore& core, uint32_t player) { return std::min<uint32_t>(core.read8(player + 8), 16); }

uint32_t track_address(MachineCore& core, uint32_t player, uint32_t i) { return core.read32(player + 44) + 80 * i; }

bool player_usable(MachineCore& core, uint32_t player) { return core.read32(player + 52) == kSoundIdentIdle; }

void lock_player(MachineCore& core, uint32_t player) { core.write32(player + 52, kSoundIdentBusy); }
void unlock_player(MachineCore& core, uint32_t player) { core.write32(player + 52, kSoundIdentIdle); }

// The track defaults of a fresh start.
void reset_track_record(MachineCore& core, uint32_t track) {
    // Clears the first 64 bytes, leaving the data pointer that start_song put at +64. Flag byte
    // 0x80 keeps the track active but drops 0x40, the mark of a fresh start.
    for (uint32_t i = 0; i < 64; i += 4) core.write32(track + i, 0);
    core.write8(track + 0, 0x80);
    core.write8(track + 15, 2);
    core.write8(track + 19, 64);
    core.write8(track + 25, 22);
    core.write8(track + 36, 1);
}

// Line number with the visible lines counted after the vertical blank.
uint32_t counted_line(MachineCore& core) {
    uint32_t line = core.read8(0x04000006);
    return line < 160 ? line + 228 : line;
}

}  // namespace

bool sound_driver_error(ServiceRunner& runner, uint32_t kind, uint32_t address) {
    if (runner.error == 0) {
        runner.error = kind;
        runner.opcode = 0;
        runner.address = address;
    }
    return false;
}

bool init_sound_driver(MachineCore& core) {
    if (!core.copy_guest_bytes(kMixerCodeCopy, kRomMixerCode, 1024)) return false;
    // The area comes first: it leaves the ident idle, without which init_psg_channels skips its
    // tables, set_sound_mode does nothing and open_music_player fails. It also copies the command
    // table that init_psg_channels then patches.
    if (!init_sound_driver_area(core, kSoundArea)) return false;
    if (!init_psg_channels(core, kSoundToneChannels)) return false;
    // Decoded by set_sound_mode: reverb 0 (unchanged), 8 channels, master volume 13, rate index 3,
    // and 9 in the top digit, which gives 0x40 for the resolution bits.
    if (!set_sound_mode(core, 0x93D800)) return false;
    for (uint32_t i = 0; i < 6; ++i) {
        uint32_t row = kRomPlayerTable + 12 * i;
        uint32_t player = core.read32(row);
        if (!open_music_player(core, player, core.read32(row + 4), core.read8(row + 8))) return false;
        core.write8(player + 11, core.read8(row + 10));
        core.write32(player + 24, kSoundMemoryArea);
    }
    return !core.bad_access;
}

bool init_sound_driver_area(MachineCore& core, uint32_t area) {
    core.write32(area, 0);
    stop_sample_dmas(core);
    core.write16(0x04000084, 0x8F);
    // FIFO A goes to the right speaker and FIFO B to the left, both clocked by timer 0 and
    // emptied. The mixer's right and left volumes rely on this pairing.
    core.write16(0x04000082, 0xA90E);
    core.write8(0x04000089, uint8_t((core.read8(0x04000089) & 0x3F) | 0x40));
    core.write32(kDmaBase[0], area + kPcmBufferA);
    core.write32(kDmaBase[0] + 4, 0x040000A0);
    core.write32(kDmaBase[1], area + kPcmBufferB);
    core.write32(kDmaBase[1] + 4, 0x040000A4);
    core.write32(kSoundAreaPointer, area);
    for (uint32_t i = 0; i < kSoundAreaSize; i += 4) core.write32(area + i, 0);
    core.write8(area + 6, 8);
    core.write8(area + 7, 15);
    core.write32(area + 56, 0x80EA891);
    for (uint32_t field : {40u, 44u, 48u, 60u}) core.write32(area + field, kRoutineNothing | 1);
    if (!core.copy_guest_bytes(kSoundCommandTable, kRomCommandTable, 144)) return false;
    core.write32(area + 52, kSoundCommandTable);
    // The ident is still zero, so resume_sound_dma does not return early: it starts the DMAs and
    // stores zero minus 10, which the idle ident below replaces.
    if (!set_sound_rate(core, 0x40000)) return false;
    core.write32(area, kSoundIdentIdle);
    return !core.bad_access;
}

bool set_sound_rate(MachineCore& core, uint32_t mode) {
    uint32_t r = (mode >> 16) & 0xF;
    if (r < 1 || r > 12) return false;
    uint32_t n = core.read16(kRomSamplesPerFrame + 2 * r);
    if (n == 0) return false;
    // Samples per frame times 59.7275 frames per second, rounded. With n = 224, (133,789,600 +
    // 5,000) / 10,000 gives 13,379 Hz, and the buffer holds 1584 / 224 = 7 whole frames.
    uint32_t rate = uint32_t((uint64_t(n) * 597275 + 5000) / 10000);
    if (rate == 0) return false;
    const uint32_t area = kSoundArea;
    core.write8(area + 8, uint8_t(r));
    core.write32(area + 16, n);
    core.write8(area + 11, uint8_t(kPcmBufferSize / n));
    core.write32(area + 20, rate);
    // 2^23 / rate, rounded, is the mixer's step for 1 Hz. At 13,379 Hz that is (1253 + 1) / 2 =
    // 627.
    core.write32(area + 24, ((0x1000000 / rate) + 1) / 2);
    // Timer 0 stands still while its reload value changes and the DMAs resume, since its overflows
    // clock the FIFOs. For n = 224 it counts 280896 / 224 = 1254 cycles per sample.
    core.write16(0x04000102, 0);
    core.write16(0x04000100, uint16_t(-int32_t(280896 / n)));
    resume_sound_dma(core);
    core.write16(0x04000102, 0x80);
    return !core.bad_access;
}

bool set_sound_mode(MachineCore& core, uint32_t mode) {
    const uint32_t area = kSoundArea;
    if (core.read32(area) != kSoundIdentIdle) return !core.bad_access;
    core.write32(area, kSoundIdentBusy);
    bool ok = true;
    // A zero field means no change. Bit 7 lets a caller ask for reverb 0: 0x80 passes this test
    // and stores 0.
    if (mode & 0xFF) core.write8(area + 5, uint8_t(mode & 0x7F));
    if ((mode >> 8) & 0xF) {
        core.write8(area + 6, uint8_t((mode >> 8) & 0xF));
        for (uint32_t i = 0; i < 12; ++i) core.write8(area + 80 + 64 * i, 0);
    }
    if ((mode >> 12) & 0xF) core.write8(area + 7, uint8_t((mode >> 12) & 0xF));
    if (mode & 0xB00000) {
        uint8_t high = core.read8(0x04000089);
        core.write8(0x04000089, uint8_t((high & 0x3F) | ((mode >> 14) & 0xC0)));
    }
    if ((mode >> 16) & 0xF) {
        // set_sound_rate ends by resuming the DMAs, which takes the suspend offset off again, so
        // the two calls form a pair.
        suspend_sound_dma(core);
        ok = set_sound_rate(core, mode & 0xF0000);
    }
    core.write32(area, kSoundIdentIdle);
    return ok && !core.bad_access;
}

void suspend_sound_dma(MachineCore& core) {
    const uint32_t area = kSoundArea;
    uint32_t ident = core.read32(area);
    if (!idle_or_busy(ident)) return;
    // The ident is raised before the DMAs stop so that restart_sound_dma, which tests it, cannot
    // switch them back on. A second suspend fails the test above and adds nothing.
    core.write32(area, ident + kSoundIdentSuspend);
    stop_sample_dmas(core);
    for (uint32_t i = 0; i < 2 * kPcmBufferSize; i += 4) core.write32(area + kPcmBufferA + i, 0);
}

void resume_sound_dma(MachineCore& core) {
    const uint32_t area = kSoundArea;
    uint32_t ident = core.read32(area);
    // An idle ident means nothing is suspended. Other values are taken to carry the offset of 10,
    // so busy + 10 goes back to busy.
    if (ident == kSoundIdentIdle) return;
    start_sample_dmas(core);
    core.write8(area + 4, 0);
    core.write32(area, ident - kSoundIdentSuspend);
}

void restart_sound_dma(MachineCore& core) {
    const uint32_t area = kSoundArea;
    if (!idle_or_busy(core.read32(area))) return;
    // The countdown at +4 tells which part of the buffers is playing. With 7 parts it runs from 7
    // down to 1, and the call that finds 1 reloads 7 and restarts both DMAs at the buffers' start.
    uint8_t count = core.read8(area + 4);
    if (count > 1) {
        core.write8(area + 4, uint8_t(count - 1));
        return;
    }
    core.write8(area + 4, core.read8(area + 11));
    stop_sample_dmas(core);
    start_sample_dmas(core);
}

bool is_sound_driver_ready(MachineCore& core) {
    uint32_t area = core.read32(kSoundAreaPointer);
    if (area == 0) return false;
    uint32_t ident = core.read32(area);
    return !core.bad_access && (idle_or_busy(ident) || idle_or_busy(ident - kSoundIdentSuspend));
}

bool open_music_player(MachineCore& core, uint32_t player, uint32_t tracks, uint32_t count) {
    if (count == 0) return true;
    const uint32_t area = kSoundArea;
    if (core.read32(area) != kSoundIdentIdle) return false;
    core.write32(area, kSoundIdentBusy);
    for (uint32_t i = 0; i < 64; i += 4) core.write32(player + i, 0);
    core.write32(player + 44, tracks);
    core.write8(player + 8, uint8_t(std::min<uint32_t>(count, 16)));
    core.write32(player + 4, kPlayerStopped);
    for (uint32_t i = 0; i < std::min<uint32_t>(count, 16); ++i) core.write8(tracks + 80 * i, 0);
    // Players form a linked list. The area holds the newest at +36, and that player keeps the
    // routine and address of the one before at +56 and +60. Opening the head a second time would
    // link it to itself.
    uint32_t previous = core.read32(area + 32);
    if (previous != 0) {
        core.write32(player + 56, previous);
        core.write32(player + 60, core.read32(area + 36));
        core.write32(area + 32, 0);
    }
    core.write32(area + 36, player);
    core.write32(area + 32, kRoutinePlayerMain | 1);
    core.write32(area, kSoundIdentIdle);
    core.write32(player + 52, kSoundIdentIdle);
    return !core.bad_access;
}

bool start_song(MachineCore& core, uint32_t player, uint32_t header) {
    if (!player_usable(core, player)) return !core.bad_access;
    // With the priority test on, a song of lower priority than the current one is ignored with
    // success: 5 against 10 leaves the old song, 10 against 10 replaces it. The 0x40 flag covers a
    // song just started, whose status word is still zero.
    if (core.read8(player + 11) != 0) {
        uint32_t current = core.read32(player);
        bool starting = current != 0 && (core.read8(track_address(core, player, 0)) & 0x40);
        uint32_t status = core.read32(player + 4);
        bool busy = (status & 0xFFFF) != 0 && !(status & kPlayerStopped);
        if (core.read8(player + 9) > core.read8(header + 2) && (starting || busy)) return !core.bad_access;
    }
    lock_player(core, player);
    core.write32(player + 4, 0);
    core.write32(player, header);
    core.write32(player + 48, core.read32(header + 4));
    core.write8(player + 9, core.read8(header + 2));
    core.write32(player + 12, 0);
    core.write16(player + 28, 150);
    core.write16(player + 32, 150);
    core.write16(player + 30, 256);
    core.write16(player + 34, 0);
    core.write16(player + 36, 0);
    uint32_t used = core.read8(header);
    for (uint32_t i = 0, n = track_count(core, player); i < n; ++i) {
        uint32_t track = track_address(core, player, i);
        // stop_track runs before the flags and data pointer are replaced. On failure the player is
        // unlocked, or later calls would find it busy.
        if (!stop_track(core, track)) {
            unlock_player(core, player);
            return false;
        }
        // The loop follows the player's track count, so of a 12-track song on an 8-track player
        // the first 8 are used; surplus player tracks are switched off.
        if (i < used) {
            core.write8(track, 0xC0);
            core.write32(track + 32, 0);
            core.write32(track + 64, core.read32(header + 8 + 4 * i));
        } else {
            core.write8(track, 0);
        }
    }
    uint8_t mode = core.read8(header + 3);
    bool ok = true;
    if (mode & 0x80) ok = set_sound_mode(core, mode);
    unlock_player(core, player);
    return ok && !core.bad_access;
}

bool stop_music_player(MachineCore& core, uint32_t player) {
    if (!player_usable(core, player)) return !core.bad_access;
    lock_player(core, player);
    // The low bits of the status are kept, which lets continue_music_player take the song up
    // again.
    core.write32(player + 4, core.read32(player + 4) | kPlayerStopped);
    bool ok = true;
    for (uint32_t i = 0, n = track_count(core, player); i < n && ok; ++i)
        ok = stop_track(core, track_address(core, player, i));
    unlock_player(core, player);
    return ok && !core.bad_access;
}

void continue_music_player(MachineCore& core, uint32_t player) {
    if (player_usable(core, player)) core.write32(player + 4, core.read32(player + 4) & ~kPlayerStopped);
}

bool play_song(MachineCore& core, uint32_t song, uint32_t mode) {
    uint32_t row = kRomSongTable + 8 * song;
    uint32_t header = core.read32(row);
    uint32_t index = core.read16(row + 4);
    if (index > 5 || core.bad_access) return false;
    uint32_t player = core.read32(kRomPlayerTable + 12 * index);
    bool same = core.read32(player) == header;
    uint32_t status = core.read32(player + 4);
    bool playing = (status & 0xFFFF) != 0;
    bool paused = status & kPlayerStopped;
    bool ok = true;
    switch (mode) {
    case 0: ok = start_song(core, player, header); break;
    case 1:
        if (!(same && playing && !paused)) ok = start_song(core, player, header);
        break;
    case 2:
        if (!same || !playing) {
            ok = start_song(core, player, header);
        } else if (paused) {
            continue_music_player(core, player);
        }
        break;
    case 3:
        if (same) ok = stop_music_player(core, player);
        break;
    case 4:
        if (same) continue_music_player(core, player);
        break;
    default: return false;
    }
    return ok && !core.bad_access;
}

bool stop_or_resume_all_music(MachineCore& core, bool resume) {
    for (uint32_t i = 0; i < 6; ++i) {
        uint32_t player = core.read32(kRomPlayerTable + 12 * i);
        if (resume) {
            continue_music_player(core, player);
        } else if (!stop_music_player(core, player)) {
            return false;
        }
    }
    return !core.bad_access;
}

void start_music_fade(MachineCore& core, uint32_t player, uint32_t period, uint32_t kind) {
    if (!player_usable(core, player)) return;
    core.write16(player + 36, uint16_t(period));
    core.write16(player + 38, uint16_t(period));
    // Offset 40 receives 0x100, 0x101 or 2 for kinds 0, 1 and 2, so its low two bits tell them
    // apart. A fade in also clears the stop bit, so that a paused song is heard again.
    if (kind == 2) {
        core.write16(player + 40, 2);
        core.write32(player + 4, core.read32(player + 4) & ~kPlayerStopped);
    } else if (kind < 2) {
        core.write16(player + 40, uint16_t(0x100 | (kind == 1 ? 1 : 0)));
    }
}

void set_music_tempo(MachineCore& core, uint32_t player, uint32_t scale) {
    if (!player_usable(core, player)) return;
    core.write16(player + 30, uint16_t(scale));
    // The scale has 8 fraction bits: 256 keeps the tempo, 512 turns 150 into 300. The base at +28
    // is left alone, so repeated calls do not add up.
    core.write16(player + 32, uint16_t((uint32_t(core.read16(player + 28)) * uint16_t(scale)) >> 8));
}

void control_music_tracks(MachineCore& core, uint32_t player, uint32_t mask, uint32_t value, uint32_t kind) {
    if (!player_usable(core, player)) return;
    lock_player(core, player);
    for (uint32_t i = 0, n = track_count(core, player); i < n; ++i) {
        uint32_t track = track_address(core, player, i);
        uint8_t flags = core.read8(track);
        if (!(mask & (1u << i)) || !(flags & 0x80)) continue;
        switch (kind) {
        case 0:
            core.write8(track + 19, uint8_t(value >> 2));
            core.write8(track, uint8_t(flags | 3));
            break;
        case 1:
            core.write8(track + 11, uint8_t(value >> 8));
            core.write8(track + 13, uint8_t(value));
            core.write8(track, uint8_t(flags | 12));
            break;
        case 2:
            core.write8(track + 21, uint8_t(value));
            core.write8(track, uint8_t(flags | 3));
            break;
        case 3:
        case 4:
            core.write8(track + (kind == 3 ? 23 : 25), uint8_t(value));
            if (uint8_t(value) == 0) clear_track_modulation(core, track);
            break;
        default: break;
        }
    }
    unlock_player(core, player);
}

bool reset_music_tracks(MachineCore& core, uint32_t player) {
    for (uint32_t i = 0, n = track_count(core, player); i < n; ++i) {
        uint32_t track = track_address(core, player, i);
        // Both bits are set by start_song; the reset leaves 0x80, so a second call passes the
        // track by.
        if ((core.read8(track) & 0xC0) == 0xC0) reset_track_record(core, track);
    }
    return !core.bad_access;
}

bool update_area_sound(MachineCore& core, uint32_t record, bool* done) {
    uint32_t actor_index = core.read8(0x3002C0C);
    uint32_t table = core.read32(0x3002D98);
    if (actor_index >= core.read8(0x3002DC0) || table == 0) return false;
    uint32_t actor = table + 104 * actor_index;
    int32_t x = int32_t(core.read32(actor + 24));
    int32_t y = int32_t(core.read32(actor + 32));
    uint8_t head = core.read8(record);
    // Record edges are whole units and actor positions have 16 fraction bits, so each edge is
    // placed at its unit's middle: 10 becomes 10.5. The bounds are inclusive.
    auto edge = [&](uint32_t offset) { return int64_t(core.read16(record + offset)) * 65536 + 0x8000; };
    int64_t left = edge(1), top = edge(3), right = edge(5), bottom = edge(7);
    bool inside = x >= left && x <= right && y >= top && y <= bottom;
    uint32_t row = kRomAreaSoundTable + 8 * (head & 0x7F);
    uint32_t row_player = core.read32(row);
    uint8_t fade = core.read8(record + 9);
    if (fade != 0) {
        // Outside the rectangle the tracks return to full volume. Inside, the distance from the
        // left or top edge times a factor is used, capped at 256: 20 units with factor 8 give 160,
        // stored as track volume 40.
        uint32_t volume = 256;
        if (inside) {
            if (fade > 2) return false;
            int64_t distance = fade == 1 ? (x - left) >> 16 : (y - top) >> 16;
            uint16_t scaled = uint16_t(uint16_t(distance) * uint16_t(core.read8(record + 10)));
            volume = std::min<uint32_t>(256, scaled);
        }
        control_music_tracks(core, row_player, core.read16(row + 4), volume, 0);
    }
    if (!(head & 0x80)) {
        uint32_t song_row = kRomSongTable + 8 * core.read16(row + 6);
        uint32_t header = core.read32(song_row);
        uint32_t index = core.read16(song_row + 4);
        if (index > 5) return false;
        uint32_t player = core.read32(kRomPlayerTable + 12 * index);
        bool current = core.read32(player) == header;
        uint32_t status = core.read32(player + 4);
        // The checks keep a song already sounding from being restarted at each call. On leaving,
        // the player is stopped only if it still holds this record's song.
        if (inside && (!current || (status & 0xFFFF) == 0 || (status & kPlayerStopped))) {
            if (!start_song(core, player, header)) return false;
        } else if (!inside && current) {
            if (!stop_music_player(core, player)) return false;
        }
    }
    core.write8(0x2004520 + core.read16(record + 11), inside ? 1 : 0);
    *done = true;
    return !core.bad_access;
}

bool run_sound_driver(MachineCore& core, ServiceRunner& runner, uint32_t budget) {
    if (runner.error != 0) return false;
    auto finish = [&] {
        return core.bad_access ? sound_driver_error(runner, kSoundErrorBadAccess, core.first_bad_address) : true;
    };
    const uint32_t area = kSoundArea;
    if (core.read32(area) != kSoundIdentIdle) return finish();
    core.write32(area, kSoundIdentBusy);
    uint32_t limit = core.read8(area + 12);
    uint32_t stop_line = limit != 0 ? limit + counted_line(core) : 0;
    // The sequencer runs ahead of the tone update and the mixer, so that its changes reach this
    // frame's output. A false return here leaves the ident busy.
    if (!run_music_players(core, runner, budget)) return false;
    uint32_t tone = routine(core.read32(area + 40));
    if (tone == kRoutineTone) {
        if (!update_psg_channels(core, runner)) return false;
    } else if (tone != kRoutineNothing) {
        return sound_driver_error(runner, kSoundErrorRoutine, core.read32(area + 40));
    }
    uint32_t n = core.read32(area + 16);
    uint32_t channels = core.read8(area + 6);
    if (n < 16 || n > kPcmBufferSize || n % 4 != 0 || channels > 12)
        return sound_driver_error(runner, kSoundErrorRange, area + 16);
    uint32_t offset = 0;
    uint32_t countdown = core.read8(area + 4);
    if (countdown >= 2) {
        // The part after the one being played is filled. With 7 parts, countdown 7 writes at (7 -
        // 7 + 1) * n = n and countdown 2 at 6n, the last part; countdown 1 or 0 writes at 0.
        int64_t o = (int64_t(core.read8(area + 11)) - countdown + 1) * n;
        if (o < 0 || o > int64_t(kPcmBufferSize - n)) return sound_driver_error(runner, kSoundErrorRange, area + 4);
        offset = uint32_t(o);
    }
    // This writes over the old samples, so it precedes the channels, which add to what it leaves.
    apply_sound_reverb(core, area, offset, n);
    for (uint32_t i = 0; i < std::max<uint32_t>(channels, 1); ++i) {
        if (stop_line != 0 && counted_line(core) >= stop_line) break;
        if (!mix_sound_channel(core, runner, area, area + 80 + 64 * i, offset, n)) return false;
        if (core.bad_access) break;
    }
    core.write32(area, kSoundIdentIdle);
    return finish();
}

}  // namespace pn
