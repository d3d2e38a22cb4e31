#include "render/renderer/kit/samplers.hpp"

#include <algorithm>

namespace vessik::render {

VkSamplerCreateInfo SamplerDescription::info(const VkPhysicalDeviceProperties& device) const {
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = filter;
    info.minFilter = filter;
    info.mipmapMode = mipmap;
    info.addressModeU = address;
    info.addressModeV = address;
    info.addressModeW = address;
    info.mipLodBias = 0.0f;
    const bool hardware = device.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU;
    info.anisotropyEnable = anisotropic && hardware ? VK_TRUE : VK_FALSE;
    // A device that offers less than 16 would reject the sampler as invalid
    // usage; its own maximum is the closest it can do.
    info.maxAnisotropy = info.anisotropyEnable == VK_TRUE
                             ? std::min(16.0f, device.limits.maxSamplerAnisotropy)
                             : 1.0f;
    info.compareEnable = VK_FALSE;
    info.compareOp = VK_COMPARE_OP_ALWAYS;
    info.minLod = 0.0f;
    info.maxLod = max_lod;
    info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
    info.unnormalizedCoordinates = unnormalized ? VK_TRUE : VK_FALSE;
    return info;
}

}  // namespace vessik::render
