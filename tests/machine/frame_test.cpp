// Boot, the frame driver, the interrupt handler, the sample sink and the
// fault record.
#include <gtest/gtest.h>

#include <vector>

#include "machine/frame.h"
#include "machine/machine_core.h"
#include "services/display_shadows.h"
#include "support/bootable_rom.h"
#include "support/guest_builder.h"
#include "support/script_writer.h"

namespace pn {
namespace {

using test::GuestWriter;

// Bus addresses of registers that are also reached by their kReg offsets. Bus writes have the
// effects a game's write would have, while set_io16 plants a value. The difference matters for IF,
// where a 1 written over the bus acknowledges a request instead of raising it.
constexpr uint32_t kIe = 0x04000200;
constexpr uint32_t kIf = 0x04000202;
constexpr uint32_t kIme = 0x04000208;
constexpr uint32_t kDispstat = 0x04000004;
// Guest word that is 1 once the game's work for a frame is done. run_frame clears it before that
// work, and the V-blank commits sprites and display shadows only when it finds it set.
constexpr uint32_t kFrameFinished = 0x03001F5C;
// Any non-zero value here holds back a soft reset, whether it comes from the keys or from the
// request word below.
constexpr uint32_t kSoftResetBlocked = 0x03001F98;
constexpr uint32_t kSoftResetAsked = 0x03002C5C;
constexpr uint32_t kVblankCallback = 0x03002B90;
// The V-blank service sets bit 0 here and keeps the other bits, so tests read it to learn whether
// the service got past the reset check.
constexpr uint32_t kCheckFlags = 0x03007FF8;
// A set bit means held, as in run_frame's argument. KEYINPUT stores the opposite, so holding these
// four keys reads there as 0x03FF & ~0x000F = 0x03F0.
constexpr KeyMask kResetKeys = 0x000F;  // A, B, Select, Start

// Gives each test a hardware core that run_frame accepts although the game's own start-up has not
// run. Tests of several cases build further cores from the same image.
class FrameTest : public ::testing::Test {
protected:
    // The image is built once for the suite. A core keeps a pointer to these bytes and not a copy,
    // so they have to outlive the cores, which are gone before TearDownTestSuite runs.
    static void SetUpTestSuite() { rom_ = new std::vector<uint8_t>(test::RomBuilder().bytes()); }
    static void TearDownTestSuite() {
        delete rom_;
        rom_ = nullptr;
    }
    void SetUp() override { core_ = test::make_hardware_core(*rom_); }

    MachineCore& core() { return *core_; }
    const FaultRecord& fault() { return core().fault; }
    void expect_fault(uint32_t kind, uint32_t detail, uint32_t opcode, uint32_t address) {
        EXPECT_EQ(fault().kind, kind);
        EXPECT_EQ(fault().detail, detail);
        EXPECT_EQ(fault().opcode, opcode);
        EXPECT_EQ(fault().address, address);
    }
    // IF as the video unit would leave it, with the same bits enabled and IME on.
    void pend(uint16_t bits) {
        // Only prepares the registers; nothing is served until the test calls service_interrupts
        // or lets the video unit run.
        core().set_io16(kRegIf, bits);
        core().set_io16(kRegIe, bits);
        core().set_io16(kRegIme, 1);
    }
    // Keys latched so the V-blank sees A+B+Select+Start held.
    void hold_reset_keys() { core().set_io16(kRegKeyinput, uint16_t(~kResetKeys & 0x03FF)); }

    static std::vector<uint8_t>* rom_;
    std::unique_ptr<MachineCore> core_;
};

std::vector<uint8_t>* FrameTest::rom_ = nullptr;

// A sound driver whose runner already failed records kind 10 when the V-blank
// reaches it, which shows how far the V-blank work went.
void fail_sound_driver(MachineCore& core) { core.sound_runner.error = 5; }

// A synthetic image that boots and whose main script yields every frame, so
// that whole frames of game work run.
class BootedFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::RomBuilder rom = test::bootable_rom();
        test::ScriptWriter script(test::kBootScript);
        // The address has to be taken before the first opcode is emitted, because it is the
        // operand that sends the script back to its start.
        const uint32_t loop = script.here();
        script.op(5).op(12).u32(loop);
        script.write_to(rom);
        rom_ = new std::vector<uint8_t>(rom.bytes());
    }
    static void TearDownTestSuite() {
        delete rom_;
        rom_ = nullptr;
    }
    void SetUp() override {
        core_ = test::make_core();
        // Boots again for each test, and for tests that call SetUp() in a loop. A failed boot ends
        // the test here, since the cases below need a running machine.
        ASSERT_TRUE(boot_machine(*core_, rom_->data(), rom_->size(), nullptr));
    }
    MachineCore& core() { return *core_; }

    static std::vector<uint8_t>* rom_;
    std::unique_ptr<MachineCore> core_;
};

std::vector<uint8_t>* BootedFrameTest::rom_ = nullptr;

TEST_F(BootedFrameTest, FramesRunTheGameWorkAndMarkItFinished) {
    EXPECT_EQ(core().io16(kRegIme), 1) << "interrupts on after the boot";
    for (uint64_t frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        const uint32_t random = core().read32(0x03000000);
        ASSERT_TRUE(run_frame(core(), 0));
        EXPECT_NE(core().read32(0x03000000), random) << "the random source steps once a frame";
        EXPECT_EQ(core().frame_counter, frame);
        EXPECT_EQ(core().read32(kFrameFinished), 1u);
        EXPECT_EQ(core().read32(kSoftResetAsked), 0u);
        if (frame == 1) {
            EXPECT_EQ(core().pair_count, 385u);
        } else {
            EXPECT_TRUE(core().pair_count == 548 || core().pair_count == 549) << core().pair_count;
        }
        EXPECT_EQ(core().io16(kRegIme), 1);
        EXPECT_EQ(core().read16(kCheckFlags) & 1, 1) << "the V-blank was served";
    }
}

TEST_F(BootedFrameTest, GameFlagBit4AsksForASoftResetAtTheNextVblank) {
    ASSERT_TRUE(run_frame(core(), 0));
    // The request takes two frames. The game work of the next frame sees bit 4 and sets the
    // request word; the V-blank at the start of the frame after that finds the word and reboots.
    core().write8(0x03002180, 0x10);
    ASSERT_TRUE(run_frame(core(), 0));
    EXPECT_EQ(core().read32(kSoftResetAsked), 1u);
    EXPECT_EQ(core().frame_counter, 2u);
    ASSERT_TRUE(run_frame(core(), 0)) << "the reboot succeeds";
    // The rebooting call does not go on to the game's work, so the counter is 0 and not 1, and the
    // new video unit has not advanced.
    EXPECT_EQ(core().frame_counter, 0u);
    EXPECT_EQ(core().video.total_cycles, 0u);
}

TEST_F(BootedFrameTest, TheVblankAfterAFinishedFrameCommitsTheDisplayShadows) {
    ASSERT_TRUE(run_frame(core(), 0));
    core().write16(kShadowDispcnt, 0x1340);
    // Adds the dirty bit to those already set, so other shadows waiting for a commit are not lost.
    // The next run_frame reaches the V-blank before the game's work, which is why one call is
    // enough.
    core().write32(kShadowDirty, core().read32(kShadowDirty) | 1);
    ASSERT_TRUE(run_frame(core(), 0));
    EXPECT_EQ(core().io16(kRegDispcnt), 0x1340);
}

TEST_F(BootedFrameTest, GameFlagBit5RunsTheSaveResetOnce) {
    ASSERT_TRUE(run_frame(core(), 0));
    core().write8(0x03002180, 0x20);
    core().write32(0x02004720, 0x12345678);
    // Marks the last word of the block as well as the first: 0x7FFC + 4 is 0x8000, so both ends of
    // the 32 KiB are checked. The flag bit has to be gone afterwards, or the reset would repeat
    // each frame.
    core().write32(0x02004720 + 0x7FFC, 0x12345678);
    ASSERT_TRUE(run_frame(core(), 0));
    EXPECT_EQ(core().read8(0x03002180) & 0x20, 0);
    EXPECT_EQ(core().read32(0x02004720), 0u) << "32 KiB cleared";
    EXPECT_EQ(core().read32(0x02004720 + 0x7FFC), 0u);
    EXPECT_EQ(core().fault.kind, 0u);
}

TEST_F(BootedFrameTest, AnyNonZeroGameErrorByteIsAFault) {
    for (uint8_t value : {uint8_t(1), uint8_t(0x80)}) {
        SCOPED_TRACE(int(value));
        // A core with a fault refuses further frames, so the second value needs a freshly booted
        // one. 0x80 shows that the whole byte is tested, not just bit 0.
        SetUp();
        ASSERT_TRUE(run_frame(core(), 0));
        core().write8(0x03002E30, value);
        EXPECT_FALSE(run_frame(core(), 0));
        EXPECT_EQ(core().fault.kind, kFaultGameErrorByte);
        EXPECT_EQ(core().fault.address, 0x03002E30u);
    }
}

// ---------------------------------------------------------------- record_fault

TEST_F(FrameTest, FirstFaultWins) {
    // record_fault returns false even when it stores the fault, so a failing step can return its
    // result directly.
    EXPECT_FALSE(record_fault(core(), kFaultActors, 3, 0x8D, 0x08123456));
    expect_fault(kFaultActors, 3, 0x8D, 0x08123456);
    EXPECT_FALSE(record_fault(core(), kFaultSoundDriver, 1, 2, 3));
    // Raises the bad access flag after a fault is already stored. The flag replaces kind and
    // address only while the first fault is being recorded, so the actor fault has to stay as it
    // is.
    core().read8(0x01000000);
    EXPECT_FALSE(record_fault(core(), kFaultBadAccess, 0, 0, 0x01000000));
    expect_fault(kFaultActors, 3, 0x8D, 0x08123456);
}

TEST_F(FrameTest, BadAccessOverridesKindAndAddress) {
    const struct {
        uint32_t kind, detail, opcode, address;
    } cases[] = {{kFaultEventScript, 3, 0x1C, 0x08200000}, {kFaultBoot, 0, 0, 0x03007FF0},
                 {kFaultInterrupt, 0, 1, 0x08001235}, {kFaultAudioOverflow, 0, 0, 0}};
    for (const auto& c : cases) {
        auto fresh = test::make_hardware_core(*rom_);
        // Two bad reads in a row: the first address, 0x01000000, is the one that is kept. The
        // caller's detail and opcode survive, so the record still tells which step was running.
        fresh->read32(0x01000000);
        fresh->read8(0x10000000);
        record_fault(*fresh, c.kind, c.detail, c.opcode, c.address);
        EXPECT_EQ(fresh->fault.kind, uint32_t(kFaultBadAccess)) << c.kind;
        EXPECT_EQ(fresh->fault.detail, c.detail);
        EXPECT_EQ(fresh->fault.opcode, c.opcode);
        EXPECT_EQ(fresh->fault.address, 0x01000000u);
    }
}

// ---------------------------------------------------------------- boot

TEST_F(FrameTest, BootRefusesAMissingOrWrongSizedImage) {
    // One byte too few and one too many, because the size must match exactly. The last case below
    // pairs a good pointer with size 0.
    std::vector<uint8_t> short_image(kRomSize - 1), long_image(kRomSize + 1);
    const struct {
        const uint8_t* rom;
        uint64_t size;
    } cases[] = {{nullptr, kRomSize}, {nullptr, 0}, {short_image.data(), short_image.size()},
                 {long_image.data(), long_image.size()}, {rom_->data(), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        for (auto boot : {&boot_machine, &boot_hardware}) {
            auto fresh = test::make_core();
            // A leftover counter shows that a refused boot still resets the core before it records
            // the fault.
            fresh->frame_counter = 9;
            EXPECT_FALSE(boot(*fresh, c.rom, c.size, nullptr));
            EXPECT_EQ(fresh->fault.kind, uint32_t(kFaultBoot));
            EXPECT_EQ(fresh->fault.detail, 0u);
            EXPECT_EQ(fresh->fault.opcode, 0u);
            EXPECT_EQ(fresh->fault.address, 0x08000000u);
            EXPECT_EQ(fresh->running, 0);
            EXPECT_EQ(fresh->frame_counter, 0u);
            EXPECT_FALSE(run_frame(*fresh, 0));
        }
    }
}

TEST_F(FrameTest, BootStopsAtTheGameStartUpWork) {
    // The sound driver set-up, the third start-up step, is not native yet.
    std::vector<uint8_t> save(kSaveRamSize);
    for (size_t i = 0; i < save.size(); ++i) save[i] = uint8_t(i * 7);
    auto fresh = test::make_core();
    // This plain image gets past the hardware set-up and fails in the game's start-up work. The
    // save has been copied in by then, while the video unit has not advanced and the machine is
    // not marked as running.
    EXPECT_FALSE(boot_machine(*fresh, rom_->data(), rom_->size(), save.data()));
    EXPECT_EQ(fresh->fault.kind, uint32_t(kFaultBoot));
    EXPECT_EQ(fresh->fault.address, 0x03007FF0u);
    EXPECT_EQ(fresh->fault.detail, 0u);
    EXPECT_EQ(fresh->fault.opcode, 0u);
    EXPECT_EQ(fresh->running, 0);
    EXPECT_EQ(std::memcmp(fresh->save_ram, save.data(), kSaveRamSize), 0);
    EXPECT_EQ(fresh->io16(kRegIme), 0);  // IME is only switched on after those steps
    EXPECT_EQ(fresh->video.total_cycles, 0u);
    EXPECT_FALSE(run_frame(*fresh, 0));
}

TEST_F(FrameTest, BootRebuildsADirtyCore) {
    MachineCore& c = core();
    c.frame_counter = 12;
    c.soft_reset_requested = 1;
    c.pair_count = 30;
    // Address 0 is not readable, so this raises the bad access flag. The boot has to drop both the
    // flag and the fault, or the rebuilt core could not run.
    c.read8(0);
    record_fault(c, kFaultActors, 1, 2, 3);
    std::memset(c.ewram, 0x55, sizeof c.ewram);
    c.framebuffer[100] = 0x12345678;
    ASSERT_TRUE(boot_hardware(c, rom_->data(), rom_->size(), nullptr));
    EXPECT_EQ(c.fault.kind, 0u);
    EXPECT_EQ(c.bad_access, 0);
    EXPECT_EQ(c.frame_counter, 0u);
    EXPECT_EQ(c.soft_reset_requested, 0);
    EXPECT_EQ(c.pair_count, 0u);
    // boot_hardware builds the units but does not start the machine, so run_frame would still
    // refuse this core.
    EXPECT_EQ(c.running, 0);
    EXPECT_EQ(c.ewram[1234], 0);
    EXPECT_EQ(c.framebuffer[100], 0u);
    EXPECT_EQ(c.save_ram[0], 0xFF);  // erased: no save given
}

TEST_F(FrameTest, HardwareBootBuildsTheUnits) {
    MachineCore& c = core();
    EXPECT_EQ(c.rom_data, rom_->data());
    EXPECT_EQ(c.rom_size, kRomSize);
    // The timers live inside the video unit and point back to the core, and the video unit holds
    // pointers to the core and its framebuffer. A booted core therefore has to stay at the same
    // address.
    EXPECT_EQ(c.timer_unit, &c.video.timers);
    EXPECT_EQ(c.video.timers.core, &c);
    EXPECT_NE(c.video.handler, nullptr);
    EXPECT_EQ(c.video.user, &c);
    EXPECT_EQ(c.video.framebuffer, c.framebuffer);
    EXPECT_EQ(c.video.line, 0u);
    // Bit 2 is the V-count match flag. It is set because the current line and the match line are
    // both 0.
    EXPECT_EQ(c.io16(kRegDispstat), 0x0004);
    EXPECT_EQ(c.io16(kRegVcount), 0);
    EXPECT_EQ(c.io16(kRegKeyinput), 0x03FF);
    EXPECT_EQ(c.io16(kRegIme), 0);
    for (const ScriptRunner* r : {&c.event_runner, &c.actor_runner}) {
        EXPECT_EQ(r->core, &c);
        EXPECT_EQ(r->routine_table, nullptr);
        EXPECT_EQ(r->error, 0u);
    }
    for (const ServiceRunner* r : {&c.background_runner, &c.effect_runner, &c.window_runner, &c.sound_runner})
        EXPECT_EQ(r->core, &c);
}

TEST_F(FrameTest, ConsoleStateSetUp) {
    MachineCore& c = core();
    EXPECT_TRUE(init_console_state(c));
    EXPECT_EQ(c.io16(kRegWaitcnt), 0x45B6);
    EXPECT_EQ(c.io16(0x008), 8);
    EXPECT_EQ(c.read32(0x040000D4), 0x080000FCu);
    EXPECT_EQ(c.read32(0x040000D8), 0x03002280u);
    EXPECT_EQ(c.read32(0x040000DC), 0x04000200u);  // the transfer ran: enable cleared
    EXPECT_EQ(c.read32(0x03002280), c.read32(0x080000FC));
    // The console's BIOS jumps through the pointer at 0x03007FFC on an interrupt, so it has to
    // name the copied code block and not its source in the image.
    EXPECT_EQ(c.read32(0x03007FFC), 0x03002280u);
    // 0x2003 enables V-blank (bit 0), H-blank (bit 1) and the cartridge interrupt (bit 13).
    EXPECT_EQ(c.io16(kRegIe), 0x2003);
    EXPECT_EQ(c.io16(kRegDispstat), 0x000C);  // V-blank interrupt on; line 0 still matches
    EXPECT_EQ(c.read32(0x03000000), 15042u);
    EXPECT_EQ(c.read32(0x03000004), 19955u);
    EXPECT_EQ(c.read32(0x03000008), 1u);
    const uint16_t pattern[16] = {0x1111, 0x2222, 0x4444, 0x8888, 0x0101, 0x1010, 0x5555, 0xAAAA,
                                  0x1100, 0x0011, 0x55AA, 0xAA55, 0x5A5A, 0xA5A5, 0x0123, 0x4567};
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(c.read16(0x030051B8 + 2 * i), pattern[i]) << i;
    EXPECT_EQ(c.bad_access, 0);
}

// ---------------------------------------------------------------- run_frame

TEST_F(FrameTest, RunFrameDoesNothingUnlessRunningWithoutFault) {
    core().running = 0;
    // A stopped machine is refused without a fault being recorded. The second half starts it
    // again, so that the stored fault alone has to cause the refusal.
    EXPECT_FALSE(run_frame(core(), 0));
    EXPECT_EQ(core().video.total_cycles, 0u);
    EXPECT_EQ(core().fault.kind, 0u);

    core().running = 1;
    record_fault(core(), kFaultActors, 0, 0, 0);
    // A leftover count that a refused frame must not clear. Likewise the key argument 0x3FF must
    // not be latched, as it would turn KEYINPUT into 0.
    core().pair_count = 5;
    EXPECT_FALSE(run_frame(core(), 0x3FF));
    EXPECT_EQ(core().video.total_cycles, 0u);
    EXPECT_EQ(core().pair_count, 5u);
    EXPECT_EQ(core().io16(kRegKeyinput), 0x03FF);
}

TEST_F(FrameTest, RunFrameAdvancesTheShortFrameThenTheGameWorkFails) {
    GuestWriter(core()).put32(kFrameFinished, 1);
    // Held keys 0x0030 are stored inverted: 0x03FF & ~0x0030 = 0x03CF.
    EXPECT_FALSE(run_frame(core(), 0x0030));
    EXPECT_EQ(core().video.total_cycles, uint64_t(kFirstFrameCycles));
    EXPECT_EQ(core().video.line, 160u);
    EXPECT_EQ(core().io16(kRegKeyinput), 0x03CF);
    EXPECT_EQ(core().read32(kFrameFinished), 0u);  // cleared before the game's work
    // No scene was entered: the main script fetches at guest address 0, a bad access.
    expect_fault(kFaultBadAccess, 5, core().fault.opcode, 0);
    // The counter moves only when a frame completes. The second call then finds the stored fault
    // and returns before any video time passes.
    EXPECT_EQ(core().frame_counter, 0u);
    EXPECT_FALSE(run_frame(core(), 0));
    EXPECT_EQ(core().video.total_cycles, uint64_t(kFirstFrameCycles));
}

TEST_F(FrameTest, FaultInTheHardwareStepEndsTheFrame) {
    // An enabled timer interrupt has no native service: kind 11 with its bit.
    core().write16(0x04000100, 0xF000);
    // The reload value 0xF000 leaves 0x1000 cycles until the overflow, well inside the short
    // frame. It is written first because enabling the timer copies it into the counter. 0x00C0
    // sets the enable and interrupt bits.
    core().write16(0x04000102, 0x00C0);
    core().write16(kIe, 0x0008);
    core().write16(kIme, 1);
    EXPECT_FALSE(run_frame(core(), 0));
    expect_fault(kFaultInterrupt, 0, 0x0008, 0x04000202);
    // The step ran to its end; the request stays unacknowledged.
    EXPECT_EQ(core().video.total_cycles, uint64_t(kFirstFrameCycles));
    EXPECT_EQ(core().io16(kRegIf) & 8, 8);
    EXPECT_EQ(core().io16(kRegIme), 1);
    EXPECT_EQ(core().read32(kFrameFinished), 0u);  // the game's work never started
}

TEST_F(FrameTest, ResetKeysAtTheVblankRebootTheMachine) {
    // The request reaches the handler only with all three switches on: DISPSTAT bit 3, IE bit 0
    // and IME. This core has not been through init_console_state, so the test sets them itself.
    core().write16(kDispstat, 0x0008);
    core().write16(kIe, 0x0001);
    core().write16(kIme, 1);
    // Marks one byte of otherwise erased save RAM. The reboot resets the core that holds this
    // save, so the contents have to be carried across the reset.
    core().save_ram[5] = 0x42;
    core().pair_count = 3;
    EXPECT_FALSE(run_frame(core(), kResetKeys));
    // The result is the reboot's: here the game's start-up work is not native yet.
    expect_fault(kFaultBoot, 0, 0, 0x03007FF0);
    EXPECT_EQ(core().frame_counter, 0u);
    EXPECT_EQ(core().pair_count, 0u);
    EXPECT_EQ(core().soft_reset_requested, 0);
    EXPECT_EQ(core().video.total_cycles, 0u);
    EXPECT_EQ(core().save_ram[5], 0x42);  // the reboot keeps the current save RAM
    EXPECT_EQ(core().save_ram[6], 0xFF);
}

TEST_F(FrameTest, SoftResetRequestAtTheVblank) {
    // 0x03FF resets because it contains the four keys, while 0x000E lacks A and 0x0007 lacks
    // Start. The blocked value 0x100 has an empty low byte, so it shows that the whole word is
    // tested.
    const struct {
        KeyMask keys;
        uint32_t blocked, asked;
        bool reset;
    } cases[] = {
        {kResetKeys, 0, 0, true},          {0x03FF, 0, 0, true},  {0x000E, 0, 0, false}, {0x0007, 0, 0, false},
        {kResetKeys, 1, 0, false},         {0, 0, 1, true},       {0, 0x100, 1, false},  {0x03F0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.keys << " " << c.blocked << " " << c.asked);
        auto fresh = test::make_hardware_core(*rom_);
        GuestWriter(*fresh).put32(kSoftResetBlocked, c.blocked).put32(kSoftResetAsked, c.asked);
        fresh->set_io16(kRegKeyinput, uint16_t(~c.keys & 0x03FF));
        // Works as a marker: the sound driver comes after the reset check, so its fault appears
        // exactly in those cases where no reset was taken.
        fail_sound_driver(*fresh);
        fresh->set_io16(kRegIf, 1);
        fresh->set_io16(kRegIe, 1);
        service_interrupts(*fresh, 1);
        EXPECT_EQ(fresh->soft_reset_requested, c.reset ? 1 : 0);
        // The V-blank request is acknowledged on both paths, including the one that leaves early
        // for a reset.
        EXPECT_EQ(fresh->io16(kRegIf), 0);
        if (c.reset) {
            // The rest of the V-blank work is skipped, the sound driver included.
            EXPECT_EQ(fresh->fault.kind, 0u);
            EXPECT_EQ(fresh->read16(kCheckFlags), 0);
        } else {
            EXPECT_EQ(fresh->fault.kind, uint32_t(kFaultSoundDriver));
            EXPECT_EQ(fresh->read16(kCheckFlags) & 1, 1);
        }
    }
}

// ---------------------------------------------------------------- service_interrupts

TEST_F(FrameTest, VblankWithoutAFinishedFrameRunsOnlyTheSoundDriver) {
    // These three values come back as detail, opcode and address of the fault. They show that the
    // driver's own error report is passed on unchanged.
    core().sound_runner.error = 5;
    core().sound_runner.opcode = 6;
    core().sound_runner.address = 0x08765432;
    // The callback address has no native routine, so calling it would record an interrupt fault.
    // Getting the sound fault instead proves that it was skipped. The planted 0x0010 has to
    // survive as 0x0011.
    GuestWriter(core()).put32(kVblankCallback, 0x08001234).put16(kCheckFlags, 0x0010);
    pend(0x0001);
    service_interrupts(core(), 1);
    expect_fault(kFaultSoundDriver, 5, 6, 0x08765432);
    EXPECT_EQ(core().io16(kRegIf), 0);
    EXPECT_EQ(core().read16(kCheckFlags), 0x0011);
    EXPECT_EQ(core().read32(0x040000DC), 0u);  // no sprite copy
    EXPECT_EQ(core().io16(kRegIme), 1);          // restored
}

TEST_F(FrameTest, VblankAfterAFinishedFrameCommitsIt) {
    GuestWriter(core()).put32(kFrameFinished, 1);
    fail_sound_driver(core());
    pend(0x0001);
    service_interrupts(core(), 1);
    // DMA channel 3 keeps its source and destination after the copy, so the registers show what
    // ran: 0x100 words from the sprite buffer to OAM, with the enable bit cleared.
    EXPECT_EQ(core().read32(0x040000D4), 0x03003080u);
    EXPECT_EQ(core().read32(0x040000D8), 0x07000000u);
    EXPECT_EQ(core().read32(0x040000DC), 0x04000100u);  // the sprite copy ran
    EXPECT_EQ(fault().kind, uint32_t(kFaultSoundDriver));  // the ring was empty and the queue drained
    EXPECT_EQ(core().read16(kCheckFlags) & 1, 1);
}

TEST_F(FrameTest, VblankCallbackAndRingFaults) {
    // The callback runs first, then the deferred ring, then the sound driver, so the fault tells
    // how far the work got. Unequal ring indices mean a waiting entry, which faults here. Equal
    // ones, such as 7 and 7, mean an empty ring, and the sound driver is reached.
    const struct {
        uint32_t callback;
        uint8_t ring_read, ring_write;
        FaultRecord expected;
    } cases[] = {
        {0x08001234, 0, 0, {kFaultInterrupt, 0, 1, 0x08001234}},
        // The lane game's step without an actor table reads actor 10 off the map.
        {0x080864B5, 0, 0, {kFaultBadAccess, 0, 1, 0x00000430}},
        {0x08001234, 1, 2, {kFaultInterrupt, 0, 1, 0x08001234}},  // the first fault is kept
        {0, 3, 4, {kFaultDeferredRing, 0, 0, 0x03000C40}},
        {0, 7, 7, {kFaultSoundDriver, 5, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.callback);
        auto fresh = test::make_hardware_core(*rom_);
        GuestWriter(*fresh)
            .put32(kFrameFinished, 1)
            .put32(kVblankCallback, c.callback)
            .put8(0x030034A0, c.ring_read)
            .put8(0x03002E20, c.ring_write);
        fail_sound_driver(*fresh);
        fresh->set_io16(kRegIf, 1);
        fresh->set_io16(kRegIe, 1);
        service_interrupts(*fresh, 1);
        EXPECT_EQ(fresh->fault.kind, c.expected.kind);
        EXPECT_EQ(fresh->fault.detail, c.expected.detail);
        EXPECT_EQ(fresh->fault.opcode, c.expected.opcode);
        EXPECT_EQ(fresh->fault.address, c.expected.address);
        // The served flag is set even when a step of the V-blank work has failed.
        EXPECT_EQ(fresh->read16(kCheckFlags) & 1, 1);
    }
}

TEST_F(FrameTest, ServicesRunInOrderVblankHblankVcountOthers) {
    // if_after shows which requests were acknowledged. For 0x0007, V-blank clears bit 0, H-blank
    // clears bit 1 and then fails, and V-count stays pending as 0x0004. The remaining sources are
    // reported together and not acknowledged, so 0x3F09 leaves 0x3F08.
    const struct {
        uint16_t pending;
        FaultRecord expected;
        uint16_t if_after;
    } cases[] = {
        // V-blank served (a reset is asked, so it succeeds), then H-blank fails.
        {0x0007, {kFaultInterrupt, 0, 2, 0x21}, 0x0004},
        {0x0006, {kFaultInterrupt, 0, 2, 0x21}, 0x0004},
        {0x0005, {kFaultInterrupt, 0, 4, 0x43}, 0x0000},
        {0x0044, {kFaultInterrupt, 0, 4, 0x43}, 0x0040},
        {0x3F09, {kFaultInterrupt, 0, 0x3F08, 0x04000202}, 0x3F08},
        {0x0080, {kFaultInterrupt, 0, 0x0080, 0x04000202}, 0x0080},
        {0x0001, {kFaultNone, 0, 0, 0}, 0x0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pending);
        auto fresh = test::make_hardware_core(*rom_);
        // The reset request lets the V-blank service finish without a fault. The bytes 0x21 and
        // 0x43 are mode values the H-blank and V-count services reject, and as the fault address
        // they name the service that failed.
        GuestWriter(*fresh).put32(kSoftResetAsked, 1).put8(0x03001F6C, 0x21).put8(0x03002178, 0x43);
        fresh->set_io16(kRegIf, c.pending);
        fresh->set_io16(kRegIe, 0x3FFF);
        fresh->set_io16(kRegIme, 1);
        service_interrupts(*fresh, c.pending);
        EXPECT_EQ(fresh->fault.kind, c.expected.kind);
        EXPECT_EQ(fresh->fault.opcode, c.expected.opcode);
        EXPECT_EQ(fresh->fault.address, c.expected.address);
        EXPECT_EQ(fresh->io16(kRegIf), c.if_after);
        EXPECT_EQ(fresh->io16(kRegIme), 1);
    }
}

TEST_F(FrameTest, TheHandlerRestoresTheImeItFound) {
    // Both start values are needed: a handler that simply switched IME on at its end would pass
    // with 1 and fail with 0.
    for (uint16_t ime : {uint16_t(0), uint16_t(1)}) {
        SCOPED_TRACE(ime);
        auto fresh = test::make_hardware_core(*rom_);
        GuestWriter(*fresh).put32(kSoftResetAsked, 1);
        fresh->set_io16(kRegIf, 1);
        fresh->set_io16(kRegIe, 1);
        fresh->set_io16(kRegIme, ime);
        service_interrupts(*fresh, 1);
        EXPECT_EQ(fresh->fault.kind, 0u);
        EXPECT_EQ(fresh->io16(kRegIme), ime);
    }
}

TEST_F(FrameTest, LaterServicesTestTheLiveRequests) {
    // Pending names only H-blank, but IF has it cleared: nothing to serve.
    core().set_io16(kRegIe, 0x0006);
    core().set_io16(kRegIf, 0x0000);
    service_interrupts(core(), 0x0002);
    EXPECT_EQ(fault().kind, 0u);
    // Pending is empty, but an enabled V-count request is live (its mode
    // byte is out of range, so serving it fails and shows that it ran).
    core().write8(0x03002178, 3);
    core().set_io16(kRegIf, 0x0004);
    // The V-count request is enabled by the 0x0006 written to IE above, so it is served from the
    // live registers although the argument is 0.
    service_interrupts(core(), 0);
    expect_fault(kFaultInterrupt, 0, 4, 3);
    // The request is acknowledged before the service looks at its mode byte, so IF is clear even
    // though the service failed.
    EXPECT_EQ(core().io16(kRegIf), 0);
    // A disabled request is not served.
    auto fresh = test::make_hardware_core(*rom_);
    // IE is still 0 on this new core, so the timer request stays unserved and no fault appears.
    fresh->set_io16(kRegIf, 0x0008);
    service_interrupts(*fresh, 0);
    EXPECT_EQ(fresh->fault.kind, 0u);
}

TEST_F(FrameTest, NothingIsServedAfterAFault) {
    record_fault(core(), kFaultActors, 0, 0, 0);
    pend(0x000F);
    hold_reset_keys();
    service_interrupts(core(), 0x000F);
    // The requests stay pending: the handler returns before it acknowledges anything.
    EXPECT_EQ(core().io16(kRegIf), 0x000F);
    EXPECT_EQ(core().soft_reset_requested, 0);
    EXPECT_EQ(core().read16(kCheckFlags), 0);
    expect_fault(kFaultActors, 0, 0, 0);
}

TEST_F(FrameTest, BadAccessAtTheEndOfTheServiceIsAFault) {
    // Raises the bad access flag before the service starts. The V-blank then ends normally with a
    // reset request, and the check at the end of the handler turns the flag into a fault with
    // detail and opcode 0.
    core().read8(0x0000ABCD);
    pend(0x0001);
    hold_reset_keys();
    service_interrupts(core(), 1);
    EXPECT_EQ(core().soft_reset_requested, 1);
    expect_fault(kFaultBadAccess, 0, 0, 0x0000ABCD);

    auto fresh = test::make_hardware_core(*rom_);
    fresh->read8(0x10000000);
    fresh->set_io16(kRegIf, 0x0010);
    fresh->set_io16(kRegIe, 0x0010);
    // Here the service fails by itself on the unserved timer 1 request. The earlier bad read
    // replaces the kind and address, while opcode 0x0010 stays.
    service_interrupts(*fresh, 0x0010);
    EXPECT_EQ(fresh->fault.kind, uint32_t(kFaultBadAccess));
    EXPECT_EQ(fresh->fault.opcode, 0x0010u);  // the failing service's fields are kept
    EXPECT_EQ(fresh->fault.address, 0x10000000u);
}

TEST_F(FrameTest, TheVideoUnitDeliversToTheHandler) {
    // DISPSTAT with V-count on line 5: the handler serves it and records the failure.
    GuestWriter(core()).put8(0x03002178, 9);
    // The high byte of DISPSTAT is the line to match, here 5, and bit 5 turns on its interrupt.
    core().write16(kDispstat, 0x0520);
    core().write16(kIe, 0x0004);
    core().write16(kIme, 1);
    advance_video(core().video, core(), 5 * kCyclesPerLine);
    expect_fault(kFaultInterrupt, 0, 4, 9);
    EXPECT_EQ(core().io16(kRegIf), 0);
}

// ---------------------------------------------------------------- push_sample_pair

TEST_F(FrameTest, SampleSinkKeepsAtMost1024PairsAFrame) {
    for (int i = 0; i < 1024; ++i) push_sample_pair(core(), int16_t(i), int16_t(-i));
    EXPECT_EQ(core().pair_count, 1024u);
    EXPECT_EQ(fault().kind, 0u);
    EXPECT_EQ(core().audio_buffer[1023].left, 1023);
    EXPECT_EQ(core().audio_buffer[1023].right, -1023);
    // The pair that no longer fits is dropped: the count stays at 1024 and the last stored pair is
    // untouched, so nothing is written past the buffer.
    push_sample_pair(core(), 7, 7);
    expect_fault(kFaultAudioOverflow, 0, 0, 0);
    EXPECT_EQ(core().pair_count, 1024u);
    EXPECT_EQ(core().audio_buffer[1023].left, 1023);

    // After any fault, pairs are dropped.
    auto fresh = test::make_hardware_core(*rom_);
    record_fault(*fresh, kFaultActors, 0, 0, 0);
    push_sample_pair(*fresh, 1, 2);
    EXPECT_EQ(fresh->pair_count, 0u);
}

}  // namespace
}  // namespace pn
