#pragma once
// The images every frame renders through. They have the swapchain's
// extent, so they are re-made with it; each gets a dedicated allocation
// because re-making them in a shared chunk would fragment it.

#include <array>

#include "render/renderer/commander.hpp"
#include "render/renderer/image_wrap.hpp"
#include "render/renderer/passes/pass_table.hpp"

namespace vessik::render {

// Marks a target that holds display values: it takes the swapchain's
// format, so that what is written into it and copied out again is the
// swapchain's value exactly, and blending in it happens where the
// swapchain's would (in linear light on an sRGB format).
inline constexpr VkFormat kSwapchainFormat = VK_FORMAT_MAX_ENUM;

struct TargetSpec {
    const char* name;
    VkFormat format;
};
inline constexpr std::array<TargetSpec, kTargetCount> kTargetSpecs = {{
    {"Depth Buffer", VK_FORMAT_D32_SFLOAT},
    {"Diffuse g-buffer", VK_FORMAT_A2B10G10R10_UNORM_PACK32},
    {"Normals g-buffer", VK_FORMAT_A2B10G10R10_UNORM_PACK32},
    {"Materials g-buffer", VK_FORMAT_R8G8B8A8_UNORM},
    {"Shading Target", VK_FORMAT_R16G16B16A16_SFLOAT},
    {"Blur Target", VK_FORMAT_R16G16B16A16_SFLOAT},
    {"Display Target", kSwapchainFormat},
    {"UI Layer", kSwapchainFormat},
}};

// A target's format when the swapchain has `swapchain_format`.
constexpr VkFormat target_format(Target target, VkFormat swapchain_format) {
    if (target == Target::Swapchain) return swapchain_format;
    const VkFormat format = kTargetSpecs[static_cast<std::size_t>(target)].format;
    return format == kSwapchainFormat ? swapchain_format : format;
}
// A target without its entry would be made nameless with an undefined
// format; the array's size alone lets a missing one through as zeros.
static_assert(
    [] {
        for (const TargetSpec& spec : kTargetSpecs) {
            if (spec.name == nullptr || spec.format == VK_FORMAT_UNDEFINED) return false;
        }
        return true;
    }(),
    "kTargetSpecs has a name and a format for every render target");

class RenderTargets {
  public:
    // Creates the targets and moves the depth buffer into the depth-attachment
    // layout once, on the graphics queue: every frame's geometry pass expects
    // it there, and afterwards the UI pass leaves it there.
    static RenderResult<RenderTargets> create(const DevicePtr& device, MemoryManager& memory,
                                              Commander& commander, VkExtent2D extent,
                                              VkFormat swapchain_format);

    const ImageWrap& image(Target t) const { return images_[static_cast<std::size_t>(t)]; }
    VkImageView view(Target t) const { return views_[static_cast<std::size_t>(t)].get(); }
    VkExtent2D extent() const { return extent_; }

  private:
    RenderTargets() = default;

    VkExtent2D extent_{};
    std::vector<ImageWrap> images_;
    std::vector<ImageView> views_;
};

}  // namespace vessik::render
