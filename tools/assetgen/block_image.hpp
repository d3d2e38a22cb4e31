#pragma once
// Cutting images into 4 x 4 blocks and putting decoded blocks back, shared by
// every block codec.

#include <array>

#include "tools/assetgen/image.hpp"

namespace qnr::assetgen {

inline int blocks_across(int size) {
    return (size + 3) / 4;
}

// The block at block coordinates (bx, by); pixels past the edge repeat the
// last row or column, which is what a sampler would never see anyway.
inline std::array<Rgba8, 16> gather_block(const Image& image, int bx, int by) {
    std::array<Rgba8, 16> out;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            int sx = std::min(bx * 4 + x, image.width - 1);
            int sy = std::min(by * 4 + y, image.height - 1);
            out[y * 4 + x] = image.at(sx, sy);
        }
    }
    return out;
}

inline void scatter_block(Image& image, int bx, int by, const std::array<Rgba8, 16>& block) {
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            int dx = bx * 4 + x, dy = by * 4 + y;
            if (dx < image.width && dy < image.height) image.at(dx, dy) = block[y * 4 + x];
        }
    }
}

}  // namespace qnr::assetgen
