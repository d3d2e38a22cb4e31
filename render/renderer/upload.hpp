#pragma once
// The one road to device-local memory: records go into the 32 MiB staging
// buffer laid out exactly as the destination, then one transfer copies them.
// Uploads are strictly one at a time because they share the staging buffer.

#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

#include "render/renderer/buffer.hpp"
#include "render/renderer/commander.hpp"

namespace vessik::render {

inline constexpr VkDeviceSize kStagingBufferSize = 33554432;  // 32 MiB

// The staging buffer: host-visible, transfer source, permanent.
RenderResult<HostVisibleBuffer> create_staging_buffer(const DevicePtr& device,
                                                      MemoryManager& memory);

struct Uploader {
    DevicePtr device;
    MemoryManager& memory;
    Commander& commander;
    HostVisibleBuffer& staging;
};

// Flushes the staging buffer and copies its first `size` bytes into
// `destination` on the transfer queue. Where the graphics queue is of another
// family, the transfer queue releases the buffer and the graphics queue
// acquires it, so that drawing reads what the copy wrote. Waits for both.
RenderStatus copy_from_staging(Uploader& uploader, const Buffer& destination, VkDeviceSize size);

// Creates a device-local buffer of `count` records (stride rule of its usage)
// and fills it. A General error when it would not fit the staging buffer.
RenderResult<DeviceLocalBuffer> upload_bytes(Uploader& uploader, const void* records,
                                             std::size_t record_size, std::size_t count,
                                             VkBufferUsageFlags usage, Placement placement,
                                             std::string_view name);

template <class T>
RenderResult<DeviceLocalBuffer> new_from_data(Uploader& uploader, std::span<const T> records,
                                              VkBufferUsageFlags usage, Placement placement,
                                              std::string_view name) {
    static_assert(std::is_trivially_copyable_v<T>);
    return upload_bytes(uploader, records.data(), sizeof(T), records.size(), usage, placement,
                        name);
}

}  // namespace vessik::render
