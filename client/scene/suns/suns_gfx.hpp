#pragma once
// The two suns as discs in the sky: each frame their directions, sizes and
// colours as the observer on the planet sees them go into a uniform buffer,
// and the vertex shader builds one quad per sun from it, with no vertex
// buffer.

#include <array>
#include <memory>
#include <optional>

#include "client/state/camera.hpp"
#include "client/state/plugin_views.hpp"
#include "common/error.hpp"
#include "render/renderer/frame/plugin.hpp"
#include "render/renderer/kit/services.hpp"
#include "render/renderer/kit/shader_interface.hpp"
#include "render/renderer/kit/uniform_records.hpp"
#include "shaders/suns.frag.hpp"
#include "shaders/suns.vert.hpp"

namespace qnr::client {

// Binding 0 of the suns' set (168 bytes; the shader reads sun_size as a vec2,
// since a std140 float array would stride 16 bytes).
struct SunsUniforms {
    std::array<Mat4, 2> sun_rotation{};
    std::array<std::array<float, 4>, 2> sun_colour{};
    std::array<float, 2> sun_size{};
};
static_assert(sizeof(SunsUniforms) == 168);

// The rotation that turns +z onto the unit direction d along the shortest
// arc: the identity when d is +z, and diag(-1, -1, -1, 1) when d is -z, where
// no single shortest arc exists.
Mat4 sun_rotation(const std::array<float, 3>& d);

// Both suns at `now`; the caller holds the sky lock.
SunsUniforms suns_uniforms(const orbit::OrbitSim& sim, orbit::WallTime now);

inline constexpr auto kSunsSet =
    vessik::render::shader_set<1, shaders::suns_vert, shaders::suns_frag>();

class SunsGfx : public vessik::render::Plugin {
  public:
    static constexpr vessik::render::DescriptorNeeds kDescriptorNeeds = kSunsSet.needs();

    static Result<std::shared_ptr<SunsGfx>> create(vessik::render::Services& services, SkyView sky);

    void record(vessik::render::Pass pass, VkCommandBuffer cmd) override;
    vessik::render::RenderStatus upload() override;

    SunsGfx(const SunsGfx&) = delete;
    SunsGfx& operator=(const SunsGfx&) = delete;

  private:
    explicit SunsGfx(SkyView sky) : sky_(std::move(sky)) {}

    vessik::render::DevicePtr device_;
    SkyView sky_;
    VkDescriptorSet camera_set_ = VK_NULL_HANDLE;
    std::optional<vessik::render::UniformRecords<SunsUniforms>> uniforms_;
    vessik::render::DescriptorSetBundle set_;
    std::optional<vessik::render::PipelineBundle> pipeline_;
};

}  // namespace qnr::client
