#pragma once
// The camera plug-in: carries the camera to the GPU as the uniform block
// every scene pipeline binds as descriptor set 0 (the renderer's camera set,
// which it points at its buffer), and writes the camera- and
// sky-dependent part of the renderer's parameters each frame. It is plugged
// right after the statistics overlay so that its update runs before every
// other plug-in's.

#include <cstdint>
#include <memory>

#include "client/state/camera.hpp"
#include "client/state/plugin_views.hpp"
#include "common/error.hpp"
#include "render/renderer/frame/plugin.hpp"
#include "render/renderer/kit/services.hpp"
#include "render/renderer/kit/uniform_records.hpp"

namespace qnr::client {

// The uniforms for the camera and walker as they are now, lit by `light`.
// Takes the two locks one after the other.
CameraUniforms camera_uniforms(const CameraView& view, const SkyLight& light);

// The per-frame render parameters: inverse projection, both suns'
// directions in view space and their light, the tuning values, ambient and
// white. The tonemapper field is left alone. Recomputes `uniforms` on the
// way; the inverse and the view are of those, since the upload that follows
// hands the same uniforms to the frame these parameters light.
void compute_render_params(const CameraView& view, CameraUniforms& uniforms,
                           vessik::render::RenderParams& params);

class CameraGfx : public vessik::render::Plugin {
  public:
    // The set is the renderer's.
    static constexpr vessik::render::DescriptorNeeds kDescriptorNeeds{};

    static Result<std::shared_ptr<CameraGfx>> create(vessik::render::Services& services,
                                                     CameraView view);

    // The update's computation on its own, for the first parameters the
    // graphics thread hands the renderer before any frame.
    vessik::render::RenderStatus compute_params(vessik::render::RenderParams& params);

    vessik::render::RenderResult<bool> update(vessik::render::RenderParams& params,
                                              const vessik::render::RenderStats& stats) override;
    vessik::render::RenderStatus upload() override;
    // The camera sees what the scene passes draw: at a resolution scale below
    // 1 that is less than the swapchain, and the projection, the ground's
    // level of detail and everything sized in pixels follow it.
    vessik::render::RenderStatus scene_resize(std::uint32_t width, std::uint32_t height) override;

    const CameraUniforms& uniforms() const { return uniforms_; }

  private:
    CameraGfx(CameraView view, vessik::render::UniformRecords<CameraUniforms> buffer,
              CameraUniforms uniforms)
        : view_(std::move(view)), buffer_(std::move(buffer)), uniforms_(uniforms) {}

    CameraView view_;
    vessik::render::UniformRecords<CameraUniforms> buffer_;
    CameraUniforms uniforms_;
};

}  // namespace qnr::client
