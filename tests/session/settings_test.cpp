/*
 * Checks the settings text format, the WASD rule, the first window size, and loading and saving
 * settings.ini. The text tests feed lines through parse and compare the result with
 * default_settings(), changed only in the fields the lines should affect. defaults_file pins the
 * exact text of the defaults and serves the line-ending and saving tests too. The SettingsFile
 * tests work on real files, each in a folder that its fixture creates beforehand and removes
 * afterwards.
 */
#include "session/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace pn {
namespace {

namespace fs = std::filesystem;

// Views the string's bytes in place, so the text only has to live for the call. The length comes
// from size(), not from a terminator, so a zero byte inside the text reaches the parser.
Settings parse(const std::string& text) {
    return parse_settings_text(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Compared byte for byte, so the order of lines counts as much as the values. The order of the
// actions also matches the indexes used below: A is 0, B is 1, Start is 3, Up is 6 and L is 9.
const std::string defaults_file =
    "version=1\n"
    "language=-1\n"
    "volume=80\n"
    "mute=0\n"
    "deadzone=25\n"
    "fullscreen=0\n"
    "integer_scale=0\n"
    "window_width=960\n"
    "window_height=640\n"
    "wasd=1\n"
    "pause_unfocused=0\n"
    "key.A=29\npad.A=0\n"
    "key.B=27\npad.B=1\n"
    "key.Select=229\npad.Select=4\n"
    "key.Start=40\npad.Start=6\n"
    "key.Right=79\npad.Right=14\n"
    "key.Left=80\npad.Left=13\n"
    "key.Up=82\npad.Up=11\n"
    "key.Down=81\npad.Down=12\n"
    "key.R=8\npad.R=10\n"
    "key.L=20\npad.L=9\n";

TEST(SettingsText, DefaultsAreWrittenInFileOrderAndReadBack) {
    EXPECT_EQ(format_settings_text(default_settings()), defaults_file);
    EXPECT_EQ(parse(defaults_file), default_settings());
    EXPECT_EQ(parse(""), default_settings());
}

// One accepted, non-default value per key; each must survive a write and a read alone.
struct KeyCase {
    std::string line;
    // Makes the change by hand that reading the line should make, so the expected result does not
    // depend on the parser.
    std::function<void(Settings&)> expect;
};

std::vector<KeyCase> every_key() {
    std::vector<KeyCase> cases = {
        {"language=3", [](Settings& s) { s.language = AppLanguage::German; }},
        {"volume=0", [](Settings& s) { s.volume = 0; }},
        {"mute=1", [](Settings& s) { s.mute = 1; }},
        {"deadzone=80", [](Settings& s) { s.deadzone = 80; }},
        {"fullscreen=1", [](Settings& s) { s.fullscreen = 1; }},
        {"integer_scale=1", [](Settings& s) { s.integer_scale = 1; }},
        {"window_width=7680", [](Settings& s) { s.window_width = 7680; }},
        {"window_height=4320", [](Settings& s) { s.window_height = 4320; }},
        {"wasd=0", [](Settings& s) { s.wasd = 0; }},
        {"pause_unfocused=1", [](Settings& s) { s.pause_unfocused = 1; }},
    };
    // The numbers differ per action, so two swapped actions would show. Keys get 300 to 309 and
    // pads 15 to 24, all inside the accepted ranges and above every default, the highest being 229
    // for keys and 14 for pads.
    for (std::size_t i = 0; i < gba_action_count; ++i) {
        // The lambda takes i by value because it is called after the loop has ended.
        cases.push_back({std::string("key.") + gba_action_names[i] + "=" + std::to_string(300 + i),
                         [i](Settings& s) { s.key[i] = static_cast<int32_t>(300 + i); }});
        cases.push_back({std::string("pad.") + gba_action_names[i] + "=" + std::to_string(15 + i),
                         [i](Settings& s) { s.pad[i] = static_cast<int32_t>(15 + i); }});
    }
    return cases;
}

TEST(SettingsText, EveryKeyRoundTrips) {
    const std::vector<KeyCase> cases = every_key();
    // Ten plain keys plus a key and a pad line for each of ten actions. A new setting or action
    // changes this number, and its case belongs in every_key().
    ASSERT_EQ(cases.size(), 30u);
    // Collects the changes of all cases, so the last check shows that the keys do not disturb each
    // other when they are set together.
    Settings everything = default_settings();
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.line);
        Settings expected = default_settings();
        c.expect(expected);
        c.expect(everything);
        const Settings read = parse(c.line + "\n");
        EXPECT_EQ(read, expected);
        const std::string written = format_settings_text(read);
        // The line feeds on both sides make this a whole-line match: "volume=0" cannot match
        // inside a longer value or name. The leading one is always there because the version line
        // comes first.
        EXPECT_NE(written.find("\n" + c.line + "\n"), std::string::npos);
        EXPECT_EQ(parse(written), expected);
    }
    EXPECT_EQ(parse(format_settings_text(everything)), everything);
}

// A number outside its range gives the default and is not clamped to the nearest end:
// "deadzone=81" reads as 25, not 80.
TEST(SettingsText, RangesAreTakenOrLeaveTheDefault) {
    struct Case {
        const char* line;
        std::function<int32_t(const Settings&)> field;
        int32_t expected;
    };
    const auto deadzone = [](const Settings& s) { return s.deadzone; };
    const auto volume = [](const Settings& s) { return s.volume; };
    const auto width = [](const Settings& s) { return s.window_width; };
    const auto height = [](const Settings& s) { return s.window_height; };
    const auto language = [](const Settings& s) { return static_cast<int32_t>(s.language); };
    // The braces reject a narrowing conversion when compiling, so a field type that does not fit
    // int32_t would not build here.
    const auto fullscreen = [](const Settings& s) { return int32_t{s.fullscreen}; };
    const auto mute = [](const Settings& s) { return int32_t{s.mute}; };
    const auto key_a = [](const Settings& s) { return s.key[0]; };
    const auto pad_a = [](const Settings& s) { return s.pad[0]; };
    const auto pad_l = [](const Settings& s) { return s.pad[9]; };
    const auto key_start = [](const Settings& s) { return s.key[3]; };
    const auto pad_b = [](const Settings& s) { return s.pad[1]; };
    const std::vector<Case> cases = {
        {"deadzone=4", deadzone, 25},      {"deadzone=81", deadzone, 25},   {"deadzone=90", deadzone, 25},
        {"deadzone=5", deadzone, 5},       {"deadzone=80", deadzone, 80},   {"volume=101", volume, 80},
        {"volume=0", volume, 0},           {"volume=-1", volume, 80},       {"window_width=639", width, 960},
        {"window_width=7680", width, 7680}, {"window_width=7681", width, 960}, {"window_height=4321", height, 640},
        {"window_height=480", height, 480}, {"window_height=479", height, 640}, {"language=5", language, -1},
        {"language=-2", language, -1},     {"language=-1", language, -1},   {"language=0", language, 0},
        {"language=4", language, 4},       {"fullscreen=2", fullscreen, 0}, {"fullscreen=-1", fullscreen, 0},
        {"mute=1", mute, 1},               {"key.A=0", key_a, 29},          {"key.A=512", key_a, 29},
        {"key.A=1", key_a, 1},             {"key.A=511", key_a, 511},       {"pad.A=26", pad_a, 0},
        {"pad.A=-1", pad_a, 0},            {"pad.L=25", pad_l, 25},         {"key.Start=41", key_start, 41},
        {"key.Start=68", key_start, 68},   {"pad.B=8", pad_b, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each line is parsed alone, so the fields it does not name hold their defaults and no
        // case can influence the next.
        EXPECT_EQ(c.field(parse(std::string(c.line) + "\n")), c.expected);
    }
}

// Every key takes both ends of its range and refuses one beyond each end.
TEST(SettingsText, EveryRangeIncludesBothEnds) {
    struct Range {
        std::string key;
        // Both ends are accepted values.
        int32_t minimum, maximum;
        std::function<int32_t(const Settings&)> field;
    };
    std::vector<Range> ranges = {
        {"language", -1, 4, [](const Settings& s) { return static_cast<int32_t>(s.language); }},
        {"volume", 0, 100, [](const Settings& s) { return s.volume; }},
        {"mute", 0, 1, [](const Settings& s) { return int32_t{s.mute}; }},
        {"deadzone", 5, 80, [](const Settings& s) { return s.deadzone; }},
        {"fullscreen", 0, 1, [](const Settings& s) { return int32_t{s.fullscreen}; }},
        {"integer_scale", 0, 1, [](const Settings& s) { return int32_t{s.integer_scale}; }},
        {"window_width", 640, 7680, [](const Settings& s) { return s.window_width; }},
        {"window_height", 480, 4320, [](const Settings& s) { return s.window_height; }},
        {"wasd", 0, 1, [](const Settings& s) { return int32_t{s.wasd}; }},
        {"pause_unfocused", 0, 1, [](const Settings& s) { return int32_t{s.pause_unfocused}; }},
    };
    // The limits are the same for all actions, while the fallback differs per action and is
    // therefore read from the defaults below.
    for (std::size_t i = 0; i < gba_action_count; ++i) {
        ranges.push_back({std::string("key.") + gba_action_names[i], 1, 511,
                          [i](const Settings& s) { return s.key[i]; }});
        ranges.push_back({std::string("pad.") + gba_action_names[i], 0, 25,
                          [i](const Settings& s) { return s.pad[i]; }});
    }
    const Settings defaults = default_settings();
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.key);
        const int32_t fallback = r.field(defaults);
        // Builds a one-line file for the value and returns only the field under test. For deadzone
        // the four calls read 5, 80, 4 and 81 and must give 5, 80, 25 and 25.
        const auto read = [&](int32_t value) { return r.field(parse(r.key + "=" + std::to_string(value) + "\n")); };
        EXPECT_EQ(read(r.minimum), r.minimum);
        EXPECT_EQ(read(r.maximum), r.maximum);
        EXPECT_EQ(read(r.minimum - 1), fallback);
        EXPECT_EQ(read(r.maximum + 1), fallback);
    }
}

TEST(SettingsText, MalformedLinesAreIgnored) {
    // A line counts only if it is an exact, case-sensitive key, "=" and a plain decimal number
    // that fits int32_t, with no spaces, plus sign or trailing characters. One carriage return at
    // the end is tolerated, so "language=1\r\r" fails on the second. The last entry passes its
    // length, 9, because a plain literal would end before the zero byte.
    const std::vector<std::string> ignored = {
        "volume= 50",          "volume=+50",          "volume=50x",        "volume=",
        "volume=2147483648",   "volume=-2147483649",  "volume=99999999999999999999",
        "volume=-",            "volume=5 0",          "volume =50",        " volume=50",
        "Volume=50",           "VOLUME=50",           "=50",               "volume",
        "volume:50",           "volume=0x10",         "volume=5.0",        "key.a=5",
        "key.=5",              "key.AA=5",            "pad.Select =3",     "language=1\r\r",
        "unknown=3",           "version=abc",         "volume=\t50",       std::string("volume=5\0", 9),
    };
    for (const std::string& line : ignored) {
        SCOPED_TRACE(line);
        EXPECT_EQ(parse(line + "\n"), default_settings());
    }
}

// Together these show that ranges are applied after all lines are read: text that is no number is
// skipped at once, while a number out of range still replaces the earlier one and is rejected at
// the end.
TEST(SettingsText, LaterLinesWinAndMissingLinesKeepDefaults) {
    EXPECT_EQ(parse("volume=10\nvolume=20\n").volume, 20);
    // A bad later line does not undo a good earlier one.
    EXPECT_EQ(parse("volume=10\nvolume=abc\n").volume, 10);
    // A later out-of-range value replaces the stored number, so the default stands.
    EXPECT_EQ(parse("volume=10\nvolume=500\n").volume, 80);
    EXPECT_EQ(parse("volume=30").volume, 30);  // no final line feed
    // Empty lines and lines without a key are skipped and do not end the reading, so key.L on the
    // last line still counts.
    const Settings partial = parse("\n\nmute=1\n\n=\n==\nkey.L=4\n");
    Settings expected = default_settings();
    expected.mute = 1;
    expected.key[9] = 4;
    // No line names wasd. It goes to 0 because key.L=4 takes one of the four scancodes that the
    // WASD test below lists.
    expected.wasd = 0;
    EXPECT_EQ(partial, expected);
}

TEST(SettingsText, CarriageReturnLineEndsReadTheSame) {
    std::string crlf;
    for (char c : defaults_file) {
        // Puts a carriage return before each line feed and leaves the rest of the text as it is.
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    EXPECT_EQ(parse(crlf), default_settings());
    EXPECT_EQ(parse("volume=12\r\nmute=1\r\n"), parse("volume=12\nmute=1\n"));
}

TEST(SettingsText, VersionMustBeOneWhenPresent) {
    EXPECT_NO_THROW(parse("version=1\nvolume=3\n"));
    // A version that is not a number is treated like any malformed line, so it neither throws nor
    // stops the volume from being read.
    EXPECT_EQ(parse("version=x\nvolume=3\n").volume, 3);
    for (const char* text : {"version=2\n", "version=0\n", "version=-1\n", "version=1\nversion=2\n"}) {
        SCOPED_TRACE(text);
        try {
            parse(text);
            // Reached only when parse returns normally. It records the failure and goes on to the
            // next text.
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Settings were written by an unsupported version.");
        }
    }
    // The last version line counts.
    EXPECT_NO_THROW(parse("version=2\nversion=1\n"));
}

TEST(SettingsText, BinaryContentNeverCrashes) {
    // A fixed seed repeats the same bytes on each run with the same standard library, so a failing
    // round can be reproduced.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 200; ++round) {
        // Sizes grow by 37 bytes and wrap at 4096: round 0 is empty, round 110 has 4070 bytes and
        // round 111 has 11.
        std::vector<uint8_t> bytes(static_cast<std::size_t>(round * 37 % 4096));
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(random));
        // Random bytes rarely form "version=" with a number; all that matters is no crash.
        try {
            (void)parse_settings_text(bytes);
        } catch (const std::runtime_error&) {
        }
    }
    // Has an "=" with no known key before it, zero bytes, and a last line without a line feed;
    // none of it may change a default.
    const std::vector<uint8_t> garbage = {0x00, 0xFF, 0xFE, '=', 0x80, '\n', 0x00, '\n', 0xC3};
    EXPECT_EQ(parse_settings_text(garbage), default_settings());
}

TEST(SettingsWasd, KeyboardUseOfWasdTurnsTheAlternativeOff) {
    EXPECT_TRUE(wasd_available(default_settings()));
    // wasd=1 comes after the binding and still reads as 0, so the conflict outweighs an explicit
    // line, whatever the order.
    const Settings read = parse("key.Up=26\nwasd=1\n");
    EXPECT_EQ(read.key[6], 26);
    EXPECT_EQ(read.wasd, 0);
    for (int32_t scancode : {26, 4, 22, 7}) {
        SCOPED_TRACE(scancode);
        // Starts afresh for each scancode, since wasd would otherwise stay 0 from the round before
        // and hide a missed one.
        Settings settings = default_settings();
        set_key_binding(settings, 9, scancode);
        EXPECT_EQ(settings.key[9], scancode);
        EXPECT_EQ(settings.wasd, 0);
        EXPECT_FALSE(wasd_available(settings));
    }
    Settings settings = default_settings();
    set_key_binding(settings, 0, 27);  // the key of B as well: allowed
    EXPECT_EQ(settings.key[0], 27);
    EXPECT_EQ(settings.wasd, 1);
    // Valid actions are 0 to 9. The comparison that follows shows that the refused call changed
    // nothing: only the earlier binding of action 0 remains.
    EXPECT_THROW(set_key_binding(settings, 10, 5), std::out_of_range);
    EXPECT_EQ(settings, [] {
        Settings s = default_settings();
        s.key[0] = 27;
        return s;
    }());
}

// The result is a multiple of 240 x 160. Each saved side is rounded to its nearest scale, the
// smaller one is taken, then it is lowered until it fits the usable area, but never below 1. Saved
// 640 x 480 gives 2.67 and 3, so scale 3 and 720 x 480.
TEST(SettingsWindow, InitialSizeIsAWholeScaleThatFits) {
    struct Case {
        int32_t saved_w, saved_h, usable_w, usable_h;
        WindowSize expected;
    };
    // With 7680 x 4320 saved, the usable 3824 x 2121 holds 15 scales across and 13 down, so 13
    // wins: 3120 x 2080. An empty or negative usable area still gives scale 1. The extreme values
    // show that nothing overflows: 2147483647 / 240 allows scale 8947848, which is 2147483520
    // wide.
    const std::vector<Case> cases = {
        {960, 640, 1904, 1041, {960, 640}},      {640, 480, 1904, 1041, {720, 480}},
        {960, 640, 600, 400, {480, 320}},        {960, 640, 200, 100, {240, 160}},
        {7680, 4320, 3824, 2121, {3120, 2080}},  {960, 640, 0, 0, {240, 160}},
        {960, 640, -5000, -5000, {240, 160}},
        // Halfway between two scales rounds up, just below rounds down, on each axis.
        {1080, 800, 1904, 1041, {1200, 800}},    {1079, 800, 1904, 1041, {960, 640}},
        {1200, 720, 1904, 1041, {1200, 800}},    {1200, 719, 1904, 1041, {960, 640}},    {-2147483647 - 1, 2147483647, 1904, 1041, {720, 480}},
        {2147483647, 2147483647, 2147483647, 2147483647, {2147483520, 1431655680}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.saved_w) + "x" + std::to_string(c.saved_h) + " in " +
                     std::to_string(c.usable_w) + "x" + std::to_string(c.usable_h));
        EXPECT_EQ(initial_window_size(c.saved_w, c.saved_h, c.usable_w, c.usable_h), c.expected);
    }
}

// Gives each test an empty folder of its own, so files left by one test cannot affect another.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test name keep runs that happen at the same time apart.
        folder_ = fs::temp_directory_path() /
                  ("pelloran-settings-test-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process number may have left; a missing folder
        // is no error.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // With an error code, remove_all reports a failed removal there instead of throwing, so
        // cleaning up cannot fail a test.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    void write_raw(const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before a test loads it. Earlier content is replaced.
        std::ofstream(settings_path(folder_), std::ios::binary) << bytes;
    }
    // Returns the bytes unchanged, or an empty string if the file cannot be opened.
    std::string read_raw() {
        std::ifstream file(settings_path(folder_), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    fs::path folder_;
};

TEST_F(SettingsFile, AbsentFileGivesDefaultsAndWritesNothing) {
    EXPECT_EQ(settings_path(folder_), folder_ / "settings.ini");
    EXPECT_EQ(load_settings(folder_), default_settings());
    EXPECT_FALSE(fs::exists(settings_path(folder_)));
    EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(SettingsFile, SavedSettingsLoadBack) {
    Settings settings = default_settings();
    settings.language = AppLanguage::Italian;
    settings.volume = 33;
    // 26 is a WASD scancode, so wasd must be 0 as well; with 1 the loaded settings would differ
    // from the saved ones.
    settings.key[2] = 26;
    settings.wasd = 0;
    settings.pad[9] = 25;
    save_settings(folder_, settings);
    EXPECT_EQ(load_settings(folder_), settings);
    EXPECT_EQ(read_raw(), format_settings_text(settings));
    // Replacing leaves no temporary file behind.
    save_settings(folder_, default_settings());
    EXPECT_EQ(read_raw(), defaults_file);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(SettingsFile, SizeLimitIs64KiB) {
    std::string text = "volume=7\n";
    // Fills up with empty lines, which the parser skips, to exactly 64 * 1024 bytes. That size
    // still loads; the one byte added below is too many.
    text.resize(65'536, '\n');
    write_raw(text);
    EXPECT_EQ(load_settings(folder_).volume, 7);
    write_raw(text + "\n");
    try {
        load_settings(folder_);
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "\"settings.ini\" is larger than 65536 bytes: " +
                                                 settings_path(folder_).string() +
                                                 ". Move it away to start with the default settings.");
    }
}

TEST_F(SettingsFile, UnsupportedVersionLeavesTheFileAlone) {
    write_raw("version=2\nvolume=3\n");
    EXPECT_THROW(load_settings(folder_), std::runtime_error);
    // A refused file keeps its content, so the settings of another version are not overwritten
    // with defaults.
    EXPECT_EQ(read_raw(), "version=2\nvolume=3\n");
}

// The program's own file: the failure names it, not a selected file.
TEST_F(SettingsFile, AnUnreadableFileIsNamed) {
    // A folder in the file's place fails for every user, whereas removed read permission would not
    // stop root.
    fs::create_directory(settings_path(folder_));
    try {
        load_settings(folder_);
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open \"" + settings_path(folder_).string() + "\": not a regular file");
    }
}

// Links that go round in a loop: the text says what stands there and what to
// do, for reading and writing alike, and the link stays.
TEST_F(SettingsFile, ALinkLoopIsNamed) {
    const fs::path path = settings_path(folder_);
    // Relative targets are resolved from the folder of the link, so the two links point at each
    // other and no real file is ever reached.
    fs::create_symlink("other.ini", path);
    fs::create_symlink("settings.ini", folder_ / "other.ini");
    const std::string message = "\"settings.ini\" is a link in a loop of links: " + path.string() +
                                ". Remove the link or point it to a settings file.";
    for (const bool saving : {false, true}) {
        try {
            if (saving)
                save_settings(folder_, default_settings());
            else
                load_settings(folder_);
            ADD_FAILURE() << "no failure";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), message) << (saving ? "saving" : "loading");
        }
    }
    // is_symlink looks at the link itself and does not follow it, so it works on a loop. The count
    // of 2 shows that the failed save left no extra file.
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

TEST_F(SettingsFile, FailedExistenceTestNamesTheOperation) {
    // A folder name longer than the system allows makes the question itself fail.
    const fs::path unreachable = folder_ / std::string(300, 'x');
    try {
        load_settings(unreachable);
        ADD_FAILURE() << "no failure";
    } catch (const fs::filesystem_error& error) {
        // Looks for one word only, because the rest of the text depends on the standard library
        // and the system.
        EXPECT_NE(std::string(error.what()).find("exists"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace pn
