/*
 * Checks check_device and device_report against a fake DeviceFacts that meets every rule. Each
 * test breaks one or more facts and compares the reason text or the report lines, which also shows
 * which rule is checked first. Format support comes from a lambda that reads the fixture's own
 * format map, so tests can edit that map after construction.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "render/renderer/setup/physical.hpp"

namespace vessik::render {
namespace {

// One MiB, 1048576 bytes; the heap sizes and the required memory are counted in it.
constexpr std::uint64_t kMiB = 1 << 20;

// A device that passes every rule; each test breaks one.
struct FakeDevice {
    // The two device-local heaps, 6 and 3 MiB, add up to the 9 MiB that reason requires by
    // default. The single queue family offers graphics, transfer and presentation, so every queue
    // index is 0. Each required format gets exactly the features it is required to have, and no
    // memory types are listed.
    FakeDevice() {
        facts.features.largePoints = VK_TRUE;
        facts.features.samplerAnisotropy = VK_TRUE;
        facts.features.textureCompressionBC = VK_TRUE;
        facts.properties.limits.maxColorAttachments = 8;
        facts.properties.limits.maxFramebufferLayers = 2048;
        std::strcpy(facts.properties.deviceName, "Fake GPU");
        facts.memory.memoryHeapCount = 2;
        facts.memory.memoryHeaps[0] = {6 * kMiB, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
        facts.memory.memoryHeaps[1] = {3 * kMiB, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
        facts.memory.memoryTypeCount = 0;
        VkQueueFamilyProperties family{};
        family.queueFlags = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_TRANSFER_BIT;
        family.queueCount = 1;
        facts.queue_families = {family};
        facts.can_present = {true};
        VkExtensionProperties swapchain{};
        std::strcpy(swapchain.extensionName, VK_KHR_SWAPCHAIN_EXTENSION_NAME);
        swapchain.specVersion = 70;
        facts.extensions = {swapchain};
        for (const auto& req : required_formats()) {
            formats[req.format] = {req.linear, req.optimal, req.buffer};
        }
        // The lambda reads the formats map of this object, so entries changed after construction
        // are what check_device sees.
        facts.format_properties = [this](VkFormat f) { return formats[f]; };
    }
    DeviceFacts facts;
    std::map<VkFormat, VkFormatProperties> formats;
};

// Returns "suitable" on success and otherwise the error text, so tests can compare plain strings.
std::string reason(const FakeDevice& d, std::uint64_t required = 9 * kMiB) {
    auto r = check_device(d.facts, required);
    return r ? "suitable" : r.error().text();
}

TEST(DeviceCheck, SuitableDeviceAndExactMemory) {
    FakeDevice d;
    auto q = check_device(d.facts, 9 * kMiB);  // the heaps add up to exactly this
    ASSERT_TRUE(q) << q.error().text();
    EXPECT_EQ(*q, (QueueIndices{{0, 0}, {0, 0}, {0, 0}}));
    // 9 MiB is 9437184 bytes, so the exact total passes and one byte more is refused with both
    // numbers in the text.
    EXPECT_EQ(reason(d, 9 * kMiB + 1),
              "Device not suitable: 'Not enough memory: gpu_memory_required is 9437185 bytes, the "
              "device has 9437184 bytes'");
}

TEST(DeviceCheck, HostHeapsDoNotCount) {
    FakeDevice d;
    // With its flags cleared, heap 1 no longer counts, leaving 6 MiB against the 9 required.
    d.facts.memory.memoryHeaps[1].flags = 0;
    EXPECT_EQ(reason(d).substr(0, 40), "Device not suitable: 'Not enough memory:");
}

TEST(DeviceCheck, EachMissingFeatureFails) {
    for (VkBool32 VkPhysicalDeviceFeatures::*feature :
         {&VkPhysicalDeviceFeatures::largePoints, &VkPhysicalDeviceFeatures::samplerAnisotropy,
          &VkPhysicalDeviceFeatures::textureCompressionBC}) {
        // A fresh device for each member pointer, so exactly one feature is missing at a time.
        FakeDevice d;
        d.facts.features.*feature = VK_FALSE;
        EXPECT_EQ(reason(d), "Device not suitable: 'Device is missing a required feature'");
    }
}

TEST(DeviceCheck, FirstFailingRuleDecides) {
    FakeDevice d;
    d.facts.extensions.clear();
    d.facts.properties.limits.maxColorAttachments = 0;
    d.facts.can_present = {false};
    // Presentation, extensions and colour attachments all fail here, but the presentation queue is
    // checked first. Once presentation is fixed, the missing extension is reported before the
    // limit, and under its own prefix.
    EXPECT_EQ(reason(d), "Device not suitable: 'No suitable presentation queue found'");
    d.facts.can_present = {true};
    EXPECT_EQ(reason(d),
              "Vulkan Extensions Missing: 'Extension VK_KHR_swapchain (revision 70) missing'");
}

TEST(DeviceCheck, Limits) {
    FakeDevice d;
    d.facts.properties.limits.maxColorAttachments = 0;
    EXPECT_EQ(reason(d), "Device not suitable: 'Not enough color attachments available'");
    // One colour attachment is enough, so the next limit in line, framebuffer layers, is the one
    // reported.
    d.facts.properties.limits.maxColorAttachments = 1;
    d.facts.properties.limits.maxFramebufferLayers = 0;
    EXPECT_EQ(reason(d), "Device not suitable: 'Not enough framebuffer layers'");
}

TEST(DeviceCheck, FormatFailuresNameFormatTilingAndFeatures) {
    {
        FakeDevice d;
        d.formats[VK_FORMAT_BC7_UNORM_BLOCK].optimalTilingFeatures = VK_FORMAT_FEATURE_BLIT_SRC_BIT;
        EXPECT_EQ(reason(d),
                  "Device not suitable: 'Device does not support format VK_FORMAT_BC7_UNORM_BLOCK "
                  "in optimal tiling for SAMPLED_IMAGE (supports BLIT_SRC)'");
    }
    {
        FakeDevice d;
        d.formats[VK_FORMAT_R32G32B32_SFLOAT].bufferFeatures = 0;
        // Buffer features are named as "in buffers" instead of a tiling, and an empty feature set
        // is printed as "(empty)".
        EXPECT_EQ(reason(d),
                  "Device not suitable: 'Device does not support format "
                  "VK_FORMAT_R32G32B32_SFLOAT in buffers for VERTEX_BUFFER (supports (empty))'");
    }
}

TEST(DeviceCheck, ReportLines) {
    FakeDevice d;
    auto& m = d.facts.memory;
    // 256 MiB plus 5 bytes is shown as 256MB, so heap sizes are printed in whole MB, and flags 0
    // read "Shared with Host".
    m.memoryHeaps[1] = {256 * kMiB + 5, 0};
    m.memoryTypeCount = 2;
    m.memoryTypes[0] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0};
    m.memoryTypes[1] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT |
                            VK_MEMORY_PROPERTY_HOST_CACHED_BIT,
                        1};
    // device_report takes the queue indices directly instead of from check_device. Each memory
    // type line puts a space after every flag name, including the last.
    const auto lines = device_report(d.facts.properties, {{2, 0}, {0, 1}, {1, 0}}, m);
    const std::vector<std::string> expected = {
        "Using Graphics device: Fake GPU",
        "Graphics Queues: Graphics(0[1]), Present(1[0]), Transfer(2[0])",
        "Heap type 0 = 6MB - Device Local",
        "Heap type 1 = 256MB - Shared with Host",
        "Memory type 0 on heap 0 - DeviceLocal ",
        "Memory type 1 on heap 1 - HostVisible HostCoherent HostCached ",
    };
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace vessik::render
