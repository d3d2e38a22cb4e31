/*
 * Encodes and decodes BC7 blocks, writing mode 6 (one endpoint line with 7-bit channels, a p-bit
 * per endpoint and 4-bit indices) and handing blocks that one line fits badly to the mode 1
 * encoder. For each block the encoder takes endpoints from the pixels' principal axis and
 * quantizes them under all four p-bit pairs. It widens them once for nearly flat blocks, refines
 * them by least squares up to three times, and then packs the best fit. The decoder reads mode 1
 * through the bc7 helpers, reads mode 6 itself and rejects every other mode. Whole images are
 * handled as 16-byte blocks laid out row by row, with the encoder working on block rows in
 * parallel.
 */
#include "tools/assetgen/bc7.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/assetgen/bc7_bits.hpp"
#include "tools/assetgen/bc7_mode1.hpp"
#include "tools/assetgen/block_image.hpp"
#include "tools/assetgen/parallel.hpp"

namespace qnr::assetgen {
namespace {

using bc7::BitReader;
using bc7::BitWriter;
using bc7::interpolate;

// Interpolation weights out of 64 for the sixteen 4-bit indices: index 0 gives endpoint 0 exactly
// and index 15 gives endpoint 1.
constexpr int kWeights[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// Mode 6 endpoints as stored: 7-bit channels and one p-bit per endpoint.
struct Endpoints {
    int q[2][4] = {};
    int p[2] = {};
};

// Rebuilds an 8-bit channel with the p-bit as its lowest bit: q = 100 with p = 1 gives 201.
int expand(int q, int p) {
    return (q << 1) | p;
}

// An error of -1 marks a fit that has not been evaluated yet, so quantize accepts its first
// candidate unconditionally.
struct Fit {
    Endpoints ends;
    std::uint8_t index[16] = {};
    long error = -1;
};

// Picks the best palette entry for each pixel and sums the squared error.
Fit evaluate(const std::array<Rgba8, 16>& px, const Endpoints& e) {
    int palette[16][4];
    for (int c = 0; c < 4; ++c) {
        int e0 = expand(e.q[0][c], e.p[0]);
        int e1 = expand(e.q[1][c], e.p[1]);
        for (int i = 0; i < 16; ++i) palette[i][c] = interpolate(e0, e1, kWeights[i]);
    }
    Fit fit;
    fit.ends = e;
    fit.error = 0;
    for (int k = 0; k < 16; ++k) {
        const int v[4] = {px[k].r, px[k].g, px[k].b, px[k].a};
        long best = -1;
        int best_i = 0;
        for (int i = 0; i < 16; ++i) {
            long d = 0;
            for (int c = 0; c < 4; ++c) {
                int t = palette[i][c] - v[c];
                d += t * t;
            }
            // On a tie the lower palette index is kept.
            if (best < 0 || d < best) {
                best = d;
                best_i = i;
            }
        }
        fit.index[k] = static_cast<std::uint8_t>(best_i);
        fit.error += best;
    }
    return fit;
}

// Rounds a float endpoint pair to stored endpoints, trying all four p-bit
// choices, and keeps the one that fits the pixels best.
Fit quantize(const std::array<Rgba8, 16>& px, const float lo[4], const float hi[4]) {
    Fit best;
    for (int p0 = 0; p0 < 2; ++p0) {
        for (int p1 = 0; p1 < 2; ++p1) {
            Endpoints e;
            e.p[0] = p0;
            e.p[1] = p1;
            for (int c = 0; c < 4; ++c) {
                // Subtracting the p-bit before halving makes expand land close to the float value:
                // lo = 201 with p0 = 1 stores 100 and rebuilds 201, while p0 = 0 stores 101 and
                // rebuilds 202.
                e.q[0][c] = std::clamp(static_cast<int>(std::lround((lo[c] - p0) * 0.5f)), 0, 127);
                e.q[1][c] = std::clamp(static_cast<int>(std::lround((hi[c] - p1) * 0.5f)), 0, 127);
            }
            Fit f = evaluate(px, e);
            if (best.error < 0 || f.error < best.error) best = f;
        }
    }
    return best;
}

// Least-squares endpoints for fixed indices; false when all indices agree.
bool refit(const std::array<Rgba8, 16>& px, const Fit& fit, float lo[4], float hi[4]) {
    float aa = 0, ab = 0, bb = 0;
    float ax[4] = {0, 0, 0, 0}, bx[4] = {0, 0, 0, 0};
    for (int k = 0; k < 16; ++k) {
        float w = kWeights[fit.index[k]] / 64.0f;
        float u = 1.0f - w;
        const float v[4] = {float(px[k].r), float(px[k].g), float(px[k].b), float(px[k].a)};
        aa += u * u;
        ab += u * w;
        bb += w * w;
        for (int c = 0; c < 4; ++c) {
            ax[c] += u * v[c];
            bx[c] += w * v[c];
        }
    }
    // Solves the 2x2 normal equations for lo and hi so that u*lo + w*hi matches each pixel. The
    // determinant vanishes when every pixel carries the same weight, leaving no line to fit.
    float det = aa * bb - ab * ab;
    if (std::fabs(det) < 1e-6f) return false;
    for (int c = 0; c < 4; ++c) {
        lo[c] = std::clamp((ax[c] * bb - bx[c] * ab) / det, 0.0f, 255.0f);
        hi[c] = std::clamp((bx[c] * aa - ax[c] * ab) / det, 0.0f, 255.0f);
    }
    return true;
}

// Endpoints at the extremes of the pixels along their principal axis.
void principal_endpoints(const std::array<Rgba8, 16>& px, float lo[4], float hi[4]) {
    float mean[4] = {0, 0, 0, 0};
    for (const Rgba8& p : px) {
        mean[0] += p.r;
        mean[1] += p.g;
        mean[2] += p.b;
        mean[3] += p.a;
    }
    for (float& m : mean) m /= 16.0f;
    // These are unnormalized sums rather than a true covariance; the scale does not change the
    // axis that power iteration finds.
    float cov[4][4] = {};
    for (const Rgba8& p : px) {
        const float d[4] = {p.r - mean[0], p.g - mean[1], p.b - mean[2], p.a - mean[3]};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) cov[i][j] += d[i] * d[j];
    }
    // Power iteration, started on the channel that varies most.
    float axis[4] = {0, 0, 0, 0};
    int widest = 0;
    for (int c = 1; c < 4; ++c)
        if (cov[c][c] > cov[widest][widest]) widest = c;
    axis[widest] = 1;
    for (int it = 0; it < 8; ++it) {
        float next[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) next[i] += cov[i][j] * axis[j];
        float len = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2] +
                              next[3] * next[3]);
        // All pixels equal gives a zero matrix; the axis then stays on the starting channel, both
        // extremes are 0, and lo and hi both equal the mean.
        if (len < 1e-12f) break;
        for (int i = 0; i < 4; ++i) axis[i] = next[i] / len;
    }
    // Both extremes start at 0 because the mean projects to 0 and always lies between the pixels'
    // projections.
    float tmin = 0, tmax = 0;
    for (const Rgba8& p : px) {
        const float d[4] = {p.r - mean[0], p.g - mean[1], p.b - mean[2], p.a - mean[3]};
        float t = d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2] + d[3] * axis[3];
        tmin = std::min(tmin, t);
        tmax = std::max(tmax, t);
    }
    for (int c = 0; c < 4; ++c) {
        lo[c] = std::clamp(mean[c] + tmin * axis[c], 0.0f, 255.0f);
        hi[c] = std::clamp(mean[c] + tmax * axis[c], 0.0f, 255.0f);
    }
}

Bc7Block pack_mode6(Fit fit) {
    // The first index is stored with 3 bits, so its top bit must be zero:
    // swapping the endpoints mirrors every index and makes it so.
    if (fit.index[0] & 8) {
        std::swap(fit.ends.q[0], fit.ends.q[1]);
        std::swap(fit.ends.p[0], fit.ends.p[1]);
        for (auto& i : fit.index) i = static_cast<std::uint8_t>(15 - i);
    }
    Bc7Block block;
    BitWriter w(block);
    // The value 64 in seven bits, six zero bits followed by a one, marks mode 6; decode_bc7_block
    // tests for the same value.
    w.put(1u << 6, 7);
    // Endpoints are interleaved per channel, endpoint 0 then endpoint 1 for r, g, b and a, and the
    // decoder reads them in this order.
    for (int c = 0; c < 4; ++c) {
        w.put(static_cast<unsigned>(fit.ends.q[0][c]), 7);
        w.put(static_cast<unsigned>(fit.ends.q[1][c]), 7);
    }
    w.put(static_cast<unsigned>(fit.ends.p[0]), 1);
    w.put(static_cast<unsigned>(fit.ends.p[1]), 1);
    w.put(fit.index[0], 3);
    for (int k = 1; k < 16; ++k) w.put(fit.index[k], 4);
    return block;
}

}  // namespace

Bc7Block encode_bc7_block(const std::array<Rgba8, 16>& pixels) {
    float lo[4], hi[4];
    principal_endpoints(pixels, lo, hi);
    Fit best = quantize(pixels, lo, hi);
    // Nearly flat blocks: endpoints one step either side let the palette hit
    // values whose parity the shared p-bit could not reach alone.
    if (best.error > 0) {
        float wlo[4], whi[4];
        for (int c = 0; c < 4; ++c) {
            wlo[c] = std::max(0.0f, lo[c] - 1.0f);
            whi[c] = std::min(255.0f, hi[c] + 1.0f);
        }
        Fit f = quantize(pixels, wlo, whi);
        if (f.error < best.error) best = f;
    }
    // Each pass refits from the current indices and stops as soon as the refit is degenerate or
    // fails to improve, so the kept error never rises.
    for (int it = 0; it < 3 && best.error > 0; ++it) {
        if (!refit(pixels, best, lo, hi)) break;
        Fit f = quantize(pixels, lo, hi);
        if (f.error >= best.error) break;
        best = f;
    }
    // Where two colours meet, two subsets beat one line even with fewer bits.
    // Blocks that one line already fits well (an error of about two steps
    // per channel and pixel) are not worth the partition search.
    constexpr long kGoodEnough = 16 * 3 * 4;
    // The mode 1 block replaces mode 6 only when its error is strictly lower. A failed mode 1
    // encode falls back to mode 6. The threshold is 16 pixels times 3 channels times 4 = 192
    // squared error.
    if (best.error > kGoodEnough) {
        if (auto two = bc7::encode_mode1(pixels); two && two->error < best.error) return two->block;
    }
    return pack_mode6(best);
}

Result<std::array<Rgba8, 16>> decode_bc7_block(const Bc7Block& block) {
    // Mode 1 blocks have 0b10 in their lowest two bits, so they are routed to the mode 1 decoder
    // before any mode 6 field is read.
    if ((block[0] & 0x03) == 0x02) return bc7::decode_mode1(block);
    BitReader r(block);
    if (r.get(7) != (1u << 6)) return fail("BC7 block is in a mode this tool does not write");
    int q[2][4];
    for (int c = 0; c < 4; ++c) {
        q[0][c] = static_cast<int>(r.get(7));
        q[1][c] = static_cast<int>(r.get(7));
    }
    int p0 = static_cast<int>(r.get(1));
    int p1 = static_cast<int>(r.get(1));
    std::array<Rgba8, 16> out;
    for (int k = 0; k < 16; ++k) {
        // The first index is read with 3 bits because pack_mode6 guarantees that its top bit is
        // zero.
        int w = kWeights[r.get(k == 0 ? 3 : 4)];
        int v[4];
        for (int c = 0; c < 4; ++c) v[c] = interpolate(expand(q[0][c], p0), expand(q[1][c], p1), w);
        out[k] = Rgba8{static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]),
                       static_cast<std::uint8_t>(v[2]), static_cast<std::uint8_t>(v[3])};
    }
    return out;
}

std::vector<std::uint8_t> encode_bc7(const Image& image) {
    const int bw = blocks_across(image.width), bh = blocks_across(image.height);
    // The output holds 16 bytes per block, in row-major block order.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(bw) * bh * 16);
    // Each task encodes one block row and writes only that row's bytes of out, so the tasks never
    // share output bytes.
    parallel_for(bh, [&](int by) {
        for (int bx = 0; bx < bw; ++bx) {
            Bc7Block b = encode_bc7_block(gather_block(image, bx, by));
            std::memcpy(&out[(static_cast<std::size_t>(by) * bw + bx) * 16], b.data(), 16);
        }
    });
    return out;
}

Result<Image> decode_bc7(std::span<const std::uint8_t> blocks, int width, int height) {
    const int bw = blocks_across(width), bh = blocks_across(height);
    // Data that is too short is rejected before any block is read; trailing extra bytes are
    // ignored.
    if (blocks.size() < static_cast<std::size_t>(bw) * bh * 16) {
        return fail("BC7 data too short for a " + std::to_string(width) + "x" +
                    std::to_string(height) + " image");
    }
    Image out(width, height);
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            Bc7Block b;
            std::memcpy(b.data(), &blocks[(static_cast<std::size_t>(by) * bw + bx) * 16], 16);
            auto px = decode_bc7_block(b);
            // The first block that fails to decode ends the whole decode with its error, and the
            // partly filled image is dropped.
            if (!px) return std::unexpected(px.error());
            scatter_block(out, bx, by, *px);
        }
    }
    return out;
}

}  // namespace qnr::assetgen
