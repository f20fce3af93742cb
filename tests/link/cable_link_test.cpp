// Two links over loopback, and links against raw sockets for the connection's
// own failures and time-outs (the clock is moved by hand, nothing waits).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "link/cable_link.h"
#include "link/cable_link_state.h"
#include "link/link_protocol.h"
#include "support/link_peer.h"

namespace pn {
namespace {

using test::ManualClock;
using test::nothing_offered;
using test::pump_until;
using test::RawPeer;
using test::sample_offer;
using test::frame_of;
using HostWithRawPeer = test::HostedLinkWithRawPeer;

constexpr const char* kConnectText = "Could not connect. Check the IP and the private-network firewall permission.";
constexpr const char* kTimedOutText = "Connection timed out.";
constexpr const char* kLostText = "Connection lost.";

void post(LinkRecord& record, const TradeOffer& offer) {
    const uint8_t connected = record.connected;
    const uint32_t generation = record.offer_generation + 1;
    std::memset(&record, 0, sizeof record);
    record.offer_generation = generation;
    record.connected = connected;
    record.offering = 1;
    record.own_offer = offer;
}

// Lowers the limit of open descriptors while it exists: to the lowest free
// one, so that no new socket can be opened, or to 0, which makes even a poll
// of one socket fail.
class DescriptorLimit {
public:
    explicit DescriptorLimit(bool none_at_all) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = none_at_all ? 0 : rlim_t(lowest_free());
        lowered_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    bool lowered() const { return lowered_; }

private:
    static int lowest_free() {
        const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(probe);
        return probe;
    }
    rlimit saved_{};
    bool lowered_ = false;
};

// A hosting and a joining link on 127.0.0.1, both on one hand-moved clock.
struct LinkedPair {
    ManualClock clock;
    CableLinkOwner host = make_cable_link();
    CableLinkOwner guest = make_cable_link();
    LinkRecord host_record{};
    LinkRecord guest_record{};

    LinkedPair() {
        set_link_clock(host, clock.function());
        set_link_clock(guest, clock.function());
    }
    void step() {
        update_link(host, host_record);
        update_link(guest, guest_record);
    }
    bool connect() {
        host_link(host, 0, true);
        if (link_state(host) != kLinkListening) {
            return false;
        }
        join_link(guest, "127.0.0.1", link_port(host));
        return pump_until([&] { step(); }, [&] {
            return link_state(host) == kLinkConnected && link_state(guest) == kLinkConnected;
        });
    }
};

TEST(CableLink, FreshLinkIsIdleAndMarksTheRecordDown) {
    CableLinkOwner link = make_cable_link();
    EXPECT_EQ(link_state(link), kLinkIdle);
    EXPECT_EQ(link_error_text(link), "");
    EXPECT_EQ(link_address_text(link), "");
    EXPECT_EQ(link_port(link), 0);

    LinkRecord record{};
    record.connected = 1;
    update_link(link, record);
    EXPECT_EQ(record.connected, 0);
    EXPECT_EQ(record.cancelled, 0);  // not offering

    record.offering = 1;
    update_link(link, record);
    EXPECT_EQ(record.cancelled, 1);

    LinkRecord done{};
    done.offering = 1;
    done.trade_done = 1;
    update_link(link, done);
    EXPECT_EQ(done.cancelled, 0);  // a finished trade stays finished

    release_cable_link(link);
    EXPECT_FALSE(link);
    update_link(link, record);  // an empty owner acts as an idle link
    EXPECT_EQ(link_state(link), kLinkIdle);
}

TEST(CableLink, HostAndJoinShakeHandsAndTrade) {
    LinkedPair pair;
    ASSERT_TRUE(pair.connect());
    EXPECT_EQ(link_address_text(pair.host), "127.0.0.1");
    EXPECT_EQ(link_address_text(pair.guest), "");
    EXPECT_EQ(pair.host_record.connected, 1);
    EXPECT_EQ(pair.guest_record.connected, 1);

    const TradeOffer host_offer = sample_offer(7, 2);
    const TradeOffer guest_offer = sample_offer(0, 11);
    post(pair.host_record, host_offer);
    post(pair.guest_record, guest_offer);
    ASSERT_TRUE(pump_until([&] { pair.step(); }, [&] {
        return pair.host_record.peer_offer_present == 1 && pair.guest_record.peer_offer_present == 1;
    }));
    EXPECT_EQ(std::memcmp(&pair.host_record.peer_offer, &guest_offer, sizeof guest_offer), 0);
    EXPECT_EQ(std::memcmp(&pair.guest_record.peer_offer, &host_offer, sizeof host_offer), 0);

    pair.host_record.local_accepted = 1;
    pair.guest_record.local_accepted = 1;
    ASSERT_TRUE(pump_until([&] { pair.step(); }, [&] {
        return pair.host_record.trade_done == 1 && pair.guest_record.trade_done == 1;
    }));
    EXPECT_EQ(pair.host_record.cancelled, 0);
    EXPECT_EQ(pair.guest_record.cancelled, 0);
    EXPECT_EQ(link_state(pair.host), kLinkConnected);
}

TEST(CableLink, DisconnectDuringATradeCancelsItOnBothSides) {
    LinkedPair pair;
    ASSERT_TRUE(pair.connect());
    post(pair.host_record, sample_offer(1));
    post(pair.guest_record, nothing_offered());
    ASSERT_TRUE(pump_until([&] { pair.step(); }, [&] { return pair.guest_record.peer_offer_present == 1; }));

    reset_cable_link(pair.guest);
    EXPECT_EQ(link_state(pair.guest), kLinkIdle);
    update_link(pair.guest, pair.guest_record);
    EXPECT_EQ(pair.guest_record.connected, 0);
    EXPECT_EQ(pair.guest_record.cancelled, 1);

    ASSERT_TRUE(pump_until([&] { update_link(pair.host, pair.host_record); },
                           [&] { return link_state(pair.host) == kLinkFailed; }));
    EXPECT_EQ(link_error_text(pair.host), kLostText);
    EXPECT_EQ(pair.host_record.connected, 0);
    EXPECT_EQ(pair.host_record.cancelled, 1);
}

TEST(CableLink, JoinRejectsWhatIsNotAnAddress) {
    const char* texts[] = {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "localhost", " 127.0.0.1", "127.0.0.1 ",
                           "::1", "0x7f.0.0.1"};
    for (const char* text : texts) {
        CableLinkOwner link = make_cable_link();
        join_link(link, text, kCableLinkPort);
        EXPECT_EQ(link_state(link), kLinkFailed) << text;
        EXPECT_EQ(link_error_text(link), "Enter a valid IPv4 address.") << text;
    }
    CableLinkOwner link = make_cable_link();
    join_link(link, std::string("127.0.0.1\0.5", 11), kCableLinkPort);
    EXPECT_EQ(link_error_text(link), "Enter a valid IPv4 address.");
    join_link(link, "127.0.0.1", 0);
    EXPECT_EQ(link_error_text(link), "Enter a valid IPv4 address.");
}

TEST(CableLink, JoinWhereNobodyListensFails) {
    RawPeer closed = RawPeer::bound_only();
    ASSERT_TRUE(closed.valid());
    CableLinkOwner link = make_cable_link();
    LinkRecord record{};
    join_link(link, "127.0.0.1", closed.port());
    ASSERT_TRUE(pump_until([&] { update_link(link, record); }, [&] { return link_state(link) == kLinkFailed; }));
    EXPECT_EQ(link_error_text(link), kConnectText);

    // A TCP connect to the broadcast address is refused at once, with
    // nothing sent.
    join_link(link, "255.255.255.255", kCableLinkPort);
    EXPECT_EQ(link_state(link), kLinkFailed);
    EXPECT_EQ(link_error_text(link), kConnectText);
}

// The peer's host never answers: the link gives up 10 s after the join.
TEST(CableLink, ConnectThatIsNeverAnsweredTimesOutTenSecondsAfterTheJoin) {
    RawPeer listener = RawPeer::listen_any(0);
    RawPeer filler = RawPeer::connect_to(listener.port());
    ASSERT_TRUE(filler.valid());
    ManualClock clock;
    CableLinkOwner link = make_cable_link();
    set_link_clock(link, clock.function());
    LinkRecord record{};
    join_link(link, "127.0.0.1", listener.port());
    update_link(link, record);
    clock.advance_ns(10'000'000'000);
    update_link(link, record);
    ASSERT_EQ(link->last_receive_ns, 0) << "the connect was answered";
    EXPECT_EQ(link_state(link), kLinkConnecting);
    clock.advance_ns(1);
    update_link(link, record);
    EXPECT_EQ(link_state(link), kLinkFailed);
    EXPECT_EQ(link_error_text(link), kTimedOutText);
}

TEST(CableLink, SystemRefusingSocketsFailsWithItsText) {
    const char* kCreateText = "Could not create the connection.";
    RawPeer listener = RawPeer::listen_any();
    ASSERT_TRUE(listener.valid());
    struct Case {
        const char* name;
        std::function<void(CableLinkOwner&)> start;  // runs with no descriptor left
    };
    const Case cases[] = {
        {"host", [](CableLinkOwner& link) { host_link(link, 0, true); }},
        {"join", [&](CableLinkOwner& link) { join_link(link, "127.0.0.1", listener.port()); }},
    };
    for (const Case& c : cases) {
        CableLinkOwner link = make_cable_link();
        {
            DescriptorLimit limit(false);
            ASSERT_TRUE(limit.lowered());
            c.start(link);
        }
        EXPECT_EQ(link_state(link), kLinkFailed) << c.name;
        EXPECT_EQ(link_error_text(link), kCreateText) << c.name;
    }

    // The peer is there but cannot be taken.
    HostWithRawPeer host;
    ASSERT_TRUE(host.connect_peer());
    {
        DescriptorLimit limit(false);
        host.step()();
    }
    EXPECT_EQ(link_state(host.link), kLinkFailed);
    EXPECT_EQ(link_error_text(host.link), kCreateText);

    // The poll that asks whether the connect is done fails.
    CableLinkOwner joining = make_cable_link();
    LinkRecord record{};
    join_link(joining, "127.0.0.1", listener.port());
    ASSERT_EQ(link_state(joining), kLinkConnecting);
    {
        DescriptorLimit limit(true);
        update_link(joining, record);
    }
    EXPECT_EQ(link_state(joining), kLinkFailed);
    EXPECT_EQ(link_error_text(joining), kLostText);
}

TEST(CableLink, HostingAPortThatIsTakenFails) {
    RawPeer holder = RawPeer::listen_any();
    ASSERT_TRUE(holder.valid());
    for (bool loopback_only : {true, false}) {
        CableLinkOwner link = make_cable_link();
        host_link(link, holder.port(), loopback_only);
        EXPECT_EQ(link_state(link), kLinkFailed);
        EXPECT_EQ(link_error_text(link), "Could not create the connection. The port may be in use.");
        EXPECT_EQ(link_address_text(link), "");
    }
    // A second link on the port of a hosting one fails the same way.
    CableLinkOwner first = make_cable_link();
    host_link(first, 0, true);
    ASSERT_EQ(link_state(first), kLinkListening);
    CableLinkOwner second = make_cable_link();
    host_link(second, link_port(first), true);
    EXPECT_EQ(link_state(second), kLinkFailed);
}

TEST(CableLink, AfterAFailureHostAndJoinWorkAtOnce) {
    LinkedPair pair;
    join_link(pair.guest, "nonsense", kCableLinkPort);
    ASSERT_EQ(link_state(pair.guest), kLinkFailed);
    host_link(pair.host, 0, true);
    ASSERT_EQ(link_state(pair.host), kLinkListening);
    reset_cable_link(pair.host);
    EXPECT_EQ(link_state(pair.host), kLinkIdle);
    EXPECT_EQ(link_address_text(pair.host), "");
    ASSERT_TRUE(pair.connect());
}

// The real port, so that the ends of earlier connections on it are really
// there when the next host binds it. No other test hosts on it.
TEST(CableLink, HostingAgainOnThePortWorksAtOnceAfterEveryClose) {
    struct Case {
        const char* name;
        std::function<void(HostWithRawPeer&)> close;
    };
    const auto until_failed = [](HostWithRawPeer& host) {
        ASSERT_TRUE(pump_until(host.step(), [&] { return link_state(host.link) == kLinkFailed; }));
    };
    const Case cases[] = {
        {"disconnect", [](HostWithRawPeer& host) { reset_cable_link(host.link); }},
        {"game stopped", [](HostWithRawPeer& host) { release_cable_link(host.link); }},
        {"protocol failure",
         [&](HostWithRawPeer& host) {
             host.peer.send_frame(test::frame_of(kLinkHello));
             until_failed(host);
         }},
        {"time-out",
         [&](HostWithRawPeer& host) {
             host.clock.advance_ns(15'000'000'001);
             until_failed(host);
         }},
        {"peer closed",
         [&](HostWithRawPeer& host) {
             host.peer.close();
             until_failed(host);
         }},
        {"peer reset",
         [&](HostWithRawPeer& host) {
             host.peer.reset();
             until_failed(host);
         }},
    };
    for (const Case& c : cases) {
        HostWithRawPeer host;
        ASSERT_TRUE(host.open(kCableLinkPort)) << c.name;
        c.close(host);
        if (host.peer.valid()) {  // the peer answers the close, so the link's end lingers
            EXPECT_TRUE(host.peer.closed_by_other_end(host.step())) << c.name;
            host.peer.close();
        }
        ASSERT_TRUE(host.open(kCableLinkPort)) << c.name << ": " << link_error_text(host.link);
    }
    // A live listener still holds the port against a second host.
    HostWithRawPeer first;
    ASSERT_TRUE(first.open(kCableLinkPort)) << link_error_text(first.link);
    reset_cable_link(first.link);
    ASSERT_TRUE(first.peer.closed_by_other_end([] {}));
    host_link(first.link, kCableLinkPort, true);
    ASSERT_EQ(link_state(first.link), kLinkListening) << link_error_text(first.link);
    for (bool loopback_only : {true, false}) {
        CableLinkOwner second = make_cable_link();
        host_link(second, kCableLinkPort, loopback_only);
        EXPECT_EQ(link_state(second), kLinkFailed) << loopback_only;
        EXPECT_EQ(link_error_text(second), "Could not create the connection. The port may be in use.");
    }
}

TEST(CableLink, PeerThatNeverSaysHelloIsDroppedAfterTenSeconds) {
    ManualClock clock;
    CableLinkOwner link = make_cable_link();
    set_link_clock(link, clock.function());
    LinkRecord record{};
    host_link(link, 0, true);
    RawPeer silent = RawPeer::connect_to(link_port(link));
    ASSERT_TRUE(silent.valid());
    LinkFrame hello{};
    ASSERT_TRUE(silent.receive_frame(hello, [&] { update_link(link, record); }));
    EXPECT_EQ(hello.type(), kLinkHello);
    EXPECT_EQ(link_state(link), kLinkConnecting);

    clock.advance_ns(10'000'000'000);
    update_link(link, record);
    EXPECT_EQ(link_state(link), kLinkConnecting);  // not more than 10 s yet
    clock.advance_ns(1);
    update_link(link, record);
    EXPECT_EQ(link_state(link), kLinkFailed);
    EXPECT_EQ(link_error_text(link), kTimedOutText);
    EXPECT_TRUE(silent.closed_by_other_end([] {}));
}

TEST(CableLink, JoinedHostThatNeverSaysHelloTimesOut) {
    RawPeer listener = RawPeer::listen_any();
    ASSERT_TRUE(listener.valid());
    ManualClock clock;
    CableLinkOwner link = make_cable_link();
    set_link_clock(link, clock.function());
    LinkRecord record{};
    join_link(link, "127.0.0.1", listener.port());
    RawPeer accepted = listener.accept_one([&] { update_link(link, record); });
    ASSERT_TRUE(accepted.valid());
    LinkFrame hello{};
    ASSERT_TRUE(accepted.receive_frame(hello, [&] { update_link(link, record); }));
    EXPECT_EQ(hello.type(), kLinkHello);
    EXPECT_EQ(std::memcmp(hello.bytes.data() + 16, "KQVD", 4), 0);

    clock.advance_ns(10'000'000'001);
    update_link(link, record);
    EXPECT_EQ(link_state(link), kLinkFailed);
    EXPECT_EQ(link_error_text(link), kTimedOutText);
}

TEST(CableLink, KeepAlivesEveryTwoSecondsHoldAnIdleConnection) {
    HostWithRawPeer host;
    ASSERT_TRUE(host.open());
    EXPECT_TRUE(host.peer.drain(host.step(), 3).empty());  // nothing while the line is fresh
    host.clock.advance_ns(2'000'000'000);
    EXPECT_TRUE(host.peer.drain(host.step(), 3).empty());  // not more than 2 s yet

    LinkFrame frame{};
    host.clock.advance_ns(1);
    ASSERT_TRUE(host.peer.receive_frame(frame, host.step()));
    EXPECT_EQ(frame.type(), kLinkKeepAlive);
    for (int i = 0; i < 10; ++i) {  // 21 s in all, the peer answering each time
        host.clock.advance_ns(2'100'000'000);
        ASSERT_TRUE(host.peer.receive_frame(frame, host.step())) << i;
        EXPECT_EQ(frame.type(), kLinkKeepAlive);
        ASSERT_TRUE(host.peer.send_frame(test::frame_of(kLinkKeepAlive)));
        EXPECT_TRUE(host.peer.drain(host.step(), 3).empty());  // answered: nothing more is due
    }
    EXPECT_EQ(link_state(host.link), kLinkConnected);
}

// A keep-alive is due only when nothing waits to go out: a peer that talks
// but never reads must not make the link pile them up.
TEST(CableLink, KeepAliveOnlyWhenNothingWaitsToGoOut) {
    HostWithRawPeer host;
    ASSERT_TRUE(host.open(0, 1));
    int blocked_updates = 0;
    for (int i = 0; i < 200000 && blocked_updates < 40; ++i) {
        host.clock.advance_ns(2'100'000'000);
        ASSERT_TRUE(host.peer.send_frame(test::frame_of(kLinkKeepAlive)));
        host.step()();
        ASSERT_EQ(link_state(host.link), kLinkConnected) << i << ": " << link_error_text(host.link);
        ASSERT_LE(host.link->queue_count, 1u) << i;
        blocked_updates += host.link->queue_count == 1 ? 1 : 0;
    }
    EXPECT_EQ(blocked_updates, 40);  // the line really was full
}

// A peer that sends faster than the link reads cannot hold up a frame of
// the game: one update reads 32 frames at most.
TEST(CableLink, OneUpdateReadsAtMostThirtyTwoFrames) {
    HostWithRawPeer host;
    ASSERT_TRUE(host.open());
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 33; ++i) {
        const LinkFrame frame = frame_of(i < 32 ? kLinkKeepAlive : kLinkHello);  // the 33rd fails the link
        bytes.insert(bytes.end(), frame.bytes.begin(), frame.bytes.end());
    }
    ASSERT_TRUE(host.peer.send_bytes(bytes));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // let it all arrive
    host.step()();
    EXPECT_EQ(link_state(host.link), kLinkConnected);
    ASSERT_TRUE(pump_until(host.step(), [&] { return link_state(host.link) == kLinkFailed; }));
    EXPECT_EQ(link_error_text(host.link), kLinkInvalidDataText);
}

// Within one update the link takes in what arrived before the game's offer
// step and sends what that step queued, so a frame of the game sees the
// peer's latest and its own post goes out in the same frame.
TEST(CableLink, OneUpdateTakesInThePeersOfferAndSendsTheOwn) {
    HostWithRawPeer host;
    ASSERT_TRUE(host.open());
    const TradeOffer peer_offer = sample_offer(6, 2);
    ASSERT_TRUE(host.peer.send_frame(frame_of(kLinkOffer, 3, 0, &peer_offer)));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    post(host.record, sample_offer(1));
    host.step()();
    EXPECT_EQ(host.record.peer_offer_present, 1);
    EXPECT_EQ(std::memcmp(&host.record.peer_offer, &peer_offer, sizeof peer_offer), 0);
    LinkFrame sent{};
    ASSERT_TRUE(host.peer.receive_frame(sent, [] {}));
    EXPECT_EQ(sent.type(), kLinkOffer);
}

// Until the peer's hello is in, the link sends nothing but its own hello and
// the game sees it as down.
TEST(CableLink, BeforeThePeersHelloOnlyTheHelloGoesOut) {
    HostWithRawPeer host;
    ASSERT_TRUE(host.connect_peer());
    post(host.record, sample_offer(1));
    LinkFrame hello{};
    ASSERT_TRUE(host.peer.receive_frame(hello, host.step()));
    EXPECT_EQ(hello.type(), kLinkHello);
    EXPECT_TRUE(host.peer.drain(host.step(), 5).empty());
    EXPECT_EQ(link_state(host.link), kLinkConnecting);
    EXPECT_EQ(host.record.connected, 0);
    EXPECT_EQ(host.record.cancelled, 1);
}

// A frame the full line took only in part goes on from where it stopped: the
// peer reads every frame whole and in order.
TEST(CableLink, FramesCutByAFullLineArriveWholeAndInOrder) {
    HostWithRawPeer host;
    ASSERT_TRUE(host.open(0, 1));
    const int send_buffer = 16384;  // with the peer's small window, sends now and then stop mid-frame
    ::setsockopt(host.link->connection_socket, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
    std::vector<uint8_t> stream;
    uint32_t posts = 0;
    bool cut = false;
    for (int i = 0; i < 4000 && !(cut && posts >= 300); ++i) {
        if (host.link->queue_count == 0) {
            post(host.record, sample_offer(uint8_t(posts % 10), uint8_t(posts)));
            ++posts;
        }
        host.step()();
        ASSERT_EQ(link_state(host.link), kLinkConnected) << link_error_text(host.link);
        cut = cut || host.link->sent_count != 0;
        if (i % 4 == 3) {  // a slow reader: the window opens by a little at a time
            const std::vector<uint8_t> arrived = host.peer.read_available(300);
            stream.insert(stream.end(), arrived.begin(), arrived.end());
        }
    }
    ASSERT_TRUE(cut) << "no frame was ever cut";
    ASSERT_TRUE(pump_until([&] {
        host.step()();
        const std::vector<uint8_t> arrived = host.peer.read_available();
        stream.insert(stream.end(), arrived.begin(), arrived.end());
    }, [&] { return stream.size() == (2 * posts - 1) * kLinkFrameSize; }));

    size_t at = 0;
    const auto next = [&] {
        LinkFrame frame{};
        std::memcpy(frame.bytes.data(), stream.data() + at, kLinkFrameSize);
        at += kLinkFrameSize;
        return frame;
    };
    for (uint32_t id = 1; id <= posts; ++id) {
        if (id > 1) {
            const LinkFrame withdraw = next();
            ASSERT_EQ(withdraw.bytes, frame_of(kLinkWithdraw, id - 1).bytes) << id;
        }
        const TradeOffer offer = sample_offer(uint8_t((id - 1) % 10), uint8_t(id - 1));
        ASSERT_EQ(next().bytes, frame_of(kLinkOffer, id, 0, &offer).bytes) << id;
    }
}

// One peer only: once a peer is taken, nobody else can connect.
TEST(CableLink, NoSecondPeerOnceOneIsTaken) {
    HostWithRawPeer host;
    ASSERT_TRUE(host.connect_peer());
    LinkFrame hello{};
    ASSERT_TRUE(host.peer.receive_frame(hello, host.step()));
    EXPECT_FALSE(RawPeer::connect_to(link_port(host.link)).valid());
    EXPECT_EQ(link_state(host.link), kLinkConnecting);
}

TEST(CableLink, SilentPeerIsDroppedFifteenSecondsAfterItsLastFrame) {
    HostWithRawPeer host;
    ASSERT_TRUE(host.open());
    post(host.record, sample_offer(3));
    host.step()();
    host.clock.advance_ns(15'000'000'000);
    host.step()();
    EXPECT_EQ(link_state(host.link), kLinkConnected);
    host.clock.advance_ns(1);
    host.step()();
    EXPECT_EQ(link_state(host.link), kLinkFailed);
    EXPECT_EQ(link_error_text(host.link), kTimedOutText);
    EXPECT_EQ(host.record.connected, 0);
    EXPECT_EQ(host.record.cancelled, 1);
}

TEST(CableLink, TimeOutTextReplacesConnectionLostInTheSameUpdate) {
    HostWithRawPeer host;
    ASSERT_TRUE(host.open());
    host.clock.advance_ns(16'000'000'000);
    host.peer.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // let the close arrive
    host.step()();
    EXPECT_EQ(link_state(host.link), kLinkFailed);
    EXPECT_EQ(link_error_text(host.link), kTimedOutText);
}

TEST(CableLink, LocalAddressesAreDottedTextsJoinedBySlashes) {
    const std::string text = local_ipv4_addresses();
    ASSERT_FALSE(text.empty());
    size_t start = 0;
    while (true) {
        const size_t separator = text.find(" / ", start);
        const std::string part = text.substr(start, separator == std::string::npos ? std::string::npos
                                                                                    : separator - start);
        in_addr parsed{};
        EXPECT_EQ(inet_pton(AF_INET, part.c_str(), &parsed), 1) << part;
        if (text != "127.0.0.1") {
            EXPECT_NE(part.rfind("127.", 0), 0u) << "loopback listed: " << part;
        }
        if (separator == std::string::npos) {
            break;
        }
        start = separator + 3;
    }
}

}  // namespace
}  // namespace pn
