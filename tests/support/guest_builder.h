#pragma once
// The one builder of synthetic cartridge images and guest-memory fixtures
// for tests and benchmarks. It never holds real game data: every byte comes
// from the test that places it.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine_core.h"

namespace pn::test {

inline constexpr uint32_t kRomBase = 0x08000000;

// A 16 MiB cartridge image with the "KQVD" revision 0 header fields.
class RomBuilder {
public:
    RomBuilder();

    // Bytes at a guest cartridge address (0x08000000 + offset).
    RomBuilder& put8(uint32_t address, uint8_t value);
    RomBuilder& put16(uint32_t address, uint16_t value);
    RomBuilder& put32(uint32_t address, uint32_t value);
    RomBuilder& put_bytes(uint32_t address, std::initializer_list<uint8_t> bytes);
    RomBuilder& put_bytes(uint32_t address, const std::vector<uint8_t>& bytes);
    RomBuilder& put_string(uint32_t address, const std::string& text);  // no terminator added

    // Game code at 0xAC, version byte at 0xBC.
    RomBuilder& set_game_code(const char code[4]);
    RomBuilder& set_version(uint8_t version);

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t>& bytes() { return bytes_; }
    std::shared_ptr<const std::vector<uint8_t>> share() const;
    // SHA-256 of the image as 64 lower-case hex digits.
    std::string sha256_hex() const;

private:
    uint32_t offset_of(uint32_t address, size_t length) const;
    std::vector<uint8_t> bytes_;
};

// A zero-filled core allocated on the heap (the object is large).
std::unique_ptr<MachineCore> make_core();

// Guest-memory fixture: puts bytes at guest addresses of a core through the
// raw byte path, so I/O side effects of the bus do not apply.
class GuestWriter {
public:
    explicit GuestWriter(MachineCore& core) : core_(core) {}
    GuestWriter& put8(uint32_t address, uint8_t value);
    GuestWriter& put16(uint32_t address, uint16_t value);
    GuestWriter& put32(uint32_t address, uint32_t value);
    GuestWriter& put_bytes(uint32_t address, std::initializer_list<uint8_t> bytes);
    GuestWriter& put_bytes(uint32_t address, const std::vector<uint8_t>& bytes);

private:
    MachineCore& core_;
};

// A stream in the console's LZ77 format (header type 0x10 and the declared
// output size), built item by item so tests can also make broken streams.
class Lz77Writer {
public:
    explicit Lz77Writer(uint32_t declared_size);
    Lz77Writer& literal(uint8_t value);
    // distance 1..4096 back from the output position, length 3..18.
    Lz77Writer& reference(uint32_t distance, uint32_t length);
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    void begin_item(bool is_reference);
    std::vector<uint8_t> bytes_;
    size_t flag_index_ = 0;
    unsigned items_in_group_ = 8;
};

// A greedy encoder: the stream decompresses to exactly `data`.
std::vector<uint8_t> lz77_compress(const std::vector<uint8_t>& data);

// A core whose hardware is booted over `rom` (no game start-up work): the
// units and runners are built, the machine is marked running. The core
// refers to the image's bytes: keep `rom` alive while the core is used.
std::unique_ptr<MachineCore> make_hardware_core(const std::vector<uint8_t>& rom);

// An actor table of `count` zeroed 104-byte records at `table` (table word
// 0x3002D98, count byte 0x3002DC0).
void put_actor_table(MachineCore& core, uint32_t table, uint8_t count);
// Guest address of actor i's record in the table put there.
uint32_t actor_at(MachineCore& core, uint32_t actor);

}  // namespace pn::test
