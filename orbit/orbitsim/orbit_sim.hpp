#pragma once
// The N-body simulation of the star system (two suns, Albedna and Nebutia)
// and the sky as an observer standing on Albedna sees it.
//
// Queries that depend on Albedna's rotation take the wall-clock instant; pass
// one `now` to every query of a frame so that they agree. Nothing is cached:
// each query recomputes its frames. The simulator has no locking of its own
// and allocates nothing after construction.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "common/error.hpp"
#include "orbit/body.hpp"
#include "orbit/orbitsim/checkpoint.hpp"
#include "orbit/orbitsim/dates.hpp"
#include "orbit/orbitsim/linalg.hpp"

namespace qnr::orbit {

// The fraction of a disc of angular radius r whose centre is e from the zenith
// that lies above the horizon: the circular segment's share of the disc, the disc
// taken as flat.
double visible_disc_fraction(double e, double r);

// The bounds of a state the simulator can step. Bodies that touch (closer
// than the sum of their radii) pull on each other without limit, and at a
// single point the forces are 0/0; bodies far beyond any orbit of the system,
// or faster than light, run the sums out of the range of a double within a
// few steps. Either way the sky turns into NaNs.
inline constexpr double kMaxPositionMeters = 1e15;  // some 6700 au
inline constexpr double kMaxSpeedMps = 299'792'458.0;

// Whether a catch-up logs the calendar line of each new day it passes.
enum class CalendarLines { Logged, Quiet };

struct CatchUpLimits {
    std::uint64_t max_steps = std::numeric_limits<std::uint64_t>::max();
    CalendarLines calendar_lines = CalendarLines::Logged;
};

class OrbitSim {
  public:
    // Bodies of the fixed table at the origin, step 0. Apply a checkpoint
    // before use (see from_base64 and with_default_checkpoint).
    OrbitSim();

    // Decodes and applies a checkpoint given as unpadded Base64. The text is
    // built in, so a failure is a programming error.
    static OrbitSim from_base64(std::string_view text);
    static OrbitSim with_default_checkpoint() { return from_base64(kDefaultCheckpointBase64); }

    const Body& get_body(std::size_t index) const;
    Body& get_body_mut(std::size_t index);

    std::uint64_t step_count() const { return step_; }
    double time_step_ms() const { return time_step_ms_; }
    // Simulated seconds per step.
    double dt() const { return time_step_ms_ / 1000.0; }
    double t0_albedna_rotation() const { return t0_albedna_rotation_; }
    const GameClock& clock() const { return clock_; }
    double latitude() const { return latitude_; }
    double longitude() const { return longitude_; }
    const LapData& lap_data() const { return lap_data_; }

    // --- simulation ---

    // One time step. A step depends on the state alone, never on the wall
    // clock, so the client and the server compute the same bits.
    void step();
    // Steps until the simulated time reaches the game time of now, or until
    // limits.max_steps steps were taken; true when it reached now. The
    // result is the bits of as many single steps, whatever the slices; only
    // cheaper.
    bool catch_up(WallTime now, CatchUpLimits limits = {});
    // The steps catch_up(now) would take; 0 when the simulation is current
    // or ahead of the clock.
    std::uint64_t steps_behind(WallTime now) const;

    // --- checkpoints ---

    // Replaces positions, velocities, step, rotation phase and calendar. A
    // checkpoint with more than four positions or velocities, with a number
    // that is not finite, or whose bodies (those it leaves out included)
    // could not be stepped (see kMaxPositionMeters), is rejected whole
    // (logged at error level) and changes nothing.
    qnr::Status apply_checkpoint(const OrbitsimCheckpoint& checkpoint);
    // The current state as a checkpoint, all four bodies included.
    OrbitsimCheckpoint checkpoint() const;

    // --- sky as seen from the observer on Albedna ---

    // Position in the observer's local frame: -y is the zenith, x-z the horizon.
    Vec3 local_position(std::size_t index, WallTime now) const;
    double zenith_angle(std::size_t index, WallTime now) const;
    // Centre to centre, from Albedna (meaningless for Albedna itself).
    double distance(std::size_t index) const;
    double angular_radius(std::size_t index) const;
    double angular_radius_tan(std::size_t index) const;
    // Share of the body's disc above the horizon, in [0, 1].
    double visible_fraction(std::size_t index, WallTime now) const;
    // Light arriving at Albedna from the body, lux.
    float illuminance(std::size_t index) const;
    // Linear RGB of that light scaled by the illuminance; suns only.
    std::array<float, 3> light_colour(std::size_t index) const;

    // --- calendar ---

    double game_time(WallTime now) const { return clock_.game_time(now); }
    DateTime game_date_time(double simulated_seconds) const {
        return clock_.game_date_time(simulated_seconds);
    }
    // Simulated seconds of the current state (step * dt).
    double state_time() const { return static_cast<double>(step_) * dt(); }
    // The angles of the current state: the year angle from the positions,
    // the day angle from Albedna's rotation at the state's own simulated
    // time, so that the calendar counts the days the simulation passes
    // through, in one step or in a long catch-up alike.
    CalendarAngles calendar_angles() const;
    // Advances the calendar over one step and logs the calendar line on a
    // new day or year.
    void update_calendar(CalendarAngles before, CalendarAngles after,
                         CalendarLines lines = CalendarLines::Logged);
    // Simulated seconds since the last step, truncated (0 when the
    // simulation is ahead of the clock).
    std::uint32_t elapsed_seconds(WallTime now) const;
    std::pair<Season, float> season(WallTime now) const;
    TimeOfDay time_of_day(WallTime now) const;
    std::string date_string(WallTime now) const;

    // --- frames ---

    // Albedna's rotation phase, in [0, 2pi) for instants after the epoch.
    double rotation_angle(WallTime now) const { return rotation_angle_at(game_time(now)); }
    double rotation_angle_at(double game_seconds) const;
    // Albedna's body frame to the world frame, and back.
    Mat4 planet_model(WallTime now) const { return planet_model_at(game_time(now)); }
    Mat4 planet_model_at(double game_seconds) const;
    Mat4 planet_inverse(WallTime now) const;
    // Albedna's body frame to the observer's local frame.
    Mat4 observer_frame() const;
    // World directions to local directions: the rotation of
    // observer_frame() * planet_inverse(now).
    Quat sky_orientation(WallTime now) const;

  private:
    double year_angle() const;
    // The day angle of Albedna at `planet` at the simulated time of `step`.
    double day_angle(const Vec3& planet, std::uint64_t step, const Quat& tilt) const;
    void log_calendar_line() const;

    Quat tilt() const;
    Quat tilt_inverse() const;

    Bodies bodies_;
    std::uint64_t step_ = 0;
    double time_step_ms_ = 30000.0;
    double t0_albedna_rotation_ = 0.0;
    GameClock clock_;
    double latitude_ = 30.0;  // degrees
    double longitude_ = 0.0;  // degrees
    LapData lap_data_;
};

}  // namespace qnr::orbit
