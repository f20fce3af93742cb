/*
 * Checks the whole-file reader and the atomic file writer against real files in temporary folders,
 * comparing contents, folder listings and exact error texts. Most tests run the code under test
 * through the replaceable os_calls() table, where helper objects make a chosen call fail, shorten
 * transfers or record what was called. Those helpers act for as long as they live, so inner blocks
 * end them before the results are read back or the write is tried again. Expectations on numbered
 * calls depend on the writer's order of system calls, and one test forks a child to show what a
 * death in mid-write leaves behind.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "platform/os_calls.h"
#include "platform/profile.h"
#include "support/os_faults.h"
#include "support/temp_folder.h"

namespace pn {
namespace {

using test::OsCall;
using test::OsFault;
using test::error_of;
using test::read_bytes;
using test::TempFolder;
using test::write_bytes;

// A writer's failure: the step, the file it concerns and the system's text.
std::string step_text(const char* step, const std::filesystem::path& file, int error) {
    // Builds the expected text from the error number, so a test also fails when the writer reports
    // the wrong errno. For ENOSPC on "Write file" it gives the step, the quoted path, a colon and
    // strerror(ENOSPC).
    return std::string(step) + " \"" + file.string() + "\": " + std::strerror(error);
}

// ---- read_whole_file

TEST(ReadWholeFile, SizeCapAndEmptyFiles) {
    TempFolder folder;
    write_bytes(folder / "exact", std::vector<uint8_t>(100, 7));
    write_bytes(folder / "over", std::vector<uint8_t>(101, 7));
    write_bytes(folder / "empty", {});

    // The cap is inclusive: 100 bytes pass a cap of 100 and 101 do not. An empty file is a valid
    // result, not an error.
    EXPECT_EQ(read_whole_file(folder / "exact", 100), std::vector<uint8_t>(100, 7));
    EXPECT_TRUE(read_whole_file(folder / "empty", 100).empty());
    EXPECT_EQ(error_of([&] { read_whole_file(folder / "over", 100); }), "File size is not supported.");
}

TEST(ReadWholeFile, UnopenableAndUnreadableFiles) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "sub");
    write_bytes(folder / "data", {1, 2, 3});

    EXPECT_EQ(error_of([&] { read_whole_file(folder / "missing", 100); }), "Cannot open the selected file.");
    // A folder can be opened read-only on POSIX systems, where only reading it fails, yet the
    // reader must answer as for a missing file and not with the read error below.
    EXPECT_EQ(error_of([&] { read_whole_file(folder / "sub", 100); }), "Cannot open the selected file.");
    // Declared after the open checks and alive to the end of the test. The file opens normally and
    // then its read fails, which has a message of its own.
    OsFault fault(OsCall::kRead, EIO);
    EXPECT_EQ(error_of([&] { read_whole_file(folder / "data", 100); }), "Cannot read the entire file.");
}

// ---- write_file_atomically

TEST(WriteFileAtomically, CreatesMissingFoldersAndLeavesNoTemporary) {
    TempFolder folder;
    auto target = folder / "a" / "b" / "settings.ini";
    write_text_file_atomically(target, "volume=80\n");
    EXPECT_EQ(read_bytes(target), (std::vector<uint8_t>{'v', 'o', 'l', 'u', 'm', 'e', '=', '8', '0', '\n'}));
    // The listing proves more than the contents do: a temporary left beside the target would
    // appear as a second entry.
    EXPECT_EQ(test::folder_entries(target.parent_path()), std::vector<std::string>{"settings.ini"});
}

TEST(WriteFileAtomically, WritesInChunksOfOneMebibyte) {
    TempFolder folder;
    // 3145729 bytes: three full chunks and a last one of a single byte, so both the full size and
    // the remainder are covered.
    std::vector<uint8_t> bytes(3 * 1048576 + 1);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31);
    std::vector<size_t> sizes;
    {
        test::WriteRecorder recorder;
        write_file_atomically(folder / "big", bytes, false);
        // The sizes are copied out while the recorder still exists, because it ends with this
        // block.
        sizes = recorder.sizes();
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{1048576, 1048576, 1048576, 1}));
    EXPECT_EQ(read_bytes(folder / "big"), bytes);
}

TEST(WriteFileAtomically, BackupOnlyWhenAskedAndTargetExists) {
    TempFolder folder;
    auto target = folder / "game.sav";
    // Asking for a backup on the first write is not an error: there is no earlier file, so none is
    // made.
    write_file_atomically(target, {1}, true);
    EXPECT_FALSE(std::filesystem::exists(folder / "game.sav.bak"));

    write_file_atomically(target, {2}, true);
    EXPECT_EQ(read_bytes(target), std::vector<uint8_t>{2});
    EXPECT_EQ(read_bytes(folder / "game.sav.bak"), std::vector<uint8_t>{1});

    // Without a backup request the existing one is neither refreshed nor removed. It still holds
    // 1, although the content just replaced was 2.
    write_file_atomically(target, {3}, false);
    EXPECT_EQ(read_bytes(target), std::vector<uint8_t>{3});
    EXPECT_EQ(read_bytes(folder / "game.sav.bak"), std::vector<uint8_t>{1});
    EXPECT_EQ(test::folder_entries(folder.path()), (std::vector<std::string>{"game.sav", "game.sav.bak"}));
}

// The writer replaces only a file: what its backup copy would replace is
// checked as the target is, before anything is made, and named by the
// backup's role (or plainly, when the caller gives none).
TEST(WriteFileAtomically, ABackupNameThatIsNotAFileStopsTheWriteBeforeAnythingIsMade) {
    TempFolder folder;
    // The pipe has a folder of its own, so each listing below shows separately that nothing was
    // added next to the link or next to what it leads to.
    TempFolder elsewhere;
    const auto target = folder / "notes";
    const auto backup = folder / "notes.bak";
    const auto pipe = elsewhere / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The cases show which text goes where: the second is the advice for a link to something that
    // is not a file, the third for a loop of links, and the fourth for a thing standing at the
    // name itself.
    const FileRole backup_role{"a notes backup", "Point it to a notes file.", "Unloop it.", "Take it away."};
    // The caller passes only the target's role. The writer reaches the backup's texts through the
    // pointer in it, so backup_role must outlive the call.
    const FileRole role{"a notes file", "", nullptr, "", &backup_role};
    struct Case {
        const char* name;
        std::function<void()> make;
        const FileRole* role;
        std::string message;
    };
    const Case cases[] = {
        {"link to a pipe", [&] { std::filesystem::create_symlink(pipe, backup); }, nullptr,
         "\"notes.bak\" is a link to a named pipe: " + pipe.string() + ". Remove the link or point it to a file."},
        {"link to a pipe, with a role", [&] { std::filesystem::create_symlink(pipe, backup); }, &role,
         "\"notes.bak\" is a link to a named pipe: " + pipe.string() + ". Point it to a notes file."},
        {"pipe", [&] { ASSERT_EQ(mkfifo(backup.c_str(), 0600), 0); }, nullptr,
         "\"notes.bak\" is a named pipe, not a file. Move it away."},
        {"pipe, with a role", [&] { ASSERT_EQ(mkfifo(backup.c_str(), 0600), 0); }, &role,
         "\"notes.bak\" is a named pipe, not a notes backup. Take it away."},
        {"loop, with a role", [&] { std::filesystem::create_symlink("notes.bak", backup); }, &role,
         "\"notes.bak\" is a link in a loop of links: " + backup.string() + ". Unloop it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(target, {1});
        c.make();
        // The log starts after the case is set up and must stay empty: the refusal has to come
        // before the writer opens, writes or renames anything through the table.
        test::CallLog log;
        EXPECT_EQ(error_of([&] { write_file_atomically(target, {2}, true, c.role ? *c.role : FileRole{}); }),
                  c.message);
        // The streamed text is evaluated only when the check fails, so calls()[0] is not read from
        // an empty log.
        EXPECT_TRUE(log.calls().empty()) << "the writer opened " << log.calls()[0].path;
        EXPECT_EQ(read_bytes(target), std::vector<uint8_t>{1});
        EXPECT_EQ(test::folder_entries(folder.path()), (std::vector<std::string>{"notes", "notes.bak"}));
        EXPECT_EQ(test::folder_entries(elsewhere.path()), std::vector<std::string>{"pipe"});
        // Frees the name for the next case, whose mkfifo or create_symlink would fail on an
        // existing entry. For a link this removes the link and not the pipe behind it.
        std::filesystem::remove(backup);
    }
}

// A run killed mid-write with the same process id (a reused id, or process 1
// in every run inside a namespace) must not block the writes of later runs,
// whatever stands at the names earlier versions used; the writer deletes
// nothing of it (the next start does, for files).
TEST(WriteFileAtomically, LeftoversAtOwnProcessIdNamesNeverBlock) {
    TempFolder folder;
    auto target = folder / "game.sav";
    // The process id without a counter after it. The folders made below add the counters 1 to 7,
    // in the form "game.sav.tmp-<id>-<n>" that the writer's own temporaries have.
    const std::string own = "game.sav.tmp-" + process_id_text();
    write_bytes(target, {1});
    std::vector<std::string> expected = {"game.sav", "game.sav.bak"};
    write_bytes(folder / own, {9, 9});
    write_bytes(folder / ("game.sav.bak.tmp-" + process_id_text()), {8});
    expected.push_back(own);
    expected.push_back("game.sav.bak.tmp-" + process_id_text());
    // Folders cannot be removed by the writer: every numbered name taken.
    for (int n = 1; n < 8; ++n) {
        const std::string name = own + "-" + std::to_string(n);
        std::filesystem::create_directory(folder / name);
        // A file inside keeps the folder from being removed even by a call that deletes empty
        // folders.
        write_bytes(folder / name / "inside", {7});
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());

    // Two writes, so the backup step also runs twice among the leftovers: the target goes 1, 2, 3
    // and the backup ends with 2.
    write_file_atomically(target, {2}, true);
    write_file_atomically(target, {3}, true);
    EXPECT_EQ(read_bytes(target), std::vector<uint8_t>{3});
    EXPECT_EQ(read_bytes(folder / "game.sav.bak"), std::vector<uint8_t>{2});
    EXPECT_EQ(read_bytes(folder / own), (std::vector<uint8_t>{9, 9}));
    EXPECT_EQ(read_bytes(folder / (own + "-1") / "inside"), std::vector<uint8_t>{7});
    EXPECT_EQ(test::folder_entries(folder.path()), expected);
}

// A temporary name that is taken is passed over for a fresh one.
TEST(WriteFileAtomically, ATakenTemporaryNameIsPassedOver) {
    TempFolder folder;
    auto target = folder / "settings.ini";
    {
        // Only opens whose path contains ".tmp-" count, and the first of them fails with EEXIST.
        // The writer must then try again, which gives at least two matching calls: the refused one
        // and the one that worked.
        OsFault fault(OsCall::kOpen, EEXIST, 1, ".tmp-");
        write_text_file_atomically(target, "a");
        EXPECT_GE(fault.matching_calls(), 2);
    }
    EXPECT_EQ(read_bytes(target), std::vector<uint8_t>{'a'});
    EXPECT_EQ(test::folder_entries(folder.path()), std::vector<std::string>{"settings.ini"});
    // Two temporaries of one process never share a name.
    test::CallLog log;
    write_text_file_atomically(target, "b");
    write_text_file_atomically(target, "c");
    const std::vector<std::string> opened = log.paths(OsCall::kOpen);
    std::vector<std::string> temporaries;
    for (const std::string& path : opened)
        if (path.find(".tmp-") != std::string::npos) temporaries.push_back(path);
    // Asserted, not just expected, because the next line indexes both entries.
    ASSERT_EQ(temporaries.size(), 2u);
    EXPECT_NE(temporaries[0], temporaries[1]);
}

// A temporary name that turns out to be taken is passed over and what stands
// at it is left as it is: a file there before the create, the fresh file
// while another copy's start-up cleanup holds it, or a file that took the
// name after such a cleanup removed the fresh one.
TEST(WriteFileAtomically, ATakenTemporaryNameIsLeftAsItIs) {
    enum class Taken { kBeforeTheCreate, kHeldByACleanup, kRetakenAfterTheCreate };
    struct Case {
        const char* name;
        Taken how;
        std::vector<uint8_t> left;  // what the name holds afterwards
    };
    // These are static because the replacements below are stored as plain function pointers, and a
    // lambda converts to one only if it captures nothing. They outlive each case, so the loop
    // resets them every time.
    static Taken how;
    static std::string taken;
    static int held;
    static std::vector<std::string> unlinked;
    // Puts the real calls back when the block ends, also if the write throws. Otherwise later
    // tests would run with these replacements.
    struct Restore {
        ~Restore() { os_calls() = system_os_calls(); }
    };
    for (const Case& c : {Case{"before the create", Taken::kBeforeTheCreate, {7}},
                          Case{"held by a cleanup", Taken::kHeldByACleanup, {}},
                          Case{"retaken after the create", Taken::kRetakenAfterTheCreate, {7}}}) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        auto target = folder / "game.sav";
        write_bytes(target, {1});
        how = c.how;
        taken.clear();
        held = -1;
        unlinked.clear();
        {
            Restore restore;
            os_calls().open = [](const char* path, int flags, mode_t mode) -> int {
                // An empty `taken` marks that no temporary has been opened yet, so only the first
                // one is interfered with. The new file's temporary is opened before the backup
                // copy's, so it is the one hit.
                const bool first = taken.empty() && std::strstr(path, ".tmp-") != nullptr;
                if (first) taken = path;
                if (first && how == Taken::kBeforeTheCreate) write_bytes(path, {7});
                const int fd = system_os_calls().open(path, flags, mode);
                if (first && how == Taken::kHeldByACleanup) {
                    // A lock made with flock belongs to the open file description, not to the
                    // process. This second open therefore conflicts with an exclusive lock tried
                    // on the writer's descriptor, just as another process would.
                    held = ::open(path, O_RDONLY | O_CLOEXEC);
                    if (held >= 0) ::flock(held, LOCK_SH);
                }
                // The returned descriptor still refers to the deleted file while the name leads to
                // a new one. Writing on and renaming by name would put the stranger's 7 in the
                // target's place.
                if (first && how == Taken::kRetakenAfterTheCreate) {
                    ::unlink(path);
                    write_bytes(path, {7});
                }
                return fd;
            };
            os_calls().unlink = [](const char* path) {
                // Records only deletions made through the table. The test's own ::unlink above
                // goes around it, so the list must stay empty.
                unlinked.push_back(path);
                return system_os_calls().unlink(path);
            };
            write_file_atomically(target, {2}, true);
        }
        // The shared lock is kept until the write is over, so waiting for the holder would not
        // have helped the writer.
        if (held >= 0) ::close(held);
        ASSERT_FALSE(taken.empty());
        EXPECT_EQ(read_bytes(target), std::vector<uint8_t>{2});
        EXPECT_EQ(read_bytes(folder / "game.sav.bak"), std::vector<uint8_t>{1});
        // In the cleanup case the name holds an empty file: the writer gave up the fresh file
        // before putting any bytes into it.
        EXPECT_EQ(read_bytes(taken), c.left);
        EXPECT_EQ(unlinked, std::vector<std::string>{});
        const std::string taken_name = std::filesystem::path(taken).filename().string();
        std::vector<std::string> expected = {"game.sav", "game.sav.bak", taken_name};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(test::folder_entries(folder.path()), expected);
    }
}

TEST(WriteFileAtomically, LeftoverOfAnotherProcessDoesNotMatter) {
    TempFolder folder;
    auto target = folder / "game.sav";
    // Linux gives out process ids up to 4194304 at most, so this name belongs to no running
    // process.
    write_bytes(folder / "game.sav.tmp-999999999", {9});
    write_file_atomically(target, {4}, false);
    EXPECT_EQ(read_bytes(target), std::vector<uint8_t>{4});
    EXPECT_TRUE(std::filesystem::exists(folder / "game.sav.tmp-999999999"));
}

// A failure at every system call of a write with backup. The calls of one
// write, in order: open temp, write, fsync, close; open target, open backup
// copy, read, write, fsync, close, rename copy; rename temp; open folder,
// fsync folder.
enum class Named { kTarget, kBackup, kFolder };

// One row per failing call. `nth` counts from 1 among calls of the same kind only, and the two
// `_after` fields are the contents expected right after the failed write.
struct StepFailure {
    const char* name;
    OsCall call;
    int nth;
    const char* step;
    Named named;
    std::vector<uint8_t> save_after;
    std::vector<uint8_t> backup_after;
    // GoogleTest finds this friend by argument-dependent lookup and prints the row's name in place
    // of its raw bytes.
    friend void PrintTo(const StepFailure& p, std::ostream* out) { *out << p.name; }
};

class WriteFailure : public ::testing::TestWithParam<StepFailure> {};

// The three contents differ in both bytes and length, so a mixed or cut file cannot pass for one
// of them.
const std::vector<uint8_t> kOld = {0xA1, 0xA2};
const std::vector<uint8_t> kOlder = {0x21};
const std::vector<uint8_t> kNew = {0xB1, 0xB2, 0xB3};

TEST_P(WriteFailure, NamesTheStepAndLosesNothing) {
    const StepFailure& p = GetParam();
    TempFolder folder;
    auto target = folder / "game.sav";
    write_bytes(target, kOld);
    write_bytes(folder / "game.sav.bak", kOlder);
    {
        OsFault fault(p.call, ENOSPC, p.nth);
        const std::filesystem::path named = p.named == Named::kTarget   ? target
                                            : p.named == Named::kBackup ? folder / "game.sav.bak"
                                                                        : folder.path();
        EXPECT_EQ(error_of([&] { write_file_atomically(target, kNew, true); }), step_text(p.step, named, ENOSPC));
        // The failed call must be the last of its kind: the writer neither retries it nor goes on
        // to a later one.
        EXPECT_EQ(fault.matching_calls(), p.nth);
    }
    EXPECT_EQ(read_bytes(target), p.save_after);
    EXPECT_EQ(read_bytes(folder / "game.sav.bak"), p.backup_after);
    // Temporaries must be gone after a failure too, whichever step it was.
    EXPECT_EQ(test::folder_entries(folder.path()), (std::vector<std::string>{"game.sav", "game.sav.bak"}));

    // The same write succeeds once the system works again; the backup is
    // the target as it was before that write.
    write_file_atomically(target, kNew, true);
    EXPECT_EQ(read_bytes(target), kNew);
    // If the failure came before the replacement, this backup is kOld. If only the folder sync
    // failed, the target already held kNew, so the backup is kNew as well.
    EXPECT_EQ(read_bytes(folder / "game.sav.bak"), p.save_after);
}

// The rows follow the call order, and a change to that order in the writer shifts their numbers.
// Up to "MoveBackupCopy" both files stay untouched. At "Replace" the first rename has already made
// kOld the backup. From "OpenFolder" on the new content is in place, although the write still
// reports an error.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, WriteFailure,
    ::testing::Values(
        StepFailure{"CreateTemporary", OsCall::kOpen, 1, "Create temporary file for", Named::kTarget, kOld, kOlder},
        StepFailure{"Write", OsCall::kWrite, 1, "Write file", Named::kTarget, kOld, kOlder},
        StepFailure{"Flush", OsCall::kFsync, 1, "Flush file", Named::kTarget, kOld, kOlder},
        StepFailure{"Close", OsCall::kClose, 1, "Flush file", Named::kTarget, kOld, kOlder},
        StepFailure{"OpenSaveForBackup", OsCall::kOpen, 2, "Back up previous save", Named::kTarget, kOld, kOlder},
        StepFailure{"CreateBackupCopy", OsCall::kOpen, 3, "Back up previous save", Named::kBackup, kOld, kOlder},
        StepFailure{"ReadSaveForBackup", OsCall::kRead, 1, "Back up previous save", Named::kTarget, kOld, kOlder},
        StepFailure{"WriteBackupCopy", OsCall::kWrite, 2, "Back up previous save", Named::kBackup, kOld, kOlder},
        StepFailure{"FlushBackupCopy", OsCall::kFsync, 2, "Back up previous save", Named::kBackup, kOld, kOlder},
        StepFailure{"MoveBackupCopy", OsCall::kRename, 1, "Back up previous save", Named::kBackup, kOld, kOlder},
        StepFailure{"Replace", OsCall::kRename, 2, "Replace file", Named::kTarget, kOld, kOld},
        StepFailure{"OpenFolder", OsCall::kOpen, 4, "Sync folder", Named::kFolder, kNew, kOld},
        StepFailure{"SyncFolder", OsCall::kFsync, 3, "Sync folder", Named::kFolder, kNew, kOld}),
    [](const auto& info) { return info.param.name; });

TEST(WriteFileAtomically, IdenticalContentIsStillBackedUp) {
    TempFolder folder;
    auto target = folder / "game.sav";
    write_bytes(target, {5});
    write_bytes(folder / "game.sav.bak", {4});
    // Skipping the write because nothing changed would leave 4 in the backup.
    write_file_atomically(target, {5}, true);
    EXPECT_EQ(read_bytes(folder / "game.sav.bak"), std::vector<uint8_t>{5});
}

TEST(WriteFileAtomically, ShortWritesContinueWhereTheyEnded) {
    TempFolder folder;
    std::vector<uint8_t> bytes(1048576 + 5000);
    // The i / 251 term keeps the pattern from repeating every 256 bytes, so a write resumed at a
    // wrong offset shows in the comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13 + i / 251);
    for (int nth : {1, 2}) {
        std::vector<size_t> sizes;
        {
            test::ShortTransfer short_write(OsCall::kWrite, 1000, nth);
            test::WriteRecorder recorder;
            write_file_atomically(folder / "big", bytes, false);
            sizes = recorder.sizes();
        }
        EXPECT_EQ(read_bytes(folder / "big"), bytes) << nth;
        // The recorded sizes are those asked for, not those moved. Of 1053576 bytes the first call
        // asks for 1048576 and moves 1000. 1052576 remain, so the next asks for a full chunk again
        // and the last for 4000. The rest is counted from where the short write ended, not from
        // chunk borders.
        if (nth == 1) {
            EXPECT_EQ(sizes, (std::vector<size_t>{1048576, 1048576, 4000}));
        }
    }
    // A write that moves nothing fails instead of spinning.
    test::ShortTransfer stuck(OsCall::kWrite, 0);
    // A write that returns 0 sets no errno, so EIO has to be supplied by the writer itself.
    EXPECT_EQ(error_of([&] { write_file_atomically(folder / "big", {1, 2}, false); }),
              step_text("Write file", folder / "big", EIO));
    EXPECT_EQ(read_bytes(folder / "big"), bytes);
}

TEST(ReadWholeFile, ShortReadsContinueAndAnEarlyEndIsAnError) {
    TempFolder folder;
    // Bytes other than zero, so a buffer filled only in part cannot compare equal.
    std::vector<uint8_t> bytes(3000, 0x5A);
    write_bytes(folder / "data", bytes);
    {
        test::ShortTransfer short_read(OsCall::kRead, 100);
        EXPECT_EQ(read_whole_file(folder / "data", 5000), bytes);
    }
    // The file ends before the size it had when opened: never zero-padded.
    test::ShortTransfer shrunk(OsCall::kRead, 0);
    EXPECT_EQ(error_of([&] { read_whole_file(folder / "data", 5000); }), "Cannot read the entire file.");
}

// The rename is durable only once the folder holding the entry is synced.
TEST(WriteFileAtomically, SyncsTheTargetsFolderAfterTheRename) {
    TempFolder folder;
    auto target = folder / "profile" / "settings.ini";
    test::CallLog log;
    write_text_file_atomically(target, "version=1\n");
    const auto& calls = log.calls();
    auto of_kind = [](OsCall call) { return [call](const test::LoggedCall& c) { return c.call == call; }; };
    auto rename = std::find_if(calls.begin(), calls.end(), of_kind(OsCall::kRename));
    ASSERT_NE(rename, calls.end());
    EXPECT_EQ(rename->to, target.string());
    // The search starts at the rename, since the earlier sync of the temporary file says nothing
    // about the folder entry.
    auto sync = std::find_if(rename, calls.end(), of_kind(OsCall::kFsync));
    ASSERT_NE(sync, calls.end()) << "no sync after the rename";
    EXPECT_EQ(sync->path, (folder / "profile").string());
}

// A linked file is written where the link points: the link stays a link.
TEST(WriteFileAtomically, WritesThroughASymbolicLink) {
    TempFolder folder;
    TempFolder elsewhere;
    auto target = folder / "game.sav";
    write_bytes(elsewhere / "real.sav", {1});
    std::filesystem::create_symlink(elsewhere / "real.sav", target);

    // The new content goes to the file behind the link, but the backup is made next to the link
    // and under the link's name. The folder behind the link gets no backup and keeps no temporary.
    write_file_atomically(target, {2}, true);
    EXPECT_TRUE(std::filesystem::is_symlink(target));
    EXPECT_EQ(read_bytes(elsewhere / "real.sav"), std::vector<uint8_t>{2});
    EXPECT_EQ(read_bytes(folder / "game.sav.bak"), std::vector<uint8_t>{1});
    EXPECT_EQ(test::folder_entries(elsewhere.path()), std::vector<std::string>{"real.sav"});
    EXPECT_EQ(test::folder_entries(folder.path()), (std::vector<std::string>{"game.sav", "game.sav.bak"}));

    // A link to a folder, with or without a trailing "/": nothing replaces
    // the folder, and nothing is made next to or inside it.
    std::filesystem::create_directory(elsewhere / "folder");
    for (const std::string& to : {(elsewhere / "folder").string(), (elsewhere / "folder").string() + "/"}) {
        // Removes the link only, never what it points to, so "real.sav" is still there in the
        // listings below.
        std::filesystem::remove(target);
        std::filesystem::create_symlink(to, target);
        EXPECT_EQ(error_of([&] { write_file_atomically(target, {3}, false); }),
                  step_text("Replace file", to, EISDIR));
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere / "folder")) << to;
        EXPECT_EQ(test::folder_entries(elsewhere.path()), (std::vector<std::string>{"folder", "real.sav"})) << to;
    }

    // A relative link into a folder that is gone: an error, and nothing is
    // created on the way.
    std::filesystem::remove(target);
    std::filesystem::create_symlink("gone/real.sav", target);
    // The relative link is resolved against the folder that holds it. Missing parents of the path
    // the caller gives are created, as for "settings.ini" above, but those behind a link are not.
    EXPECT_EQ(error_of([&] { write_file_atomically(target, {3}, false); }),
              step_text("Create temporary file for", folder / "gone/real.sav", ENOENT));
    EXPECT_TRUE(std::filesystem::is_symlink(target));
    EXPECT_FALSE(std::filesystem::exists(folder / "gone"));
}

TEST(WriteFileAtomically, CrashBeforeReplaceLeavesTargetWhole) {
    TempFolder folder;
    auto target = folder / "game.sav";
    write_bytes(target, kOld);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The replaced rename affects only the child, which has its own copy of the table after the
    // fork. No backup is asked for, so the first rename is the one that would replace the target.
    if (child == 0) {
        // The process dies where the replacement would happen.
        os_calls().rename = [](const char*, const char*) -> int { _exit(0); };
        try {
            write_file_atomically(target, kNew, false);
        } catch (...) {
        }
        // Reached only if the write ended without a rename, and 1 tells the parent so. Leaving
        // with _exit skips destructors, which keeps the child from deleting the folder the parent
        // still inspects.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    const std::string prefix = "game.sav.tmp-" + std::to_string(child) + "-";
    const std::vector<std::string> entries = test::folder_entries(folder.path());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], "game.sav");
    EXPECT_EQ(entries[1].compare(0, prefix.size(), prefix), 0) << entries[1];
    EXPECT_EQ(read_bytes(target), kOld);
    // The temporary is already complete at the moment of the rename, so the target can only go
    // from the whole old file to the whole new one.
    EXPECT_EQ(read_bytes(folder / entries[1]), kNew);

    // A later process writes past the leftover.
    write_file_atomically(target, {0x77}, false);
    EXPECT_EQ(read_bytes(target), std::vector<uint8_t>{0x77});
}

TEST(WriteFileAtomically, MissingFolderThatCannotBeMadeIsAFileSystemFailure) {
    TempFolder folder;
    write_bytes(folder / "plain", {1});
    // A regular file stands where a parent folder is needed. This failure comes as the standard
    // library's exception type, not with one of the step texts used above.
    EXPECT_THROW(write_file_atomically(folder / "plain" / "x" / "game.sav", {1}, false),
                 std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace pn
