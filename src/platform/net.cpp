/*
 * Wraps the system's IPv4 TCP calls so that callers see small status values instead of errno. A
 * listener goes through open, bind, listen and accept; an outgoing socket goes through open and
 * connect, then poll_writable and pending_socket_error until the outcome is known. Both ends then
 * use receive_bytes and send_bytes. No state is kept here between calls: the handle belongs to the
 * caller, who must set it non-blocking before the calls that could wait.
 */
#include "platform/net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace pn::net {
namespace {

sockaddr_in ipv4_socket_address(uint32_t address, uint16_t port) {
    sockaddr_in socket_address{};
    socket_address.sin_family = AF_INET;
    socket_address.sin_port = htons(port);
    socket_address.sin_addr.s_addr = htonl(address);
    return socket_address;
}

// An interrupted call counts as "nothing yet", so the caller tries again later instead of dropping
// the connection.
bool would_block(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

bool start_network() {
    return true;
}

void stop_network() {}

SocketHandle open_tcp_socket() {
    const int socket_handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return socket_handle < 0 ? kInvalidSocket : socket_handle;
}

// Resetting the caller's handle makes a second call do nothing; otherwise it could close an
// unrelated descriptor that has since been given the same number.
void close_socket(SocketHandle& socket) {
    if (socket != kInvalidSocket) {
        ::close(socket);
        socket = kInvalidSocket;
    }
}

bool set_address_reuse(SocketHandle socket) {
    const int on = 1;
    return ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

bool set_non_blocking(SocketHandle socket) {
    // The present flags are read first because F_SETFL replaces the whole set.
    const int flags = ::fcntl(socket, F_GETFL, 0);
    if (flags < 0) {
        return false;
    }
    return ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool set_no_delay(SocketHandle socket) {
    const int on = 1;
    return ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

bool bind_ipv4(SocketHandle socket, uint32_t address, uint16_t port) {
    const sockaddr_in socket_address = ipv4_socket_address(address, port);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&socket_address), sizeof socket_address) == 0;
}

bool listen_on(SocketHandle socket, int backlog) {
    return ::listen(socket, backlog) == 0;
}

// After a bind to port 0 this tells which port the system picked.
uint16_t bound_port(SocketHandle socket) {
    sockaddr_in socket_address{};
    socklen_t length = sizeof socket_address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&socket_address), &length) != 0 ||
        socket_address.sin_family != AF_INET) {
        return 0;
    }
    return ntohs(socket_address.sin_port);
}

AcceptResult accept_connection(SocketHandle listen_socket) {
    // The accepted socket does not take over the listener's non-blocking mode; the caller has to
    // set it.
    const int accepted = ::accept4(listen_socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted >= 0) {
        return {AcceptStatus::kAccepted, accepted};
    }
    const int error = errno;
    // A connection that the peer dropped before it was taken, or a network
    // error already pending on it, leaves the listener usable.
    if (would_block(error) || error == ECONNABORTED || error == EPROTO) {
        return {AcceptStatus::kNobody, kInvalidSocket};
    }
    return {AcceptStatus::kError, kInvalidSocket};
}

ConnectStatus connect_ipv4(SocketHandle socket, uint32_t address, uint16_t port) {
    const sockaddr_in socket_address = ipv4_socket_address(address, port);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&socket_address), sizeof socket_address) == 0) {
        return ConnectStatus::kConnected;
    }
    const int error = errno;
    // The attempt goes on in the background here, so the socket must be kept and polled, not
    // connected anew.
    if (error == EINPROGRESS || error == EAGAIN || error == EINTR) {
        return ConnectStatus::kInProgress;
    }
    return ConnectStatus::kError;
}

// A ready socket does not prove a connection: a failed connect also ends the wait, so
// pending_socket_error has to be asked next. The result can be 1 with `writable` false when only
// an error or hang-up is reported.
int poll_writable(SocketHandle socket, bool& writable) {
    pollfd entry{};
    entry.fd = socket;
    entry.events = POLLOUT;
    writable = false;
    const int result = ::poll(&entry, 1, 0);
    if (result < 0) {
        return errno == EINTR ? 0 : -1;
    }
    writable = (entry.revents & POLLOUT) != 0;
    return result;
}

// Reading SO_ERROR also clears it, so a second call may return 0; keep the first answer.
int pending_socket_error(SocketHandle socket) {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return errno == 0 ? -1 : errno;
    }
    return error;
}

IoResult receive_bytes(SocketHandle socket, uint8_t* buffer, size_t size) {
    const ssize_t received = ::recv(socket, buffer, size, 0);
    if (received > 0) {
        return {IoStatus::kTransferred, static_cast<size_t>(received)};
    }
    // Zero means that the peer has finished sending. A `size` of 0 would give the same result, so
    // pass a buffer with room.
    if (received == 0) {
        return {IoStatus::kClosed, 0};
    }
    return {would_block(errno) ? IoStatus::kWouldBlock : IoStatus::kError, 0};
}

// May take only part of the data: if 600 of 1000 bytes are accepted, `bytes` is 600 and the caller
// must send the other 400 later.
IoResult send_bytes(SocketHandle socket, const uint8_t* data, size_t size) {
    const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
    if (sent > 0) {
        return {IoStatus::kTransferred, static_cast<size_t>(sent)};
    }
    if (sent == 0) {
        return {IoStatus::kClosed, 0};
    }
    return {would_block(errno) ? IoStatus::kWouldBlock : IoStatus::kError, 0};
}

bool parse_ipv4(const std::string& text, uint32_t& address) {
    // The system parser reads up to the first zero byte; a text that holds
    // one is not an address.
    if (text.find('\0') != std::string::npos) {
        return false;
    }
    in_addr parsed{};
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) {
        return false;
    }
    address = ntohl(parsed.s_addr);
    return true;
}

std::vector<std::string> local_ipv4_texts() {
    std::vector<std::string> texts;
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) {
        return texts;
    }
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        // An interface without an address has a null pointer here, so that test must come before
        // the family is read. One with two IPv4 addresses appears as two entries and yields two
        // texts.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        const unsigned flags = entry->ifa_flags;
        if ((flags & IFF_UP) == 0 || (flags & IFF_RUNNING) == 0 || (flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        const auto* socket_address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &socket_address->sin_addr, text, sizeof text) != nullptr) {
            texts.emplace_back(text);
        }
    }
    ::freeifaddrs(interfaces);
    return texts;
}

int64_t monotonic_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying so that the product is computed in 64 bits: 2 s and 5 ns give
    // 2000000005.
    const int64_t reading = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    // A zero reading, which also results if the clock call fails and leaves `now` zeroed, becomes
    // 1.
    return reading > 0 ? reading : 1;
}

}  // namespace pn::net
