/*
 * Boots the machine, runs it one frame at a time and services its interrupts. run_frame first
 * advances the hardware, during which service_interrupts and push_sample_pair are called back, and
 * then runs the game's own work in a fixed order. The frame-finished word in guest memory links
 * the two halves: the V-blank handler shows a frame only if its work was completed. Every step
 * reports failure through record_fault, and once a fault is recorded frames, interrupts and
 * samples are all refused. A soft reset is requested inside the interrupt and carried out by
 * run_frame.
 */
#include "machine/frame.h"

#include "engine/actors.h"
#include "engine/background_scripts.h"
#include "engine/event_script.h"
#include "engine/runners.h"
#include "engine/scene_loading.h"
#include "engine/screen_effects.h"
#include "engine/script_threads.h"
#include "machine/machine_core.h"
#include "scenes/scene_services.h"
#include "services/display_shadows.h"
#include "services/dma_queue.h"
#include "services/field_movement.h"
#include "services/heap.h"
#include "services/keypad.h"
#include "services/message_windows.h"
#include "services/random.h"
#include "services/save_data.h"
#include "services/sound_driver.h"
#include "services/window_effects.h"

namespace pn {

namespace {

constexpr uint32_t kFrameFinished = 0x03001F5C;
constexpr uint32_t kSoftResetBlocked = 0x03001F98;
constexpr uint32_t kSoftResetAsked = 0x03002C5C;
constexpr uint32_t kGameFlags = 0x03002180;
constexpr uint32_t kVblankCallback = 0x03002B90;
constexpr uint32_t kGameErrorByte = 0x03002E30;
constexpr uint32_t kInterruptCheckFlags = 0x03007FF8;
constexpr uint32_t kHblankMode = 0x03001F6C;
constexpr uint32_t kVcountMode = 0x03002178;

// The units hand back the pointer they were given at boot, which is the core itself, so the core
// must stay at one address while they are in use.
void handle_interrupts(void* user, uint16_t pending) { service_interrupts(*static_cast<MachineCore*>(user), pending); }

void sink_sample_pair(void* user, int16_t left, int16_t right) {
    push_sample_pair(*static_cast<MachineCore*>(user), left, right);
}

bool runner_fault(MachineCore& core, uint32_t kind, const ScriptRunner& r) {
    return record_fault(core, kind, r.error, r.opcode, r.address);
}

bool runner_fault(MachineCore& core, uint32_t kind, const ServiceRunner& r) {
    return record_fault(core, kind, r.error, r.opcode, r.address);
}

bool boot_fault(MachineCore& core, uint32_t address) { return record_fault(core, kFaultBoot, 0, 0, address); }

bool bad_access_fault(MachineCore& core) { return record_fault(core, kFaultBadAccess, 0, 0, core.first_bad_address); }

// The save reset the game asks for with flag 5: zero the variables, format save memory.
bool run_save_reset(MachineCore& core) {
    core.write8(0x03002BF4, 1);
    // Sound DMA is resumed only on the successful path; the failing returns record a fault, after
    // which no further frame runs.
    suspend_sound_dma(core);
    if (!dma_fill_now(core, 0x02004720, 0, 8192)) return bad_access_fault(core);
    reset_game_variables(core);
    if (!ensure_save_formatted(core)) return boot_fault(core, 0x0E000000);
    // Clearing bit 5 marks the request as served; left set, it would repeat the reset on every
    // frame.
    core.write8(kGameFlags, uint8_t(core.read8(kGameFlags) & ~0x20));
    resume_sound_dma(core);
    return true;
}

}  // namespace

// Returns false in every case so that callers can record and fail in one return statement. A
// pending bad access takes over the kind and address, since it may be what made the reported step
// fail, while detail and opcode stay as the caller gave them.
bool record_fault(MachineCore& core, uint32_t kind, uint32_t detail, uint32_t opcode, uint32_t address) {
    if (core.fault.kind != kFaultNone) return false;
    core.fault.detail = detail;
    core.fault.opcode = opcode;
    core.fault.kind = core.bad_access ? uint32_t(kFaultBadAccess) : kind;
    core.fault.address = core.bad_access ? core.first_bad_address : address;
    return false;
}

bool boot_hardware(MachineCore& core, const uint8_t* rom, uint64_t rom_size, const uint8_t* save) {
    // This clears everything in the core, including the save memory and any earlier fault, so the
    // save argument must not point into the core.
    std::memset(static_cast<void*>(&core), 0, sizeof core);
    core.reset_memory(rom, rom_size);
    if (!rom || rom_size != kRomSize) return boot_fault(core, 0x08000000);
    if (save) std::memcpy(core.save_ram, save, kSaveRamSize);
    init_video_timing(core.video, core, core.framebuffer, handle_interrupts, &core);
    init_sound_unit(core.sound, core, sink_sample_pair, &core);
    init_script_runner(core.event_runner, core, nullptr, 0);
    init_script_runner(core.actor_runner, core, nullptr, 0);
    init_service_runner(core.background_runner, core);
    init_service_runner(core.effect_runner, core);
    init_service_runner(core.window_runner, core);
    init_service_runner(core.sound_runner, core);
    // Interrupts stay masked while boot_machine sets up the game's data, console state and sound
    // driver; it switches them on afterwards.
    core.write16(0x04000000 + kRegIme, 0);
    return true;
}

bool boot_machine(MachineCore& core, const uint8_t* rom, uint64_t rom_size, const uint8_t* save) {
    if (!boot_hardware(core, rom, rom_size, save)) return false;
    if (!copy_initialised_data(core) || !init_console_state(core) || !init_sound_driver(core))
        return boot_fault(core, 0x03007FF0);
    core.write16(0x04000000 + kRegIme, 1);
    init_dma_queue(core);
    reset_key_repeat(core);
    init_heap(core);
    if (!install_sram_routines(core)) return boot_fault(core, 0x0E000000);
    reset_mosaic(core);
    init_window_list(core);
    if (!enter_first_scene(core)) return boot_fault(core, 0x0858DAE4);
    if (core.bad_access) return bad_access_fault(core);
    // Set last, so a boot that failed part-way leaves a core that run_frame refuses.
    core.running = 1;
    return true;
}

bool init_console_state(MachineCore& core) {
    core.write16(0x04000204, 0x45B6);
    core.write16(0x04000008, 8);
    // The interrupt code block copied to IWRAM by DMA3, as the game does.
    core.write32(0x040000D4, 0x080000FC);
    core.write32(0x040000D8, 0x03002280);
    // The control word comes last because writing its high half starts the transfer: enabled,
    // immediate, 0x200 words, so 2048 bytes.
    core.write32(0x040000DC, 0x84000200);
    // The console's firmware jumps through this address on an interrupt; it gets the start of the
    // block just copied.
    core.write32(0x03007FFC, 0x03002280);
    // Enables the V-blank, H-blank and cartridge interrupts. The first two have handlers in
    // service_interrupts; a cartridge interrupt would be recorded as a fault there.
    core.write16(0x04000200, 0x2003);
    core.write16(0x04000004, 8);
    init_display_shadows(core);
    core.write8(kGameErrorByte, 0);
    core.write32(0x03000000, 15042);
    core.write32(0x03000004, 19955);
    // Adds one to the current scanline, so the stored word is never 0.
    core.write32(0x03000008, uint32_t(core.read8(0x04000006)) + 1);
    static constexpr uint16_t kPattern[16] = {0x1111, 0x2222, 0x4444, 0x8888, 0x0101, 0x1010, 0x5555, 0xAAAA,
                                              0x1100, 0x0011, 0x55AA, 0xAA55, 0x5A5A, 0xA5A5, 0x0123, 0x4567};
    for (uint32_t i = 0; i < 16; ++i) core.write16(0x030051B8 + 2 * i, kPattern[i]);
    return !core.bad_access;
}

void advance_frame_hardware(MachineCore& core, KeyMask keys) {
    core.pair_count = 0;
    // The key register is active low: A and Start held, mask 0x0009, read as 0x03F6.
    core.set_io16(kRegKeyinput, uint16_t(~keys & 0x03FF));
    advance_video(core.video, core, core.frame_counter == 0 ? kFirstFrameCycles : kCyclesPerFrame);
}

bool run_frame(MachineCore& core, KeyMask keys) {
    if (!core.running || core.fault.kind != kFaultNone) return false;
    advance_frame_hardware(core, keys);
    // Interrupts ran inside the hardware step and may have recorded a fault, so this is checked
    // before any game work.
    if (core.fault.kind != kFaultNone) return false;
    if (core.soft_reset_requested) {
        // The save needs a copy outside the core because the boot zeroes the core before it reads
        // the save.
        uint8_t save[kSaveRamSize];
        std::memcpy(save, core.save_ram, sizeof save);
        return boot_machine(core, core.rom_data, core.rom_size, save);
    }
    // Cleared only after the hardware step, whose V-blank had to see the previous frame's value.
    // If a later step fails, it stays 0.
    core.write32(kFrameFinished, 0);
    if (!update_keys(core, keys)) return bad_access_fault(core);
    if (core.read8(kGameErrorByte) != 0) return record_fault(core, kFaultGameErrorByte, 0, 0, kGameErrorByte);
    if (!run_event_script(core, core.event_runner, kRunnerBudget))
        return runner_fault(core, kFaultEventScript, core.event_runner);
    if (!update_partner_follow(core)) return record_fault(core, kFaultPartnerFollow, 0, 0, 0x03002A90);
    // The script threads use the same runner as the event script, so the two have to run one after
    // the other.
    if (!run_script_threads(core, core.event_runner, kRunnerBudget))
        return runner_fault(core, kFaultScriptThreads, core.event_runner);
    if (!run_message_windows(core, core.window_runner, kRunnerBudget))
        return runner_fault(core, kFaultMessageWindows, core.window_runner);
    // A requested save reset happens in the middle of the frame, and the remaining steps then run
    // on the cleared variables.
    if ((core.read8(kGameFlags) & 0x20) && !run_save_reset(core)) return false;
    if (!run_background_scripts(core, core.background_runner, kRunnerBudget))
        return runner_fault(core, kFaultBackgroundScripts, core.background_runner);
    if (!run_actors(core, core.actor_runner, kRunnerBudget)) return runner_fault(core, kFaultActors, core.actor_runner);
    if (!run_screen_effects(core, core.effect_runner, kRunnerBudget))
        return runner_fault(core, kFaultScreenEffects, core.effect_runner);
    update_mosaic(core);
    step_random(core);
    core.write32(kFrameFinished, 1);
    // This only asks for a soft reset; the next V-blank interrupt decides on it, and the run_frame
    // call that contains it reboots.
    if (core.read8(kGameFlags) & 0x10) core.write32(kSoftResetAsked, 1);
    // Catches bad accesses from steps whose calls return no status here, such as the mosaic and
    // random updates.
    if (core.bad_access) return bad_access_fault(core);
    // Counts completed frames only. Zero also selects the first frame's cycle count, and a reboot
    // brings it back to zero.
    ++core.frame_counter;
    return true;
}

void service_interrupts(MachineCore& core, uint16_t pending) {
    if (core.fault.kind != kFaultNone) return;
    const uint32_t ime = 0x04000000 + kRegIme;
    // The master enable is cleared while handlers run and put back at the end, even when one of
    // them has recorded a fault.
    uint16_t saved_ime = core.read16(ime);
    core.write16(ime, 0);
    auto no_fault = [&] { return core.fault.kind == kFaultNone; };
    // Read afresh before each later source, because the V-blank work may have changed the enabled
    // or raised interrupts since pending was taken.
    auto live = [&] { return uint16_t(core.io16(kRegIe) & core.io16(kRegIf)); };

    if (pending & 1) {
        // Writing a 1 to an IF bit acknowledges that interrupt.
        core.write16(0x04000202, 1);
        restart_sound_dma(core);
        // Unless blocked, a reset comes from the game's request or from A, B, Select and Start
        // held together, which read as four zero bits.
        bool reset = core.read32(kSoftResetBlocked) == 0 &&
                     (core.read32(kSoftResetAsked) != 0 || (core.io16(kRegKeyinput) & 0xF) == 0);
        if (reset) {
            core.soft_reset_requested = 1;
        } else {
            // If the game's work did not finish, the old sprites and display registers stay on
            // screen; the sound driver below still runs.
            if (core.read32(kFrameFinished) != 0) {
                // The game's sprite buffer to OAM, by DMA3 like the game.
                core.write32(0x040000D4, 0x03003080);
                core.write32(0x040000D8, 0x07000000);
                // 0x100 words are 1024 bytes, the whole of OAM.
                core.write32(0x040000DC, 0x84000100);
                commit_display_registers(core);
                uint32_t callback = core.read32(kVblankCallback);
                // Zero means that no callback is installed; any answer other than kDone becomes an
                // interrupt fault that carries the callback's address.
                if (callback != 0 && run_vblank_callback(core, callback) != kDone)
                    record_fault(core, kFaultInterrupt, 0, 1, callback);
                if (core.read8(0x030034A0) != core.read8(0x03002E20))
                    record_fault(core, kFaultDeferredRing, 0, 0, 0x03000C40);
                // Queued transfers are drained only if neither the callback nor the comparison
                // above recorded a fault.
                if (no_fault()) drain_dma_queue(core);
            }
            if (no_fault() && !run_sound_driver(core, core.sound_runner, kRunnerBudget))
                runner_fault(core, kFaultSoundDriver, core.sound_runner);
            core.write16(kInterruptCheckFlags, uint16_t(core.read16(kInterruptCheckFlags) | 1));
        }
    }
    if ((live() & 2) && no_fault()) {
        core.write16(0x04000202, 2);
        if (!service_hblank(core)) record_fault(core, kFaultInterrupt, 0, 2, core.read8(kHblankMode));
    }
    if ((live() & 4) && no_fault()) {
        core.write16(0x04000202, 4);
        if (!service_vcount(core)) record_fault(core, kFaultInterrupt, 0, 4, core.read8(kVcountMode));
    }
    // Sources from bit 3 upwards have no handler, so an enabled and raised one stops the machine,
    // with its bits kept in the fault's opcode field.
    if ((live() & 0xFFF8) && no_fault()) record_fault(core, kFaultInterrupt, 0, live() & 0xFFF8u, 0x04000202);
    core.write16(ime, saved_ime);
    // Handlers that hit a bad access without reporting it are caught here, after the master enable
    // has been restored.
    if (core.bad_access && no_fault()) bad_access_fault(core);
}

void push_sample_pair(MachineCore& core, int16_t left, int16_t right) {
    if (core.fault.kind != kFaultNone) return;
    // The buffer holds one frame's samples and is emptied at the start of each hardware step; a
    // surplus pair is recorded as a fault.
    if (core.pair_count < kMaxPairsPerFrame) {
        core.audio_buffer[core.pair_count++] = AudioPair{left, right};
    } else {
        record_fault(core, kFaultAudioOverflow, 0, 0, 0);
    }
}

}  // namespace pn
