#pragma once
// Every buffer of the library: a VkBuffer bound to a Block of the memory
// manager. Host-visible buffers are written in place through their chunk's
// permanent mapping; device-local ones are filled only through the staging
// buffer (upload.hpp).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "render/renderer/memory/manager.hpp"
#include "render/renderer/setup/device.hpp"

namespace vessik::render {

// Records sit at multiples of the block's element alignment, so that each
// one can be bound at its own offset (uniform buffers).
inline std::uint64_t element_stride(std::uint64_t record_size, std::uint64_t alignment) {
    if (alignment < 2) return record_size;
    return (record_size + alignment - 1) / alignment * alignment;
}

// Copies `count` records of `record_size` bytes to elements first.. of the
// mapped block. MemoryNotHostWritable when the block is not mapped; a General
// error when the elements do not fit in `buffer_size`. Marks the chunk dirty.
RenderStatus write_elements(const Block& block, std::uint64_t buffer_size, std::uint64_t first,
                            const void* records, std::size_t record_size, std::size_t count);

// A cursor over a host-visible block that takes arbitrary byte streams, such
// as a decompressor's output.
class ByteWriter {
  public:
    ByteWriter(const Block& block, std::uint64_t size) : block_(&block), size_(size) {}

    // Copies what fits between the cursor and the end; returns the count
    // copied (0 when the buffer is full).
    RenderResult<std::size_t> write(std::span<const std::byte> bytes);
    // All of it, or "failed to write whole buffer" once the end is reached.
    RenderStatus write_all(std::span<const std::byte> bytes);
    std::uint64_t position() const { return cursor_; }

  private:
    const Block* block_;
    std::uint64_t size_;
    std::uint64_t cursor_ = 0;
};

class Buffer {
  public:
    // Creates the buffer (exclusive sharing), takes a Linear block with the
    // element alignment of its usage and binds it.
    static RenderResult<Buffer> create(const DevicePtr& device, MemoryManager& memory,
                                       VkDeviceSize size, VkBufferUsageFlags usage,
                                       Placement placement, std::string_view name,
                                       VkMemoryPropertyFlags properties);

    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(Buffer&& other) noexcept;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { destroy(); }

    VkBuffer handle() const { return buffer_; }
    VkDeviceSize size() const { return size_; }
    VkBufferUsageFlags usage() const { return usage_; }
    VkMemoryPropertyFlags memory_properties() const { return properties_; }
    const std::string& name() const { return name_; }
    const Block& block() const { return block_; }
    std::uint64_t stride(std::size_t record_size) const {
        return element_stride(record_size, block_.element_alignment());
    }

    // A view over the whole buffer (uniform texel buffers).
    RenderResult<BufferView> view(VkFormat format) const;

  protected:
    Buffer() = default;

  private:
    void destroy();

    DevicePtr device_;
    VkBuffer buffer_ = VK_NULL_HANDLE;
    Block block_;
    VkDeviceSize size_ = 0;
    VkBufferUsageFlags usage_ = 0;
    VkMemoryPropertyFlags properties_ = 0;
    std::string name_;
};

class HostVisibleBuffer : public Buffer {
  public:
    static RenderResult<HostVisibleBuffer> create(const DevicePtr& device, MemoryManager& memory,
                                                  VkDeviceSize size, VkBufferUsageFlags usage,
                                                  Placement placement, std::string_view name);

    template <class T>
    RenderStatus write_one(std::uint64_t offset, const T& record) {
        static_assert(std::is_trivially_copyable_v<T>);
        return write_elements(block(), size(), offset, &record, sizeof(T), 1);
    }
    template <class T>
    RenderStatus write_array(std::uint64_t offset, std::span<const T> records) {
        static_assert(std::is_trivially_copyable_v<T>);
        return write_elements(block(), size(), offset, records.data(), sizeof(T), records.size());
    }
    ByteWriter writer() const { return ByteWriter(block(), size()); }

  private:
    explicit HostVisibleBuffer(Buffer&& buffer) : Buffer(std::move(buffer)) {}
};

class DeviceLocalBuffer : public Buffer {
  public:
    // Adds VK_BUFFER_USAGE_TRANSFER_DST_BIT: the staging buffer fills it.
    static RenderResult<DeviceLocalBuffer> create(const DevicePtr& device, MemoryManager& memory,
                                                  VkDeviceSize size, VkBufferUsageFlags usage,
                                                  Placement placement, std::string_view name);

  private:
    explicit DeviceLocalBuffer(Buffer&& buffer) : Buffer(std::move(buffer)) {}
};

}  // namespace vessik::render
