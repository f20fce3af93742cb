// A peer that does not play by the rules, as raw bytes on a loopback socket:
// the link fails with its text and leaves the record as the last good update
// left it (apart from showing the link down).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "link/cable_link.h"
#include "link/link_protocol.h"
#include "support/link_peer.h"

namespace pn {
namespace {

using test::frame_of;
using test::HostedLinkWithRawPeer;
using test::pump_until;
using test::sample_offer;

// Plays the remote side of a link by hand: each test opens a hosted link with a raw peer, sends it
// chosen bytes, steps the link, and checks its state, error text and record. Trade tests go
// through TradingHost, which posts an own offer and then puts a peer offer with id 40 live.
// Failure tests copy the record just before the fault, or reset known bytes, since the comparison
// covers the whole record. A step is one link update, and waiting helpers take the step as a
// callable so the link keeps moving while the test waits.
constexpr const char* kLostText = "Connection lost.";
constexpr const char* kTimedOutText = "Connection timed out.";

std::vector<uint8_t> bytes_of(const LinkFrame& frame) {
    return std::vector<uint8_t>(frame.bytes.begin(), frame.bytes.end());
}

// Joins frames into one buffer so that they go out in a single send, back to back, with no update
// forced between them.
std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The frame is taken by value, so a shared frame such as keep_alive stays intact from one case to
// the next.
LinkFrame with_byte(LinkFrame frame, uint32_t at, uint8_t value) {
    frame.bytes[at] = value;
    return frame;
}

// Starts a fresh trade in the record. The generation and the connected byte are read before the
// memset and put back after it; all else, including earlier acceptance and results, returns to
// zero. The generation goes up by one, so a second post with the same offer still differs from the
// first.
void post(LinkRecord& record, const TradeOffer& offer) {
    const uint32_t generation = record.offer_generation + 1;
    const uint8_t connected = record.connected;
    std::memset(&record, 0, sizeof record);
    record.offer_generation = generation;
    record.connected = connected;
    record.offering = 1;
    record.own_offer = offer;
}

// The record with the fields a failure changes put as a failure leaves them.
LinkRecord as_after_failure(LinkRecord record) {
    record.connected = 0;
    // A trade still open becomes cancelled, while a finished one keeps its result: offering 1 with
    // trade_done 0 gives cancelled 1, but with trade_done 1 cancelled stays as it was.
    if (record.offering != 0 && record.trade_done == 0) {
        record.cancelled = 1;
    }
    return record;
}

// Compares raw bytes, so a change in any field shows up, including fields the test does not name.
void expect_same_record(const LinkRecord& actual, const LinkRecord& expected, const std::string& name) {
    EXPECT_EQ(std::memcmp(&actual, &expected, sizeof expected), 0) << name;
}

// Connected, both sides offering, the peer's offer live and shown.
struct TradingHost : HostedLinkWithRawPeer {
    uint32_t own_offer_id = 0;
    TradeOffer peer_offer = sample_offer(5, 1);

    // The order matters: the own offer must reach the peer first, because its id is needed for
    // later accept and confirm frames. Returns false as soon as a stage fails, and own_offer_id
    // stays 0 until the link's offer has arrived.
    bool start_trade() {
        if (!open()) {
            return false;
        }
        post(record, sample_offer(2));
        LinkFrame offer{};
        if (!peer.receive_frame(offer, step()) || offer.type() != kLinkOffer) {
            return false;
        }
        own_offer_id = offer.offer_id();
        return peer.send_frame(frame_of(kLinkOffer, 40, 0, &peer_offer)) &&
               pump_until(step(), [&] { return record.peer_offer_present == 1; });
    }
};

TEST(HostilePeer, BrokenFramesMidTradeFailTheLinkAndKeepTheRecord) {
    TradeOffer invalid = sample_offer(3);
    invalid.record[0] = 9;
    const TradeOffer valid = sample_offer(1);
    const LinkFrame keep_alive = frame_of(kLinkKeepAlive);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* text;
    };
    // Damage to the header gives the incompatible text; a well-formed frame that comes at the
    // wrong time or carries bad content gives the invalid data text. Cases with empty bytes are
    // filled in once their host is running.
    const Case cases[] = {
        {"bad magic", bytes_of(with_byte(keep_alive, 3, 'X')), kLinkIncompatibleText},
        {"version 0", bytes_of(with_byte(keep_alive, 4, 0)), kLinkIncompatibleText},
        {"type 0", bytes_of(with_byte(keep_alive, 5, 0)), kLinkIncompatibleText},
        {"type 200", bytes_of(with_byte(keep_alive, 5, 200)), kLinkIncompatibleText},
        {"reserved byte", bytes_of(with_byte(keep_alive, 6, 0x80)), kLinkIncompatibleText},
        {"second hello", bytes_of(frame_of(kLinkHello)), kLinkInvalidDataText},
        {"offer while one is live", bytes_of(frame_of(kLinkOffer, 41, 0, &valid)), kLinkInvalidDataText},
        {"confirm before the own accept", {}, kLinkInvalidDataText},
        {"withdrawn, then an invalid offer", {}, kLinkInvalidDataText},
        // 150 bytes: the frame boundary slips and the next "frame" starts
        // inside the keep-alive.
        {"frame of the wrong size", joined({bytes_of(keep_alive), {1, 2, 3, 4, 5}, bytes_of(keep_alive)}),
         kLinkIncompatibleText},
    };
    for (const Case& c : cases) {
        TradingHost host;
        ASSERT_TRUE(host.start_trade()) << c.name;
        std::vector<uint8_t> bytes = c.bytes;
        if (std::string(c.name) == "confirm before the own accept") {
            host.peer.send_frame(frame_of(kLinkAccept, 40, host.own_offer_id));
            // The accept must be in the record before the snapshot below, or its effect would look
            // like a change made by the failing confirm. This side never sets local_accepted, so
            // the confirm comes too early.
            ASSERT_TRUE(pump_until(host.step(), [&] { return host.record.peer_accepted == 1; })) << c.name;
            bytes = bytes_of(frame_of(kLinkConfirm, 40, host.own_offer_id));
        } else if (std::string(c.name) == "withdrawn, then an invalid offer") {
            // Withdrawing offer 40 first clears the way for offer 42, so the failure comes from
            // the invalid content and not from a second offer while one is live.
            bytes = joined({bytes_of(frame_of(kLinkWithdraw, 40)), bytes_of(frame_of(kLinkOffer, 42, 0, &invalid))});
        }
        const LinkRecord before = host.record;
        ASSERT_TRUE(host.peer.send_bytes(bytes)) << c.name;
        ASSERT_TRUE(pump_until(host.step(), [&] { return link_state(host.link) == kLinkFailed; })) << c.name;
        EXPECT_EQ(link_error_text(host.link), c.text) << c.name;
        LinkRecord expected = as_after_failure(before);
        if (std::string(c.name) == "withdrawn, then an invalid offer") {
            expected.cancelled = 1;  // the withdraw itself cancels the trade
        }
        expect_same_record(host.record, expected, c.name);
        // The callable does nothing, so the link gets no further update during this check: the
        // socket has to be closed by the updates that already ran.
        EXPECT_TRUE(host.peer.closed_by_other_end([] {})) << c.name;
        // Later updates of the failed link touch nothing but these two bytes.
        host.record.connected = 1;
        host.record.cancelled = 0;
        // A single update has to put both bytes back: connected to 0 and cancelled to 1.
        host.step()();
        expect_same_record(host.record, expected, c.name);
    }
}

TEST(HostilePeer, AnythingButAProperHelloFirstIsIncompatible) {
    LinkFrame hello_with_id = frame_of(kLinkHello, 0, 9);
    LinkFrame other_game = frame_of(kLinkHello);
    // Only four bytes at offset 16 change, so the magic, version, type and reserved bytes in front
    // of them remain those of a proper hello.
    std::memcpy(other_game.bytes.data() + 16, "KQVE", 4);
    std::vector<uint8_t> noise(kLinkFrameSize);
    for (size_t i = 0; i < noise.size(); ++i) {
        // A fixed pattern keeps the run repeatable: the first bytes are 11, 48, 85 and 122, and
        // larger values wrap at 256.
        noise[i] = uint8_t(i * 37 + 11);
    }
    const std::vector<uint8_t> streams[] = {bytes_of(hello_with_id), bytes_of(other_game),
                                            bytes_of(frame_of(kLinkKeepAlive)), noise};
    for (const auto& stream : streams) {
        HostedLinkWithRawPeer host;
        // Uses connect_peer() and not open(), so that the stream under test takes the place of the
        // peer's hello.
        ASSERT_TRUE(host.connect_peer());
        ASSERT_TRUE(host.peer.send_bytes(stream));
        ASSERT_TRUE(pump_until(host.step(), [&] { return link_state(host.link) == kLinkFailed; }));
        EXPECT_EQ(link_error_text(host.link), kLinkIncompatibleText);
        EXPECT_EQ(host.record.connected, 0);
    }
}

TEST(HostilePeer, FrameSentOneByteAtATimeIsAssembled) {
    TradingHost host;
    ASSERT_TRUE(host.open());
    post(host.record, sample_offer(2));
    const LinkFrame offer = frame_of(kLinkOffer, 77, 0, &host.peer_offer);
    for (uint32_t i = 0; i < kLinkFrameSize; ++i) {
        ASSERT_TRUE(host.peer.send_bytes({offer.bytes[i]}));
        host.step()();
        if (i + 1 < kLinkFrameSize) {
            // Until the last byte is sent the offer must stay hidden, while the link keeps the
            // partial frame from one update to the next.
            ASSERT_EQ(host.record.peer_offer_present, 0) << i;
        }
    }
    // The last byte may reach the link after the update in the loop, so this waits for it.
    ASSERT_TRUE(pump_until(host.step(), [&] { return host.record.peer_offer_present == 1; }));
    EXPECT_EQ(std::memcmp(&host.record.peer_offer, &host.peer_offer, sizeof host.peer_offer), 0);
    EXPECT_EQ(link_state(host.link), kLinkConnected);
}

TEST(HostilePeer, FloodOfKeepAlivesIsTakenInBoundedBites) {
    HostedLinkWithRawPeer host;
    ASSERT_TRUE(host.open());
    std::vector<uint8_t> flood;
    for (int i = 0; i < 1000; ++i) {
        const LinkFrame frame = frame_of(kLinkKeepAlive);
        flood.insert(flood.end(), frame.bytes.begin(), frame.bytes.end());
    }
    ASSERT_TRUE(host.peer.send_bytes(flood));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // One update reads at most 32 frames; the flood needs many updates and
    // none of them fails the link.
    for (int i = 0; i < 100; ++i) {
        // At 32 frames an update, 1000 frames need at least 32 updates (31 take 992), so 100 leave
        // room for updates that find less waiting.
        host.step()();
    }
    EXPECT_EQ(link_state(host.link), kLinkConnected);
    // Keep-alives leave no trace: apart from connected, the record is still all zero.
    LinkRecord zero{};
    zero.connected = 1;
    expect_same_record(host.record, zero, "record after the flood");
}

TEST(HostilePeer, PeerThatStopsMidFrameTimesOut) {
    HostedLinkWithRawPeer host;
    ASSERT_TRUE(host.open());
    const LinkFrame frame = frame_of(kLinkKeepAlive);
    ASSERT_TRUE(host.peer.send_bytes(std::vector<uint8_t>(frame.bytes.begin(), frame.bytes.begin() + 144)));
    for (int i = 0; i < 7; ++i) {  // 14 s: keep-alives go out, nothing whole comes in
        host.clock.advance_ns(2'000'000'000);
        host.step()();
        ASSERT_EQ(link_state(host.link), kLinkConnected) << i;
    }
    // Brings the total to 15.000000001 s without a whole frame, where 14 s still left the link
    // connected.
    host.clock.advance_ns(1'000'000'001);
    host.step()();
    EXPECT_EQ(link_state(host.link), kLinkFailed);
    EXPECT_EQ(link_error_text(host.link), kTimedOutText);
}

TEST(HostilePeer, PeerThatVanishesMidTradeCancelsIt) {
    // The peer closes once on a frame boundary and once after 60 bytes of its confirm; both must
    // end the same way.
    for (bool half_frame_first : {false, true}) {
        TradingHost host;
        ASSERT_TRUE(host.start_trade());
        host.record.local_accepted = 1;
        ASSERT_TRUE(host.peer.send_frame(frame_of(kLinkAccept, 40, host.own_offer_id)));
        LinkFrame accept{};
        ASSERT_TRUE(host.peer.receive_frame(accept, host.step()));
        ASSERT_EQ(accept.type(), kLinkAccept);
        LinkFrame confirm{};
        // The link confirms only after both sides have accepted. From here the trade lacks nothing
        // but the peer's confirm, so this is the latest point at which losing the peer must still
        // cancel it.
        ASSERT_TRUE(host.peer.receive_frame(confirm, host.step()));
        ASSERT_EQ(confirm.type(), kLinkConfirm);
        if (half_frame_first) {
            const LinkFrame peer_confirm = frame_of(kLinkConfirm, 40, host.own_offer_id);
            host.peer.send_bytes(std::vector<uint8_t>(peer_confirm.bytes.begin(), peer_confirm.bytes.begin() + 60));
        }
        const LinkRecord before = host.record;
        host.peer.close();
        ASSERT_TRUE(pump_until(host.step(), [&] { return link_state(host.link) == kLinkFailed; }));
        EXPECT_EQ(link_error_text(host.link), kLostText);
        EXPECT_EQ(host.record.trade_done, 0);
        EXPECT_EQ(host.record.cancelled, 1);
        expect_same_record(host.record, as_after_failure(before), "vanished");
    }
}

}  // namespace
}  // namespace pn
