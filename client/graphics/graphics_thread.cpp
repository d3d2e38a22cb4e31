#include "client/graphics/graphics_thread.hpp"

#include "client/graphics/frame_log.hpp"
#include "client/graphics/stats.hpp"
#include "client/graphics/text.hpp"
#include "client/graphics/ui_elements.hpp"
#include "common/log.hpp"

namespace qnr::client {
namespace {

constexpr const char* kTarget = "qnr_client::graphics";

}  // namespace

Result<std::unique_ptr<vessik::render::Renderer>> setup_graphics(
    const Config& config, const std::shared_ptr<State>& state_handle, Window& window) {
    State& state = *state_handle;
    const vessik::render::Settings settings = config.graphics.renderer;
    auto renderer =
        vessik::render::Renderer::create(settings, window, state.shutdown, state.resized);
    if (!renderer) return fail("Failed to create a new renderer", renderer.error().to_error());

    // The camera must know the real drawable size before its first projection.
    {
        const VkExtent2D extent = (*renderer)->extent();
        auto camera = state.camera.write();
        camera->width = extent.width;
        camera->height = extent.height;
    }

    // SCENE OBJECTS: the statistics overlay, camera, sky, ground and UI
    // objects are created and plugged here, in drawing order, once they exist.
    // The overlay comes first, so its lines are added to the UI before any
    // other object reads it.
    std::shared_ptr<StatsGfx> stats = StatsGfx::create(state_handle);

    auto windows = WindowGfx::create(**renderer, state_handle);
    if (!windows) return fail("Failed to create WindowGfx", windows.error());
    auto images = UiImageGfx::create(**renderer, state_handle);
    if (!images) return fail("Failed to create UiImageGfx", images.error());
    auto text = TextGfx::create(**renderer, state_handle);
    if (!text) return fail("Failed to create TextGfx", text.error());

    vessik::render::RenderParams params{};
    params.tonemapper = static_cast<std::int32_t>(settings.tonemapper);
    if (auto set = (*renderer)->set_params(params); !set)
        return fail("Failed to set renderer params", set.error().to_error());

    // Plugging order is drawing order: in the UI pass windows, then their
    // frames, then text on top. The overlay's update runs first in a frame,
    // so the texts it changes are laid out in that same frame.
    (*renderer)->plug(stats);
    (*renderer)->plug(*windows);
    (*renderer)->plug(*images);
    (*renderer)->plug(*text);
    return std::move(*renderer);
}

bool is_vulkan_initialization_failure(const Error& error) {
    // Errors keep only their texts once converted, so the chain is searched
    // for the fixed text the render error gives this failure.
    for (const Error* e = &error; e != nullptr; e = e->cause()) {
        if (e->message().find("VK_ERROR_INITIALIZATION_FAILED") != std::string::npos) return true;
    }
    return false;
}

void run_graphics(std::shared_ptr<const Config> config, std::shared_ptr<State> state,
                  std::shared_ptr<Window> window) {
    auto renderer = setup_graphics(*config, state, *window);
    if (!renderer) {
        if (is_vulkan_initialization_failure(renderer.error())) {
            report_error(renderer.error().context(
                "Vulkan initialization (of something) failed. This is fatal."));
        } else {
            report_error(renderer.error().context("Graphics system failed"));
        }
        state->shutdown.store(true);
        return;
    }
    (*renderer)->plug(std::make_shared<FrameLog>());
    QNR_LOG_TRACE(kTarget, "Graphics set-up complete; running the frame loop.");
    auto ran = (*renderer)->run();
    QNR_LOG_DEBUG(kTarget, "Frame loop ended after {} frames", (*renderer)->frames());
    if (!ran) {
        report_error(vessik::render::wrap("Failed to run renderer", ran.error())
                         .context("Graphics system failed"));
    }
}

}  // namespace qnr::client
