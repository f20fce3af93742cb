#pragma once
// Guest addresses of the trading menu that the link tests drive and read.
#include <cstdint>

namespace pn::trade_test {

// The menu's routines.
inline constexpr uint32_t kPost = 0x80C7024;
inline constexpr uint32_t kStop = 0x80C70AC;
inline constexpr uint32_t kPoll = 0x80C70B8;

// Its bytes, the current record and the store.
inline constexpr uint32_t kTradeState = 0x20046B1;
inline constexpr uint32_t kAcceptance = 0x20046B2;
inline constexpr uint32_t kResult = 0x20046B3;
inline constexpr uint32_t kSong = 0x20046A0;
inline constexpr uint32_t kCurrent = 0x3003D30;
inline constexpr uint32_t kStore = 0x2010000;

// Trade states.
inline constexpr uint8_t kFinished = 3;
inline constexpr uint8_t kPeerOfferArrived = 4;

}  // namespace pn::trade_test
