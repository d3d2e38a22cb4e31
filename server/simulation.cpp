/*
 * Builds and advances the server's Simulation. resume falls back to the built-in checkpoint on
 * every failure path, logging why. target_step turns a wall-clock instant into the step catch_up
 * would stop at, and advance uses it to move at most max_steps per call by giving catch_up an
 * earlier instant.
 */
#include "server/simulation.hpp"

#include <chrono>
#include <cmath>

#include "common/log.hpp"
#include "server/sim_store.hpp"

namespace qnr::server {

namespace {
constexpr const char* kTarget = "qnr_server::simulation";
}  // namespace

Simulation Simulation::resume(const std::filesystem::path& state_file) {
    Simulation simulation(orbit::OrbitSim::with_default_checkpoint());
    auto saved = load_state(state_file);
    if (!saved) {
        QNR_LOG_ERROR(kTarget, "{}; starting from the built-in checkpoint",
                      saved.error().chained());
        return simulation;
    }
    if (!*saved) {
        QNR_LOG_INFO(kTarget, "No simulation state in {}; starting from the built-in checkpoint",
                     state_file.string());
        return simulation;
    }
    // A fresh Simulation is built on failure, so the result does not depend on whatever a failed
    // apply_checkpoint left in sim_.
    if (!simulation.sim_.apply_checkpoint(**saved)) {
        QNR_LOG_ERROR(kTarget,
                      "The state in {} does not apply; starting from the built-in checkpoint",
                      state_file.string());
        return Simulation(orbit::OrbitSim::with_default_checkpoint());
    }
    QNR_LOG_INFO(kTarget, "Resumed the simulation at step {} from {}", simulation.sim_.step_count(),
                 state_file.string());
    return simulation;
}

std::uint64_t Simulation::target_step(WallTime now) const {
    // catch_up steps while g > (step + 1) * dt, so it stops at ceil(g / dt) - 1.
    const double steps = sim_.game_time(now) / sim_.dt();
    // The negated test also sends NaN to 0. Example: g/dt = 2.3 gives ceil 3, minus 1, step 2;
    // g/dt = 3.0 also gives 2.
    if (!(steps > 1.0)) return 0;
    return static_cast<std::uint64_t>(std::ceil(steps)) - 1;
}

bool Simulation::advance(WallTime now, std::uint64_t max_steps) {
    const std::uint64_t target = target_step(now);
    const std::uint64_t step = sim_.step_count();
    if (step >= target) return true;
    if (target - step <= max_steps) {
        sim_.catch_up(now);
        return true;
    }
    // The wall-clock instant at which the simulation is half a step past the
    // slice's end: catch_up stops exactly there.
    const double end = static_cast<double>(step + max_steps) + 0.5;
    const double wall_seconds = end * sim_.dt() / sim_.clock().rate;
    const auto epoch = std::chrono::time_point_cast<WallTime::duration>(sim_.clock().epoch);
    const WallTime slice_now = epoch + std::chrono::duration_cast<WallTime::duration>(
                                           std::chrono::duration<double>(wall_seconds));
    sim_.catch_up(slice_now);
    // Not current yet; the caller calls again later.
    return false;
}

messages::OrbitsimCheckpoint Simulation::checkpoint_message() const {
    return sim_.checkpoint();
}

}  // namespace qnr::server
