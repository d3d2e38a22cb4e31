#include "client/graphics/terrain_gfx.hpp"

#include <algorithm>
#include <string>

namespace qnr::client {

namespace render = vessik::render;

namespace {

VkSamplerCreateInfo terrain_sampler(const VkPhysicalDeviceProperties& device) {
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.mipLodBias = 0.0f;
    // A software rasteriser (lavapipe) filters anisotropically one probe at a
    // time in code; with the ground seen at grazing angles from eye height
    // that took it from frames per second to seconds per frame. GPUs do it in
    // the texture units, so only they get it.
    info.anisotropyEnable = device.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU ? VK_TRUE : VK_FALSE;
    // A device that offers less than 16 would reject the sampler as invalid
    // usage; its own maximum is the closest it can do.
    info.maxAnisotropy = std::min(16.0f, device.limits.maxSamplerAnisotropy);
    info.compareEnable = VK_FALSE;
    info.compareOp = VK_COMPARE_OP_ALWAYS;
    info.minLod = 0.0f;
    info.maxLod = 10.0f;
    info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
    info.unnormalizedCoordinates = VK_FALSE;
    return info;
}

}  // namespace

Result<std::shared_ptr<TerrainGfx>> TerrainGfx::create(render::Renderer& renderer,
                                                       VkDescriptorSetLayout camera_layout,
                                                       VkDescriptorSet camera_set) {
    std::shared_ptr<TerrainGfx> t(new TerrainGfx());
    t->device_ = renderer.device();
    t->camera_set_ = camera_set;

    auto heights = renderer.load_buffer(VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT, "sample_terrain");
    if (!heights)
        return fail("Failed to load uniform texel buffer for terrain", heights.error().to_error());
    t->heights_ = std::move(*heights);

    auto view = renderer.buffer_view(*t->heights_, VK_FORMAT_R16_UINT);
    if (!view) return fail("Failed to get buffer view of terrain buffer", view.error().to_error());
    t->heights_view_ = std::move(*view);

    auto sampler = renderer.create_sampler(terrain_sampler(t->device_->physical().properties));
    if (!sampler) return fail("Failed to create sampler for terrain", sampler.error().to_error());
    t->sampler_ = std::move(*sampler);

    for (std::size_t i = 0; i < kLawnTextures.size(); ++i) {
        const std::string name(kLawnTextures[i]);
        auto texture = renderer.load_texture(name);
        if (!texture) return fail("Failed to load texture: " + name, texture.error().to_error());
        t->textures_[i] = std::move(*texture);
        auto image_view = renderer.image_view(*t->textures_[i]);
        if (!image_view)
            return fail("Failed to get image view on texture: " + name,
                        image_view.error().to_error());
        t->views_[i] = std::move(*image_view);
    }

    std::array<render::DescriptorBinding, 1 + kLawnTextures.size()> bindings{};
    bindings[0] = {0, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT};
    for (std::uint32_t b = 1; b < bindings.size(); ++b) {
        bindings[b] = {b, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                       VK_SHADER_STAGE_FRAGMENT_BIT};
    }
    auto set = renderer.create_descriptor_set(bindings);
    if (!set)
        return fail("Failed to create descriptor set for terrain rendering",
                    set.error().to_error());
    t->set_ = std::move(*set);

    const VkBufferView texel_view = t->heights_view_.get();
    std::array<VkDescriptorImageInfo, kLawnTextures.size()> images{};
    std::array<VkWriteDescriptorSet, 1 + kLawnTextures.size()> writes{};
    for (std::size_t b = 0; b < writes.size(); ++b) {
        writes[b].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[b].dstSet = t->set_.set;
        writes[b].dstBinding = static_cast<std::uint32_t>(b);
        writes[b].descriptorCount = 1;
        writes[b].descriptorType = bindings[b].type;
    }
    writes[0].pTexelBufferView = &texel_view;
    for (std::size_t i = 0; i < images.size(); ++i) {
        images[i] = {t->sampler_.get(), t->views_[i].get(),
                     VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        writes[i + 1].pImageInfo = &images[i];
    }
    t->device_->fns().vkUpdateDescriptorSets(
        t->device_->handle(), static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);

    render::PipelineDescription pipeline;
    pipeline.set_layouts = {camera_layout, t->set_.layout.get()};
    pipeline.vertex_shader = "terrain.vert";
    pipeline.fragment_shader = "terrain.frag";
    pipeline.blend_modes = {render::BlendMode::Off, render::BlendMode::Off, render::BlendMode::Off};
    pipeline.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    pipeline.cull_mode = VK_CULL_MODE_BACK_BIT;
    pipeline.front_face = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    pipeline.depth = render::DepthMode{true, true};
    pipeline.pass = render::PassSelector::Geometry;
    auto built = renderer.create_pipeline(pipeline);
    if (!built)
        return fail("Failed to create render pipeline for terrain rendering",
                    built.error().to_error());
    t->pipeline_ = std::move(*built);
    return t;
}

void TerrainGfx::record_geometry(VkCommandBuffer commands) {
    const auto& fns = device_->fns();
    fns.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.pipeline.get());
    const std::array<VkDescriptorSet, 2> sets = {camera_set_, set_.set};
    fns.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.layout.get(),
                                0, static_cast<std::uint32_t>(sets.size()), sets.data(), 0,
                                nullptr);
    fns.vkCmdDraw(commands, kTerrainVertexCount, 1, 0, 0);
}

}  // namespace qnr::client
