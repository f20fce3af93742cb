#pragma once
// The Cable Link's messages: fixed 145-byte frames, the same in both
// directions, and the exchange of offers they carry.
#include <array>
#include <cstdint>
#include <string>

#include "link/link_record.h"

namespace pn {

struct CableLink;

inline constexpr uint32_t kLinkFrameSize = 145;
inline constexpr uint32_t kLinkFrameHeaderSize = 16;
inline constexpr uint32_t kLinkSendQueueCapacity = 32;
inline constexpr uint8_t kLinkProtocolVersion = 1;
inline constexpr char kLinkMagic[4] = {'T', 'T', 'C', 'L'};
inline constexpr char kLinkGameCode[4] = {'K', 'Q', 'V', 'D'};
inline constexpr uint8_t kNoSongOffered = 255;

inline constexpr const char* kLinkIncompatibleText = "Incompatible Cable Link version.";
inline constexpr const char* kLinkInvalidDataText = "Invalid Cable Link data.";

enum LinkFrameType : uint8_t {
    kLinkHello = 1,
    kLinkOffer = 2,
    kLinkAccept = 3,
    kLinkConfirm = 4,
    kLinkWithdraw = 5,
    kLinkKeepAlive = 6,
};

// One frame as it travels: magic, version, type, two reserved zero bytes,
// the sender's offer id and the receiver's offer id (little-endian), then
// a 129-byte payload.
struct LinkFrame {
    std::array<uint8_t, kLinkFrameSize> bytes;

    uint8_t type() const { return bytes[5]; }
    uint32_t offer_id() const { return read_u32(8); }
    uint32_t peer_offer_id() const { return read_u32(12); }
    TradeOffer payload_offer() const;

private:
    uint32_t read_u32(uint32_t at) const {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    }
};
static_assert(sizeof(LinkFrame) == kLinkFrameSize);

// A frame as `queue_link_frame` builds it.
LinkFrame build_link_frame(LinkFrameType type, uint32_t offer_id, uint32_t peer_offer_id, const TradeOffer* offer);

// Nothing offered (song 255, which is valid whatever the record holds), or a
// song below 10 whose record has kind 1..3, a name of at most 7 characters
// and step ids of at most 86.
bool is_valid_trade_offer(const TradeOffer& offer);

// Appends a frame to the link's send queue; a full queue fails the link.
void queue_link_frame(CableLink& link, LinkFrameType type, uint32_t offer_id, uint32_t peer_offer_id,
                      const TradeOffer* offer);
// Checks the whole frame in the receive buffer and applies it to the link
// and to the record.
void handle_link_frame(CableLink& link, LinkRecord& record);
// The offer step of a connected link: the game's offer out, the peer's in.
void sync_link_offers(CableLink& link, LinkRecord& record);
// What a frame changes once its last byte has been sent.
void on_link_frame_sent(CableLink& link, const LinkFrame& frame, LinkRecord& record);
// The one failure path: the error text, the failed state, sockets closed,
// nothing queued, no partial frame in either direction.
void fail_link(CableLink& link, const std::string& text);

}  // namespace pn
