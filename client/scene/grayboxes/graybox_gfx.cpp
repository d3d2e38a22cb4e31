/*
 * Loads graybox meshes, culls them against the camera's frustum every frame and draws the visible
 * ones with a single pipeline. Graybox::create checks the mesh's vertex type and captures its
 * bounds. GrayboxGfx::add appends boxes up to the uniform buffer's record count and keeps boxes_
 * and visible_ the same length. update culls and reports whether the visible set changed, upload
 * writes one record per box at that box's index, and record selects each visible box's record
 * through a dynamic offset into set 1.
 */
#include "client/scene/grayboxes/graybox_gfx.hpp"

#include <string>

#include "render/renderer/kit/descriptor_writer.hpp"
#include "render/renderer/kit/presets.hpp"
#include "render/renderer/kit/vertex_input.hpp"

namespace qnr::client {

namespace vr = vessik::render;

namespace {

using vessik::mesh::Vec3;

// Applies a column-major 4x4 to a point taken with w = 1, so the translation in m[12..14] is
// added. The projective row is not used.
Vec3 transform_point(const Mat4& m, const Vec3& p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// The plane is stored as (a, b, c, d), and the result is ax + by + cz + d, with positive meaning
// inside. It is a true distance only when (a, b, c) has unit length, and the sphere test's
// comparison against the radius relies on that.
float signed_distance(const Plane& plane, const Vec3& p) {
    return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
}

}  // namespace

Result<Graybox> Graybox::create(vr::Services& services, std::array<float, 4> colour,
                                std::array<float, 4> params, const Mat4& model,
                                std::string_view mesh_name) {
    auto mesh = services.resources().load_mesh("graybox", mesh_name);
    if (!mesh) return fail("Failed to load mesh for graybox", mesh.error().to_error());
    // The pipeline reads position and normal at a 24-byte stride; any other
    // vertex layout would be read as garbage.
    if ((*mesh)->vertex_type != vessik::mesh::VertexType::Graybox) {
        return fail("Failed to load mesh for graybox",
                    vr::RenderError::of(vr::RenderError::Kind::WrongVertexType).to_error());
    }
    Graybox box;
    // The bounds are read through *mesh before the next line moves the pointer into the box.
    box.bounds = {(*mesh)->bounding_sphere, (*mesh)->bounding_cuboid};
    box.mesh = std::move(*mesh);
    box.mesh_name = std::string(mesh_name);
    box.model = model;
    box.colour = colour;
    box.params = params;
    return box;
}

bool graybox_visible(const GrayboxBounds& bounds, const Mat4& model,
                     const std::array<Plane, 6>& planes) {
    // When a sphere is present it decides on its own, and the cuboid is only consulted without
    // one. For example, with radius 2 the sphere is culled at distance -3 from a plane but kept at
    // -1.5.
    if (bounds.sphere) {
        const Vec3 centre = transform_point(model, bounds.sphere->center);
        for (const Plane& plane : planes) {
            if (signed_distance(plane, centre) < -bounds.sphere->radius) return false;
        }
        return true;
    }
    if (bounds.cuboid) {
        // A cuboid is seen as soon as one transformed corner lies inside all six planes. Once a
        // plane fails, && skips the rest for that corner.
        for (const Vec3& corner : *bounds.cuboid) {
            const Vec3 p = transform_point(model, corner);
            bool inside = true;
            for (const Plane& plane : planes) inside = inside && signed_distance(plane, p) >= 0.0f;
            if (inside) return true;
        }
        return false;
    }
    // Bounds with neither shape are never culled.
    return true;
}

bool cull_grayboxes(std::span<Graybox> boxes, const std::array<Plane, 6>& planes,
                    std::vector<bool>& bits) {
    // Compared and updated in place: this runs every frame, and the graphics
    // thread allocates nothing in its steady state.
    bool changed = bits.size() != boxes.size();
    if (changed) bits.resize(boxes.size());
    for (std::size_t j = 0; j < boxes.size(); ++j) {
        boxes[j].visible = graybox_visible(boxes[j].bounds, boxes[j].model, planes);
        // bits still holds the previous frame's flags, so only a flip reports a change. For
        // example, bits {1,1,0} and new flags {1,0,0} give true, and bits becomes {1,0,0}.
        if (bits[j] != boxes[j].visible) {
            bits[j] = boxes[j].visible;
            changed = true;
        }
    }
    return changed;
}

Result<std::shared_ptr<GrayboxGfx>> GrayboxGfx::create(vr::Services& services, FrustumView frustum,
                                                       std::uint32_t capacity) {
    // A buffer of no bytes is not a valid Vulkan buffer.
    if (capacity == 0) {
        return fail("Failed to create host-visible buffer for graybox uniforms",
                    vr::RenderError::general("a capacity of 0 grayboxes").to_error());
    }
    auto records = vr::UniformRecords<GrayboxUniforms>::create(services.device(), services.memory(),
                                                               "Graybox Uniforms", capacity,
                                                               vr::Placement::Freeable);
    if (!records)
        return fail("Failed to create host-visible buffer for graybox uniforms",
                    records.error().to_error());
    // On every failure return below, g is released along with whatever it holds by then.
    std::shared_ptr<GrayboxGfx> g(new GrayboxGfx(std::move(frustum), std::move(*records)));
    g->device_ = services.device();
    g->camera_set_ = services.camera_set().set;

    // The set holds one dynamic uniform binding of one record's size. Which record it reads is
    // chosen by the offset passed when record() binds it.
    auto set = services.create_descriptor_set(kGrayboxSet.bindings());
    if (!set) return fail("Failed to create descriptor set for graybox", set.error().to_error());
    g->set_ = std::move(*set);
    vr::DescriptorWriter(g->device_, g->set_.set, kGrayboxSet.view())
        .buffer(kGrayboxSet["Graybox"], g->records_.handle(), g->records_.record_size())
        .write();

    // The camera set's layout becomes set 0 and this set's layout becomes set 1, matching the set
    // indices bound in record().
    vr::PipelineDescription pipeline = vr::presets::opaque_geometry(
        "graybox.vert", "graybox.frag", {services.camera_set().layout, g->set_.layout.get()});
    // The vertex layout comes from GrayboxVertex, the same layout Graybox::create insists on.
    pipeline.vertex_input = vr::vertex_input<vessik::mesh::GrayboxVertex, shaders::graybox_vert>();
    auto built = services.create_pipeline(pipeline);
    if (!built)
        return fail("Failed to create pipeline for graybox rendering", built.error().to_error());
    g->pipeline_ = std::move(*built);
    return g;
}

Status GrayboxGfx::add(Graybox box) {
    // A box without a mesh is refused because record() dereferences every visible box's mesh.
    if (!box.mesh) return fail("a graybox without a mesh cannot be drawn");
    // This check keeps every index below records_.count(), so the offsets used in upload() and
    // record() stay inside the buffer.
    if (boxes_.size() >= records_.count()) {
        return fail("no room for another graybox: the uniform buffer holds " +
                    std::to_string(records_.count()));
    }
    boxes_.push_back(std::move(box));
    // visible_ grows in step with boxes_, so index j means the same box in both vectors.
    visible_.push_back(true);
    return {};
}

// Returns at once for any pass other than its pipeline's. The camera set is bound once. Then, for
// each visible box, the vertex and index buffers are bound and set 1 is rebound with
// records_.offset(j), so the shader reads record j. Hidden boxes are skipped only here, which is
// why any change in visible_ needs a new recording.
void GrayboxGfx::record(vr::Pass pass, VkCommandBuffer commands) {
    if (pass != pipeline_.pass) return;
    const auto& fns = device_->fns();
    fns.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.pipeline.get());
    fns.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.layout.get(),
                                0, 1, &camera_set_, 0, nullptr);
    for (std::size_t j = 0; j < boxes_.size(); ++j) {
        if (!visible_[j]) continue;
        const vr::GpuMesh& mesh = *boxes_[j].mesh;
        const VkBuffer vertices = mesh.vertex_buffer.handle();
        const VkDeviceSize offset = 0;
        fns.vkCmdBindVertexBuffers(commands, 0, 1, &vertices, &offset);
        fns.vkCmdBindIndexBuffer(commands, mesh.index_buffer.handle(), 0, vr::GpuMesh::kIndexType);
        const auto dynamic_offset =
            static_cast<std::uint32_t>(records_.offset(static_cast<std::uint32_t>(j)));
        fns.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS,
                                    pipeline_.layout.get(), 1, 1, &set_.set, 1, &dynamic_offset);
        fns.vkCmdDrawIndexed(commands, mesh.index_count, 1, 0, 0, 0);
    }
}

vr::RenderResult<bool> GrayboxGfx::update(vr::RenderParams&, const vr::RenderStats&) {
    const std::array<Plane, 6> planes = frustum_.planes();
    // Returns true when a box entered or left the view, so the command buffers recorded with the
    // old flags get replaced.
    return cull_grayboxes(boxes_, planes, visible_);
}

// Writes the record of every box, hidden or not, at the box's own index. It stops at the first
// failed write and returns that error.
vr::RenderStatus GrayboxGfx::upload() {
    for (std::size_t j = 0; j < boxes_.size(); ++j) {
        const GrayboxUniforms record{boxes_[j].model, boxes_[j].colour, boxes_[j].params};
        if (auto written = records_.write(static_cast<std::uint32_t>(j), record); !written)
            return written;
    }
    return {};
}

}  // namespace qnr::client
