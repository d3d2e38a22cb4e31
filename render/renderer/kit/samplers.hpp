#pragma once
// Sampler descriptions by what they are for, instead of a create-info
// filled field by field at every use.

#include "render/renderer/setup/device.hpp"

namespace vessik::render {

struct SamplerDescription {
    VkFilter filter = VK_FILTER_LINEAR;
    VkSamplerMipmapMode mipmap = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    VkSamplerAddressMode address = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    float max_lod = 1.0f;
    // Up to 16 where the device filters in hardware. A software rasteriser
    // (lavapipe) filters anisotropically one probe at a time in code: at the
    // grazing angles of a ground seen from eye height that took it from
    // frames per second to seconds per frame, so CPU devices never get it.
    bool anisotropic = false;
    // Texel coordinates (UI drawing in pixels): no mipmaps, clamped.
    bool unnormalized = false;

    // The create-info for `device`.
    VkSamplerCreateInfo info(const VkPhysicalDeviceProperties& device) const;
};

namespace samplers {
// Linear, clamped, mip levels 0 to 1: the library's own passes.
inline constexpr SamplerDescription kLinearClamp{};
// Texel for texel (depth).
inline constexpr SamplerDescription kNearestClamp{VK_FILTER_NEAREST,
                                                  VK_SAMPLER_MIPMAP_MODE_NEAREST};
// Maps that tile a surface, through every mip level.
inline constexpr SamplerDescription kTiled{VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR,
                                           VK_SAMPLER_ADDRESS_MODE_REPEAT, 10.0f, true};
// UI images addressed in pixels.
inline constexpr SamplerDescription kUiPixels{VK_FILTER_LINEAR,
                                              VK_SAMPLER_MIPMAP_MODE_NEAREST,
                                              VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
                                              0.0f,
                                              false,
                                              true};
}  // namespace samplers

}  // namespace vessik::render
