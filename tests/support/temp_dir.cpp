/*
 * Makes a uniquely named directory with mkdtemp, which fills in the XXXXXX suffix of the pattern
 * in place, and removes the directory with all its contents on destruction.
 */
#include "tests/support/temp_dir.hpp"

#include <cstdlib>
#include <fstream>

namespace qnr::test {

TempDir::TempDir(std::string_view prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // Aborts the process when no directory can be made, so a TempDir never holds a path that was
    // not created.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::filesystem::path& relative,
                                     std::span<const std::uint8_t> bytes) const {
    const auto full = path_ / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return full;
}

}  // namespace qnr::test
