#pragma once
// Stand-in for the scene passes: one render pass that clears the swapchain
// image to a dark colour and leaves it ready to present. The geometry,
// shading, post and UI passes take its place; until then the plug-ins'
// recording calls run inside it so they are exercised in the right spot.

#include <vector>

#include "render/renderer/frame/swapchain.hpp"

namespace vessik::render {


inline constexpr VkClearColorValue kClearColour = {{0.02f, 0.02f, 0.05f, 1.0f}};

class ClearPass {
  public:
    static RenderResult<ClearPass> create(const DevicePtr& device, const Swapchain& swapchain);

    // Records begin, `content`, end for swapchain image `image`.
    template <class Content>
    void record(VkCommandBuffer cmd, std::uint32_t image, Content&& content) const {
        begin(cmd, image);
        content(cmd);
        device_->fns().vkCmdEndRenderPass(cmd);
    }

  private:
    void begin(VkCommandBuffer cmd, std::uint32_t image) const;

    DevicePtr device_;
    VkExtent2D extent_{};
    RenderPass pass_;
    std::vector<Framebuffer> framebuffers_;  // one per swapchain image
};

}  // namespace vessik::render
