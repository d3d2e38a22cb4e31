#include "render/renderer/frame/renderer.hpp"

#include <chrono>
#include <new>
#include <thread>

#include "common/log.hpp"
#include "render/renderer/frame/swapchain_choice.hpp"
#include "render/renderer/memory/backend.hpp"
#include "render/renderer/upload.hpp"

namespace vessik::render {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kAcquireTimeoutNs = 4'000'000'000;

}  // namespace

RenderResult<std::unique_ptr<Renderer>> Renderer::create(const Settings& settings, Window& window,
                                                         const std::atomic<bool>& shutdown,
                                                         std::atomic<bool>& resized) {
    std::unique_ptr<Renderer> r(new Renderer(settings, window, shutdown, resized));
    auto setup = VulkanSetup::create(settings, &window);
    if (!setup) return render_fail(setup.error());
    r->setup_ = std::move(*setup);
    const DevicePtr& device = r->setup_.device;
    r->memory_ = std::make_unique<MemoryManager>(std::make_shared<VulkanMemoryBackend>(device),
                                                 device->physical().memory, device->limits());

    if (auto built = r->build_swapchain(); !built) return render_fail(built.error());
    QNR_LOG_DEBUG(kRendererTarget, "Present mode {} with {} swapchain images",
                  present_mode_name(r->swapchain_.present_mode()), r->swapchain_.image_count());

    auto staging = create_staging_buffer(device, *r->memory_);
    if (!staging) return render_fail(staging.error());
    r->staging_.emplace(std::move(*staging));

    auto fence = create_fence(device);
    if (!fence) return render_fail(fence.error());
    r->frame_fence_ = std::move(*fence);

    // One element at the uniform stride, as every uniform record is stored.
    const VkBufferUsageFlags usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    const VkDeviceSize params_size =
        element_stride(sizeof(RenderParams), element_alignment(device->limits(), usage));
    auto params = HostVisibleBuffer::create(device, *r->memory_, params_size, usage, false,
                                            "Render Parameter Uniforms");
    if (!params) return render_fail(params.error());
    r->params_buffer_.emplace(std::move(*params));
    if (auto zero = r->set_params(RenderParams{}); !zero) return render_fail(zero.error());
    return r;
}

Renderer::~Renderer() {
    // Nothing may be destroyed while the GPU still uses it, whatever way run ended.
    if (setup_.device) setup_.device->fns().vkDeviceWaitIdle(setup_.device->handle());
}

RenderStatus Renderer::set_params(const RenderParams& params) {
    return params_buffer_->write_one(0, params);
}

RenderStatus Renderer::build_swapchain() {
    const DevicePtr& device = setup_.device;
    Swapchain* old = swapchain_.handle() != VK_NULL_HANDLE ? &swapchain_ : nullptr;
    auto swapchain = Swapchain::create(*setup_.instance, device, setup_.surface.handle(),
                                       settings_.width, settings_.height, old);
    if (!swapchain) return render_fail(swapchain.error());
    swapchain_ = std::move(*swapchain);
    const std::uint32_t images = swapchain_.image_count();

    if (!commander_) {
        auto commander = Commander::create(device, images);
        if (!commander) return render_fail(commander.error());
        commander_.emplace(std::move(*commander));
    } else if (auto reset = commander_->reset_frame_buffers(images); !reset) {
        return render_fail(reset.error());
    }

    auto pass = ClearPass::create(device, swapchain_);
    if (!pass) return render_fail(pass.error());
    pass_ = std::move(*pass);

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
    rerecord_.assign(images, true);
    return {};
}

RenderResult<bool> Renderer::recreate() {
    const DevicePtr& device = setup_.device;
    VkSurfaceCapabilitiesKHR caps{};
    if (auto r = vk_check(setup_.instance->fns().vkGetPhysicalDeviceSurfaceCapabilitiesKHR(
                              device->physical().handle, setup_.surface.handle(), &caps),
                          "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
        !r)
        return render_fail(r.error());
    // A minimised window has no area and no swapchain can be made for it;
    // wait without spinning until it has one again.
    if (caps.currentExtent.width == 0 || caps.currentExtent.height == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return false;
    }
    if (auto idle = vk_check(device->fns().vkDeviceWaitIdle(device->handle()), "vkDeviceWaitIdle");
        !idle)
        return render_fail(idle.error());
    if (auto built = build_swapchain(); !built) return render_fail(built.error());
    const VkExtent2D extent = swapchain_.extent();
    for (const auto& plugin : plugins_) {
        if (auto resized = plugin->resize(extent.width, extent.height); !resized)
            return render_fail(resized.error());
    }
    if (auto r = record_flagged(std::nullopt); !r) return render_fail(r.error());
    return true;
}

RenderStatus Renderer::record(std::uint32_t image) {
    const DeviceFunctions& fn = setup_.device->fns();
    VkCommandBuffer cmd = commander_->frame_buffers()[image];
    if (auto r = vk_check(fn.vkResetCommandBuffer(cmd, 0), "vkResetCommandBuffer"); !r) return r;
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    if (auto r = vk_check(fn.vkBeginCommandBuffer(cmd, &begin), "vkBeginCommandBuffer"); !r)
        return r;
    fn.vkCmdSetViewport(cmd, 0, 1, &viewport_);
    fn.vkCmdSetScissor(cmd, 0, 1, &scissor_);
    // SCENE PASSES: the geometry, shading, transparent, blur, post and UI
    // passes replace this single clearing pass.
    pass_.record(cmd, image, [&](VkCommandBuffer c) {
        for (const auto& p : plugins_) p->record_geometry(c);
        for (const auto& p : plugins_) p->record_transparent(c);
        for (const auto& p : plugins_) p->record_ui(c);
    });
    if (auto r = vk_check(fn.vkEndCommandBuffer(cmd), "vkEndCommandBuffer"); !r) return r;
    rerecord_[image] = false;
    return {};
}

RenderStatus Renderer::record_flagged(std::optional<std::uint32_t> skip) {
    for (std::uint32_t i = 0; i < rerecord_.size(); ++i) {
        if (!rerecord_[i] || skip == i) continue;
        if (auto r = record(i); !r) return r;
    }
    return {};
}

RenderResult<bool> Renderer::frame(std::uint32_t& submitted) {
    const DevicePtr& device = setup_.device;
    const DeviceFunctions& fn = device->fns();

    if (auto flushed = memory_->flush(); !flushed) return render_fail(flushed.error());
    // Taken before re-creating, so a resize that lands meanwhile is not lost.
    if (resized_.exchange(false)) {
        auto done = recreate();
        if (!done) return render_fail(done.error());
        if (!*done) resized_.store(true);
        return false;
    }

    std::uint32_t image = 0;
    for (;;) {
        const VkResult acquired = fn.vkAcquireNextImageKHR(
            device->handle(), swapchain_.handle(), kAcquireTimeoutNs,
            setup_.semaphores.image_available.get(), VK_NULL_HANDLE, &image);
        if (acquired == VK_SUCCESS || acquired == VK_SUBOPTIMAL_KHR) break;
        if (acquired == VK_TIMEOUT || acquired == VK_NOT_READY) {
            QNR_LOG_ERROR(kRendererTarget,
                          "Swapchain image acquisition timed out (but we keep trying)");
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            // A window that never offers an image must not keep the client alive.
            if (shutdown_.load()) return false;
            continue;
        }
        if (acquired == VK_ERROR_OUT_OF_DATE_KHR) {
            // Re-created at the start of the next turn, like a resize.
            resized_.store(true);
            return false;
        }
        return render_fail(RenderError::vulkan(acquired, "vkAcquireNextImageKHR"));
    }
    // An image re-created after the last turn may still wait for its recording.
    if (rerecord_[image]) {
        if (auto r = record(image); !r) return render_fail(r.error());
    }

    const VkFence fence = frame_fence_.get();
    if (auto r = vk_check(fn.vkResetFences(device->handle(), 1, &fence), "vkResetFences"); !r)
        return render_fail(r.error());
    const VkSemaphore wait = setup_.semaphores.image_available.get();
    const VkSemaphore signal = render_finished_[image].get();
    const VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    const VkCommandBuffer cmd = commander_->frame_buffers()[image];
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &wait;
    submit.pWaitDstStageMask = &wait_stage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &signal;
    if (auto r = vk_check(fn.vkQueueSubmit(device->graphics_queue(), 1, &submit, fence),
                          "vkQueueSubmit");
        !r)
        return render_fail(r.error());
    submitted = image;

    const VkSwapchainKHR swapchain = swapchain_.handle();
    VkPresentInfoKHR present{};
    present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &signal;
    present.swapchainCount = 1;
    present.pSwapchains = &swapchain;
    present.pImageIndices = &image;
    const VkResult presented = fn.vkQueuePresentKHR(device->present_queue(), &present);
    if (presented == VK_ERROR_OUT_OF_DATE_KHR || presented == VK_SUBOPTIMAL_KHR) {
        // Re-creation waits for the device, so the submitted frame ends first.
        resized_.store(true);
        return false;
    }
    if (presented != VK_SUCCESS)
        return render_fail(RenderError::vulkan(presented, "vkQueuePresentKHR"));

    const auto wait_start = Clock::now();
    if (auto r = vk_check(fn.vkWaitForFences(device->handle(), 1, &fence, VK_TRUE, UINT64_MAX),
                          "vkWaitForFences");
        !r)
        return render_fail(r.error());
    stats_.fence_wait_ms =
        std::chrono::duration<double, std::milli>(Clock::now() - wait_start).count();

    // The live record in mapped memory. The fence was waited for first, so
    // no frame reads the record while the plug-ins change it.
    std::byte* mapped = params_buffer_->block().mapped();
    if (mapped == nullptr) return render_fail(RenderError::Kind::MemoryNotHostWritable);
    RenderParams& live = *std::launder(reinterpret_cast<RenderParams*>(mapped));
    params_buffer_->block().mark_dirty();
    bool again = false;
    for (const auto& plugin : plugins_) {
        auto wants = plugin->update(live, stats_);
        if (!wants) return render_fail(wants.error());
        again = again || *wants;
    }
    if (again) rerecord_.assign(rerecord_.size(), true);
    // The image just shown is re-recorded last, when it is next acquired, so
    // the recording work is spread over the turns.
    if (auto r = record_flagged(image); !r) return render_fail(r.error());

    for (const auto& plugin : plugins_) {
        if (auto r = plugin->upload(); !r) return render_fail(r.error());
    }
    return true;
}

RenderStatus Renderer::run() {
    const DevicePtr& device = setup_.device;
    window_.show();
    if (auto r = record_flagged(std::nullopt); !r) return r;
    memory_->log_usage();
    const std::optional<Clock::duration> min_frame =
        settings_.fps_cap == 0
            ? std::nullopt
            : std::optional<Clock::duration>(std::chrono::duration_cast<Clock::duration>(
                  std::chrono::duration<double>(1.0 / settings_.fps_cap)));

    std::uint32_t submitted = 0;
    for (;;) {
        const auto start = Clock::now();
        auto completed = frame(submitted);
        if (!completed) {
            // Leave the device idle so the caller can drop everything safely.
            device->fns().vkDeviceWaitIdle(device->handle());
            return render_fail(completed.error());
        }
        if (shutdown_.load()) {
            QNR_LOG_INFO(kRendererTarget, "Graphics is shutting down...");
            if (auto r =
                    vk_check(device->fns().vkDeviceWaitIdle(device->handle()), "vkDeviceWaitIdle");
                !r)
                return r;
            window_.hide();
            return {};
        }
        if (!*completed) continue;
        ++stats_.frames;
        if (min_frame && Clock::now() - start < *min_frame)
            std::this_thread::sleep_until(start + *min_frame);
        stats_.last_frame_ms =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
}

}  // namespace vessik::render
