#pragma once
// The camera turns the walker's pose into the view matrices the scene shaders
// use and keeps the frustum planes the graybox culling reads. World frame: x
// and z span the ground, -y is up; at yaw 0 and pitch 0 the view looks along
// +z with +x to the right.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace qnr::client {

// 4x4 matrix, column-major, acting on column vectors: element (row r, column c)
// is m[c * 4 + r].
using Mat4 = std::array<float, 16>;

// (a, b, c, d): a point p is inside when a*p.x + b*p.y + c*p.z + d >= 0.
using Plane = std::array<float, 4>;

inline constexpr float kNearPlane = 0.25f;
inline constexpr float kFarPlane = 100000.0f;
inline constexpr float kMinFov = 0.7853982f;      // 45 degrees
inline constexpr float kMaxFov = 1.9198622f;      // 110 degrees
inline constexpr float kInitialFov = 1.0471976f;  // 60 degrees

Mat4 identity_matrix();
Mat4 multiply(const Mat4& a, const Mat4& b);
// The general inverse (cofactors over the determinant); none when singular.
std::optional<Mat4> inverse(const Mat4& m);

struct Camera {
    // Horizontal field of view, radians.
    float fov = kInitialFov;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Mat4 view = identity_matrix();
    Mat4 inverse_view = identity_matrix();
    // The point on the ground the view was set from, the eyes above it: the
    // uniforms carry it with the view, so both tell one instant of the walk.
    std::array<float, 3> ground_point{};
    // near, far, right, left, top, bottom; all normals point into the frustum.
    std::array<Plane, 6> planes = {
        {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}}};

    Camera() = default;
    Camera(std::uint32_t window_width, std::uint32_t window_height)
        : width(window_width), height(window_height) {}

    void set_pose(float x, float y, float z, float pitch, float yaw);
    void update_planes();
};

// Depth 0 at the near plane, 1 at the far plane; view space looks along +z.
Mat4 projection(float fov, std::uint32_t width, std::uint32_t height);

// The camera block every scene pipeline binds as set 0 (client/shaders/
// camera.glsl, std140), 228 bytes.
struct CameraUniforms {
    Mat4 view_projection{};  // projection * view
    Mat4 view{};
    Mat4 projection{};
    std::array<float, 4> position{};  // x, y, z, 1
    float ambient = 0.0f;
    float white = 0.0f;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float fov = 0.0f;
};
static_assert(sizeof(CameraUniforms) == 228);
static_assert(offsetof(CameraUniforms, position) == 192);
static_assert(offsetof(CameraUniforms, ambient) == 208);
static_assert(offsetof(CameraUniforms, width) == 216);
static_assert(offsetof(CameraUniforms, fov) == 224);

}  // namespace qnr::client
