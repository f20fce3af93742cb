// The Controls tab: active gamepad, the WASD alternative, the stick deadzone
// and the table of keyboard and gamepad bindings.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/game_control.h"
#include "app/launcher.h"
#include "app/ui_fit.h"

namespace pn {

namespace {

// Falls back to the same text when no gamepad is active and when SDL has no name for the active
// one. The layout measures this very text, so the combo's width check matches what is drawn.
const char* gamepad_preview(const AppState& app) {
    SDL_GameController* active = active_gamepad(app.input);
    const char* name = active ? SDL_GameControllerName(active) : nullptr;
    return name ? name : translate_ui(app.settings, "No gamepad connected");
}

const char* key_name(int32_t scancode) {
    // SDL calls this key just "Home"; the longer text is the one handed to the translation.
    if (scancode == SDL_SCANCODE_HOME) return "Home key";
    return SDL_GetScancodeName(SDL_Scancode(scancode));
}

void centred_header(const char* label) {
    ImGui::TableNextColumn();
    // In a 105-pixel column a 45-pixel label leaves 60 spare and moves right by 30. A label wider
    // than the column stays at the left edge.
    float spare = ImGui::GetColumnWidth() - ImGui::CalcTextSize(label).x;
    if (spare > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + spare / 2);
    ImGui::TableHeader(label);
    check_fit_width(label, ImGui::GetColumnWidth());
}

void draw_gamepad_combo(AppState& app, float width, bool label) {
    if (label) {
        ImGui::TextUnformatted(translate_ui(app.settings, "Active gamepad"));
        check_fit_inside(translate_ui(app.settings, "Active gamepad"));
    }
    ImGui::SetNextItemWidth(width);
    const bool open = ImGui::BeginCombo("##active_gamepad", gamepad_preview(app));
    check_fit_framed(gamepad_preview(app), ImGui::GetFrameHeight());
    if (open) {
        for (size_t i = 0; i < app.input.gamepads.size(); ++i) {
            SDL_GameController* gamepad = app.input.gamepads[i];
            // The choice is compared and stored by SDL's instance id, not by list position, which
            // can shift when another gamepad is removed.
            SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gamepad));
            const char* name = SDL_GameControllerName(gamepad);
            // Two gamepads of one model share a name, and nameless ones all show "-"; the index
            // keeps their ImGui ids apart.
            ImGui::PushID(int(i));
            if (ImGui::Selectable(name ? name : "-", id == app.input.active_gamepad_id)) select_gamepad(app.input, id);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
}

// Returns whether the slider was released after a change.
bool draw_deadzone_slider(AppState& app, float width, bool label) {
    if (label) {
        ImGui::TextUnformatted(translate_ui(app.settings, "Stick deadzone"));
        check_fit_inside(translate_ui(app.settings, "Stick deadzone"));
    }
    ImGui::SetNextItemWidth(width);
    int deadzone = app.settings.deadzone;
    // Ctrl+click lets the user type a value beyond the slider's ends, hence the clamp. The setting
    // follows the drag live, so the new deadzone counts before it is saved.
    if (ImGui::SliderInt("##stick_deadzone", &deadzone, 5, 80, "%d%%")) app.settings.deadzone = std::clamp(deadzone, 5, 80);
    return ImGui::IsItemDeactivatedAfterEdit();
}

}  // namespace

namespace {

constexpr float kCellPad = 1;  // the rows' frames give them their room
// Rows come out a few pixels taller than the sum of their parts.
constexpr float kTableSlack = 8;

// Where the tab puts its parts, decided from the texts' widths alone, so the
// launcher can know the tab's height before it is drawn.
struct ControlsLayout {
    float avail_w = 0;
    float column_w = 0;   // of the gamepad and deadzone controls side by side
    bool side_by_side = false;
    bool reset_inline = false;  // Reset controls at the end of the checkbox's line
    float reset_w = 0;
    float above_table = 0;  // from the top of the body to the table
    float header_h = 0;
    float least_row_h = 0;
    float reset_below = 0;  // Reset controls under the table
};

// Measures the translated texts in the current font and style, so a longer translation or gamepad
// name can change the arrangement. The height estimate and the drawing must pass the same width to
// get the same layout.
ControlsLayout controls_layout(const AppState& app, float avail_w) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ControlsLayout l;
    l.avail_w = avail_w;
    // With a spacing of 8, a width of 600 gives columns of 296; a width of 800 would give 396 and
    // is capped at 360.
    l.column_w = std::min(360.0f, (avail_w - style.ItemSpacing.x) / 2);
    // The preview text, the padding on both sides and the square arrow button, which is as wide as
    // the frame is high.
    const float combo_need =
        ImGui::CalcTextSize(gamepad_preview(app)).x + 2 * style.FramePadding.x + ImGui::GetFrameHeight();
    // The combo and both labels must each fit their column; one that does not stacks the controls
    // instead.
    l.side_by_side = combo_need <= l.column_w &&
                     ImGui::CalcTextSize(translate_ui(app.settings, "Active gamepad")).x <= l.column_w &&
                     ImGui::CalcTextSize(translate_ui(app.settings, "Stick deadzone")).x <= l.column_w;
    l.reset_w = ImGui::CalcTextSize(translate_ui(app.settings, "Reset controls")).x + 2 * style.FramePadding.x;
    const float checkbox_w = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x +
                             ImGui::CalcTextSize(translate_ui(app.settings, "WASD movement alternative")).x;
    l.reset_inline = checkbox_w + style.ItemSpacing.x + l.reset_w <= avail_w;

    const float text_line = ImGui::GetTextLineHeight() + style.ItemSpacing.y;
    const float frame_line = ImGui::GetFrameHeight() + style.ItemSpacing.y;
    // Spacing, gamepad label and combo, the checkbox, the deadzone label and
    // slider when they do not sit beside the gamepad, the hint.
    l.above_table = style.ItemSpacing.y + text_line + frame_line + frame_line +
                    (l.side_by_side ? 0 : text_line + frame_line) + text_line;
    const float line_h = ImGui::GetTextLineHeight();
    l.header_h = line_h + 2 * kCellPad + 2;
    l.least_row_h = line_h + 2 * 1 + 2 * kCellPad;
    // Room for the button's own line, needed just when it did not fit beside the checkbox.
    l.reset_below = l.reset_inline ? 0 : ImGui::GetFrameHeight() + 2 * style.ItemSpacing.y;
    return l;
}

// With a 16-pixel text line the header and each row take 20, so two rows need 20 + 40 + 8 = 68.
float table_need(const ControlsLayout& l, size_t rows) {
    return l.header_h + float(rows) * l.least_row_h + kTableSlack;
}

}  // namespace

// Lets a caller ask for the tab's height with fewer rows visible; a request beyond the number of
// actions is cut to that number.
float controls_tab_need(const AppState& app, float avail_w, size_t rows) {
    const ControlsLayout l = controls_layout(app, avail_w);
    return l.above_table + table_need(l, std::min(rows, gba_action_count)) + l.reset_below;
}

// Returns the height at which every row would show at its smallest size, measured from the top of
// the window's content and not from what was drawn. Changes made during the frame are gathered in
// `save` and stored once at the end.
float draw_controls_tab(AppState& app) {
    bool save = false;
    const ImGuiStyle& style = ImGui::GetStyle();
    // Taken before the first spacing, because above_table already counts that spacing.
    const float top = ImGui::GetCursorPosY();
    ImGui::Spacing();
    // The gamepad and the deadzone side by side when both fit, to leave the
    // bindings table more rows.
    const ControlsLayout layout = controls_layout(app, ImGui::GetContentRegionAvail().x);
    const float avail_w = layout.avail_w;
    const float column_w = layout.column_w;
    const bool side_by_side = layout.side_by_side;
    if (side_by_side) {
        // Labels on one line, the controls on the next, so both lines align.
        const float second_x = column_w + style.ItemSpacing.x;
        ImGui::TextUnformatted(translate_ui(app.settings, "Active gamepad"));
        check_fit_inside(translate_ui(app.settings, "Active gamepad"));
        // The offset counts from the start of the line, not from the previous item, so this label
        // and the slider below begin at the same x whatever the first label's width.
        ImGui::SameLine(second_x);
        ImGui::TextUnformatted(translate_ui(app.settings, "Stick deadzone"));
        check_fit_inside(translate_ui(app.settings, "Stick deadzone"));
        draw_gamepad_combo(app, column_w, false);
        ImGui::SameLine(second_x);
        // The |= always evaluates its right side; a short-circuiting || would leave the slider
        // undrawn in a frame where something else had already asked for a save.
        save |= draw_deadzone_slider(app, column_w, false);
    } else {
        draw_gamepad_combo(app, std::min(360.0f, avail_w), true);
    }

    const bool wasd_free = wasd_available(app.settings);
    bool wasd = app.settings.wasd != 0;
    ImGui::BeginDisabled(!wasd_free);
    if (ImGui::Checkbox(translate_ui(app.settings, "WASD movement alternative"), &wasd)) {
        app.settings.wasd = wasd ? 1 : 0;
        save = true;
    }
    check_fit_inside(translate_ui(app.settings, "WASD movement alternative"));
    ImGui::EndDisabled();
    // Hovering over a disabled item is normally not reported, so the flag is needed for the hint
    // that explains why the box is off.
    if (!wasd_free && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", translate_ui(app.settings, "Unassign W, A, S and D in the table to enable this option."));

    const char* reset_label = translate_ui(app.settings, "Reset controls");
    const bool reset_inline = layout.reset_inline;
    bool reset = false;
    if (reset_inline) {
        // Puts the button's right edge at the end of the line: with 600 available and a 120-pixel
        // button it starts at 480.
        ImGui::SameLine(avail_w - layout.reset_w);
        reset = ImGui::Button(reset_label);
        check_fit_framed(reset_label);
    }

    // When stacked, the slider comes after the checkbox, not directly under the gamepad combo. The
    // height is the same either way, as above_table just adds up the lines.
    if (!side_by_side) save |= draw_deadzone_slider(app, std::min(360.0f, avail_w), true);

    ImGui::TextDisabled("%s", translate_ui(app.settings, "Select a binding to change it. Escape cancels."));
    check_fit_inside(translate_ui(app.settings, "Select a binding to change it. Escape cancels."));

    // The rows grow to fill the table's room, from a one-pixel frame padding
    // (every row then fits a short window) up to the usual one.
    const float line_h = ImGui::GetTextLineHeight();
    constexpr float cell_pad = kCellPad;
    const float header_h = layout.header_h;
    const float reset_below = layout.reset_below;
    const float body_want = top + layout.above_table + table_need(layout, gba_action_count) + reset_below;
    // At the least the header and two rows; the table scrolls the others.
    const float table_h = std::max(ImGui::GetContentRegionAvail().y - reset_below, table_need(layout, 2));
    // The room is shared among all actions, even when the table is too short to show them all.
    const float row_room = (table_h - header_h - kTableSlack) / float(gba_action_count);
    // With 25 pixels per row, a 16-pixel text line and a cell padding of 1, (25 - 16 - 2) / 2 =
    // 3.5 becomes 3. Rounding down keeps the rows from outgrowing the table. Too little room gives
    // 1, and the table scrolls. The style's vertical frame padding must be at least 1, or the
    // clamp's bounds would be reversed.
    const float pad_y = std::clamp(std::floor((row_room - line_h - 2 * cell_pad) / 2), 1.0f, style.FramePadding.y);

    SDL_GameController* gamepad = active_gamepad(app.input);
    const ImGuiTableFlags flags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_BordersInnerH;
    // Pushed before BeginTable, which reads the cell padding as the table starts, and popped
    // outside the if, so the style stack stays balanced when no table is drawn.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(style.CellPadding.x, cell_pad));
    if (ImGui::BeginTable("bindings", 3, flags, ImVec2(0, table_h))) {
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(style.FramePadding.x, pad_y));
        const char* action = translate_ui(app.settings, "GBA action");
        const char* keyboard = translate_ui(app.settings, "Keyboard");
        const char* pad = translate_ui(app.settings, "Gamepad");
        // Keeps the header row in place while the bindings scroll.
        ImGui::TableSetupScrollFreeze(0, 1);
        // The action column has a fixed width; the other two share the rest equally.
        ImGui::TableSetupColumn(action, ImGuiTableColumnFlags_WidthFixed, 105);
        ImGui::TableSetupColumn(keyboard, ImGuiTableColumnFlags_WidthStretch, 1);
        ImGui::TableSetupColumn(pad, ImGuiTableColumnFlags_WidthStretch, 1);
        ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
        centred_header(action);
        centred_header(keyboard);
        centred_header(pad);

        for (size_t i = 0; i < gba_action_count; ++i) {
            // The buttons' ids are the same in every row, so the row index has to tell them apart.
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
            // Everything before ### is shown but left out of the id, so the button stays the same
            // item when its label turns into "Press a key..." or the language changes.
            if (ImGui::Button((key_label + "###key").c_str(), ImVec2(-FLT_MIN, 0))) {
                // Just marks the row as waiting; the binding itself is not changed here. Dropping
                // the gamepad capture keeps a single row waiting at a time.
                app.key_capture_row = int32_t(i);
                app.pad_capture_row = -1;
                clear_input(app.input);
            }
            check_fit_framed(key_label.c_str());

            ImGui::TableNextColumn();
            std::string pad_label = app.pad_capture_row == int32_t(i)
                                        ? translate_ui(app.settings, "Press a button...")
                                        : translate_ui(app.settings, gamepad_button_label(gamepad, app.settings.pad[i]));
            // Without a gamepad there is nothing to press, so no capture can start, though the
            // button still shows the stored binding.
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
        // Popped before EndTable, in the reverse order of the pushes; EndTable may be called only
        // when BeginTable returned true.
        ImGui::PopStyleVar();
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();

    // The narrow layout's place for the button. Both places set the same flag, so the reset itself
    // is written once.
    if (!reset_inline) {
        reset = ImGui::Button(reset_label);
        check_fit_framed(reset_label);
    }
    if (reset) {
        // Takes over just the bindings, the deadzone and the WASD option; the other settings keep
        // their values.
        const Settings defaults = default_settings();
        app.settings.key = defaults.key;
        app.settings.pad = defaults.pad;
        app.settings.deadzone = defaults.deadzone;
        app.settings.wasd = defaults.wasd;
        // Ends a waiting capture, so that the next press does not overwrite a default just
        // restored.
        app.key_capture_row = -1;
        app.pad_capture_row = -1;
        save = true;
    }
    // One save covers all of the frame's changes, and a deadzone drag asks for it on release
    // instead of on each step.
    if (save) save_settings_if_allowed(app);
    return body_want;
}

}  // namespace pn
