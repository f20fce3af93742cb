// Renders the launcher as the program does and reads the picture back, so a
// broken user interface fails here. Under Xvfb the same test runs on a real
// X display (see CMakeLists.txt).
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/embedded_resources.h"
#include "app/file_browser.h"
#include "app/file_dialog.h"
#include "app/app_main.h"
#include "app/launcher.h"
#include "app/main_loop.h"
#include "support/guest_builder.h"
#include "support/temp_folder.h"

namespace pn {
namespace {

struct Rgb {
    int r, g, b;
};

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

class LauncherScreenshot : public ::testing::Test {
protected:
    LauncherScreenshot(int w = 960, int h = 640) : kW(w), kH(h) {}

    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        window = SDL_CreateWindow("Pelloran: Tup-Tup Tanglewood", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kW, kH,
                                  SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        renderer = SDL_CreateRenderer(window, -1, 0);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        setup_imgui(window, renderer);
        Settings settings = default_settings();
        settings.language = language();
        app = std::make_unique<AppState>(folder.path(), settings, "");
        app->title_art = load_embedded_png_texture(renderer, kTitleArtResource);
        app->card_art = load_embedded_png_texture(renderer, kCardArtResource);
        load_launcher_animation(renderer, app->animation);
    }
    void TearDown() override {
        if (app && app->game_texture) SDL_DestroyTexture(app->game_texture);
        app.reset();
        shutdown_imgui();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    virtual AppLanguage language() const { return AppLanguage::English; }

    // One launcher frame, read back before it is presented.
    void capture() {
        for (int i = 0; i < 2; ++i) {  // the first frame settles the layout
            draw_frame(*app, window, renderer);
            if (i == 0) SDL_RenderPresent(renderer);
        }
        int w = 0, h = 0;
        ASSERT_EQ(SDL_GetRendererOutputSize(renderer, &w, &h), 0);
        ASSERT_EQ(w, kW);
        ASSERT_EQ(h, kH);
        pixels.assign(size_t(w) * size_t(h), 0);
        ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4), 0)
            << SDL_GetError();
        SDL_RenderPresent(renderer);
    }
    Rgb at(int x, int y) const {
        uint32_t p = pixels[size_t(y) * kW + size_t(x)];
        return Rgb{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    }
    int count_in(int x0, int y0, int x1, int y1, Rgb colour, int tolerance) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += near(at(x, y), colour, tolerance);
        return n;
    }
    void save(const char* name) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kW, kH, 32, kW * 4,
                                                                  SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface, nullptr);
        IMG_SavePNG(surface, (std::string(PELLORAN_SCREENSHOT_DIR) + "/" + name).c_str());
        SDL_FreeSurface(surface);
    }
    // The first and last column of the selected tab's fill on the tab row.
    std::pair<int, int> selected_tab_span(int y) const {
        int first = -1, last = -1;
        for (int x = 0; x < kW; ++x) {
            if (near(at(x, y), kSelectedTab, 3)) {
                if (first < 0) first = x;
                last = x;
            }
        }
        return {first, last};
    }

    const int kW, kH;
    static constexpr Rgb kBackground{250, 242, 224};   // WindowBg
    static constexpr Rgb kSelectedTab{250, 217, 163};  // the selected tab button
    static constexpr Rgb kTitleOrange{255, 154, 46};   // the name in the title art
    static constexpr Rgb kErrorRed{173, 48, 33};        // an error in the status line

    test::TempFolder folder;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<AppState> app;
    std::vector<uint32_t> pixels;
};

TEST_F(LauncherScreenshot, DrawsTitleArtAndTheFourTabs) {
    capture();
    save("launcher_home.png");
    // Background around, the title art centred at the top: 300 wide at most,
    // 0.14 of 640 = 89.6 high.
    EXPECT_TRUE(near(at(5, 5), kBackground, 2));
    EXPECT_TRUE(near(at(kW - 5, kH / 2), kBackground, 2));
    EXPECT_GT(count_in(360, 20, 600, 110, kTitleOrange, 24), 1500) << "the title art's name is missing";
    EXPECT_EQ(count_in(0, 20, 300, 110, kTitleOrange, 24), 0) << "the title art is not centred";

    // The tab row lies under the title; each selection fills a different
    // button, left to right, all within the window.
    int row_y = -1;
    for (int y = 110; y < 200 && row_y < 0; ++y)
        if (selected_tab_span(y).first >= 0) row_y = y + 10;
    ASSERT_GE(row_y, 0) << "no selected tab drawn";
    std::vector<std::pair<int, int>> spans;
    const char* const pictures[] = {"launcher_home.png", "launcher_controls.png", "launcher_video_audio.png",
                                    "launcher_cable_link.png"};
    for (int tab = 0; tab < 4; ++tab) {
        app->tab = tab;
        capture();
        if (tab > 0) save(pictures[tab]);
        spans.push_back(selected_tab_span(row_y));
        EXPECT_GT(spans.back().second - spans.back().first, 60) << "tab " << tab;
    }
    for (int tab = 1; tab < 4; ++tab) EXPECT_GT(spans[size_t(tab)].first, spans[size_t(tab) - 1].second) << tab;
    int row_left = spans.front().first, row_right = spans.back().second;
    EXPECT_NEAR((row_left + row_right) / 2.0, kW / 2.0, 12.0) << "the tab row is centred";
}

// The smallest window, in German, after settings that could not be read:
// the status line and the notice under every tab, each tab whole.
class SmallGermanLauncher : public LauncherScreenshot {
protected:
    SmallGermanLauncher() : LauncherScreenshot(640, 480) {}
    AppLanguage language() const override { return AppLanguage::German; }
};

TEST_F(SmallGermanLauncher, ASettingsFailureLeavesEveryTabWhole) {
    test::write_bytes(folder / "settings.ini", {'v', 'e', 'r', 's', 'i', 'o', 'n', '=', '2', '\n'});
    const std::string failure = test::error_of([&] { load_settings(folder.path()); });
    ASSERT_EQ(failure, "Settings were written by an unsupported version.");
    report_settings_failure(*app, failure);

    int row_y = -1;
    for (int tab = 0; tab < 4; ++tab) {
        app->tab = tab;
        capture();
        save(("launcher_640x480_de_settings_failure_tab" + std::to_string(tab) + ".png").c_str());
        // Every part of the launcher in its place: neither the window nor
        // the tab's body scrolls.
        ImGuiWindow* launcher = ImGui::FindWindowByName("Pelloran: Tup-Tup Tanglewood");
        ASSERT_NE(launcher, nullptr);
        EXPECT_EQ(launcher->ScrollMax.y, 0.0f) << "tab " << tab;
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            if (w->Active && w->ParentWindow == launcher && std::string(w->Name).find("tab_body") != std::string::npos) {
                EXPECT_EQ(w->ScrollMax.y, 0.0f) << "the body of tab " << tab << " scrolls";
            }
        }
        // The red status line above the notice at the foot of the window.
        EXPECT_GT(count_in(0, kH - 100, kW, kH - 45, kErrorRed, 30), 100) << "tab " << tab;
        EXPECT_EQ(count_in(0, kH - 40, kW, kH, kErrorRed, 30), 0) << "the notice comes last, tab " << tab;
        // The selected tab's button at the same height for every tab.
        int y = -1;
        for (int yy = 0; yy < kH / 2 && y < 0; ++yy)
            if (selected_tab_span(yy).first >= 0) y = yy;
        if (tab == 0) row_y = y;
        EXPECT_EQ(y, row_y) << "the tab row moved with tab " << tab;
    }
}

TEST_F(LauncherScreenshot, TheFileBrowserShowsOverTheLauncher) {
    test::write_bytes(folder / "game.gba", {1});
    ASSERT_EQ(open_file_dialog(app->dialog, kDialogRom, AppLanguage::English, app->file_browser, FoundPicker{}),
              DialogOpened::kLauncherBrowser);
    browser_enter_folder(app->file_browser, folder.path());
    // The modal's dimming fades in over about 0.2 s of frame time.
    for (int i = 0; i < 30; ++i) {
        draw_frame(*app, window, renderer);
        SDL_RenderPresent(renderer);
        SDL_Delay(10);
    }
    capture();
    save("launcher_file_browser.png");
    EXPECT_FALSE(near(at(5, 5), kBackground, 8)) << "the modal browser dims the launcher";
    browser_cancel(app->file_browser);
    capture();
    EXPECT_TRUE(near(at(5, 5), kBackground, 2));
}

TEST_F(LauncherScreenshot, PlayedGameShowsOnlyThePicture) {
    // A game that advances, with a picture of red on the left half and blue
    // on the right half.
    app->game_session.machine = test::make_hardware_core(test::RomBuilder().bytes());
    app->game_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, 240, 160);
    ASSERT_NE(app->game_texture, nullptr);
    SDL_SetTextureScaleMode(app->game_texture, SDL_ScaleModeNearest);
    std::vector<uint8_t> picture(240 * 160 * 4);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x) {
            uint8_t* p = &picture[size_t(y * 240 + x) * 4];
            p[0] = x < 120 ? 255 : 0;  // bytes in memory: red, green, blue, alpha
            p[1] = 0;
            p[2] = x < 120 ? 0 : 255;
            p[3] = 255;
        }
    ASSERT_EQ(SDL_UpdateTexture(app->game_texture, nullptr, picture.data(), 240 * 4), 0);

    // No picture yet: nothing of the launcher, only black.
    capture();
    EXPECT_EQ(count_in(0, 0, kW, kH, Rgb{0, 0, 0}, 0), kW * kH);

    // 960x640 is exactly scale 4: the picture covers the window.
    app->has_game_frame = 1;
    capture();
    save("launcher_game_picture.png");
    EXPECT_TRUE(near(at(0, 0), Rgb{255, 0, 0}, 0));
    EXPECT_TRUE(near(at(479, 639), Rgb{255, 0, 0}, 0));
    EXPECT_TRUE(near(at(480, 0), Rgb{0, 0, 255}, 0));
    EXPECT_TRUE(near(at(959, 639), Rgb{0, 0, 255}, 0));

    // Behind the menu the launcher covers the last picture.
    app->menu_shown = 1;
    capture();
    EXPECT_TRUE(near(at(5, 5), kBackground, 2));
}

}  // namespace
}  // namespace pn
