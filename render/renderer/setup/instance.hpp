#pragma once
// The Vulkan instance with its layers, extensions and (optionally) the debug
// report callback. Owns both; the loader stays open while it lives.

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "render/renderer/error.hpp"
#include "render/renderer/setup/loader.hpp"
#include "render/renderer/setup/window.hpp"
#include "render/settings.hpp"

namespace vessik::render {

struct WantedExtension {
    std::string name;
    std::uint32_t revision = 0;  // the header's revision when we know it
};

// The instance extensions to ask for: the window's, plus the debug report
// extension when debug output is on.
std::vector<WantedExtension> wanted_instance_extensions(const std::vector<std::string>& window,
                                                        bool debug_output);

// "Extension <name> (revision <n>)<suffix>" for each wanted extension that is
// not available, concatenated without separators; empty when none is missing.
std::string missing_extension_text(std::span<const WantedExtension> wanted,
                                   std::span<const VkExtensionProperties> available,
                                   std::string_view suffix);

// "Vulkan layer `<name>` is not installed" for the first wanted layer that
// is not installed, with the installed ones named after it; empty when every
// wanted layer is there.
std::string missing_layer_text(std::span<const std::string> wanted,
                               std::span<const VkLayerProperties> installed);

class Instance;
// Shared by the device and the surface made from it, so the instance is
// destroyed last whatever order its users go in.
using InstancePtr = std::shared_ptr<const Instance>;

class Instance {
  public:
    // `window` may be null for headless use (tests, tools): then only
    // VK_KHR_surface is requested, which the device's swapchain extension needs.
    static RenderResult<InstancePtr> create(const Settings& settings, const Window* window,
                                            const std::string& loader_library = "libvulkan.so.1");

    Instance(Instance&& other) noexcept;
    Instance& operator=(Instance&& other) noexcept;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    ~Instance();

    VkInstance handle() const { return instance_; }
    const InstanceFunctions& fns() const { return fns_; }
    const Loader& loader() const { return *loader_; }
    bool has_debug_report() const { return debug_callback_ != VK_NULL_HANDLE; }

  private:
    Instance() = default;
    void destroy();

    std::shared_ptr<const Loader> loader_;
    VkInstance instance_ = VK_NULL_HANDLE;
    InstanceFunctions fns_;
    VkDebugReportCallbackEXT debug_callback_ = VK_NULL_HANDLE;
};

// A window surface, destroyed with the instance's functions.
class Surface {
  public:
    Surface() = default;
    Surface(InstancePtr instance, VkSurfaceKHR surface)
        : instance_(std::move(instance)), surface_(surface) {}
    Surface(Surface&& other) noexcept
        : instance_(std::move(other.instance_)),
          surface_(std::exchange(other.surface_, VK_NULL_HANDLE)) {}
    Surface& operator=(Surface&& other) noexcept;
    ~Surface() { destroy(); }

    // Fails with SurfaceCreation carrying the window library's text.
    static RenderResult<Surface> create(const InstancePtr& instance, Window& window);

    VkSurfaceKHR handle() const { return surface_; }

  private:
    void destroy();

    InstancePtr instance_;
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
};

}  // namespace vessik::render
