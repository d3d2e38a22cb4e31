#pragma once
// Which parts of the ground a frame draws, and how finely. The 513 x 513
// height field is cut into 16 x 16 patches of 32 x 32 quads; each frame keeps
// the patches whose box (their height range included) meets the view
// frustum and gives each the coarsest of six levels (a step of 1, 2, 4 ... 32
// grid units) whose worst height error stays under a fraction of a pixel at
// the patch's distance. Where a finer patch meets a coarser one, the finer
// edge's vertices fold onto the coarser grid in the vertex shader, so the two
// share the same edge vertex for vertex and nothing cracks open between them.
//
// A software rasteriser shades and sets up every vertex on one thread, so
// drawing the whole field at full detail (524 801 strip vertices) cost most
// of a second per frame; this keeps the work to what the screen can show.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "client/data/terrain.hpp"
#include "client/state/camera.hpp"

namespace qnr::client {

inline constexpr std::uint32_t kPatchQuads = 32;
inline constexpr std::uint32_t kPatchesPerSide = (kTerrainSide - 1) / kPatchQuads;
inline constexpr std::uint32_t kPatchCount = kPatchesPerSide * kPatchesPerSide;
inline constexpr std::uint32_t kPatchLevels = 6;  // steps 1 .. 32
static_assert(kPatchesPerSide * kPatchQuads == kTerrainSide - 1);
static_assert((1u << (kPatchLevels - 1)) == kPatchQuads);
// The vertex shader finds the patch in the bits above these; a level's grid
// of at most 33 x 33 vertices must fit below them.
inline constexpr std::uint32_t kPatchVertexShift = 12;
static_assert((kPatchQuads + 1) * (kPatchQuads + 1) <= (1u << kPatchVertexShift));

// Quads along a side of a patch at a level, and its vertices in all.
constexpr std::uint32_t level_quads(std::uint32_t level) {
    return kPatchQuads >> level;
}
constexpr std::uint32_t level_vertices(std::uint32_t level) {
    return (level_quads(level) + 1) * (level_quads(level) + 1);
}

// One index list per level, all in one array: triangles over the level's
// (n + 1)^2 vertices numbered row by row, wound as the ground pipeline culls,
// with the diagonals alternating by row as the full-detail strip had them.
struct PatchIndices {
    std::vector<std::uint16_t> indices;
    std::array<std::uint32_t, kPatchLevels> first{};
    std::array<std::uint32_t, kPatchLevels> count{};
};
PatchIndices patch_indices();

// What a frame needs to know of the viewer.
struct PatchView {
    Mat4 view_projection{};  // world to clip, column-major
    std::array<float, 3> eye{};
    // Pixels that one world unit covers at a distance of one unit straight
    // ahead: half the drawable width over tan(fov / 2).
    float pixels_per_unit = 0.0f;
    // The largest height error a level may show, in pixels. Zero draws
    // every patch at full detail.
    float max_error_pixels = 0.0f;
};

// The side planes of a world-to-clip matrix (left, right, bottom, top) and
// the plane through the eye facing forward, normals inward. Without the last
// a wide box behind the eye can pass the four side tests at different
// corners. Culling by these rather than by a cone keeps hills at the
// screen's corners. There is no far plane: the ground is nearer than it.
std::array<Plane, 5> frustum_planes(const Mat4& view_projection);

struct PatchDraw {
    std::uint16_t patch = 0;  // column + kPatchesPerSide * row
    std::uint8_t level = 0;
    // Levels the four edges fold onto: towards -column, +column, -row, +row.
    std::array<std::uint8_t, 4> edges{};
};

// The selected patches, nearest first.
struct PatchSelection {
    std::vector<PatchDraw> draws;
    std::uint64_t vertices = 0;  // distinct vertices of the drawn patches
    std::uint64_t indices = 0;
};

class TerrainPatches {
  public:
    explicit TerrainPatches(const TerrainHeights& heights);

    // Fills `out` (its storage is reused: no allocation once it has grown).
    void select(const PatchView& view, PatchSelection& out);

    // World-space box of a patch; y grows downwards, so min_y is its top.
    struct Bounds {
        float min_x, min_y, min_z, max_x, max_y, max_z;
    };
    const Bounds& bounds(std::uint32_t patch) const { return bounds_[patch]; }
    // The largest height difference, in world units, between the field and
    // the patch drawn at `level`.
    float error(std::uint32_t patch, std::uint32_t level) const { return errors_[patch][level]; }

  private:
    std::array<Bounds, kPatchCount> bounds_{};
    std::array<std::array<float, kPatchLevels>, kPatchCount> errors_{};
    std::array<std::uint8_t, kPatchCount> levels_{};
    std::array<float, kPatchCount> distances_{};
};

// The word the vertex shader reads per patch: its level in bits 0-2 and the
// four edge levels in bits 3-14 in the order of PatchDraw::edges.
std::uint32_t pack_patch(const PatchDraw& draw);

}  // namespace qnr::client
