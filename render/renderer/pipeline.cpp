#include "render/renderer/pipeline.hpp"

#include <fmt/format.h>

#include <array>

namespace vessik::render {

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
            state.blendEnable = VK_FALSE;
            state.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
            state.dstColorBlendFactor = VK_BLEND_FACTOR_ZERO;
            break;
        case BlendMode::Alpha:
            state.blendEnable = VK_TRUE;
            state.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
            state.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            break;
        case BlendMode::Premultiplied:
            state.blendEnable = VK_TRUE;
            state.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
            state.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            break;
        case BlendMode::Additive:
            state.blendEnable = VK_TRUE;
            state.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
            state.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
            break;
    }
    return state;
}

VkCompareOp depth_compare(bool reversed_depth) {
    return reversed_depth ? VK_COMPARE_OP_GREATER_OR_EQUAL : VK_COMPARE_OP_LESS_OR_EQUAL;
}

RenderResult<PipelineBundle> build_pipeline(const DevicePtr& device,
                                            const PipelineDescription& description,
                                            VkShaderModule vertex, VkShaderModule fragment,
                                            const PipelineTarget& target) {
    if (description.blend_modes.size() != target.colour_attachments) {
        return render_fail(RenderError::general(fmt::format(
            "pipeline {} / {} has {} blend modes but its pass has {} colour attachments",
            description.vertex_shader, description.fragment_shader, description.blend_modes.size(),
            target.colour_attachments)));
    }
    // Without depth state the driver reads none for a pass that has a depth
    // attachment: invalid usage that some drivers take and others crash on.
    if (target.depth_attachment && !description.depth) {
        return render_fail(RenderError::general(
            fmt::format("pipeline {} / {} has no depth state but its pass has a depth attachment",
                        description.vertex_shader, description.fragment_shader)));
    }
    const DeviceFunctions& fn = device->fns();

    VkPipelineLayoutCreateInfo layout_info{};
    layout_info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layout_info.setLayoutCount = static_cast<std::uint32_t>(description.set_layouts.size());
    layout_info.pSetLayouts = description.set_layouts.data();
    layout_info.pushConstantRangeCount =
        static_cast<std::uint32_t>(description.push_constants.size());
    layout_info.pPushConstantRanges = description.push_constants.data();
    VkPipelineLayout layout_handle = VK_NULL_HANDLE;
    VESSIK_VK_TRY(
        fn.vkCreatePipelineLayout(device->handle(), &layout_info, nullptr, &layout_handle));
    PipelineBundle out;
    out.layout = PipelineLayout(device, layout_handle);
    out.pass = target.pass_id;

    VkSpecializationInfo specs[2]{};
    VkPipelineShaderStageCreateInfo stages[2]{};
    const std::optional<Specialization>* spec_sources[2] = {&description.vertex_specialization,
                                                            &description.fragment_specialization};
    const VkShaderModule modules[2] = {vertex, fragment};
    const VkShaderStageFlagBits stage_bits[2] = {VK_SHADER_STAGE_VERTEX_BIT,
                                                 VK_SHADER_STAGE_FRAGMENT_BIT};
    for (int i = 0; i < 2; ++i) {
        stages[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stages[i].stage = stage_bits[i];
        stages[i].module = modules[i];
        stages[i].pName = "main";
        if (const auto& spec = *spec_sources[i]) {
            specs[i].mapEntryCount = static_cast<std::uint32_t>(spec->entries.size());
            specs[i].pMapEntries = spec->entries.data();
            specs[i].dataSize = spec->data.size();
            specs[i].pData = spec->data.data();
            stages[i].pSpecializationInfo = &specs[i];
        }
    }

    VkVertexInputBindingDescription binding{};
    VkPipelineVertexInputStateCreateInfo vertex_input{};
    vertex_input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    if (description.vertex_input) {
        binding.binding = 0;
        binding.stride = description.vertex_input->stride;
        binding.inputRate = VK_VERTEX_INPUT_RATE_VERTEX;
        vertex_input.vertexBindingDescriptionCount = 1;
        vertex_input.pVertexBindingDescriptions = &binding;
        vertex_input.vertexAttributeDescriptionCount =
            static_cast<std::uint32_t>(description.vertex_input->attributes.size());
        vertex_input.pVertexAttributeDescriptions = description.vertex_input->attributes.data();
    }

    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = description.topology;
    assembly.primitiveRestartEnable = VK_FALSE;

    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = description.cull_mode;
    raster.frontFace = description.front_face;
    raster.lineWidth = 1.0f;

    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;

    VkPipelineDepthStencilStateCreateInfo depth{};
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    if (description.depth) {
        depth.depthTestEnable = description.depth->test ? VK_TRUE : VK_FALSE;
        depth.depthWriteEnable = description.depth->write ? VK_TRUE : VK_FALSE;
        depth.depthCompareOp = depth_compare(target.reversed_depth);
        depth.depthBoundsTestEnable = VK_FALSE;
        depth.minDepthBounds = target.reversed_depth ? 1.0f : 0.0f;
        depth.maxDepthBounds = target.reversed_depth ? 0.0f : 1.0f;
        depth.stencilTestEnable = VK_FALSE;
    }

    std::vector<VkPipelineColorBlendAttachmentState> blends;
    for (BlendMode mode : description.blend_modes) blends.push_back(blend_state(mode));
    VkPipelineColorBlendStateCreateInfo blend{};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend.attachmentCount = static_cast<std::uint32_t>(blends.size());
    blend.pAttachments = blends.data();

    const std::array<VkDynamicState, 2> dynamic_states = {VK_DYNAMIC_STATE_VIEWPORT,
                                                          VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = static_cast<std::uint32_t>(dynamic_states.size());
    dynamic.pDynamicStates = dynamic_states.data();

    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertex_input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = description.depth ? &depth : nullptr;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = layout_handle;
    info.renderPass = target.pass;
    info.subpass = 0;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VESSIK_VK_TRY(
        fn.vkCreateGraphicsPipelines(device->handle(), target.cache, 1, &info, nullptr, &pipeline));
    out.pipeline = Pipeline(device, pipeline);
    return out;
}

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
    alloc.pSetLayouts = &layout;
    VESSIK_VK_TRY(fn.vkAllocateDescriptorSets(device->handle(), &alloc, &out.set));
    return out;
}

RenderResult<Sampler> build_sampler(const DevicePtr& device, const VkSamplerCreateInfo& info) {
    VkSampler sampler = VK_NULL_HANDLE;
    VESSIK_VK_TRY(device->fns().vkCreateSampler(device->handle(), &info, nullptr, &sampler));
    return Sampler(device, sampler);
}

}  // namespace vessik::render
