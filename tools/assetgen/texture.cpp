/*
 * Turns TextureSource images into encoded texture data: encode_texture checks the layers, builds a
 * mip chain per layer when asked, and passes each level to encode_level, which picks the encoder
 * from the format. Results are stored per layer, then per level.
 */
#include "tools/assetgen/texture.hpp"

#include "common/panic.hpp"
#include "tools/assetgen/bc7.hpp"
#include "tools/assetgen/squish_codec.hpp"

namespace qnr::assetgen {

std::vector<std::uint8_t> encode_level(DxgiFormat format, const Image& image) {
    switch (format) {
        case DxgiFormat::BC1_UNORM:
        // The sRGB variants share the plain encoder; the format tag alone marks the data as sRGB.
        case DxgiFormat::BC1_UNORM_SRGB:
            return encode_bc1(image);
        case DxgiFormat::BC4_UNORM:
            return encode_bc4(image);
        case DxgiFormat::BC7_UNORM:
        case DxgiFormat::BC7_UNORM_SRGB:
            return encode_bc7(image);
        case DxgiFormat::R8_UNORM: {
            // R8 is stored uncompressed, one byte per pixel taken from red.
            std::vector<std::uint8_t> out(image.pixels.size());
            for (std::size_t i = 0; i < out.size(); ++i) out[i] = image.pixels[i].r;
            return out;
        }
        default:
            // Any other format stops the generator rather than write an empty level.
            qnr::panic("the generator has no encoder for this texture format");
    }
}

EncodedTexture encode_texture(const TextureSource& source) {
    QNR_ASSERT(!source.layers.empty(), "a texture needs at least one layer");
    QNR_ASSERT(!source.cube || source.layers.size() == 6, "a cube map has six faces");
    EncodedTexture out;
    out.format = source.format;
    // Size comes from the first layer; every layer is then asserted to match it.
    out.width = source.layers[0].width;
    out.height = source.layers[0].height;
    out.cube = source.cube;
    out.mip_count = source.mipmaps ? full_mip_count(out.width, out.height) : 1;
    for (const Image& layer : source.layers) {
        QNR_ASSERT(layer.width == out.width && layer.height == out.height,
                   "texture layers differ in size");
        std::vector<Image> chain =
            source.mipmaps ? mip_chain(layer, source.filter) : std::vector<Image>{layer};
        auto& levels = out.layers.emplace_back();
        for (const Image& level : chain) levels.push_back(encode_level(source.format, level));
    }
    return out;
}

}  // namespace qnr::assetgen
