/*
 * Moves game state between guest RAM and two identical copies of the save in cartridge SRAM.
 * Saving gathers scattered areas into a heap buffer, puts an 8-byte header with a checksum in
 * front and writes it with a read-back check. Loading reads a span back, tests its checksum, falls
 * back to the second copy and scatters the payload again. Blocks 1 to 3 hold one payload each,
 * while block 4 is an array of record slots that are written singly through a shared RAM buffer.
 * ensure_save_formatted decides from the copies' headers whether the image must first be created.
 */
#include "services/save_data.h"

#include <span>

#include "machine/machine_core.h"
#include "services/dma_queue.h"
#include "services/heap.h"

namespace pn {

namespace {

// 32768 bytes are at most 16384 halfwords of 0xFFFF, so the 32-bit sum in save_checksum cannot
// overflow.
constexpr uint32_t kMaxSpan = 0x8000;
constexpr uint32_t kTries = 3;
constexpr uint32_t kCartridgeTitle = 0x80000A0;  // 16 bytes: title and game code
// Each offset is the sum of the reserved sizes before it, as in 238 + 1482 = 1720, so changing a
// reserved size moves the later blocks and breaks existing saves.
constexpr uint32_t kOffsets[5] = {0, 238, 1720, 3522, 5164};
constexpr uint32_t kReserved[5] = {238, 1482, 1802, 1642, 11220};
constexpr uint32_t kPayload[5] = {0, 917, 1770, 251, 128};
constexpr uint32_t kMaxModelSteps = 128 - 17;  // the steps end with the record

struct Area {
    uint32_t address, size;
};
// The order and sizes of these areas are the layout of the saved payload; reordering them would
// load old saves into the wrong addresses.
constexpr Area kBlock1Areas[] = {{0x3002C10, 64}, {0x2002EB0, 624}, {0x201DC40, 64}, {0x3002180, 8},
                                 {0x2004520, 32}, {0x201CC20, 32},  {0x30037F0, 86}};
constexpr uint32_t kBlock1Bytes[] = {0x3002BF0, 0x3003E30, 0x3002C58, 0x3001F68, 0x30021E0, 0x3001F60, 0x3001F90};
constexpr Area kBlock2Areas[] = {{0x3002BB0, 64},  {0x3001FC0, 416}, {0x201DC80, 448}, {0x3002188, 88},
                                 {0x2004540, 480}, {0x201CB20, 256}, {0x3002BA0, 9},   {0x3001F70, 9}};
constexpr Area kBlock3Areas[] = {{0x201EE40, 32}, {0x3003730, 96}, {0x3003C50, 120}};
constexpr uint32_t kBlock3Bytes[] = {0x30035CC, 0x300379C, 0x3003D00};

uint32_t copy_base(uint32_t copy) { return kSaveBase + copy * kSaveCopySize; }

// Sets both SRAM wait bits of WAITCNT, the slowest setting, and keeps the other bits.
void select_save_wait_states(MachineCore& core) {
    core.write16(0x4000204, uint16_t(core.read16(0x4000204) | 3));
}

// Copies guest areas into (saving) or out of (loading) a buffer.
uint32_t move_areas(MachineCore& core, std::span<const Area> areas, std::span<const uint32_t> bytes, uint32_t buffer,
                    bool load) {
    uint32_t at = buffer;
    for (const Area& a : areas) {
        if (load) core.copy_guest_bytes(a.address, at, a.size);
        else core.copy_guest_bytes(at, a.address, a.size);
        at += a.size;
    }
    for (uint32_t address : bytes) {
        if (load) core.write8(address, core.read8(at));
        else core.write8(at, core.read8(address));
        ++at;
    }
    return at - buffer;
}

// Reads one span of a block from copy 0, else copy 1; 1 or 2 for the copy
// that passed its checksum, 0 when neither did (copy 1's bytes stay).
uint8_t read_valid_span(MachineCore& core, uint32_t buffer, uint32_t offset, uint32_t size) {
    for (uint32_t copy = 0; copy < 2; ++copy) {
        sram_copy(core, copy_base(copy) + offset, buffer, size);
        if (save_checksum(core, buffer, size) == 0) return uint8_t(copy + 1);
    }
    return 0;
}

bool header_matches_cartridge(MachineCore& core, uint32_t copy) {
    for (uint32_t i = 0; i < 16; ++i)
        if (core.read8(copy_base(copy) + i) != core.read8(kCartridgeTitle + i)) return false;
    return true;
}

// One buffer goes to both copies, so they end up identical; the first failure stops the work after
// the buffer is freed.
bool write_blocks_to_both_copies(MachineCore& core) {
    for (uint32_t block = 1; block <= 3; ++block) {
        uint32_t length = 0;
        uint32_t buffer = build_save_block(core, block, 0, length);
        if (buffer == 0) return false;
        bool ok = kOffsets[block] + length <= kSaveCopySize &&
                  write_sram_verified(core, buffer, copy_base(0) + kOffsets[block], length) &&
                  write_sram_verified(core, buffer, copy_base(1) + kOffsets[block], length);
        heap_free(core, buffer);
        if (!ok) return false;
    }
    return true;
}

bool format_image(MachineCore& core) {
    for (uint32_t half = 0; half < 2; ++half) {
        uint32_t base = kSaveStaging + half * kSaveCopySize;
        // The marker overwrites title bytes 9-11 that the caller has staged, so a format cut short
        // leaves a header that differs from the cartridge's and is formatted again.
        core.write8(base + 9, 'C');
        core.write8(base + 10, 'l');
        core.write8(base + 11, 'r');
        core.copy_guest_bytes(base + 16, core.read32(0x2002EA8), 11);
        core.copy_guest_bytes(base + 27, core.read32(0x2002EAC), 8);
    }
    // The whole staging area is written, so whatever it holds beyond the header also becomes the
    // bytes behind each block's payload, which the block checksums cover.
    if (core.bad_access || !write_sram_verified(core, kSaveStaging, kSaveBase, 2 * kSaveCopySize)) return false;
    if (!write_blocks_to_both_copies(core)) return false;
    for (uint32_t n = 0; n < kSequenceRecordCount; ++n)
        if (!build_default_record(core, n) || !write_save_record(core, 4, n)) return false;
    core.write8(kSaveFormatFlag, 0);
    // This must follow the large write, since it clears the staged headers; its zeros are then the
    // source for replacing the marker, last of all, once blocks and records are in place.
    if (!dma_fill_now(core, kSaveStaging, 0, 8192)) return false;
    return write_sram_verified(core, kSaveStaging + 9, copy_base(0) + 9, 3) &&
           write_sram_verified(core, kSaveStaging + 9, copy_base(1) + 9, 3);
}

}  // namespace

// Block 0 is the header area at the start of a copy, so an offset of 0 answers both for it and for
// a block number above 4.
uint32_t save_block_offset(uint32_t block) { return block <= 4 ? kOffsets[block] : 0; }
uint32_t save_block_reserved(uint32_t block) { return block <= 4 ? kReserved[block] : 0; }

// Ones' complement sum of little-endian halfwords, with an odd last byte added as a low byte. A
// span that includes its own stored checksum gives 0: halfwords 0x1234 and 0xF000 add to 0x10234,
// fold to 0x0235 and store 0xFDCA, and 0x0235 + 0xFDCA = 0xFFFF inverts to 0. An all-zero span
// gives 0xFFFF and so fails.
uint16_t save_checksum(MachineCore& core, uint32_t address, uint32_t length) {
    if (length > kMaxSpan) {
        core.note_bad_access(address);
        return 0;
    }
    uint32_t sum = 0;
    uint32_t i = 0;
    for (; i + 1 < length; i += 2) sum += core.read16(address + i);
    if (i < length) sum += core.read8(address + i);
    sum = (sum & 0xFFFF) + (sum >> 16);
    // The first fold can carry again: 0x1FFFF becomes 0x10000, and only the second fold brings it
    // to 1.
    sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

// Works in either direction, and byte by byte because the SRAM bus is 8 bits wide.
bool sram_copy(MachineCore& core, uint32_t source, uint32_t destination, uint32_t count) {
    if (count > kMaxSpan) return false;
    select_save_wait_states(core);
    for (uint32_t i = 0; i < count && !core.bad_access; ++i) core.write8(destination + i, core.read8(source + i));
    return !core.bad_access;
}

// Answers 0 for a match, otherwise the address of the first difference. An oversized count or a
// bad access answers save_address, so callers see it as a mismatch.
uint32_t sram_compare(MachineCore& core, uint32_t buffer, uint32_t save_address, uint32_t count) {
    if (count > kMaxSpan || core.bad_access) return save_address;
    select_save_wait_states(core);
    for (uint32_t i = 0; i < count; ++i) {
        if (core.read8(save_address + i) != core.read8(buffer + i)) return save_address + i;
        if (core.bad_access) return save_address;
    }
    return 0;
}

// Only a failed comparison is tried again, up to three writes in all; a refused or faulting copy
// ends the attempt at once.
bool write_sram_verified(MachineCore& core, uint32_t buffer, uint32_t save_address, uint32_t count) {
    for (uint32_t t = 0; t < kTries; ++t) {
        if (!sram_copy(core, buffer, save_address, count)) return false;
        if (sram_compare(core, buffer, save_address, count) == 0) return true;
    }
    return false;
}

// For saving, and for loading blocks 1 to 3, the buffer points at the payload behind the header.
// Loading block 4 instead expects the start of slot 0, because it walks all slots and skips each
// header itself.
uint32_t serialize_save_block(MachineCore& core, uint32_t block, uint32_t buffer, bool load) {
    switch (block) {
    case 1: {
        uint32_t n = move_areas(core, kBlock1Areas, kBlock1Bytes, buffer, load);
        if (!load) {
            uint32_t flags = buffer + 64 + 624 + 64;  // the flags area inside the payload
            // Sets bit 3 at payload offset 752 only in the saved image; the live flags at
            // 0x3002180 gain it when the block is loaded.
            core.write8(flags, uint8_t(core.read8(flags) | 8));
        }
        return n;
    }
    case 2: return move_areas(core, kBlock2Areas, {}, buffer, load);
    case 3: return move_areas(core, kBlock3Areas, kBlock3Bytes, buffer, load);
    case 4:
        if (!load) {
            core.copy_guest_bytes(buffer, kSequenceRecordBuffer, 128);
            return 128;
        }
        // The table pointer sits in the first area of block 2, so loading block 2 replaces the
        // pointer used here.
        for (uint32_t n = 0; n < kSequenceRecordCount; ++n)
            core.copy_guest_bytes(core.read32(0x3002BB0) + kRecordSlotSize * n, buffer + kRecordSlotSize * n + 8, 212);
        return kReserved[4];
    default: return 0;
    }
}

// Header: payload size at 0, block at 4, record at 5, checksum at 6. The caller owns the returned
// buffer and must free it; 0 means a bad block number or a full heap, with length left at 0.
uint32_t build_save_block(MachineCore& core, uint32_t block, uint32_t record, uint32_t& length) {
    length = 0;
    if (block < 1 || block > 4) return 0;
    uint32_t buffer = heap_alloc(core, kReserved[block], true);
    if (buffer == 0) return 0;
    uint32_t payload = serialize_save_block(core, block, buffer + 8, false);
    core.write32(buffer, payload);
    core.write8(buffer + 4, uint8_t(block));
    core.write8(buffer + 5, uint8_t(record));
    core.write16(buffer + 6, 0);
    // The field must be zero while summing. The sum spans the whole reserved size, yet length
    // covers only header and payload (925 of 1482 bytes for block 1), so the SRAM bytes behind
    // them must agree with the buffer's tail or loading rejects the block.
    core.write16(buffer + 6, save_checksum(core, buffer, block == 4 ? kRecordSlotSize : kReserved[block]));
    length = payload + 8;
    return buffer;
}

bool write_main_save(MachineCore& core) {
    for (uint32_t copy = 0; copy < 2; ++copy) {
        for (uint32_t block = 1; block <= 3; ++block) {
            // Setting the size words to 1 first spoils the old checksums of all three blocks, so
            // an interrupted save cannot pass as a mix of old and new. Copy 1 is untouched until
            // copy 0 is complete.
            uint32_t size_word = copy_base(copy) + kOffsets[block];
            core.write8(size_word, 1);
            core.write8(size_word + 1, 0);
            core.write8(size_word + 2, 0);
            core.write8(size_word + 3, 0);
        }
        for (uint32_t block = 1; block <= 3; ++block) {
            uint32_t length = 0;
            uint32_t buffer = build_save_block(core, block, 0, length);
            if (buffer == 0) return false;
            bool ok = write_sram_verified(core, buffer, copy_base(copy) + kOffsets[block], length);
            heap_free(core, buffer);
            if (!ok) return false;
        }
    }
    return !core.bad_access;
}

// Block 4 takes its data from kSequenceRecordBuffer, so the record must be in that buffer before
// the call.
bool write_save_record(MachineCore& core, uint32_t block, uint32_t record) {
    if (block < 1 || block > 4 || record > 50) return false;
    uint32_t length = 0;
    uint32_t buffer = build_save_block(core, block, record, length);
    if (buffer == 0) return false;
    uint32_t offset = kOffsets[block] + kRecordSlotSize * record;
    bool ok = offset + length <= kSaveCopySize && write_sram_verified(core, buffer, copy_base(0) + offset, length) &&
              write_sram_verified(core, buffer, copy_base(1) + offset, length);
    heap_free(core, buffer);
    return ok;
}

bool load_save_block(MachineCore& core, uint32_t block) {
    if (block < 1 || block > 4) return false;
    uint32_t buffer = heap_alloc(core, kReserved[block], true);
    if (buffer == 0) return false;
    uint8_t status = 0;
    if (block < 4) {
        status = read_valid_span(core, buffer, kOffsets[block], kReserved[block]);
    } else {
        for (uint32_t n = 0; n < kSequenceRecordCount; ++n) {
            status = read_valid_span(core, buffer + kRecordSlotSize * n, kOffsets[4] + kRecordSlotSize * n,
                                     kRecordSlotSize);
            if (status == 0) break;  // later slots stay zero
        }
    }
    // For block 4 this is the status of the last slot read, not a summary: slots may come from
    // different copies. The data is put into live memory even when the status is 0.
    core.write8(kSaveStatusBytes + block, status);
    serialize_save_block(core, block, block == 4 ? buffer : buffer + 8, true);  // block 4: all slots
    heap_free(core, buffer);
    return !core.bad_access;
}

bool load_main_save(MachineCore& core) {
    uint8_t status = 0;
    // Unlike load_save_block, this accepts a copy only if all three blocks pass, so state never
    // mixes copies. Blocks reach live memory before the verdict; a good copy 1 overwrites them,
    // and if both fail, copy 1's bytes remain with status 0.
    for (uint32_t copy = 0; copy < 2 && status == 0; ++copy) {
        uint32_t failed = 0;
        for (uint32_t block = 1; block <= 3; ++block) {
            uint32_t buffer = heap_alloc(core, kReserved[block], true);
            if (buffer == 0) return false;
            sram_copy(core, copy_base(copy) + kOffsets[block], buffer, kReserved[block]);
            if (save_checksum(core, buffer, kReserved[block]) != 0) ++failed;
            serialize_save_block(core, block, buffer + 8, true);
            heap_free(core, buffer);
        }
        if (failed == 0) status = uint8_t(copy + 1);
    }
    for (uint32_t block = 1; block <= 3; ++block) core.write8(kSaveStatusBytes + block, status);
    return !core.bad_access;
}

bool ensure_save_formatted(MachineCore& core) {
    bool valid0 = header_matches_cartridge(core, 0);
    bool valid1 = header_matches_cartridge(core, 1);
    core.copy_guest_bytes(kSaveStaging, kCartridgeTitle, 16);
    core.copy_guest_bytes(kSaveStaging + kSaveCopySize, kCartridgeTitle, 16);
    if (core.bad_access) return false;
    if (core.read8(kSaveFormatFlag) == 0) {
        if (valid0 && valid1) return true;
        // With one matching header only the other copy's 16 header bytes are restored; its blocks
        // are left for the checksums to judge. A nonzero format flag skips this and forces a full
        // format.
        if (valid0 != valid1) return write_sram_verified(core, kSaveStaging, copy_base(valid0 ? 1 : 0), 16);
    }
    return format_image(core);
}

// Builds the record in the shared buffer, replacing what was there. Record 50 is just a leading 1.
// The others form groups of five whose first member gets a name and steps: record 10 uses song
// entry 2, while record 12 only gets 12 % 5 + 3 = 5 at byte 3 and the filler ones.
bool build_default_record(MachineCore& core, uint32_t record) {
    if (record > 50) return false;
    const uint32_t r = kSequenceRecordBuffer;
    for (uint32_t i = 0; i < 128; ++i) core.write8(r + i, 0);
    if (record == 50) {
        core.write8(r, 1);
        return !core.bad_access;
    }
    core.write8(r + 3, uint8_t(record % 5 + 3));
    core.write8(r + 4, 1);
    for (uint32_t i = 5; i <= 14; ++i) core.write8(r + i, 1);
    if (record % 5 == 0) {
        uint32_t name = core.read32(0x86E41EC + 4 * core.read8(0x200460B));
        uint32_t length = 0;
        // At most 7 characters are taken, so the terminator lands no further than byte 12, inside
        // the ten filler bytes.
        while (length < 7 && core.read8(name + length) != 0 && !core.bad_access) {
            core.write8(r + 5 + length, core.read8(name + length));
            ++length;
        }
        core.write8(r + 5 + length, 0);
        uint32_t song = 0x86E8CCC + 28 * (record / 5);
        uint32_t steps = core.read8(song + 22);
        if (steps > kMaxModelSteps) steps = kMaxModelSteps;
        core.copy_guest_bytes(r + 17, core.read32(song + 8), steps);
        core.write8(r, 1);
        core.write8(r + 1, 1);
        core.write8(r + 2, uint8_t(length));
    }
    return !core.bad_access;
}

bool reset_sequence_records(MachineCore& core) {
    // Each record must be written before the next is built, as both steps share one buffer. A
    // failure leaves the earlier records already reset.
    for (uint32_t n = 0; n < kSequenceRecordCount; ++n)
        if (!build_default_record(core, n) || !write_save_record(core, 4, n)) return false;
    return true;
}

// Changes only RAM that block 3 serializes; the save keeps its old values until that block is
// written.
void reset_collection_state(MachineCore& core) {
    core.write8(0x30035CC, 0);
    for (uint32_t i = 0; i < 96; ++i) core.write8(0x3003730 + i, 0xFF);
    // Each 16-byte row keeps 0xFF except for its first byte.
    for (uint32_t e = 0; e < 6; ++e) core.write8(0x3003730 + 16 * e, 0);
    for (uint32_t i = 0; i < 30; ++i)
        core.write8(0x3003C50 + 4 * i, core.read8(0x86E9100 + core.read8(0x86E9092 + i)));
    core.write8(0x3003D00, 3);
}

bool install_sram_routines(MachineCore& core) {
    core.copy_guest_bytes(0x3001AA0, 0x80EC104, 64);
    core.copy_guest_bytes(0x3001A00, 0x80EC184, 76);
    // The set low bit makes a branch through the pointer enter the copied routine in Thumb state.
    core.write32(0x30051B0, 0x3001AA1);
    core.write32(0x30051B4, 0x3001A01);
    select_save_wait_states(core);
    return !core.bad_access;
}

}  // namespace pn
