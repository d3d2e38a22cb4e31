#pragma once
// A fresh directory under the system's temporary directory, removed with its
// contents when the test ends. mkdtemp picks a name no other test or run
// holds, so tests that run at the same time never share one.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace qnr::test {

class TempDir {
  public:
    // The prefix only helps a person find a directory left by a crashed test.
    explicit TempDir(std::string_view prefix = "qnr-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes bytes to a path relative to the directory, creating parents.
    std::filesystem::path write(const std::filesystem::path& relative,
                                std::span<const std::uint8_t> bytes) const;

  private:
    std::filesystem::path path_;
};

}  // namespace qnr::test
