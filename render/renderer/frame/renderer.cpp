#include "render/renderer/frame/renderer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

#include "common/log.hpp"
#include "render/renderer/frame/swapchain_choice.hpp"
#include "render/renderer/memory/backend.hpp"
#include "render/renderer/upload.hpp"

namespace vessik::render {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kAcquireTimeoutNs = 4'000'000'000;
// The longest a hidden window keeps the graphics thread from seeing the
// shutdown flag.
constexpr std::chrono::milliseconds kHiddenWait{100};

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

RenderResult<QueryPool> create_timestamp_pool(const DevicePtr& device) {
    VkQueryPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    info.queryCount = kTimestampCount;
    VkQueryPool pool = VK_NULL_HANDLE;
    VESSIK_VK_TRY(device->fns().vkCreateQueryPool(device->handle(), &info, nullptr, &pool));
    return QueryPool(device, pool);
}

}  // namespace

RenderResult<std::unique_ptr<Renderer>> Renderer::create(const Settings& settings, Window& window,
                                                         const std::atomic<bool>& shutdown,
                                                         std::atomic<bool>& resized,
                                                         const DescriptorNeeds& plugin_needs) {
    std::unique_ptr<Renderer> r(new Renderer(settings, window, shutdown, resized));
    auto setup = VulkanSetup::create(settings, &window, library_descriptor_needs() + plugin_needs);
    if (!setup) return render_fail(setup.error());
    r->setup_ = std::move(*setup);
    const DevicePtr& device = r->setup_.device;
    auto cache = DiskPipelineCache::open(device, settings.pipeline_cache_path);
    if (!cache) return render_fail(cache.error());
    r->pipeline_cache_ = std::move(*cache);
    r->memory_ = std::make_unique<MemoryManager>(std::make_shared<VulkanMemoryBackend>(device),
                                                 device->physical().memory, device->limits());

    // A window minimised before its first frame: wait until it has an area
    // (or the program is told to stop) rather than fail.
    for (;;) {
        auto built = r->build_swapchain();
        if (!built) return render_fail(built.error());
        if (*built) break;
        if (shutdown.load()) {
            return render_fail(RenderError::general("shut down before the window had an area"));
        }
        window.wait_for_change(kHiddenWait);
    }
    QNR_LOG_DEBUG(kRendererTarget, "Present mode {} with {} swapchain images",
                  present_mode_name(r->swapchain_.present_mode()), r->swapchain_.image_count());

    auto staging = create_staging_buffer(device, *r->memory_);
    if (!staging) return render_fail(staging.error());
    r->staging_.emplace(std::move(*staging));
    r->resources_.emplace(Uploader{device, *r->memory_, *r->commander_, *r->staging_},
                          settings.asset_path);

    auto fence = create_fence(device);
    if (!fence) return render_fail(fence.error());
    r->frame_fence_ = std::move(*fence);
    auto capture = FrameCapture::create(device);
    if (!capture) return render_fail(capture.error());
    r->capture_.emplace(std::move(*capture));
    auto timestamps = create_timestamp_pool(device);
    if (!timestamps) return render_fail(timestamps.error());
    r->timestamps_ = std::move(*timestamps);
    r->timing_supported_ = device->physical().graphics_timestamp_bits > 0;

    auto params =
        UniformRecords<RenderParams>::create(device, *r->memory_, "Render Parameter Uniforms");
    if (!params) return render_fail(params.error());
    r->params_buffer_.emplace(std::move(*params));
    if (auto zero = r->set_params(RenderParams{}); !zero) return render_fail(zero.error());

    const DescriptorBinding camera{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1,
                                   VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT};
    auto camera_set = r->create_descriptor_set(std::span(&camera, 1));
    if (!camera_set) return render_fail(camera_set.error());
    r->camera_ = std::move(*camera_set);
    r->camera_set_ = {r->camera_.layout.get(), r->camera_.set};

    auto passes = RenderPasses::create(device, r->swapchain_.format().format);
    if (!passes) return render_fail(passes.error());
    r->passes_.emplace(std::move(*passes));
    auto fullscreen = FullscreenPipelines::create(
        device, r->setup_.descriptor_pool.get(), *r->passes_, r->params_buffer_->buffer(),
        r->fullscreen_constants(), r->pipeline_cache_.get());
    if (!fullscreen) return render_fail(fullscreen.error());
    r->fullscreen_.emplace(std::move(*fullscreen));
    if (auto built = r->build_targets(); !built) return render_fail(built.error());
    return r;
}

Renderer::~Renderer() {
    // Nothing may be destroyed while the GPU still uses it, whatever way run ended.
    if (setup_.device) setup_.device->fns().vkDeviceWaitIdle(setup_.device->handle());
}

RenderStatus Renderer::set_params(const RenderParams& params) {
    params_ = params;
    return params_buffer_->write(0, params_);
}

RenderResult<PipelineBundle> Renderer::create_pipeline(const PipelineDescription& description) {
    auto vertex = resources_->shader(description.vertex_shader);
    if (!vertex) return render_fail(vertex.error());
    auto fragment = resources_->shader(description.fragment_shader);
    if (!fragment) return render_fail(fragment.error());
    // A full-screen pass records only its own triangle: a plug-in pipeline
    // made for it would never be drawn.
    if (pass_row(description.pass).recorder != Recorder::Plugins) {
        return render_fail(RenderError::general(
            fmt::format("pipeline {} / {} is for the {} pass, which plug-ins do not record",
                        description.vertex_shader, description.fragment_shader,
                        pass_row(description.pass).name)));
    }
    const PipelineTarget target{passes_->get(description.pass), settings_.reversed_depth_buffer,
                                pipeline_cache_.get()};
    return build_pipeline(setup_.device, description, (*vertex)->get(), (*fragment)->get(), target);
}

RenderResult<DescriptorSetBundle> Renderer::create_descriptor_set(
    std::span<const DescriptorBinding> bindings) {
    return build_descriptor_set(setup_.device, setup_.descriptor_pool.get(), bindings);
}

RenderResult<Sampler> Renderer::create_sampler(const SamplerDescription& description) {
    return build_sampler(setup_.device, description.info(setup_.device->physical().properties));
}

RenderResult<bool> Renderer::build_swapchain() {
    const DevicePtr& device = setup_.device;
    Swapchain* old = swapchain_.handle() != VK_NULL_HANDLE ? &swapchain_ : nullptr;
    // Asked afresh each time: where the surface leaves the size to us, the
    // swapchain follows the window, not the size it was first configured at.
    auto swapchain = Swapchain::create(*setup_.instance, device, setup_.surface.handle(),
                                       window_.drawable_size(), old, settings_.vsync);
    if (!swapchain) return render_fail(swapchain.error());
    if (!*swapchain) return false;
    swapchain_ = std::move(**swapchain);
    stats_.present_mode = present_mode_name(swapchain_.present_mode());
    stats_.vsync = settings_.vsync;
    const std::uint32_t images = swapchain_.image_count();

    if (!commander_) {
        auto commander = Commander::create(device, images);
        if (!commander) return render_fail(commander.error());
        commander_.emplace(std::move(*commander));
    } else if (auto reset = commander_->reset_frame_buffers(images); !reset) {
        return render_fail(reset.error());
    }

    render_finished_.clear();
    for (std::uint32_t i = 0; i < images; ++i) {
        auto semaphore = create_semaphore(device);
        if (!semaphore) return render_fail(semaphore.error());
        render_finished_.push_back(std::move(*semaphore));
    }

    const VkExtent2D extent = swapchain_.extent();
    const bool reversed = settings_.reversed_depth_buffer;
    viewport_ = VkViewport{0.0f,
                           0.0f,
                           static_cast<float>(extent.width),
                           static_cast<float>(extent.height),
                           reversed ? 1.0f : 0.0f,
                           reversed ? 0.0f : 1.0f};
    scissor_ = VkRect2D{{0, 0}, extent};
    place_scene();
    rerecord_.assign(images, true);
    return true;
}

void Renderer::place_scene() {
    scene_extent_ = scaled_extent(swapchain_.extent(), scale_.scale());
    scene_viewport_ = viewport_;
    scene_viewport_.width = static_cast<float>(scene_extent_.width);
    scene_viewport_.height = static_cast<float>(scene_extent_.height);
    scene_scissor_ = VkRect2D{{0, 0}, scene_extent_};
    stats_.render_scale = scale_.scale();
    stats_.render_scale_auto = scale_.automatic();
    stats_.render_scale_floor = scale_.at_floor();
}

RenderStatus Renderer::apply_scale() {
    const VkExtent2D before = scene_extent_;
    place_scene();
    if (before.width == scene_extent_.width && before.height == scene_extent_.height) return {};
    QNR_LOG_DEBUG(kRendererTarget, "The scene draws at {}x{} (scale {:.2f}{})", scene_extent_.width,
                  scene_extent_.height, scale_.scale(), scale_.automatic() ? ", auto" : "");
    std::fill(rerecord_.begin(), rerecord_.end(), true);
    for (const auto& plugin : plugins_) {
        if (auto r = plugin->scene_resize(scene_extent_.width, scene_extent_.height); !r) return r;
    }
    return {};
}

RenderStatus Renderer::rebuild_for_surface() {
    // The framebuffers name the passes; build_targets makes them again.
    framebuffers_.reset();
    auto passes = RenderPasses::create(setup_.device, swapchain_.format().format);
    if (!passes) return render_fail(passes.error());
    passes_.emplace(std::move(*passes));
    if (auto built =
            fullscreen_->build_pipelines(*passes_, fullscreen_constants(), pipeline_cache_.get());
        !built) {
        return render_fail(built.error());
    }
    for (const auto& plugin : plugins_) {
        if (auto changed = plugin->surface_changed(*this); !changed) return changed;
    }
    return {};
}

void Renderer::release_acquired() {
    const DevicePtr& device = setup_.device;
    const SubmitStep wait{VK_NULL_HANDLE, setup_.semaphores.image_available.get(),
                          VK_PIPELINE_STAGE_ALL_COMMANDS_BIT};
    // Best effort on a path that already fails: the first error is the one
    // reported, and the device is waited for idle before anything is dropped.
    if (submit_step(device->fns(), device->graphics_queue(), wait, VK_NULL_HANDLE)) {
        device->fns().vkQueueWaitIdle(device->graphics_queue());
    }
}

RenderStatus Renderer::build_targets() {
    // The framebuffers name the old targets' views, so they go first.
    framebuffers_.reset();
    targets_.reset();
    auto targets = RenderTargets::create(setup_.device, *memory_, *commander_, swapchain_.extent(),
                                         swapchain_.format().format);
    if (!targets) return render_fail(targets.error());
    targets_.emplace(std::move(*targets));
    // A new layer image holds nothing yet, and its recording names the old.
    layer_rerecord_ = true;
    layer_stale_ = true;
    auto framebuffers = Framebuffers::create(setup_.device, *passes_, *targets_, swapchain_);
    if (!framebuffers) return render_fail(framebuffers.error());
    framebuffers_.emplace(std::move(*framebuffers));
    fullscreen_->write_targets(*targets_);
    return {};
}

RenderResult<bool> Renderer::recreate() {
    const DevicePtr& device = setup_.device;
    VESSIK_VK_TRY(device->fns().vkDeviceWaitIdle(device->handle()));
    const VkSurfaceFormatKHR format = swapchain_.format();
    const bool gamma = swapchain_.needs_gamma();
    // The size is looked at once, inside: a window minimised at any moment
    // before the swapchain is made leaves everything as it was.
    auto built = build_swapchain();
    if (!built) return render_fail(built.error());
    if (!*built) {
        // No area, no swapchain: wait for the window system to say something
        // changed.
        window_.wait_for_change(kHiddenWait);
        return false;
    }
    // Moved to another display, say: the passes that write the swapchain,
    // and everything made for them, must match its new format.
    const VkSurfaceFormatKHR now = swapchain_.format();
    if (now.format != format.format || now.colorSpace != format.colorSpace ||
        swapchain_.needs_gamma() != gamma) {
        QNR_LOG_INFO(kRendererTarget, "The surface format changed; rebuilding what draws into it");
        if (auto rebuilt = rebuild_for_surface(); !rebuilt) return render_fail(rebuilt.error());
    }
    if (auto built_targets = build_targets(); !built_targets)
        return render_fail(built_targets.error());
    const VkExtent2D extent = swapchain_.extent();
    for (const auto& plugin : plugins_) {
        if (auto resized = plugin->resize(extent.width, extent.height); !resized)
            return render_fail(resized.error());
        if (auto scene = plugin->scene_resize(scene_extent_.width, scene_extent_.height); !scene)
            return render_fail(scene.error());
    }
    if (auto r = record_flagged(std::nullopt); !r) return render_fail(r.error());
    return true;
}

RenderStatus Renderer::record(std::uint32_t image) {
    const DeviceFunctions& fn = setup_.device->fns();
    VkCommandBuffer cmd = commander_->frame_buffers()[image];
    VESSIK_VK_TRY(fn.vkResetCommandBuffer(cmd, 0));
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    VESSIK_VK_TRY(fn.vkBeginCommandBuffer(cmd, &begin));
    const VkQueryPool queries = timestamps_.get();
    auto stamp = [&](std::uint32_t query) {
        if (timing_supported_)
            fn.vkCmdWriteTimestamp(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, queries, query);
    };
    // Only the frame's own: the layer's stamps, written before it in the
    // same submission, are read with them.
    if (timing_supported_) {
        fn.vkCmdResetQueryPool(cmd, queries, kFrameStartStamp, 2);
        for (std::uint32_t p = 0; p < kPassCount; ++p) {
            if (kPasses[p].drawn == Drawn::EveryFrame)
                fn.vkCmdResetQueryPool(cmd, queries, pass_start_stamp(p), 2);
        }
    }
    stamp(kFrameStartStamp);

    // The acquire semaphore is waited for at the colour-output stage, so the
    // layout change starts from there to be ordered after it.
    const VkImageMemoryBarrier to_colour = swapchain_barrier(
        swapchain_.image(image), VK_IMAGE_LAYOUT_UNDEFINED,
        VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
    fn.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 0, nullptr, 0,
                            nullptr, 1, &to_colour);

    for (std::uint32_t p = 0; p < kPassCount; ++p) {
        if (kPasses[p].drawn != Drawn::EveryFrame) continue;
        const Pass pass = static_cast<Pass>(p);
        const bool scene = kPasses[p].area == Area::Scene;
        record_barriers_before(fn, cmd, pass, *targets_);
        stamp(pass_start_stamp(p));
        begin_pass(fn, cmd, *passes_, *framebuffers_, pass, image,
                   scene ? scene_extent_ : swapchain_.extent(), settings_.reversed_depth_buffer);
        fn.vkCmdSetViewport(cmd, 0, 1, scene ? &scene_viewport_ : &viewport_);
        fn.vkCmdSetScissor(cmd, 0, 1, scene ? &scene_scissor_ : &scissor_);
        if (kPasses[p].recorder == Recorder::Plugins) {
            for (const auto& plugin : plugins_) plugin->record(pass, cmd);
        } else {
            fullscreen_->record(cmd, pass, scene_extent_, swapchain_.extent(),
                                std::exp2(settings_.brightness));
        }
        fn.vkCmdEndRenderPass(cmd);
        stamp(pass_end_stamp(p));
    }

    const VkImageMemoryBarrier to_present =
        swapchain_barrier(swapchain_.image(image), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                          VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                          VK_ACCESS_HOST_READ_BIT);
    fn.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                            VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 0, nullptr, 1, &to_present);
    stamp(kFrameEndStamp);
    VESSIK_VK_TRY(fn.vkEndCommandBuffer(cmd));
    rerecord_[image] = false;
    return {};
}

RenderStatus Renderer::record_layer() {
    const DeviceFunctions& fn = setup_.device->fns();
    VkCommandBuffer cmd = commander_->layer_buffer();
    VESSIK_VK_TRY(fn.vkResetCommandBuffer(cmd, 0));
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    VESSIK_VK_TRY(fn.vkBeginCommandBuffer(cmd, &begin));
    const VkQueryPool queries = timestamps_.get();
    for (std::uint32_t p = 0; p < kPassCount; ++p) {
        if (kPasses[p].drawn != Drawn::Layer) continue;
        const Pass pass = static_cast<Pass>(p);
        if (timing_supported_) {
            fn.vkCmdResetQueryPool(cmd, queries, pass_start_stamp(p), 2);
            fn.vkCmdWriteTimestamp(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, queries,
                                   pass_start_stamp(p));
        }
        record_barriers_before(fn, cmd, pass, *targets_);
        // A layer has no swapchain image: its one framebuffer.
        begin_pass(fn, cmd, *passes_, *framebuffers_, pass, 0, swapchain_.extent(),
                   settings_.reversed_depth_buffer);
        fn.vkCmdSetViewport(cmd, 0, 1, &viewport_);
        fn.vkCmdSetScissor(cmd, 0, 1, &scissor_);
        for (const auto& plugin : plugins_) plugin->record(pass, cmd);
        fn.vkCmdEndRenderPass(cmd);
        record_barriers_after(fn, cmd, pass, *targets_);
        if (timing_supported_) {
            fn.vkCmdWriteTimestamp(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, queries,
                                   pass_end_stamp(p));
        }
    }
    VESSIK_VK_TRY(fn.vkEndCommandBuffer(cmd));
    layer_rerecord_ = false;
    return {};
}

RenderStatus Renderer::record_flagged(std::optional<std::uint32_t> skip) {
    for (std::uint32_t i = 0; i < rerecord_.size(); ++i) {
        if (!rerecord_[i] || skip == i) continue;
        if (auto r = record(i); !r) return r;
    }
    return {};
}

RenderResult<std::optional<std::uint32_t>> Renderer::acquire() {
    const DevicePtr& device = setup_.device;
    const DeviceFunctions& fn = device->fns();

    // Taken before re-creating, so a resize that lands meanwhile is not lost.
    // Nobody can see the window: no frame, and no turn of the loop until the
    // window system reports a change (or the shutdown flag may have been set).
    if (!window_.drawable()) {
        window_.wait_for_change(kHiddenWait);
        return std::nullopt;
    }
    if (resized_.exchange(false)) {
        auto done = recreate();
        if (!done) return render_fail(done.error());
        if (!*done) resized_.store(true);
        return std::nullopt;
    }
    if (auto flushed = memory_->flush(); !flushed) return render_fail(flushed.error());

    std::uint32_t image = 0;
    for (;;) {
        const VkResult acquired = fn.vkAcquireNextImageKHR(
            device->handle(), swapchain_.handle(), kAcquireTimeoutNs,
            setup_.semaphores.image_available.get(), VK_NULL_HANDLE, &image);
        if (acquired == VK_SUCCESS || acquired == VK_SUBOPTIMAL_KHR) return image;
        if (acquired == VK_TIMEOUT || acquired == VK_NOT_READY) {
            QNR_LOG_ERROR(kRendererTarget,
                          "Swapchain image acquisition timed out (but we keep trying)");
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            // A window that never offers an image must not keep the client alive.
            if (shutdown_.load()) return std::nullopt;
            continue;
        }
        if (acquired == VK_ERROR_OUT_OF_DATE_KHR) {
            // Re-created at the start of the next turn, like a resize.
            resized_.store(true);
            return std::nullopt;
        }
        return render_fail(RenderError::vulkan(acquired, "vkAcquireNextImageKHR"));
    }
}

RenderResult<bool> Renderer::submit_and_present(std::uint32_t image, double& fence_wait_ms) {
    const DevicePtr& device = setup_.device;
    const DeviceFunctions& fn = device->fns();
    // Until the submit the acquire semaphore is signalled; a failure must not
    // leave it so (the next acquire could not reuse it, and the device would
    // be torn down with a signal pending).
    // An image re-created after the last turn may still wait for its recording.
    if (rerecord_[image]) {
        if (auto r = record(image); !r) {
            release_acquired();
            return render_fail(r.error());
        }
    }
    if (layer_stale_ && layer_rerecord_) {
        if (auto r = record_layer(); !r) {
            release_acquired();
            return render_fail(r.error());
        }
    }

    const VkFence fence = frame_fence_.get();
    if (const VkResult reset = fn.vkResetFences(device->handle(), 1, &fence); reset != VK_SUCCESS) {
        release_acquired();
        return render_fail(RenderError::vulkan(reset, "vkResetFences"));
    }
    const VkSemaphore wait = setup_.semaphores.image_available.get();
    const VkSemaphore signal = render_finished_[image].get();
    // A screenshot's copy goes between the frame and its present: the frame
    // hands over to the copy, and the copy to the present. A copy that
    // cannot be made is the screenshot's failure, not the frame's.
    const bool capturing =
        capture_->wanted() && capture_->prepare(*memory_, swapchain_, image).has_value();
    const VkSemaphore rendered = capturing ? capture_->rendered() : signal;
    // The UI layer is drawn first, in the same submission, only when it
    // changed: the frame's post pass reads whatever it last left.
    const SubmitStep step{commander_->frame_buffers()[image], wait,
                          VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, rendered,
                          layer_stale_ ? commander_->layer_buffer() : VK_NULL_HANDLE};
    if (auto submitted = submit_step(fn, device->graphics_queue(), step, fence); !submitted)
        return render_fail(submitted.error());
    layer_drawn_ = std::exchange(layer_stale_, false);
    if (capturing) {
        if (auto copied = capture_->submit(device->graphics_queue(), signal); !copied)
            return render_fail(copied.error());
    }

    const VkSwapchainKHR swapchain = swapchain_.handle();
    VkPresentInfoKHR present{};
    present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &signal;
    present.swapchainCount = 1;
    present.pSwapchains = &swapchain;
    present.pImageIndices = &image;
    const VkResult presented = fn.vkQueuePresentKHR(device->present_queue(), &present);
    bool out_of_date = false;
    if (presented == VK_ERROR_OUT_OF_DATE_KHR) {
        // Re-creation waits for the device, so the submitted frame ends first.
        out_of_date = true;
    } else if (presented != VK_SUCCESS && presented != VK_SUBOPTIMAL_KHR) {
        return render_fail(RenderError::vulkan(presented, "vkQueuePresentKHR"));
    }

    const auto wait_start = Clock::now();
    VESSIK_VK_TRY(fn.vkWaitForFences(device->handle(), 1, &fence, VK_TRUE, UINT64_MAX));
    fence_wait_ms = ms_between(wait_start, Clock::now());
    if (out_of_date) {
        resized_.store(true);
        return false;
    }
    return true;
}

RenderStatus Renderer::apply_settings(const Settings& next) {
    settings_.fps_cap = next.fps_cap;
    settings_.background_fps_cap = next.background_fps_cap;
    if (next.vsync != settings_.vsync) {
        settings_.vsync = next.vsync;
        // The present mode is the swapchain's: a new one is made at the
        // start of the next turn, as after a resize.
        resized_.store(true);
    }
    if (next.tonemapper != settings_.tonemapper) {
        settings_.tonemapper = next.tonemapper;
        params_.tonemapper = static_cast<std::int32_t>(next.tonemapper);
        // The post pipeline is specialised on it; the recorded images name
        // the old one, so the device must be done with them first.
        VESSIK_VK_TRY(setup_.device->fns().vkDeviceWaitIdle(setup_.device->handle()));
        if (auto built = fullscreen_->build_pipelines(*passes_, fullscreen_constants(),
                                                      pipeline_cache_.get());
            !built) {
            return built;
        }
        std::fill(rerecord_.begin(), rerecord_.end(), true);
    }
    if (next.render_scale != settings_.render_scale) {
        settings_.render_scale = next.render_scale;
        scale_ = ScaleController(next.render_scale);
        scale_changed_ = true;
    }
    if (next.brightness != settings_.brightness) {
        settings_.brightness = next.brightness;
        // A push constant of the post pass's recording.
        std::fill(rerecord_.begin(), rerecord_.end(), true);
    }
    return {};
}

Clock::duration Renderer::min_frame_time() const {
    const std::uint32_t cap = frame_cap(settings_, window_.focused());
    if (cap == 0) return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / cap));
}

RenderStatus Renderer::update(std::uint32_t shown) {
    if (settings_feed_) {
        if (auto next = settings_feed_(); next) {
            if (auto applied = apply_settings(*next); !applied) return applied;
        }
    }
    if (scale_toggles_ != nullptr) {
        const std::uint32_t toggles = scale_toggles_->load();
        // Two presses between frames cancel out.
        if (((toggles - toggles_seen_) & 1u) != 0) {
            scale_.toggle();
            scale_changed_ = true;
        }
        toggles_seen_ = toggles;
    }
    if (std::exchange(scale_changed_, false)) {
        if (auto applied = apply_scale(); !applied) return applied;
    }
    // The plug-ins change the record in turn, each seeing the changes of
    // those before it; it goes to the GPU whole once they are done. The fence
    // was waited for first, so no frame reads the buffer meanwhile.
    bool again = false;
    for (const auto& plugin : plugins_) {
        auto wants = plugin->update(params_, stats_);
        if (!wants) return render_fail(wants.error());
        if (!*wants) continue;
        const Rerecord what = rerecord_for(*plugin);
        again = again || what.frames;
        if (what.layer) {
            layer_rerecord_ = true;
            layer_stale_ = true;
        }
    }
    if (auto written = params_buffer_->write(0, params_); !written) return written;
    if (again) std::fill(rerecord_.begin(), rerecord_.end(), true);
    // The image just shown is re-recorded last, when it is next acquired, so
    // the recording work is spread over the turns.
    if (auto r = record_flagged(shown); !r) return r;

    for (const auto& plugin : plugins_) {
        if (auto r = plugin->upload(); !r) return r;
    }
    return {};
}

RenderResult<bool> Renderer::frame(double& fence_wait_ms) {
    auto image = acquire();
    if (!image) return render_fail(image.error());
    if (!*image) return false;
    auto shown = submit_and_present(**image, fence_wait_ms);
    if (!shown) return render_fail(shown.error());
    if (!*shown) return false;
    if (auto updated = update(**image); !updated) return render_fail(updated.error());
    return true;
}

RenderStatus Renderer::take_statistics(Clock::time_point start, Clock::time_point previous_start,
                                       double fence_wait_ms) {
    // 64-bit results: drivers may saturate rather than wrap a timestamp that
    // does not fit 32 bits, which would make every span 0.
    std::array<std::uint64_t, kTimestampCount> stamps{};
    if (timing_supported_) {
        const DevicePtr& device = setup_.device;
        VESSIK_VK_TRY(device->fns().vkGetQueryPoolResults(
            device->handle(), timestamps_.get(), 0, kTimestampCount, sizeof(stamps), stamps.data(),
            sizeof(std::uint64_t), VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT));
        // A layer not drawn this frame cost nothing; its stamps are an
        // earlier frame's.
        if (!layer_drawn_) {
            for (std::size_t p = 0; p < kPassCount; ++p) {
                if (kPasses[p].drawn != Drawn::Layer) continue;
                stamps[pass_start_stamp(p)] = 0;
                stamps[pass_end_stamp(p)] = 0;
            }
        }
    }
    const auto now = Clock::now();
    const double frame_ms = ms_between(previous_start, start);
    const double cpu_ms = ms_between(start, now) - fence_wait_ms;
    const FrameTiming timing = frame_timing(
        frame_ms, cpu_ms, stamps, setup_.device->physical().properties.limits.timestampPeriod);
    windows_.add(timing, stats_, now);
    FrameCost cost{static_cast<float>(std::max(frame_ms - slept_ms_, 0.0)), 0.0f};
    for (std::size_t p = 0; p < kPassCount; ++p) {
        if (kPasses[p].area == Area::Scene)
            cost.scene_passes_ms += timing[pass_figure(kPasses[p].pass)];
    }
    if (scale_.observe(cost, now)) scale_changed_ = true;
    stats_.render_scale_floor = scale_.at_floor();
    stats_.device_memory_bytes = memory_->device_bytes();
    return {};
}

RenderStatus Renderer::run() {
    const DevicePtr& device = setup_.device;
    window_.show();
    if (auto r = record_flagged(std::nullopt); !r) return r;
    memory_->log_usage();

    Clock::time_point previous_start = Clock::now();
    // Every pipeline of the scene exists once the first frame is out, so the
    // cache is worth writing then: a later crash still leaves a warm start.
    bool cache_saved = false;
    for (;;) {
        const auto start = Clock::now();
        double fence_wait_ms = 0.0;
        auto completed = frame(fence_wait_ms);
        if (!completed) {
            // Leave the device idle so the caller can drop everything safely.
            device->fns().vkDeviceWaitIdle(device->handle());
            return render_fail(completed.error());
        }
        if (shutdown_.load()) {
            QNR_LOG_INFO(kRendererTarget, "Graphics is shutting down...");
            VESSIK_VK_TRY(device->fns().vkDeviceWaitIdle(device->handle()));
            window_.hide();
            pipeline_cache_.save();
            return {};
        }
        if (!*completed) continue;
        if (auto r = take_statistics(start, previous_start, fence_wait_ms); !r) {
            device->fns().vkDeviceWaitIdle(device->handle());
            return r;
        }
        previous_start = start;
        if (!cache_saved) {
            pipeline_cache_.save();
            cache_saved = true;
        }
        slept_ms_ = 0.0;
        // Asked each turn: the cap follows the settings and the focus.
        const Clock::duration min_frame = min_frame_time();
        if (const auto before_sleep = Clock::now(); before_sleep - start < min_frame) {
            std::this_thread::sleep_until(start + min_frame);
            slept_ms_ = ms_between(before_sleep, Clock::now());
        }
    }
}

}  // namespace vessik::render
