#pragma once
// BC1 and BC4 through libsquish, plus their decoders for previews and tests.

#include <cstdint>
#include <span>
#include <vector>

#include "common/error.hpp"
#include "tools/assetgen/image.hpp"

namespace qnr::assetgen {

// Opaque BC1 (RGB); alpha is ignored.
std::vector<std::uint8_t> encode_bc1(const Image& image);
// BC4 of the red channel.
std::vector<std::uint8_t> encode_bc4(const Image& image);

// BC1 decodes to RGB with alpha 255; BC4 decodes into red, green and blue.
Result<Image> decode_bc1(std::span<const std::uint8_t> blocks, int width, int height);
Result<Image> decode_bc4(std::span<const std::uint8_t> blocks, int width, int height);

}  // namespace qnr::assetgen
