#include "render/renderer/passes/passes.hpp"

#include <array>
#include <optional>

namespace vessik::render {
namespace {

constexpr VkImageLayout kColour = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
constexpr VkImageLayout kDepth = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;

// Where an attachment's image comes from.
enum class Source : std::uint8_t { Depth, Diffuse, Normals, Materials, Shading, Blur, Swapchain };

enum class Role : std::uint8_t { DepthAttachment, Colour };

struct AttachmentSpec {
    Source source;
    VkAttachmentLoadOp load;
    VkAttachmentStoreOp store;
    VkImageLayout layout;
    Role role;
};

constexpr auto CLEAR = VK_ATTACHMENT_LOAD_OP_CLEAR;
constexpr auto LOAD = VK_ATTACHMENT_LOAD_OP_LOAD;
constexpr auto STORE = VK_ATTACHMENT_STORE_OP_STORE;
constexpr auto DONT_CARE = VK_ATTACHMENT_STORE_OP_DONT_CARE;

// The images a pass samples (the g-buffer in shading, the source of a blur
// or of post) are not among its attachments: the store operation at the end
// of a subpass is a write that nothing orders after the fragment shader's
// sampled reads, so an image that is read there through a sampler must not
// also be an attachment of the pass. The barriers before the pass put those
// images into shader-read layout instead.
std::vector<AttachmentSpec> make_attachments(Pass pass) {
    using S = Source;
    switch (pass) {
        case Pass::Geometry:
            return {{S::Depth, CLEAR, STORE, kDepth, Role::DepthAttachment},
                    {S::Diffuse, CLEAR, STORE, kColour, Role::Colour},
                    {S::Normals, CLEAR, STORE, kColour, Role::Colour},
                    {S::Materials, CLEAR, STORE, kColour, Role::Colour}};
        case Pass::Shading:
            return {{S::Shading, CLEAR, STORE, kColour, Role::Colour}};
        case Pass::Transparent:
            return {{S::Depth, LOAD, DONT_CARE, kDepth, Role::DepthAttachment},
                    {S::Shading, LOAD, STORE, kColour, Role::Colour}};
        case Pass::Blur1:
            return {{S::Blur, CLEAR, STORE, kColour, Role::Colour}};
        case Pass::Blur2:
            return {{S::Shading, LOAD, STORE, kColour, Role::Colour}};
        case Pass::Post:
            return {{S::Swapchain, CLEAR, STORE, kColour, Role::Colour}};
        case Pass::Ui:
            return {{S::Depth, CLEAR, DONT_CARE, kDepth, Role::DepthAttachment},
                    {S::Swapchain, LOAD, STORE, kColour, Role::Colour}};
    }
    return {};
}

// Built once: recording reads the tables on every re-record, and the
// graphics thread allocates nothing in its steady state.
const std::vector<AttachmentSpec>& attachments_of(Pass pass) {
    static const auto table = [] {
        std::array<std::vector<AttachmentSpec>, kPassCount> t;
        for (std::uint32_t p = 0; p < kPassCount; ++p)
            t[p] = make_attachments(static_cast<Pass>(p));
        return t;
    }();
    return table[static_cast<std::size_t>(pass)];
}

// Geometry: depth and the three g-buffer targets.
constexpr std::size_t kMaxAttachments = 4;

bool touches_swapchain(Pass pass) {
    return pass == Pass::Post || pass == Pass::Ui;
}

// Every stage and access an attachment or a sampled target is used with; the
// passes run strictly one after another, so ordering everything against
// everything costs nothing and leaves no gap for a hazard (load and store
// operations included, which the barriers' shader-stage masks do not cover).
constexpr VkPipelineStageFlags kAttachmentStages =
    VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
    VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
constexpr VkAccessFlags kAttachmentWrites =
    VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
constexpr VkAccessFlags kAttachmentAccess =
    kAttachmentWrites | VK_ACCESS_COLOR_ATTACHMENT_READ_BIT |
    VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_SHADER_READ_BIT |
    VK_ACCESS_INPUT_ATTACHMENT_READ_BIT;

VkFormat format_of(Source source, VkFormat swapchain_format) {
    if (source == Source::Swapchain) return swapchain_format;
    return kTargetSpecs[static_cast<std::size_t>(source)].format;
}

}  // namespace

std::uint32_t colour_attachment_count(Pass pass) {
    std::uint32_t n = 0;
    for (const auto& a : attachments_of(pass)) n += a.role == Role::Colour ? 1 : 0;
    return n;
}

bool has_depth_attachment(Pass pass) {
    for (const auto& a : attachments_of(pass)) {
        if (a.role == Role::DepthAttachment) return true;
    }
    return false;
}

RenderResult<RenderPasses> RenderPasses::create(const DevicePtr& device,
                                                VkFormat swapchain_format) {
    RenderPasses out;
    for (std::size_t p = 0; p < kPassCount; ++p) {
        const auto specs = attachments_of(static_cast<Pass>(p));
        std::vector<VkAttachmentDescription> descriptions;
        std::vector<VkAttachmentReference> colour_refs;
        std::optional<VkAttachmentReference> depth_ref;
        for (std::uint32_t i = 0; i < specs.size(); ++i) {
            const AttachmentSpec& a = specs[i];
            VkAttachmentDescription d{};
            d.format = format_of(a.source, swapchain_format);
            d.samples = VK_SAMPLE_COUNT_1_BIT;
            d.loadOp = a.load;
            d.storeOp = a.store;
            d.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
            d.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
            d.initialLayout = a.layout;
            d.finalLayout = a.layout;
            descriptions.push_back(d);
            switch (a.role) {
                case Role::DepthAttachment:
                    depth_ref = VkAttachmentReference{i, a.layout};
                    break;
                case Role::Colour:
                    colour_refs.push_back({i, a.layout});
                    break;
            }
        }
        VkSubpassDescription subpass{};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = static_cast<std::uint32_t>(colour_refs.size());
        subpass.pColorAttachments = colour_refs.data();
        subpass.pDepthStencilAttachment = depth_ref ? &*depth_ref : nullptr;

        std::array<VkSubpassDependency, 2> dependencies{};
        dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
        dependencies[0].dstSubpass = 0;
        dependencies[0].srcStageMask = kAttachmentStages;
        dependencies[0].dstStageMask = kAttachmentStages;
        dependencies[0].srcAccessMask = kAttachmentWrites;
        dependencies[0].dstAccessMask = kAttachmentAccess;
        dependencies[0].dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;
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

RenderResult<Framebuffers> Framebuffers::create(const DevicePtr& device, const RenderPasses& passes,
                                                const RenderTargets& targets,
                                                const Swapchain& swapchain) {
    Framebuffers out;
    const VkExtent2D extent = targets.extent();
    for (std::size_t p = 0; p < kPassCount; ++p) {
        const Pass pass = static_cast<Pass>(p);
        const auto specs = attachments_of(pass);
        const std::uint32_t count = touches_swapchain(pass) ? swapchain.image_count() : 1;
        for (std::uint32_t image = 0; image < count; ++image) {
            std::vector<VkImageView> views;
            for (const auto& a : specs) {
                views.push_back(a.source == Source::Swapchain
                                    ? swapchain.view(image)
                                    : targets.view(static_cast<Target>(a.source)));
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

VkFramebuffer Framebuffers::get(Pass pass, std::uint32_t image) const {
    const auto& list = framebuffers_[static_cast<std::size_t>(pass)];
    return list.size() == 1 ? list.front().get() : list[image].get();
}

namespace {

struct BarrierRow {
    std::vector<Target> images;
    VkImageLayout old_layout;
    VkImageLayout new_layout;
    VkAccessFlags src_access;
    VkAccessFlags dst_access;
    VkPipelineStageFlags src_stage;
    VkPipelineStageFlags dst_stage;
};

constexpr VkImageLayout kUndefined = VK_IMAGE_LAYOUT_UNDEFINED;
constexpr VkImageLayout kRead = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
constexpr VkPipelineStageFlags kTop = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
constexpr VkPipelineStageFlags kOutput = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
constexpr VkPipelineStageFlags kFragment = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
constexpr VkPipelineStageFlags kEarlyTests = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
constexpr VkAccessFlags kColourWrite = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
constexpr VkAccessFlags kShaderRead = VK_ACCESS_SHADER_READ_BIT;
constexpr VkAccessFlags kDepthRw =
    VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;

std::vector<BarrierRow> make_barriers(Pass pass) {
    using T = Target;
    const std::vector<T> gbuffer = {T::Diffuse, T::Normals, T::Materials};
    switch (pass) {
        case Pass::Geometry:
            return {{gbuffer, kUndefined, kColour, 0, kColourWrite, kTop, kOutput}};
        case Pass::Shading:
            return {{{T::Depth}, kDepth, kRead, kDepthRw, kShaderRead, kEarlyTests, kFragment},
                    {gbuffer, kColour, kRead, kColourWrite, kShaderRead, kOutput, kFragment},
                    {{T::Shading}, kUndefined, kColour, 0, kColourWrite, kTop, kOutput}};
        case Pass::Transparent:
            return {{{T::Depth}, kRead, kDepth, kShaderRead, kDepthRw, kFragment, kEarlyTests}};
        case Pass::Blur1:
            return {{{T::Shading}, kColour, kRead, kColourWrite, kShaderRead, kOutput, kFragment},
                    {{T::Blur}, kUndefined, kColour, 0, kColourWrite, kTop, kOutput}};
        case Pass::Blur2:
            return {{{T::Blur}, kColour, kRead, kColourWrite, kShaderRead, kOutput, kFragment},
                    {{T::Shading}, kRead, kColour, kShaderRead, kColourWrite, kFragment, kOutput}};
        case Pass::Post:
            return {{{T::Shading}, kColour, kRead, kColourWrite, kShaderRead, kOutput, kFragment}};
        case Pass::Ui:
            return {};
    }
    return {};
}

// Built once, like the attachment table.
const std::vector<BarrierRow>& barriers_before(Pass pass) {
    static const auto table = [] {
        std::array<std::vector<BarrierRow>, kPassCount> t;
        for (std::uint32_t p = 0; p < kPassCount; ++p) t[p] = make_barriers(static_cast<Pass>(p));
        return t;
    }();
    return table[static_cast<std::size_t>(pass)];
}

}  // namespace

void record_barriers_before(const DeviceFunctions& fn, VkCommandBuffer cmd, Pass pass,
                            const RenderTargets& targets) {
    for (const BarrierRow& row : barriers_before(pass)) {
        std::array<VkImageMemoryBarrier, kTargetCount> barriers{};
        std::uint32_t count = 0;
        for (Target t : row.images) {
            const ImageWrap& image = targets.image(t);
            VkImageMemoryBarrier b{};
            b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            b.srcAccessMask = row.src_access;
            b.dstAccessMask = row.dst_access;
            b.oldLayout = row.old_layout;
            b.newLayout = row.new_layout;
            b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            b.image = image.handle();
            b.subresourceRange = image_range(image.kind(), 1);
            barriers[count++] = b;
        }
        fn.vkCmdPipelineBarrier(cmd, row.src_stage, row.dst_stage, 0, 0, nullptr, 0, nullptr, count,
                                barriers.data());
    }
}

void begin_pass(const DeviceFunctions& fn, VkCommandBuffer cmd, const RenderPasses& passes,
                const Framebuffers& framebuffers, Pass pass, std::uint32_t image, VkExtent2D extent,
                bool reversed_depth) {
    const auto& specs = attachments_of(pass);
    std::array<VkClearValue, kMaxAttachments> clears{};
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (specs[i].role == Role::DepthAttachment) {
            // The UI pass starts from 0 under both conventions.
            const bool clear_to_zero = reversed_depth || pass == Pass::Ui;
            clears[i].depthStencil = {clear_to_zero ? 0.0f : 1.0f, 0};
        } else {
            clears[i].color = {{0.0f, 0.0f, 0.0f, 1.0f}};
        }
    }
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = passes.get(pass);
    begin.framebuffer = framebuffers.get(pass, image);
    begin.renderArea = {{0, 0}, extent};
    begin.clearValueCount = static_cast<std::uint32_t>(specs.size());
    begin.pClearValues = clears.data();
    fn.vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
}

}  // namespace vessik::render
