/*
 * Implements MemoryBackend over host memory. allocate hands out increasing fake handles, each
 * backed by a new byte array in live, and map returns that array's address, so writes through a
 * mapped block land where tests can read them. flush and invalidate only count their calls. The
 * fail flags turn the next allocate or map into a Vulkan error. The helpers below supply the
 * memory types and limits that the manager tests select from.
 */
#pragma once
// A device-memory backend in host memory: allocations are byte vectors, and
// every call is counted so tests can see what the manager asked of Vulkan.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "render/renderer/memory/manager.hpp"

namespace qnr::test {

class FakeMemoryBackend final : public vessik::render::MemoryBackend {
  public:
    // The counter rises even when the call fails. The requested type is kept in types, so tests
    // can see which type the manager chose.
    vessik::render::RenderResult<VkDeviceMemory> allocate(VkDeviceSize size,
                                                          std::uint32_t type) override {
        ++allocations;
        if (fail_allocate)
            return vessik::render::render_fail(vessik::render::RenderError::vulkan(
                VK_ERROR_OUT_OF_DEVICE_MEMORY, "vkAllocateMemory"));
        // Handles come from a counter starting at 0x1000 and are never reused; they only serve as
        // map keys and are never dereferenced.
        auto handle = reinterpret_cast<VkDeviceMemory>(next_handle++);
        // Left uninitialised so that untouched pages of a chunk cost nothing.
        live[handle] = Allocation{std::unique_ptr<std::byte[]>(new std::byte[size]), size};
        types[handle] = type;
        return handle;
    }
    vessik::render::RenderResult<void*> map(VkDeviceMemory memory) override {
        ++maps;
        if (fail_map)
            return vessik::render::render_fail(
                vessik::render::RenderError::vulkan(VK_ERROR_MEMORY_MAP_FAILED, "vkMapMemory"));
        // std::map::at throws for a handle that was never allocated or has been freed.
        return static_cast<void*>(live.at(memory).bytes.get());
    }
    void free(VkDeviceMemory memory) override {
        ++frees;
        // Freeing removes the backing bytes but leaves the entry in types, and the call is counted
        // even for an unknown handle.
        live.erase(memory);
    }
    // Ignores which memory is named and always succeeds; only the count changes.
    vessik::render::RenderStatus flush(VkDeviceMemory) override {
        ++flushes;
        return {};
    }
    vessik::render::RenderStatus invalidate(VkDeviceMemory) override {
        ++invalidations;
        return {};
    }

    std::uintptr_t next_handle = 0x1000;
    struct Allocation {
        std::unique_ptr<std::byte[]> bytes;
        VkDeviceSize size;
    };
    std::map<VkDeviceMemory, Allocation> live;
    std::map<VkDeviceMemory, std::uint32_t> types;
    int allocations = 0, maps = 0, frees = 0, flushes = 0, invalidations = 0;
    // Set before a call to make that call, and every later one, fail until the flag is cleared.
    bool fail_allocate = false, fail_map = false;
};

// Type 0: device-local; type 1: host-visible and coherent; type 2:
// host-visible only; type 3: device-local and host-visible.
inline VkPhysicalDeviceMemoryProperties fake_memory_properties() {
    VkPhysicalDeviceMemoryProperties m{};
    m.memoryHeapCount = 2;
    // Two heaps of 4 GiB each: heap 0 is device-local and heap 1 is not. Types 0 and 3 sit on heap
    // 0, and types 1 and 2 on heap 1.
    m.memoryHeaps[0] = {1ull << 32, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    m.memoryHeaps[1] = {1ull << 32, 0};
    m.memoryTypeCount = 4;
    m.memoryTypes[0] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0};
    m.memoryTypes[1] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                        1};
    m.memoryTypes[2] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 1};
    m.memoryTypes[3] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                        0};
    return m;
}

inline VkPhysicalDeviceLimits fake_limits() {
    VkPhysicalDeviceLimits l{};
    // The buffer tests use the uniform alignment of 256 and the texel alignment of 16 as element
    // strides.
    l.maxMemoryAllocationCount = 4096;
    l.minUniformBufferOffsetAlignment = 256;
    l.minStorageBufferOffsetAlignment = 64;
    l.minTexelBufferOffsetAlignment = 16;
    return l;
}

}  // namespace qnr::test
