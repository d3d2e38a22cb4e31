#pragma once
// The object the graphics thread creates once and then hands its thread to.
// Command buffers are recorded once per swapchain image and replayed every
// frame; they are re-recorded only when a plug-in asks or the swapchain is
// re-created. The UI is a layer with a command buffer of its own, submitted
// before a frame only when what it draws changed. Exactly one frame is in
// flight.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "render/renderer/buffer.hpp"
#include "render/renderer/commander.hpp"
#include "render/renderer/frame/plugin.hpp"
#include "render/renderer/frame/render_scale.hpp"
#include "render/renderer/frame/swapchain.hpp"
#include "render/renderer/fullscreen.hpp"
#include "render/renderer/kit/services.hpp"
#include "render/renderer/kit/uniform_records.hpp"
#include "render/renderer/passes/passes.hpp"
#include "render/renderer/pipeline.hpp"
#include "render/renderer/pipeline_cache.hpp"
#include "render/renderer/resource_manager.hpp"
#include "render/renderer/setup/vulkan_setup.hpp"
#include "render/renderer/stats.hpp"
#include "render/settings.hpp"

namespace vessik::render {

inline constexpr std::string_view kRendererTarget = "vessik_render::renderer";

// What the library itself allocates from the descriptor pool: two sets per
// full-screen pass (its images, the render parameters) and the camera's set.
constexpr DescriptorNeeds library_descriptor_needs() {
    DescriptorNeeds needs{.sets = 1, .uniform_buffers = 1};
    for (const PassRow& row : kPasses) {
        if (row.recorder != Recorder::Fullscreen) continue;
        needs.sets += 2;
        needs.uniform_buffers += 1;
        needs.combined_image_samplers += row.sampled_count;
    }
    return needs;
}

class Renderer final : public Services {
  public:
    // The flags belong to the caller and must outlive the renderer: `resized`
    // is set by the input thread and cleared here, `shutdown` only read here.
    // `plugin_needs`: what the plug-ins to come will allocate from the pool.
    static RenderResult<std::unique_ptr<Renderer>> create(const Settings& settings, Window& window,
                                                          const std::atomic<bool>& shutdown,
                                                          std::atomic<bool>& resized,
                                                          const DescriptorNeeds& plugin_needs = {});
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void plug(std::shared_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }
    // A counter that another thread raises to switch the resolution scale
    // between the configured one and "auto"; it must outlive the renderer.
    void watch_scale_toggles(const std::atomic<std::uint32_t>& toggles) {
        scale_toggles_ = &toggles;
        toggles_seen_ = toggles.load();
    }
    // Where the renderer hears, once per frame, of settings a player changed
    // while it runs: it answers the new settings when they moved since it
    // was last asked, and nothing otherwise (the common, cheap case).
    using SettingsFeed = std::function<std::optional<Settings>()>;
    void watch_settings(SettingsFeed feed) { settings_feed_ = std::move(feed); }
    // Takes what may change while the frame loop runs: the frame caps, vsync
    // (the swapchain is re-created at the next turn), the tonemapper (the
    // post pipelines are re-made), the resolution scale and the brightness
    // (every image is re-recorded). The rest of `next` is ignored: it was
    // used at construction.
    RenderStatus apply_settings(const Settings& next);
    // The present mode of the swapchain in use.
    VkPresentModeKHR present_mode() const { return swapchain_.present_mode(); }
    // The time a frame takes at least under the cap that holds now: fps_cap,
    // or background_fps_cap while another window has the keyboard.
    std::chrono::steady_clock::duration min_frame_time() const;

    // Copies the record into the "Render Parameter Uniforms" buffer; the
    // plug-ins' updates change it each frame from there.
    RenderStatus set_params(const RenderParams& params);

    // The frame loop: success once the shutdown flag is seen, else the first error.
    RenderStatus run();

    // Services for plug-ins.
    const DevicePtr& device() const override { return setup_.device; }
    MemoryManager& memory() override { return *memory_; }
    Uploader uploader() override { return {setup_.device, *memory_, *commander_, *staging_}; }
    ResourceManager& resources() override { return *resources_; }
    RenderResult<PipelineBundle> create_pipeline(const PipelineDescription& description) override;
    RenderResult<DescriptorSetBundle> create_descriptor_set(
        std::span<const DescriptorBinding> bindings) override;
    RenderResult<Sampler> create_sampler(const SamplerDescription& description) override;
    const CameraSet& camera_set() const override { return camera_set_; }
    VkExtent2D extent() const override { return swapchain_.extent(); }
    VkExtent2D scene_extent() const override { return scene_extent_; }
    const VkViewport& viewport() const override { return viewport_; }
    bool needs_gamma() const override { return swapchain_.needs_gamma(); }
    bool reversed_depth() const override { return settings_.reversed_depth_buffer; }
    bool can_capture() const override { return swapchain_.transfer_source(); }
    bool request_capture() override { return capture_->request(); }
    RenderResult<std::optional<CapturedFrame>> poll_capture() override { return capture_->poll(); }

    Commander& commander() { return *commander_; }
    const RenderStats& stats() const { return stats_; }
    // Frames completed by run so far.
    std::uint64_t frames() const { return windows_.frames(); }
    VkRenderPass render_pass(Pass pass) const { return passes_->get(pass); }
    const DiskPipelineCache& pipeline_cache() const { return pipeline_cache_; }

  private:
    Renderer(const Settings& settings, Window& window, const std::atomic<bool>& shutdown,
             std::atomic<bool>& resized)
        : settings_(settings),
          window_(window),
          shutdown_(shutdown),
          resized_(resized),
          scale_(settings.render_scale) {}

    // Swapchain, per-image objects and viewport at the surface's size; false
    // (nothing changed) while the surface has no area (minimised).
    RenderResult<bool> build_swapchain();
    // The passes, the library pipelines and the plug-ins' pipelines for a
    // swapchain whose format is not the one they were made for.
    RenderStatus rebuild_for_surface();
    // The full-screen passes' constants: the settings' depth convention and
    // tonemapper, and the swapchain's gamma rule.
    FullscreenConstants fullscreen_constants() const {
        return {settings_.reversed_depth_buffer, swapchain_.needs_gamma(),
                static_cast<std::int32_t>(settings_.tonemapper)};
    }
    // After a failure between a successful acquire and the submit: waits on
    // the acquire semaphore in an empty submission, so that it is not left
    // signalled with nothing to ever wait for it.
    void release_acquired();
    // Targets at the swapchain's extent, their framebuffers and the library
    // passes' image sets pointed at them.
    RenderStatus build_targets();
    // False when the surface has no area yet (minimised) and nothing was made.
    RenderResult<bool> recreate();
    RenderStatus record(std::uint32_t image);
    RenderStatus record_flagged(std::optional<std::uint32_t> skip);
    // The layers' passes (the UI) into their own command buffer.
    RenderStatus record_layer();
    // One turn of the loop: acquire, submit and present, update. False when
    // the turn was cut short (to re-create, or while nobody sees the window).
    RenderResult<bool> frame(double& fence_wait_ms);
    // The next swapchain image, or none when the turn is cut short: the
    // window is hidden, the swapchain was (or must be) re-created, or the
    // program stops while no image comes.
    RenderResult<std::optional<std::uint32_t>> acquire();
    // Submits the image's commands, presents and waits for the frame's
    // fence; false when the swapchain went out of date on the way.
    RenderResult<bool> submit_and_present(std::uint32_t image, double& fence_wait_ms);
    // After the fence: the plug-ins' updates, the re-recordings they ask for
    // (the image just shown last) and their uploads.
    RenderStatus update(std::uint32_t shown);
    // Reads this frame's timestamps and adds the frame to the statistics.
    RenderStatus take_statistics(std::chrono::steady_clock::time_point start,
                                 std::chrono::steady_clock::time_point previous_start,
                                 double fence_wait_ms);
    // The scene's extent, viewport and scissor at the current scale.
    void place_scene();
    // Takes a scale the controller or a toggle chose: every image is
    // re-recorded and the plug-ins hear of the scene's new size.
    RenderStatus apply_scale();

    Settings settings_;
    Window& window_;
    const std::atomic<bool>& shutdown_;
    std::atomic<bool>& resized_;

    // Declared in construction order, so they are destroyed in reverse.
    VulkanSetup setup_;
    DiskPipelineCache pipeline_cache_;
    std::unique_ptr<MemoryManager> memory_;
    Swapchain swapchain_;
    std::optional<Commander> commander_;
    std::optional<HostVisibleBuffer> staging_;
    std::optional<ResourceManager> resources_;
    Fence frame_fence_;
    // One per image: a present may still wait on the previous one when the
    // next submit signals, and a semaphore must not be signalled while waited on.
    std::vector<Semaphore> render_finished_;
    QueryPool timestamps_;
    std::optional<FrameCapture> capture_;
    bool timing_supported_ = false;
    std::vector<bool> rerecord_;
    // The UI layer: its command buffer must be recorded again (its plug-ins
    // changed, or its targets are new), it must be drawn before the next
    // frame, and whether the frame last submitted drew it.
    bool layer_rerecord_ = true;
    bool layer_stale_ = true;
    bool layer_drawn_ = false;
    VkViewport viewport_{};
    VkRect2D scissor_{};
    ScaleController scale_;
    VkExtent2D scene_extent_{};
    VkViewport scene_viewport_{};
    VkRect2D scene_scissor_{};
    bool scale_changed_ = false;
    const std::atomic<std::uint32_t>* scale_toggles_ = nullptr;
    std::uint32_t toggles_seen_ = 0;
    SettingsFeed settings_feed_;
    // How long the frame cap slept at the end of the last turn; the frame
    // after it did not cost that.
    double slept_ms_ = 0.0;
    // What the plug-ins' updates change, copied into the buffer after them.
    RenderParams params_{};
    std::optional<UniformRecords<RenderParams>> params_buffer_;
    DescriptorSetBundle camera_;
    CameraSet camera_set_;
    std::optional<RenderPasses> passes_;
    std::optional<FullscreenPipelines> fullscreen_;
    std::optional<RenderTargets> targets_;
    std::optional<Framebuffers> framebuffers_;
    RenderStats stats_{};
    StatsWindows windows_;
    std::vector<std::shared_ptr<Plugin>> plugins_;
};

}  // namespace vessik::render
