#pragma once
// The swapchain with its images and one view per image. Re-creation hands the
// old swapchain to the driver, which may reuse its images.

#include <cstdint>
#include <optional>
#include <vector>

#include "render/renderer/setup/device.hpp"
#include "render/renderer/setup/instance.hpp"
#include "render/renderer/setup/window.hpp"
#include "render/settings.hpp"

namespace vessik::render {

using SwapchainHandle = DeviceObject<VkSwapchainKHR, &DeviceFunctions::vkDestroySwapchainKHR>;

class Swapchain {
  public:
    // `drawable` (the window's size now) is used only when the surface leaves
    // the extent to us. `old` may be null. Nothing, and `old` untouched, when
    // the surface has no area at this moment (minimised): the caller waits.
    static RenderResult<std::optional<Swapchain>> create(const Instance& instance,
                                                         const DevicePtr& device,
                                                         VkSurfaceKHR surface,
                                                         DrawableSize drawable, Swapchain* old,
                                                         Vsync vsync = Vsync::Auto);

    Swapchain() = default;
    Swapchain(Swapchain&&) noexcept = default;
    Swapchain& operator=(Swapchain&&) noexcept;
    ~Swapchain();

    VkSwapchainKHR handle() const { return swapchain_.get(); }
    VkSurfaceFormatKHR format() const { return format_; }
    VkPresentModeKHR present_mode() const { return present_mode_; }
    VkExtent2D extent() const { return extent_; }
    bool needs_gamma() const { return needs_gamma_; }
    // Whether the images may be copied from (read back for screenshots).
    bool transfer_source() const { return transfer_source_; }
    std::uint32_t image_count() const { return static_cast<std::uint32_t>(images_.size()); }
    VkImage image(std::uint32_t i) const { return images_[i]; }
    VkImageView view(std::uint32_t i) const { return views_[i].get(); }

  private:
    // Views go before the swapchain whose images they show.
    void release();

    SwapchainHandle swapchain_;
    VkSurfaceFormatKHR format_{};
    VkPresentModeKHR present_mode_ = VK_PRESENT_MODE_FIFO_KHR;
    VkExtent2D extent_{};
    bool needs_gamma_ = false;
    bool transfer_source_ = false;
    std::vector<VkImage> images_;  // owned by the swapchain
    std::vector<ImageView> views_;
};

// A layout change of a whole swapchain image (one colour layer, one level).
VkImageMemoryBarrier swapchain_barrier(VkImage image, VkImageLayout from, VkImageLayout to,
                                       VkAccessFlags src, VkAccessFlags dst);

}  // namespace vessik::render
