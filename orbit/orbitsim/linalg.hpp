#pragma once
// The small amount of linear algebra the orbit library needs, written out so
// that every floating-point operation happens in a fixed order: the client and
// the development server must agree bit for bit.
//
// Quaternions are (x, y, z, w) with w the scalar part. Matrices are 4 x 4,
// column-major, acting on column vectors: (A * B) applies B first.

#include <array>
#include <cmath>
#include <cstdint>

namespace qnr::orbit {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    friend bool operator==(const Vec3&, const Vec3&) = default;
};

inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator-(Vec3 a) {
    return {-a.x, -a.y, -a.z};
}
inline Vec3 operator*(Vec3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline Vec3 operator*(double s, Vec3 a) {
    return {s * a.x, s * a.y, s * a.z};
}
inline Vec3 operator/(Vec3 a, double s) {
    return {a.x / s, a.y / s, a.z / s};
}
inline double dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(Vec3 a) {
    return std::sqrt(dot(a, a));
}

struct Vec4 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;

    Vec3 xyz() const { return {x, y, z}; }
    friend bool operator==(const Vec4&, const Vec4&) = default;
};

inline Vec4 operator+(Vec4 a, Vec4 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline Vec4 operator*(Vec4 a, double s) {
    return {a.x * s, a.y * s, a.z * s, a.w * s};
}

// Number of representable doubles between a and b; huge when the signs differ.
std::uint64_t ulps_between(double a, double b);
// Equal within max_abs absolutely or within max_ulps units in the last place.
bool approx_equal(double a, double b, double max_abs, std::uint64_t max_ulps);

struct Quat {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;

    static Quat identity() { return {}; }
    // Rotation by angle (radians, right-handed) about a unit axis.
    static Quat from_axis_angle(Vec3 axis, double angle);
    static Quat rotation_x(double angle) { return from_axis_angle({1.0, 0.0, 0.0}, angle); }
    static Quat rotation_y(double angle) { return from_axis_angle({0.0, 1.0, 0.0}, angle); }
    static Quat rotation_z(double angle) { return from_axis_angle({0.0, 0.0, 1.0}, angle); }

    double length() const { return std::sqrt(x * x + y * y + z * z + w * w); }
    Quat normalized() const;
    // Length within 4 units in the last place of one (checked on the squared
    // length, so slightly looser below one).
    bool is_unit() const;
    // Rotates v (through the rotation matrix, the same arithmetic as Mat4).
    Vec3 rotate(Vec3 v) const;

    friend bool operator==(const Quat&, const Quat&) = default;
};

// The Hamilton product a * b (b applied first), normalised. Panics unless the
// result is a unit quaternion: products of rotations are rotations.
Quat operator*(const Quat& a, const Quat& b);

struct Mat4 {
    std::array<Vec4, 4> cols{};

    static Mat4 identity();
    static Mat4 translation(Vec3 t);
    // The rotation matrix of a unit quaternion.
    static Mat4 rotation(const Quat& q);
    static Mat4 from_cols(Vec4 c0, Vec4 c1, Vec4 c2, Vec4 c3) { return {{c0, c1, c2, c3}}; }

    // Columns weighted by v's components, summed from the first to the last.
    Vec4 operator*(Vec4 v) const {
        return cols[0] * v.x + cols[1] * v.y + cols[2] * v.z + cols[3] * v.w;
    }
    Mat4 operator*(const Mat4& b) const {
        return {{*this * b.cols[0], *this * b.cols[1], *this * b.cols[2], *this * b.cols[3]}};
    }
    // (p, 1) transformed, w dropped.
    Vec3 transform_point(Vec3 p) const { return (*this * Vec4{p.x, p.y, p.z, 1.0}).xyz(); }
    // (d, 0) transformed: the linear part only.
    Vec3 transform_vector(Vec3 d) const { return (*this * Vec4{d.x, d.y, d.z, 0.0}).xyz(); }

    friend bool operator==(const Mat4&, const Mat4&) = default;
};

}  // namespace qnr::orbit
