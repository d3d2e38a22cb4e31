/*
 * Builds, validates and exports the simulator's state, and answers the sky and calendar queries
 * from it. A checkpoint is copied onto a scratch table of bodies, checked for finiteness, distance
 * bounds, speed and overlapping bodies, and committed field by field only after every check
 * passed, so a rejected one changes nothing. Sky queries recompute frames and distances from the
 * current body table on each call. Calendar queries turn the time since the last step into whole
 * seconds and pass them, with lap_data_, to the dates helpers.
 */
#include "orbit/orbitsim/orbit_sim.hpp"

#include <fmt/format.h>

#include <cmath>
#include <expected>
#include <limits>
#include <numbers>
#include <string>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "orbit/orbitsim/light.hpp"

namespace qnr::orbit {

namespace {

constexpr const char* kTarget = "qnr_orbit::orbitsim";

// Lux per watt of an ideal 555 nm source.
constexpr float kLuminousEfficacyReference = 683.0f;

bool finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Without overflow where the squares would.
double norm(const Vec3& v) {
    return std::hypot(v.x, v.y, v.z);
}

// Why the simulator could not step these bodies, if it could not.
std::expected<void, std::string> check_steppable(const Bodies& bodies) {
    // Each body's position and speed is checked before any pair, and the first failure found is
    // the one reported.
    for (const Body& body : bodies) {
        // Written so that a comparison with NaN fails too.
        if (!(norm(body.position) <= kMaxPositionMeters)) {
            return std::unexpected(fmt::format("{} at {:.3g} m from the origin, beyond {:.3g} m",
                                               body.name, norm(body.position), kMaxPositionMeters));
        }
        if (!(norm(body.velocity) <= kMaxSpeedMps)) {
            return std::unexpected(fmt::format("{} moving at {:.3g} m/s, faster than light",
                                               body.name, norm(body.velocity)));
        }
    }
    // Each unordered pair is tested once, j starting past i.
    for (std::size_t i = 0; i < kBodyCount; ++i) {
        for (std::size_t j = i + 1; j < kBodyCount; ++j) {
            const double apart = length(bodies[j].position - bodies[i].position);
            const double touching = bodies[i].radius + bodies[j].radius;
            // Bodies exactly touching (apart equal to the sum of radii) pass; a NaN distance
            // fails.
            if (!(apart >= touching)) {
                return std::unexpected(fmt::format(
                    "{} and {} {:.3g} m apart, closer than their radii allow ({:.3g} m)",
                    bodies[i].name, bodies[j].name, apart, touching));
            }
        }
    }
    return {};
}

}  // namespace

OrbitSim::OrbitSim() : bodies_(initial_bodies()) {}

OrbitSim OrbitSim::from_base64(std::string_view text) {
    auto checkpoint = checkpoint_from_base64(text);
    // The ternary reads error() only when decoding failed.
    QNR_ASSERT(checkpoint, "Built-in orbit checkpoint does not decode: " +
                               (checkpoint ? std::string() : checkpoint.error().chained()));
    OrbitSim sim;
    auto applied = sim.apply_checkpoint(*checkpoint);
    QNR_ASSERT(applied, "Built-in orbit checkpoint does not apply: " +
                            (applied ? std::string() : applied.error().chained()));
    return sim;
}

const Body& OrbitSim::get_body(std::size_t index) const {
    QNR_ASSERT(index < kBodyCount,
               "Bad index passed into OrbitSim::get_body(): " + std::to_string(index));
    return bodies_[index];
}

Body& OrbitSim::get_body_mut(std::size_t index) {
    QNR_ASSERT(index < kBodyCount,
               "Bad index passed into OrbitSim::get_body_mut(): " + std::to_string(index));
    return bodies_[index];
}

// --- checkpoints ---

qnr::Status OrbitSim::apply_checkpoint(const OrbitsimCheckpoint& checkpoint) {
    // Wraps the reason under a common heading, logs the whole chain once, and returns it as the
    // failed Status.
    auto reject = [](std::string why) -> qnr::Status {
        qnr::Error error("Invalid orbit checkpoint", qnr::Error(std::move(why)));
        QNR_LOG_ERROR(kTarget, "{}", error.chained());
        return std::unexpected(std::move(error));
    };
    // Fewer entries than bodies is accepted: the remaining bodies keep their current values.
    if (checkpoint.position_meters.size() > kBodyCount) {
        return reject(fmt::format("{} positions for {} bodies", checkpoint.position_meters.size(),
                                  kBodyCount));
    }
    if (checkpoint.velocity_mps.size() > kBodyCount) {
        return reject(
            fmt::format("{} velocities for {} bodies", checkpoint.velocity_mps.size(), kBodyCount));
    }
    // The rotation phase is checked with the vectors, so one non-finite value anywhere rejects the
    // whole checkpoint.
    bool all_finite = std::isfinite(checkpoint.t0_albedna_rotation);
    for (const Vec3& p : checkpoint.position_meters) all_finite = all_finite && finite(p);
    for (const Vec3& v : checkpoint.velocity_mps) all_finite = all_finite && finite(v);
    if (!all_finite) return reject("a number that is not finite");

    // Judged on the state the checkpoint leaves, since bodies it does not
    // list keep their places.
    Bodies next = bodies_;
    for (std::size_t i = 0; i < checkpoint.position_meters.size(); ++i) {
        next[i].position = checkpoint.position_meters[i];
    }
    for (std::size_t i = 0; i < checkpoint.velocity_mps.size(); ++i) {
        next[i].velocity = checkpoint.velocity_mps[i];
    }
    if (auto steppable = check_steppable(next); !steppable) return reject(steppable.error());

    // Nothing is assigned until every check passed; step and lap_data are taken as given.
    t0_albedna_rotation_ = checkpoint.t0_albedna_rotation;
    bodies_ = std::move(next);
    step_ = checkpoint.step;
    lap_data_ = checkpoint.lap_data;
    return {};
}

OrbitsimCheckpoint OrbitSim::checkpoint() const {
    OrbitsimCheckpoint out;
    out.t0_albedna_rotation = t0_albedna_rotation_;
    // Every body is written, so applying this checkpoint back reproduces the positions and
    // velocities without leaving any body out.
    for (const Body& body : bodies_) {
        out.position_meters.push_back(body.position);
        out.velocity_mps.push_back(body.velocity);
    }
    out.step = step_;
    out.lap_data = lap_data_;
    return out;
}

// --- sky ---

Vec3 OrbitSim::local_position(std::size_t index, WallTime now) const {
    const Vec3 world = get_body(index).position;
    // The product applies planet_inverse first (world to Albedna's body frame), then
    // observer_frame (body frame to local axes).
    return (observer_frame() * planet_inverse(now)).transform_point(world);
}

double OrbitSim::zenith_angle(std::size_t index, WallTime now) const {
    const Vec3 p = local_position(index, now);
    // The zenith is -y, so the cosine of the zenith angle is -p.y over the length: p = (0, -5, 0)
    // gives acos(1) = 0, a point on the x-z plane gives pi/2.
    return std::acos(-p.y / length(p));
}

double OrbitSim::distance(std::size_t index) const {
    return length(get_body(index).position - bodies_[kAlbedna].position);
}

double OrbitSim::angular_radius(std::size_t index) const {
    // Exact angular radius of a sphere is asin(r/d); atan of the same ratio is used here, close
    // when the body is small against its distance.
    return std::atan(get_body(index).radius / distance(index));
}

double OrbitSim::angular_radius_tan(std::size_t index) const {
    return get_body(index).radius / distance(index);
}

// e is the zenith angle of the disc's centre and r its angular radius. Example: centre on the
// horizon, e = pi/2, gives h = r, theta = acos(0) = pi/2, phi = pi, and (pi - 0) * 0.5 / pi = 0.5.
double visible_disc_fraction(double e, double r) {
    constexpr double half_pi = std::numbers::pi / 2.0;
    // The near edge e - r is below the horizon: nothing shows.
    if (e - r > half_pi) return 0.0;
    // The far edge e + r is above the horizon: the whole disc shows.
    if (e + r < half_pi) return 1.0;
    // h: how deep the disc reaches above the horizon.
    const double h = half_pi - (e - r);
    const double theta = std::acos(1.0 - h / r);
    const double phi = 2.0 * theta;
    // Segment area over disc area: r^2 (phi - sin phi) / 2 divided by pi r^2.
    return (phi - std::sin(phi)) * 0.5 / std::numbers::pi;
}

double OrbitSim::visible_fraction(std::size_t index, WallTime now) const {
    return visible_disc_fraction(zenith_angle(index, now), angular_radius(index));
}

float OrbitSim::illuminance(std::size_t index) const {
    const Body& body = get_body(index);
    const float d = static_cast<float>(distance(index));
    // The luminosity spread over a sphere of area 4 pi d^2, scaled by the body's efficacy relative
    // to the reference, so an efficacy of 683 leaves the factor at one.
    return body.luminous_efficacy / kLuminousEfficacyReference * body.luminosity * 0.25f /
           std::numbers::pi_v<float> / (d * d);
}

std::array<float, 3> OrbitSim::light_colour(std::size_t index) const {
    const Body& body = get_body(index);
    const auto rgb = black_body_rgb(body.temperature);
    // black_body_rgb may have no colour for a temperature, which is treated as a programming error
    // here.
    QNR_ASSERT(rgb, fmt::format("No light colour for {} at {} K", body.name, body.temperature));
    const float lux = illuminance(index);
    return {(*rgb)[0] * lux, (*rgb)[1] * lux, (*rgb)[2] * lux};
}

// --- calendar ---

std::uint32_t OrbitSim::elapsed_seconds(WallTime now) const {
    const double dt_s = dt();
    // Steps elapsed since the state's time, fractions kept, times 30 and truncated. Example with
    // dt = 30 s: game time 3645 s at step 120 gives (3645 - 3600) / 30 * 30 = 45.
    const double e = std::trunc((game_time(now) - static_cast<double>(step_) * dt_s) / dt_s * 30.0);
    // A simulation ahead of the clock (a checkpoint from a fast clock) has
    // no elapsed time; one far behind saturates.
    if (!(e > 0.0)) return 0;
    if (e >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(e);
}

std::pair<Season, float> OrbitSim::season(WallTime now) const {
    return season_at(lap_data_, elapsed_seconds(now));
}

TimeOfDay OrbitSim::time_of_day(WallTime now) const {
    return time_of_day_at(lap_data_, elapsed_seconds(now));
}

std::string OrbitSim::date_string(WallTime now) const {
    return date_string_at(lap_data_, elapsed_seconds(now));
}

}  // namespace qnr::orbit
