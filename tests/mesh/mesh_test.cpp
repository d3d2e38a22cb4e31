/*
 * Tests the mesh file codec. A file is three magic bytes, a vertex layout code and then a record
 * written with vessik::record::Writer. The tests cover a round trip for every vertex type, the
 * exact bytes of a small mesh, which layout codes are accepted, the error kind and text for
 * malformed input, index bounds, a missing file and a seeded run of random damage. In that run,
 * any damaged file that still decodes must re-encode to a prefix of its own bytes.
 */
#include "mesh/mesh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

using namespace vessik::mesh;

// A record with nothing in it: no vertices, no triangles, no bounds, no
// properties.
std::vector<std::uint8_t> empty_record() {
    // Field order: vertex count, triangle count, sphere tag, cuboid tag, then the string, float
    // and vec4 property counts. Counts take 8 bytes and tags 1, so the record is 42 bytes. The
    // triangle count sits at offset 8, the sphere tag at 16 and the string count at 18.
    std::vector<std::uint8_t> out;
    vessik::record::Writer w(out);
    w.count(0);
    w.count(0);
    w.option_tag(false);
    w.option_tag(false);
    w.count(0);
    w.count(0);
    w.count(0);
    return out;
}

// Prepends the magic bytes and the given layout code to an already encoded record.
std::vector<std::uint8_t> file_with(std::uint8_t code, const std::vector<std::uint8_t>& record) {
    std::vector<std::uint8_t> file(4 + record.size());
    file[0] = 0xEE;
    file[1] = 0x5B;
    file[2] = 0x83;
    file[3] = code;
    std::copy(record.begin(), record.end(), file.begin() + 4);
    return file;
}

// Fills every float of a vertex with distinct values so that a field written
// in the wrong order shows up.
template <Vertex V>
V numbered_vertex(float base) {
    V v{};
    // sizeof(V) / sizeof(float) values base, base + 1, … are copied over the whole vertex from its
    // first byte on.
    float floats[sizeof(V) / sizeof(float)];
    for (std::size_t i = 0; i < std::size(floats); ++i) floats[i] = base + static_cast<float>(i);
    std::memcpy(&v, floats, sizeof(V));
    return v;
}

template <Vertex V>
Mesh full_mesh() {
    Mesh m;
    m.vertices =
        std::vector<V>{numbered_vertex<V>(1), numbered_vertex<V>(100), numbered_vertex<V>(-7.5f)};
    m.indices = {{0, 1, 2}, {2, 1, 0}};
    m.bounding_sphere = BoundingSphere{{1, 2, 3}, 4.5f};
    std::array<Vec3, 8> box;
    for (int i = 0; i < 8; ++i) box[i] = {float(i), float(-i), 0.25f * i};
    m.bounding_cuboid = box;
    // A repeated key, an empty key and a two-byte UTF-8 value. The size check below counts all
    // three pairs, so duplicates are kept.
    m.strings = {{"material", "grass"}, {"material", "stone"}, {"", "é"}};
    m.floats = {{"scale", 2.0f}};
    m.vec4s = {{"tint", {0.1f, 0.2f, 0.3f, 1.0f}}};
    return m;
}

template <class V>
class MeshRoundTrip : public ::testing::Test {};
using AllVertices =
    ::testing::Types<ColoredVertex, GuiRectangleVertex, GrayboxVertex, CheapV1Vertex, CheapV2Vertex,
                     StarVertex, CubemapVertex, StandardVertex>;
// Each vertex layout runs the same round-trip test.
TYPED_TEST_SUITE(MeshRoundTrip, AllVertices);

TYPED_TEST(MeshRoundTrip, EveryFieldSurvivesAndTheFileNamesItsLayout) {
    using V = TypeParam;
    const Mesh mesh = full_mesh<V>();
    std::vector<std::uint8_t> file = encode_mesh_file(mesh);
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(file[0], 0xEE);
    EXPECT_EQ(file[1], 0x5B);
    EXPECT_EQ(file[2], 0x83);
    EXPECT_EQ(file[3], static_cast<std::uint8_t>(V::kType));
    // Vertices follow their count packed at the layout's stride.
    EXPECT_EQ(file.size(), 4 + 8 + 3 * vertex_stride(V::kType) + 8 + 2 * 6 + 1 + 16 + 1 + 96 +
                               (8 + 2 * (8 + 8 + 8 + 5) + (8 + 0 + 8 + 2)) + (8 + 8 + 5 + 4) +
                               (8 + 8 + 4 + 16));

    // The decoder must stop at the record's end and ignore the extra byte.
    file.push_back(0xAB);  // bytes after the record are not the record's business
    auto decoded = decode_mesh_file(file);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
    EXPECT_EQ(*decoded, mesh);
    EXPECT_EQ(decoded->vertex_type(), V::kType);
    EXPECT_EQ(decoded->vertex_count(), 3u);
    EXPECT_EQ(decoded->vertex_bytes().size(), 3 * sizeof(V));
    EXPECT_EQ(decoded->index_count(), 6u);
    // 6 indices at 2 bytes each gives 12 bytes.
    EXPECT_EQ(decoded->index_bytes().size(), 12u);
    // The template keyword is required because decoded depends on the type parameter V.
    ASSERT_NE(decoded->template vertices_as<V>(), nullptr);
    EXPECT_EQ(decoded->template vertices_as<V>()->at(1), numbered_vertex<V>(100));
}

TEST(MeshFile, KnownBytesOfASmallMesh) {
    Mesh m;
    m.vertices = std::vector<CubemapVertex>{{{1.0f, -2.0f, 0.5f}}};
    // 258 is 0x0102, stored little-endian as bytes 2, 1. The encoder writes it even though the
    // mesh has one vertex; only decoding checks index range.
    m.indices = {{0, 1, 258}};
    m.floats = {{"r", 1.0f}};
    const std::vector<std::uint8_t> expected =
        {
            0xEE, 0x5B, 0x83, 14,                         // magic, CubemapVertex
            1,    0,    0,    0,    0,    0,    0,    0,  // one vertex
            0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00,
            0x00, 0x3F, 1,    0,    0,    0,    0,    0,    0,    0,  // one triangle
            0,    0,    1,    0,    2,    1,                          // 0, 1, 258
            0,    0,                                                  // no sphere, no cuboid
            0,    0,    0,    0,    0,    0,    0,    0,              // no strings
            1,    0,    0,    0,    0,    0,    0,    0,    1,    0,
            0,    0,    0,    0,    0,    0,    'r',      // floats: "r" ->
            0x00, 0x00, 0x80, 0x3F,                       //   1.0
            0,    0,    0,    0,    0,    0,    0,    0,  // no vec4s
        };
    EXPECT_EQ(encode_mesh_file(m), expected);
}

TEST(MeshFile, OnlyTheEightLayoutCodesAreAccepted) {
    // Every byte value is tried. Code 14 is CubemapVertex, as the known-bytes test shows.
    const std::set<int> accepted = {1, 7, 9, 11, 12, 13, 14, 15};
    for (int code = 0; code < 256; ++code) {
        auto decoded = decode_mesh_file(file_with(static_cast<std::uint8_t>(code), empty_record()));
        if (accepted.contains(code)) {
            ASSERT_TRUE(decoded.has_value()) << "code " << code;
            EXPECT_EQ(static_cast<int>(decoded->vertex_type()), code);
            EXPECT_EQ(decoded->vertex_count(), 0u);
        } else {
            ASSERT_FALSE(decoded.has_value()) << "code " << code;
            EXPECT_EQ(decoded.error().kind(), MeshError::Kind::UnknownVertexType);
            EXPECT_EQ(decoded.error().text(), "Unknown or Unsupported Vertex Type");
        }
    }
}

TEST(MeshFile, RejectedFilesSayWhy) {
    // Starts from a valid empty record under layout 9 and applies one edit to it.
    auto record_with = [](auto edit) {
        std::vector<std::uint8_t> r = empty_record();
        edit(r);
        return file_with(9, r);
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        MeshError::Kind kind;
        std::string text;
    };
    const Case cases[] = {
        {"empty", {}, MeshError::Kind::ShortFile, "Short File"},
        {"three bytes of magic", {0xEE, 0x5B, 0x83}, MeshError::Kind::ShortFile, "Short File"},
        {"wrong magic", file_with(9, empty_record()), MeshError::Kind::BadMagicNumber,
         "Bad Magic Number"},
        // Valid magic and layout but no record at all: a truncated record.
        {"four bytes",
         {0xEE, 0x5B, 0x83, 9},
         MeshError::Kind::Encoding,
         "Record encoding error: unexpected end of input"},
        {"code 2", file_with(2, empty_record()), MeshError::Kind::UnknownVertexType,
         "Unknown or Unsupported Vertex Type"},
        {"sphere tag 2", record_with([](auto& r) { r[16] = 2; }), MeshError::Kind::Encoding,
         "Record encoding error: invalid option tag 2"},
        {"vertex count far beyond the data",
         record_with([](auto& r) { std::fill(r.begin(), r.begin() + 8, 0xFF); }),
         MeshError::Kind::Encoding, "Record encoding error: unexpected end of input"},
        {"property key not UTF-8", record_with([](auto& r) {
             // Offset 18 is the first byte of the string-pair count.
             r[18] = 1;  // one string pair
             // The pair is a key length of 1, the key byte 0xFF, and a value length of 0.
             const std::uint8_t pair[] = {1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
             // Offset 26 is where the string pairs begin, just after their 8-byte count.
             r.insert(r.begin() + 26, std::begin(pair), std::end(pair));
         }),
         MeshError::Kind::Encoding, "Record encoding error: invalid UTF-8 in string"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> file = c.file;
        // cases is const, so the magic byte of this one case is changed on a copy here.
        if (std::string(c.name) == "wrong magic") file[1] = 0x5C;
        auto decoded = decode_mesh_file(file);
        ASSERT_FALSE(decoded.has_value()) << c.name;
        EXPECT_EQ(decoded.error().kind(), c.kind) << c.name;
        EXPECT_EQ(decoded.error().text(), c.text) << c.name;
    }
}

TEST(MeshFile, IndicesPastTheVerticesAreRefused) {
    Mesh m = full_mesh<GrayboxVertex>();
    // A third triangle naming vertex 3 of 3 vertices. Triangles are numbered from 0 in the
    // message, and the encoder accepts it.
    m.indices.push_back({0, 3, 1});
    auto decoded = decode_mesh_file(encode_mesh_file(m));
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().kind(), MeshError::Kind::General);
    EXPECT_EQ(decoded.error().text(), "Triangle 2 refers to vertex 3 of a mesh with 3 vertices");
}

TEST(MeshFile, MissingFileIsAnIoError) {
    auto decoded = read_mesh_file("/nonexistent/meshes/cube.mesh");
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().kind(), MeshError::Kind::Io);
    // The error text carries the system's message for the missing file.
    EXPECT_EQ(decoded.error().text(), "I/O error: No such file or directory");
}

}  // namespace

namespace {

// A damaged file is refused with a reason, or decodes to a mesh that encodes
// back to the bytes it was read from.
TEST(MeshFile, DamagedFilesAreRefusedOrReadConsistently) {
    const std::vector<std::uint8_t> good = encode_mesh_file(full_mesh<StandardVertex>());
    // A fixed-seed xorshift generator, so a failing round number reproduces.
    std::uint32_t x = 88172645u;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> file = good;
        const int edits = 1 + static_cast<int>(next() % 3);
        // Edits come before any truncation, so file.size() is never zero here.
        for (int e = 0; e < edits; ++e)
            file[next() % file.size()] = static_cast<std::uint8_t>(next());
        // In one round out of four, the file is cut to a random length from 0 up to its full size.
        if (next() % 4 == 0) file.resize(next() % (file.size() + 1));
        auto decoded = decode_mesh_file(file);
        if (!decoded) continue;
        ++accepted;
        const std::vector<std::uint8_t> again = encode_mesh_file(*decoded);
        // This check comes first so that std::equal never reads past the end of file.
        ASSERT_LE(again.size(), file.size()) << "round " << round;
        // NaN payloads survive as bytes, so compare bytes rather than values.
        ASSERT_TRUE(std::equal(again.begin(), again.end(), file.begin())) << "round " << round;
    }
    // Some damaged files must still decode; otherwise the consistency check above would never run.
    EXPECT_GT(accepted, 0);
}

}  // namespace
