/*
 * Fills the suns' uniform record from the orbit simulation and draws both sun discs with one
 * pipeline in the transparent pass. create makes the one-record uniform buffer, fills it through
 * upload, then points set 1 at that buffer and builds the pipeline whose layout needs the set.
 * record binds the camera set and set 1 and issues a twelve-vertex draw with no vertex buffer.
 * Each frame, upload reads the sky clock, takes the sky lock just long enough to compute the
 * record, then writes it.
 */
#include "client/scene/suns/suns_gfx.hpp"

#include <cfloat>
#include <cmath>
#include <numbers>

#include "render/renderer/kit/descriptor_writer.hpp"
#include "render/renderer/kit/presets.hpp"

namespace qnr::client {
namespace {

namespace vr = vessik::render;

// Compares component by component against an absolute tolerance, so it only makes sense for unit
// vectors, whose components lie in [-1, 1].
bool within_epsilon(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(a[i] - b[i]) > FLT_EPSILON) return false;
    }
    return true;
}

}  // namespace

Mat4 sun_rotation(const std::array<float, 3>& d) {
    if (within_epsilon(d, {0.0f, 0.0f, 1.0f})) return identity_matrix();
    if (within_epsilon(d, {0.0f, 0.0f, -1.0f})) {
        Mat4 flip = identity_matrix();
        flip[0] = flip[5] = flip[10] = -1.0f;
        return flip;
    }
    // z x d = (-d.y, d.x, 0), z . d = d.z.
    const float s = std::sqrt((1.0f + d[2]) * 2.0f);
    // This is the unnormalised quaternion (z x d, 1 + z . d) divided by its length s. For d = (1,
    // 0, 0), s = sqrt(2) and (x, y, z, w) = (0, 0.707, 0, 0.707), a quarter turn about y. The
    // third group of four below then comes out (1, 0, 0), so +z is carried onto d. As d nears -z,
    // s nears zero, which is why -z is caught before this division.
    const float x = -d[1] / s, y = d[0] / s, z = 0.0f, w = s / 2.0f;
    // clang-format off
    return {1 - 2 * (y * y + z * z), 2 * (x * y + w * z),     2 * (x * z - w * y),     0.0f,
            2 * (x * y - w * z),     1 - 2 * (x * x + z * z), 2 * (y * z + w * x),     0.0f,
            2 * (x * z + w * y),     2 * (y * z - w * x),     1 - 2 * (x * x + y * y), 0.0f,
            0.0f,                    0.0f,                    0.0f,                    1.0f};
    // clang-format on
}

SunsUniforms suns_uniforms(const orbit::OrbitSim& sim, orbit::WallTime now) {
    SunsUniforms u;
    for (std::size_t i = 0; i < 2; ++i) {
        const orbit::Vec3 p = sim.local_position(i, now);
        const float x = static_cast<float>(p.x), y = static_cast<float>(p.y),
                    z = static_cast<float>(p.z);
        const float len = std::sqrt(x * x + y * y + z * z);
        u.sun_rotation[i] = sun_rotation({x / len, y / len, z / len});

        // Spread over the disc's solid angle, the sun's light becomes the
        // radiance of its surface.
        const auto solid_angle =
            static_cast<float>((1.0 - std::cos(sim.angular_radius(i))) * 2.0 * std::numbers::pi);
        const float efficacy = sim.get_body(i).luminous_efficacy;
        const std::array<float, 3> light = sim.light_colour(i);
        // The cap's solid angle is 2π(1 - cos r). For an angular radius of 0.01 rad that is about
        // 3.1e-4 sr, so each channel is the light times the efficacy times roughly 3200, before
        // the fixed factor.
        for (int c = 0; c < 3; ++c) {
            u.sun_colour[i][c] = light[c] * (efficacy / solid_angle) * 0.74f;
        }
        u.sun_colour[i][3] = 0.0f;
        // The tangent of the angular radius, that is, the disc's half-width at unit distance along
        // its direction.
        u.sun_size[i] = static_cast<float>(sim.angular_radius_tan(i));
    }
    return u;
}

Result<std::shared_ptr<SunsGfx>> SunsGfx::create(vr::Services& services, SkyView sky) {
    std::shared_ptr<SunsGfx> s(new SunsGfx(std::move(sky)));
    s->device_ = services.device();
    s->camera_set_ = services.camera_set().set;

    auto uniforms = vr::UniformRecords<SunsUniforms>::create(
        services.device(), services.memory(), "Suns Uniforms", 1, vr::Placement::Freeable);
    if (!uniforms) {
        return fail("Failed to create host visible buffer for suns uniforms",
                    uniforms.error().to_error());
    }
    s->uniforms_.emplace(std::move(*uniforms));
    // Writes the first record here, so the buffer holds the suns from creation on, before any
    // frame's upload.
    if (auto written = s->upload(); !written) {
        return fail("Failed to write sun uniforms to buffer", written.error().to_error());
    }

    auto set = services.create_descriptor_set(kSunsSet.bindings());
    if (!set) return fail("Failed to create descriptor set for suns", set.error().to_error());
    s->set_ = std::move(*set);
    // The descriptor takes the uniform buffer's handle, so it can only be written once uniforms_
    // exists.
    vr::DescriptorWriter(s->device_, s->set_.set, kSunsSet.view())
        .buffer(kSunsSet["Suns"], s->uniforms_->handle(), s->uniforms_->record_size())
        .write();

    auto pipeline = services.create_pipeline(vr::presets::transparent(
        "suns.vert", "suns.frag", {services.camera_set().layout, s->set_.layout.get()},
        vr::BlendMode::Alpha));
    if (!pipeline) {
        return fail("failed to create pipeline for sun rendering", pipeline.error().to_error());
    }
    s->pipeline_.emplace(std::move(*pipeline));
    return s;
}

void SunsGfx::record(vr::Pass pass, VkCommandBuffer cmd) {
    // Records only in the pass the transparent preset gave the pipeline.
    if (pass != pipeline_->pass) return;
    const vr::DeviceFunctions& fn = device_->fns();
    const std::array<VkDescriptorSet, 2> sets = {camera_set_, set_.set};
    fn.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_->pipeline.get());
    fn.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_->layout.get(), 0, 2,
                               sets.data(), 0, nullptr);
    // Twelve vertices, six for each of the two suns, with no vertex or index buffer bound.
    fn.vkCmdDraw(cmd, 12, 1, 0, 0);
}

vr::RenderStatus SunsGfx::upload() {
    SunsUniforms u;
    {
        // The clock is read before the lock is taken. The read guard lives only in this block, so
        // the buffer write below runs without the sky lock held.
        const orbit::WallTime now = sky_.now();
        auto sky = sky_.read();
        u = suns_uniforms(sky->orbit_sim, now);
    }
    return uniforms_->write(0, u);
}

}  // namespace qnr::client
