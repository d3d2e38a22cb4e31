/*
 * Draws the ground from a height field held in a texel buffer, covered by the lawn textures, as
 * patches picked by level of detail. create loads the heights, a sampler and the textures. It then
 * builds host-visible index, indirect-draw and patch-table buffers, fills them once through
 * choose_patches, writes the descriptor set and builds the pipeline with the camera set as set 0.
 * Each upload reruns choose_patches from camera_, so the indirect commands and the patch table
 * follow the view. record_geometry then issues one indexed indirect draw per slot.
 */
#include "client/graphics/terrain_gfx.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/log.hpp"

namespace qnr::client {

namespace render = vessik::render;

namespace {

constexpr const char* kTarget = "qnr_client::graphics::terrain";

// Built from the physical device's properties, so anisotropy is decided per device.
VkSamplerCreateInfo terrain_sampler(const VkPhysicalDeviceProperties& device) {
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    // All five maps tile the lawn. Clamping at their edges would keep every
    // filter footprint, and at a distance every coarse mip texel, from
    // reaching across the repeat, and the far lawn would show a grid.
    info.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    info.addressModeV = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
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
    // Sampling stops at mip level 10, so any levels smaller than that are never read.
    info.maxLod = 10.0f;
    // Only used by border address modes, which none of the three axes uses.
    info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
    info.unnormalizedCoordinates = VK_FALSE;
    return info;
}

}  // namespace

Result<std::shared_ptr<TerrainGfx>> TerrainGfx::create(
    render::Renderer& renderer, const TerrainHeights& heights, VkDescriptorSetLayout camera_layout,
    VkDescriptorSet camera_set, const CameraUniforms& camera, float max_error_pixels) {
    std::shared_ptr<TerrainGfx> t(new TerrainGfx(heights, camera, max_error_pixels));
    t->device_ = renderer.device();
    t->camera_set_ = camera_set;

    auto buffer = renderer.load_buffer(VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT, "sample_terrain");
    if (!buffer)
        return fail("Failed to load uniform texel buffer for terrain", buffer.error().to_error());
    t->heights_ = std::move(*buffer);

    // Each height is read by the vertex shader as one 16-bit unsigned integer.
    auto view = renderer.buffer_view(*t->heights_, VK_FORMAT_R16_UINT);
    if (!view) return fail("Failed to get buffer view of terrain buffer", view.error().to_error());
    t->heights_view_ = std::move(*view);

    auto sampler = renderer.create_sampler(terrain_sampler(t->device_->physical().properties));
    if (!sampler) return fail("Failed to create sampler for terrain", sampler.error().to_error());
    t->sampler_ = std::move(*sampler);

    // Index i ties textures_[i] and views_[i] to descriptor binding i + 1 below. On a failure the
    // already loaded ones go with t.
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

    // Host-visible: together a few kilobytes, rewritten (all but the
    // indices) every frame.
    t->indices_ = patch_indices();
    const auto& dev = t->device_;
    // Sized as two bytes per index, e.g. 6000 indices take 12000 bytes.
    auto index_buffer = render::HostVisibleBuffer::create(
        dev, renderer.memory(), t->indices_.indices.size() * sizeof(std::uint16_t),
        VK_BUFFER_USAGE_INDEX_BUFFER_BIT, render::Placement::Permanent, "terrain patch indices");
    if (!index_buffer)
        return fail("Failed to create terrain patch buffers", index_buffer.error().to_error());
    t->index_buffer_ = std::move(*index_buffer);
    // The indices for every level are written once here; upload never touches this buffer again.
    if (auto w =
            t->index_buffer_->write_array(0, std::span<const std::uint16_t>(t->indices_.indices));
        !w)
        return fail("Failed to create terrain patch buffers", w.error().to_error());
    auto draws = render::HostVisibleBuffer::create(
        dev, renderer.memory(), sizeof(t->draws_), VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT,
        render::Placement::Permanent, "terrain patch draws");
    if (!draws) return fail("Failed to create terrain patch buffers", draws.error().to_error());
    t->draws_buffer_ = std::move(*draws);
    auto table = render::HostVisibleBuffer::create(
        dev, renderer.memory(), sizeof(t->words_), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
        render::Placement::Permanent, "terrain patch table");
    if (!table) return fail("Failed to create terrain patch buffers", table.error().to_error());
    t->table_buffer_ = std::move(*table);
    // Must run after all three buffers exist, since it writes the draws and the table. It gives
    // the first frame valid commands.
    if (auto chosen = t->choose_patches(); !chosen)
        return fail("Failed to create terrain patch buffers", chosen.error().to_error());

    // Binding 0 holds the heights, 1 to 5 the textures, and the last entry the patch table, 7 in
    // all.
    std::array<render::DescriptorBinding, 2 + kLawnTextures.size()> bindings{};
    bindings[0] = {0, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT};
    for (std::uint32_t b = 1; b <= kLawnTextures.size(); ++b) {
        bindings[b] = {b, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                       VK_SHADER_STAGE_FRAGMENT_BIT};
    }
    bindings.back() = {kPatchTableBinding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1,
                       VK_SHADER_STAGE_VERTEX_BIT};
    auto set = renderer.create_descriptor_set(bindings);
    if (!set)
        return fail("Failed to create descriptor set for terrain rendering",
                    set.error().to_error());
    t->set_ = std::move(*set);

    const VkBufferView texel_view = t->heights_view_.get();
    std::array<VkDescriptorImageInfo, kLawnTextures.size()> images{};
    const VkDescriptorBufferInfo table_info{t->table_buffer_->handle(), 0, sizeof(t->words_)};
    std::array<VkWriteDescriptorSet, 2 + kLawnTextures.size()> writes{};
    // Each write copies its binding and type from the matching entry above. texel_view, images and
    // table_info must outlive the update call, since the writes point at them.
    for (std::size_t b = 0; b < writes.size(); ++b) {
        writes[b].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[b].dstSet = t->set_.set;
        writes[b].dstBinding = bindings[b].binding;
        writes[b].descriptorCount = 1;
        writes[b].descriptorType = bindings[b].type;
    }
    writes[0].pTexelBufferView = &texel_view;
    for (std::size_t i = 0; i < images.size(); ++i) {
        images[i] = {t->sampler_.get(), t->views_[i].get(),
                     VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        writes[i + 1].pImageInfo = &images[i];
    }
    writes.back().dstBinding = kPatchTableBinding;
    writes.back().pBufferInfo = &table_info;
    // Done once: the table buffer's handle stays fixed while its contents are rewritten each
    // frame.
    t->device_->fns().vkUpdateDescriptorSets(
        t->device_->handle(), static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);

    render::PipelineDescription pipeline;
    // Set 0 is the camera and set 1 the terrain, the same order record_geometry binds them in.
    pipeline.set_layouts = {camera_layout, t->set_.layout.get()};
    pipeline.vertex_shader = "terrain.vert";
    pipeline.fragment_shader = "terrain.frag";
    pipeline.blend_modes = {render::BlendMode::Off, render::BlendMode::Off, render::BlendMode::Off};
    pipeline.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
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
    // Every patch draws from this one shared 16-bit index buffer; each level is a range of it.
    fns.vkCmdBindIndexBuffer(commands, index_buffer_->handle(), 0, VK_INDEX_TYPE_UINT16);
    // One draw per slot rather than one multi-draw: that would need a
    // device feature, and an empty slot costs the driver next to nothing.
    for (std::uint32_t slot = 0; slot < kPatchCount; ++slot) {
        // Slot s reads the command at s × 20 bytes, the size of VkDrawIndexedIndirectCommand. For
        // example, slot 3 starts at byte 60.
        fns.vkCmdDrawIndexedIndirect(commands, draws_buffer_->handle(),
                                     slot * sizeof(VkDrawIndexedIndirectCommand), 1,
                                     sizeof(VkDrawIndexedIndirectCommand));
    }
}

// Returns choose_patches' status, so a failed buffer write reaches the renderer.
render::RenderStatus TerrainGfx::upload() {
    return choose_patches();
}

render::RenderStatus TerrainGfx::choose_patches() {
    PatchView view;
    view.view_projection = camera_.view_projection;
    view.eye = {camera_.position[0], camera_.position[1], camera_.position[2]};
    // Half the image width over the tangent of half the field of view gives pixels per world unit
    // at distance 1. With a width of 1920 and a fov of π/2, that is 960.
    view.pixels_per_unit = 0.5f * static_cast<float>(camera_.width) / std::tan(0.5f * camera_.fov);
    view.max_error_pixels = max_error_pixels_;
    patches_.select(view, selection_);

    // Clearing first leaves unused slots with an indexCount of 0, which draws nothing. Patches not
    // chosen keep a table word of 0.
    draws_.fill(VkDrawIndexedIndirectCommand{});
    words_.fill(0);
    // Slots are positions in this frame's selection, while words_ is indexed by patch. Each slot
    // must fall within draws_.
    for (std::size_t slot = 0; slot < selection_.draws.size(); ++slot) {
        const PatchDraw& d = selection_.draws[slot];
        // The level picks its range of the shared index buffer.
        draws_[slot].indexCount = indices_.count[d.level];
        draws_[slot].instanceCount = 1;
        draws_[slot].firstIndex = indices_.first[d.level];
        // Each patch's vertices start at patch << kPatchVertexShift, so the same level indices
        // serve every patch.
        draws_[slot].vertexOffset = static_cast<std::int32_t>(d.patch) << kPatchVertexShift;
        words_[d.patch] = pack_patch(d);
    }
    // On a failure, the table write is skipped for this call and the error is returned.
    if (auto w = draws_buffer_->write_one(0, draws_); !w) return w;
    if (auto w = table_buffer_->write_one(0, words_); !w) return w;
    // Logged only when the vertex count changes, not once per frame.
    if (selection_.vertices != logged_vertices_) {
        logged_vertices_ = selection_.vertices;
        QNR_LOG_DEBUG(kTarget, "Ground: {} patches, {} vertices, {} indices",
                      selection_.draws.size(), selection_.vertices, selection_.indices);
    }
    return {};
}

}  // namespace qnr::client
