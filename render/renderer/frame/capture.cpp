/*
 * Runs each screenshot through a small phase machine: request moves Idle to Wanted, prepare grows
 * the readback buffer and records the copy (Prepared), submit queues that copy between the frame's
 * semaphore and the present's (InFlight), and poll checks the fence without waiting, hands the
 * frame over and returns to Idle. A failure in prepare or submit is stored with the phase Failed,
 * and poll reports it once before returning to Idle. The buffer, its memory and capacity_ outlive
 * each capture and are only ever replaced by larger ones.
 */
#include "render/renderer/frame/capture.hpp"

#include <fmt/format.h>

#include "render/renderer/setup/names.hpp"

namespace vessik::render {
namespace {

// The formats the swapchain may be made with are all four bytes a texel.
std::uint32_t texel_bytes(VkFormat format) {
    // A zero here is how prepare tells a format it cannot read back; any format not listed gets
    // it.
    switch (format) {
        case VK_FORMAT_A2B10G10R10_UNORM_PACK32:
        case VK_FORMAT_B8G8R8A8_SRGB:
        case VK_FORMAT_B8G8R8A8_UNORM:
        case VK_FORMAT_R8G8B8A8_SRGB:
        case VK_FORMAT_R8G8B8A8_UNORM:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

// The pool is stored in `out` as soon as it exists, so an early return from any later step
// destroys it along with `out`; the readback buffer is left for reserve, since capacity_ starts at
// 0.
RenderResult<FrameCapture> FrameCapture::create(const DevicePtr& device) {
    FrameCapture out;
    out.device_ = device;
    const DeviceFunctions& fn = device->fns();
    VkCommandPoolCreateInfo pool{};
    pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // The reset flag lets record_copy reset and re-record this one command buffer for every
    // capture.
    pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool.queueFamilyIndex = device->queue_indices().graphics.family;
    VkCommandPool pool_handle = VK_NULL_HANDLE;
    VESSIK_VK_TRY(fn.vkCreateCommandPool(device->handle(), &pool, nullptr, &pool_handle));
    out.pool_ = CommandPool(device, pool_handle);
    VkCommandBufferAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = pool_handle;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    // The command buffer belongs to the pool and is freed with it, so it needs no wrapper of its
    // own.
    VESSIK_VK_TRY(fn.vkAllocateCommandBuffers(device->handle(), &allocate, &out.commands_));
    auto fence = create_fence(device);
    if (!fence) return render_fail(fence.error());
    out.fence_ = std::move(*fence);
    auto semaphore = create_semaphore(device);
    if (!semaphore) return render_fail(semaphore.error());
    out.rendered_ = std::move(*semaphore);
    return out;
}

bool FrameCapture::request() {
    // Only an idle capture takes a new request; the failure of the previous capture was already
    // handed out by poll, so it is dropped here.
    if (phase_ != Phase::Idle) return false;
    phase_ = Phase::Wanted;
    failure_.reset();
    return true;
}

RenderStatus FrameCapture::prepare(MemoryManager& memory, const Swapchain& swapchain,
                                   std::uint32_t image_index) {
    // Stores the error for poll and also returns it, so the frame loop learns of it now and the
    // requester later.
    auto failed = [&](RenderError error) -> RenderStatus {
        failure_ = std::move(error);
        phase_ = Phase::Failed;
        return render_fail(*failure_);
    };
    // The surface decides, and a re-created swapchain may decide otherwise.
    if (!swapchain.transfer_source()) {
        return failed(RenderError::general("the swapchain images cannot be copied from"));
    }
    const VkExtent2D extent = swapchain.extent();
    const VkFormat format = swapchain.format().format;
    const std::uint32_t texel = texel_bytes(format);
    if (texel == 0) {
        return failed(RenderError::general(
            fmt::format("frames of format {} cannot be read back", vk_format_name(format))));
    }
    // Widened before multiplying so the product cannot overflow 32 bits; 1920 x 1080 x 4 gives
    // 8,294,400 bytes.
    const VkDeviceSize size = VkDeviceSize{extent.width} * extent.height * texel;
    if (auto reserved = reserve(memory, size); !reserved) return failed(reserved.error());
    if (auto recorded = record_copy(swapchain.image(image_index), extent); !recorded)
        return failed(recorded.error());
    // The span points into the mapped memory, which stays put until a larger frame makes reserve
    // replace it; poll hands this out only after the fence has signalled.
    frame_ =
        CapturedFrame{extent.width, extent.height, format,
                      std::span<const std::byte>(memory_.mapped(), static_cast<std::size_t>(size))};
    phase_ = Phase::Prepared;
    return {};
}

RenderStatus FrameCapture::reserve(MemoryManager& memory, VkDeviceSize size) {
    // A frame no larger than the last reuses the buffer as it is.
    if (size <= capacity_) return {};
    const DevicePtr& device = device_;
    const DeviceFunctions& fn = device->fns();
    // The buffer goes before the memory bound to it, and capacity_ drops to 0 so that a failure
    // further on leaves the next call to build everything again.
    buffer_.reset();
    memory_ = SoloMemory();
    capacity_ = 0;
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer handle = VK_NULL_HANDLE;
    VESSIK_VK_TRY(fn.vkCreateBuffer(device->handle(), &info, nullptr, &handle));
    buffer_ = decltype(buffer_)(device, handle);
    VkMemoryRequirements needs{};
    fn.vkGetBufferMemoryRequirements(device->handle(), handle, &needs);
    // A frame may be larger than a chunk of the memory manager, and is
    // dropped again for a larger one: memory of its own, host-cached where
    // the device has it, since the host reads every byte.
    auto solo = memory.allocate_solo(
        needs, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT,
        "Frame Capture");
    // A device with no host-cached host-visible memory type still gets plain host-visible memory.
    if (!solo)
        solo = memory.allocate_solo(needs, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, "Frame Capture");
    if (!solo) return render_fail(solo.error());
    memory_ = std::move(*solo);
    // The memory is an allocation of its own, so the buffer binds at offset 0.
    VESSIK_VK_TRY(fn.vkBindBufferMemory(device->handle(), handle, memory_.memory(), 0));
    // Set only once the buffer is bound, so a failed attempt never counts as room.
    capacity_ = size;
    return {};
}

RenderStatus FrameCapture::record_copy(VkImage image, VkExtent2D extent) {
    const DeviceFunctions& fn = device_->fns();
    const VkCommandBuffer cmd = commands_;
    // The same command buffer is re-recorded for each capture, since the swapchain image and
    // extent may differ each time.
    VESSIK_VK_TRY(fn.vkResetCommandBuffer(cmd, 0));
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    VESSIK_VK_TRY(fn.vkBeginCommandBuffer(cmd, &begin));

    // The frame's semaphore is waited for at the transfer stage; the layout
    // change starts there so that it is ordered after all of the frame.
    const VkImageMemoryBarrier to_source =
        swapchain_barrier(image, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                          VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 0, VK_ACCESS_TRANSFER_READ_BIT);
    fn.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0,
                            0, nullptr, 0, nullptr, 1, &to_source);
    VkBufferImageCopy region{};
    // Mip 0 and layer 0 of the colour aspect; bufferRowLength and bufferImageHeight stay 0, which
    // packs rows tightly by the image extent, hence no padding between rows.
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {extent.width, extent.height, 1};
    fn.vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer_.get(), 1,
                              &region);
    // The present engine reads the image after the semaphore this
    // submission signals, which orders it after the copy's read.
    const VkImageMemoryBarrier to_present =
        swapchain_barrier(image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                          VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_ACCESS_TRANSFER_READ_BIT, 0);
    // Makes the copy's writes available to host reads, so that after the fence the host sees the
    // pixels.
    VkBufferMemoryBarrier to_host{};
    to_host.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    to_host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    to_host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    to_host.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    to_host.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    to_host.buffer = buffer_.get();
    to_host.offset = 0;
    to_host.size = VK_WHOLE_SIZE;
    // One barrier call carries both the buffer's hand-over to the host and the image's move back
    // to present layout.
    fn.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT,
                            VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT | VK_PIPELINE_STAGE_HOST_BIT, 0, 0,
                            nullptr, 1, &to_host, 1, &to_present);
    VESSIK_VK_TRY(fn.vkEndCommandBuffer(cmd));
    return {};
}

RenderStatus FrameCapture::submit(VkQueue queue, VkSemaphore presentable) {
    const DeviceFunctions& fn = device_->fns();
    const VkFence fence = fence_.get();
    // The fence must be unsignalled before it is given to the submit; a failed reset skips the
    // copy and goes straight to the hand-over below.
    RenderStatus copied = VESSIK_VK_CHECK(fn.vkResetFences(device_->handle(), 1, &fence));
    if (copied) {
        // This submission waits for rendered_ at the transfer stage and signals presentable for
        // the present.
        const SubmitStep step{commands_, rendered_.get(), VK_PIPELINE_STAGE_TRANSFER_BIT,
                              presentable};
        copied = submit_step(fn, queue, step, fence);
    }
    if (copied) {
        phase_ = Phase::InFlight;
        return {};
    }
    // The frame is drawn and waits to be shown: the hand-over to the present
    // still happens, without the copy, and only the screenshot fails.
    failure_ = copied.error();
    phase_ = Phase::Failed;
    // With no command buffer, this submission only links the frame's semaphore to the one the
    // present waits on, and has no fence, so poll never sees it.
    const SubmitStep hand_over{VK_NULL_HANDLE, rendered_.get(), VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                               presentable};
    return submit_step(fn, queue, hand_over, VK_NULL_HANDLE);
}

// Never waits on the fence: a copy still running, or a capture that is not in flight, yields an
// empty result.
RenderResult<std::optional<CapturedFrame>> FrameCapture::poll() {
    if (phase_ == Phase::Failed) {
        phase_ = Phase::Idle;
        return render_fail(*failure_);
    }
    if (phase_ != Phase::InFlight) return std::nullopt;
    const DeviceFunctions& fn = device_->fns();
    const VkResult status = fn.vkGetFenceStatus(device_->handle(), fence_.get());
    if (status == VK_NOT_READY) return std::nullopt;
    // The capture ends here whether the fence signalled or the device reported an error.
    phase_ = Phase::Idle;
    if (status != VK_SUCCESS) return render_fail(RenderError::vulkan(status, "vkGetFenceStatus"));
    // Host-cached memory need not be coherent.
    if (auto visible = memory_.invalidate(); !visible) return render_fail(visible.error());
    return frame_;
}

}  // namespace vessik::render
