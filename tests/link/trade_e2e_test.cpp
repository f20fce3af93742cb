// Two machines trade step-sequence records over a loopback Cable Link. Each
// side is driven the way the session drives a running game: the link is
// updated before and after every frame, and in the frame the trading menu's
// routines run by guest address.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "link/cable_link.h"
#include "link/link_record.h"
#include "services/heap.h"
#include "link/trade_addresses.h"
#include "support/guest_builder.h"
#include "support/link_peer.h"

namespace pn {
namespace {

using namespace trade_test;
constexpr uint32_t kSaveRecord = 0x80C87C8;
constexpr uint32_t kSlot = 0x20046A1;
constexpr uint32_t kSaveRecords = 5164;

struct Side {
    std::unique_ptr<MachineCore> core;
    CableLinkOwner link = make_cable_link();
    LinkRecord record{};

    Side(const std::vector<uint8_t>& rom, const test::ManualClock& clock, uint8_t song, uint8_t fill) {
        core = test::make_hardware_core(rom);
        init_heap(*core);
        set_link_clock(link, clock.function());
        write_pointer_register(*core, 0, kStore);
        test::GuestWriter w(*core);
        w.put8(kSong, song).put8(kSlot, 1);
        // A composed record of this side's player: kind 2, a three-code name.
        for (uint32_t i = 0; i < 128; ++i) w.put8(kCurrent + i, uint8_t(i >= 17 ? (fill + i) % 80 : 1));
        w.put8(kCurrent, 2).put8(kCurrent + 1, 1).put8(kCurrent + 2, 3).put8(kCurrent + 15, 0);
        w.put_bytes(kCurrent + 5, {uint8_t(0x30 + fill), uint8_t(0x31 + fill), uint8_t(0x32 + fill)});
    }

    // One console frame: link, the routine (0 for none), link again.
    void frame(uint32_t routine) {
        update_link(link, record);
        core->link_record = &record;
        if (routine != 0) {
            int32_t bytes = 0;
            ASSERT_EQ(dispatch_script_routine(*core, routine, 0, bytes), kDone) << std::hex << routine;
        }
        update_link(link, record);
    }

    // The trading menu's script: poll, and accept once the peer's offer shows.
    void menu_frame() {
        frame(kPoll);
        if (core->read8(kTradeState) == 4) core->write8(kAcceptance, 1);
    }

    std::vector<uint8_t> current() const {
        const uint8_t* p = core->iwram + (kCurrent & 0x7FFF);
        return {p, p + 128};
    }
    std::vector<uint8_t> save_ram() const { return {core->save_ram, core->save_ram + kSaveRamSize}; }
    std::vector<uint8_t> store() const {
        const uint8_t* p = core->ewram + (kStore & 0x3FFFF);
        return {p, p + 11220};
    }
    uint8_t saved(uint32_t copy, uint32_t record, uint32_t i) const {
        return core->save_ram[copy * 0x4000 + kSaveRecords + 220 * record + 8 + i];
    }
};

class TradeEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        host_link(host.link, 0, true);
        ASSERT_EQ(link_state(host.link), kLinkListening);
        join_link(guest.link, "127.0.0.1", link_port(host.link));
        ASSERT_TRUE(test::pump_until([&] { both(0); }, [&] {
            return link_state(host.link) == kLinkConnected && link_state(guest.link) == kLinkConnected;
        }));
    }
    void both(uint32_t routine) {
        host.frame(routine);
        guest.frame(routine);
    }
    bool both_finished() const { return host.core->read8(kTradeState) == 3 && guest.core->read8(kTradeState) == 3; }

    test::RomBuilder rom;
    test::ManualClock clock;
    Side host{rom.bytes(), clock, 4, 3};
    Side guest{rom.bytes(), clock, 7, 11};
};

TEST_F(TradeEndToEnd, OneTradeExchangesTheRecordsAndBothStoresKeepThem) {
    const std::vector<uint8_t> host_record = host.current();
    const std::vector<uint8_t> guest_record = guest.current();

    both(kPost);
    ASSERT_TRUE(test::pump_until([&] {
        host.menu_frame();
        guest.menu_frame();
    }, [&] { return both_finished(); }));

    for (Side* side : {&host, &guest}) {
        EXPECT_EQ(side->core->read8(kResult), 1);
        EXPECT_EQ(side->record.result_code, 1);
        EXPECT_TRUE(read_flag(*side->core, 645));
    }
    // Each side now holds the other's record, marked as received.
    std::vector<uint8_t> expected_at_host = guest_record, expected_at_guest = host_record;
    expected_at_host[0] = expected_at_guest[0] = 3;
    EXPECT_EQ(host.current(), expected_at_host);
    EXPECT_EQ(guest.current(), expected_at_guest);
    EXPECT_EQ(host.core->read8(kSong), 7);
    EXPECT_EQ(guest.core->read8(kSong), 4);
    EXPECT_EQ(host.core->read8(kStore + 11020 + 7), 1);
    EXPECT_EQ(guest.core->read8(kStore + 11020 + 4), 1);

    // The menu then saves the received record into its slot.
    both(kSaveRecord);
    for (Side* side : {&host, &guest}) {
        const uint32_t song = side->core->read8(kSong);
        const std::vector<uint8_t> saved_record = side->current();
        EXPECT_EQ(saved_record[0], 3);
        for (uint32_t i = 0; i < 128; ++i) {
            ASSERT_EQ(side->saved(0, 5 * song + 1, i), saved_record[i]) << i;
            ASSERT_EQ(side->saved(1, 5 * song + 1, i), saved_record[i]) << i;
            ASSERT_EQ(side->core->read8(kStore + 1100 * song + 220 + i), saved_record[i]) << i;
        }
    }
    // The name and steps came across; only the numbering fields were redone.
    for (uint32_t i = 17; i < 128; ++i) EXPECT_EQ(host.current()[i], guest_record[i]) << i;
    for (uint32_t i = 5; i < 8; ++i) EXPECT_EQ(guest.current()[i], host_record[i]) << i;
}

TEST_F(TradeEndToEnd, PeerDroppingMidTradeLeavesBothStoresAsTheyWere) {
    const std::vector<uint8_t> host_record = host.current(), guest_record = guest.current();
    const std::vector<uint8_t> host_save = host.save_ram(), guest_save = guest.save_ram();
    const std::vector<uint8_t> host_store = host.store(), guest_store = guest.store();

    both(kPost);
    // Both see the other's offer and the host accepts; then the guest's PC goes away.
    ASSERT_TRUE(test::pump_until([&] {
        host.menu_frame();
        guest.frame(kPoll);
    }, [&] { return host.record.local_accepted == 1 && guest.core->read8(kTradeState) == 4; }));
    ASSERT_EQ(host.record.trade_done, 0);
    reset_cable_link(guest.link);

    ASSERT_TRUE(test::pump_until([&] {
        host.menu_frame();
        guest.menu_frame();
    }, [&] { return both_finished(); }));
    for (Side* side : {&host, &guest}) {
        EXPECT_EQ(side->core->read8(kResult), 2);
        EXPECT_EQ(side->record.offering, 0);
        EXPECT_FALSE(read_flag(*side->core, 645));
    }
    EXPECT_EQ(link_state(host.link), kLinkFailed);
    EXPECT_EQ(host.current(), host_record);
    EXPECT_EQ(guest.current(), guest_record);
    EXPECT_EQ(host.save_ram(), host_save);
    EXPECT_EQ(guest.save_ram(), guest_save);
    EXPECT_EQ(host.store(), host_store);
    EXPECT_EQ(guest.store(), guest_store);
    EXPECT_EQ(host.core->read8(kSong), 4);
    EXPECT_EQ(guest.core->read8(kSong), 7);
}

// A record that fails the offer rule stays on its own side: that side's
// trade ends at once, the other sees no offer (or the live one withdrawn),
// and the same connection then carries a proper trade.
class InvalidOwnRecord : public TradeEndToEnd {
protected:
    // A post of the current record (a non-zero state byte would offer nothing).
    static void post_record(Side& side) {
        side.core->write8(kTradeState, 0);
        side.frame(kPost);
    }
    void spoil_guest(bool spoilt) { test::GuestWriter(*guest.core).put8(kCurrent + 40, spoilt ? 87 : step); }

    void run(bool live_before) {
        spoil_guest(!live_before);
        both(kPost);
        if (live_before) {
            ASSERT_TRUE(test::pump_until([&] { both(kPoll); },
                                         [&] { return host.core->read8(kTradeState) == kPeerOfferArrived; }));
            spoil_guest(true);
            post_record(guest);
        }
        guest.frame(kPoll);
        ASSERT_EQ(guest.core->read8(kTradeState), kFinished);
        ASSERT_EQ(guest.core->read8(kResult), 2);

        if (live_before) {
            ASSERT_TRUE(test::pump_until([&] { both(kPoll); },
                                         [&] { return host.core->read8(kTradeState) == kFinished; }));
            EXPECT_EQ(host.core->read8(kResult), 2);
        } else {
            test::pump_until([&] { both(kPoll); }, [] { return false; }, 30);
            EXPECT_EQ(host.core->read8(kTradeState), 0);
            EXPECT_EQ(host.record.cancelled, 0);
        }
        EXPECT_EQ(host.record.peer_offer_present, 0);
        EXPECT_EQ(link_state(host.link), kLinkConnected);
        EXPECT_EQ(link_state(guest.link), kLinkConnected);

        // The record mended, the guest posts again (and the host too once its
        // trade has ended and its withdraw has arrived): they trade without a
        // reconnect. Had the bad offer gone out, the host's link would have
        // failed on it first.
        ASSERT_TRUE(test::pump_until([&] { both(0); },
                                     [&] { return guest.record.peer_offer_present == host.record.offering; }));
        spoil_guest(false);
        post_record(guest);
        if (host.core->read8(kTradeState) == kFinished) post_record(host);
        ASSERT_TRUE(test::pump_until([&] {
            host.menu_frame();
            guest.menu_frame();
        }, [&] { return both_finished(); }));
        EXPECT_EQ(host.core->read8(kResult), 1);
        EXPECT_EQ(guest.core->read8(kResult), 1);
        EXPECT_EQ(link_state(host.link), kLinkConnected);
        EXPECT_EQ(link_state(guest.link), kLinkConnected);
    }

    const uint8_t step = guest.core->read8(kCurrent + 40);
};

TEST_F(InvalidOwnRecord, IsNeverSentAndThePeerSeesNoOffer) { run(false); }
TEST_F(InvalidOwnRecord, WithdrawsTheLiveOfferAndThePeerStaysConnected) { run(true); }

// One side against a raw peer that plays the other PC frame by frame.
class TradeAgainstRawPeer : public ::testing::Test {
protected:
    void SetUp() override {
        host_link(side.link, 0, true);
        ASSERT_EQ(link_state(side.link), kLinkListening);
        peer = test::RawPeer::connect_to(link_port(side.link));
        ASSERT_TRUE(peer.valid());
        LinkFrame hello{};
        ASSERT_TRUE(receive(hello, kLinkHello));
        ASSERT_TRUE(peer.send_frame(test::frame_of(kLinkHello)));
        ASSERT_TRUE(test::pump_until([&] { side.frame(0); }, [&] { return link_state(side.link) == kLinkConnected; }));
    }
    bool receive(LinkFrame& frame, LinkFrameType type) {
        return peer.receive_frame(frame, [&] { side.frame(0); }) && frame.type() == type;
    }
    // Posts this side's offer and answers it with the peer's offer 40.
    uint32_t exchange_offers(const TradeOffer& peer_offer) {
        side.frame(kPost);
        LinkFrame own{};
        EXPECT_TRUE(receive(own, kLinkOffer));
        EXPECT_TRUE(peer.send_frame(test::frame_of(kLinkOffer, 40, 0, &peer_offer)));
        return own.offer_id();
    }
    // The player accepts offer 40, the peer accepts this side's, and this
    // side's confirm goes out.
    void accept_until_own_confirm(uint32_t own_id) {
        ASSERT_TRUE(test::pump_until([&] { side.menu_frame(); }, [&] { return side.record.local_accepted == 1; }));
        LinkFrame frame{};
        ASSERT_TRUE(receive(frame, kLinkAccept));
        ASSERT_EQ(frame.offer_id(), own_id);
        ASSERT_EQ(frame.peer_offer_id(), 40u);
        ASSERT_TRUE(peer.send_frame(test::frame_of(kLinkAccept, 40, own_id)));
        ASSERT_TRUE(receive(frame, kLinkConfirm));
        ASSERT_EQ(frame.offer_id(), own_id);
        ASSERT_EQ(frame.peer_offer_id(), 40u);
    }

    test::RomBuilder rom;
    test::ManualClock clock;
    Side side{rom.bytes(), clock, 4, 3};
    test::RawPeer peer;
    const TradeOffer offer_a = test::sample_offer(5, 1);
};

TEST_F(TradeAgainstRawPeer, PeerChangingItsOfferAfterTheConfirmCancelsTheTrade) {
    const std::vector<uint8_t> record = side.current(), store = side.store(), save = side.save_ram();
    const uint32_t own_id = exchange_offers(offer_a);
    accept_until_own_confirm(own_id);

    // The peer swaps in another offer and at once accepts and confirms it.
    const TradeOffer offer_b = test::sample_offer(8, 20);
    std::vector<uint8_t> swap;
    for (const LinkFrame& frame : {test::frame_of(kLinkWithdraw, 40), test::frame_of(kLinkOffer, 41, 0, &offer_b),
                                   test::frame_of(kLinkAccept, 41, own_id), test::frame_of(kLinkConfirm, 41, own_id)}) {
        swap.insert(swap.end(), frame.bytes.begin(), frame.bytes.end());
    }
    ASSERT_TRUE(peer.send_bytes(swap));
    ASSERT_TRUE(test::pump_until([&] { side.menu_frame(); }, [&] { return side.core->read8(kTradeState) == 3; }));
    EXPECT_EQ(side.core->read8(kResult), 2);
    EXPECT_EQ(side.record.trade_done, 0);
    EXPECT_EQ(side.current(), record);
    EXPECT_EQ(side.store(), store);
    EXPECT_EQ(side.save_ram(), save);
    EXPECT_EQ(side.core->read8(kSong), 4);
    EXPECT_FALSE(read_flag(*side.core, 645));
}

TEST_F(TradeAgainstRawPeer, StoppingAfterTheTradeIsDoneStillAppliesTheConfirmedOffer) {
    const uint32_t own_id = exchange_offers(offer_a);
    accept_until_own_confirm(own_id);
    ASSERT_TRUE(peer.send_frame(test::frame_of(kLinkConfirm, 40, own_id)));
    ASSERT_TRUE(test::pump_until([&] { side.frame(0); }, [&] { return side.record.trade_done == 1; }));

    // The script stops offering before its poll settles; meanwhile the peer
    // moves on to another offer.
    side.frame(kStop);
    LinkFrame frame{};
    ASSERT_TRUE(receive(frame, kLinkWithdraw));
    const TradeOffer offer_c = test::sample_offer(8, 20);
    ASSERT_TRUE(peer.send_frame(test::frame_of(kLinkWithdraw, 40)));
    ASSERT_TRUE(peer.send_frame(test::frame_of(kLinkOffer, 41, 0, &offer_c)));
    peer.drain([&] { side.frame(0); }, 5);
    side.frame(kPoll);

    EXPECT_EQ(side.core->read8(kTradeState), 3);
    EXPECT_EQ(side.core->read8(kResult), 1);
    std::vector<uint8_t> expected(offer_a.record, offer_a.record + 128);
    expected[0] = 3;
    EXPECT_EQ(side.current(), expected);
    EXPECT_EQ(side.core->read8(kSong), offer_a.song_index);
    EXPECT_EQ(side.core->read8(kStore + 11020 + offer_a.song_index), 1);
    EXPECT_EQ(side.core->read8(kStore + 11020 + offer_c.song_index), 0);
}

}  // namespace
}  // namespace pn
