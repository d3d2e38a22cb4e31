#include "client/graphics/graphics_thread.hpp"

#include <array>
#include <cstdlib>
#include <string_view>

#include "client/error_box.hpp"
#include "client/graphics/frame_log.hpp"
#include "client/overlay/screenshot/screenshot_gfx.hpp"
#include "client/overlay/stats/stats.hpp"
#include "client/overlay/text/text.hpp"
#include "client/overlay/ui_elements/ui_elements.hpp"
#include "client/scene/camera/camera_gfx.hpp"
#include "client/scene/grayboxes/graybox_gfx.hpp"
#include "client/scene/horizon/horizon_gfx.hpp"
#include "client/scene/stars/stars.hpp"
#include "client/scene/suns/suns.hpp"
#include "client/scene/terrain/terrain_gfx.hpp"
#include "common/log.hpp"

namespace qnr::client {
namespace {

namespace vr = vessik::render;

constexpr const char* kTarget = "qnr_client::graphics";

// What the scene objects are made from.
struct SceneInputs {
    vr::Services& services;
    const Config& config;
    const std::shared_ptr<State>& state;
    // The camera's uniforms as its update last computed them: the ground
    // picks its patches for the view the frame draws. Set by the camera's row.
    const CameraUniforms* camera = nullptr;
};

using PluginResult = Result<std::shared_ptr<vr::Plugin>>;

template <class T>
PluginResult as_plugin(Result<std::shared_ptr<T>> made) {
    if (!made) return std::unexpected(std::move(made.error()));
    return std::shared_ptr<vr::Plugin>(std::move(*made));
}

PluginResult make_grayboxes(SceneInputs& in) {
    auto grayboxes = GrayboxGfx::create(in.services, in.state, kStartupGrayboxCapacity);
    if (!grayboxes) return fail("Failed to create graybox rendering", std::move(grayboxes.error()));
    for (const StartupGraybox& placed : kStartupGrayboxes) {
        Mat4 model = identity_matrix();
        model[12] = placed.translation[0];
        model[13] = placed.translation[1];
        model[14] = placed.translation[2];
        auto box = Graybox::create(in.services, placed.colour, kStartupGrayboxParams, model,
                                   kStartupGrayboxMesh);
        if (!box) return fail("failed to create a graybox", std::move(box.error()));
        if (auto added = (*grayboxes)->add(std::move(*box)); !added)
            return fail("failed to add a graybox", std::move(added.error()));
    }
    return std::shared_ptr<vr::Plugin>(std::move(*grayboxes));
}

// One row per scene object, in the order they are made. `plug` is the
// position in the renderer, which calls its plug-ins in that order in every
// pass and for every per-frame call: the overlay's update runs first, so the
// texts it changes are laid out in that same frame, then the camera's before
// every scene object's; within a pass the sky comes after the ground and the
// suns after the stars, and in the UI pass windows come first, then their
// frames, then text. A new plug-in is one more row.
struct PluginRow {
    std::string_view name;
    std::size_t plug;
    vr::DescriptorNeeds needs;
    // The whole failure, message included, since a few rows add steps.
    PluginResult (*make)(SceneInputs&);
};

constexpr auto kPlugins = std::to_array<PluginRow>({
    {"statistics",
     0,
     {},
     [](SceneInputs& in) -> PluginResult {
         const auto& keys = in.config.controls.keys[KeyAction::RenderScaleToggle];
         return std::shared_ptr<vr::Plugin>(
             StatsGfx::create(in.state, keys.empty() ? "" : key_display_name(keys.front())));
     }},
    {"camera", 1, CameraGfx::kDescriptorNeeds,
     [](SceneInputs& in) -> PluginResult {
         auto camera = CameraGfx::create(in.services, in.state);
         if (!camera) return fail("Failed to create camera", std::move(camera.error()));
         in.camera = &(*camera)->uniforms();
         return std::shared_ptr<vr::Plugin>(std::move(*camera));
     }},
    {"stars", 5, StarsGfx::kDescriptorNeeds,
     [](SceneInputs& in) -> PluginResult {
         auto stars = as_plugin(StarsGfx::create(in.services, in.config, in.state));
         if (!stars) return fail("Failed to create stars", std::move(stars.error()));
         return stars;
     }},
    {"suns", 6, SunsGfx::kDescriptorNeeds,
     [](SceneInputs& in) -> PluginResult {
         auto suns = as_plugin(SunsGfx::create(in.services, in.state));
         if (!suns) return fail("Failed to create suns", std::move(suns.error()));
         return suns;
     }},
    {"horizon", 3, HorizonGfx::kDescriptorNeeds,
     [](SceneInputs& in) -> PluginResult {
         auto horizon = as_plugin(HorizonGfx::create(in.services));
         if (!horizon) return fail("Failed to create horizon", std::move(horizon.error()));
         return horizon;
     }},
    {"terrain", 4, TerrainGfx::kDescriptorNeeds,
     [](SceneInputs& in) -> PluginResult {
         auto terrain = as_plugin(TerrainGfx::create(in.services, in.state->terrain, *in.camera));
         if (!terrain) return fail("Failed to create terrain", std::move(terrain.error()));
         return terrain;
     }},
    {"grayboxes", 2, GrayboxGfx::kDescriptorNeeds, &make_grayboxes},
    {"windows", 7, WindowGfx::kDescriptorNeeds,
     [](SceneInputs& in) -> PluginResult {
         auto windows = as_plugin(WindowGfx::create(in.services, in.state));
         if (!windows) return fail("Failed to create WindowGfx", windows.error());
         return windows;
     }},
    {"UI images", 8, UiImageGfx::kDescriptorNeeds,
     [](SceneInputs& in) -> PluginResult {
         auto images = as_plugin(UiImageGfx::create(in.services, in.state));
         if (!images) return fail("Failed to create UiImageGfx", images.error());
         return images;
     }},
    {"text", 9, TextGfx::kDescriptorNeeds,
     [](SceneInputs& in) -> PluginResult {
         auto text = as_plugin(TextGfx::create(in.services, in.state));
         if (!text) return fail("Failed to create TextGfx", text.error());
         return text;
     }},
    {"screenshot", 10, ScreenshotGfx::kDescriptorNeeds,
     [](SceneInputs& in) -> PluginResult {
         return std::shared_ptr<vr::Plugin>(ScreenshotGfx::create(in.services, in.state));
     }},
});

constexpr vr::DescriptorNeeds plugin_descriptor_needs() {
    vr::DescriptorNeeds sum;
    for (const PluginRow& row : kPlugins) sum = sum + row.needs;
    return sum;
}

constexpr bool plug_positions_are_a_permutation() {
    std::array<bool, kPlugins.size()> seen{};
    for (const PluginRow& row : kPlugins) {
        if (row.plug >= seen.size() || seen[row.plug]) return false;
        seen[row.plug] = true;
    }
    return true;
}
static_assert(plug_positions_are_a_permutation(), "every plug-in has its own plug position");

}  // namespace

Result<std::unique_ptr<vessik::render::Renderer>> setup_graphics(
    const Config& config, const std::shared_ptr<State>& state_handle, Window& window) {
    State& state = *state_handle;
    // Where the time to the first frame goes, for the frame benchmark.
    const double setup_start = ms_since_process_start();
    vr::Settings settings = config.graphics.renderer;
    settings.pipeline_cache_path =
        vr::default_pipeline_cache_path(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"))
            .string();
    auto renderer = vr::Renderer::create(settings, window, state.shutdown, state.resized,
                                         plugin_descriptor_needs());
    if (!renderer) return fail("Failed to create a new renderer", renderer.error().to_error());
    const double renderer_ready = ms_since_process_start();
    if (const auto& cache = (*renderer)->pipeline_cache(); !cache.refusal().empty()) {
        QNR_LOG_WARN(kTarget, "Pipeline cache {} is not used: {}; starting with an empty cache",
                     cache.path().string(), cache.refusal());
    }

    // The camera must know the real drawable size before its first projection.
    {
        const VkExtent2D extent = (*renderer)->scene_extent();
        auto camera = state.camera.write();
        camera->width = extent.width;
        camera->height = extent.height;
    }

    vr::Renderer& r = **renderer;
    SceneInputs inputs{r, config, state_handle};
    std::array<std::shared_ptr<vr::Plugin>, kPlugins.size()> plugged;
    for (const PluginRow& row : kPlugins) {
        auto made = row.make(inputs);
        if (!made) return std::unexpected(std::move(made.error()));
        plugged[row.plug] = std::move(*made);
    }

    // Computed as the camera's update computes them, so the very first frame
    // is shaded with a real white level rather than a zero it divides by.
    vr::RenderParams params{};
    CameraUniforms first_view;
    compute_render_params(state, first_view, params);
    params.tonemapper = static_cast<std::int32_t>(settings.tonemapper);
    if (auto set = r.set_params(params); !set)
        return fail("Failed to set renderer params", set.error().to_error());

    for (auto& plugin : plugged) r.plug(std::move(plugin));
    r.watch_scale_toggles(state.render_scale_toggles);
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
        const Error reported =
            is_vulkan_initialization_failure(renderer.error())
                ? renderer.error().context(
                      "Vulkan initialization (of something) failed. This is fatal.")
                : renderer.error().context("Graphics system failed");
        report_error(reported);
        // Nothing was ever drawn: the player must learn why.
        note_startup_failure(reported);
        state->shutdown.store(true);
        return;
    }
    (*renderer)->plug(std::make_shared<FrameLog>(state->frames_presented));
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
