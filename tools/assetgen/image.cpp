/*
 * Colour helpers and mip generation for the generator's images: byte conversion with clamping, and
 * the sRGB transfer curves in both directions. A box-filtered mip chain averages in linear light,
 * in raw values, or as renormalised normals, depending on the filter. blur_wrapped is a box blur
 * on a float Plane whose window wraps past the edges.
 */
#include "tools/assetgen/image.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace qnr::assetgen {

std::uint8_t to_unorm8(float v) {
    // The negated test also sends NaN to 0. Example: 0.5 becomes 127.5, which lround turns into
    // 128.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

float srgb_to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb(float c) {
    // Negative input is clamped first, since pow of a negative base with a fractional exponent
    // gives NaN.
    if (c <= 0.0f) return 0.0f;
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// Counts levels down to 1 along the longer side: 1024 × 512 gives 11, and 600 gives 10 (300, 150,
// 75, 37, 18, 9, 4, 2, 1). This matches what mip_chain produces.
int full_mip_count(int width, int height) {
    int n = 1;
    int s = std::max(width, height);
    while (s > 1) {
        s /= 2;
        ++n;
    }
    return n;
}

namespace {

// Built once and indexed by byte value, so downsampling does no pow per pixel.
const std::array<float, 256>& srgb_table() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = srgb_to_linear(static_cast<float>(i) / 255.0f);
        return t;
    }();
    return table;
}

// Each output pixel averages a 2 × 2 block. The clamp covers a side of 1, where both taps read the
// single row or column.
Image downsample(const Image& src, MipFilter filter) {
    int w = std::max(1, src.width / 2);
    int h = std::max(1, src.height / 2);
    Image out(w, h);
    const auto& lin = srgb_table();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    int sx = std::min(2 * x + dx, src.width - 1);
                    int sy = std::min(2 * y + dy, src.height - 1);
                    const Rgba8& p = src.at(sx, sy);
                    if (filter == MipFilter::Srgb) {
                        acc[0] += lin[p.r];
                        acc[1] += lin[p.g];
                        acc[2] += lin[p.b];
                    } else {
                        acc[0] += p.r / 255.0f;
                        acc[1] += p.g / 255.0f;
                        acc[2] += p.b / 255.0f;
                    }
                    // Alpha is always a plain average, whatever the filter.
                    acc[3] += p.a / 255.0f;
                }
            }
            for (float& a : acc) a *= 0.25f;
            Rgba8& o = out.at(x, y);
            if (filter == MipFilter::Srgb) {
                o.r = to_unorm8(linear_to_srgb(acc[0]));
                o.g = to_unorm8(linear_to_srgb(acc[1]));
                o.b = to_unorm8(linear_to_srgb(acc[2]));
            } else if (filter == MipFilter::Normal) {
                // Decodes from [0, 1] to [-1, 1] and renormalises, since averaging shortens the
                // vector. A zero-length average becomes straight up, (0, 0, 1).
                float nx = acc[0] * 2 - 1, ny = acc[1] * 2 - 1, nz = acc[2] * 2 - 1;
                float len = std::sqrt(nx * nx + ny * ny + nz * nz);
                if (len < 1e-6f) {
                    nx = 0, ny = 0, nz = 1, len = 1;
                }
                o.r = to_unorm8(nx / len * 0.5f + 0.5f);
                o.g = to_unorm8(ny / len * 0.5f + 0.5f);
                o.b = to_unorm8(nz / len * 0.5f + 0.5f);
            } else {
                o.r = to_unorm8(acc[0]);
                o.g = to_unorm8(acc[1]);
                o.b = to_unorm8(acc[2]);
            }
            o.a = to_unorm8(acc[3]);
        }
    }
    return out;
}

}  // namespace

std::vector<Image> mip_chain(const Image& top, MipFilter filter) {
    std::vector<Image> chain;
    chain.push_back(top);
    // Each level floors both sides by half, with a minimum of 1, so the chain ends with a 1 × 1
    // level.
    while (chain.back().width > 1 || chain.back().height > 1) {
        chain.push_back(downsample(chain.back(), filter));
    }
    return chain;
}

// Each pass starts with the window centred on 0 and slides it, adding the entering sample and
// dropping the leaving one. Reads go through wrapped at indices from -radius to size + radius.
// Example: radius 2 gives 5 taps, each weighted 0.2.
Plane blur_wrapped(const Plane& in, int radius) {
    // Two separable running-sum passes: cost independent of the radius.
    const int w = in.width, h = in.height;
    const float norm = 1.0f / static_cast<float>(2 * radius + 1);
    Plane tmp(w, h), out(w, h);
    for (int y = 0; y < h; ++y) {
        float sum = 0;
        for (int k = -radius; k <= radius; ++k) sum += in.wrapped(k, y);
        for (int x = 0; x < w; ++x) {
            tmp.at(x, y) = sum * norm;
            sum += in.wrapped(x + radius + 1, y) - in.wrapped(x - radius, y);
        }
    }
    for (int x = 0; x < w; ++x) {
        float sum = 0;
        for (int k = -radius; k <= radius; ++k) sum += tmp.wrapped(x, k);
        for (int y = 0; y < h; ++y) {
            out.at(x, y) = sum * norm;
            sum += tmp.wrapped(x, y + radius + 1) - tmp.wrapped(x, y - radius);
        }
    }
    return out;
}

}  // namespace qnr::assetgen
