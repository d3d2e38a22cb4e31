/*
 * Creates and records the library's full-screen passes. Each kPasses row with the Fullscreen
 * recorder gets a stage holding a descriptor set for its sampled images, a set bound to the shared
 * render-parameters buffer, and one or two pipelines specialised by the row's constants. create
 * makes two samplers and the sets, then calls build_pipelines. write_targets points the image sets
 * at the current targets and must run before recording. record picks a stage's pipeline, binds its
 * two sets, pushes the scene's area and draws a single triangle.
 */
#include "render/renderer/fullscreen.hpp"

#include "render/renderer/kit/descriptor_writer.hpp"
#include "render/renderer/kit/samplers.hpp"
#include "render/renderer/library_shaders.hpp"

namespace vessik::render {
namespace {

// codeSize is in bytes, while the code comes as 32-bit words: 300 words give 1200 bytes.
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

// The scene's area as the shaders' SceneArea block lays it out.
struct SceneArea {
    // Must match the shaders' block field for field: two ints and a float, whose size is both the
    // push-constant range and the amount pushed.
    std::int32_t width;
    std::int32_t height;
    float light_factor;
};

}  // namespace

// Linear search over the few stages; a pass with no stage gets the first stage rather than an
// error.
const FullscreenPipelines::Stage& FullscreenPipelines::stage(Pass pass) const {
    for (const Stage& stage : stages_) {
        if (stage.row->pass == pass) return stage;
    }
    return stages_.front();
}

RenderResult<FullscreenPipelines> FullscreenPipelines::create(
    const DevicePtr& device, VkDescriptorPool pool, const RenderPasses& passes,
    const Buffer& params, const FullscreenConstants& constants, VkPipelineCache cache) {
    FullscreenPipelines out;
    out.device_ = device;
    const VkPhysicalDeviceProperties& properties = device->physical().properties;
    auto sampler = build_sampler(device, samplers::kLinearClamp.info(properties));
    if (!sampler) return render_fail(sampler.error());
    out.sampler_ = std::move(*sampler);
    auto depth_sampler = build_sampler(device, samplers::kNearestClamp.info(properties));
    if (!depth_sampler) return render_fail(depth_sampler.error());
    out.depth_sampler_ = std::move(*depth_sampler);

    // Stages are filled in kPasses order, one slot per Fullscreen row, so stages_ must have at
    // least that many slots.
    std::size_t next = 0;
    for (const PassRow& row : kPasses) {
        if (row.recorder != Recorder::Fullscreen) continue;
        Stage& stage = out.stages_[next++];
        stage.row = &row;
        std::vector<DescriptorBinding> image_bindings;
        // One combined image sampler per sampled input, at bindings 0 up to sampled_count - 1.
        for (std::uint32_t b = 0; b < row.sampled_count; ++b) {
            image_bindings.push_back(
                {b, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT});
        }
        // Two sets per stage, plus sampled_count samplers, matching what library_descriptor_needs
        // reserves for each full-screen row.
        auto images = build_descriptor_set(device, pool, image_bindings);
        if (!images) return render_fail(images.error());
        stage.images = std::move(*images);

        const DescriptorBinding ubo{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1,
                                    VK_SHADER_STAGE_FRAGMENT_BIT};
        auto param_set = build_descriptor_set(device, pool, std::span(&ubo, 1));
        if (!param_set) return render_fail(param_set.error());
        stage.params = std::move(*param_set);
        // Every stage's parameter set points at the same buffer, so one update reaches all passes.
        DescriptorWriter(device, stage.params.set).buffer(0, params.handle()).write();
    }
    if (auto built = out.build_pipelines(passes, constants, cache); !built)
        return render_fail(built.error());
    return out;
}

RenderStatus FullscreenPipelines::build_pipelines(const RenderPasses& passes,
                                                  const FullscreenConstants& constants,
                                                  VkPipelineCache cache) {
    const bool reversed_depth = constants.reversed_depth;
    const DevicePtr& device = device_;
    // One vertex module serves all stages; modules are only needed while pipelines are made and
    // are freed on return.
    auto vertex = module_from(device, library_shaders::fullscreen_vert());
    if (!vertex) return render_fail(vertex.error());
    for (Stage& stage : stages_) {
        const PassRow& row = *stage.row;
        auto fragment = module_from(device, row.shader());
        if (!fragment) return render_fail(fragment.error());
        PipelineDescription description;
        description.set_layouts = {stage.images.layout.get(), stage.params.layout.get()};
        description.push_constants = {{VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(SceneArea)}};
        description.vertex_shader = library_shaders::file_of(&library_shaders::fullscreen_vert);
        description.fragment_shader = library_shaders::file_of(row.shader);
        description.blend_modes = {row.blend == Blend::Add ? BlendMode::Additive : BlendMode::Off};
        description.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        description.cull_mode = VK_CULL_MODE_NONE;
        // No depth state: these passes neither test nor write depth.
        description.depth = std::nullopt;
        description.pass = row.pass;
        const PipelineTarget target{passes.get(row.pass), reversed_depth, cache};
        // The row's constants; for a pass that meets the window, those of
        // one way of reading the scene (texel for texel, or scaled up).
        auto specialised = [&](bool scaled) -> std::optional<Specialization> {
            switch (row.constants) {
                case Constants::DepthRange: {
                    // The pair is (1, 0) with reversed depth and (0, 1) otherwise.
                    const std::array<float, 2> range = {reversed_depth ? 1.0f : 0.0f,
                                                        reversed_depth ? 0.0f : 1.0f};
                    return Specialization::of(range);
                }
                case Constants::Display: {
                    // The gamma flag as 0 or 1, then the tonemapper's value from the constants.
                    const std::array<std::int32_t, 2> display = {constants.needs_gamma ? 1 : 0,
                                                                 constants.tonemapper};
                    return Specialization::of(display);
                }
                case Constants::Scaling: {
                    // 0 for the texel-for-texel pipeline, 1 for the one that reads a scaled scene.
                    const std::array<std::int32_t, 1> scaling = {scaled ? 1 : 0};
                    return Specialization::of(scaling);
                }
                case Constants::None:
                    break;
            }
            return std::nullopt;
        };
        // Both builds share the description and change only the fragment specialisation.
        auto build = [&](PipelineBundle& into, bool scaled) -> RenderStatus {
            description.fragment_specialization = specialised(scaled);
            auto pipeline =
                build_pipeline(device, description, vertex->get(), fragment->get(), target);
            if (!pipeline) return render_fail(pipeline.error());
            into = std::move(*pipeline);
            return {};
        };
        if (auto built = build(stage.pipeline, false); !built) return built;
        // Only Scaling rows get a second pipeline; the others leave scaled_pipeline empty, and
        // record falls back to the plain one.
        if (row.constants == Constants::Scaling) {
            if (auto built = build(stage.scaled_pipeline, true); !built) return built;
        }
    }
    return {};
}

// Binding b of each stage gets the view of the row's b-th sampled target. The sets keep views, so
// this must run again whenever the targets are remade.
void FullscreenPipelines::write_targets(const RenderTargets& targets) {
    for (const Stage& stage : stages_) {
        const auto sampled = stage.row->sampled_list();
        for (std::uint32_t b = 0; b < sampled.size(); ++b) {
            write_image(stage.row->pass, b, targets.view(sampled[b].target));
        }
    }
}

void FullscreenPipelines::write_image(Pass pass, std::uint32_t binding, VkImageView view) {
    const Stage& s = stage(pass);
    // Depth inputs are read with the nearest sampler and all others with linear clamp.
    const bool depth = s.row->sampled[binding].target == Target::Depth;
    DescriptorWriter(device_, s.images.set)
        .image(binding, depth ? depth_sampler_.get() : sampler_.get(), view)
        .write();
}

void FullscreenPipelines::record(VkCommandBuffer cmd, Pass pass, VkExtent2D scene,
                                 VkExtent2D targets, float light_factor) const {
    const DeviceFunctions& fn = device_->fns();
    const Stage& stage = this->stage(pass);
    // A 1280x720 scene on 1920x1080 targets counts as scaled; the scaled pipeline is used only if
    // this stage built one.
    const bool scaled = scene.width != targets.width || scene.height != targets.height;
    const PipelineBundle& pipeline =
        scaled && stage.scaled_pipeline.pipeline ? stage.scaled_pipeline : stage.pipeline;
    fn.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.pipeline.get());
    const std::array<VkDescriptorSet, 2> sets = {stage.images.set, stage.params.set};
    fn.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.layout.get(), 0,
                               static_cast<std::uint32_t>(sets.size()), sets.data(), 0, nullptr);
    const SceneArea area{static_cast<std::int32_t>(scene.width),
                         static_cast<std::int32_t>(scene.height), light_factor};
    fn.vkCmdPushConstants(cmd, pipeline.layout.get(), VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(area),
                          &area);
    // One triangle of three vertices, one instance, with no vertex buffer bound here.
    fn.vkCmdDraw(cmd, 3, 1, 0, 0);
}

}  // namespace vessik::render
