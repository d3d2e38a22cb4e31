#pragma once
// The render passes of the pass table, made once, and their framebuffers,
// re-made with the targets. Every attachment keeps one layout inside and
// around its pass, so the passes never change a layout: the barriers
// recorded before each pass do, and they also move the images a pass
// samples into shader-read layout.

#include <array>
#include <vector>

#include "render/renderer/frame/swapchain.hpp"
#include "render/renderer/passes/targets.hpp"

namespace vessik::render {

class RenderPasses {
  public:
    static RenderResult<RenderPasses> create(const DevicePtr& device, VkFormat swapchain_format);

    VkRenderPass get(Pass pass) const { return passes_[static_cast<std::size_t>(pass)].get(); }

  private:
    std::array<RenderPass, kPassCount> passes_;
};

class Framebuffers {
  public:
    static RenderResult<Framebuffers> create(const DevicePtr& device, const RenderPasses& passes,
                                             const RenderTargets& targets,
                                             const Swapchain& swapchain);

    // The pass's framebuffer for swapchain image `image`.
    VkFramebuffer get(Pass pass, std::uint32_t image) const;

  private:
    // Passes that never touch the swapchain have one framebuffer; the post
    // and UI passes have one per swapchain image.
    std::array<std::vector<Framebuffer>, kPassCount> framebuffers_;
};

// Records the image barriers that must precede `pass` (one vkCmdPipelineBarrier
// per run of images that share their layouts and masks).
void record_barriers_before(const DeviceFunctions& fn, VkCommandBuffer cmd, Pass pass,
                            const RenderTargets& targets);
// Records the barriers after a layer's pass (none after the frame's passes).
void record_barriers_after(const DeviceFunctions& fn, VkCommandBuffer cmd, Pass pass,
                           const RenderTargets& targets);

// Begins `pass` with its clear values over the whole extent.
void begin_pass(const DeviceFunctions& fn, VkCommandBuffer cmd, const RenderPasses& passes,
                const Framebuffers& framebuffers, Pass pass, std::uint32_t image, VkExtent2D extent,
                bool reversed_depth);

}  // namespace vessik::render
