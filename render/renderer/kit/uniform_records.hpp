#pragma once
// A host-visible uniform buffer of `count` records of one type, each at the
// device's uniform-offset alignment so that any one can be bound on its own.
// Written in place; the renderer flushes dirty memory before each frame.

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "render/renderer/buffer.hpp"

namespace vessik::render {

template <class T>
class UniformRecords {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    static RenderResult<UniformRecords> create(const DevicePtr& device, MemoryManager& memory,
                                               std::string_view name, std::uint32_t count = 1,
                                               Placement placement = Placement::Permanent) {
        constexpr VkBufferUsageFlags kUsage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
        const VkDeviceSize stride =
            element_stride(sizeof(T), element_alignment(device->limits(), kUsage));
        auto buffer =
            HostVisibleBuffer::create(device, memory, stride * count, kUsage, placement, name);
        if (!buffer) return render_fail(buffer.error());
        return UniformRecords(std::move(*buffer), stride, count);
    }

    RenderStatus write(std::uint32_t index, const T& record) {
        return buffer_.write_one(index, record);
    }
    RenderStatus write_all(std::span<const T> records) { return buffer_.write_array(0, records); }

    VkBuffer handle() const { return buffer_.handle(); }
    // The byte offset of record `index`, for dynamic offsets.
    VkDeviceSize offset(std::uint32_t index) const { return stride_ * index; }
    VkDeviceSize stride() const { return stride_; }
    std::uint32_t count() const { return count_; }
    // The range one descriptor binds: one record.
    static constexpr VkDeviceSize record_size() { return sizeof(T); }
    HostVisibleBuffer& buffer() { return buffer_; }
    const HostVisibleBuffer& buffer() const { return buffer_; }

  private:
    UniformRecords(HostVisibleBuffer buffer, VkDeviceSize stride, std::uint32_t count)
        : buffer_(std::move(buffer)), stride_(stride), count_(count) {}

    HostVisibleBuffer buffer_;
    VkDeviceSize stride_;
    std::uint32_t count_;
};

}  // namespace vessik::render
