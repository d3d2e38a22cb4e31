#pragma once
// BC7 mode 1: two subsets chosen from 64 fixed partitions, 6-bit RGB
// endpoints with a shared p-bit per subset, 3-bit indices, opaque. Blocks
// where two distinct colours meet (a grass blade over soil) fit it much
// better than one colour line.

#include <array>
#include <optional>

#include "tools/assetgen/bc7_bits.hpp"
#include "tools/assetgen/image.hpp"

namespace qnr::assetgen::bc7 {

struct Mode1Encoding {
    Block block;
    long error;  // summed squared error over RGB
};

// Nothing for blocks with any alpha below 255: mode 1 has no alpha.
std::optional<Mode1Encoding> encode_mode1(const std::array<Rgba8, 16>& pixels);

std::array<Rgba8, 16> decode_mode1(const Block& block);

// The pixel whose index is stored with one bit less in subset 1 of
// partition p (subset 0's is always pixel 0).
int second_anchor(int p);

}  // namespace qnr::assetgen::bc7
