/*
 * Sets up and runs one TCP connection between two games and reports its condition through a
 * LinkRecord. Hosting or joining replaces the owned link and prepares non-blocking sockets;
 * repeated update_link calls then accept or finish the connection, move frames and watch the
 * timeouts. TCP being up is not enough for kLinkConnected, which is reached only when the peer's
 * hello has been handled. Network failures go through fail_link, after which update_link merely
 * marks the record as down until a new link takes the failed one's place.
 */
#include "link/cable_link.h"

#include <new>
#include <utility>

#include "link/cable_link_state.h"
#include "platform/net.h"

namespace pn {
namespace {

// An idle side sends a keep-alive after a little more than 2 seconds, so several fit into the 15
// seconds of silence that end a connection.
constexpr int64_t kKeepAliveAfterNs = 2'000'000'000;
constexpr int64_t kReceiveTimeoutNs = 15'000'000'000;
constexpr int64_t kConnectTimeoutNs = 10'000'000'000;
// Bounds the socket calls per direction in one update, so a busy peer cannot hold up the caller.
// What is left over waits for the next update.
constexpr uint32_t kCallsPerUpdate = 32;
constexpr uint32_t kLoopbackAddress = 0x7F000001;
constexpr uint32_t kAnyAddress = 0;

constexpr const char* kNetworkStartText = "Network initialization failed.";
constexpr const char* kCreateText = "Could not create the connection.";
constexpr const char* kPortInUseText = "Could not create the connection. The port may be in use.";
constexpr const char* kBadAddressText = "Enter a valid IPv4 address.";
constexpr const char* kConnectText = "Could not connect. Check the IP and the private-network firewall permission.";
constexpr const char* kLostText = "Connection lost.";
constexpr const char* kTimedOutText = "Connection timed out.";

int64_t now_ns(const CableLink& link) {
    return link.clock ? link.clock() : net::monotonic_ns();
}

// A fresh link in place of the owned one; the clock stays with the owner.
// Without memory the owner is left empty, which every operation treats as
// an idle link.
CableLink* replace_link(CableLinkOwner& owner) {
    LinkClock clock = owner ? std::move(owner->clock) : LinkClock{};
    // The old link is destroyed before the new one is created, so its sockets are closed before
    // the same port is bound again.
    owner.reset();
    owner.reset(new (std::nothrow) CableLink());
    if (owner) {
        owner->clock = std::move(clock);
    }
    return owner.get();
}

bool start_network(CableLink& link) {
    if (link.network_started) {
        return true;
    }
    // The flag pairs this start with the stop in the destructor, which is skipped when the start
    // did not succeed.
    link.network_started = net::start_network();
    if (!link.network_started) {
        fail_link(link, kNetworkStartText);
    }
    return link.network_started;
}

// Setting last_receive_ns moves update_link on from connecting to exchanging frames, which is why
// the clock must not return 0. Restarting connect_start_ns gives the hello its own 10 seconds:
// with TCP up at second 8, the handshake may take until second 18.
void on_link_connected(CableLink& link, int64_t now) {
    net::set_no_delay(link.connection_socket);
    link.last_receive_ns = now;
    link.last_send_ns = now;
    link.connect_start_ns = now;
    queue_link_frame(link, kLinkHello, 0, 0, nullptr);
}

void mark_record_down(LinkRecord& record) {
    record.connected = 0;
    // A trade that is already done stays done when the connection drops afterwards.
    if (record.offering != 0 && record.trade_done == 0) {
        record.cancelled = 1;
    }
}

void accept_peer(CableLink& link, int64_t now) {
    const net::AcceptResult accepted = net::accept_connection(link.listen_socket);
    if (accepted.status == net::AcceptStatus::kNobody) {
        return;
    }
    if (accepted.status == net::AcceptStatus::kError) {
        fail_link(link, kCreateText);
        return;
    }
    link.connection_socket = accepted.socket;
    net::close_socket(link.listen_socket);  // one peer only
    if (!net::set_non_blocking(link.connection_socket)) {
        fail_link(link, kCreateText);
        return;
    }
    link.state = kLinkConnecting;
    on_link_connected(link, now);
}

void finish_connect(CableLink& link, int64_t now) {
    bool writable = false;
    // A result of 0 means the connect is still pending and leaves the wait to the timeout in
    // update_link. A refused connect can also make the socket writable, so the pending socket
    // error is checked as well.
    const int polled = net::poll_writable(link.connection_socket, writable);
    if (polled < 0) {
        fail_link(link, kLostText);
    } else if (polled > 0) {
        if (net::pending_socket_error(link.connection_socket) == 0 && writable) {
            on_link_connected(link, now);
        } else {
            fail_link(link, kConnectText);
        }
    }
}

void receive_frames(CableLink& link, LinkRecord& record, int64_t now) {
    // At most the rest of one frame is requested, so bytes of the next frame never enter the
    // buffer: with 100 bytes held, 45 are asked for. The socket is tested on each pass because
    // handling a frame can fail the link.
    for (uint32_t call = 0; call < kCallsPerUpdate && link.connection_socket != net::kInvalidSocket; ++call) {
        const net::IoResult result = net::receive_bytes(link.connection_socket,
                                                        link.receive_buffer.data() + link.received_count,
                                                        kLinkFrameSize - link.received_count);
        if (result.status == net::IoStatus::kWouldBlock) {
            return;
        }
        if (result.status != net::IoStatus::kTransferred) {
            fail_link(link, kLostText);
            return;
        }
        link.received_count += static_cast<uint32_t>(result.bytes);
        if (link.received_count == kLinkFrameSize) {
            link.received_count = 0;
            // Only a complete frame renews this time; a peer that stalls in the middle of one
            // still runs into the receive timeout.
            link.last_receive_ns = now;
            handle_link_frame(link, record);
        }
    }
}

void send_frames(CableLink& link, LinkRecord& record, int64_t now) {
    for (uint32_t call = 0;
         call < kCallsPerUpdate && link.queue_count > 0 && link.connection_socket != net::kInvalidSocket; ++call) {
        const LinkFrame& front = link.send_queue[link.queue_front];
        const net::IoResult result = net::send_bytes(link.connection_socket, front.bytes.data() + link.sent_count,
                                                     kLinkFrameSize - link.sent_count);
        if (result.status == net::IoStatus::kWouldBlock) {
            return;
        }
        if (result.status != net::IoStatus::kTransferred) {
            fail_link(link, kLostText);
            return;
        }
        link.sent_count += static_cast<uint32_t>(result.bytes);
        link.last_send_ns = now;
        if (link.sent_count == kLinkFrameSize) {
            // front refers to a ring slot that is free for reuse once the queue moves on, so the
            // handler gets a copy. The front index wraps from 31 to 0.
            const LinkFrame sent = front;
            link.sent_count = 0;
            link.queue_front = (link.queue_front + 1) % kLinkSendQueueCapacity;
            --link.queue_count;
            on_link_frame_sent(link, sent, record);
        }
    }
}

void exchange_frames(CableLink& link, LinkRecord& record, int64_t now) {
    // Receiving comes first so that an accept just read can be answered with a confirm, queued by
    // sync_link_offers and sent in the same update.
    receive_frames(link, record, now);
    if (link.state == kLinkConnected) {
        sync_link_offers(link, record);
    }
    if (now - link.last_send_ns > kKeepAliveAfterNs && link.queue_count == 0) {
        queue_link_frame(link, kLinkKeepAlive, 0, 0, nullptr);
    }
    send_frames(link, record, now);
    // Runs even after a failure above, so that silence is reported as such.
    if (now - link.last_receive_ns > kReceiveTimeoutNs) {
        fail_link(link, kTimedOutText);
    }
}

}  // namespace

CableLink::~CableLink() {
    // The sockets have to be closed while the network library is still running.
    net::close_socket(listen_socket);
    net::close_socket(connection_socket);
    if (network_started) {
        net::stop_network();
    }
}

// Defined here because the header only declares CableLink, and delete needs the complete type to
// run its destructor.
void CableLinkDeleter::operator()(CableLink* link) const {
    delete link;
}

CableLinkOwner make_cable_link() {
    return CableLinkOwner(new CableLink());
}

void release_cable_link(CableLinkOwner& owner) {
    owner.reset();
}

void reset_cable_link(CableLinkOwner& owner) {
    replace_link(owner);
}

void host_link(CableLinkOwner& owner, uint16_t port, bool loopback_only) {
    CableLink* link = replace_link(owner);
    if (link == nullptr || !start_network(*link)) {
        return;
    }
    link->listen_socket = net::open_tcp_socket();
    // Address reuse affects only a later bind, so it is set before the port is claimed.
    if (link->listen_socket == net::kInvalidSocket || !net::set_address_reuse(link->listen_socket) ||
        !net::set_non_blocking(link->listen_socket)) {
        fail_link(*link, kCreateText);
        return;
    }
    if (!net::bind_ipv4(link->listen_socket, loopback_only ? kLoopbackAddress : kAnyAddress, port) ||
        !net::listen_on(link->listen_socket, 1)) {
        fail_link(*link, kPortInUseText);
        return;
    }
    link->port = net::bound_port(link->listen_socket);
    link->address_text = loopback_only ? "127.0.0.1" : local_ipv4_addresses();
    link->state = kLinkListening;
}

void join_link(CableLinkOwner& owner, const std::string& ipv4_text, uint16_t port) {
    CableLink* link = replace_link(owner);
    if (link == nullptr || !start_network(*link)) {
        return;
    }
    uint32_t address = 0;
    if (port == 0 || !net::parse_ipv4(ipv4_text, address)) {
        fail_link(*link, kBadAddressText);
        return;
    }
    link->connection_socket = net::open_tcp_socket();
    if (link->connection_socket == net::kInvalidSocket || !net::set_non_blocking(link->connection_socket)) {
        fail_link(*link, kCreateText);
        return;
    }
    link->port = port;
    link->state = kLinkConnecting;
    const int64_t now = now_ns(*link);
    link->connect_start_ns = now;
    // The socket is already non-blocking, so a connect normally stays in progress and
    // finish_connect completes it in a later update. One that succeeds at once queues its hello
    // here.
    switch (net::connect_ipv4(link->connection_socket, address, port)) {
    case net::ConnectStatus::kConnected:
        on_link_connected(*link, now);
        break;
    case net::ConnectStatus::kInProgress:
        break;
    case net::ConnectStatus::kError:
        fail_link(*link, kConnectText);
        break;
    }
}

// One call can pass through several steps: a host may accept a peer, queue its hello and send it
// in the same update. Later steps test the state and the socket again because an earlier one may
// have failed the link. The record's connected flag is settled last, so a failure in this call
// already shows in it.
void update_link(CableLinkOwner& owner, LinkRecord& record) {
    CableLink* link = owner.get();
    if (link == nullptr || link->state == kLinkIdle || link->state == kLinkFailed) {
        mark_record_down(record);
        return;
    }
    const int64_t now = now_ns(*link);
    if (link->state == kLinkListening) {
        accept_peer(*link, now);
    }
    if (link->state == kLinkConnecting && link->connection_socket != net::kInvalidSocket &&
        link->last_receive_ns == 0) {
        finish_connect(*link, now);
    }
    if (link->connection_socket != net::kInvalidSocket && link->last_receive_ns != 0) {
        exchange_frames(*link, record, now);
    }
    // Covers both a connect that gets no answer and a peer that never sends its hello.
    if (link->state == kLinkConnecting && now - link->connect_start_ns > kConnectTimeoutNs) {
        fail_link(*link, kTimedOutText);
    }
    if (link->state == kLinkConnected) {
        record.connected = 1;
    } else {
        mark_record_down(record);
    }
}

LinkState link_state(const CableLinkOwner& owner) {
    return owner ? owner->state : kLinkIdle;
}

std::string link_error_text(const CableLinkOwner& owner) {
    return owner ? owner->error_text : std::string();
}

std::string link_address_text(const CableLinkOwner& owner) {
    return owner ? owner->address_text : std::string();
}

uint16_t link_port(const CableLinkOwner& owner) {
    return owner ? owner->port : 0;
}

// Times already stored in the link are not converted, so a different clock belongs in place before
// hosting or joining. An empty owner ignores the call.
void set_link_clock(CableLinkOwner& owner, LinkClock clock) {
    if (owner) {
        owner->clock = std::move(clock);
    }
}

// Two addresses are joined as "first / second"; with none found, the loopback address is returned,
// so the text is never empty.
std::string local_ipv4_addresses() {
    std::string joined;
    for (const std::string& text : net::local_ipv4_texts()) {
        if (!joined.empty()) {
            joined += " / ";
        }
        joined += text;
    }
    return joined.empty() ? std::string("127.0.0.1") : joined;
}

}  // namespace pn
