#pragma once
// How the debug report maps the configured log level onto report flags, and
// how a report becomes a log line. Kept apart from the callback so that the
// rules can be checked without a driver.

#include <optional>
#include <string_view>

#include "common/log.hpp"
#include "render/renderer/vk.hpp"
#include "render/settings.hpp"

namespace vessik::render {

inline constexpr std::string_view kSetupTarget = "vessik_render::renderer::setup";

// The report flags requested for a configured level (each level adds one).
VkDebugReportFlagsEXT debug_report_flags(VulkanLogLevel level);

// The log level of a report: its first flag among error, warning, performance
// warning, information, debug; nothing when it carries none of them.
std::optional<qnr::log::Level> debug_report_log_level(VkDebugReportFlagsEXT flags);

// Logs the report and tells Vulkan whether to abort the call that raised it
// (errors and warnings abort).
VkBool32 handle_debug_report(VkDebugReportFlagsEXT flags, std::string_view message);

// The function registered with vkCreateDebugReportCallbackEXT.
VKAPI_ATTR VkBool32 VKAPI_CALL debug_report_callback(VkDebugReportFlagsEXT flags,
                                                     VkDebugReportObjectTypeEXT object_type,
                                                     std::uint64_t object, std::size_t location,
                                                     std::int32_t message_code,
                                                     const char* layer_prefix, const char* message,
                                                     void* user_data);

}  // namespace vessik::render
