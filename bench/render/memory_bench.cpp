// What the memory manager costs on the graphics thread: placing blocks in a
// chunk that already holds many (with released space collected on the way),
// and host writes through the persistent mapping. Device memory is host
// memory here, so only our bookkeeping is measured.

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "render/renderer/buffer.hpp"
#include "tests/render/fake_memory.hpp"

namespace vessik::render {
namespace {

using qnr::test::FakeMemoryBackend;

// Keeps `live` freeable blocks of 1-64 KiB in play; each iteration drops one
// at random and allocates a replacement.
void BM_ChunkChurn(benchmark::State& state) {
    const auto live = static_cast<std::size_t>(state.range(0));
    auto backend = std::make_shared<FakeMemoryBackend>();
    MemoryManager manager(backend, qnr::test::fake_memory_properties(), qnr::test::fake_limits());
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::uint64_t> size(1024, 64 * 1024);
    std::vector<Block> blocks;
    auto allocate = [&] {
        auto b = manager.allocate({size(rng), 256, 0xF}, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0,
                                  ResourceKind::Nonlinear, Placement::Freeable, "texture");
        if (!b) state.SkipWithError("allocation failed");
        return std::move(*b);
    };
    for (std::size_t i = 0; i < live; ++i) blocks.push_back(allocate());
    std::uniform_int_distribution<std::size_t> pick(0, live - 1);
    for (auto _ : state) {
        blocks[pick(rng)] = allocate();
    }
    state.counters["chunks"] = static_cast<double>(backend->allocations);
}
BENCHMARK(BM_ChunkChurn)->Arg(16)->Arg(256)->Arg(1024);

// The per-frame uniform write: one 152-byte record at a 256-byte stride.
void BM_WriteOneUniform(benchmark::State& state) {
    auto backend = std::make_shared<FakeMemoryBackend>();
    MemoryManager manager(backend, qnr::test::fake_memory_properties(), qnr::test::fake_limits());
    auto block = manager.allocate({256, 256, 0xF}, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                                  VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, ResourceKind::Linear,
                                  Placement::Permanent, "Render Parameter Uniforms");
    std::array<std::uint8_t, 152> params{};
    for (auto _ : state) {
        params[0]++;
        auto ok = write_elements(*block, 256, 0, params.data(), params.size(), 1);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_WriteOneUniform);

// Vertex-like records: stride equals record size, so this is one memcpy.
void BM_WriteArrayContiguous(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    auto backend = std::make_shared<FakeMemoryBackend>();
    MemoryManager manager(backend, qnr::test::fake_memory_properties(), qnr::test::fake_limits());
    auto block = manager.allocate({count * 16, 16, 0xF}, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                                  VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, ResourceKind::Linear,
                                  Placement::Permanent, "vertices");
    std::vector<std::array<float, 4>> records(count);
    for (auto _ : state) {
        auto ok = write_elements(*block, count * 16, 0, records.data(), 16, count);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * count * 16));
}
BENCHMARK(BM_WriteArrayContiguous)->Arg(30000);

}  // namespace
}  // namespace vessik::render

BENCHMARK_MAIN();
