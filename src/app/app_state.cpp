/*
 * Builds the application state and answers whether the game can run: being playable is the
 * session's verdict, and advancing also needs the menu hidden.
 */
#include "app/app_state.h"

#include <utility>

#include "app/game_control.h"

namespace pn {

AppState::AppState(std::filesystem::path folder, const Settings& loaded, std::string digest)
    : data_folder(std::move(folder)),
      settings(loaded),
      rom_digest(std::move(digest)) {
    game_session.link = make_cable_link();
    // Copies from the member, because the parameter was moved from in the initialiser list.
    dialog->data_folder = data_folder;
}

bool game_playable(const AppState& app) { return game_playable(app.game_session); }

bool game_advances(const AppState& app) { return game_playable(app) && !app.menu_shown; }

}  // namespace pn
