/*
 * Builds the camera's uniform block from one CameraView snapshot and the sky light, and derives
 * the per-frame render parameters from that same snapshot. create writes a first block into a
 * one-record uniform buffer and points binding 0 of the renderer's camera set at it. Each update
 * recomputes uniforms_ together with the parameters, and upload copies uniforms_ into the buffer,
 * so upload sends whatever the latest update or resize computed. scene_resize stores the new size
 * and rewrites the buffer at once.
 */
#include "client/scene/camera/camera_gfx.hpp"

#include <cmath>

#include "common/panic.hpp"
#include "render/renderer/kit/descriptor_writer.hpp"

namespace qnr::client {
namespace {

using vessik::render::RenderParams;

// Multiplies the upper 3x3 of a column-major matrix by a direction and skips the translation
// column m[12..14], so only rotation applies. out[3] is row 3 of the same product, which
// compute_render_params overwrites. For example, the identity maps {0, 1, 0} to {0, 1, 0, 0}.
std::array<float, 4> rotate(const Mat4& m, const std::array<float, 3>& d) {
    std::array<float, 4> out{};
    for (int r = 0; r < 4; ++r) out[r] = m[r] * d[0] + m[4 + r] * d[1] + m[8 + r] * d[2];
    return out;
}

}  // namespace

// Reads one Camera snapshot and fills the whole block from it. view_projection is projection times
// view, so the projection is applied last. position is the ground point with w = 1, which marks it
// as a point. The light comes from the caller rather than a fresh read, so a caller can pair it
// with other values from its own read.
CameraUniforms camera_uniforms(const CameraView& view, const SkyLight& light) {
    const Camera camera = view.camera();
    CameraUniforms u;
    u.projection = projection(camera.fov, camera.width, camera.height);
    u.view = camera.view;
    u.view_projection = multiply(u.projection, camera.view);
    u.position = {camera.ground_point[0], camera.ground_point[1], camera.ground_point[2], 1.0f};
    u.ambient = light.ambient;
    u.white = light.white;
    u.width = camera.width;
    u.height = camera.height;
    u.fov = camera.fov;
    return u;
}

void compute_render_params(const CameraView& view, CameraUniforms& uniforms, RenderParams& params) {
    // One snapshot feeds both records: the shading's white level must be the
    // one the uniforms' exposure used.
    const SkyLight sun = view.light();
    const RenderTuning tuning = view.tuning();
    uniforms = camera_uniforms(view, sun);

    // This inverts the projection that was just rebuilt, so it matches the block the next upload
    // sends.
    const std::optional<Mat4> inverse_projection = inverse(uniforms.projection);
    // The field of view is clamped and the size never zero while drawing.
    QNR_ASSERT(inverse_projection.has_value(), "the camera projection is singular");
    params.inv_projection = *inverse_projection;
    for (std::size_t i = 0; i < kSunCount; ++i) {
        // Each sun's direction is rotated into view space with the new view matrix. w is then
        // forced to 0 so the value stays a direction.
        params.dlight_directions[i] = rotate(uniforms.view, sun.direction[i]);
        params.dlight_directions[i][3] = 0.0f;
        // The irradiance is padded with 0 to fill a four-float slot.
        params.dlight_irradiances[i] = {sun.light[i][0], sun.light[i][1], sun.light[i][2], 0.0f};
    }
    params.bloom_strength = tuning.bloom_strength;
    params.bloom_cliff = tuning.bloom_cliff;
    params.blur_level = tuning.blur;
    params.ambient = sun.ambient;
    params.white_level = sun.white;
}

Result<std::shared_ptr<CameraGfx>> CameraGfx::create(vessik::render::Services& services,
                                                     CameraView view) {
    // A valid block sits in the buffer before any update runs. If the buffer cannot be created or
    // written, the function returns before the descriptor set is touched.
    const CameraUniforms uniforms = camera_uniforms(view, view.light());
    auto buffer = vessik::render::UniformRecords<CameraUniforms>::create(
        services.device(), services.memory(), "Camera Uniforms");
    if (!buffer) {
        return fail("Failed to create host visible buffer for camera uniforms",
                    buffer.error().to_error());
    }
    if (auto written = buffer->write(0, uniforms); !written) {
        return fail("Failed to write camera uniforms to buffer", written.error().to_error());
    }
    // Every pipeline that binds the renderer's camera set as set 0 now reads this buffer.
    vessik::render::DescriptorWriter(services.device(), services.camera_set().set)
        .buffer(0, buffer->handle(), buffer->record_size())
        .write();
    return std::shared_ptr<CameraGfx>(new CameraGfx(std::move(view), std::move(*buffer), uniforms));
}

vessik::render::RenderStatus CameraGfx::compute_params(RenderParams& params) {
    // The upload after this update writes the same uniforms, and the frame
    // drawn next reads both: its depth and its inverse projection agree.
    compute_render_params(view_, uniforms_, params);
    return {};
}

vessik::render::RenderResult<bool> CameraGfx::update(RenderParams& params,
                                                     const vessik::render::RenderStats&) {
    if (auto done = compute_params(params); !done) {
        return vessik::render::render_fail(done.error());
    }
    // Returns false: nothing the camera changes requires recording the command buffers again.
    return false;
}

vessik::render::RenderStatus CameraGfx::upload() {
    return buffer_.write(0, uniforms_);
}

// Writes the buffer straight away instead of waiting for upload, so the new projection is in place
// even before the next update. The light is read again here.
vessik::render::RenderStatus CameraGfx::scene_resize(std::uint32_t width, std::uint32_t height) {
    view_.store_size(width, height);
    uniforms_ = camera_uniforms(view_, view_.light());
    return buffer_.write(0, uniforms_);
}

}  // namespace qnr::client
