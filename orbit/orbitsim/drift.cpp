/*
 * Copies both simulations, steps whichever copy is behind until the step counts match, and returns
 * the largest position gap among the listed bodies. Both inputs are const, so only the copies
 * move.
 */
#include "orbit/orbitsim/drift.hpp"

#include <algorithm>

namespace qnr::orbit {

std::optional<double> drift(const OrbitSim& local, const OrbitSim& checkpointed, std::size_t listed,
                            std::uint64_t max_apart) {
    // The absolute difference is written with a comparison, because unsigned subtraction the wrong
    // way round would wrap.
    const std::uint64_t apart = local.step_count() > checkpointed.step_count()
                                    ? local.step_count() - checkpointed.step_count()
                                    : checkpointed.step_count() - local.step_count();
    if (apart > max_apart) return std::nullopt;
    OrbitSim ours = local;
    OrbitSim theirs = checkpointed;
    while (ours.step_count() < theirs.step_count()) ours.step();
    while (theirs.step_count() < ours.step_count()) theirs.step();
    double largest = 0.0;
    // Clamped to kBodyCount, so a larger listed count reads no further than the bodies that exist;
    // with listed at zero the result is 0.
    for (std::size_t i = 0; i < std::min(listed, kBodyCount); ++i) {
        const double d = length(ours.get_body(i).position - theirs.get_body(i).position);
        largest = std::max(largest, d);
    }
    return largest;
}

}  // namespace qnr::orbit
