#pragma once
// Display names of the Vulkan values that appear in our errors and log lines.

#include <string>
#include <string_view>

#include "render/renderer/vk.hpp"

namespace vessik::render {

// "VK_ERROR_OUT_OF_DEVICE_MEMORY"; unknown codes as "VkResult(<number>)".
std::string vk_result_name(VkResult result);
// "VK_FORMAT_BC7_UNORM_BLOCK" for the formats the library checks; others by number.
std::string vk_format_name(VkFormat format);
// "COLOR_ATTACHMENT | BLIT_DST", or "(empty)"; unknown bits in hex.
std::string format_feature_text(VkFormatFeatureFlags flags);

}  // namespace vessik::render
