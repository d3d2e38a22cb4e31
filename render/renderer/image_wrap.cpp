/*
 * Creates 2D, depth or cube Vulkan images, binds each to memory from the MemoryManager and wraps
 * the pair with the parameters it was made from. Solo placement takes a dedicated allocation; any
 * other placement takes a block whose resource kind follows the image's final tiling. The free
 * helpers derive layer count, aspect and subresource range from the kind, and create, view and
 * barrier all go through them, so every view and barrier covers the same whole image. The wrapper
 * owns its image: a move leaves the source with a null image and empty memory, and destroy removes
 * the image before dropping the memory holder.
 */
#include "render/renderer/image_wrap.hpp"

#include <utility>

namespace vessik::render {

// Six layers for a cubemap, one per face; depth and 2D colour images have a single layer.
std::uint32_t image_layers(ImageKind kind) {
    return kind == ImageKind::Cubemap ? 6 : 1;
}

VkImageAspectFlags image_aspect(ImageKind kind) {
    return kind == ImageKind::Depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

// Levels 0 to mip_levels-1 and every layer; a cubemap with 5 mips gives levels 0–4 and layers 0–5.
VkImageSubresourceRange image_range(ImageKind kind, std::uint32_t mip_levels) {
    return {image_aspect(kind), 0, mip_levels, 0, image_layers(kind)};
}

VkImageCreateInfo image_create_info(VkFormat format, VkExtent2D extent, std::uint32_t mip_levels,
                                    ImageKind kind, VkImageTiling tiling, VkImageUsageFlags usage) {
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    // Without this flag the cube view that view() makes for cubemaps could not be created on this
    // image.
    info.flags = kind == ImageKind::Cubemap ? VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT : 0;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {extent.width, extent.height, 1};
    info.mipLevels = mip_levels;
    info.arrayLayers = image_layers(kind);
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    // Depth images ignore the caller's tiling and gain the depth-stencil attachment usage, so
    // callers need not pass either.
    info.tiling = kind == ImageKind::Depth ? VK_IMAGE_TILING_OPTIMAL : tiling;
    info.usage =
        kind == ImageKind::Depth ? usage | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    return info;
}

RenderResult<ImageWrap> ImageWrap::create(const DevicePtr& device, MemoryManager& memory,
                                          VkFormat format, VkExtent2D extent,
                                          std::uint32_t mip_levels, ImageKind kind,
                                          VkImageTiling tiling, VkImageUsageFlags usage,
                                          Placement placement, std::string_view name) {
    const DeviceFunctions& vk = device->fns();
    // The fields are filled before any Vulkan call, so the destructor of `out` on a failing return
    // sees a complete object.
    ImageWrap out;
    out.device_ = device;
    out.format_ = format;
    out.extent_ = extent;
    out.mip_levels_ = mip_levels;
    out.kind_ = kind;
    out.name_ = std::string(name);

    const VkImageCreateInfo info =
        image_create_info(format, extent, mip_levels, kind, tiling, usage);
    if (auto ok = VESSIK_VK_CHECK(vk.vkCreateImage(device->handle(), &info, nullptr, &out.image_));
        !ok) {
        // Keeps the destructor from destroying a handle that vkCreateImage did not produce.
        out.image_ = VK_NULL_HANDLE;
        return render_fail(ok.error());
    }
    VkMemoryRequirements requirements{};
    vk.vkGetImageMemoryRequirements(device->handle(), out.image_, &requirements);

    VkDeviceMemory bound = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    if (placement == Placement::Solo) {
        auto m = memory.allocate_solo(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, name);
        // Returning here lets `out` go out of scope, whose destructor destroys the image already
        // created.
        if (!m) return render_fail(m.error());
        bound = m->memory();
        out.memory_ = std::move(*m);
    } else {
        // Reads info.tiling rather than the argument, because depth images were forced to optimal
        // tiling above.
        const ResourceKind resource =
            info.tiling == VK_IMAGE_TILING_LINEAR ? ResourceKind::Linear : ResourceKind::Nonlinear;
        auto b = memory.allocate(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0, resource,
                                 placement, name);
        if (!b) return render_fail(b.error());
        bound = b->memory();
        offset = b->offset();
        out.memory_ = std::move(*b);
    }
    // The offset stays zero for a dedicated allocation and is the block's offset within its memory
    // otherwise.
    VESSIK_VK_TRY(vk.vkBindImageMemory(device->handle(), out.image_, bound, offset));
    return out;
}

// The source is left with a null image and monostate memory, so its own destroy() releases
// nothing.
ImageWrap::ImageWrap(ImageWrap&& other) noexcept
    : device_(std::move(other.device_)),
      image_(std::exchange(other.image_, VK_NULL_HANDLE)),
      memory_(std::exchange(other.memory_, std::monostate{})),
      format_(other.format_),
      extent_(other.extent_),
      mip_levels_(other.mip_levels_),
      kind_(other.kind_),
      name_(std::move(other.name_)) {}

ImageWrap& ImageWrap::operator=(ImageWrap&& other) noexcept {
    // Without this check a self-move would destroy the image before taking it.
    if (this != &other) {
        destroy();
        device_ = std::move(other.device_);
        image_ = std::exchange(other.image_, VK_NULL_HANDLE);
        memory_ = std::exchange(other.memory_, std::monostate{});
        format_ = other.format_;
        extent_ = other.extent_;
        mip_levels_ = other.mip_levels_;
        kind_ = other.kind_;
        name_ = std::move(other.name_);
    }
    return *this;
}

void ImageWrap::destroy() {
    // The image goes before its memory is freed or handed back.
    if (image_ != VK_NULL_HANDLE) {
        device_->fns().vkDestroyImage(device_->handle(), image_, nullptr);
        image_ = VK_NULL_HANDLE;
    }
    // Replacing the variant ends the Block or SoloMemory it held, after the image is gone.
    memory_ = std::monostate{};
}

RenderResult<ImageView> ImageWrap::view(const VkComponentMapping& components) const {
    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = image_;
    info.viewType = kind_ == ImageKind::Cubemap ? VK_IMAGE_VIEW_TYPE_CUBE : VK_IMAGE_VIEW_TYPE_2D;
    info.format = format_;
    info.components = components;
    info.subresourceRange = image_range(kind_, mip_levels_);
    VkImageView view = VK_NULL_HANDLE;
    // The view covers every mip level and layer, as the barriers do.
    VESSIK_VK_TRY(device_->fns().vkCreateImageView(device_->handle(), &info, nullptr, &view));
    return ImageView(device_, view);
}

VkImageMemoryBarrier ImageWrap::barrier(VkAccessFlags src_access, VkAccessFlags dst_access,
                                        VkImageLayout old_layout, VkImageLayout new_layout) const {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = src_access;
    barrier.dstAccessMask = dst_access;
    barrier.oldLayout = old_layout;
    barrier.newLayout = new_layout;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image_;
    barrier.subresourceRange = image_range(kind_, mip_levels_);
    return barrier;
}

void ImageWrap::transition(VkCommandBuffer commands, VkAccessFlags src_access,
                           VkAccessFlags dst_access, VkImageLayout old_layout,
                           VkImageLayout new_layout, VkPipelineStageFlags src_stage,
                           VkPipelineStageFlags dst_stage) const {
    const VkImageMemoryBarrier b = barrier(src_access, dst_access, old_layout, new_layout);
    // No dependency flags, memory barriers or buffer barriers: only the one image barrier.
    device_->fns().vkCmdPipelineBarrier(commands, src_stage, dst_stage, 0, 0, nullptr, 0, nullptr,
                                        1, &b);
}

}  // namespace vessik::render
