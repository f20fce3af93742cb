/*
 * Sets up Dear ImGui and draws the launcher as one window filling the viewport. Each frame first
 * settles text size and spacing from the window's size, then measures the status line, the notice
 * and the tabs' needs, and only then draws the title, tab row and body into what is left. The
 * layout helpers are plain arithmetic on numbers passed in, but the measurements fed to them
 * depend on the font and style pushed at that moment, so pushes have to come first. The font
 * pointers and the compact flag are shared by the whole file and are valid only while the context
 * lives.
 */
#include "app/launcher.h"
#include "app/ui_fit.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <string>

#include "app/cable_link_tab.h"
#include "app/file_browser.h"
#include "app/game_control.h"
#include "app/video_audio_tab.h"
#include "platform/files.h"
#include "platform/system_info.h"

namespace pn {

namespace {

constexpr float kFontSize = 18.0f;
constexpr float kMainButtonFontSize = 21.0f;
// A window below 640x480 (a 640x480 screen leaves 480x320) draws smaller text.
constexpr float kCompactFontSize = 14.0f;
constexpr float kCompactMainButtonFontSize = 16.0f;

void apply_style() {
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(24, 20);
    style.ChildRounding = 20;
    style.ChildBorderSize = 1;
    style.FramePadding = ImVec2(16, 9);
    style.FrameRounding = 10;
    style.FrameBorderSize = 1;
    style.ItemSpacing = ImVec2(12, 10);
    style.ScrollbarRounding = 8;
    style.GrabRounding = 8;

    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = ImVec4(0.28f, 0.19f, 0.12f, 1);
    c[ImGuiCol_TextDisabled] = ImVec4(0.51f, 0.43f, 0.34f, 1);
    c[ImGuiCol_WindowBg] = ImVec4(0.98f, 0.95f, 0.88f, 1);
    c[ImGuiCol_ChildBg] = ImVec4(1, 0.99f, 0.95f, 1);
    c[ImGuiCol_PopupBg] = ImVec4(1, 0.99f, 0.95f, 1);
    c[ImGuiCol_Border] = ImVec4(0.85f, 0.76f, 0.61f, 0.65f);
    c[ImGuiCol_FrameBg] = ImVec4(0.96f, 0.91f, 0.81f, 1);
    c[ImGuiCol_FrameBgHovered] = ImVec4(1, 0.88f, 0.67f, 1);
    c[ImGuiCol_FrameBgActive] = ImVec4(1, 0.81f, 0.52f, 1);
    c[ImGuiCol_CheckMark] = ImVec4(0.76f, 0.34f, 0.06f, 1);
    c[ImGuiCol_SliderGrab] = ImVec4(0.92f, 0.52f, 0.14f, 1);
    c[ImGuiCol_SliderGrabActive] = ImVec4(0.79f, 0.36f, 0.07f, 1);
    c[ImGuiCol_Button] = ImVec4(0.97f, 0.92f, 0.82f, 1);
    c[ImGuiCol_ButtonHovered] = ImVec4(1, 0.85f, 0.61f, 1);
    c[ImGuiCol_ButtonActive] = ImVec4(0.98f, 0.76f, 0.43f, 1);
    c[ImGuiCol_Header] = ImVec4(0.98f, 0.85f, 0.64f, 1);
    c[ImGuiCol_HeaderHovered] = ImVec4(1, 0.85f, 0.61f, 1);
    c[ImGuiCol_HeaderActive] = ImVec4(0.98f, 0.76f, 0.43f, 1);
    c[ImGuiCol_Separator] = ImVec4(0.85f, 0.76f, 0.61f, 0.55f);
    c[ImGuiCol_TableHeaderBg] = ImVec4(0.94f, 0.87f, 0.74f, 1);
    c[ImGuiCol_NavHighlight] = ImVec4(0.76f, 0.34f, 0.06f, 1);
}

const ImVec4 kSelectedTab(0.98f, 0.85f, 0.64f, 1);
const ImVec4 kUnselectedTab(0, 0, 0, 0);
const ImVec4 kErrorText(0.68f, 0.19f, 0.13f, 1);
const ImVec4 kInformationText(0.29f, 0.43f, 0.19f, 1);

void draw_tab_row(AppState& app) {
    const std::array<const char*, 4> labels = {translate_ui(app.settings, "Home"),
                                               translate_ui(app.settings, "Controls"),
                                               translate_ui(app.settings, "Video and audio"), "Cable Link"};
    std::array<float, 4> widths{};
    for (size_t i = 0; i < labels.size(); ++i) widths[i] = ImGui::CalcTextSize(labels[i]).x;
    TabRowLayout row = tab_row_layout(widths, ImGui::GetContentRegionAvail().x);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + row.offset);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 18);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
    for (size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) ImGui::SameLine(0, 8);
        // The index serves as the id, so two labels that translate to the same word remain
        // separate buttons.
        ImGui::PushID(int(i));
        // The colour is chosen before the click is known. A click therefore changes the body in
        // this same frame and the highlight in the next.
        ImGui::PushStyleColor(ImGuiCol_Button, app.tab == int32_t(i) ? kSelectedTab : kUnselectedTab);
        // The height of 36 is also counted in title_box_height; the two have to change together.
        if (ImGui::Button(labels[i], ImVec2(row.button_widths[i], 36))) app.tab = int32_t(i);
        check_fit_framed(labels[i]);
        ImGui::PopStyleColor();
        ImGui::PopID();
    }
    ImGui::PopStyleVar(2);
}

// These belong to the font atlas of the ImGui context. They are null with the built-in font, and
// shutdown_imgui resets them because the context takes the fonts with it.
ImFont* big_font = nullptr;
ImFont* compact_font = nullptr;
ImFont* compact_big_font = nullptr;
bool compact_now = false;  // this frame's launcher draws the smaller text

}  // namespace

// The compact flag is set by draw_main_window, so the answer fits the frame being drawn. If the
// compact face failed to load, the 21 pixel one is used.
ImFont* main_button_font() { return compact_now && compact_big_font ? compact_big_font : big_font; }

void setup_imgui(SDL_Window* window, SDL_Renderer* renderer) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    // Without these names ImGui writes no layout or log file.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;

    big_font = compact_font = compact_big_font = nullptr;
    if (auto font = find_ui_font()) {
        std::string path = path_to_utf8(*font);
        // The first font added becomes ImGui's default, so the normal size has to be loaded before
        // the others. If it fails, the other three stay null, and the null compact_font also keeps
        // the compact mode off.
        if (io.Fonts->AddFontFromFileTTF(path.c_str(), kFontSize)) {
            big_font = io.Fonts->AddFontFromFileTTF(path.c_str(), kMainButtonFontSize);
            compact_font = io.Fonts->AddFontFromFileTTF(path.c_str(), kCompactFontSize);
            compact_big_font = io.Fonts->AddFontFromFileTTF(path.c_str(), kCompactMainButtonFontSize);
        }
    }
    apply_style();
    ImGui_ImplSDL2_InitForSDLRenderer(window);
    ImGui_ImplSDLRenderer_Init(renderer);
}

void shutdown_imgui() {
    if (!ImGui::GetCurrentContext()) return;
    // Reverse of the setup order: both backends keep their data in the context and have to go
    // before it.
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    big_font = compact_font = compact_big_font = nullptr;
}

// With a spacing of 10, a status 18 high reserves 10 + 11 + 18 + 10 = 49, and a notice 18 high
// adds 28 more. With neither, nothing is reserved.
float status_reserve(float status_h, float notice_h, float spacing) {
    // After the tab body: the spacing below it; for a status a spacing, a
    // separator and the text; for the notice its text.
    float h = 0;
    if (status_h > 0) h += spacing + (spacing + 1) + status_h + spacing;
    if (notice_h > 0) h += notice_h + spacing;
    return h > 0 ? h : 0;
}

float tab_body_min_height(int32_t tab) {
    switch (tab) {
    case 0:
        return 248;  // the smallest Home card and its margin
    case 1:
        return 232 + 130 + 58;  // the rows above the bindings table, its least height, Reset controls
    default:
        return 0;  // short lists, measured once drawn
    }
}

// The title gives way before the tab body does. For a height of 600, no reserve, a body of 420 and
// the default spacings, the box starts at 84 and around is 116; that is 20 too much, so the title
// gets 64.
float title_box_height(float work_h, float reserve, float body_min, float spacing, float padding) {
    const float box = std::clamp(0.14f * work_h, 60.0f, 100.0f);
    // Around the title: the window's padding, the spacings under the title
    // and under the tab row (each an item's and a Spacing), the tab row. A
    // long status in a short window takes from the title.
    const float around = 2 * padding + 4 * spacing + 36;
    const float spare = work_h - around - body_min - reserve - box;
    return spare < 0 ? std::max(box + spare, 24.0f) : box;
}

// Takes the largest need of all four tabs, not just the selected one. The tabs are measured in the
// current font and style, so this has to be called after the frame's pushes.
float common_body_need(const AppState& app, float avail_w, float work_h) {
    const size_t rows = work_h >= 640 ? gba_action_count : 4;
    return std::max({tab_body_min_height(0), controls_tab_need(app, avail_w, rows),
                     video_audio_tab_need(app.settings, app.audio, avail_w), cable_link_tab_need(app, avail_w)});
}

TabRowLayout tab_row_layout(const std::array<float, 4>& label_widths, float available_width) {
    TabRowLayout row;
    row.width = 16;
    for (size_t i = 0; i < label_widths.size(); ++i) {
        row.button_widths[i] = label_widths[i] + 36;
        row.width += row.button_widths[i];
    }
    // A row wider than the space starts at the left edge instead of getting a negative offset.
    row.offset = std::max(0.0f, (available_width - row.width) / 2);
    return row;
}

void draw_texture_fit(SDL_Texture* texture, float max_w, float max_h, bool centre) {
    int w = 0, h = 0;
    // The order matters: a null texture is not queried, and a zero size is turned away before the
    // divisions below.
    if (!texture || SDL_QueryTexture(texture, nullptr, nullptr, &w, &h) != 0 || w <= 0 || h <= 0) return;
    // The smaller ratio wins, so both limits hold. A 600x200 texture in a 300x80 box scales by
    // 0.4, not 0.5, and becomes 240x80. Small textures are enlarged in the same way.
    float scale = std::min(max_h / float(h), max_w / float(w));
    if (centre) {
        // Centres in the region's full available width, which may be wider than max_w.
        float spare = ImGui::GetContentRegionAvail().x - scale * float(w);
        if (spare > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + spare / 2);
    }
    // The renderer draws each texture with its own scale mode: linear for
    // the art, nearest for the animation frames.
    ImGui::Image(reinterpret_cast<ImTextureID>(texture), ImVec2(scale * float(w), scale * float(h)));
}

void draw_main_window(AppState& app, SDL_Window* window) {
    // Leaves before anything is pushed or begun, so no ImGui stack is left unbalanced.
    if (game_advances(app)) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 work = viewport->WorkSize;
    // Below 640x480 the text is smaller and the controls are narrower; in a
    // short window everything is packed closer.
    compact_now = (work.x < 640 || work.y < 480) && compact_font;
    const bool packed = work.y < 600;
    // Pushed ahead of all measuring, because text heights and tab needs are taken in the current
    // font.
    if (compact_now) ImGui::PushFont(compact_font);
    const ImGuiStyle& style = ImGui::GetStyle();
    if (packed) ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(style.WindowPadding.x, 10));
    // style is a reference, so this reads the value just pushed: 10 when packed, else 20. It is
    // kept for the title's arithmetic because the push is undone right after Begin.
    const float padding_y = style.WindowPadding.y;
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(work);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    ImGui::Begin("Pelloran: Tup-Tup Tanglewood", nullptr, flags);
    if (packed) ImGui::PopStyleVar();  // the window has it; its children keep their own
    int pushed = 0;
    if (packed || compact_now) {
        // A style variable is pushed as a whole pair, so the axis that should not change is filled
        // with its current value.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                            ImVec2(compact_now ? 8 : style.FramePadding.x, packed ? 5 : style.FramePadding.y));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing,
                            ImVec2(compact_now ? 8 : style.ItemSpacing.x, packed ? 6 : style.ItemSpacing.y));
        // Remembered so that the single pop near the end undoes exactly what was pushed, which may
        // be nothing.
        pushed = 2;
    }

    // The tab's body takes what the status line and the notice leave, so they
    // are always in view whatever their length; a body too tall for a small
    // window scrolls by itself.
    const char* notice = app.settings_save_allowed ? nullptr : translate_ui(app.settings, kNotSavedNotice);
    const float wrap = ImGui::GetContentRegionAvail().x;
    auto text_h = [wrap](const char* text) { return text ? ImGui::CalcTextSize(text, nullptr, false, wrap).y : 0.0f; };
    // Measured with the wrap width the text will be drawn in, so a status of several lines
    // reserves its full height. The spacing read here is already the packed one.
    const float reserve = status_reserve(app.status.status_text.empty() ? 0 : text_h(app.status.status_text.c_str()),
                                         text_h(notice), style.ItemSpacing.y);

    // One title height for every tab, so the tab row stays where it is.
    const float body_need = common_body_need(app, wrap, work.y);
    if (app.title_art)
        draw_texture_fit(app.title_art.get(), 300,
                         title_box_height(work.y, reserve, body_need, style.ItemSpacing.y, padding_y), true);
    else
        ImGui::TextUnformatted("Pelloran: Tup-Tup Tanglewood");
    ImGui::Spacing();

    draw_tab_row(app);
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));  // the launcher's own background
    // At least 1, because ImGui takes a zero or negative child height as a request to fill the
    // remaining space, which would cover the reserved lines.
    ImGui::BeginChild("tab_body", ImVec2(0, std::max(ImGui::GetContentRegionAvail().y - reserve, 1.0f)));
    // BeginChild has already used the colour; popping it now lets children inside the tab keep the
    // normal background.
    ImGui::PopStyleColor();
    switch (app.tab) {
    case 0:
        draw_home_card(app);
        break;
    case 1:
        draw_controls_tab(app);
        break;
    case 2:
        draw_video_audio_tab(app.settings, app.audio, window, [&app] { save_settings_if_allowed(app); });
        break;
    // Tab 3, and any other value outside 0..2, shows the Cable Link tab.
    default:
        draw_cable_link_tab(app);
        break;
    }
    // ImGui wants this call even when the child was clipped or collapsed.
    ImGui::EndChild();

    if (!app.status.status_text.empty()) {
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::PushStyleColor(ImGuiCol_Text, app.status.status_is_error ? kErrorText : kInformationText);
        // Passed as an argument, so that a percent sign in the status is printed and not read as a
        // format.
        ImGui::TextWrapped("%s", app.status.status_text.c_str());
        check_fit_inside(app.status.status_text.c_str());
        ImGui::PopStyleColor();
    }
    if (notice) {
        ImGui::TextWrapped("%s", notice);
        check_fit_inside(notice);
    }
    ImGui::PopStyleVar(pushed);
    // Drawn after the closer spacing is popped but before the compact font is, so it has normal
    // spacing and the launcher's text size.
    draw_file_browser(app.file_browser, app.settings);
    ImGui::End();
    // Tests the same flag as the push, so compact_now must not change between the two.
    if (compact_now) ImGui::PopFont();
}

}  // namespace pn
