// The plug-in kit's pieces that decide something on their own: sampler
// descriptions per device, and the pipeline presets' pass and blending.

#include <gtest/gtest.h>

#include "render/renderer/kit/presets.hpp"
#include "render/renderer/kit/samplers.hpp"

namespace vessik::render {
namespace {

VkPhysicalDeviceProperties device(VkPhysicalDeviceType type, float max_anisotropy) {
    VkPhysicalDeviceProperties p{};
    p.deviceType = type;
    p.limits.maxSamplerAnisotropy = max_anisotropy;
    return p;
}

TEST(Samplers, AnisotropyOnlyWhereTheDeviceFiltersInHardware) {
    struct Case {
        VkPhysicalDeviceType type;
        float limit;
        VkBool32 enabled;
        float max;
    };
    for (const Case& c : {Case{VK_PHYSICAL_DEVICE_TYPE_CPU, 16.0f, VK_FALSE, 1.0f},
                          Case{VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 16.0f, VK_TRUE, 16.0f},
                          Case{VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, 8.0f, VK_TRUE, 8.0f}}) {
        const VkSamplerCreateInfo tiled = samplers::kTiled.info(device(c.type, c.limit));
        EXPECT_EQ(tiled.anisotropyEnable, c.enabled) << c.type;
        EXPECT_EQ(tiled.maxAnisotropy, c.max) << c.type;
        EXPECT_EQ(tiled.addressModeU, VK_SAMPLER_ADDRESS_MODE_REPEAT);
        // A description that does not ask for it never gets it.
        const VkSamplerCreateInfo clamp = samplers::kLinearClamp.info(device(c.type, c.limit));
        EXPECT_EQ(clamp.anisotropyEnable, VK_FALSE);
    }
    const VkSamplerCreateInfo ui =
        samplers::kUiPixels.info(device(VK_PHYSICAL_DEVICE_TYPE_CPU, 1.0f));
    EXPECT_EQ(ui.unnormalizedCoordinates, VK_TRUE);
    EXPECT_EQ(ui.maxLod, 0.0f);
    EXPECT_EQ(ui.mipmapMode, VK_SAMPLER_MIPMAP_MODE_NEAREST);
}

TEST(Presets, BlendIntoEveryColourAttachmentOfTheirPass) {
    const PipelineDescription opaque = presets::opaque_geometry("a.vert", "a.frag", {});
    EXPECT_EQ(opaque.pass, Pass::Geometry);
    EXPECT_EQ(opaque.blend_modes.size(), colour_attachment_count(Pass::Geometry));
    ASSERT_TRUE(opaque.depth.has_value());
    EXPECT_TRUE(opaque.depth->write);

    const PipelineDescription sky =
        presets::transparent("b.vert", "b.frag", {}, BlendMode::Additive);
    EXPECT_EQ(sky.pass, Pass::Transparent);
    EXPECT_EQ(sky.blend_modes, std::vector<BlendMode>{BlendMode::Additive});
    ASSERT_TRUE(sky.depth.has_value());
    EXPECT_TRUE(sky.depth->test);
    EXPECT_FALSE(sky.depth->write);
}

}  // namespace
}  // namespace vessik::render
