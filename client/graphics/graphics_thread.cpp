#include "client/graphics/graphics_thread.hpp"

#include <cstdlib>

#include "client/graphics/camera_gfx.hpp"
#include "client/graphics/frame_log.hpp"
#include "client/graphics/graybox_gfx.hpp"
#include "client/graphics/horizon_gfx.hpp"
#include "client/graphics/stars.hpp"
#include "client/graphics/stats.hpp"
#include "client/graphics/suns.hpp"
#include "client/graphics/terrain_gfx.hpp"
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
    // Where the time to the first frame goes, for the frame benchmark.
    const double setup_start = ms_since_process_start();
    vessik::render::Settings settings = config.graphics.renderer;
    settings.pipeline_cache_path = vessik::render::default_pipeline_cache_path(
                                       std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"))
                                       .string();
    auto renderer =
        vessik::render::Renderer::create(settings, window, state.shutdown, state.resized);
    if (!renderer) return fail("Failed to create a new renderer", renderer.error().to_error());
    const double renderer_ready = ms_since_process_start();
    if (const auto& cache = (*renderer)->pipeline_cache(); !cache.refusal().empty()) {
        QNR_LOG_WARN(kTarget, "Pipeline cache {} is not used: {}; starting with an empty cache",
                     cache.path().string(), cache.refusal());
    }

    // The camera must know the real drawable size before its first projection.
    {
        const VkExtent2D extent = (*renderer)->extent();
        auto camera = state.camera.write();
        camera->width = extent.width;
        camera->height = extent.height;
    }

    // Creation order: statistics overlay, camera, stars, suns, horizon,
    // terrain, grayboxes (then the three start-up boxes), UI windows, UI
    // images, text. Plug order: statistics, camera, grayboxes, horizon,
    // terrain, stars, suns, windows, images, text: the overlay's update runs
    // first, so the texts it changes are laid out in that same frame, then
    // the camera's before every scene object's; within a pass the sky comes
    // after the ground and the suns after the stars, and in the UI pass
    // windows come first, then their frames, then text.
    vessik::render::Renderer& r = **renderer;
    // The overlay adds its lines to the UI before any other object reads it.
    std::shared_ptr<StatsGfx> stats = StatsGfx::create(state_handle);
    auto camera = CameraGfx::create(r, state_handle);
    if (!camera) return fail("Failed to create camera", std::move(camera.error()));
    const VkDescriptorSetLayout camera_layout = (*camera)->set_layout();
    const VkDescriptorSet camera_set = (*camera)->descriptor_set();
    auto stars = StarsGfx::create(r, config, state_handle, camera_layout, camera_set);
    if (!stars) return fail("Failed to create stars", std::move(stars.error()));
    auto suns = SunsGfx::create(r, state_handle, camera_layout, camera_set);
    if (!suns) return fail("Failed to create suns", std::move(suns.error()));
    auto horizon = HorizonGfx::create(r, camera_layout, camera_set);
    if (!horizon) return fail("Failed to create horizon", std::move(horizon.error()));
    auto terrain =
        TerrainGfx::create(r, state.terrain, camera_layout, camera_set, (*camera)->uniforms());
    if (!terrain) return fail("Failed to create terrain", std::move(terrain.error()));
    auto grayboxes =
        GrayboxGfx::create(r, state_handle, camera_layout, camera_set, kStartupGrayboxCapacity);
    if (!grayboxes) return fail("Failed to create graybox rendering", std::move(grayboxes.error()));
    for (const StartupGraybox& placed : kStartupGrayboxes) {
        Mat4 model = identity_matrix();
        model[12] = placed.translation[0];
        model[13] = placed.translation[1];
        model[14] = placed.translation[2];
        auto box =
            Graybox::create(r, placed.colour, kStartupGrayboxParams, model, kStartupGrayboxMesh);
        if (!box) return fail("failed to create a graybox", std::move(box.error()));
        if (auto added = (*grayboxes)->add(std::move(*box)); !added)
            return fail("failed to add a graybox", std::move(added.error()));
    }

    auto windows = WindowGfx::create(r, state_handle);
    if (!windows) return fail("Failed to create WindowGfx", windows.error());
    auto images = UiImageGfx::create(r, state_handle);
    if (!images) return fail("Failed to create UiImageGfx", images.error());
    auto text = TextGfx::create(r, state_handle);
    if (!text) return fail("Failed to create TextGfx", text.error());

    // Computed as the camera's update computes them, so the very first frame
    // is shaded with a real white level rather than a zero it divides by.
    vessik::render::RenderParams params{};
    if (auto first = (*camera)->compute_params(params); !first)
        return fail("Failed to set renderer params", first.error().to_error());
    params.tonemapper = static_cast<std::int32_t>(settings.tonemapper);
    if (auto set = r.set_params(params); !set)
        return fail("Failed to set renderer params", set.error().to_error());

    r.plug(stats);
    r.plug(*camera);
    r.plug(*grayboxes);
    r.plug(*horizon);
    r.plug(*terrain);
    r.plug(*stars);
    r.plug(*suns);
    r.plug(*windows);
    r.plug(*images);
    r.plug(*text);
    QNR_LOG_DEBUG(kTarget,
                  "Graphics set-up began {:.0f} ms after the process started; the renderer took "
                  "{:.0f} ms, the scene objects {:.0f} ms",
                  setup_start, renderer_ready - setup_start,
                  ms_since_process_start() - renderer_ready);
    return std::move(*renderer);
}

bool is_vulkan_initialization_failure(const Error& error) {
    return error.has_code(vessik::render::vulkan_code(VK_ERROR_INITIALIZATION_FAILED));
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
    if (const auto& cache = (*renderer)->pipeline_cache(); !cache.save_failure().empty()) {
        QNR_LOG_WARN(kTarget, "Could not save the pipeline cache to {}: {}", cache.path().string(),
                     cache.save_failure());
    }
    if (!ran) {
        report_error(vessik::render::wrap("Failed to run renderer", ran.error())
                         .context("Graphics system failed"));
    }
}

}  // namespace qnr::client
