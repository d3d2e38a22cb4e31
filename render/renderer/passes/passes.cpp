/*
 * Builds one Vulkan render pass per pass-table entry, the framebuffers that bind each pass to the
 * render targets and swapchain images, and the commands that move images between layouts around a
 * pass and then begin it. RenderPasses::create must run first, because Framebuffers::create reads
 * each pass handle back through RenderPasses::get. Both walk kPasses in index order, so a Pass
 * value, its array slot and its attachment order all line up. Each attachment starts and ends its
 * pass in one layout, so only the barrier tables recorded by record_barriers_before and
 * record_barriers_after change layouts.
 */
#include "render/renderer/passes/passes.hpp"

#include <array>
#include <optional>
#include <span>

namespace vessik::render {
namespace {

// Only Clear maps to a clear; every other Load value keeps what the image already holds.
VkAttachmentLoadOp load_op(Load load) {
    return load == Load::Clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
}

// Only Keep stores; every other Store value lets the driver discard the attachment's contents
// after the pass.
VkAttachmentStoreOp store_op(Store store) {
    return store == Store::Keep ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
}

// Depth gets the depth-stencil layout and every other target, the swapchain included, the colour
// layout. The result is used as both the initial and the final layout, so the pass itself never
// transitions an image.
VkImageLayout attachment_layout(Target target) {
    return target == Target::Depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
                                   : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
}

// Every stage and access an attachment or a sampled target is used with; the
// passes run strictly one after another, so ordering everything against
// everything costs nothing and leaves no gap for a hazard (load and store
// operations included, which the barriers' shader-stage masks do not cover).
constexpr VkPipelineStageFlags kAttachmentStages =
    VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
    VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
// The source side of a dependency only needs the writes made available, because reads leave
// nothing to flush; the destination side takes every kind of access in kAttachmentAccess.
constexpr VkAccessFlags kAttachmentWrites =
    VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
constexpr VkAccessFlags kAttachmentAccess =
    kAttachmentWrites | VK_ACCESS_COLOR_ATTACHMENT_READ_BIT |
    VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_SHADER_READ_BIT |
    VK_ACCESS_INPUT_ATTACHMENT_READ_BIT;

}  // namespace

// Attachment descriptions are pushed in the pass's attachment order, so attachment number i here
// is view i in the list that Framebuffers::create builds from the same attachment_list.
RenderResult<RenderPasses> RenderPasses::create(const DevicePtr& device,
                                                VkFormat swapchain_format) {
    RenderPasses out;
    for (std::size_t p = 0; p < kPassCount; ++p) {
        const auto specs = kPasses[p].attachment_list();
        std::vector<VkAttachmentDescription> descriptions;
        std::vector<VkAttachmentReference> colour_refs;
        std::optional<VkAttachmentReference> depth_ref;
        // Depth entries go to the single depth reference and all others to the colour list. For
        // attachments {Depth, Diffuse, Normals}, depth_ref gets 0 and colour_refs gets [1, 2], so
        // fragment outputs 0 and 1 land in attachments 1 and 2.
        for (std::uint32_t i = 0; i < specs.size(); ++i) {
            const Attachment& a = specs[i];
            const VkImageLayout layout = attachment_layout(a.target);
            VkAttachmentDescription d{};
            d.format = target_format(a.target, swapchain_format);
            d.samples = VK_SAMPLE_COUNT_1_BIT;
            d.loadOp = load_op(a.load);
            d.storeOp = store_op(a.store);
            d.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
            d.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
            // Because the pass has the same initial and final layout, the barriers must already
            // have placed the image in this layout when a Load attachment is read at pass begin.
            d.initialLayout = layout;
            d.finalLayout = layout;
            descriptions.push_back(d);
            if (a.target == Target::Depth) {
                depth_ref = VkAttachmentReference{i, layout};
            } else {
                colour_refs.push_back({i, layout});
            }
        }
        // The subpass points into colour_refs and depth_ref, so both must stay alive until
        // vkCreateRenderPass returns, which they do inside this loop iteration.
        VkSubpassDescription subpass{};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = static_cast<std::uint32_t>(colour_refs.size());
        subpass.pColorAttachments = colour_refs.data();
        // A pass with no Depth attachment leaves depth_ref empty and gets no depth attachment.
        subpass.pDepthStencilAttachment = depth_ref ? &*depth_ref : nullptr;

        // Dependency 0 orders earlier attachment writes before any attachment access in this pass.
        // Dependency 1 orders this pass's writes before whatever runs next. Both are
        // framebuffer-local.
        std::array<VkSubpassDependency, 2> dependencies{};
        dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
        dependencies[0].dstSubpass = 0;
        dependencies[0].srcStageMask = kAttachmentStages;
        dependencies[0].dstStageMask = kAttachmentStages;
        dependencies[0].srcAccessMask = kAttachmentWrites;
        dependencies[0].dstAccessMask = kAttachmentAccess;
        dependencies[0].dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;
        // Copying keeps the two dependencies' masks identical; only the subpass indices are
        // swapped.
        dependencies[1] = dependencies[0];
        dependencies[1].srcSubpass = 0;
        dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;

        VkRenderPassCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
        info.attachmentCount = static_cast<std::uint32_t>(descriptions.size());
        info.pAttachments = descriptions.data();
        info.subpassCount = 1;
        info.pSubpasses = &subpass;
        info.dependencyCount = static_cast<std::uint32_t>(dependencies.size());
        info.pDependencies = dependencies.data();
        VkRenderPass pass = VK_NULL_HANDLE;
        VESSIK_VK_TRY(device->fns().vkCreateRenderPass(device->handle(), &info, nullptr, &pass));
        out.passes_[p] = RenderPass(device, pass);
    }
    return out;
}

// Needs the passes, targets and swapchain to exist already. The framebuffer size comes from the
// targets, so these are re-made whenever the targets are.
RenderResult<Framebuffers> Framebuffers::create(const DevicePtr& device, const RenderPasses& passes,
                                                const RenderTargets& targets,
                                                const Swapchain& swapchain) {
    Framebuffers out;
    const VkExtent2D extent = targets.extent();
    for (std::size_t p = 0; p < kPassCount; ++p) {
        const Pass pass = static_cast<Pass>(p);
        const auto specs = kPasses[p].attachment_list();
        // A pass that touches the swapchain gets one framebuffer per swapchain image and every
        // other pass gets one. With 3 swapchain images, such a pass gets 3 framebuffers and the
        // geometry pass gets 1.
        const std::uint32_t count = touches_swapchain(pass) ? swapchain.image_count() : 1;
        for (std::uint32_t image = 0; image < count; ++image) {
            std::vector<VkImageView> views;
            for (const auto& a : specs) {
                // Only the swapchain attachment changes from image to image; every other target's
                // view is shared by all of a pass's framebuffers.
                views.push_back(a.target == Target::Swapchain ? swapchain.view(image)
                                                              : targets.view(a.target));
            }
            VkFramebufferCreateInfo info{};
            info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
            info.renderPass = passes.get(pass);
            info.attachmentCount = static_cast<std::uint32_t>(views.size());
            info.pAttachments = views.data();
            info.width = extent.width;
            info.height = extent.height;
            info.layers = 1;
            VkFramebuffer handle = VK_NULL_HANDLE;
            VESSIK_VK_TRY(
                device->fns().vkCreateFramebuffer(device->handle(), &info, nullptr, &handle));
            out.framebuffers_[p].emplace_back(device, handle);
        }
    }
    return out;
}

// A one-entry list serves every swapchain image, so `image` is ignored for passes that never touch
// the swapchain. For the others it must be below the swapchain's image count, because the list is
// indexed without a check.
VkFramebuffer Framebuffers::get(Pass pass, std::uint32_t image) const {
    const auto& list = framebuffers_[static_cast<std::size_t>(pass)];
    return list.size() == 1 ? list.front().get() : list[image].get();
}

namespace {

// Groups consecutive rows with identical layouts, access masks and stage masks into one
// vkCmdPipelineBarrier call. Only adjacent rows merge, so the table's order decides the call
// count: rows A, A, B, A give three calls of 2, 1 and 1 barriers.
void record_barriers(const DeviceFunctions& fn, VkCommandBuffer cmd,
                     std::span<const TargetBarrier> rows, const RenderTargets& targets) {
    std::size_t i = 0;
    while (i < rows.size()) {
        // A run of images with the same transition goes in one call.
        const TargetBarrier& first = rows[i];
        // Holds one run, so each run must have no more rows than kTargetCount.
        std::array<VkImageMemoryBarrier, kTargetCount> barriers{};
        std::uint32_t count = 0;
        // The inner loop advances the shared index. On a mismatch it stops at the first row of the
        // next run, which becomes `first` on the next outer pass. The first row always matches
        // itself, so every outer pass consumes at least one row and the loop ends.
        for (; i < rows.size(); ++i) {
            const TargetBarrier& row = rows[i];
            if (row.old_layout != first.old_layout || row.new_layout != first.new_layout ||
                row.src_access != first.src_access || row.dst_access != first.dst_access ||
                row.src_stages != first.src_stages || row.dst_stages != first.dst_stages) {
                break;
            }
            const ImageWrap& image = targets.image(row.target);
            VkImageMemoryBarrier b{};
            b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            b.srcAccessMask = row.src_access;
            b.dstAccessMask = row.dst_access;
            b.oldLayout = row.old_layout;
            b.newLayout = row.new_layout;
            // No queue-family ownership transfer, only layout and memory transitions.
            b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            b.image = image.handle();
            b.subresourceRange = image_range(image.kind(), 1);
            barriers[count++] = b;
        }
        // An empty row list never enters the outer loop, so it records no call at all.
        fn.vkCmdPipelineBarrier(cmd, first.src_stages, first.dst_stages, 0, 0, nullptr, 0, nullptr,
                                count, barriers.data());
    }
}

}  // namespace

void record_barriers_before(const DeviceFunctions& fn, VkCommandBuffer cmd, Pass pass,
                            const RenderTargets& targets) {
    // Built on the first call from barriers_before for every pass and reused afterwards; C++
    // guarantees this static is initialised once even with concurrent callers.
    static const auto table = [] {
        std::array<PassBarriers, kPassCount> t{};
        for (std::size_t p = 0; p < kPassCount; ++p) t[p] = barriers_before(static_cast<Pass>(p));
        return t;
    }();
    record_barriers(fn, cmd, table[static_cast<std::size_t>(pass)].list(), targets);
}

void record_barriers_after(const DeviceFunctions& fn, VkCommandBuffer cmd, Pass pass,
                           const RenderTargets& targets) {
    // Same caching as the table before a pass; a pass whose list is empty records nothing here.
    static const auto table = [] {
        std::array<PassBarriers, kPassCount> t{};
        for (std::size_t p = 0; p < kPassCount; ++p) t[p] = barriers_after(static_cast<Pass>(p));
        return t;
    }();
    record_barriers(fn, cmd, table[static_cast<std::size_t>(pass)].list(), targets);
}

// Vulkan indexes pClearValues by attachment number, so the values are filled in the same
// attachment order as the render pass. It ignores the values of attachments that load rather than
// clear.
void begin_pass(const DeviceFunctions& fn, VkCommandBuffer cmd, const RenderPasses& passes,
                const Framebuffers& framebuffers, Pass pass, std::uint32_t image, VkExtent2D extent,
                bool reversed_depth) {
    const PassRow& row = pass_row(pass);
    const auto specs = row.attachment_list();
    // Sized by kMaxAttachments, so a pass may list no more attachments than that.
    std::array<VkClearValue, kMaxAttachments> clears{};
    // A layer starts transparent: its alpha is what it covers.
    const float alpha = row.drawn == Drawn::Layer ? 0.0f : 1.0f;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (specs[i].target == Target::Depth) {
            // Reversed depth always clears to 0. Otherwise DepthClear::Zero clears to 0 and any
            // other value clears to 1.0.
            const bool clear_to_zero = reversed_depth || row.depth_clear == DepthClear::Zero;
            clears[i].depthStencil = {clear_to_zero ? 0.0f : 1.0f, 0};
        } else {
            clears[i].color = {{0.0f, 0.0f, 0.0f, alpha}};
        }
    }
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = passes.get(pass);
    begin.framebuffer = framebuffers.get(pass, image);
    // The area starts at the origin and must not exceed the framebuffer's size, which comes from
    // the targets' extent.
    begin.renderArea = {{0, 0}, extent};
    begin.clearValueCount = static_cast<std::uint32_t>(specs.size());
    begin.pClearValues = clears.data();
    fn.vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
}

}  // namespace vessik::render
