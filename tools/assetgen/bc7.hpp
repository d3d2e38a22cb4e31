#pragma once
// Our BC7 encoder. Each block is tried in mode 6 (one subset, RGBA endpoints
// of 7 bits plus a p-bit each, 4-bit indices: the most precision for smooth
// colour and for alpha) and, when opaque, in mode 1 (two subsets from 64
// partitions, 3-bit indices: for blocks where two colours meet), and the one
// closer to the source is kept.
//
// The decoder reads modes 1 and 6 only: it exists to check our own output
// (tests and previews), not to read arbitrary files.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/error.hpp"
#include "tools/assetgen/image.hpp"

namespace qnr::assetgen {

using Bc7Block = std::array<std::uint8_t, 16>;  // the same as bc7::Block

// Encodes 16 pixels in row-major order.
Bc7Block encode_bc7_block(const std::array<Rgba8, 16>& pixels);
Result<std::array<Rgba8, 16>> decode_bc7_block(const Bc7Block& block);

// Whole images; width and height must be multiples of 4 or smaller than 4
// (the last mip levels), in which case the edge pixels are repeated.
std::vector<std::uint8_t> encode_bc7(const Image& image);
Result<Image> decode_bc7(std::span<const std::uint8_t> blocks, int width, int height);

}  // namespace qnr::assetgen
