/*
 * Starts, steps and stops one game session and carries changed save RAM from the machine to disk.
 * Saves move in two stages: capture_save copies changed RAM into pending, then write_pending puts
 * it on disk and makes it the snapshot that later captures compare with. A frame retries an
 * unwritten save, runs the machine, then captures and writes again, with the link updated before
 * and after the run. A started session must be stopped before the next start.
 */
#include "session/game_session.h"

#include <cstring>
#include <stdexcept>

namespace pn {

static_assert(sizeof(AudioPair) == 2 * sizeof(int16_t), "the audio buffer is read as interleaved samples");

namespace {

// The flag is cleared last, so a write that throws leaves pending and snapshot as they were and
// the next call tries again.
void write_pending(GameSession& session, const std::filesystem::path& data_folder) {
    if (!session.pending_flag) return;
    write_save_file(data_folder, session.pending);
    session.snapshot = session.pending;
    session.pending_flag = 0;
}

}  // namespace

GameSession::~GameSession() { destroy_session(*this); }

bool start_session(GameSession& session, const std::filesystem::path& data_folder, RomImage image) {
    return start_session(session, data_folder, std::move(image), expected_rom_digest());
}

bool start_session(GameSession& session, const std::filesystem::path& data_folder, RomImage image,
                   const std::string& expected_digest) {
    if (session.machine) throw std::runtime_error("Stop the current game before starting another.");
    if (!image || verify_rom(*image, expected_digest) != kRomVerified)
        throw std::runtime_error("A verified KQVD revision 0 ROM is required.");
    // Read before any member changes, so a save that cannot be read leaves the session without a
    // machine.
    SaveImage save = read_save_file(data_folder);
    session.image = std::move(image);
    session.machine = std::make_unique<MachineCore>();
    session.snapshot = save;
    MachineCore& core = *session.machine;
    // A failed boot leaves machine set, so another start throws until stop_session has reset it.
    if (!boot_machine(core, session.image->data(), session.image->size(), save.data())) return false;
    core.link_record = &session.link_record;
    // Picks up a save written during boot, so that it reaches the disk before the first frame.
    capture_save(session);
    flush_pending_save(session, data_folder);
    return true;
}

bool run_session_frame(GameSession& session, const std::filesystem::path& data_folder, KeyMask keys) {
    write_pending(session, data_folder);
    update_link(session.link, session.link_record);
    if (session.machine) session.machine->link_record = &session.link_record;
    MachineCore* core = session.machine.get();
    if (!core || !core->running || core->fault.kind != kFaultNone || !run_frame(*core, keys)) return false;
    if (core->frame_counter == 0) {
        // The game rebooted itself: the link starts over too.
        reset_cable_link(session.link);
        std::memset(&session.link_record, 0, sizeof session.link_record);
    }
    update_link(session.link, session.link_record);
    capture_save(session);
    write_pending(session, data_folder);
    return true;
}

void capture_save(GameSession& session) {
    MachineCore* core = session.machine.get();
    if (!core || !core->save_written) return;
    static_assert(sizeof core->save_ram == kSaveImageSize);
    // Rewriting the bytes already on disk marks nothing as pending. save_written is cleared either
    // way, so the next comparison waits for another write.
    if (std::memcmp(core->save_ram, session.snapshot.data(), kSaveImageSize) != 0) {
        std::memcpy(session.pending.data(), core->save_ram, kSaveImageSize);
        session.pending_flag = 1;
    }
    core->save_written = 0;
}

void flush_pending_save(GameSession& session, const std::filesystem::path& data_folder) {
    write_pending(session, data_folder);
}

FramebufferView session_framebuffer(const GameSession& session) {
    if (!session.machine) return {nullptr, 0};
    return {session.machine->framebuffer, kFramebufferPixels};
}

AudioView session_audio_samples(const GameSession& session) {
    if (!session.machine) return {nullptr, 0};
    const MachineCore& core = *session.machine;
    // Two samples per pair: a pair_count of 100 gives a count of 200.
    return {reinterpret_cast<const int16_t*>(core.audio_buffer), 2 * size_t(core.pair_count)};
}

void stop_session(GameSession& session, const std::filesystem::path& data_folder) {
    flush_pending_save(session, data_folder);
    reset_cable_link(session.link);
    std::memset(&session.link_record, 0, sizeof session.link_record);
    // The machine goes before the image whose bytes it was booted from.
    session.machine.reset();
    session.image.reset();
}

void destroy_session(GameSession& session) {
    release_cable_link(session.link);
    session.machine.reset();
    session.image.reset();
}

}  // namespace pn
