/*
 * Builds a PNG in memory without a compression library. The pixels become raw scanlines, these are
 * wrapped in a zlib stream of stored blocks, and that stream goes into a single IDAT chunk between
 * IHDR and IEND. Two checksums are involved: Adler-32 covers the raw scanlines inside the stream,
 * while CRC-32 covers each chunk.
 */
#include "support/png_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

namespace pn::test {

namespace {

const std::array<uint32_t, 256>& crc_table() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // The table works on bit-reversed values, lowest bit first, which is why crc32 shifts
            // right as well.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void put_chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    put_be32(out, uint32_t(data.size()));
    // The length counts the data alone, but the CRC covers type and data, so its range starts
    // after the length.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc) {
    const auto& table = crc_table();
    // Inverting on entry and exit lets a result be passed back in as `crc` to continue over a
    // further piece of data.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t adler32(const uint8_t* data, size_t size, uint32_t adler) {
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    for (size_t i = 0; i < size; ++i) {
        // Reducing at each byte keeps both sums below 65521. From the start value 1, the single
        // byte 97 gives a = 98 and b = 98, so 0x00620062.
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

std::vector<uint8_t> encode_png(const uint32_t* pixels, int width, int height) {
    // Raw scanlines, each led by filter type 0.
    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (size_t(width) * 4 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto* row = reinterpret_cast<const uint8_t*>(pixels + size_t(y) * size_t(width));
        raw.insert(raw.end(), row, row + size_t(width) * 4);
    }

    // zlib stream: header, stored blocks of at most 65,535 bytes, Adler-32.
    std::vector<uint8_t> z{0x78, 0x01};
    size_t at = 0;
    // The body runs at least once, so even empty input gets the final block the stream needs. A
    // 200 by 100 picture has 80,100 raw bytes and takes two blocks, of 65,535 and 14,565.
    do {
        size_t n = std::min<size_t>(raw.size() - at, 65535);
        bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        // The length goes low byte first, followed by its complement: 5 is written as 05 00 FA FF.
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + ptrdiff_t(at), raw.begin() + ptrdiff_t(at + n));
        at += n;
    } while (at < raw.size());
    put_be32(z, adler32(raw.data(), raw.size()));

    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put_be32(header, uint32_t(width));
    put_be32(header, uint32_t(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, no interlace
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", z);
    put_chunk(out, "IEND", {});
    return out;
}

bool write_png(const std::string& path, const uint32_t* pixels, int width, int height) {
    std::vector<uint8_t> bytes = encode_png(pixels, width, height);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

}  // namespace pn::test
