// Every tab in every language at the smallest and the default window size,
// with the longest status text: no control's text is cut, and neither the
// launcher nor a tab needs a scrollbar. The pictures are kept in the build folder.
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

struct WindowSizeCase {
    int w, h;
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

    // Draws `app` (three times: the first two frames settle the layout, the
    // tab's measured height and then the scroll range), then checks it.
    void check(AppState& app, const std::string& name) {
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
        ASSERT_NE(launcher, nullptr);
        EXPECT_EQ(launcher->ScrollMax.y, 0.0f) << "the launcher grew a scrollbar";
        // No tab's body scrolls, and from the default size on the bindings
        // table shows all its rows (in the smallest window it scrolls them).
        const std::string prefix = std::string(launcher->Name) + "/tab_body_";
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            const std::string name = w->Name;
            if (!w->Active || name.rfind(prefix, 0) != 0) continue;
            if (name.find('/', prefix.size()) == std::string::npos) {
                EXPECT_EQ(w->ScrollMax.y, 0.0f) << "the tab scrolls";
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
    }

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
};

TEST_P(LauncherFit, EveryTabInEveryLanguageFits) {
    test::RomBuilder rom;
    const std::string size = std::to_string(GetParam().w) + "x" + std::to_string(GetParam().h);
    for (int language = 0; language < 5; ++language) {
        for (int state = 0; state < 3; ++state) {
            test::TempFolder folder;
            Settings settings = default_settings();
            settings.language = AppLanguage(language);
            AppState app(folder.path(), settings, "");
            app.title_art = load_embedded_png_texture(renderer, kTitleArtResource);
            app.card_art = load_embedded_png_texture(renderer, kCardArtResource);
            const char* const states[] = {"", "_fault", "_not_saved"};
            if (state == 1) {
                // A faulted game behind the menu and the longest status.
                app.game_session.machine = test::make_hardware_core(rom.bytes());
                app.menu_shown = 1;
                set_status(app.status, app.settings, kFault, true);
            }
            if (state == 2) app.settings_save_allowed = 0;
            for (int tab = 0; tab < 4; ++tab) {
                app.tab = tab;
                check(app, "fit_" + size + "_" + std::to_string(language) + "_tab" + std::to_string(tab) +
                               states[state]);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SmallestAndDefault, LauncherFit, ::testing::Values(WindowSizeCase{640, 480},
                                                                             WindowSizeCase{960, 640}),
                         [](const auto& info) { return std::to_string(info.param.w) + "x" + std::to_string(info.param.h); });

}  // namespace
}  // namespace pn
