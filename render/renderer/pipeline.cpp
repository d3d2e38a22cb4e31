/*
 * Turns a PipelineDescription into a pipeline layout and a graphics pipeline for one render pass,
 * and also builds descriptor sets and samplers. build_pipeline first checks the description
 * against its pass, then makes the layout, then fills three helper structs whose create-info
 * members point into each other and into the description. The helpers are non-copyable stack
 * locals, so those pointers stay valid until vkCreateGraphicsPipelines returns. The public
 * blend_state and depth_compare functions give the per-attachment blend and the depth test used
 * there.
 */
#include "render/renderer/pipeline.hpp"

#include <fmt/format.h>

#include <array>

namespace vessik::render {

// The base state writes only RGB and adds colour. Over also writes alpha: colour = src.rgb·src.a +
// dst.rgb·(1 − src.a) and alpha = src.a + dst.a·(1 − src.a). Over a cleared (0, 0, 0, 0), a source
// of (1, 0, 0, 0.5) gives (0.5, 0, 0, 0.5), which is premultiplied colour.
VkPipelineColorBlendAttachmentState blend_state(BlendMode mode) {
    VkPipelineColorBlendAttachmentState state{};
    state.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT;
    state.colorBlendOp = VK_BLEND_OP_ADD;
    state.alphaBlendOp = VK_BLEND_OP_ADD;
    state.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    state.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
    switch (mode) {
        case BlendMode::Off:
            // With blending off the factors have no effect; they are set to pass the source
            // through.
            state.blendEnable = VK_FALSE;
            state.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
            state.dstColorBlendFactor = VK_BLEND_FACTOR_ZERO;
            break;
        case BlendMode::Alpha:
            state.blendEnable = VK_TRUE;
            state.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
            state.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            break;
        // The source colour is expected to be premultiplied already, so it is added as is while
        // the destination is scaled by 1 − src.a.
        case BlendMode::Premultiplied:
            state.blendEnable = VK_TRUE;
            state.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
            state.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            break;
        case BlendMode::Over:
            state.blendEnable = VK_TRUE;
            state.colorWriteMask |= VK_COLOR_COMPONENT_A_BIT;
            state.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
            state.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            state.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            break;
        case BlendMode::Additive:
            state.blendEnable = VK_TRUE;
            // Source and destination colours are summed; alpha is not written, because the mask
            // stays RGB.
            state.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
            state.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
            break;
    }
    return state;
}

// Under reversed depth nearer fragments have larger values, so GREATER_OR_EQUAL keeps them. The
// OR_EQUAL part also lets a fragment at exactly the stored depth pass, as when a surface is drawn
// again. This matches begin_pass clearing depth to 0 when reversed.
VkCompareOp depth_compare(bool reversed_depth) {
    return reversed_depth ? VK_COMPARE_OP_GREATER_OR_EQUAL : VK_COMPARE_OP_LESS_OR_EQUAL;
}

namespace {

// What the pass takes: a blend mode per colour attachment, and depth state
// where it has a depth attachment (without it the driver reads none: invalid
// usage that some drivers take and others crash on).
RenderStatus check_against_pass(const PipelineDescription& description) {
    // For example, a pass with 3 colour attachments and a description with 2 blend modes fails
    // here, and the message names both shaders and both counts.
    const std::uint32_t colour_attachments = colour_attachment_count(description.pass);
    if (description.blend_modes.size() != colour_attachments) {
        return render_fail(RenderError::general(fmt::format(
            "pipeline {} / {} has {} blend modes but its pass has {} colour attachments",
            description.vertex_shader, description.fragment_shader, description.blend_modes.size(),
            colour_attachments)));
    }
    // Only missing depth state is rejected; depth state on a pass without a depth attachment
    // passes the check.
    if (has_depth_attachment(description.pass) && !description.depth) {
        return render_fail(RenderError::general(
            fmt::format("pipeline {} / {} has no depth state but its pass has a depth attachment",
                        description.vertex_shader, description.fragment_shader)));
    }
    return {};
}

// The layout points at the description's set layouts and push-constant ranges without owning them.
// Empty vectors give counts of zero.
RenderResult<PipelineLayout> create_layout(const DevicePtr& device,
                                           const PipelineDescription& description) {
    VkPipelineLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = static_cast<std::uint32_t>(description.set_layouts.size());
    info.pSetLayouts = description.set_layouts.data();
    info.pushConstantRangeCount = static_cast<std::uint32_t>(description.push_constants.size());
    info.pPushConstantRanges = description.push_constants.data();
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VESSIK_VK_TRY(device->fns().vkCreatePipelineLayout(device->handle(), &info, nullptr, &layout));
    return PipelineLayout(device, layout);
}

// The create-info structures point into each other and into the
// description, so each group lives in one place that neither moves nor
// outlives the description.
struct ShaderStages {
    // One specialization slot per stage. A stage points at its slot only when it has a
    // specialization; otherwise pSpecializationInfo stays null.
    std::array<VkSpecializationInfo, 2> specs{};
    std::array<VkPipelineShaderStageCreateInfo, 2> stages{};

    ShaderStages(const PipelineDescription& description, VkShaderModule vertex,
                 VkShaderModule fragment) {
        // Index 0 is the vertex stage and 1 the fragment stage in all three arrays.
        const std::array<const std::optional<Specialization>*, 2> sources = {
            &description.vertex_specialization, &description.fragment_specialization};
        const std::array<VkShaderModule, 2> modules = {vertex, fragment};
        const std::array<VkShaderStageFlagBits, 2> bits = {VK_SHADER_STAGE_VERTEX_BIT,
                                                           VK_SHADER_STAGE_FRAGMENT_BIT};
        for (std::size_t i = 0; i < stages.size(); ++i) {
            stages[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stages[i].stage = bits[i];
            stages[i].module = modules[i];
            stages[i].pName = "main";
            // The specialization info points into the description's vectors, so the description
            // must outlive the pipeline creation.
            if (const auto& spec = *sources[i]) {
                specs[i].mapEntryCount = static_cast<std::uint32_t>(spec->entries.size());
                specs[i].pMapEntries = spec->entries.data();
                specs[i].dataSize = spec->data.size();
                specs[i].pData = spec->data.data();
                stages[i].pSpecializationInfo = &specs[i];
            }
        }
    }
    // A copy would keep pSpecializationInfo pointing at the source's specs, so copying is
    // forbidden.
    ShaderStages(const ShaderStages&) = delete;
    ShaderStages& operator=(const ShaderStages&) = delete;
};

struct VertexInputState {
    VkVertexInputBindingDescription binding{};
    VkPipelineVertexInputStateCreateInfo info{};

    explicit VertexInputState(const PipelineDescription& description) {
        info.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
        // Without vertex input both counts stay zero and no buffer feeds the vertex stage.
        if (!description.vertex_input) return;
        // The single binding is 0 at per-vertex rate, so every attribute description must name
        // binding 0.
        binding.binding = 0;
        binding.stride = description.vertex_input->stride;
        binding.inputRate = VK_VERTEX_INPUT_RATE_VERTEX;
        info.vertexBindingDescriptionCount = 1;
        info.pVertexBindingDescriptions = &binding;
        info.vertexAttributeDescriptionCount =
            static_cast<std::uint32_t>(description.vertex_input->attributes.size());
        info.pVertexAttributeDescriptions = description.vertex_input->attributes.data();
    }
    VertexInputState(const VertexInputState&) = delete;
    VertexInputState& operator=(const VertexInputState&) = delete;
};

// Assembly, rasterisation, depth and blending; viewport and scissor are
// dynamic, set by the renderer at the start of every command buffer.
struct FixedFunctionState {
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    VkPipelineViewportStateCreateInfo viewport{};
    VkPipelineRasterizationStateCreateInfo raster{};
    VkPipelineMultisampleStateCreateInfo multisample{};
    VkPipelineDepthStencilStateCreateInfo depth{};
    // blend.pAttachments points into this vector's buffer, so it must not grow after the
    // constructor fills it.
    std::vector<VkPipelineColorBlendAttachmentState> blends;
    VkPipelineColorBlendStateCreateInfo blend{};
    std::array<VkDynamicState, 2> dynamic_states = {VK_DYNAMIC_STATE_VIEWPORT,
                                                    VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{};

    FixedFunctionState(const PipelineDescription& description, bool reversed_depth) {
        assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
        assembly.topology = description.topology;
        assembly.primitiveRestartEnable = VK_FALSE;

        viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
        // One viewport and one scissor, given no data here because both are set dynamically.
        viewport.viewportCount = 1;
        viewport.scissorCount = 1;

        raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        raster.cullMode = description.cull_mode;
        raster.frontFace = description.front_face;
        // Vulkan requires a width of 1.0 unless wide lines are enabled.
        raster.lineWidth = 1.0f;

        multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;

        depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
        // Without depth state this struct stays zeroed and build_pipeline passes a null pointer
        // instead.
        if (description.depth) {
            depth.depthTestEnable = description.depth->test ? VK_TRUE : VK_FALSE;
            depth.depthWriteEnable = description.depth->write ? VK_TRUE : VK_FALSE;
            depth.depthCompareOp = depth_compare(reversed_depth);
            depth.depthBoundsTestEnable = VK_FALSE;
            depth.minDepthBounds = reversed_depth ? 1.0f : 0.0f;
            depth.maxDepthBounds = reversed_depth ? 0.0f : 1.0f;
            depth.stencilTestEnable = VK_FALSE;
        }

        // Blend states follow the order of the pass's colour attachments, one each, which
        // check_against_pass has already counted.
        for (BlendMode mode : description.blend_modes) blends.push_back(blend_state(mode));
        blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
        blend.attachmentCount = static_cast<std::uint32_t>(blends.size());
        blend.pAttachments = blends.data();

        dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
        dynamic.dynamicStateCount = static_cast<std::uint32_t>(dynamic_states.size());
        dynamic.pDynamicStates = dynamic_states.data();
    }
    FixedFunctionState(const FixedFunctionState&) = delete;
    FixedFunctionState& operator=(const FixedFunctionState&) = delete;
};

}  // namespace

RenderResult<PipelineBundle> build_pipeline(const DevicePtr& device,
                                            const PipelineDescription& description,
                                            VkShaderModule vertex, VkShaderModule fragment,
                                            const PipelineTarget& target) {
    // The description is checked before any Vulkan object is created, so a mismatch creates
    // nothing.
    if (auto fits = check_against_pass(description); !fits) return render_fail(fits.error());
    auto layout = create_layout(device, description);
    if (!layout) return render_fail(layout.error());
    PipelineBundle out;
    out.layout = std::move(*layout);
    out.pass = description.pass;

    // These locals live until the function returns, past vkCreateGraphicsPipelines, which reads
    // through the pointers they hold.
    const ShaderStages stages(description, vertex, fragment);
    const VertexInputState vertex_input(description);
    const FixedFunctionState fixed(description, target.reversed_depth);
    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = static_cast<std::uint32_t>(stages.stages.size());
    info.pStages = stages.stages.data();
    info.pVertexInputState = &vertex_input.info;
    info.pInputAssemblyState = &fixed.assembly;
    info.pViewportState = &fixed.viewport;
    info.pRasterizationState = &fixed.raster;
    info.pMultisampleState = &fixed.multisample;
    // check_against_pass guarantees depth state exists whenever the pass has a depth attachment,
    // so null is passed only for passes without one.
    info.pDepthStencilState = description.depth ? &fixed.depth : nullptr;
    info.pColorBlendState = &fixed.blend;
    info.pDynamicState = &fixed.dynamic;
    info.layout = out.layout.get();
    // Must be a render pass made for description.pass; nothing here compares the two.
    info.renderPass = target.render_pass;
    info.subpass = 0;
    VkPipeline pipeline = VK_NULL_HANDLE;
    // A null cache handle means no cache is used.
    VESSIK_VK_TRY(device->fns().vkCreateGraphicsPipelines(device->handle(), target.cache, 1, &info,
                                                          nullptr, &pipeline));
    out.pipeline = Pipeline(device, pipeline);
    return out;
}

// Creates one set layout from the bindings in the order given and allocates one set with it from
// the pool. The layout is handed to out before the allocation runs.
RenderResult<DescriptorSetBundle> build_descriptor_set(
    const DevicePtr& device, VkDescriptorPool pool, std::span<const DescriptorBinding> bindings) {
    const DeviceFunctions& fn = device->fns();
    std::vector<VkDescriptorSetLayoutBinding> layout_bindings;
    for (const auto& b : bindings) {
        VkDescriptorSetLayoutBinding lb{};
        lb.binding = b.binding;
        lb.descriptorType = b.type;
        lb.descriptorCount = b.count;
        lb.stageFlags = b.stages;
        layout_bindings.push_back(lb);
    }
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = static_cast<std::uint32_t>(layout_bindings.size());
    info.pBindings = layout_bindings.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    VESSIK_VK_TRY(fn.vkCreateDescriptorSetLayout(device->handle(), &info, nullptr, &layout));
    DescriptorSetBundle out;
    out.layout = DescriptorSetLayout(device, layout);

    VkDescriptorSetAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    alloc.descriptorPool = pool;
    alloc.descriptorSetCount = 1;
    // The raw handle is the same one out.layout now holds.
    alloc.pSetLayouts = &layout;
    VESSIK_VK_TRY(fn.vkAllocateDescriptorSets(device->handle(), &alloc, &out.set));
    return out;
}

// The create info is passed to Vulkan unchanged, and the handle is returned wrapped together with
// its device.
RenderResult<Sampler> build_sampler(const DevicePtr& device, const VkSamplerCreateInfo& info) {
    VkSampler sampler = VK_NULL_HANDLE;
    VESSIK_VK_TRY(device->fns().vkCreateSampler(device->handle(), &info, nullptr, &sampler));
    return Sampler(device, sampler);
}

}  // namespace vessik::render
