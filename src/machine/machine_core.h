#pragma once
// The console: all guest memory, the hardware units, the runner records, the
// frame's picture and sound, and the fault record. Game code touches guest
// state only through the bus accessors below.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "machine/fault.h"
#include "machine/render_cache.h"
#include "machine/runner_records.h"
#include "machine/sound_unit.h"
#include "machine/video_timing.h"

namespace pn {

struct LinkRecord;

inline constexpr uint64_t kRomSize = 16u * 1024 * 1024;
inline constexpr uint32_t kEwramSize = 0x40000;
inline constexpr uint32_t kIwramSize = 0x8000;
inline constexpr uint32_t kIoSize = 0x400;
inline constexpr uint32_t kPaletteSize = 0x400;
inline constexpr uint32_t kVramSize = 0x18000;
inline constexpr uint32_t kOamSize = 0x400;
inline constexpr uint32_t kSaveRamSize = 0x8000;
inline constexpr uint32_t kFramebufferPixels = 240 * 160;

// Registers, as offsets into the I/O image.
inline constexpr uint32_t kRegDispcnt = 0x000;
inline constexpr uint32_t kRegDispstat = 0x004;
inline constexpr uint32_t kRegVcount = 0x006;
inline constexpr uint32_t kRegKeyinput = 0x130;
inline constexpr uint32_t kRegIe = 0x200;
inline constexpr uint32_t kRegIf = 0x202;
inline constexpr uint32_t kRegWaitcnt = 0x204;
inline constexpr uint32_t kRegIme = 0x208;

struct AudioPair {
    int16_t left;
    int16_t right;
};

struct MachineCore {
    const uint8_t* rom_data;
    uint64_t rom_size;
    uint8_t ewram[kEwramSize];
    uint8_t iwram[kIwramSize];
    uint8_t io[kIoSize];
    uint8_t palette[kPaletteSize];
    uint8_t vram[kVramSize];
    uint8_t oam[kOamSize];
    uint8_t save_ram[kSaveRamSize];
    uint32_t first_bad_address;
    uint8_t bad_access;
    uint8_t save_written;
    uint8_t dma_running;
    uint32_t dma_source[4];
    uint32_t dma_destination[4];
    uint8_t dma_latched[4];
    TimerUnit* timer_unit;
    SoundUnit* sound_unit;
    LinkRecord* link_record;
    VideoTimingUnit video;
    SoundUnit sound;
    ScriptRunner event_runner;
    ScriptRunner actor_runner;
    ServiceRunner background_runner;
    ServiceRunner effect_runner;
    ServiceRunner window_runner;
    ServiceRunner sound_runner;
    uint32_t framebuffer[kFramebufferPixels];
    AudioPair audio_buffer[1024];
    uint32_t pair_count;
    uint64_t frame_counter;
    FaultRecord fault;
    uint8_t running;
    uint8_t soft_reset_requested;
    // The renderer's own; checked against OAM on every line.
    mutable RenderCache render_cache;

    // Host pointer to the byte at a guest address, or null (a bad access).
    uint8_t* byte_pointer(uint32_t address, bool for_writing);
    // n consecutive bytes inside one mirror copy of EWRAM, IWRAM or the
    // image, or null; never a bad access.
    const uint8_t* direct_pointer(uint32_t address, uint32_t n) const;
    // The same for reads, also reaching palette RAM, VRAM and OAM, whose
    // reads have no side effects.
    const uint8_t* read_pointer(uint32_t address, uint32_t n) const;

    uint8_t read8(uint32_t address);
    uint16_t read16(uint32_t address);
    uint32_t read32(uint32_t address);
    void write8(uint32_t address, uint8_t value);
    void write16(uint32_t address, uint16_t value);
    void write32(uint32_t address, uint32_t value);
    bool copy_guest_bytes(uint32_t destination, uint32_t source, uint64_t count);
    void reset_memory(const uint8_t* rom, uint64_t size);

    uint16_t io16(uint32_t offset) const { return uint16_t(io[offset] | io[offset + 1] << 8); }
    void set_io16(uint32_t offset, uint16_t v) {
        io[offset] = uint8_t(v);
        io[offset + 1] = uint8_t(v >> 8);
    }

    // Marks a failed access; the first failing address is kept.
    void note_bad_access(uint32_t address) {
        if (!bad_access) {
            bad_access = 1;
            first_bad_address = address;
        }
    }

private:
    uint8_t read8_slow(uint32_t address);
    void write_io8(uint32_t address, uint8_t value);
};

static_assert(std::is_trivially_copyable_v<MachineCore>, "the core is zero-filled and rebuilt in place");
static_assert(std::is_standard_layout_v<MachineCore>);

inline const uint8_t* MachineCore::direct_pointer(uint32_t address, uint32_t n) const {
    switch (address >> 24) {
    case 0x02: {
        uint32_t o = address & (kEwramSize - 1);
        return o + n <= kEwramSize ? ewram + o : nullptr;
    }
    case 0x03: {
        uint32_t o = address & (kIwramSize - 1);
        return o + n <= kIwramSize ? iwram + o : nullptr;
    }
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: {
        uint64_t o = address & 0x1FFFFFF;
        return rom_data && o + n <= rom_size ? rom_data + o : nullptr;
    }
    default:
        return nullptr;
    }
}

inline const uint8_t* MachineCore::read_pointer(uint32_t address, uint32_t n) const {
    switch (address >> 24) {
    case 0x05: {
        uint32_t o = address & (kPaletteSize - 1);
        return o + n <= kPaletteSize ? palette + o : nullptr;
    }
    case 0x06: {
        // 0x18000-0x1FFFF mirrors the last 32 KiB; no read may span the fold.
        uint32_t o = address & 0x1FFFF;
        if (o < 0x18000) return o + n <= 0x18000 ? vram + o : nullptr;
        return o + n <= 0x20000 ? vram + (o - 0x8000) : nullptr;
    }
    case 0x07: {
        uint32_t o = address & (kOamSize - 1);
        return o + n <= kOamSize ? oam + o : nullptr;
    }
    default:
        return direct_pointer(address, n);
    }
}

inline uint8_t MachineCore::read8(uint32_t address) {
    if (const uint8_t* p = read_pointer(address, 1)) return *p;
    return read8_slow(address);
}

inline uint16_t MachineCore::read16(uint32_t address) {
    if (const uint8_t* p = read_pointer(address, 2)) return uint16_t(p[0] | p[1] << 8);
    return uint16_t(read8_slow(address) | read8_slow(address + 1) << 8);
}

inline uint32_t MachineCore::read32(uint32_t address) {
    if (const uint8_t* p = read_pointer(address, 4)) {
        uint32_t v;
        std::memcpy(&v, p, 4);  // the host is little-endian like the guest
        return v;
    }
    return uint32_t(read16(address)) | uint32_t(read16(address + 2)) << 16;
}

}  // namespace pn
