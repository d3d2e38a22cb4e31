#pragma once
// Everything the renderer makes once, before its first GPU allocation, in the
// order it is made: instance (with the debug report), window surface,
// physical device, logical device with its queues, descriptor pool and the
// frame's acquire semaphore. Members are declared in that order so they are
// destroyed in the reverse one.

#include "render/renderer/setup/device.hpp"
#include "render/renderer/setup/instance.hpp"
#include "render/renderer/setup/physical.hpp"
#include "render/renderer/setup/window.hpp"
#include "render/settings.hpp"

namespace vessik::render {

struct VulkanSetup {
    InstancePtr instance;
    Surface surface;  // empty when headless
    PhysicalDevice physical;
    DevicePtr device;
    DescriptorPool descriptor_pool;
    FrameSemaphores semaphores;

    // `window` null: headless (no surface; presentation is not asked for).
    // The pool holds at least `needs`.
    static RenderResult<VulkanSetup> create(const Settings& settings, Window* window,
                                            const DescriptorNeeds& needs = {});
};

}  // namespace vessik::render
