/*
 * Builds one single-subpass render pass for the swapchain's format, and one framebuffer per
 * swapchain image view at the swapchain's extent; begin starts that pass on the framebuffer of the
 * given image, clearing it to kClearColour. Format, extent and views are all taken from the
 * swapchain passed to create, so the pass matches only that swapchain.
 */
#include "render/renderer/frame/clear_pass.hpp"

namespace vessik::render {

RenderResult<ClearPass> ClearPass::create(const DevicePtr& device, const Swapchain& swapchain) {
    const DeviceFunctions& fn = device->fns();
    ClearPass out;
    out.device_ = device;
    out.extent_ = swapchain.extent();

    VkAttachmentDescription colour{};
    colour.format = swapchain.format().format;
    colour.samples = VK_SAMPLE_COUNT_1_BIT;
    // The clear overwrites every texel, so the old contents can be discarded: hence the UNDEFINED
    // initial layout.
    colour.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    colour.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    colour.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    colour.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // The pass itself leaves the image in present layout, the layout FrameCapture's copy expects
    // to find it in, so no barrier is needed before the present.
    colour.finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    // Attachment 0 is the swapchain image, used in colour-attachment layout inside the subpass.
    VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &ref;
    // The layout change out of UNDEFINED must wait for the acquire semaphore,
    // which the submit waits for at the colour-output stage.
    VkSubpassDependency acquire{};
    acquire.srcSubpass = VK_SUBPASS_EXTERNAL;
    acquire.dstSubpass = 0;
    acquire.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    acquire.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    // Nothing before the pass wrote the image, so there is nothing to make available; only the
    // stage ordering matters.
    acquire.srcAccessMask = 0;
    acquire.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = 1;
    info.pAttachments = &colour;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 1;
    info.pDependencies = &acquire;
    VkRenderPass pass = VK_NULL_HANDLE;
    if (auto r = vk_check(fn.vkCreateRenderPass(device->handle(), &info, nullptr, &pass),
                          "vkCreateRenderPass");
        !r)
        return render_fail(r.error());
    // Wrapped at once, so a framebuffer failure in the loop below destroys the pass along with
    // `out`.
    out.pass_ = RenderPass(device, pass);

    // framebuffers_ is indexed by swapchain image index, which is how begin finds an image's
    // framebuffer.
    for (std::uint32_t i = 0; i < swapchain.image_count(); ++i) {
        VkImageView view = swapchain.view(i);
        VkFramebufferCreateInfo fb{};
        fb.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        fb.renderPass = pass;
        fb.attachmentCount = 1;
        fb.pAttachments = &view;
        fb.width = out.extent_.width;
        fb.height = out.extent_.height;
        fb.layers = 1;
        VkFramebuffer handle = VK_NULL_HANDLE;
        if (auto r = vk_check(fn.vkCreateFramebuffer(device->handle(), &fb, nullptr, &handle),
                              "vkCreateFramebuffer");
            !r)
            return render_fail(r.error());
        out.framebuffers_.emplace_back(device, handle);
    }
    return out;
}

// The image index must be below the swapchain's image count; begin does not check it.
void ClearPass::begin(VkCommandBuffer cmd, std::uint32_t image) const {
    VkClearValue clear{};
    clear.color = kClearColour;
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = pass_.get();
    begin.framebuffer = framebuffers_[image].get();
    begin.renderArea = {{0, 0}, extent_};
    // One clear value for the one attachment with a clear load op; inline contents let record's
    // content callback write straight into cmd.
    begin.clearValueCount = 1;
    begin.pClearValues = &clear;
    device_->fns().vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
}

}  // namespace vessik::render
