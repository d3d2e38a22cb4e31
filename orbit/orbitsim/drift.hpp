#pragma once
// How far a local simulation had wandered from the one a checkpoint made of
// it: the measure the client logs for each checkpoint, so that a change to
// the integrator that breaks the two sides' agreement shows in the log.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "orbit/orbitsim/orbit_sim.hpp"

namespace qnr::orbit {

// Steps beyond which two simulations are not compared: stepping the one
// behind costs a step per step, and the comparison is only a log line.
inline constexpr std::uint64_t kDriftSteps = 64;

// The largest distance, in metres, between a body's two positions once both
// simulations stand at the same step, over the first `listed` bodies (those
// the checkpoint named). Nothing when their steps lie more than `max_apart`
// apart.
std::optional<double> drift(const OrbitSim& local, const OrbitSim& checkpointed, std::size_t listed,
                            std::uint64_t max_apart = kDriftSteps);

}  // namespace qnr::orbit
