#include "render/renderer/fullscreen.hpp"

#include "render/renderer/library_shaders.hpp"

namespace vessik::render {
namespace {

RenderResult<ShaderModule> module_from(const DevicePtr& device,
                                       std::span<const std::uint32_t> words) {
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = words.size_bytes();
    info.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    VESSIK_VK_TRY(device->fns().vkCreateShaderModule(device->handle(), &info, nullptr, &module));
    return ShaderModule(device, module);
}

struct StageSpec {
    Pass pass;
    std::span<const std::uint32_t> (*fragment)();
    std::uint32_t images;  // sampled images in set 0
    BlendMode blend;
};

constexpr std::array<StageSpec, 4> kStages = {{
    {Pass::Shading, &library_shaders::shade_frag, 4, BlendMode::Off},
    {Pass::Blur1, &library_shaders::blur1_frag, 1, BlendMode::Off},
    {Pass::Blur2, &library_shaders::blur2_frag, 1, BlendMode::Additive},
    {Pass::Post, &library_shaders::post_frag, 1, BlendMode::Off},
}};

}  // namespace

VkSamplerCreateInfo library_sampler_info() {
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.mipLodBias = 0.0f;
    info.anisotropyEnable = VK_FALSE;
    info.maxAnisotropy = 1.0f;
    info.compareEnable = VK_FALSE;
    info.minLod = 0.0f;
    info.maxLod = 1.0f;
    info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
    info.unnormalizedCoordinates = VK_FALSE;
    return info;
}

std::size_t FullscreenPipelines::index(Pass pass) {
    for (std::size_t i = 0; i < kStages.size(); ++i) {
        if (kStages[i].pass == pass) return i;
    }
    return 0;
}

RenderResult<FullscreenPipelines> FullscreenPipelines::create(
    const DevicePtr& device, VkDescriptorPool pool, const RenderPasses& passes,
    const Buffer& params, bool reversed_depth, bool needs_gamma, VkPipelineCache cache) {
    FullscreenPipelines out;
    out.device_ = device;

    for (std::size_t i = 0; i < kStages.size(); ++i) {
        const StageSpec& spec = kStages[i];
        Stage& stage = out.stages_[i];
        auto sampler = build_sampler(device, library_sampler_info());
        if (!sampler) return render_fail(sampler.error());
        stage.sampler = std::move(*sampler);
        if (spec.pass == Pass::Shading) {
            VkSamplerCreateInfo nearest = library_sampler_info();
            nearest.magFilter = VK_FILTER_NEAREST;
            nearest.minFilter = VK_FILTER_NEAREST;
            nearest.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
            auto depth_sampler = build_sampler(device, nearest);
            if (!depth_sampler) return render_fail(depth_sampler.error());
            stage.depth_sampler = std::move(*depth_sampler);
        }

        std::vector<DescriptorBinding> image_bindings;
        for (std::uint32_t b = 0; b < spec.images; ++b) {
            image_bindings.push_back(
                {b, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT});
        }
        auto images = build_descriptor_set(device, pool, image_bindings);
        if (!images) return render_fail(images.error());
        stage.images = std::move(*images);

        const DescriptorBinding ubo{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1,
                                    VK_SHADER_STAGE_FRAGMENT_BIT};
        auto param_set = build_descriptor_set(device, pool, std::span(&ubo, 1));
        if (!param_set) return render_fail(param_set.error());
        stage.params = std::move(*param_set);
        write_buffer_descriptor(device, stage.params.set, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,
                                params.handle(), 0, VK_WHOLE_SIZE);
    }
    if (auto built = out.build_pipelines(passes, reversed_depth, needs_gamma, cache); !built)
        return render_fail(built.error());
    return out;
}

RenderStatus FullscreenPipelines::build_pipelines(const RenderPasses& passes, bool reversed_depth,
                                                  bool needs_gamma, VkPipelineCache cache) {
    const DevicePtr& device = device_;
    auto vertex = module_from(device, library_shaders::fullscreen_vert());
    if (!vertex) return render_fail(vertex.error());
    for (std::size_t i = 0; i < kStages.size(); ++i) {
        const StageSpec& spec = kStages[i];
        Stage& stage = stages_[i];
        auto fragment = module_from(device, spec.fragment());
        if (!fragment) return render_fail(fragment.error());
        PipelineDescription description;
        description.set_layouts = {stage.images.layout.get(), stage.params.layout.get()};
        description.vertex_shader = "fullscreen.vert";
        description.fragment_shader = "library fragment shader";
        if (spec.pass == Pass::Shading) {
            const std::array<float, 2> range = {reversed_depth ? 1.0f : 0.0f,
                                                reversed_depth ? 0.0f : 1.0f};
            description.fragment_specialization = Specialization::of(range);
        } else if (spec.pass == Pass::Post) {
            const std::array<std::int32_t, 1> gamma = {needs_gamma ? 1 : 0};
            description.fragment_specialization = Specialization::of(gamma);
        }
        description.blend_modes = {spec.blend};
        description.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        description.cull_mode = VK_CULL_MODE_NONE;
        description.depth = std::nullopt;
        const PipelineTarget target{passes.get(spec.pass), colour_attachment_count(spec.pass),
                                    reversed_depth, cache, has_depth_attachment(spec.pass)};
        auto pipeline = build_pipeline(device, description, vertex->get(), fragment->get(), target);
        if (!pipeline) return render_fail(pipeline.error());
        stage.pipeline = std::move(*pipeline);
    }
    return {};
}

void FullscreenPipelines::write_targets(const RenderTargets& targets) {
    using T = Target;
    write_image(Pass::Shading, 0, targets.view(T::Depth));
    write_image(Pass::Shading, 1, targets.view(T::Diffuse));
    write_image(Pass::Shading, 2, targets.view(T::Normals));
    write_image(Pass::Shading, 3, targets.view(T::Materials));
    write_image(Pass::Blur1, 0, targets.view(T::Shading));
    write_image(Pass::Blur2, 0, targets.view(T::Blur));
    write_image(Pass::Post, 0, targets.view(T::Shading));
}

void FullscreenPipelines::write_image(Pass pass, std::uint32_t binding, VkImageView view) {
    const Stage& stage = stages_[index(pass)];
    const bool depth = pass == Pass::Shading && binding == 0;
    write_image_descriptor(device_, stage.images.set, binding,
                           depth ? stage.depth_sampler.get() : stage.sampler.get(), view);
}

void FullscreenPipelines::record(VkCommandBuffer cmd, Pass pass) const {
    const DeviceFunctions& fn = device_->fns();
    const Stage& stage = stages_[index(pass)];
    fn.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, stage.pipeline.pipeline.get());
    const std::array<VkDescriptorSet, 2> sets = {stage.images.set, stage.params.set};
    fn.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, stage.pipeline.layout.get(), 0,
                               static_cast<std::uint32_t>(sets.size()), sets.data(), 0, nullptr);
    fn.vkCmdDraw(cmd, 3, 1, 0, 0);
}

}  // namespace vessik::render
