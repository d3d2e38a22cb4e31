/*
 * Builds two cubes from one table of six faces, each given by its outward normal and two tangents;
 * a face's corners are n ± u ± v, taken in kSigns order. make_cubemap_mesh maps each corner to one
 * of eight shared vertices by its sign bits. make_graybox_mesh gives every face four vertices of
 * its own, each carrying the face normal. Both emit triangles (0,1,2) and (0,2,3) per face,
 * keeping the winding kFaces sets up.
 */
#include "tools/assetgen/meshes.hpp"

#include <cmath>

namespace qnr::assetgen {
namespace {

using vessik::mesh::Vec3;

struct Face {
    Vec3 n, u, v;  // u x v = n
};

// Every face's tangents are chosen so that corners (-u-v, +u-v, +u+v, -u+v)
// run counter-clockwise seen from outside.
constexpr Face kFaces[6] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
};

// Example: the +X face with su = 1 and sv = -1 gives (1, 1, -1).
Vec3 corner(const Face& f, float su, float sv) {
    return {f.n.x + su * f.u.x + sv * f.v.x, f.n.y + su * f.u.y + sv * f.v.y,
            f.n.z + su * f.u.z + sv * f.v.z};
}

constexpr float kSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};

// Index of a cube corner at +-1: bit 0 for x, 1 for y, 2 for z.
std::uint16_t corner_index(Vec3 p) {
    // Example: (1, -1, 1) gives 1 | 4 = 5. This matches make_cubemap_mesh, where bit k of a vertex
    // index selects +1 on that axis.
    return static_cast<std::uint16_t>((p.x > 0 ? 1 : 0) | (p.y > 0 ? 2 : 0) | (p.z > 0 ? 4 : 0));
}

}  // namespace

vessik::mesh::Mesh make_cubemap_mesh() {
    std::vector<vessik::mesh::CubemapVertex> vertices(8);
    for (std::uint16_t i = 0; i < 8; ++i) {
        // Same bit layout as corner_index, so vertex i sits at the corner whose index is i.
        vertices[i].pos = {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f};
    }
    vessik::mesh::Mesh mesh;
    for (const Face& f : kFaces) {
        std::uint16_t c[4];
        for (int k = 0; k < 4; ++k) c[k] = corner_index(corner(f, kSigns[k][0], kSigns[k][1]));
        mesh.indices.push_back({c[0], c[1], c[2]});
        mesh.indices.push_back({c[0], c[2], c[3]});
    }
    mesh.vertices = std::move(vertices);
    return mesh;
}

vessik::mesh::Mesh make_graybox_mesh() {
    std::vector<vessik::mesh::GrayboxVertex> vertices;
    vessik::mesh::Mesh mesh;
    for (const Face& f : kFaces) {
        auto base = static_cast<std::uint16_t>(vertices.size());
        // base is 4 times the face number, at most 20, so 16-bit indices are ample.
        for (const auto& s : kSigns) vertices.push_back({corner(f, s[0], s[1]), f.n});
        mesh.indices.push_back(
            {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2)});
        mesh.indices.push_back(
            {base, static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 3)});
    }
    mesh.vertices = std::move(vertices);
    // Radius sqrt(3) is the distance from the origin to corner (1, 1, 1).
    mesh.bounding_sphere = vessik::mesh::BoundingSphere{{0, 0, 0}, std::sqrt(3.0f)};
    std::array<Vec3, 8> box;
    for (int i = 0; i < 8; ++i) {
        box[i] = {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f};
    }
    mesh.bounding_cuboid = box;
    mesh.strings.push_back({"name", "cube_graybox"});
    return mesh;
}

}  // namespace qnr::assetgen
