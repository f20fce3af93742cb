/*
 * Runs one file dialog at a time and carries its result back to the launcher. begin_file_dialog
 * marks the shared state busy and builds a request; a desktop picker on a worker thread or the
 * launcher's own browser then completes it through on_file_dialog_done. The result waits in
 * DialogState, under its mutex, until apply_dialog_result takes it and imports the file. Once a
 * request has been begun it must be completed, because posting the outcome is what clears the busy
 * mark.
 */
#include "app/file_dialog.h"

#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "app/app_state.h"
#include "app/file_browser.h"
#include "platform/profile.h"
#include "session/save_file.h"

namespace pn {

namespace {

constexpr const char* kDialogFailed = "The file dialog failed.";

struct KindRow {
    const char* filter_name;
    const char* pattern;
    const char* title;
};

// Any kind other than kDialogSave gets the ROM row. The pattern has no dot, which is the form
// list_browser_folder compares with.
KindRow row_for(int32_t kind) {
    if (kind == kDialogSave) return {"GBA save", "sav", "Import save"};
    return {"Game Boy Advance ROM", "gba", "Select ROM"};
}

std::filesystem::path home_folder() {
    try {
        return default_data_folder().parent_path();
    } catch (const std::exception&) {
        return "/";
    }
}

// An empty path or one that cannot be examined counts as no folder, so callers can simply try the
// next candidate.
bool is_folder(const std::filesystem::path& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

// May run on the worker thread, hence the lock. A cancelled dialog clears the busy mark and stores
// no result, so the launcher has nothing to report.
void post(DialogState& state, int32_t kind, const PickerOutcome& outcome) {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.busy = 0;
    switch (outcome.status) {
    case PickerOutcome::Status::kFailed:
        state.result = DialogResult{kind, {}, kDialogFailed};
        // Stays set here, so later calls to open_file_dialog stop searching for a desktop picker.
        state.picker_failed = 1;
        break;
    case PickerOutcome::Status::kChosen:
        state.result = DialogResult{kind, std::filesystem::path(outcome.path), {}};
        state.last_folder = std::filesystem::path(outcome.path).parent_path();
        break;
    case PickerOutcome::Status::kCancelled:
        break;
    }
}

}  // namespace

std::filesystem::path dialog_start_folder(DialogState& state) {
    std::filesystem::path last, data;
    {
        // The lock covers only the copies; the file system checks below may be slow and run
        // without it.
        std::lock_guard<std::mutex> lock(state.mutex);
        last = state.last_folder;
        data = state.data_folder;
    }
    if (is_folder(last)) return last;
    std::error_code error;
    std::filesystem::path data_parent = std::filesystem::absolute(data, error).lexically_normal();
    // A trailing separator would make parent_path return the same folder. "/home/u/game/" first
    // becomes "/home/u/game", and the next step gives "/home/u".
    if (!data_parent.has_filename()) data_parent = data_parent.parent_path();
    data_parent = data_parent.parent_path();
    if (!data.empty() && !error && is_folder(data_parent)) return data_parent;
    return home_folder();
}

std::unique_ptr<DialogRequest> begin_file_dialog(const std::shared_ptr<DialogState>& state, int32_t kind,
                                                 AppLanguage language) {
    {
        // Testing and setting busy under one lock lets only one of two simultaneous callers go on;
        // the other gets null.
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->busy) return nullptr;
        state->busy = 1;
    }
    const KindRow row = row_for(kind);
    auto request = std::make_unique<DialogRequest>();
    // Shared ownership keeps the state alive for as long as a worker may still post to it.
    request->state = state;
    request->kind = kind == kDialogSave ? kDialogSave : kDialogRom;
    request->filter_name = translate(language, row.filter_name);
    request->filter_pattern = row.pattern;
    request->title = translate(language, row.title);
    return request;
}

void on_file_dialog_done(std::unique_ptr<DialogRequest> request, const PickerOutcome& outcome) {
    if (!request) return;
    // The state is taken out before the request is destroyed, so it outlives the request and the
    // lock held in post.
    std::shared_ptr<DialogState> state = std::move(request->state);
    const int32_t kind = request->kind;
    request.reset();
    if (state) post(*state, kind, outcome);
}

DialogOpened open_file_dialog(const std::shared_ptr<DialogState>& state, int32_t kind, AppLanguage language,
                              FileBrowser& browser) {
    bool picker_failed = false;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        picker_failed = state->picker_failed != 0;
    }
    return open_file_dialog(state, kind, language, browser, picker_failed ? FoundPicker{} : find_file_picker());
}

DialogOpened open_file_dialog(const std::shared_ptr<DialogState>& state, int32_t kind, AppLanguage language,
                              FileBrowser& browser, const FoundPicker& picker) {
    std::unique_ptr<DialogRequest> request = begin_file_dialog(state, kind, language);
    if (!request) return DialogOpened::kAlreadyOpen;
    // Locks the state's mutex itself, so it has to run after begin_file_dialog has released it;
    // std::mutex cannot be locked twice by one thread.
    const std::filesystem::path start = dialog_start_folder(*state);
    if (picker.program == PickerProgram::kNone) {
        open_file_browser(browser, std::move(request), start);
        return DialogOpened::kLauncherBrowser;
    }
    std::vector<std::string> arguments = picker_arguments(picker.program, request->title, request->filter_name,
                                                          request->filter_pattern, start.string());
    // Copied now because the request is moved into the worker's lambda, and the failure path still
    // needs the kind.
    const int32_t request_kind = request->kind;
    try {
        // The worker is detached and not joined, so it owns what it uses: the request, the program
        // path and the arguments. The lambda is mutable so that the request can be moved on.
        std::thread worker([request = std::move(request), executable = picker.executable,
                            arguments = std::move(arguments)]() mutable {
            const PickerOutcome outcome = run_picker(executable, arguments);
            on_file_dialog_done(std::move(request), outcome);
        });
        worker.detach();
    } catch (const std::system_error&) {
        // No thread: the request went with the lambda, so the failure is posted here.
        post(*state, request_kind, PickerOutcome{});
    }
    return DialogOpened::kDesktopPicker;
}

bool dialog_busy(DialogState& state) {
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.busy != 0;
}

std::optional<DialogResult> take_dialog_result(DialogState& state) {
    std::lock_guard<std::mutex> lock(state.mutex);
    std::optional<DialogResult> result = std::move(state.result);
    // Moving from an optional leaves it engaged. Without the reset, the next call would return an
    // emptied result again.
    state.result.reset();
    return result;
}

// Does nothing until a dialog has left a result, and handles each result once. Dialog errors and
// import errors are thrown alike, so a single handler puts them in the status line.
void apply_dialog_result(DialogState& dialog, const std::filesystem::path& data_folder, const GameSession& session,
                         RomImage& rom, StatusMessage& status, const Settings& settings,
                         const std::function<void()>& clear_input, const std::string& expected_digest) {
    std::optional<DialogResult> result = take_dialog_result(dialog);
    if (!result) return;
    if (clear_input) clear_input();
    try {
        if (!result->error.empty()) throw std::runtime_error(result->error);
        // Files are not replaced while a machine exists; the result has already been taken, so the
        // user has to pick the file again.
        if (session.machine) throw std::runtime_error("Return to the menu before replacing the ROM or save.");
        if (result->kind == kDialogRom) {
            import_rom(data_folder, result->path, expected_digest);
            // Loaded from the data folder after the import, not from the picked path. If either
            // step throws, the assignment is not reached and rom keeps its former value.
            rom = load_rom(data_folder, expected_digest);
            set_status(status, settings, translate_ui(settings, "ROM imported and verified."), false);
        } else {
            import_save_file(data_folder, result->path);
            set_status(status, settings, translate_ui(settings, "Save imported. The previous valid save was backed up."),
                       false);
        }
    } catch (const std::exception& failure) {
        set_status(status, settings, failure.what(), true);
    }
}

void load_rom_at_startup(const std::filesystem::path& data_folder, RomImage& rom, StatusMessage& status,
                         const Settings& settings, const std::string& expected_digest) {
    // No image yet is no error; a name that cannot be asked about (a loop of
    // links, say) is, and the load names it.
    std::error_code unknown;
    if (!std::filesystem::exists(rom_file_path(data_folder), unknown) && !unknown) return;
    try {
        rom = load_rom(data_folder, expected_digest);
    } catch (const std::exception& failure) {
        // Drops any earlier image, so a failed load leaves the launcher without a ROM.
        rom.reset();
        set_status(status, settings, failure.what(), true);
    }
}

void apply_dialog_result(AppState& app) {
    apply_dialog_result(*app.dialog, app.data_folder, app.game_session, app.rom, app.status, app.settings,
                        [&app] { clear_input(app.input); }, app.rom_digest);
}

void load_rom_at_startup(AppState& app) {
    load_rom_at_startup(app.data_folder, app.rom, app.status, app.settings, app.rom_digest);
}

}  // namespace pn
