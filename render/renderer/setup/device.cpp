/*
 * Creates the logical device from a chosen physical device and fetches its graphics, present and
 * transfer queues. It also makes the small device objects the renderer needs at start-up: the
 * descriptor pool, semaphores and fences, plus a helper that submits one step to a queue.
 * Device::create fills a Device field by field and returns it only after its function table has
 * loaded, so the destructor can rely on fns_ whenever device_ is set. Each object made here holds
 * the shared DevicePtr, which keeps the device alive until that object is destroyed.
 */
#include "render/renderer/setup/device.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace vessik::render {

RenderResult<DevicePtr> Device::create(const InstancePtr& instance_ptr,
                                       const PhysicalDevice& physical) {
    const Instance& instance = *instance_ptr;
    const auto requests = queue_requests(physical.queues);
    // One priority array, as long as the largest queue count, serves every family, because each
    // create info reads only its first queueCount entries: counts 1 and 2 give {1.0, 1.0}.
    std::uint32_t most = 0;
    for (const auto& r : requests) most = std::max(most, r.count);
    const std::vector<float> priorities(most, 1.0f);

    std::vector<VkDeviceQueueCreateInfo> queue_infos;
    for (const auto& r : requests) {
        VkDeviceQueueCreateInfo qi{};
        qi.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        qi.queueFamilyIndex = r.family;
        qi.queueCount = r.count;
        qi.pQueuePriorities = priorities.data();
        queue_infos.push_back(qi);
    }

    VkPhysicalDeviceFeatures features{};
    features.largePoints = VK_TRUE;
    features.samplerAnisotropy = VK_TRUE;
    features.textureCompressionBC = VK_TRUE;
    const char* extensions[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};

    VkDeviceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.queueCreateInfoCount = static_cast<std::uint32_t>(queue_infos.size());
    info.pQueueCreateInfos = queue_infos.data();
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = extensions;
    info.pEnabledFeatures = &features;

    // Built with new because the constructor is private, which std::make_shared cannot reach.
    std::shared_ptr<Device> device(new Device());
    device->instance_ = instance_ptr;
    device->physical_ = physical;
    if (auto ok = VESSIK_VK_CHECK(
            instance.fns().vkCreateDevice(physical.handle, &info, nullptr, &device->device_));
        !ok) {
        // Cleared so that the destructor, which runs when `device` is released on this return,
        // does not destroy a device that was never made.
        device->device_ = VK_NULL_HANDLE;
        return render_fail(ok.error());
    }
    auto fns = load_device(instance.fns(), device->device_);
    if (!fns) {
        // The function table failed to load, so vkDestroyDevice is fetched on its own through the
        // instance to destroy the device before the handle is cleared for the destructor.
        auto destroy = reinterpret_cast<PFN_vkDestroyDevice>(
            instance.fns().vkGetDeviceProcAddr(device->device_, "vkDestroyDevice"));
        if (destroy != nullptr) destroy(device->device_, nullptr);
        device->device_ = VK_NULL_HANDLE;
        return render_fail(fns.error());
    }
    device->fns_ = *fns;

    auto queue = [&](const QueuePair& pair) {
        VkQueue q = VK_NULL_HANDLE;
        device->fns_.vkGetDeviceQueue(device->device_, pair.family, pair.index, &q);
        return q;
    };
    // Roles that share a QueuePair get the same VkQueue, since the same family and index are asked
    // for.
    device->graphics_ = queue(physical.queues.graphics);
    device->present_ = queue(physical.queues.present);
    device->transfer_ = queue(physical.queues.transfer);
    return DevicePtr(std::move(device));
}

Device::~Device() {
    if (device_ == VK_NULL_HANDLE) return;
    // Nothing the GPU still runs may refer to objects about to vanish; a lost
    // device cannot be helped here, so the result is deliberately ignored.
    (void)fns_.vkDeviceWaitIdle(device_);
    fns_.vkDestroyDevice(device_, nullptr);
}

VkFormatProperties Device::format_properties(VkFormat format) const {
    VkFormatProperties properties{};
    // Asked through the instance's table with the physical handle, since format support is a
    // property of the physical device.
    instance_->fns().vkGetPhysicalDeviceFormatProperties(physical_.handle, format, &properties);
    return properties;
}

std::array<VkDescriptorPoolSize, 6> descriptor_pool_sizes(const Settings& s,
                                                          const DescriptorNeeds& need) {
    // The settings are lower bounds: the pool always holds at least what the
    // renderer and the game's scene allocate, since drivers that enforce the
    // pool's counts would otherwise fail the first allocation beyond them.
    return {{
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, std::max(s.max_uniform_buffers, need.uniform_buffers)},
        {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER,
         std::max(s.max_uniform_texel_buffers, need.uniform_texel_buffers)},
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC,
         std::max(s.max_dynamic_uniform_buffers, need.dynamic_uniform_buffers)},
        {VK_DESCRIPTOR_TYPE_SAMPLER, std::max(s.max_samplers, need.samplers)},
        {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, std::max(s.max_sampled_images, need.sampled_images)},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
         std::max(s.max_combined_image_samplers, need.combined_image_samplers)},
    }};
}

std::uint32_t descriptor_pool_max_sets(const Settings& s, const DescriptorNeeds& needs) {
    // The setting acts as a floor here too: a setting of 64 with 80 sets needed gives 80.
    return std::max(s.max_descriptor_sets, needs.sets);
}

RenderResult<DescriptorPool> create_descriptor_pool(const DevicePtr& device,
                                                    const Settings& settings,
                                                    const DescriptorNeeds& needs) {
    // A pool size with a count of 0 is invalid usage, so unused types are left out.
    std::vector<VkDescriptorPoolSize> sizes;
    for (const auto& size : descriptor_pool_sizes(settings, needs)) {
        // A setting of 0 for samplers with no declared need for them leaves samplers out of the
        // pool entirely.
        if (size.descriptorCount > 0) sizes.push_back(size);
    }
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    info.maxSets = descriptor_pool_max_sets(settings, needs);
    info.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
    info.pPoolSizes = sizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VESSIK_VK_TRY(device->fns().vkCreateDescriptorPool(device->handle(), &info, nullptr, &pool));
    return DescriptorPool(device, pool);
}

RenderStatus submit_step(const DeviceFunctions& fn, VkQueue queue, const SubmitStep& step,
                         VkFence fence) {
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    // The pointers stored in `submit` refer into `step` and the local `both` array, and both stay
    // alive until vkQueueSubmit returns.
    if (step.wait != VK_NULL_HANDLE) {
        submit.waitSemaphoreCount = 1;
        submit.pWaitSemaphores = &step.wait;
        submit.pWaitDstStageMask = &step.wait_stage;
    }
    const std::array<VkCommandBuffer, 2> both = {step.first, step.commands};
    // `first` is submitted only together with `commands`; with no commands, the submission carries
    // just its wait, its signal and the fence.
    if (step.commands != VK_NULL_HANDLE) {
        const bool two = step.first != VK_NULL_HANDLE;
        submit.commandBufferCount = two ? 2 : 1;
        submit.pCommandBuffers = two ? both.data() : &step.commands;
    }
    if (step.signal != VK_NULL_HANDLE) {
        submit.signalSemaphoreCount = 1;
        submit.pSignalSemaphores = &step.signal;
    }
    // vkQueueSubmit accepts a null fence; any other fence is signalled once all the work of this
    // submission has completed.
    return VESSIK_VK_CHECK(fn.vkQueueSubmit(queue, 1, &submit, fence));
}

RenderResult<Semaphore> create_semaphore(const DevicePtr& device) {
    VkSemaphoreCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkSemaphore semaphore = VK_NULL_HANDLE;
    VESSIK_VK_TRY(device->fns().vkCreateSemaphore(device->handle(), &info, nullptr, &semaphore));
    return Semaphore(device, semaphore);
}

RenderResult<Fence> create_fence(const DevicePtr& device, bool signalled) {
    VkFenceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    // A fence created signalled lets the first wait on it return at once, as a frame loop needs
    // when it waits before its first submit.
    info.flags = signalled ? VK_FENCE_CREATE_SIGNALED_BIT : 0;
    VkFence fence = VK_NULL_HANDLE;
    VESSIK_VK_TRY(device->fns().vkCreateFence(device->handle(), &info, nullptr, &fence));
    return Fence(device, fence);
}

RenderResult<FrameSemaphores> create_frame_semaphores(const DevicePtr& device) {
    // Only the acquire semaphore is made here, and a failure is passed on unchanged.
    auto available = create_semaphore(device);
    if (!available) return render_fail(available.error());
    return FrameSemaphores{std::move(*available)};
}

}  // namespace vessik::render
