/*
 * Turns preferences into `name=number` lines and back, keeping the text handling apart from the
 * file access. Loading passes the link check and a size-limited read, then the parser gathers raw
 * numbers and copies those in range over the defaults. Saving formats the fields and hands the
 * text to an atomic write. One table of scalar keys drives both directions, so a name and its
 * range are kept in a single place. Parsing and key rebinding both finish by enforcing the rule
 * that WASD is off while one of its keys is bound.
 */
#include "session/settings.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/files.h"

namespace pn {
namespace {

constexpr uint64_t max_settings_file_size = 65'536;
// Written as the first line. A file with another number is refused, while one without a version
// line is read as if it matched.
constexpr int32_t file_version = 1;

// Scancodes of W, A, S and D.
constexpr std::array<int32_t, 4> wasd_scancodes = {26, 4, 22, 7};

// Ties a table row to a member of `Settings`, whose types differ. A new entry needs a row in
// `scalar_keys` and a case in both `store_field` and `field_value`.
enum class Field : uint8_t {
    Language, Volume, Mute, Deadzone, Fullscreen, IntegerScale, WindowWidth, WindowHeight, Wasd,
    PauseUnfocused,
};

// The limits are inclusive and applied only on reading. A volume of 150 would be written as it
// stands and come back as the default 80.
struct ScalarKey {
    const char* name;
    Field field;
    int32_t minimum;
    int32_t maximum;
};

// The scalar lines after "version", in the order the writer puts them.
constexpr std::array<ScalarKey, 10> scalar_keys = {{
    {"language", Field::Language, -1, 4},
    {"volume", Field::Volume, 0, 100},
    {"mute", Field::Mute, 0, 1},
    {"deadzone", Field::Deadzone, 5, 80},
    {"fullscreen", Field::Fullscreen, 0, 1},
    {"integer_scale", Field::IntegerScale, 0, 1},
    {"window_width", Field::WindowWidth, 640, 7680},
    {"window_height", Field::WindowHeight, 480, 4320},
    {"wasd", Field::Wasd, 0, 1},
    {"pause_unfocused", Field::PauseUnfocused, 0, 1},
}};

// Inclusive limits for the "key." and "pad." lines. Zero is refused for a key but valid for a pad,
// where it is the default binding of A.
constexpr int32_t key_minimum = 1;
constexpr int32_t key_maximum = 511;
constexpr int32_t pad_minimum = 0;
constexpr int32_t pad_maximum = 25;

// Expects a value already checked against the table, since neither the cast to `AppLanguage` nor
// the plain assignments test anything.
void store_field(Settings& settings, Field field, int32_t value) {
    const auto flag = static_cast<uint8_t>(value != 0);
    switch (field) {
        case Field::Language: settings.language = static_cast<AppLanguage>(value); break;
        case Field::Volume: settings.volume = value; break;
        case Field::Mute: settings.mute = flag; break;
        case Field::Deadzone: settings.deadzone = value; break;
        case Field::Fullscreen: settings.fullscreen = flag; break;
        case Field::IntegerScale: settings.integer_scale = flag; break;
        case Field::WindowWidth: settings.window_width = value; break;
        case Field::WindowHeight: settings.window_height = value; break;
        case Field::Wasd: settings.wasd = flag; break;
        case Field::PauseUnfocused: settings.pause_unfocused = flag; break;
    }
}

// The reverse of `store_field`. Flags are reduced to 0 or 1, because a stored 2 would fail the
// range check on the next load and fall back to the default.
int32_t field_value(const Settings& settings, Field field) {
    switch (field) {
        case Field::Language: return static_cast<int32_t>(settings.language);
        case Field::Volume: return settings.volume;
        case Field::Mute: return settings.mute != 0 ? 1 : 0;
        case Field::Deadzone: return settings.deadzone;
        case Field::Fullscreen: return settings.fullscreen != 0 ? 1 : 0;
        case Field::IntegerScale: return settings.integer_scale != 0 ? 1 : 0;
        case Field::WindowWidth: return settings.window_width;
        case Field::WindowHeight: return settings.window_height;
        case Field::Wasd: return settings.wasd != 0 ? 1 : 0;
        case Field::PauseUnfocused: return settings.pause_unfocused != 0 ? 1 : 0;
    }
    // Reached only by a value that is not an enumerator, as each case above returns.
    return 0;
}

// An optional "-" and decimal digits filling the whole text, within 32 bits.
std::optional<int32_t> parse_decimal(std::string_view text) {
    // A line such as "volume=" yields no number, so it is skipped and leaves an earlier volume
    // line in force.
    if (text.empty()) return std::nullopt;
    int32_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes no "+" and no blanks, which is exactly what the file allows.
    const auto [end, error] = std::from_chars(first, last, value, 10);
    // The end check refuses trailing text: "80x" would otherwise pass as 80. Numbers beyond 32
    // bits arrive here as an error.
    if (error != std::errc{} || end != last) return std::nullopt;
    return value;
}

// Only ever switches the flag off. Rebinding W to something else later does not bring the
// alternative back.
void apply_wasd_invariant(Settings& settings) {
    if (!wasd_available(settings)) settings.wasd = 0;
}

// Numbers read from the file by key; later lines replace earlier ones.
struct StoredValues {
    std::optional<int32_t> version;
    std::array<std::optional<int32_t>, scalar_keys.size()> scalars;
    std::array<std::optional<int32_t>, gba_action_count> keys;
    std::array<std::optional<int32_t>, gba_action_count> pads;

    // Returns a pointer into this object, or null for an unknown name. Matching is exact and
    // case-sensitive: "key.A" finds `keys[0]`, "key.a" finds nothing.
    std::optional<int32_t>* slot(std::string_view name) {
        if (name == "version") return &version;
        for (std::size_t i = 0; i < scalar_keys.size(); ++i) {
            if (name == scalar_keys[i].name) return &scalars[i];
        }
        const auto action_slot = [&](std::string_view prefix,
                                     std::array<std::optional<int32_t>, gba_action_count>& values)
            -> std::optional<int32_t>* {
            if (!name.starts_with(prefix)) return nullptr;
            const std::string_view action = name.substr(prefix.size());
            for (std::size_t i = 0; i < gba_action_count; ++i) {
                if (action == gba_action_names[i]) return &values[i];
            }
            return nullptr;
        };
        if (auto* found = action_slot("key.", keys)) return found;
        return action_slot("pad.", pads);
    }
};

// A missing number and one out of range give the same answer, so in both cases the default stays.
bool within(const std::optional<int32_t>& value, int32_t minimum, int32_t maximum) {
    return value && *value >= minimum && *value <= maximum;
}

constexpr FileRole kSettingsRole{"a settings file", "Remove the link or point it to a settings file.", nullptr,
                                 "Move it away so that the settings can be saved."};

}  // namespace

Settings default_settings() { return Settings{}; }

std::filesystem::path settings_path(const std::filesystem::path& data_folder) {
    return data_folder / "settings.ini";
}

// Range checks wait until all lines are read, so the last number wins even when it is unusable:
// "volume=50" then "volume=900" gives the default 80. With "volume=abc" as the second line, 50
// stays, because text that is no number never reaches a slot.
Settings parse_settings_text(std::span<const uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    StoredValues stored;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its newline; `start` then becomes size + 1, which ends the loop.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;

        const std::size_t equals = line.find('=');
        if (line.empty() || equals == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, equals);
        std::string_view value_text = line.substr(equals + 1);
        // Accepts CRLF line ends. With the "\r" left on, `parse_decimal` would refuse every value
        // in such a file.
        if (value_text.ends_with('\r')) value_text.remove_suffix(1);
        const std::optional<int32_t> value = parse_decimal(value_text);
        if (!value) continue;
        if (std::optional<int32_t>* slot = stored.slot(name)) *slot = *value;
    }

    // Tested after the loop, so the version line may stand anywhere in the text.
    if (stored.version && *stored.version != file_version) {
        throw std::runtime_error("Settings were written by an unsupported version.");
    }

    Settings settings = default_settings();
    for (std::size_t i = 0; i < scalar_keys.size(); ++i) {
        const ScalarKey& key = scalar_keys[i];
        if (within(stored.scalars[i], key.minimum, key.maximum)) store_field(settings, key.field, *stored.scalars[i]);
    }
    for (std::size_t i = 0; i < gba_action_count; ++i) {
        if (within(stored.keys[i], key_minimum, key_maximum)) settings.key[i] = *stored.keys[i];
        if (within(stored.pads[i], pad_minimum, pad_maximum)) settings.pad[i] = *stored.pads[i];
    }
    // Must follow the key bindings: a file with "wasd=1" and "key.Up=26" ends with the flag at 0.
    apply_wasd_invariant(settings);
    return settings;
}

std::string format_settings_text(const Settings& settings) {
    std::string text;
    const auto line = [&text](std::string_view name, int32_t value) {
        text += name;
        text += '=';
        text += std::to_string(value);
        text += '\n';
    };
    line("version", file_version);
    for (const ScalarKey& key : scalar_keys) line(key.name, field_value(settings, key.field));
    for (std::size_t i = 0; i < gba_action_count; ++i) {
        line(std::string("key.") + gba_action_names[i], settings.key[i]);
        line(std::string("pad.") + gba_action_names[i], settings.pad[i]);
    }
    return text;
}

Settings load_settings(const std::filesystem::path& data_folder) {
    const std::filesystem::path path = settings_path(data_folder);
    // Comes before `exists`, which follows symbolic links itself.
    refuse_link_loop(path, kSettingsRole);
    std::error_code error;
    const bool present = std::filesystem::exists(path, error);
    // On failure `exists` also returns false. Without this test an unreachable file would pass for
    // a missing one, and a later save could replace it with defaults.
    if (error) throw std::filesystem::filesystem_error("exists", path, error);
    if (!present) return default_settings();
    const std::vector<uint8_t> bytes =
        read_own_file(path, max_settings_file_size, "Move it away to start with the default settings.");
    return parse_settings_text(bytes);
}

void save_settings(const std::filesystem::path& data_folder, const Settings& settings) {
    write_text_file_atomically(settings_path(data_folder), format_settings_text(settings), kSettingsRole);
}

// The index is checked before anything is written, so a throw leaves the settings unchanged. The
// scancode is stored unchecked, even if another action already uses it.
void set_key_binding(Settings& settings, std::size_t action_index, int32_t scancode) {
    if (action_index >= gba_action_count) throw std::out_of_range("action index out of range");
    settings.key[action_index] = scancode;
    apply_wasd_invariant(settings);
}

bool wasd_available(const Settings& settings) {
    return std::none_of(settings.key.begin(), settings.key.end(), [](int32_t scancode) {
        return std::find(wasd_scancodes.begin(), wasd_scancodes.end(), scancode) != wasd_scancodes.end();
    });
}

WindowSize initial_window_size(int32_t saved_width, int32_t saved_height, int32_t usable_width,
                               int32_t usable_height) {
    // 64-bit so that no saved or usable size can overflow the rounding.
    const int64_t fit = std::max<int64_t>(1, std::min<int64_t>(usable_width / 240, usable_height / 160));
    // Adding half a step rounds each axis to the nearest multiple, and the smaller one wins. A
    // saved 1000x700 gives 1120 / 240 = 4 and 780 / 160 = 4, hence 960x640.
    const int64_t wanted = std::min<int64_t>((int64_t{saved_width} + 120) / 240, (int64_t{saved_height} + 80) / 160);
    // Never above `fit`, as `std::clamp` requires. Where only 2x fits, both limits are 2 and a
    // larger saved size shrinks to 480x320.
    const int64_t low = std::min<int64_t>(fit, 3);
    const int64_t scale = std::clamp(wanted, low, fit);
    return WindowSize{static_cast<int32_t>(240 * scale), static_cast<int32_t>(160 * scale)};
}

}  // namespace pn
