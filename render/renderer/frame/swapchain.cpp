/*
 * Builds a swapchain from one snapshot of what the surface offers (formats, present modes,
 * capabilities). The pure choice functions pick the format, present mode, extent, image count and
 * usage from that snapshot, and create then makes the swapchain, fetches its images and gives each
 * a 2D colour view. When a previous swapchain is passed, it goes to the driver as oldSwapchain and
 * is released as soon as the new one exists. Move assignment and the destructor both free through
 * release(). The barrier helper builds whole-image layout changes for swapchain images.
 */
#include "render/renderer/frame/swapchain.hpp"

#include "common/log.hpp"
#include "render/renderer/frame/swapchain_choice.hpp"
#include "render/renderer/setup/enumerate.hpp"
#include "render/renderer/setup/names.hpp"

namespace vessik::render {
namespace {

constexpr std::string_view kSurfaceTarget = "vessik_render::renderer::surface_data";

}  // namespace

// The target's own views and swapchain are freed first, so assigning over a live swapchain
// destroys them rather than dropping them. The self-check keeps `x = std::move(x)` from freeing
// what it is about to take.
Swapchain& Swapchain::operator=(Swapchain&& other) noexcept {
    if (this != &other) {
        release();
        swapchain_ = std::move(other.swapchain_);
        format_ = other.format_;
        present_mode_ = other.present_mode_;
        extent_ = other.extent_;
        needs_gamma_ = other.needs_gamma_;
        transfer_source_ = other.transfer_source_;
        images_ = std::move(other.images_);
        views_ = std::move(other.views_);
    }
    return *this;
}

Swapchain::~Swapchain() {
    release();
}

// images_ holds only handles the swapchain owns, so clearing it destroys nothing; it leaves
// image_count() at zero.
void Swapchain::release() {
    views_.clear();
    images_.clear();
    swapchain_.reset();
}

RenderResult<std::optional<Swapchain>> Swapchain::create(const Instance& instance,
                                                         const DevicePtr& device,
                                                         VkSurfaceKHR surface,
                                                         DrawableSize drawable, Swapchain* old,
                                                         Vsync vsync) {
    const InstanceFunctions& ifn = instance.fns();
    const VkPhysicalDevice physical = device->physical().handle;

    auto formats = enumerate<VkSurfaceFormatKHR>(
        "vkGetPhysicalDeviceSurfaceFormatsKHR", [&](std::uint32_t* n, VkSurfaceFormatKHR* out) {
            return ifn.vkGetPhysicalDeviceSurfaceFormatsKHR(physical, surface, n, out);
        });
    // A failed query is an error, unlike a surface without area, which is a plain empty answer.
    if (!formats) return render_fail(formats.error());
    auto modes = enumerate<VkPresentModeKHR>(
        "vkGetPhysicalDeviceSurfacePresentModesKHR", [&](std::uint32_t* n, VkPresentModeKHR* out) {
            return ifn.vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface, n, out);
        });
    if (!modes) return render_fail(modes.error());
    VkSurfaceCapabilitiesKHR caps{};
    VESSIK_VK_TRY(ifn.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, surface, &caps));

    // The size is taken from this one query: the window may be minimised
    // at any moment, and a zero extent must never reach the driver.
    const std::optional<VkExtent2D> extent = choose_extent(caps, drawable);
    // Returning here creates nothing, so `old` is still whole and usable, and the caller may try
    // again later.
    if (!extent) return std::nullopt;
    auto format = choose_surface_format(*formats);
    if (!format) return render_fail(format.error());
    QNR_LOG_INFO(kSurfaceTarget, "Surface format: {}", vk_format_name(format->format));
    QNR_LOG_INFO(kSurfaceTarget, "Surface color space: {}", color_space_name(format->colorSpace));

    Swapchain out;
    out.format_ = *format;
    // True for A2B10G10R10 or B8G8R8A8_UNORM in sRGB space; false for B8G8R8A8_SRGB, whose format
    // encodes on store.
    out.needs_gamma_ = render::needs_gamma(*format);
    out.present_mode_ = choose_present_mode(*modes, vsync);
    out.extent_ = *extent;

    const QueueIndices& queues = device->queue_indices();
    const std::uint32_t families[] = {queues.graphics.family, queues.present.family};
    VkSwapchainCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = surface;
    // Three, bounded by the surface: min 2 and max 0 gives 3, max 2 gives 2, min 4 gives 4.
    info.minImageCount = choose_image_count(caps);
    info.imageFormat = out.format_.format;
    info.imageColorSpace = out.format_.colorSpace;
    info.imageExtent = out.extent_;
    info.imageArrayLayers = 1;
    info.imageUsage = choose_image_usage(caps);
    // Read back from the usage actually requested, so it is set only when the surface's
    // supportedUsageFlags include transfer source.
    out.transfer_source_ = (info.imageUsage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0;
    // With one family, exclusive ownership needs no index list. With two, concurrent sharing lets
    // both queues use the images without ownership transfers. `families` stays alive until the
    // create call returns.
    if (families[0] == families[1]) {
        info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    } else {
        info.imageSharingMode = VK_SHARING_MODE_CONCURRENT;
        info.queueFamilyIndexCount = 2;
        info.pQueueFamilyIndices = families;
    }
    info.preTransform = caps.currentTransform;
    info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    info.presentMode = out.present_mode_;
    info.clipped = VK_TRUE;
    info.oldSwapchain = old != nullptr ? old->handle() : VK_NULL_HANDLE;

    const DeviceFunctions& fn = device->fns();
    VkSwapchainKHR handle = VK_NULL_HANDLE;
    VESSIK_VK_TRY(fn.vkCreateSwapchainKHR(device->handle(), &info, nullptr, &handle));
    out.swapchain_ = SwapchainHandle(device, handle);
    // The old swapchain is retired now; nothing may present from it again.
    if (old != nullptr) old->release();

    auto images = enumerate<VkImage>("vkGetSwapchainImagesKHR", [&](std::uint32_t* n, VkImage* o) {
        return fn.vkGetSwapchainImagesKHR(device->handle(), handle, n, o);
    });
    if (!images) return render_fail(images.error());
    out.images_ = std::move(*images);

    // Views are made in the order of images_, so view(i) shows image(i).
    for (VkImage image : out.images_) {
        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = out.format_.format;
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView v = VK_NULL_HANDLE;
        // On failure the error returns at once; `out` is destroyed, and its destructor frees the
        // views made so far and the new swapchain through release().
        VESSIK_VK_TRY(fn.vkCreateImageView(device->handle(), &view, nullptr, &v));
        out.views_.emplace_back(device, v);
    }
    return std::optional<Swapchain>(std::move(out));
}

// Both queue family indices are ignored, so the barrier transfers no ownership; the caller chooses
// the pipeline stages.
VkImageMemoryBarrier swapchain_barrier(VkImage image, VkImageLayout from, VkImageLayout to,
                                       VkAccessFlags src, VkAccessFlags dst) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = src;
    barrier.dstAccessMask = dst;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    return barrier;
}

}  // namespace vessik::render
