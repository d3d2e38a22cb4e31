#include "render/renderer/frame/swapchain_choice.hpp"

#include <algorithm>
#include <array>

namespace vessik::render {

RenderResult<VkSurfaceFormatKHR> choose_surface_format(
    std::span<const VkSurfaceFormatKHR> offered) {
    // Ten-bit colour keeps the tonemapped gradients of the sky free of bands.
    constexpr std::array<VkFormat, 3> preferred = {
        VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_B8G8R8A8_UNORM};
    // The format and its colour space are one choice: the post pass encodes
    // for an sRGB display, so a format offered only in another colour space
    // (HDR10, extended linear) would show the picture wrong.
    for (VkFormat wanted : preferred) {
        for (const VkSurfaceFormatKHR& f : offered) {
            if (f.format == wanted && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) return f;
        }
    }
    return render_fail(RenderError::Kind::NoSuitableSurfaceFormat);
}

bool needs_gamma(const VkSurfaceFormatKHR& format) {
    return format.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR &&
           format.format != VK_FORMAT_B8G8R8A8_SRGB;
}

VkPresentModeKHR choose_present_mode(std::span<const VkPresentModeKHR> offered, Vsync vsync) {
    constexpr std::array<VkPresentModeKHR, 4> smoothest = {
        VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR, VK_PRESENT_MODE_FIFO_KHR,
        VK_PRESENT_MODE_IMMEDIATE_KHR};
    constexpr std::array<VkPresentModeKHR, 1> synced = {VK_PRESENT_MODE_FIFO_KHR};
    constexpr std::array<VkPresentModeKHR, 3> unsynced = {
        VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_KHR};
    const std::span<const VkPresentModeKHR> preferred =
        vsync == Vsync::On    ? std::span<const VkPresentModeKHR>(synced)
        : vsync == Vsync::Off ? std::span<const VkPresentModeKHR>(unsynced)
                              : std::span<const VkPresentModeKHR>(smoothest);
    for (VkPresentModeKHR wanted : preferred) {
        if (std::ranges::find(offered, wanted) != offered.end()) return wanted;
    }
    return VK_PRESENT_MODE_FIFO_KHR;
}

VkImageUsageFlags choose_image_usage(const VkSurfaceCapabilitiesKHR& caps) {
    return VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
           (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
}

std::uint32_t choose_image_count(const VkSurfaceCapabilitiesKHR& caps) {
    std::uint32_t count = 3;
    if (caps.maxImageCount != 0 && caps.maxImageCount < count) count = caps.maxImageCount;
    if (caps.minImageCount > count) count = caps.minImageCount;
    return count;
}

std::optional<VkExtent2D> choose_extent(const VkSurfaceCapabilitiesKHR& caps,
                                        DrawableSize drawable) {
    // 0xFFFFFFFF in both fields: the surface takes whatever size we give it.
    if (caps.currentExtent.width != UINT32_MAX) {
        if (caps.currentExtent.width == 0 || caps.currentExtent.height == 0) return std::nullopt;
        return caps.currentExtent;
    }
    if (drawable.width == 0 || drawable.height == 0) return std::nullopt;
    // A size outside the surface's bounds would make swapchain creation
    // invalid, so the window's size is kept within them.
    return VkExtent2D{std::clamp(drawable.width, caps.minImageExtent.width,
                                 std::max(caps.minImageExtent.width, caps.maxImageExtent.width)),
                      std::clamp(drawable.height, caps.minImageExtent.height,
                                 std::max(caps.minImageExtent.height, caps.maxImageExtent.height))};
}

const char* present_mode_name(VkPresentModeKHR mode) {
    switch (mode) {
        case VK_PRESENT_MODE_IMMEDIATE_KHR:
            return "Immediate";
        case VK_PRESENT_MODE_MAILBOX_KHR:
            return "Mailbox";
        case VK_PRESENT_MODE_FIFO_KHR:
            return "Fifo";
        case VK_PRESENT_MODE_FIFO_RELAXED_KHR:
            return "FifoRelaxed";
        default:
            return "Unknown";
    }
}

const char* color_space_name(VkColorSpaceKHR space) {
    switch (space) {
        case VK_COLOR_SPACE_SRGB_NONLINEAR_KHR:
            return "SrgbNonlinear";
        case VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT:
            return "ExtendedSrgbLinear";
        case VK_COLOR_SPACE_HDR10_ST2084_EXT:
            return "Hdr10St2084";
        case VK_COLOR_SPACE_HDR10_HLG_EXT:
            return "Hdr10Hlg";
        default:
            return "Other";
    }
}

}  // namespace vessik::render
