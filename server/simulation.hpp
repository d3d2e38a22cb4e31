#pragma once
// The server's own run of the orbit simulation: resumed from its state file
// (or the built-in checkpoint), brought up to the present in bounded slices
// so that the event loop can serve datagrams between them, and kept current
// afterwards.

#include <cstdint>
#include <filesystem>

#include "messages/packet.hpp"
#include "orbit/orbitsim/orbit_sim.hpp"

namespace qnr::server {

using orbit::WallTime;

class Simulation {
  public:
    explicit Simulation(orbit::OrbitSim sim) : sim_(std::move(sim)) {}

    // The saved state when the file holds a usable one; otherwise (no file,
    // or a damaged one, which is logged) the built-in checkpoint.
    static Simulation resume(const std::filesystem::path& state_file);

    // The step count at which the simulation stands at now: the one catch_up
    // would reach.
    std::uint64_t target_step(WallTime now) const;
    bool current(WallTime now) const { return sim_.step_count() >= target_step(now); }

    // Steps toward now, at most max_steps of them. True once current.
    bool advance(WallTime now, std::uint64_t max_steps);

    const orbit::OrbitSim& sim() const { return sim_; }
    messages::OrbitsimCheckpoint checkpoint_message() const;

  private:
    orbit::OrbitSim sim_;
};

}  // namespace qnr::server
