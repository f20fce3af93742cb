#pragma once
// File dialogs for the cartridge image and the battery save. A dialog runs
// off the main thread (the desktop's picker) or inside the launcher (the file
// browser); either way its outcome is handed to the main loop through the
// DialogState, the program's one lock, and applied there.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/translation.h"
#include "platform/file_dialog_linux.h"
#include "session/game_session.h"
#include "session/rom_image.h"
#include "session/settings.h"

namespace pn {

inline constexpr int32_t kDialogRom = 0;
inline constexpr int32_t kDialogSave = 1;

struct DialogResult {
    int32_t kind = kDialogRom;
    std::filesystem::path path;  // empty when the dialog failed
    std::string error;           // English text when the dialog failed, else empty
};

struct DialogState {
    std::mutex mutex;
    uint8_t busy = 0;                   // a dialog is open
    std::optional<DialogResult> result; // posted, not yet taken by the main loop
    uint8_t picker_failed = 0;          // the desktop's picker failed once: use the launcher's browser
    std::filesystem::path last_folder;  // holds the file chosen last
    std::filesystem::path data_folder;  // of this run
};

// Where the next dialog opens: the folder of the file chosen last, else the
// data folder's parent, else the home folder (each when it still exists).
std::filesystem::path dialog_start_folder(DialogState& state);

// The context of one open dialog; its completion frees it.
struct DialogRequest {
    std::shared_ptr<DialogState> state;
    int32_t kind = kDialogRom;
    std::string filter_name;     // translated
    std::string filter_pattern;  // "gba" or "sav"
    std::string title;           // translated
};

struct AppState;
struct FileBrowser;

enum class DialogOpened {
    kAlreadyOpen,      // another dialog is open; nothing was done
    kDesktopPicker,    // the desktop's picker runs on its own thread
    kLauncherBrowser,  // no picker is installed: the launcher's browser shows
};

// Marks a dialog as open and makes its request; null when one is open already.
std::unique_ptr<DialogRequest> begin_file_dialog(const std::shared_ptr<DialogState>& state, int32_t kind,
                                                 AppLanguage language);
// The dialog's completion, on any thread: clears busy and posts the chosen
// file or the failure (nothing when cancelled), replacing an untaken result.
void on_file_dialog_done(std::unique_ptr<DialogRequest> request, const PickerOutcome& outcome);
// Opens the dialog of a kind unless one is open: the desktop's picker when
// one is installed and has not failed in this run, else the launcher's file
// browser (drawn by the launcher).
DialogOpened open_file_dialog(const std::shared_ptr<DialogState>& state, int32_t kind, AppLanguage language,
                              FileBrowser& browser);
DialogOpened open_file_dialog(const std::shared_ptr<DialogState>& state, int32_t kind, AppLanguage language,
                              FileBrowser& browser, const FoundPicker& picker);
// Whether a dialog is open (the Escape key leaves the menu alone then).
bool dialog_busy(DialogState& state);
// Moves the posted result out, leaving none.
std::optional<DialogResult> take_dialog_result(DialogState& state);

// Applies a posted result on the main thread: imports the chosen image (and
// loads it into `rom`) or save, refused while a machine exists, and shows
// the outcome in the status line. The old image stays when anything fails.
void apply_dialog_result(DialogState& dialog, const std::filesystem::path& data_folder, const GameSession& session,
                         RomImage& rom, StatusMessage& status, const Settings& settings,
                         const std::function<void()>& clear_input, const std::string& expected_digest);

// Loads "game.gba" of the data folder when there is one; a bad image becomes
// an error status and leaves `rom` empty. The existence test's own failure
// is passed on.
void load_rom_at_startup(const std::filesystem::path& data_folder, RomImage& rom, StatusMessage& status,
                         const Settings& settings, const std::string& expected_digest);

// The same on the application state, with the image digest this build accepts.
void apply_dialog_result(AppState& app);
void load_rom_at_startup(AppState& app);

}  // namespace pn
