#include "tools/assetgen/ui_atlas.hpp"

#include <algorithm>
#include <cmath>

namespace qnr::assetgen {
namespace {

constexpr int kAtlasSize = 64;
// The frame is drawn as one 36 x 36 window; its three bands of cells are
// then placed at rows 0, 12 and 36 of the atlas.
constexpr int kFrame = 3 * kUiCell;

struct Paint {
    float r, g, b, a;  // sRGB colour, straight alpha
};

Paint over(Paint top, Paint under) {
    float a = top.a + under.a * (1 - top.a);
    if (a <= 0) return {top.r, top.g, top.b, 0};
    auto ch = [&](float t, float u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
    return {ch(top.r, under.r), ch(top.g, under.g), ch(top.b, under.b), a};
}

// Signed distance from a pixel centre to a rounded rectangle's edge
// (negative inside).
float rounded_rect_distance(float x, float y, float w, float h, float radius) {
    float qx = std::fabs(x - w / 2) - (w / 2 - radius);
    float qy = std::fabs(y - h / 2) - (h / 2 - radius);
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

float band(float d, float from, float to) {
    // Coverage of the distance band [from, to] with a one-pixel soft edge.
    return std::clamp(std::min(d - from, to - d) + 0.5f, 0.0f, 1.0f);
}

Paint frame_pixel(int x, int y) {
    const float px = x + 0.5f, py = y + 0.5f;
    const float d = rounded_rect_distance(px, py, kFrame, kFrame, 5.0f);
    const Paint outline{0.02f, 0.03f, 0.05f, 0.75f};
    const Paint rim{0.50f, 0.62f, 0.78f, 1.0f};
    const Paint body{0.06f, 0.08f, 0.11f, 0.86f};
    // The title bar is the top 12 pixels: a soft gradient over the body and
    // a thin line under it.
    Paint inside = body;
    if (py < kUiCell) {
        float t = py / kUiCell;
        inside = Paint{0.17f - 0.06f * t, 0.22f - 0.07f * t, 0.31f - 0.09f * t, 0.93f};
    }
    if (y == kUiCell - 1) inside = Paint{0.30f, 0.38f, 0.50f, 0.95f};
    Paint p{outline.r, outline.g, outline.b, 0};
    p = over(Paint{outline.r, outline.g, outline.b, outline.a * band(d, -1.0f, 0.0f)}, p);
    p = over(Paint{rim.r, rim.g, rim.b, rim.a * band(d, -2.0f, -1.0f)}, p);
    float fill = std::clamp(-2.0f - d + 0.5f, 0.0f, 1.0f);
    p = over(Paint{inside.r, inside.g, inside.b, inside.a * fill}, p);
    return p;
}

Rgba8 to_pixel(Paint p) {
    return Rgba8{to_unorm8(p.r), to_unorm8(p.g), to_unorm8(p.b), to_unorm8(p.a)};
}

}  // namespace

Image make_ui_atlas() {
    Image atlas(kAtlasSize, kAtlasSize);
    // Transparent pixels carry the outline colour, so filtering at the frame's
    // rim never pulls in black.
    for (auto& p : atlas.pixels) p = Rgba8{5, 8, 13, 0};
    for (int ay = 0; ay < 4 * kUiCell; ++ay) {
        // Row 24 is not used by the frame; it repeats the middle band so the
        // bottom band's upper neighbour continues the frame.
        int fy = ay < 2 * kUiCell ? ay : (ay < 3 * kUiCell ? ay - kUiCell : ay - kUiCell);
        for (int ax = 0; ax < kFrame; ++ax) atlas.at(ax, ay) = to_pixel(frame_pixel(ax, fy));
    }
    for (int y = 0; y < kUiCell; ++y)
        for (int x = 4 * kUiCell; x < 5 * kUiCell; ++x) atlas.at(x, y) = Rgba8{255, 255, 255, 255};
    return atlas;
}

Image assemble_window(const Image& atlas, int width, int height) {
    Image out(width, height);
    auto source = [&](int x, int y) {
        // Which cell column and row of the atlas covers this window pixel.
        int cx = x < kUiCell ? x
                             : (x >= width - kUiCell ? 2 * kUiCell + x - (width - kUiCell)
                                                     : kUiCell + (x - kUiCell) % kUiCell);
        int cy = y < kUiCell ? y
                             : (y >= height - kUiCell ? 3 * kUiCell + y - (height - kUiCell)
                                                      : kUiCell + (y - kUiCell) % kUiCell);
        return atlas.at(cx, cy);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.at(x, y) = source(x, y);
    return out;
}

}  // namespace qnr::assetgen
