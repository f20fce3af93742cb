// Writes the synthetic images the command-line tests hand to the program,
// and a header with the digest of the one a test build accepts. Prints
// nothing.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/guest_builder.h"

namespace {

bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 1;
    std::filesystem::path folder = argv[1];
    std::filesystem::path header = argv[2];
    std::filesystem::create_directories(folder);

    pn::test::RomBuilder verified;
    verified.put_string(0x080000A0, "PELLORANTEST");
    verified.put32(0x08100000, 0x12345678);
    if (!write_file(folder / "verified.gba", verified.bytes())) return 1;
    if (!write_file(folder / "small.gba", std::vector<uint8_t>(1024, 0))) return 1;
    // One byte over the limit is enough; a sparse file costs no disk space.
    {
        std::ofstream big(folder / "big.gba", std::ios::binary | std::ios::trunc);
        if (!big) return 1;
    }
    std::filesystem::resize_file(folder / "big.gba", 17u * 1024 * 1024);

    std::ofstream out(header, std::ios::trunc);
    out << "#pragma once\n#define PELLORAN_APP_ROM_DIGEST \"" << verified.sha256_hex() << "\"\n";
    return out ? 0 : 1;
}
