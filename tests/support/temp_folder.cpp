/*
 * Gives tests a folder of their own and small helpers for the files in it. The constructor makes
 * the folder under a unique name and the destructor removes the whole tree, even where a test took
 * permissions away. The fixture helpers throw on failure, whereas the cleanup ignores errors.
 */
#include "support/temp_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pn::test {

TempFolder::TempFolder() : TempFolder(std::filesystem::temp_directory_path()) {}

TempFolder::TempFolder(const std::filesystem::path& parent) {
    std::string pattern = (parent / "pelloran-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and path_ is taken from it
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() { remove_folder_tree(path_); }

void remove_folder_tree(const std::filesystem::path& root) {
    std::error_code ignored;
    // Restore write permission first so that nothing stays behind.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Links are skipped because changing permissions follows them and could alter a folder
        // outside the tree. A folder is unlocked here before the iterator steps into it.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    // The loop visits only what lies below the root, and deleting an entry needs write permission
    // on the folder that holds it.
    std::filesystem::permissions(root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(root, ignored);
}

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write fixture " + path.string());
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read fixture " + path.string());
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // The iterator gives no fixed order, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        // Only exceptions derived from std::exception are caught; others pass through to the
        // caller.
        return e.what();
    }
    return "";
}

}  // namespace pn::test
