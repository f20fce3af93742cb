#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "platform/os_calls.h"
#include "platform/profile.h"

namespace pn {

namespace fs = std::filesystem;

fs::path written_path(const fs::path& target) {
    fs::path path = target;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ignored;
        if (!fs::is_symlink(fs::symlink_status(path, ignored))) return path;
        fs::path next = fs::read_symlink(path);
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    throw fs::filesystem_error("read_symlink", target, std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

const char* entry_kind_text(fs::file_type type) {
    switch (type) {
    case fs::file_type::regular: return "a file";
    case fs::file_type::directory: return "a folder";
    case fs::file_type::fifo: return "a named pipe";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    default: return nullptr;
    }
}

namespace {

// A symbolic link whose chain never ends: a loop, or more links than the
// system follows.
bool is_link_loop(const fs::path& path) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return false;
    try {
        written_path(path);
    } catch (const fs::filesystem_error& failure) {
        return failure.code() == std::errc::too_many_symbolic_link_levels;
    }
    // The chain may also loop in a folder on the way.
    (void)fs::status(path, error);
    return error == std::errc::too_many_symbolic_link_levels;
}

}  // namespace

void refuse_link_loop(const fs::path& path, const FileRole& role) {
    if (!is_link_loop(path)) return;
    throw std::runtime_error("\"" + path.filename().string() + "\" is a link in a loop of links: " + path.string() +
                             ". " + role.fix_for_loop());
}

std::string not_a_file_text(const fs::path& path, fs::file_type type, const fs::path* reached, const FileRole& role) {
    const std::string name = "\"" + path.filename().string() + "\"";
    const char* kind = entry_kind_text(type);
    if (reached)
        return name + " is a link to " + (kind ? kind : "something other than a file") + ": " + reached->string() +
               ". " + role.link_fix;
    if (!kind) return name + " is not " + role.kind + ". " + role.own_fix;
    return name + " is " + kind + ", not " + role.kind + ". " + role.own_fix;
}

namespace {

constexpr size_t kWriteChunk = 1024 * 1024;

// A number no other writer picks: from the system's random source, or, when
// that fails, the clock and a counter of this process. Nine digits at most,
// which keeps the temporary names short.
uint64_t random_number() {
    constexpr uint64_t kRange = 1'000'000'000;
    uint64_t value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) == ssize_t(sizeof value)) return value % kRange;
    static std::atomic<uint64_t> counter{0};
    const auto now = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    return ((now * 0x9E3779B97F4A7C15ull) ^ (counter.fetch_add(1) << 32) ^ uint64_t(getpid())) % kRange;
}

// The longest name a folder takes: its own limit, at most NAME_MAX.
size_t name_limit(const fs::path& folder) {
    constexpr size_t kNameMax = 255;
    const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 && uint64_t(limit) < kNameMax ? size_t(limit) : kNameMax;
}

// The part of a temporary's name before its suffix: the file's name, or,
// when name and suffix would not fit the folder's limit, the longest start
// of it that does, not ending inside a UTF-8 character and never empty.
std::string temporary_stem(const std::string& name, size_t suffix_size, size_t limit) {
    if (name.size() <= limit && suffix_size <= limit - name.size()) return name;
    const size_t budget = suffix_size < limit ? limit - suffix_size : 0;
    size_t end = budget;
    while (end > 0 && (uint8_t(name[end]) & 0xC0) == 0x80) --end;
    if (end == 0) end = std::min(std::max<size_t>(budget, 1), name.size());
    return name.substr(0, end);
}

// A fresh temporary sibling of a file this process writes: its name (cut to
// fit, see above), ".tmp-", the process id, "-" and a random number.
fs::path temporary_name(const fs::path& destination) {
    const fs::path folder = destination.parent_path();
    const std::string suffix = ".tmp-" + process_id_text() + "-" + std::to_string(random_number());
    return folder / (temporary_stem(destination.filename().string(), suffix.size(), name_limit(folder)) + suffix);
}

// Locks a fresh temporary for as long as it is written, so that the start-up
// cleanup of another copy of the program (which reaches this folder through a
// link) leaves it alone, and checks that its name is still this file. False
// when the name was taken meanwhile: a cleanup holds the file or has removed
// it. On a file system without locks the cleanup gets none either and keeps
// every file, so the temporary is safe unlocked.
bool lock_fresh_temporary(int fd, const fs::path& name) {
    if (os_calls().flock(fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
    struct stat opened {}, named {};
    return fstat(fd, &opened) == 0 && lstat(name.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// Creates the temporary file exclusively under a fresh random name, so that
// no leftover of an earlier run (with the same process id, say, as process 1
// of a container) is ever in the way, whether it can be deleted or not. A
// taken name is only passed over, never deleted: what stands there is not
// this write's. -1 with errno set on failure.
int create_temporary(const fs::path& destination, fs::path& name) {
    const OsCalls& os = os_calls();
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    // Bounded only against a file system that always answers "exists".
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporary_name(destination);
        int fd = os.open(name.c_str(), kFlags, 0644);
        if (fd < 0 && errno != EEXIST) return -1;
        if (fd < 0) continue;
        if (lock_fresh_temporary(fd, name)) return fd;
        os.close(fd);
    }
    errno = EEXIST;
    return -1;
}

// ".tmp-" and a process id, optionally "-" and a number: the names made above
// and those of earlier versions (a process id alone, or with a small number).
bool is_temporary_suffix(const std::string& suffix) {
    const std::string prefix = ".tmp-";
    if (suffix.compare(0, prefix.size(), prefix) != 0) return false;
    size_t i = prefix.size();
    auto digits = [&] {
        size_t start = i;
        while (i < suffix.size() && suffix[i] >= '0' && suffix[i] <= '9') ++i;
        return i > start;
    };
    if (!digits()) return false;
    if (i == suffix.size()) return true;
    if (suffix[i] != '-') return false;
    ++i;
    return digits() && i == suffix.size();
}

// Writes all bytes in chunks of at most 1 MiB; a short write continues
// where it ended. False with errno set on failure.
bool write_all(int fd, const uint8_t* data, size_t size) {
    const OsCalls& os = os_calls();
    size_t done = 0;
    while (done < size) {
        ssize_t n = os.write(fd, data + done, std::min(kWriteChunk, size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// One open descriptor; closed on every path out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) os_calls().close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now; false with errno set when the close reports an error.
    bool close() {
        int fd = fd_;
        fd_ = -1;
        return fd < 0 || os_calls().close(fd) == 0;
    }

private:
    int fd_;
};

// Removes a temporary file unless it was moved into place; keeps errno.
// Holds a second descriptor of the file, so that its lock lasts from the
// create until the rename, past the close of the written descriptor. That
// descriptor carries no data, so it is made and closed outside the call
// table.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        int saved = errno;
        if (armed_) os_calls().unlink(path_.c_str());
        release();
        errno = saved;
    }
    const fs::path& path() const { return path_; }
    // Creates the file for `destination`; -1 with errno set on failure.
    int create(const fs::path& destination) {
        int fd = create_temporary(destination, path_);
        if (fd < 0) return -1;
        lock_holder_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (lock_holder_ < 0) {
            int saved = errno;
            os_calls().unlink(path_.c_str());
            os_calls().close(fd);
            errno = saved;
            return -1;
        }
        armed_ = true;
        return fd;
    }
    // After the rename: the file is in place and its lock no longer needed.
    void disarm() {
        armed_ = false;
        release();
    }

private:
    void release() {
        if (lock_holder_ >= 0) ::close(lock_holder_);
        lock_holder_ = -1;
    }
    fs::path path_;
    bool armed_ = false;
    int lock_holder_ = -1;
};

bool sync_folder(const fs::path& folder) {
    const OsCalls& os = os_calls();
    Descriptor dir(os.open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!dir.valid()) return false;
    if (os.fsync(dir.get()) != 0) return false;
    return dir.close();
}

// Copies the current file to `backup`, where its name's links lead. The copy
// is written to its own temporary file and moved into place, so a failure
// midway leaves the older backup whole.
void back_up(const fs::path& current, const fs::path& backup) {
    constexpr const char* kStep = "Back up previous save";
    const OsCalls& os = os_calls();
    std::vector<uint8_t> old_bytes;
    {
        Descriptor source(os.open(current.c_str(), O_RDONLY | O_CLOEXEC, 0));
        if (!source.valid()) throw_last_error(kStep, current);
        std::vector<uint8_t> buffer(64 * 1024);
        for (;;) {
            ssize_t n = os.read(source.get(), buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw_last_error(kStep, current);
            if (n == 0) break;
            old_bytes.insert(old_bytes.end(), buffer.begin(), buffer.begin() + n);
        }
    }
    TemporaryFile copy;
    Descriptor out(copy.create(backup));
    if (!out.valid()) throw_last_error(kStep, backup);
    if (!write_all(out.get(), old_bytes.data(), old_bytes.size())) throw_last_error(kStep, backup);
    if (os.fsync(out.get()) != 0 || !out.close()) throw_last_error(kStep, backup);
    if (os.rename(copy.path().c_str(), backup.c_str()) != 0) throw_last_error(kStep, backup);
    copy.disarm();
    // The rename of the new file that follows syncs the same folder, except
    // when a link put the backup elsewhere.
    if (backup.parent_path() != current.parent_path() && !sync_folder(backup.parent_path()))
        throw_last_error(kStep, backup);
}

// The reader's failures: fixed sentences for a file the user chose, the
// file's name and the reason for one of the program's own.
struct ReadTexts {
    const fs::path* own = nullptr;
    const char* fix = nullptr;  // what to do about an own file that is too large
    [[noreturn]] void too_large(uint64_t maximum_size) const {
        if (!own) throw std::runtime_error("File size is not supported.");
        std::string text = "\"" + own->filename().string() + "\" is larger than " + std::to_string(maximum_size) +
                           " bytes: " + own->string() + ".";
        if (fix) text += std::string(" ") + fix;
        throw std::runtime_error(text);
    }
    [[noreturn]] void cannot_open(const char* reason) const {
        if (!own) throw std::runtime_error("Cannot open the selected file.");
        throw std::runtime_error("Cannot open \"" + own->string() + "\": " + reason);
    }
    [[noreturn]] void cannot_read(const char* reason) const {
        if (!own) throw std::runtime_error("Cannot read the entire file.");
        throw std::runtime_error("Cannot read \"" + own->string() + "\": " + reason);
    }
};

std::vector<uint8_t> read_file(const fs::path& path, uint64_t maximum_size, const ReadTexts& texts) {
    const OsCalls& os = os_calls();
    // Non-blocking so that a named pipe cannot stall the open; only regular
    // files are read.
    Descriptor file(os.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0));
    if (!file.valid()) texts.cannot_open(std::strerror(errno));
    struct stat info {};
    if (fstat(file.get(), &info) != 0) texts.cannot_open(std::strerror(errno));
    if (!S_ISREG(info.st_mode)) texts.cannot_open("not a regular file");
    if (info.st_size < 0 || uint64_t(info.st_size) > maximum_size) texts.too_large(maximum_size);
    std::vector<uint8_t> bytes(size_t(info.st_size), 0);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = os.read(file.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) texts.cannot_read(std::strerror(errno));
        if (n == 0) texts.cannot_read("the file ended early");
        done += size_t(n);
    }
    return bytes;
}

}  // namespace

void throw_last_error(const char* step) {
    int code = errno;
    throw std::runtime_error(std::string(step) + ": " + std::strerror(code));
}

void throw_last_error(const char* step, const fs::path& path) {
    int code = errno;
    throw std::runtime_error(std::string(step) + " \"" + path.string() + "\": " + std::strerror(code));
}

std::string path_to_utf8(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::vector<uint8_t> read_whole_file(const fs::path& path, uint64_t maximum_size) {
    return read_file(path, maximum_size, ReadTexts{});
}

std::vector<uint8_t> read_own_file(const fs::path& path, uint64_t maximum_size, const char* fix) {
    return read_file(path, maximum_size, ReadTexts{&path, fix});
}

namespace {

// Where a write of `target` lands, once a loop of links is named.
fs::path landing_path(const fs::path& target, const FileRole& role) {
    refuse_link_loop(target, role);
    return written_path(target);
}

// The rename replaces whatever has the name. Over a pipe, a socket or a
// device node (a link to /dev/null, say) it would take that from everyone
// who uses it, so only a file, or nothing, is replaced. A folder is refused
// apart, by the rename's own error.
void refuse_what_is_not_a_file(const fs::path& target, const fs::path& destination, const FileRole& role) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(destination, error);
    const fs::file_type type = status.type();
    if (error || type == fs::file_type::not_found || type == fs::file_type::regular ||
        type == fs::file_type::directory)
        return;
    throw std::runtime_error(not_a_file_text(target, type, destination == target ? nullptr : &destination, role));
}

}  // namespace

void write_file_atomically(const fs::path& target, const std::vector<uint8_t>& bytes, bool keep_backup,
                           const FileRole& role) {
    const OsCalls& os = os_calls();
    const fs::path destination = landing_path(target, role);
    refuse_what_is_not_a_file(target, destination, role);
    const fs::path folder = destination.parent_path();
    // A link's target folder is not made here: a missing one (say, a drive
    // not mounted) is an error, not a reason to build it on another disk.
    if (destination == target && !folder.empty()) fs::create_directories(folder);
    // Nothing replaces a folder, so no temporary is made next to or inside
    // one (where a link ending in "/" would put it).
    std::error_code ignored;
    if (fs::is_directory(destination, ignored)) {
        errno = EISDIR;
        throw_last_error("Replace file", destination);
    }
    // Only a regular file is copied: opening a named pipe would block. What
    // the copy would replace is checked as the target is, before anything
    // is made.
    fs::path backup;
    if (keep_backup && fs::is_regular_file(fs::symlink_status(destination, ignored))) {
        static const FileRole kAnyBackup;
        const FileRole& backup_role = role.backup ? *role.backup : kAnyBackup;
        fs::path backup_name = target;
        backup_name += ".bak";
        backup = landing_path(backup_name, backup_role);
        refuse_what_is_not_a_file(backup_name, backup, backup_role);
    }

    TemporaryFile temporary;
    Descriptor out(temporary.create(destination));
    if (!out.valid()) throw_last_error("Create temporary file for", destination);

    if (!write_all(out.get(), bytes.data(), bytes.size())) throw_last_error("Write file", destination);
    if (os.fsync(out.get()) != 0 || !out.close()) throw_last_error("Flush file", destination);

    if (!backup.empty()) back_up(destination, backup);

    if (os.rename(temporary.path().c_str(), destination.c_str()) != 0) throw_last_error("Replace file", destination);
    temporary.disarm();
    // The target is replaced now; only its folder entry may not be on disk yet.
    if (!sync_folder(folder)) throw_last_error("Sync folder", folder.empty() ? fs::path(".") : folder);
}

namespace {

// Whether `entry` is a temporary the writer makes for the file `name` in a
// folder whose names may be `limit` bytes long: exactly the stem the writer
// uses (the name, or the name cut as temporary_stem cuts it for a suffix of
// that length) followed by a temporary suffix. A suffix holds no ".tmp-" of
// its own, so it starts at the last one. Nothing but names derived from
// `name` matches, and an empty name matches nothing.
bool is_temporary_of(const std::string& entry, const std::string& name, size_t limit) {
    if (name.empty()) return false;
    const size_t at = entry.rfind(".tmp-");
    if (at == std::string::npos || at == 0) return false;
    const std::string suffix = entry.substr(at);
    if (!is_temporary_suffix(suffix)) return false;
    const std::string stem = temporary_stem(name, suffix.size(), limit);
    return stem.size() == at && entry.compare(0, at, stem) == 0;
}

// Deletes a leftover unless a writer still holds it: a live writer keeps its
// temporary locked until the rename, a killed one's lock went with it. The
// lock is shared, which a read-only descriptor may take on every file system,
// and still fails while the writer holds its exclusive one.
void remove_unless_held(const fs::path& path) {
    const OsCalls& os = os_calls();
    Descriptor file(os.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0));
    if (!file.valid()) return;
    struct stat opened {}, named {};
    if (fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return;
    if (os.flock(file.get(), LOCK_SH | LOCK_NB) != 0) return;
    // The name may no longer be the file locked (renamed into place, say).
    if (lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) return;
    os.unlink(path.c_str());
}

void remove_temporaries_in(const fs::path& folder, const std::vector<std::string>& names) {
    const size_t limit = name_limit(folder);
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        std::error_code ignored;
        if (!fs::is_regular_file(it->symlink_status(ignored))) continue;
        for (const std::string& name : names) {
            if (is_temporary_of(entry, name, limit)) {
                remove_unless_held(it->path());
                break;
            }
        }
    }
}

}  // namespace

void remove_leftover_temporaries(const fs::path& folder, const std::vector<std::string>& names) {
    remove_temporaries_in(folder, names);
    // A linked file is written next to the file the link reaches: a run
    // killed then left its temporaries there. Only next to a file, or a
    // missing one the writer would make: the writer never writes through a
    // link to a folder, so nothing next to or inside one is the program's,
    // and next to anything else a leftover is rather kept.
    for (const std::string& name : names) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(folder / name, error))) continue;
        fs::path reached;
        try {
            reached = written_path(folder / name);
        } catch (const fs::filesystem_error&) {
            continue;
        }
        const std::string file = reached.filename().string();
        if (file.empty() || file == "." || file == "..") continue;
        const fs::file_status status = fs::symlink_status(reached, error);
        if (!fs::is_regular_file(status) && error != std::errc::no_such_file_or_directory) continue;
        remove_temporaries_in(reached.parent_path(), {file});
    }
}

void write_text_file_atomically(const fs::path& target, const std::string& utf8_text, const FileRole& role) {
    write_file_atomically(target, std::vector<uint8_t>(utf8_text.begin(), utf8_text.end()), false, role);
}

}  // namespace pn
