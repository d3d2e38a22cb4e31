#pragma once
// The library's four full-screen passes: deferred shading, the two bloom
// blurs and the tonemapping post pass. Each draws one triangle made by the
// shared vertex shader; set 0 holds the images it samples, set 1 the render
// parameters. Pipelines are made once; the image sets are only rewritten
// when the targets are re-made (the pool cannot free sets).

#include <array>

#include "render/renderer/buffer.hpp"
#include "render/renderer/passes/passes.hpp"
#include "render/renderer/pipeline.hpp"

namespace vessik::render {

class FullscreenPipelines {
  public:
    static RenderResult<FullscreenPipelines> create(const DevicePtr& device, VkDescriptorPool pool,
                                                    const RenderPasses& passes,
                                                    const Buffer& params, bool reversed_depth,
                                                    bool needs_gamma,
                                                    VkPipelineCache cache = VK_NULL_HANDLE);

    // Re-makes the four pipelines for new passes or a new gamma rule (the
    // surface changed its format); the descriptor sets stay, since the pool
    // cannot free them.
    RenderStatus build_pipelines(const RenderPasses& passes, bool reversed_depth, bool needs_gamma,
                                 VkPipelineCache cache);
    // Points every image set at the current targets.
    void write_targets(const RenderTargets& targets);
    // Points one image binding of a pass's set at `view` (the depth binding of
    // the shading pass is read unfiltered).
    void write_image(Pass pass, std::uint32_t binding, VkImageView view);
    // Binds and draws the pass's triangle; `pass` is shading, a blur or post.
    void record(VkCommandBuffer cmd, Pass pass) const;

  private:
    struct Stage {
        Sampler sampler;
        // Depth is read texel for texel: filtering it would blend surfaces
        // at silhouettes, and many devices cannot filter D32 at all.
        Sampler depth_sampler;
        DescriptorSetBundle images;
        DescriptorSetBundle params;
        PipelineBundle pipeline;
    };
    static std::size_t index(Pass pass);

    DevicePtr device_;
    std::array<Stage, 4> stages_;  // shading, blur 1, blur 2, post
};

// The sampler every library pass reads its images with.
VkSamplerCreateInfo library_sampler_info();

}  // namespace vessik::render
