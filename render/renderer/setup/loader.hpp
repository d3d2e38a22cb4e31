#pragma once
// Our own Vulkan dispatch: the system loader is opened with dlopen and every
// entry point is fetched through vkGetInstanceProcAddr / vkGetDeviceProcAddr.
// Device-level functions are fetched per device, so calls skip the loader's
// trampolines. A new entry point is one line in the matching list below.

#include <memory>
#include <string>

#include "render/renderer/error.hpp"
#include "render/renderer/vk.hpp"

// Functions callable without an instance.
#define VESSIK_VK_GLOBAL_FUNCTIONS(X)         \
    X(vkCreateInstance)                       \
    X(vkEnumerateInstanceExtensionProperties) \
    X(vkEnumerateInstanceLayerProperties)

// Core instance functions: a loader without them is unusable.
#define VESSIK_VK_INSTANCE_FUNCTIONS(X)         \
    X(vkDestroyInstance)                        \
    X(vkEnumeratePhysicalDevices)               \
    X(vkGetPhysicalDeviceProperties)            \
    X(vkGetPhysicalDeviceFeatures)              \
    X(vkGetPhysicalDeviceMemoryProperties)      \
    X(vkGetPhysicalDeviceQueueFamilyProperties) \
    X(vkGetPhysicalDeviceFormatProperties)      \
    X(vkEnumerateDeviceExtensionProperties)     \
    X(vkCreateDevice)                           \
    X(vkGetDeviceProcAddr)

// Extension instance functions: null when the extension is not enabled.
#define VESSIK_VK_INSTANCE_EXT_FUNCTIONS(X)      \
    X(vkDestroySurfaceKHR)                       \
    X(vkGetPhysicalDeviceSurfaceSupportKHR)      \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR) \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR)      \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR) \
    X(vkCreateDebugReportCallbackEXT)            \
    X(vkDestroyDebugReportCallbackEXT)

#define VESSIK_VK_DEVICE_FUNCTIONS(X) \
    X(vkDestroyDevice)                \
    X(vkGetDeviceQueue)               \
    X(vkDeviceWaitIdle)               \
    X(vkCreateDescriptorPool)         \
    X(vkDestroyDescriptorPool)        \
    X(vkCreateSemaphore)              \
    X(vkDestroySemaphore)             \
    X(vkCreateFence)                  \
    X(vkDestroyFence)                 \
    X(vkWaitForFences)                \
    X(vkResetFences)                  \
    X(vkAllocateMemory)               \
    X(vkFreeMemory)                   \
    X(vkMapMemory)                    \
    X(vkUnmapMemory)                  \
    X(vkFlushMappedMemoryRanges)      \
    X(vkInvalidateMappedMemoryRanges) \
    X(vkCreateBuffer)                 \
    X(vkDestroyBuffer)                \
    X(vkGetBufferMemoryRequirements)  \
    X(vkBindBufferMemory)             \
    X(vkCreateBufferView)             \
    X(vkDestroyBufferView)            \
    X(vkCreateImage)                  \
    X(vkDestroyImage)                 \
    X(vkGetImageMemoryRequirements)   \
    X(vkBindImageMemory)              \
    X(vkCreateImageView)              \
    X(vkDestroyImageView)             \
    X(vkCreateCommandPool)            \
    X(vkDestroyCommandPool)           \
    X(vkAllocateCommandBuffers)       \
    X(vkFreeCommandBuffers)           \
    X(vkResetCommandBuffer)           \
    X(vkGetFenceStatus)               \
    X(vkBeginCommandBuffer)           \
    X(vkEndCommandBuffer)             \
    X(vkQueueSubmit)                  \
    X(vkQueueWaitIdle)                \
    X(vkCmdCopyBuffer)                \
    X(vkCmdCopyBufferToImage)         \
    X(vkCmdPipelineBarrier)           \
    X(vkCreateRenderPass)             \
    X(vkDestroyRenderPass)            \
    X(vkCreateFramebuffer)            \
    X(vkDestroyFramebuffer)           \
    X(vkCmdBeginRenderPass)           \
    X(vkCmdEndRenderPass)             \
    X(vkCmdSetViewport)               \
    X(vkCmdSetScissor)                \
    X(vkCreateShaderModule)           \
    X(vkDestroyShaderModule)          \
    X(vkCreateGraphicsPipelines)      \
    X(vkCreatePipelineCache)          \
    X(vkDestroyPipelineCache)         \
    X(vkGetPipelineCacheData)         \
    X(vkDestroyPipeline)              \
    X(vkCreatePipelineLayout)         \
    X(vkDestroyPipelineLayout)        \
    X(vkCreateDescriptorSetLayout)    \
    X(vkDestroyDescriptorSetLayout)   \
    X(vkAllocateDescriptorSets)       \
    X(vkUpdateDescriptorSets)         \
    X(vkCreateSampler)                \
    X(vkDestroySampler)               \
    X(vkCmdBindPipeline)              \
    X(vkCmdBindDescriptorSets)        \
    X(vkCmdBindVertexBuffers)         \
    X(vkCmdBindIndexBuffer)           \
    X(vkCmdDraw)                      \
    X(vkCmdDrawIndexed)               \
    X(vkCmdDrawIndexedIndirect)       \
    X(vkCmdPushConstants)             \
    X(vkCreateQueryPool)              \
    X(vkDestroyQueryPool)             \
    X(vkCmdResetQueryPool)            \
    X(vkCmdWriteTimestamp)            \
    X(vkGetQueryPoolResults)          \
    X(vkCmdCopyImageToBuffer)         \
    X(vkCmdBlitImage)

// Swapchain functions: present once VK_KHR_swapchain is enabled on the device.
#define VESSIK_VK_DEVICE_EXT_FUNCTIONS(X) \
    X(vkCreateSwapchainKHR)               \
    X(vkDestroySwapchainKHR)              \
    X(vkGetSwapchainImagesKHR)            \
    X(vkAcquireNextImageKHR)              \
    X(vkQueuePresentKHR)

namespace vessik::render {

#define VESSIK_VK_MEMBER(name) PFN_##name name = nullptr;

struct GlobalFunctions {
    VESSIK_VK_GLOBAL_FUNCTIONS(VESSIK_VK_MEMBER)
};

struct InstanceFunctions {
    VESSIK_VK_INSTANCE_FUNCTIONS(VESSIK_VK_MEMBER)
    VESSIK_VK_INSTANCE_EXT_FUNCTIONS(VESSIK_VK_MEMBER)
};

struct DeviceFunctions {
    VESSIK_VK_DEVICE_FUNCTIONS(VESSIK_VK_MEMBER)
    VESSIK_VK_DEVICE_EXT_FUNCTIONS(VESSIK_VK_MEMBER)
};

#undef VESSIK_VK_MEMBER

// The opened loader library. Shared by the instance and everything made from
// it, so the library stays loaded until the last Vulkan object is gone.
class Loader {
  public:
    // Fails with VulkanLoader when the library or its entry point is missing.
    static RenderResult<std::shared_ptr<const Loader>> open(
        const std::string& library = "libvulkan.so.1");
    ~Loader();
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    PFN_vkGetInstanceProcAddr get_instance_proc_addr() const { return get_instance_proc_addr_; }
    const GlobalFunctions& global() const { return global_; }

    // Fails with VulkanLoader naming the first core function the loader lacks.
    RenderResult<InstanceFunctions> load_instance(VkInstance instance) const;

  private:
    Loader() = default;

    void* handle_ = nullptr;
    PFN_vkGetInstanceProcAddr get_instance_proc_addr_ = nullptr;
    GlobalFunctions global_;
};

// Fails with VulkanLoader naming the first core function the driver lacks.
RenderResult<DeviceFunctions> load_device(const InstanceFunctions& instance, VkDevice device);

}  // namespace vessik::render
