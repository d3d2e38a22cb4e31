/*
 * Provides floating-point comparison helpers and the quaternion and 4x4 matrix operations.
 * Quaternions rotate vectors through their rotation matrix. Every quaternion product is
 * renormalised and asserted to be unit, so chained rotations cannot drift away from unit length.
 */
#include "orbit/orbitsim/linalg.hpp"

#include <bit>
#include <limits>

#include "common/panic.hpp"

namespace qnr::orbit {

std::uint64_t ulps_between(double a, double b) {
    // NaN is treated as maximally far from every value, itself included, so it never compares
    // approximately equal.
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<std::uint64_t>::max();
    // Map the sign-magnitude bit patterns onto one monotonic integer line, on
    // which neighbouring doubles differ by one (and +0 meets -0).
    auto ordered = [](double v) {
        auto bits = std::bit_cast<std::int64_t>(v);
        // Negative bit patterns are reflected below zero: -0.0 maps to 0, the same as +0.0, and
        // the smallest negative subnormal maps to -1.
        return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
    };
    std::int64_t ia = ordered(a);
    std::int64_t ib = ordered(b);
    // The subtraction is done unsigned, so even the full span from the most negative to the most
    // positive double fits without signed overflow.
    return ia > ib ? static_cast<std::uint64_t>(ia) - static_cast<std::uint64_t>(ib)
                   : static_cast<std::uint64_t>(ib) - static_cast<std::uint64_t>(ia);
}

bool approx_equal(double a, double b, double max_abs, std::uint64_t max_ulps) {
    // The absolute test covers values near zero, where the ulps count across the sign is huge; the
    // ulps test covers large magnitudes.
    if (std::abs(a - b) <= max_abs) return true;
    return ulps_between(a, b) <= max_ulps;
}

Quat Quat::from_axis_angle(Vec3 axis, double angle) {
    // Uses half angles; the result is a unit quaternion only when the axis is a unit vector.
    double s = std::sin(angle * 0.5);
    double c = std::cos(angle * 0.5);
    Vec3 v = axis * s;
    return {v.x, v.y, v.z, c};
}

Quat Quat::normalized() const {
    const double inv = 1.0 / length();
    return {x * inv, y * inv, z * inv, w * inv};
}

bool Quat::is_unit() const {
    // A length within 4 units in the last place of one is a squared length
    // within 8 of them: no square root needed on the stepping path.
    const double d = x * x + y * y + z * z + w * w;
    return std::abs(d - 1.0) <= 8.0 * std::numeric_limits<double>::epsilon();
}

Vec3 Quat::rotate(Vec3 v) const {
    // Builds the whole matrix on every call; its translation part plays no role for a vector.
    return Mat4::rotation(*this).transform_vector(v);
}

Quat operator*(const Quat& a, const Quat& b) {
    Quat q{
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
    };
    // Renormalising each product stops rounding error from compounding over repeated
    // multiplications, which lets the assert below hold.
    q = q.normalized();
    QNR_ASSERT(q.is_unit(), "quaternion product is not a unit quaternion");
    return q;
}

Mat4 Mat4::identity() {
    return from_cols({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
}

// from_cols takes columns, so the translation sits in the last column.
Mat4 Mat4::translation(Vec3 t) {
    return from_cols({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {t.x, t.y, t.z, 1});
}

Mat4 Mat4::rotation(const Quat& q) {
    double x = q.x, y = q.y, z = q.z, w = q.w;
    // The rotation matrix of q, given column by column; it is a pure rotation only when q is unit.
    return from_cols({1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y + w * z), 2.0 * (x * z - w * y), 0},
                     {2.0 * (x * y - w * z), 1.0 - 2.0 * (x * x + z * z), 2.0 * (y * z + w * x), 0},
                     {2.0 * (x * z + w * y), 2.0 * (y * z - w * x), 1.0 - 2.0 * (x * x + y * y), 0},
                     {0, 0, 0, 1});
}

}  // namespace qnr::orbit
