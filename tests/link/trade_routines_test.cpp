// The trading menu's routines on one side, with the link record filled by
// hand as the Cable Link would fill it between frames.
#include "link/trade_routines.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "link/link_protocol.h"
#include "services/keypad.h"
#include "link/trade_addresses.h"
#include "support/guest_builder.h"
#include "support/link_peer.h"

namespace pn {
namespace {

using namespace trade_test;

// Each test calls a routine by its guest address and plays the link's part by editing record
// between calls. The core holds a plain pointer to that record, so a test detaches the link by
// setting the pointer to null and attaches it again with the record's address.
class TradeRoutines : public ::testing::Test {
protected:
    // Tests that loop over cases call this again for a new core, which drops the trade bytes,
    // flags and keys of the case before. The record is not reset here, so those tests assign an
    // empty LinkRecord themselves.
    void SetUp() override {
        core = test::make_core();
        core->link_record = &record;
        write_pointer_register(*core, 0, kStore);
    }

    DispatchResult call(uint32_t routine) {
        // Starts at 99 so that the check for 0 shows the dispatcher wrote the value. The check
        // also holds for calls that answer kFailed.
        int32_t bytes = 99;
        DispatchResult answer = dispatch_script_routine(*core, routine, 0, bytes);
        EXPECT_EQ(bytes, 0);
        return answer;
    }

    // A current record of song 4 that passes the offer check.
    void put_valid_current_record() {
        test::GuestWriter w(*core);
        w.put8(kSong, 4);
        // The modulo keeps every byte below 80, so offset 40 holds 40 and offset 127 holds 47.
        // Bytes 0 and 2 are overwritten afterwards, as the pattern alone would leave 0 and 2
        // there.
        for (uint32_t i = 0; i < 128; ++i) w.put8(kCurrent + i, uint8_t(i % 80));
        w.put8(kCurrent, 2).put8(kCurrent + 2, 3);
    }

    // The record as the link leaves it once a peer's offer has arrived.
    void peer_offers(const TradeOffer& offer) {
        // Acceptance, trade_done and own_offer stay as they were. A test that needs the link down
        // must clear connected after this call, since it is set here.
        record.connected = 1;
        record.peer_offer_present = 1;
        record.peer_offer = offer;
    }

    void press_b() { core->write16(kKeysPressed, 1u << 1); }

    uint8_t byte(uint32_t address) { return core->read8(address); }

    std::unique_ptr<MachineCore> core;
    LinkRecord record{};
};

TEST_F(TradeRoutines, PostOffersTheCurrentRecordAndClearsTheTrade) {
    // Every field that the post should clear starts out non-zero, so the zeros checked below can
    // only come from the post. The connection must survive, and the generation counts on from 6 to
    // 7 instead of restarting.
    put_valid_current_record();
    record.offer_generation = 6;
    record.connected = 1;
    record.trade_done = 1;
    record.cancelled = 1;
    record.result_code = 2;
    record.local_accepted = 1;
    record.peer_offer = test::sample_offer(1);
    test::GuestWriter(*core).put8(kTradeState, 0).put8(kAcceptance, 1).put8(kResult, 2);
    write_flag(*core, 645, true);

    ASSERT_EQ(call(kPost), kDone);
    EXPECT_EQ(record.offer_generation, 7u);
    EXPECT_EQ(record.connected, 1);
    EXPECT_EQ(record.offering, 1);
    EXPECT_EQ(record.trade_done, 0);
    EXPECT_EQ(record.cancelled, 0);
    EXPECT_EQ(record.result_code, 0);
    EXPECT_EQ(record.local_accepted, 0);
    EXPECT_EQ(record.peer_offer.song_index, 0);
    EXPECT_EQ(record.own_offer.song_index, 4);
    // The mask turns the guest address into an offset in IWRAM, 0x3003D30 to 0x3D30. The offer
    // carries the record unchanged, so its first byte is still 2; it becomes 3 on the side that
    // receives it.
    EXPECT_EQ(std::memcmp(record.own_offer.record, core->iwram + (kCurrent & 0x7FFF), 128), 0);
    EXPECT_EQ(byte(kTradeState), 0);
    EXPECT_EQ(byte(kAcceptance), 0);
    EXPECT_EQ(byte(kResult), 0);
    EXPECT_FALSE(read_flag(*core, 645));
}

// Any non-zero state, also that of a finished or answered trade.
TEST_F(TradeRoutines, PostWithATradeStateOffersNothing) {
    for (uint8_t state : {1, 3, 4, 0xFF}) {
        SCOPED_TRACE(int(state));
        put_valid_current_record();
        // Has to be set on every pass, because the post itself returns the state to 0. A refused
        // post therefore clears the way for the next one, and it does not count as a cancel.
        test::GuestWriter(*core).put8(kTradeState, state);
        ASSERT_EQ(call(kPost), kDone);
        EXPECT_EQ(record.own_offer.song_index, kNoSongOffered);
        for (uint8_t b : record.own_offer.record) ASSERT_EQ(b, 0);
        EXPECT_EQ(record.cancelled, 0);
        EXPECT_EQ(byte(kTradeState), 0);
    }
}

TEST_F(TradeRoutines, InvalidOwnRecordCancelsAtOnce) {
    put_valid_current_record();
    test::GuestWriter(*core).put8(kCurrent + 40, 87);  // no such step
    // With the link up, the bad record is the one reason left for the poll to end the trade. The
    // post just raises cancelled; the following poll turns that into state 3 with result 2 and
    // withdraws the offer.
    record.connected = 1;
    ASSERT_EQ(call(kPost), kDone);
    EXPECT_EQ(record.cancelled, 1);
    ASSERT_EQ(call(kPoll), kDone);
    EXPECT_EQ(byte(kTradeState), 3);
    EXPECT_EQ(byte(kResult), 2);
    EXPECT_EQ(record.result_code, 2);
    EXPECT_EQ(record.offering, 0);
}

TEST_F(TradeRoutines, PostWithoutARecordStillResetsTheTradeBytes) {
    core->link_record = nullptr;
    test::GuestWriter(*core).put8(kTradeState, 3).put8(kAcceptance, 1).put8(kResult, 1);
    ASSERT_EQ(call(kPost), kDone);
    EXPECT_EQ(byte(kTradeState), 0);
    EXPECT_EQ(byte(kAcceptance), 0);
    EXPECT_EQ(byte(kResult), 0);
}

TEST_F(TradeRoutines, StopOfferingClearsTheOfferingByte) {
    record.offering = 1;
    ASSERT_EQ(call(kStop), kDone);
    EXPECT_EQ(record.offering, 0);
    core->link_record = nullptr;
    EXPECT_EQ(call(kStop), kDone);
}

// Polls that end the trade with "cancelled" before anything is exchanged.
TEST_F(TradeRoutines, PollFinishesWithCancelledWhenTheTradeCannotGoOn) {
    struct Case {
        const char* name;
        bool has_record, connected, cancelled, b_pressed;
    };
    const Case cases[] = {
        {"no link record", false, true, false, false},
        {"link down", true, false, false, false},
        {"cancelled by the link", true, true, true, false},
        {"B pressed while waiting", true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a new core, the finished state of the previous case would make the next poll
        // keep the old result, and the case would pass without testing its own cause.
        SetUp();
        record = LinkRecord{};
        record.offering = 1;
        record.connected = c.connected;
        record.cancelled = c.cancelled;
        if (!c.has_record) core->link_record = nullptr;
        if (c.b_pressed) press_b();
        ASSERT_EQ(call(kPoll), kDone);
        EXPECT_EQ(byte(kTradeState), 3);
        EXPECT_EQ(byte(kAcceptance), 1);
        EXPECT_EQ(byte(kResult), 2);
        if (c.has_record) {
            EXPECT_EQ(record.result_code, 2);
            EXPECT_EQ(record.offering, 0);
            // Pressing B raises cancelled in the record, while a link that is down ends the trade
            // and leaves it 0.
            EXPECT_EQ(record.cancelled, c.cancelled || c.b_pressed ? 1 : 0);
        }
        // Later polls keep the result, also without a record or with one
        // that holds none.
        core->link_record = nullptr;
        ASSERT_EQ(call(kPoll), kDone);
        // The empty record has result_code 0, which must not replace the 2 already in kResult.
        record = LinkRecord{};
        core->link_record = &record;
        ASSERT_EQ(call(kPoll), kDone);
        EXPECT_EQ(byte(kTradeState), 3);
        EXPECT_EQ(byte(kResult), 2);
    }
}

TEST_F(TradeRoutines, PollWaitsThenSeesThePeerOfferThenCountsAcceptance) {
    record.connected = 1;
    record.offering = 1;
    ASSERT_EQ(call(kPoll), kDone);
    EXPECT_EQ(byte(kTradeState), 0);  // still waiting

    peer_offers(test::sample_offer(2));
    ASSERT_EQ(call(kPoll), kDone);
    EXPECT_EQ(byte(kTradeState), 4);
    EXPECT_EQ(record.local_accepted, 0);

    ASSERT_EQ(call(kPoll), kDone);  // the player has not accepted yet
    EXPECT_EQ(record.local_accepted, 0);
    EXPECT_EQ(byte(kAcceptance), 0);

    test::GuestWriter(*core).put8(kAcceptance, 1);
    ASSERT_EQ(call(kPoll), kDone);
    EXPECT_EQ(record.local_accepted, 1);
    EXPECT_EQ(byte(kTradeState), 4);
}

TEST_F(TradeRoutines, PeerAcceptanceMarksTheLocalSideAsAccepting) {
    // The test never writes kAcceptance; the poll sets it on the peer's behalf. Offer, acceptance
    // byte and local_accepted thus take three polls in a row.
    peer_offers(test::sample_offer(2));
    record.peer_accepted = 1;
    ASSERT_EQ(call(kPoll), kDone);  // the poll that sees the offer does nothing more
    EXPECT_EQ(byte(kTradeState), 4);
    EXPECT_EQ(byte(kAcceptance), 0);
    ASSERT_EQ(call(kPoll), kDone);
    EXPECT_EQ(record.local_accepted, 0);  // takes effect from the next poll
    EXPECT_EQ(byte(kAcceptance), 1);
    ASSERT_EQ(call(kPoll), kDone);
    EXPECT_EQ(record.local_accepted, 1);
}

TEST_F(TradeRoutines, BNoLongerCancelsOnceTheTradeIsDone) {
    peer_offers(test::sample_offer(3));
    record.trade_done = 1;
    // The trade starts with the offer already seen and kAcceptance still 0. A trade that is done
    // on the link must neither be cancelled by B nor settle before this side has accepted.
    test::GuestWriter(*core).put8(kTradeState, 4);
    press_b();
    ASSERT_EQ(call(kPoll), kDone);
    EXPECT_EQ(record.cancelled, 0);
    EXPECT_EQ(byte(kTradeState), 4);  // done on the link, but not accepted here
}

// One row of the settlement table. The result is 1 for a completed trade, 3 when neither side
// offered a record and 4 for an invalid peer offer. The received field is separate because a trade
// in which just this side offers also ends with 1, yet leaves the current record alone.
struct Settlement {
    const char* name;
    uint8_t own_song, peer_song;
    bool peer_valid;
    uint8_t result;
    bool received;
    bool link_up = true;
};

TEST_F(TradeRoutines, SettlementAppliesThePeerRecord) {
    const Settlement cases[] = {
        {"records both ways", 4, 7, true, 1, true},
        {"only the peer offers", kNoSongOffered, 7, true, 1, true},
        {"only this side offers", 4, kNoSongOffered, true, 1, false},
        {"both offer nothing", kNoSongOffered, kNoSongOffered, true, 3, false},
        {"peer offer invalid", 4, 7, false, 4, false},
        // The peer has applied the trade: so does this side.
        {"link gone once the trade was done", 4, 7, true, 1, true, false},
    };
    for (const Settlement& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        record = LinkRecord{};
        put_valid_current_record();
        std::vector<uint8_t> before(core->iwram + (kCurrent & 0x7FFF),
                                    core->iwram + (kCurrent & 0x7FFF) + 128);
        record.offering = 1;
        // Set by hand because no post runs in this test.
        record.own_offer.song_index = c.own_song;
        TradeOffer peer = c.peer_song == kNoSongOffered ? test::nothing_offered() : test::sample_offer(c.peer_song, 9);
        if (!c.peer_valid) peer.record[0] = 0;
        peer_offers(peer);
        record.connected = c.link_up;
        // Together with local_accepted and state 4 this lets a single poll settle the trade, even
        // when connected is 0.
        record.trade_done = 1;
        record.local_accepted = 1;
        test::GuestWriter(*core).put8(kTradeState, 4);

        ASSERT_EQ(call(kPoll), kDone);
        EXPECT_EQ(byte(kTradeState), 3);
        EXPECT_EQ(byte(kResult), c.result);
        EXPECT_EQ(record.result_code, c.result);
        // A completed trade leaves the offer standing; results 3 and 4 withdraw it.
        EXPECT_EQ(record.offering, c.result == 1 ? 1 : 0);
        if (c.received) {
            EXPECT_EQ(byte(kCurrent), 3);
            for (uint32_t i = 1; i < 128; ++i) ASSERT_EQ(byte(kCurrent + i), peer.record[i]) << i;
            EXPECT_EQ(byte(kSong), c.peer_song);
            // The store keeps one byte per song from offset 11020, so song 7 is marked at
            // 0x2010000 + 11020 + 7 = 0x2012B13.
            EXPECT_EQ(byte(kStore + 11020 + c.peer_song), 1);
            EXPECT_TRUE(read_flag(*core, 645));
        } else {
            for (uint32_t i = 0; i < 128; ++i) ASSERT_EQ(byte(kCurrent + i), before[i]) << i;
            EXPECT_EQ(byte(kSong), 4);
            EXPECT_FALSE(read_flag(*core, 645));
            for (uint32_t s = 0; s < 10; ++s) EXPECT_EQ(byte(kStore + 11020 + s), 0);
        }

        // A finished trade keeps reporting its result.
        test::GuestWriter(*core).put8(kResult, 0);
        ASSERT_EQ(call(kPoll), kDone);
        EXPECT_EQ(byte(kResult), c.result);
    }
}

TEST_F(TradeRoutines, StoreBaseOutsideEwramFailsBeforeAnythingIsWritten) {
    // One byte below EWRAM, one byte too high, the start of IWRAM, and null. The highest base that
    // fits is 0x203D480, as 0x203D480 + 11136 is 0x2040000, the end of EWRAM.
    for (uint32_t base : {0x1FFFFFFu, 0x203D481u, 0x3000000u, 0u}) {
        SCOPED_TRACE(base);
        SetUp();
        record = LinkRecord{};
        put_valid_current_record();
        write_pointer_register(*core, 0, base);
        peer_offers(test::sample_offer(7, 9));
        record.offering = 1;
        record.trade_done = 1;
        record.local_accepted = 1;
        test::GuestWriter(*core).put8(kTradeState, 4);
        // The base must be checked before the peer's record is copied: a late failure would leave
        // kind 3 or song 7 behind with the trade still in state 4.
        EXPECT_EQ(call(kPoll), kFailed);
        EXPECT_EQ(byte(kCurrent), 2);
        EXPECT_EQ(byte(kSong), 4);
        EXPECT_EQ(byte(kTradeState), 4);
        EXPECT_FALSE(read_flag(*core, 645));
    }
    for (uint32_t base : {0x2000000u, 0x203D480u}) {  // the lowest and the highest base that fit
        SCOPED_TRACE(base);
        SetUp();
        record = LinkRecord{};
        write_pointer_register(*core, 0, base);
        peer_offers(test::sample_offer(9, 9));
        record.trade_done = 1;
        record.local_accepted = 1;
        test::GuestWriter(*core).put8(kTradeState, 4);
        EXPECT_EQ(call(kPoll), kDone);
        EXPECT_EQ(byte(base + 11020 + 9), 1);
    }
}

TEST_F(TradeRoutines, OddAddressesUnknownAddressesAndBadAccess) {
    record.offer_generation = 1;
    // Guest code addresses carry bit 0 set for Thumb code, so 0x80C7025 must reach the same
    // routine as 0x80C7024.
    EXPECT_EQ(call(kPost + 1), kDone);
    EXPECT_EQ(record.offer_generation, 2u);
    EXPECT_EQ(record.offering, 1);
    EXPECT_EQ(call(kStop + 1), kDone);
    EXPECT_EQ(record.offering, 0);
    EXPECT_EQ(call(kPoll + 1), kDone);
    EXPECT_EQ(byte(kResult), 2);  // link down

    int32_t bytes = 7;
    // Asked directly, not through the dispatcher. Addresses four bytes either side of the post's
    // entry are refused, so a match needs the entry itself, give or take bit 0.
    EXPECT_EQ(link_trade_routine(*core, 0x80C7028, bytes), kNotMine);
    EXPECT_EQ(link_trade_routine(*core, kPost - 4, bytes), kNotMine);

    // The read leaves bad_access set, and no call clears it, so all three routines fail one after
    // another.
    core->read8(0x1000000);  // unmapped
    ASSERT_TRUE(core->bad_access);
    for (uint32_t routine : {kPost, kStop, kPoll}) EXPECT_EQ(call(routine), kFailed) << std::hex << routine;
}

}  // namespace
}  // namespace pn
