/*
 * Builds a device's command pools and command buffers and runs one-shot work synchronously. create
 * makes the upload pool on the transfer family and the frame pool on the graphics family. It then
 * allocates one upload buffer, the one-shot graphics and layer buffers, and the per-image frame
 * buffers. run_upload and run_graphics share run_once, which resets, records, submits and waits on
 * a fresh fence, so each call's command buffer is idle again when it returns.
 */
#include "render/renderer/commander.hpp"

namespace vessik::render {
namespace {

RenderResult<CommandPool> create_pool(const DevicePtr& device, std::uint32_t family,
                                      VkCommandPoolCreateFlags flags) {
    VkCommandPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    info.flags = flags;
    info.queueFamilyIndex = family;
    VkCommandPool pool = VK_NULL_HANDLE;
    VESSIK_VK_TRY(device->fns().vkCreateCommandPool(device->handle(), &info, nullptr, &pool));
    return CommandPool(device, pool);
}

RenderResult<std::vector<VkCommandBuffer>> allocate_buffers(const DevicePtr& device,
                                                            VkCommandPool pool,
                                                            std::uint32_t count) {
    // A count of zero is answered without calling Vulkan, which requires a positive
    // commandBufferCount; in that case this returns an empty vector.
    std::vector<VkCommandBuffer> buffers(count, VK_NULL_HANDLE);
    if (count == 0) return buffers;
    VkCommandBufferAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    info.commandPool = pool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = count;
    VESSIK_VK_TRY(device->fns().vkAllocateCommandBuffers(device->handle(), &info, buffers.data()));
    return buffers;
}

}  // namespace

RenderResult<Commander> Commander::create(const DevicePtr& device, std::uint32_t frame_buffers) {
    Commander out;
    out.device_ = device;
    const QueueIndices& queues = device->queue_indices();
    // Both pools carry the reset-command-buffer flag because run_once resets single buffers with
    // vkResetCommandBuffer, which needs it; the upload pool is also marked transient.
    auto upload = create_pool(
        device, queues.transfer.family,
        VK_COMMAND_POOL_CREATE_TRANSIENT_BIT | VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT);
    if (!upload) return render_fail(upload.error());
    out.upload_pool_ = std::move(*upload);
    auto upload_buffers = allocate_buffers(device, out.upload_pool_.get(), 1);
    if (!upload_buffers) return render_fail(upload_buffers.error());
    out.upload_buffer_ = upload_buffers->front();

    auto frame = create_pool(device, queues.graphics.family,
                             VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT);
    if (!frame) return render_fail(frame.error());
    out.frame_pool_ = std::move(*frame);
    auto graphics_buffers = allocate_buffers(device, out.frame_pool_.get(), 2);
    if (!graphics_buffers) return render_fail(graphics_buffers.error());
    // One allocation yields both: index 0 is the one-shot graphics buffer and index 1 the layer
    // buffer.
    out.graphics_buffer_ = (*graphics_buffers)[0];
    out.layer_buffer_ = (*graphics_buffers)[1];
    if (auto ok = out.reset_frame_buffers(frame_buffers); !ok) return render_fail(ok.error());
    return out;
}

RenderStatus Commander::reset_frame_buffers(std::uint32_t count) {
    // Frees the old frame buffers before allocating new ones; when called from create the vector
    // is still empty. If the new allocation fails, frame_buffers_ stays empty.
    if (!frame_buffers_.empty()) {
        device_->fns().vkFreeCommandBuffers(device_->handle(), frame_pool_.get(),
                                            static_cast<std::uint32_t>(frame_buffers_.size()),
                                            frame_buffers_.data());
        frame_buffers_.clear();
    }
    auto buffers = allocate_buffers(device_, frame_pool_.get(), count);
    if (!buffers) return render_fail(buffers.error());
    frame_buffers_ = std::move(*buffers);
    return {};
}

RenderStatus Commander::run_upload(const std::function<void(VkCommandBuffer)>& record) {
    return run_once(upload_buffer_, device_->transfer_queue(), record);
}

RenderStatus Commander::run_graphics(const std::function<void(VkCommandBuffer)>& record) {
    return run_once(graphics_buffer_, device_->graphics_queue(), record);
}

RenderStatus Commander::run_once(VkCommandBuffer buffer, VkQueue queue,
                                 const std::function<void(VkCommandBuffer)>& record) {
    const DeviceFunctions& vk = device_->fns();
    VESSIK_VK_TRY(vk.vkResetCommandBuffer(buffer, 0));
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    VESSIK_VK_TRY(vk.vkBeginCommandBuffer(buffer, &begin));
    // The callback returns nothing, so it cannot report failures; it only records commands between
    // begin and end.
    record(buffer);
    VESSIK_VK_TRY(vk.vkEndCommandBuffer(buffer));

    // Each run gets its own fence, so no fence reset is needed between runs.
    auto fence = create_fence(device_);
    if (!fence) return render_fail(fence.error());
    if (auto submitted = submit_step(vk, queue, SubmitStep{buffer}, fence->get()); !submitted)
        return submitted;
    const VkFence handle = fence->get();
    // Waits without a timeout. The next call resets the buffer only after this wait has returned,
    // so a buffer that is still executing is never reset.
    return VESSIK_VK_CHECK(vk.vkWaitForFences(device_->handle(), 1, &handle, VK_TRUE, UINT64_MAX));
}

}  // namespace vessik::render
