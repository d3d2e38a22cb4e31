#pragma once
// The two UI-pass plug-ins that draw the non-text elements: WindowGfx fills
// every window's rectangle with its colour, UiImageGfx draws every image from
// the shared UI atlas (the window frames). Neither keeps per-element GPU
// data: each element is one small draw whose parameters are push constants,
// with its own viewport, scissor and depth range.

#include <array>
#include <memory>

#include "client/state/plugin_views.hpp"
#include "common/error.hpp"
#include "render/renderer/frame/plugin.hpp"
#include "render/renderer/kit/services.hpp"
#include "render/renderer/kit/shader_interface.hpp"
#include "shaders/ui_image.frag.hpp"
#include "shaders/ui_image.vert.hpp"

namespace qnr::client {

// The window pipeline's push constants: the colour, its alpha already
// multiplied by the placement's opacity.
struct WindowPush {
    std::array<float, 4> colour{};
};
static_assert(sizeof(WindowPush) == 16);

// The image pipeline's push constants. `tile` and `area` are laid out in the
// element's viewport and given as fractions of its size.
struct ImagePush {
    std::array<float, 4> source{};  // atlas pixels: x, y, width, height
    std::array<float, 4> tile{};
    std::array<float, 4> area{};
    float opacity = 1.0f;
};
static_assert(sizeof(ImagePush) == 52);

WindowPush window_push(const ui::Window& window);
// `scale` is the UI's: the tile and area pixels grow with it.
ImagePush image_push(const ui::Image& image, const ui::UiPlacement& placement, float scale = 1.0f);

class WindowGfx final : public vessik::render::Plugin {
  public:
    static constexpr vessik::render::DescriptorNeeds kDescriptorNeeds{};

    static Result<std::shared_ptr<WindowGfx>> create(vessik::render::Services& services, UiView ui);

    void record(vessik::render::Pass pass, VkCommandBuffer cmd) override;
    bool draws_in(vessik::render::Pass pass) const override { return pass == pipeline_.pass; }
    vessik::render::RenderResult<bool> update(vessik::render::RenderParams& params,
                                              const vessik::render::RenderStats& stats) override;
    vessik::render::RenderStatus resize(std::uint32_t width, std::uint32_t height) override;
    vessik::render::RenderStatus surface_changed(vessik::render::Services& services) override;

  private:
    explicit WindowGfx(UiView ui) : ui_(std::move(ui)) {}
    vessik::render::RenderStatus make_pipeline(vessik::render::Services& services);

    vessik::render::DevicePtr device_;
    vessik::render::PipelineBundle pipeline_;
    UiView ui_;
    VkViewport viewport_{};
};

inline constexpr auto kUiImageSet =
    vessik::render::shader_set<0, shaders::ui_image_vert, shaders::ui_image_frag>();

class UiImageGfx final : public vessik::render::Plugin {
  public:
    static constexpr vessik::render::DescriptorNeeds kDescriptorNeeds = kUiImageSet.needs();

    static Result<std::shared_ptr<UiImageGfx>> create(vessik::render::Services& services,
                                                      UiView ui);

    void record(vessik::render::Pass pass, VkCommandBuffer cmd) override;
    bool draws_in(vessik::render::Pass pass) const override { return pass == pipeline_.pass; }
    vessik::render::RenderResult<bool> update(vessik::render::RenderParams& params,
                                              const vessik::render::RenderStats& stats) override;
    vessik::render::RenderStatus resize(std::uint32_t width, std::uint32_t height) override;
    vessik::render::RenderStatus surface_changed(vessik::render::Services& services) override;

  private:
    explicit UiImageGfx(UiView ui) : ui_(std::move(ui)) {}
    vessik::render::RenderStatus make_pipeline(vessik::render::Services& services);

    // Declared in creation order, so they are destroyed in reverse.
    vessik::render::DevicePtr device_;
    vessik::render::Sampler sampler_;
    std::shared_ptr<const vessik::render::Texture> atlas_;
    vessik::render::ImageView view_;
    vessik::render::DescriptorSetBundle set_;
    vessik::render::PipelineBundle pipeline_;
    UiView ui_;
    VkViewport viewport_{};
};

}  // namespace qnr::client
