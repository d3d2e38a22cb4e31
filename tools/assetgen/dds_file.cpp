/*
 * Converts textures between their encoded in-memory form and DDS bytes, and decodes single levels
 * for previews and checks. level_bytes gives the size of one level from the block size of each
 * format. write_dds concatenates every level of every layer and passes them to the DDS library.
 * read_dds accepts only DX10 files in formats this tool writes and splits the data back into
 * layers and levels. decode_level dispatches to the BC1, BC4 or BC7 decoder, or expands R8 itself.
 */
#include "tools/assetgen/dds_file.hpp"

#include <algorithm>

#include "tools/assetgen/bc7.hpp"
#include "tools/assetgen/squish_codec.hpp"

namespace qnr::assetgen {
namespace {

// Bytes per 4 x 4 block, or 0 for the one uncompressed format we write.
std::size_t block_bytes(DxgiFormat format) {
    switch (format) {
        case DxgiFormat::BC1_UNORM:
        case DxgiFormat::BC1_UNORM_SRGB:
        case DxgiFormat::BC4_UNORM:
            return 8;
        case DxgiFormat::BC7_UNORM:
        case DxgiFormat::BC7_UNORM_SRGB:
            return 16;
        default:
            return 0;
    }
}

}  // namespace

// Block formats round each dimension up to whole blocks: a 5 x 3 BC7 level is 2 * 1 blocks of 16
// bytes, so 32 bytes. Any format without a block size is counted as one byte per pixel.
std::size_t level_bytes(DxgiFormat format, int width, int height) {
    if (std::size_t b = block_bytes(format)) {
        return static_cast<std::size_t>((width + 3) / 4) * ((height + 3) / 4) * b;
    }
    return static_cast<std::size_t>(width) * height;  // R8_UNORM
}

// Data is laid out by layer, then by mip level within each layer, largest level first. That is the
// order in which EncodedTexture holds it.
Result<std::vector<std::uint8_t>> write_dds(const EncodedTexture& t) {
    vessik::dds::TextureDesc desc;
    desc.format = t.format;
    desc.width = static_cast<std::uint32_t>(t.width);
    desc.height = static_cast<std::uint32_t>(t.height);
    desc.mip_levels = static_cast<std::uint32_t>(t.mip_count);
    desc.cubemap = t.cube;
    // For a cube map the array size counts cubes; the six faces follow.
    desc.array_size = static_cast<std::uint32_t>(t.cube ? t.layers.size() / 6 : t.layers.size());
    std::vector<std::uint8_t> data;
    for (const auto& layer : t.layers)
        for (const auto& level : layer) data.insert(data.end(), level.begin(), level.end());
    auto dds = vessik::dds::make_dx10_dds(desc, std::move(data));
    // The library's error is kept as the cause under this message.
    if (!dds) return fail("cannot make a DDS file", dds.error().error());
    return dds->encode();
}

Result<EncodedTexture> read_dds(std::span<const std::uint8_t> file) {
    auto dds = vessik::dds::Dds::decode(file);
    if (!dds) return fail("cannot read the DDS file", dds.error().error());
    if (!dds->dx10) return fail("DDS file without a DX10 header");
    EncodedTexture t;
    t.format = dds->dx10->dxgi_format;
    // This check mirrors block_bytes: only the block formats listed there and R8_UNORM are
    // accepted.
    if (block_bytes(t.format) == 0 && t.format != DxgiFormat::R8_UNORM) {
        return fail("DDS format " + vessik::dds::dxgi_format_name(t.format) +
                    " is not one this tool writes");
    }
    t.width = static_cast<int>(dds->width());
    t.height = static_cast<int>(dds->height());
    t.mip_count = static_cast<int>(dds->mip_levels());
    t.cube = dds->is_cubemap();
    // Each level is copied out of the decoded file, so the result owns its bytes.
    for (std::uint32_t l = 0; l < dds->layers(); ++l) {
        auto& layer = t.layers.emplace_back();
        for (std::uint32_t m = 0; m < dds->mip_levels(); ++m) {
            auto bytes = dds->level_data(l, m);
            if (!bytes) return fail("cannot read a DDS level", bytes.error().error());
            layer.emplace_back(bytes->begin(), bytes->end());
        }
    }
    return t;
}

Result<Image> decode_level(DxgiFormat format, std::span<const std::uint8_t> data, int width,
                           int height) {
    switch (format) {
        case DxgiFormat::BC1_UNORM:
        case DxgiFormat::BC1_UNORM_SRGB:
            return decode_bc1(data, width, height);
        case DxgiFormat::BC4_UNORM:
            return decode_bc4(data, width, height);
        case DxgiFormat::BC7_UNORM:
        case DxgiFormat::BC7_UNORM_SRGB:
            return decode_bc7(data, width, height);
        case DxgiFormat::R8_UNORM: {
            // Bytes beyond width * height are ignored.
            if (data.size() < static_cast<std::size_t>(width) * height) {
                return fail("R8 data too short");
            }
            Image out(width, height);
            for (std::size_t i = 0; i < out.pixels.size(); ++i) {
                // The single channel is repeated into R, G and B, and alpha is set to 255, so
                // previews show it as grey.
                out.pixels[i] = Rgba8{data[i], data[i], data[i], 255};
            }
            return out;
        }
        default:
            return fail("cannot decode " + vessik::dds::dxgi_format_name(format));
    }
}

}  // namespace qnr::assetgen
