#include "support/os_faults.h"

#include <stdexcept>

#include "platform/os_calls.h"

namespace pn::test {

namespace {

struct Plan {
    bool active = false;
    OsCall call = OsCall::kOpen;
    int error = 0;
    int nth = 1;
    std::string path_part;
    int seen = 0;
};

Plan plan;
std::vector<size_t> write_sizes;
bool recording = false;

bool path_matches(const char* path) {
    return plan.path_part.empty() || (path && std::string(path).find(plan.path_part) != std::string::npos);
}

// True when this call is the one to fail.
bool strike(OsCall call, const char* path = nullptr) {
    if (!plan.active || plan.call != call || !path_matches(path)) return false;
    return ++plan.seen == plan.nth;
}

int fail(int result = -1) {
    errno = plan.error;
    return result;
}

const OsCalls& real() { return system_os_calls(); }

int fake_open(const char* path, int flags, mode_t mode) {
    return strike(OsCall::kOpen, path) ? fail() : real().open(path, flags, mode);
}
ssize_t fake_read(int fd, void* buffer, size_t size) {
    return strike(OsCall::kRead) ? fail() : real().read(fd, buffer, size);
}
ssize_t fake_write(int fd, const void* data, size_t size) {
    if (recording) write_sizes.push_back(size);
    return strike(OsCall::kWrite) ? fail() : real().write(fd, data, size);
}
int fake_fsync(int fd) { return strike(OsCall::kFsync) ? fail() : real().fsync(fd); }
int fake_close(int fd) {
    // A failed close still releases the descriptor, as on Linux.
    if (strike(OsCall::kClose)) {
        real().close(fd);
        return fail();
    }
    return real().close(fd);
}
int fake_rename(const char* from, const char* to) {
    return strike(OsCall::kRename, from) ? fail() : real().rename(from, to);
}
int fake_unlink(const char* path) { return strike(OsCall::kUnlink, path) ? fail() : real().unlink(path); }
int fake_flock(int fd, int operation) { return strike(OsCall::kFlock) ? fail() : real().flock(fd, operation); }

void install() {
    OsCalls& calls = os_calls();
    calls.open = fake_open;
    calls.read = fake_read;
    calls.write = fake_write;
    calls.fsync = fake_fsync;
    calls.close = fake_close;
    calls.rename = fake_rename;
    calls.unlink = fake_unlink;
    calls.flock = fake_flock;
}

void restore_if_idle() {
    if (!plan.active && !recording) os_calls() = system_os_calls();
}

}  // namespace

OsFault::OsFault(OsCall call, int error, int nth, std::string path_part) {
    if (plan.active) throw std::logic_error("one OsFault at a time");
    plan = Plan{true, call, error, nth, std::move(path_part), 0};
    install();
}

OsFault::~OsFault() {
    plan.active = false;
    restore_if_idle();
}

int OsFault::matching_calls() const { return plan.seen; }

WriteRecorder::WriteRecorder() {
    write_sizes.clear();
    recording = true;
    install();
}

WriteRecorder::~WriteRecorder() {
    recording = false;
    restore_if_idle();
}

const std::vector<size_t>& WriteRecorder::sizes() const { return write_sizes; }

}  // namespace pn::test
