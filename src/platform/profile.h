#pragma once
// The per-user data folder and the lock that keeps a second instance away
// from a folder in use.
#include <filesystem>
#include <string>

namespace pn {

// The user's home folder joined with ".pelloran-native" (not created here).
std::filesystem::path default_data_folder();

// "running.lock" held with an exclusive lock; the file is deleted when the
// lock is released. A crash leaves the file but never the lock.
class ProfileLock {
public:
    ProfileLock() = default;
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;
    ProfileLock(ProfileLock&& other) noexcept;
    ProfileLock& operator=(ProfileLock&& other) noexcept;
    ~ProfileLock();

    bool held() const { return fd_ >= 0; }

private:
    friend ProfileLock acquire_profile_lock(const std::filesystem::path& data_folder);
    friend void release_profile_lock(ProfileLock& lock);
    int fd_ = -1;
    std::filesystem::path path_;
};

// Creates the folder and its parents, then takes the lock; throws
// "This profile is already open, or is not writable." when it cannot.
ProfileLock acquire_profile_lock(const std::filesystem::path& data_folder);
void release_profile_lock(ProfileLock& lock);

// The process id in decimal, as used in temporary file names.
std::string process_id_text();

}  // namespace pn
