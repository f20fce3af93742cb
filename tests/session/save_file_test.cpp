/*
 * Checks how the save "game.sav" and its one backup "game.sav.bak" are read, written by the game
 * and replaced by an import. The tests put known bytes, links, pipes or folders at these two
 * names, call read_save_file, write_save_file or import_save_file, and then compare the error text
 * and what is on disk. Seeds tell the generations apart, so a test can say exactly which one ended
 * up where. Injected system call failures cover the steps between the backup and the new save. The
 * game's own write refuses what isn't a valid save, while an import may replace much of it.
 */
#include "session/save_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "support/os_faults.h"
#include "support/temp_folder.h"

namespace pn {
namespace {

using test::error_of;
using test::read_bytes;
using test::TempFolder;
using test::write_bytes;

// Byte i is seed + 7 * i modulo 256, so seed 3 gives 3, 10, 17 and so on. Two different seeds
// differ at every position, which makes a mix of two generations visible. With the same seed, a
// shorter result is a prefix of a longer one.
std::vector<uint8_t> save_bytes(uint8_t seed, size_t size = kSaveImageSize) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

// The input must not be longer than a SaveImage, since the copy has no bound of its own. A shorter
// input would leave zeros at the end.
SaveImage image_of(const std::vector<uint8_t>& bytes) {
    SaveImage image{};
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty data folder of
// its own.
class SaveFileTest : public ::testing::Test {
protected:
    std::filesystem::path sav() const { return save_file_path(folder.path()); }
    std::filesystem::path bak() const { return save_backup_path(folder.path()); }
    TempFolder folder;
};

TEST_F(SaveFileTest, ReadAbsentExactAndWrongSizes) {
    // No file at all means a new cartridge: the read gives 0xFF bytes and no error. A file of the
    // wrong size must never be taken for this case, or the game would start blank over a damaged
    // save.
    SaveImage blank = read_save_file(folder.path());
    EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](uint8_t b) { return b == 0xFF; }));

    write_bytes(sav(), save_bytes(3));
    EXPECT_EQ(read_save_file(folder.path()), image_of(save_bytes(3)));

    write_bytes(sav(), save_bytes(3, 8192));
    EXPECT_EQ(error_of([&] { read_save_file(folder.path()); }),
              "Invalid save size. A compatible SRAM save has 32768 bytes.");
    write_bytes(sav(), save_bytes(3, kSaveImageSize + 1));
    EXPECT_EQ(error_of([&] { read_save_file(folder.path()); }),
              "\"game.sav\" is larger than 32768 bytes: " + sav().string() + ". Import a save to replace it.");
}

TEST_F(SaveFileTest, WritesKeepOneBackupGeneration) {
    // The first write has nothing to back up. After writes 1, 2 and 3 the save holds 3 and the
    // backup 2, so generation 1 is gone.
    write_save_file(folder.path(), image_of(save_bytes(1)));
    EXPECT_EQ(read_bytes(sav()), save_bytes(1));
    EXPECT_FALSE(std::filesystem::exists(bak()));

    write_save_file(folder.path(), image_of(save_bytes(2)));
    write_save_file(folder.path(), image_of(save_bytes(3)));
    EXPECT_EQ(read_bytes(sav()), save_bytes(3));
    EXPECT_EQ(read_bytes(bak()), save_bytes(2));
}

TEST_F(SaveFileTest, DamagedSaveIsNeverOverwrittenByTheGame) {
    // 8192 bytes is a wrong size, so the write stops before it touches either file: the damaged
    // bytes stay, and they are not copied to a backup.
    write_bytes(sav(), save_bytes(5, 8192));
    EXPECT_EQ(error_of([&] { write_save_file(folder.path(), image_of(save_bytes(6))); }),
              "Existing save is damaged. Restore or replace it explicitly before saving.");
    EXPECT_EQ(read_bytes(sav()), save_bytes(5, 8192));
    EXPECT_FALSE(std::filesystem::exists(bak()));
}

// An import may replace the damaged save that a normal write refuses. The damaged bytes must not
// become the backup, because they would push out generation 9, the last whole one.
TEST_F(SaveFileTest, ImportOverDamagedSaveKeepsOlderBackup) {
    write_bytes(sav(), save_bytes(5, 8192));
    write_bytes(bak(), save_bytes(9));
    write_bytes(folder / "chosen.sav", save_bytes(6));
    import_save_file(folder.path(), folder / "chosen.sav");
    EXPECT_EQ(read_bytes(sav()), save_bytes(6));
    EXPECT_EQ(read_bytes(bak()), save_bytes(9));
}

TEST_F(SaveFileTest, ImportOverValidSaveBacksItUp) {
    write_bytes(sav(), save_bytes(1));
    TempFolder elsewhere;
    write_bytes(elsewhere / "chosen.sav", save_bytes(2));
    import_save_file(folder.path(), elsewhere / "chosen.sav");
    EXPECT_EQ(read_bytes(sav()), save_bytes(2));
    EXPECT_EQ(read_bytes(bak()), save_bytes(1));

    // Into an empty folder: no backup.
    TempFolder fresh;
    import_save_file(fresh.path(), elsewhere / "chosen.sav");
    EXPECT_EQ(test::folder_entries(fresh.path()), std::vector<std::string>{"game.sav"});
}

// Here the source is the backup itself. Backing up the current save first would overwrite the very
// bytes being restored, so the backup step is left out: both files end as generation 1, and
// generation 2 is gone.
TEST_F(SaveFileTest, ImportingTheBackupRestoresItAndKeepsIt) {
    write_save_file(folder.path(), image_of(save_bytes(1)));
    write_save_file(folder.path(), image_of(save_bytes(2)));
    import_save_file(folder.path(), bak());
    EXPECT_EQ(read_bytes(sav()), save_bytes(1));
    EXPECT_EQ(read_bytes(bak()), save_bytes(1));
}

TEST_F(SaveFileTest, ImportingTheSaveItselfChangesNothing) {
    write_bytes(sav(), save_bytes(1));
    write_bytes(bak(), save_bytes(0));
    // A hard link is the same file under another name, so comparing paths is not enough to notice
    // that source and target are one. Were it missed, the import would copy generation 1 over the
    // backup, which must stay at 0.
    std::filesystem::create_hard_link(sav(), folder / "alias.sav");
    test::WriteRecorder recorder;
    import_save_file(folder.path(), sav());
    import_save_file(folder.path(), folder / "alias.sav");
    EXPECT_TRUE(recorder.sizes().empty());
    EXPECT_EQ(read_bytes(sav()), save_bytes(1));
    EXPECT_EQ(read_bytes(bak()), save_bytes(0));
}

TEST_F(SaveFileTest, RefusedImportsChangeNothing) {
    write_bytes(sav(), save_bytes(1));
    write_bytes(bak(), save_bytes(0));
    struct Case {
        size_t size;
        const char* message;
    };
    // 100 and 0 bytes can be read and then fail the exact size check. 65536 bytes is over the
    // limit for reading, hence the other text.
    for (Case c : {Case{100, "Expected a 32768-byte .sav file, not an emulator state."},
                   Case{0, "Expected a 32768-byte .sav file, not an emulator state."},
                   Case{65536, "File size is not supported."}}) {
        write_bytes(folder / "chosen", save_bytes(4, c.size));
        EXPECT_EQ(error_of([&] { import_save_file(folder.path(), folder / "chosen"); }), c.message) << c.size;
        EXPECT_EQ(read_bytes(sav()), save_bytes(1));
        EXPECT_EQ(read_bytes(bak()), save_bytes(0));
    }
    EXPECT_EQ(error_of([&] { import_save_file(folder.path(), folder / "missing"); }),
              "Cannot open the selected file.");
}

// Unlike the save itself under another name, a separate file with equal bytes is a real import.
// The backup moves from generation 0 to 1 although the save looks the same before and after.
TEST_F(SaveFileTest, ImportOfTheSameBytesStillBacksUp) {
    write_bytes(sav(), save_bytes(1));
    write_bytes(bak(), save_bytes(0));
    write_bytes(folder / "copy.sav", save_bytes(1));
    import_save_file(folder.path(), folder / "copy.sav");
    EXPECT_EQ(read_bytes(sav()), save_bytes(1));
    EXPECT_EQ(read_bytes(bak()), save_bytes(1));
}

// The rename went through but the folder sync failed: the game tries the
// same save again, and the backup must stay the generation before it.
TEST_F(SaveFileTest, RetryAfterAFailedFolderSyncKeepsTheOlderBackup) {
    write_bytes(sav(), save_bytes(1));
    write_bytes(bak(), save_bytes(0));
    {
        // The failure comes late: the checks below find save 2 and backup 1 already in place, yet
        // the caller is told that the write failed.
        test::OsFault fault(test::OsCall::kFsync, EIO, 3);
        EXPECT_EQ(error_of([&] { write_save_file(folder.path(), image_of(save_bytes(2))); }),
                  "Sync folder \"" + folder.path().string() + "\": " + std::strerror(EIO));
    }
    EXPECT_EQ(read_bytes(sav()), save_bytes(2));
    EXPECT_EQ(read_bytes(bak()), save_bytes(1));
    // The save on disk already equals the one to write. Backing it up again would put generation 2
    // in both files and lose generation 1, the only older one.
    write_save_file(folder.path(), image_of(save_bytes(2)));
    EXPECT_EQ(read_bytes(sav()), save_bytes(2));
    EXPECT_EQ(read_bytes(bak()), save_bytes(1));
}

TEST_F(SaveFileTest, ALinkedSaveIsReadAndWrittenThroughTheLink) {
    TempFolder elsewhere;
    write_bytes(elsewhere / "mine.sav", save_bytes(1));
    std::filesystem::create_symlink(elsewhere / "mine.sav", sav());
    EXPECT_EQ(read_save_file(folder.path()), image_of(save_bytes(1)));
    write_save_file(folder.path(), image_of(save_bytes(2)));
    // Renaming a new file onto "game.sav" itself would have replaced the link and left the linked
    // file old. The write must therefore resolve the link first, while the backup still goes
    // beside the link in the data folder.
    EXPECT_TRUE(std::filesystem::is_symlink(sav()));
    EXPECT_EQ(read_bytes(elsewhere / "mine.sav"), save_bytes(2));
    EXPECT_EQ(read_bytes(bak()), save_bytes(1));
    EXPECT_EQ(test::folder_entries(elsewhere.path()), std::vector<std::string>{"mine.sav"});
}

// What else may stand at "game.sav": the game neither starts on a blank save
// nor writes past it; an explicit import replaces it.
TEST_F(SaveFileTest, WhatIsNotASaveIsNamedAndAnImportReplacesIt) {
    struct Case {
        const char* name;
        // A failed ASSERT_EQ inside one of these functions returns from that function only, so the
        // case then goes on and the checks after it report as well.
        std::function<void(const std::filesystem::path&)> make;
        std::string message;
    };
    const std::string missing = (folder / "moved" / "mine.sav").string();
    // "chosen.sav" is a regular file, so a path below it can't exist and can't be created either.
    // The file has to be written before the cases run, or this would be just another broken link.
    const std::string below_a_file = (folder / "chosen.sav" / "mine.sav").string();
    const Case cases[] = {
        {"broken link", [&](const auto& p) { std::filesystem::create_symlink(missing, p); },
         "\"game.sav\" is a link to a file that cannot be found: " + missing},
        {"link below a file", [&](const auto& p) { std::filesystem::create_symlink(below_a_file, p); },
         "\"game.sav\" is a link below a file, not a folder: " + below_a_file +
             ". Remove the link or point it to a save file."},
        {"named pipe", [](const auto& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "\"game.sav\" is a named pipe, not a save file. Import a save to replace it."},
        {"folder", [](const auto& p) { std::filesystem::create_directory(p); },
         "\"game.sav\" is a folder, not a save file. Import a save to replace it."},
    };
    write_bytes(folder / "chosen.sav", save_bytes(7));
    // With this folder there, only the last part of the broken link's target is absent, so an
    // import can create the file through the link.
    std::filesystem::create_directory(folder / "moved");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the link and not its target, so the file that the first case created in "moved"
        // is still there for the check after the loop.
        std::filesystem::remove(sav());
        c.make(sav());
        EXPECT_EQ(error_of([&] { read_save_file(folder.path()); }), c.message);
        // The write must give the same text as the read. Opening a named pipe in the ordinary way
        // waits for the other end, so a missing check of the file type can also show as a test
        // that hangs.
        EXPECT_EQ(error_of([&] { write_save_file(folder.path(), image_of(save_bytes(6))); }), c.message);
        import_save_file(folder.path(), folder / "chosen.sav");
        EXPECT_EQ(read_save_file(folder.path()), image_of(save_bytes(7)));
        // Nothing that stood at "game.sav" was a valid save, so there was nothing to back up.
        EXPECT_FALSE(std::filesystem::exists(bak()));
    }
    // The broken link got its file back rather than being replaced.
    EXPECT_EQ(read_bytes(missing), save_bytes(7));

    // A folder with something in it is not ours to remove.
    std::filesystem::remove(sav());
    // An empty folder made way for the import in the cases above. This one holds a file, which
    // would be lost, so the import refuses and the file must survive.
    std::filesystem::create_directory(sav());
    write_bytes(sav() / "notes", {1});
    EXPECT_EQ(error_of([&] { import_save_file(folder.path(), folder / "chosen.sav"); }),
              "\"game.sav\" is a folder that is not empty. Move it away to import a save.");
    EXPECT_EQ(read_bytes(sav() / "notes"), std::vector<uint8_t>{1});
}

TEST_F(SaveFileTest, FailedWriteLeavesSaveAndBackup) {
    write_bytes(sav(), save_bytes(1));
    write_bytes(bak(), save_bytes(0));
    {
        // The message names the save, so it is the rename of the new save that fails, after the
        // step for the backup. The full list of entries then shows that the temporary was cleaned
        // up.
        test::OsFault fault(test::OsCall::kRename, EIO, 2);
        EXPECT_NE(error_of([&] { write_save_file(folder.path(), image_of(save_bytes(2))); }).find("Replace file \"" + sav().string() + "\": "),
                  std::string::npos);
    }
    EXPECT_EQ(read_bytes(sav()), save_bytes(1));
    EXPECT_EQ(test::folder_entries(folder.path()), (std::vector<std::string>{"game.sav", "game.sav.bak"}));
}

// What may stand at "game.sav.bak" and stop the backup: the save that would
// back up to it is refused with a text that names it and says what to do,
// nothing changes, and once it is moved away the next save lands.
TEST_F(SaveFileTest, WhatBlocksTheBackupIsNamedAndMovingItAwayLetsTheSaveLand) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        std::string message;
    };
    TempFolder elsewhere;
    const std::string gone = (elsewhere / "gone" / "old.bak").string();
    const std::string out_folder = (elsewhere / "a folder").string();
    const std::string out_pipe = (elsewhere / "a pipe").string();
    const std::string below_a_file = (elsewhere / "a file" / "old.bak").string();
    // These targets lie outside the data folder. They let the cases tell apart a link to a folder,
    // to a pipe and to a path below a regular file, and the list after the loop shows that none of
    // them was touched.
    std::filesystem::create_directory(out_folder);
    ASSERT_EQ(mkfifo(out_pipe.c_str(), 0600), 0);
    write_bytes(elsewhere / "a file", {1});
    const std::string move_away = ", not a save backup. Move it away so that the save can be backed up.";
    // Link targets that are relative are resolved from the folder of the link, so "game.sav.bak"
    // pointing to "game.sav.bak" is a loop of one link.
    const Case cases[] = {
        {"folder", [](const auto& p) { std::filesystem::create_directory(p); },
         "\"game.sav.bak\" is a folder" + move_away},
        {"folder with files", [](const auto& p) { std::filesystem::create_directory(p); write_bytes(p / "x", {1}); },
         "\"game.sav.bak\" is a folder" + move_away},
        {"named pipe", [](const auto& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "\"game.sav.bak\" is a named pipe" + move_away},
        {"link into a missing folder", [&](const auto& p) { std::filesystem::create_symlink(gone, p); },
         "\"game.sav.bak\" is a link into a folder that cannot be found: " + gone +
             ". Remove the link so that the save can be backed up."},
        {"link to a folder", [&](const auto& p) { std::filesystem::create_symlink(out_folder, p); },
         "\"game.sav.bak\" is a link to a folder: " + out_folder + ". Remove the link or point it to a save file."},
        {"link to a pipe", [&](const auto& p) { std::filesystem::create_symlink(out_pipe, p); },
         "\"game.sav.bak\" is a link to a named pipe: " + out_pipe + ". Remove the link or point it to a save file."},
        {"link below a file", [&](const auto& p) { std::filesystem::create_symlink(below_a_file, p); },
         "\"game.sav.bak\" is a link below a file, not a folder: " + below_a_file +
             ". Remove the link so that the save can be backed up."},
        {"link in a loop", [](const auto& p) { std::filesystem::create_symlink("game.sav.bak", p); },
         "\"game.sav.bak\" is a link in a loop of links: " + bak().string() +
             ". Remove the link so that the save can be backed up."},
    };
    write_bytes(folder / "chosen.sav", save_bytes(7));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before ended with generation 2 in the save, so it is set back to 1. A valid
        // save is needed here, since otherwise there would be nothing to back up and the obstacle
        // would not matter.
        write_bytes(sav(), save_bytes(1));
        c.make(bak());
        EXPECT_EQ(error_of([&] { write_save_file(folder.path(), image_of(save_bytes(2))); }), c.message);
        EXPECT_EQ(error_of([&] { import_save_file(folder.path(), folder / "chosen.sav"); }), c.message);
        EXPECT_EQ(read_bytes(sav()), save_bytes(1));
        // symlink_status looks at the link itself. A plain exists would follow it and report a
        // link with a missing target as absent.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(bak())));
        EXPECT_TRUE(std::filesystem::is_directory(out_folder));
        // Stands for the user moving the obstacle away. remove_all also handles the folder with a
        // file in it, and for a link it removes the link and leaves the target.
        std::filesystem::remove_all(bak());
        write_save_file(folder.path(), image_of(save_bytes(2)));
        EXPECT_EQ(read_bytes(sav()), save_bytes(2));
        EXPECT_EQ(read_bytes(bak()), save_bytes(1));
        // The name must be free again before the next case, because making a folder, pipe or link
        // fails where a file already stands.
        std::filesystem::remove(bak());
    }
    EXPECT_EQ(test::folder_entries(elsewhere.path()), (std::vector<std::string>{"a file", "a folder", "a pipe"}));

    // A link whose file is missing but whose folder is there gets the backup.
    write_bytes(sav(), save_bytes(3));
    // The folder exists and only the file is missing, unlike the refused link into a missing
    // folder. The backup of generation 3 is therefore created through the link, and the link
    // stays.
    std::filesystem::create_symlink(elsewhere / "old.bak", bak());
    write_save_file(folder.path(), image_of(save_bytes(4)));
    EXPECT_EQ(read_bytes(elsewhere / "old.bak"), save_bytes(3));
    EXPECT_TRUE(std::filesystem::is_symlink(bak()));
}

// What stands at "game.sav" when a save is imported, for a plain import and
// for a restore of the backup alike: only what is in the data folder itself
// makes way; behind a link only a file is ever replaced.
TEST_F(SaveFileTest, ImportAndRestoreTreatWhatStandsAtTheSaveAlike) {
    TempFolder elsewhere;
    const auto out_folder = elsewhere / "saves";
    const auto gone = elsewhere / "gone" / "mine.sav";
    const auto missing = elsewhere / "mine.sav";
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string message;           // empty: the import lands
        std::filesystem::path landed;  // where the imported bytes are then
    };
    // Two broken links end differently. If only the file is missing, the bytes land in the linked
    // file; if its folder is missing too, they land at "game.sav" in the data folder. A link to a
    // folder is refused even when that folder is empty, although an empty folder directly at
    // "game.sav" makes way.
    const Case cases[] = {
        {"empty folder", [&] { std::filesystem::create_directory(sav()); }, "", sav()},
        {"named pipe", [&] { ASSERT_EQ(mkfifo(sav().c_str(), 0600), 0); }, "", sav()},
        {"link to a missing file", [&] { std::filesystem::create_symlink(missing, sav()); }, "", missing},
        {"link into a missing folder", [&] { std::filesystem::create_symlink(gone, sav()); }, "", sav()},
        {"link to an empty folder", [&] { std::filesystem::create_symlink(out_folder, sav()); },
         "\"game.sav\" is a link to a folder: " + out_folder.string() +
             ". Remove the link or point it to a save file.",
         {}},
        {"folder with files",
         [&] {
             std::filesystem::create_directory(sav());
             write_bytes(sav() / "notes", {1});
         },
         "\"game.sav\" is a folder that is not empty. Move it away to import a save.", {}},
    };
    write_bytes(folder / "chosen.sav", save_bytes(7));
    // Runs the six cases twice, first importing seed 7 from a file and then restoring seed 8 from
    // the backup, so a difference between the two paths shows.
    for (const bool restore : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (restore ? ", restoring the backup" : ", importing a file"));
            std::filesystem::remove_all(sav());
            // The case with a missing file creates this one, so without the removal its second
            // pass would start with a link that works.
            std::filesystem::remove(missing);
            // Does nothing if the folder is still there. It is kept empty on purpose of the check
            // below: an import that followed the link and removed an empty folder would succeed in
            // doing so.
            std::filesystem::create_directory(out_folder);
            write_bytes(bak(), save_bytes(8));
            c.make();
            const auto source = restore ? bak() : folder / "chosen.sav";
            const auto expected = restore ? save_bytes(8) : save_bytes(7);
            EXPECT_EQ(error_of([&] { import_save_file(folder.path(), source); }), c.message);
            // Holds for both sources and for refused imports too: none of the cases offers a valid
            // save to back up, so the backup keeps seed 8.
            EXPECT_EQ(read_bytes(bak()), save_bytes(8));
            EXPECT_TRUE(std::filesystem::is_directory(out_folder)) << "a folder outside was removed";
            // A refused import has no landing place to read.
            if (!c.message.empty()) continue;
            EXPECT_EQ(read_bytes(c.landed), expected);
            EXPECT_EQ(read_save_file(folder.path()), image_of(expected));
        }
    }
}

// The game reads and writes only a file through a link, and says which.
TEST_F(SaveFileTest, ALinkToAFolderIsNamedWithItsTarget) {
    TempFolder elsewhere;
    std::filesystem::create_symlink(elsewhere.path(), sav());
    const std::string message = "\"game.sav\" is a link to a folder: " + elsewhere.path().string() +
                                ". Remove the link or point it to a save file.";
    EXPECT_EQ(error_of([&] { read_save_file(folder.path()); }), message);
    EXPECT_EQ(error_of([&] { write_save_file(folder.path(), image_of(save_bytes(6))); }), message);
    // The temporary of a write goes beside the file that a link leads to, so an empty folder shows
    // that the refusal came before any file was left there.
    EXPECT_TRUE(test::folder_entries(elsewhere.path()).empty());
}

// A "game.sav" whose links go round in a loop reaches no save: the game
// neither starts nor writes, an import changes nothing, and the text says
// what stands there and what to do.
TEST_F(SaveFileTest, ALinkLoopAtTheSaveIsNamed) {
    namespace fs = std::filesystem;
    // The text names "game.sav" in the data folder for every case, even where the loop is closed
    // by another link, because that is the entry the user has to change.
    const std::string message =
        "\"game.sav\" is a link in a loop of links: " + sav().string() + ". Remove the link or point it to a save file.";
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"to itself", [&] { fs::create_symlink("game.sav", sav()); }},
        {"through another link",
         [&] {
             fs::create_symlink("other.sav", sav());
             fs::create_symlink("game.sav", folder / "other.sav");
         }},
        {"through a folder link on the way",
         [&] {
             // Here the last link is not part of the loop: "loop" points to itself, so resolving
             // "loop/mine.sav" fails at the folder and never reaches the file name.
             fs::create_symlink("loop/mine.sav", sav());
             fs::create_symlink("loop", folder / "loop");
         }},
    };
    write_bytes(folder / "chosen.sav", save_bytes(7));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the helper links of the case before. Each call acts on the link itself, so a
        // loop doesn't get in the way, and a name that isn't there is no error.
        for (const char* extra : {"other.sav", "loop"}) fs::remove(folder / extra);
        fs::remove(sav());
        write_bytes(bak(), save_bytes(8));
        c.make();
        EXPECT_EQ(error_of([&] { read_save_file(folder.path()); }), message);
        EXPECT_EQ(error_of([&] { write_save_file(folder.path(), image_of(save_bytes(6))); }), message);
        EXPECT_EQ(error_of([&] { import_save_file(folder.path(), folder / "chosen.sav"); }), message);
        // Restoring the backup gets no exception: the link must stay in place and the backup must
        // keep seed 8.
        EXPECT_EQ(error_of([&] { import_save_file(folder.path(), bak()); }), message);
        EXPECT_TRUE(fs::is_symlink(sav()));
        EXPECT_EQ(read_bytes(bak()), save_bytes(8));
    }
}

// A link to a file whose name is as long as names get (223 bytes and more
// made the temporary's name too long once): saves are written through it and
// every temporary's name fits, its file's name cut at a character's start.
TEST_F(SaveFileTest, ASaveThroughALinkToALongNameIsWritten) {
    // A length of 229 is 75 three-byte characters and ".sav" with no "x" between; 243 is 79
    // characters, "xx" and ".sav"; 255, the usual limit for a name on Linux, is 83 characters,
    // "xx" and ".sav". Adding a suffix to such names can pass the limit.
    for (const size_t length : {size_t(229), size_t(243), size_t(255)}) {
        SCOPED_TRACE(length);
        // Three-byte characters, then "x" to the length, then ".sav".
        std::string name;
        while (name.size() + 3 + 4 <= length) name += "\xE5\xAD\x98";
        name += std::string(length - 4 - name.size(), 'x') + ".sav";
        ASSERT_EQ(name.size(), length);
        TempFolder elsewhere;
        std::filesystem::remove(sav());
        std::filesystem::remove(bak());
        write_bytes(elsewhere / name, save_bytes(1));
        std::filesystem::create_symlink(elsewhere / name, sav());

        std::vector<std::string> opened;
        {
            // The log covers just the two writes. Its paths are copied out before the block ends,
            // so the reads that the checks make are not among them.
            test::CallLog log;
            write_save_file(folder.path(), image_of(save_bytes(2)));
            write_save_file(folder.path(), image_of(save_bytes(3)));
            opened = log.paths(test::OsCall::kOpen);
        }
        EXPECT_EQ(read_bytes(elsewhere / name), save_bytes(3));
        EXPECT_EQ(read_bytes(bak()), save_bytes(2));
        EXPECT_EQ(test::folder_entries(elsewhere.path()), std::vector<std::string>{name});
        int temporaries = 0;
        for (const std::string& path : opened) {
            const std::string file = std::filesystem::path(path).filename().string();
            const size_t suffix = file.rfind(".tmp-");
            // Keeps the temporaries made beside the linked file. Those for the backup are in the
            // data folder and carry a short name, so they say nothing about cutting.
            if (std::filesystem::path(path).parent_path() != elsewhere.path() || suffix == std::string::npos) continue;
            ++temporaries;
            EXPECT_LE(file.size(), 255u) << file;
            // The position of ".tmp-" is also the number of bytes kept from the long name, and
            // these must be its beginning unchanged.
            EXPECT_EQ(name.compare(0, suffix, file, 0, suffix), 0) << file;
            // In UTF-8 a byte whose top two bits are 10 continues a character. If the first byte
            // left out were 0xAD, then 0xAD & 0xC0 is 0x80 and the cut falls inside a character;
            // 0xE5 & 0xC0 is 0xC0, which starts one. A name kept whole has no byte left out to
            // test.
            EXPECT_TRUE(suffix == name.size() || (uint8_t(name[suffix]) & 0xC0) != 0x80) << "cut inside a character";
        }
        // One temporary for each of the two writes. Without this count the loop would also pass if
        // it had matched no path at all.
        EXPECT_EQ(temporaries, 2);
        // The game reads it back.
        EXPECT_EQ(read_save_file(folder.path()), image_of(save_bytes(3)));
    }
}

// A save of the program's own that cannot be opened is named as such: the
// user selected nothing.
TEST_F(SaveFileTest, AnUnreadableSaveIsNamedWithTheReason) {
    write_bytes(sav(), save_bytes(1));
    const std::string message = "Cannot open \"" + sav().string() + "\": " + std::strerror(EACCES);
    {
        // The failure is injected instead of taking away the file's permissions, which would not
        // stop a test run as root. Each block has its own fault, so one call's failure can't carry
        // over to the next.
        test::OsFault fault(test::OsCall::kOpen, EACCES, 1, "game.sav");
        EXPECT_EQ(error_of([&] { write_save_file(folder.path(), image_of(save_bytes(2))); }), message);
    }
    {
        test::OsFault fault(test::OsCall::kOpen, EACCES, 1, "game.sav");
        EXPECT_EQ(error_of([&] { read_save_file(folder.path()); }), message);
    }
    {
        test::OsFault fault(test::OsCall::kRead, EIO, 1);
        EXPECT_EQ(error_of([&] { read_save_file(folder.path()); }),
                  "Cannot read \"" + sav().string() + "\": " + std::strerror(EIO));
    }
    EXPECT_EQ(read_bytes(sav()), save_bytes(1));
}

}  // namespace
}  // namespace pn
