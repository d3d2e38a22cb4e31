/*
 * Encodes and decodes opaque BC7 mode 1 blocks. encode_mode1 scores all 64 partitions by how far
 * each subset's pixels lie from their own principal colour line, then fully fits only the two
 * lowest-scoring partitions and keeps the one with less error. Each subset is fitted by
 * fit_subset: endpoints come from the extent of the pixels along the principal axis, quantize
 * tries both p-bits, evaluate picks each pixel's nearest palette entry, and one least-squares
 * refit may improve the result. Before packing, endpoints are swapped where needed so that each
 * anchor index fits in one bit less. decode_mode1 reads the fields back in the same order.
 */
#include "tools/assetgen/bc7_mode1.hpp"

#include <algorithm>
#include <cmath>

namespace qnr::assetgen::bc7 {
namespace {

// Weights out of 64 for the eight 3-bit indices, as interpolate uses them; for example endpoints 0
// and 255 at index 4 (weight 37) give (37 * 255 + 32) >> 6 = 147. The table is symmetric, with
// kWeights3[7 - i] == 64 - kWeights3[i], which the anchor flip in encode_mode1 relies on.
constexpr int kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};

// The 64 two-subset partitions: bit i set means pixel i is in subset 1.
constexpr std::uint16_t kPartitions[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80,
    0xE800, 0xFFE8, 0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310,
    0x3100, 0x8CCE, 0x088C, 0x3110, 0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA,
    0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696, 0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC,
    0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720, 0xC936, 0x936C, 0x39C6,
    0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22,
};

// The pixel of subset 1 whose index is stored with one bit less.
constexpr std::uint8_t kAnchor2[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8, 2,  2, 8,
    8,  15, 2,  8,  2,  2,  8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2, 8,  2, 2,
    2,  15, 15, 6,  6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2, 15,
};

// Returns 0 or 1 by testing bit `pixel` of the partition mask; pixel is the row-major position
// 0..15.
int subset_of(int partition, int pixel) {
    return (kPartitions[partition] >> pixel) & 1;
}

// 6-bit channel plus p-bit to 8 bits: the 7-bit value with its top bit repeated.
int expand(int q, int p) {
    // Worked example: q = 32, p = 0 gives v = 64, then (128 | 1) = 129. q = 63, p = 1 gives 255,
    // and q = 0, p = 0 gives 0, so the full 0..255 range is reachable.
    int v = (q << 1) | p;
    return (v << 1) | (v >> 6);
}

// Result of fitting one subset: q holds [endpoint][channel] 6-bit values, p is the shared p-bit,
// and index is meaningful only for member pixels (the others stay 0). An error of -1 marks a fit
// that was never evaluated, which the callers' "first or better" tests use as the start.
struct SubsetFit {
    int q[2][3] = {};
    int p = 0;
    std::uint8_t index[16] = {};
    long error = -1;
};

// Builds the 8-colour palette from the expanded endpoints, then gives each member pixel the
// palette entry with the smallest squared RGB distance. On equal distance the lower index wins
// because the comparison is strict. The error is the sum of those distances over members only.
SubsetFit evaluate(const std::array<Rgba8, 16>& px, std::uint16_t members, const int q[2][3],
                   int p) {
    int palette[8][3];
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 8; ++i)
            palette[i][c] = interpolate(expand(q[0][c], p), expand(q[1][c], p), kWeights3[i]);
    }
    SubsetFit fit;
    // q is two rows of three ints laid out contiguously, so six ints copy both endpoints.
    std::copy(&q[0][0], &q[0][0] + 6, &fit.q[0][0]);
    fit.p = p;
    fit.error = 0;
    for (int k = 0; k < 16; ++k) {
        if (!((members >> k) & 1)) continue;
        const int v[3] = {px[k].r, px[k].g, px[k].b};
        long best = -1;
        int best_i = 0;
        for (int i = 0; i < 8; ++i) {
            long d = 0;
            for (int c = 0; c < 3; ++c) d += (palette[i][c] - v[c]) * (palette[i][c] - v[c]);
            if (best < 0 || d < best) best = d, best_i = i;
        }
        fit.index[k] = static_cast<std::uint8_t>(best_i);
        fit.error += best;
    }
    return fit;
}

// Converts float endpoints in 0..255 to 6-bit values once for each p-bit and keeps the better fit.
// For example, lo = 200 with p = 1 gives 200 * 127 / 255 = 99.6, then (99.6 - 1) * 0.5 = 49.3, so
// q = 49, which expands to 199. With p = 0 it gives 49.8, so q = 50, which expands to 201. On
// equal error p = 0 is kept.
SubsetFit quantize(const std::array<Rgba8, 16>& px, std::uint16_t members, const float lo[3],
                   const float hi[3]) {
    SubsetFit best;
    for (int p = 0; p < 2; ++p) {
        int q[2][3];
        for (int c = 0; c < 3; ++c) {
            // Nearest stored 7-bit value with this p-bit, ignoring the small
            // effect of the repeated top bit.
            q[0][c] = std::clamp(
                static_cast<int>(std::lround((lo[c] * 127.0f / 255.0f - p) * 0.5f)), 0, 63);
            q[1][c] = std::clamp(
                static_cast<int>(std::lround((hi[c] * 127.0f / 255.0f - p) * 0.5f)), 0, 63);
        }
        SubsetFit f = evaluate(px, members, q, p);
        if (best.error < 0 || f.error < best.error) best = f;
    }
    return best;
}

// mean and axis are in 8-bit RGB units; axis is of unit length once principal_line has iterated at
// least once.
struct Line {
    float mean[3] = {0, 0, 0};
    float axis[3] = {0, 0, 0};
    float residual = 0;  // squared distance of the pixels from the line
};

// Computes the members' mean and unnormalised covariance, then runs six power-iteration steps
// starting from the grey diagonal to approximate the dominant axis. lambda, the length of cov *
// axis at the last step, approximates the largest eigenvalue, so trace - lambda is the scatter
// left off the line. With no members the zero Line is returned. A block of one flat colour has
// zero covariance, so the loop breaks at once and the residual is 0.
Line principal_line(const std::array<Rgba8, 16>& px, std::uint16_t members) {
    Line line;
    int n = 0;
    for (int k = 0; k < 16; ++k) {
        if (!((members >> k) & 1)) continue;
        line.mean[0] += px[k].r, line.mean[1] += px[k].g, line.mean[2] += px[k].b;
        ++n;
    }
    if (n == 0) return line;
    for (float& m : line.mean) m /= static_cast<float>(n);
    float cov[3][3] = {};
    for (int k = 0; k < 16; ++k) {
        if (!((members >> k) & 1)) continue;
        const float d[3] = {px[k].r - line.mean[0], px[k].g - line.mean[1], px[k].b - line.mean[2]};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) cov[i][j] += d[i] * d[j];
    }
    float axis[3] = {0.577f, 0.577f, 0.577f};
    float lambda = 0;
    for (int it = 0; it < 6; ++it) {
        float next[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) next[i] += cov[i][j] * axis[j];
        float len = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
        if (len < 1e-9f) break;
        lambda = len;
        for (int i = 0; i < 3; ++i) axis[i] = next[i] / len;
    }
    std::copy(axis, axis + 3, line.axis);
    // Clamped at zero because the eigenvalue estimate can slightly exceed the trace through float
    // rounding.
    line.residual = std::max(0.0f, cov[0][0] + cov[1][1] + cov[2][2] - lambda);
    return line;
}

// Projects the members onto the principal axis. tmin and tmax start at 0, so the span always
// includes the mean. Ends outside 0..255 are clamped per channel. After quantising, it solves the
// 2x2 normal equations of sum |u*lo + w*hi - v|^2 for the chosen indices by Cramer's rule.
SubsetFit fit_subset(const std::array<Rgba8, 16>& px, std::uint16_t members) {
    Line line = principal_line(px, members);
    float tmin = 0, tmax = 0;
    for (int k = 0; k < 16; ++k) {
        if (!((members >> k) & 1)) continue;
        const float d[3] = {px[k].r - line.mean[0], px[k].g - line.mean[1], px[k].b - line.mean[2]};
        float t = d[0] * line.axis[0] + d[1] * line.axis[1] + d[2] * line.axis[2];
        tmin = std::min(tmin, t), tmax = std::max(tmax, t);
    }
    float lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
        lo[c] = std::clamp(line.mean[c] + tmin * line.axis[c], 0.0f, 255.0f);
        hi[c] = std::clamp(line.mean[c] + tmax * line.axis[c], 0.0f, 255.0f);
    }
    SubsetFit best = quantize(px, members, lo, hi);
    // One least-squares refit of the endpoints for the chosen indices.
    float aa = 0, ab = 0, bb = 0, ax[3] = {0, 0, 0}, bx[3] = {0, 0, 0};
    for (int k = 0; k < 16; ++k) {
        if (!((members >> k) & 1)) continue;
        float w = kWeights3[best.index[k]] / 64.0f, u = 1 - w;
        const float v[3] = {float(px[k].r), float(px[k].g), float(px[k].b)};
        aa += u * u, ab += u * w, bb += w * w;
        for (int c = 0; c < 3; ++c) ax[c] += u * v[c], bx[c] += w * v[c];
    }
    // det is near zero when all members share one weight, for example all at index 0 (bb = ab =
    // 0); then no refit is tried.
    float det = aa * bb - ab * ab;
    if (std::fabs(det) > 1e-6f) {
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::clamp((ax[c] * bb - bx[c] * ab) / det, 0.0f, 255.0f);
            hi[c] = std::clamp((bx[c] * aa - ax[c] * ab) / det, 0.0f, 255.0f);
        }
        SubsetFit f = quantize(px, members, lo, hi);
        // The refit replaces the first fit only when it is strictly better after quantisation.
        if (f.error < best.error) best = f;
    }
    return best;
}

}  // namespace

// Partitions are compared on their combined line residual, which is cheap, instead of running a
// full fit on all 64; only ranks 0 and 1 get a full fit. ~one gives subset 0 as the 16-bit
// complement of the subset-1 mask.
std::optional<Mode1Encoding> encode_mode1(const std::array<Rgba8, 16>& px) {
    for (const Rgba8& p : px)
        if (p.a != 255) return std::nullopt;
    // Rank the partitions by how well two colour lines could fit them, then
    // encode the two most promising ones properly.
    float score[64];
    for (int p = 0; p < 64; ++p) {
        const std::uint16_t one = kPartitions[p];
        score[p] = principal_line(px, static_cast<std::uint16_t>(~one)).residual +
                   principal_line(px, one).residual;
    }
    int order[64];
    for (int p = 0; p < 64; ++p) order[p] = p;
    // Ties are broken by the lower partition number so that the same block always picks the same
    // partitions.
    std::partial_sort(order, order + 2, order + 64, [&](int a, int b) {
        return score[a] < score[b] || (score[a] == score[b] && a < b);
    });

    std::optional<Mode1Encoding> best;
    for (int rank = 0; rank < 2; ++rank) {
        const int part = order[rank];
        const std::uint16_t one = kPartitions[part];
        SubsetFit fits[2] = {fit_subset(px, static_cast<std::uint16_t>(~one)), fit_subset(px, one)};
        const long error = fits[0].error + fits[1].error;
        // The rank-1 candidate replaces rank 0 only when its error is strictly lower.
        if (best && error >= best->error) continue;
        // Each subset's anchor index is stored without its top bit, which
        // must therefore be zero: mirror the subset's indices where it is not.
        const int anchors[2] = {0, kAnchor2[part]};
        std::uint8_t index[16];
        for (int k = 0; k < 16; ++k) index[k] = fits[subset_of(part, k)].index[k];
        for (int s = 0; s < 2; ++s) {
            // Bit 2 set means the anchor's top index bit would be 1. Swapping the subset's
            // endpoints and replacing every index i with 7 - i gives the same colours (the weights
            // are symmetric), so the error is unchanged and the anchor's index drops to 0..3. For
            // example, index 5 becomes 2.
            if (index[anchors[s]] & 4) {
                std::swap(fits[s].q[0], fits[s].q[1]);
                for (int k = 0; k < 16; ++k)
                    if (subset_of(part, k) == s) index[k] = static_cast<std::uint8_t>(7 - index[k]);
            }
        }
        Block block;
        BitWriter w(block);
        // The mode is a run of zeros ended by a one, written from bit 0, so value 2 in 2 bits
        // means bit 0 = 0 and bit 1 = 1.
        w.put(1u << 1, 2);  // mode 1
        w.put(static_cast<unsigned>(part), 6);
        // Order: for each channel R, G, B, subset 0 endpoints 0 and 1, then subset 1 endpoints 0
        // and 1. That is 12 values of 6 bits (72 bits), and decode_mode1 reads them in the same
        // order.
        for (int c = 0; c < 3; ++c)
            for (int s = 0; s < 2; ++s)
                for (int e = 0; e < 2; ++e) w.put(static_cast<unsigned>(fits[s].q[e][c]), 6);
        w.put(static_cast<unsigned>(fits[0].p), 1);
        w.put(static_cast<unsigned>(fits[1].p), 1);
        // 8 + 72 + 2 + (14 * 3 + 2 * 2) = 128 bits, which fills the block exactly.
        for (int k = 0; k < 16; ++k) w.put(index[k], (k == anchors[0] || k == anchors[1]) ? 2 : 3);
        best = Mode1Encoding{block, error};
    }
    return best;
}

int second_anchor(int p) {
    return kAnchor2[p];
}

// Expects a mode 1 block: the two mode bits are skipped without being checked. Anchor pixels read
// 2 bits, whose top bit is implied zero, so they index kWeights3[0..3]. Alpha is always 255.
std::array<Rgba8, 16> decode_mode1(const Block& block) {
    BitReader r(block);
    r.get(2);
    const int part = static_cast<int>(r.get(6));
    int q[2][2][3];  // subset, endpoint, channel
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 2; ++s)
            for (int e = 0; e < 2; ++e) q[s][e][c] = static_cast<int>(r.get(6));
    const int p[2] = {static_cast<int>(r.get(1)), static_cast<int>(r.get(1))};
    std::array<Rgba8, 16> out;
    for (int k = 0; k < 16; ++k) {
        const int s = subset_of(part, k);
        const bool anchor = k == 0 || k == kAnchor2[part];
        const int w = kWeights3[r.get(anchor ? 2 : 3)];
        int v[3];
        for (int c = 0; c < 3; ++c)
            v[c] = interpolate(expand(q[s][0][c], p[s]), expand(q[s][1][c], p[s]), w);
        out[k] = Rgba8{static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]),
                       static_cast<std::uint8_t>(v[2]), 255};
    }
    return out;
}

}  // namespace qnr::assetgen::bc7
