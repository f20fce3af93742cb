// Interim Cable Link: a link that is always idle, so that the session links
// and runs until the networking half lands.
#include "link/cable_link.h"

namespace pn {

struct CableLink {
    LinkState state = kLinkIdle;
};

void CableLinkDeleter::operator()(CableLink* link) const { delete link; }

CableLinkOwner make_cable_link() { return CableLinkOwner(new CableLink); }

void release_cable_link(CableLinkOwner& owner) { owner.reset(); }

void reset_cable_link(CableLinkOwner& owner) { owner.reset(new CableLink); }

void update_link(CableLinkOwner&, LinkRecord& record) {
    record.connected = 0;
    if (record.offering && !record.trade_done) record.cancelled = 1;
}

void host_link(CableLinkOwner& owner, uint16_t, bool) { reset_cable_link(owner); }

void join_link(CableLinkOwner& owner, const std::string&, uint16_t) { reset_cable_link(owner); }

LinkState link_state(const CableLinkOwner& owner) { return owner ? owner->state : kLinkIdle; }

std::string link_error_text(const CableLinkOwner&) { return {}; }

std::string link_address_text(const CableLinkOwner&) { return {}; }

std::string local_ipv4_addresses() { return {}; }

}  // namespace pn
