#pragma once
// Our textures as DDS files, always with the DX10 header. Writing and reading
// go through the project's DDS library, so the generator and the texture
// loader cannot disagree about the layout.

#include <cstdint>
#include <span>
#include <vector>

#include "common/error.hpp"
#include "dds/dds.hpp"
#include "tools/assetgen/image.hpp"

namespace qnr::assetgen {

using vessik::dds::DxgiFormat;

// Bytes of one mip level of one layer in the formats we write.
std::size_t level_bytes(DxgiFormat format, int width, int height);

// A texture ready to be written: for each layer (six faces in +X, -X, +Y, -Y,
// +Z, -Z order for a cube map), its encoded mip levels from largest to smallest.
struct EncodedTexture {
    DxgiFormat format = DxgiFormat::R8_UNORM;
    int width = 0;
    int height = 0;
    int mip_count = 1;
    bool cube = false;
    std::vector<std::vector<std::vector<std::uint8_t>>> layers;
};

Result<std::vector<std::uint8_t>> write_dds(const EncodedTexture& texture);
Result<EncodedTexture> read_dds(std::span<const std::uint8_t> file);

// Decodes one encoded level back to RGBA (grey for single-channel formats).
Result<Image> decode_level(DxgiFormat format, std::span<const std::uint8_t> data, int width,
                           int height);

}  // namespace qnr::assetgen
