/*
 * Creates one image and one view per render target in Target index order, so image(t) and view(t)
 * index straight by the enum. It then runs a single graphics submission that moves only the depth
 * buffer into its attachment layout. Each format comes from target_format, so targets marked with
 * kSwapchainFormat follow the swapchain. Any failed creation or submission returns its error.
 */
#include "render/renderer/passes/targets.hpp"

namespace vessik::render {

RenderResult<RenderTargets> RenderTargets::create(const DevicePtr& device, MemoryManager& memory,
                                                  Commander& commander, VkExtent2D extent,
                                                  VkFormat swapchain_format) {
    RenderTargets out;
    out.extent_ = extent;
    for (std::size_t i = 0; i < kTargetCount; ++i) {
        // Every target can be sampled and used as an input attachment. Only Depth gets
        // depth-stencil usage; all the others get colour-attachment usage.
        const bool depth = i == static_cast<std::size_t>(Target::Depth);
        const VkImageUsageFlags usage = VK_IMAGE_USAGE_SAMPLED_BIT |
                                        VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT |
                                        (depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
                                               : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
        const VkFormat format = target_format(static_cast<Target>(i), swapchain_format);
        auto image = ImageWrap::create(
            device, memory, format, extent, 1, depth ? ImageKind::Depth : ImageKind::Colour2D,
            VK_IMAGE_TILING_OPTIMAL, usage, Placement::Solo, kTargetSpecs[i].name);
        if (!image) return render_fail(image.error());
        out.images_.push_back(std::move(*image));
        // The view is made from the image just pushed, which keeps views_ parallel to images_ by
        // index.
        auto view = out.images_.back().view();
        if (!view) return render_fail(view.error());
        out.views_.push_back(std::move(*view));
    }
    const ImageWrap& depth = out.image(Target::Depth);
    // Only the depth image is transitioned here. Starting from UNDEFINED with no source access
    // discards its contents, which is fine before its first use.
    auto moved = commander.run_graphics([&](VkCommandBuffer cmd) {
        depth.transition(
            cmd, 0,
            VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
            VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
            VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
            VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT);
    });
    if (!moved) return render_fail(moved.error());
    return out;
}

}  // namespace vessik::render
