// Compares a captured frame with its golden image.
//
//   golden_compare [--exact] [--mask X,Y,W,H]... EXPECTED.png ACTUAL.png DIFF.png
//
// A pixel is off when any of its colour channels differs by more than 5 (of
// 255); the frame passes while at most 0.1 % of the compared pixels are off.
// A second rule sees what moves every pixel a little: the mean of each
// channel over every 16 x 16 tile (the last row and column of tiles may be
// smaller; masked pixels are left out) must stay within 1.5/255 of the
// golden's. Noise and edges stay under the per-pixel rule, since they move
// single pixels far but a tile's mean little; a dimmer lawn or sky moves
// every pixel of the tile the same way.
// --exact allows no difference at all (two captures of one still frame).
// Masked rectangles hold live figures and are not compared. Alpha is ignored:
// the window has none.
//
// On a failure DIFF.png shows the expected frame dimmed to grey, the off
// pixels in red, pixels that differ within the tolerance in yellow, the
// masked rectangles tinted blue and the tiles whose mean moved too far
// outlined in magenta; its path is printed. Exit status: 0 pass,
// 1 fail, 2 unusable input.

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb;
};

struct Rect {
    long x, y, w, h;
    bool contains(long px, long py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

bool read_png(const char* path, Image& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        std::fprintf(stderr, "golden_compare: cannot read %s: %s\n", path, image.message);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    out.width = image.width;
    out.height = image.height;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "golden_compare: cannot decode %s: %s\n", path, image.message);
        png_image_free(&image);
        return false;
    }
    return true;
}

bool write_png(const char* path, const Image& in) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = in.width;
    image.height = in.height;
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path, 0, in.rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "golden_compare: cannot write %s: %s\n", path, image.message);
        return false;
    }
    return true;
}

constexpr std::uint32_t kTile = 16;
// In 255ths of full scale, as the per-pixel tolerance.
constexpr double kTileMeanTolerance = 1.5;

struct TileResult {
    std::uint64_t off = 0;
    std::uint64_t compared = 0;
    double largest = 0.0;  // the largest difference of a channel's tile mean
};

// Outlines a tile of the difference image.
void outline_tile(Image& diff, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                  std::uint32_t y1) {
    for (std::uint32_t y = y0; y < y1; ++y) {
        for (std::uint32_t x = x0; x < x1; ++x) {
            if (x != x0 && x != x1 - 1 && y != y0 && y != y1 - 1) continue;
            std::uint8_t* d = &diff.rgb[(std::size_t{y} * diff.width + x) * 3];
            d[0] = 255, d[1] = 0, d[2] = 255;
        }
    }
}

template <class Masked>
TileResult compare_tile_means(const Image& expected, const Image& actual, Masked&& masked,
                              Image& diff) {
    TileResult out;
    for (std::uint32_t y0 = 0; y0 < expected.height; y0 += kTile) {
        for (std::uint32_t x0 = 0; x0 < expected.width; x0 += kTile) {
            const std::uint32_t x1 = std::min(expected.width, x0 + kTile);
            const std::uint32_t y1 = std::min(expected.height, y0 + kTile);
            std::int64_t sums[3] = {0, 0, 0};  // expected minus actual, per channel
            std::uint64_t n = 0;
            for (std::uint32_t y = y0; y < y1; ++y) {
                for (std::uint32_t x = x0; x < x1; ++x) {
                    if (masked(x, y)) continue;
                    const std::size_t at = (std::size_t{y} * expected.width + x) * 3;
                    for (int c = 0; c < 3; ++c)
                        sums[c] += expected.rgb[at + c] - actual.rgb[at + c];
                    ++n;
                }
            }
            if (n == 0) continue;
            ++out.compared;
            double worst = 0.0;
            for (std::int64_t sum : sums) {
                worst =
                    std::max(worst, std::abs(static_cast<double>(sum)) / static_cast<double>(n));
            }
            out.largest = std::max(out.largest, worst);
            if (worst > kTileMeanTolerance) {
                ++out.off;
                outline_tile(diff, x0, y0, x1, y1);
            }
        }
    }
    return out;
}

bool parse_rect(const char* text, Rect& r) {
    char tail = 0;
    return std::sscanf(text, "%ld,%ld,%ld,%ld%c", &r.x, &r.y, &r.w, &r.h, &tail) == 4 && r.w > 0 &&
           r.h > 0;
}

int usage() {
    std::fputs(
        "usage: golden_compare [--exact] [--mask X,Y,W,H]... EXPECTED.png ACTUAL.png DIFF.png\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool exact = false;
    std::vector<Rect> masks;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--exact") == 0) {
            exact = true;
        } else if (std::strcmp(argv[i], "--mask") == 0) {
            Rect r{};
            if (i + 1 >= argc || !parse_rect(argv[i + 1], r)) return usage();
            masks.push_back(r);
            ++i;
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.size() != 3) return usage();

    Image expected, actual;
    if (!read_png(paths[0], expected) || !read_png(paths[1], actual)) return 2;
    if (expected.width != actual.width || expected.height != actual.height) {
        std::printf("golden_compare: %s is %ux%u, %s is %ux%u\n", paths[0], expected.width,
                    expected.height, paths[1], actual.width, actual.height);
        return 1;
    }

    const int tolerance = exact ? 0 : 5;
    Image diff{expected.width, expected.height, std::vector<std::uint8_t>(expected.rgb.size())};
    std::uint64_t compared = 0, off = 0;
    int largest = 0;
    for (std::uint32_t y = 0; y < expected.height; ++y) {
        for (std::uint32_t x = 0; x < expected.width; ++x) {
            const std::size_t at = (std::size_t{y} * expected.width + x) * 3;
            const std::uint8_t* e = &expected.rgb[at];
            const std::uint8_t* a = &actual.rgb[at];
            std::uint8_t* d = &diff.rgb[at];
            const int grey = (e[0] + e[1] + e[2]) / 9;
            const bool masked = std::any_of(masks.begin(), masks.end(),
                                            [&](const Rect& r) { return r.contains(x, y); });
            if (masked) {
                d[0] = d[1] = static_cast<std::uint8_t>(grey);
                d[2] = static_cast<std::uint8_t>(std::min(255, grey + 96));
                continue;
            }
            ++compared;
            int worst = 0;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(e[c] - a[c]));
            largest = std::max(largest, worst);
            if (worst > tolerance) {
                ++off;
                d[0] = 255, d[1] = 0, d[2] = 0;
            } else if (worst > 0) {
                d[0] = 255, d[1] = 255, d[2] = 0;
            } else {
                d[0] = d[1] = d[2] = static_cast<std::uint8_t>(grey);
            }
        }
    }

    const TileResult tiles = compare_tile_means(
        expected, actual,
        [&](std::uint32_t x, std::uint32_t y) {
            return std::any_of(masks.begin(), masks.end(),
                               [&](const Rect& r) { return r.contains(x, y); });
        },
        diff);

    // At most 0.1 %: off * 1000 <= compared, in integers so that the limit
    // is exact at any size. Exact comparisons need no tile rule.
    const bool pass = exact ? off == 0 : off * 1000 <= compared && tiles.off == 0;
    std::printf(
        "%s: %llu of %llu pixels off by more than %d/255 (%.3f %%), largest difference %d; "
        "%llu of %llu tiles' means off by more than %.1f/255, largest tile-mean difference "
        "%.2f\n",
        paths[1], static_cast<unsigned long long>(off), static_cast<unsigned long long>(compared),
        tolerance,
        compared ? 100.0 * static_cast<double>(off) / static_cast<double>(compared) : 0.0, largest,
        static_cast<unsigned long long>(tiles.off), static_cast<unsigned long long>(tiles.compared),
        kTileMeanTolerance, tiles.largest);
    if (pass) return 0;
    if (!write_png(paths[2], diff)) return 2;
    std::printf("difference image: %s\n", paths[2]);
    return 1;
}
