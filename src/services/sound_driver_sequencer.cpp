// The sequencer: once per V-blank every open player runs its fade, turns its
// tempo into ticks and steps each active track through its byte-coded
// sequence, starting and releasing notes on the sample and tone channels.
#include <algorithm>

#include "machine/machine_core.h"
#include "machine/runner_records.h"
#include "services/sound_driver.h"

namespace pn {

namespace {

// Bit 31 of the word at player + 4. The bits below it are the mask of running tracks that
// run_music_player writes back on each tick.
constexpr uint32_t kPlayerStopped = 0x80000000u;
// More than 64 linked channels is treated as a chain that loops back on itself, so each walk ends
// in an error instead of hanging.
constexpr uint32_t kChainLimit = 64;
constexpr uint32_t kTickLimit = 1024;
// Bounds the recursion through chained players in run_music_player.
constexpr uint32_t kPlayerDepthLimit = 64;
constexpr uint32_t kMemoryCommandRoutine = 0x80EBE3C;
constexpr uint32_t kExtendedCommandRoutine = 0x80EBF94;
constexpr uint32_t kLowMemory = 0x2000000;

// Bit 0 of an ARM code address selects Thumb state and is not part of the location, so it is
// cleared before two routine words are compared.
uint32_t routine(uint32_t word) { return word & ~1u; }

// Sequence operands below EWRAM count as 0 (the console's firmware area
// shows nothing to the game).
uint8_t operand8(MachineCore& core, uint32_t address) { return address < kLowMemory ? 0 : core.read8(address); }
uint32_t operand32(MachineCore& core, uint32_t address) { return address < kLowMemory ? 0 : core.read32(address); }

// Reads the byte at the track's sequence pointer (track + 64) and moves the pointer on by one,
// even when the operand itself counts as 0.
uint8_t next_operand(MachineCore& core, uint32_t track) {
    uint32_t ptr = core.read32(track + 64);
    core.write32(track + 64, ptr + 1);
    return operand8(core, ptr);
}

// Bits 0 to 3 of the track's first byte are pending changes. Bit 0 asks for new volumes and bit 2
// for a new pitch in update_track_volume_pitch; bits 1 and 3 ask apply_track_changes to pass them
// on to the linked channels. Callers therefore set 3 for volume and 12 for pitch.
void or_flags(MachineCore& core, uint32_t track, uint8_t bits) {
    core.write8(track, uint8_t(core.read8(track) | bits));
}

// A start request (0x80), a release (0x40) or any of the low three bits counts as active. A
// channel with none of them is free, even while it still hangs in a track's chain.
bool channel_active(MachineCore& core, uint32_t channel) { return core.read8(channel) & 0xC7; }

// The type byte comes from the voice that start_track_note used; its low three bits are 0 for a
// sample channel and the tone number otherwise.
bool tone_channel(MachineCore& core, uint32_t channel) { return core.read8(channel + 1) & 7; }

// psg_frequency_for_key stands in for one particular guest routine, so the word in the sound area
// must still name it before the native result is used.
bool tone_frequency_word_ok(MachineCore& core, ServiceRunner& runner) {
    uint32_t word = core.read32(kSoundArea + 48);
    if (routine(word) == kRoutineToneFrequency) return true;
    return sound_driver_error(runner, kSoundErrorRoutine, word);
}

// Adds the track's signed key shift to a note's key. The sum stops at 0 because a negative value
// would become a huge unsigned key: shift -5 with key 3 gives 0. The upper end is limited by the
// frequency functions.
uint32_t pitch_key(MachineCore& core, uint32_t track, uint32_t key) {
    return uint32_t(std::max(0, int(int8_t(core.read8(track + 8))) + int(key)));
}

// release_track fails on an overlong chain or a bad access; the caller chooses which error code
// that is reported under.
bool end_track_with(MachineCore& core, ServiceRunner& runner, uint32_t track, uint32_t error) {
    if (release_track(core, track)) return true;
    return sound_driver_error(runner, error, track);
}

// The guest command table entry of a command must still be the routine the
// native command replaces; the end routine there ends the track instead.
enum class EntryCheck { kRun, kEnd, kBad };

// The command must be 0xB1 or above, since the table index is command - 0xB1; run_track_command
// checks that first. The entry is handed back in every case so that the caller can report it.
EntryCheck check_command_entry(MachineCore& core, uint32_t command, uint32_t* entry_out) {
    uint32_t index = command - 0xB1;
    uint32_t entry = core.read32(kSoundCommandTable + 4 * index);
    *entry_out = entry;
    // Entry 0 of the cartridge table is the end routine, the one for 0xB1. Any command whose slot
    // holds it ends the track, and 0xB1 itself also takes this path.
    if (routine(entry) == routine(core.read32(kRomCommandTable))) return EntryCheck::kEnd;
    uint32_t cartridge = routine(core.read32(kRomCommandTable + 4 * index));
    // 0xB9 and 0xCD are compared with fixed routine addresses; the other commands must match their
    // own entry in the cartridge table.
    uint32_t expected = command == 0xB9 ? kMemoryCommandRoutine : command == 0xCD ? kExtendedCommandRoutine : cartridge;
    if (routine(entry) == expected) return EntryCheck::kRun;
    // The boot set-up of the tone channels installs its own routines for
    // these commands; they are the same commands.
    if ((command == 0xC2 && routine(entry) == 0x80EAAF8) || (command == 0xC4 && routine(entry) == 0x80EAB0C) ||
        (command == 0xCE && routine(entry) == 0x80EAA90))
        return EntryCheck::kRun;
    return EntryCheck::kBad;
}

}  // namespace

// Follows the player hook in the sound area. An empty hook or the do-nothing routine means there
// is nothing to play, which is success; any routine other than the player main is an error. The
// budget is passed by value, so each player in the chain gets the full amount.
bool run_music_players(MachineCore& core, ServiceRunner& runner, uint32_t budget) {
    uint32_t word = core.read32(kSoundArea + 32);
    uint32_t r = routine(word);
    if (r == 0 || r == kRoutineNothing) return true;
    if (r != kRoutinePlayerMain) return sound_driver_error(runner, kSoundErrorRoutine, word);
    return run_music_player(core, runner, core.read32(kSoundArea + 36), budget, 0);
}

// Runs one player for one frame: first the player chained to it, then the fade, then as many ticks
// as the tempo yields, and last the pending volume and pitch changes. The word at player + 52 is
// the lock, idle on entry and busy while the player is being worked on.
bool run_music_player(MachineCore& core, ServiceRunner& runner, uint32_t player, uint32_t budget, uint32_t depth) {
    auto finish = [&] {
        return core.bad_access ? sound_driver_error(runner, kSoundErrorBadAccess, core.first_bad_address) : true;
    };
    // A player that is not idle is left alone. This also ends a chain that leads back to a player
    // already being run, because that one is marked busy.
    if (core.read32(player + 52) != kSoundIdentIdle) return finish();
    if (depth >= kPlayerDepthLimit) return sound_driver_error(runner, kSoundErrorLoop, player);
    core.write32(player + 52, kSoundIdentBusy);
    auto unlock = [&] {
        core.write32(player + 52, kSoundIdentIdle);
        return finish();
    };
    uint32_t chained = core.read32(player + 56);
    uint32_t r = routine(chained);
    if (r == kRoutinePlayerMain) {
        // The chained player does all its work for the frame before this one starts its own.
        if (!run_music_player(core, runner, core.read32(player + 60), budget, depth + 1)) return false;
    } else if (r != 0 && r != kRoutineNothing) {
        return sound_driver_error(runner, kSoundErrorRoutine, chained);
    }
    if (core.read32(player + 4) & kPlayerStopped) return unlock();
    if (!step_music_fade(core, player)) return sound_driver_error(runner, kSoundErrorRange, player);
    // Tested again because the fade may just have reached silence and stopped the player.
    if (core.read32(player + 4) & kPlayerStopped) return unlock();
    uint32_t count = core.read8(player + 8);
    if (count > 16) return sound_driver_error(runner, kSoundErrorRange, player + 8);
    // A count of 0 still runs one track.
    if (count == 0) count = 1;
    uint32_t tracks = core.read32(player + 44);
    // Adds the tempo word to what the last frame left over; each 150 is one tick. With a tempo
    // word of 200 and nothing left over, three frames hold 200, 250 and 300, giving 1, 1 and 2
    // ticks and leaving 50, 100 and 0.
    uint32_t accumulator = uint16_t(core.read16(player + 34) + core.read16(player + 32));
    core.write16(player + 34, uint16_t(accumulator));
    uint32_t ticks = 0;
    while (accumulator >= 150) {
        if (ticks == kTickLimit) return sound_driver_error(runner, kSoundErrorLoop, player + 34);
        uint32_t mask = 0;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t track = tracks + 80 * i;
            if (!(core.read8(track) & 0x80)) continue;
            if (!step_music_track(core, runner, player, track, &budget)) return false;
            // The bit is set for a track that was active when the tick began, even if it ended
            // during the tick.
            mask |= 1u << i;
        }
        core.write32(player + 12, core.read32(player + 12) + 1);
        // No track was active at the start of this tick, so the player stops. This comes one tick
        // after the last track has ended.
        if (mask == 0) {
            core.write32(player + 4, kPlayerStopped);
            return unlock();
        }
        core.write32(player + 4, mask);
        accumulator -= 150;
        // Written back on each tick, so the remainder in guest memory is under 150 when the loop
        // ends normally.
        core.write16(player + 34, uint16_t(accumulator));
        ++ticks;
        if (core.bad_access) return finish();
    }
    // Changes are applied once, after all ticks of the frame, so several volume or pitch commands
    // in one frame cost a single update of the channels.
    for (uint32_t i = 0; i < count; ++i)
        if (!apply_track_changes(core, runner, tracks + 80 * i)) return false;
    return unlock();
}

// Moves the fade on by one frame. A period of 0 at player + 36 means no fade; otherwise a step of
// 16 is taken each time the countdown at player + 38 reaches 1. The word at player + 40 holds the
// level, with bit 1 for fading in and bit 0 for keeping the tracks after a fade-out. Steps of 16
// leave both flags untouched.
bool step_music_fade(MachineCore& core, uint32_t player) {
    uint16_t period = core.read16(player + 36);
    if (period == 0) return true;
    uint16_t countdown = core.read16(player + 38);
    if (countdown != 1) {
        core.write16(player + 38, uint16_t(countdown - 1));
        return true;
    }
    core.write16(player + 38, period);
    uint16_t word = core.read16(player + 40);
    uint32_t count = std::min<uint32_t>(core.read8(player + 8), 16);
    uint32_t tracks = core.read32(player + 44);
    if (word & 2) {
        word = uint16_t(word + 16);
        // The fade-in is complete: 242 + 16 = 258 becomes 256, which drops the flag bits and gives
        // a track level of 256 >> 2 = 64, the value a new track starts with. Clearing the period
        // ends the fade.
        if (word > 255) {
            word = 256;
            core.write16(player + 36, 0);
        }
        core.write16(player + 40, word);
    } else {
        uint16_t previous = word;
        word = uint16_t(word - 16);
        core.write16(player + 40, word);
        // Tests the old value because the new one is unsigned and may have wrapped: 1 - 16 gives
        // 0xFFF1, whose low bit still carries the keep flag.
        if (previous <= 16) {
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t track = tracks + 80 * i;
                if (!stop_track(core, track)) return false;
                // Without the keep flag the track is closed for good. With it, the track stays
                // marked active and keeps its sequence pointer.
                if (!(word & 1)) core.write8(track, 0);
            }
            uint32_t status = core.read32(player + 4);
            // Keeping the tracks also keeps their mask bits beside the stop bit; otherwise the
            // stop bit stands alone.
            core.write32(player + 4, (word & 1) ? status | kPlayerStopped : kPlayerStopped);
            core.write16(player + 36, 0);
            return !core.bad_access;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t track = tracks + 80 * i;
        if (!(core.read8(track) & 0x80)) continue;
        // The shift drops the two flag bits and scales the level to 0 to 64. The track then needs
        // new volumes, hence the change bits.
        core.write8(track + 19, uint8_t(word >> 2));
        or_flags(core, track, 3);
    }
    return !core.bad_access;
}

// Runs one track for one tick. Notes are counted down first, so a channel released now can be
// taken by a note that starts in the same tick. Then commands are read until one sets a wait, and
// last the modulation moves on. The budget is shared by all tracks of the player over the whole
// frame.
bool step_music_track(MachineCore& core, ServiceRunner& runner, uint32_t player, uint32_t track, uint32_t* budget) {
    uint32_t channel = core.read32(track + 32);
    for (uint32_t visited = 0; channel != 0; ++visited) {
        if (visited == kChainLimit) return sound_driver_error(runner, kSoundErrorLoop, channel);
        uint32_t next = core.read32(channel + 52);
        if (channel_active(core, channel)) {
            uint8_t gate = core.read8(channel + 16);
            // A gate of 0 does not count down: such a note is held until command 0xCE releases it.
            // A gate of 1 reaches 0 and sets the release bit in the same tick.
            if (gate != 0) {
                core.write8(channel + 16, uint8_t(gate - 1));
                if (gate == 1) core.write8(channel, uint8_t(core.read8(channel) | 0x40));
            }
        } else {
            unlink_music_channel(core, channel);
        }
        if (core.bad_access) break;
        channel = next;
    }
    // Bit 6 marks a track that has not played yet. Its first 64 bytes are cleared and given
    // defaults; the sequence pointer at + 64 lies just past them and survives.
    if (core.read8(track) & 0x40) {
        for (uint32_t i = 0; i < 64; i += 4) core.write32(track + i, 0);
        core.write8(track, 0x80);
        core.write8(track + 15, 2);
        core.write8(track + 19, 64);
        core.write8(track + 25, 22);
        core.write8(track + 36, 1);
    }
    while (core.read8(track + 1) == 0) {
        uint32_t ptr = core.read32(track + 64);
        // Stops a sequence that jumps in a circle without ever setting a wait.
        if (*budget == 0) return sound_driver_error(runner, kSoundErrorLoop, ptr);
        --*budget;
        uint8_t b = core.read8(ptr);
        if (core.bad_access) return sound_driver_error(runner, kSoundErrorBadAccess, core.first_bad_address);
        uint32_t command = b;
        // A byte below 0x80 is an operand that reuses the last command from 0xBD up, so the
        // pointer stays on it for that command to read. In BE 64 98 50 (hex), BE sets the volume
        // to 0x64, 98 waits, and the lone 50 sets the volume again, to 0x50; 98 is below 0xBD and
        // is not remembered.
        if (b >= 0x80) {
            core.write32(track + 64, ptr + 1);
            if (b >= 0xBD) core.write8(track + 7, b);
        } else {
            command = core.read8(track + 7);
            // No repeatable command has been stored since the track was started, so the operand
            // belongs to nothing.
            if (command < 0x80) return sound_driver_error(runner, kSoundErrorSequence, ptr);
        }
        if (command >= 0xCF) {
            if (!start_track_note(core, runner, player, track, command - 0xCF)) return false;
        } else if (command >= 0xB1) {
            core.write8(player + 10, uint8_t(command - 0xB1));
            if (!run_track_command(core, runner, player, track, command)) return false;
            // release_track clears the whole flag byte, so 0 here means the command ended the
            // track. Its wait and modulation must not be touched any more.
            if (core.read8(track) == 0) return true;
        } else {
            // 0x80 to 0xB0 are waits, taken from entries 0 to 48 of the length table.
            core.write8(track + 1, core.read8(kRomLengthTable + command - 0x80));
        }
        if (core.bad_access) return sound_driver_error(runner, kSoundErrorBadAccess, core.first_bad_address);
    }
    // The tick that reads a wait counts as its first: a wait of 24 leaves 23 here, and the next
    // command is read 24 ticks later.
    core.write8(track + 1, uint8_t(core.read8(track + 1) - 1));
    uint8_t speed = core.read8(track + 25);
    uint8_t depth = core.read8(track + 23);
    if (speed != 0 && depth != 0) {
        uint8_t delay = core.read8(track + 28);
        if (delay != 0) {
            core.write8(track + 28, uint8_t(delay - 1));
        } else {
            uint8_t phase = uint8_t(core.read8(track + 26) + speed);
            core.write8(track + 26, phase);
            // Turns the phase byte into a triangle wave between -64 and 64: phases 0, 32, 64, 96,
            // 128, 192 and 224 give 0, 32, 64, 32, 0, -64 and -32. A depth of 32 then halves the
            // result, since the product is shifted down by 6.
            int triangle = int8_t(uint8_t(phase - 64)) < 0 ? int(int8_t(phase)) : 128 - int(phase);
            int8_t value = int8_t((triangle * int(depth)) >> 6);
            // An unchanged value sets no flags, which spares the channels a needless update.
            // Modulation type 0 acts on pitch, the other types on volume or pan.
            if (value != int8_t(core.read8(track + 22))) {
                core.write8(track + 22, uint8_t(value));
                or_flags(core, track, core.read8(track + 24) != 0 ? 3 : 12);
            }
        }
    }
    return !core.bad_access || sound_driver_error(runner, kSoundErrorBadAccess, core.first_bad_address);
}

// Loads the pointer from the four bytes it points at. Callers must leave it on the jump target,
// past any other operands.
void jump_track(MachineCore& core, uint32_t track) {
    uint32_t ptr = core.read32(track + 64);
    core.write32(track + 64, operand32(core, ptr));
}

// Carries out one command from 0xB1 to 0xCE. The pointer is already past the command byte, so ptr
// is the address of the first operand and is what sequence errors report.
bool run_track_command(MachineCore& core, ServiceRunner& runner, uint32_t player, uint32_t track, uint32_t command) {
    uint32_t ptr = core.read32(track + 64);
    // Must come before the table check, which uses the command as an index.
    if (command < 0xB1 || command > 0xCE) return sound_driver_error(runner, kSoundErrorSequence, ptr);
    uint32_t entry;
    switch (check_command_entry(core, command, &entry)) {
    case EntryCheck::kEnd: return end_track_with(core, runner, track, kSoundErrorLoop);
    case EntryCheck::kBad: return sound_driver_error(runner, kSoundErrorRoutine, entry);
    case EntryCheck::kRun: break;
    }
    switch (command) {
    case 0xB1: return end_track_with(core, runner, track, kSoundErrorLoop);
    case 0xB2: jump_track(core, track); return true;
    case 0xB3: {
        uint8_t depth = core.read8(track + 2);
        // The three return addresses fill track + 68 to track + 79. A fourth would land in the
        // next track, as tracks are 80 bytes apart, so the track is ended instead.
        if (depth >= 3) return end_track_with(core, runner, track, kSoundErrorRange);
        // The return address skips the four-byte jump target.
        core.write32(track + 68 + 4 * depth, ptr + 4);
        core.write8(track + 2, uint8_t(depth + 1));
        jump_track(core, track);
        return true;
    }
    case 0xB4: {
        uint8_t depth = core.read8(track + 2);
        // A return without a matching call is ignored and the sequence runs on.
        if (depth > 0) {
            --depth;
            core.write8(track + 2, depth);
            core.write32(track + 64, core.read32(track + 68 + 4 * depth));
        }
        return true;
    }
    // Repeat: a count of 0 jumps back every time. A count of 2 jumps once, then resets the counter
    // and steps over the target, so the passage plays twice in all. The track has a single
    // counter, which nested repeats would share.
    case 0xB5: {
        uint8_t n = next_operand(core, track);
        if (n != 0) {
            uint8_t counter = uint8_t(core.read8(track + 3) + 1);
            core.write8(track + 3, counter);
            if (counter >= n) {
                core.write8(track + 3, 0);
                core.write32(track + 64, core.read32(track + 64) + 4);
                return true;
            }
        }
        jump_track(core, track);
        return true;
    }
    case 0xB9: return run_track_memory_command(core, runner, player, track);
    case 0xBA: core.write8(track + 29, next_operand(core, track)); return true;
    case 0xBB: {
        // The operand is half the tempo, then scaled by player + 30 in 256ths: 75 at a scale of
        // 256 gives 150, one tick per frame. The accumulator for this frame is already filled, so
        // the new tempo counts from the next frame.
        uint16_t tempo = uint16_t(2 * next_operand(core, track));
        core.write16(player + 28, tempo);
        core.write16(player + 32, uint16_t((uint32_t(tempo) * core.read16(player + 30)) >> 8));
        return true;
    }
    case 0xBC: core.write8(track + 10, next_operand(core, track)); or_flags(core, track, 12); return true;
    case 0xBD: {
        uint32_t voice = core.read32(player + 48) + 12 * next_operand(core, track);
        // The track keeps its own copy of the 12-byte voice, so the 0xCD subcommands can change it
        // without touching the voice table.
        for (uint32_t i = 0; i < 12; i += 4) core.write32(track + 36 + i, operand32(core, voice + i));
        return true;
    }
    case 0xBE: core.write8(track + 18, next_operand(core, track)); or_flags(core, track, 3); return true;
    // The operand is centred on 64, so 64 means no pan. The bend (0xC0) and tuning (0xC8) commands
    // use the same form.
    case 0xBF: core.write8(track + 20, uint8_t(next_operand(core, track) - 64)); or_flags(core, track, 3); return true;
    case 0xC0: core.write8(track + 14, uint8_t(next_operand(core, track) - 64)); or_flags(core, track, 12); return true;
    case 0xC1: core.write8(track + 15, next_operand(core, track)); or_flags(core, track, 12); return true;
    case 0xC2:
    case 0xC4: {
        uint8_t v = next_operand(core, track);
        core.write8(track + (command == 0xC2 ? 25 : 23), v);
        // With speed or depth at 0 the modulation no longer moves, so its last offset is cleared
        // rather than left in the pitch or volume.
        if (v == 0) clear_track_modulation(core, track);
        return true;
    }
    case 0xC3: core.write8(track + 27, next_operand(core, track)); return true;
    case 0xC5: {
        uint8_t v = next_operand(core, track);
        if (v != core.read8(track + 24)) {
            core.write8(track + 24, v);
            // Both groups are marked because the old type's effect has to be taken out while the
            // new one is brought in, and they may differ between pitch and volume.
            or_flags(core, track, 0x0F);
        }
        return true;
    }
    case 0xC8: core.write8(track + 12, uint8_t(next_operand(core, track) - 64)); or_flags(core, track, 12); return true;
    case 0xCC: {
        uint8_t r = next_operand(core, track);
        uint8_t v = next_operand(core, track);
        // 0x4000060 is the start of the console's sound registers; the first operand is the offset
        // from there.
        core.write8(0x4000060 + r, v);
        return true;
    }
    case 0xCD: {
        uint8_t sub = next_operand(core, track);
        // Track offset for each subcommand. Entries 0, 1 and 3 are placeholders, because those
        // subcommands are handled before the table is used. Offsets 36 to 47 lie in the track's
        // copy of the voice, so they take effect with the next note.
        static constexpr uint8_t kByteField[12] = {0, 0, 36, 0, 44, 45, 46, 47, 30, 31, 38, 39};
        if (sub == 0 || sub == 3) return end_track_with(core, runner, track, kSoundErrorLoop);
        if (sub == 1) {
            uint32_t p = core.read32(track + 64);
            core.write32(track + 40, operand32(core, p));
            core.write32(track + 64, p + 4);
            return true;
        }
        if (sub >= 12) return sound_driver_error(runner, kSoundErrorSequence, ptr);
        core.write8(track + kByteField[sub], next_operand(core, track));
        return true;
    }
    case 0xCE: {
        uint8_t b = operand8(core, ptr);
        uint8_t key;
        // The key is optional: a byte from 0x80 up is the next command, so the pointer stays and
        // the track's last key is used.
        if (b < 0x80) {
            key = b;
            core.write8(track + 5, key);
            core.write32(track + 64, ptr + 1);
        } else {
            key = core.read8(track + 5);
        }
        uint32_t channel = core.read32(track + 32);
        for (uint32_t visited = 0; channel != 0; ++visited) {
            if (visited == kChainLimit) return sound_driver_error(runner, kSoundErrorLoop, channel);
            uint8_t status = core.read8(channel);
            // Matches the key as written in the sequence, kept at channel + 17, not the playing
            // key at + 8, which a drum voice may replace. New notes are linked at the head, so the
            // newest held match is the one released.
            if ((status & 0x83) && !(status & 0x40) && core.read8(channel + 17) == key) {
                core.write8(channel, uint8_t(status | 0x40));
                break;
            }
            channel = core.read32(channel + 52);
            if (core.bad_access) break;
        }
        return true;
    }
    default:  // 0xB6-0xB8, 0xC6, 0xC7, 0xC9-0xCB
        return sound_driver_error(runner, kSoundErrorSequence, ptr);
    }
}

// Works on the byte memory that player + 24 points to. Operations 0 to 5 set, add or subtract,
// wrapping at 256; 6 to 17 compare and jump if the comparison holds. In each group the upper half
// takes its second value from memory: 1 adds the operand itself, 4 adds the byte it points to.
bool run_track_memory_command(MachineCore& core, ServiceRunner& runner, uint32_t player, uint32_t track) {
    uint8_t op = next_operand(core, track);
    uint8_t offset = next_operand(core, track);
    uint8_t v = next_operand(core, track);
    uint32_t memory = core.read32(player + 24);
    uint32_t target = memory + offset;
    if (op < 6) {
        if (op >= 3) v = core.read8(memory + v);
        uint8_t t = core.read8(target);
        switch (op % 3) {
        case 0: t = v; break;
        case 1: t = uint8_t(t + v); break;
        default: t = uint8_t(t - v); break;
        }
        core.write8(target, t);
        return true;
    }
    // Higher operations do nothing, but their three operands have been consumed, so the sequence
    // stays in step.
    if (op >= 18) return true;
    if (op >= 12) v = core.read8(memory + v);
    uint8_t t = core.read8(target);
    bool holds = false;
    switch ((op - 6) % 6) {
    case 0: holds = t == v; break;
    case 1: holds = t != v; break;
    case 2: holds = t > v; break;
    case 3: holds = t >= v; break;
    case 4: holds = t <= v; break;
    default: holds = t < v; break;
    }
    if (!holds) {
        // When the comparison fails, the four-byte jump target is stepped over.
        core.write32(track + 64, core.read32(track + 64) + 4);
        return true;
    }
    // The jump belongs to command 0xB2, so that command's table entry must still be the
    // cartridge's own before jump_track may replace it.
    uint32_t entry = core.read32(kSoundCommandTable + 4);
    if (routine(entry) != routine(core.read32(kRomCommandTable + 4)))
        return sound_driver_error(runner, kSoundErrorRoutine, entry);
    jump_track(core, track);
    return true;
}

// Reads the note's operands, resolves the voice, finds a channel, links it to the track and fills
// it in. A note that finds no channel is dropped and still returns success, so the track plays on.
bool start_track_note(MachineCore& core, ServiceRunner& runner, uint32_t player, uint32_t track,
                      uint32_t length_index) {
    const uint32_t area = kSoundArea;
    if (length_index > 48) return sound_driver_error(runner, kSoundErrorSequence, core.read32(track + 64));
    core.write8(track + 4, core.read8(kRomLengthTable + length_index));
    // Up to three bytes below 0x80: key, velocity, gate addition.
    for (int i = 0; i < 3; ++i) {
        uint32_t ptr = core.read32(track + 64);
        uint8_t b = operand8(core, ptr);
        // A missing operand leaves the track's earlier key or velocity in force, so a bare note
        // command repeats the last note.
        if (b >= 0x80) break;
        if (i == 0) core.write8(track + 5, b);
        if (i == 1) core.write8(track + 6, b);
        if (i == 2) core.write8(track + 4, uint8_t(core.read8(track + 4) + b));
        core.write32(track + 64, ptr + 1);
    }
    uint32_t voice = track + 36;
    uint32_t key = core.read8(track + 5);
    int8_t pan_offset = 0;
    uint8_t type = core.read8(voice);
    if (type & 0xC0) {
        // Bit 6 looks the key up in a table to get the voice index; with bit 7 alone the key is
        // the index.
        uint32_t index = (type & 0x40) ? core.read8(core.read32(voice + 8) + key) : key;
        bool drum = type & 0x80;
        voice = core.read32(voice + 4) + 12 * index;
        type = core.read8(voice);
        // A voice reached through a split or drum set may not be another one; the note is dropped.
        if (type & 0xC0) return !core.bad_access || sound_driver_error(runner, kSoundErrorBadAccess, core.first_bad_address);
        if (drum) {
            // A drum voice plays at its own key, while track + 5 keeps the written key for command
            // 0xCE to match.
            key = core.read8(voice + 1);
            uint8_t pan = core.read8(voice + 3);
            // With bit 7 set the pan is centred on 192: 224 gives 64 and 128 gives -128.
            if (pan & 0x80) pan_offset = int8_t(uint8_t(2 * (int(pan) - 192)));
        }
    }
    uint32_t priority = std::min<uint32_t>(255, core.read8(track + 29) + core.read8(player + 9));
    uint32_t tone = type & 7;
    uint32_t channel = 0;
    if (tone != 0) {
        uint32_t array = core.read32(area + 28);
        if (array == 0) return true;
        if (tone > 4) return sound_driver_error(runner, kSoundErrorRange, voice);
        // Each tone type has one fixed channel, so the new note either takes that one or is
        // dropped.
        channel = array + 64 * (tone - 1);
        uint8_t status = core.read8(channel);
        if ((status & 0xC7) && !(status & 0x40)) {
            uint32_t their = core.read8(channel + 19);
            // A sounding note with higher priority keeps the channel. On equal priority the track
            // at the lower address wins; a track may always replace its own note.
            if (their > priority || (their == priority && core.read32(channel + 44) < track)) return true;
        }
    } else {
        uint32_t channels = core.read8(area + 6);
        if (channels > 12) return sound_driver_error(runner, kSoundErrorRange, area + 6);
        if (channels == 0) channels = 1;
        uint32_t candidate = 0;
        bool candidate_releasing = false;
        // The comparison starts from the new note itself, so a sounding channel is taken only if
        // it ranks no higher. For priority 10 against sounding notes of 12, 8 and 5, the one with
        // 5 is taken.
        uint32_t ref_priority = priority;
        uint32_t ref_track = track;
        for (uint32_t i = 0; i < channels; ++i) {
            uint32_t c = area + 80 + 64 * i;
            uint8_t status = core.read8(c);
            if ((status & 0xC7) == 0) {
                candidate = c;
                break;
            }
            uint32_t p = core.read8(c + 19);
            uint32_t t = core.read32(c + 44);
            if (status & 0x40) {
                // The first releasing channel beats any sounding one, whatever its priority. From
                // then on only releasing channels compete, measured against this one.
                if (!candidate_releasing) {
                    candidate_releasing = true;
                    candidate = c;
                    ref_priority = p;
                    ref_track = t;
                    continue;
                }
            } else if (candidate_releasing) {
                continue;
            }
            // The lowest priority gives way; among equals it is the track at the higher address.
            if (p < ref_priority || (p == ref_priority && t >= ref_track)) {
                candidate = c;
                ref_priority = p;
                ref_track = t;
            }
        }
        if (candidate == 0) return !core.bad_access || sound_driver_error(runner, kSoundErrorBadAccess, core.first_bad_address);
        channel = candidate;
    }
    // The channel must leave its old track's chain before its link fields are overwritten, or that
    // chain would run on into this track's notes.
    unlink_music_channel(core, channel);
    uint32_t head = core.read32(track + 32);
    core.write32(channel + 48, 0);
    core.write32(channel + 52, head);
    if (head != 0) core.write32(head + 48, channel);
    core.write32(track + 32, channel);
    core.write32(channel + 44, track);
    uint8_t delay = core.read8(track + 27);
    core.write8(track + 28, delay);
    // With a delay the note starts without modulation; with none, the modulation carries on across
    // notes.
    if (delay != 0) clear_track_modulation(core, track);
    // Brings the track's volume and pitch bytes up to date, since the lines below read them for
    // the new channel.
    update_track_volume_pitch(core, track);

    // Copies gate, key and velocity in one word. The fourth byte is the track's stored command and
    // is replaced by the priority on the next line, so the order matters.
    core.write32(channel + 16, core.read32(track + 4));
    core.write8(channel + 19, uint8_t(priority));
    // The key before the track's shift, so that apply_track_changes can add a new shift later.
    core.write8(channel + 8, uint8_t(key));
    core.write8(channel + 20, uint8_t(pan_offset));
    core.write8(channel + 1, type);
    core.write32(channel + 36, core.read32(voice + 4));
    core.write32(channel + 4, core.read32(voice + 8));
    core.write8(channel + 12, core.read8(track + 30));
    core.write8(channel + 13, core.read8(track + 31));
    set_channel_stereo_volume(core, channel, track);

    uint32_t k = pitch_key(core, track, key);
    uint32_t fine = core.read8(track + 9);
    uint32_t frequency;
    if (tone != 0) {
        core.write8(channel + 30, core.read8(voice + 2));
        uint8_t sweep = core.read8(voice + 3);
        // A sweep byte with bit 7 set or with bits 4 to 6 clear is replaced by 8: 0x15 is kept,
        // 0x05 becomes 8.
        core.write8(channel + 31, (sweep & 0x80) || !(sweep & 0x70) ? 8 : sweep);
        if (!tone_frequency_word_ok(core, runner)) return false;
        frequency = psg_frequency_for_key(core, tone, k, fine);
    } else {
        frequency = sample_frequency_for_key(core, core.read32(voice + 4), k, fine);
    }
    core.write32(channel + 32, frequency);
    // The start request is written after all the other channel fields have been filled in.
    core.write8(channel, 0x80);
    core.write8(track, uint8_t(core.read8(track) & 0xF0));
    return !core.bad_access || sound_driver_error(runner, kSoundErrorBadAccess, core.first_bad_address);
}

// Recomputes the track's two volumes if bit 0 is set and its pitch if bit 2 is set, then clears
// just those bits. Bits 1 and 3 stay for apply_track_changes.
void update_track_volume_pitch(MachineCore& core, uint32_t track) {
    uint8_t flags = core.read8(track);
    int modulation = int8_t(core.read8(track + 22));
    uint8_t type = core.read8(track + 24);
    if (flags & 1) {
        // Volume 127 at the full fade level of 64 gives 254. Modulation type 1 scales this by
        // (modulation + 128) / 128; type 2 shifts the pan instead.
        int v = (int(core.read8(track + 18)) * core.read8(track + 19)) >> 5;
        if (type == 1) v = (v * (modulation + 128)) >> 7;
        int pan = 2 * int(int8_t(core.read8(track + 20))) + int8_t(core.read8(track + 21));
        if (type == 2) pan += modulation;
        pan = std::clamp(pan, -128, 127);
        core.write8(track + 16, uint8_t(((pan + 128) * v) >> 8));
        core.write8(track + 17, uint8_t(((127 - pan) * v) >> 8));
    }
    if (flags & 4) {
        int shift = int(int8_t(core.read8(track + 10))) + int8_t(core.read8(track + 11));
        // Pitch in 256ths of a key: a shift counts 64 and the sum is multiplied by 4. A bend of 32
        // with range 2 is also 64, so it raises the pitch by one key. The signed whole keys go to
        // + 8 and the fraction to + 9.
        int p = ((shift << 6) + int8_t(core.read8(track + 12)) + int(int8_t(core.read8(track + 14))) * core.read8(track + 15)) * 4 +
                core.read8(track + 13);
        if (type == 0) p += modulation * 16;
        core.write8(track + 8, uint8_t(p >> 8));
        core.write8(track + 9, uint8_t(p & 0xFF));
    }
    core.write8(track, uint8_t(flags & 0xFA));
}

// Combines the note's velocity and pan offset with the track's two volumes. Velocity 127, volume
// 127 and pan 0 give 126 on the right; a strong pan on both track and note can exceed a byte,
// hence the limit of 255.
void set_channel_stereo_volume(MachineCore& core, uint32_t channel, uint32_t track) {
    uint32_t velocity = core.read8(channel + 18);
    int pan = int8_t(core.read8(channel + 20));
    uint32_t right = (velocity * core.read8(track + 16) * uint32_t(pan + 128)) >> 14;
    uint32_t left = (velocity * core.read8(track + 17) * uint32_t(127 - pan)) >> 14;
    core.write8(channel + 2, uint8_t(std::min<uint32_t>(255, right)));
    core.write8(channel + 3, uint8_t(std::min<uint32_t>(255, left)));
}

// Passes a track's pending changes to its linked channels and unlinks those that have fallen
// silent. Tracks that are inactive or have nothing pending are skipped.
bool apply_track_changes(MachineCore& core, ServiceRunner& runner, uint32_t track) {
    uint8_t flags = core.read8(track);
    if (!(flags & 0x80) || !(flags & 0x0F)) return true;
    update_track_volume_pitch(core, track);
    flags = core.read8(track);
    uint32_t channel = core.read32(track + 32);
    for (uint32_t visited = 0; channel != 0; ++visited) {
        if (visited == kChainLimit) return sound_driver_error(runner, kSoundErrorLoop, channel);
        uint32_t next = core.read32(channel + 52);
        if (!channel_active(core, channel)) {
            unlink_music_channel(core, channel);
        } else {
            bool tone = tone_channel(core, channel);
            if (flags & 2) {
                set_channel_stereo_volume(core, channel, track);
                // Tone channels also get a mark at + 29, bit 0 for volume and bit 1 for pitch.
                if (tone) core.write8(channel + 29, uint8_t(core.read8(channel + 29) | 1));
            }
            if (flags & 8) {
                uint32_t key = pitch_key(core, track, core.read8(channel + 8));
                uint32_t fine = core.read8(track + 9);
                if (tone) {
                    if (!tone_frequency_word_ok(core, runner)) return false;
                    core.write32(channel + 32, psg_frequency_for_key(core, core.read8(channel + 1) & 7, key, fine));
                    core.write8(channel + 29, uint8_t(core.read8(channel + 29) | 2));
                } else {
                    core.write32(channel + 32, sample_frequency_for_key(core, core.read32(channel + 36), key, fine));
                }
            }
        }
        if (core.bad_access) break;
        channel = next;
    }
    core.write8(track, uint8_t(core.read8(track) & 0xF0));
    return !core.bad_access || sound_driver_error(runner, kSoundErrorBadAccess, core.first_bad_address);
}

// Scales the sample's own rate, at + 4 in its header, by a 32-bit fraction for the key. The
// fraction is interpolated between this key and the next in 256ths, so fine 128 lies halfway.
uint32_t sample_frequency_for_key(MachineCore& core, uint32_t sample_header, uint32_t key, uint32_t fine) {
    // The interpolation also reads key + 1, so the key stops at 178 with the fraction at its
    // highest.
    if (key >= 179) {
        key = 178;
        fine = 255;
    }
    auto base = [&](uint32_t k) {
        // The low four bits pick a base value and the high four say how often to halve it: 0x23 is
        // base value 3 shifted right by 2.
        uint8_t s = core.read8(kRomSamplePitch + k);
        return core.read32(kRomSampleBase + 4 * (s & 15)) >> (s >> 4);
    };
    int64_t f = base(key);
    int64_t f_next = base(key + 1);
    uint32_t interpolated = uint32_t(f + ((int64_t(fine) * (f_next - f)) >> 8));
    return uint32_t((uint64_t(core.read32(sample_header + 4)) * interpolated) >> 32);
}

// Gives the frequency value for a tone channel. Type 4 takes a byte straight from the noise table,
// where key 40 reads entry 19 and fine is ignored; the other types interpolate between two keys.
uint32_t psg_frequency_for_key(MachineCore& core, uint32_t tone_type, uint32_t key, uint32_t fine) {
    if (tone_type == 4) {
        if (key <= 20) return core.read8(kRomNoiseTable);
        if (key <= 80) return core.read8(kRomNoiseTable + key - 21);
        return core.read8(0x86E9E0F);
    }
    // The table starts at key 36, so lower keys play as 36 without a fraction. Above 166 the key
    // stays at 166 with the fraction at its highest.
    if (key <= 35) {
        key = 0;
        fine = 0;
    } else {
        key -= 36;
        if (key > 130) {
            key = 130;
            fine = 255;
        }
    }
    auto base = [&](uint32_t k) {
        uint8_t s = core.read8(kRomTonePitch + k);
        // Base values are signed, so the shift keeps their sign; adding 2048 at the end turns the
        // interpolated offset into the register value.
        return int32_t(int16_t(core.read16(kRomToneBase + 2 * (s & 15)))) >> (s >> 4);
    };
    int32_t f = base(key);
    int32_t f_next = base(key + 1);
    return uint32_t(f + (((f_next - f) * int32_t(fine)) >> 8) + 2048);
}

// Ends a track gently: its active notes are put into release and die away on their own, and the
// channels are unlinked. The cleared flag byte tells step_music_track that the track is over.
bool release_track(MachineCore& core, uint32_t track) {
    uint32_t channel = core.read32(track + 32);
    for (uint32_t visited = 0; channel != 0; ++visited) {
        if (visited == kChainLimit) return false;
        uint32_t next = core.read32(channel + 52);
        uint8_t status = core.read8(channel);
        if (status & 0xC7) core.write8(channel, uint8_t(status | 0x40));
        unlink_music_channel(core, channel);
        if (core.bad_access) return false;
        channel = next;
    }
    core.write8(track, 0);
    return !core.bad_access;
}

// Cuts a track's notes off at once, unlike release_track, and empties its chain. The track's flag
// byte is left for the caller: step_music_fade clears it or keeps it.
bool stop_track(MachineCore& core, uint32_t track) {
    if (!(core.read8(track) & 0x80)) return !core.bad_access;
    uint32_t channel = core.read32(track + 32);
    for (uint32_t visited = 0; channel != 0; ++visited) {
        if (visited == kChainLimit) return false;
        uint32_t next = core.read32(channel + 52);
        if (core.read8(channel) != 0) {
            uint32_t tone = core.read8(channel + 1) & 7;
            // Clearing the channel's status does not by itself quiet the tone hardware, so that is
            // done separately.
            if (tone != 0) silence_psg_channel(core, tone);
            core.write8(channel, 0);
        }
        // An owner of 0 marks the channel as unlinked, so a later unlink_music_channel leaves it
        // alone.
        core.write32(channel + 44, 0);
        if (core.bad_access) return false;
        channel = next;
    }
    core.write32(track + 32, 0);
    return !core.bad_access;
}

// Takes a channel out of its track's doubly linked chain. A channel without an owner is in no
// chain, so calling this twice does no harm.
void unlink_music_channel(MachineCore& core, uint32_t channel) {
    uint32_t track = core.read32(channel + 44);
    if (track == 0) return;
    uint32_t previous = core.read32(channel + 48);
    uint32_t next = core.read32(channel + 52);
    if (previous != 0) {
        core.write32(previous + 52, next);
    } else {
        // Without a previous channel this one was the head, so the track must point to the next.
        core.write32(track + 32, next);
    }
    if (next != 0) core.write32(next + 48, previous);
    core.write32(channel + 44, 0);
}

// Resets the phase and the current offset, and marks pitch or volume as changed so that the offset
// is also taken out of the notes already sounding.
void clear_track_modulation(MachineCore& core, uint32_t track) {
    core.write8(track + 26, 0);
    core.write8(track + 22, 0);
    or_flags(core, track, core.read8(track + 24) != 0 ? 3 : 12);
}

}  // namespace pn
