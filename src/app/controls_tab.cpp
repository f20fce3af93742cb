// The Controls tab: active gamepad, the WASD alternative, the stick deadzone
// and the table of keyboard and gamepad bindings.
#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/game_control.h"
#include "app/launcher.h"
#include "app/ui_fit.h"

namespace pn {

namespace {

const char* key_name(int32_t scancode) {
    if (scancode == SDL_SCANCODE_HOME) return "Home key";
    return SDL_GetScancodeName(SDL_Scancode(scancode));
}

void centred_header(const char* label) {
    ImGui::TableNextColumn();
    float spare = ImGui::GetColumnWidth() - ImGui::CalcTextSize(label).x;
    if (spare > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + spare / 2);
    ImGui::TableHeader(label);
    check_fit_width(label, ImGui::GetColumnWidth());
}

void draw_gamepad_combo(AppState& app) {
    ImGui::TextUnformatted(translate_ui(app.settings, "Active gamepad"));
    check_fit_inside(translate_ui(app.settings, "Active gamepad"));
    SDL_GameController* active = active_gamepad(app.input);
    const char* preview = active ? SDL_GameControllerName(active) : nullptr;
    if (!preview) preview = translate_ui(app.settings, "No gamepad connected");
    ImGui::SetNextItemWidth(std::min(360.0f, ImGui::GetContentRegionAvail().x));
    const bool open = ImGui::BeginCombo("##active_gamepad", preview);
    check_fit_framed(preview, ImGui::GetFrameHeight());
    if (open) {
        for (size_t i = 0; i < app.input.gamepads.size(); ++i) {
            SDL_GameController* gamepad = app.input.gamepads[i];
            SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gamepad));
            const char* name = SDL_GameControllerName(gamepad);
            ImGui::PushID(int(i));
            if (ImGui::Selectable(name ? name : "-", id == app.input.active_gamepad_id)) select_gamepad(app.input, id);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
}

}  // namespace

void draw_controls_tab(AppState& app) {
    bool save = false;
    ImGui::Spacing();
    draw_gamepad_combo(app);

    const bool wasd_free = wasd_available(app.settings);
    bool wasd = app.settings.wasd != 0;
    ImGui::BeginDisabled(!wasd_free);
    if (ImGui::Checkbox(translate_ui(app.settings, "WASD movement alternative"), &wasd)) {
        app.settings.wasd = wasd ? 1 : 0;
        save = true;
    }
    check_fit_inside(translate_ui(app.settings, "WASD movement alternative"));
    ImGui::EndDisabled();
    if (!wasd_free && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", translate_ui(app.settings, "Unassign W, A, S and D in the table to enable this option."));

    ImGui::TextUnformatted(translate_ui(app.settings, "Stick deadzone"));
    check_fit_inside(translate_ui(app.settings, "Stick deadzone"));
    ImGui::SetNextItemWidth(std::min(360.0f, ImGui::GetContentRegionAvail().x));
    int deadzone = app.settings.deadzone;
    if (ImGui::SliderInt("##stick_deadzone", &deadzone, 5, 80, "%d%%")) app.settings.deadzone = std::clamp(deadzone, 5, 80);
    if (ImGui::IsItemDeactivatedAfterEdit()) save = true;

    ImGui::TextDisabled("%s", translate_ui(app.settings, "Select a binding to change it. Escape cancels."));
    check_fit_inside(translate_ui(app.settings, "Select a binding to change it. Escape cancels."));

    SDL_GameController* gamepad = active_gamepad(app.input);
    // Under the table only the Reset button: the status line has its own room.
    float table_h = std::max(ImGui::GetContentRegionAvail().y - 58, 130.0f);
    const ImGuiTableFlags flags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_BordersInnerH;
    if (ImGui::BeginTable("bindings", 3, flags, ImVec2(0, table_h))) {
        const char* action = translate_ui(app.settings, "GBA action");
        const char* keyboard = translate_ui(app.settings, "Keyboard");
        const char* pad = translate_ui(app.settings, "Gamepad");
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn(action, ImGuiTableColumnFlags_WidthFixed, 105);
        ImGui::TableSetupColumn(keyboard, ImGuiTableColumnFlags_WidthStretch, 1);
        ImGui::TableSetupColumn(pad, ImGuiTableColumnFlags_WidthStretch, 1);
        ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
        centred_header(action);
        centred_header(keyboard);
        centred_header(pad);

        for (size_t i = 0; i < gba_action_count; ++i) {
            ImGui::PushID(int(i));
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(translate_ui(app.settings, gba_action_names[i]));
            check_fit_inside(translate_ui(app.settings, gba_action_names[i]));

            ImGui::TableNextColumn();
            std::string key_label = app.key_capture_row == int32_t(i)
                                        ? translate_ui(app.settings, "Press a key...")
                                        : translate_ui(app.settings, key_name(app.settings.key[i]));
            if (ImGui::Button((key_label + "###key").c_str(), ImVec2(-FLT_MIN, 0))) {
                app.key_capture_row = int32_t(i);
                app.pad_capture_row = -1;
                clear_input(app.input);
            }
            check_fit_framed(key_label.c_str());

            ImGui::TableNextColumn();
            std::string pad_label = app.pad_capture_row == int32_t(i)
                                        ? translate_ui(app.settings, "Press a button...")
                                        : translate_ui(app.settings, gamepad_button_label(gamepad, app.settings.pad[i]));
            ImGui::BeginDisabled(gamepad == nullptr);
            if (ImGui::Button((pad_label + "###pad").c_str(), ImVec2(-FLT_MIN, 0))) {
                app.pad_capture_row = int32_t(i);
                app.key_capture_row = -1;
                clear_input(app.input);
            }
            check_fit_framed(pad_label.c_str());
            ImGui::EndDisabled();
            ImGui::PopID();
        }
        ImGui::EndTable();
    }

    const bool reset = ImGui::Button(translate_ui(app.settings, "Reset controls"));
    check_fit_framed(translate_ui(app.settings, "Reset controls"));
    if (reset) {
        const Settings defaults = default_settings();
        app.settings.key = defaults.key;
        app.settings.pad = defaults.pad;
        app.settings.deadzone = defaults.deadzone;
        app.settings.wasd = defaults.wasd;
        app.key_capture_row = -1;
        app.pad_capture_row = -1;
        save = true;
    }
    if (save) save_settings_if_allowed(app);
}

}  // namespace pn
