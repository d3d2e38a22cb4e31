/*
 * Maps file codes to vertex layouts, and layouts to their struct names and to their byte strides.
 */
#include "mesh/vertex.hpp"

namespace vessik::mesh {

// Only the eight codes of the enumeration map to a layout. Reserved codes such as 2 or 8, and any
// other byte, give nothing, so the cast never yields an unnamed enumerator.
std::optional<VertexType> vertex_type_from_code(std::uint8_t code) {
    switch (code) {
        case 1:
        case 7:
        case 9:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return static_cast<VertexType>(code);
        default:
            return std::nullopt;
    }
}

std::string_view vertex_type_name(VertexType type) {
    switch (type) {
        case VertexType::Colored:
            return "ColoredVertex";
        case VertexType::GuiRectangle:
            return "GuiRectangleVertex";
        case VertexType::Graybox:
            return "GrayboxVertex";
        case VertexType::CheapV1:
            return "CheapV1Vertex";
        case VertexType::CheapV2:
            return "CheapV2Vertex";
        case VertexType::Star:
            return "StarVertex";
        case VertexType::Cubemap:
            return "CubemapVertex";
        case VertexType::Standard:
            return "StandardVertex";
    }
    return "unknown vertex type";
}

// The stride is the sizeof of the layout's struct, for example 32 for Standard and 24 for Star.
std::uint32_t vertex_stride(VertexType type) {
    return visit_vertex_type(type, [](auto v) { return static_cast<std::uint32_t>(sizeof(v)); });
}

}  // namespace vessik::mesh
