#pragma once
// The mesh file: the three magic bytes EE 5B 83, one byte naming the vertex
// layout, then a Mesh record. The renderer only draws vertices and indices; the
// bounding volumes and named properties are tools' metadata, kept so that a
// file read and written again loses nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "mesh/mesh_error.hpp"
#include "mesh/vertex.hpp"
#include "record/record.hpp"

namespace vessik::mesh {

inline constexpr std::array<std::uint8_t, 3> kMeshMagic = {0xEE, 0x5B, 0x83};

struct BoundingSphere {
    Vec3 center;
    float radius = 0;
    bool operator==(const BoundingSphere&) const = default;

    void encode(record::Writer& w) const;
    static BoundingSphere decode(record::Reader& r);
};

// Three vertex indices; bound on the GPU as 16-bit indices.
using Triangle = std::array<std::uint16_t, 3>;

// One alternative per vertex layout.
using Vertices =
    std::variant<std::vector<ColoredVertex>, std::vector<GuiRectangleVertex>,
                 std::vector<GrayboxVertex>, std::vector<CheapV1Vertex>, std::vector<CheapV2Vertex>,
                 std::vector<StarVertex>, std::vector<CubemapVertex>, std::vector<StandardVertex>>;

struct Mesh {
    Vertices vertices;
    std::vector<Triangle> indices;
    std::optional<BoundingSphere> bounding_sphere;
    std::optional<std::array<Vec3, 8>> bounding_cuboid;
    // Named properties in file order (duplicates included, nothing is merged).
    std::vector<std::pair<std::string, std::string>> strings;
    std::vector<std::pair<std::string, float>> floats;
    std::vector<std::pair<std::string, Vec4>> vec4s;

    bool operator==(const Mesh&) const = default;

    VertexType vertex_type() const;
    std::size_t vertex_count() const;
    // The packed vertex records, ready for a vertex buffer.
    std::span<const std::byte> vertex_bytes() const;
    // Three per triangle.
    std::size_t index_count() const { return indices.size() * 3; }
    // The packed u16 indices, ready for an index buffer.
    std::span<const std::byte> index_bytes() const { return std::as_bytes(std::span(indices)); }

    // The vertices when they have layout V, else null.
    template <Vertex V>
    const std::vector<V>* vertices_as() const {
        return std::get_if<std::vector<V>>(&vertices);
    }

    // The record alone (what follows byte 4 of a file).
    void encode(record::Writer& w) const;
    // Decodes the record for the layout named by the file's vertex code.
    static Mesh decode(record::Reader& r, VertexType type);
};

static_assert(sizeof(Triangle) == 6);

// A whole file: magic, vertex code, record.
std::vector<std::uint8_t> encode_mesh_file(const Mesh& mesh);
std::expected<Mesh, MeshError> decode_mesh_file(std::span<const std::uint8_t> file);
std::expected<Mesh, MeshError> read_mesh_file(const std::filesystem::path& path);

}  // namespace vessik::mesh
