// The frame rules and the offer exchange, driven without sockets: frames are
// placed in the receive buffer by hand and taken from the send queue.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "link/cable_link_state.h"
#include "link/link_protocol.h"
#include "support/link_peer.h"

namespace pn {
namespace {

using test::frame_of;
using test::nothing_offered;
using test::sample_offer;

// Overwrites the whole receive buffer, so one call stands for one complete frame. What the handler
// does with it depends on the state the caller has left in the link.
void deliver(CableLink& link, const LinkFrame& frame, LinkRecord& record) {
    link.receive_buffer = frame.bytes;
    handle_link_frame(link, record);
}

// Copies the waiting frames in send order and leaves the queue as it is. The queue is a ring: with
// the front in the last slot and two frames waiting, this reads the last slot and then slot 0.
std::vector<LinkFrame> queued(const CableLink& link) {
    std::vector<LinkFrame> frames;
    for (uint32_t i = 0; i < link.queue_count; ++i) {
        frames.push_back(link.send_queue[(link.queue_front + i) % kLinkSendQueueCapacity]);
    }
    return frames;
}

// Takes the front frame off the queue as the send step does.
LinkFrame send_front(CableLink& link, LinkRecord& record) {
    // Taken by value before the front moves on, so the frame stays readable even if its slot is
    // filled again. The queue must hold at least one frame, since the count is lowered without a
    // check.
    const LinkFrame frame = link.send_queue[link.queue_front];
    link.queue_front = (link.queue_front + 1) % kLinkSendQueueCapacity;
    --link.queue_count;
    // Runs after the frame has left the queue. This call is what turns a sent confirm into
    // own_confirm_sent and, when the peer has confirmed already, into trade_done.
    on_link_frame_sent(link, frame, record);
    return frame;
}

// Posts an offer as a fresh trade: accepts, cancelled, trade_done and the peer's offer all go back
// to zero. Only connected carries over, along with the generation raised by one, by which
// sync_link_offers tells a new post from one it has handled.
void post(LinkRecord& record, const TradeOffer& offer) {
    // Both values must be read before the memset wipes them. A generation that fell back to 0
    // would no longer mark each post as a new one.
    const uint8_t connected = record.connected;
    const uint32_t generation = record.offer_generation + 1;
    std::memset(&record, 0, sizeof record);
    record.offer_generation = generation;
    record.connected = connected;
    record.offering = 1;
    record.own_offer = offer;
}

// Looks only at frames still waiting, so an accept or confirm that has already gone out does not
// count.
bool has_agreement_frame(const CableLink& link) {
    for (const LinkFrame& frame : queued(link)) {
        if (frame.type() == kLinkAccept || frame.type() == kLinkConfirm) {
            return true;
        }
    }
    return false;
}

// Connected, a live own offer (sent) and the peer's offer 7.
void open_with_live_offers(CableLink& link, LinkRecord& record, const TradeOffer& peer) {
    // Tests on the fixture arrive connected, others bring a bare link. The hello must not be
    // repeated on a connected link, because a second one fails it.
    if (link.state != kLinkConnected) {
        link.state = kLinkConnecting;
        deliver(link, frame_of(kLinkHello), record);
    }
    post(record, sample_offer(2));
    sync_link_offers(link, record);
    // Takes the offer frame itself off the queue, so the tests that follow see only the frames
    // their own steps cause. On a new link this offer has id 1.
    send_front(link, record);
    deliver(link, frame_of(kLinkOffer, 7, 0, &peer), record);
    // A failed ASSERT here leaves only this helper; the calling test would still run on.
    ASSERT_EQ(link.peer_offer_id, 7u);
}

// Each test gets its own link and record, already past the handshake, with no offer on either
// side. Tests that loop over failing frames need a new link per case instead, because a failed
// link stays failed.
class LinkProtocol : public ::testing::Test {
protected:
    void SetUp() override {
        link.state = kLinkConnecting;
        deliver(link, frame_of(kLinkHello), record);
        ASSERT_EQ(link.state, kLinkConnected);
    }
    // A failure also empties the send queue, so whatever was waiting is dropped and not sent after
    // the error.
    void expect_failed(const char* text) {
        EXPECT_EQ(link.state, kLinkFailed);
        EXPECT_EQ(link.error_text, text);
        EXPECT_EQ(link.queue_count, 0u);
    }
    // A live own offer (sent) and a live peer offer.
    void live_offers() { open_with_live_offers(link, record, peer); }

    CableLink link;
    LinkRecord record{};
    TradeOffer peer = sample_offer(4, 9);
};

// Pins the bytes on the wire: magic in 0 to 3, version in 4, type in 5, two reserved zeros, then
// the two ids in 8 to 11 and 12 to 15. Ids are little-endian, so 0x11223344 is sent as 44 33 22
// 11. The payload starts at 16 with the song index, and the 128-byte record follows at 17.
TEST(LinkFrameLayout, HeaderIdsAndPayloadAreWhereThePeerReadsThem) {
    const TradeOffer offer = sample_offer(3);
    const LinkFrame frame = build_link_frame(kLinkOffer, 0x11223344, 0xA0B0C0D0, &offer);
    const uint8_t header[16] = {'T', 'T', 'C', 'L', 1, 2, 0, 0, 0x44, 0x33, 0x22, 0x11, 0xD0, 0xC0, 0xB0, 0xA0};
    EXPECT_EQ(std::memcmp(frame.bytes.data(), header, 16), 0);
    EXPECT_EQ(frame.bytes[16], 3);
    EXPECT_EQ(std::memcmp(frame.bytes.data() + 17, offer.record, 128), 0);

    const LinkFrame hello = build_link_frame(kLinkHello, 0, 0, nullptr);
    // A hello carries a four-byte game code at the start of its payload and is zero after it.
    EXPECT_EQ(std::memcmp(hello.bytes.data() + 16, "KQVD", 4), 0);
    for (uint32_t i = 20; i < kLinkFrameSize; ++i) {
        ASSERT_EQ(hello.bytes[i], 0) << i;
    }
    const LinkFrame keep_alive = build_link_frame(kLinkKeepAlive, 0, 0, nullptr);
    // Starts at 6 because bytes 0 to 5 hold the magic, version and type; a keep-alive has neither
    // ids nor payload.
    for (uint32_t i = 6; i < kLinkFrameSize; ++i) {
        ASSERT_EQ(keep_alive.bytes[i], 0) << i;
    }
}

// The cases sit on both sides of each limit: song 0 to 9, kind 1 to 3, name length 0 to 7, and
// step ids up to 86 in record bytes 17 to 127. Song 255 means nothing is offered and switches the
// other checks off.
TEST(TradeOfferValidity, FollowsTheRule) {
    struct Case {
        const char* name;
        uint8_t song;
        uint8_t kind;
        uint8_t name_length;
        uint8_t step_at;  // index of a step id to set, 0 for none
        uint8_t step_value;
        bool valid;
    };
    const Case cases[] = {
        {"nothing offered, any bytes", 255, 0xEE, 0xEE, 100, 0xFF, true},
        {"song 0 kind 1", 0, 1, 0, 0, 0, true},
        {"song 9 kind 3 name 7 step 86", 9, 3, 7, 127, 86, true},
        {"song 10", 10, 1, 0, 0, 0, false},
        {"song 254", 254, 1, 0, 0, 0, false},
        {"kind 0", 1, 0, 0, 0, 0, false},
        {"kind 4", 1, 4, 0, 0, 0, false},
        {"name length 8", 1, 1, 8, 0, 0, false},
        {"step id 87 at the first step", 9, 3, 7, 17, 87, false},
        {"step id 87 at the last step", 9, 3, 7, 127, 87, false},
        {"bytes before the steps are free", 1, 1, 0, 16, 0xFF, true},
    };
    for (const Case& c : cases) {
        // Starts from zeros, which are valid as name length and step ids, so an invalid case
        // breaks just the one limit it is named after.
        TradeOffer offer{};
        offer.song_index = c.song;
        offer.record[0] = c.kind;
        offer.record[2] = c.name_length;
        // Index 0 can stand for "none" because that byte is the kind, which has been set above.
        if (c.step_at != 0) {
            offer.record[c.step_at] = c.step_value;
        }
        EXPECT_EQ(is_valid_trade_offer(offer), c.valid) << c.name;
    }
}

// The first frame must be a hello with both ids zero, a good header and the right game code.
// Anything else ends in the incompatible text, even a frame type that has its place later on.
TEST(LinkHandshake, OnlyAProperHelloOpensTheLink) {
    struct Case {
        const char* name;
        LinkFrame frame;
    };
    std::vector<Case> cases = {
        {"keep-alive first", frame_of(kLinkKeepAlive)},
        {"offer first", frame_of(kLinkOffer, 1, 0, nullptr)},
        {"hello with an offer id", frame_of(kLinkHello, 1, 0)},
        {"hello with a peer offer id", frame_of(kLinkHello, 0, 1)},
    };
    LinkFrame wrong_code = frame_of(kLinkHello);
    // Byte 19 is the last of the four game code bytes, so a comparison that stopped early would
    // let this frame through.
    wrong_code.bytes[19] = 'E';
    cases.push_back({"hello of another game", wrong_code});
    LinkFrame bad_magic = frame_of(kLinkHello);
    bad_magic.bytes[0] = 't';
    cases.push_back({"bad magic", bad_magic});
    LinkFrame version_two = frame_of(kLinkHello);
    version_two.bytes[4] = 2;
    cases.push_back({"version 2", version_two});
    LinkFrame reserved = frame_of(kLinkHello);
    reserved.bytes[7] = 1;
    cases.push_back({"reserved byte set", reserved});
    LinkFrame type_zero = frame_of(kLinkHello);
    type_zero.bytes[5] = 0;
    cases.push_back({"type 0", type_zero});
    LinkFrame type_seven = frame_of(kLinkHello);
    type_seven.bytes[5] = 7;
    cases.push_back({"type 7", type_seven});

    for (const Case& c : cases) {
        // A new link for each case, since a link that has failed applies no further frames and
        // would hide the result of the next one.
        CableLink link;
        link.state = kLinkConnecting;
        LinkRecord record{};
        deliver(link, c.frame, record);
        EXPECT_EQ(link.state, kLinkFailed) << c.name;
        EXPECT_EQ(link.error_text, kLinkIncompatibleText) << c.name;
        EXPECT_FALSE(link.handshake_done) << c.name;
    }

    // The rest of a hello's payload is not looked at.
    CableLink link;
    link.state = kLinkConnecting;
    LinkRecord record{};
    LinkFrame hello = frame_of(kLinkHello);
    hello.bytes[100] = 0x5A;
    deliver(link, hello, record);
    EXPECT_EQ(link.state, kLinkConnected);
    EXPECT_TRUE(link.handshake_done);
}

// The fixture has used up the one hello a link takes. This frame is well formed but comes at the
// wrong time, which is why it gets the invalid-data text and not the incompatible one.
TEST_F(LinkProtocol, SecondHelloIsInvalidData) {
    deliver(link, frame_of(kLinkHello), record);
    expect_failed(kLinkInvalidDataText);
}

// The header is checked on every frame and not just on the hello. Byte 6 is reserved and must be
// zero; a header fault keeps the incompatible text even on an open link.
TEST_F(LinkProtocol, BadHeaderAfterTheHandshakeIsIncompatible) {
    LinkFrame frame = frame_of(kLinkKeepAlive);
    frame.bytes[6] = 1;
    deliver(link, frame, record);
    expect_failed(kLinkIncompatibleText);
}

TEST_F(LinkProtocol, OffersThatBreakTheRulesFailTheLink) {
    TradeOffer invalid = sample_offer(1);
    // Record byte 50 lies among the steps (17 to 127), and 87 is the first step id above the limit
    // of 86.
    invalid.record[50] = 87;
    struct Case {
        const char* name;
        LinkFrame frame;
    };
    const Case cases[] = {
        {"zero id", frame_of(kLinkOffer, 0, 0, &peer)},
        {"non-zero second id", frame_of(kLinkOffer, 3, 1, &peer)},
        {"invalid offer", frame_of(kLinkOffer, 3, 0, &invalid)},
    };
    for (const Case& c : cases) {
        CableLink fresh;
        fresh.state = kLinkConnecting;
        LinkRecord fresh_record{};
        deliver(fresh, frame_of(kLinkHello), fresh_record);
        deliver(fresh, c.frame, fresh_record);
        EXPECT_EQ(fresh.state, kLinkFailed) << c.name;
        EXPECT_EQ(fresh.error_text, kLinkInvalidDataText) << c.name;
        EXPECT_EQ(fresh.peer_offer_id, 0u) << c.name;
        const LinkRecord zero{};
        // The record must still be zero throughout: a rejected offer leaves no trace in what the
        // game reads.
        EXPECT_EQ(std::memcmp(&fresh_record, &zero, sizeof zero), 0) << c.name;
    }
}

// A peer has at most one live offer, and peer_offer_id 0 means none. Here 5 is withdrawn before 6
// arrives, which is fine; 7 then comes while 6 is still live and fails the link.
TEST_F(LinkProtocol, SecondOfferWaitsForTheWithdrawOfTheFirst) {
    deliver(link, frame_of(kLinkOffer, 5, 0, &peer), record);
    EXPECT_EQ(link.peer_offer_id, 5u);
    EXPECT_EQ(std::memcmp(&link.peer_offer, &peer, sizeof peer), 0);

    deliver(link, frame_of(kLinkWithdraw, 5), record);
    EXPECT_EQ(link.peer_offer_id, 0u);
    // Offering nothing is still an offer: it takes an id and has to be withdrawn like any other
    // before the next.
    const TradeOffer second = nothing_offered();
    deliver(link, frame_of(kLinkOffer, 6, 0, &second), record);
    EXPECT_EQ(link.state, kLinkConnected);
    EXPECT_EQ(link.peer_offer_id, 6u);

    deliver(link, frame_of(kLinkOffer, 7, 0, &peer), record);
    expect_failed(kLinkInvalidDataText);
}

TEST_F(LinkProtocol, WithdrawOfAnotherOfferChangesNothing) {
    live_offers();
    // An accept names a pair of offers: first the sender's own, then the one it accepts. Seen from
    // this side that is peer_offer_id 7 and own_offer_id.
    deliver(link, frame_of(kLinkAccept, 7, link.own_offer_id), record);
    ASSERT_TRUE(link.peer_accepted);
    // A withdraw counts only when its id is the live one. With 7 live, 8 is passed over without an
    // error, and the peer's accept stands.
    deliver(link, frame_of(kLinkWithdraw, 8), record);
    EXPECT_EQ(link.peer_offer_id, 7u);
    EXPECT_TRUE(link.peer_accepted);
    EXPECT_EQ(record.cancelled, 0);
    EXPECT_EQ(link.state, kLinkConnected);

    deliver(link, frame_of(kLinkWithdraw, 7), record);
    EXPECT_EQ(link.peer_offer_id, 0u);
    EXPECT_FALSE(link.peer_accepted);
    EXPECT_EQ(record.cancelled, 1);  // the trade cannot go on
}

// An accept or confirm counts only if both ids match the live pair. A mismatch is ignored and does
// not fail the link, because the peer may have sent the frame before it read this side's withdraw.
TEST_F(LinkProtocol, StaleAcceptAndConfirmAreIgnored) {
    live_offers();
    const uint32_t own = link.own_offer_id;
    // With the live pair 7 and own, each frame has one id off by one, or both zero, so a check of
    // a single id would let some of them through.
    const LinkFrame stale[] = {
        frame_of(kLinkAccept, 6, own), frame_of(kLinkAccept, 7, own + 1), frame_of(kLinkAccept, 0, 0),
        frame_of(kLinkConfirm, 6, own), frame_of(kLinkConfirm, 7, own + 1),
    };
    for (const LinkFrame& frame : stale) {
        deliver(link, frame, record);
    }
    EXPECT_EQ(link.state, kLinkConnected);
    EXPECT_FALSE(link.peer_accepted);
    EXPECT_FALSE(link.peer_confirmed);

    // An accept for a withdrawn own offer is stale too.
    record.offering = 0;
    sync_link_offers(link, record);
    deliver(link, frame_of(kLinkAccept, 7, own), record);
    EXPECT_FALSE(link.peer_accepted);
}

// Id 0 never names an offer: with no peer offer live, frames naming offer 0
// are as stale as any other.
TEST_F(LinkProtocol, AcceptAndConfirmOfOfferZeroAreIgnored) {
    live_offers();
    const uint32_t own = link.own_offer_id;
    deliver(link, frame_of(kLinkWithdraw, 7), record);
    ASSERT_EQ(link.peer_offer_id, 0u);
    // peer_offer_id is now 0 and so is the id in the frame. Comparing the two would find a match,
    // so zero has to be ruled out separately.
    deliver(link, frame_of(kLinkAccept, 0, own), record);
    deliver(link, frame_of(kLinkConfirm, 0, own), record);
    EXPECT_EQ(link.state, kLinkConnected);
    EXPECT_FALSE(link.peer_accepted);
    EXPECT_FALSE(link.peer_confirmed);
}

// Both ids match here, so the confirm is not stale. It breaks the order instead: local_accepted
// was never set, so no accept has gone out that the peer could confirm.
TEST_F(LinkProtocol, ConfirmBeforeTheOwnAcceptIsInvalidData) {
    live_offers();
    deliver(link, frame_of(kLinkAccept, 7, link.own_offer_id), record);
    deliver(link, frame_of(kLinkConfirm, 7, link.own_offer_id), record);
    expect_failed(kLinkInvalidDataText);
}

TEST_F(LinkProtocol, ConfirmBeforeThePeerAcceptedIsInvalidData) {
    live_offers();
    record.local_accepted = 1;
    // The peer's offer is live and local_accepted is set, so this queues the accept. No confirm
    // follows, as the peer has not accepted, and a confirm from that peer is out of order.
    sync_link_offers(link, record);
    ASSERT_TRUE(link.accept_queued);
    deliver(link, frame_of(kLinkConfirm, 7, link.own_offer_id), record);
    expect_failed(kLinkInvalidDataText);
}

TEST_F(LinkProtocol, NewPostWithdrawsTheOldOfferAndStartsAgain) {
    live_offers();
    record.local_accepted = 1;
    deliver(link, frame_of(kLinkAccept, 7, link.own_offer_id), record);
    // One call queues both frames: the accept because the game accepted, and the confirm because
    // the peer's accept is already in.
    sync_link_offers(link, record);
    ASSERT_TRUE(link.accept_queued && link.confirm_queued);
    while (link.queue_count > 0) {
        send_front(link, record);
    }
    ASSERT_TRUE(link.own_confirm_sent);

    const TradeOffer next = sample_offer(6);
    post(record, next);
    sync_link_offers(link, record);
    const std::vector<LinkFrame> frames = queued(link);
    ASSERT_EQ(frames.size(), 2u);
    // The withdraw has to go first. The receiver fails the link if a second offer arrives while
    // the first is live.
    EXPECT_EQ(frames[0].type(), kLinkWithdraw);
    EXPECT_EQ(frames[0].offer_id(), 1u);
    EXPECT_EQ(frames[1].type(), kLinkOffer);
    EXPECT_EQ(frames[1].offer_id(), 2u);
    // An offer frame leaves the second id zero; the receiver treats any other value there as
    // invalid data.
    EXPECT_EQ(frames[1].peer_offer_id(), 0u);
    EXPECT_EQ(std::memcmp(frames[1].bytes.data() + 16, &next, sizeof next), 0);
    EXPECT_FALSE(link.accept_queued || link.confirm_queued || link.own_confirm_sent || link.peer_accepted ||
                 link.peer_confirmed || link.own_offer_withdrawn);

    // The same generation again sends nothing new.
    sync_link_offers(link, record);
    EXPECT_EQ(link.queue_count, 2u);
}

// The sync step runs on every update, so calling it twice with the same record must not queue a
// second withdraw.
TEST_F(LinkProtocol, StoppingTheOfferWithdrawsItOnce) {
    post(record, sample_offer(1));
    sync_link_offers(link, record);
    send_front(link, record);
    record.offering = 0;
    sync_link_offers(link, record);
    sync_link_offers(link, record);
    const std::vector<LinkFrame> frames = queued(link);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type(), kLinkWithdraw);
    EXPECT_EQ(frames[0].offer_id(), 1u);
}

// An offer the game took back before the link ran never reaches the peer;
// only the withdraw of the one before it goes out.
TEST_F(LinkProtocol, OfferPostedAndStoppedBetweenTwoUpdatesIsNeverSent) {
    post(record, sample_offer(1));
    sync_link_offers(link, record);
    send_front(link, record);
    // The generation goes from 1 to 2, but offering is 0 again before the sync looks. It finds
    // offer 1 outdated and nothing to put in its place.
    post(record, sample_offer(6));
    record.offering = 0;
    sync_link_offers(link, record);
    sync_link_offers(link, record);
    const std::vector<LinkFrame> frames = queued(link);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type(), kLinkWithdraw);
    EXPECT_EQ(frames[0].offer_id(), 1u);
}

// An own offer the peer would reject is never queued: the trade ends on this
// side, a live offer before it is withdrawn, and the next proper post goes
// out under a fresh id.
TEST(LinkOwnOffer, OneThatFailsTheRuleIsNeverQueued) {
    TradeOffer invalid = sample_offer(3);
    invalid.record[60] = 87;
    for (const bool live_before : {false, true}) {
        SCOPED_TRACE(live_before ? "an offer live before" : "none live before");
        CableLink link;
        LinkRecord record{};
        link.state = kLinkConnecting;
        deliver(link, frame_of(kLinkHello), record);
        if (live_before) {
            post(record, sample_offer(1));
            sync_link_offers(link, record);
            send_front(link, record);
        }
        post(record, invalid);  // a record as the game left it, cancelled or not
        // The first call ends the trade and, if offer 1 was live, queues its withdraw. The second
        // must add nothing, though the record still asks for the invalid offer.
        sync_link_offers(link, record);
        sync_link_offers(link, record);
        std::vector<LinkFrame> frames = queued(link);
        ASSERT_EQ(frames.size(), live_before ? 1u : 0u);
        if (live_before) {
            EXPECT_EQ(frames[0].type(), kLinkWithdraw);
            EXPECT_EQ(frames[0].offer_id(), 1u);
            send_front(link, record);
        }
        EXPECT_EQ(record.cancelled, 1);
        EXPECT_TRUE(link.own_offer_withdrawn);
        EXPECT_EQ(link.state, kLinkConnected);

        // Stopping sends nothing more; the next valid post is an offer again.
        record.offering = 0;
        sync_link_offers(link, record);
        EXPECT_EQ(link.queue_count, 0u);
        const TradeOffer next = sample_offer(6);
        post(record, next);
        sync_link_offers(link, record);
        frames = queued(link);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].type(), kLinkOffer);
        EXPECT_NE(frames[0].offer_id(), 0u);
        // Only a repeat of id 1 is ruled out, and 0, which names no offer. The exact number is
        // left open, so the rejected offer may or may not use one up.
        EXPECT_NE(frames[0].offer_id(), live_before ? 1u : 0u);
        EXPECT_EQ(std::memcmp(frames[0].bytes.data() + 16, &next, sizeof next), 0);
        // Cleared by post, which zeroes the record, and the sync must not set it again for a valid
        // offer.
        EXPECT_EQ(record.cancelled, 0);
    }
}

TEST_F(LinkProtocol, FinishedTradeKeepsTheAcceptedOffer) {
    live_offers();
    // Copies the peer's live offer into the record; deliver alone changes only the link.
    sync_link_offers(link, record);
    ASSERT_EQ(record.peer_offer_present, 1);
    // Set by hand to look at this one effect. From here the link still follows the peer, from 7 to
    // none to 8, while the record keeps offer 7 and is not cancelled.
    record.trade_done = 1;
    deliver(link, frame_of(kLinkWithdraw, 7), record);
    const TradeOffer other = nothing_offered();
    deliver(link, frame_of(kLinkOffer, 8, 0, &other), record);
    sync_link_offers(link, record);
    EXPECT_EQ(record.peer_offer_present, 1);
    EXPECT_EQ(record.cancelled, 0);
    EXPECT_EQ(std::memcmp(&record.peer_offer, &peer, sizeof peer), 0);

    // With the flag gone, the next sync catches up and shows the game offer 8, which the link has
    // held all along.
    record.trade_done = 0;
    sync_link_offers(link, record);
    EXPECT_EQ(record.peer_offer_present, 1);
    EXPECT_EQ(std::memcmp(&record.peer_offer, &other, sizeof other), 0);
}

// Accept and confirm are about one pair of offers: whichever offer changes,
// neither side's accept or confirm counts any more, and this side's still
// in the queue are taken back. A confirm half sent goes out whole but no
// longer counts.
TEST(LinkAgreement, AnyChangeOfEitherOfferTakesBackAcceptAndConfirm) {
    const TradeOffer peer = sample_offer(4, 9);
    const TradeOffer other = nothing_offered();
    struct Case {
        const char* name;
        std::function<void(CableLink&, LinkRecord&)> change;
    };
    const Case cases[] = {
        {"peer withdraws", [](CableLink& link, LinkRecord& record) { deliver(link, frame_of(kLinkWithdraw, 7), record); }},
        {"peer offers anew",
         [&](CableLink& link, LinkRecord& record) {
             deliver(link, frame_of(kLinkWithdraw, 7), record);
             deliver(link, frame_of(kLinkOffer, 8, 0, &other), record);
         }},
        {"new own offer",
         [](CableLink& link, LinkRecord& record) {
             post(record, sample_offer(6));
             sync_link_offers(link, record);
         }},
        {"own offer stopped",
         [](CableLink& link, LinkRecord& record) {
             record.offering = 0;
             sync_link_offers(link, record);
         }},
    };
    // How far the queue has drained when the change comes: accept and confirm both waiting, the
    // accept gone and the confirm partly out, or both gone.
    enum Sent { kNothingSent, kConfirmHalfSent, kConfirmSent };
    for (const Case& c : cases) {
        for (Sent sent : {kNothingSent, kConfirmHalfSent, kConfirmSent}) {
            const bool confirm_half_sent = sent == kConfirmHalfSent;
            SCOPED_TRACE(std::string(c.name) + ", sent " + std::to_string(int(sent)));
            CableLink link;
            LinkRecord record{};
            open_with_live_offers(link, record, peer);
            record.local_accepted = 1;
            deliver(link, frame_of(kLinkAccept, 7, link.own_offer_id), record);
            sync_link_offers(link, record);
            ASSERT_EQ(queued(link).size(), 2u);  // accept, confirm
            if (sent != kNothingSent) {
                send_front(link, record);
            }
            if (sent == kConfirmSent) {
                send_front(link, record);
                ASSERT_TRUE(link.own_confirm_sent);
            }
            if (confirm_half_sent) {
                // Marks the front frame as partly sent. It can no longer be taken back: the peer
                // has its first 60 bytes, and would read whatever came next as the rest of it.
                link.sent_count = 60;
            }
            c.change(link, record);
            EXPECT_FALSE(link.accept_queued || link.confirm_queued || link.own_confirm_sent ||
                         link.peer_accepted || link.peer_confirmed);
            const std::vector<LinkFrame> left = queued(link);
            if (confirm_half_sent) {
                ASSERT_FALSE(left.empty());
                EXPECT_EQ(left[0].type(), kLinkConfirm);
                // Stands for the rest of the frame going out, as send_front does not touch
                // sent_count. The finished confirm belongs to the former pair, so it must not set
                // own_confirm_sent.
                link.sent_count = 0;
                send_front(link, record);
                EXPECT_FALSE(link.own_confirm_sent);
            }
            EXPECT_FALSE(has_agreement_frame(link));

            // Whatever the peer confirms now, this side is not done.
            deliver(link, frame_of(kLinkAccept, link.peer_offer_id, link.own_offer_id), record);
            deliver(link, frame_of(kLinkConfirm, link.peer_offer_id, link.own_offer_id), record);
            while (link.queue_count > 0) {
                send_front(link, record);
            }
            // The confirm above may have failed the link, as one that arrives before this side's
            // accept for the new pair. Only a connected link is synced.
            if (link.state == kLinkConnected) {
                sync_link_offers(link, record);
            }
            EXPECT_EQ(record.trade_done, 0);
        }
    }
}

// Once done, the trade keeps the peer's offer that was confirmed, also after
// the game stopped offering, and nothing is accepted for a later offer.
TEST_F(LinkProtocol, FinishedTradeAcceptsNothingMoreAndKeepsItsOffer) {
    live_offers();
    record.local_accepted = 1;
    deliver(link, frame_of(kLinkAccept, 7, link.own_offer_id), record);
    sync_link_offers(link, record);
    while (link.queue_count > 0) {
        send_front(link, record);
    }
    // This side's confirm is already out, so the peer's completes the trade inside the handler,
    // with no sync in between.
    deliver(link, frame_of(kLinkConfirm, 7, link.own_offer_id), record);
    ASSERT_EQ(record.trade_done, 1);

    const TradeOffer later = sample_offer(9, 30);
    deliver(link, frame_of(kLinkWithdraw, 7), record);
    deliver(link, frame_of(kLinkOffer, 8, 0, &later), record);
    // Matches the live pair, and local_accepted is still 1, so on an open trade the next sync
    // would queue an accept and a confirm. trade_done is what holds them back.
    deliver(link, frame_of(kLinkAccept, 8, link.own_offer_id), record);
    sync_link_offers(link, record);
    EXPECT_EQ(link.queue_count, 0u);
    EXPECT_EQ(record.cancelled, 0);

    record.offering = 0;
    for (int i = 0; i < 2; ++i) {
        sync_link_offers(link, record);
        EXPECT_EQ(record.trade_done, 1);
        EXPECT_EQ(record.peer_offer_present, 1);
        EXPECT_EQ(std::memcmp(&record.peer_offer, &peer, sizeof peer), 0);
    }
    EXPECT_FALSE(has_agreement_frame(link));
}

// Done means this side's confirm has gone out: a link lost while it still
// waits in the queue leaves the peer undone, so this side must not be done.
TEST_F(LinkProtocol, DoneOnlyOnceTheOwnConfirmHasGoneOut) {
    live_offers();
    record.local_accepted = 1;
    deliver(link, frame_of(kLinkAccept, 7, link.own_offer_id), record);
    sync_link_offers(link, record);
    ASSERT_EQ(send_front(link, record).type(), kLinkAccept);
    // The reverse order of the test before: the peer's confirm comes first and this side's is
    // still queued. The sync must not finish the trade; sending the confirm does.
    deliver(link, frame_of(kLinkConfirm, 7, link.own_offer_id), record);
    sync_link_offers(link, record);
    EXPECT_EQ(record.trade_done, 0);
    ASSERT_EQ(send_front(link, record).type(), kLinkConfirm);
    EXPECT_EQ(record.trade_done, 1);
}

// A full queue fails the link and does not overwrite a waiting frame. The last call shows that a
// failed link takes no frames at all, though its queue is empty again.
TEST_F(LinkProtocol, ThirtyThirdQueuedFrameFailsTheLink) {
    for (uint32_t i = 0; i < kLinkSendQueueCapacity; ++i) {
        queue_link_frame(link, kLinkKeepAlive, 0, 0, nullptr);
    }
    EXPECT_EQ(link.state, kLinkConnected);
    EXPECT_EQ(link.queue_count, kLinkSendQueueCapacity);
    queue_link_frame(link, kLinkKeepAlive, 0, 0, nullptr);
    expect_failed(kLinkInvalidDataText);
    queue_link_frame(link, kLinkKeepAlive, 0, 0, nullptr);
    EXPECT_EQ(link.queue_count, 0u);
}

// The handler leaves a failed link alone: a proper offer is not stored, and the first error text
// stays.
TEST_F(LinkProtocol, NothingIsAppliedAfterAFailure) {
    fail_link(link, kLinkInvalidDataText);
    deliver(link, frame_of(kLinkOffer, 5, 0, &peer), record);
    EXPECT_EQ(link.peer_offer_id, 0u);
    EXPECT_EQ(link.error_text, kLinkInvalidDataText);
}

// Two links that pass frames to each other by hand, one update at a time.
struct LinkPair {
    CableLink a;
    CableLink b;
    LinkRecord record_a{};
    LinkRecord record_b{};

    // Both hellos are handed in directly, so the pair starts connected with nothing of the
    // handshake left to exchange.
    LinkPair() {
        a.state = kLinkConnecting;
        b.state = kLinkConnecting;
        deliver(a, frame_of(kLinkHello), record_a);
        deliver(b, frame_of(kLinkHello), record_b);
    }
    // One update of one side: sync the record, then send until the queue is empty. The other side
    // handles each frame at once but reacts through its own sync only in its own update.
    void update(CableLink& from, LinkRecord& from_record, CableLink& to, LinkRecord& to_record) {
        if (from.state == kLinkConnected) {
            sync_link_offers(from, from_record);
        }
        while (from.queue_count > 0) {
            deliver(to, send_front(from, from_record), to_record);
        }
    }
    // A goes before B in a round. What B sends reaches A's link in the same round but A's record
    // only in the next, when A syncs again; hence the tests run two or more rounds.
    void rounds(int count) {
        for (int i = 0; i < count; ++i) {
            update(a, record_a, b, record_b);
            update(b, record_b, a, record_a);
        }
    }
};

TEST(LinkTrade, BothSidesFinishOnlyAfterAcceptAndConfirm) {
    LinkPair pair;
    const TradeOffer offer_a = sample_offer(1, 3);
    const TradeOffer offer_b = nothing_offered();
    post(pair.record_a, sample_offer(2));
    pair.rounds(1);
    post(pair.record_a, offer_a);  // A's offer is its second: the two sides' ids differ
    pair.rounds(1);
    post(pair.record_b, offer_b);
    pair.rounds(2);
    // A's live offer has id 2 and B's has id 1. With equal ids, an accept with its two ids swapped
    // would still match and go unnoticed.
    ASSERT_NE(pair.a.own_offer_id, pair.b.own_offer_id);
    ASSERT_EQ(pair.record_a.peer_offer_present, 1);
    ASSERT_EQ(pair.record_b.peer_offer_present, 1);
    EXPECT_EQ(std::memcmp(&pair.record_a.peer_offer, &offer_b, sizeof offer_b), 0);
    EXPECT_EQ(std::memcmp(&pair.record_b.peer_offer, &offer_a, sizeof offer_a), 0);

    pair.record_a.local_accepted = 1;
    // A's accept reaches B, but A queues no confirm without B's accept, so extra rounds change
    // nothing.
    pair.rounds(3);
    EXPECT_EQ(pair.record_b.peer_accepted, 1);
    EXPECT_EQ(pair.record_a.trade_done, 0);  // B has not accepted
    EXPECT_EQ(pair.record_b.trade_done, 0);

    pair.record_b.local_accepted = 1;
    // In the first round B sends its accept and, as A has accepted, its confirm. In the second A
    // sends its confirm, which finishes A on sending and B on receipt. The third has nothing left
    // to do.
    pair.rounds(3);
    EXPECT_EQ(pair.record_a.trade_done, 1);
    EXPECT_EQ(pair.record_b.trade_done, 1);
    EXPECT_EQ(pair.a.state, kLinkConnected);
    EXPECT_EQ(pair.b.state, kLinkConnected);
    EXPECT_EQ(pair.record_a.cancelled, 0);
    EXPECT_EQ(pair.record_b.cancelled, 0);
}

TEST(LinkTrade, AcceptFlowsOnlyWhileBothSidesOffer) {
    LinkPair pair;
    post(pair.record_b, sample_offer(2));
    pair.rounds(2);
    ASSERT_EQ(pair.record_a.peer_offer_present, 1);
    // A sees B's offer but has none of its own. An accept names two offers, so there is no pair to
    // accept and the flag alone must send nothing.
    pair.record_a.local_accepted = 1;  // A is not offering
    pair.rounds(2);
    EXPECT_FALSE(pair.a.accept_queued);
    EXPECT_EQ(pair.record_b.peer_accepted, 0);
}

}  // namespace
}  // namespace pn
