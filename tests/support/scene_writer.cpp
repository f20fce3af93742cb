/*
 * Places scene data one piece after another, with next_ as the shared write position that only
 * moves up. Blocks of values are written before the entries that refer to them, because an entry
 * stores its block's address.
 */
#include "support/scene_writer.h"

namespace pn::test {

uint32_t SceneTableWriter::area(uint32_t area, const std::vector<SceneEntry>& entries) {
    const uint32_t base = next_;
    for (const SceneEntry& e : entries) {
        rom_.put32(next_, e.script_start).put32(next_ + 4, e.values);
        rom_.put_bytes(next_ + 8, {e.actor_count, e.sorted_last, e.background_channels, e.effect_channels,
                                   e.roles[0], e.roles[1], e.roles[2], e.roles[3]});
        next_ += kSceneEntrySize;
    }
    // With no entries the word still points at next_, where the next piece placed will also start.
    table_word(area, base);
    return base;
}

SceneTableWriter& SceneTableWriter::table_word(uint32_t area, uint32_t address) {
    rom_.put32(kSceneTable + 4 * area, address);
    return *this;
}

uint32_t SceneTableWriter::values(const std::vector<uint32_t>& values) {
    const uint32_t base = next_;
    rom_.put32(next_, uint32_t(values.size()));
    next_ += 4;
    for (uint32_t v : values) {
        rom_.put32(next_, v);
        next_ += 4;
    }
    return base;
}

uint32_t SceneTableWriter::values_count_only(uint32_t count) {
    const uint32_t base = next_;
    rom_.put32(next_, count);
    // Only the count takes space, so whatever is placed next lies where the values would be.
    next_ += 4;
    return base;
}

}  // namespace pn::test
