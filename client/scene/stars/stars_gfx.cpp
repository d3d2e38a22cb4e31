/*
 * Draws the sky: a galaxy cubemap on a cube seen from inside, then a star catalogue as points,
 * both in the galaxy pipeline's pass. The renderer's camera set is set 0, and a stars set holding
 * the uniform record and galaxy texture is set 1. create loads the mesh, texture and catalogue,
 * copies the stars into a vertex buffer, writes a first uniform record and builds two pipelines.
 * Each upload recomputes the sky rotation and sun terms from the orbit simulation at the sky
 * view's current time. record pushes the ratio of the scene width to the window width, and the two
 * resize hooks keep both widths.
 */
#include "client/scene/stars/stars_gfx.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "orbit/orbitsim/transforms.hpp"
#include "render/renderer/kit/descriptor_writer.hpp"
#include "render/renderer/kit/presets.hpp"
#include "render/renderer/kit/vertex_input.hpp"
#include "render/renderer/upload.hpp"

namespace qnr::client {
namespace {

namespace vr = vessik::render;

}  // namespace

// Converts a unit quaternion to a rotation matrix column by column (column-major), computing in
// double and narrowing each entry to float. For example, (0, 0, 0, 1) gives the identity.
Mat4 rotation_matrix(const orbit::Quat& q) {
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    auto f = [](double v) { return static_cast<float>(v); };
    // clang-format off
    return {f(1 - 2 * (y * y + z * z)), f(2 * (x * y + w * z)),     f(2 * (x * z - w * y)),     0.0f,
            f(2 * (x * y - w * z)),     f(1 - 2 * (x * x + z * z)), f(2 * (y * z + w * x)),     0.0f,
            f(2 * (x * z + w * y)),     f(2 * (y * z - w * x)),     f(1 - 2 * (x * x + y * y)), 0.0f,
            0.0f,                       0.0f,                       0.0f,                       1.0f};
    // clang-format on
}

// sky_rotation comes from the product of the simulation's sky orientation at now and the fixed
// galaxy orientation. offset_sky_rotation multiplies kOffsetSkyRotation on the right of that
// product.
StarsUniforms stars_uniforms(const orbit::OrbitSim& sim, orbit::WallTime now) {
    const orbit::Quat galaxy = orbit::galaxy_orientation();
    StarsUniforms u;
    // The product normalises, so the sky's orientation is a unit quaternion.
    const orbit::Quat sky = sim.sky_orientation(now) * galaxy;
    u.sky_rotation = rotation_matrix(sky);
    u.offset_sky_rotation = rotation_matrix(sky * kOffsetSkyRotation);
    // full holds each sun's colour from the simulation. sky_suns uses it only to weigh the suns
    // against each other.
    std::array<std::array<float, 3>, kSunCount> full{};
    for (std::size_t i = 0; i < kSunCount; ++i) full[i] = sim.light_colour(i);
    sky_suns(sun_light(sim, now), full, u);
    return u;
}

void sky_suns(const SunLight& suns, const std::array<std::array<float, 3>, kSunCount>& full_light,
              StarsUniforms& u) {
    // Share of a sun's light that haze scatters into its glow.
    constexpr float kGlowShare = 0.3f;
    // Optical depth of the air at the zenith per channel: Rayleigh's
    // lambda^-4 and a little haze; the air mass grows to about 20 at the
    // horizon.
    constexpr std::array<float, 3> kOpticalDepth{0.06f, 0.11f, 0.24f};
    // Elevation sine over which a low sun reddens the horizon (about 6°).
    constexpr float kLowSun = 0.1f;
    auto luminance = [](const std::array<float, 3>& c) {
        return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
    };
    const float total = luminance(full_light[0]) + luminance(full_light[1]);
    for (std::size_t i = 0; i < kSunCount; ++i) {
        const auto& d = suns.direction[i];
        // mu, the negated y of the direction, is treated as the sun's elevation sine: it is
        // positive when the sun is above the horizon.
        const float mu = -d[1];
        // Each sun reddens in proportion to its share of the light.
        const float share = total > 0.0f ? luminance(full_light[i]) / total : 0.0f;
        // A Gaussian in mu scaled by the sun's share, stored in w. With share 1, mu = 0 gives 1,
        // mu = 0.1 gives about 0.37, and mu = 0.3 gives about 0.0001.
        const float reddening = std::exp(-(mu * mu) / (kLowSun * kLowSun)) * share;
        u.sun_direction[i] = {d[0], d[1], d[2], reddening};
        // For mu = 1 this gives about 0.95. For mu <= 0 the clamp gives 1 / 0.05 = 20, the horizon
        // value.
        const float air_mass = 1.0f / (std::max(mu, 0.0f) + 0.05f);
        for (std::size_t c = 0; c < 3; ++c) {
            // The glow uses the sun's current light, not full_light. At air mass 20, red keeps
            // exp(-1.2), about 0.30, and blue keeps exp(-4.8), about 0.008, each then multiplied
            // by 0.3.
            u.sun_glow[i][c] =
                suns.light[i][c] * std::exp(-kOpticalDepth[c] * air_mass) * kGlowShare;
        }
        u.sun_glow[i][3] = 0.0f;
        // The horizontal unit vector toward the sun. For example, d = (3, y, 4) gives across = 5
        // and (0.6, 0.8). A sun straight up or down has across = 0 and gets zeros instead of a
        // division by zero.
        const float across = std::sqrt(d[0] * d[0] + d[2] * d[2]);
        u.sun_azimuth[i] = across > 0.0f ? std::array<float, 4>{d[0] / across, d[2] / across, 0, 0}
                                         : std::array<float, 4>{0, 0, 0, 0};
    }
}

Result<std::vector<StarVertex>> read_star_catalogue(const std::filesystem::path& asset_dir) {
    auto stars = load_star_vertices(asset_dir);
    if (!stars) {
        // An Open-stage failure gets the open message, and every other stage gets the deserialize
        // message. The loader's error is kept as the cause.
        const bool opening = stars.error().stage == DataFileError::Stage::Open;
        return fail(opening ? "Failed to open star vertices file"
                            : "Failed to deserialize star vertices file",
                    std::move(stars.error().error));
    }
    return std::move(*stars);
}

Result<std::shared_ptr<StarsGfx>> StarsGfx::create(vr::Services& services, const Config& config,
                                                   SkyView sky) {
    // s is built first and filled step by step. Every failure return releases it together with
    // whatever it already holds.
    std::shared_ptr<StarsGfx> s(new StarsGfx(std::move(sky)));
    s->device_ = services.device();
    s->camera_set_ = services.camera_set().set;

    vr::SamplerDescription galaxy_sampler = vr::samplers::kLinearClamp;
    // Caps the sampler's level of detail at 0.25, which keeps galaxy sampling close to the base
    // level.
    galaxy_sampler.max_lod = 0.25f;
    auto sampler = services.create_sampler(galaxy_sampler);
    if (!sampler) return fail("Failed to create sampler for stars", sampler.error().to_error());
    s->sampler_ = std::move(*sampler);

    vr::ResourceManager& resources = services.resources();
    auto mesh = resources.load_mesh("cubemap", "cubemap");
    if (!mesh) return fail("Failed to load cubemap mesh", mesh.error().to_error());
    // The vertex type is checked because the galaxy pipeline reads the CubemapVertex layout.
    if (auto type = vr::require_vertex_type(**mesh, vessik::mesh::VertexType::Cubemap); !type)
        return fail("Failed to load cubemap mesh", type.error().to_error());
    s->cubemap_ = std::move(*mesh);

    auto texture = resources.load_texture("milkyway_cubemap_BC1");
    if (!texture) {
        return fail("Failed to load milkyway cubemap (BC1)", texture.error().to_error());
    }
    s->galaxy_texture_ = std::move(*texture);
    // The view is made from the stored texture, so the texture must be in place first.
    auto view = vr::ResourceManager::image_view(*s->galaxy_texture_);
    if (!view) return fail("Failed to load galaxy image", view.error().to_error());
    s->galaxy_view_ = std::move(*view);

    auto catalogue = read_star_catalogue(config.graphics.renderer.asset_path);
    // The catalogue's error already carries its own message, so it is passed up unchanged.
    if (!catalogue) return std::unexpected(std::move(catalogue.error()));
    s->stars_ = std::move(*catalogue);

    vr::Uploader uploader = services.uploader();
    // stars_ is kept after the copy because record() takes its size as the draw count.
    auto star_buffer = vr::new_from_data(uploader, std::span<const StarVertex>(s->stars_),
                                         VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, vr::Placement::Freeable,
                                         "Star Vertex Buffer");
    if (!star_buffer) {
        return fail("Failed to create device local buffer for star vertices",
                    star_buffer.error().to_error());
    }
    s->star_buffer_.emplace(std::move(*star_buffer));

    auto uniforms = vr::UniformRecords<StarsUniforms>::create(
        services.device(), services.memory(), "Stars Uniforms", 1, vr::Placement::Freeable);
    if (!uniforms) {
        return fail("Failed to create host visible buffer for star uniforms",
                    uniforms.error().to_error());
    }
    s->uniforms_.emplace(std::move(*uniforms));
    // upload() writes through uniforms_, so it must run after the emplace. The descriptor set
    // written below points at this buffer.
    if (auto written = s->upload(); !written) {
        return fail("Failed to write star uniforms to buffer", written.error().to_error());
    }

    auto set = services.create_descriptor_set(kStarsSet.bindings());
    if (!set) return fail("Failed to create descriptor set for stars", set.error().to_error());
    s->set_ = std::move(*set);
    vr::DescriptorWriter(s->device_, s->set_.set, kStarsSet.view())
        .buffer(kStarsSet["Stars"], s->uniforms_->handle(), s->uniforms_->record_size())
        .image(kStarsSet["galaxy"], s->sampler_.get(), s->galaxy_view_.get())
        .write();

    // Both pipelines use the same two layouts, so record() binds the same pair of sets for each.
    const std::vector<VkDescriptorSetLayout> layouts = {services.camera_set().layout,
                                                        s->set_.layout.get()};

    vr::PipelineDescription stars =
        vr::presets::transparent("stars.vert", "stars.frag", layouts, vr::BlendMode::Additive);
    const std::uint32_t sub_pixel =
        config.graphics.star_pixelation == StarPixelation::SubPixel ? 1u : 0u;
    stars.vertex_specialization = vr::Specialization::of(std::array<std::uint32_t, 1>{sub_pixel});
    stars.vertex_input = vr::vertex_input<StarVertex, shaders::stars_vert>();
    stars.topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    // One float for the vertex stage, matching the window_pixel value that record() pushes.
    stars.push_constants = {{VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(float)}};
    auto star_pipeline = services.create_pipeline(stars);
    if (!star_pipeline) {
        return fail("Failed to create pipeline for star rendering",
                    star_pipeline.error().to_error());
    }
    s->star_pipeline_.emplace(std::move(*star_pipeline));

    vr::PipelineDescription galaxy =
        vr::presets::transparent("galaxy.vert", "galaxy.frag", layouts, vr::BlendMode::Off);
    galaxy.vertex_input = vr::vertex_input<vessik::mesh::CubemapVertex, shaders::galaxy_vert>();
    // The sky is seen from inside its cube.
    galaxy.front_face = VK_FRONT_FACE_CLOCKWISE;
    auto galaxy_pipeline = services.create_pipeline(galaxy);
    if (!galaxy_pipeline) {
        return fail("Failed to create pipeline for galaxy rendering",
                    galaxy_pipeline.error().to_error());
    }
    s->galaxy_pipeline_.emplace(std::move(*galaxy_pipeline));
    // Both widths are at least 1, so the division in record() never divides by zero.
    s->window_width_ = std::max(services.extent().width, 1u);
    s->scene_width_ = std::max(services.scene_extent().width, 1u);
    return s;
}

// Only the window width is kept; the height is not used.
vr::RenderStatus StarsGfx::resize(std::uint32_t width, std::uint32_t) {
    window_width_ = std::max(width, 1u);
    return {};
}

vr::RenderStatus StarsGfx::scene_resize(std::uint32_t width, std::uint32_t) {
    // Every image is recorded again after a change of scale, with the new
    // push constant.
    scene_width_ = std::max(width, 1u);
    return {};
}

// Draws the galaxy first with blending off, then adds the stars on top with additive blending. The
// star pass is recorded only when the pass matches the galaxy pipeline's pass.
void StarsGfx::record(vr::Pass pass, VkCommandBuffer cmd) {
    if (pass != galaxy_pipeline_->pass) return;
    const vr::DeviceFunctions& fn = device_->fns();
    const std::array<VkDescriptorSet, 2> sets = {camera_set_, set_.set};
    const VkDeviceSize zero = 0;

    fn.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, galaxy_pipeline_->pipeline.get());
    fn.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, galaxy_pipeline_->layout.get(),
                               0, 2, sets.data(), 0, nullptr);
    const VkBuffer cube = cubemap_->vertex_buffer.handle();
    fn.vkCmdBindVertexBuffers(cmd, 0, 1, &cube, &zero);
    fn.vkCmdBindIndexBuffer(cmd, cubemap_->index_buffer.handle(), 0, vr::GpuMesh::kIndexType);
    fn.vkCmdDrawIndexed(cmd, cubemap_->index_count, 1, 0, 0, 0);

    fn.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, star_pipeline_->pipeline.get());
    fn.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, star_pipeline_->layout.get(),
                               0, 2, sets.data(), 0, nullptr);
    // The number of scene pixels per window pixel. For example, a 960-wide scene in a 1920-wide
    // window gives 0.5.
    const float window_pixel = static_cast<float>(scene_width_) / static_cast<float>(window_width_);
    fn.vkCmdPushConstants(cmd, star_pipeline_->layout.get(), VK_SHADER_STAGE_VERTEX_BIT, 0,
                          sizeof(window_pixel), &window_pixel);
    const VkBuffer stars = star_buffer_->handle();
    fn.vkCmdBindVertexBuffers(cmd, 0, 1, &stars, &zero);
    // One point per catalogue star, drawn from the device-local buffer.
    fn.vkCmdDraw(cmd, static_cast<std::uint32_t>(stars_.size()), 1, 0, 0);
}

vr::RenderStatus StarsGfx::upload() {
    StarsUniforms u;
    {
        // now is taken before the read, and the inner block ends sky's lifetime before the buffer
        // write.
        const orbit::WallTime now = sky_.now();
        auto sky = sky_.read();
        u = stars_uniforms(sky->orbit_sim, now);
    }
    return uniforms_->write(0, u);
}

}  // namespace qnr::client
