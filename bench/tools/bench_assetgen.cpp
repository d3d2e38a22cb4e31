// Costs of the asset generator's expensive steps, per 256 x 256 image.

#include <benchmark/benchmark.h>

#include <cmath>

#include "tools/assetgen/bc7.hpp"
#include "tools/assetgen/galaxy.hpp"
#include "tools/assetgen/lawn.hpp"
#include "tools/assetgen/squish_codec.hpp"

namespace {

using namespace qnr::assetgen;

// A function-local static: the lawn albedo is made on the first call and then shared by reference,
// never copied per pass.
const Image& sample() {
    static const Image img = make_lawn(256, 7).albedo;
    return img;
}

// Root mean square error per channel of a decoded image, in 8-bit steps.
double rmse(const Image& a, const Image& b) {
    // Example: one pixel that differs by 2 in red only gives sum 4; divided by 4 channels that is
    // 1, and its root is 1.
    double sum = 0;
    // Loops over the pixels of a, so b must hold at least as many.
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const auto &p = a.pixels[i], &q = b.pixels[i];
        for (int d : {p.r - q.r, p.g - q.g, p.b - q.b, p.a - q.a}) sum += double(d) * d;
    }
    return std::sqrt(sum / (a.pixels.size() * 4.0));
}

void BM_Bc7Encode(benchmark::State& state) {
    // Declared outside the loop so that the last encoding is still there for the quality counter.
    std::vector<std::uint8_t> blocks;
    for (auto _ : state) {
        blocks = encode_bc7(sample());
        benchmark::DoNotOptimize(blocks);
    }
    // A 256 x 256 image holds 4096 blocks of 4 x 4 pixels, and items count those blocks.
    state.SetItemsProcessed(state.iterations() * 256 * 256 / 16);
    // Quality next to speed: the error of the grass picture after a round trip.
    state.counters["rmse"] = rmse(sample(), *decode_bc7(blocks, 256, 256));
}
BENCHMARK(BM_Bc7Encode)->Unit(benchmark::kMillisecond);

void BM_Bc1Encode(benchmark::State& state) {
    std::vector<std::uint8_t> blocks;
    for (auto _ : state) {
        blocks = encode_bc1(sample());
        benchmark::DoNotOptimize(blocks);
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256 / 16);
    Image opaque = sample();
    // The BC1 round trip is compared against a copy of the sample.
    state.counters["rmse"] = rmse(opaque, *decode_bc1(blocks, 256, 256));
}
BENCHMARK(BM_Bc1Encode)->Unit(benchmark::kMillisecond);

void BM_Bc4Encode(benchmark::State& state) {
    // No quality counter here: only speed is recorded.
    for (auto _ : state) benchmark::DoNotOptimize(encode_bc4(sample()));
    state.SetItemsProcessed(state.iterations() * 256 * 256 / 16);
}
BENCHMARK(BM_Bc4Encode)->Unit(benchmark::kMillisecond);

void BM_GalaxyFaces(benchmark::State& state) {
    // Six faces of 128 x 128: about 98 000 texels.
    for (auto _ : state) benchmark::DoNotOptimize(make_galaxy(128, 1));
    // One item per texel, 98 304 per call.
    state.SetItemsProcessed(state.iterations() * 6 * 128 * 128);
}
BENCHMARK(BM_GalaxyFaces)->Unit(benchmark::kMillisecond);

void BM_LawnMaps(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(make_lawn(256, 3));
    // One item per pixel of a 256 x 256 map, 65 536 per call.
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_LawnMaps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
