/*
 * Encodes and decodes the mesh record and the whole mesh file around it. The vertex accessors and
 * Mesh::encode visit whichever per-layout vector the variant holds. Mesh::decode is told the
 * layout by the code byte that decode_mesh_file reads after the magic. Both sides keep one field
 * order: vertices, indices, the optional sphere and cuboid, then the three named-property lists.
 * decode_mesh_file also refuses any triangle that names a vertex past the end.
 */
#include "mesh/mesh.hpp"

#include <algorithm>
#include <string>

#include "common/read_file.hpp"

namespace vessik::mesh {

namespace {

// Three f32s in x, y, z order, 12 bytes in all; decode_vec3 reads them back in the same order.
void encode_vec3(record::Writer& w, const Vec3& v) {
    w.f32(v.x);
    w.f32(v.y);
    w.f32(v.z);
}

Vec3 decode_vec3(record::Reader& r) {
    Vec3 v;
    v.x = r.f32();
    v.y = r.f32();
    v.z = r.f32();
    return v;
}

void encode_vec4(record::Writer& w, const Vec4& v) {
    w.f32(v.x);
    w.f32(v.y);
    w.f32(v.z);
    w.f32(v.w);
}

Vec4 decode_vec4(record::Reader& r) {
    Vec4 v;
    v.x = r.f32();
    v.y = r.f32();
    v.z = r.f32();
    v.w = r.f32();
    return v;
}

// Writes the pair count, then each key string followed by its value through the caller's function;
// decode_pairs reads the same shape back, keeping file order and duplicates.
template <class T, class F>
void encode_pairs(record::Writer& w, const std::vector<std::pair<std::string, T>>& pairs,
                  F&& value) {
    w.count(pairs.size());
    for (const auto& [key, v] : pairs) {
        w.string(key);
        value(w, v);
    }
}

template <class T, class F>
std::vector<std::pair<std::string, T>> decode_pairs(record::Reader& r, F&& value) {
    return r.sequence<std::pair<std::string, T>>([&](record::Reader& rr) {
        std::string key = rr.string();
        T v = value(rr);
        return std::pair<std::string, T>(std::move(key), std::move(v));
    });
}

}  // namespace

void BoundingSphere::encode(record::Writer& w) const {
    encode_vec3(w, center);
    w.f32(radius);
}

BoundingSphere BoundingSphere::decode(record::Reader& r) {
    BoundingSphere s;
    s.center = decode_vec3(r);
    s.radius = r.f32();
    return s;
}

VertexType Mesh::vertex_type() const {
    // The element type of the active vector names the layout through its kType, so an empty vector
    // still reports one.
    return std::visit([](const auto& v) { return std::decay_t<decltype(v)>::value_type::kType; },
                      vertices);
}

std::size_t Mesh::vertex_count() const {
    return std::visit([](const auto& v) { return v.size(); }, vertices);
}

// The length is count times stride; for example, 10 StandardVertex records give 320 bytes.
std::span<const std::byte> Mesh::vertex_bytes() const {
    return std::visit([](const auto& v) { return std::as_bytes(std::span(v)); }, vertices);
}

void Mesh::encode(record::Writer& w) const {
    std::visit(
        [&](const auto& vs) {
            w.count(vs.size());
            for (const auto& v : vs) mesh::encode(w, v);
        },
        vertices);
    w.count(indices.size());
    for (const Triangle& t : indices) {
        // Each triangle is three u16 values with no count of its own; the count written above is
        // in triangles, not indices.
        for (std::uint16_t i : t) w.u16(i);
    }
    // An option tag precedes each bounding volume, and a present cuboid is always eight corners,
    // 96 bytes.
    w.option_tag(bounding_sphere.has_value());
    if (bounding_sphere) bounding_sphere->encode(w);
    w.option_tag(bounding_cuboid.has_value());
    if (bounding_cuboid) {
        for (const Vec3& corner : *bounding_cuboid) encode_vec3(w, corner);
    }
    encode_pairs(w, strings, [](record::Writer& ww, const std::string& s) { ww.string(s); });
    encode_pairs(w, floats, [](record::Writer& ww, float f) { ww.f32(f); });
    encode_pairs(w, vec4s, encode_vec4);
}

Mesh Mesh::decode(record::Reader& r, VertexType type) {
    Mesh m;
    // The layout is not in the record, so the type passed in decides which vector alternative is
    // filled.
    visit_vertex_type(type, [&](auto proto) {
        using V = decltype(proto);
        m.vertices = r.sequence<V>([](record::Reader& rr) { return mesh::decode<V>(rr); });
    });
    m.indices = r.sequence<Triangle>([](record::Reader& rr) {
        Triangle t;
        for (std::uint16_t& i : t) i = rr.u16();
        return t;
    });
    if (r.option_tag()) m.bounding_sphere = BoundingSphere::decode(r);
    if (r.option_tag()) {
        std::array<Vec3, 8> corners;
        for (Vec3& corner : corners) corner = decode_vec3(r);
        m.bounding_cuboid = corners;
    }
    m.strings = decode_pairs<std::string>(r, [](record::Reader& rr) { return rr.string(); });
    m.floats = decode_pairs<float>(r, [](record::Reader& rr) { return rr.f32(); });
    m.vec4s = decode_pairs<Vec4>(r, decode_vec4);
    return m;
}

std::vector<std::uint8_t> encode_mesh_file(const Mesh& mesh) {
    // A first encode into counter supplies counter.size(), so out is reserved once for the three
    // magic bytes, the code byte and the record.
    record::Writer counter;
    mesh.encode(counter);
    std::vector<std::uint8_t> out;
    out.reserve(4 + counter.size());
    out.insert(out.end(), kMeshMagic.begin(), kMeshMagic.end());
    out.push_back(static_cast<std::uint8_t>(mesh.vertex_type()));
    record::Writer w(out);
    mesh.encode(w);
    return out;
}

std::expected<Mesh, MeshError> decode_mesh_file(std::span<const std::uint8_t> file) {
    // The three magic bytes plus the code byte make the 4-byte minimum, so an empty file is a
    // short file.
    if (file.size() < 4) return std::unexpected(MeshError::short_file());
    if (!std::equal(kMeshMagic.begin(), kMeshMagic.end(), file.begin())) {
        return std::unexpected(MeshError::bad_magic_number());
    }
    auto type = vertex_type_from_code(file[3]);
    if (!type) return std::unexpected(MeshError::unknown_vertex_type());
    record::Reader r(file.subspan(4));
    Mesh mesh = Mesh::decode(r, *type);
    // The reader's state is checked once, after the whole record; a failure anywhere becomes an
    // encoding error carrying the reader's text.
    if (!r.ok()) return std::unexpected(MeshError::encoding(*r.error()));
    // An index past the vertices would have the GPU read outside the vertex
    // buffer; such a file is refused here rather than drawn.
    const std::size_t vertices = mesh.vertex_count();
    for (std::size_t t = 0; t < mesh.indices.size(); ++t) {
        for (std::uint16_t i : mesh.indices[t]) {
            // For example, in a mesh of 3 vertices the triangle {0, 1, 3} is refused with
            // "Triangle 0 refers to vertex 3 of a mesh with 3 vertices".
            if (i >= vertices) {
                return std::unexpected(MeshError::general(
                    "Triangle " + std::to_string(t) + " refers to vertex " + std::to_string(i) +
                    " of a mesh with " + std::to_string(vertices) + " vertices"));
            }
        }
    }
    return mesh;
}

std::expected<Mesh, MeshError> read_mesh_file(const std::filesystem::path& path) {
    auto bytes = qnr::read_file(path);
    // A failed read carries its error code into an Io error, so decoding only ever sees bytes that
    // were read.
    if (!bytes) return std::unexpected(MeshError::io(bytes.error()));
    return decode_mesh_file(*bytes);
}

}  // namespace vessik::mesh
