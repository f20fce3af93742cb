#pragma once
// What the host does with each window-system event, and the moves of the
// game between playing, paused behind the launcher, stopped and the end.
#include <SDL.h>

#include "app/app_state.h"

namespace pn {

void handle_event(AppState& app, const SDL_Event& event, SDL_Window* window);
void show_menu(AppState& app);
void resume_game(AppState& app);
// Play and Restart; failures pass on to the caller.
void play_game(AppState& app);
// Back to menu; failures pass on with the machine kept.
void stop_game(AppState& app);
void request_quit(AppState& app);
void save_settings_if_allowed(AppState& app);
// The game cannot go on: menu, the fault message and the runtime-error log.
void show_fault_screen(AppState& app);

}  // namespace pn
