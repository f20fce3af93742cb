#pragma once
// The host side of the Cable Link. It never throws: a network failure becomes
// the link's error text and the failed state.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/dispatch_result.h"
#include "link/link_record.h"

namespace pn {

struct CableLink;
struct CableLinkDeleter {
    void operator()(CableLink* link) const;
};
using CableLinkOwner = std::unique_ptr<CableLink, CableLinkDeleter>;

enum LinkState : uint32_t {
    kLinkIdle = 0,
    kLinkListening = 1,
    kLinkConnecting = 2,
    kLinkConnected = 3,
    kLinkFailed = 4,
};

inline constexpr uint16_t kCableLinkPort = 24816;

// Where a link reads the time: monotonic nanoseconds, always above 0. Empty
// means the system's monotonic clock. A link replaced by host, join or reset
// keeps the clock of the one it replaces.
using LinkClock = std::function<int64_t()>;

CableLinkOwner make_cable_link();
void release_cable_link(CableLinkOwner& owner);
void reset_cable_link(CableLinkOwner& owner);
void update_link(CableLinkOwner& owner, LinkRecord& record);
void host_link(CableLinkOwner& owner, uint16_t port, bool loopback_only);
void join_link(CableLinkOwner& owner, const std::string& ipv4_text, uint16_t port);
LinkState link_state(const CableLinkOwner& owner);
std::string link_error_text(const CableLinkOwner& owner);
std::string link_address_text(const CableLinkOwner& owner);
// The port the link was given or, when hosting on port 0, the one it was bound to.
uint16_t link_port(const CableLinkOwner& owner);
void set_link_clock(CableLinkOwner& owner, LinkClock clock);
std::string local_ipv4_addresses();

}  // namespace pn
