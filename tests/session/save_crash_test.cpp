// A program killed at any moment of a save write: the save and its backup
// stay whole, and the next start reads them and leaves nothing behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>

#include "platform/profile.h"
#include "session/save_file.h"
#include "support/temp_folder.h"

namespace pn {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// Generation g >= 1: every 32-bit word holds g, so a torn or mixed file shows.
SaveImage generation(uint32_t g) {
    SaveImage image{};
    for (size_t i = 0; i < image.size(); i += 4) std::memcpy(image.data() + i, &g, 4);
    return image;
}

// 0 for no file, the generation of a whole one, -1 for anything else.
int64_t generation_in(const fs::path& path) {
    if (!fs::exists(path)) return 0;
    std::vector<uint8_t> bytes = test::read_bytes(path);
    if (bytes.size() != kSaveImageSize) return -1;
    uint32_t g = 0;
    std::memcpy(&g, bytes.data(), 4);
    SaveImage expected = generation(g);
    return g != 0 && std::memcmp(expected.data(), bytes.data(), kSaveImageSize) == 0 ? int64_t(g) : -1;
}

// One run of the program: takes the lock, reads the save as a start does and
// writes newer generations until it is killed. Before each write it posts the
// generation it starts on.
[[noreturn]] void saving_run(const fs::path& folder, std::atomic<int64_t>* started) {
    try {
        ProfileLock lock = acquire_profile_lock(folder);
        SaveImage save = read_save_file(folder);
        uint32_t g = 0;
        std::memcpy(&g, save.data(), 4);
        if (g == 0xFFFFFFFFu) g = 0;  // the blank save of a new cartridge
        for (;;) {
            ++g;
            started->store(g);
            write_save_file(folder, generation(g));
        }
    } catch (...) {
    }
    _exit(3);
}

uint64_t crash_seed() {
    if (const char* text = std::getenv("PELLORAN_CRASH_SEED")) return std::strtoull(text, nullptr, 10);
    return std::random_device{}();
}

// A kill needs no disk durability to be survived, so a memory-backed folder
// serves when there is one: the writes stay short and the kills land inside
// them, however busy the disk.
fs::path crash_folder_parent() {
    std::error_code ignored;
    if (fs::is_directory("/dev/shm", ignored) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return fs::temp_directory_path();
}

// Plain, and with "game.sav" a link to a file in another folder, where the
// writes and so their temporaries then are.
class SaveCrash : public ::testing::TestWithParam<bool> {};

TEST_P(SaveCrash, KilledWritesLeaveWholeGenerationsAndNoLeftovers) {
    const uint64_t seed = crash_seed();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (rerun with PELLORAN_CRASH_SEED=" + std::to_string(seed) + ")");
    std::mt19937_64 random(seed);
    TempFolder folder(crash_folder_parent());
    TempFolder linked_folder(crash_folder_parent());
    const bool linked = GetParam();
    const fs::path sav = save_file_path(folder.path());
    const fs::path bak = save_backup_path(folder.path());
    int64_t save_generation = 0;
    if (linked) {
        fs::create_symlink(linked_folder / "mine.sav", sav);
        const SaveImage first = generation(1);  // a link to a missing file is refused
        test::write_bytes(linked_folder / "mine.sav", std::vector<uint8_t>(first.begin(), first.end()));
        save_generation = 1;
    }
    // The entries of the two folders that are not the save, its backup, the
    // linked file or (while a run holds it) the lock.
    auto strays = [&](bool running) {
        std::vector<std::string> names;
        for (const std::string& name : test::folder_entries(folder.path()))
            if (name != "game.sav" && name != "game.sav.bak" && !(running && name == "running.lock"))
                names.push_back(name);
        for (const std::string& name : test::folder_entries(linked_folder.path()))
            if (name != "mine.sav") names.push_back(name);
        return names;
    };

    // How long one write takes here, so that the kills spread over the writes.
    auto begin = std::chrono::steady_clock::now();
    {
        TempFolder probe(crash_folder_parent());
        for (uint32_t g = 1; g <= 4; ++g) write_save_file(probe.path(), generation(g));
    }
    const auto write_time =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin) / 4;
    // When the first kills found no write done or none in progress, the
    // machine is slow to start a child: the later kills then come later.
    int64_t slack_us = 1000;

    // Shared with the children: the generation each one last started on.
    void* shared =
        mmap(nullptr, sizeof(std::atomic<int64_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* started = new (shared) std::atomic<int64_t>(-1);

    // At least this many kills, and more (up to the limit) until a write has
    // completed and a kill has landed inside one, however busy the machine.
    constexpr int kKills = 200;
    constexpr int kMostKills = 2000;
    int left_behind = 0;
    for (int kill_index = 0; (kill_index < kKills || ((save_generation == 0 || left_behind == 0) && kill_index < kMostKills)) &&
                             !::testing::Test::HasFailure();
         ++kill_index) {
        SCOPED_TRACE("kill " + std::to_string(kill_index));
        started->store(-1);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) saving_run(folder.path(), started);
        usleep(useconds_t(std::uniform_int_distribution<int64_t>(0, slack_us + 4 * write_time.count())(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving run failed on its own";

        // The save is the one before the write in progress or that one.
        const int64_t writing = started->load();
        const int64_t now = generation_in(sav);
        if (writing < 0) {
            EXPECT_EQ(now, save_generation) << "no write had started";
            if (kill_index >= kKills) slack_us = std::min<int64_t>(slack_us * 2, 200'000);
        } else {
            EXPECT_TRUE(now == writing - 1 || now == writing) << "save " << now << ", writing " << writing;
        }
        // The backup is a whole earlier generation: the one the write in
        // progress is about to replace, or the one before it. Once the new
        // save is in place it is exactly the one it replaced.
        const int64_t backup = generation_in(bak);
        EXPECT_GE(backup, 0);
        EXPECT_LE(backup, now);
        if (writing > 0) {
            EXPECT_GE(backup, std::max<int64_t>(0, writing - 2));
        }
        if (writing > 0 && now == writing) {
            EXPECT_EQ(backup, writing - 1) << "save " << now;
        }
        save_generation = now;
        if (!strays(true).empty()) ++left_behind;

        // The next start: it reads the save and leaves only the save, its
        // backup and, while it runs, the lock.
        {
            ProfileLock lock = acquire_profile_lock(folder.path());
            SaveImage read = read_save_file(folder.path());
            if (now > 0) {
                EXPECT_EQ(read, generation(uint32_t(now)));
            }
            EXPECT_EQ(strays(true), std::vector<std::string>{});
        }
        EXPECT_EQ(strays(false), std::vector<std::string>{});
    }
    munmap(shared, sizeof(std::atomic<int64_t>));
    EXPECT_GT(save_generation, 0) << "no write ever completed";
    EXPECT_GT(left_behind, 0) << "no kill landed inside a write";
}

INSTANTIATE_TEST_SUITE_P(SaveName, SaveCrash, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Linked" : "Plain"; });

}  // namespace
}  // namespace pn
