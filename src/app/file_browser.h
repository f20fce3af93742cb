#pragma once
// The launcher's own file browser, for desktops without a picker program.
// It lists one folder at a time; choosing a file or cancelling completes the
// dialog request it was given, through the same DialogState as the picker.
#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/file_dialog.h"
#include "session/settings.h"

namespace pn {

inline constexpr std::size_t kBrowserMaxEntries = 10000;

struct BrowserEntry {
    std::string name;
    bool is_folder = false;
    friend bool operator==(const BrowserEntry&, const BrowserEntry&) = default;
};

// The entries of a folder worth showing: its sub-folders, then the files
// whose extension is `extension` (either case), each group sorted by name;
// names starting with "." are left out. At most kBrowserMaxEntries. A folder
// that cannot be read gives no entries and the file system's text in `error`.
std::vector<BrowserEntry> list_browser_folder(const std::filesystem::path& folder, std::string_view extension,
                                              std::string& error);

struct FileBrowser {
    std::unique_ptr<DialogRequest> request;  // set while the browser is open
    std::filesystem::path folder;
    std::vector<BrowserEntry> entries;
    std::string error;
    int selected = -1;
    std::array<char, 1024> path_text{};  // the folder or file typed by the user
    bool popup_requested = false;        // the popup opens at the next draw
};

bool file_browser_open(const FileBrowser& browser);
// Takes over an open request and shows `start_folder` (the home folder when empty).
void open_file_browser(FileBrowser& browser, std::unique_ptr<DialogRequest> request,
                       const std::filesystem::path& start_folder);
void browser_enter_folder(FileBrowser& browser, const std::filesystem::path& folder);
void browser_go_up(FileBrowser& browser);
// A folder entry opens it; a file entry completes the request with its path.
void browser_choose(FileBrowser& browser, std::size_t index);
// A typed folder opens it, a typed file is chosen; anything else is an error
// shown in the browser.
void browser_submit_path(FileBrowser& browser, const std::string& text);
// Completes the request with nothing chosen.
void browser_cancel(FileBrowser& browser);

// Draws the browser as a modal popup while it is open.
void draw_file_browser(FileBrowser& browser, const Settings& settings);

}  // namespace pn
