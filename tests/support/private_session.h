#pragma once
// A private home, temporary and runtime folder for one test process, so that
// nothing a test or a library it loads writes depends on, or lands in, the
// machine's own session, home folder or temporary folder.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pn::test {

class PrivateSession {
public:
    // Makes the folders under the current temporary folder and points HOME,
    // TMPDIR and the XDG folders at them. The locale variables are cleared
    // unless PELLORAN_TEST_KEEP_LOCALE is set.
    PrivateSession();
    PrivateSession(const PrivateSession&) = delete;
    PrivateSession& operator=(const PrivateSession&) = delete;
    // Removes everything below the folder and puts the folder variables back.
    ~PrivateSession();

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    std::vector<std::optional<std::string>> saved_;
};

}  // namespace pn::test
