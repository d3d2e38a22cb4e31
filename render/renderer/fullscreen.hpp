#pragma once
// The library's full-screen passes (the pass table's rows recorded by a
// full-screen shader: deferred shading, the two bloom blurs, the second
// with the tonemapping, and the post pass that brings the scene to the
// window's size under the UI layer). Each draws one triangle made by the shared vertex
// shader; set 0 holds the images its row samples, in row order, set 1 the
// render parameters, and a push constant the scene's area in the targets
// (the resolution scale's rectangle). Pipelines are made once; the image sets are only
// rewritten when the targets are re-made (the pool cannot free sets).

#include <array>

#include "render/renderer/buffer.hpp"
#include "render/renderer/passes/passes.hpp"
#include "render/renderer/pipeline.hpp"
#include "render/settings.hpp"

namespace vessik::render {

// What the full-screen shaders are specialised on, fixed for a pipeline's
// life.
struct FullscreenConstants {
    bool reversed_depth = true;
    // The surface wants its values encoded by the shader.
    bool needs_gamma = false;
    // A Tonemapper value: the settings fix it for the process, and a
    // software rasteriser runs every case of a switch on a uniform, so the
    // tonemapping pipeline is made for the one in use.
    std::int32_t tonemapper = static_cast<std::int32_t>(Tonemapper::HybridLogGamma);
};

class FullscreenPipelines {
  public:
    static RenderResult<FullscreenPipelines> create(const DevicePtr& device, VkDescriptorPool pool,
                                                    const RenderPasses& passes,
                                                    const Buffer& params,
                                                    const FullscreenConstants& constants,
                                                    VkPipelineCache cache = VK_NULL_HANDLE);

    // Re-makes the pipelines for new passes or a new gamma rule (the
    // surface changed its format); the descriptor sets stay, since the pool
    // cannot free them.
    RenderStatus build_pipelines(const RenderPasses& passes, const FullscreenConstants& constants,
                                 VkPipelineCache cache);
    // Points every image set at the current targets, as the rows sample them.
    void write_targets(const RenderTargets& targets);
    // Points one image binding of a pass's set at `view` (a binding that
    // samples the depth target is read unfiltered).
    void write_image(Pass pass, std::uint32_t binding, VkImageView view);
    // Binds and draws the pass's triangle; `pass` is a full-screen row,
    // `scene` the part of the targets the scene was drawn into and `targets`
    // their size, `light_factor` what the tonemapping pass multiplies the
    // light by (2^brightness).
    void record(VkCommandBuffer cmd, Pass pass, VkExtent2D scene, VkExtent2D targets,
                float light_factor = 1.0f) const;

  private:
    struct Stage {
        const PassRow* row = nullptr;
        DescriptorSetBundle images;
        DescriptorSetBundle params;
        PipelineBundle pipeline;
        // The post pass reads the scene texel for texel at the full scale and
        // scales it up otherwise; a software rasteriser would run both reads
        // for every pixel if one shader chose between them.
        PipelineBundle scaled_pipeline;
    };
    const Stage& stage(Pass pass) const;

    DevicePtr device_;
    Sampler sampler_;
    // Depth is read texel for texel: filtering it would blend surfaces at
    // silhouettes, and many devices cannot filter D32 at all.
    Sampler depth_sampler_;
    std::array<Stage, fullscreen_pass_count()> stages_;  // in pass order
};

}  // namespace vessik::render
