// The ground's patch choice on the CPU: the index lists, the error of each
// level, frustum culling by the exact side planes, and the levels and edge
// folds handed to the vertex shader.

#include "client/scene/terrain/terrain_patches.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qnr::client {
namespace {

// Packs each sample(i, j) as two bytes, low byte first, at 2 * (i + kTerrainSide * j), so each row
// runs along i for one j; a sample of 3048 (0x0BE8) is stored as 0xE8 then 0x0B. The result of
// from_bytes is dereferenced without a check, so this buffer of kTerrainBytes must be accepted.
TerrainHeights field(auto sample) {
    std::vector<std::uint8_t> bytes(kTerrainBytes);
    for (std::uint32_t j = 0; j < kTerrainSide; ++j) {
        for (std::uint32_t i = 0; i < kTerrainSide; ++i) {
            const std::uint16_t s = sample(i, j);
            const std::size_t at = 2 * (std::size_t{i} + std::size_t{kTerrainSide} * j);
            bytes[at] = static_cast<std::uint8_t>(s & 0xff);
            bytes[at + 1] = static_cast<std::uint8_t>(s >> 8);
        }
    }
    return *TerrainHeights::from_bytes(std::move(bytes));
}

// A level of n quads per side has (n + 1) * (n + 1) vertices numbered row by row, so index v sits
// at column v % (n + 1) and row v / (n + 1); with n = 2, index 4 is the centre point (1, 1).
TEST(PatchIndices, EveryLevelTilesItsPatchWithTrianglesOfOneWinding) {
    const PatchIndices lists = patch_indices();
    for (std::uint32_t level = 0; level < kPatchLevels; ++level) {
        SCOPED_TRACE(level);
        const std::uint32_t n = level_quads(level);
        // Two triangles of three indices for each of the n * n quads.
        ASSERT_EQ(lists.count[level], 6 * n * n);
        double area = 0.0;
        for (std::uint32_t t = 0; t < lists.count[level]; t += 3) {
            std::array<std::array<int, 2>, 3> p{};
            for (int k = 0; k < 3; ++k) {
                const std::uint16_t v = lists.indices[lists.first[level] + t + k];
                ASSERT_LT(v, level_vertices(level));
                p[k] = {static_cast<int>(v % (n + 1)), static_cast<int>(v / (n + 1))};
            }
            // The cross product is twice the signed area, so -1 means a right triangle of half a
            // grid cell, wound the same way as every other triangle of the level.
            const int cross = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) -
                              (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]);
            // The strip's triangles all turn this way in grid coordinates.
            ASSERT_EQ(cross, -1) << "triangle " << t / 3;
            area += 0.5;
        }
        // Sums of halves are exact in a double, so the total area of the triangles must equal the
        // patch's n * n cells exactly.
        EXPECT_EQ(area, double(n) * n);
    }
}

TEST(TerrainPatches, ErrorIsZeroOnAPlaneAndGrowsWithTheStepOverABump) {
    const TerrainPatches flat(field([](auto, auto) { return std::uint16_t{1000}; }));
    // One sample raised 2048 (one world unit) at an odd grid point of patch 0.
    const TerrainPatches bump(field([](std::uint32_t i, std::uint32_t j) {
        return std::uint16_t(i == 5 && j == 5 ? 3048 : 1000);
    }));
    for (std::uint32_t level = 0; level < kPatchLevels; ++level) {
        // A constant field loses nothing at any level, and patch 1 never sees the raised sample.
        EXPECT_EQ(flat.error(0, level), 0.0f);
        EXPECT_EQ(bump.error(1, level), 0.0f) << "the bump is not in patch 1";
    }
    // Level 0 keeps every sample and misses nothing; from level 1 up the odd point (5, 5) is
    // skipped, so the error is the bump's full world unit.
    EXPECT_EQ(bump.error(0, 0), 0.0f);
    for (std::uint32_t level = 1; level < kPatchLevels; ++level) {
        EXPECT_FLOAT_EQ(bump.error(0, level), 1.0f) << level;
    }
    // y grows downwards: the raised sample is the box's top.
    EXPECT_FLOAT_EQ(bump.bounds(0).min_y, (3048.0f + 4096.0f) * -0.00048828125f + 32.0f);
    EXPECT_FLOAT_EQ(bump.bounds(0).max_y, (1000.0f + 4096.0f) * -0.00048828125f + 32.0f);
}

TEST(FrustumPlanes, KeepTheScreenCornersAndCutJustOutsideThem) {
    Camera camera(1280, 720);
    camera.set_pose(3.0f, -2.0f, 4.0f, 0.2f, 0.7f);
    const Mat4 vp = multiply(projection(camera.fov, 1280, 720), camera.view);
    const std::array<Plane, 5> planes = frustum_planes(vp);
    const auto* iv = camera.inverse_view.data();
    // at() inverts the projection: vx = x * vz / f and vy = y * vz / (f * aspect), then the
    // columns of inverse_view carry that view-space point into the world.
    const float f = projection(camera.fov, 1280, 720)[0];
    const float aspect = 1280.0f / 720.0f;
    // A world point at view depth 50 that lands on NDC (x, y).
    auto at = [&](float x, float y) {
        const float vz = 50.0f, vx = x * vz / f, vy = y * vz / (f * aspect);
        return std::array<float, 3>{iv[0] * vx + iv[4] * vy + iv[8] * vz + iv[12],
                                    iv[1] * vx + iv[5] * vy + iv[9] * vz + iv[13],
                                    iv[2] * vx + iv[6] * vy + iv[10] * vz + iv[14]};
    };
    auto inside = [&](std::array<float, 3> p) {
        return std::all_of(planes.begin(), planes.end(), [&](const Plane& q) {
            // A point is inside only when it lies on the non-negative side of all five planes.
            return q[0] * p[0] + q[1] * p[1] + q[2] * p[2] + q[3] >= 0.0f;
        });
    };
    EXPECT_TRUE(inside(at(0.98f, 0.98f)));
    EXPECT_TRUE(inside(at(-0.98f, -0.98f)));
    EXPECT_FALSE(inside(at(1.02f, 0.0f)));
    EXPECT_FALSE(inside(at(0.0f, -1.02f)));
    // Behind the eye.
    const std::array<float, 3> behind = {iv[12] - 5.0f * iv[8], iv[13] - 5.0f * iv[9],
                                         iv[14] - 5.0f * iv[10]};
    EXPECT_FALSE(inside(behind));
}

class Selection : public ::testing::Test {
  protected:
    // Rolling hills: a level's error is nowhere zero.
    Selection()
        : patches_(field([](std::uint32_t i, std::uint32_t j) {
              // The heights stay within 20000 plus or minus 5000, well inside a uint16.
              return static_cast<std::uint16_t>(20000 + 3000 * std::sin(0.11 * i) +
                                                2000 *
                                                    std::cos(0.07 * j + 0.3 * std::sin(0.05 * i)));
          })) {}

    PatchView view(float x, float z, float yaw, float max_error) {
        Camera camera(1280, 720);
        camera.set_pose(x, 16.0f, z, 0.0f, yaw);
        PatchView v;
        v.view_projection = multiply(projection(camera.fov, 1280, 720), camera.view);
        v.eye = {camera.inverse_view[12], camera.inverse_view[13], camera.inverse_view[14]};
        // 640 is half the 1280-pixel width, divided by the tangent of half the field of view.
        v.pixels_per_unit = 640.0f / std::tan(camera.fov / 2.0f);
        v.max_error_pixels = max_error;
        return v;
    }

    TerrainPatches patches_;
    // Each select call in a test writes its result here.
    PatchSelection chosen_;
};

TEST_F(Selection, KeepsWhatIsInFrontNearestFirstAndCoarsensWithDistance) {
    patches_.select(view(10.0f, 10.0f, 0.0f, 0.5f), chosen_);
    ASSERT_FALSE(chosen_.draws.empty());
    EXPECT_LT(chosen_.draws.size(), kPatchCount / 2) << "the half behind the eye is culled";
    // Looking along +z: every kept patch reaches in front of the eye.
    for (const PatchDraw& d : chosen_.draws) {
        EXPECT_GT(patches_.bounds(d.patch).max_z, 10.0f) << d.patch;
    }
    // The patch under the eye comes first, at full detail.
    const std::uint32_t under = 8 + kPatchesPerSide * 7;  // x -0.5..31.5, z 0.5..32.5
    EXPECT_EQ(chosen_.draws.front().patch, under);
    EXPECT_EQ(chosen_.draws.front().level, 0);
    EXPECT_GT(chosen_.draws.back().level, chosen_.draws.front().level);
    EXPECT_LT(chosen_.vertices, 513u * 513u / 4);

    std::uint64_t vertices = 0;
    for (const PatchDraw& d : chosen_.draws) {
        vertices += level_vertices(d.level);
        // No edge is finer than its own patch: a fold only ever coarsens.
        for (std::uint8_t e : d.edges) EXPECT_GE(e, d.level);
    }
    // chosen_.vertices must be the sum of level_vertices over all the draws.
    EXPECT_EQ(vertices, chosen_.vertices);
}

TEST_F(Selection, EdgesFoldOntoTheCoarserOfTheTwoSides) {
    patches_.select(view(-100.0f, -100.0f, 0.6f, 1.0f), chosen_);
    // -1 marks a patch that is not drawn, whose shared edge is then not compared.
    std::array<int, kPatchCount> level{};
    level.fill(-1);
    for (const PatchDraw& d : chosen_.draws) level[d.patch] = d.level;
    int compared = 0;
    for (const PatchDraw& d : chosen_.draws) {
        const std::uint32_t c = d.patch % kPatchesPerSide, r = d.patch / kPatchesPerSide;
        // Edges are ordered left, right, row above, row below; patches are numbered row by row,
        // kPatchesPerSide to a row.
        const std::array<int, 4> neighbour = {
            c > 0 ? level[d.patch - 1] : -1, c + 1 < kPatchesPerSide ? level[d.patch + 1] : -1,
            r > 0 ? level[d.patch - kPatchesPerSide] : -1,
            r + 1 < kPatchesPerSide ? level[d.patch + kPatchesPerSide] : -1};
        for (int e = 0; e < 4; ++e) {
            if (neighbour[e] < 0) continue;
            // Higher level numbers are coarser, so a shared edge takes the larger of the two
            // levels.
            EXPECT_EQ(d.edges[e], std::max<int>(d.level, neighbour[e])) << d.patch << " edge " << e;
            ++compared;
        }
        // Three bits hold the level, then three bits per edge from bit 3: level 1 with edges {1,
        // 2, 1, 3} packs to 1 | 1 << 3 | 2 << 6 | 1 << 9 | 3 << 12 = 12937.
        const std::uint32_t word = pack_patch(d);
        EXPECT_EQ(word & 7u, d.level);
        for (int e = 0; e < 4; ++e) EXPECT_EQ((word >> (3 + 3 * e)) & 7u, d.edges[e]);
    }
    EXPECT_GT(compared, 20);
}

TEST_F(Selection, NoErrorAllowedDrawsEveryVisiblePatchAtFullDetail) {
    // With zero allowed error only level 0 qualifies, so every neighbour is at level 0 too and no
    // edge folds.
    patches_.select(view(0.0f, 0.0f, 2.0f, 0.0f), chosen_);
    ASSERT_FALSE(chosen_.draws.empty());
    for (const PatchDraw& d : chosen_.draws) {
        EXPECT_EQ(d.level, 0);
        EXPECT_EQ(d.edges, (std::array<std::uint8_t, 4>{}));
    }
}

}  // namespace
}  // namespace qnr::client
