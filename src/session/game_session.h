#pragma once
// The running game as the host sees it: the verified image, the machine that
// plays it, the bookkeeping that brings its save RAM to "game.sav", and the
// Cable Link. Driven one console frame at a time from the main thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "link/cable_link.h"
#include "link/link_record.h"
#include "machine/frame.h"
#include "machine/machine_core.h"
#include "session/rom_image.h"
#include "session/save_file.h"

namespace pn {

// The host value-initialises it (all zero) and then hands it a link with
// make_cable_link.
struct GameSession {
    RomImage image;
    std::unique_ptr<MachineCore> machine;
    SaveImage snapshot{};  // the save on disk
    SaveImage pending{};   // the newest captured save still to be written
    uint8_t pending_flag = 0;
    LinkRecord link_record{};
    CableLinkOwner link;

    ~GameSession();
};

struct FramebufferView {
    const uint32_t* pixels;
    size_t count;
};

struct AudioView {
    const int16_t* samples;  // left, right, left, ...
    size_t count;            // samples, not pairs
};

// Throws when a machine exists or the image is not the verified one; false
// when the boot failed (the machine stays for the fault screen).
bool start_session(GameSession& session, const std::filesystem::path& data_folder, RomImage image);
bool start_session(GameSession& session, const std::filesystem::path& data_folder, RomImage image,
                   const std::string& expected_digest);
// One console frame; false without a running machine or when it faulted.
// A failed save write throws and keeps the save pending.
bool run_session_frame(GameSession& session, const std::filesystem::path& data_folder, KeyMask keys);
void capture_save(GameSession& session);
void flush_pending_save(GameSession& session, const std::filesystem::path& data_folder);
FramebufferView session_framebuffer(const GameSession& session);
AudioView session_audio_samples(const GameSession& session);
// Writes a pending save first; a failure there changes nothing.
void stop_session(GameSession& session, const std::filesystem::path& data_folder);
// Releases everything without writing; the host writes a pending save first.
void destroy_session(GameSession& session);

}  // namespace pn
