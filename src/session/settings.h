#pragma once
// User preferences and their text file "settings.ini" in the data folder.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace pn {

// The ten console keys, in the order of both binding arrays and of KeyMask bits.
enum class GbaAction : uint8_t { A, B, Select, Start, Right, Left, Up, Down, R, L };
inline constexpr std::size_t gba_action_count = 10;
// Row labels of the Controls tab and the suffixes of the "key." and "pad." lines.
inline constexpr std::array<const char*, gba_action_count> gba_action_names = {
    "A", "B", "Select", "Start", "Right", "Left", "Up", "Down", "R", "L"};

// Interface language; values outside -1..4 can occur and read as English.
enum class AppLanguage : int32_t { Automatic = -1, Spanish = 0, English = 1, French = 2, German = 3, Italian = 4 };

struct Settings {
    std::array<int32_t, gba_action_count> key = {29, 27, 229, 40, 79, 80, 82, 81, 8, 20};  // SDL scancodes
    std::array<int32_t, gba_action_count> pad = {0, 1, 4, 6, 14, 13, 11, 12, 10, 9};      // SDL gamepad buttons
    int32_t deadzone = 25;  // percent
    int32_t volume = 80;    // percent
    int32_t window_width = 960;
    int32_t window_height = 640;
    uint8_t fullscreen = 0;
    uint8_t integer_scale = 0;
    uint8_t mute = 0;
    uint8_t wasd = 1;
    uint8_t pause_unfocused = 0;
    AppLanguage language = AppLanguage::Automatic;

    friend bool operator==(const Settings&, const Settings&) = default;
};
static_assert(sizeof(Settings) == 108);

struct WindowSize {
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

Settings default_settings();
std::filesystem::path settings_path(const std::filesystem::path& data_folder);

// Text form of the file, without any file access. Parsing throws std::runtime_error
// only for a version it does not know; every other fault in the text is ignored.
Settings parse_settings_text(std::span<const uint8_t> bytes);
std::string format_settings_text(const Settings& settings);

// Defaults when the file is absent; throws the reader's and file system's failures.
Settings load_settings(const std::filesystem::path& data_folder);
void save_settings(const std::filesystem::path& data_folder, const Settings& settings);

// Binds a keyboard key to action 0..9 (throws std::out_of_range otherwise) and turns
// the WASD alternative off when the key is one of W, A, S or D.
void set_key_binding(Settings& settings, std::size_t action_index, int32_t scancode);
// False while W, A, S or D is bound to an action.
bool wasd_available(const Settings& settings);

// The first window size: a whole multiple of 240x160 near the saved size that fits the
// usable area (at least 3x when that fits).
WindowSize initial_window_size(int32_t saved_width, int32_t saved_height, int32_t usable_width,
                               int32_t usable_height);

}  // namespace pn
