#include "orbit/orbitsim/transforms.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include "common/panic.hpp"
#include "orbit/orbitsim/orbit_sim.hpp"

namespace qnr::orbit {

namespace {

constexpr double kTau = 2.0 * std::numbers::pi;

double radians(double degrees) {
    return degrees * (std::numbers::pi / 180.0);
}

bool same_direction(Vec3 u, Vec3 v) {
    constexpr double eps = std::numeric_limits<double>::epsilon();
    return approx_equal(u.x, v.x, eps, 4) && approx_equal(u.y, v.y, eps, 4) &&
           approx_equal(u.z, v.z, eps, 4);
}

}  // namespace

Quat galaxy_orientation() {
    return {0.31690351507422543, 0.2365334461767783, 0.03681189974083349, 0.9177521315751918};
}

std::optional<Quat> rotation_between(Vec3 u, Vec3 v) {
    if (same_direction(u, v)) return Quat::identity();
    const double d = dot(u, v);
    if (same_direction(u, -v) || d == -1.0) return std::nullopt;
    const double s = std::sqrt(2.0 * (1.0 + d));
    const Vec3 axis = cross(u, v) / s;
    return Quat{axis.x, axis.y, axis.z, s / 2.0}.normalized();
}

Quat OrbitSim::tilt() const {
    auto q = rotation_between(kReferencePole, bodies_[kAlbedna].rotation_axis);
    QNR_ASSERT(q, "Albedna's rotation axis is opposite the reference pole");
    return *q;
}

Quat OrbitSim::tilt_inverse() const {
    // Computed on its own rather than conjugated, as the server does.
    auto q = rotation_between(bodies_[kAlbedna].rotation_axis, kReferencePole);
    QNR_ASSERT(q, "Albedna's rotation axis is opposite the reference pole");
    return *q;
}

double OrbitSim::rotation_angle_at(double game_seconds) const {
    const double period = static_cast<double>(bodies_[kAlbedna].rotation_period);
    const double turns = game_seconds / period + t0_albedna_rotation_ / kTau;
    return kTau * (turns - std::trunc(turns));
}

Mat4 OrbitSim::planet_model_at(double game_seconds) const {
    const double theta = rotation_angle_at(game_seconds);
    return Mat4::translation(bodies_[kAlbedna].position) *
           Mat4::rotation(tilt() * Quat::rotation_y(-theta));
}

Mat4 OrbitSim::planet_inverse(WallTime now) const {
    const double theta = rotation_angle(now);
    return Mat4::rotation(Quat::rotation_y(theta) * tilt_inverse()) *
           Mat4::translation(-bodies_[kAlbedna].position);
}

Mat4 OrbitSim::observer_frame() const {
    // Body frame at latitude and longitude zero to local axes: (a, b, c) goes
    // to (c, r - a, -b). The surface normal +a becomes the zenith -y, and the
    // surface point (r, 0, 0) under it the origin, so Albedna's centre lies
    // straight below the observer and the x-z plane is the tangent plane.
    const double r = bodies_[kAlbedna].radius;
    const Mat4 f = Mat4::from_cols({0, -1, 0, 0}, {0, 0, -1, 0}, {1, 0, 0, 0}, {0, r, 0, 1});
    return f * Mat4::rotation(Quat::rotation_z(radians(latitude_)) *
                              Quat::rotation_y(radians(longitude_)));
}

Quat OrbitSim::sky_orientation(WallTime now) const {
    const double theta = rotation_angle(now);
    Quat q = kAxisSwapX * kAxisSwapY;
    q = q * Quat::rotation_z(radians(latitude_));
    q = q * Quat::rotation_y(radians(longitude_));
    return q * (Quat::rotation_y(theta) * tilt_inverse());
}

}  // namespace qnr::orbit
