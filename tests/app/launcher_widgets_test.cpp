// The tab and the file browser drawn headless: no window, no renderer, only
// the user-interface library's frames.
#include <gtest/gtest.h>
#include <imgui.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "app/file_browser.h"
#include "app/video_audio_tab.h"
#include "app/launcher.h"
#include "headless_ui.h"
#include "sdl_fixture.h"
#include "support/fake_opener.h"
#include "support/temp_folder.h"

namespace pn {
namespace {

using HeadlessUi = test::HeadlessUi;

using SaveFolder = test::SdlTest;

// The opener exists only inside the inner block, and nothing calls watch_folder_openers here, so
// the error must have been set by open_save_folder itself before it returned.
TEST_F(SaveFolder, WithoutAnOpenerTheStatusLineSaysWhy) {
    AppState& app = make_app();
    app.settings.language = AppLanguage::German;
    {
        test::FakeOpener none("");
        open_save_folder(app);
    }
    EXPECT_EQ(app.status.status_text, translate(AppLanguage::German, kNoFileManager));
    EXPECT_EQ(app.status.status_is_error, 1);
}

// Opens the save folder with an opener of `body` and watches it to its end.
void open_and_watch(AppState& app, const std::string& body) {
    test::FakeOpener opener(body);  // it must be there when the child starts it
    open_save_folder(app);
    // A failed ASSERT leaves only this helper, not the test that called it; the caller's own
    // status checks still run.
    ASSERT_EQ(app.folder_openers.size(), 1u);
    // At most 500 rounds of 10 ms, about five seconds, so an opener that never ends fails the test
    // instead of hanging it. The list shrinks only through watch_folder_openers, which therefore
    // has to be called again and again.
    for (int i = 0; i < 500 && !app.folder_openers.empty(); ++i) {
        watch_folder_openers(app);
        if (!app.folder_openers.empty()) SDL_Delay(10);
    }
    EXPECT_TRUE(app.folder_openers.empty());
}

TEST_F(SaveFolder, AFailedOpenerIsToldWithTheFolder) {
    AppState& app = make_app();
    app.settings.language = AppLanguage::German;
    open_and_watch(app, "exit 3");
    EXPECT_EQ(app.status.status_text, "Kein Dateimanager konnte den Speicherordner öffnen: " + folder.path().string());
    EXPECT_EQ(app.status.status_is_error, 1);

    // One that succeeds leaves the status line alone.
    app.status = StatusMessage{};
    // The status was emptied first; otherwise the text of the failed run would still stand and the
    // check below could not tell the two runs apart.
    open_and_watch(app, "exit 0");
    EXPECT_EQ(app.status.status_text, "");
}

TEST_F(HeadlessUi, TheVideoAndAudioTabDrawsWithoutChangingAnything) {
    Settings settings = default_settings();
    const Settings before = settings;
    AudioOutput audio;
    int saves = 0;
    // Several frames, because a widget may behave differently once it has been drawn before. The
    // audio output is never opened, so the tab has to draw without a device as well.
    for (int i = 0; i < 3; ++i) frame([&] { draw_video_audio_tab(settings, audio, nullptr, [&] { ++saves; }); });
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(settings, before);
}

// The tab with an audio device, clicked with a simulated mouse.
class VideoAudioClicks : public HeadlessUi {
protected:
    void SetUp() override {
        HeadlessUi::SetUp();
        // The 1 replaces a driver already set in the environment, and it must happen before SDL
        // starts its audio subsystem, which reads the variable then.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        open_audio_output(audio);
        ASSERT_TRUE(has_audio_stream(audio));
    }
    void TearDown() override {
        // The reverse of SetUp: the stream is closed while the audio subsystem still runs.
        close_audio_output(audio);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        HeadlessUi::TearDown();
    }
    void draw() {
        frame([&] {
            draw_video_audio_tab(settings, audio, nullptr, [&] { ++saves; });
            // The rectangle belongs to the item drawn last, so it has to be read inside the frame,
            // straight after the tab.
            mute_min = ImGui::GetItemRectMin();  // the last widget is the Mute box
            mute_max = ImGui::GetItemRectMax();
        });
    }
    // One call is one frame with the button held or up. The library sees a click as a change
    // between frames, so press and release need a call each.
    void mouse(ImVec2 at, bool down) {
        ImGui::GetIO().MousePos = at;
        ImGui::GetIO().MouseDown[0] = down;
        draw();
    }

    Settings settings = default_settings();
    AudioOutput audio;
    int saves = 0;
    ImVec2 mute_min, mute_max;
};

TEST_F(VideoAudioClicks, MuteSavesAtOnceAndTheVolumeWhenTheSliderIsReleased) {
    draw();
    draw();
    // Valid only after draw() has run, as the corners come from the last frame.
    const ImVec2 mute((mute_min.x + mute_max.x) / 2, (mute_min.y + mute_max.y) / 2);
    mouse(mute, false);
    mouse(mute, true);
    mouse(mute, false);
    EXPECT_EQ(settings.mute, 1);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(audio.gain, 0.0f);
    mouse(mute, true);
    mouse(mute, false);
    EXPECT_EQ(settings.mute, 0);
    EXPECT_EQ(saves, 2);
    EXPECT_FLOAT_EQ(audio.gain, 0.8f);

    // The volume slider sits one row above the box; its left end is 0 %.
    const ImGuiStyle& style = ImGui::GetStyle();
    // Two pixels inside the left edge gives a value near zero but not surely zero, hence the check
    // for less than 10.
    const ImVec2 low_volume(mute_min.x + 2, mute.y - ImGui::GetFrameHeight() - style.ItemSpacing.y);
    mouse(low_volume, false);
    mouse(low_volume, true);
    // A second frame with the button held stands for an ongoing drag.
    mouse(low_volume, true);
    EXPECT_LT(settings.volume, 10);
    EXPECT_FLOAT_EQ(audio.gain, float(settings.volume) / 100.0f) << "the gain follows the slider at once";
    EXPECT_EQ(saves, 2) << "nothing is saved while dragging";
    mouse(low_volume, false);
    EXPECT_EQ(saves, 3);
    EXPECT_EQ(settings.mute, 0);
}

TEST_F(HeadlessUi, TheBrowserStaysOpenUntilTheUserDecides) {
    test::TempFolder folder;
    test::write_bytes(folder / "game.gba", {1});
    auto state = std::make_shared<DialogState>();
    FileBrowser browser;
    Settings settings = default_settings();
    open_file_browser(browser, begin_file_dialog(state, kDialogRom, AppLanguage::English), folder.path());
    for (int i = 0; i < 4; ++i) {
        frame([&] { draw_file_browser(browser, settings); });
        ASSERT_TRUE(file_browser_open(browser)) << "frame " << i;
        EXPECT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    }
    // The folder holds one file, so entry 0 is game.gba, as the path taken at the end confirms.
    browser_choose(browser, 0);
    frame([&] { draw_file_browser(browser, settings); });
    frame([&] { draw_file_browser(browser, settings); });
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    EXPECT_FALSE(dialog_busy(*state));
    auto result = take_dialog_result(*state);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->path, folder / "game.gba");
}

}  // namespace
}  // namespace pn
