#pragma once
// Small questions to the operating system that the host's start-up asks.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace pn {

// Milliseconds since the system started.
uint64_t system_tick_ms();

// A sans-serif TrueType or OpenType font for the launcher: what fontconfig
// chooses for "sans-serif", else DejaVu Sans at its usual place; nothing when
// neither is a readable file.
std::optional<std::filesystem::path> find_ui_font();

}  // namespace pn

namespace pn {

// A helper program started in the background, watched until it ends.
struct HelperProcess {
    int pid = -1;  // -1: it could not be started
};
enum class HelperState { kRunning, kSucceeded, kFailed };

// Shows the folder in the desktop's file manager through xdg-open, whose
// input and output go to /dev/null, never to a terminal; nothing when
// xdg-open is not on the PATH. No shell is involved, so the path is never read
// as a command.
std::optional<HelperProcess> start_file_manager(const std::filesystem::path& folder);
// Whether the helper still runs, or how it ended (exit code 0 or anything
// else); an ended helper is reaped, and reads as failed after that.
HelperState poll_helper(HelperProcess& helper);

}  // namespace pn
