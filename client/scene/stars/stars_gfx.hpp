#pragma once
// The night sky: the galaxy cube map on the inside of a cube, and the star
// catalogue as points, both turned by the planet's orientation at the sky
// clock's instant. Drawn in the transparent pass behind everything opaque.

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "client/config/config.hpp"
#include "client/data/star_file.hpp"
#include "client/state/camera.hpp"
#include "client/state/plugin_views.hpp"
#include "common/error.hpp"
#include "orbit/orbitsim/linalg.hpp"
#include "render/renderer/frame/plugin.hpp"
#include "render/renderer/kit/services.hpp"
#include "render/renderer/kit/shader_interface.hpp"
#include "render/renderer/kit/uniform_records.hpp"
#include "shaders/galaxy.frag.hpp"
#include "shaders/galaxy.vert.hpp"
#include "shaders/stars.frag.hpp"
#include "shaders/stars.vert.hpp"

namespace qnr::client {

// Binding 0 of the stars' own set (224 bytes). After the two matrices, what
// the atmosphere needs of each sun, worked out once a frame here rather
// than for every pixel of the sky.
struct StarsUniforms {
    Mat4 sky_rotation{};
    Mat4 offset_sky_rotation{};
    // xyz: unit direction in the world frame (-y up); w: how strongly the
    // sun, low over the horizon, reddens the horizon on its side.
    std::array<std::array<float, 4>, kSunCount> sun_direction{};
    // rgb: the light the haze scatters into the sun's glow, after the air it
    // crossed (zero once the sun has set); a: 0.
    std::array<std::array<float, 4>, kSunCount> sun_glow{};
    // xy: the unit direction towards the sun's azimuth in the x-z plane.
    std::array<std::array<float, 4>, kSunCount> sun_azimuth{};
};
static_assert(sizeof(StarsUniforms) == 224);

// The suns' part of the stars' uniforms: their directions, the glow each
// gives the sky and the reddening of the horizon towards a low sun.
void sky_suns(const SunLight& suns, const std::array<std::array<float, 3>, kSunCount>& full_light,
              StarsUniforms& u);

// The fixed small turn between the galaxy's two orientations.
inline constexpr orbit::Quat kOffsetSkyRotation{0.008582115114751647, 0.014749451561992692,
                                                0.028361551727833976, 0.9994520615629182};

// The homogeneous rotation matrix of a unit quaternion, rounded to f32.
Mat4 rotation_matrix(const orbit::Quat& q);

// Both matrices and the suns for the sky at `now`; the caller holds the sky
// lock.
StarsUniforms stars_uniforms(const orbit::OrbitSim& sim, orbit::WallTime now);

// The catalogue under asset_dir with the messages the stars report:
// "Failed to open star vertices file" or "Failed to deserialize star
// vertices file".
Result<std::vector<StarVertex>> read_star_catalogue(const std::filesystem::path& asset_dir);

// Set 1 of both sky pipelines: the stars' uniforms and the galaxy's cube.
inline constexpr auto kStarsSet =
    vessik::render::shader_set<1, shaders::stars_vert, shaders::stars_frag, shaders::galaxy_vert,
                               shaders::galaxy_frag>();

class StarsGfx : public vessik::render::Plugin {
  public:
    static constexpr vessik::render::DescriptorNeeds kDescriptorNeeds = kStarsSet.needs();

    static Result<std::shared_ptr<StarsGfx>> create(vessik::render::Services& services,
                                                    const Config& config, SkyView sky);

    void record(vessik::render::Pass pass, VkCommandBuffer cmd) override;
    vessik::render::RenderStatus upload() override;
    vessik::render::RenderStatus resize(std::uint32_t width, std::uint32_t height) override;
    vessik::render::RenderStatus scene_resize(std::uint32_t width, std::uint32_t height) override;

    StarsGfx(const StarsGfx&) = delete;
    StarsGfx& operator=(const StarsGfx&) = delete;

  private:
    explicit StarsGfx(SkyView sky) : sky_(std::move(sky)) {}

    vessik::render::DevicePtr device_;
    SkyView sky_;
    VkDescriptorSet camera_set_ = VK_NULL_HANDLE;
    vessik::render::Sampler sampler_;
    std::shared_ptr<const vessik::render::GpuMesh> cubemap_;
    std::shared_ptr<const vessik::render::Texture> galaxy_texture_;
    vessik::render::ImageView galaxy_view_;
    std::vector<StarVertex> stars_;
    std::optional<vessik::render::DeviceLocalBuffer> star_buffer_;
    std::optional<vessik::render::UniformRecords<StarsUniforms>> uniforms_;
    vessik::render::DescriptorSetBundle set_;
    std::optional<vessik::render::PipelineBundle> star_pipeline_;
    std::optional<vessik::render::PipelineBundle> galaxy_pipeline_;
    // Widths of the window and of the scene: below the full resolution
    // scale a star's light is still that of one window pixel, so that no
    // star fades away with the scale.
    std::uint32_t window_width_ = 1;
    std::uint32_t scene_width_ = 1;
};

}  // namespace qnr::client
