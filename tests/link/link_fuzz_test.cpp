// Random and mutated frames, seeded and bounded: whatever arrives, the link
// either applies it within the rules or fails cleanly, and a failed link
// leaves the record alone. A failure names its seed; PELLORAN_FUZZ_SEED
// reruns it.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "link/cable_link_state.h"
#include "link/link_protocol.h"
#include "services/heap.h"
#include "services/keypad.h"
#include "link/trade_addresses.h"
#include "support/fuzz.h"
#include "support/guest_builder.h"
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

    TradeOffer offer_of_nothing_or_valid() {
        TradeOffer payload = offer();
        if (!is_valid_trade_offer(payload)) {
            payload.song_index = kNoSongOffered;
        }
        return payload;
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

    // A burst of frames is built before the link reads any of them, from
    // what the link showed before the burst and what the burst itself
    // changed: an offer withdrawn and a new one made in the same burst are
    // then accepted and confirmed on the strength of the link's earlier
    // accept, as a peer racing ahead would do.
    void start_burst(const CableLink& link) {
        view_.peer_offer_id = link.peer_offer_id;
        view_.own_offer_id = link.own_offer_id;
        view_.accept_queued = link.accept_queued;
        view_.peer_accepted = link.peer_accepted;
    }

    // Frames of a move that the next calls of fair_frame still owe.
    bool owes_frames() const { return !owed_.empty(); }

    // What a peer that keeps to the form might send next; now and then it
    // moves on to a new offer and at once accepts and confirms it.
    LinkFrame fair_frame(uint32_t move_on_percent) {
        if (!owed_.empty()) {
            const LinkFrame next = owed_.front();
            owed_.erase(owed_.begin());
            return next;
        }
        if (view_.peer_offer_id != 0 && chance(move_on_percent)) {
            const uint32_t withdrawn = view_.peer_offer_id;
            const TradeOffer payload = offer_of_nothing_or_valid();
            view_.peer_offer_id = ++fair_offer_id_;
            owed_.push_back(build_link_frame(kLinkOffer, view_.peer_offer_id, 0, &payload));
            owed_.push_back(build_link_frame(kLinkAccept, view_.peer_offer_id, view_.own_offer_id, nullptr));
            if (view_.accept_queued) {
                owed_.push_back(build_link_frame(kLinkConfirm, view_.peer_offer_id, view_.own_offer_id, nullptr));
            }
            view_.peer_accepted = true;
            return build_link_frame(kLinkWithdraw, withdrawn, 0, nullptr);
        }
        switch (below(5)) {
        case 0:
            if (view_.peer_offer_id == 0) {
                const TradeOffer payload = offer_of_nothing_or_valid();
                view_.peer_offer_id = ++fair_offer_id_;
                view_.peer_accepted = false;
                return build_link_frame(kLinkOffer, view_.peer_offer_id, 0, &payload);
            }
            break;
        case 1:
            view_.peer_accepted = view_.peer_offer_id != 0;
            return build_link_frame(kLinkAccept, view_.peer_offer_id, view_.own_offer_id, nullptr);
        case 2:
            if (view_.accept_queued && view_.peer_accepted) {
                return build_link_frame(kLinkConfirm, view_.peer_offer_id, view_.own_offer_id, nullptr);
            }
            break;
        case 3:
            if (chance(20)) {
                const uint32_t withdrawn = view_.peer_offer_id;
                view_.peer_offer_id = 0;
                view_.peer_accepted = false;
                return build_link_frame(kLinkWithdraw, withdrawn, 0, nullptr);
            }
            break;
        default:
            break;
        }
        return build_link_frame(kLinkKeepAlive, 0, 0, nullptr);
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
    std::vector<LinkFrame> owed_;
    struct {
        uint32_t peer_offer_id, own_offer_id;
        bool accept_queued, peer_accepted;
    } view_{};
};

// Runs `run` for a fixed seed, or for those PELLORAN_FUZZ_SEED (and
// PELLORAN_FUZZ_SEEDS) ask for, each failure naming its seed.
void for_each_seed(uint64_t fixed, void (*run)(uint64_t)) {
    const std::vector<uint64_t> seeds =
        std::getenv("PELLORAN_FUZZ_SEED") != nullptr ? test::fuzz_seeds(1) : std::vector<uint64_t>{fixed};
    for (const uint64_t seed : seeds) {
        SCOPED_TRACE(test::fuzz_trace(seed));
        run(seed);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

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

// The sessions a seed runs at least, and at most while what the run must
// reach has not happened yet (a few seeds take over a thousand sessions to
// finish a trade).
constexpr int kProtocolSessions = 400;
constexpr int kProtocolSessionsAtMost = 4000;

void random_frames_against_the_protocol(uint64_t seed) {
    FrameSource source{uint32_t(seed)};
    int applied = 0;
    int trades_done = 0;
    int failed_sessions = 0;
    const auto covered = [&] { return applied > 1000 && trades_done > 0 && failed_sessions > 0; };
    int session = 0;
    for (; session < kProtocolSessions || (!covered() && session < kProtocolSessionsAtMost); ++session) {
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
                source.start_burst(link);
                link.receive_buffer =
                    (source.chance(hostile_percent) ? source.frame(&link) : source.fair_frame(0)).bytes;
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
    EXPECT_GT(applied, 1000) << session << " sessions";
    EXPECT_GT(trades_done, 0) << session << " sessions";
    EXPECT_GT(failed_sessions, 0) << session << " sessions";
}

TEST(LinkFuzz, RandomFramesAgainstTheProtocol) { for_each_seed(0x5EED1, random_frames_against_the_protocol); }

using namespace trade_test;
constexpr uint32_t kStoreBytes = 11220;
constexpr uint32_t kReceivedMarks = 11020;
constexpr uint32_t kReceivedFlag = 645;

#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kHostileFrames = 50000;  // each frame costs far more under the sanitizers
#else
constexpr uint64_t kHostileFrames = 100000;
#endif
// More frames only while what the run must reach has not happened yet.
constexpr uint64_t kHostileFramesAtMost = 4 * kHostileFrames;

size_t open_descriptors() {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// The game's side: the trading menu's routines on one machine that lives
// through every connection, its current record, store and save.
struct TradingGame {
    std::unique_ptr<MachineCore> core;

    struct Snapshot {
        std::vector<uint8_t> current, store, save;
        uint8_t song;
        bool received;
    };

    explicit TradingGame(const std::vector<uint8_t>& rom) : core(test::make_hardware_core(rom)) {
        init_heap(*core);
        write_pointer_register(*core, 0, kStore);
        test::GuestWriter w(*core);
        w.put8(kSong, 4);
        for (uint32_t i = 0; i < 128; ++i) w.put8(kCurrent + i, uint8_t(i >= 17 ? (i * 7) % 80 : 1));
        w.put8(kCurrent, 2).put8(kCurrent + 2, 3);
        for (uint32_t i = 0; i < 64; ++i) core->save_ram[i * 257 % kSaveRamSize] = uint8_t(i + 1);
    }
    void call(uint32_t routine) {
        int32_t bytes = 0;
        ASSERT_EQ(dispatch_script_routine(*core, routine, 0, bytes), kDone) << std::hex << routine;
    }
    uint8_t byte(uint32_t address) const { return core->read8(address); }
    Snapshot snapshot() const {
        const uint8_t* current = core->iwram + (kCurrent & 0x7FFF);
        const uint8_t* store = core->ewram + (kStore & 0x3FFFF);
        return {{current, current + 128},
                {store, store + kStoreBytes},
                {core->save_ram, core->save_ram + kSaveRamSize},
                byte(kSong),
                read_flag(*core, kReceivedFlag)};
    }
};

// Frames of the link's own output, as the peer reads them.
struct SentByLink {
    std::vector<uint8_t> bytes;
    bool confirmed(uint32_t own_id, uint32_t peer_id) const {
        for (size_t at = 0; at + kLinkFrameSize <= bytes.size(); at += kLinkFrameSize) {
            LinkFrame frame;
            std::memcpy(frame.bytes.data(), bytes.data() + at, kLinkFrameSize);
            if (frame.type() == kLinkConfirm && frame.offer_id() == own_id && frame.peer_offer_id() == peer_id) {
                return true;
            }
        }
        return false;
    }
};

// The frames the peer sent, in the order the link reads them.
struct SentByPeer {
    std::vector<uint8_t> bytes;
    bool aligned = true;  // no stray byte has shifted the frame boundaries

    // Whether the peer confirmed this side's offer `own_id` for its own offer
    // `peer_id` while that offer, with exactly this content, was live.
    bool confirmed(uint32_t peer_id, uint32_t own_id, const TradeOffer& offer) const {
        bool live = false;
        for (size_t at = 0; at + kLinkFrameSize <= bytes.size(); at += kLinkFrameSize) {
            LinkFrame frame;
            std::memcpy(frame.bytes.data(), bytes.data() + at, kLinkFrameSize);
            if (std::memcmp(frame.bytes.data(), kLinkMagic, 4) != 0 || frame.bytes[4] != kLinkProtocolVersion ||
                frame.bytes[6] != 0 || frame.bytes[7] != 0 || frame.offer_id() != peer_id) {
                continue;
            }
            const TradeOffer payload = frame.payload_offer();
            if (frame.type() == kLinkOffer) {
                live = std::memcmp(&payload, &offer, sizeof offer) == 0;
            } else if (frame.type() == kLinkWithdraw) {
                live = false;
            } else if (frame.type() == kLinkConfirm && live && frame.peer_offer_id() == own_id) {
                return true;
            }
        }
        return false;
    }
};

// A hostile peer on the loopback against the link and the trading menu
// together: bursts of fair frames, mutated frames, noise and stray bytes,
// closes and resets, silence. Whatever arrives, nothing crashes, no socket is
// left open, the save is never touched, and the game's record changes only
// by a trade the player accepted, into exactly the offer the player saw.
void hostile_peer_against_the_link_and_the_trading_menu(uint64_t seed) {
    FrameSource source{uint32_t(seed)};
    test::RomBuilder rom;
    TradingGame game(rom.bytes());
    const size_t descriptors = open_descriptors();
    uint64_t frames = 0;
    int trades = 0, connected_at_end = 0, failed = 0;
    const auto covered = [&] { return trades > 0 && failed > 0 && connected_at_end > 0; };

    for (int session = 0; frames < kHostileFrames || (!covered() && frames < kHostileFramesAtMost); ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        const uint32_t hostile_percent = std::array<uint32_t, 4>{0, 1, 5, 25}[session % 4];
        test::HostedLinkWithRawPeer host;
        ASSERT_TRUE(source.chance(90) ? host.open() : host.connect_peer());
        CableLink& link = *host.link;
        game.core->link_record = &host.record;
        SentByLink sent;
        SentByPeer peer_sent;

        TradingGame::Snapshot before{};
        TradeOffer shown{};
        uint32_t shown_ids[2] = {0, 0};  // own, peer
        bool accepted = false;
        bool trading = false;
        int failed_frames = 0;
        for (int console_frame = 0; console_frame < 500; ++console_frame) {
            if (!trading) {  // a new trade: a record or nothing on offer
                game.core->write8(kTradeState, uint8_t(source.chance(20) ? 1 : 0));
                game.call(kPost);
                before = game.snapshot();
                accepted = false;
                trading = true;
            }
            std::vector<uint8_t> bytes;
            source.start_burst(link);
            for (uint32_t burst = 1 + source.below(4); burst > 0 || source.owes_frames(); ++frames) {
                burst -= burst > 0 ? 1 : 0;
                const LinkFrame frame =
                    source.chance(hostile_percent) ? source.frame(&link) : source.fair_frame(3);
                bytes.insert(bytes.end(), frame.bytes.begin(), frame.bytes.end());
            }
            if (hostile_percent > 0 && source.chance(hostile_percent / 5)) {
                bytes.insert(bytes.begin() + source.below(uint32_t(bytes.size())), 1 + source.below(8),
                             uint8_t(source.below(256)));
                peer_sent.aligned = false;
            }
            if (host.peer.send_bytes(bytes)) {
                peer_sent.bytes.insert(peer_sent.bytes.end(), bytes.begin(), bytes.end());
            }
            if (source.chance(1)) {
                host.clock.advance_ns(2'000'000'000 + int64_t(source.below(4'000'000)) * 1000);
            }
            const bool press_b = source.chance(1);
            const uint32_t ending = source.below(1000);
            if (ending == 0) {
                host.peer.end_sending();
            } else if (ending == 1) {
                host.peer.reset();
            }

            // Done only on the pair this side accepted, confirmed by both.
            const auto update = [&] {
                const bool done_before = host.record.trade_done != 0;
                update_link(host.link, host.record);
                if (!done_before && host.record.trade_done != 0) {
                    ASSERT_TRUE(accepted);
                    ASSERT_EQ(std::memcmp(&host.record.peer_offer, &shown, sizeof shown), 0);
                    ASSERT_TRUE(!peer_sent.aligned || peer_sent.confirmed(shown_ids[1], shown_ids[0], shown));
                }
            };
            ASSERT_NO_FATAL_FAILURE(update());
            if (press_b) game.core->write16(kKeysPressed, 1u << 1);
            if (source.chance(1)) game.call(kStop);
            const bool accepted_before = host.record.local_accepted != 0;
            game.call(kPoll);
            game.core->write16(kKeysPressed, 0);
            if (!accepted_before && host.record.local_accepted != 0) {
                shown = host.record.peer_offer;  // what this side accepted
                shown_ids[0] = link.own_offer_id;
                shown_ids[1] = link.peer_offer_id;
                accepted = true;
            }
            if (game.byte(kTradeState) == kPeerOfferArrived && source.chance(30)) {
                game.core->write8(kAcceptance, 1);  // the player accepts what the menu shows
            }
            ASSERT_NO_FATAL_FAILURE(update());
            if (host.peer.valid()) {
                const std::vector<uint8_t> arrived = host.peer.read_available();
                sent.bytes.insert(sent.bytes.end(), arrived.begin(), arrived.end());
            }

            const LinkState state = link_state(host.link);
            ASSERT_TRUE(state == kLinkConnected || state == kLinkConnecting || state == kLinkFailed);
            if (host.record.peer_offer_present != 0) {
                ASSERT_TRUE(is_valid_trade_offer(host.record.peer_offer));
            }
            const bool finished = game.byte(kTradeState) == kFinished;
            if (finished || state == kLinkFailed || console_frame == 499) {
                const TradingGame::Snapshot after = game.snapshot();
                ASSERT_EQ(after.save, before.save);
                if (finished && game.byte(kResult) == 1) {
                    ++trades;
                    ASSERT_TRUE(accepted);
                    ASSERT_TRUE(sent.confirmed(shown_ids[0], shown_ids[1]));
                    TradingGame::Snapshot expected = before;
                    if (shown.song_index != kNoSongOffered) {
                        expected.current.assign(shown.record, shown.record + 128);
                        expected.current[0] = 3;
                        expected.store[kReceivedMarks + shown.song_index] = 1;
                        expected.song = shown.song_index;
                        expected.received = true;
                    }
                    ASSERT_EQ(after.current, expected.current);
                    ASSERT_EQ(after.store, expected.store);
                    ASSERT_EQ(after.song, expected.song);
                    ASSERT_EQ(after.received, expected.received);
                } else {
                    ASSERT_EQ(after.current, before.current);
                    ASSERT_EQ(after.store, before.store);
                    ASSERT_EQ(after.song, before.song);
                    ASSERT_EQ(after.received, before.received);
                }
                trading = !finished;
                // A failed link gets a few more polls: a trade agreed just
                // before still settles, anything else finishes as cancelled.
                failed_frames += state == kLinkFailed ? 1 : 0;
                if ((state == kLinkFailed && (finished || failed_frames > 3)) || (finished && source.chance(30))) {
                    break;
                }
            }
        }

        const LinkState state = link_state(host.link);
        if (state == kLinkFailed) {
            ++failed;
            const std::string text = link_error_text(host.link);
            ASSERT_TRUE(is_protocol_text(text) || text == "Connection lost." || text == "Connection timed out.")
                << text;
            ASSERT_EQ(host.record.connected, 0);
            const LinkRecord after = host.record;
            host.step()();
            ASSERT_EQ(std::memcmp(&after, &host.record, sizeof after), 0);
        } else {
            connected_at_end += state == kLinkConnected ? 1 : 0;
        }
        game.core->link_record = nullptr;
        // Whichever end closed first, the reset leaves nothing of the
        // connection lingering in the system.
        host.link.reset();
        host.peer.reset();
        ASSERT_EQ(open_descriptors(), descriptors);
    }
    // The peer reached deep into the exchange, not only its failures.
    EXPECT_GT(trades, 0) << frames << " frames";
    EXPECT_GT(failed, 0) << frames << " frames";
    EXPECT_GT(connected_at_end, 0) << frames << " frames";
}

TEST(LinkFuzz, HostilePeerAgainstTheLinkAndTheTradingMenu) {
    for_each_seed(0xC0FFEE, hostile_peer_against_the_link_and_the_trading_menu);
}

}  // namespace
}  // namespace pn
