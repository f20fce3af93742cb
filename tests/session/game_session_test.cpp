/*
 * Exercises a game session from start to teardown against a real temporary folder, with much of
 * the weight on how save data moves from the machine to disk. Data the game puts in save RAM is
 * picked up by capture_save, which compares it with the snapshot and holds a difference as
 * pending. flush_pending_save, also reached through frames and stops, then puts the pending image
 * on disk, keeps the former file as the backup and brings the snapshot up to date. One fixture
 * builds a running machine by hand, while a second boots a scripted ROM. Injected system call
 * faults check that an interrupted write leaves the save pending for another try.
 */
#include "session/game_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "engine/scene_loading.h"
#include "support/bootable_rom.h"
#include "support/guest_builder.h"
#include "support/script_writer.h"
#include "support/os_faults.h"
#include "support/temp_folder.h"

namespace pn {
namespace {

using test::OsCall;
using test::OsFault;
using test::error_of;
using test::read_bytes;
using test::RomBuilder;
using test::TempFolder;
using test::write_bytes;

// A session without a machine counts as not running; the pointer test comes first so that the
// later terms never dereference null.
bool runs_without_fault(const GameSession& session) {
    return session.machine && session.machine->running && session.machine->fault.kind == kFaultNone;
}

// Byte i is the seed XORed with the low byte of i * 13, so seed 2 begins 2, 15, 24. Because the
// seed is applied to each byte, images from two different seeds differ at every position and
// cannot be mistaken for each other.
std::vector<uint8_t> save_bytes(uint8_t seed) {
    std::vector<uint8_t> bytes(kSaveImageSize);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(seed ^ (i * 13));
    return bytes;
}

// std::copy does not check the destination, so the input must not be longer than a save image. A
// shorter one would leave zeros at the end.
SaveImage image_from(const std::vector<uint8_t>& bytes) {
    SaveImage image{};
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

// The ROM and its digest are built once and shared by the suite, so a test must not alter the
// builder. The folder and session are new for each test, since gtest constructs a fixture object
// per test.
class SessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        builder = new RomBuilder;
        builder->put_string(0x08000200, "session image");
        // Taken after the last change to the ROM, because start_session refuses an image whose
        // digest differs from the one it is given.
        digest = new std::string(builder->sha256_hex());
    }
    static void TearDownTestSuite() {
        delete builder;
        delete digest;
    }

    void SetUp() override { session.link = make_cable_link(); }

    std::filesystem::path sav() const { return save_file_path(folder.path()); }
    std::filesystem::path bak() const { return save_backup_path(folder.path()); }

    // A running machine whose game start-up was skipped: the hardware is
    // built and save RAM holds the save on disk, as after a start.
    MachineCore& attach_running_machine() {
        session.image = builder->share();
        session.machine = test::make_hardware_core(*session.image);
        // The snapshot is the baseline for capture_save. It is copied into save RAM next, so the
        // machine begins with nothing to save.
        session.snapshot = read_save_file(folder.path());
        std::memcpy(session.machine->save_ram, session.snapshot.data(), kSaveImageSize);
        session.machine->link_record = &session.link_record;
        return *session.machine;
    }

    // The game writes `bytes` into save RAM during a frame.
    void game_writes(const std::vector<uint8_t>& bytes) {
        // Copies a full save image, so the vector must hold at least kSaveImageSize bytes.
        std::memcpy(session.machine->save_ram, bytes.data(), kSaveImageSize);
        // capture_save ignores changed save RAM unless this flag is set.
        session.machine->save_written = 1;
    }

    static inline RomBuilder* builder = nullptr;
    static inline std::string* digest = nullptr;
    TempFolder folder;
    GameSession session{};
};

// ---- start

TEST_F(SessionTest, StartRefusesMissingOrUnverifiedImage) {
    write_bytes(sav(), save_bytes(1));
    RomImage modified = [] {
        auto bytes = builder->bytes();
        // One flipped bit in a copy of the image keeps the size valid and leaves the shared
        // builder intact, so the digest is the only thing wrong.
        bytes[0x4000] ^= 1;
        return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    }();
    for (RomImage image : {RomImage{}, modified}) {
        EXPECT_EQ(error_of([&] { start_session(session, folder.path(), image, *digest); }),
                  "A verified KQVD revision 0 ROM is required.");
        EXPECT_FALSE(session.image);
        EXPECT_FALSE(session.machine);
    }
    // The build's own digest is not that of a synthetic image.
    if (expected_rom_digest() != *digest) {
        EXPECT_EQ(error_of([&] { start_session(session, folder.path(), builder->share()); }),
                  "A verified KQVD revision 0 ROM is required.");
    }
    EXPECT_EQ(read_bytes(sav()), save_bytes(1));
}

TEST_F(SessionTest, StartRefusesDamagedSaveWithoutChanges) {
    // The ROM and digest are good here, which leaves the file size, 8192 instead of 32768, as the
    // reason for the refusal.
    write_bytes(sav(), std::vector<uint8_t>(8192, 1));
    EXPECT_EQ(error_of([&] { start_session(session, folder.path(), builder->share(), *digest); }),
              "Invalid save size. A compatible SRAM save has 32768 bytes.");
    EXPECT_FALSE(session.image);
    EXPECT_FALSE(session.machine);
    EXPECT_EQ(read_bytes(sav()).size(), 8192u);
}

// The game's start-up work is not native yet, so every boot ends in the
// boot fault: the machine stays for the fault screen and nothing is written.
TEST_F(SessionTest, FailedBootKeepsMachineAndWritesNothing) {
    write_bytes(sav(), save_bytes(2));
    RomImage image = builder->share();
    // Kept as a raw pointer to check identity: the session and the machine must use this very
    // buffer, not a copy of it.
    const std::vector<uint8_t>* bytes = image.get();
    test::WriteRecorder recorder;

    EXPECT_FALSE(start_session(session, folder.path(), image, *digest));
    ASSERT_TRUE(session.machine);
    EXPECT_EQ(session.image.get(), bytes);
    EXPECT_EQ(session.machine->rom_data, bytes->data());
    EXPECT_EQ(session.machine->fault.kind, uint32_t(kFaultBoot));
    EXPECT_FALSE(session.machine->running);
    EXPECT_EQ(0, std::memcmp(session.machine->save_ram, save_bytes(2).data(), kSaveImageSize));
    EXPECT_EQ(std::vector<uint8_t>(session.snapshot.begin(), session.snapshot.end()), save_bytes(2));
    EXPECT_FALSE(session.pending_flag);
    EXPECT_TRUE(recorder.sizes().empty());

    // A faulted machine runs no frame, and its record stays as it was.
    FaultRecord before = session.machine->fault;
    EXPECT_FALSE(run_session_frame(session, folder.path(), 0));
    EXPECT_EQ(0, std::memcmp(&before, &session.machine->fault, sizeof before));

    // A second start is refused and leaves the machine alone.
    MachineCore* machine = session.machine.get();
    EXPECT_EQ(error_of([&] { start_session(session, folder.path(), builder->share(), *digest); }),
              "Stop the current game before starting another.");
    EXPECT_EQ(session.machine.get(), machine);

    // Made nonzero so that the comparison with a zeroed record below shows that stopping clears
    // it.
    session.link_record.offering = 1;
    stop_session(session, folder.path());
    EXPECT_FALSE(session.machine);
    EXPECT_FALSE(session.image);
    EXPECT_EQ(link_state(session.link), kLinkIdle);
    LinkRecord zero{};
    EXPECT_EQ(0, std::memcmp(&session.link_record, &zero, sizeof zero));
    EXPECT_TRUE(recorder.sizes().empty());
    EXPECT_EQ(read_bytes(sav()), save_bytes(2));
}

// With no save file, both the snapshot and save RAM are filled with 0xFF, and a failed boot does
// not create the file.
TEST_F(SessionTest, StartWithoutSaveUsesBlankSaveRam) {
    EXPECT_FALSE(start_session(session, folder.path(), builder->share(), *digest));
    ASSERT_TRUE(session.machine);
    EXPECT_TRUE(std::all_of(session.snapshot.begin(), session.snapshot.end(), [](uint8_t b) { return b == 0xFF; }));
    const uint8_t* ram = session.machine->save_ram;
    EXPECT_TRUE(std::all_of(ram, ram + kSaveImageSize, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_FALSE(std::filesystem::exists(sav()));
}

TEST_F(SessionTest, StartWhileRunningIsRefused) {
    MachineCore& core = attach_running_machine();
    // A marker in guest memory, which a restarted or reset machine would not be expected to keep.
    // The pointer check alone would miss a reset in place.
    core.write32(0x03000100, 0x12345678);
    EXPECT_EQ(error_of([&] { start_session(session, folder.path(), builder->share(), *digest); }),
              "Stop the current game before starting another.");
    EXPECT_EQ(session.machine.get(), &core);
    EXPECT_TRUE(core.running);
    EXPECT_EQ(core.read32(0x03000100), 0x12345678u);
}

// ---- capture

TEST_F(SessionTest, CaptureOnlyChangedSaves) {
    write_bytes(sav(), save_bytes(1));
    MachineCore& core = attach_running_machine();

    // Save RAM changed behind the write flag's back: not a save.
    core.save_ram[10] ^= 0xFF;
    capture_save(session);
    EXPECT_FALSE(session.pending_flag);
    // The second XOR undoes the first, so save RAM matches the snapshot again for the next step.
    core.save_ram[10] ^= 0xFF;

    // The game rewrote identical contents: nothing to write.
    core.save_written = 1;
    capture_save(session);
    EXPECT_FALSE(session.pending_flag);
    // The flag is consumed even when the contents turn out to be equal.
    EXPECT_FALSE(core.save_written);

    game_writes(save_bytes(2));
    capture_save(session);
    EXPECT_TRUE(session.pending_flag);
    EXPECT_FALSE(core.save_written);
    // A newer capture replaces one that has not been flushed. Save 2 therefore never reaches the
    // disk, and the backup below is save 1, the file that was there before.
    game_writes(save_bytes(3));
    capture_save(session);
    EXPECT_EQ(std::vector<uint8_t>(session.pending.begin(), session.pending.end()), save_bytes(3));

    test::WriteRecorder recorder;
    flush_pending_save(session, folder.path());
    EXPECT_FALSE(session.pending_flag);
    EXPECT_EQ(read_bytes(sav()), save_bytes(3));
    EXPECT_EQ(read_bytes(bak()), save_bytes(1));
    // The pending bytes stay in place after a flush; pending_flag alone says whether they still
    // need writing.
    EXPECT_EQ(session.snapshot, session.pending);

    // Flushing again writes nothing.
    size_t writes = recorder.sizes().size();
    flush_pending_save(session, folder.path());
    EXPECT_EQ(recorder.sizes().size(), writes);
}

// ---- nothing is lost

struct WriteStepFailure {
    const char* name;
    OsCall call;
    // Counted from 1 among calls of the same kind: rename 1 makes the backup and rename 2 puts the
    // new save in place.
    int nth;
    const char* step;
    bool replaced;  // the failure came after the new save was in place
    // gtest finds this overload and prints the name instead of dumping the struct's bytes.
    friend void PrintTo(const WriteStepFailure& p, std::ostream* out) { *out << p.name; }
};

class SessionWriteFailure : public SessionTest, public ::testing::WithParamInterface<WriteStepFailure> {};

TEST_P(SessionWriteFailure, PendingSaveSurvivesAndIsWrittenFirstNextFrame) {
    const WriteStepFailure& p = GetParam();
    write_bytes(sav(), save_bytes(1));
    // Three different images, 0 in the backup, 1 on disk and 2 in the game, let the checks tell
    // which file was replaced.
    write_bytes(bak(), save_bytes(0));
    MachineCore& core = attach_running_machine();
    game_writes(save_bytes(2));
    capture_save(session);
    ASSERT_TRUE(session.pending_flag);

    {
        // The fault is confined to this block, since the later frame must be able to write.
        OsFault fault(p.call, EIO, p.nth);
        std::string message = error_of([&] { run_session_frame(session, folder.path(), 0); });
        // The step, then the file it concerns.
        EXPECT_EQ(message.rfind(std::string(p.step) + " \"" + folder.path().string(), 0), 0u) << message;
    }
    // The throw ended the call before the frame ran.
    EXPECT_EQ(core.fault.kind, uint32_t(kFaultNone));
    EXPECT_TRUE(session.pending_flag);
    // The snapshot stays at save 1 even in the SyncFolder case, where the disk already holds save
    // 2. It moves on only once the whole flush has succeeded.
    EXPECT_EQ(std::vector<uint8_t>(session.snapshot.begin(), session.snapshot.end()), save_bytes(1));
    EXPECT_EQ(read_bytes(sav()), p.replaced ? save_bytes(2) : save_bytes(1));
    std::vector<uint8_t> backup = read_bytes(bak());
    // Depends on how far the write got: still save 0 if it stopped before the backup rename, save
    // 1 if it failed later.
    EXPECT_TRUE(backup == save_bytes(0) || backup == save_bytes(1));
    // An exact listing, so a temporary file left behind by the failed write would show up here.
    EXPECT_EQ(test::folder_entries(folder.path()), (std::vector<std::string>{"game.sav", "game.sav.bak"}));

    // Stop cannot drop it either.
    {
        OsFault fault(OsCall::kOpen, EIO, 1);
        EXPECT_FALSE(error_of([&] { stop_session(session, folder.path()); }).empty());
    }
    // A stop that cannot write throws before it releases anything, so the caller can try again.
    EXPECT_EQ(session.machine.get(), &core);
    EXPECT_TRUE(session.image);
    EXPECT_TRUE(session.pending_flag);

    // The next frame writes it before anything else.
    run_session_frame(session, folder.path(), 0);
    EXPECT_FALSE(session.pending_flag);
    EXPECT_EQ(read_bytes(sav()), save_bytes(2));
    // In the SyncFolder case save 2 was already the main file when this retry began. The backup
    // must still be save 1, so the retry may not replace it with a second copy of save 2.
    EXPECT_EQ(read_bytes(bak()), save_bytes(1));
    EXPECT_EQ(session.snapshot, session.pending);
}

// The call numbers mirror the sequence of system calls in a save write, so adding or removing an
// open, fsync or rename there means renumbering these rows. SyncFolder alone sets replaced,
// because it fails after the second rename. The row names become part of the test names, where
// gtest needs them unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(EveryStep, SessionWriteFailure,
                         ::testing::Values(WriteStepFailure{"CreateTemporary", OsCall::kOpen, 2, "Create temporary file for", false},
                                           WriteStepFailure{"Write", OsCall::kWrite, 1, "Write file", false},
                                           WriteStepFailure{"Flush", OsCall::kFsync, 1, "Flush file", false},
                                           WriteStepFailure{"Backup", OsCall::kRename, 1, "Back up previous save", false},
                                           WriteStepFailure{"Replace", OsCall::kRename, 2, "Replace file", false},
                                           WriteStepFailure{"SyncFolder", OsCall::kFsync, 3, "Sync folder", true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(SessionTest, DamagedSaveOnDiskKeepsTheGameSavePending) {
    write_bytes(sav(), save_bytes(1));
    attach_running_machine();
    // Damaged only after the machine has loaded the good save, as if the file changed during play.
    // The flush must refuse to overwrite it and keep the game's save pending.
    write_bytes(sav(), std::vector<uint8_t>(100, 9));
    game_writes(save_bytes(2));
    capture_save(session);
    EXPECT_EQ(error_of([&] { flush_pending_save(session, folder.path()); }),
              "Existing save is damaged. Restore or replace it explicitly before saving.");
    EXPECT_TRUE(session.pending_flag);
    EXPECT_EQ(read_bytes(sav()).size(), 100u);
}

// ---- frames

TEST_F(SessionTest, FrameWithoutMachineStillWritesPendingSave) {
    // Set by hand because there is no machine to capture from. The frame call returns false, yet
    // it writes the save first.
    session.pending = image_from(save_bytes(4));
    session.pending_flag = 1;
    EXPECT_FALSE(run_session_frame(session, folder.path(), 0));
    EXPECT_FALSE(session.pending_flag);
    EXPECT_EQ(read_bytes(sav()), save_bytes(4));
}

TEST_F(SessionTest, FramePointsTheMachineAtTheLinkRecord) {
    MachineCore& core = attach_running_machine();
    // Clears the pointer the helper has set, so the check proves that running a frame sets it
    // again.
    core.link_record = nullptr;
    run_session_frame(session, folder.path(), 0);
    EXPECT_EQ(core.link_record, &session.link_record);
}

TEST_F(SessionTest, PictureAndSoundViews) {
    EXPECT_EQ(session_framebuffer(session).pixels, nullptr);
    EXPECT_EQ(session_framebuffer(session).count, 0u);
    EXPECT_EQ(session_audio_samples(session).samples, nullptr);
    EXPECT_EQ(session_audio_samples(session).count, 0u);

    MachineCore& core = attach_running_machine();
    // The audio view counts single samples, two per pair: 549 pairs give 1098. Pair 1 therefore
    // appears as samples 2 and 3.
    core.pair_count = 549;
    core.audio_buffer[1] = AudioPair{-5, 7};
    FramebufferView picture = session_framebuffer(session);
    AudioView sound = session_audio_samples(session);
    // The view points at the machine's own framebuffer rather than a copy, so it must not be used
    // after the machine is gone.
    EXPECT_EQ(picture.pixels, core.framebuffer);
    EXPECT_EQ(picture.count, 38400u);
    EXPECT_EQ(sound.count, 1098u);
    EXPECT_EQ(sound.samples[2], -5);
    EXPECT_EQ(sound.samples[3], 7);
}

// Unlike stop_session, destroying the session drops a pending save. A caller who wants to keep it
// has to flush or stop first.
TEST_F(SessionTest, DestroyReleasesWithoutWriting) {
    attach_running_machine();
    game_writes(save_bytes(5));
    capture_save(session);
    test::WriteRecorder recorder;
    destroy_session(session);
    EXPECT_FALSE(session.machine);
    EXPECT_FALSE(session.image);
    EXPECT_FALSE(session.link);
    EXPECT_TRUE(recorder.sizes().empty());
    EXPECT_FALSE(std::filesystem::exists(sav()));
}

// ---- an image that boots

// The first scene writes the main save at every frame and yields.
class BootingSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        rom = new RomBuilder(test::bootable_rom());
        test::ScriptWriter script(test::kBootScript);
        // Taken before the first op is emitted, so the operand at the end leads back to the start
        // and the script repeats.
        const uint32_t loop = script.here();
        script.op(95).op(5).op(12).u32(loop);
        script.write_to(*rom);
        // The script has to be in the ROM by now, or the digest would not match the image that
        // start() shares.
        digest = new std::string(rom->sha256_hex());
    }
    static void TearDownTestSuite() {
        delete rom;
        delete digest;
    }
    void SetUp() override { session.link = make_cable_link(); }

    std::filesystem::path sav() const { return save_file_path(folder.path()); }
    std::filesystem::path bak() const { return save_backup_path(folder.path()); }
    // Returns a copy, which later frames cannot change. It needs a machine to be present.
    std::vector<uint8_t> save_ram() const {
        return std::vector<uint8_t>(session.machine->save_ram, session.machine->save_ram + kSaveImageSize);
    }
    bool start() { return start_session(session, folder.path(), rom->share(), *digest); }

    static inline RomBuilder* rom = nullptr;
    static inline std::string* digest = nullptr;
    TempFolder folder;
    GameSession session{};
};

TEST_F(BootingSession, TheSaveFormattedAtBootIsOnDiskBeforeTheFirstFrame) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(runs_without_fault(session));
    EXPECT_FALSE(session.pending_flag);
    EXPECT_EQ(read_bytes(sav()), save_ram());
    // Guards the equality above, which would also hold if the file and save RAM were both still
    // blank.
    EXPECT_NE(read_bytes(sav()), std::vector<uint8_t>(kSaveImageSize, 0xFF)) << "the boot formatted the save";
    // There was no earlier file to keep, so the first write makes no backup.
    EXPECT_FALSE(std::filesystem::exists(bak()));
}

TEST_F(BootingSession, AFrameThatChangesTheSaveWritesItAtItsEnd) {
    ASSERT_TRUE(start());
    const std::vector<uint8_t> booted = read_bytes(sav());
    {
        // The same progress saved again: nothing to write.
        test::WriteRecorder recorder;
        ASSERT_TRUE(run_session_frame(session, folder.path(), 0));
        EXPECT_TRUE(recorder.sizes().empty());
    }
    // Changes guest memory rather than save RAM, so the difference reaches the save through the
    // script's own save op on the next frame.
    session.machine->write8(kPlayerName, 'Q');
    ASSERT_TRUE(run_session_frame(session, folder.path(), 0));
    EXPECT_FALSE(session.pending_flag);
    EXPECT_NE(save_ram(), booted);
    EXPECT_EQ(read_bytes(sav()), save_ram());
    EXPECT_EQ(read_bytes(bak()), booted);
}

TEST_F(BootingSession, AFailedFlushAfterBootLeavesTheGameRunningWithTheSavePending) {
    {
        // The path fragment limits the fault to opening the temporary file, so the count is 1
        // here, while the unfiltered table above needs 2.
        OsFault fault(OsCall::kOpen, ENOSPC, 1, "game.sav.tmp-");
        EXPECT_EQ(error_of([&] { start(); }), "Create temporary file for \"" + sav().string() + "\": " +
                                                  std::strerror(ENOSPC));
    }
    // start_session can throw after the boot has succeeded. The session is then live, so an
    // exception does not mean that there is no machine to stop.
    ASSERT_TRUE(session.machine);
    EXPECT_TRUE(runs_without_fault(session));
    EXPECT_TRUE(session.pending_flag);
    EXPECT_FALSE(std::filesystem::exists(sav()));
    flush_pending_save(session, folder.path());
    EXPECT_EQ(read_bytes(sav()), save_ram());
}

}  // namespace
}  // namespace pn
