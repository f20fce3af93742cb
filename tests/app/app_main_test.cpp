/*
 * Checks start-up decisions through plain values: command-line options, the smoke-test folder
 * name, whether a display counts as usable, the message when none does, and where the window goes.
 * Driver names, display variables and screen bounds are passed as arguments, so the tests set no
 * environment variable and open no window. The table-driven tests report the inputs of a failing
 * row and carry on with the next.
 */
#include "app/app_main.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace pn {
namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, ReadsTheThreeOptions) {
    CommandLine none = parse_command_line({});
    EXPECT_FALSE(none.smoke_test);
    EXPECT_FALSE(none.data_folder.has_value());
    EXPECT_TRUE(none.verify_image.empty());

    CommandLine all = parse_command_line(Args{"--data-dir", "/a", "--smoke-test", "--verify-rom", "x.gba"});
    EXPECT_TRUE(all.smoke_test);
    EXPECT_EQ(all.data_folder, std::filesystem::path("/a"));
    EXPECT_EQ(all.verify_image, std::filesystem::path("x.gba"));

    // The last value wins; a consumed value is never read as an option.
    CommandLine repeated = parse_command_line(Args{"--data-dir", "--smoke-test", "--data-dir", "/b"});
    // The first "--data-dir" takes "--smoke-test" as its folder, which "/b" then replaces, so the
    // flag is never seen.
    EXPECT_FALSE(repeated.smoke_test);
    EXPECT_EQ(repeated.data_folder, std::filesystem::path("/b"));

    // An empty image name does not select verification.
    EXPECT_TRUE(parse_command_line(Args{"--verify-rom", ""}).verify_image.empty());
}

TEST(CommandLine, RefusesUnknownAndIncompleteOptions) {
    // Covers a missing value alone and after a valid option, an empty argument, wrong case, an
    // unknown short option and a stray word at the end.
    for (const Args& args : {Args{"--data-dir"}, Args{"--verify-rom"}, Args{"--smoke-test", "--verify-rom"}, Args{""},
                             Args{"--SMOKE-TEST"}, Args{"-h"}, Args{"--smoke-test", "extra"}}) {
        try {
            parse_command_line(args);
            // Records the failure without throwing, so the remaining argument lists are still
            // tried.
            ADD_FAILURE() << "accepted " << args.size() << " arguments";
        } catch (const std::runtime_error& failure) {
            // Compares the characters; `EXPECT_EQ` on two C strings would compare their addresses.
            EXPECT_STREQ(failure.what(), "Unknown or incomplete command-line option.");
        }
    }
}

TEST(SmokeFolder, IsNamedAfterProcessAndTicks) {
    // The tick count is larger than 32 bits can hold, so a narrowed parameter would change the
    // name.
    EXPECT_EQ(smoke_folder_name("4242", 123456789012ull), "pelloran-native-smoke-4242-123456789012");
}

TEST(Display, OnlyARealOneUnlessAnInvisibleDriverIsAskedFor) {
    // `named` is the driver asked for and `started` the one that came up; null stands for unset.
    // The same "offscreen" result is usable when requested or in the self-test, but not when a
    // display was named and SDL chose it instead.
    struct Case {
        bool self_test;
        const char *named, *display, *wayland, *started;
        bool usable;
    };
    const Case cases[] = {
        {false, nullptr, nullptr, nullptr, nullptr, false},   // over SSH: nothing named
        {false, "", "", "", nullptr, false},                  // empty values count as unset
        {false, nullptr, ":0", nullptr, nullptr, true},
        {false, nullptr, nullptr, "wayland-0", nullptr, true},
        {false, nullptr, ":0", nullptr, "x11", true},
        {false, nullptr, ":9", nullptr, "offscreen", false},  // SDL fell back: the display did not open
        {false, nullptr, ":9", nullptr, "dummy", false},
        {false, "offscreen", nullptr, nullptr, "offscreen", true},  // asked for by name
        {false, "dummy", nullptr, nullptr, nullptr, true},
        {true, nullptr, nullptr, nullptr, "offscreen", true},  // the self-test
    };
    // Null is printed as "-", because streaming a null `const char*` is undefined behaviour.
    for (const Case& c : cases)
        EXPECT_EQ(display_usable(c.self_test, c.named, c.display, c.wayland, c.started), c.usable)
            << (c.named ? c.named : "-") << " " << (c.display ? c.display : "-") << " "
            << (c.started ? c.started : "-");
}

TEST(Display, TheMessageTellsUnsetFromUnanswered) {
    struct Case {
        const char *display, *wayland, *message;
    };
    // Empty values count as unset here too: with DISPLAY empty, the text names WAYLAND_DISPLAY
    // alone.
    const Case cases[] = {
        {nullptr, nullptr, kNoDisplay},
        {"", "", kNoDisplay},
        {":77", nullptr,
         "Cannot open the display named by DISPLAY (\":77\"). Check that its server is running, or start the "
         "program in a graphical session."},
        {"", "wayland-9",
         "Cannot open the display named by WAYLAND_DISPLAY (\"wayland-9\"). Check that its server is running, or "
         "start the program in a graphical session."},
        {"host:3.0", "wayland-1",
         "Cannot open the display named by DISPLAY (\"host:3.0\") or WAYLAND_DISPLAY (\"wayland-1\"). Check that "
         "its server is running, or start the program in a graphical session."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(no_display_message(c.display, c.wayland), c.message)
            << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-");
}

TEST(WindowPlacement, WholeScaleCentredInTheUsableArea) {
    // 1904x1041 left after borders of 8 on each side and 31 on top.
    UsableBounds bounds{0, 0, 1920, 1080};
    // The top border comes first. Together the borders take 16 from the width and 39 from the
    // height.
    WindowBorders borders{31, 8, 8, 8};
    WindowPlacement p = place_window(960, 640, bounds, borders);
    EXPECT_EQ(p.w, 960);
    EXPECT_EQ(p.h, 640);
    EXPECT_EQ(p.min_w, 640);
    EXPECT_EQ(p.min_h, 480);
    // Fatal, since the position checked below has a meaning only when a move is wanted.
    ASSERT_TRUE(p.move);
    // The frame is centred and the position is that of the content inside it: x = 8 + 944 / 2 =
    // 480 and y = 31 + 401 / 2 = 231.
    EXPECT_EQ(p.x, 8 + (1920 - 960 - 16) / 2);
    EXPECT_EQ(p.y, 31 + (1080 - 640 - 39) / 2);

    WindowPlacement small = place_window(640, 480, bounds, borders);
    // 640 rounds to 3 x 240 and 480 to 3 x 160, so the window becomes wider than the saved size.
    EXPECT_EQ(small.w, 720);
    EXPECT_EQ(small.h, 480);
    EXPECT_EQ(small.min_w, 640);

    // A tiny display gives a window below the usual minimum size.
    WindowPlacement tiny = place_window(960, 640, UsableBounds{100, 50, 200, 100}, WindowBorders{});
    // The scale never drops below 1, even where 240x160 does not fit. The minimum size shrinks
    // with it, as 640x480 would exceed the window itself.
    EXPECT_EQ(tiny.w, 240);
    EXPECT_EQ(tiny.min_w, 240);
    EXPECT_EQ(tiny.min_h, 160);
    // The overhang is shared by both sides: x = 100 - 20 = 80 and y = 50 - 30 = 20.
    EXPECT_EQ(tiny.x, 100 + (200 - 240) / 2);  // truncated toward zero
    EXPECT_EQ(tiny.y, 50 + (100 - 160) / 2);

    // Unknown bounds: the saved size stands for the usable one, no move.
    WindowPlacement unknown = place_window(1000, 700, std::nullopt, WindowBorders{});
    // Both 1000 / 240 and 700 / 160 give 4 whole steps.
    EXPECT_EQ(unknown.w, 960);
    EXPECT_EQ(unknown.h, 640);
    EXPECT_FALSE(unknown.move);
}

}  // namespace
}  // namespace pn
