#pragma once
// Our BC7 encoder. Every block is written in mode 6: one subset, RGBA
// endpoints of 7 bits plus a p-bit each, and 4-bit indices. For the smooth
// pictures we ship (grass, normals, UI gradients) that is the mode that keeps
// the most precision per pixel; partitioned modes would buy little here.
//
// The decoder reads mode 6 only: it exists to check our own output (tests and
// previews), not to read arbitrary files.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/error.hpp"
#include "tools/assetgen/image.hpp"

namespace qnr::assetgen {

using Bc7Block = std::array<std::uint8_t, 16>;

// Encodes 16 pixels in row-major order.
Bc7Block encode_bc7_block(const std::array<Rgba8, 16>& pixels);
Result<std::array<Rgba8, 16>> decode_bc7_block(const Bc7Block& block);

// Whole images; width and height must be multiples of 4 or smaller than 4
// (the last mip levels), in which case the edge pixels are repeated.
std::vector<std::uint8_t> encode_bc7(const Image& image);
Result<Image> decode_bc7(std::span<const std::uint8_t> blocks, int width, int height);

}  // namespace qnr::assetgen
