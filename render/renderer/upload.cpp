/*
 * Moves data into device-local buffers through the shared staging buffer. upload_bytes checks the
 * size, creates the destination and writes each record at its aligned stride into mapped staging
 * memory, then calls copy_from_staging, which flushes and records the copy on the upload queue,
 * plus a release there and an acquire on the graphics queue when the two families differ.
 */
#include "render/renderer/upload.hpp"

#include <fmt/format.h>

#include <cstring>

namespace vessik::render {

RenderResult<HostVisibleBuffer> create_staging_buffer(const DevicePtr& device,
                                                      MemoryManager& memory) {
    return HostVisibleBuffer::create(device, memory, kStagingBufferSize,
                                     VK_BUFFER_USAGE_TRANSFER_SRC_BIT, Placement::Permanent,
                                     "Staging Buffer");
}

RenderResult<DeviceLocalBuffer> upload_bytes(Uploader& up, const void* records,
                                             std::size_t record_size, std::size_t count,
                                             VkBufferUsageFlags usage, Placement placement,
                                             std::string_view name) {
    // The stride can exceed record_size; gap bytes between records keep whatever staging already
    // held.
    const std::uint64_t stride =
        element_stride(record_size, element_alignment(up.device->limits(), usage));
    if (stride == 0 || count == 0) {
        return render_fail(RenderError::general(fmt::format("Empty upload for {}", name)));
    }
    // Dividing instead of multiplying keeps count * stride from overflowing; e.g. a 256-byte
    // stride allows at most 131072 records in 32 MiB.
    if (count > up.staging.size() / stride) {
        return render_fail(RenderError::general(
            fmt::format("Upload of {} records of {} bytes for {} exceeds the staging buffer", count,
                        stride, name)));
    }
    // After the check above this product fits the staging buffer.
    const VkDeviceSize size = count * stride;
    auto buffer = DeviceLocalBuffer::create(up.device, up.memory, size, usage, placement, name);
    if (!buffer) return render_fail(buffer.error());

    // Staging holds the exact image of the destination, gaps included, so one
    // copy of the whole range does it.
    std::byte* staging = up.staging.block().mapped();
    if (staging == nullptr) return render_fail(RenderError::Kind::MemoryNotHostWritable);
    const auto* src = static_cast<const std::byte*>(records);
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(staging + i * stride, src + i * record_size, record_size);
    }
    // Marked dirty before copy_from_staging, whose first step is the memory manager's flush.
    up.staging.block().mark_dirty();
    if (auto ok = copy_from_staging(up, *buffer, size); !ok) return render_fail(ok.error());
    return buffer;
}

RenderStatus copy_from_staging(Uploader& up, const Buffer& destination, VkDeviceSize size) {
    // The flush comes before any command is recorded; if it fails, nothing is copied.
    if (auto ok = up.memory.flush(); !ok) return ok;
    const DeviceFunctions& vk = up.device->fns();
    const auto handover = ownership_transfer(up.device->queue_indices());
    // Release and acquire name the same range and families; the acquire's
    // own access scope is what makes the copied bytes visible to drawing.
    VkBufferMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    barrier.buffer = destination.handle();
    barrier.offset = 0;
    barrier.size = size;
    // Without a handover the barrier is never recorded, so its queue family fields are left unset.
    if (handover) {
        barrier.srcQueueFamilyIndex = handover->from;
        barrier.dstQueueFamilyIndex = handover->to;
    }

    const VkBufferCopy region{0, 0, size};
    auto copied = up.commander.run_upload([&](VkCommandBuffer commands) {
        vk.vkCmdCopyBuffer(commands, up.staging.handle(), destination.handle(), 1, &region);
        // Same family: the copy alone is enough, and no release is recorded.
        if (!handover) return;
        VkBufferMemoryBarrier release = barrier;
        release.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        // The release only has to make the transfer writes available; the reading side belongs to
        // the acquire.
        release.dstAccessMask = 0;
        vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 1, &release, 0,
                                nullptr);
    });
    // A failed copy, or one needing no handover, ends here with the upload's status.
    if (!copied || !handover) return copied;
    return up.commander.run_graphics([&](VkCommandBuffer commands) {
        // Buffers serve many stages (vertex input, shaders, transfers); the
        // acquire happens once per upload, so the widest scope costs nothing.
        VkBufferMemoryBarrier acquire = barrier;
        acquire.srcAccessMask = 0;
        acquire.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT;
        // The source stage is top of pipe because the acquire waits on nothing recorded in this
        // buffer; it runs only after the upload submission has completed.
        vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                                VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 1, &acquire, 0,
                                nullptr);
    });
}

}  // namespace vessik::render
