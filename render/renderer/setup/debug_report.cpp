/*
 * Translates the configured Vulkan log level into debug-report flags and turns each report back
 * into a log line. debug_report_callback is the function the driver calls: it replaces a null
 * message with an empty one and passes the rest to handle_debug_report. That function logs at the
 * level debug_report_log_level picks and decides whether the reporting call aborts.
 */
#include "render/renderer/setup/debug_report.hpp"

namespace vessik::render {

VkDebugReportFlagsEXT debug_report_flags(VulkanLogLevel level) {
    // Error reports are requested at every level; each check below adds one more flag when the
    // level is at or above its threshold.
    VkDebugReportFlagsEXT flags = VK_DEBUG_REPORT_ERROR_BIT_EXT;
    if (level >= VulkanLogLevel::Warning) flags |= VK_DEBUG_REPORT_WARNING_BIT_EXT;
    if (level >= VulkanLogLevel::PerformanceWarning) {
        flags |= VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT;
    }
    if (level >= VulkanLogLevel::Information) flags |= VK_DEBUG_REPORT_INFORMATION_BIT_EXT;
    if (level >= VulkanLogLevel::Debug) flags |= VK_DEBUG_REPORT_DEBUG_BIT_EXT;
    return flags;
}

std::optional<qnr::log::Level> debug_report_log_level(VkDebugReportFlagsEXT flags) {
    using qnr::log::Level;
    // The order of the checks sets the priority: a report carrying both the warning and the
    // information bit logs as Warn.
    if (flags & VK_DEBUG_REPORT_ERROR_BIT_EXT) return Level::Error;
    if (flags & VK_DEBUG_REPORT_WARNING_BIT_EXT) return Level::Warn;
    if (flags & VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT) return Level::Warn;
    if (flags & VK_DEBUG_REPORT_INFORMATION_BIT_EXT) return Level::Info;
    if (flags & VK_DEBUG_REPORT_DEBUG_BIT_EXT) return Level::Debug;
    return std::nullopt;
}

VkBool32 handle_debug_report(VkDebugReportFlagsEXT flags, std::string_view message) {
    if (auto level = debug_report_log_level(flags)) {
        QNR_LOG(*level, kSetupTarget, "\r\n  vk: {}", message);
    }
    // Performance warnings, information and debug reports are logged but never abort the call that
    // raised them.
    const bool abort =
        (flags & (VK_DEBUG_REPORT_ERROR_BIT_EXT | VK_DEBUG_REPORT_WARNING_BIT_EXT)) != 0;
    return abort ? VK_TRUE : VK_FALSE;
}

VKAPI_ATTR VkBool32 VKAPI_CALL debug_report_callback(VkDebugReportFlagsEXT flags,
                                                     VkDebugReportObjectTypeEXT, std::uint64_t,
                                                     std::size_t, std::int32_t, const char*,
                                                     const char* message, void*) {
    return handle_debug_report(flags, message != nullptr ? message : "");
}

}  // namespace vessik::render
