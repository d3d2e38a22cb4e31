// What reading our asset files costs: the height query the walker makes every
// input tick, and the one-off decodes at start-up.

#include <benchmark/benchmark.h>

#include <cmath>

#include "client/data/star_file.hpp"
#include "client/data/terrain.hpp"
#include "common/zstd_file.hpp"
#include "dds/dds.hpp"
#include "mesh/mesh.hpp"

namespace {

// Fills 513 x 513 samples as little-endian 16-bit heights, low byte first; the writes reach byte 2
// * 513 * 513 - 1, so kTerrainBytes must be at least that. At i = 0, j = 0 the height is 8000,
// stored as 0x40 then 0x1F.
std::vector<std::uint8_t> rolling_field() {
    std::vector<std::uint8_t> field(qnr::client::kTerrainBytes);
    for (std::uint32_t j = 0; j < 513; ++j) {
        for (std::uint32_t i = 0; i < 513; ++i) {
            // Heights swing between 4000 and 12000, so the cast to 16 bits never wraps.
            const double h = 8000.0 + 4000.0 * std::sin(i * 0.05) * std::cos(j * 0.04);
            const auto s = static_cast<std::uint16_t>(h);
            field[2 * (i + 513 * j)] = static_cast<std::uint8_t>(s & 0xFF);
            field[2 * (i + 513 * j) + 1] = static_cast<std::uint8_t>(s >> 8);
        }
    }
    return field;
}

void BM_TerrainHeight(benchmark::State& state) {
    // The from_bytes result is dereferenced directly, so the generated field must be accepted; it
    // is built once, outside the timed loop.
    const auto heights = *qnr::client::TerrainHeights::from_bytes(rolling_field());
    float x = -200.0f, z = 150.0f;
    // Each query moves x by +0.37 and z by -0.29, wrapping at 250 and -250, so successive calls
    // land on different points across a 500 x 500 square instead of repeating one point.
    for (auto _ : state) {
        benchmark::DoNotOptimize(qnr::client::terrain_height(heights, x, z));
        x += 0.37f;
        z -= 0.29f;
        if (x > 250.0f) x = -250.0f;
        if (z < -250.0f) z = 250.0f;
    }
}
BENCHMARK(BM_TerrainHeight);

void BM_DecompressTerrain(benchmark::State& state) {
    // Compressed once at level 19 before timing, so only decompression is measured; throughput
    // counts the decompressed bytes.
    const auto compressed = qnr::zstd::compress(rolling_field(), 19);
    for (auto _ : state) benchmark::DoNotOptimize(qnr::zstd::decompress(compressed));
    state.SetBytesProcessed(state.iterations() * qnr::client::kTerrainBytes);
}
BENCHMARK(BM_DecompressTerrain)->Unit(benchmark::kMicrosecond);

void BM_DecodeStars(benchmark::State& state) {
    std::vector<vessik::mesh::StarVertex> stars(static_cast<std::size_t>(state.range(0)));
    // Distinct x values keep the vertices from all being identical.
    for (std::size_t i = 0; i < stars.size(); ++i) stars[i].pos.x = static_cast<float>(i);
    std::vector<std::uint8_t> bytes;
    vessik::record::Writer w(bytes);
    qnr::client::encode_star_vertices(w, stars);
    for (auto _ : state) {
        // A fresh Reader each pass starts again at the first byte of the same encoding.
        vessik::record::Reader r(bytes);
        benchmark::DoNotOptimize(qnr::client::decode_star_vertices(r));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeStars)->Arg(8000)->Unit(benchmark::kMicrosecond);

void BM_DecodeMesh(benchmark::State& state) {
    vessik::mesh::Mesh mesh;
    std::vector<vessik::mesh::StandardVertex> vertices(static_cast<std::size_t>(state.range(0)));
    // Indices are zero-filled to one per vertex, and the vertices are all default-constructed.
    mesh.indices.resize(vertices.size());
    mesh.vertices = std::move(vertices);
    const auto file = vessik::mesh::encode_mesh_file(mesh);
    for (auto _ : state) benchmark::DoNotOptimize(vessik::mesh::decode_mesh_file(file));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_DecodeMesh)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_DecodeDds(benchmark::State& state) {
    const std::uint32_t side = 1024;
    // The probe Dds only asks layer_size how many bytes BC7 data of this size and mip chain needs;
    // the filler byte value is arbitrary.
    const std::uint32_t mips = vessik::dds::full_mip_count(side, side);
    vessik::dds::Dds probe;
    probe.dx10 = vessik::dds::Dx10Header{vessik::dds::DxgiFormat::BC7_UNORM};
    probe.header.width = probe.header.height = side;
    probe.header.flags = vessik::dds::DDSD_MIPMAPCOUNT;
    probe.header.mip_map_count = mips;
    std::vector<std::uint8_t> data(*probe.layer_size(), 0x5A);
    const auto file = vessik::dds::make_dx10_dds(
                          {vessik::dds::DxgiFormat::BC7_UNORM, side, side, mips}, std::move(data))
                          ->encode();
    for (auto _ : state) benchmark::DoNotOptimize(vessik::dds::Dds::decode(file));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_DecodeDds)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
