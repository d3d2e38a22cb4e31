#pragma once
// Which Vulkan format, and which view swizzle, a DDS texture is uploaded as.
// DX10 files name a DXGI format that maps to the Vulkan format of the same
// layout; legacy files are accepted only as plain 8-bit RGBA in either byte
// order, the BGRA order being swapped back by the view's component mapping.

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan_core.h>

#include <optional>
#include <string>

#include "dds/dds.hpp"

namespace vessik::dds {

struct FormatMatch {
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkComponentMapping components{VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                                  VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};
};

// The Vulkan format for a DXGI format, or nothing for the formats we do not
// upload. BC1 maps to the RGB (alpha-less) block formats.
std::optional<VkFormat> vk_format_for(DxgiFormat format);

// The file's format in words, for logs: "BC7_UNORM", "DXT5", "A8R8G8B8", ...
std::string describe_format(const Dds& dds);

// Logs "Looking to match format <format>" (trace, vessik_render::format) and
// returns the match, or nothing when the format is unsupported (the renderer
// then reports UnsupportedFormat).
std::optional<FormatMatch> match_format(const Dds& dds);

}  // namespace vessik::dds
