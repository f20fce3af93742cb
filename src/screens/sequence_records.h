#pragma once
// The per-song step-sequence records: the 128-byte record being edited or
// shown at 0x3003D30, the store of every song's records that pointer
// register 0 names, their checks, rating, numbering and saving, and the
// dancers of the record screens.
#include <cstdint>

namespace pn {

struct MachineCore;

inline constexpr uint32_t kCurrentSequenceRecord = 0x3003D30;
inline constexpr uint32_t kSequenceRecordSize = 128;
inline constexpr uint32_t kSequenceSong = 0x20046A0;
inline constexpr uint32_t kSequenceSlot = 0x20046A1;
inline constexpr uint32_t kSongRecords = 0x86E8CCC;  // 28 bytes per song
inline constexpr uint32_t kSongRecordSize = 28;
inline constexpr uint32_t kSequenceSlotsPerSong = 5;
inline constexpr uint32_t kSequenceStoreSongStride = 1100;
inline constexpr uint32_t kSequenceStoreSlotStride = 220;
inline constexpr uint32_t kSequenceStateRecord = 11000;  // from the store's base
inline constexpr uint32_t kReceivedSongMarks = 11020;    // from the store's base, one byte per song
inline constexpr uint32_t kSequenceStepsOffset = 17;

// Record kinds (byte +0).
inline constexpr uint8_t kSequenceEmpty = 0;
inline constexpr uint8_t kSequenceDefault = 1;
inline constexpr uint8_t kSequenceComposed = 2;
inline constexpr uint8_t kSequenceReceived = 3;

// Guest address of slot `slot` of song `song` in the store.
uint32_t sequence_store_record(MachineCore& core, uint32_t song, uint32_t slot);

// Compares, checks or rates the current record by the mode in byte
// variable 96; results in byte variables 97 and 98.
void check_sequence_record(MachineCore& core);
// Numbers the current record among its author's records of the song, puts it
// in the store's slot and writes it and the state record to the save.
bool save_sequence_record(MachineCore& core);

}  // namespace pn
