#include "client/state/camera.hpp"

#include <cmath>

namespace qnr::client {

namespace {

struct Vec3 {
    float x, y, z;
};

Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator*(float s, Vec3 v) {
    return {s * v.x, s * v.y, s * v.z};
}
float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Rotations are built through unit quaternions, the way the rest of the
// engine builds them, so that the matrices round the same way everywhere.
Mat4 from_quaternion(float x, float y, float z, float w) {
    const float x2 = x + x, y2 = y + y, z2 = z + z;
    const float xx = x * x2, xy = x * y2, xz = x * z2;
    const float yy = y * y2, yz = y * z2, zz = z * z2;
    const float wx = w * x2, wy = w * y2, wz = w * z2;
    // clang-format off
    return {1.0f - (yy + zz), xy + wz,          xz - wy,          0.0f,   // column 0
            xy - wz,          1.0f - (xx + zz), yz + wx,          0.0f,   // column 1
            xz + wy,          yz - wx,          1.0f - (xx + yy), 0.0f,   // column 2
            0.0f,             0.0f,             0.0f,             1.0f};  // column 3
    // clang-format on
}

Mat4 rotation_x(float angle) {
    const float h = angle * 0.5f;
    return from_quaternion(std::sin(h), 0.0f, 0.0f, std::cos(h));
}

Mat4 rotation_y(float angle) {
    const float h = angle * 0.5f;
    return from_quaternion(0.0f, std::sin(h), 0.0f, std::cos(h));
}

Mat4 translation(float x, float y, float z) {
    Mat4 m = identity_matrix();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

Vec3 column(const Mat4& m, int c) {
    return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2]};
}

Plane plane_through(Vec3 normal, Vec3 point) {
    return {normal.x, normal.y, normal.z, -dot(normal, point)};
}

}  // namespace

Mat4 identity_matrix() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 out{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
    }
    return out;
}

std::optional<Mat4> inverse(const Mat4& m) {
    // Laplace expansion by the 2x2 minors of two row pairs. Read with the
    // indices swapped, the array is the transpose; the inverse of the
    // transpose is the transpose of the inverse, written back the same way.
    auto a = [&](int i, int j) { return m[i * 4 + j]; };
    const float s0 = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
    const float s1 = a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2);
    const float s2 = a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3);
    const float s3 = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
    const float s4 = a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3);
    const float s5 = a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3);
    const float c5 = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);
    const float c4 = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
    const float c3 = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
    const float c2 = a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3);
    const float c1 = a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2);
    const float c0 = a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1);
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (det == 0.0f || !std::isfinite(det)) return std::nullopt;
    const float k = 1.0f / det;
    Mat4 out{};
    auto set = [&](int i, int j, float v) { out[i * 4 + j] = v * k; };
    set(0, 0, a(1, 1) * c5 - a(1, 2) * c4 + a(1, 3) * c3);
    set(0, 1, -a(0, 1) * c5 + a(0, 2) * c4 - a(0, 3) * c3);
    set(0, 2, a(3, 1) * s5 - a(3, 2) * s4 + a(3, 3) * s3);
    set(0, 3, -a(2, 1) * s5 + a(2, 2) * s4 - a(2, 3) * s3);
    set(1, 0, -a(1, 0) * c5 + a(1, 2) * c2 - a(1, 3) * c1);
    set(1, 1, a(0, 0) * c5 - a(0, 2) * c2 + a(0, 3) * c1);
    set(1, 2, -a(3, 0) * s5 + a(3, 2) * s2 - a(3, 3) * s1);
    set(1, 3, a(2, 0) * s5 - a(2, 2) * s2 + a(2, 3) * s1);
    set(2, 0, a(1, 0) * c4 - a(1, 1) * c2 + a(1, 3) * c0);
    set(2, 1, -a(0, 0) * c4 + a(0, 1) * c2 - a(0, 3) * c0);
    set(2, 2, a(3, 0) * s4 - a(3, 1) * s2 + a(3, 3) * s0);
    set(2, 3, -a(2, 0) * s4 + a(2, 1) * s2 - a(2, 3) * s0);
    set(3, 0, -a(1, 0) * c3 + a(1, 1) * c1 - a(1, 2) * c0);
    set(3, 1, a(0, 0) * c3 - a(0, 1) * c1 + a(0, 2) * c0);
    set(3, 2, -a(3, 0) * s3 + a(3, 1) * s1 - a(3, 2) * s0);
    set(3, 3, a(2, 0) * s3 - a(2, 1) * s1 + a(2, 2) * s0);
    return out;
}

void Camera::set_pose(float x, float y, float z, float pitch, float yaw) {
    view = multiply(multiply(rotation_x(-pitch), rotation_y(yaw)), translation(-x, -y, -z));
    inverse_view = multiply(multiply(translation(x, y, z), rotation_y(-yaw)), rotation_x(pitch));
    update_planes();
}

void Camera::update_planes() {
    const Vec3 right = column(inverse_view, 0);
    const Vec3 down = column(inverse_view, 1);
    const Vec3 forward = column(inverse_view, 2);
    const Vec3 position = column(inverse_view, 3);

    // The vertical half-angle is the horizontal one divided by the aspect
    // ratio, not derived through the tangent: the culling only needs a
    // conservative cone, and every consumer uses the same rule.
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float h = fov / 2.0f;
    const float v = (fov / aspect) / 2.0f;
    const float sh = std::sin(h), ch = std::cos(h);
    const float sv = std::sin(v), cv = std::cos(v);

    planes[0] = plane_through(forward, position + kNearPlane * forward);
    planes[1] = plane_through(-1.0f * forward, position + kFarPlane * forward);
    planes[2] = plane_through(-ch * right + sh * forward, position);
    planes[3] = plane_through(ch * right + sh * forward, position);
    planes[4] = plane_through(cv * down + sv * forward, position);
    planes[5] = plane_through(-cv * down + sv * forward, position);
}

Mat4 projection(float fov, std::uint32_t width, std::uint32_t height) {
    const float f = 1.0f / std::tan(fov / 2.0f);
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    // far / (far - near) and -near * far / (far - near), as f32.
    constexpr float kDepthScale = 1.0000025f;
    constexpr float kDepthOffset = -0.25000063f;
    // clang-format off
    return {f,    0.0f,       0.0f,         0.0f,   // column 0
            0.0f, f * aspect, 0.0f,         0.0f,   // column 1
            0.0f, 0.0f,       kDepthScale,  1.0f,   // column 2
            0.0f, 0.0f,       kDepthOffset, 0.0f};  // column 3
    // clang-format on
}

}  // namespace qnr::client
