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

// Shows the folder in the desktop's file manager (xdg-open); false when
// xdg-open is not on the PATH, else what the opener does is not checked. No
// shell is involved, so the path is never read as a command.
bool open_in_file_manager(const std::filesystem::path& folder);

}  // namespace pn
