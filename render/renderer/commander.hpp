#pragma once
// The command manager: an upload pool on the transfer family with one
// reusable command buffer, and a frame pool on the graphics family with one
// command buffer per swapchain image and one for the UI layer. Uploads are synchronous: each one
// waits for its fence, so the single staging buffer is free again on return.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "render/renderer/setup/device.hpp"

namespace vessik::render {

class Commander {
  public:
    static RenderResult<Commander> create(const DevicePtr& device, std::uint32_t frame_buffers);

    Commander(Commander&&) noexcept = default;
    Commander& operator=(Commander&&) noexcept = default;
    ~Commander() = default;

    std::span<const VkCommandBuffer> frame_buffers() const { return frame_buffers_; }
    // Draws the layers (the UI) before the frames that need them redrawn.
    VkCommandBuffer layer_buffer() const { return layer_buffer_; }
    VkQueue graphics_queue() const { return device_->graphics_queue(); }
    VkQueue transfer_queue() const { return device_->transfer_queue(); }
    // Replaces the frame command buffers (after a swapchain re-creation).
    RenderStatus reset_frame_buffers(std::uint32_t count);

    // Records through `record` into the upload command buffer, submits it to
    // the transfer queue and waits for it to finish.
    RenderStatus run_upload(const std::function<void(VkCommandBuffer)>& record);
    // The same on the graphics queue, for one-time work that must happen
    // there (layout changes of resources the frame uses). Its command buffer
    // is its own, so it never disturbs the recorded frame buffers.
    RenderStatus run_graphics(const std::function<void(VkCommandBuffer)>& record);

  private:
    Commander() = default;
    RenderStatus run_once(VkCommandBuffer buffer, VkQueue queue,
                          const std::function<void(VkCommandBuffer)>& record);

    DevicePtr device_;
    CommandPool upload_pool_;
    VkCommandBuffer upload_buffer_ = VK_NULL_HANDLE;  // freed with its pool
    CommandPool frame_pool_;
    std::vector<VkCommandBuffer> frame_buffers_;
    VkCommandBuffer graphics_buffer_ = VK_NULL_HANDLE;  // one-shot work, freed with its pool
    VkCommandBuffer layer_buffer_ = VK_NULL_HANDLE;     // freed with its pool
};

}  // namespace vessik::render
