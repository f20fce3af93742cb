/*
 * Builds the inputs the tests run on: cartridge images, guest-memory contents, LZ77 streams and
 * booted cores. RomBuilder edits its own byte vector and throws when a write falls outside it,
 * while GuestWriter writes into the memory of a core and skips addresses that have no byte behind
 * them. Both put wider values together from little-endian bytes and return themselves for
 * chaining. lz77_compress finds the matches and leaves the stream layout to Lz77Writer.
 */
#include "support/guest_builder.h"

#include <openssl/evp.h>

#include <cstring>
#include <stdexcept>

#include "machine/frame.h"

namespace pn::test {

RomBuilder::RomBuilder() : bytes_(kRomSize, 0) {
    set_game_code("KQVD");
    set_version(0);
}

// Accepts a guest address or a plain offset below kRomBase. Guest addresses wrap at 32 MiB, so
// 0x0A000010 lands on offset 0x10; what is still beyond the image throws, as does a range that
// starts inside and runs past the end.
uint32_t RomBuilder::offset_of(uint32_t address, size_t length) const {
    uint32_t offset = address >= kRomBase ? (address - kRomBase) & 0x1FFFFFF : address;
    if (offset + length > bytes_.size()) throw std::out_of_range("RomBuilder: address outside the image");
    return offset;
}

RomBuilder& RomBuilder::put8(uint32_t address, uint8_t value) {
    bytes_[offset_of(address, 1)] = value;
    return *this;
}

RomBuilder& RomBuilder::put16(uint32_t address, uint16_t value) {
    // Both bytes are range-checked together, so a halfword across the end of the image throws
    // before either is written.
    uint32_t o = offset_of(address, 2);
    bytes_[o] = uint8_t(value);
    bytes_[o + 1] = uint8_t(value >> 8);
    return *this;
}

RomBuilder& RomBuilder::put32(uint32_t address, uint32_t value) {
    put16(address, uint16_t(value));
    return put16(address + 2, uint16_t(value >> 16));
}

RomBuilder& RomBuilder::put_bytes(uint32_t address, std::initializer_list<uint8_t> bytes) {
    return put_bytes(address, std::vector<uint8_t>(bytes));
}

RomBuilder& RomBuilder::put_bytes(uint32_t address, const std::vector<uint8_t>& bytes) {
    uint32_t o = offset_of(address, bytes.size());
    std::memcpy(bytes_.data() + o, bytes.data(), bytes.size());
    return *this;
}

RomBuilder& RomBuilder::put_string(uint32_t address, const std::string& text) {
    return put_bytes(address, std::vector<uint8_t>(text.begin(), text.end()));
}

RomBuilder& RomBuilder::set_game_code(const char code[4]) {
    std::memcpy(bytes_.data() + 0xAC, code, 4);
    return *this;
}

RomBuilder& RomBuilder::set_version(uint8_t version) {
    bytes_[0xBC] = version;
    return *this;
}

// Hands out a copy: later puts on this builder do not show in an image already shared.
std::shared_ptr<const std::vector<uint8_t>> RomBuilder::share() const {
    return std::make_shared<const std::vector<uint8_t>>(bytes_);
}

std::string RomBuilder::sha256_hex() const {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(bytes_.data(), bytes_.size(), digest, &length, EVP_sha256(), nullptr))
        throw std::runtime_error("SHA-256 failed");
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::unique_ptr<MachineCore> make_core() { return std::make_unique<MachineCore>(); }

GuestWriter& GuestWriter::put8(uint32_t address, uint8_t value) {
    // A null pointer means no byte to write at this address, and the value is dropped without an
    // error.
    if (uint8_t* p = core_.byte_pointer(address, true)) *p = value;
    return *this;
}

GuestWriter& GuestWriter::put16(uint32_t address, uint16_t value) {
    put8(address, uint8_t(value));
    return put8(address + 1, uint8_t(value >> 8));
}

GuestWriter& GuestWriter::put32(uint32_t address, uint32_t value) {
    put16(address, uint16_t(value));
    return put16(address + 2, uint16_t(value >> 16));
}

GuestWriter& GuestWriter::put_bytes(uint32_t address, std::initializer_list<uint8_t> bytes) {
    return put_bytes(address, std::vector<uint8_t>(bytes));
}

GuestWriter& GuestWriter::put_bytes(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) put8(address + uint32_t(i), bytes[i]);
    return *this;
}

Lz77Writer::Lz77Writer(uint32_t declared_size) {
    if (declared_size > 0xFFFFFF) throw std::out_of_range("Lz77Writer: size above 24 bits");
    // The size sits above the type byte: 0x1234 becomes 0x00123410, stored as 10 34 12 00.
    uint32_t header = declared_size << 8 | 0x10;
    for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(header >> (8 * i)));
}

// Must run before the item's own bytes are added, because every ninth item first needs a new flag
// byte in the stream. The count starts at 8, so the first item opens a group as well. Flags fill
// from the top bit: a reference as third item sets 0x20.
void Lz77Writer::begin_item(bool is_reference) {
    if (items_in_group_ == 8) {
        flag_index_ = bytes_.size();
        bytes_.push_back(0);
        items_in_group_ = 0;
    }
    if (is_reference) bytes_[flag_index_] = uint8_t(bytes_[flag_index_] | 0x80 >> items_in_group_);
    ++items_in_group_;
}

Lz77Writer& Lz77Writer::literal(uint8_t value) {
    begin_item(false);
    bytes_.push_back(value);
    return *this;
}

Lz77Writer& Lz77Writer::reference(uint32_t distance, uint32_t length) {
    if (distance < 1 || distance > 4096 || length < 3 || length > 18)
        throw std::out_of_range("Lz77Writer: reference outside the format");
    begin_item(true);
    uint32_t d = distance - 1;
    // Length is stored less 3 and distance less 1: distance 300 and length 10 give 0x71, 0x2B.
    // Whether the distance reaches back before the output start is not checked here.
    bytes_.push_back(uint8_t((length - 3) << 4 | d >> 8));
    bytes_.push_back(uint8_t(d));
    return *this;
}

std::vector<uint8_t> lz77_compress(const std::vector<uint8_t>& data) {
    Lz77Writer out(uint32_t(data.size()));
    // Hash chains over 3-byte prefixes, a bounded number of candidates each.
    constexpr size_t kHashSize = 1 << 12;
    constexpr int kMaxCandidates = 32;
    std::vector<int64_t> head(kHashSize, -1);
    std::vector<int64_t> previous(data.size(), -1);
    auto hash = [&](size_t i) { return (data[i] * 0x9E5u ^ data[i + 1] * 0x3Bu ^ data[i + 2]) & (kHashSize - 1); };
    auto insert = [&](size_t i) {
        // The hash reads three bytes, so the last two positions are never entered.
        if (i + 2 >= data.size()) return;
        size_t h = hash(i);
        previous[i] = head[h];
        head[h] = int64_t(i);
    };
    size_t i = 0;
    while (i < data.size()) {
        size_t best_length = 0, best_distance = 0;
        if (i + 2 < data.size()) {
            int64_t c = head[hash(i)];
            // The chain runs from the newest position to older ones, so distances grow and the
            // first one above 4096 ends the search.
            for (int k = 0; k < kMaxCandidates && c >= 0 && i - size_t(c) <= 4096; ++k, c = previous[size_t(c)]) {
                // The match may run past i into bytes it produces itself: ten equal bytes become
                // one literal and a reference of distance 1, length 9.
                size_t n = 0;
                while (n < 18 && i + n < data.size() && data[size_t(c) + n] == data[i + n]) ++n;
                if (n > best_length) {
                    best_length = n;
                    best_distance = i - size_t(c);
                }
            }
        }
        if (best_length >= 3) {
            out.reference(uint32_t(best_distance), uint32_t(best_length));
            // Positions inside the match are entered too, so later matches can start there.
            for (size_t k = 0; k < best_length; ++k) insert(i + k);
            i += best_length;
        } else {
            out.literal(data[i]);
            insert(i);
            ++i;
        }
    }
    return out.bytes();
}

std::unique_ptr<MachineCore> make_hardware_core(const std::vector<uint8_t>& rom) {
    auto core = make_core();
    if (!boot_hardware(*core, rom.data(), rom.size(), nullptr)) throw std::runtime_error("boot_hardware failed");
    core->running = 1;
    return core;
}

void put_actor_table(MachineCore& core, uint32_t table, uint8_t count) {
    GuestWriter w(core);
    for (uint32_t i = 0; i < 104u * count; ++i) w.put8(table + i, 0);
    w.put32(0x3002D98, table).put8(0x3002DC0, count);
}

// Reads the table word on every call, so it follows a table that has moved; the index is not
// checked against the count.
uint32_t actor_at(MachineCore& core, uint32_t actor) { return core.read32(0x3002D98) + 104 * actor; }

}  // namespace pn::test
