/*
 * Keeps two tables of the same functions: a constant one with the real calls and a writable one
 * that starts as its copy. os_calls() hands out the writable table by reference, so a replaced
 * entry takes effect at the next call through it, and assigning system_os_calls() to it restores
 * the real calls.
 */
#include "platform/os_calls.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace pn {

namespace {

int system_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

const char* system_getenv(const char* name) { return std::getenv(name); }

bool system_password_home(std::string& folder) {
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? size_t(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // Grow the buffer a bounded number of times when the entry does not fit.
    for (int attempt = 0; attempt < 6; ++attempt) {
        int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        // getpwuid_r returns its error instead of setting errno.
        if (error == ERANGE) {
            buffer.resize(buffer.size() * 4);
            continue;
        }
        if (error != 0 || !found || !found->pw_dir || !*found->pw_dir) return false;
        // pw_dir points into the local buffer, so the text is copied before returning.
        folder = found->pw_dir;
        return true;
    }
    return false;
}

constexpr OsCalls kSystemCalls = {
    system_open, ::read, ::write, ::fsync, ::close, ::rename, ::unlink, ::flock, system_getenv, system_password_home,
};

OsCalls live_calls = kSystemCalls;

}  // namespace

OsCalls& os_calls() { return live_calls; }

const OsCalls& system_os_calls() { return kSystemCalls; }

}  // namespace pn
