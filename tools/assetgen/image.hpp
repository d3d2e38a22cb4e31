#pragma once
// In-memory pictures: 8-bit RGBA images (what the block encoders take) and
// float planes (what the generators compute with), plus mip-chain building.

#include <cstdint>
#include <vector>

namespace qnr::assetgen {

struct Rgba8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba8&) const = default;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgba8> pixels;

    Image() = default;
    Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h) {}
    Rgba8& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const Rgba8& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A single-channel float picture.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<float> values;

    Plane() = default;
    Plane(int w, int h, float fill = 0.0f)
        : width(w), height(h), values(static_cast<std::size_t>(w) * h, fill) {}
    float& at(int x, int y) { return values[static_cast<std::size_t>(y) * width + x]; }
    float at(int x, int y) const { return values[static_cast<std::size_t>(y) * width + x]; }
    // Reads with wrap-around, for pictures that tile.
    float wrapped(int x, int y) const {
        x %= width;
        y %= height;
        if (x < 0) x += width;
        if (y < 0) y += height;
        return at(x, y);
    }
};

// Float [0, 1] to an 8-bit channel, rounded and clamped.
std::uint8_t to_unorm8(float v);
float srgb_to_linear(float c);
float linear_to_srgb(float c);

// How a mip level is made from the one above.
enum class MipFilter {
    Linear,  // box filter on the stored values (data: normals, masks, SDFs)
    Srgb,    // colour channels averaged as light, alpha as stored
    Normal,  // averaged, then renormalised as tangent-space vectors
};

// The full chain from the image down to 1 x 1; level 0 is the image itself.
// Odd sizes are handled by clamping at the edge.
std::vector<Image> mip_chain(const Image& top, MipFilter filter);

// Number of levels of a full chain for the larger of the two sizes.
int full_mip_count(int width, int height);

// Box blur with wrap-around, radius r in pixels (tileable pictures only).
Plane blur_wrapped(const Plane& in, int radius);

}  // namespace qnr::assetgen
