#pragma once
// The vertex input of a pipeline that draws one of the mesh/ vertex types
// from binding 0: an attribute per field, at locations 0, 1, ... in field
// order, each field its f32s packed at its offset in the record. The vertex
// shader's inputs, read from its SPIR-V, must be exactly those fields, or
// the build stops at the call naming the shader's input.

#include <string_view>

#include "mesh/vertex.hpp"
#include "render/renderer/kit/shader_interface.hpp"
#include "render/renderer/pipeline.hpp"

namespace vessik::render {

// Never defined: reached during constant evaluation, it stops the build.
void vertex_shader_input_is_not_the_vertex_field(std::string_view shader, std::string_view input);

constexpr std::uint32_t glsl_float_components(std::string_view type) {
    if (type == "float") return 1;
    if (type == "vec2") return 2;
    if (type == "vec3") return 3;
    if (type == "vec4") return 4;
    return 0;
}

constexpr VkFormat float_format(std::uint32_t components) {
    switch (components) {
        case 1:
            return VK_FORMAT_R32_SFLOAT;
        case 2:
            return VK_FORMAT_R32G32_SFLOAT;
        case 3:
            return VK_FORMAT_R32G32B32_SFLOAT;
        default:
            return VK_FORMAT_R32G32B32A32_SFLOAT;
    }
}

template <mesh::Vertex V, class VertexShader>
consteval bool inputs_are_fields() {
    if (VertexShader::kInputs.size() != V::kFields.size()) {
        vertex_shader_input_is_not_the_vertex_field(VertexShader::kName, "(a field more or less)");
    }
    for (const ShaderInput& in : VertexShader::kInputs) {
        if (in.location >= V::kFields.size() ||
            glsl_float_components(in.type) != V::kFields[in.location]) {
            vertex_shader_input_is_not_the_vertex_field(VertexShader::kName, in.name);
        }
    }
    return true;
}

template <mesh::Vertex V, class VertexShader>
VertexInput vertex_input() {
    static_assert(inputs_are_fields<V, VertexShader>());
    VertexInput input{sizeof(V), {}};
    std::uint32_t offset = 0;
    for (std::uint32_t location = 0; location < V::kFields.size(); ++location) {
        input.attributes.push_back({location, 0, float_format(V::kFields[location]), offset});
        offset += V::kFields[location] * sizeof(float);
    }
    return input;
}

}  // namespace vessik::render
