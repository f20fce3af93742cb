#include "platform/profile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/files.h"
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

// A copy of the program writing `target` in a child process, stopped at its
// first rename (with a backup the backup copy's, else the new file's), its
// temporaries in place. Killed as by a crash, or still running while the
// test goes on; gone at the end in any case.
class StoppedWriter {
public:
    StoppedWriter(const std::filesystem::path& target, bool keep_backup) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            static int notify;
            notify = fds[1];
            os_calls().rename = [](const char*, const char*) -> int {
                const char ready = 1;
                if (write(notify, &ready, 1) != 1) _exit(2);
                for (;;) pause();
            };
            try {
                write_file_atomically(target, {1, 2, 3}, keep_backup);
            } catch (...) {
            }
            _exit(1);
        }
        close(fds[1]);
        char ready = 0;
        stopped_ = pid_ > 0 && read(fds[0], &ready, 1) == 1;
        close(fds[0]);
    }
    StoppedWriter(const StoppedWriter&) = delete;
    StoppedWriter& operator=(const StoppedWriter&) = delete;
    ~StoppedWriter() { end(); }
    bool stopped() const { return stopped_; }
    void end() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Its temporaries in `folder`.
    std::vector<std::filesystem::path> temporaries(const std::filesystem::path& folder) const {
        std::vector<std::filesystem::path> found;
        const std::string mark = ".tmp-" + std::to_string(pid_) + "-";
        for (const std::string& name : test::folder_entries(folder))
            if (name.find(mark) != std::string::npos) found.push_back(folder / name);
        return found;
    }

private:
    pid_t pid_ = -1;
    bool stopped_ = false;
};

// What the start-up cleanup keeps and removes where links lead: nothing next
// to or inside a linked folder (a link ending in "/" reaches an empty name,
// which matches nothing), nothing a live writer holds, be it a copy of the
// program saving into a folder another data folder links to; a killed
// writer's leftovers, also where a long name was cut to fit, go.
TEST(ProfileLock, TheCleanupRemovesOnlyLeftoversNoWriterHolds) {
    namespace fs = std::filesystem;
    struct Scene {
        fs::path data;    // the data folder whose lock is taken
        fs::path shared;  // where its links lead
        std::vector<fs::path> kept;
        std::vector<fs::path> gone;
        std::vector<std::unique_ptr<StoppedWriter>> writers;
        void plant(const fs::path& path, bool stays) {
            test::write_bytes(path, {9});
            (stays ? kept : gone).push_back(path);
        }
        // A writer of `target`, left running or killed before the start.
        void writer(const fs::path& target, bool keep_backup, bool live) {
            writers.push_back(std::make_unique<StoppedWriter>(target, keep_backup));
            StoppedWriter& w = *writers.back();
            ASSERT_TRUE(w.stopped());
            const std::vector<fs::path> made = w.temporaries(target.parent_path());
            ASSERT_EQ(made.size(), keep_backup ? 2u : 1u);
            for (const fs::path& path : made) (live ? kept : gone).push_back(path);
            if (!live) w.end();
        }
    };
    // 85 three-byte characters: 255 bytes, the longest name there is; the
    // writer cuts it at a character's start to fit its suffix.
    std::string long_name;
    for (int i = 0; i < 85; ++i) long_name += "\xE5\xAD\x98";
    const std::string cut_for_short_suffix = long_name.substr(0, 246);  // fits ".tmp-1-2"
    struct Case {
        const char* name;
        std::function<void(Scene&)> make;
    };
    const Case cases[] = {
        {"link to a folder given with a trailing slash",
         [](Scene& s) {
             fs::create_symlink(s.shared.string() + "/", s.data / "game.sav");
             for (const char* name : {".tmp-12", ".tmp-1-2", "x.tmp-3"}) s.plant(s.shared / name, true);
         }},
        {"link to a folder",
         [](Scene& s) {
             fs::create_directory(s.shared / "sub");
             fs::create_symlink(s.shared / "sub", s.data / "settings.ini");
             for (const char* name : {"sub.tmp-5", "sub.tmp-5-6", "sub/.tmp-7", "sub/sub.tmp-8"})
                 s.plant(s.shared / name, true);
         }},
        {"link to the data folder itself",
         [](Scene& s) {
             fs::create_symlink(".", s.data / "runtime-error.log");
             s.plant(s.data / "..tmp-5", true);
         }},
        {"live and killed writers next to shared targets",
         [](Scene& s) {
             // Another data folder's save and backup, linked from this one's.
             test::write_bytes(s.shared / "game.sav", {1});
             fs::create_symlink(s.shared / "game.sav", s.data / "game.sav.bak");
             fs::create_symlink(s.shared / "game.sav.bak", s.data / "game.sav");
             s.writer(s.shared / "game.sav", true, true);
             s.writer(s.shared / "game.sav", true, false);
             s.writer(s.shared / "game.sav", false, true);
             s.plant(s.shared / "game.sav.tmp-1-2", false);
             s.plant(s.shared / "game.sav.bak.tmp-3", false);
         }},
        {"writers of a long name",
         [&](Scene& s) {
             test::write_bytes(s.shared / long_name, {1});
             fs::create_symlink(s.shared / long_name, s.data / "game.gba");
             s.writer(s.shared / long_name, false, true);
             s.writer(s.shared / long_name, false, false);
             s.plant(s.shared / (cut_for_short_suffix + ".tmp-1-2"), false);
             // Cut shorter than the writer cuts: not a name it makes.
             s.plant(s.shared / (long_name.substr(0, 243) + ".tmp-1-2"), true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder data;
        TempFolder shared;
        Scene scene{data.path(), shared.path(), {}, {}, {}};
        c.make(scene);
        if (::testing::Test::HasFatalFailure()) return;
        {
            ProfileLock lock = acquire_profile_lock(data.path());
            for (const fs::path& path : scene.kept) EXPECT_TRUE(fs::exists(path)) << path << " was removed";
            for (const fs::path& path : scene.gone) EXPECT_FALSE(fs::exists(path)) << path << " was kept";
        }
        for (auto& writer : scene.writers) writer->end();
    }
}

// The name of a leftover the cleanup has locked may have moved on to another
// file meanwhile (a writer's rename): that file stays.
TEST(ProfileLock, TheCleanupKeepsAFileThatTookTheNameItLocked) {
    TempFolder folder;
    static std::filesystem::path leftover;
    static std::filesystem::path newcomer;
    leftover = folder / "game.sav.tmp-1-2";
    newcomer = folder / "newcomer";
    test::write_bytes(leftover, {1});
    test::write_bytes(newcomer, {2});
    os_calls().flock = [](int fd, int operation) {
        if ((operation & LOCK_SH) != 0) rename(newcomer.c_str(), leftover.c_str());
        return system_os_calls().flock(fd, operation);
    };
    { ProfileLock lock = acquire_profile_lock(folder.path()); }
    os_calls().flock = system_os_calls().flock;
    EXPECT_EQ(test::read_bytes(leftover), std::vector<uint8_t>{2});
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

// What stands where the data folder or one of its parents should be is
// named, with what to do; nothing there changes.
TEST(ProfileLock, AFileWhereTheFolderShouldBeIsNamed) {
    TempFolder folder;
    const auto plain = folder / "plain";
    const std::string fix = "Move it away or give another folder with --data-dir.";
    test::write_bytes(plain, {1});
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    struct Case {
        std::filesystem::path data_folder;
        std::string message;
    };
    const Case cases[] = {
        {plain, "The data folder \"" + plain.string() + "\" is a file, not a folder. " + fix},
        {plain / "", "The data folder \"" + plain.string() + "\" is a file, not a folder. " + fix},
        {plain / "profile" / "deeper",
         "The data folder \"" + (plain / "profile" / "deeper").string() + "\" cannot be made: \"" + plain.string() +
             "\" is a file, not a folder. " + fix},
        {folder / "pipe", "The data folder \"" + (folder / "pipe").string() + "\" is a named pipe, not a folder. " + fix},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::error_of([&] { acquire_profile_lock(c.data_folder); }), c.message) << c.data_folder;
    }
    EXPECT_EQ(test::read_bytes(plain), std::vector<uint8_t>{1});
    EXPECT_EQ(test::folder_entries(folder.path()), (std::vector<std::string>{"pipe", "plain"}));
}

TEST(ProcessId, DecimalWithoutLeadingZeros) { EXPECT_EQ(process_id_text(), std::to_string(getpid())); }

}  // namespace
}  // namespace pn
