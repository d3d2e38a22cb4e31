#pragma once
// The device-memory operations the memory manager needs. The manager's
// bookkeeping is the part worth testing, so tests put a fake here; the real
// one forwards to the device.

#include <cstdint>
#include <memory>

#include "render/renderer/error.hpp"
#include "render/renderer/setup/device.hpp"

namespace vessik::render {

class MemoryBackend {
  public:
    virtual ~MemoryBackend() = default;
    virtual RenderResult<VkDeviceMemory> allocate(VkDeviceSize size, std::uint32_t type_index) = 0;
    // Maps the whole allocation; it stays mapped until freed.
    virtual RenderResult<void*> map(VkDeviceMemory memory) = 0;
    // Freeing also ends a mapping.
    virtual void free(VkDeviceMemory memory) = 0;
    // Flushes the whole mapped allocation.
    virtual RenderStatus flush(VkDeviceMemory memory) = 0;
    // Makes what the device wrote into the whole mapped allocation visible
    // to the host.
    virtual RenderStatus invalidate(VkDeviceMemory memory) = 0;
};

class VulkanMemoryBackend final : public MemoryBackend {
  public:
    explicit VulkanMemoryBackend(DevicePtr device) : device_(std::move(device)) {}
    RenderResult<VkDeviceMemory> allocate(VkDeviceSize size, std::uint32_t type_index) override;
    RenderResult<void*> map(VkDeviceMemory memory) override;
    void free(VkDeviceMemory memory) override;
    RenderStatus flush(VkDeviceMemory memory) override;
    RenderStatus invalidate(VkDeviceMemory memory) override;

  private:
    DevicePtr device_;
};

}  // namespace vessik::render
