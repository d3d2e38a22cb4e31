#include "client/graphics/camera.hpp"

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
