#pragma once
// The inside of a CableLink, shared by the connection and the protocol code
// (and by tests that drive the protocol without sockets). Everyone else holds
// the link only through its owner.
#include <array>
#include <cstdint>
#include <string>

#include "link/cable_link.h"
#include "link/link_protocol.h"
#include "platform/net.h"

namespace pn {

struct CableLink {
    net::SocketHandle listen_socket = net::kInvalidSocket;
    net::SocketHandle connection_socket = net::kInvalidSocket;
    bool network_started = false;  // this object started the socket library

    bool handshake_done = false;
    bool accept_queued = false;
    bool confirm_queued = false;
    bool own_confirm_sent = false;
    bool peer_accepted = false;
    bool peer_confirmed = false;
    bool own_offer_withdrawn = true;

    LinkState state = kLinkIdle;
    std::string error_text;
    std::string address_text;
    uint16_t port = 0;

    uint32_t generation_seen = 0;
    uint32_t own_offer_id = 0;
    uint32_t peer_offer_id = 0;
    uint32_t offer_id_counter = 0;
    TradeOffer peer_offer{};

    // First-in-first-out ring of whole frames.
    std::array<LinkFrame, kLinkSendQueueCapacity> send_queue{};
    uint32_t queue_front = 0;
    uint32_t queue_count = 0;

    std::array<uint8_t, kLinkFrameSize> receive_buffer{};
    uint32_t received_count = 0;
    uint32_t sent_count = 0;

    // Monotonic nanoseconds; last_receive_ns != 0 means TCP is up.
    int64_t last_receive_ns = 0;
    int64_t last_send_ns = 0;
    int64_t connect_start_ns = 0;

    LinkClock clock;

    CableLink() = default;
    CableLink(const CableLink&) = delete;
    CableLink& operator=(const CableLink&) = delete;
    ~CableLink();
};

}  // namespace pn
