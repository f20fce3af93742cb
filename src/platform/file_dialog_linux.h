#pragma once
// The desktop's open-file picker, run as a separate program (zenity or
// kdialog) with an argument vector; no shell ever sees the arguments.
#include <string>
#include <string_view>
#include <vector>

namespace pn {

enum class PickerProgram { kNone, kZenity, kKdialog };

struct FoundPicker {
    PickerProgram program = PickerProgram::kNone;
    std::string executable;  // full path
};

// The first executable file called `name` in the folders of a PATH-style
// list; empty when there is none. Empty entries and relative folders are
// skipped, so the current folder is never searched.
std::string find_program(std::string_view name, std::string_view path_list);

// An installed picker: kdialog first on a KDE desktop, zenity first elsewhere.
// None without a display server to show it on (such a picker would end as if
// cancelled, leaving the user no way to choose a file).
FoundPicker find_file_picker(std::string_view path_list, std::string_view current_desktop, bool display_available);
// The same for this process's PATH, XDG_CURRENT_DESKTOP, DISPLAY and WAYLAND_DISPLAY.
FoundPicker find_file_picker();

// The argument vector (the program's name first) that asks `program` for one
// existing file matching "*.<pattern>" (either case), with a title, a
// filter name and the folder it opens in.
std::vector<std::string> picker_arguments(PickerProgram program, const std::string& title,
                                          const std::string& filter_name, const std::string& pattern,
                                          const std::string& start_folder);

struct PickerOutcome {
    enum class Status { kChosen, kCancelled, kFailed };
    Status status = Status::kFailed;
    std::string path;    // the chosen file, UTF-8
    std::string detail;  // why it failed, for diagnosis
};

// Runs the program with the arguments (no shell), its standard output read
// as the chosen path. Exit status 0 with a path: chosen; exit status 1 or no
// path: cancelled; anything else, or a program that cannot be started:
// failed. Blocks until the program ends; call it off the main thread.
PickerOutcome run_picker(const std::string& executable, const std::vector<std::string>& arguments);

}  // namespace pn
