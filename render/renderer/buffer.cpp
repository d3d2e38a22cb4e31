/*
 * Implements the buffer types. Buffer::create makes a VkBuffer, asks the MemoryManager for a Block
 * that fits the buffer's memory requirements, and binds the two; the HostVisibleBuffer and
 * DeviceLocalBuffer factories only pick the memory property. Host writes go through the block's
 * mapped address in one of two ways: record by record at a stride rounded up to the block's
 * element alignment (write_elements), or as a byte stream through ByteWriter's cursor. Both mark
 * the block dirty after copying. A Buffer owns its VkBuffer and its Block, and destroy releases
 * the buffer handle before the block.
 */
#include "render/renderer/buffer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace vessik::render {

RenderStatus write_elements(const Block& block, std::uint64_t buffer_size, std::uint64_t first,
                            const void* records, std::size_t record_size, std::size_t count) {
    std::byte* base = block.mapped();
    if (base == nullptr) return render_fail(RenderError::Kind::MemoryNotHostWritable);
    // Example: a 40-byte record with an element alignment of 64 has stride 64, so a 1000-byte
    // buffer holds 1000 / 64 = 15 elements.
    const std::uint64_t stride = element_stride(record_size, block.element_alignment());
    // The check divides instead of multiplying, so no product can overflow: with 15 elements,
    // first 10 and count 5 pass, while count 6 fails. A zero stride (record_size 0) is rejected
    // first, which also keeps the divisions from dividing by zero.
    if (stride == 0 || first > buffer_size / stride || count > buffer_size / stride - first) {
        return render_fail(RenderError::general(fmt::format(
            "Write of elements {}..{} of {} bytes each past the end of a {}-byte buffer", first,
            first + count, stride, buffer_size)));
    }
    // An empty write may come with a null source, which memcpy must not see.
    if (count == 0) return {};
    const auto* src = static_cast<const std::byte*>(records);
    // With no padding between elements, the records are contiguous in both source and destination,
    // so one copy is enough; otherwise each record goes to its own aligned slot and the padding
    // bytes are left as they were.
    if (stride == record_size) {
        std::memcpy(base + first * stride, src, record_size * count);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            std::memcpy(base + (first + i) * stride, src + i * record_size, record_size);
        }
    }
    // Reached only after bytes were actually copied; a zero-count or failed write returns earlier
    // and leaves the dirty state untouched.
    block.mark_dirty();
    return {};
}

RenderResult<std::size_t> ByteWriter::write(std::span<const std::byte> bytes) {
    // The mapping check comes first, so even an empty write to an unmapped block fails.
    std::byte* base = block_->mapped();
    if (base == nullptr)
        return render_fail(RenderError::io("Cannot write device memory directly."));
    // Clamps to the room left: with size 100 and cursor 90, a 25-byte write copies 10 bytes and
    // leaves the cursor at 100, after which every write returns 0.
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), size_ - cursor_));
    if (n > 0) {
        std::memcpy(base + cursor_, bytes.data(), n);
        cursor_ += n;
        block_->mark_dirty();
    }
    return n;
}

RenderStatus ByteWriter::write_all(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        auto n = write(bytes);
        if (!n) return render_fail(n.error());
        // A zero count means the end was reached, and stopping here keeps the loop from spinning
        // forever. Bytes copied before this point stay written and the cursor stays advanced.
        if (*n == 0) return render_fail(RenderError::io("failed to write whole buffer"));
        bytes = bytes.subspan(*n);
    }
    return {};
}

RenderResult<Buffer> Buffer::create(const DevicePtr& device, MemoryManager& memory,
                                    VkDeviceSize size, VkBufferUsageFlags usage,
                                    Placement placement, std::string_view name,
                                    VkMemoryPropertyFlags properties) {
    const DeviceFunctions& vk = device->fns();
    Buffer out;
    // device_ is set before anything can fail, because on the later failure paths the destructor
    // of out calls destroy, which needs the device to destroy an already created buffer.
    out.device_ = device;
    out.size_ = size;
    out.usage_ = usage;
    out.properties_ = properties;
    out.name_ = std::string(name);

    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (auto ok =
            VESSIK_VK_CHECK(vk.vkCreateBuffer(device->handle(), &info, nullptr, &out.buffer_));
        !ok) {
        // Cleared so the destructor of out does not try to destroy a handle that vkCreateBuffer
        // did not produce.
        out.buffer_ = VK_NULL_HANDLE;
        return render_fail(ok.error());
    }
    VkMemoryRequirements requirements{};
    vk.vkGetBufferMemoryRequirements(device->handle(), out.buffer_, &requirements);
    // The requirements come from the created buffer, so the block's size and alignment match what
    // the driver demands for it, not just the requested size.
    auto block =
        memory.allocate(requirements, properties, usage, ResourceKind::Linear, placement, name);
    if (!block) return render_fail(block.error());
    out.block_ = std::move(*block);
    // The block is a range inside a larger memory object, hence the offset. If binding fails, out
    // is dropped and its destructor frees both the buffer and the block.
    VESSIK_VK_TRY(vk.vkBindBufferMemory(device->handle(), out.buffer_, out.block_.memory(),
                                        out.block_.offset()));
    return out;
}

Buffer::Buffer(Buffer&& other) noexcept
    : device_(std::move(other.device_)),
      buffer_(std::exchange(other.buffer_, VK_NULL_HANDLE)),
      block_(std::move(other.block_)),
      size_(other.size_),
      usage_(other.usage_),
      properties_(other.properties_),
      name_(std::move(other.name_)) {}

Buffer& Buffer::operator=(Buffer&& other) noexcept {
    if (this != &other) {
        // The current buffer and block are released before taking over the other's; the self-check
        // keeps destroy from freeing what is about to be moved in.
        destroy();
        device_ = std::move(other.device_);
        buffer_ = std::exchange(other.buffer_, VK_NULL_HANDLE);
        block_ = std::move(other.block_);
        size_ = other.size_;
        usage_ = other.usage_;
        properties_ = other.properties_;
        name_ = std::move(other.name_);
    }
    return *this;
}

void Buffer::destroy() {
    // The buffer goes before its memory is released for reuse.
    if (buffer_ != VK_NULL_HANDLE) {
        device_->fns().vkDestroyBuffer(device_->handle(), buffer_, nullptr);
        buffer_ = VK_NULL_HANDLE;
    }
    // Assigning an empty Block gives up the held one.
    block_ = Block();
}

RenderResult<BufferView> Buffer::view(VkFormat format) const {
    VkBufferViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
    info.buffer = buffer_;
    info.format = format;
    info.offset = 0;
    // The view spans the buffer from offset 0 to its end and reads the elements in the given
    // format.
    info.range = VK_WHOLE_SIZE;
    VkBufferView view = VK_NULL_HANDLE;
    VESSIK_VK_TRY(device_->fns().vkCreateBufferView(device_->handle(), &info, nullptr, &view));
    return BufferView(device_, view);
}

RenderResult<HostVisibleBuffer> HostVisibleBuffer::create(const DevicePtr& device,
                                                          MemoryManager& memory, VkDeviceSize size,
                                                          VkBufferUsageFlags usage,
                                                          Placement placement,
                                                          std::string_view name) {
    auto buffer = Buffer::create(device, memory, size, usage, placement, name,
                                 VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    if (!buffer) return render_fail(buffer.error());
    return HostVisibleBuffer(std::move(*buffer));
}

RenderResult<DeviceLocalBuffer> DeviceLocalBuffer::create(const DevicePtr& device,
                                                          MemoryManager& memory, VkDeviceSize size,
                                                          VkBufferUsageFlags usage,
                                                          Placement placement,
                                                          std::string_view name) {
    // The caller's usage bits are kept; the transfer-destination bit is only added to them.
    auto buffer = Buffer::create(device, memory, size, usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                 placement, name, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (!buffer) return render_fail(buffer.error());
    return DeviceLocalBuffer(std::move(*buffer));
}

}  // namespace vessik::render
