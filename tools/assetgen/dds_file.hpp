#pragma once
// Writing DDS files, always with the DX10 extension header, and reading back
// the files we write (for previews and tests).

#include <cstdint>
#include <span>
#include <vector>

#include "common/error.hpp"
#include "tools/assetgen/image.hpp"

namespace qnr::assetgen {

// The DXGI formats our textures use, with their DXGI numbers.
enum class DxgiFormat : std::uint32_t {
    R8_UNORM = 61,
    BC1_UNORM = 71,
    BC1_UNORM_SRGB = 72,
    BC4_UNORM = 80,
    BC7_UNORM = 98,
    BC7_UNORM_SRGB = 99,
};

const char* dxgi_name(DxgiFormat format);
// Bytes of one 4 x 4 block, or of one pixel for uncompressed formats.
std::size_t dxgi_unit_bytes(DxgiFormat format);
bool dxgi_is_block(DxgiFormat format);
// Bytes of one mip level of one layer.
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

std::vector<std::uint8_t> write_dds(const EncodedTexture& texture);
Result<EncodedTexture> read_dds(std::span<const std::uint8_t> file);

// Decodes one encoded level back to RGBA (grey for single-channel formats).
Result<Image> decode_level(DxgiFormat format, std::span<const std::uint8_t> data, int width,
                           int height);

}  // namespace qnr::assetgen
