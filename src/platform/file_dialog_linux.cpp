/*
 * Lets the user choose a file by running an installed picker program and reading the path it
 * prints. find_file_picker settles which program to use, picker_arguments builds the argument
 * vector in that program's own syntax, and run_picker starts it in a child process and turns its
 * exit status and output into an outcome. The steps share no state, so a caller passes the result
 * of each on to the next.
 */
#include "platform/file_dialog_linux.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pn {

namespace {

// A picker prints one path; anything longer is not a path we can use.
constexpr size_t kMaxOutput = 64 * 1024;

bool is_executable_file(const std::string& path) {
    // The regular-file test matters because folders usually pass the X_OK check as well. stat
    // follows symbolic links, so a link to a program counts.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

PickerOutcome failed(std::string detail) {
    PickerOutcome outcome;
    outcome.status = PickerOutcome::Status::kFailed;
    outcome.detail = std::move(detail);
    return outcome;
}

std::string both_cases(const std::string& pattern) {
    std::string upper = pattern;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return "*." + pattern + " *." + upper;
}

}  // namespace

std::string find_program(std::string_view name, std::string_view path_list) {
    size_t start = 0;
    // The comparison includes the size so that an empty last entry is still a valid substr
    // position. For "/a:/b" the start goes 0, 3, 6, and 6 is past the size of 5, which ends the
    // loop.
    while (start <= path_list.size()) {
        size_t end = path_list.find(':', start);
        if (end == std::string_view::npos) end = path_list.size();
        const std::string_view folder = path_list.substr(start, end - start);
        if (!folder.empty() && folder.front() == '/') {
            std::string candidate(folder);
            if (candidate.back() != '/') candidate += '/';
            candidate += name;
            if (is_executable_file(candidate)) return candidate;
        }
        start = end + 1;
    }
    return {};
}

FoundPicker find_file_picker(std::string_view path_list, std::string_view current_desktop, bool display_available) {
    if (!display_available) return {};
    const bool kde = current_desktop.find("KDE") != std::string_view::npos;
    const PickerProgram order[2] = {kde ? PickerProgram::kKdialog : PickerProgram::kZenity,
                                    kde ? PickerProgram::kZenity : PickerProgram::kKdialog};
    for (PickerProgram program : order) {
        const char* name = program == PickerProgram::kZenity ? "zenity" : "kdialog";
        std::string executable = find_program(name, path_list);
        if (!executable.empty()) return {program, std::move(executable)};
    }
    return {};
}

FoundPicker find_file_picker() {
    const char* path = std::getenv("PATH");
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    const bool display = (x11 && *x11) || (wayland && *wayland);
    return find_file_picker(path ? path : "", desktop ? desktop : "", display);
}

std::vector<std::string> picker_arguments(PickerProgram program, const std::string& title,
                                          const std::string& filter_name, const std::string& pattern,
                                          const std::string& start_folder) {
    std::string folder = start_folder;
    // The final slash tells zenity that the path is a folder to open in; without it the last part
    // would be taken for a file name.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    switch (program) {
    case PickerProgram::kZenity: {
        std::vector<std::string> args = {"zenity", "--file-selection", "--title", title,
                                         "--file-filter", filter_name + " | " + both_cases(pattern)};
        if (!folder.empty()) {
            args.push_back("--filename");
            args.push_back(folder);
        }
        return args;
    }
    case PickerProgram::kKdialog:
        // The filter is positional and follows the start folder, so an empty folder is passed as
        // "." to keep the filter in its place.
        return {"kdialog", "--title", title, "--getopenfilename", folder.empty() ? "." : folder,
                filter_name + " (" + both_cases(pattern) + ")"};
    case PickerProgram::kNone:
        break;
    }
    return {};
}

PickerOutcome run_picker(const std::string& executable, const std::vector<std::string>& arguments) {
    if (arguments.empty()) return failed("no arguments");
    // Everything the child needs is made before the fork: after it only
    // async-signal-safe calls are allowed.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // The pointers refer to the caller's strings, which outlive the fork. execv takes non-const
    // pointers but does not change the text.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return failed(std::string("pipe: ") + std::strerror(errno));
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return failed(std::string("open /dev/null: ") + std::strerror(errno));
    }
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // The picker goes when this program goes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent ended before prctl took effect, its death signal would never arrive, so a
        // changed parent id ends the child here. The signal is tied to the thread that forked,
        // which stays in this function until the picker is done.
        if (::getppid() != parent) ::_exit(127);
        ::dup2(null_fd, STDIN_FILENO);
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::dup2(null_fd, STDERR_FILENO);
        // No other descriptor of ours (the profile lock among them) reaches the picker.
        ::close_range(3, ~0u, 0);
        ::execv(executable.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    ::close(null_fd);
    if (child < 0) {
        ::close(pipe_fds[0]);
        return failed(std::string("fork: ") + std::strerror(errno));
    }

    std::string output;
    bool too_long = false;
    char buffer[4096];
    // Read to the end before waiting: a picker that filled the pipe would block, and a wait placed
    // first would never return. End of file can arrive only because the parent's own write end was
    // closed above.
    for (;;) {
        const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (output.size() + size_t(n) > kMaxOutput) {
            too_long = true;
            continue;  // keep draining so that the picker can end
        }
        output.append(buffer, size_t(n));
    }
    ::close(pipe_fds[0]);

    int status = 0;
    // Also reaps the child, so no zombie is left. A signal to this process merely restarts the
    // wait.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return failed(std::string("waitpid: ") + std::strerror(errno));
    }
    if (!WIFEXITED(status)) return failed("the picker was stopped by a signal");
    const int code = WEXITSTATUS(status);
    PickerOutcome outcome;
    // Both pickers use status 1 for a cancelled dialog. It is tested before the length, so a
    // cancel stays a cancel whatever was printed.
    if (code == 1) {
        outcome.status = PickerOutcome::Status::kCancelled;
        return outcome;
    }
    // This includes the 127 with which the child ends when execv fails.
    if (code != 0) return failed("the picker ended with status " + std::to_string(code));
    if (too_long) return failed("the picker's answer is too long");
    // One path and a line feed.
    if (!output.empty() && output.back() == '\n') output.pop_back();
    // Just one line feed was taken off, so a path that itself ends in one keeps it.
    if (output.empty()) {
        outcome.status = PickerOutcome::Status::kCancelled;
        return outcome;
    }
    outcome.status = PickerOutcome::Status::kChosen;
    outcome.path = std::move(output);
    return outcome;
}

}  // namespace pn
