/*
 * Builds the renderer's Vulkan objects in dependency order, each step feeding the next: the
 * instance, an optional window surface, the chosen physical device, the logical device, then the
 * descriptor pool and the frame semaphores. The first failing step returns its error at once, and
 * the partly filled result is dropped with it.
 */
#include "render/renderer/setup/vulkan_setup.hpp"

namespace vessik::render {

RenderResult<VulkanSetup> VulkanSetup::create(const Settings& settings, Window* window,
                                              const DescriptorNeeds& needs) {
    VulkanSetup out;
    auto instance = Instance::create(settings, window);
    if (!instance) return render_fail(instance.error());
    out.instance = std::move(*instance);

    if (window != nullptr) {
        auto surface = Surface::create(out.instance, *window);
        if (!surface) return render_fail(surface.error());
        out.surface = std::move(*surface);
    }

    // With no window the surface stays empty, so its handle goes in as null and the device is
    // chosen as headless.
    auto physical = choose_physical_device(*out.instance, out.surface.handle(), settings);
    if (!physical) return render_fail(physical.error());
    out.physical = *physical;

    auto device = Device::create(out.instance, out.physical);
    if (!device) return render_fail(device.error());
    out.device = std::move(*device);

    auto pool = create_descriptor_pool(out.device, settings, needs);
    if (!pool) return render_fail(pool.error());
    out.descriptor_pool = std::move(*pool);

    auto semaphores = create_frame_semaphores(out.device);
    if (!semaphores) return render_fail(semaphores.error());
    out.semaphores = std::move(*semaphores);
    return out;
}

}  // namespace vessik::render
