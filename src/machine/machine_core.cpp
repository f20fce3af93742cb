/*
 * Maps 32-bit guest addresses onto host arrays and carries out writes, slow reads, block copies
 * and reset. The top address byte picks the region. Timer and sound registers go to their units
 * while those are attached, and otherwise behave as plain bytes of the I/O image. Accesses with no
 * fast path end in byte_pointer, which records a bad access when nothing is mapped. Wide writes
 * split into narrower ones, so register rules and the DMA latch apply at the halfword or byte
 * level.
 */
#include "machine/machine_core.h"

#include <bit>

#include "machine/dma.h"

namespace pn {

static_assert(std::endian::native == std::endian::little, "guest words are copied as host words");

namespace {

constexpr bool is_timer_register(uint32_t offset) { return offset >= 0x100 && offset <= 0x10F; }

// The I/O offset of an address in the register window, or -1.
constexpr int64_t io_offset(uint32_t address) {
    return (address >> 24) == 0x04 && (address & 0xFFFFFF) < kIoSize ? int64_t(address & 0xFFFFFF) : -1;
}

// VRAM is 96 KiB inside a 128 KiB window, so a plain mask cannot mirror it. The top 32 KiB repeats
// the 32 KiB below: 0x0601A000 gives 0x1A000, which folds to 0x12000.
uint32_t vram_offset(uint32_t address) {
    uint32_t o = address & 0x1FFFF;
    return o >= 0x18000 ? o - 0x8000 : o;
}

}  // namespace

// The masks mirror regions whose sizes are powers of two. Asking for a save RAM pointer with
// for_writing sets save_written at once, so pass true only when a store follows.
uint8_t* MachineCore::byte_pointer(uint32_t address, bool for_writing) {
    switch (address >> 24) {
    case 0x02: return ewram + (address & (kEwramSize - 1));
    case 0x03: return iwram + (address & (kIwramSize - 1));
    case 0x04:
        if ((address & 0xFFFFFF) < kIoSize) return io + (address & 0xFFFFFF);
        break;
    case 0x05: return palette + (address & (kPaletteSize - 1));
    case 0x06: return vram + vram_offset(address);
    case 0x07: return oam + (address & (kOamSize - 1));
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
        // The six top bytes cover three views of one 32 MiB window: 0x0A000010 reads image offset
        // 0x10. Writes, and reads past the end of the image, fall through to the bad access.
        if (!for_writing && rom_data && (address & 0x1FFFFFF) < rom_size)
            return const_cast<uint8_t*>(rom_data) + (address & 0x1FFFFFF);  // never written through
        break;
    case 0x0E: case 0x0F:
        if (for_writing) save_written = 1;
        return save_ram + (address & (kSaveRamSize - 1));
    default: break;
    }
    note_bad_access(address);
    return nullptr;
}

// Reached when read_pointer has no direct bytes to offer, as for I/O and save RAM. The attached
// units are asked first because their registers are not read from the I/O image. A failed read
// gives 0 and leaves bad_access set.
uint8_t MachineCore::read8_slow(uint32_t address) {
    int64_t o = io_offset(address);
    if (o >= 0) {
        if (timer_unit && is_timer_register(uint32_t(o))) return read_timer_register(*timer_unit, uint32_t(o));
        if (sound_unit && is_sound_register(uint32_t(o))) return read_sound_register(*sound_unit, uint32_t(o));
    }
    const uint8_t* p = byte_pointer(address, false);
    return p ? *p : 0;
}

// Steps 3-8 of a byte write: the plain-memory registers and regions.
void MachineCore::write_io8(uint32_t address, uint8_t value) {
    if (address == 0x04000006 || address == 0x04000007) return;
    // The low three bits of DISPSTAT are status, so the current ones are kept and only the upper
    // five come from the guest.
    if (address == 0x04000004) value = uint8_t((value & 0xF8) | (io[kRegDispstat] & 7));
    if (address == 0x04000000) value &= 0xF7;
    if (address == 0x04000202 || address == 0x04000203) {
        // Writing 1 acknowledges an interrupt: with 0x05 pending, a write of 0x01 leaves 0x04.
        io[address & 0x3FF] &= uint8_t(~value);
        return;
    }
    if (uint8_t* p = byte_pointer(address, true)) *p = value;
    // Matches the high control byte of the four DMA channels, 12 bytes apart: 0x040000D3 gives 24,
    // channel 2. Lower addresses wrap to huge values and cannot match. The byte is stored before
    // latch_dma runs.
    uint32_t d = address - 0x040000BB;
    if (d == 0 || d == 12 || d == 24 || d == 36) latch_dma(*this, int(d / 12));
}

void MachineCore::write8(uint32_t address, uint8_t value) {
    switch (address >> 24) {
    case 0x02: ewram[address & (kEwramSize - 1)] = value; return;
    case 0x03: iwram[address & (kIwramSize - 1)] = value; return;
    case 0x04: {
        int64_t o = io_offset(address);
        if (o >= 0 && timer_unit && is_timer_register(uint32_t(o))) {
            write_timer_register(*timer_unit, uint32_t(o), value, 1);
            return;
        }
        if (o >= 0 && sound_unit && is_sound_register(uint32_t(o))) {
            write_sound_register(*sound_unit, uint32_t(o), value, 1);
            return;
        }
        write_io8(address, value);
        return;
    }
    case 0x05: {
        // Palette RAM takes a byte as a doubled halfword: a write to offset 0x13 fills 0x12 and
        // 0x13.
        uint32_t o = address & (kPaletteSize - 2);
        palette[o] = palette[o + 1] = value;
        return;
    }
    case 0x06: {
        uint32_t o = vram_offset(address);
        // Sprite tiles begin at 0x10000 in modes 0 to 2 and at 0x14000 from mode 3 on.
        uint32_t limit = (io[kRegDispcnt] & 7) < 3 ? 0x10000 : 0x14000;
        if (o < limit) vram[o & ~1u] = vram[o | 1u] = value;  // sprite tiles ignore byte writes
        return;
    }
    case 0x07: return;  // OAM ignores byte writes
    default:
        if (uint8_t* p = byte_pointer(address, true)) *p = value;
        return;
    }
}

void MachineCore::write16(uint32_t address, uint16_t value) {
    switch (address >> 24) {
    case 0x02:
        // A halfword on the last byte of the region skips the block copy. The byte path below
        // masks each address separately, so its second byte wraps to the start.
        if ((address & (kEwramSize - 1)) + 2 <= kEwramSize) {
            std::memcpy(ewram + (address & (kEwramSize - 1)), &value, 2);
            return;
        }
        break;
    case 0x03:
        if ((address & (kIwramSize - 1)) + 2 <= kIwramSize) {
            std::memcpy(iwram + (address & (kIwramSize - 1)), &value, 2);
            return;
        }
        break;
    case 0x04: {
        int64_t o = io_offset(address);
        if (o >= 0 && timer_unit && is_timer_register(uint32_t(o))) {
            write_timer_register(*timer_unit, uint32_t(o), value, 2);
            return;
        }
        if (o >= 0 && sound_unit && is_sound_register(uint32_t(o))) {
            write_sound_register(*sound_unit, uint32_t(o), value, 2);
            return;
        }
        if (address == 0x04000006) return;
        if (address == 0x04000000) value &= 0xFFF7;
        if (address == 0x04000004) value = uint16_t((value & 0xFFF8) | (io[kRegDispstat] & 7));
        if (address == 0x04000202) {
            io[kRegIf] &= uint8_t(~(value & 0xFF));
            io[kRegIf + 1] &= uint8_t(~(value >> 8));
            return;
        }
        break;
    }
    default: break;
    }
    // Palette, VRAM and OAM halfwords land here byte by byte through byte_pointer, not write8,
    // which would double the bytes or drop them.
    if (uint8_t* p = byte_pointer(address, true)) *p = uint8_t(value);
    if (uint8_t* p = byte_pointer(address + 1, true)) *p = uint8_t(value >> 8);
    // Here the match is on the low control byte, since a halfword write at 0x040000BA covers the
    // whole control register.
    uint32_t d = address - 0x040000BA;
    if (d == 0 || d == 12 || d == 24 || d == 36) latch_dma(*this, int(d / 12));
}

void MachineCore::write32(uint32_t address, uint32_t value) {
    int64_t o = io_offset(address);
    if (o >= 0 && sound_unit && is_sound_register(uint32_t(o))) {
        write_sound_register(*sound_unit, uint32_t(o), value, 4);
        return;
    }
    if ((address >> 24) == 0x02 && (address & (kEwramSize - 1)) + 4 <= kEwramSize) {
        std::memcpy(ewram + (address & (kEwramSize - 1)), &value, 4);
        return;
    }
    if ((address >> 24) == 0x03 && (address & (kIwramSize - 1)) + 4 <= kIwramSize) {
        std::memcpy(iwram + (address & (kIwramSize - 1)), &value, 4);
        return;
    }
    // The low half goes first: a word at 0x040000B8 stores the DMA count before the control half
    // at 0x040000BA calls latch_dma. Timer words are also split here, as write16 hands each half
    // to the unit.
    write16(address, uint16_t(value));
    write16(address + 2, uint16_t(value >> 16));
}

// Copies upward one byte at a time, so a destination just above an overlapping source repeats
// bytes already copied. The sums are 64-bit and cannot wrap. Stores go through byte_pointer and so
// bypass register rules and units. A bad access pending on entry returns false with nothing
// copied, even for a count of 0.
bool MachineCore::copy_guest_bytes(uint32_t destination, uint32_t source, uint64_t count) {
    if (count > 0x1000000 || destination + count > 0xFFFFFFFFull || source + count > 0xFFFFFFFFull)
        return false;
    for (uint64_t i = 0; i < count && !bad_access; ++i) {
        uint8_t v = read8(uint32_t(source + i));
        if (bad_access) break;  // a failed read stores nothing
        if (uint8_t* p = byte_pointer(uint32_t(destination + i), true)) *p = v;
    }
    return !bad_access;
}

void MachineCore::reset_memory(const uint8_t* rom, uint64_t size) {
    uint16_t keys = io16(kRegKeyinput);
    std::memset(ewram, 0, sizeof ewram);
    std::memset(iwram, 0, sizeof iwram);
    std::memset(io, 0, sizeof io);
    set_io16(kRegKeyinput, keys);
    std::memset(palette, 0, sizeof palette);
    std::memset(vram, 0, sizeof vram);
    std::memset(oam, 0, sizeof oam);
    first_bad_address = 0;
    bad_access = save_written = dma_running = 0;
    std::memset(dma_source, 0, sizeof dma_source);
    std::memset(dma_destination, 0, sizeof dma_destination);
    std::memset(dma_latched, 0, sizeof dma_latched);
    // With these null, timer and sound registers are plain I/O bytes until units are attached
    // again. The unit and runner objects held in the core are left as they were.
    timer_unit = nullptr;
    sound_unit = nullptr;
    link_record = nullptr;
    rom_data = rom;
    rom_size = size;
    std::memset(save_ram, 0xFF, sizeof save_ram);
    // Key bits are active low, so ten set bits mean that no key is held.
    set_io16(kRegKeyinput, 0x03FF);
}

}  // namespace pn
