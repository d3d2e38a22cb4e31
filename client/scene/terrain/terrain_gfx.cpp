/*
 * Builds and drives the ground's GPU side. create_at_detail loads the height samples as a 16-bit
 * texel buffer and the five lawn textures, and writes every detail level's index list once. It
 * then creates the indirect-draw and patch-table buffers and makes a first patch choice so both
 * hold valid contents. Only after that does it write set 1 and build the opaque pipeline on its
 * layout. record binds this state and issues one indirect draw per patch slot. Each frame, upload
 * reruns choose_patches, which asks TerrainPatches for the visible patches and their levels and
 * rewrites the two host-visible buffers in place.
 */
#include "client/scene/terrain/terrain_gfx.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/log.hpp"
#include "render/renderer/kit/descriptor_writer.hpp"
#include "render/renderer/kit/presets.hpp"

namespace qnr::client {

namespace vr = vessik::render;

namespace {

// Log target of the vertex-count message in choose_patches.
constexpr const char* kTarget = "qnr_client::graphics::terrain";

// Built at compile time from the sampler names in kLawnMaps, so entry i is the binding for
// textures_[i] and views_[i].
constexpr auto kLawnBindings = []() consteval {
    std::array<vr::SetBinding, kLawnMaps.size()> out{};
    for (std::size_t i = 0; i < kLawnMaps.size(); ++i) out[i] = kTerrainSet[kLawnMaps[i].sampler];
    return out;
}
();

}  // namespace

Result<std::shared_ptr<TerrainGfx>> TerrainGfx::create(vr::Services& services,
                                                       const TerrainHeights& heights,
                                                       const CameraUniforms& camera) {
    return create_at_detail(services, heights, camera, kTerrainMaxErrorPixels);
}

Result<std::shared_ptr<TerrainGfx>> TerrainGfx::create_at_detail(vr::Services& services,
                                                                 const TerrainHeights& heights,
                                                                 const CameraUniforms& camera,
                                                                 float max_error_pixels) {
    std::shared_ptr<TerrainGfx> t(new TerrainGfx(heights, camera, max_error_pixels));
    t->device_ = services.device();
    t->camera_set_ = services.camera_set().set;
    vr::ResourceManager& resources = services.resources();

    auto buffer = resources.load_buffer(VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT, "sample_terrain");
    if (!buffer)
        return fail("Failed to load uniform texel buffer for terrain", buffer.error().to_error());
    t->heights_ = std::move(*buffer);

    // Each texel is one unsigned 16-bit height sample.
    auto view = vr::ResourceManager::buffer_view(*t->heights_, VK_FORMAT_R16_UINT);
    if (!view) return fail("Failed to get buffer view of terrain buffer", view.error().to_error());
    t->heights_view_ = std::move(*view);

    // All five maps tile the lawn. Clamping at their edges would keep every
    // filter footprint, and at a distance every coarse mip texel, from
    // reaching across the repeat, and the far lawn would show a grid.
    auto sampler = services.create_sampler(vr::samplers::kTiled);
    if (!sampler) return fail("Failed to create sampler for terrain", sampler.error().to_error());
    t->sampler_ = std::move(*sampler);

    for (std::size_t i = 0; i < kLawnMaps.size(); ++i) {
        const std::string name(kLawnMaps[i].texture);
        auto texture = resources.load_texture(name);
        if (!texture) return fail("Failed to load texture: " + name, texture.error().to_error());
        t->textures_[i] = std::move(*texture);
        auto image_view = vr::ResourceManager::image_view(*t->textures_[i]);
        if (!image_view)
            return fail("Failed to get image view on texture: " + name,
                        image_view.error().to_error());
        t->views_[i] = std::move(*image_view);
    }

    // Host-visible: together a few kilobytes, rewritten (all but the
    // indices) every frame.
    t->indices_ = patch_indices();
    const auto& dev = t->device_;
    auto index_buffer = vr::HostVisibleBuffer::create(
        dev, services.memory(), t->indices_.indices.size() * sizeof(std::uint16_t),
        VK_BUFFER_USAGE_INDEX_BUFFER_BIT, vr::Placement::Permanent, "terrain patch indices");
    if (!index_buffer)
        return fail("Failed to create terrain patch buffers", index_buffer.error().to_error());
    t->index_buffer_ = std::move(*index_buffer);
    if (auto w =
            t->index_buffer_->write_array(0, std::span<const std::uint16_t>(t->indices_.indices));
        !w)
        return fail("Failed to create terrain patch buffers", w.error().to_error());
    // Sized for the whole draws_ array, one VkDrawIndexedIndirectCommand per patch slot, since
    // record addresses every slot.
    auto draws = vr::HostVisibleBuffer::create(dev, services.memory(), sizeof(t->draws_),
                                               VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT,
                                               vr::Placement::Permanent, "terrain patch draws");
    if (!draws) return fail("Failed to create terrain patch buffers", draws.error().to_error());
    t->draws_buffer_ = std::move(*draws);
    auto table =
        vr::UniformRecords<PatchWords>::create(dev, services.memory(), "terrain patch table");
    if (!table) return fail("Failed to create terrain patch buffers", table.error().to_error());
    t->table_buffer_ = std::move(*table);
    // Runs the first choice now so the draw and table buffers hold valid commands before the first
    // frame. This needs camera_ to hold a view already.
    if (auto chosen = t->choose_patches(); !chosen)
        return fail("Failed to create terrain patch buffers", chosen.error().to_error());

    auto set = services.create_descriptor_set(kTerrainSet.bindings());
    if (!set)
        return fail("Failed to create descriptor set for terrain rendering",
                    set.error().to_error());
    t->set_ = std::move(*set);
    vr::DescriptorWriter writer(t->device_, t->set_.set, kTerrainSet.view());
    writer.texel_buffer(kTerrainSet["heights"], t->heights_view_.get());
    for (std::size_t i = 0; i < kLawnMaps.size(); ++i) {
        // kLawnBindings[i] pairs with views_[i] through the shared kLawnMaps order, and all five
        // maps use the one tiled sampler.
        writer.image(kLawnBindings[i], t->sampler_.get(), t->views_[i].get());
    }
    writer
        .buffer(kTerrainSet["Patches"], t->table_buffer_->handle(), t->table_buffer_->record_size())
        .write();

    // The layout lists the camera set at 0 and the ground's set at 1, the order in which record
    // binds them.
    auto built = services.create_pipeline(vr::presets::opaque_geometry(
        "terrain.vert", "terrain.frag", {services.camera_set().layout, t->set_.layout.get()}));
    if (!built)
        return fail("Failed to create render pipeline for terrain rendering",
                    built.error().to_error());
    t->pipeline_ = std::move(*built);
    return t;
}

void TerrainGfx::record(vr::Pass pass, VkCommandBuffer commands) {
    if (pass != pipeline_.pass) return;
    const auto& fns = device_->fns();
    fns.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.pipeline.get());
    const std::array<VkDescriptorSet, 2> sets = {camera_set_, set_.set};
    fns.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.layout.get(),
                                0, static_cast<std::uint32_t>(sets.size()), sets.data(), 0,
                                nullptr);
    // Indices are 16-bit, the type patch_indices produces, and each draw adds its vertexOffset to
    // them.
    fns.vkCmdBindIndexBuffer(commands, index_buffer_->handle(), 0, VK_INDEX_TYPE_UINT16);
    // One draw per slot rather than one multi-draw: that would need a
    // device feature, and an empty slot costs the driver next to nothing.
    for (std::uint32_t slot = 0; slot < kPatchCount; ++slot) {
        // Slot k reads the command at byte k * sizeof(VkDrawIndexedIndirectCommand). Its contents
        // change each frame while this recording stays the same.
        fns.vkCmdDrawIndexedIndirect(commands, draws_buffer_->handle(),
                                     slot * sizeof(VkDrawIndexedIndirectCommand), 1,
                                     sizeof(VkDrawIndexedIndirectCommand));
    }
}

vr::RenderStatus TerrainGfx::upload() {
    return choose_patches();
}

vr::RenderStatus TerrainGfx::choose_patches() {
    PatchView view;
    view.view_projection = camera_.view_projection;
    view.eye = {camera_.position[0], camera_.position[1], camera_.position[2]};
    // Gives the pixels spanned by one world unit at distance one. For a view 1920 pixels wide with
    // a field of 1.047 rad, 960 / tan(0.524) is about 1663.
    view.pixels_per_unit = 0.5f * static_cast<float>(camera_.width) / std::tan(0.5f * camera_.fov);
    view.max_error_pixels = max_error_pixels_;
    patches_.select(view, selection_);

    // Zeroing first leaves every slot past the selection with instanceCount 0, so it draws
    // nothing. It also leaves every patch that was not chosen with a zero table word.
    draws_.fill(VkDrawIndexedIndirectCommand{});
    words_.fill(0);
    for (std::size_t slot = 0; slot < selection_.draws.size(); ++slot) {
        const PatchDraw& d = selection_.draws[slot];
        draws_[slot].indexCount = indices_.count[d.level];
        draws_[slot].instanceCount = 1;
        draws_[slot].firstIndex = indices_.first[d.level];
        // Each patch's vertices are numbered from patch << kPatchVertexShift, so one index list
        // per level serves every patch.
        draws_[slot].vertexOffset = static_cast<std::int32_t>(d.patch) << kPatchVertexShift;
        // The table is indexed by patch number, not by slot, because the draws are sorted by
        // distance.
        words_[d.patch] = pack_patch(d);
    }
    // write_one copies the whole draws_ array as a single value at offset 0.
    if (auto w = draws_buffer_->write_one(0, draws_); !w) return w;
    if (auto w = table_buffer_->write(0, words_); !w) return w;
    // Logs only when the vertex count changes, not every frame.
    if (selection_.vertices != logged_vertices_) {
        logged_vertices_ = selection_.vertices;
        QNR_LOG_DEBUG(kTarget, "Ground: {} patches, {} vertices, {} indices",
                      selection_.draws.size(), selection_.vertices, selection_.indices);
    }
    return {};
}

}  // namespace qnr::client
