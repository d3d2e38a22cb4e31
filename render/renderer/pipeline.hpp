#pragma once
// What scene objects describe to get a graphics pipeline for a pass they
// draw in, and the descriptor-set and sampler services that go
// with it. Viewport and scissor are always dynamic: the renderer sets them at
// the start of every command buffer, so pipelines survive a resize.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/renderer/passes/pass_table.hpp"
#include "render/renderer/setup/device.hpp"

namespace vessik::render {

struct Specialization {
    std::vector<VkSpecializationMapEntry> entries;
    std::vector<std::byte> data;

    // One constant per id, in order, each a 4-byte value.
    template <class T, std::size_t N>
    static Specialization of(const std::array<T, N>& values) {
        static_assert(sizeof(T) == 4);
        Specialization out;
        out.data.resize(values.size() * sizeof(T));
        for (std::size_t i = 0; i < values.size(); ++i) {
            out.entries.push_back({static_cast<std::uint32_t>(i),
                                   static_cast<std::uint32_t>(i * sizeof(T)), sizeof(T)});
            std::memcpy(out.data.data() + i * sizeof(T), &values[i], sizeof(T));
        }
        return out;
    }
    // One more 4-byte constant, after those already there.
    template <class T>
    Specialization& add(std::uint32_t id, T value) {
        static_assert(sizeof(T) == 4);
        const auto offset = static_cast<std::uint32_t>(data.size());
        entries.push_back({id, offset, sizeof(T)});
        data.resize(data.size() + sizeof(T));
        std::memcpy(data.data() + offset, &value, sizeof(T));
        return *this;
    }
};

struct VertexInput {
    std::uint32_t stride = 0;
    std::vector<VkVertexInputAttributeDescription> attributes;
};

// Alpha blends the colour by the source's alpha and leaves the
// destination's alpha alone; Over does the same to the colour and also
// accumulates the coverage in alpha, so that a layer drawn over a
// transparent start holds premultiplied colour for a later composite.
enum class BlendMode : std::uint8_t {
    Off = 0,
    Alpha = 1,
    Premultiplied = 2,
    Additive = 3,
    Over = 4
};

struct DepthMode {
    bool test = false;
    bool write = false;
};

struct PipelineDescription {
    std::vector<VkDescriptorSetLayout> set_layouts;
    std::string vertex_shader;  // resource name, e.g. "terrain.vert"
    std::optional<Specialization> vertex_specialization;
    std::string fragment_shader;
    std::optional<Specialization> fragment_specialization;
    std::optional<VertexInput> vertex_input;  // absent: the shader makes its vertices
    std::vector<BlendMode> blend_modes;       // one per colour attachment of the pass
    std::vector<VkPushConstantRange> push_constants;
    VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkCullModeFlags cull_mode = VK_CULL_MODE_NONE;
    VkFrontFace front_face = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    std::optional<DepthMode> depth;  // absent: no depth state at all
    // The one pass the pipeline draws in: it fixes the render pass, the
    // blend modes it needs and whether depth state is required.
    Pass pass = Pass::Geometry;
};

struct PipelineBundle {
    PipelineLayout layout;
    Pipeline pipeline;
    // The pass it was made for: the one pass it can be drawn in.
    Pass pass = Pass::Geometry;
};

struct DescriptorBinding {
    std::uint32_t binding = 0;
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    std::uint32_t count = 1;
    VkShaderStageFlags stages = 0;
};

// The set is freed with the pool (which has no free flag), so only the layout
// is owned here.
struct DescriptorSetBundle {
    DescriptorSetLayout layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
};

// The colour-blend state of one attachment (write mask red, green, blue).
VkPipelineColorBlendAttachmentState blend_state(BlendMode mode);

// The compare operation of the depth test under a depth convention.
VkCompareOp depth_compare(bool reversed_depth);

// Everything build_pipeline needs besides the description and its shaders;
// the renderer fills it from its passes and pipeline cache.
struct PipelineTarget {
    VkRenderPass render_pass = VK_NULL_HANDLE;  // made for the description's pass
    bool reversed_depth = true;
    VkPipelineCache cache = VK_NULL_HANDLE;  // none: compiled afresh
};

// Builds the pipeline for the description's pass from already loaded shader
// modules. A blend-mode count that is not the pass's colour-attachment count
// is a General error naming both counts; so is a description without depth
// state for a pass with a depth attachment.
RenderResult<PipelineBundle> build_pipeline(const DevicePtr& device,
                                            const PipelineDescription& description,
                                            VkShaderModule vertex, VkShaderModule fragment,
                                            const PipelineTarget& target);

RenderResult<DescriptorSetBundle> build_descriptor_set(const DevicePtr& device,
                                                       VkDescriptorPool pool,
                                                       std::span<const DescriptorBinding> bindings);

RenderResult<Sampler> build_sampler(const DevicePtr& device, const VkSamplerCreateInfo& info);

}  // namespace vessik::render
