#pragma once
// From generated pictures to an encoded texture: mip chains, then the block
// encoder that the format asks for.

#include <vector>

#include "tools/assetgen/dds_file.hpp"
#include "tools/assetgen/image.hpp"

namespace qnr::assetgen {

struct TextureSource {
    DxgiFormat format = DxgiFormat::BC7_UNORM;
    bool cube = false;
    bool mipmaps = true;
    MipFilter filter = MipFilter::Linear;
    // One image per layer, all the same size (six for a cube map).
    std::vector<Image> layers;
};

// Encodes every layer and level. The images must be at least 1 x 1 and all
// layers the same size.
EncodedTexture encode_texture(const TextureSource& source);

// Encodes one image in the given format (no mip chain).
std::vector<std::uint8_t> encode_level(DxgiFormat format, const Image& image);

}  // namespace qnr::assetgen
