#include "render/renderer/upload.hpp"

#include <fmt/format.h>

#include <cstring>

namespace vessik::render {

RenderResult<HostVisibleBuffer> create_staging_buffer(const DevicePtr& device,
                                                      MemoryManager& memory) {
    return HostVisibleBuffer::create(device, memory, kStagingBufferSize,
                                     VK_BUFFER_USAGE_TRANSFER_SRC_BIT, false, "Staging Buffer");
}

RenderResult<DeviceLocalBuffer> upload_bytes(Uploader& up, const void* records,
                                             std::size_t record_size, std::size_t count,
                                             VkBufferUsageFlags usage, bool freeable,
                                             std::string_view name) {
    const std::uint64_t stride =
        element_stride(record_size, element_alignment(up.device->limits(), usage));
    if (stride == 0 || count == 0) {
        return render_fail(RenderError::general(fmt::format("Empty upload for {}", name)));
    }
    if (count > up.staging.size() / stride) {
        return render_fail(RenderError::general(
            fmt::format("Upload of {} records of {} bytes for {} exceeds the staging buffer", count,
                        stride, name)));
    }
    const VkDeviceSize size = count * stride;
    auto buffer = DeviceLocalBuffer::create(up.device, up.memory, size, usage, freeable, name);
    if (!buffer) return render_fail(buffer.error());

    // Staging holds the exact image of the destination, gaps included, so one
    // copy of the whole range does it.
    std::byte* staging = up.staging.block().mapped();
    if (staging == nullptr) return render_fail(RenderError::Kind::MemoryNotHostWritable);
    const auto* src = static_cast<const std::byte*>(records);
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(staging + i * stride, src + i * record_size, record_size);
    }
    up.staging.block().mark_dirty();
    if (auto ok = up.memory.flush(); !ok) return render_fail(ok.error());

    const VkBufferCopy region{0, 0, size};
    if (auto ok = up.commander.copy_buffer(up.staging.handle(), buffer->handle(), {&region, 1});
        !ok) {
        return render_fail(ok.error());
    }
    return buffer;
}

}  // namespace vessik::render
