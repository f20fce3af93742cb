#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/os_calls.h"
#include "platform/profile.h"

namespace pn {

namespace {

namespace fs = std::filesystem;

constexpr size_t kWriteChunk = 1024 * 1024;

// The temporary sibling of a file this process writes.
fs::path temporary_name(const fs::path& target) {
    fs::path name = target;
    name += ".tmp-" + process_id_text();
    return name;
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
class TemporaryFile {
public:
    explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!armed_) return;
        int saved = errno;
        os_calls().unlink(path_.c_str());
        errno = saved;
    }
    const fs::path& path() const { return path_; }
    void arm() { armed_ = true; }
    void disarm() { armed_ = false; }

private:
    fs::path path_;
    bool armed_ = false;
};

bool sync_folder(const fs::path& folder) {
    const OsCalls& os = os_calls();
    Descriptor dir(os.open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!dir.valid()) return false;
    if (os.fsync(dir.get()) != 0) return false;
    return dir.close();
}

// Copies the current target to its backup name. The copy is written to its
// own temporary file and moved into place, so a failure midway leaves the
// older backup whole. When the target already holds the new bytes (a retry
// after the replacement itself went through), the backup stays the previous
// generation instead of becoming a second copy of the target.
void back_up(const fs::path& target, const fs::path& backup, const std::vector<uint8_t>& new_bytes) {
    constexpr const char* kStep = "Back up previous save";
    const OsCalls& os = os_calls();
    std::vector<uint8_t> old_bytes;
    {
        Descriptor source(os.open(target.c_str(), O_RDONLY | O_CLOEXEC, 0));
        if (!source.valid()) throw_last_error(kStep);
        std::vector<uint8_t> buffer(64 * 1024);
        for (;;) {
            ssize_t n = os.read(source.get(), buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw_last_error(kStep);
            if (n == 0) break;
            old_bytes.insert(old_bytes.end(), buffer.begin(), buffer.begin() + n);
        }
    }
    if (old_bytes == new_bytes) return;
    TemporaryFile copy(temporary_name(backup));
    Descriptor out(os.open(copy.path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out.valid()) throw_last_error(kStep);
    copy.arm();
    if (!write_all(out.get(), old_bytes.data(), old_bytes.size())) throw_last_error(kStep);
    if (os.fsync(out.get()) != 0 || !out.close()) throw_last_error(kStep);
    if (os.rename(copy.path().c_str(), backup.c_str()) != 0) throw_last_error(kStep);
    copy.disarm();
}

}  // namespace

void throw_last_error(const char* step) {
    int code = errno;
    throw std::runtime_error(std::string(step) + ": " + std::strerror(code));
}

std::string path_to_utf8(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::vector<uint8_t> read_whole_file(const fs::path& path, uint64_t maximum_size) {
    const OsCalls& os = os_calls();
    // Non-blocking so that a named pipe cannot stall the open; only regular
    // files are read.
    Descriptor file(os.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0));
    struct stat info {};
    if (!file.valid() || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw std::runtime_error("Cannot open the selected file.");
    if (info.st_size < 0 || uint64_t(info.st_size) > maximum_size)
        throw std::runtime_error("File size is not supported.");
    std::vector<uint8_t> bytes(size_t(info.st_size), 0);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = os.read(file.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("Cannot read the entire file.");
        done += size_t(n);
    }
    return bytes;
}

void write_file_atomically(const fs::path& target, const std::vector<uint8_t>& bytes, bool keep_backup) {
    const OsCalls& os = os_calls();
    fs::path folder = target.parent_path();
    if (!folder.empty()) fs::create_directories(folder);

    TemporaryFile temporary(temporary_name(target));
    // A leftover with our own id is not ours to remove: fail and leave it.
    Descriptor out(os.open(temporary.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!out.valid()) throw_last_error("Create temporary file");
    temporary.arm();

    if (!write_all(out.get(), bytes.data(), bytes.size())) throw_last_error("Write file");
    if (os.fsync(out.get()) != 0 || !out.close()) throw_last_error("Flush file");

    if (keep_backup && fs::exists(target)) {
        fs::path backup = target;
        backup += ".bak";
        back_up(target, backup, bytes);
    }

    if (os.rename(temporary.path().c_str(), target.c_str()) != 0) throw_last_error("Replace file");
    temporary.disarm();
    // The move counts as done only once the folder entry is on disk.
    if (!sync_folder(folder)) throw_last_error("Replace file");
}

void write_text_file_atomically(const fs::path& target, const std::string& utf8_text) {
    write_file_atomically(target, std::vector<uint8_t>(utf8_text.begin(), utf8_text.end()), false);
}

}  // namespace pn
