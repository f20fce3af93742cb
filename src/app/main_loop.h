#pragma once
// The main loop: events, dialog results, the Cable Link while no game
// advances, console frames paced by the host's clock, drawing and sleeping.
#include <SDL.h>

#include <cstdint>

#include "app/app_state.h"

namespace pn {

inline constexpr int kSelfTestFrames = 6;

// Loop state that app_main keeps between iterations.
struct LoopState {
    bool redraw = true;
    uint64_t next_render_ns = 0;
    int presented_frames = 0;
    bool self_test = false;
};

// Monotonic nanoseconds, always above 0.
uint64_t clock_ns();

// Produces the console frames that are due (at most four); true when at
// least one was produced. Failures end up in the status line.
bool run_due_frames(AppState& app);
// Builds the launcher and draws the last console picture under it.
// An event for the user interface: those it reads as input wait to be handed
// over frame by frame (see UiEventFeed), the others go at once.
void pass_event_to_ui(AppState& app, const SDL_Event& event);
// The user interface's new frame: backends, the active gamepad's navigation
// input, the events handed to this frame, each key event with its own
// modifiers, and the mouse as those events leave it.
void begin_ui_frame(AppState& app);
void feed_gamepad_navigation(SDL_GameController* gamepad);
void draw_frame(AppState& app, SDL_Window* window, SDL_Renderer* renderer);
// draw_frame, then presents.
void render_frame(AppState& app, SDL_Window* window, SDL_Renderer* renderer);
void run_loop_iteration(AppState& app, SDL_Window* window, SDL_Renderer* renderer, LoopState& loop);
// A hang-up (the terminal closed) becomes a quit request, as SDL makes of
// SIGTERM and SIGINT: the save and the settings are written, the lock freed.
void install_hangup_handler();
// True once for each hang-up since the last call.
bool take_hangup();

}  // namespace pn
