// Advancing the simulation: one step, and the catch-up that runs up to
// millions of them after a stale checkpoint.

#include <cmath>
#include <limits>
#include <numbers>

#include "common/log.hpp"
#include "orbit/nbody.hpp"
#include "orbit/orbitsim/orbit_sim.hpp"
#include "orbit/orbitsim/transforms.hpp"

namespace qnr::orbit {

namespace {

constexpr const char* kDatesTarget = "qnr_orbit::orbitsim::dates";
constexpr double kTau = 2.0 * std::numbers::pi;

// What a catch-up may assume about the day angle between two exact
// evaluations of it.
struct DayAngleBound {
    // Most the day angle can turn in one step; infinite when unknown.
    double per_step = std::numeric_limits<double>::infinity();
    // Most an exact evaluation can differ from the ideal angle by rounding.
    double slack = 0.0;
};

}  // namespace

double OrbitSim::year_angle() const {
    const Vec3& planet = bodies_[kAlbedna].position;
    const Vec3& sun = bodies_[kSarbi].position;
    return wrap_atan2(planet.z - sun.z, planet.x - sun.x);
}

double OrbitSim::day_angle(const Vec3& planet, std::uint64_t step, const Quat& tilt) const {
    // The reference surface point planet_model_at(t) * (r, 0, 0, 1), summed
    // column by column as the full matrix product does. The translation
    // only adds exact zeros to the rotation columns, so the rotation matrix
    // alone gives the same bits.
    const double theta = rotation_angle_at(static_cast<double>(step) * dt());
    const Mat4 rotation = Mat4::rotation(tilt * Quat::rotation_y(-theta));
    const Vec4 offset = rotation.cols[0] * bodies_[kAlbedna].radius + rotation.cols[1] * 0.0 +
                        rotation.cols[2] * 0.0;
    const double sx = offset.x + planet.x;
    const double sz = offset.z + planet.z;
    return wrap_atan2(sz - planet.z, sx - planet.x);
}

CalendarAngles OrbitSim::calendar_angles() const {
    return {year_angle(), day_angle(bodies_[kAlbedna].position, step_, tilt())};
}

void OrbitSim::log_calendar_line() const {
    QNR_LOG_INFO(kDatesTarget, "Year {}, Abs Day {}, Second {} -- {}", lap_data_.year,
                 lap_data_.abs_day, lap_data_.day_seconds,
                 format_date_time(game_date_time(state_time())));
}

void OrbitSim::update_calendar(CalendarAngles before, CalendarAngles after, CalendarLines lines) {
    const auto step_seconds = static_cast<std::uint32_t>(time_step_ms_ / 1000.0);
    if (advance_calendar(lap_data_, before, after, step_seconds).log_line() &&
        lines == CalendarLines::Logged) {
        log_calendar_line();
    }
}

void OrbitSim::step() {
    const Quat tilt_now = tilt();
    const CalendarAngles before = calendar_angles();
    semi_implicit_euler_step(bodies_, dt());
    step_ += 1;
    const CalendarAngles after = {year_angle(),
                                  day_angle(bodies_[kAlbedna].position, step_, tilt_now)};
    update_calendar(before, after);
}

std::uint64_t OrbitSim::steps_behind(WallTime now) const {
    // catch_up steps while g > (step + 1) * dt, so it stops at ceil(g / dt) - 1.
    const double steps = game_time(now) / dt();
    if (!(steps > 1.0)) return 0;
    constexpr double kLast = 18446744073709549568.0;  // the largest double below 2^64
    const std::uint64_t target = steps > kLast ? std::numeric_limits<std::uint64_t>::max()
                                               : static_cast<std::uint64_t>(std::ceil(steps)) - 1;
    return target > step_ ? target - step_ : 0;
}

bool OrbitSim::catch_up(WallTime now, CatchUpLimits limits) {
    const double g = game_time(now);
    const double dt_s = dt();
    auto behind = [&] {
        return step_ != std::numeric_limits<std::uint64_t>::max() &&
               g > static_cast<double>(step_ + 1) * dt_s;
    };
    // Every slice starts from an exact day angle, so slices of any size
    // reach the bits of one long catch-up.
    const std::uint64_t last_step =
        limits.max_steps > std::numeric_limits<std::uint64_t>::max() - step_
            ? std::numeric_limits<std::uint64_t>::max()
            : step_ + limits.max_steps;
    const bool log_lines = limits.calendar_lines == CalendarLines::Logged;
    if (step_ == last_step || !behind()) return !behind();

    const Quat tilt_now = tilt();
    const Body& planet = bodies_[kAlbedna];
    const auto step_seconds = static_cast<std::uint32_t>(time_step_ms_ / 1000.0);

    // A new day begins only where the day angle passes the year angle: while
    // the two lie further apart than both can move in one step, the step
    // cannot start a day, and the day angle (a rotation, a sine, a cosine
    // and an arctangent) need not be evaluated. It is evaluated exactly
    // whenever the answer could depend on it, so the counters come out as
    // if it had been evaluated every step.
    //
    // The reference point circles the spin axis; seen on the x-z plane its
    // path is an ellipse squashed by cos(tilt), along which its polar angle
    // turns at most 1/cos(tilt) times as fast as the planet rotates.
    DayAngleBound bound;
    const double cos_tilt = std::abs(dot(planet.rotation_axis, kReferencePole));
    const double turns_per_step = dt_s / static_cast<double>(planet.rotation_period);
    const double largest_turns =
        g / static_cast<double>(planet.rotation_period) + std::abs(t0_albedna_rotation_) / kTau;
    if (cos_tilt > 0.5 && turns_per_step < 0.01 && largest_turns < 1e7) {
        bound.per_step = kTau * turns_per_step / cos_tilt * 1.001;
        // Rounding of the rotation phase (its turns count stays below 1e7),
        // of the surface offset against Albedna's position, and of the
        // trigonometry, all far below this.
        bound.slack = 1e-5;
    }

    double year_before = year_angle();
    Vec3 planet_before = planet.position;
    double day_before = day_angle(planet_before, step_, tilt_now);
    bool day_before_known = true;
    // The last exactly evaluated day angle and its step.
    double anchor_day = day_before;
    std::uint64_t anchor_step = step_;

    while (step_ < last_step && behind()) {
        semi_implicit_euler_step(bodies_, dt_s);
        step_ += 1;
        const double year_after = year_angle();

        const double day_drift =
            bound.per_step * static_cast<double>(step_ - anchor_step) + bound.slack;
        const double relative_motion =
            bound.per_step + bound.slack + circular_distance(year_before, year_after);
        const bool day_far =
            circular_distance(anchor_day, year_after) > day_drift + relative_motion;

        if (day_far) {
            if (advance_calendar_within_day(lap_data_, year_before, year_after, step_seconds)
                    .log_line() &&
                log_lines) {
                log_calendar_line();
            }
            day_before_known = false;
        } else {
            if (!day_before_known) day_before = day_angle(planet_before, step_ - 1, tilt_now);
            const double day_after = day_angle(planet.position, step_, tilt_now);
            update_calendar({year_before, day_before}, {year_after, day_after},
                            limits.calendar_lines);
            day_before = day_after;
            day_before_known = true;
            anchor_day = day_after;
            anchor_step = step_;
        }
        year_before = year_after;
        planet_before = planet.position;
    }
    return !behind();
}

}  // namespace qnr::orbit
