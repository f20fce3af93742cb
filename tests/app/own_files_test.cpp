// What the program's writers do when something other than a file stands at
// one of its file names, itself or at the end of a link: each refuses before
// making anything, names the file and what stands there, and leaves it as it
// was. A rename over a device node would take the system's /dev/null away.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>

#include "app/fault_log.h"
#include "app/file_dialog.h"
#include "session/rom_image.h"
#include "session/save_file.h"
#include "session/settings.h"
#include "support/guest_builder.h"
#include "support/temp_folder.h"

namespace pn {
namespace {

namespace fs = std::filesystem;
using test::error_of;
using test::folder_entries;
using test::TempFolder;
using test::write_bytes;

// One synthetic image whose digest stands in for the supported one.
struct Image {
    // The digest is taken after the text is placed, so it describes the same bytes that the ROM
    // import cases write out as chosen.gba. Change the builder later and the import would be given
    // a digest that no longer fits.
    Image() {
        builder.put_string(0x08000000, "own files");
        digest = builder.sha256_hex();
    }
    test::RomBuilder builder;
    std::string digest;
};

// Built on the first call and then shared, so the image is made and hashed once per process. The
// tables below call it only from inside their lambdas, so nothing is built while they are
// initialised.
const Image& image() {
    static const Image shared;
    return shared;
}

// One byte fills the whole save. The tests use 1 for a save already there, 2 for one being written
// and 3 for one being imported.
SaveImage save_of(uint8_t value) {
    SaveImage save;
    save.fill(value);
    return save;
}

// A writer of the program, the name it writes, and what its texts say the
// file should be and what to do.
struct Writer {
    // Becomes part of the test's name through row_name, so it may hold only letters, digits and
    // underscores, and must differ from the other rows.
    const char* label;
    // Used both as the path inside the data folder and as the quoted name in the expected message.
    const char* name;
    // Runs once the node is in place but before the folder is listed, so the files it makes count
    // as already there.
    std::function<void(const fs::path& data, const fs::path& scratch)> prepare;
    // The call under test. It reports a refusal by throwing, and error_of turns that into text to
    // compare.
    std::function<void(const fs::path& data, const fs::path& scratch)> write;
    const char* link_fix;
    const char* kind;     // for something standing at the name itself
    const char* own_fix;  // null: a write there makes way for a file, and lands
};

// The position of a row is its test parameter. With six writers, three nodes and two places the
// suite has 36 cases, and one more row here adds six.
const Writer kWriters[] = {
    {"save", "game.sav", [](const fs::path&, const fs::path&) {},
     [](const fs::path& data, const fs::path&) { write_save_file(data, save_of(2)); },
     "Remove the link or point it to a save file.", "a save file", "Import a save to replace it."},
    {"save_import", "game.sav",
     [](const fs::path&, const fs::path& scratch) {
         // The chosen file lies in the scratch folder, so it never shows up in the listing of the
         // data folder. It has the full save size, which leaves the node as the only thing special
         // about the import.
         write_bytes(scratch / "chosen.sav", std::vector<uint8_t>(kSaveImageSize, 3));
     },
     [](const fs::path& data, const fs::path& scratch) { import_save_file(data, scratch / "chosen.sav"); },
     "Remove the link or point it to a save file.", "a save file", nullptr},
    {"backup", "game.sav.bak",
     [](const fs::path& data, const fs::path&) {
         // Gives the write an earlier save to back up, which is what brings it to game.sav.bak.
         write_bytes(save_file_path(data), std::vector<uint8_t>(kSaveImageSize, 1));
     },
     [](const fs::path& data, const fs::path&) { write_save_file(data, save_of(2)); },
     "Remove the link or point it to a save file.", "a save backup", "Move it away so that the save can be backed up."},
    {"settings", "settings.ini", [](const fs::path&, const fs::path&) {},
     [](const fs::path& data, const fs::path&) { save_settings(data, default_settings()); },
     "Remove the link or point it to a settings file.", "a settings file",
     "Move it away so that the settings can be saved."},
    {"log", "runtime-error.log", [](const fs::path&, const fs::path&) {},
     [](const fs::path& data, const fs::path&) { replace_fault_log(data, "Native runtime fault 1\n"); },
     "Remove the link or point it to a log file.", "a log file", "Move it away so that the log can be written."},
    {"rom_import", "game.gba",
     [](const fs::path&, const fs::path& scratch) { write_bytes(scratch / "chosen.gba", image().builder.bytes()); },
     [](const fs::path& data, const fs::path& scratch) { import_rom(data, scratch / "chosen.gba", image().digest); },
     "Remove the link or point it to a ROM file.", "a ROM file", "Move it away so that a ROM can be imported."},
};

// The kind is the phrase the messages use, article included. The mode holds only the file type
// bits; permissions are added at mknod, and the type is compared again after the write.
struct Node {
    const char* label;
    const char* kind;
    mode_t mode;
};

const Node kNodes[] = {
    {"pipe", "a named pipe", S_IFIFO},
    {"socket", "a socket", S_IFSOCK},
    // The same kind of node as /dev/null, made in the test's own folder.
    {"device", "a device", S_IFCHR},
};

enum class Place { kBehindALink, kAtTheName };

// The first number is a row of kWriters, the second a row of kNodes.
class WhatIsNotAFile : public ::testing::TestWithParam<std::tuple<int, int, Place>> {};

TEST_P(WhatIsNotAFile, IsNeitherReplacedNorWrittenNextTo) {
    const Writer& writer = kWriters[std::get<0>(GetParam())];
    const Node& node = kNodes[std::get<1>(GetParam())];
    const bool linked = std::get<2>(GetParam()) == Place::kBehindALink;

    TempFolder data;
    TempFolder scratch;
    // The node behind a link gets a folder of its own, so that a file made next to the link's
    // target would show in that folder's listing.
    TempFolder elsewhere;
    const fs::path name = data / writer.name;
    // Where the node really is. Without a link this is the same path as name; with one, name only
    // points here.
    const fs::path at = linked ? elsewhere / "node" : name;
    // The device number counts only for the character device. On Linux major 1, minor 3 is the
    // null device; pipes and sockets get 0, which is ignored.
    if (mknod(at.c_str(), node.mode | 0600, node.mode == S_IFCHR ? makedev(1, 3) : 0) != 0) {
        // Root can be refused as well, for example in a container, hence the EPERM check next to
        // the user check. A pipe or a socket needs no privilege, so a failure there is a real one
        // and falls through to FAIL.
        if (node.mode == S_IFCHR && (errno == EPERM || geteuid() != 0))
            GTEST_SKIP() << "making a device node needs root: " << std::strerror(errno);
        FAIL() << "mknod: " << std::strerror(errno);
    }
    if (linked) fs::create_symlink(at, name);
    writer.prepare(data.path(), scratch.path());
    // lstat is used on the node's own path, both here and after the write, so the two results can
    // be compared field by field.
    struct stat before {};
    ASSERT_EQ(lstat(at.c_str(), &before), 0);
    // Must come after prepare, or the files it puts in the data folder would look like something
    // the writer made.
    const auto data_entries = folder_entries(data.path());

    const std::string quoted = std::string("\"") + writer.name + "\"";
    // This branch has to return before the expected text is built, since a null own_fix cannot be
    // appended to a string. Behind a link the same import is still refused, so only the direct
    // case ends here.
    if (!linked && !writer.own_fix) {
        // An explicit import replaces a mere name in the data folder.
        EXPECT_EQ(error_of([&] { writer.write(data.path(), scratch.path()); }), "");
        // symlink_status does not follow links, so only a regular file standing at the name itself
        // passes.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
        EXPECT_EQ(folder_entries(data.path()), data_entries);
        return;
    }
    // For the save row and the pipe the linked text reads: "game.sav" is a link to a named pipe:
    // <path of the node>. Remove the link or point it to a save file. The direct one reads:
    // "game.sav" is a named pipe, not a save file. Import a save to replace it.
    const std::string expected = linked ? quoted + " is a link to " + node.kind + ": " + at.string() + ". " +
                                              writer.link_fix
                                        : quoted + " is " + node.kind + ", not " + writer.kind + ". " + writer.own_fix;
    EXPECT_EQ(error_of([&] { writer.write(data.path(), scratch.path()); }), expected);

    struct stat after {};
    ASSERT_EQ(lstat(at.c_str(), &after), 0);
    // A rename over the path would leave a file of the same name but with another inode, which the
    // listing alone could not show.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the node was replaced";
    EXPECT_EQ(after.st_mode & S_IFMT, node.mode);
    EXPECT_EQ(folder_entries(data.path()), data_entries);
    if (linked) {
        EXPECT_TRUE(fs::is_symlink(name));
        // A temporary file left beside the link's target would appear here as a second entry.
        EXPECT_EQ(folder_entries(elsewhere.path()), std::vector<std::string>{"node"});
    }
}

// Gives names such as save_pipe_behind_a_link or rom_import_device_at_the_name, which can be used
// in a test filter.
std::string row_name(const ::testing::TestParamInfo<WhatIsNotAFile::ParamType>& info) {
    return std::string(kWriters[std::get<0>(info.param)].label) + "_" + kNodes[std::get<1>(info.param)].label +
           (std::get<2>(info.param) == Place::kBehindALink ? "_behind_a_link" : "_at_the_name");
}

INSTANTIATE_TEST_SUITE_P(OwnFiles, WhatIsNotAFile,
                         ::testing::Combine(::testing::Range(0, int(std::size(kWriters))),
                                            ::testing::Range(0, int(std::size(kNodes))),
                                            ::testing::Values(Place::kBehindALink, Place::kAtTheName)),
                         row_name);

// A loop of links at each of the program's names: the reader or writer that
// meets it names the link and says what to do, and nothing is made.
TEST(OwnFiles, ALinkLoopAtEachNameIsNamed) {
    using Step = std::function<void(const fs::path& data, const fs::path& scratch)>;
    const Step nothing = [](const fs::path&, const fs::path&) {};
    const Step a_save = [](const fs::path& data, const fs::path&) {
        write_bytes(save_file_path(data), std::vector<uint8_t>(kSaveImageSize, 1));
    };
    const Step an_image = [](const fs::path&, const fs::path& scratch) {
        write_bytes(scratch / "chosen.gba", image().builder.bytes());
    };
    // Here meet may be a reader as well as a writer. It has to throw, because the text it throws
    // is what the loop compares.
    struct Case {
        const char* name;
        Step prepare;
        Step meet;
        const char* fix;
    };
    const char* rom_fix = "Remove the link or point it to a ROM file.";
    const Case cases[] = {
        {"game.gba", nothing, [](const fs::path& data, const fs::path&) { load_rom(data, image().digest); }, rom_fix},
        {"game.gba", an_image,
         [](const fs::path& data, const fs::path& scratch) {
             import_rom(data, scratch / "chosen.gba", image().digest);
         },
         rom_fix},
        // At start-up the text reaches the status line, and the program goes on.
        {"game.gba", nothing,
         [](const fs::path& data, const fs::path&) {
             RomImage rom;
             StatusMessage status;
             load_rom_at_startup(data, rom, status, default_settings(), image().digest);
             EXPECT_FALSE(rom);
             EXPECT_EQ(status.status_is_error, 1);
             // Loading at start-up reports through the status and does not throw, so its text is
             // thrown here to reach the same comparison as the other cases.
             throw std::runtime_error(status.status_text);
         },
         rom_fix},
        {"game.sav", nothing, [](const fs::path& data, const fs::path&) { write_save_file(data, save_of(2)); },
         "Remove the link or point it to a save file."},
        {"game.sav.bak", a_save, [](const fs::path& data, const fs::path&) { write_save_file(data, save_of(2)); },
         "Remove the link so that the save can be backed up."},
        {"settings.ini", nothing,
         [](const fs::path& data, const fs::path&) { save_settings(data, default_settings()); },
         "Remove the link or point it to a settings file."},
        {"runtime-error.log", nothing,
         [](const fs::path& data, const fs::path&) { replace_fault_log(data, "line\n"); },
         "Remove the link or point it to a log file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder data;
        TempFolder scratch;
        const fs::path name = data / c.name;
        // The target is the link's own bare name. A relative target is resolved from the folder of
        // the link, so game.gba leads back to game.gba and opening it can never end at a file.
        fs::create_symlink(c.name, name);
        // Comes after the link is made. In the backup case this puts a good game.sav next to a
        // looping game.sav.bak, so the save itself is not the obstacle.
        c.prepare(data.path(), scratch.path());
        const auto entries = folder_entries(data.path());
        EXPECT_EQ(error_of([&] { c.meet(data.path(), scratch.path()); }),
                  "\"" + std::string(c.name) + "\" is a link in a loop of links: " + name.string() + ". " + c.fix);
        // The link is still listed and no temporary or finished file has joined it.
        EXPECT_EQ(folder_entries(data.path()), entries);
    }
}

}  // namespace
}  // namespace pn
