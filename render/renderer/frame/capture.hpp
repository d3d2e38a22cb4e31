#pragma once
// Reading a presented frame back to host memory, for screenshots. The copy
// rides between the frame's own submission and its present: the frame
// signals a semaphore of the capture's, a small command buffer of the
// capture's waits for it, moves the image to transfer-source layout, copies
// it into a host-visible buffer and moves it back, and signals what the
// present waits for. The copy has its own fence, which later frames poll and
// never wait on, so a screenshot costs the frame loop no stall; the
// pre-recorded frame command buffers stay as they are.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "render/renderer/frame/swapchain.hpp"
#include "render/renderer/memory/manager.hpp"
#include "render/renderer/setup/device.hpp"

namespace vessik::render {

// A presented frame in host memory: rows of `width` texels of the swapchain's
// format (4 bytes each), top row first, no padding between rows.
struct CapturedFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    VkFormat format = VK_FORMAT_UNDEFINED;
    // Valid until the next capture is requested.
    std::span<const std::byte> pixels;
};

class FrameCapture {
  public:
    // The command pool and buffer, the fence and the semaphore; the buffer
    // the pixels land in is made by the first capture, and again only for a
    // larger frame.
    static RenderResult<FrameCapture> create(const DevicePtr& device);

    FrameCapture(FrameCapture&&) noexcept = default;
    FrameCapture& operator=(FrameCapture&&) noexcept = default;
    ~FrameCapture() = default;

    // Asks for the next presented frame. False (nothing changes) while an
    // earlier request has not been handed over yet.
    bool request();
    // Whether the next frame is to be copied.
    bool wanted() const { return phase_ == Phase::Wanted; }

    // Before the frame is submitted: the buffer (made or grown as needed) and
    // the copy's commands for this swapchain image. A failure (a swapchain
    // whose images cannot be copied from, say) ends this capture only: poll
    // reports it, and the frame goes on without a copy. Once prepared, the
    // frame signals `rendered()` instead of its own semaphore.
    RenderStatus prepare(MemoryManager& memory, const Swapchain& swapchain, std::uint32_t image);
    VkSemaphore rendered() const { return rendered_.get(); }
    // Right after the frame's submission, before its present: the copy,
    // which signals `presentable` for the present to wait on. A copy that
    // cannot be submitted fails the capture (poll reports it) and still
    // signals `presentable`; an error here means not even that could be done.
    RenderStatus submit(VkQueue queue, VkSemaphore presentable);

    // The copied frame once its fence has signalled, handed over once; none
    // while nothing is ready. An error when the request could not be served
    // (prepare failed, or the device lost the copy).
    RenderResult<std::optional<CapturedFrame>> poll();

  private:
    enum class Phase : std::uint8_t { Idle, Wanted, Prepared, InFlight, Failed };

    FrameCapture() = default;

    // The buffer and its mapped memory for `size` bytes, made again only
    // when a frame is larger than the last.
    RenderStatus reserve(MemoryManager& memory, VkDeviceSize size);
    // The copy's commands for this swapchain image.
    RenderStatus record_copy(VkImage image, VkExtent2D extent);

    DevicePtr device_;
    CommandPool pool_;
    VkCommandBuffer commands_ = VK_NULL_HANDLE;  // freed with its pool
    Fence fence_;
    Semaphore rendered_;
    // Declared before the buffer bound to it, so the buffer goes first.
    SoloMemory memory_;
    DeviceObject<VkBuffer, &DeviceFunctions::vkDestroyBuffer> buffer_;
    VkDeviceSize capacity_ = 0;
    Phase phase_ = Phase::Idle;
    std::optional<RenderError> failure_;
    CapturedFrame frame_;
};

}  // namespace vessik::render
