#pragma once
// How checkpoints reach the sky being drawn without ever stopping a frame.
//
// A simulation close to the clock replaces the sky at once and is kept
// current under the sky's write lock, a few steps a tick. One far behind (a
// checkpoint from a stale or faulty server, or a client back from a suspend:
// a game year is some 350 000 steps, seconds of work) is walked up to the
// clock on a copy, in slices of a few milliseconds on the input thread, while
// the graphics thread goes on drawing the old sky; the copy is swapped in when
// it is done, and one line says how long that took. A checkpoint taken
// meanwhile supersedes the copy: the sky never goes back to an older one.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

#include "client/config/config.hpp"
#include "common/locked.hpp"
#include "common/rw_lock.hpp"
#include "orbit/orbitsim/orbit_sim.hpp"

namespace qnr::client {

struct Sky {
    orbit::OrbitSim orbit_sim;
    // Set once the first checkpoint is in; only a synchronised simulation is
    // advanced.
    bool orbit_synced = false;
    ForceExposure force_exposure = ForceExposure::None;
    // Checkpoints taken so far: a catch-up that began before the latest one
    // is dropped.
    std::uint64_t checkpoints = 0;
    // Checkpoints applied so far, each after its catch-up if it needed one.
    std::uint64_t applied = 0;
};

class SkySync {
  public:
    using Clock = std::chrono::steady_clock;
    // Most steps walked under the sky's write lock in one go: a few
    // milliseconds at most, which the graphics thread may wait.
    static constexpr std::uint64_t kLockedSteps = 1000;
    // Time a tick spends on a catch-up, of the 16.7 ms between ticks.
    static constexpr std::chrono::milliseconds kSliceBudget{6};

    // `frames` counts the presented frames, for the catch-up's line.
    SkySync(RwLock<Sky>& sky, const std::atomic<std::uint64_t>& frames)
        : sky_(sky), frames_(frames) {}
    SkySync(const SkySync&) = delete;
    SkySync& operator=(const SkySync&) = delete;

    // Any thread: a simulation with a checkpoint applied becomes the sky, at
    // once or after a catch-up.
    void offer(orbit::OrbitSim sim, orbit::WallTime now);
    // The input thread, once per tick (never two threads at once): keeps a
    // synchronised sky at now and advances a catch-up by one slice.
    void tick(orbit::WallTime now);
    bool catching_up() const { return running_.has_value(); }

  private:
    struct Job {
        orbit::OrbitSim sim;
        std::uint64_t checkpoint;
        std::uint64_t from_step;
        Clock::time_point started;
        std::uint64_t frames_at_start;
    };
    Job make_job(orbit::OrbitSim sim, std::uint64_t checkpoint) const;
    void advance(orbit::WallTime now);

    RwLock<Sky>& sky_;
    const std::atomic<std::uint64_t>& frames_;
    // Handed over by offer, taken by the next tick.
    Locked<std::optional<Job>> offered_;
    // Only tick touches it, so the steps run under no lock.
    std::optional<Job> running_;
};

}  // namespace qnr::client
