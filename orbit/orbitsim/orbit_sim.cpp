#include "orbit/orbitsim/orbit_sim.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "orbit/nbody.hpp"
#include "orbit/orbitsim/light.hpp"

namespace qnr::orbit {

namespace {

constexpr const char* kTarget = "qnr_orbit::orbitsim";
constexpr const char* kDatesTarget = "qnr_orbit::orbitsim::dates";

// Lux per watt of an ideal 555 nm source.
constexpr float kLuminousEfficacyReference = 683.0f;

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

OrbitSim::OrbitSim() : bodies_(initial_bodies()) {}

OrbitSim OrbitSim::from_base64(std::string_view text) {
    auto checkpoint = checkpoint_from_base64(text);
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

// --- simulation ---

OrbitSim::DayReference OrbitSim::day_reference(WallTime now) const {
    // The reference surface point is planet_model(now) * (r, 0, 0, 1). Its
    // first three columns do not depend on Albedna's position (the translation
    // only adds exact zeros to them), so the sum of their terms is fixed for
    // one now; each step adds its own position column to it, which gives the
    // same bits as multiplying the full matrix.
    const Mat4 model = planet_model(now);
    const double r = bodies_[kAlbedna].radius;
    return {model.cols[0] * r + model.cols[1] * 0.0 + model.cols[2] * 0.0};
}

CalendarAngles OrbitSim::calendar_angles(const DayReference& reference) const {
    const Vec3& planet = bodies_[kAlbedna].position;
    const Vec3& sun = bodies_[kSarbi].position;
    const double sx = reference.surface_offset.x + planet.x;
    const double sz = reference.surface_offset.z + planet.z;
    const double dz = sz - planet.z;
    const double dx = sx - planet.x;
    if (reference.last_day < 0.0 || dz != reference.last_dz || dx != reference.last_dx) {
        reference.last_dz = dz;
        reference.last_dx = dx;
        reference.last_day = wrap_atan2(dz, dx);
    }
    return {wrap_atan2(planet.z - sun.z, planet.x - sun.x), reference.last_day};
}

void OrbitSim::step_with(const DayReference& reference, CalendarAngles& before) {
    semi_implicit_euler_step(bodies_, dt());
    step_ += 1;
    const CalendarAngles after = calendar_angles(reference);
    update_calendar(before, after);
    before = after;
}

void OrbitSim::step(WallTime now) {
    const DayReference reference = day_reference(now);
    CalendarAngles angles = calendar_angles(reference);
    step_with(reference, angles);
}

void OrbitSim::step() { step(std::chrono::system_clock::now()); }

void OrbitSim::catch_up(WallTime now) {
    const double g = game_time(now);
    const double dt_s = dt();
    auto behind = [&] {
        return step_ != std::numeric_limits<std::uint64_t>::max() &&
               g > static_cast<double>(step_ + 1) * dt_s;
    };
    if (!behind()) return;
    const DayReference reference = day_reference(now);
    // The angles after one step are the angles before the next.
    CalendarAngles angles = calendar_angles(reference);
    while (behind()) step_with(reference, angles);
}

// --- checkpoints ---

qnr::Status OrbitSim::apply_checkpoint(const OrbitsimCheckpoint& checkpoint) {
    auto reject = [](std::string why) -> qnr::Status {
        qnr::Error error("Invalid orbit checkpoint", qnr::Error(std::move(why)));
        QNR_LOG_ERROR(kTarget, "{}", error.chained());
        return std::unexpected(std::move(error));
    };
    if (checkpoint.position_meters.size() > kBodyCount) {
        return reject(fmt::format("{} positions for {} bodies", checkpoint.position_meters.size(),
                                  kBodyCount));
    }
    if (checkpoint.velocity_mps.size() > kBodyCount) {
        return reject(fmt::format("{} velocities for {} bodies", checkpoint.velocity_mps.size(),
                                  kBodyCount));
    }
    bool all_finite = std::isfinite(checkpoint.t0_albedna_rotation);
    for (const Vec3& p : checkpoint.position_meters) all_finite = all_finite && finite(p);
    for (const Vec3& v : checkpoint.velocity_mps) all_finite = all_finite && finite(v);
    if (!all_finite) return reject("a number that is not finite");

    t0_albedna_rotation_ = checkpoint.t0_albedna_rotation;
    for (std::size_t i = 0; i < checkpoint.position_meters.size(); ++i) {
        bodies_[i].position = checkpoint.position_meters[i];
    }
    for (std::size_t i = 0; i < checkpoint.velocity_mps.size(); ++i) {
        bodies_[i].velocity = checkpoint.velocity_mps[i];
    }
    step_ = checkpoint.step;
    lap_data_ = checkpoint.lap_data;
    return {};
}

OrbitsimCheckpoint OrbitSim::checkpoint() const {
    OrbitsimCheckpoint out;
    out.t0_albedna_rotation = t0_albedna_rotation_;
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
    return (observer_frame() * planet_inverse(now)).transform_point(world);
}

double OrbitSim::zenith_angle(std::size_t index, WallTime now) const {
    const Vec3 p = local_position(index, now);
    return std::acos(-p.y / length(p));
}

double OrbitSim::distance(std::size_t index) const {
    return length(get_body(index).position - bodies_[kAlbedna].position);
}

double OrbitSim::angular_radius(std::size_t index) const {
    return std::atan(get_body(index).radius / distance(index));
}

double OrbitSim::angular_radius_tan(std::size_t index) const {
    return get_body(index).radius / distance(index);
}

double visible_disc_fraction(double e, double r) {
    constexpr double half_pi = std::numbers::pi / 2.0;
    if (e - r > half_pi) return 0.0;
    if (e + r < half_pi) return 1.0;
    // h: how deep the disc reaches above the horizon.
    const double h = half_pi - (e - r);
    const double theta = std::acos(1.0 - h / r);
    const double phi = 2.0 * theta;
    return (phi - std::sin(phi)) * 0.5 / std::numbers::pi;
}

double OrbitSim::visible_fraction(std::size_t index, WallTime now) const {
    return visible_disc_fraction(zenith_angle(index, now), angular_radius(index));
}

float OrbitSim::illuminance(std::size_t index) const {
    const Body& body = get_body(index);
    const float d = static_cast<float>(distance(index));
    return body.luminous_efficacy / kLuminousEfficacyReference * body.luminosity * 0.25f /
           std::numbers::pi_v<float> / (d * d);
}

std::array<float, 3> OrbitSim::light_colour(std::size_t index) const {
    const Body& body = get_body(index);
    const auto rgb = black_body_rgb(body.temperature);
    QNR_ASSERT(rgb, fmt::format("No light colour for {} at {} K", body.name, body.temperature));
    const float lux = illuminance(index);
    return {(*rgb)[0] * lux, (*rgb)[1] * lux, (*rgb)[2] * lux};
}

// --- calendar ---

CalendarAngles OrbitSim::calendar_angles(WallTime now) const {
    const Vec3& planet = bodies_[kAlbedna].position;
    const Vec3& sun = bodies_[kSarbi].position;
    const Vec3 surface = planet_model(now).transform_point({bodies_[kAlbedna].radius, 0.0, 0.0});
    return {wrap_atan2(planet.z - sun.z, planet.x - sun.x),
            wrap_atan2(surface.z - planet.z, surface.x - planet.x)};
}

void OrbitSim::update_calendar(CalendarAngles before, CalendarAngles after) {
    const auto step_seconds = static_cast<std::uint32_t>(time_step_ms_ / 1000.0);
    const CalendarChange change = advance_calendar(lap_data_, before, after, step_seconds);
    if (change.log_line()) {
        QNR_LOG_INFO(kDatesTarget, "Year {}, Abs Day {}, Second {} -- {}", lap_data_.year,
                     lap_data_.abs_day, lap_data_.day_seconds,
                     format_date_time(game_date_time(static_cast<double>(step_) * dt())));
    }
}

std::uint32_t OrbitSim::elapsed_seconds(WallTime now) const {
    const double dt_s = dt();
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
