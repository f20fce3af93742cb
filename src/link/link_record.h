#pragma once
// What the Cable Link and the game's trade routines share.
#include <cstdint>

namespace pn {

// One side's offer: a step-sequence record of one song, or nothing.
struct TradeOffer {
    uint8_t song_index;  // 255: nothing offered
    uint8_t record[128];
};
static_assert(sizeof(TradeOffer) == 129);

struct LinkRecord {
    uint32_t offer_generation;
    uint8_t connected;
    uint8_t offering;
    uint8_t peer_offer_present;
    uint8_t local_accepted;
    uint8_t peer_accepted;
    uint8_t trade_done;
    uint8_t cancelled;
    uint8_t result_code;
    TradeOffer own_offer;
    TradeOffer peer_offer;
};
static_assert(sizeof(LinkRecord) == 272);

}  // namespace pn
