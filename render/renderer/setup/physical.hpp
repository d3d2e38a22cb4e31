#pragma once
// Choosing the physical device. What a device offers is first gathered into
// DeviceFacts; the suitability test and the start-up report are pure functions
// of those facts, so hand-built devices can exercise them without a GPU.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "render/renderer/error.hpp"
#include "render/renderer/setup/instance.hpp"
#include "render/renderer/setup/queues.hpp"
#include "render/settings.hpp"

namespace vessik::render {

inline constexpr std::string_view kPhysicalTarget = "vessik_render::renderer::setup::physical";

struct FormatRequirement {
    VkFormat format;
    VkFormatFeatureFlags linear;
    VkFormatFeatureFlags optimal;
    VkFormatFeatureFlags buffer;
};

// Every format the renderer relies on, in the order they are tested.
std::span<const FormatRequirement> required_formats();

struct DeviceFacts {
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceFeatures features{};
    VkPhysicalDeviceMemoryProperties memory{};
    std::vector<VkQueueFamilyProperties> queue_families;
    std::vector<bool> can_present;  // per queue family
    std::vector<VkExtensionProperties> extensions;
    std::function<VkFormatProperties(VkFormat)> format_properties;
};

// Sum of the sizes of the device-local heaps.
std::uint64_t device_local_memory(const VkPhysicalDeviceMemoryProperties& memory);

// The suitability test; the first failing rule gives the error
// (DeviceNotSuitable with its reason, or MissingExtensions).
RenderResult<QueueIndices> check_device(const DeviceFacts& facts,
                                        std::uint64_t gpu_memory_required);

// The information lines written about the chosen device.
std::vector<std::string> device_report(const VkPhysicalDeviceProperties& properties,
                                       const QueueIndices& queues,
                                       const VkPhysicalDeviceMemoryProperties& memory);

struct PhysicalDevice {
    VkPhysicalDevice handle = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceMemoryProperties memory{};
    QueueIndices queues;
    // 0 when the graphics queue cannot write timestamps.
    std::uint32_t graphics_timestamp_bits = 0;
};

// Reads what one device offers. With a null surface (headless use) nothing
// will be presented, so every family counts as able to present and the
// present role follows the graphics one.
RenderResult<DeviceFacts> gather_device_facts(const Instance& instance, VkPhysicalDevice device,
                                              VkSurfaceKHR surface);

// The first suitable device in enumeration order; unsuitable ones are logged
// and skipped. NoSuitableDevice when none passes.
RenderResult<PhysicalDevice> choose_physical_device(const Instance& instance, VkSurfaceKHR surface,
                                                    const Settings& settings);

}  // namespace vessik::render
