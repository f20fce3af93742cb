// The program's window on a real X display: its size and where the X server
// really put it, for several saved sizes. The display's size is the test's
// (see CMakeLists.txt); on any other video driver there is nothing to read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/app_main.h"
// Last: Xlib's macros (None, Bool, ...) clash with the test library's names.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace pn {
namespace {

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};

// Where the server has the window once it is mapped (no window manager:
// the window's own origin on the root window).
bool real_geometry(SDL_Window* window, Geometry& g) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    ::Window xwindow = info.info.x11.window;
    XWindowAttributes attributes{};
    for (int i = 0; i < 400; ++i) {  // generous: mapping is asynchronous
        SDL_PumpEvents();
        XSync(display, False);
        if (XGetWindowAttributes(display, xwindow, &attributes) && attributes.map_state == IsViewable) break;
        SDL_Delay(5);
    }
    if (attributes.map_state != IsViewable) return false;
    ::Window child = 0;
    XTranslateCoordinates(display, xwindow, DefaultRootWindow(display), 0, 0, &g.x, &g.y, &child);
    g.w = attributes.width;
    g.h = attributes.height;
    return true;
}

class WindowOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0) GTEST_SKIP() << "needs an X display";
    }
    void TearDown() override { SDL_Quit(); }
};

TEST_F(WindowOnDisplay, CentredWholeScaleAndNeverOffScreen) {
    SDL_Rect area{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &area), 0) << SDL_GetError();
    const int saved[][2] = {{960, 640}, {640, 480}, {1440, 960}, {1920, 1080}, {7680, 4320}};
    for (const auto& size : saved) {
        SCOPED_TRACE(testing::Message() << "saved " << size[0] << "x" << size[1] << " on " << area.w << "x" << area.h);
        Settings settings = default_settings();
        settings.window_width = size[0];
        settings.window_height = size[1];
        WindowPlacement placement;
        SDL_Window* window = create_main_window(settings, placement);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        // As the program does: the renderer may rebuild the hidden window.
        SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        show_main_window(window, settings, placement);
        Geometry g;
        ASSERT_TRUE(real_geometry(window, g));

        const WindowSize want = initial_window_size(size[0], size[1], area.w, area.h);
        EXPECT_EQ(g.w, want.width);
        EXPECT_EQ(g.h, want.height);
        EXPECT_EQ(settings.window_width, want.width) << "the settings keep the size given";
        EXPECT_EQ(g.x, area.x + (area.w - want.width) / 2);
        EXPECT_EQ(g.y, area.y + (area.h - want.height) / 2);
        EXPECT_GE(g.x, area.x);
        EXPECT_GE(g.y, area.y);
        EXPECT_LE(g.x + g.w, area.x + area.w);
        EXPECT_LE(g.y + g.h, area.y + area.h);
        int min_w = 0, min_h = 0;
        SDL_GetWindowMinimumSize(window, &min_w, &min_h);
        EXPECT_EQ(min_w, std::min(want.width, 640));
        EXPECT_EQ(min_h, std::min(want.height, 480));
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
    }
}

}  // namespace
}  // namespace pn
