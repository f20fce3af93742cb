// Event-script opcodes that move graphics, drive the music players and read
// or write the save. Each is a thin front end of its service; what they add
// is the operand layout, the staging of video memory while the display is on,
// and which failures stop the script.
#include "engine/event_opcode_groups.h"
#include "engine/game_variables.h"
#include "engine/scene_loading.h"
#include "machine/bios.h"
#include "machine/machine_core.h"
#include "services/dma_queue.h"
#include "services/heap.h"
#include "services/save_data.h"
#include "services/sound_driver.h"

namespace pn {

namespace {

constexpr uint32_t kDispcnt = 0x04000000;
constexpr uint32_t kDma3Source = 0x040000D4;
constexpr uint32_t kDma3Destination = 0x040000D8;
constexpr uint32_t kDma3Control = 0x040000DC;
constexpr uint32_t kPaletteRam = 0x05000000;
// First address past the 1 KB of palette memory, so range tests use it as an exclusive end.
constexpr uint32_t kPaletteEnd = 0x05000400;
constexpr uint32_t kVideoRam = 0x06000000;
constexpr uint32_t kPaletteStaging = 0x0201C720;
constexpr uint32_t kLz77Limit = 0x40000;

// The music players the field and temporary songs use, by player number.
constexpr uint32_t kPlayerAddresses = 0x02000120;
// Non-zero while a player is faded out: it holds the period opcode 11 used, which play reuses to
// bring the song back.
constexpr uint32_t kFadePeriods = 0x03000040;  // u8 per player
constexpr uint32_t kLastSongs = 0x03000020;    // u16 per player
// This is also player 1's byte in kFadePeriods (0x03000040 + 1), and player 1 is the field player
// in temporary_song. When opcode 86 sets it to 1, play sees a pending fade with period 1; when
// play clears the period of player 1, it clears this mark too.
constexpr uint32_t kFieldMusicFaded = 0x03000041;
constexpr uint32_t kFieldSongVariable = 15;
constexpr uint32_t kFieldMusicFlag = 3;

constexpr uint32_t kSaveStatusBlock1 = 0x03002169;

// A 16-bit immediate DMA 3 transfer started through the channel's registers.
void dma3_halfwords(MachineCore& core, uint32_t source, uint32_t destination, uint32_t units, bool fixed_source) {
    core.write32(kDma3Source, source);
    core.write32(kDma3Destination, destination);
    // The control word goes last because its enable bit starts the transfer, and the addresses
    // must be set by then. With 0x01000000 the source stays put, so a count of 16 repeats one
    // halfword 16 times; without it the source advances.
    core.write32(kDma3Control, 0x80000000u | (fixed_source ? 0x01000000u : 0u) | (units & 0xFFFF));
}

// The EWRAM copy of a palette or video-memory address; 0 for any other.
uint32_t staging_address(uint32_t destination) {
    if (destination >= kPaletteRam && destination < kPaletteEnd) return kPaletteStaging + (destination - kPaletteRam);
    if (destination >= kVideoRam) return kVideoStaging + (destination - kVideoRam);
    return 0;
}

// The LZ77 header keeps its type in the low byte and the decompressed size in the upper 24 bits:
// 0x00080010 gives 0x800 bytes.
uint32_t lz77_size(MachineCore& core, uint32_t source) { return core.read32(source) >> 8; }

// Opcode 6: graphics through the staging copy, then to video memory or palette.
OpcodeOutcome load_graphics(MachineCore& core, uint32_t pc) {
    core.write32(kArgumentArea, core.read32(pc));
    core.write32(kArgumentArea + 4, core.read32(pc + 4));
    const uint32_t source = core.read32(kArgumentArea);
    const uint32_t destination = core.read32(kArgumentArea + 4);
    const uint32_t staging = staging_address(destination);
    // A destination with no staging copy draws nothing, yet the script still moves on past the 8
    // operand bytes.
    if (staging != 0) {
        if (!decompress_lz77(core, source, staging, kLz77Limit)) return opcode_failed(source);
        const uint32_t size = lz77_size(core, source);
        if (!display_in_forced_blank(core)) {
            queue_dma(core, staging, destination, size);
        } else if (destination < kPaletteEnd) {
            // A staging address was found, so a destination below the palette's end can only be in
            // the palette.
            dma3_halfwords(core, staging, destination, size / 2, false);
        } else {
            dma_copy_now(core, staging, destination, size, false);
        }
    }
    end_opcode_advance(core, 8);
    return kOpcodeOk;
}

// Opcode 7: decompression straight to RAM, or to video memory in forced blank.
OpcodeOutcome decompress_direct(MachineCore& core, uint32_t pc) {
    core.write32(kArgumentArea, core.read32(pc));
    const uint32_t source = core.read32(kArgumentArea);
    const uint32_t destination = resolved_operand(core, pc + 4, 4);
    const bool ram = destination >= 0x02000000 && destination <= 0x03007FFF;
    // While the display is on, a destination from palette memory upwards is left unwritten, and
    // the opcode still succeeds.
    if (ram || (destination >= kPaletteRam && display_in_forced_blank(core))) {
        if (!decompress_lz77(core, source, destination, kLz77Limit)) return opcode_failed(source);
    }
    end_opcode_advance(core, 8);
    return kOpcodeOk;
}

// Opcode 9: a copy to video memory, queued while the display is on.
OpcodeOutcome copy_to_video(MachineCore& core, uint32_t pc) {
    const uint32_t source = resolved_operand(core, pc, 0);
    const uint32_t destination = core.read32(pc + 4);
    const uint16_t bytes = core.read16(pc + 8);
    core.write16(kArgumentArea, bytes);
    if (display_in_forced_blank(core)) {
        dma3_halfwords(core, source, destination, bytes / 2u, false);
    } else {
        // No staging copy is made here: the queue is given the script's own source address.
        queue_dma(core, source, destination, bytes);
    }
    end_opcode_advance(core, 10);
    return kOpcodeOk;
}

// Opcode 24: a halfword fill (mode non-zero) or a byte fill.
OpcodeOutcome fill(MachineCore& core, uint32_t pc) {
    const uint8_t mode = core.read8(pc);
    const uint16_t value = core.read16(pc + 1);
    const uint16_t bytes = core.read16(pc + 3);
    if (mode != 0) {
        const uint32_t destination = core.read32(pc + 5);
        // Only destinations from 0x06000000 up are queued; halfword fills of palette or RAM go out
        // at once even with the display on.
        if (!display_in_forced_blank(core) && destination > 0x05FFFFFF) {
            // The queued fill takes a 32-bit pattern, so the halfword is doubled: 0x1234 becomes
            // 0x12341234.
            queue_dma_fill(core, uint32_t(value) * 0x10001u, destination, bytes);
        } else {
            // The DMA reads its fixed source from guest memory, so the value must be stored there
            // before the transfer starts.
            core.write16(kArgumentArea, value);
            dma3_halfwords(core, kArgumentArea, destination, bytes / 2u, true);
        }
    } else {
        const uint32_t destination = resolved_operand(core, pc + 5, 4);
        // Only the low byte of the value is written. The loop stops at the first failed access,
        // which step_event_script then reports.
        for (uint32_t i = 0; i < bytes && !core.bad_access; ++i) core.write8(destination + i, uint8_t(value));
    }
    end_opcode_advance(core, 9);
    return kOpcodeOk;
}

// Opcodes 52 and 53: an LZ77 block laid out as rows `stride` bytes apart.
OpcodeOutcome load_rows(MachineCore& core, uint32_t opcode, uint32_t pc) {
    const uint32_t source = resolved_operand(core, pc, 0);
    const uint32_t destination = resolved_operand(core, pc + 4, 4);
    const uint32_t row_bytes = core.read16(pc + 8);
    const uint32_t rows = core.read16(pc + 10);
    const uint32_t stride = core.read16(pc + 12);
    // Two 16-bit factors cannot overflow 32 bits, so the product is exact: 64 bytes by 32 rows is
    // 2048, well inside the limit.
    if (row_bytes * rows > kLz77Limit) return opcode_failed(pc);
    const bool blank = display_in_forced_blank(core);
    // Only opcode 52 with the display on uses the staging area, because its rows are queued;
    // opcode 53 copies its rows itself and goes through the heap.
    const bool staged = opcode == 52 && !blank && staging_address(destination) != 0;
    uint32_t buffer = 0;
    if (staged) {
        buffer = staging_address(destination);
        if (!decompress_lz77(core, source, buffer, kLz77Limit)) return opcode_failed(source);
    } else {
        // Without a staging copy of the destination, the block goes through the heap.
        const uint32_t size = lz77_size(core, source);
        // The failed header read is already noted in the core, and step_event_script turns it into
        // the script's error with the failing address.
        if (core.bad_access) return kOpcodeOk;
        buffer = heap_alloc(core, size, true);
        if (buffer == 0) return opcode_failed(source);
        // The limit is the allocated size, not kLz77Limit, because the heap block was requested at
        // just that size.
        if (!decompress_lz77(core, source, buffer, size)) {
            heap_free(core, buffer);
            return opcode_failed(source);
        }
    }
    for (uint32_t j = 0; j < rows && !core.bad_access; ++j) {
        // Rows are packed in the buffer and spaced in the destination: with 40 bytes a row and a
        // stride of 64, row 2 goes from offset 80 to offset 128.
        const uint32_t from = buffer + row_bytes * j;
        const uint32_t to = destination + stride * j;
        if (opcode == 53) {
            copy_or_fill_block(core, from, to, row_bytes / 2);
        } else if (staged) {
            queue_dma(core, from, to, row_bytes);
        } else if (blank) {
            dma3_halfwords(core, from, to, row_bytes / 2, false);
        } else {
            copy_or_fill_block(core, from, to, row_bytes / 2);
        }
    }
    // The staging area is not heap memory, so only a heap buffer is released.
    if (!staged) heap_free(core, buffer);
    end_opcode_advance(core, 14);
    return kOpcodeOk;
}

// The player a song plays on: its number and address; false when the song
// names no usable player.
bool song_player(MachineCore& core, uint32_t song, uint32_t& number, uint32_t& player) {
    number = core.read16(kRomSongTable + 8 * song + 4);
    if (number > 5) return false;
    player = core.read32(kRomPlayerTable + 12 * number);
    return player != 0 && !core.bad_access;
}

// Opcode 10: starts a song, or fades it back in if opcode 11 faded it out and it was the last one
// started on its player.
OpcodeOutcome play(MachineCore& core, uint32_t pc) {
    const uint32_t song = core.read16(pc);
    uint32_t mode = core.read8(pc + 2);
    uint32_t number = 0;
    uint32_t player = 0;
    if (!song_player(core, song, number, player)) return opcode_failed(pc);
    // Mode 3 is how stop asks play_song to stop a song, so a script cannot reach it from here.
    if (mode >= 3) mode = 2;
    if (song >= 200 && song <= 299) write_halfword_variable(core, kFieldSongVariable, uint16_t(song));
    const uint32_t period = core.read8(kFadePeriods + number);
    bool ok = true;
    // After opcode 11 fades out song 210 with period 4, playing 210 in mode 2 fades it in with
    // period 4 instead of starting it.
    if (period != 0 && mode == 2 && core.read16(kLastSongs + 2 * number) == song) {
        start_music_fade(core, player, period, 2);
    } else {
        if (period != 0 && mode == 2) mode = 0;
        ok = play_song(core, song, mode);
    }
    if (!ok) return opcode_failed(pc);
    // Recorded only after success. Clearing the period ends the pending fade, so a later play does
    // not take the player for a faded one.
    core.write16(kLastSongs + 2 * number, uint16_t(song));
    core.write8(kFadePeriods + number, 0);
    end_opcode_advance(core, 3);
    return kOpcodeOk;
}

// Opcode 11: stops one song, at once or by a fade, or all music when the song is 0.
OpcodeOutcome stop(MachineCore& core, uint32_t pc) {
    const uint32_t song = core.read16(pc);
    const uint8_t period = core.read8(pc + 2);
    bool ok = true;
    if (song == 0) {
        ok = stop_or_resume_all_music(core, false);
    } else {
        uint32_t number = 0;
        uint32_t player = 0;
        if (!song_player(core, song, number, player)) return opcode_failed(pc);
        if (period != 0) {
            // The period is stored for play, which uses it to tell a faded player from a stopped
            // one.
            core.write8(kFadePeriods + number, period);
            start_music_fade(core, player, period, 1);
        } else {
            ok = play_song(core, song, 3);
        }
    }
    if (!ok) return opcode_failed(pc);
    end_opcode_advance(core, 3);
    return kOpcodeOk;
}

// Opcode 86: a temporary song over the field music, and the way back.
OpcodeOutcome temporary_song(MachineCore& core, uint32_t pc) {
    const uint32_t song = core.read16(pc);
    const uint8_t back = core.read8(pc + 2);
    const uint8_t period = core.read8(pc + 3);
    const uint32_t temporary = core.read32(kPlayerAddresses);
    const uint32_t field = core.read32(kPlayerAddresses + 4);
    if (temporary == 0 || field == 0) return opcode_failed(pc);
    bool ok = true;
    if (back == 0) {
        if (period == 0) {
            ok = stop_music_player(core, field) && play_song(core, song, 0);
        } else {
            start_music_fade(core, field, period, 1);
            ok = play_song(core, song, 0);
            core.write8(kFieldMusicFaded, 1);
        }
    } else {
        if (period == 0) {
            ok = stop_music_player(core, temporary);
        } else {
            start_music_fade(core, temporary, period, 0);
        }
        if (ok && song != 0) {
            ok = play_song(core, song, 2);
        } else if (ok) {
            // The field song is faded back in only if it was faded out earlier, this return has a
            // period and the flag is clear; otherwise it is requested again by its number from
            // variable 15.
            if (period == 0 || read_flag(core, kFieldMusicFlag) || core.read8(kFieldMusicFaded) == 0) {
                ok = play_song(core, read_halfword_variable(core, kFieldSongVariable), 2);
            } else {
                start_music_fade(core, field, period, 2);
            }
        }
        core.write8(kFieldMusicFaded, 0);
    }
    if (!ok) return opcode_failed(pc);
    end_opcode_advance(core, 4);
    return kOpcodeOk;
}

// Opcode 87: continue (0) or stop (1) all players or those of a bit mask.
OpcodeOutcome pause_players(MachineCore& core, uint32_t pc) {
    const uint8_t action = core.read8(pc);
    const uint8_t players = core.read8(pc + 1);
    if (action >= 2) return opcode_failed(pc);
    if (players == 255) {
        if (!stop_or_resume_all_music(core, action == 0)) return opcode_failed(pc);
    } else {
        // Bit i selects player i, so a mask of 5 means players 0 and 2; bits 6 and 7 are ignored.
        // The first selected player without an address ends the loop with an error.
        for (uint32_t i = 0; i < 6; ++i) {
            if (!(players & (1u << i))) continue;
            const uint32_t player = core.read32(kPlayerAddresses + 4 * i);
            if (player == 0) return opcode_failed(pc);
            if (action == 0) {
                continue_music_player(core, player);
            } else if (!stop_music_player(core, player)) {
                return opcode_failed(pc);
            }
        }
    }
    end_opcode_advance(core, 2);
    return kOpcodeOk;
}

// Opcode 92: sets the tempo and three track controls on the song's player, for the tracks the
// script names.
OpcodeOutcome shape_song(MachineCore& core, uint32_t pc) {
    uint32_t number = 0;
    uint32_t player = 0;
    if (!song_player(core, core.read16(pc), number, player)) return opcode_failed(pc);
    const uint32_t tracks = core.read16(pc + 2);
    set_music_tempo(core, player, core.read16(pc + 6));
    control_music_tracks(core, player, tracks, core.read16(pc + 4), 0);
    // Controls 1 and 2 take signed operands: 0xFFFF here, like 0xFF in the next call, is widened
    // to -1 before the cast back.
    control_music_tracks(core, player, tracks, uint32_t(int32_t(int16_t(core.read16(pc + 8)))), 1);
    control_music_tracks(core, player, tracks, uint32_t(int32_t(int8_t(core.read8(pc + 10)))), 2);
    end_opcode_advance(core, 11);
    return kOpcodeOk;
}

// Opcode 94: waits until the song's player plays another song or reports its end.
OpcodeOutcome wait_for_song(MachineCore& core, uint32_t pc) {
    const uint32_t song = core.read16(pc);
    const uint8_t mode = core.read8(pc + 2);
    uint32_t number = 0;
    uint32_t player = 0;
    if (!song_player(core, song, number, player)) return opcode_failed(pc);
    // Set here because the waiting branch does not call end_opcode_advance.
    core.write32(kOperandLength, 3);
    const uint32_t status = core.read32(player + 4);
    const bool other = core.read32(player) != core.read32(kRomSongTable + 8 * song);
    // Mode 0 also wants the low 16 bits clear: status 0x80000003 counts as ended in mode 1 but not
    // in mode 0.
    const bool ended = mode == 0 ? (status & 0x80000000u) && (status & 0xFFFF) == 0 : (status & 0x80000000u) != 0;
    if (other || ended) {
        end_opcode_advance(core, 3);
    } else {
        // The opcode byte is not zeroed, so the same wait runs again on a later step instead of a
        // new opcode being fetched.
        core.write8(kYieldFlag, 1);
    }
    return kOpcodeOk;
}

// After block 1 is loaded: no valid copy means a new game in this script;
// with one, the loaded game continues at its scene.
OpcodeOutcome continue_loaded_game(MachineCore& core, uint32_t pc, uint32_t advance) {
    if (core.read8(kSaveStatusBlock1) == 0) {
        core.write32(kScriptCallDepth, 0);
        end_opcode_advance(core, advance);
        return kOpcodeOk;
    }
    // Turns all 512 palette entries white, each of the three 5-bit colour parts at its maximum,
    // before the scene is entered.
    for (uint32_t i = 0; i < 512; ++i) core.write16(kPaletteRam + 2 * i, 0x7FFF);
    if (!enter_scene(core, core.read8(kCurrentArea), core.read8(kCurrentEntry))) return opcode_failed(pc);
    return kOpcodeOk;
}

}  // namespace

// Forced blank is bit 7 of the display control register. While it is set nothing is drawn and
// video memory can be written at any moment, which is why the opcodes above then skip the queue.
bool display_in_forced_blank(MachineCore& core) { return (core.read16(kDispcnt) & 0x80) != 0; }

OpcodeOutcome run_graphics_opcode(MachineCore& core, uint32_t opcode, uint32_t pc) {
    switch (opcode) {
    case 6: return load_graphics(core, pc);
    case 7: return decompress_direct(core, pc);
    case 8: {
        const uint32_t source = resolved_operand(core, pc, 0);
        const uint32_t destination = resolved_operand(core, pc + 4, 4);
        dma_copy_now(core, source, destination, core.read16(pc + 8), false);
        end_opcode_advance(core, 10);
        return kOpcodeOk;
    }
    case 9: return copy_to_video(core, pc);
    case 24: return fill(core, pc);
    default: return load_rows(core, opcode, pc);
    }
}

OpcodeOutcome run_sound_opcode(MachineCore& core, uint32_t opcode, uint32_t pc) {
    // This check stands before the whole group: a sound opcode that runs before the driver is
    // ready stops the script with an error.
    if (!is_sound_driver_ready(core)) return opcode_failed(pc);
    switch (opcode) {
    case 10: return play(core, pc);
    case 11: return stop(core, pc);
    case 86: return temporary_song(core, pc);
    case 87: return pause_players(core, pc);
    case 92: return shape_song(core, pc);
    default: return wait_for_song(core, pc);
    }
}

OpcodeOutcome run_save_opcode(MachineCore& core, uint32_t opcode, uint32_t pc) {
    switch (opcode) {
    case 67: {
        const uint8_t block = core.read8(pc);
        if (!load_save_block(core, block)) return opcode_failed(pc);
        // Only block 1 can lead to a scene change, through continue_loaded_game; after the others
        // the script goes on past its 1 operand byte.
        if (block == 1) return continue_loaded_game(core, pc, 1);
        end_opcode_advance(core, 1);
        return kOpcodeOk;
    }
    case 88:
        if (!write_save_record(core, core.read8(pc), core.read8(pc + 1))) return opcode_failed(pc);
        end_opcode_advance(core, 2);
        return kOpcodeOk;
    case 90:
        // Sound DMA stays off for the whole reset; nothing returns between the two calls, so the
        // resume is always reached.
        suspend_sound_dma(core);
        reset_game_variables(core);
        resume_sound_dma(core);
        end_opcode_advance(core, 0);
        return kOpcodeOk;
    case 95:
        if (!write_main_save(core)) return opcode_failed(pc);
        end_opcode_advance(core, 0);
        return kOpcodeOk;
    default:
        if (!load_main_save(core)) return opcode_failed(pc);
        return continue_loaded_game(core, pc, 0);
    }
}

}  // namespace pn
