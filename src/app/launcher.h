#pragma once
// The launcher window drawn with Dear ImGui over the SDL renderer: title art,
// the row of four tab buttons, the selected tab and the status line.
#include <SDL.h>

#include <array>

#include "app/app_state.h"

struct ImFont;

namespace pn {

void setup_imgui(SDL_Window* window, SDL_Renderer* renderer);
// Safe to call when the context is already gone.
void shutdown_imgui();
void draw_main_window(AppState& app, SDL_Window* window);
// The launcher font at 21 pixels for the main button; null with the built-in font.
ImFont* main_button_font();
// The texture as large as fits max_w x max_h with its aspect kept; a null
// texture draws nothing and takes no space.
void draw_texture_fit(SDL_Texture* texture, float max_w, float max_h, bool centre);

void draw_home_card(AppState& app);
inline constexpr const char* kNotSavedNotice =
    "Existing settings are preserved. Changes in this session will not be saved.";
inline constexpr const char* kNoFileManager =
    "Cannot open the save folder: xdg-open (package xdg-utils) is not installed.";
inline constexpr const char* kFolderNotOpened = "No file manager could open the save folder:";
// "Open save folder": the data folder in the file manager, or why not in the status line.
void open_save_folder(AppState& app);
// Once per loop: a file manager's opener that ended in failure puts that and
// the folder's path in the status line.
void watch_folder_openers(AppState& app);
// Returns the body height it needs with every binding row in view.
float draw_controls_tab(AppState& app);
// The Controls tab's body height, `avail_w` wide, with `rows` binding rows in
// view, in the current style (known before the tab is drawn).
float controls_tab_need(const AppState& app, float avail_w, size_t rows);

// The title art's box: 0.14 of the work area's height within 60..100, less
// what a status of `reserve` pixels would otherwise push a tab body of
// `body_min` out of the window (never below 24). `spacing` and `padding` are
// the launcher's vertical item spacing and window padding.
float title_box_height(float work_h, float reserve, float body_min, float spacing = 10, float padding = 20);
// The height a tab's body needs at least to show all it has to (the Controls
// tab's least: two binding rows).
float tab_body_min_height(int32_t tab);
// The body height that every tab of a window gets at least, the same for all
// tabs so that the tab row stays put: the smallest Home card, the Controls
// tab with every binding row from a work area 640 high on (with four below),
// and the other two tabs whole.
float common_body_need(const AppState& app, float avail_w, float work_h);

struct TabRowLayout {
    float width = 0;   // of the whole row
    float offset = 0;  // from the current position to the first button
    std::array<float, 4> button_widths{};
};
TabRowLayout tab_row_layout(const std::array<float, 4>& label_widths, float available_width);

// Height kept under the tabs for the status line (`status_h`, its wrapped
// text; 0 for none) and the not-saved notice (`notice_h`; 0 for none), with
// the launcher's item spacing `spacing`.
float status_reserve(float status_h, float notice_h, float spacing);

// Lengths of the Home card, in pixels, for an available region of W x H
// (the status line has its room below that region already).
struct HomeCardLayout {
    float f, g, p;                // card height and width, padding
    float offset_x, offset_y;     // card corner from the region's start
    float u, v, w;                // inner width, left column, upper height
    float art_side, art_x, art_y;
    float d, x0, L;               // column gap, right column start and width
    float m, button_x, n;         // main button width, left edge, height
    float q;                      // animation height, 0 for none
    float content_y;              // where the right column's content starts
};
// `row_below` is the height of the image row's state text when it goes under
// the button (a column too narrow for both on one line), else 0.
// `game_below` is the height Back to menu adds under Restart when the two do
// not fit side by side.
HomeCardLayout home_card_layout(float W, float H, bool machine_exists, float row_below = 0, float game_below = 0);

}  // namespace pn
