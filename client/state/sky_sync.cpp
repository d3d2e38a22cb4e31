/*
 * Routes checkpointed simulations into the shared Sky without long waits under its lock. offer
 * either installs a near-current simulation at once or queues it as a Job. tick runs on one
 * thread: it takes queued jobs, keeps an installed sky current, and walks a job forward in
 * time-bounded slices through advance. Sky's checkpoints counter ties these together: every offer
 * raises it, and a finished job is installed only if no later offer came.
 */
#include "client/state/sky_sync.hpp"

#include "common/log.hpp"

namespace qnr::client {

namespace {

constexpr const char* kTarget = "qnr_client::sky";
// Steps between two looks at the slice's clock: well under a millisecond.
constexpr std::uint64_t kStepsPerLook = 200;
constexpr double kSecondsPerGameDay = 86400.0;

}  // namespace

SkySync::Job SkySync::make_job(orbit::OrbitSim sim, std::uint64_t checkpoint) const {
    const std::uint64_t from = sim.step_count();
    return Job{std::move(sim), checkpoint, from, Clock::now(), frames_.load()};
}

void SkySync::offer(orbit::OrbitSim sim, orbit::WallTime now) {
    // A simulation near the clock is installed directly and counts as both taken and applied.
    const std::uint64_t behind = sim.steps_behind(now);
    if (behind <= kLockedSteps) {
        auto sky = sky_.write();
        sky->orbit_sim = std::move(sim);
        sky->orbit_synced = true;
        ++sky->checkpoints;
        ++sky->applied;
        return;
    }
    std::uint64_t checkpoint;
    {
        auto sky = sky_.write();
        // Raising the count first makes any job still running for an older checkpoint fail its
        // check in advance.
        checkpoint = ++sky->checkpoints;
    }
    // A job still waiting in offered_ is overwritten, so only the newest far-behind checkpoint is
    // walked.
    QNR_LOG_DEBUG(kTarget, "The checkpoint is {} steps behind the clock; catching up on a copy",
                  behind);
    *offered_.lock() = make_job(std::move(sim), checkpoint);
}

void SkySync::tick(orbit::WallTime now) {
    {
        auto offered = offered_.lock();
        if (*offered) {
            // A newly offered job replaces one in progress, which is discarded unfinished.
            running_ = std::move(**offered);
            offered->reset();
        }
    }
    {
        auto sky = sky_.write();
        if (sky->orbit_synced) {
            if (sky->orbit_sim.steps_behind(now) <= kLockedSteps) {
                sky->orbit_sim.catch_up(now);
            } else if (!running_) {
                // The installed sky has fallen past kLockedSteps behind, so it is copied into a
                // job under the current checkpoint count.
                running_ = make_job(sky->orbit_sim, sky->checkpoints);
            }
        }
    }
    if (running_) advance(now);
}

void SkySync::advance(orbit::WallTime now) {
    const Clock::time_point end = Clock::now() + kSliceBudget;
    const orbit::CatchUpLimits slice{kStepsPerLook, orbit::CalendarLines::Quiet};
    bool done = false;
    // At least one slice of 200 steps runs, even when the budget is already spent.
    do {
        done = running_->sim.catch_up(now, slice);
    } while (!done && Clock::now() < end);
    if (!done) return;

    Job job = std::move(*running_);
    running_.reset();
    const std::uint64_t steps = job.sim.step_count() - job.from_step;
    const double game_days = static_cast<double>(steps) * job.sim.dt() / kSecondsPerGameDay;
    bool taken = false;
    {
        auto sky = sky_.write();
        // A checkpoint offered while this job ran has raised the count, and the job's result is
        // thrown away.
        if (sky->checkpoints == job.checkpoint) {
            sky->orbit_sim = std::move(job.sim);
            sky->orbit_synced = true;
            ++sky->applied;
            taken = true;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - job.started).count();
    if (!taken) {
        QNR_LOG_DEBUG(kTarget, "Dropped a catch-up of {} steps: a newer checkpoint came meanwhile",
                      steps);
        return;
    }
    QNR_LOG_INFO(kTarget,
                 "Caught the sky up by {} steps ({:.1f} game days) in {:.2f} s; {} frames were "
                 "presented meanwhile",
                 steps, game_days, seconds, frames_.load() - job.frames_at_start);
}

}  // namespace qnr::client
