#pragma once
// The pending list: up to 64 things, each opened once its counter has been
// lowered far enough (how far at once depends on the rank). Opening files
// the thing in one of four tables and delivers it: a text, a flag, an
// ingredient item or a record. All state is guest memory.
#include <cstdint>

namespace pn {

struct MachineCore;

inline constexpr uint32_t kPendingList = 0x201CB20;  // 64 x 4 bytes
inline constexpr uint32_t kPendingSlots = 64;
inline constexpr uint32_t kPendingDescriptors = 0x858CFE8;  // u16, 4 bytes per id
inline constexpr uint32_t kPendingThingTables = 0x858F25C;  // u32 per kind -> record addresses
inline constexpr uint32_t kPendingTextBuffer = 0x3003CE0;   // 32 codes
inline constexpr uint32_t kPendingTextBytes = 32;

// Slot halfword: bits 0-6 id, bits 7-11 counter (0 = unused).
constexpr uint32_t pending_slot_id(uint16_t slot) { return slot & 0x7F; }
constexpr uint32_t pending_slot_counter(uint16_t slot) { return slot >> 7 & 0x1F; }

// Descriptor: bits 0-1 kind, 2-8 index, 9-10 category, 11-15 start counter.
constexpr uint32_t descriptor_kind(uint16_t d) { return d & 3; }
constexpr uint32_t descriptor_index(uint16_t d) { return d >> 2 & 0x7F; }
constexpr uint32_t descriptor_category(uint16_t d) { return d >> 9 & 3; }
constexpr uint32_t descriptor_start(uint16_t d) { return d >> 11; }

// How capitals are handled while a text is composed into the buffer.
enum class PendingTextMode : uint8_t {
    kText,       // a text thing, index 1-5
    kLongText,   // the text thing of index 6
    kItemName,   // an ingredient's name when it is opened
    kAnnounced,  // the name of an announced filed thing
};

// Slot index, or -1 when all are used.
int32_t add_pending_slot(MachineCore& core, uint32_t id);
uint8_t count_pending_slots(MachineCore& core);
uint16_t pending_descriptor(MachineCore& core, uint32_t id);
// Low word the thing's record address, then bytes kind, index, start
// counter and counter.
uint64_t pending_descriptor_value(MachineCore& core, uint16_t descriptor, uint32_t counter);

// Adds the ids held in halfword variables first, first + 1, ...
bool add_pending_ids(MachineCore& core, uint32_t first_variable);
// Type 0-2: the counter of used slots, shown three ways (type 2 counts down).
bool show_pending_count(MachineCore& core, uint32_t type);
bool open_pending_slot(MachineCore& core);
// Announces the next filed thing of the table named by a byte variable.
bool announce_next_filed(MachineCore& core, uint32_t table_variable);
// Copies a text's codes into the buffer from `start`, capitalising by the
// mode; `kind` is the thing's kind (announced names capitalise items only).
bool compose_pending_text(MachineCore& core, uint32_t text, uint32_t start, bool capitals_blocked,
                          uint32_t blank_count, PendingTextMode mode, uint32_t kind);

}  // namespace pn
