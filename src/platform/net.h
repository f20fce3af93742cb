#pragma once
// Non-blocking IPv4 TCP sockets for the Cable Link. Nothing here ever waits:
// every socket is made non-blocking and the one poll has a time-out of 0.
// Nothing here throws either; each call answers whether it worked.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pn::net {

using SocketHandle = int;
inline constexpr SocketHandle kInvalidSocket = -1;

// The socket library needs no start on this system; kept so that the link's
// start-up path stays one place.
bool start_network();
void stop_network();

// AF_INET stream socket (closed on exec), or kInvalidSocket.
SocketHandle open_tcp_socket();
// Closes the socket if open and marks it closed.
void close_socket(SocketHandle& socket);

// Lets a listener bind its port at once while connections of an earlier one
// on that port are still closing. A port that a live listener holds is still
// refused (port reuse is never set), so a second host fails as it should.
bool set_address_reuse(SocketHandle socket);
bool set_non_blocking(SocketHandle socket);
bool set_no_delay(SocketHandle socket);

// Addresses and ports in host byte order.
bool bind_ipv4(SocketHandle socket, uint32_t address, uint16_t port);
bool listen_on(SocketHandle socket, int backlog);
// The locally bound port, 0 when it cannot be read.
uint16_t bound_port(SocketHandle socket);

enum class AcceptStatus { kAccepted, kNobody, kError };
struct AcceptResult {
    AcceptStatus status;
    SocketHandle socket;  // kInvalidSocket unless accepted
};
AcceptResult accept_connection(SocketHandle listen_socket);

enum class ConnectStatus { kConnected, kInProgress, kError };
ConnectStatus connect_ipv4(SocketHandle socket, uint32_t address, uint16_t port);

// Polls one socket for writability without waiting: -1 error, 0 nothing,
// above 0 ready, with `writable` telling whether the socket can be written.
int poll_writable(SocketHandle socket, bool& writable);
// The pending error of the socket (0 = none); a failure to read it is an error.
int pending_socket_error(SocketHandle socket);

enum class IoStatus { kTransferred, kWouldBlock, kClosed, kError };
struct IoResult {
    IoStatus status;
    size_t bytes;  // only for kTransferred
};
IoResult receive_bytes(SocketHandle socket, uint8_t* buffer, size_t size);
// Never raises a broken-pipe signal; a peer that has gone is an error.
IoResult send_bytes(SocketHandle socket, const uint8_t* data, size_t size);

// A dotted IPv4 text to an address in host byte order; false when the text
// is not exactly four dotted decimal numbers.
bool parse_ipv4(const std::string& text, uint32_t& address);
// Dotted texts of the IPv4 addresses of every interface that is up and
// running and is not a loopback interface, in the system's order.
std::vector<std::string> local_ipv4_texts();

// Nanoseconds of a monotonic clock; always above 0.
int64_t monotonic_ns();

}  // namespace pn::net
