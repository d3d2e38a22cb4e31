#pragma once
// What the renderer needs from a window. The render library knows no window
// library; the client implements this over its own (SDL2 today). Failures come
// back as the window library's text and become WindowCreation or
// SurfaceCreation errors here.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "render/renderer/vk.hpp"

namespace vessik::render {

struct DrawableSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class Window {
  public:
    virtual ~Window() = default;

    // The instance extensions surface creation needs (VK_KHR_surface and the
    // platform's surface extension).
    virtual std::expected<std::vector<std::string>, std::string> instance_extensions() const = 0;
    // A surface for this window on the instance. The caller owns the surface
    // and destroys it before the instance.
    virtual std::expected<VkSurfaceKHR, std::string> create_surface(
        VkInstance instance, PFN_vkGetInstanceProcAddr get_instance_proc_addr) = 0;
    // Size in pixels of the drawable area (may differ from the window size on
    // high-density displays).
    virtual DrawableSize drawable_size() const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // False while nobody can see the window (minimised, unmapped): the
    // renderer then draws nothing and waits in wait_for_change.
    virtual bool drawable() const { return true; }
    // False while another window has the keyboard: the renderer then keeps
    // to the background frame cap.
    virtual bool focused() const { return true; }
    // Blocks until the window system reports a change to the window (shown,
    // hidden, resized) or `timeout` passes, whichever comes first.
    virtual void wait_for_change(std::chrono::milliseconds timeout) = 0;
};

}  // namespace vessik::render
