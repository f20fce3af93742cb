/*
 * Runs the desktop program from command line to exit code. run_main_guarded wraps app_main and
 * turns its exceptions into a stderr line, a message box and exit code 1. app_main parses the
 * options, checks that a display can be used, locks the data folder, and then brings up SDL,
 * settings, window, renderer and AppState in that order before entering the loop. Shutdown saves
 * the settings and tears these down in reverse, releasing the lock last. Placement is worked out
 * by place_window and repeated once the window's borders are known, with the fitted size written
 * back to the settings.
 */
#include "app/app_main.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "app/app_state.h"
#include "app/embedded_resources.h"
#include "app/file_dialog.h"
#include "app/game_control.h"
#include "app/launcher.h"
#include "app/main_loop.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/profile.h"
#include "platform/system_info.h"
#include "session/rom_image.h"

namespace pn {

namespace {

constexpr const char* kWindowTitle = "Pelloran: Tup-Tup Tanglewood";
constexpr const char* kBadOption = "Unknown or incomplete command-line option.";

// The text is copied into the exception here, before unwinding reaches SdlGuard and shuts SDL
// down.
[[noreturn]] void throw_sdl_error() { throw std::runtime_error(SDL_GetError()); }

// Covers the paths that leave app_main by exception. It is created after SDL_Init succeeds and
// before the window and renderer, so those are destroyed first.
struct SdlGuard {
    ~SdlGuard() { SDL_Quit(); }
};
struct WindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct ImguiGuard {
    ~ImguiGuard() { shutdown_imgui(); }
};

std::filesystem::path make_smoke_folder() {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / smoke_folder_name(process_id_text(), system_tick_ms());
    // An existing folder is refused, not reused, because the self-test deletes its folder with
    // everything in it at the end.
    if (!std::filesystem::create_directory(folder)) throw std::runtime_error("Smoke-test directory already exists.");
    return folder;
}

// Returns 0 for the expected image and 2 for any other. An exception gives 1 through
// run_main_guarded, so a script can tell a wrong image from other failures.
int verify_only(const std::filesystem::path& image, const std::string& rom_digest) {
    std::vector<uint8_t> bytes = read_whole_file(image, kRomImageSize);
    if (verify_rom(bytes, rom_digest) != kRomVerified) return 2;
    std::fputs("KQVD revision 0: SHA-256 verified\n", stdout);
    std::fflush(stdout);
    return 0;
}

std::optional<UsableBounds> usable_bounds(int display) {
    SDL_Rect rect{};
    // The index can be negative, as SDL reports a failed display lookup that way. The empty result
    // makes place_window keep the saved size and set no position.
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &rect) != 0) return std::nullopt;
    return UsableBounds{rect.x, rect.y, rect.w, rect.h};
}

}  // namespace

// A later option overrides an earlier one of the same kind. An option that lacks its value falls
// through to the error, while a value is taken as it stands: "--data-dir --smoke-test" names a
// folder called "--smoke-test".
CommandLine parse_command_line(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        bool has_value = i + 1 < arguments.size();
        if (argument == "--smoke-test") {
            line.smoke_test = true;
        } else if (argument == "--data-dir" && has_value) {
            line.data_folder = std::filesystem::path(arguments[++i]);
        } else if (argument == "--verify-rom" && has_value) {
            line.verify_image = std::filesystem::path(arguments[++i]);
        } else {
            throw std::runtime_error(kBadOption);
        }
    }
    return line;
}

std::string smoke_folder_name(const std::string& process_id, uint64_t tick_ms) {
    // Process 4321 at tick 99000 gives "pelloran-native-smoke-4321-99000".
    return "pelloran-native-smoke-" + process_id + "-" + std::to_string(tick_ms);
}

// The sizes are those of the client area, so the borders are taken off the usable area before
// fitting. Without bounds the saved size also serves as the usable size.
WindowPlacement place_window(int saved_w, int saved_h, const std::optional<UsableBounds>& bounds,
                             const WindowBorders& b) {
    int usable_w = saved_w, usable_h = saved_h;
    if (bounds) {
        usable_w = bounds->w - b.left - b.right;
        usable_h = bounds->h - b.top - b.bottom;
    }
    WindowSize size = initial_window_size(saved_w, saved_h, usable_w, usable_h);
    WindowPlacement placement;
    placement.w = size.width;
    placement.h = size.height;
    // The minimum never exceeds the chosen size: a 1280-wide window gets 640, a 500-wide one gets
    // 500.
    placement.min_w = std::min(size.width, 640);
    placement.min_h = std::min(size.height, 480);
    if (bounds) {
        placement.move = true;
        // Centres the frame and gives the corner of the client area. For bounds at 0 of width
        // 1920, borders of 1 on each side and a 960-wide window, x = 1 + (1920 - 960 - 2) / 2 =
        // 480.
        placement.x = bounds->x + b.left + (bounds->w - size.width - b.left - b.right) / 2;
        placement.y = bounds->y + b.top + (bounds->h - size.height - b.top - b.bottom) / 2;
    }
    return placement;
}

// app_main asks twice: before SDL_Init with a null started_driver, to test the environment alone,
// and afterwards with the driver SDL chose. A self-test or an explicitly named driver passes both
// times, even if that driver is invisible.
bool display_usable(bool self_test, const char* named_driver, const char* display, const char* wayland_display,
                    const char* started_driver) {
    // A variable that is set but empty counts as not set.
    auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
    if (self_test || set(named_driver)) return true;
    if (!set(display) && !set(wayland_display)) return false;
    if (!started_driver) return true;
    std::string_view driver(started_driver);
    return driver != "offscreen" && driver != "dummy";
}

// With ":0" and "wayland-0" the message names DISPLAY (":0") or WAYLAND_DISPLAY ("wayland-0").
// With neither set it is the general kNoDisplay text.
std::string no_display_message(const char* display, const char* wayland_display) {
    auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
    std::string named;
    if (set(display)) named = std::string("DISPLAY (\"") + display + "\")";
    if (set(wayland_display))
        named += std::string(named.empty() ? "" : " or ") + "WAYLAND_DISPLAY (\"" + wayland_display + "\")";
    if (named.empty()) return kNoDisplay;
    return "Cannot open the display named by " + named +
           ". Check that its server is running, or start the program in a graphical session.";
}

namespace {

WindowBorders window_borders(SDL_Window* window) {
    WindowBorders borders;
    // SDL takes the sides in the order top, left, bottom, right. A failed query is turned into all
    // zeros, which has_borders treats as nothing known.
    if (SDL_GetWindowBordersSize(window, &borders.top, &borders.left, &borders.bottom, &borders.right) != 0)
        borders = WindowBorders{};
    return borders;
}

bool has_borders(const WindowBorders& b) { return b.top || b.left || b.bottom || b.right; }

// Size and place again for borders learnt after the first placement.
void place_with_borders(SDL_Window* window, Settings& settings, WindowPlacement& placement,
                        const WindowBorders& borders) {
    // The display is looked up again, as the window may not be on display 0. The settings already
    // hold the size from the first placement, so the fit starts from that.
    placement = place_window(settings.window_width, settings.window_height,
                             usable_bounds(SDL_GetWindowDisplayIndex(window)), borders);
    SDL_SetWindowSize(window, placement.w, placement.h);
    SDL_SetWindowMinimumSize(window, placement.min_w, placement.min_h);
    if (placement.move) SDL_SetWindowPosition(window, placement.x, placement.y);
    // The fitted size replaces the saved one, so a later placement or save works from what is
    // really on screen.
    settings.window_width = placement.w;
    settings.window_height = placement.h;
}

}  // namespace

// The settings and the placement are both updated for the caller, and show_main_window needs the
// placement later. A null result leaves SDL's error text in place for app_main to throw.
SDL_Window* create_main_window(Settings& settings, WindowPlacement& placement) {
    // Placed before it exists: a hidden X11 window does not move.
    const int display = 0;
    placement = place_window(settings.window_width, settings.window_height, usable_bounds(display), WindowBorders{});
    const int x = placement.move ? placement.x : int(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    const int y = placement.move ? placement.y : int(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    SDL_Window* window =
        SDL_CreateWindow(kWindowTitle, x, y, placement.w, placement.h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window) return nullptr;
    SDL_SetWindowMinimumSize(window, placement.min_w, placement.min_h);
    settings.window_width = placement.w;
    settings.window_height = placement.h;
    const WindowBorders borders = window_borders(window);
    // Where the borders are already known for a hidden window, the placement is corrected before
    // the user sees it.
    if (has_borders(borders)) place_with_borders(window, settings, placement, borders);
    return window;
}

void show_main_window(SDL_Window* window, Settings& settings, WindowPlacement& placement) {
    SDL_ShowWindow(window);
    // Without known bounds there is no position to apply, and a fullscreen window must not be
    // resized or moved.
    if (!placement.move || (SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)))
        return;
    // A window manager tells its frame only once the window is mapped.
    const WindowBorders borders = window_borders(window);
    // If no borders are reported, the position is still set again, in case mapping the window
    // moved it.
    if (has_borders(borders))
        place_with_borders(window, settings, placement, borders);
    else
        SDL_SetWindowPosition(window, placement.x, placement.y);
}

void report_settings_failure(AppState& app, const std::string& failure) {
    set_status(app.status, app.settings, failure, true);
    // Stops the save at exit from replacing a settings file that could not be read with the
    // defaults now in use.
    app.settings_save_allowed = 0;
}

int app_main(int argc, char** argv, const std::string& rom_digest) {
    install_hangup_handler();
    std::filesystem::path data_folder = default_data_folder();
    // Skips the program name. The min keeps the range valid when argc is 0, giving an empty list.
    CommandLine line = parse_command_line(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    if (line.data_folder) data_folder = *line.data_folder;
    // Leaves before the profile lock and SDL, so checking an image needs neither a display nor the
    // data folder.
    if (!line.verify_image.empty()) return verify_only(line.verify_image, rom_digest);
    const bool self_test = line.smoke_test;
    const char* named_driver = std::getenv("SDL_VIDEODRIVER");
    const char* display = std::getenv("DISPLAY");
    const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
    if (!display_usable(self_test, named_driver, display, wayland_display, nullptr))
        throw std::runtime_error(no_display_message(display, wayland_display));
    if (self_test && !line.data_folder) data_folder = make_smoke_folder();

    // Held from before the settings are read until after they are written, so the whole use of the
    // folder lies inside the lock.
    ProfileLock lock = acquire_profile_lock(data_folder);
    // Set ahead of SDL_Init, so the joystick code sees it when it starts.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        // A display that is named but does not answer leaves SDL without a driver.
        if (!self_test && !(named_driver && *named_driver)) throw std::runtime_error(no_display_message(display, wayland_display));
        throw_sdl_error();
    }
    SdlGuard sdl;
    // SDL falls back to an invisible driver when the named display cannot be opened.
    if (!display_usable(self_test, named_driver, display, wayland_display, SDL_GetCurrentVideoDriver()))
        throw std::runtime_error(no_display_message(display, wayland_display));
    quiet_sound_library_messages();
    SDL_InitSubSystem(SDL_INIT_AUDIO);  // without it the program runs silent

    Settings settings = default_settings();
    bool settings_failed = false;
    std::string settings_failure;
    // Unreadable settings do not stop the program. The message is kept until the AppState exists,
    // since the status line that shows it lives there.
    try {
        settings = load_settings(data_folder);
    } catch (const std::exception& failure) {
        settings = default_settings();
        settings_failed = true;
        settings_failure = failure.what();
    }

    WindowPlacement placement;
    // The owners are declared in dependency order, so an exception further down destroys the
    // renderer before the window and both before SDL_Quit.
    std::unique_ptr<SDL_Window, WindowDeleter> window(create_main_window(settings, placement));
    if (!window) throw_sdl_error();
    if (settings.fullscreen && !self_test) SDL_SetWindowFullscreen(window.get(), SDL_WINDOW_FULLSCREEN_DESKTOP);

    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer(SDL_CreateRenderer(window.get(), -1, 0));
    if (!renderer) throw_sdl_error();
    SDL_RenderSetVSync(renderer.get(), 0);  // the loop paces itself

    setup_imgui(window.get(), renderer.get());
    ImguiGuard imgui;

    // From here on app->settings is the set in use and the one saved at exit; the local copy is no
    // longer read.
    auto app = std::make_unique<AppState>(data_folder, settings, rom_digest);
    app->title_art = load_embedded_png_texture(renderer.get(), kTitleArtResource);
    app->card_art = load_embedded_png_texture(renderer.get(), kCardArtResource);
    load_launcher_animation(renderer.get(), app->animation);

    TextureOwner game_texture(
        SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, 240, 160));
    if (!game_texture) throw_sdl_error();
    SDL_SetTextureScaleMode(game_texture.get(), SDL_ScaleModeNearest);
    // The app only borrows this pointer. The owner keeps the texture until the loop has ended.
    app->game_texture = game_texture.get();

    set_audio_gain(app->audio, app->settings.volume, app->settings.mute != 0);
    if (settings_failed) report_settings_failure(*app, settings_failure);
    load_rom_at_startup(*app);
    // The window was created hidden, so a self-test runs without showing it.
    if (!self_test) show_main_window(window.get(), app->settings, placement);

    LoopState loop;
    loop.self_test = self_test;
    while (app->keep_running) run_loop_iteration(*app, window.get(), renderer.get(), loop);

    // In fullscreen the size would be that of the screen, so the last windowed size is kept for
    // the next start.
    if (!(SDL_GetWindowFlags(window.get()) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)))
        SDL_GetWindowSize(window.get(), &app->settings.window_width, &app->settings.window_height);
    // Must come before app.reset(), as both the settings and the permission to save them live in
    // the app.
    save_settings_if_allowed(*app);
    // Textures go before the renderer that made them, the renderer before its window, and all of
    // them before SDL_Quit. The guards still run on return, so shutdown_imgui and SDL_Quit are
    // each called a second time.
    game_texture.reset();
    app.reset();
    shutdown_imgui();
    renderer.reset();
    window.reset();
    SDL_Quit();
    // The lock lies in the data folder, so it is let go before a self-test removes that folder.
    release_profile_lock(lock);
    if (self_test) {
        // Removes the temporary folder made above. A folder given with --data-dir is left alone.
        if (!line.data_folder) std::filesystem::remove_all(data_folder);
        std::fputs("Application smoke test passed.\n", stdout);
        std::fflush(stdout);
    }
    return 0;
}

// By the time the handler runs, unwinding has already closed the window and SDL. SDL's simple
// message box can be shown without SDL being initialised.
int run_main_guarded(int argc, char** argv, const std::string& rom_digest) {
    try {
        return app_main(argc, argv, rom_digest);
    } catch (const std::exception& failure) {
        std::string text = failure.what();
        // The untranslated text goes to stderr first, so the reason is recorded even if no box can
        // be shown. Passing it through "%s" keeps percent signs in the message from being read as
        // formats.
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        // The user's language setting is out of reach here, and may never have been loaded, so the
        // automatic choice is used.
        const char* shown = translate(AppLanguage::Automatic, text.c_str());
        ensure_utf8_message_locale();
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kWindowTitle, shown, nullptr);
        return 1;
    }
}

}  // namespace pn
