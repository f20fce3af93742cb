#include "platform/system_info.h"

#include <fontconfig/fontconfig.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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

void open_in_file_manager(const std::filesystem::path& folder) {
    std::string target = folder.string();
    pid_t child = fork();
    if (child == 0) {
        // A grandchild runs the opener, so nobody has to wait for it.
        if (fork() == 0) {
            execlp("xdg-open", "xdg-open", target.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        _exit(0);
    }
    if (child > 0) waitpid(child, nullptr, 0);
}

}  // namespace pn
