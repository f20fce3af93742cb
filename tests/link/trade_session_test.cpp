// Two game sessions in one process trade step-sequence records over a
// loopback Cable Link: each boots a synthetic image whose first scene runs
// the trading menu's script (post, then poll every frame), and the sessions
// drive their links as the host does.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "engine/game_variables.h"
#include "link/cable_link.h"
#include "session/game_session.h"
#include "link/trade_addresses.h"
#include "support/bootable_rom.h"
#include "support/link_peer.h"
#include "support/script_writer.h"
#include "support/temp_folder.h"

namespace pn {
namespace {

using namespace trade_test;
constexpr int kFrameLimit = 3000;

// Post once, then poll and yield every frame.
test::RomBuilder trading_rom() {
    test::RomBuilder rom = test::bootable_rom();
    test::ScriptWriter script(test::kBootScript);
    script.op(28).u32(kPost);
    const uint32_t loop = script.here();
    script.op(28).u32(kPoll).op(5).op(12).u32(loop);
    script.write_to(rom);
    return rom;
}

struct Side {
    test::TempFolder folder;
    GameSession session{};

    void start(const test::RomBuilder& rom, uint8_t song, uint8_t fill) {
        session.link = make_cable_link();
        ASSERT_TRUE(start_session(session, folder.path(), rom.share(), rom.sha256_hex()));
        MachineCore& core = *session.machine;
        write_pointer_register(core, 0, kStore);
        // This side's composed record: kind 2, a three-code name, steps below 80.
        core.write8(kSong, song);
        for (uint32_t i = 0; i < 128; ++i) core.write8(kCurrent + i, uint8_t(i >= 17 ? (fill + i) % 80 : 1));
        core.write8(kCurrent, 2);
        core.write8(kCurrent + 2, 3);
        for (uint32_t i = 0; i < 3; ++i) core.write8(kCurrent + 5 + i, uint8_t(0x30 + fill + i));
    }
    std::vector<uint8_t> record() {
        std::vector<uint8_t> bytes(128);
        for (uint32_t i = 0; i < 128; ++i) bytes[i] = session.machine->read8(kCurrent + i);
        return bytes;
    }
    uint8_t state() { return session.machine->read8(kTradeState); }
    bool frame() { return run_session_frame(session, folder.path(), 0); }
};

class TradeSessions : public ::testing::Test {
protected:
    void SetUp() override {
        rom = trading_rom();
        a.start(rom, 1, 10);
        b.start(rom, 2, 40);
        // The host connects the two links while no game advances.
        host_link(a.session.link, 0, true);
        join_link(b.session.link, "127.0.0.1", link_port(a.session.link));
        for (int i = 0; i < kFrameLimit && !(link_state(a.session.link) == kLinkConnected &&
                                             link_state(b.session.link) == kLinkConnected);
             ++i) {
            update_link(a.session.link, a.session.link_record);
            update_link(b.session.link, b.session.link_record);
        }
        ASSERT_EQ(link_state(a.session.link), kLinkConnected) << link_error_text(a.session.link);
        ASSERT_EQ(link_state(b.session.link), kLinkConnected) << link_error_text(b.session.link);
    }
    // Frames on both sides until `done`, the players accepting a peer offer as it arrives.
    void run_until(const std::function<bool()>& done, bool accept = true) {
        for (int i = 0; i < kFrameLimit && !done(); ++i) {
            for (Side* s : {&a, &b}) {
                if (!s->session.machine) continue;
                ASSERT_TRUE(s->frame()) << "fault kind " << s->session.machine->fault.kind;
                if (accept && s->state() == kPeerOfferArrived) s->session.machine->write8(kAcceptance, 1);
            }
        }
    }
    test::RomBuilder rom;
    Side a, b;
};

TEST_F(TradeSessions, OneTradeExchangesTheRecords) {
    const std::vector<uint8_t> from_a = a.record(), from_b = b.record();
    run_until([&] { return a.state() == kFinished && b.state() == kFinished; });
    ASSERT_EQ(a.state(), kFinished);
    ASSERT_EQ(b.state(), kFinished);
    EXPECT_EQ(a.session.machine->read8(kResult), 1);
    EXPECT_EQ(b.session.machine->read8(kResult), 1);
    // Each side now holds the other's record, marked as received, under its song.
    std::vector<uint8_t> got_a = a.record(), got_b = b.record();
    EXPECT_EQ(got_a[0], 3);
    EXPECT_EQ(got_b[0], 3);
    EXPECT_TRUE(std::equal(got_a.begin() + 1, got_a.end(), from_b.begin() + 1));
    EXPECT_TRUE(std::equal(got_b.begin() + 1, got_b.end(), from_a.begin() + 1));
    EXPECT_EQ(a.session.machine->read8(kSong), 2);
    EXPECT_EQ(b.session.machine->read8(kSong), 1);
    EXPECT_EQ(a.session.machine->read8(kStore + 11020 + 2), 1);
    EXPECT_EQ(b.session.machine->read8(kStore + 11020 + 1), 1);
}

TEST_F(TradeSessions, APeerThatDropsMidTradeLeavesBothRecords) {
    const std::vector<uint8_t> from_a = a.record(), from_b = b.record();
    // Both offers are seen, nobody accepts yet; then B's game stops.
    run_until([&] { return a.state() == kPeerOfferArrived && b.state() == kPeerOfferArrived; }, false);
    ASSERT_EQ(a.state(), kPeerOfferArrived);
    EXPECT_EQ(b.record(), from_b);
    EXPECT_EQ(b.session.machine->read8(kStore + 11020 + 1), 0);
    stop_session(b.session, b.folder.path());
    run_until([&] { return a.state() == kFinished; });
    ASSERT_EQ(a.state(), kFinished);
    EXPECT_EQ(a.session.machine->read8(kResult), 2);  // cancelled
    EXPECT_EQ(a.record(), from_a);
    EXPECT_EQ(a.session.machine->read8(kStore + 11020 + 2), 0);
}

// One session against a raw peer: what the link does around each frame.
class SessionAgainstRawPeer : public ::testing::Test {
protected:
    void SetUp() override {
        rom = trading_rom();
        side.start(rom, 1, 10);
        host_link(side.session.link, 0, true);
        peer = test::RawPeer::connect_to(link_port(side.session.link));
        ASSERT_TRUE(peer.valid());
        const auto idle = [&] { update_link(side.session.link, side.session.link_record); };
        LinkFrame hello{};
        ASSERT_TRUE(peer.receive_frame(hello, idle));
        ASSERT_TRUE(peer.send_frame(test::frame_of(kLinkHello)));
        ASSERT_TRUE(test::pump_until(idle, [&] { return link_state(side.session.link) == kLinkConnected; }));
    }
    test::RomBuilder rom;
    Side side;
    test::RawPeer peer;
};

// The link runs before and after every frame: the frame's post is on the
// line when the frame returns, and an offer that arrived before a frame is
// seen by that frame's poll.
TEST_F(SessionAgainstRawPeer, EachFrameSendsWhatItPostedAndSeesWhatArrivedBeforeIt) {
    ASSERT_TRUE(side.frame());  // posts
    LinkFrame own{};
    ASSERT_TRUE(peer.receive_frame(own, [] {}));
    EXPECT_EQ(own.type(), kLinkOffer);
    EXPECT_EQ(own.bytes[16], 1);

    const TradeOffer offer = test::sample_offer(6, 2);
    ASSERT_TRUE(peer.send_frame(test::frame_of(kLinkOffer, 40, 0, &offer)));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // let it arrive
    ASSERT_TRUE(side.frame());
    EXPECT_EQ(side.state(), kPeerOfferArrived);
}

// A game that restarts itself starts the link over with an empty record.
TEST_F(SessionAgainstRawPeer, GameThatRebootsItselfStartsTheLinkOver) {
    ASSERT_TRUE(side.frame());  // posts
    ASSERT_EQ(side.session.link_record.offering, 1);
    side.session.machine->soft_reset_requested = 1;
    ASSERT_TRUE(side.frame());
    ASSERT_EQ(side.session.machine->frame_counter, 0u);
    EXPECT_EQ(link_state(side.session.link), kLinkIdle);
    const LinkRecord zero{};
    EXPECT_EQ(std::memcmp(&side.session.link_record, &zero, sizeof zero), 0);
    EXPECT_TRUE(peer.closed_by_other_end([] {}));
}

}  // namespace
}  // namespace pn
