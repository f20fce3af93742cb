/*
 * Lists a folder, lets the user move between folders, and completes a pending dialog request with
 * a file or a cancellation. The request doubles as the open flag: open_file_browser stores it, and
 * finish moves it out and hands it to on_file_dialog_done. Folder changes go through
 * browser_enter_folder, which replaces the visible state only after the new folder has been
 * listed. draw_file_browser runs once a frame and turns clicks and typed paths into calls to the
 * other functions, so any of them may close the browser in the middle of a draw.
 */
#include "app/file_browser.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "app/translation.h"
#include "platform/profile.h"

namespace pn {

namespace fs = std::filesystem;

namespace {

// Folds ASCII letters only and ignores the locale; other bytes, such as those of UTF-8 sequences,
// pass unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Folders come first, then names without regard to case. Names that differ only in case fall back
// to a byte comparison, so "A.gba" comes before "a.gba" and the order does not depend on how the
// folder was read.
bool name_before(const BrowserEntry& a, const BrowserEntry& b) {
    if (a.is_folder != b.is_folder) return a.is_folder;
    const auto less = [](char x, char y) { return lower(x) < lower(y); };
    if (std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), less)) return true;
    if (std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(), less)) return false;
    return a.name < b.name;
}

// Copies at most 1023 bytes into the 1024-byte field. The fill beforehand leaves a terminator
// after the text, which ImGui and browser_submit_path rely on.
void set_path_text(FileBrowser& browser, const std::string& text) {
    browser.path_text.fill('\0');
    const std::size_t n = std::min(text.size(), browser.path_text.size() - 1);
    std::memcpy(browser.path_text.data(), text.data(), n);
}

std::string extension_of(const FileBrowser& browser) {
    return browser.request ? browser.request->filter_pattern : std::string();
}

// The request is moved out first, so the browser already counts as closed when the result is
// delivered. The folder and the path text are kept.
void finish(FileBrowser& browser, const PickerOutcome& outcome) {
    std::unique_ptr<DialogRequest> request = std::move(browser.request);
    browser.entries.clear();
    browser.selected = -1;
    browser.error.clear();
    browser.popup_requested = false;
    on_file_dialog_done(std::move(request), outcome);
}

}  // namespace

std::vector<BrowserEntry> list_browser_folder(const fs::path& folder, std::string_view extension,
                                              std::string& error) {
    error.clear();
    std::vector<BrowserEntry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        error = ec.message();
        return entries;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        // A separate error code keeps one unreadable entry from ending the listing: it counts as
        // neither folder nor file and is skipped. Both tests follow links, so a link to a folder
        // is listed as a folder.
        std::error_code kind_ec;
        if (it->is_directory(kind_ec)) {
            entries.push_back({name, true});
        } else if (it->is_regular_file(kind_ec)) {
            const std::string ext = it->path().extension().string();
            // extension() includes the dot, which is dropped before comparing: "GAME.SAV" gives
            // ".SAV", then "SAV", and matches "sav". A name ending in a bare dot has size 1 and is
            // left out.
            if (ext.size() > 1 && same_ignoring_case(std::string_view(ext).substr(1), extension)) {
                entries.push_back({name, false});
            }
        }
        // The limit counts kept entries in the order the file system returns them, before sorting.
        // A larger folder therefore shows the first 10000 met, not the first 10000 by name.
        if (entries.size() >= kBrowserMaxEntries) break;
    }
    // A failed increment turns the iterator into the end iterator, so the loop can finish before
    // its own check. The error is caught here and the partial list is dropped.
    if (ec) {
        error = ec.message();
        entries.clear();
        return entries;
    }
    std::sort(entries.begin(), entries.end(), name_before);
    return entries;
}

bool file_browser_open(const FileBrowser& browser) { return browser.request != nullptr; }

void open_file_browser(FileBrowser& browser, std::unique_ptr<DialogRequest> request, const fs::path& start_folder) {
    // An earlier request still open is cancelled rather than lost.
    if (browser.request) browser_cancel(browser);
    // The request must be in place before the folder is entered, because the listing takes its
    // extension from it.
    browser.request = std::move(request);
    browser.popup_requested = true;
    fs::path start = start_folder;
    if (start.empty()) {
        try {
            start = default_data_folder().parent_path();
        } catch (const std::exception&) {
            start = "/";
        }
    }
    browser_enter_folder(browser, start);
}

void browser_enter_folder(FileBrowser& browser, const fs::path& folder) {
    std::error_code ec;
    fs::path absolute = fs::absolute(folder, ec);
    if (ec) absolute = folder;
    // Normalising is purely textual and links are not resolved. "/home/u/.." becomes "/home/",
    // which the next step trims to "/home"; the root also lacks a file name but is kept as it is.
    absolute = absolute.lexically_normal();
    // "/home/u/" and "/home/u" are one folder.
    if (!absolute.has_filename() && absolute != absolute.root_path()) absolute = absolute.parent_path();
    std::string error;
    // The listing goes into locals so that a failure leaves the current folder, its entries and
    // the path text untouched. Only the selection is dropped in both cases.
    std::vector<BrowserEntry> entries = list_browser_folder(absolute, extension_of(browser), error);
    browser.selected = -1;
    if (!error.empty()) {
        // Stay where we were; the reason shows in the browser.
        browser.error = error;
        return;
    }
    browser.folder = absolute;
    browser.entries = std::move(entries);
    browser.error.clear();
    set_path_text(browser, browser.folder.string());
}

void browser_go_up(FileBrowser& browser) {
    if (browser.folder.empty() || browser.folder == browser.folder.root_path()) return;
    browser_enter_folder(browser, browser.folder.parent_path());
}

// Does nothing for an index outside the current list or once the browser has closed.
void browser_choose(FileBrowser& browser, std::size_t index) {
    if (!browser.request || index >= browser.entries.size()) return;
    const BrowserEntry entry = browser.entries[index];
    const fs::path path = browser.folder / entry.name;
    if (entry.is_folder) {
        browser_enter_folder(browser, path);
        return;
    }
    PickerOutcome outcome;
    outcome.status = PickerOutcome::Status::kChosen;
    outcome.path = path.string();
    finish(browser, outcome);
}

void browser_submit_path(FileBrowser& browser, const std::string& text) {
    if (!browser.request || text.empty()) return;
    fs::path path(text);
    // A relative path is taken from the folder on show, not from the working directory of the
    // process.
    if (path.is_relative()) path = browser.folder / path;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!ec && fs::is_directory(status)) {
        browser_enter_folder(browser, path);
        return;
    }
    // An existing path that is not a folder is accepted whatever its extension; the filter applies
    // to the listing only.
    if (!ec && fs::exists(status)) {
        PickerOutcome outcome;
        outcome.status = PickerOutcome::Status::kChosen;
        outcome.path = path.lexically_normal().string();
        finish(browser, outcome);
        return;
    }
    // Without an error code from status, the standard text for a missing file is used, so the
    // message does not read as a success.
    browser.error = ec ? ec.message() : std::make_error_code(std::errc::no_such_file_or_directory).message();
}

void browser_cancel(FileBrowser& browser) {
    if (!browser.request) return;
    PickerOutcome outcome;
    outcome.status = PickerOutcome::Status::kCancelled;
    finish(browser, outcome);
}

void draw_file_browser(FileBrowser& browser, const Settings& settings) {
    if (!browser.request) return;
    // ImGui takes the identity from the part after "###", so the popup stays the same one whatever
    // the translated title is.
    const std::string popup_id = browser.request->title + "###file_browser";
    if (browser.popup_requested) {
        ImGui::OpenPopup(popup_id.c_str());
        browser.popup_requested = false;
    }
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowSize(ImVec2(display.x * 0.8f, display.y * 0.8f), ImGuiCond_Appearing);
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // Set to true again each frame; ImGui clears it when the title bar's button is pressed, and
    // that is handled as Cancel further down.
    bool keep_open = true;
    if (!ImGui::BeginPopupModal(popup_id.c_str(), &keep_open)) {
        // Closed from outside (the title bar's button): nothing was chosen.
        if (!ImGui::IsPopupOpen(popup_id.c_str())) browser_cancel(browser);
        return;
    }
    if (ImGui::Button(translate_ui(settings, "Parent folder"))) browser_go_up(browser);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1.0f);
    if (ImGui::InputText("##browser_path", browser.path_text.data(), browser.path_text.size(),
                         ImGuiInputTextFlags_EnterReturnsTrue)) {
        // The text is passed as a copy because entering a folder rewrites path_text. A typed file
        // closes the browser here, which leaves the entries empty for the rest of this draw.
        browser_submit_path(browser, std::string(browser.path_text.data()));
    }
    if (!browser.error.empty()) ImGui::TextColored(ImVec4(1.0f, 0.35f, 0.35f, 1.0f), "%s", browser.error.c_str());

    const float footer = ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().ItemSpacing.y;
    // The entry count stands for "nothing chosen". It is read after the path field, which may have
    // replaced the list.
    std::size_t chosen = browser.entries.size();
    if (ImGui::BeginChild("##browser_entries", ImVec2(0.0f, -footer), true)) {
        for (std::size_t i = 0; i < browser.entries.size(); ++i) {
            const BrowserEntry& entry = browser.entries[i];
            // The index after "##" is not displayed but keeps the ImGui identities of the rows
            // distinct.
            const std::string label = (entry.is_folder ? "[" + entry.name + "]" : entry.name) + "##" + std::to_string(i);
            if (ImGui::Selectable(label.c_str(), int(i) == browser.selected, ImGuiSelectableFlags_AllowDoubleClick)) {
                browser.selected = int(i);
                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) chosen = i;
            }
        }
    }
    // ImGui needs EndChild even when BeginChild returned false, unlike EndPopup, which is called
    // only after a successful begin.
    ImGui::EndChild();

    const bool has_selection = browser.selected >= 0 && std::size_t(browser.selected) < browser.entries.size();
    if (!has_selection) ImGui::BeginDisabled();
    if (ImGui::Button(translate_ui(settings, "Open")) && has_selection) chosen = std::size_t(browser.selected);
    if (!has_selection) ImGui::EndDisabled();
    ImGui::SameLine();
    const bool cancelled = ImGui::Button(translate_ui(settings, "Cancel")) || !keep_open;

    // The choice waits until the loop is over, since opening a folder replaces the entries being
    // walked.
    if (chosen < browser.entries.size()) {
        browser_choose(browser, chosen);
    } else if (cancelled) {
        browser_cancel(browser);
    }
    // A missing request means a file was chosen, typed or cancelled during this draw. Opening a
    // folder keeps the request, and so the popup. The call has to come before EndPopup.
    if (!browser.request) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace pn
