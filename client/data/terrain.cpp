#include "client/data/terrain.hpp"

#include <cmath>
#include <string>

#include "common/zstd_file.hpp"

namespace qnr::client {

namespace {

float world_height(float sample) {
    return (sample + 4096.0f) * -0.00048828125f + 32.0f;
}

}  // namespace

Result<TerrainHeights> TerrainHeights::from_bytes(std::vector<std::uint8_t> bytes) {
    if (bytes.size() != kTerrainBytes) {
        return qnr::fail("decoded size is " + std::to_string(bytes.size()) + " bytes, expected " +
                         std::to_string(kTerrainBytes));
    }
    return TerrainHeights(std::move(bytes));
}

Result<TerrainHeights> load_terrain(const std::filesystem::path& asset_dir, std::string_view name) {
    const auto path = asset_dir / "buffers" / (std::string(name) + ".raw.zst");
    // Stop decoding at the expected size: a corrupt or hostile file cannot
    // make us hold more than that. Held in one allocation of that size from
    // the start, rather than grown through copies.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kTerrainBytes);
    auto decoded = zstd::decode_file(
        path,
        [&](std::span<const std::uint8_t> piece) -> Status {
            bytes.insert(bytes.end(), piece.begin(), piece.end());
            return {};
        },
        kTerrainBytes);
    if (!decoded) {
        const auto& failure = decoded.error();
        switch (failure.stage) {
            case zstd::Stage::Open:
                return qnr::fail("Unable to open terrain file",
                                 Error(path.string(), failure.error));
            case zstd::Stage::Setup:
                return qnr::fail("Unable to decode terrain file as zstd", failure.error);
            case zstd::Stage::Read:
                break;
        }
        return qnr::fail("Unable to read decoded terrain file", failure.error);
    }
    auto heights = TerrainHeights::from_bytes(std::move(bytes));
    if (!heights) return qnr::fail("Unable to read decoded terrain file", heights.error());
    return heights;
}

float terrain_height(const TerrainHeights& heights, float x, float z) {
    const float u = x + 256.5f;
    const float v = 256.5f - z;
    // Written so that NaN coordinates also land off the field.
    if (!(u >= 0.0f && u < 512.0f && v >= 0.0f && v < 512.0f)) return kTerrainBaseHeight;

    const auto i0 = static_cast<std::uint32_t>(std::floor(u));
    const auto i1 = static_cast<std::uint32_t>(std::ceil(u));
    const auto j0 = static_cast<std::uint32_t>(std::floor(v));
    const auto j1 = static_cast<std::uint32_t>(std::ceil(v));
    const float h00 = heights.sample(i0, j0);
    // Exactly on a grid point the four corners coincide and their weights are
    // infinite; the sample itself is the limit of the interpolation there.
    // Elsewhere a float coordinate inside the field lies at least 2^-16 from
    // any grid line that it is not on, so no weight overflows.
    if (i0 == i1 && j0 == j1) return world_height(h00);
    const float h10 = heights.sample(i1, j0);
    const float h01 = heights.sample(i0, j1);
    const float h11 = heights.sample(i1, j1);

    auto weight = [&](std::uint32_t i, std::uint32_t j) {
        const float du = u - static_cast<float>(i);
        const float dv = v - static_cast<float>(j);
        return 1.0f / (du * du + dv * dv);
    };
    const float w00 = weight(i0, j0);
    const float w10 = weight(i1, j0);
    const float w01 = weight(i0, j1);
    const float w11 = weight(i1, j1);
    const float avg = (w00 * h00 + w10 * h10 + w01 * h01 + w11 * h11) / (w00 + w01 + w10 + w11);
    return world_height(avg);
}

}  // namespace qnr::client
