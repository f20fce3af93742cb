#pragma once
// A minimal PNG writer for looking at test pictures: 8-bit RGBA, the image
// data in stored (uncompressed) deflate blocks. A debugging aid only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pn::test {

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
uint32_t adler32(const uint8_t* data, size_t size, uint32_t adler = 1);

// The PNG file bytes of `pixels` (row-major; bytes R, G, B, A in memory).
std::vector<uint8_t> encode_png(const uint32_t* pixels, int width, int height);
// Writes encode_png's bytes to `path`; false when the file cannot be written.
bool write_png(const std::string& path, const uint32_t* pixels, int width, int height);

}  // namespace pn::test
