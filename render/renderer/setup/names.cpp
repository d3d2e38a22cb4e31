/*
 * Turns Vulkan result codes, formats and format feature masks into text for errors and logs. The
 * two name functions stringize each listed enumerator through a local QNR_VK_NAME case macro and
 * print anything unlisted by number. format_feature_text walks a fixed table of feature bits and
 * prints the bits the table does not cover in hex.
 */
#include "render/renderer/setup/names.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace vessik::render {

std::string vk_result_name(VkResult result) {
    switch (result) {
// #code stringizes the enumerator, so the text is its exact spelling in the Vulkan headers.
#define QNR_VK_NAME(code) \
    case code:            \
        return #code;
        QNR_VK_NAME(VK_SUCCESS)
        QNR_VK_NAME(VK_NOT_READY)
        QNR_VK_NAME(VK_TIMEOUT)
        QNR_VK_NAME(VK_EVENT_SET)
        QNR_VK_NAME(VK_EVENT_RESET)
        QNR_VK_NAME(VK_INCOMPLETE)
        QNR_VK_NAME(VK_ERROR_OUT_OF_HOST_MEMORY)
        QNR_VK_NAME(VK_ERROR_OUT_OF_DEVICE_MEMORY)
        QNR_VK_NAME(VK_ERROR_INITIALIZATION_FAILED)
        QNR_VK_NAME(VK_ERROR_DEVICE_LOST)
        QNR_VK_NAME(VK_ERROR_MEMORY_MAP_FAILED)
        QNR_VK_NAME(VK_ERROR_LAYER_NOT_PRESENT)
        QNR_VK_NAME(VK_ERROR_EXTENSION_NOT_PRESENT)
        QNR_VK_NAME(VK_ERROR_FEATURE_NOT_PRESENT)
        QNR_VK_NAME(VK_ERROR_INCOMPATIBLE_DRIVER)
        QNR_VK_NAME(VK_ERROR_TOO_MANY_OBJECTS)
        QNR_VK_NAME(VK_ERROR_FORMAT_NOT_SUPPORTED)
        QNR_VK_NAME(VK_ERROR_FRAGMENTED_POOL)
        QNR_VK_NAME(VK_ERROR_UNKNOWN)
        QNR_VK_NAME(VK_ERROR_OUT_OF_POOL_MEMORY)
        QNR_VK_NAME(VK_ERROR_INVALID_EXTERNAL_HANDLE)
        QNR_VK_NAME(VK_ERROR_FRAGMENTATION)
        QNR_VK_NAME(VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS)
        QNR_VK_NAME(VK_ERROR_SURFACE_LOST_KHR)
        QNR_VK_NAME(VK_ERROR_NATIVE_WINDOW_IN_USE_KHR)
        QNR_VK_NAME(VK_SUBOPTIMAL_KHR)
        QNR_VK_NAME(VK_ERROR_OUT_OF_DATE_KHR)
        QNR_VK_NAME(VK_ERROR_INCOMPATIBLE_DISPLAY_KHR)
        QNR_VK_NAME(VK_ERROR_VALIDATION_FAILED_EXT)
#undef QNR_VK_NAME
        default:
            // Codes with no case print as a signed number, e.g. a result of 42 gives
            // "VkResult(42)".
            return fmt::format("VkResult({})", static_cast<int>(result));
    }
}

std::string vk_format_name(VkFormat format) {
    switch (format) {
#define QNR_VK_NAME(code) \
    case code:            \
        return #code;
        // Besides VK_FORMAT_UNDEFINED, the cases cover the formats checked in physical.cpp plus a
        // few others; any other format prints by number, e.g. VK_FORMAT_R8_UNORM gives
        // "VkFormat(9)".
        QNR_VK_NAME(VK_FORMAT_UNDEFINED)
        QNR_VK_NAME(VK_FORMAT_R32G32B32_SFLOAT)
        QNR_VK_NAME(VK_FORMAT_D32_SFLOAT)
        QNR_VK_NAME(VK_FORMAT_A2B10G10R10_UNORM_PACK32)
        QNR_VK_NAME(VK_FORMAT_R8G8B8A8_UNORM)
        QNR_VK_NAME(VK_FORMAT_R8G8B8A8_SRGB)
        QNR_VK_NAME(VK_FORMAT_B8G8R8A8_UNORM)
        QNR_VK_NAME(VK_FORMAT_B8G8R8A8_SRGB)
        QNR_VK_NAME(VK_FORMAT_R16G16B16A16_SFLOAT)
        QNR_VK_NAME(VK_FORMAT_R32G32B32A32_SFLOAT)
        QNR_VK_NAME(VK_FORMAT_BC1_RGB_UNORM_BLOCK)
        QNR_VK_NAME(VK_FORMAT_BC3_UNORM_BLOCK)
        QNR_VK_NAME(VK_FORMAT_BC4_UNORM_BLOCK)
        QNR_VK_NAME(VK_FORMAT_BC5_UNORM_BLOCK)
        QNR_VK_NAME(VK_FORMAT_BC6H_SFLOAT_BLOCK)
        QNR_VK_NAME(VK_FORMAT_BC7_UNORM_BLOCK)
#undef QNR_VK_NAME
        default:
            return fmt::format("VkFormat({})", static_cast<int>(format));
    }
}

std::string format_feature_text(VkFormatFeatureFlags flags) {
    // Table order, not bit value, sets the order of the names in the output.
    static constexpr std::array<std::pair<VkFormatFeatureFlagBits, const char*>, 13> kBits = {{
        {VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, "SAMPLED_IMAGE"},
        {VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT, "STORAGE_IMAGE"},
        {VK_FORMAT_FEATURE_STORAGE_IMAGE_ATOMIC_BIT, "STORAGE_IMAGE_ATOMIC"},
        {VK_FORMAT_FEATURE_UNIFORM_TEXEL_BUFFER_BIT, "UNIFORM_TEXEL_BUFFER"},
        {VK_FORMAT_FEATURE_STORAGE_TEXEL_BUFFER_BIT, "STORAGE_TEXEL_BUFFER"},
        {VK_FORMAT_FEATURE_STORAGE_TEXEL_BUFFER_ATOMIC_BIT, "STORAGE_TEXEL_BUFFER_ATOMIC"},
        {VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT, "VERTEX_BUFFER"},
        {VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT, "COLOR_ATTACHMENT"},
        {VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT, "COLOR_ATTACHMENT_BLEND"},
        {VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT, "DEPTH_STENCIL_ATTACHMENT"},
        {VK_FORMAT_FEATURE_BLIT_SRC_BIT, "BLIT_SRC"},
        {VK_FORMAT_FEATURE_BLIT_DST_BIT, "BLIT_DST"},
        {VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT, "SAMPLED_IMAGE_FILTER_LINEAR"},
    }};
    // Without this a zero mask would give an empty string, which would read as "(supports )" in a
    // format error.
    if (flags == 0) return "(empty)";
    std::string out;
    // rest loses each bit the table names, so only unnamed bits are left for the hex tail.
    VkFormatFeatureFlags rest = flags;
    for (const auto& [bit, name] : kBits) {
        if ((flags & bit) == 0) continue;
        if (!out.empty()) out += " | ";
        out += name;
        rest &= ~static_cast<VkFormatFeatureFlags>(bit);
    }
    // Example: COLOR_ATTACHMENT plus the unlisted VK_FORMAT_FEATURE_TRANSFER_SRC_BIT gives
    // "COLOR_ATTACHMENT | 0x4000"; a mask of only unlisted bits gives just the hex, with no
    // separator.
    if (rest != 0) {
        if (!out.empty()) out += " | ";
        out += fmt::format("{:#x}", rest);
    }
    return out;
}

}  // namespace vessik::render
