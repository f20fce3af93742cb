// The Home tab: one rounded card with the card art, the animation, the main
// button, the image row and the two save buttons.
#include <imgui.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include "app/file_dialog.h"
#include "app/game_control.h"
#include "app/launcher.h"
#include "app/ui_fit.h"
#include "platform/files.h"
#include "platform/system_info.h"

namespace pn {

// Works from the outside in: card size, art column, right column, then the height left over for
// the animation. For a region of 800 x 500 without a machine the card is 760 x 400 with p = 26,
// the art is 220 wide, the right column starts at 318 and is 416 wide, and the main button is 320
// wide at 366. Heights passed in row_below and game_below enlarge the smallest card by the same
// amount that they take from the free height.
HomeCardLayout home_card_layout(float W, float H, bool machine_exists, float row_below, float game_below) {
    HomeCardLayout l{};
    // A state text under the image button makes the smallest card taller.
    l.f = std::max(std::clamp(H - 8, 240.0f, 400.0f), 240 + row_below + game_below);
    l.g = std::min(W, 760.0f);
    l.p = l.g < 650 ? 20.0f : 26.0f;
    l.offset_x = (W - l.g) / 2;
    l.offset_y = std::max((H - l.f) / 2, 0.0f) - 4;
    l.u = l.g - 2 * l.p;
    l.v = std::min(0.42f * l.u, 260.0f);
    // The 62 keeps the upper part 10 above the separator, which lies 52 above the bottom padding.
    l.w = l.f - 2 * l.p - 62;
    l.art_side = std::min({220.0f, l.v - 16, l.w - 12});
    l.art_x = (l.v - l.art_side) / 2 + l.p;
    l.art_y = (l.w - l.art_side) / 2 + l.p;
    l.d = l.g < 650 ? 20.0f : 32.0f;
    l.x0 = l.v + l.p + l.d;
    l.L = l.u - l.v - l.d;
    l.m = std::min(l.L, 320.0f);
    l.button_x = l.x0 + (l.L - l.m) / 2;
    l.n = l.f < 320 ? 46.0f : 54.0f;
    // The 44 is the gap of 10 under the main button plus the image row of 34; the 42 is the row of
    // game buttons with its gap. In the 800 x 500 example 188 remain without a machine and 146
    // with one.
    float left = l.w - (l.n + 44 + row_below) - (machine_exists ? 42.0f + game_below : 0.0f);
    l.q = std::min(left - 12, 124.0f);
    // An animation under 44 high is left out, and its gap of 12 with it. A region 200 high gives a
    // card of 240 with 48 left, so 36 for the animation, which becomes 0.
    if (l.q < 44) l.q = 0;
    // Centres the column's contents in the free height; the maximum keeps them from moving up into
    // the padding when there is too little.
    l.content_y = l.p + std::max((left - l.q - (l.q > 0 ? 12.0f : 0.0f)) / 2, 0.0f);
    return l;
}

namespace {

// Joining a file name and taking its parent yields the data folder itself, without a trailing
// separator.
std::filesystem::path save_folder(const AppState& app) { return (app.data_folder / "game.sav").parent_path(); }

}  // namespace

// Only starts the file manager. The helper is kept in folder_openers, where watch_folder_openers
// finds out later whether it failed; the error set here is for having nothing to start.
void open_save_folder(AppState& app) {
    if (std::optional<HelperProcess> opener = start_file_manager(save_folder(app)))
        app.folder_openers.push_back(*opener);
    else
        set_status(app.status, app.settings, kNoFileManager, true);
}

// Drops each helper that is no longer running and reports those that failed. The loop advances by
// itself only past running ones, since erase already returns the next element and invalidates the
// old iterator.
void watch_folder_openers(AppState& app) {
    for (auto it = app.folder_openers.begin(); it != app.folder_openers.end();) {
        const HelperState state = poll_helper(*it);
        if (state == HelperState::kRunning) {
            ++it;
            continue;
        }
        if (state == HelperState::kFailed)
            set_status(app.status, app.settings,
                       std::string(translate_ui(app.settings, kFolderNotOpened)) + " " + path_to_utf8(save_folder(app)),
                       true);
        it = app.folder_openers.erase(it);
    }
}

// Lays the card out, draws it and acts on its buttons in the same frame. The machine and image
// flags are read once at the top, so a click that starts or stops a game does not change the
// layout halfway; the next frame shows the new state.
void draw_home_card(AppState& app) {
    const bool machine = app.game_session.machine != nullptr;
    const bool rom_loaded = app.rom != nullptr;
    const ImVec2 region = ImGui::GetContentRegionAvail();
    const char* rom_label = translate_ui(app.settings, rom_loaded ? "Change ROM" : "Select ROM");
    const char* rom_state = translate_ui(app.settings, rom_loaded ? "ROM ready" : "Europe (.gba)");
    const float button_w = ImGui::CalcTextSize(rom_label).x + 32;
    const float state_w = ImGui::CalcTextSize(rom_state).x;
    // Button and state text side by side when the right column has room.
    constexpr float kStateGap = 4;
    const char* restart_label = translate_ui(app.settings, "Restart");
    const char* back_label = translate_ui(app.settings, "Back to menu");
    // A first layout supplies the column widths for the two stacking tests. They depend on the
    // region's width alone, so the taller second layout cannot overturn the decision.
    HomeCardLayout l = home_card_layout(region.x, region.y, machine);
    // Likewise Restart and Back to menu, one under the other when their
    // labels do not fit half the main button's width.
    const float framed = 2 * ImGui::GetStyle().FramePadding.x;
    const bool game_stacked =
        machine && std::max(ImGui::CalcTextSize(restart_label).x, ImGui::CalcTextSize(back_label).x) + framed >
                       (l.m - 8) / 2;
    const bool row_stacked = button_w + 12 + state_w > l.L;
    if (row_stacked || game_stacked)
        l = home_card_layout(region.x, region.y, machine, row_stacked ? kStateGap + ImGui::GetTextLineHeight() : 0,
                             game_stacked ? 40 : 0);

    ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + l.offset_x, ImGui::GetCursorPosY() + l.offset_y));
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    // The shadow goes into the parent window's draw list before the child begins, because the
    // child would clip it at the card's edge.
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(corner.x + 2, corner.y + 5),
                                              ImVec2(corner.x + l.g + 2, corner.y + l.f + 5),
                                              IM_COL32(108, 73, 29, 15), 20);

    // BeginChild reads this padding, so it is pushed before the child and popped after EndChild.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(l.p, l.p));
    ImGui::BeginChild("home_card", ImVec2(l.g, l.f), true,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // The draw list takes screen coordinates while SetCursorPos takes window ones; adding this
    // origin makes the frame and the art meet.
    const ImVec2 origin = ImGui::GetWindowPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();

    // Card art in its frame.
    if (l.art_side > 0) {
        ImVec2 a(origin.x + l.art_x, origin.y + l.art_y);
        float e = l.art_side;
        // Two nested rectangles, 7 and 5 larger than the art on each side, leave a border 2 wide
        // around a light margin.
        draw->AddRectFilled(ImVec2(a.x - 7, a.y - 7), ImVec2(a.x + e + 7, a.y + e + 7), IM_COL32(231, 215, 183, 255), 12);
        draw->AddRectFilled(ImVec2(a.x - 5, a.y - 5), ImVec2(a.x + e + 5, a.y + e + 5), IM_COL32(255, 255, 250, 255), 10);
        ImGui::SetCursorPos(ImVec2(l.art_x, l.art_y));
        draw_texture_fit(app.card_art.get(), e, e, false);
    }

    // Right column: animation, main button, game buttons, image row.
    float y = l.content_y;
    if (l.q > 0) {
        ImGui::SetCursorPos(ImVec2(l.x0, y));
        // Centred within the right column: a group limits the available width.
        float box_w = std::min(l.L, 250.0f);
        if (SDL_Texture* frame = current_animation_frame(app.animation)) {
            int tw = 0, th = 0;
            SDL_QueryTexture(frame, nullptr, nullptr, &tw, &th);
            // Worked out here to learn the drawn width for centring. A frame of 240 x 160 in a box
            // of 250 x 124 scales by 0.775 to 186 wide, so in a column of 416 it starts 115 to the
            // right.
            float scale = std::min(l.q / float(th), box_w / float(tw));
            ImGui::SetCursorPos(ImVec2(l.x0 + std::max(0.0f, (l.L - scale * float(tw)) / 2), y));
            draw_texture_fit(frame, box_w, l.q, false);
        }
        // Advances even when there is no current frame, so the buttons below do not jump.
        y += l.q + 12;
    }

    ImGui::SetCursorPos(ImVec2(l.button_x, y));
    // A machine that has stopped or faulted cannot be resumed, but Restart and Back to menu below
    // stay enabled as the ways out.
    const bool faulted_machine = machine && !game_playable(app);
    ImGui::BeginDisabled(faulted_machine || (!machine && !rom_loaded));
    if (ImFont* font = main_button_font()) ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(1, 0.64f, 0.24f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(1, 0.72f, 0.36f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.96f, 0.52f, 0.13f, 1));
    const char* main_label = translate_ui(app.settings, machine ? "Resume" : "Play");
    bool main_clicked = ImGui::Button(main_label, ImVec2(l.m, l.n));
    check_fit_framed(main_label);
    ImGui::PopStyleColor(3);
    // The font is popped only if one was pushed, so main_button_font has to give the same answer
    // at both places.
    if (main_button_font()) ImGui::PopFont();
    ImGui::EndDisabled();
    y += l.n + 10;
    if (main_clicked) {
        if (machine)
            resume_game(app);
        else
            play_game(app);
    }

    if (machine) {
        // Side by side, a main button of 320 gives two of 156 with 8 between them.
        const float half = game_stacked ? l.m : (l.m - 8) / 2;
        ImGui::SetCursorPos(ImVec2(l.button_x, y));
        bool restart = ImGui::Button(restart_label, ImVec2(half, 32));
        check_fit_framed(restart_label);
        if (game_stacked) {
            // The button height of 32 plus a gap of 8, the same 40 that was passed to the layout
            // as game_below.
            y += 40;
            ImGui::SetCursorPos(ImVec2(l.button_x, y));
        } else {
            ImGui::SameLine(0, 8);
        }
        bool back = ImGui::Button(back_label, ImVec2(half, 32));
        check_fit_framed(back_label);
        y += 42;
        if (restart) play_game(app);
        if (back) {
            // Unlike play_game and resume_game, stop_game passes its failure on. It is caught here
            // so that EndChild and PopStyleVar are still reached, and the status line is cleared
            // only after a successful stop.
            try {
                stop_game(app);
                app.status = StatusMessage{};
            } catch (const std::exception& failure) {
                set_status(app.status, app.settings, failure.what(), true);
            }
        }
    }

    const float row_w = row_stacked ? std::max(button_w, state_w) : button_w + 12 + state_w;
    const float row_x = l.x0 + (l.L - row_w) / 2;
    const float button_x = row_stacked ? l.x0 + (l.L - button_w) / 2 : row_x;
    ImGui::SetCursorPos(ImVec2(button_x, y));
    // The image can be changed only without a machine; apply_dialog_result refuses an import then
    // too.
    ImGui::BeginDisabled(machine);
    if (ImGui::Button(rom_label, ImVec2(button_w, 34)))
        open_file_dialog(app.dialog, kDialogRom, app.settings.language, app.file_browser);
    check_fit_framed(rom_label);
    ImGui::EndDisabled();
    if (row_stacked)
        ImGui::SetCursorPos(ImVec2(l.x0 + (l.L - state_w) / 2, y + 34 + kStateGap));
    else
        ImGui::SetCursorPos(ImVec2(row_x + button_w + 12, y + (34 - ImGui::GetTextLineHeight()) / 2));
    ImGui::TextColored(rom_loaded ? ImVec4(0.32f, 0.45f, 0.21f, 1) : ImVec4(0.51f, 0.43f, 0.34f, 1), "%s", rom_state);
    check_fit_inside(rom_state);
    // The row stays within the right column, clear of the card art, and
    // above the separator.
    check_fit_length(rom_state, row_w, l.L);
    // Compares the lower edge of the state text, measured from the top of the card, with the
    // height of the separator.
    check_fit_length(rom_state, ImGui::GetItemRectMax().y - origin.y, l.f - l.p - 52);

    ImGui::SetCursorPos(ImVec2(l.p, l.f - l.p - 52));
    ImGui::Separator();
    float bottom_w = (l.u - 12) / 2;
    // The buttons are 40 high and end exactly at the bottom padding: in a card of 400 with p = 26
    // the separator is at 322 and the buttons run from 334 to 374.
    ImGui::SetCursorPos(ImVec2(l.p, l.f - l.p - 40));
    // Importing a save is blocked while a machine exists, whereas opening the folder stays
    // possible during a game.
    ImGui::BeginDisabled(machine);
    if (ImGui::Button(translate_ui(app.settings, "Import save"), ImVec2(bottom_w, 40)))
        open_file_dialog(app.dialog, kDialogSave, app.settings.language, app.file_browser);
    check_fit_framed(translate_ui(app.settings, "Import save"));
    ImGui::EndDisabled();
    ImGui::SameLine(0, 12);
    if (ImGui::Button(translate_ui(app.settings, "Open save folder"), ImVec2(bottom_w, 40))) open_save_folder(app);
    check_fit_framed(translate_ui(app.settings, "Open save folder"));

    ImGui::EndChild();
    ImGui::PopStyleVar();
}

}  // namespace pn
