/*
 * Checks graybox culling against the six planes of a camera at the origin looking along +z.
 * graybox_visible tests a bounding sphere first; without one it tests the eight transformed
 * corners of a cuboid, and a box with neither counts as visible. cull_grayboxes applies that to
 * each box and stores the result in the box and in a bit vector. It returns whether the bit vector
 * changed, which tells the caller to record the draws again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "client/scene/grayboxes/graybox_gfx.hpp"

namespace qnr::client {
namespace {

using vessik::mesh::BoundingSphere;
using vessik::mesh::Vec3;

// Builds a column-major model matrix with a uniform scale on the diagonal and the translation in
// elements 12 to 14.
Mat4 placed(float scale, float x, float y, float z) {
    Mat4 m = identity_matrix();
    m[0] = m[5] = m[10] = scale;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// Bits 0, 1 and 2 of the index pick the signs of x, y and z, giving the eight corners of the cube
// from -1 to 1.
std::array<Vec3, 8> unit_cuboid() {
    std::array<Vec3, 8> corners;
    for (int i = 0; i < 8; ++i) {
        corners[i] = {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f};
    }
    return corners;
}

// At the origin looking along +z: the near plane is z >= 0.25.
std::array<Plane, 6> frustum() {
    Camera camera(1280, 720);
    camera.set_pose(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    return camera.planes;
}

struct CullCase {
    const char* name;
    GrayboxBounds bounds;
    Mat4 model;
    bool visible;
};

TEST(GrayboxCulling, VisibilityOfBoundsAgainstTheFrustum) {
    // √3 is the distance from the centre of that cube to a corner, so the sphere just encloses it.
    const float r = std::sqrt(3.0f);
    const GrayboxBounds sphere{BoundingSphere{{0, 0, 0}, r}, std::nullopt};
    const GrayboxBounds cuboid{std::nullopt, unit_cuboid()};
    const GrayboxBounds both{BoundingSphere{{0, 0, 0}, r}, unit_cuboid()};
    const GrayboxBounds off_centre{BoundingSphere{{0, 0, 5}, 1.0f}, std::nullopt};
    // In the unscaled-radius case the centre is 5 behind the near plane. A radius scaled by 10,
    // about 17.3, would reach past the plane, but the unscaled √3 does not.
    const CullCase cases[] = {
        {"sphere ahead", sphere, placed(1, 0, 0, 10), true},
        {"sphere outside the near plane by less than its radius", sphere,
         placed(1, 0, 0, 0.25f - (r - 0.01f)), true},
        {"sphere outside the near plane by more than its radius", sphere,
         placed(1, 0, 0, 0.25f - (r + 0.01f)), false},
        {"sphere beyond the far plane", sphere, placed(1, 0, 0, 100010), false},
        {"sphere centre is moved by the model", off_centre, placed(1, 0, 0, -4), true},
        // The radius stays as the mesh gives it, however the model scales.
        {"sphere radius is not scaled", sphere, placed(10, 0, 0, 0.25f - 5.0f), false},
        {"cuboid with a corner in view", cuboid, placed(1, 0, 0, 10), true},
        // Only corners are tested, so a box around the whole view is hidden.
        {"cuboid enclosing the view with every corner outside", cuboid, placed(1000000, 0, 0, 0),
         false},
        {"cuboid behind the viewer", cuboid, placed(1, 0, 0, -10), false},
        {"the sphere is asked before the cuboid", both, placed(1000000, 0, 0, 0), true},
        {"no bounds at all", GrayboxBounds{}, placed(1, 0, 0, -1000), true},
    };
    const auto planes = frustum();
    for (const auto& c : cases) {
        EXPECT_EQ(graybox_visible(c.bounds, c.model, planes), c.visible) << c.name;
    }
}

TEST(GrayboxCulling, OnlyAChangedVisibleSetAsksForRerecording) {
    const GrayboxBounds sphere{BoundingSphere{{0, 0, 0}, 1.0f}, std::nullopt};
    std::vector<Graybox> boxes(3);
    for (std::size_t j = 0; j < boxes.size(); ++j) {
        boxes[j].bounds = sphere;
        boxes[j].model = placed(1, static_cast<float>(j), 0, 10);
    }
    // New boxes start visible, as their bits do.
    std::vector<bool> bits(3, true);
    const auto planes = frustum();

    // All three boxes at z = 10 are visible and match the bits, so neither call reports a change.
    EXPECT_FALSE(cull_grayboxes(boxes, planes, bits));
    EXPECT_FALSE(cull_grayboxes(boxes, planes, bits));

    boxes[1].model = placed(1, 0, 0, -10);
    // Moving box 1 behind the viewer flips its bit; the call after that sees the same set again
    // and returns false.
    EXPECT_TRUE(cull_grayboxes(boxes, planes, bits));
    EXPECT_EQ(bits, (std::vector<bool>{true, false, true}));
    EXPECT_FALSE(boxes[1].visible);
    EXPECT_TRUE(boxes[2].visible);
    EXPECT_FALSE(cull_grayboxes(boxes, planes, bits));

    boxes[1].model = placed(1, 0, 0, 10);
    EXPECT_TRUE(cull_grayboxes(boxes, planes, bits));
    EXPECT_TRUE(boxes[1].visible);

    // A set of another length is a change even where the bits agree.
    std::vector<bool> shorter(2, true);
    // The vector is resized to the number of boxes, and that counts as a change.
    EXPECT_TRUE(cull_grayboxes(boxes, planes, shorter));
    EXPECT_EQ(shorter.size(), 3u);
}

}  // namespace
}  // namespace qnr::client
