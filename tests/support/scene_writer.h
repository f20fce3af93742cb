#pragma once
// Lays out synthetic scene tables in a cartridge image: the table of one word
// per area, each area's array of 16-byte entries and the entries' blocks of
// scene values, all placed with the shared RomBuilder.
#include <cstdint>
#include <vector>

#include "engine/scene_loading.h"
#include "support/guest_builder.h"

namespace pn::test {

class SceneTableWriter {
public:
    // Entry arrays and value blocks are laid out upward from data_base.
    SceneTableWriter(RomBuilder& rom, uint32_t data_base) : rom_(rom), next_(data_base) {}

    // Places the entries of an area and points its table word at them; answers the array's address.
    uint32_t area(uint32_t area, const std::vector<SceneEntry>& entries);
    // A raw table word, for tables that point somewhere odd.
    SceneTableWriter& table_word(uint32_t area, uint32_t address);
    // A block {count, values...}; answers its address.
    uint32_t values(const std::vector<uint32_t>& values);
    // A block whose count word says `count` with no values behind it.
    uint32_t values_count_only(uint32_t count);

private:
    RomBuilder& rom_;
    uint32_t next_;
};

}  // namespace pn::test
