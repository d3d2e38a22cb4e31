#pragma once
// Draws every text element of the UI into the UI pass: glyphs from the four
// signed-distance-field font atlases, laid out on the CPU (text_layout) into
// one host-visible vertex buffer, one draw per element with the element's
// viewport, scissor and depth. Layout runs only when the UI's text changed
// or the window was resized.

#include <array>
#include <memory>
#include <optional>

#include "client/overlay/text/text_layout.hpp"
#include "client/state/plugin_views.hpp"
#include "common/error.hpp"
#include "render/renderer/frame/plugin.hpp"
#include "render/renderer/kit/services.hpp"
#include "render/renderer/kit/shader_interface.hpp"
#include "shaders/text.frag.hpp"
#include "shaders/text.vert.hpp"

namespace qnr::client {

// The text pipeline's only set: one atlas per font slot.
inline constexpr auto kTextSet =
    vessik::render::shader_set<0, shaders::text_vert, shaders::text_frag>();

class TextGfx final : public vessik::render::Plugin {
  public:
    // Errors name the step and the font that failed; the graphics thread adds
    // "Failed to create TextGfx".
    static constexpr vessik::render::DescriptorNeeds kDescriptorNeeds = kTextSet.needs();

    static Result<std::shared_ptr<TextGfx>> create(vessik::render::Services& services, UiView ui);

    void record(vessik::render::Pass pass, VkCommandBuffer cmd) override;
    bool draws_in(vessik::render::Pass pass) const override { return pass == pipelines_[0].pass; }
    vessik::render::RenderResult<bool> update(vessik::render::RenderParams& params,
                                              const vessik::render::RenderStats& stats) override;
    vessik::render::RenderStatus upload() override;
    vessik::render::RenderStatus resize(std::uint32_t width, std::uint32_t height) override;
    vessik::render::RenderStatus surface_changed(vessik::render::Services& services) override;

    const TextLayout& layout() const { return layout_; }

  private:
    explicit TextGfx(UiView ui) : ui_(std::move(ui)) {}
    void relayout();
    vessik::render::RenderStatus make_pipeline(vessik::render::Services& services);

    // Declared in creation order, so they are destroyed in reverse.
    vessik::render::DevicePtr device_;
    vessik::render::Sampler sampler_;
    std::array<std::shared_ptr<const vessik::render::Texture>, 4> textures_;
    std::array<vessik::render::ImageView, 4> views_;
    TextFonts fonts_;
    std::optional<vessik::render::HostVisibleBuffer> vertices_;
    vessik::render::DescriptorSetBundle set_;
    // One per font, each sampling only its own atlas: a software rasteriser
    // runs every case of a switch on the font for every glyph pixel.
    std::array<vessik::render::PipelineBundle, 4> pipelines_;
    UiView ui_;
    VkViewport viewport_{};
    TextLayout layout_;
    std::vector<ui::UiPlacement> placements_;
};

}  // namespace qnr::client
