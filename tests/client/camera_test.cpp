/*
 * Checks the camera's matrices and frustum planes against worked values. A Camera starts at
 * identity, and set_pose rebuilds view, inverse_view and six planes from a position, pitch and
 * yaw, with +z ahead and -y up. The projection maps view depth 0.25 to 0 and 100000 to 1, and its
 * fov argument is the horizontal field of view.
 */
#include "client/state/camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using qnr::client::Camera;
using qnr::client::Mat4;

struct P3 {
    float x, y, z;
};

// Inside means the plane's normal dotted with the point, plus its offset, is not negative, so
// points on the plane count as inside.
bool inside(const qnr::client::Plane& p, P3 q) {
    return p[0] * q.x + p[1] * q.y + p[2] * q.z + p[3] >= 0;
}

// Elements 8 to 10, column 2 of the column-major inverse view, are the camera's forward axis in
// world space.
P3 forward_of(const Camera& c) {
    return {c.inverse_view[8], c.inverse_view[9], c.inverse_view[10]};
}

// The placeholder planes stand until set_pose runs; 1.0471976 is pi/3.
TEST(Camera, StartsAtIdentityWithPlaceholderPlanes) {
    Camera c(1280, 720);
    EXPECT_EQ(c.view, qnr::client::identity_matrix());
    EXPECT_EQ(c.inverse_view, qnr::client::identity_matrix());
    EXPECT_FLOAT_EQ(c.fov, 1.0471976f);
    for (const auto& p : c.planes) EXPECT_EQ(p, (qnr::client::Plane{0, 0, 1, 0}));
}

TEST(Camera, ProjectionConstants) {
    const Mat4 p = qnr::client::projection(std::numbers::pi_v<float> / 3, 1920, 1080);
    // p[0] = 1/tan(pi/6), and p[5] is p[0] times the aspect 1920/1080.
    EXPECT_FLOAT_EQ(p[0], 1.7320508f);
    EXPECT_FLOAT_EQ(p[5], 3.0792014f);
    EXPECT_EQ(p[10], 1.0000025f);
    EXPECT_EQ(p[11], 1.0f);
    EXPECT_EQ(p[14], -0.25000063f);
    EXPECT_EQ(p[15], 0.0f);

    // p[11] = 1 puts view z in w; with p[10] = f/(f - n) and p[14] = -n f/(f - n) for n = 0.25 and
    // f = 100000, depth is 0 at n and 1 at f.
    auto depth = [&](float z) { return (p[10] * z + p[14]) / z; };
    EXPECT_NEAR(depth(0.25f), 0.0f, 1e-6f);
    EXPECT_NEAR(depth(100000.0f), 1.0f, 1e-6f);
}

TEST(Camera, VerticalHalfAngleIsHorizontalOverAspect) {
    Camera c(1920, 1080);
    // The vertical half angle is the horizontal pi/6 divided by the aspect: (pi/6) / (16/9) =
    // 0.2945243.
    c.set_pose(0, 0, 0, 0, 0);
    // Top plane normal is (0, cos v, sin v) for the identity pose.
    EXPECT_NEAR(std::asin(c.planes[4][2]), 0.2945243f, 1e-6f);
    EXPECT_NEAR(std::asin(c.planes[2][2]), std::numbers::pi_v<float> / 6, 1e-6f);
}

TEST(Camera, ViewAndInverseViewAreInverses) {
    Camera c(1280, 720);
    c.set_pose(12.5f, -3.0f, -40.0f, 0.4f, 2.2f);
    const Mat4 product = qnr::client::multiply(c.view, c.inverse_view);
    const Mat4 id = qnr::client::identity_matrix();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], id[i], 1e-5f) << i;
    EXPECT_EQ(c.inverse_view[12], 12.5f);
    EXPECT_EQ(c.inverse_view[13], -3.0f);
    EXPECT_EQ(c.inverse_view[14], -40.0f);
}

TEST(Camera, ForwardAxisFollowsPitchAndYaw) {
    const float half_pi = std::numbers::pi_v<float> / 2;
    struct Case {
        float pitch, yaw;
        P3 forward;
    } cases[] = {
        {0, 0, {0, 0, 1}},
        {half_pi, 0, {0, -1, 0}},  // positive pitch looks up, toward -y
        {0, half_pi, {-1, 0, 0}},  // positive yaw turns toward -x
        {0.3f,
         1.1f,
         {-std::sin(1.1f) * std::cos(0.3f), -std::sin(0.3f), std::cos(1.1f) * std::cos(0.3f)}},
    };
    for (const auto& k : cases) {
        Camera c(1280, 720);
        c.set_pose(0, 0, 0, k.pitch, k.yaw);
        const P3 f = forward_of(c);
        EXPECT_NEAR(f.x, k.forward.x, 1e-6f) << k.pitch << " " << k.yaw;
        EXPECT_NEAR(f.y, k.forward.y, 1e-6f) << k.pitch << " " << k.yaw;
        EXPECT_NEAR(f.z, k.forward.z, 1e-6f) << k.pitch << " " << k.yaw;
    }
}

TEST(Camera, NearAndFarPlanesCutAlongTheViewDirection) {
    Camera c(1280, 720);
    const P3 pos{5.0f, -2.0f, 7.0f};
    c.set_pose(pos.x, pos.y, pos.z, 0.2f, -0.7f);
    const P3 f = forward_of(c);
    auto ahead = [&](float d) { return P3{pos.x + d * f.x, pos.y + d * f.y, pos.z + d * f.z}; };
    // The near plane sits 0.25 ahead, between the 0.2 and 0.3 probes; the far plane sits 100000
    // ahead, between 99000 and 100001.
    EXPECT_FALSE(inside(c.planes[0], ahead(0.2f)));
    EXPECT_TRUE(inside(c.planes[0], ahead(0.3f)));
    EXPECT_TRUE(inside(c.planes[1], ahead(99000.0f)));
    EXPECT_FALSE(inside(c.planes[1], ahead(100001.0f)));
    // A point straight ahead passes all six; one behind fails the near plane.
    for (const auto& p : c.planes) EXPECT_TRUE(inside(p, ahead(10.0f)));
    EXPECT_FALSE(inside(c.planes[0], ahead(-10.0f)));
}

TEST(Camera, SidePlanesBoundTheFieldOfView) {
    // Aspect 1 gives a vertical half angle equal to the horizontal pi/6; planes[2] bounds the +x
    // side and planes[3] the -x side.
    Camera c(1000, 1000);
    c.set_pose(0, 0, 0, 0, 0);
    // fov pi/3: a point at 29 degrees to the right is inside, 31 degrees outside.
    auto at = [](float deg) {
        const float a = deg * std::numbers::pi_v<float> / 180;
        return P3{std::sin(a) * 10, 0, std::cos(a) * 10};
    };
    EXPECT_TRUE(inside(c.planes[2], at(29)));
    EXPECT_FALSE(inside(c.planes[2], at(31)));
    EXPECT_TRUE(inside(c.planes[3], at(-29)));
    EXPECT_FALSE(inside(c.planes[3], at(-31)));
    // -y is up: the top plane rejects points high above the axis, the bottom
    // plane points far below it.
    EXPECT_FALSE(inside(c.planes[4], P3{0, -10, 1}));
    EXPECT_FALSE(inside(c.planes[5], P3{0, 10, 1}));
}

TEST(Camera, GeneralInverse) {
    // A posed view-projection: rotation, translation and perspective at once;
    // f32 rounding of the depth terms bounds the agreement.
    Camera c(1920, 1080);
    c.set_pose(12.0f, -31.0f, -7.5f, 0.4f, -2.2f);
    const Mat4 m = qnr::client::multiply(qnr::client::projection(1.3f, 1920, 1080), c.view);
    auto inv = qnr::client::inverse(m);
    ASSERT_TRUE(inv.has_value());
    const Mat4 id = qnr::client::identity_matrix();
    const Mat4 left = qnr::client::multiply(*inv, m);
    const Mat4 right = qnr::client::multiply(m, *inv);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(left[i], id[i], 1e-3f) << i;
        EXPECT_NEAR(right[i], id[i], 1e-3f) << i;
    }
    // Zeroing element 5 zeroes column 1, so the matrix is singular and inverse returns no value.
    Mat4 singular = id;
    singular[5] = 0.0f;
    EXPECT_FALSE(qnr::client::inverse(singular).has_value());
}

}  // namespace
