// The cost of advancing the orbit simulation: the development server brings
// the built-in checkpoint (November 2019) up to the present at start-up, some
// 180 million steps, so the per-step cost decides how long that takes.

#include <benchmark/benchmark.h>

#include <chrono>

#include "orbit/nbody.hpp"
#include "orbit/orbitsim/orbit_sim.hpp"

namespace {

using qnr::orbit::OrbitSim;
using qnr::orbit::WallTime;

WallTime at_step(std::uint64_t step) {
    const auto epoch = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        qnr::orbit::GameClock{}.epoch);
    return epoch + std::chrono::milliseconds(step * 1250);
}

// The integrator alone.
void BM_NBodyStep(benchmark::State& state) {
    OrbitSim sim = OrbitSim::with_default_checkpoint();
    qnr::orbit::Bodies bodies;
    for (std::size_t i = 0; i < qnr::orbit::kBodyCount; ++i) bodies[i] = sim.get_body(i);
    for (auto _ : state) {
        qnr::orbit::semi_implicit_euler_step(bodies, 30.0);
        benchmark::DoNotOptimize(bodies);
    }
}
BENCHMARK(BM_NBodyStep);

// One stand-alone step: integration, calendar angles before and after, and
// the planet's axis evaluated afresh.
void BM_Step(benchmark::State& state) {
    OrbitSim sim = OrbitSim::with_default_checkpoint();
    for (auto _ : state) {
        sim.step();
        benchmark::DoNotOptimize(sim);
    }
}
BENCHMARK(BM_Step);

// A catch-up over 100 000 steps (about 35 days of simulated time): the
// per-step figure is the one that scales to the full catch-up.
void BM_CatchUp(benchmark::State& state) {
    const auto steps = static_cast<std::uint64_t>(state.range(0));
    const OrbitSim start = OrbitSim::with_default_checkpoint();
    const WallTime now = at_step(start.step_count() + steps) + std::chrono::milliseconds(1);
    for (auto _ : state) {
        state.PauseTiming();
        OrbitSim sim = start;
        state.ResumeTiming();
        sim.catch_up(now);
        benchmark::DoNotOptimize(sim);
    }
    state.counters["ns_per_step"] = benchmark::Counter(
        static_cast<double>(steps) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    state.SetItemsProcessed(static_cast<std::int64_t>(steps) * state.iterations());
}
BENCHMARK(BM_CatchUp)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
