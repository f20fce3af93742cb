#pragma once
// The host side of the Cable Link. It never throws: a network failure becomes
// the link's error text and the failed state.
#include <cstdint>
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

CableLinkOwner make_cable_link();
void release_cable_link(CableLinkOwner& owner);
void reset_cable_link(CableLinkOwner& owner);
void update_link(CableLinkOwner& owner, LinkRecord& record);
void host_link(CableLinkOwner& owner, uint16_t port, bool loopback_only);
void join_link(CableLinkOwner& owner, const std::string& ipv4_text, uint16_t port);
LinkState link_state(const CableLinkOwner& owner);
std::string link_error_text(const CableLinkOwner& owner);
std::string link_address_text(const CableLinkOwner& owner);
std::string local_ipv4_addresses();

}  // namespace pn
