#pragma once
// Failure injection into the platform layer's system calls: one kind of call
// fails at its nth matching occurrence with a chosen error code. The real
// calls are restored when the object goes away. One at a time.
#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

namespace pn::test {

enum class OsCall { kOpen, kRead, kWrite, kFsync, kClose, kRename, kUnlink, kFlock };

class OsFault {
public:
    // path_part: only calls whose path (open, unlink; rename's source) holds
    // this text count; empty counts every call of the kind.
    OsFault(OsCall call, int error, int nth = 1, std::string path_part = "");
    OsFault(const OsFault&) = delete;
    OsFault& operator=(const OsFault&) = delete;
    ~OsFault();

    // How many matching calls were seen (including the failed one).
    int matching_calls() const;
};

// The nth matching read or write moves at most `limit` bytes; with 0 it
// answers 0, as at the end of a file. Not together with an OsFault.
class ShortTransfer {
public:
    ShortTransfer(OsCall call, size_t limit, int nth = 1);
    ShortTransfer(const ShortTransfer&) = delete;
    ShortTransfer& operator=(const ShortTransfer&) = delete;
    ~ShortTransfer();
};

// Records the file calls while it exists, each with the path it works on
// (for calls on a descriptor, the path it was opened with).
struct LoggedCall {
    OsCall call;
    std::string path;
    std::string to;  // rename's destination
};
class CallLog {
public:
    CallLog();
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;
    ~CallLog();
    const std::vector<LoggedCall>& calls() const;
    // The paths of the logged calls of one kind, in order.
    std::vector<std::string> paths(OsCall call) const;
};

// Records the size of every write call while it exists.
class WriteRecorder {
public:
    WriteRecorder();
    WriteRecorder(const WriteRecorder&) = delete;
    WriteRecorder& operator=(const WriteRecorder&) = delete;
    ~WriteRecorder();
    const std::vector<size_t>& sizes() const;
};

}  // namespace pn::test
