/*
 * Plays the far end of a cable link over a real loopback socket, in the same thread as the link
 * under test. Nothing moves on the link's side unless its step runs, so the waiting methods go
 * through pump_until, which alternates a step with a non-blocking check. Those checks often do the
 * receiving themselves and keep their progress in captured variables. RawPeer owns one descriptor,
 * with -1 for none, and failures show as an invalid peer or a false result, not as exceptions.
 */
#include "link_peer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace pn::test {
namespace {

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int bound_loopback_socket() {
    const int socket_handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_handle < 0) {
        return -1;
    }
    // Port 0 lets the system choose a free port; port() reads back which one it was.
    const sockaddr_in address = loopback(0);
    if (::bind(socket_handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket_handle);
        return -1;
    }
    return socket_handle;
}

// Small test writes go out at once instead of waiting for an acknowledgement.
int without_delay(int socket_handle) {
    const int on = 1;
    // A failed handle passes through unchanged, so callers can wrap a result without testing it
    // first.
    if (socket_handle >= 0) {
        ::setsockopt(socket_handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return socket_handle;
}

void pause_briefly() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

// The condition is tested after each step, so even one that already holds costs one step, and zero
// attempts give false. With a millisecond between rounds the default 3000 attempts wait at least
// three seconds before giving up.
bool pump_until(const std::function<void()>& step, const std::function<bool()>& done, int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        step();
        if (done()) {
            return true;
        }
        pause_briefly();
    }
    return false;
}

LinkFrame frame_of(LinkFrameType type, uint32_t offer_id, uint32_t peer_offer_id, const TradeOffer* offer) {
    return build_link_frame(type, offer_id, peer_offer_id, offer);
}

TradeOffer sample_offer(uint8_t song, uint8_t fill) {
    TradeOffer offer{};
    offer.song_index = song;
    offer.record[0] = 1;
    offer.record[2] = 4;
    for (uint32_t i = 3; i < sizeof offer.record; ++i) {
        // Keeps the bytes from index 3 on within 0..86; with the default fill of 5, byte 3 is 8.
        offer.record[i] = uint8_t((fill + i) % 87);
    }
    return offer;
}

TradeOffer nothing_offered() {
    TradeOffer offer{};
    offer.song_index = kNoSongOffered;
    return offer;
}

RawPeer::RawPeer(RawPeer&& other) noexcept : socket_(other.socket_) {
    // The source must give up the descriptor, or its destructor would close the socket now owned
    // here.
    other.socket_ = -1;
}

RawPeer& RawPeer::operator=(RawPeer&& other) noexcept {
    if (this != &other) {
        close();
        socket_ = other.socket_;
        other.socket_ = -1;
    }
    return *this;
}

RawPeer::~RawPeer() {
    close();
}

RawPeer RawPeer::connect_to(uint16_t port, int receive_buffer) {
    const int socket_handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_handle < 0) {
        return RawPeer();
    }
    if (receive_buffer > 0) {  // before the connect, so the window is small from the start
        ::setsockopt(socket_handle, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    }
    const sockaddr_in address = loopback(port);
    // A loopback connect to a listener completes from the backlog at once.
    if (::connect(socket_handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket_handle);
        return RawPeer();
    }
    return RawPeer(without_delay(socket_handle));
}

RawPeer RawPeer::listen_any(int backlog) {
    const int socket_handle = bound_loopback_socket();
    // If no socket could be made, this test is skipped and the -1 becomes an invalid peer below.
    if (socket_handle >= 0 && ::listen(socket_handle, backlog) != 0) {
        ::close(socket_handle);
        return RawPeer();
    }
    return RawPeer(socket_handle);
}

RawPeer RawPeer::bound_only() {
    return RawPeer(bound_loopback_socket());
}

uint16_t RawPeer::port() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

RawPeer RawPeer::accept_one(const std::function<void()>& step) {
    int accepted = -1;
    pump_until(step, [&] {
        pollfd entry{socket_, POLLIN, 0};
        // Polling with a zero timeout keeps accept4 from blocking, which would stop the step that
        // may be needed to make the connection arrive.
        if (::poll(&entry, 1, 0) > 0) {
            accepted = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        }
        return accepted >= 0;
    });
    return RawPeer(without_delay(accepted));
}

bool RawPeer::send_bytes(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // May take just part of the data, hence the loop. It blocks while the buffers are full and
        // pumps no step meanwhile. MSG_NOSIGNAL turns a write to a closed connection into a false
        // result instead of a SIGPIPE that would end the test program.
        const ssize_t result = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (result <= 0) {
            return false;
        }
        sent += size_t(result);
    }
    return true;
}

bool RawPeer::send_frame(const LinkFrame& frame) {
    return send_bytes(std::vector<uint8_t>(frame.bytes.begin(), frame.bytes.end()));
}

bool RawPeer::receive_frame(LinkFrame& frame, const std::function<void()>& step) {
    size_t received = 0;
    bool ended = false;
    const bool whole = pump_until(step, [&] {
        // Asks for no more than the rest of this frame, so bytes of a following frame stay in the
        // socket for the next call.
        while (received < kLinkFrameSize) {
            const ssize_t result = ::recv(socket_, frame.bytes.data() + received, kLinkFrameSize - received,
                                          MSG_DONTWAIT);
            if (result <= 0) {
                // Zero is the end of the stream and stops the wait early; a negative result counts
                // as nothing yet and is tried again next round.
                ended = result == 0;
                break;
            }
            received += size_t(result);
        }
        return received == kLinkFrameSize || ended;
    });
    return whole && received == kLinkFrameSize;
}

std::vector<uint8_t> RawPeer::drain(const std::function<void()>& step, int rounds) {
    std::vector<uint8_t> bytes;
    for (int round = 0; round < rounds; ++round) {
        step();
        const std::vector<uint8_t> arrived = read_available();
        bytes.insert(bytes.end(), arrived.begin(), arrived.end());
        pause_briefly();
    }
    return bytes;
}

std::vector<uint8_t> RawPeer::read_available(size_t limit) {
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    while (bytes.size() < limit) {
        // With a limit of 5000 the first read asks for 4096 bytes and, if that was filled, the
        // second for 904.
        const ssize_t result = ::recv(socket_, chunk, std::min(sizeof chunk, limit - bytes.size()), MSG_DONTWAIT);
        if (result <= 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + result);
    }
    return bytes;
}

// Reads and throws away whatever is still queued, because the end of the stream shows up only
// after the data before it. Take any frames of interest first.
bool RawPeer::closed_by_other_end(const std::function<void()>& step) {
    return pump_until(step, [&] {
        uint8_t chunk[4096];
        while (true) {
            const ssize_t result = ::recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT);
            if (result == 0) {
                return true;
            }
            if (result < 0) {
                return errno != EAGAIN && errno != EWOULDBLOCK;  // a reset also means gone
            }
        }
    });
}

void RawPeer::close() {
    if (socket_ >= 0) {
        ::close(socket_);
        // Forgetting the handle makes a second close, or the destructor after it, do nothing.
        socket_ = -1;
    }
}

void RawPeer::reset() {
    if (socket_ >= 0) {
        // Lingering switched on with a time of zero makes the close drop unsent data and send a
        // reset.
        const linger abort_on_close{1, 0};
        ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    }
    close();
}

void RawPeer::end_sending() {
    if (socket_ >= 0) {
        ::shutdown(socket_, SHUT_WR);
    }
}

bool HostedLinkWithRawPeer::connect_peer(uint16_t port, int receive_buffer) {
    host_link(link, port, true);
    set_link_clock(link, clock.function());
    if (link_state(link) != kLinkListening) {
        return false;
    }
    // Uses the port the link reports, since the requested one may be 0. No step is needed: the
    // listener's backlog completes the connect.
    peer = RawPeer::connect_to(link_port(link), receive_buffer);
    return peer.valid();
}

bool HostedLinkWithRawPeer::open(uint16_t port, int receive_buffer) {
    LinkFrame hello{};
    // The order matters: the link's hello is read and checked before the peer answers, and the
    // link then needs further steps to take that answer and become connected. The first failure
    // skips the rest.
    return connect_peer(port, receive_buffer) && peer.receive_frame(hello, step()) && hello.type() == kLinkHello &&
           peer.send_frame(frame_of(kLinkHello)) &&
           pump_until(step(), [&] { return link_state(link) == kLinkConnected; });
}

}  // namespace pn::test
