#pragma once
// What scene objects describe to get a graphics pipeline for one of the three
// passes they draw in, and the descriptor-set and sampler services that go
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
};

struct VertexInput {
    std::uint32_t stride = 0;
    std::vector<VkVertexInputAttributeDescription> attributes;
};

enum class BlendMode : std::uint8_t { Off = 0, Alpha = 1, Premultiplied = 2, Additive = 3 };

// Where a plug-in pipeline draws: the n-th pass of the pass table that the
// plug-ins record.
enum class PassSelector : std::uint8_t { Geometry = 0, Transparent = 1, Ui = 2 };

constexpr Pass pass_of(PassSelector selector) {
    std::size_t n = static_cast<std::size_t>(selector);
    for (const PassRow& row : kPasses) {
        if (row.recorder != Recorder::Plugins) continue;
        if (n-- == 0) return row.pass;
    }
    return Pass::Ui;
}
static_assert(pass_of(PassSelector::Geometry) == Pass::Geometry &&
              pass_of(PassSelector::Transparent) == Pass::Transparent &&
              pass_of(PassSelector::Ui) == Pass::Ui);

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
    PassSelector pass = PassSelector::Geometry;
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

// Everything create_pipeline needs besides the description; the renderer
// fills it from its passes and resource manager.
struct PipelineTarget {
    VkRenderPass pass = VK_NULL_HANDLE;
    std::uint32_t colour_attachments = 0;
    bool reversed_depth = true;
    VkPipelineCache cache = VK_NULL_HANDLE;  // none: compiled afresh
    bool depth_attachment = false;           // the pass has one
    Pass pass_id = Pass::Geometry;           // what the bundle records as its pass
};

// Builds the pipeline for `target` from already loaded shader modules. A
// blend-mode count that is not the pass's colour-attachment count is a
// General error naming both counts; so is a description without depth state
// for a pass with a depth attachment.
RenderResult<PipelineBundle> build_pipeline(const DevicePtr& device,
                                            const PipelineDescription& description,
                                            VkShaderModule vertex, VkShaderModule fragment,
                                            const PipelineTarget& target);

RenderResult<DescriptorSetBundle> build_descriptor_set(const DevicePtr& device,
                                                       VkDescriptorPool pool,
                                                       std::span<const DescriptorBinding> bindings);

RenderResult<Sampler> build_sampler(const DevicePtr& device, const VkSamplerCreateInfo& info);

}  // namespace vessik::render
