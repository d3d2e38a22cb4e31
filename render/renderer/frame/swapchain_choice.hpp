#pragma once
// The decisions behind a swapchain, as pure functions of what the surface
// offers, so every surface shape can be tried without a GPU.

#include <cstdint>
#include <optional>
#include <span>

#include "render/renderer/error.hpp"
#include "render/renderer/setup/window.hpp"
#include "render/settings.hpp"

namespace vessik::render {

// The first of A2B10G10R10, B8G8R8A8_SRGB, B8G8R8A8_UNORM the surface
// offers in the sRGB non-linear colour space; NoSuitableSurfaceFormat when
// it offers none of them there.
RenderResult<VkSurfaceFormatKHR> choose_surface_format(std::span<const VkSurfaceFormatKHR> offered);

// Whether shaders must gamma-encode themselves: an sRGB colour space whose
// format does not encode on store.
bool needs_gamma(const VkSurfaceFormatKHR& format);

// Vsync auto: mailbox, then FIFO relaxed, then FIFO, then immediate. On:
// FIFO. Off: immediate, then mailbox, then FIFO. FIFO is always offered by
// a conforming surface; it is the answer when nothing else is.
VkPresentModeKHR choose_present_mode(std::span<const VkPresentModeKHR> offered,
                                     Vsync vsync = Vsync::Auto);

// Colour attachment always; transfer source too where the surface allows
// it, so that a presented frame can be read back (screenshots).
VkImageUsageFlags choose_image_usage(const VkSurfaceCapabilitiesKHR& caps);

// Three images, within the surface's bounds (a maximum of 0 means none).
std::uint32_t choose_image_count(const VkSurfaceCapabilitiesKHR& caps);

// The surface's extent when it has one; otherwise (the surface takes the
// size of the swapchain, as on Wayland) the window's drawable size, clamped
// to what the surface allows. Nothing when that has no area: a minimised
// window, for which no swapchain can be made.
std::optional<VkExtent2D> choose_extent(const VkSurfaceCapabilitiesKHR& caps,
                                        DrawableSize drawable);

const char* present_mode_name(VkPresentModeKHR mode);
const char* color_space_name(VkColorSpaceKHR space);

}  // namespace vessik::render
