// The plug-in kit's pieces that decide something on their own: sampler
// descriptions per device, the pipeline presets' pass and blending, and the
// sets read from shaders with the writer's check against them, and vertex
// input from the mesh's vertex types.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

#include "render/renderer/kit/descriptor_writer.hpp"
#include "render/renderer/kit/presets.hpp"
#include "render/renderer/kit/samplers.hpp"
#include "render/renderer/kit/shader_interface.hpp"
#include "render/renderer/kit/vertex_input.hpp"
#include "shaders/kit_set.frag.hpp"
#include "shaders/kit_set.vert.hpp"

namespace vessik::render {
namespace {

// Returns a properties record with only the device type and the anisotropy limit set and every
// other field zeroed, so each sampler description is judged on these two values alone.
VkPhysicalDeviceProperties device(VkPhysicalDeviceType type, float max_anisotropy) {
    VkPhysicalDeviceProperties p{};
    p.deviceType = type;
    p.limits.maxSamplerAnisotropy = max_anisotropy;
    return p;
}

// kTiled is the only description here that asks for anisotropy, and the device decides whether it
// gets it.
TEST(Samplers, AnisotropyOnlyWhereTheDeviceFiltersInHardware) {
    // Each case pairs a device type and its limit with the flag and maximum expected from kTiled.
    // A CPU device with limit 16 gets VK_FALSE and 1.0. A discrete GPU with 16 gets 16, and an
    // integrated GPU with 8 gets 8, so the maximum follows the device's limit rather than a fixed
    // number.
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
        // Repeat addressing does not depend on the device.
        EXPECT_EQ(tiled.addressModeU, VK_SAMPLER_ADDRESS_MODE_REPEAT);
        // A description that does not ask for it never gets it.
        const VkSamplerCreateInfo clamp = samplers::kLinearClamp.info(device(c.type, c.limit));
        EXPECT_EQ(clamp.anisotropyEnable, VK_FALSE);
    }
    // Vulkan only allows unnormalized coordinates with maxLod 0 and nearest mipmapping, so
    // kUiPixels has to carry all three together.
    const VkSamplerCreateInfo ui =
        samplers::kUiPixels.info(device(VK_PHYSICAL_DEVICE_TYPE_CPU, 1.0f));
    EXPECT_EQ(ui.unnormalizedCoordinates, VK_TRUE);
    EXPECT_EQ(ui.maxLod, 0.0f);
    EXPECT_EQ(ui.mipmapMode, VK_SAMPLER_MIPMAP_MODE_NEAREST);
}

TEST(Presets, BlendIntoEveryColourAttachmentOfTheirPass) {
    // The opaque preset holds one blend mode for each colour attachment of the geometry pass, and
    // it writes depth.
    const PipelineDescription opaque = presets::opaque_geometry("a.vert", "a.frag", {});
    EXPECT_EQ(opaque.pass, Pass::Geometry);
    EXPECT_EQ(opaque.blend_modes.size(), colour_attachment_count(Pass::Geometry));
    ASSERT_TRUE(opaque.depth.has_value());
    EXPECT_TRUE(opaque.depth->write);

    // The transparent preset keeps only the single blend mode it is given. It tests depth but does
    // not write it.
    const PipelineDescription sky =
        presets::transparent("b.vert", "b.frag", {}, BlendMode::Additive);
    EXPECT_EQ(sky.pass, Pass::Transparent);
    EXPECT_EQ(sky.blend_modes, std::vector<BlendMode>{BlendMode::Additive});
    ASSERT_TRUE(sky.depth.has_value());
    EXPECT_TRUE(sky.depth->test);
    EXPECT_FALSE(sky.depth->write);
}

// The description of descriptor set 1 is built at compile time from the two generated shader
// headers. Bindings that the shaders declare in other sets are left out.
constexpr auto kSet = shader_set<1, qnr::shaders::kit_set_vert, qnr::shaders::kit_set_frag>();

TEST(ShaderSet, IsTheUnionOfItsShadersBindingsInBindingOrder) {
    const std::span<const DescriptorBinding> b = kSet.bindings();
    ASSERT_EQ(b.size(), 3u);  // set 0's block is not part of it
    EXPECT_EQ(b[0].binding, 0u);
    EXPECT_EQ(b[0].type, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    // Both shaders use binding 0, so its stage flags combine the vertex and fragment bits.
    EXPECT_EQ(b[0].stages, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT);
    EXPECT_EQ(b[1].type, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
    EXPECT_EQ(b[1].stages, VK_SHADER_STAGE_FRAGMENT_BIT);
    EXPECT_EQ(b[2].type, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER);
    EXPECT_EQ(b[2].stages, VK_SHADER_STAGE_VERTEX_BIT);

    // Name lookups are constant expressions. The 80-byte block size is the figure the writer later
    // checks buffer ranges against.
    static_assert(kSet["Block"].binding == 0 && kSet["Block"].block_size == 80);
    static_assert(kSet["table"].binding == 2);
    // needs() counts one set, plus one descriptor of each binding's type.
    static_assert(kSet.needs() == DescriptorNeeds{.sets = 1,
                                                  .uniform_buffers = 1,
                                                  .uniform_texel_buffers = 1,
                                                  .combined_image_samplers = 1});
    // dynamic("Block") moves the block's count from uniform_buffers to dynamic_uniform_buffers and
    // leaves the other counts as they are.
    static_assert(kSet.dynamic("Block").needs() == DescriptorNeeds{.sets = 1,
                                                                   .uniform_texel_buffers = 1,
                                                                   .dynamic_uniform_buffers = 1,
                                                                   .combined_image_samplers = 1});
    // The shaders' names are joined by " + ", and every mismatch message below quotes them.
    EXPECT_EQ(kSet.view().shaders, "kit_set.vert + kit_set.frag");
}

// The writer's check needs no device: only `write` reaches Vulkan.
TEST(ShaderSet, WritesThatDisagreeWithTheShadersNameBothSides) {
    // A non-null handle made from the integer 1. It is never handed to Vulkan, because `write` is
    // not called.
    const VkBuffer buffer = reinterpret_cast<VkBuffer>(std::uintptr_t{1});
    // Writes each binding once with its declared kind, and gives Block its full 80-byte range.
    const auto all = [&](DescriptorWriter& w) {
        w.buffer(kSet["Block"], buffer, 80)
            .image(kSet["picture"], VK_NULL_HANDLE, VK_NULL_HANDLE)
            .texel_buffer(kSet["table"], VK_NULL_HANDLE);
    };
    {
        // A complete set of writes leaves the mismatch text empty.
        DescriptorWriter w({}, VK_NULL_HANDLE, kSet.view());
        all(w);
        EXPECT_EQ(w.mismatch(), "");
    }
    // Each case names the fault, gives the writes that cause it, and lists the fragments its
    // message must contain.
    struct Case {
        const char* fault;
        std::function<void(DescriptorWriter&)> writes;
        std::vector<std::string> said;
    };
    const std::vector<Case> cases = {
        {"a binding left out",
         [&](DescriptorWriter& w) {
             // Writes Block and table but leaves out picture.
             w.buffer(kSet["Block"], buffer).texel_buffer(kSet["table"], VK_NULL_HANDLE);
         },
         {"'picture' (binding 1, a combined image sampler) is written 0 times"}},
        {"a binding written twice",
         [&](DescriptorWriter& w) {
             all(w);
             w.texel_buffer(kSet["table"], VK_NULL_HANDLE);
         },
         {"'table' (binding 2, a uniform texel buffer) is written 2 times"}},
        {"another kind of descriptor",
         [&](DescriptorWriter& w) {
             // Writes a buffer to a binding that the shaders declare as an image sampler.
             w.buffer(kSet["Block"], buffer)
                 .buffer(kSet["picture"], buffer)
                 .texel_buffer(kSet["table"], VK_NULL_HANDLE);
         },
         {"'picture' (binding 1) is a combined image sampler in the shaders",
          "writes a uniform buffer to it"}},
        {"a range short of the block",
         [&](DescriptorWriter& w) {
             // 64 bytes is short of the 80-byte block.
             w.buffer(kSet["Block"], buffer, 64)
                 .image(kSet["picture"], VK_NULL_HANDLE, VK_NULL_HANDLE)
                 .texel_buffer(kSet["table"], VK_NULL_HANDLE);
         },
         {"block 'Block' (binding 0) is 80 bytes", "binds 64"}},
        {"a binding the shaders lack",
         [&](DescriptorWriter& w) {
             all(w);
             // Uses a raw binding number instead of a name lookup, so nothing checks it at compile
             // time and only the writer can flag it.
             w.image(5, VK_NULL_HANDLE, VK_NULL_HANDLE);
         },
         {"writes a combined image sampler to binding 5"}},
    };
    for (const Case& c : cases) {
        DescriptorWriter w({}, VK_NULL_HANDLE, kSet.view());
        c.writes(w);
        const std::string said = w.mismatch();
        // Every message names both sides: the shader files and the C++ that wrote to them.
        EXPECT_NE(said.find("kit_set.vert + kit_set.frag and their C++ disagree"),
                  std::string::npos)
            << c.fault << ": " << said;
        // The message also names this file, the C++ side that made the writes.
        EXPECT_NE(said.find("kit_test.cpp:"), std::string::npos) << c.fault << ": " << said;
        for (const std::string& part : c.said) {
            EXPECT_NE(said.find(part), std::string::npos) << c.fault << ": " << said;
        }
    }
}

TEST(VertexInput, OneAttributePerFieldOfTheMeshVertex) {
    // Attributes come from the fields of the vertex type, matched against the vertex shader's
    // inputs.
    const VertexInput in = vertex_input<mesh::StandardVertex, qnr::shaders::kit_set_vert>();
    EXPECT_EQ(in.stride, sizeof(mesh::StandardVertex));
    ASSERT_EQ(in.attributes.size(), 3u);
    const std::array<VkFormat, 3> formats = {VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT,
                                             VK_FORMAT_R32G32_SFLOAT};
    const std::array<std::uint32_t, 3> offsets = {offsetof(mesh::StandardVertex, pos),
                                                  offsetof(mesh::StandardVertex, normal),
                                                  offsetof(mesh::StandardVertex, uv)};
    // Locations follow field order from 0, all attributes read binding 0, and the offsets are the
    // fields' real offsets in the struct.
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(in.attributes[i].location, i);
        EXPECT_EQ(in.attributes[i].binding, 0u);
        EXPECT_EQ(in.attributes[i].format, formats[i]) << i;
        EXPECT_EQ(in.attributes[i].offset, offsets[i]) << i;
    }
}

}  // namespace
}  // namespace vessik::render
