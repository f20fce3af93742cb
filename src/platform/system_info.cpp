#include "platform/system_info.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <system_error>

namespace pn {

namespace {

constexpr const char* kFallbackFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool usable_font_file(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (extension != ".ttf" && extension != ".otf") return false;
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::optional<std::filesystem::path> fontconfig_sans() {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return std::nullopt;
    std::optional<std::filesystem::path> found;
    if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:style=Regular"))) {
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
                std::filesystem::path path(reinterpret_cast<const char*>(file));
                if (usable_font_file(path)) found = path;
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return found;
}

}  // namespace

}  // namespace pn

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig 2.14 loses string buffers while reading its configuration when a
// user folder path is long. Its code has no frame pointers, so the report stops
// inside the library and cannot be narrowed to the loading call; the one use of
// the library above frees everything it is given.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// A program's standard error is part of what its tests check.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace pn {

uint64_t system_tick_ms() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}

std::optional<std::filesystem::path> find_ui_font() {
    if (auto path = fontconfig_sans()) return path;
    if (usable_font_file(kFallbackFont)) return std::filesystem::path(kFallbackFont);
    return std::nullopt;
}

std::optional<HelperProcess> start_file_manager(const std::filesystem::path& folder) {
    // Everything is prepared before forking: after a fork in a program with
    // threads the child may only call async-signal-safe functions.
    std::string opener;
    const char* search = getenv("PATH");
    std::string dirs = search && *search ? search : "/usr/local/bin:/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size() && opener.empty();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / "xdg-open";
        if (end > start && access(candidate.c_str(), X_OK) == 0) opener = candidate.string();
        start = end + 1;
    }
    if (opener.empty()) return std::nullopt;
    std::string target = folder.string();
    char* arguments[] = {opener.data(), target.data(), nullptr};
    HelperProcess helper;
    const int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (quiet < 0) return helper;
    const pid_t child = fork();
    if (child == 0) {
        dup2(quiet, STDIN_FILENO);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execve(opener.c_str(), arguments, environ);
        _exit(127);
    }
    close(quiet);
    if (child > 0) helper.pid = child;
    return helper;
}

HelperState poll_helper(HelperProcess& helper) {
    if (helper.pid <= 0) return HelperState::kFailed;
    int status = 0;
    const pid_t ended = waitpid(helper.pid, &status, WNOHANG);
    if (ended == 0) return HelperState::kRunning;
    helper.pid = -1;
    if (ended < 0) return HelperState::kFailed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? HelperState::kSucceeded : HelperState::kFailed;
}

}  // namespace pn
