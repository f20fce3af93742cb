/*
 * Swaps entries of the platform's system-call table for fakes that can fail, shorten or record a
 * call and otherwise pass it to the real one. The guard objects hold no data: their constructors
 * fill the file-wide state below and install the fakes, and their destructors clear their own
 * flag. Each fake notes the call first, then asks strike whether to disturb it, so a failed call
 * is logged too. The real table returns once no flag is set, so a CallLog can outlive an OsFault.
 */
#include "support/os_faults.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "platform/os_calls.h"

namespace pn::test {

namespace {

// OsFault and ShortTransfer share this one plan, which is why they exclude each other.
struct Plan {
    bool active = false;
    OsCall call = OsCall::kOpen;
    int error = 0;
    int nth = 1;
    std::string path_part;
    int seen = 0;
    bool shorten = false;  // a short transfer instead of a failure
    size_t limit = 0;
};

Plan plan;
std::vector<size_t> write_sizes;
bool recording = false;
bool logging = false;
std::vector<LoggedCall> log;
// Only fake_open fills this map, so a descriptor opened before the fakes were installed is logged
// with an empty path.
std::map<int, std::string> open_paths;

void note(OsCall call, const std::string& path, const std::string& to = "") {
    if (logging) log.push_back(LoggedCall{call, path, to});
}
std::string path_of(int fd) {
    auto it = open_paths.find(fd);
    return it == open_paths.end() ? std::string() : it->second;
}

bool path_matches(const char* path) {
    // With a filter set, a call that brings no path never matches, so calls on a descriptor count
    // only when path_part is empty.
    return plan.path_part.empty() || (path && std::string(path).find(plan.path_part) != std::string::npos);
}

// True when this call is the one to fail.
bool strike(OsCall call, const char* path = nullptr) {
    if (!plan.active || plan.call != call || !path_matches(path)) return false;
    // Counts matching calls only. With nth 2 the first match gives 1 and passes, the second gives
    // 2 and strikes, and the third gives 3 and passes again.
    return ++plan.seen == plan.nth;
}

int fail(int result = -1) {
    errno = plan.error;
    return result;
}

// The fakes must not go through os_calls(): it holds the fakes themselves while they are
// installed, and each would call itself without end.
const OsCalls& real() { return system_os_calls(); }

int fake_open(const char* path, int flags, mode_t mode) {
    note(OsCall::kOpen, path);
    if (strike(OsCall::kOpen, path)) return fail();
    int fd = real().open(path, flags, mode);
    if (fd >= 0) open_paths[fd] = path;
    return fd;
}
ssize_t fake_read(int fd, void* buffer, size_t size) {
    note(OsCall::kRead, path_of(fd));
    if (!strike(OsCall::kRead)) return real().read(fd, buffer, size);
    if (!plan.shorten) return fail();
    // With limit 10 a request for 100 bytes reads 10 and one for 4 reads 4. Limit 0 answers
    // without touching the descriptor, so its position stays put.
    return plan.limit == 0 ? 0 : real().read(fd, buffer, std::min(size, plan.limit));
}
ssize_t fake_write(int fd, const void* data, size_t size) {
    note(OsCall::kWrite, path_of(fd));
    // Records the size asked for, before any failure or shortening.
    if (recording) write_sizes.push_back(size);
    if (!strike(OsCall::kWrite)) return real().write(fd, data, size);
    if (!plan.shorten) return fail();
    return plan.limit == 0 ? 0 : real().write(fd, data, std::min(size, plan.limit));
}
int fake_fsync(int fd) {
    note(OsCall::kFsync, path_of(fd));
    return strike(OsCall::kFsync) ? fail() : real().fsync(fd);
}
int fake_close(int fd) {
    note(OsCall::kClose, path_of(fd));
    // The system may reuse the number for another file, so the old path must not linger.
    open_paths.erase(fd);
    // A failed close still releases the descriptor, as on Linux.
    if (strike(OsCall::kClose)) {
        // The real close comes first because it may set errno itself; fail then puts the planned
        // error there last.
        real().close(fd);
        return fail();
    }
    return real().close(fd);
}
int fake_rename(const char* from, const char* to) {
    note(OsCall::kRename, from, to);
    return strike(OsCall::kRename, from) ? fail() : real().rename(from, to);
}
int fake_unlink(const char* path) {
    note(OsCall::kUnlink, path);
    return strike(OsCall::kUnlink, path) ? fail() : real().unlink(path);
}
int fake_flock(int fd, int operation) {
    note(OsCall::kFlock, path_of(fd));
    return strike(OsCall::kFlock) ? fail() : real().flock(fd, operation);
}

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
    // The guards share one set of fakes, so the first to go must leave them in place for the
    // others.
    if (!plan.active && !recording && !logging) os_calls() = system_os_calls();
}

}  // namespace

OsFault::OsFault(OsCall call, int error, int nth, std::string path_part) {
    // Throwing before the plan is touched leaves the active guard's plan and count intact; the
    // destructor of a half-built object does not run.
    if (plan.active) throw std::logic_error("one OsFault at a time");
    plan = Plan{true, call, error, nth, std::move(path_part), 0};
    install();
}

OsFault::~OsFault() {
    plan.active = false;
    restore_if_idle();
}

int OsFault::matching_calls() const { return plan.seen; }

ShortTransfer::ShortTransfer(OsCall call, size_t limit, int nth) {
    if (plan.active) throw std::logic_error("one OsFault at a time");
    if (call != OsCall::kRead && call != OsCall::kWrite) throw std::logic_error("only reads and writes run short");
    plan = Plan{true, call, 0, nth, "", 0, true, limit};
    install();
}

ShortTransfer::~ShortTransfer() {
    plan.active = false;
    restore_if_idle();
}

CallLog::CallLog() {
    log.clear();
    logging = true;
    install();
}

CallLog::~CallLog() {
    logging = false;
    restore_if_idle();
}

const std::vector<LoggedCall>& CallLog::calls() const { return log; }

std::vector<std::string> CallLog::paths(OsCall call) const {
    std::vector<std::string> out;
    for (const LoggedCall& c : log)
        if (c.call == call) out.push_back(c.path);
    return out;
}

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
