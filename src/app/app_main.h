#pragma once
// The program's entry: command line, verification and self-test modes,
// start-up, the main loop and shut-down.
#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "session/settings.h"

namespace pn {

struct CommandLine {
    bool smoke_test = false;
    std::optional<std::filesystem::path> data_folder;  // "--data-dir"
    std::filesystem::path verify_image;                // "--verify-rom"; empty: not this mode
};

// The arguments after the program name; throws "Unknown or incomplete
// command-line option." for anything it does not know.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

// "pelloran-native-smoke-" + process id + "-" + tick count.
std::string smoke_folder_name(const std::string& process_id, uint64_t tick_ms);

struct WindowBorders {
    int top = 0, left = 0, bottom = 0, right = 0;
};
struct UsableBounds {
    int x = 0, y = 0, w = 0, h = 0;
};
struct WindowPlacement {
    int w = 0, h = 0;
    int min_w = 0, min_h = 0;
    bool move = false;  // false when the display's bounds are unknown
    int x = 0, y = 0;
};
WindowPlacement place_window(int saved_w, int saved_h, const std::optional<UsableBounds>& bounds,
                             const WindowBorders& borders);

// The program's window, hidden, created at its final size and place on the
// display that holds it (the first one); `settings` takes the size given.
// Null on failure (SDL's error text tells why).
SDL_Window* create_main_window(Settings& settings, WindowPlacement& placement);
// Shows it and places it again: some window systems ignore the place of a
// hidden window, and a window manager's frame is known only now (the size
// given then replaces the one in `settings`).
void show_main_window(SDL_Window* window, Settings& settings, WindowPlacement& placement);

// The whole program; `rom_digest` is the image digest this build accepts.
inline constexpr const char* kNoDisplay =
    "No display was found. Start the program in a graphical session (DISPLAY or WAYLAND_DISPLAY is not set).";
// Why no display could be used: kNoDisplay when neither variable is set, else
// that the display they name cannot be opened, with their values.
std::string no_display_message(const char* display, const char* wayland_display);

// Whether SDL may start its video: a driver named in SDL_VIDEODRIVER or the
// self-test may use anything; otherwise a display must be named, and an
// off-screen driver that SDL fell back to counts as none (`started_driver`,
// null before SDL starts).
bool display_usable(bool self_test, const char* named_driver, const char* display, const char* wayland_display,
                    const char* started_driver);

// Settings that could not be loaded: the failure in the status line, and no
// settings are saved for the rest of the run.
struct AppState;
void report_settings_failure(AppState& app, const std::string& failure);

int app_main(int argc, char** argv, const std::string& rom_digest);
// app_main with the outermost failure handler: standard error, a message
// box, exit code 1.
int run_main_guarded(int argc, char** argv, const std::string& rom_digest);

}  // namespace pn
