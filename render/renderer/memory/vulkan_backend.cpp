/*
 * Thin layer over the device's Vulkan functions: allocate, map, free, flush and invalidate, each
 * called through device_'s function table with its handle. The results of allocate, map, flush and
 * invalidate pass through VESSIK_VK_TRY or VESSIK_VK_CHECK; free returns nothing.
 */
#include "render/renderer/memory/backend.hpp"

namespace vessik::render {

RenderResult<VkDeviceMemory> VulkanMemoryBackend::allocate(VkDeviceSize size,
                                                           std::uint32_t type_index) {
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.allocationSize = size;
    info.memoryTypeIndex = type_index;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VESSIK_VK_TRY(device_->fns().vkAllocateMemory(device_->handle(), &info, nullptr, &memory));
    return memory;
}

// Maps the whole allocation from offset 0.
RenderResult<void*> VulkanMemoryBackend::map(VkDeviceMemory memory) {
    void* data = nullptr;
    VESSIK_VK_TRY(
        device_->fns().vkMapMemory(device_->handle(), memory, 0, VK_WHOLE_SIZE, 0, &data));
    return data;
}

void VulkanMemoryBackend::free(VkDeviceMemory memory) {
    device_->fns().vkFreeMemory(device_->handle(), memory, nullptr);
}

namespace {

// The range runs from 0 to VK_WHOLE_SIZE, so flush and invalidate cover the entire allocation,
// matching the whole mapping made by map.
VkMappedMemoryRange whole(VkDeviceMemory memory) {
    VkMappedMemoryRange range{};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    range.memory = memory;
    range.offset = 0;
    range.size = VK_WHOLE_SIZE;
    return range;
}

}  // namespace

RenderStatus VulkanMemoryBackend::flush(VkDeviceMemory memory) {
    const VkMappedMemoryRange range = whole(memory);
    return VESSIK_VK_CHECK(device_->fns().vkFlushMappedMemoryRanges(device_->handle(), 1, &range));
}

RenderStatus VulkanMemoryBackend::invalidate(VkDeviceMemory memory) {
    const VkMappedMemoryRange range = whole(memory);
    return VESSIK_VK_CHECK(
        device_->fns().vkInvalidateMappedMemoryRanges(device_->handle(), 1, &range));
}

}  // namespace vessik::render
