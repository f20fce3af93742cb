#pragma once
// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes away.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pn::test {

class TempFolder {
public:
    TempFolder();
    // Under `parent` instead of the system's temporary folder.
    explicit TempFolder(const std::filesystem::path& parent);
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Removes a folder and everything below it, folders without write
// permission included.
void remove_folder_tree(const std::filesystem::path& root);

// Plain file helpers for fixtures (no atomic writer involved).
void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_bytes(const std::filesystem::path& path);
// The text of the exception `action` throws, or "" when it throws none.
std::string error_of(const std::function<void()>& action);
// The names of the entries of a folder, sorted.
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

}  // namespace pn::test
