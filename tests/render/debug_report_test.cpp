/*
 * Checks the debug-report setup: how a log level maps to report flags, and what the callback logs
 * and returns for each kind of flag. Also checks how the instance extension list is built, and the
 * text produced for missing extensions and layers. Finally it checks the error chain for a failed
 * Vulkan call. Log output is captured per case and filtered to the setup target, so only lines
 * from the callback are counted.
 */
#include "render/renderer/setup/debug_report.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/renderer/setup/instance.hpp"

namespace vessik::render {
namespace {

// The flags accumulate: each level keeps every bit of the more severe levels and adds its own.
TEST(DebugReport, FlagsGrowWithLevel) {
    constexpr VkDebugReportFlagsEXT E = VK_DEBUG_REPORT_ERROR_BIT_EXT;
    constexpr VkDebugReportFlagsEXT W = VK_DEBUG_REPORT_WARNING_BIT_EXT;
    constexpr VkDebugReportFlagsEXT P = VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT;
    constexpr VkDebugReportFlagsEXT I = VK_DEBUG_REPORT_INFORMATION_BIT_EXT;
    constexpr VkDebugReportFlagsEXT D = VK_DEBUG_REPORT_DEBUG_BIT_EXT;
    EXPECT_EQ(debug_report_flags(VulkanLogLevel::Error), E);
    EXPECT_EQ(debug_report_flags(VulkanLogLevel::Warning), E | W);
    EXPECT_EQ(debug_report_flags(VulkanLogLevel::PerformanceWarning), E | W | P);
    EXPECT_EQ(debug_report_flags(VulkanLogLevel::Information), E | W | P | I);
    EXPECT_EQ(debug_report_flags(VulkanLogLevel::Debug), E | W | P | I | D);
}

TEST(DebugReport, LevelLineAndAbort) {
    using qnr::log::Level;
    struct Case {
        VkDebugReportFlagsEXT flags;
        std::optional<Level> level;
        VkBool32 abort;
    };
    // When several bits are set, the most severe one decides, so error plus debug logs at Error
    // level. Warnings also return VK_TRUE, but a performance warning does not. With zero flags
    // nothing is logged.
    const Case cases[] = {
        {VK_DEBUG_REPORT_ERROR_BIT_EXT | VK_DEBUG_REPORT_DEBUG_BIT_EXT, Level::Error, VK_TRUE},
        {VK_DEBUG_REPORT_WARNING_BIT_EXT, Level::Warn, VK_TRUE},
        {VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT, Level::Warn, VK_FALSE},
        {VK_DEBUG_REPORT_INFORMATION_BIT_EXT, Level::Info, VK_FALSE},
        {VK_DEBUG_REPORT_DEBUG_BIT_EXT, Level::Debug, VK_FALSE},
        {0, std::nullopt, VK_FALSE},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<Level, std::string>> seen;
        // The capture is built inside the loop, so each case starts with an empty list, and
        // records for other targets are ignored.
        qnr::log::ScopedCapture capture([&](const qnr::log::Record& r) {
            if (r.target == kSetupTarget) seen.emplace_back(r.level, std::string(r.message));
        });
        EXPECT_EQ(debug_report_callback(c.flags, VK_DEBUG_REPORT_OBJECT_TYPE_UNKNOWN_EXT, 0, 0, 0,
                                        "layer", "something happened", nullptr),
                  c.abort)
            << c.flags;
        if (c.level) {
            ASSERT_EQ(seen.size(), 1u) << c.flags;
            EXPECT_EQ(seen[0].first, *c.level);
            // The layer prefix does not appear in the line; the message follows a CRLF, two spaces
            // and "vk: ".
            EXPECT_EQ(seen[0].second, "\r\n  vk: something happened");
        } else {
            EXPECT_TRUE(seen.empty());
        }
    }
}

TEST(InstanceExtensions, DebugExtensionOnlyWithDebugOutput) {
    const std::vector<std::string> window = {"VK_KHR_surface", "VK_KHR_xlib_surface"};
    EXPECT_EQ(wanted_instance_extensions(window, false).size(), 2u);
    // The debug-report extension is appended after the window's extensions, only when debug output
    // is requested.
    const auto with_debug = wanted_instance_extensions(window, true);
    ASSERT_EQ(with_debug.size(), 3u);
    EXPECT_EQ(with_debug[2].name, VK_EXT_DEBUG_REPORT_EXTENSION_NAME);
}

TEST(InstanceExtensions, MissingOnesConcatenated) {
    VkExtensionProperties surface{};
    std::strcpy(surface.extensionName, "VK_KHR_surface");
    const VkExtensionProperties available[] = {surface};
    const WantedExtension wanted[] = {
        {"VK_KHR_surface", 25}, {"VK_KHR_xcb_surface", 6}, {"VK_EXT_debug_report", 10}};
    // Extensions are matched by name alone: the available surface reports revision 0 against the
    // 25 wanted and still counts as present. Messages are joined with no separator.
    EXPECT_EQ(
        missing_extension_text(wanted, available, ""),
        "Extension VK_KHR_xcb_surface (revision 6)Extension VK_EXT_debug_report (revision 10)");
    // When nothing in the span is missing, the text is empty.
    EXPECT_EQ(missing_extension_text({wanted, 1}, available, ""), "");
}

TEST(InstanceLayers, TheFirstMissingLayerIsNamedWithTheInstalledOnes) {
    VkLayerProperties installed[2]{};
    std::strcpy(installed[0].layerName, "VK_LAYER_KHRONOS_validation");
    std::strcpy(installed[1].layerName, "VK_LAYER_MESA_overlay");
    const std::vector<std::string> wanted = {"VK_LAYER_KHRONOS_validation", "VK_LAYER_nope",
                                             "VK_LAYER_also_not"};
    // Only the first missing layer is named, although two are missing; the installed layers are
    // joined with a comma and a space.
    EXPECT_EQ(missing_layer_text(wanted, installed),
              "Vulkan layer `VK_LAYER_nope` is not installed (installed: "
              "VK_LAYER_KHRONOS_validation, VK_LAYER_MESA_overlay)");
    EXPECT_EQ(missing_layer_text({wanted.data(), 1}, installed), "");
    EXPECT_EQ(
        missing_layer_text(wanted, {}),
        "Vulkan layer `VK_LAYER_KHRONOS_validation` is not installed (no layer is installed)");
    // The chain says which call failed and then what it lacked.
    EXPECT_EQ(RenderError::vulkan(VK_ERROR_LAYER_NOT_PRESENT, "vkCreateInstance", "layer X")
                  .to_error()
                  .chained(),
              "VK_ERROR_LAYER_NOT_PRESENT: returned by vkCreateInstance: layer X");
}

}  // namespace
}  // namespace vessik::render
