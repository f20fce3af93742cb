// The Controls tab drawn headless and clicked with a simulated mouse.
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/launcher.h"
#include "headless_ui.h"
#include "support/temp_folder.h"

namespace pn {
namespace {

class ControlsTab : public test::HeadlessUi {
protected:
    // Draws the tab once more and answers the rectangle of its last widget.
    ImVec2 last_widget_centre() {
        ImVec2 centre;
        frame([&] {
            draw_controls_tab(app);
            const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
            centre = ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
        });
        return centre;
    }
    void click(ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        frame([&] { draw_controls_tab(app); });
        io.MouseDown[0] = true;
        frame([&] { draw_controls_tab(app); });
        io.MouseDown[0] = false;
        frame([&] { draw_controls_tab(app); });
    }

    test::TempFolder folder;
    AppState app{folder.path(), default_settings(), ""};
};

TEST_F(ControlsTab, ResetControlsRestoresOnlyTheControlsAndSavesThem) {
    Settings& s = app.settings;
    s.key[0] = 4;  // the A key of WASD
    s.wasd = 0;
    s.pad[2] = 7;
    s.deadzone = 60;
    s.volume = 33;
    s.mute = 1;
    s.language = AppLanguage::German;
    s.fullscreen = 1;
    s.integer_scale = 1;
    s.pause_unfocused = 1;
    s.window_width = 1200;
    s.window_height = 800;
    app.key_capture_row = 4;
    Settings expected = s;
    const Settings defaults = default_settings();
    expected.key = defaults.key;
    expected.pad = defaults.pad;
    expected.deadzone = defaults.deadzone;
    expected.wasd = defaults.wasd;

    last_widget_centre();  // the first frames lay the window out
    click(last_widget_centre());
    EXPECT_EQ(app.settings, expected);
    EXPECT_EQ(app.key_capture_row, -1);
    EXPECT_EQ(app.pad_capture_row, -1);
    EXPECT_EQ(load_settings(folder.path()), expected);

    // A waiting gamepad capture ends too.
    app.pad_capture_row = 2;
    click(last_widget_centre());
    EXPECT_EQ(app.pad_capture_row, -1);
}

}  // namespace
}  // namespace pn
