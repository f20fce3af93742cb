/*
 * Builds, checks and applies the frames with which two linked games agree on a trade. After the
 * hellos, each side sends an offer, accepts the other's, and confirms once both have accepted; the
 * trade is done when this side's confirm has been sent and the peer's has arrived.
 * sync_link_offers turns changes in the record into queued frames, handle_link_frame applies what
 * the peer sent, and on_link_frame_sent reacts to completed sends. Offer ids tie accepts and
 * confirms to one pair of offers, so those for a replaced offer are ignored.
 */
#include "link/link_protocol.h"

#include <cstring>

#include "link/cable_link_state.h"

namespace pn {
namespace {

// Shifting byte by byte gives the same frame on any host: 0x01020304 is stored as 04 03 02 01.
void write_u32(LinkFrame& frame, uint32_t at, uint32_t value) {
    frame.bytes[at] = uint8_t(value);
    frame.bytes[at + 1] = uint8_t(value >> 8);
    frame.bytes[at + 2] = uint8_t(value >> 16);
    frame.bytes[at + 3] = uint8_t(value >> 24);
}

// Also limits the type to 1 through 6, which is why the default case in handle_link_frame can only
// be a keep-alive.
bool header_is_compatible(const LinkFrame& frame) {
    return std::memcmp(frame.bytes.data(), kLinkMagic, 4) == 0 && frame.bytes[4] == kLinkProtocolVersion &&
           frame.bytes[6] == 0 && frame.bytes[7] == 0 && frame.type() >= kLinkHello &&
           frame.type() <= kLinkKeepAlive;
}

bool is_agreement_frame(const LinkFrame& frame) {
    return frame.type() == kLinkAccept || frame.type() == kLinkConfirm;
}

// Accept and confirm name one pair of offers. Once either offer changes,
// neither side's accept or confirm counts any more, and those of this side
// still waiting in the queue are taken back (a frame already on its way
// stays, or the peer would read half a frame).
void restart_agreement(CableLink& link) {
    link.accept_queued = false;
    link.confirm_queued = false;
    link.own_confirm_sent = false;
    link.peer_accepted = false;
    link.peer_confirmed = false;
    // Compacts the ring in place. kept never exceeds i, so a frame is read before its slot can be
    // overwritten. An untouched queue of offer, accept, withdraw becomes offer, withdraw, with the
    // order unchanged.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < link.queue_count; ++i) {
        const LinkFrame& frame = link.send_queue[(link.queue_front + i) % kLinkSendQueueCapacity];
        if ((i == 0 && link.sent_count > 0) || !is_agreement_frame(frame)) {
            link.send_queue[(link.queue_front + kept) % kLinkSendQueueCapacity] = frame;
            ++kept;
        }
    }
    link.queue_count = kept;
}

void forget_peer_offer(CableLink& link) {
    // Id 0 stands for no offer. The old contents stay in peer_offer, so readers must check the id
    // first.
    link.peer_offer_id = 0;
    restart_agreement(link);
}

void handle_offer(CableLink& link, const LinkFrame& frame) {
    // An offer needs an id of its own, names no counterpart and may arrive only while none is
    // held. A peer that changes its offer therefore has to withdraw the old one first.
    if (frame.offer_id() == 0 || frame.peer_offer_id() != 0 || link.peer_offer_id != 0) {
        fail_link(link, kLinkInvalidDataText);
        return;
    }
    const TradeOffer offer = frame.payload_offer();
    if (!is_valid_trade_offer(offer)) {
        fail_link(link, kLinkInvalidDataText);
        return;
    }
    link.peer_offer = offer;
    link.peer_offer_id = frame.offer_id();
    restart_agreement(link);
}

// own_offer_id keeps its number after a withdrawal, so the withdrawn flag is needed to tell a live
// offer from a past one.
bool is_live_pair(const CableLink& link, uint32_t peer_offer_id, uint32_t own_offer_id) {
    return link.peer_offer_id != 0 && peer_offer_id == link.peer_offer_id && link.own_offer_id != 0 &&
           own_offer_id == link.own_offer_id && !link.own_offer_withdrawn;
}

// Accept and Confirm name both live offers; anything else is stale.
bool refers_to_live_offers(const CableLink& link, const LinkFrame& frame) {
    // A received frame carries the peer's id first. With own offer 3 and peer offer 7, the peer's
    // accept holds 7 and 3, while this side's holds 3 and 7; on_link_frame_sent therefore passes
    // the two ids the other way round.
    return is_live_pair(link, frame.offer_id(), frame.peer_offer_id());
}

void handle_confirm(CableLink& link, const LinkFrame& frame, LinkRecord& record) {
    if (!refers_to_live_offers(link, frame)) {
        return;
    }
    // For a live pair, a confirm is valid only after both accepts, so an early one fails the link.
    // A stale one was already dropped above, since it can cross with a change of offer on the way.
    if (!link.accept_queued || !link.peer_accepted) {
        fail_link(link, kLinkInvalidDataText);
        return;
    }
    link.peer_confirmed = true;
    if (link.own_confirm_sent && record.local_accepted == 1) {
        record.trade_done = 1;
    }
}

}  // namespace

TradeOffer LinkFrame::payload_offer() const {
    TradeOffer offer;
    offer.song_index = bytes[kLinkFrameHeaderSize];
    std::memcpy(offer.record, bytes.data() + kLinkFrameHeaderSize + 1, sizeof offer.record);
    return offer;
}

LinkFrame build_link_frame(LinkFrameType type, uint32_t offer_id, uint32_t peer_offer_id, const TradeOffer* offer) {
    // Zeroing the frame sets the reserved bytes that the receiver requires to be 0, and leaves an
    // unused payload zeroed.
    LinkFrame frame{};
    std::memcpy(frame.bytes.data(), kLinkMagic, 4);
    frame.bytes[4] = kLinkProtocolVersion;
    frame.bytes[5] = type;
    write_u32(frame, 8, offer_id);
    write_u32(frame, 12, peer_offer_id);
    if (offer != nullptr) {
        frame.bytes[kLinkFrameHeaderSize] = offer->song_index;
        std::memcpy(frame.bytes.data() + kLinkFrameHeaderSize + 1, offer->record, sizeof offer->record);
    }
    if (type == kLinkHello) {
        std::memcpy(frame.bytes.data() + kLinkFrameHeaderSize, kLinkGameCode, 4);
    }
    return frame;
}

// Applied in both directions: to the peer's offer before it is stored, and to the game's own
// before it is sent.
bool is_valid_trade_offer(const TradeOffer& offer) {
    if (offer.song_index == kNoSongOffered) {
        return true;
    }
    if (offer.song_index >= 10 || offer.record[0] < 1 || offer.record[0] > 3 || offer.record[2] > 7) {
        return false;
    }
    for (uint32_t i = 17; i < sizeof offer.record; ++i) {
        if (offer.record[i] > 86) {
            return false;
        }
    }
    return true;
}

void queue_link_frame(CableLink& link, LinkFrameType type, uint32_t offer_id, uint32_t peer_offer_id,
                      const TradeOffer* offer) {
    if (link.state == kLinkFailed) {
        return;  // nothing goes out of a failed link
    }
    if (link.queue_count >= kLinkSendQueueCapacity) {
        fail_link(link, kLinkInvalidDataText);
        return;
    }
    // The slot after the last queued frame, wrapping at the end: front 30 with 5 frames queued
    // gives 35 % 32 = 3.
    const uint32_t slot = (link.queue_front + link.queue_count) % kLinkSendQueueCapacity;
    link.send_queue[slot] = build_link_frame(type, offer_id, peer_offer_id, offer);
    ++link.queue_count;
}

void handle_link_frame(CableLink& link, LinkRecord& record) {
    if (link.state == kLinkFailed) {
        return;
    }
    LinkFrame frame;
    frame.bytes = link.receive_buffer;
    if (!header_is_compatible(frame)) {
        fail_link(link, kLinkIncompatibleText);
        return;
    }
    // The first frame must be a hello with both ids 0 and the matching game code. Only this step
    // makes the link connected; a second hello is an error.
    if (!link.handshake_done) {
        if (frame.type() != kLinkHello || frame.offer_id() != 0 || frame.peer_offer_id() != 0 ||
            std::memcmp(frame.bytes.data() + kLinkFrameHeaderSize, kLinkGameCode, 4) != 0) {
            fail_link(link, kLinkIncompatibleText);
            return;
        }
        link.handshake_done = true;
        link.state = kLinkConnected;
        return;
    }
    switch (frame.type()) {
    case kLinkHello:
        fail_link(link, kLinkInvalidDataText);
        return;
    case kLinkOffer:
        handle_offer(link, frame);
        return;
    case kLinkAccept:
        if (refers_to_live_offers(link, frame)) {
            link.peer_accepted = true;
        }
        return;
    case kLinkConfirm:
        handle_confirm(link, frame, record);
        return;
    case kLinkWithdraw:
        // A withdraw for an offer no longer held changes nothing. A matching one also cancels the
        // local trade, unless that trade is already done.
        if (frame.offer_id() == link.peer_offer_id) {
            forget_peer_offer(link);
            if (record.offering != 0 && record.trade_done == 0) {
                record.cancelled = 1;
            }
        }
        return;
    default:  // keep-alive
        return;
    }
}

void sync_link_offers(CableLink& link, LinkRecord& record) {
    // A change of generation is what posts an offer, so posting the same contents again still
    // sends a new one. generation_seen starts at 0, so the first generation on a new link must
    // differ from 0.
    if (record.offering != 0 && record.offer_generation != link.generation_seen) {
        restart_agreement(link);
        // The withdraw must be queued ahead of the new offer, because the peer fails the link on a
        // second offer while it holds one. Replacing offer 1 queues withdraw 1, then offer 2.
        if (!link.own_offer_withdrawn) {
            queue_link_frame(link, kLinkWithdraw, link.own_offer_id, 0, nullptr);
            link.own_offer_withdrawn = true;
        }
        link.generation_seen = record.offer_generation;
        if (is_valid_trade_offer(record.own_offer)) {
            ++link.offer_id_counter;
            link.own_offer_id = link.offer_id_counter;
            link.own_offer_withdrawn = false;
            queue_link_frame(link, kLinkOffer, link.own_offer_id, 0, &record.own_offer);
        } else {
            // The peer would fail the whole link on it; only this side's
            // trade ends, and the peer sees no offer.
            record.cancelled = 1;
        }
    }
    if (record.offering == 0 && !link.own_offer_withdrawn) {
        restart_agreement(link);
        queue_link_frame(link, kLinkWithdraw, link.own_offer_id, 0, nullptr);
        link.own_offer_withdrawn = true;
    }
    if (link.state == kLinkFailed) {
        return;  // the queue overflowed: nothing more is applied
    }
    // A finished trade keeps the offer that was accepted, also once the game
    // stopped offering, until the game posts again; and nothing more is
    // accepted for it.
    if (record.trade_done != 0) {
        return;
    }
    record.peer_offer_present = link.peer_offer_id != 0 ? 1 : 0;
    record.peer_accepted = link.peer_accepted ? 1 : 0;
    record.peer_offer = link.peer_offer;
    if (record.offering == 0 || record.cancelled != 0 || link.peer_offer_id == 0) {
        return;
    }
    // The queued flags keep accept and confirm to one frame each per pair of offers, although this
    // runs on every update.
    if (record.local_accepted == 1 && !link.accept_queued) {
        queue_link_frame(link, kLinkAccept, link.own_offer_id, link.peer_offer_id, nullptr);
        link.accept_queued = true;
    }
    if (link.state == kLinkFailed) {
        return;
    }
    // Queued behind the accept, so the peer has read the accept by the time the confirm arrives;
    // handle_confirm on its side depends on that order.
    if (link.accept_queued && link.peer_accepted && !link.confirm_queued) {
        queue_link_frame(link, kLinkConfirm, link.own_offer_id, link.peer_offer_id, nullptr);
        link.confirm_queued = true;
    }
    if (link.state == kLinkFailed) {
        return;
    }
    // Completes a trade that the frame handlers left open because local_accepted was not 1 at that
    // moment.
    if (link.own_confirm_sent && link.peer_confirmed) {
        record.trade_done = 1;
    }
}

void on_link_frame_sent(CableLink& link, const LinkFrame& frame, LinkRecord& record) {
    // Only the confirm of the pair now on the table counts.
    if (frame.type() == kLinkConfirm && link.confirm_queued &&
        is_live_pair(link, frame.peer_offer_id(), frame.offer_id())) {
        // Set only after the last byte was handed to the socket. confirm_queued is cleared when an
        // offer changes, so a half-sent confirm for the old pair does not count when it completes.
        link.own_confirm_sent = true;
        if (link.peer_confirmed && record.local_accepted == 1) {
            record.trade_done = 1;
        }
    }
}

// A later call replaces the text of an earlier one. Offer ids and agreement flags are left as they
// were, because hosting, joining or resetting builds a new link instead of reviving this one.
void fail_link(CableLink& link, const std::string& text) {
    link.error_text = text;
    link.state = kLinkFailed;
    net::close_socket(link.listen_socket);
    net::close_socket(link.connection_socket);
    link.queue_front = 0;
    link.queue_count = 0;
    link.received_count = 0;
    link.sent_count = 0;
}

}  // namespace pn
