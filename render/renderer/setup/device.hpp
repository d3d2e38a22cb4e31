#pragma once
// The logical device with its queues, and the small device objects made once
// at start-up (descriptor pool, frame semaphores). The device is shared:
// everything that must destroy a Vulkan object through it holds a reference,
// so nothing can outlive the VkDevice it was made from.

#include <array>
#include <memory>
#include <utility>

#include "render/renderer/error.hpp"
#include "render/renderer/kit/descriptor_needs.hpp"
#include "render/renderer/setup/loader.hpp"
#include "render/renderer/setup/physical.hpp"
#include "render/settings.hpp"

namespace vessik::render {

class Device {
  public:
    // Creates the device with one queue-create entry per family used, enables
    // VK_KHR_swapchain and the three required features, and fetches the queues.
    static RenderResult<std::shared_ptr<const Device>> create(const InstancePtr& instance,
                                                              const PhysicalDevice& physical);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    VkDevice handle() const { return device_; }
    const DeviceFunctions& fns() const { return fns_; }
    const PhysicalDevice& physical() const { return physical_; }
    const VkPhysicalDeviceLimits& limits() const { return physical_.properties.limits; }
    const QueueIndices& queue_indices() const { return physical_.queues; }
    VkQueue graphics_queue() const { return graphics_; }
    VkQueue present_queue() const { return present_; }
    VkQueue transfer_queue() const { return transfer_; }
    // What the device can do with a format (instance-level query, asked
    // here because the loaders of assets only hold the device).
    VkFormatProperties format_properties(VkFormat format) const;

  private:
    Device() = default;

    InstancePtr instance_;
    VkDevice device_ = VK_NULL_HANDLE;
    DeviceFunctions fns_;
    PhysicalDevice physical_;
    VkQueue graphics_ = VK_NULL_HANDLE;
    VkQueue present_ = VK_NULL_HANDLE;
    VkQueue transfer_ = VK_NULL_HANDLE;
};

using DevicePtr = std::shared_ptr<const Device>;

// Owns one device-level handle and destroys it with the matching vkDestroy*.
template <class Handle, auto Destroy>
class DeviceObject {
  public:
    DeviceObject() = default;
    DeviceObject(DevicePtr device, Handle handle) : device_(std::move(device)), handle_(handle) {}
    DeviceObject(DeviceObject&& other) noexcept
        : device_(std::move(other.device_)),
          handle_(std::exchange(other.handle_, VK_NULL_HANDLE)) {}
    DeviceObject& operator=(DeviceObject&& other) noexcept {
        if (this != &other) {
            reset();
            device_ = std::move(other.device_);
            handle_ = std::exchange(other.handle_, VK_NULL_HANDLE);
        }
        return *this;
    }
    DeviceObject(const DeviceObject&) = delete;
    DeviceObject& operator=(const DeviceObject&) = delete;
    ~DeviceObject() { reset(); }

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != VK_NULL_HANDLE; }

    void reset() {
        if (handle_ != VK_NULL_HANDLE) {
            (device_->fns().*Destroy)(device_->handle(), handle_, nullptr);
            handle_ = VK_NULL_HANDLE;
        }
    }

  private:
    DevicePtr device_;
    Handle handle_ = VK_NULL_HANDLE;
};

using DescriptorPool = DeviceObject<VkDescriptorPool, &DeviceFunctions::vkDestroyDescriptorPool>;
using Semaphore = DeviceObject<VkSemaphore, &DeviceFunctions::vkDestroySemaphore>;
using Fence = DeviceObject<VkFence, &DeviceFunctions::vkDestroyFence>;
using CommandPool = DeviceObject<VkCommandPool, &DeviceFunctions::vkDestroyCommandPool>;
using BufferView = DeviceObject<VkBufferView, &DeviceFunctions::vkDestroyBufferView>;
using ImageView = DeviceObject<VkImageView, &DeviceFunctions::vkDestroyImageView>;
using ShaderModule = DeviceObject<VkShaderModule, &DeviceFunctions::vkDestroyShaderModule>;
using Pipeline = DeviceObject<VkPipeline, &DeviceFunctions::vkDestroyPipeline>;
using PipelineLayout = DeviceObject<VkPipelineLayout, &DeviceFunctions::vkDestroyPipelineLayout>;
using DescriptorSetLayout =
    DeviceObject<VkDescriptorSetLayout, &DeviceFunctions::vkDestroyDescriptorSetLayout>;
using Sampler = DeviceObject<VkSampler, &DeviceFunctions::vkDestroySampler>;
using QueryPool = DeviceObject<VkQueryPool, &DeviceFunctions::vkDestroyQueryPool>;
using RenderPass = DeviceObject<VkRenderPass, &DeviceFunctions::vkDestroyRenderPass>;
using Framebuffer = DeviceObject<VkFramebuffer, &DeviceFunctions::vkDestroyFramebuffer>;
using PipelineCache = DeviceObject<VkPipelineCache, &DeviceFunctions::vkDestroyPipelineCache>;

// The six pool sizes in the order the settings list them: each the larger of
// the setting and what the library and the plug-ins declared they need.
std::array<VkDescriptorPoolSize, 6> descriptor_pool_sizes(const Settings& settings,
                                                          const DescriptorNeeds& needs);
std::uint32_t descriptor_pool_max_sets(const Settings& settings, const DescriptorNeeds& needs);
RenderResult<DescriptorPool> create_descriptor_pool(const DevicePtr& device,
                                                    const Settings& settings,
                                                    const DescriptorNeeds& needs);

RenderResult<Semaphore> create_semaphore(const DevicePtr& device);

// One submission of at most one command buffer, one wait and one signal,
// which is every submission the renderer makes.
struct SubmitStep {
    VkCommandBuffer commands = VK_NULL_HANDLE;
    VkSemaphore wait = VK_NULL_HANDLE;
    VkPipelineStageFlags wait_stage = 0;
    VkSemaphore signal = VK_NULL_HANDLE;
    // One more that runs before `commands` in the same submission, if any.
    VkCommandBuffer first = VK_NULL_HANDLE;
};
RenderStatus submit_step(const DeviceFunctions& fn, VkQueue queue, const SubmitStep& step,
                         VkFence fence);
RenderResult<Fence> create_fence(const DevicePtr& device, bool signalled = false);

// The acquire semaphore of the frame loop. Render-finished semaphores are
// one per swapchain image and live with the swapchain.
struct FrameSemaphores {
    Semaphore image_available;
};
RenderResult<FrameSemaphores> create_frame_semaphores(const DevicePtr& device);

}  // namespace vessik::render
