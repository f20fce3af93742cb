// Every tab in every language at window sizes from the smallest up, with
// every combination of lines under the tabs: no control's text is cut, and
// neither the launcher nor a tab needs a scrollbar. The tab row stays where it
// is from tab to tab. The pictures are kept in the build folder.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/embedded_resources.h"
#include "app/launcher.h"
#include "app/main_loop.h"
#include "app/ui_fit.h"
#include "support/guest_builder.h"
#include "support/temp_folder.h"

namespace pn {
namespace {

constexpr const char* kFault =
    "The game reached an unfinished part of the port. You can return to the menu. Your last completed save is "
    "preserved.";

constexpr const char* kSettingsFailure = "Settings were written by an unsupported version.";

struct WindowSizeCase {
    int w, h;
};

// What the launcher shows under the tabs.
struct LinesCase {
    const char* name;
    const char* status;  // an error status, or null
    bool faulted_game;   // a faulted game behind the menu
    bool not_saved;      // the settings could not be loaded: the notice
};
const LinesCase kLines[] = {
    {"", nullptr, false, false},
    {"_status", kFault, true, false},  // the longest status
    {"_notice", nullptr, false, true},
    {"_status_notice", kSettingsFailure, false, true},  // a settings failure at start-up
    {"_fault_notice", kFault, true, true},
};

class LauncherFit : public ::testing::TestWithParam<WindowSizeCase> {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        window = SDL_CreateWindow("fit", 0, 0, GetParam().w, GetParam().h, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        setup_imgui(window, renderer);
    }
    void TearDown() override {
        record_fit_problems(nullptr);
        shutdown_imgui();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // Below the smallest window of 640x480 a tab's body may scroll.
    bool body_may_scroll() const { return GetParam().w < 640 || GetParam().h < 480; }

    // Draws `app` (three times: the first two frames settle the layout, the
    // tab's measured height and then the scroll range), then checks it.
    // Returns where the tab's body starts.
    float check(AppState& app, const std::string& name) {
        SCOPED_TRACE(name);
        for (int settle = 0; settle < 2; ++settle) {
            draw_frame(app, window, renderer);
            SDL_RenderPresent(renderer);
        }
        std::vector<FitProblem> problems;
        record_fit_problems(&problems);
        draw_frame(app, window, renderer);
        record_fit_problems(nullptr);
        for (const FitProblem& p : problems)
            ADD_FAILURE() << "\"" << p.text << "\" needs " << p.need << " px, has " << p.room;
        ImGuiWindow* launcher = ImGui::FindWindowByName("Pelloran: Tup-Tup Tanglewood");
        EXPECT_NE(launcher, nullptr);
        if (!launcher) return 0;
        EXPECT_EQ(launcher->ScrollMax.y, 0.0f) << "the launcher grew a scrollbar";
        float body_y = -1;
        // No tab's body scrolls, and from the default size on the bindings
        // table shows all its rows (in the smallest window it scrolls them).
        const std::string prefix = std::string(launcher->Name) + "/tab_body_";
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            const std::string name = w->Name;
            if (!w->Active || name.rfind(prefix, 0) != 0) continue;
            if (name.find('/', prefix.size()) == std::string::npos) {
                body_y = w->Pos.y;
                if (!body_may_scroll()) {
                    EXPECT_EQ(w->ScrollMax.y, 0.0f) << "the tab scrolls";
                }
            } else if (GetParam().h >= 640) {
                EXPECT_EQ(w->ScrollMax.y, 0.0f) << "a list in the tab hides rows: " << name;
            }
        }
        std::vector<uint32_t> pixels(size_t(GetParam().w) * size_t(GetParam().h));
        if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), GetParam().w * 4) == 0) {
            SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), GetParam().w, GetParam().h, 32,
                                                                      GetParam().w * 4, SDL_PIXELFORMAT_ARGB8888);
            IMG_SavePNG(surface, (std::string(PELLORAN_SCREENSHOT_DIR) + "/" + name + ".png").c_str());
            SDL_FreeSurface(surface);
        }
        SDL_RenderPresent(renderer);
        return body_y;
    }

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
};

TEST_P(LauncherFit, EveryTabInEveryLanguageFits) {
    test::RomBuilder rom;
    const std::string size = std::to_string(GetParam().w) + "x" + std::to_string(GetParam().h);
    for (int language = 0; language < 5; ++language) {
        for (const LinesCase& lines : kLines) {
            test::TempFolder folder;
            Settings settings = default_settings();
            settings.language = AppLanguage(language);
            AppState app(folder.path(), settings, "");
            app.title_art = load_embedded_png_texture(renderer, kTitleArtResource);
            app.card_art = load_embedded_png_texture(renderer, kCardArtResource);
            if (lines.faulted_game) {
                app.game_session.machine = test::make_hardware_core(rom.bytes());
                app.menu_shown = 1;
            }
            if (lines.status) set_status(app.status, app.settings, lines.status, true);
            if (lines.not_saved) app.settings_save_allowed = 0;
            float first_body_y = 0;
            for (int tab = 0; tab < 4; ++tab) {
                app.tab = tab;
                const float body_y = check(app, "fit_" + size + "_" + std::to_string(language) + "_tab" +
                                                    std::to_string(tab) + lines.name);
                if (tab == 0) first_body_y = body_y;
                EXPECT_EQ(body_y, first_body_y) << "the tab row moved: language " << language << ", tab " << tab
                                                << lines.name;
            }
        }
    }
}

// 480x320 is what a 640x480 screen leaves (whole scales of 240x160); 720x480
// what a saved 640x480 gives.
INSTANTIATE_TEST_SUITE_P(WindowSizes, LauncherFit,
                         ::testing::Values(WindowSizeCase{480, 320}, WindowSizeCase{640, 480}, WindowSizeCase{720, 480},
                                           WindowSizeCase{800, 600}, WindowSizeCase{960, 640},
                                           WindowSizeCase{1280, 480}),
                         [](const auto& info) { return std::to_string(info.param.w) + "x" + std::to_string(info.param.h); });

}  // namespace
}  // namespace pn
