// Random and mutated frames, seeded and bounded: whatever arrives, the link
// either applies it within the rules or fails cleanly, and a failed link
// leaves the record alone.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "link/cable_link_state.h"
#include "link/link_protocol.h"
#include "support/link_peer.h"

namespace pn {
namespace {

using test::frame_of;
using test::HostedLinkWithRawPeer;
using test::pump_until;

class FrameSource {
public:
    explicit FrameSource(uint32_t seed) : rng_(seed) {}

    uint32_t below(uint32_t n) { return uint32_t(rng_() % n); }
    bool chance(uint32_t percent) { return below(100) < percent; }

    TradeOffer offer() {
        TradeOffer offer{};
        switch (below(4)) {
        case 0:
            offer.song_index = kNoSongOffered;
            break;
        case 1:  // random bytes: almost always invalid
            offer.song_index = uint8_t(below(256));
            for (uint8_t& byte : offer.record) {
                byte = uint8_t(below(256));
            }
            break;
        default:  // valid, now and then with one field out of range
            offer.song_index = uint8_t(below(10));
            offer.record[0] = uint8_t(1 + below(3));
            offer.record[2] = uint8_t(below(8));
            for (uint32_t i = 17; i < sizeof offer.record; ++i) {
                offer.record[i] = uint8_t(below(87));
            }
            if (chance(20)) {
                offer.record[17 + below(111)] = uint8_t(87 + below(169));
            }
            break;
        }
        return offer;
    }

    // Ids that matter to the link most of the time, anything now and then.
    uint32_t id(const CableLink* link) {
        switch (below(6)) {
        case 0:
            return 0;
        case 1:
            return link != nullptr ? link->peer_offer_id : 1;
        case 2:
            return link != nullptr ? link->own_offer_id : 1;
        case 3:
            return 1 + below(4);
        default:
            return uint32_t(rng_());
        }
    }

    // What a peer that keeps the rules might send next.
    LinkFrame fair_frame(const CableLink& link) {
        switch (below(5)) {
        case 0:
            if (link.peer_offer_id == 0) {
                TradeOffer payload = offer();
                if (!is_valid_trade_offer(payload)) {
                    payload.song_index = kNoSongOffered;
                }
                return build_link_frame(kLinkOffer, ++fair_offer_id_, 0, &payload);
            }
            return build_link_frame(kLinkKeepAlive, 0, 0, nullptr);
        case 1:
            return build_link_frame(kLinkAccept, link.peer_offer_id, link.own_offer_id, nullptr);
        case 2:
            if (link.accept_queued && link.peer_accepted) {
                return build_link_frame(kLinkConfirm, link.peer_offer_id, link.own_offer_id, nullptr);
            }
            return build_link_frame(kLinkKeepAlive, 0, 0, nullptr);
        case 3:
            if (chance(20)) {
                return build_link_frame(kLinkWithdraw, link.peer_offer_id, 0, nullptr);
            }
            return build_link_frame(kLinkKeepAlive, 0, 0, nullptr);
        default:
            return build_link_frame(kLinkKeepAlive, 0, 0, nullptr);
        }
    }

    LinkFrame frame(const CableLink* link) {
        if (chance(4)) {
            LinkFrame noise{};
            for (uint8_t& byte : noise.bytes) {
                byte = uint8_t(below(256));
            }
            return noise;
        }
        const auto type = LinkFrameType(1 + below(6));
        const TradeOffer payload = offer();
        LinkFrame frame = build_link_frame(type, id(link), id(link), type == kLinkOffer ? &payload : nullptr);
        if (type == kLinkOffer && chance(50)) {
            frame = build_link_frame(type, 1 + below(1000), 0, &payload);
        }
        if (chance(20)) {
            for (uint32_t flips = 1 + below(3); flips > 0; --flips) {
                frame.bytes[below(kLinkFrameSize)] ^= uint8_t(1 + below(255));
            }
        }
        return frame;
    }

private:
    std::mt19937 rng_;
    uint32_t fair_offer_id_ = 0;
};

bool is_protocol_text(const std::string& text) {
    return text == kLinkIncompatibleText || text == kLinkInvalidDataText;
}

void post(LinkRecord& record, const TradeOffer& offer) {
    const uint32_t generation = record.offer_generation + 1;
    const uint8_t connected = record.connected;
    std::memset(&record, 0, sizeof record);
    record.offer_generation = generation;
    record.connected = connected;
    record.offering = 1;
    record.own_offer = offer;
}

// What a received frame may change in the record: trade_done and cancelled,
// each only from 0 to 1, and trade_done only for an accepting player.
void expect_frame_changed_only_the_allowed(const LinkRecord& before, const LinkRecord& after) {
    LinkRecord masked = after;
    masked.trade_done = before.trade_done;
    masked.cancelled = before.cancelled;
    ASSERT_EQ(std::memcmp(&masked, &before, sizeof before), 0);
    if (after.trade_done != before.trade_done) {
        ASSERT_EQ(before.trade_done, 0);
        ASSERT_EQ(after.trade_done, 1);
        ASSERT_EQ(after.local_accepted, 1);
    }
    if (after.cancelled != before.cancelled) {
        ASSERT_EQ(before.cancelled, 0);
        ASSERT_EQ(after.cancelled, 1);
    }
}

void expect_link_invariants(const CableLink& link, const LinkRecord& record) {
    ASSERT_LE(link.queue_count, kLinkSendQueueCapacity);
    if (link.state == kLinkFailed) {
        ASSERT_TRUE(is_protocol_text(link.error_text)) << link.error_text;
        ASSERT_EQ(link.queue_count, 0u);
    } else {
        ASSERT_EQ(link.state, link.handshake_done ? kLinkConnected : kLinkConnecting);
    }
    if (link.peer_offer_id != 0) {
        ASSERT_TRUE(is_valid_trade_offer(link.peer_offer));
    }
    if (record.peer_offer_present != 0) {
        ASSERT_TRUE(is_valid_trade_offer(record.peer_offer));
    }
}

TEST(LinkFuzz, RandomFramesAgainstTheProtocol) {
    FrameSource source(0x5EED1);
    int applied = 0;
    int trades_done = 0;
    int failed_sessions = 0;
    for (int session = 0; session < 400; ++session) {
        CableLink link;
        link.state = kLinkConnecting;
        LinkRecord record{};
        if (source.chance(90)) {
            link.receive_buffer = frame_of(kLinkHello).bytes;
            handle_link_frame(link, record);
        }
        // Sessions range from a peer that nearly always keeps the rules to
        // one that rarely does.
        const uint32_t hostile_percent = session % 3 == 0 ? 1 : session % 3 == 1 ? 5 : 40;
        bool failed_before = false;
        LinkRecord at_failure{};
        for (int step = 0; step < 150; ++step) {
            const uint32_t action = source.below(12);
            if (link.state == kLinkFailed && !failed_before) {
                failed_before = true;
                at_failure = record;
            }
            if (action == 0 && link.state != kLinkFailed) {
                TradeOffer offer = source.offer();
                if (!is_valid_trade_offer(offer)) {
                    offer.song_index = kNoSongOffered;
                }
                post(record, offer);
            } else if (action == 1 && link.state != kLinkFailed) {
                record.offering = uint8_t(source.chance(50) ? 0 : record.offering);
                record.local_accepted = 1;
            } else if (action <= 3) {
                if (link.state == kLinkConnected) {
                    sync_link_offers(link, record);
                }
            } else if (action == 4) {
                if (link.queue_count > 0) {
                    const LinkFrame frame = link.send_queue[link.queue_front];
                    link.queue_front = (link.queue_front + 1) % kLinkSendQueueCapacity;
                    --link.queue_count;
                    on_link_frame_sent(link, frame, record);
                }
            } else {
                const LinkRecord before = record;
                const LinkState state_before = link.state;
                const std::string text_before = link.error_text;
                link.receive_buffer =
                    (source.chance(hostile_percent) ? source.frame(&link) : source.fair_frame(link)).bytes;
                handle_link_frame(link, record);
                expect_frame_changed_only_the_allowed(before, record);
                if (state_before == kLinkFailed) {
                    ASSERT_EQ(std::memcmp(&before, &record, sizeof record), 0);
                    ASSERT_EQ(link.error_text, text_before);
                } else if (link.state != kLinkFailed) {
                    ++applied;
                }
            }
            expect_link_invariants(link, record);
            if (failed_before) {
                ASSERT_EQ(std::memcmp(&at_failure, &record, sizeof record), 0) << "session " << session;
            }
            if (record.trade_done != 0 && link.state == kLinkConnected) {
                ++trades_done;
            }
        }
        failed_sessions += link.state == kLinkFailed ? 1 : 0;
    }
    // The generator reaches deep into the exchange, not only its failures.
    EXPECT_GT(applied, 1000);
    EXPECT_GT(trades_done, 0);
    EXPECT_GT(failed_sessions, 0);
}

TEST(LinkFuzz, RandomByteStreamsOverLoopback) {
    FrameSource source(0xC0FFEE);
    int connected_at_end = 0;
    for (int session = 0; session < 40; ++session) {
        HostedLinkWithRawPeer host;
        const bool handshake = source.chance(80);
        ASSERT_TRUE(handshake ? host.open() : host.connect_peer()) << session;
        post(host.record, test::sample_offer(uint8_t(source.below(10))));

        std::vector<uint8_t> stream;
        for (uint32_t frames = 1 + source.below(12); frames > 0; --frames) {
            const LinkFrame frame = source.frame(nullptr);
            stream.insert(stream.end(), frame.bytes.begin(), frame.bytes.end());
        }
        if (source.chance(25)) {  // a few stray bytes shift every later frame
            stream.insert(stream.begin() + source.below(uint32_t(stream.size())), uint8_t(source.below(256)));
        }
        size_t at = 0;
        while (at < stream.size() && link_state(host.link) != kLinkFailed) {
            const size_t chunk = std::min<size_t>(stream.size() - at, 1 + source.below(400));
            host.peer.send_bytes(std::vector<uint8_t>(stream.begin() + long(at), stream.begin() + long(at + chunk)));
            at += chunk;
            host.step()();
            host.record.local_accepted = uint8_t(source.chance(50));
        }
        if (source.chance(30)) {
            host.peer.close();
        }
        for (int i = 0; i < 5; ++i) {
            host.step()();
        }

        const LinkState state = link_state(host.link);
        ASSERT_TRUE(state == kLinkConnected || state == kLinkConnecting || state == kLinkFailed) << session;
        if (host.record.peer_offer_present != 0) {
            ASSERT_TRUE(is_valid_trade_offer(host.record.peer_offer)) << session;
        }
        if (state == kLinkFailed) {
            const std::string text = link_error_text(host.link);
            ASSERT_TRUE(is_protocol_text(text) || text == "Connection lost.") << text;
            ASSERT_EQ(host.record.connected, 0);
            const LinkRecord after = host.record;
            host.step()();
            ASSERT_EQ(std::memcmp(&after, &host.record, sizeof after), 0);
        } else {
            connected_at_end += state == kLinkConnected ? 1 : 0;
        }
    }
    EXPECT_GT(connected_at_end, 0);
}

}  // namespace
}  // namespace pn
