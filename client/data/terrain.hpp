#pragma once
// The ground's height field on the CPU: 513 x 513 unsigned 16-bit samples, one
// world unit apart, centred on the origin. The walker asks it for the height
// under its feet; the GPU reads the same file on its own.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace qnr::client {

inline constexpr std::uint32_t kTerrainSide = 513;
inline constexpr std::size_t kTerrainBytes = std::size_t{2} * kTerrainSide * kTerrainSide;
// World height of a zero sample, and of everywhere off the field.
inline constexpr float kTerrainBaseHeight = 30.0f;

class TerrainHeights {
  public:
    // Takes decoded bytes; anything but exactly 526 338 bytes is refused, so a
    // height query can never read outside them.
    static Result<TerrainHeights> from_bytes(std::vector<std::uint8_t> bytes);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    // Raw sample at column i, row j (both below 513).
    std::uint16_t sample(std::uint32_t i, std::uint32_t j) const {
        const std::size_t at = 2 * (std::size_t{i} + std::size_t{kTerrainSide} * j);
        return static_cast<std::uint16_t>(bytes_[at] + 256u * bytes_[at + 1]);
    }

  private:
    explicit TerrainHeights(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::vector<std::uint8_t> bytes_;
};

// Reads <asset_dir>/buffers/<name>.raw.zst.
Result<TerrainHeights> load_terrain(const std::filesystem::path& asset_dir, std::string_view name);

// World height at (x, z), interpolated from the four surrounding samples by
// inverse squared distance; 30 off the field. Allocates nothing.
float terrain_height(const TerrainHeights& heights, float x, float z);

}  // namespace qnr::client
