/*
 * Wraps libsquish to encode images into BC1 and BC4 block data and decodes such data back into
 * images, with the BC4 decoder written here. Blocks are stored row by row, block (bx, by) at
 * offset (by * bw + bx) times the block size, 8 bytes for both formats. Encoding splits work by
 * block row across cores; decoding runs serially and checks the buffer length first.
 */
#include "tools/assetgen/squish_codec.hpp"

#include <squish.h>

#include <cstring>

#include "tools/assetgen/block_image.hpp"
#include "tools/assetgen/parallel.hpp"

namespace qnr::assetgen {
namespace {

std::size_t block_count(int width, int height) {
    return static_cast<std::size_t>(blocks_across(width)) * blocks_across(height);
}

// Compresses one row of blocks at a time so the rows can go to different cores.
std::vector<std::uint8_t> encode(const Image& image, int flags, std::size_t block_bytes) {
    const int bw = blocks_across(image.width), bh = blocks_across(image.height);
    // Each row writes a disjoint range of out, so the parallel tasks need no locking; out is fully
    // sized before any task starts.
    std::vector<std::uint8_t> out(block_count(image.width, image.height) * block_bytes);
    parallel_for(bh, [&](int by) {
        for (int bx = 0; bx < bw; ++bx) {
            std::array<Rgba8, 16> px = gather_block(image, bx, by);
            if (flags & squish::kDxt1) {
                for (Rgba8& p : px) p.a = 255;  // opaque: never the punch-through mode
            }
            squish::Compress(reinterpret_cast<const squish::u8*>(px.data()),
                             &out[(static_cast<std::size_t>(by) * bw + bx) * block_bytes], flags);
        }
    });
    return out;
}

Result<Image> decode_colour(std::span<const std::uint8_t> blocks, int width, int height, int flags,
                            std::size_t block_bytes) {
    // Checked before any block is read, so short input fails with a message instead of reading
    // past the span.
    if (blocks.size() < block_count(width, height) * block_bytes) {
        return fail("block data too short for a " + std::to_string(width) + "x" +
                    std::to_string(height) + " image");
    }
    const int bw = blocks_across(width), bh = blocks_across(height);
    Image out(width, height);
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            std::array<Rgba8, 16> px;
            squish::Decompress(reinterpret_cast<squish::u8*>(px.data()),
                               &blocks[(static_cast<std::size_t>(by) * bw + bx) * block_bytes],
                               flags);
            // Alpha is forced to 255 so decoded BC1 matches the opaque encoding.
            for (Rgba8& p : px) p.a = 255;
            scatter_block(out, bx, by, px);
        }
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> encode_bc1(const Image& image) {
    // Cluster fit is libsquish's slower, higher-quality colour search.
    return encode(image, squish::kDxt1 | squish::kColourClusterFit, 8);
}

std::vector<std::uint8_t> encode_bc4(const Image& image) {
    return encode(image, squish::kBc4, 8);
}

Result<Image> decode_bc1(std::span<const std::uint8_t> blocks, int width, int height) {
    return decode_colour(blocks, width, height, squish::kDxt1, 8);
}

// libsquish 1.15 compresses BC4 correctly but decompresses it as if it were
// BC1, so the decoder is our own.
Result<Image> decode_bc4(std::span<const std::uint8_t> blocks, int width, int height) {
    if (blocks.size() < block_count(width, height) * 8) {
        return fail("block data too short for a " + std::to_string(width) + "x" +
                    std::to_string(height) + " image");
    }
    const int bw = blocks_across(width), bh = blocks_across(height);
    Image out(width, height);
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            const std::uint8_t* b = &blocks[(static_cast<std::size_t>(by) * bw + bx) * 8];
            const int r0 = b[0], r1 = b[1];
            int levels[8] = {r0, r1};
            // r0 > r1 selects eight levels in sevenths, rounded to nearest: r0 = 210, r1 = 0 gives
            // level 2 = (6 * 210 + 3) / 7 = 180. Otherwise six levels in fifths plus fixed 0 and
            // 255.
            if (r0 > r1) {
                for (int i = 1; i < 7; ++i) levels[i + 1] = ((7 - i) * r0 + i * r1 + 3) / 7;
            } else {
                for (int i = 1; i < 5; ++i) levels[i + 1] = ((5 - i) * r0 + i * r1 + 2) / 5;
                levels[6] = 0;
                levels[7] = 255;
            }
            std::uint64_t bits = 0;
            // The six index bytes form a 48-bit little-endian field; pixel k reads the 3 bits
            // starting at bit 3k.
            for (int k = 0; k < 6; ++k) bits |= static_cast<std::uint64_t>(b[2 + k]) << (8 * k);
            std::array<Rgba8, 16> px;
            for (int k = 0; k < 16; ++k) {
                auto v = static_cast<std::uint8_t>(levels[(bits >> (3 * k)) & 7]);
                // The single channel is copied to red, green and blue so the preview shows grey.
                px[k] = Rgba8{v, v, v, 255};
            }
            scatter_block(out, bx, by, px);
        }
    }
    return out;
}

}  // namespace qnr::assetgen
