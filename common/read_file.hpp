#pragma once
// Whole-file reads for asset loaders, with the operating system's error kept
// so that each loader can wrap it in its own message.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>
#include <vector>

namespace qnr {

std::expected<std::vector<std::uint8_t>, std::error_code> read_file(
    const std::filesystem::path& path);

}  // namespace qnr
