#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/os_calls.h"
#include "support/os_faults.h"
#include "support/temp_folder.h"

namespace pn {
namespace {

using test::TempFolder;

constexpr const char* kLockFailure = "This profile is already open, or is not writable.";

// Swaps the environment and password lookups for fixed answers.
class DataFolderLookup : public ::testing::Test {
protected:
    void TearDown() override {
        os_calls().getenv = system_os_calls().getenv;
        os_calls().password_home = system_os_calls().password_home;
    }
    static inline const char* home = nullptr;
    static inline const char* password = nullptr;
    void use(const char* h, const char* p) {
        home = h;
        password = p;
        os_calls().getenv = [](const char* name) -> const char* {
            return std::string(name) == "HOME" ? home : nullptr;
        };
        os_calls().password_home = [](std::string& out) {
            if (!password) return false;
            out = password;
            return true;
        };
    }
};

TEST_F(DataFolderLookup, HomeThenPasswordDatabase) {
    use("/home/ana", "/srv/ana");
    EXPECT_EQ(default_data_folder(), std::filesystem::path("/home/ana/.pelloran-native"));
    use("", "/srv/ana");
    EXPECT_EQ(default_data_folder(), std::filesystem::path("/srv/ana/.pelloran-native"));
    use(nullptr, "/srv/ana");
    EXPECT_EQ(default_data_folder(), std::filesystem::path("/srv/ana/.pelloran-native"));
}

TEST_F(DataFolderLookup, NoProfileAnywhere) {
    use(nullptr, nullptr);
    try {
        default_data_folder();
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot locate the user profile.");
    }
}

bool lock_fails(const std::filesystem::path& folder) {
    try {
        acquire_profile_lock(folder);
    } catch (const std::runtime_error& e) {
        return std::string(e.what()) == kLockFailure;
    }
    return false;
}

TEST(ProfileLock, CreatesFolderHoldsAndDeletes) {
    TempFolder root;
    auto folder = root / "deep" / "profile";
    {
        ProfileLock lock = acquire_profile_lock(folder);
        EXPECT_TRUE(lock.held());
        EXPECT_TRUE(std::filesystem::exists(folder / "running.lock"));
        EXPECT_TRUE(lock_fails(folder));

        ProfileLock moved = std::move(lock);
        EXPECT_FALSE(lock.held());
        EXPECT_TRUE(lock_fails(folder));
        release_profile_lock(moved);
        EXPECT_FALSE(moved.held());
        EXPECT_FALSE(std::filesystem::exists(folder / "running.lock"));
    }
    ProfileLock again = acquire_profile_lock(folder);
    EXPECT_TRUE(again.held());
}

// Runs `body` in a child process and answers its exit code.
template <class Body>
int in_child(Body body) {
    pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(ProfileLock, SecondProcessIsRefusedAndACrashLeavesNoLock) {
    TempFolder folder;
    {
        ProfileLock lock = acquire_profile_lock(folder.path());
        EXPECT_EQ(in_child([&] { return lock_fails(folder.path()) ? 0 : 1; }), 0);
    }
    // A process that ends without releasing: the file may stay, the lock not.
    EXPECT_EQ(in_child([&] {
                  static ProfileLock held;
                  held = acquire_profile_lock(folder.path());
                  _exit(held.held() ? 0 : 1);
                  return 1;
              }),
              0);
    ProfileLock lock = acquire_profile_lock(folder.path());
    EXPECT_TRUE(lock.held());
}

TEST(ProfileLock, UnwritableFolder) {
    TempFolder folder;
    test::OsFault fault(test::OsCall::kOpen, EACCES);
    EXPECT_TRUE(lock_fails(folder.path()));
}

TEST(ProfileLock, FolderThatCannotBeCreated) {
    TempFolder folder;
    test::write_bytes(folder / "plain", {1});
    EXPECT_THROW(acquire_profile_lock(folder / "plain" / "profile"), std::filesystem::filesystem_error);
}

TEST(ProcessId, DecimalWithoutLeadingZeros) { EXPECT_EQ(process_id_text(), std::to_string(getpid())); }

}  // namespace
}  // namespace pn
