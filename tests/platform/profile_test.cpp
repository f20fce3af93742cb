#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// A killed run's temporaries of the program's files go once the lock is
// held, and only then: while another instance holds it they may be its own
// writes in progress.
TEST(ProfileLock, TakingTheLockRemovesLeftoverTemporaries) {
    TempFolder folder;
    const std::vector<std::string> leftovers = {"game.sav.tmp-12", "game.gba.tmp-1", "settings.ini.tmp-99-3",
                                                "game.sav.bak.tmp-7", "runtime-error.log.tmp-4242",
                                                "game.sav.tmp-1-18446744073709551615"};
    const std::vector<std::string> kept = {"game.sav",        "game.sav.tmp-",   "game.sav.tmp-12x",
                                           "game.sav.tmp-1-", "other.tmp-5",     "game.sav.tmpx-1",
                                           "xgame.sav.tmp-3", "game.sav.tmp--3", "notes.txt"};
    {
        ProfileLock held = acquire_profile_lock(folder.path());
        for (const auto& name : leftovers) test::write_bytes(folder / name, {1});
        for (const auto& name : kept) test::write_bytes(folder / name, {2});
        std::filesystem::create_directory(folder / "settings.ini.tmp-8");
        EXPECT_EQ(in_child([&] { return lock_fails(folder.path()) ? 0 : 1; }), 0);
        for (const auto& name : leftovers) EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    }
    ProfileLock lock = acquire_profile_lock(folder.path());
    std::vector<std::string> expected = kept;
    expected.push_back("running.lock");
    expected.push_back("settings.ini.tmp-8");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::folder_entries(folder.path()), expected);
}

// A linked file is written next to the file the link reaches, so a killed
// run leaves its temporaries there: they go too, and nothing else there.
TEST(ProfileLock, TakingTheLockRemovesLeftoversNextToLinkedFiles) {
    TempFolder folder;
    TempFolder saves;
    TempFolder backups;
    test::write_bytes(saves / "mine.sav", {1});
    std::filesystem::create_symlink(saves / "mine.sav", folder / "game.sav");
    // The backup's link is relative and goes through a second link.
    std::filesystem::create_symlink(backups.path(), folder / "backups");
    std::filesystem::create_symlink("backups/old.bak", folder / "game.sav.bak");
    const std::vector<std::string> saves_gone = {"mine.sav.tmp-12", "mine.sav.tmp-1-77", "mine.sav.tmp-3-5"};
    const std::vector<std::string> saves_kept = {"mine.sav",        "mine.sav.tmp-",   "mine.sav.tmp-1x",
                                                 "other.sav.tmp-3", "game.sav.tmp-4",  "notes.txt",
                                                 "mine.sav.tmp-9"};
    for (const auto& name : saves_gone) test::write_bytes(saves / name, {2});
    for (const auto& name : saves_kept) {
        if (name == "mine.sav") continue;
        if (name == "mine.sav.tmp-9")
            std::filesystem::create_symlink(saves / "notes.txt", saves / name);  // not a regular file
        else
            test::write_bytes(saves / name, {3});
    }
    std::filesystem::create_directory(saves / "mine.sav.tmp-8");
    test::write_bytes(backups / "old.bak.tmp-4", {4});
    test::write_bytes(backups / "old.bak.tmp-4-4x", {4});

    ProfileLock lock = acquire_profile_lock(folder.path());
    std::vector<std::string> expected = saves_kept;
    expected.push_back("mine.sav.tmp-8");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::folder_entries(saves.path()), expected);
    EXPECT_EQ(test::folder_entries(backups.path()), std::vector<std::string>{"old.bak.tmp-4-4x"});
    EXPECT_EQ(test::read_bytes(saves / "mine.sav"), std::vector<uint8_t>{1});
}

// Another instance may delete "running.lock" and make a new one between our
// open and our lock: a lock on the old file would guard nothing.
TEST(ProfileLock, ALockOnAFileNoLongerInTheFolderIsTakenAgain) {
    TempFolder folder;
    static std::filesystem::path lock_path;
    static int swaps;
    lock_path = folder / "running.lock";
    swaps = 0;
    os_calls().flock = [](int fd, int operation) {
        if (swaps++ == 0) {
            unlink(lock_path.c_str());
            test::write_bytes(lock_path, {});
        }
        return system_os_calls().flock(fd, operation);
    };
    ProfileLock lock = acquire_profile_lock(folder.path());
    os_calls().flock = system_os_calls().flock;
    EXPECT_EQ(swaps, 2);
    EXPECT_EQ(in_child([&] { return lock_fails(folder.path()) ? 0 : 1; }), 0) << "the file in the folder is unlocked";
}

// The file leaves the folder before the lock is let go: an instance that
// opened the old file then finds it gone and does not take it.
TEST(ProfileLock, ReleaseDeletesTheFileBeforeLettingGo) {
    TempFolder folder;
    auto path = (folder / "running.lock").string();
    std::vector<test::LoggedCall> calls;
    {
        test::CallLog log;
        ProfileLock lock = acquire_profile_lock(folder.path());
        size_t before = log.calls().size();
        release_profile_lock(lock);
        calls.assign(log.calls().begin() + long(before), log.calls().end());
    }
    std::vector<test::OsCall> order;
    for (const auto& c : calls)
        if (c.path == path) order.push_back(c.call);
    EXPECT_EQ(order, (std::vector<test::OsCall>{test::OsCall::kUnlink, test::OsCall::kClose}));
    EXPECT_FALSE(std::filesystem::exists(path));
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
