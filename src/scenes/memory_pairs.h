#pragma once
// Memory pairs: nine face-down cards, two of each of four kinds and one
// special card. Every routine leaves its result in byte variable 96.
#include <cstdint>

namespace pn {

struct MachineCore;

bool deal_cards(MachineCore& core);
bool choose_second_card(MachineCore& core);
bool read_card_value(MachineCore& core, uint8_t which);
bool compare_cards(MachineCore& core);
bool take_pair_away(MachineCore& core);
bool count_try(MachineCore& core);
bool give_back_found_kind(MachineCore& core);

}  // namespace pn
