#include "app/app_state.h"

#include <utility>

namespace pn {

AppState::AppState(std::filesystem::path folder, const Settings& loaded, std::string digest)
    : data_folder(std::move(folder)),
      settings(loaded),
      audio(open_audio_output()),
      dialog(make_dialog_state()),
      rom_digest(std::move(digest)) {
    game_session.link = make_cable_link();
}

bool game_playable(const AppState& app) {
    const MachineCore* machine = app.game_session.machine.get();
    return machine && machine->running && machine->fault.kind == 0;
}

bool game_advances(const AppState& app) { return game_playable(app) && !app.menu_shown; }

}  // namespace pn
