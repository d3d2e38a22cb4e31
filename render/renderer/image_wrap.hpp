#pragma once
// A VkImage with its memory: a chunk block for textures, a dedicated
// allocation for render targets (they are re-made with the swapchain, and a
// chunk would fragment).

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "render/renderer/memory/manager.hpp"
#include "render/renderer/setup/device.hpp"

namespace vessik::render {

enum class ImageKind : std::uint8_t { Depth, Colour2D, Cubemap };

inline constexpr VkComponentMapping kIdentityComponents{
    VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
    VK_COMPONENT_SWIZZLE_IDENTITY};

std::uint32_t image_layers(ImageKind kind);
VkImageAspectFlags image_aspect(ImageKind kind);
// The whole image: every mip level and layer of its aspect.
VkImageSubresourceRange image_range(ImageKind kind, std::uint32_t mip_levels);
// What vkCreateImage receives for these parameters; depth images always use
// optimal tiling and gain the depth-attachment usage.
VkImageCreateInfo image_create_info(VkFormat format, VkExtent2D extent, std::uint32_t mip_levels,
                                    ImageKind kind, VkImageTiling tiling, VkImageUsageFlags usage);

class ImageWrap {
  public:
    static RenderResult<ImageWrap> create(const DevicePtr& device, MemoryManager& memory,
                                          VkFormat format, VkExtent2D extent,
                                          std::uint32_t mip_levels, ImageKind kind,
                                          VkImageTiling tiling, VkImageUsageFlags usage,
                                          Placement placement, std::string_view name);

    ImageWrap(ImageWrap&& other) noexcept;
    ImageWrap& operator=(ImageWrap&& other) noexcept;
    ImageWrap(const ImageWrap&) = delete;
    ImageWrap& operator=(const ImageWrap&) = delete;
    ~ImageWrap() { destroy(); }

    VkImage handle() const { return image_; }
    VkFormat format() const { return format_; }
    VkExtent2D extent() const { return extent_; }
    std::uint32_t mip_levels() const { return mip_levels_; }
    ImageKind kind() const { return kind_; }
    const std::string& name() const { return name_; }

    // Cube view for cubemaps, 2D otherwise; the whole image. Textures stored
    // in another channel order than their format pass the swizzle that puts
    // the channels back.
    RenderResult<ImageView> view(const VkComponentMapping& components = kIdentityComponents) const;

    // One barrier over the whole image, queue families ignored; callers that
    // hand the image between queue families fill those in.
    VkImageMemoryBarrier barrier(VkAccessFlags src_access, VkAccessFlags dst_access,
                                 VkImageLayout old_layout, VkImageLayout new_layout) const;
    // Records one barrier over the whole image.
    void transition(VkCommandBuffer commands, VkAccessFlags src_access, VkAccessFlags dst_access,
                    VkImageLayout old_layout, VkImageLayout new_layout,
                    VkPipelineStageFlags src_stage, VkPipelineStageFlags dst_stage) const;

  private:
    ImageWrap() = default;
    void destroy();

    DevicePtr device_;
    VkImage image_ = VK_NULL_HANDLE;
    std::variant<std::monostate, Block, SoloMemory> memory_;
    VkFormat format_ = VK_FORMAT_UNDEFINED;
    VkExtent2D extent_{};
    std::uint32_t mip_levels_ = 1;
    ImageKind kind_ = ImageKind::Colour2D;
    std::string name_;
};

}  // namespace vessik::render
