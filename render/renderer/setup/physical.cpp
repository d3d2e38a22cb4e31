/*
 * Picks the physical device to render on. choose_physical_device enumerates the devices and
 * collects each one's properties, features, memory, queue families, present support and extensions
 * into DeviceFacts. It then runs check_device on them, returns the first device that passes with
 * its queues, and logs it through device_report. check_device tests features, device-local memory,
 * queues, the swapchain extension, two limits and the format table in that order, and stops at the
 * first failure. Format support is queried per format through a callable held in DeviceFacts.
 */
#include "render/renderer/setup/physical.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "common/log.hpp"
#include "render/renderer/setup/enumerate.hpp"
#include "render/renderer/setup/names.hpp"

namespace vessik::render {
namespace {

// kNone always passes a check, since any mask ANDed with zero equals zero.
constexpr VkFormatFeatureFlags kNone = 0;
constexpr VkFormatFeatureFlags kColour = VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
constexpr VkFormatFeatureFlags kSampled = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;

// Each entry gives the feature bits one format must offer for linear tiling, optimal tiling and
// buffer use; check_device reports the first entry that falls short.
constexpr std::array<FormatRequirement, 12> kRequiredFormats = {{
    {VK_FORMAT_R32G32B32_SFLOAT, kNone, kNone, VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT},
    {VK_FORMAT_D32_SFLOAT, kNone, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT, kNone},
    {VK_FORMAT_A2B10G10R10_UNORM_PACK32, kNone, kColour, kNone},
    {VK_FORMAT_A2B10G10R10_UNORM_PACK32, kNone, kColour, kNone},
    {VK_FORMAT_R8G8B8A8_UNORM, kNone, kColour, kNone},
    {VK_FORMAT_R16G16B16A16_SFLOAT, kNone, kColour, kNone},
    {VK_FORMAT_BC1_RGB_UNORM_BLOCK, kNone, kSampled, kNone},
    {VK_FORMAT_BC3_UNORM_BLOCK, kNone, kSampled, kNone},
    {VK_FORMAT_BC4_UNORM_BLOCK, kNone, kSampled, kNone},
    {VK_FORMAT_BC5_UNORM_BLOCK, kNone, kSampled, kNone},
    {VK_FORMAT_BC6H_SFLOAT_BLOCK, kNone, kSampled, kNone},
    {VK_FORMAT_BC7_UNORM_BLOCK, kNone, kSampled, kNone},
}};

std::unexpected<RenderError> unsuitable(std::string reason) {
    return render_fail(RenderError::device_not_suitable(std::move(reason)));
}

// Example: "Device does not support format VK_FORMAT_BC7_UNORM_BLOCK in optimal tiling for
// SAMPLED_IMAGE (supports (empty))".
std::string format_failure(VkFormat format, std::string_view where, VkFormatFeatureFlags required,
                           VkFormatFeatureFlags offered) {
    return fmt::format("Device does not support format {} in {} for {} (supports {})",
                       vk_format_name(format), where, format_feature_text(required),
                       format_feature_text(offered));
}

}  // namespace

std::span<const FormatRequirement> required_formats() {
    return kRequiredFormats;
}

std::uint64_t device_local_memory(const VkPhysicalDeviceMemoryProperties& memory) {
    std::uint64_t total = 0;
    // Only device-local heaps count, and the VK_MAX_MEMORY_HEAPS bound keeps the loop inside the
    // fixed heap array. Example: an 8 GiB device-local heap and a 16 GiB host heap give 8 GiB.
    for (std::uint32_t i = 0; i < memory.memoryHeapCount && i < VK_MAX_MEMORY_HEAPS; ++i) {
        if (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) {
            total += memory.memoryHeaps[i].size;
        }
    }
    return total;
}

RenderResult<QueueIndices> check_device(const DeviceFacts& facts,
                                        std::uint64_t gpu_memory_required) {
    const auto& f = facts.features;
    if (!f.largePoints || !f.samplerAnisotropy || !f.textureCompressionBC) {
        return unsuitable("Device is missing a required feature");
    }
    // Host memory shared with the GPU does not count toward gpu_memory_required.
    if (const std::uint64_t has = device_local_memory(facts.memory); has < gpu_memory_required) {
        // Which setting asks for how much, against what the device has: the
        // player can lower the one or learn the device is too small.
        return unsuitable(fmt::format(
            "Not enough memory: gpu_memory_required is {} bytes, the device has {} bytes",
            gpu_memory_required, has));
    }
    auto queues = choose_queues(facts.queue_families, facts.can_present);
    if (!queues) return unsuitable(queues.error());

    // A missing swapchain extension gives text like "Extension VK_KHR_swapchain (revision <n>)
    // missing" with kind MissingExtensions, not DeviceNotSuitable, so choose_physical_device adds
    // no device name to it.
    const WantedExtension swapchain{VK_KHR_SWAPCHAIN_EXTENSION_NAME, VK_KHR_SWAPCHAIN_SPEC_VERSION};
    if (auto missing = missing_extension_text({&swapchain, 1}, facts.extensions, " missing");
        !missing.empty()) {
        return render_fail(RenderError::missing_extensions(std::move(missing)));
    }

    if (facts.properties.limits.maxColorAttachments == 0) {
        return unsuitable("Not enough color attachments available");
    }
    if (facts.properties.limits.maxFramebufferLayers == 0) {
        return unsuitable("Not enough framebuffer layers");
    }

    for (const auto& req : kRequiredFormats) {
        const VkFormatProperties offered = facts.format_properties(req.format);
        // All required bits must be offered: with required COLOR_ATTACHMENT and offered
        // COLOR_ATTACHMENT | BLIT_DST the AND equals the requirement, while offered SAMPLED_IMAGE
        // alone ANDs to zero and fails.
        if ((offered.linearTilingFeatures & req.linear) != req.linear) {
            return unsuitable(format_failure(req.format, "linear tiling", req.linear,
                                             offered.linearTilingFeatures));
        }
        if ((offered.optimalTilingFeatures & req.optimal) != req.optimal) {
            return unsuitable(format_failure(req.format, "optimal tiling", req.optimal,
                                             offered.optimalTilingFeatures));
        }
        if ((offered.bufferFeatures & req.buffer) != req.buffer) {
            return unsuitable(
                format_failure(req.format, "buffers", req.buffer, offered.bufferFeatures));
        }
    }
    return *queues;
}

std::vector<std::string> device_report(const VkPhysicalDeviceProperties& properties,
                                       const QueueIndices& q,
                                       const VkPhysicalDeviceMemoryProperties& memory) {
    std::vector<std::string> lines;
    lines.push_back(fmt::format("Using Graphics device: {}", properties.deviceName));
    lines.push_back(fmt::format(
        "Graphics Queues: Graphics({}[{}]), Present({}[{}]), Transfer({}[{}])", q.graphics.family,
        q.graphics.index, q.present.family, q.present.index, q.transfer.family, q.transfer.index));
    for (std::uint32_t i = 0; i < memory.memoryHeapCount && i < VK_MAX_MEMORY_HEAPS; ++i) {
        const auto& heap = memory.memoryHeaps[i];
        // heap.size >> 20 gives whole MiB rounded down: 8589934592 bytes prints as 8192MB.
        lines.push_back(fmt::format(
            "Heap type {} = {}MB - {}", i, heap.size >> 20,
            (heap.flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) ? "Device Local" : "Shared with Host"));
    }
    for (std::uint32_t i = 0; i < memory.memoryTypeCount && i < VK_MAX_MEMORY_TYPES; ++i) {
        const auto& type = memory.memoryTypes[i];
        // Each set flag adds its word and a space, so the text ends in a space, and a type with
        // none of these flags prints nothing after the dash.
        std::string words;
        if (type.propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) words += "DeviceLocal ";
        if (type.propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) words += "HostVisible ";
        if (type.propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) words += "HostCoherent ";
        if (type.propertyFlags & VK_MEMORY_PROPERTY_HOST_CACHED_BIT) words += "HostCached ";
        if (type.propertyFlags & VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT) {
            words += "LazilyAllocated ";
        }
        lines.push_back(fmt::format("Memory type {} on heap {} - {}", i, type.heapIndex, words));
    }
    return lines;
}

RenderResult<DeviceFacts> gather_device_facts(const Instance& instance, VkPhysicalDevice device,
                                              VkSurfaceKHR surface) {
    const InstanceFunctions& vk = instance.fns();
    DeviceFacts facts;
    vk.vkGetPhysicalDeviceProperties(device, &facts.properties);
    vk.vkGetPhysicalDeviceFeatures(device, &facts.features);
    vk.vkGetPhysicalDeviceMemoryProperties(device, &facts.memory);

    std::uint32_t family_count = 0;
    // Count first, then data; the second resize keeps only the entries the driver wrote.
    vk.vkGetPhysicalDeviceQueueFamilyProperties(device, &family_count, nullptr);
    facts.queue_families.resize(family_count);
    vk.vkGetPhysicalDeviceQueueFamilyProperties(device, &family_count, facts.queue_families.data());
    facts.queue_families.resize(family_count);

    // With no surface every family counts as able to present, so headless use is not limited by
    // present support.
    facts.can_present.assign(family_count, surface == VK_NULL_HANDLE);
    if (surface != VK_NULL_HANDLE) {
        // This is an extension function that may be null, so it is tested before the first call.
        if (vk.vkGetPhysicalDeviceSurfaceSupportKHR == nullptr) {
            return render_fail(RenderError::wrap(
                RenderError::Kind::VulkanLoader,
                "Vulkan entry point not found: vkGetPhysicalDeviceSurfaceSupportKHR"));
        }
        for (std::uint32_t i = 0; i < family_count; ++i) {
            VkBool32 supported = VK_FALSE;
            VESSIK_VK_TRY(vk.vkGetPhysicalDeviceSurfaceSupportKHR(device, i, surface, &supported));
            facts.can_present[i] = supported == VK_TRUE;
        }
    }

    auto extensions = enumerate<VkExtensionProperties>(
        "vkEnumerateDeviceExtensionProperties", [&](std::uint32_t* count, auto* data) {
            return vk.vkEnumerateDeviceExtensionProperties(device, nullptr, count, data);
        });
    if (!extensions) return render_fail(extensions.error());
    facts.extensions = std::move(*extensions);

    // The function pointer and device are captured by value, so the callable still works after
    // this returns; each call asks the driver again.
    facts.format_properties = [get = vk.vkGetPhysicalDeviceFormatProperties,
                               device](VkFormat format) {
        VkFormatProperties props{};
        get(device, format, &props);
        return props;
    };
    return facts;
}

RenderResult<PhysicalDevice> choose_physical_device(const Instance& instance, VkSurfaceKHR surface,
                                                    const Settings& settings) {
    auto devices = enumerate<VkPhysicalDevice>(
        "vkEnumeratePhysicalDevices", [&](std::uint32_t* count, auto* data) {
            return instance.fns().vkEnumeratePhysicalDevices(instance.handle(), count, data);
        });
    if (!devices) return render_fail(devices.error());

    // Why the last device was passed over: with one device, as most machines
    // have, that is the requirement the player must know about.
    std::optional<RenderError> rejected;
    // Devices are tried in enumeration order and the first to pass wins; suitable devices are not
    // ranked against each other.
    for (VkPhysicalDevice device : *devices) {
        auto facts = gather_device_facts(instance, device, surface);
        // A device whose facts cannot be gathered is only logged; it leaves rejected unchanged.
        if (!facts) {
            QNR_LOG_INFO(kPhysicalTarget, "{}", facts.error().text());
            continue;
        }
        auto queues = check_device(*facts, settings.gpu_memory_required);
        if (!queues) {
            QNR_LOG_INFO(kPhysicalTarget, "{}", queues.error().text());
            const RenderError& why = queues.error();
            // DeviceNotSuitable reasons get the device name in front, as "<deviceName>: <reason>";
            // other kinds are kept as they are. Each rejection overwrites the last.
            rejected = why.kind() == RenderError::Kind::DeviceNotSuitable
                           ? RenderError::device_not_suitable(
                                 fmt::format("{}: {}", facts->properties.deviceName, why.inner()))
                           : why;
            continue;
        }
        PhysicalDevice chosen{device, facts->properties, facts->memory, *queues};
        // Taken from the graphics queue's family; in Vulkan a value of zero means that family does
        // not support timestamps.
        chosen.graphics_timestamp_bits =
            facts->queue_families[queues->graphics.family].timestampValidBits;
        for (const auto& line : device_report(chosen.properties, chosen.queues, chosen.memory)) {
            QNR_LOG_INFO(kPhysicalTarget, "{}", line);
        }
        return chosen;
    }
    // A device rejected by check_device gives its reason; with no devices, or only gather
    // failures, the result is the generic NoSuitableDevice.
    if (rejected) return render_fail(std::move(*rejected));
    return render_fail(RenderError::Kind::NoSuitableDevice);
}

}  // namespace vessik::render
