#pragma once
// Wall-clock instants for tests, relative to the game clock's epoch.

#include <chrono>

#include "orbit/orbitsim/dates.hpp"

namespace qnr::test {

inline qnr::orbit::WallTime epoch() {
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        qnr::orbit::GameClock{}.epoch);
}

inline qnr::orbit::WallTime after_epoch(std::chrono::nanoseconds offset) {
    return epoch() + offset;
}

// The instant whose game time is exactly the start of `step` (30 s a step at
// rate 24: 1.25 s of wall clock).
inline qnr::orbit::WallTime at_step(std::uint64_t step) {
    return epoch() + std::chrono::milliseconds(step * 1250);
}

}  // namespace qnr::test
