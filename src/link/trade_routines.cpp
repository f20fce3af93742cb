/*
 * Answers the trading menu's calls by guest address and carries the trade between the game's state
 * bytes and the LinkRecord. A post clears both sides and puts the own offer in the record; each
 * later poll moves the state byte on, from 0 to 4 when the peer's offer is present and to 3 when
 * the trade ends. finish_trade is the one way into state 3, so the guest bytes and the record get
 * the same result code. Without a LinkRecord, a post still resets the guest bytes and the next
 * poll ends as cancelled.
 */
#include "link/trade_routines.h"

#include <cstring>

#include "engine/dispatch.h"
#include "engine/game_variables.h"
#include "link/link_protocol.h"
#include "link/link_record.h"
#include "machine/machine_core.h"
#include "services/keypad.h"
#include "services/save_data.h"

namespace pn {

namespace {

constexpr uint32_t kPostOffer = 0x80C7024;
constexpr uint32_t kStopOffering = 0x80C70AC;
constexpr uint32_t kPollTrade = 0x80C70B8;

constexpr uint32_t kTradeState = 0x20046B1;
constexpr uint32_t kAcceptance = 0x20046B2;
constexpr uint32_t kResult = 0x20046B3;
constexpr uint32_t kSongIndex = 0x20046A0;
constexpr uint32_t kReceivedFlag = 645;
constexpr uint32_t kReceivedMarks = 11020;  // from the store's base, one byte per song

constexpr uint8_t kStateNothingOffered = 1;  // any non-zero value at a post
constexpr uint8_t kStateFinished = 3;
constexpr uint8_t kStatePeerOfferArrived = 4;
constexpr uint8_t kKindReceived = 3;

// The store's base must keep the received marks inside EWRAM.
constexpr uint32_t kStoreBaseLow = 0x2000000;
// At this highest base the marks start at 0x203D480 + 11020 = 0x203FF8C, which leaves 116 bytes
// before EWRAM ends at 0x2040000.
constexpr uint32_t kStoreBaseHigh = 0x203D480;

constexpr uint16_t kKeyB = 1u << 1;

DispatchResult answer(const MachineCore& core) { return core.bad_access ? kFailed : kDone; }

void post_offer(MachineCore& core) {
    const uint8_t state = core.read8(kTradeState);
    if (LinkRecord* record = core.link_record) {
        // Generation and connection are read first because the memset below wipes them; the
        // generation goes up by one so that each post can be told from the last.
        const uint32_t generation = record->offer_generation + 1;
        const uint8_t connected = record->connected;
        std::memset(record, 0, sizeof *record);
        record->offer_generation = generation;
        record->connected = connected;
        record->offering = 1;
        // This tests the state as it was on entry; the byte itself is reset to 0 further down,
        // whatever was offered.
        if (state != 0) {
            record->own_offer.song_index = kNoSongOffered;
        } else {
            record->own_offer.song_index = core.read8(kSongIndex);
            for (uint32_t i = 0; i < sizeof record->own_offer.record; ++i)
                record->own_offer.record[i] = core.read8(kSequenceRecordBuffer + i);
        }
        // An offer that fails the check is posted already cancelled, so the next poll finishes
        // with code 2.
        record->cancelled = is_valid_trade_offer(record->own_offer) ? 0 : 1;
    }
    core.write8(kTradeState, 0);
    core.write8(kAcceptance, 0);
    core.write8(kResult, 0);
    write_flag(core, kReceivedFlag, false);
}

// Takes the peer's record into the current record and the store's marks;
// false when the store's base would put the mark outside EWRAM.
bool apply_peer_record(MachineCore& core, const TradeOffer& offer) {
    const uint32_t base = read_pointer_register(core, 0);
    if (base < kStoreBaseLow || base > kStoreBaseHigh) return false;
    for (uint32_t i = 0; i < sizeof offer.record; ++i) core.write8(kSequenceRecordBuffer + i, offer.record[i]);
    // The received kind replaces the first byte of the peer's record, so this must follow the copy
    // loop.
    core.write8(kSequenceRecordBuffer, kKindReceived);
    core.write8(kSongIndex, offer.song_index);
    core.write8(base + kReceivedMarks + offer.song_index, 1);
    write_flag(core, kReceivedFlag, true);
    return true;
}

DispatchResult poll_trade(MachineCore& core) {
    LinkRecord* record = core.link_record;
    // Once finished, further polls change no trade state; they only repeat the recorded result to
    // the guest.
    if (core.read8(kTradeState) == kStateFinished) {
        if (record && record->result_code != 0) core.write8(kResult, record->result_code);
        return answer(core);
    }
    // A lost connection ends the trade only while it is not yet done; after that the exchange can
    // still be completed from the record.
    if (!record || (!record->connected && !record->trade_done) || record->cancelled) {
        finish_trade(core, 2);
        return answer(core);
    }
    if (!record->trade_done && query_keys(core, kKeyB, kKeyNewlyPressed) != 0) {
        record->cancelled = 1;
        finish_trade(core, 2);
        return answer(core);
    }
    if (!record->peer_offer_present) return answer(core);
    // The arrival takes a poll of its own: acceptance is first looked at on the following one.
    if (core.read8(kTradeState) == 0) {
        core.write8(kTradeState, kStatePeerOfferArrived);
        return answer(core);
    }
    if (core.read8(kAcceptance) != 0) record->local_accepted = 1;
    if (record->peer_accepted == 1) core.write8(kAcceptance, 1);
    if (record->trade_done && record->local_accepted) {
        // The check and the copy into guest memory both work on this one snapshot of the peer's
        // offer.
        const TradeOffer peer = record->peer_offer;
        if (!is_valid_trade_offer(peer)) {
            finish_trade(core, 4);
            return answer(core);
        }
        if (peer.song_index != kNoSongOffered && !apply_peer_record(core, peer)) return kFailed;
        // One song in either direction is enough for code 1; code 3 needs both sides to have
        // offered nothing.
        const bool nothing_exchanged =
            record->own_offer.song_index == kNoSongOffered && peer.song_index == kNoSongOffered;
        finish_trade(core, nothing_exchanged ? 3 : 1);
    }
    return answer(core);
}

}  // namespace

void finish_trade(MachineCore& core, uint8_t result) {
    core.write8(kTradeState, kStateFinished);
    core.write8(kAcceptance, 1);
    core.write8(kResult, result);
    if (LinkRecord* record = core.link_record) {
        record->result_code = result;
        if (result != 1) record->offering = 0;
    }
}

DispatchResult link_trade_routine(MachineCore& core, uint32_t routine, int32_t& argument_bytes) {
    switch (routine_key(routine)) {
    case kPostOffer:
        argument_bytes = 0;
        post_offer(core);
        return answer(core);
    case kStopOffering:
        argument_bytes = 0;
        if (core.link_record) core.link_record->offering = 0;
        return answer(core);
    case kPollTrade:
        argument_bytes = 0;
        return poll_trade(core);
    default:
        return kNotMine;
    }
}

}  // namespace pn
