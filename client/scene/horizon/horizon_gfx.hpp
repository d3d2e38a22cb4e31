#pragma once
// The distant ground beyond the terrain's edge, out to the horizon: one strip
// of four vertices that the shaders turn into a wide plane around the viewer.
// It needs nothing but the camera.

#include <memory>

#include "common/error.hpp"
#include "render/renderer/frame/plugin.hpp"
#include "render/renderer/kit/services.hpp"

namespace qnr::client {

class HorizonGfx : public vessik::render::Plugin {
  public:
    static constexpr vessik::render::DescriptorNeeds kDescriptorNeeds{};

    static Result<std::shared_ptr<HorizonGfx>> create(vessik::render::Services& services);

    void record(vessik::render::Pass pass, VkCommandBuffer commands) override;

  private:
    HorizonGfx() = default;

    vessik::render::DevicePtr device_;
    vessik::render::PipelineBundle pipeline_;
    VkDescriptorSet camera_set_ = VK_NULL_HANDLE;
};

}  // namespace qnr::client
