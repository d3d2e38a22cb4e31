#pragma once
// Files the generator writes and reads: plain bytes, zstd frames and PNGs.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "common/error.hpp"
#include "tools/assetgen/image.hpp"

namespace qnr::assetgen {

// Writes through a temporary file and a rename, so an interrupted run never
// leaves a half-written asset that a later build would take as current.
Status write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path);

// One zstd frame at a fixed level, single-threaded, so the bytes are the same
// on every run.
Result<std::vector<std::uint8_t>> zstd_compress(std::span<const std::uint8_t> bytes);
Result<std::vector<std::uint8_t>> zstd_decompress(std::span<const std::uint8_t> bytes);

Status write_png(const std::filesystem::path& path, const Image& image);

}  // namespace qnr::assetgen
