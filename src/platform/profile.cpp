#include "platform/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/os_calls.h"

namespace pn {

namespace {

constexpr const char* kLockFailure = "This profile is already open, or is not writable.";

// The files the program writes into the data folder. Each may be a link, and
// each is then written where its link points: the cleanup follows all five.
const std::vector<std::string> kOwnFiles = {"game.gba", "game.sav", "game.sav.bak", "settings.ini",
                                            "runtime-error.log"};

// Creates the data folder and its parents. When something that is not a
// folder stands on the way (the folder's own name or a parent's), the text
// says what and where, instead of the library's.
void create_data_folder(const std::filesystem::path& data_folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(data_folder, error);
    if (!error) return;
    const fs::path own = data_folder.filename().empty() ? data_folder.parent_path() : data_folder;
    for (fs::path at = own; !at.empty(); at = at.parent_path()) {
        std::error_code ignored;
        const fs::file_status status = fs::status(at, ignored);
        if (fs::is_directory(status)) break;
        if (fs::exists(status)) {
            const char* kind = entry_kind_text(status.type());
            const std::string what = kind ? std::string(kind) + ", not a folder. " : std::string("not a folder. ");
            const std::string fix = "Move it away or give another folder with --data-dir.";
            if (at == own) throw std::runtime_error("The data folder \"" + own.string() + "\" is " + what + fix);
            throw std::runtime_error("The data folder \"" + own.string() + "\" cannot be made: \"" + at.string() +
                                     "\" is " + what + fix);
        }
        if (at == at.parent_path()) break;
    }
    throw fs::filesystem_error("cannot create directories", data_folder, error);
}

}  // namespace

std::filesystem::path default_data_folder() {
    const OsCalls& os = os_calls();
    std::string home;
    if (const char* value = os.getenv("HOME"); value && *value) {
        home = value;
    } else if (!os.password_home(home)) {
        throw std::runtime_error("Cannot locate the user profile.");
    }
    return std::filesystem::path(home) / ".pelloran-native";
}

ProfileLock::ProfileLock(ProfileLock&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

ProfileLock& ProfileLock::operator=(ProfileLock&& other) noexcept {
    if (this != &other) {
        release_profile_lock(*this);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

ProfileLock::~ProfileLock() { release_profile_lock(*this); }

ProfileLock acquire_profile_lock(const std::filesystem::path& data_folder) {
    create_data_folder(data_folder);
    const OsCalls& os = os_calls();
    ProfileLock lock;
    std::filesystem::path path = data_folder / "running.lock";
    // Another instance may delete the file between our open and our lock;
    // a lock on a file no longer in the folder guards nothing, so try again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        int fd = os.open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) break;
        if (os.flock(fd, LOCK_EX | LOCK_NB) != 0) {
            os.close(fd);
            break;
        }
        struct stat opened {}, named {};
        if (fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino) {
            lock.fd_ = fd;
            lock.path_ = path;
            // No other instance can be writing here now: what a killed run
            // left half-written goes.
            remove_leftover_temporaries(data_folder, kOwnFiles);
            return lock;
        }
        os.close(fd);
    }
    throw std::runtime_error(kLockFailure);
}

void release_profile_lock(ProfileLock& lock) {
    if (lock.fd_ < 0) return;
    const OsCalls& os = os_calls();
    // Delete while still holding the lock, so no other instance can lock
    // the old file in between.
    os.unlink(lock.path_.c_str());
    os.close(lock.fd_);
    lock.fd_ = -1;
    lock.path_.clear();
}

std::string process_id_text() { return std::to_string(static_cast<long long>(getpid())); }

}  // namespace pn
