#pragma once
// Cable Link fixtures: a settable clock, a loop that drives links until a
// condition holds, and a raw loopback socket that plays the other PC byte by
// byte (so a test can send anything, well-formed or not).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "link/cable_link.h"
#include "link/link_protocol.h"

namespace pn::test {

// A clock the test moves by hand; starts well above 0.
class ManualClock {
public:
    ManualClock() : now_(std::make_shared<int64_t>(1'000'000'000)) {}
    LinkClock function() const {
        auto now = now_;
        return [now] { return *now; };
    }
    void advance_ns(int64_t ns) { *now_ += ns; }
    int64_t now() const { return *now_; }

private:
    std::shared_ptr<int64_t> now_;
};

// Calls `step` (and sleeps a millisecond between calls) until `done` holds,
// at most `attempts` times; answers whether it held. Loopback traffic
// normally needs only a few rounds.
bool pump_until(const std::function<void()>& step, const std::function<bool()>& done, int attempts = 3000);

// A frame with any header bytes at all (for malformed frames).
LinkFrame frame_of(LinkFrameType type, uint32_t offer_id = 0, uint32_t peer_offer_id = 0,
                   const TradeOffer* offer = nullptr);
// A valid offer of a record of song `song`.
TradeOffer sample_offer(uint8_t song, uint8_t fill = 5);
TradeOffer nothing_offered();

// One raw TCP socket on 127.0.0.1.
class RawPeer {
public:
    RawPeer() = default;
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    RawPeer(RawPeer&& other) noexcept;
    RawPeer& operator=(RawPeer&& other) noexcept;
    ~RawPeer();

    // A connected socket to 127.0.0.1:port; invalid on failure. A receive
    // buffer size above 0 makes the line fill after a few frames when the
    // peer does not read.
    static RawPeer connect_to(uint16_t port, int receive_buffer = 0);
    // A socket listening on 127.0.0.1 at a free port. With a backlog of 0
    // one waiting connection fills it, and a connect after that gets no
    // answer at all.
    static RawPeer listen_any(int backlog = 4);
    // A socket bound to 127.0.0.1 at a free port, not listening: a connect
    // there is refused.
    static RawPeer bound_only();

    bool valid() const { return socket_ >= 0; }
    uint16_t port() const;
    // Takes the one pending connection of a listening peer (pumping `step`
    // while it waits).
    RawPeer accept_one(const std::function<void()>& step);

    bool send_bytes(const std::vector<uint8_t>& bytes);
    bool send_frame(const LinkFrame& frame);
    // Reads one whole frame, pumping `step` while it waits.
    bool receive_frame(LinkFrame& frame, const std::function<void()>& step);
    // Everything that arrives within a few pump rounds, without blocking.
    std::vector<uint8_t> drain(const std::function<void()>& step, int rounds = 20);
    // What has arrived by now (at most `limit` bytes), without waiting.
    std::vector<uint8_t> read_available(size_t limit = SIZE_MAX);
    // True once the other end has closed (reads give end of stream).
    bool closed_by_other_end(const std::function<void()>& step);
    void close();
    // Closes with a reset instead of an orderly end; neither end then lingers
    // in the system after the close.
    void reset();
    // Sends the end of the stream but keeps the socket.
    void end_sending();

private:
    explicit RawPeer(int socket) : socket_(socket) {}
    int socket_ = -1;
};

// A link hosting on 127.0.0.1 (at a free port unless one is given) with a raw
// peer connected to it; `open` also completes the handshake.
struct HostedLinkWithRawPeer {
    ManualClock clock;
    CableLinkOwner link = make_cable_link();
    LinkRecord record{};
    RawPeer peer;

    // Listening and the raw peer connected; nothing exchanged yet.
    bool connect_peer(uint16_t port = 0, int receive_buffer = 0);
    // connect_peer, then the link's hello taken and the peer's sent.
    bool open(uint16_t port = 0, int receive_buffer = 0);
    std::function<void()> step() {
        return [this] { update_link(link, record); };
    }
};

}  // namespace pn::test
