#pragma once
// The object the graphics thread creates once and then hands its thread to.
// Command buffers are recorded once per swapchain image and replayed every
// frame; they are re-recorded only when a plug-in asks or the swapchain is
// re-created. Exactly one frame is in flight.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "render/renderer/buffer.hpp"
#include "render/renderer/commander.hpp"
#include "render/renderer/frame/clear_pass.hpp"
#include "render/renderer/frame/plugin.hpp"
#include "render/renderer/frame/swapchain.hpp"
#include "render/renderer/setup/mod.hpp"
#include "render/settings.hpp"

namespace vessik::render {

inline constexpr std::string_view kRendererTarget = "vessik_render::renderer";

class Renderer {
  public:
    // The flags belong to the caller and must outlive the renderer: `resized`
    // is set by the input thread and cleared here, `shutdown` only read here.
    static RenderResult<std::unique_ptr<Renderer>> create(const Settings& settings, Window& window,
                                                          const std::atomic<bool>& shutdown,
                                                          std::atomic<bool>& resized);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void plug(std::shared_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }
    // Copies the record into the "Render Parameter Uniforms" buffer, where
    // the plug-ins change it in place each frame.
    RenderStatus set_params(const RenderParams& params);

    // The frame loop: success once the shutdown flag is seen, else the first error.
    RenderStatus run();

    VkExtent2D extent() const { return swapchain_.extent(); }
    const VkViewport& viewport() const { return viewport_; }
    bool needs_gamma() const { return swapchain_.needs_gamma(); }
    const DevicePtr& device() const { return setup_.device; }
    MemoryManager& memory() { return *memory_; }
    Commander& commander() { return *commander_; }
    HostVisibleBuffer& staging() { return *staging_; }
    const HostVisibleBuffer& params_buffer() const { return *params_buffer_; }

  private:
    Renderer(const Settings& settings, Window& window, const std::atomic<bool>& shutdown,
             std::atomic<bool>& resized)
        : settings_(settings), window_(window), shutdown_(shutdown), resized_(resized) {}

    // Swapchain, pass, per-image objects and viewport at the surface's size.
    RenderStatus build_swapchain();
    // False when the surface has no area yet (minimised) and nothing was made.
    RenderResult<bool> recreate();
    RenderStatus record(std::uint32_t image);
    RenderStatus record_flagged(std::optional<std::uint32_t> skip);
    // One turn of the loop; false when the turn was cut short to re-create.
    RenderResult<bool> frame(std::uint32_t& submitted);

    Settings settings_;
    Window& window_;
    const std::atomic<bool>& shutdown_;
    std::atomic<bool>& resized_;

    // Declared in construction order, so they are destroyed in reverse.
    VulkanSetup setup_;
    std::unique_ptr<MemoryManager> memory_;
    Swapchain swapchain_;
    std::optional<Commander> commander_;
    std::optional<HostVisibleBuffer> staging_;
    ClearPass pass_;
    Fence frame_fence_;
    // One per image: a present may still wait on the previous one when the
    // next submit signals, and a semaphore must not be signalled while waited on.
    std::vector<Semaphore> render_finished_;
    std::vector<bool> rerecord_;
    VkViewport viewport_{};
    VkRect2D scissor_{};
    std::optional<HostVisibleBuffer> params_buffer_;
    RenderStats stats_{};
    std::vector<std::shared_ptr<Plugin>> plugins_;
};

}  // namespace vessik::render
