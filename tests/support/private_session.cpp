#include "support/private_session.h"

#include "support/temp_folder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <stdexcept>

namespace pn::test {

namespace {

// Each variable, the folder below the root it points at, and its mode: the
// runtime folder must be private to its owner, or libraries refuse it.
struct Folder {
    const char* variable;
    const char* name;
    mode_t mode;
};
constexpr std::array<Folder, 6> kFolders{{
    {"HOME", "home", 0755},
    {"TMPDIR", "tmp", 0755},
    {"XDG_RUNTIME_DIR", "runtime", 0700},
    {"XDG_CONFIG_HOME", "config", 0755},
    {"XDG_DATA_HOME", "data", 0755},
    {"XDG_CACHE_HOME", "cache", 0755},
}};

// The language of the machine's session would change the texts the tests
// read; a test about that language asks to keep it.
constexpr std::array<const char*, 4> kLocaleVariables{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
constexpr const char* kKeepLocale = "PELLORAN_TEST_KEEP_LOCALE";

}  // namespace

PrivateSession::PrivateSession() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelloran-session-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a private session folder");
    root_ = pattern;
    for (size_t i = 0; i < kFolders.size(); ++i) {
        const Folder& folder = kFolders[i];
        const std::filesystem::path path = root_ / folder.name;
        if (mkdir(path.c_str(), folder.mode) != 0 || chmod(path.c_str(), folder.mode) != 0)
            throw std::runtime_error("cannot make " + path.string());
        const char* old = getenv(folder.variable);
        saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
        setenv(folder.variable, path.c_str(), 1);
    }
    if (!getenv(kKeepLocale)) {
        for (const char* name : kLocaleVariables) unsetenv(name);
    }
}

// The locale stays as the tests left it: nothing runs after the session.
PrivateSession::~PrivateSession() {
    for (size_t i = 0; i < saved_.size(); ++i) {
        if (saved_[i])
            setenv(kFolders[i].variable, saved_[i]->c_str(), 1);
        else
            unsetenv(kFolders[i].variable);
    }
    remove_folder_tree(root_);
}

}  // namespace pn::test
