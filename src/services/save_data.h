#pragma once
// The game's progress in battery RAM: two identical 16 KiB copies, each a
// header and four checksummed blocks, written with read-back and retries so
// that one copy is always whole.
#include <cstdint>

namespace pn {

struct MachineCore;

inline constexpr uint32_t kSaveBase = 0x0E000000;
inline constexpr uint32_t kSaveCopySize = 0x4000;
inline constexpr uint32_t kSaveStaging = 0x2004720;  // 32 KiB image in EWRAM during a format
inline constexpr uint32_t kSaveFormatFlag = 0x3002BF4;
inline constexpr uint32_t kSaveStatusBytes = 0x3002168;  // + block
inline constexpr uint32_t kSequenceRecordBuffer = 0x3003D30;
inline constexpr uint32_t kSequenceRecordCount = 51;
inline constexpr uint32_t kRecordSlotSize = 220;

// Offset of a block in a copy and the size reserved for it.
uint32_t save_block_offset(uint32_t block);
uint32_t save_block_reserved(uint32_t block);

uint16_t save_checksum(MachineCore& core, uint32_t address, uint32_t length);
bool sram_copy(MachineCore& core, uint32_t source, uint32_t destination, uint32_t count);
uint32_t sram_compare(MachineCore& core, uint32_t buffer, uint32_t save_address, uint32_t count);
bool write_sram_verified(MachineCore& core, uint32_t buffer, uint32_t save_address, uint32_t count);
uint32_t serialize_save_block(MachineCore& core, uint32_t block, uint32_t buffer, bool load);
uint32_t build_save_block(MachineCore& core, uint32_t block, uint32_t record, uint32_t& length);
bool write_main_save(MachineCore& core);
bool write_save_record(MachineCore& core, uint32_t block, uint32_t record);
bool load_save_block(MachineCore& core, uint32_t block);
bool load_main_save(MachineCore& core);
bool ensure_save_formatted(MachineCore& core);
bool build_default_record(MachineCore& core, uint32_t record);
bool reset_sequence_records(MachineCore& core);
void reset_collection_state(MachineCore& core);
bool install_sram_routines(MachineCore& core);

}  // namespace pn
