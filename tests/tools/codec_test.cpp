// Every encoder decoded back against its source, within a stated bound.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tools/assetgen/bc7.hpp"
#include "tools/assetgen/random.hpp"
#include "tools/assetgen/squish_codec.hpp"

namespace {

using namespace qnr::assetgen;

struct Pattern {
    const char* name;
    std::function<Rgba8(int x, int y, Rng&)> pixel;
};

// Pictures of the kinds we ship: flat areas, smooth ramps, hard UI edges,
// and plain noise as the worst case.
const std::vector<Pattern>& patterns() {
    static const std::vector<Pattern> p = {
        {"flat",
         [](int, int, Rng&) {
             return Rgba8{37, 142, 201, 255};
         }},
        {"ramp",
         [](int x, int y, Rng&) {
             return Rgba8{static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(y * 2 + 40),
                          static_cast<std::uint8_t>(200 - x - y), 255};
         }},
        {"translucent edge",
         [](int x, int, Rng&) {
             return (x % 12) < 6 ? Rgba8{20, 24, 32, 200} : Rgba8{150, 180, 220, 255};
         }},
        {"noise",
         [](int, int, Rng& r) {
             return Rgba8{static_cast<std::uint8_t>(r.next()), static_cast<std::uint8_t>(r.next()),
                          static_cast<std::uint8_t>(r.next()), 255};
         }},
    };
    return p;
}

Image make(const Pattern& p, int w, int h) {
    Rng rng(42);
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.at(x, y) = p.pixel(x, y, rng);
    return img;
}

// Root mean square and worst difference over the channels that count.
struct Diff {
    double rms = 0;
    int worst = 0;
};

Diff compare(const Image& a, const Image& b, bool alpha, bool red_only) {
    double sum = 0;
    int n = 0, worst = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const int va[4] = {a.pixels[i].r, a.pixels[i].g, a.pixels[i].b, a.pixels[i].a};
        const int vb[4] = {b.pixels[i].r, b.pixels[i].g, b.pixels[i].b, b.pixels[i].a};
        int channels = red_only ? 1 : (alpha ? 4 : 3);
        for (int c = 0; c < channels; ++c) {
            int d = std::abs(va[c] - vb[c]);
            worst = std::max(worst, d);
            sum += d * d;
            ++n;
        }
    }
    return {std::sqrt(sum / n), worst};
}

TEST(Bc7, DecodedBlocksStayCloseToTheirSource) {
    // Bounds per pattern: (rms, worst) in 8-bit steps.
    const std::map<std::string, std::pair<double, int>> bounds = {{"flat", {0.6, 1}},
                                                                  {"ramp", {1.5, 4}},
                                                                  {"translucent edge", {1.0, 3}},
                                                                  {"noise", {60, 200}}};
    for (const Pattern& p : patterns()) {
        Image src = make(p, 32, 32);
        auto decoded = decode_bc7(encode_bc7(src), 32, 32);
        ASSERT_TRUE(decoded) << p.name;
        Diff d = compare(src, *decoded, true, false);
        EXPECT_LE(d.rms, bounds.at(p.name).first) << p.name;
        EXPECT_LE(d.worst, bounds.at(p.name).second) << p.name;
    }
}

TEST(Bc7, ChoosesTheModeThatFitsTheBlock) {
    // Translucent pixels need mode 6 (the only alpha mode we write): six zero
    // bits, then a one.
    auto translucent = encode_bc7(make(patterns()[2], 4, 4));
    ASSERT_EQ(translucent.size(), 16u);
    EXPECT_EQ(translucent[0] & 0x7F, 0x40);
    // Three opaque colours, not on one line: red on the left, blue and green
    // on the right. Mode 1 (a zero bit, then a one) splits them in two
    // subsets and reproduces them almost exactly.
    Image two(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            two.at(x, y) = x < 2 ? Rgba8{200, 30, 40, 255}
                                 : (y % 2 ? Rgba8{20, 90, 210, 255} : Rgba8{30, 200, 60, 255});
    auto split = encode_bc7(two);
    EXPECT_EQ(split[0] & 0x03, 0x02);
    auto decoded = decode_bc7(split, 4, 4);
    ASSERT_TRUE(decoded);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(decoded->pixels[i].r, two.pixels[i].r, 3);
        EXPECT_NEAR(decoded->pixels[i].g, two.pixels[i].g, 3);
        EXPECT_NEAR(decoded->pixels[i].b, two.pixels[i].b, 3);
    }
}

TEST(Bc7, DecoderRejectsOtherModes) {
    Bc7Block block{};
    block[0] = 0x01;  // mode 0
    EXPECT_FALSE(decode_bc7_block(block));
    EXPECT_FALSE(decode_bc7(std::vector<std::uint8_t>(8), 4, 4));
}

TEST(Bc7, SmallMipLevelsRepeatTheirEdge) {
    Image src(2, 1);
    src.at(0, 0) = Rgba8{255, 0, 0, 255};
    src.at(1, 0) = Rgba8{0, 0, 255, 255};
    auto decoded = decode_bc7(encode_bc7(src), 2, 1);
    ASSERT_TRUE(decoded);
    EXPECT_LE(compare(src, *decoded, true, false).worst, 2);
}

TEST(Squish, Bc1AndBc4DecodeCloseToTheirSource) {
    struct Case {
        const char* pattern;
        bool bc4;
        double rms;
    };
    // BC1 has 5:6:5 endpoints and four colours per block; BC4 has eight
    // levels between 8-bit endpoints.
    const Case cases[] = {
        {"flat", false, 4.0}, {"ramp", false, 6.0}, {"flat", true, 0.5}, {"ramp", true, 2.0}};
    for (const Case& c : cases) {
        const Pattern* p = nullptr;
        for (const Pattern& q : patterns())
            if (std::string(q.name) == c.pattern) p = &q;
        Image src = make(*p, 16, 16);
        auto decoded =
            c.bc4 ? decode_bc4(encode_bc4(src), 16, 16) : decode_bc1(encode_bc1(src), 16, 16);
        ASSERT_TRUE(decoded);
        EXPECT_LE(compare(src, *decoded, false, c.bc4).rms, c.rms)
            << c.pattern << (c.bc4 ? " BC4" : " BC1");
    }
}

}  // namespace
