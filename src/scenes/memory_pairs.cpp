// Memory pairs. Card n (1-9) is the byte at 0x20046C5 + n: 1-4 a kind, 5 or
// 6 the special card, 255 taken away, 0 empty while dealing.
#include "scenes/memory_pairs.h"

#include "engine/routine_support.h"
#include "services/random.h"

namespace pn {
namespace {

using namespace routine;

// Bit 0 belongs to kind 1 and bit 3 to kind 4. The cards share this base: as n starts at 1, they
// fill 422-430 and leave 421 to the bits.
constexpr uint32_t kFound = 421;       // bit k - 1: kind k taken away
constexpr uint32_t kCards = 421;       // card n at byte variable 421 + n
constexpr uint32_t kTries = 431;
constexpr uint32_t kFirstCard = 433;
constexpr uint32_t kSecondCard = 434;
constexpr uint32_t kMatchedKind = 484;
constexpr uint32_t kPairs = 7;
constexpr uint32_t kResult = 96;
constexpr uint32_t kCardPlaces = 0x8630E1C;  // x, y halfwords per card
constexpr uint32_t kMaxDraws = 4096;
constexpr uint8_t kGone = 255;

uint8_t card(MachineCore& core, uint32_t n) { return var(core, kCards + n); }
void set_card(MachineCore& core, uint32_t n, uint8_t v) { set_var(core, kCards + n, v); }

void set_found_bit(MachineCore& core, uint8_t kind) {
    // Kind 0 would wrap the bit number below zero, and a taken card reads as 255, so neither may
    // reach the shift.
    if (kind >= 1 && kind <= 32) {
        const uint32_t bit = kind - 1u;
        // Only bits 0-7 lie in the found byte; higher kinds set nothing there.
        if (bit < 8) set_var(core, kFound, var(core, kFound) | (1u << bit));
    }
}

}  // namespace

bool deal_cards(MachineCore& core) {
    // Fourteen bytes from 421 cover the found bits, the nine cards, the tries at 431 and both
    // chosen cards at 433 and 434. The cards must be 0 before dealing, since 0 marks a free place.
    for (uint32_t n = 0; n < 14; ++n) set_var(core, kFound + n, 0);
    set_var(core, kMatchedKind, 0);
    for (uint8_t kind = 1; kind <= 4; ++kind)
        for (int copy = 0; copy < 2; ++copy) {
            uint32_t draws = 0;
            for (;;) {
                // The limit counts afresh for each card. On false, the cards dealt so far stay in
                // place.
                if (draws++ == kMaxDraws) return false;
                const uint32_t n = random_in_range(core, 0, 9);
                if (n < 9 && card(core, n + 1) == 0) {
                    set_card(core, n + 1, kind);
                    break;
                }
            }
        }
    // Eight of nine places are filled by now, so the loop below finds exactly one free.
    const uint8_t special = uint8_t(5 + random_in_range(core, 0, 2));
    for (uint32_t n = 1; n <= 9; ++n)
        if (card(core, n) == 0) {
            set_card(core, n, special);
            break;
        }
    return true;
}

bool choose_second_card(MachineCore& core) {
    const uint8_t previous = var(core, kSecondCard);
    const uint8_t first = var(core, kFirstCard);
    const uint8_t excluded = var(core, kMatchedKind);
    for (uint32_t draws = 0; draws < kMaxDraws; ++draws) {
        const uint32_t n = random_in_range(core, 1, 10);
        if (n < 1 || n > 9) continue;
        const uint8_t kind = card(core, n);
        // Refuses taken and special cards, the first card itself, the last second card and the
        // kind in 484. After a deal, previous is 0 and matches no card.
        if (kind < 1 || kind > 4 || n == first || n == previous || kind == excluded) continue;
        set_var(core, kSecondCard, n);
        set_hvar(core, 36, core.read16(kCardPlaces + 4 * n));
        set_hvar(core, 37, core.read16(kCardPlaces + 2 + 4 * n));
        return true;
    }
    return false;
}

bool read_card_value(MachineCore& core, uint8_t which) {
    set_var(core, kResult, card(core, var(core, which != 0 ? kSecondCard : kFirstCard)));
    return true;
}

// A 5 matches any card, but only as the first one. With f 5 and g 3, a pair is counted, 484
// becomes 3 and the result is 1; with f 3 and g 5 the result is 2.
bool compare_cards(MachineCore& core) {
    const uint8_t f = card(core, var(core, kFirstCard));
    const uint8_t g = card(core, var(core, kSecondCard));
    if (f == g || f == 5) {
        set_var(core, kPairs, var(core, kPairs) + 1);
        if (f == 5) set_var(core, kMatchedKind, g);
        set_var(core, kResult, 1);
    } else {
        set_var(core, kResult, 2);
    }
    return true;
}

bool take_pair_away(MachineCore& core) {
    const uint8_t first = var(core, kFirstCard), second = var(core, kSecondCard);
    // Both kinds must be read before kGone overwrites the cards.
    const uint8_t d = card(core, first);
    set_found_bit(core, d);
    if (d == 5) set_found_bit(core, card(core, second));
    set_card(core, first, kGone);
    set_card(core, second, kGone);
    uint32_t gone = 0;
    for (uint32_t n = 1; n <= 9; ++n) gone += card(core, n) == kGone;
    // One card of nine is left over, so eight gone ends the game.
    set_var(core, kResult, gone > 7 ? 1 : 0);
    return true;
}

bool count_try(MachineCore& core) {
    const uint8_t tries = uint8_t(var(core, kTries) + 1);
    set_var(core, kTries, tries);
    // Tries 1-3 give 0, the fourth gives 1.
    set_var(core, kResult, tries > 3 ? 1 : 0);
    return true;
}

// Gives back one kind per call, the lowest first. Found bits 0110 become 0100 with result 2; bits
// above 3, such as the one a 5 sets, are ignored, and the result is then 0.
bool give_back_found_kind(MachineCore& core) {
    const uint8_t found = var(core, kFound);
    for (uint32_t b = 0; b < 4; ++b)
        if (found & (1u << b)) {
            set_var(core, kFound, found & ~(1u << b));
            set_var(core, kResult, b + 1);
            return true;
        }
    set_var(core, kResult, 0);
    return true;
}

}  // namespace pn
