#pragma once
// The vertex layouts a mesh file may carry. Every component is an f32, so each
// struct below is exactly its file record: vertex buffers hold these packed,
// with sizeof as the stride, and the codes identify the layout in the file.
// `kFields` counts the f32s of each field in order, which is what a vertex
// input description needs (the render kit's vertex_input.hpp makes one).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "common/panic.hpp"
#include "record/record.hpp"

namespace vessik::mesh {

struct Vec2 {
    float x = 0, y = 0;
    bool operator==(const Vec2&) const = default;
};
struct Vec3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vec3&) const = default;
};
struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    bool operator==(const Vec4&) const = default;
};

// Codes 2 to 6, 8 and 10 belonged to layouts that no longer exist; they stay
// reserved so that old files are refused rather than misread.
enum class VertexType : std::uint8_t {
    Colored = 1,
    GuiRectangle = 7,
    Graybox = 9,
    CheapV1 = 11,
    CheapV2 = 12,
    Star = 13,
    Cubemap = 14,
    Standard = 15,
};

// The vertex type for a file code, or nothing for a reserved or unknown code.
std::optional<VertexType> vertex_type_from_code(std::uint8_t code);
std::string_view vertex_type_name(VertexType type);
// Bytes per vertex in the file and on the GPU.
std::uint32_t vertex_stride(VertexType type);

struct ColoredVertex {
    static constexpr VertexType kType = VertexType::Colored;
    static constexpr std::array<std::uint8_t, 3> kFields = {3, 3, 3};
    Vec3 pos, color, normal;
    bool operator==(const ColoredVertex&) const = default;
};
struct GuiRectangleVertex {
    static constexpr VertexType kType = VertexType::GuiRectangle;
    static constexpr std::array<std::uint8_t, 1> kFields = {2};
    Vec2 pos;
    bool operator==(const GuiRectangleVertex&) const = default;
};
struct GrayboxVertex {
    static constexpr VertexType kType = VertexType::Graybox;
    static constexpr std::array<std::uint8_t, 2> kFields = {3, 3};
    Vec3 pos, normal;
    bool operator==(const GrayboxVertex&) const = default;
};
struct CheapV1Vertex {
    static constexpr VertexType kType = VertexType::CheapV1;
    static constexpr std::array<std::uint8_t, 3> kFields = {3, 2, 1};
    Vec3 pos;
    Vec2 uv;
    float shininess = 0;
    bool operator==(const CheapV1Vertex&) const = default;
};
struct CheapV2Vertex {
    static constexpr VertexType kType = VertexType::CheapV2;
    static constexpr std::array<std::uint8_t, 4> kFields = {3, 2, 3, 1};
    Vec3 pos;
    Vec2 uv;
    Vec3 normal;
    float shininess = 0;
    bool operator==(const CheapV2Vertex&) const = default;
};
struct StarVertex {
    static constexpr VertexType kType = VertexType::Star;
    static constexpr std::array<std::uint8_t, 2> kFields = {3, 3};
    Vec3 pos;
    Vec3 xyz;  // colour value, passed to the star shaders unchanged
    bool operator==(const StarVertex&) const = default;
};
struct CubemapVertex {
    static constexpr VertexType kType = VertexType::Cubemap;
    static constexpr std::array<std::uint8_t, 1> kFields = {3};
    Vec3 pos;
    bool operator==(const CubemapVertex&) const = default;
};
struct StandardVertex {
    static constexpr VertexType kType = VertexType::Standard;
    static constexpr std::array<std::uint8_t, 3> kFields = {3, 3, 2};
    Vec3 pos, normal;
    Vec2 uv;
    bool operator==(const StandardVertex&) const = default;
};

template <class V>
concept Vertex = std::is_trivially_copyable_v<V> && std::is_standard_layout_v<V> &&
                     std::is_same_v<std::remove_cv_t<decltype(V::kType)>, VertexType> && sizeof(V) %
                     sizeof(float) ==
                 0;

// The f32s of all fields: the whole record, with nothing left out.
template <class V>
constexpr std::size_t field_floats() {
    std::size_t n = 0;
    for (std::uint8_t f : V::kFields) n += f;
    return n;
}

static_assert(sizeof(ColoredVertex) == 36);
static_assert(sizeof(GuiRectangleVertex) == 8);
static_assert(sizeof(GrayboxVertex) == 24);
static_assert(sizeof(CheapV1Vertex) == 24);
static_assert(sizeof(CheapV2Vertex) == 36);
static_assert(sizeof(StarVertex) == 24);
static_assert(sizeof(CubemapVertex) == 12);
static_assert(sizeof(StandardVertex) == 32);
static_assert(field_floats<ColoredVertex>() * 4 == sizeof(ColoredVertex) &&
              field_floats<GuiRectangleVertex>() * 4 == sizeof(GuiRectangleVertex) &&
              field_floats<GrayboxVertex>() * 4 == sizeof(GrayboxVertex) &&
              field_floats<CheapV1Vertex>() * 4 == sizeof(CheapV1Vertex) &&
              field_floats<CheapV2Vertex>() * 4 == sizeof(CheapV2Vertex) &&
              field_floats<StarVertex>() * 4 == sizeof(StarVertex) &&
              field_floats<CubemapVertex>() * 4 == sizeof(CubemapVertex) &&
              field_floats<StandardVertex>() * 4 == sizeof(StandardVertex));

// A vertex record is its floats in field order; on our little-endian hosts
// that is the struct's memory, so one copy moves a whole vertex.
template <Vertex V>
void encode(record::Writer& w, const V& v) {
    w.bytes(&v, sizeof(V));
}

template <Vertex V>
V decode(record::Reader& r) {
    V v{};
    if (!r.bytes(&v, sizeof(V))) v = V{};
    return v;
}

// Calls f with a value-initialised vertex of the given type (f(ColoredVertex{})
// and so on), so that code generic over vertex types can dispatch on a code.
template <class F>
decltype(auto) visit_vertex_type(VertexType type, F&& f) {
    switch (type) {
        case VertexType::Colored:
            return f(ColoredVertex{});
        case VertexType::GuiRectangle:
            return f(GuiRectangleVertex{});
        case VertexType::Graybox:
            return f(GrayboxVertex{});
        case VertexType::CheapV1:
            return f(CheapV1Vertex{});
        case VertexType::CheapV2:
            return f(CheapV2Vertex{});
        case VertexType::Star:
            return f(StarVertex{});
        case VertexType::Cubemap:
            return f(CubemapVertex{});
        case VertexType::Standard:
            return f(StandardVertex{});
    }
    qnr::panic("vertex type outside its enumeration");
}

}  // namespace vessik::mesh
