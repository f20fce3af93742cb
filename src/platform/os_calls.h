#pragma once
// The operating-system calls the file primitives and the profile folder use.
// They go through one table so that tests can make any single call fail and
// prove that no data is lost when it does; production code never changes it.
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace pn {

struct OsCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t size);
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*flock)(int fd, int operation);
    // The environment variable, or null.
    const char* (*getenv)(const char* name);
    // The home folder of the current user in the password database; false
    // when there is no entry or it has no folder.
    bool (*password_home)(std::string& folder);
};

// The live table.
OsCalls& os_calls();
// The real system calls.
const OsCalls& system_os_calls();

}  // namespace pn
