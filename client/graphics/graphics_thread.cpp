#include "client/graphics/graphics_thread.hpp"

#include <array>
#include <cstdlib>
#include <string_view>
#include <type_traits>

#include "client/error_box.hpp"
#include "client/graphics/frame_log.hpp"
#include "client/overlay/screenshot/screenshot_gfx.hpp"
#include "client/overlay/stats/stats_gfx.hpp"
#include "client/overlay/text/text_gfx.hpp"
#include "client/overlay/ui_elements/ui_elements_gfx.hpp"
#include "client/scene/camera/camera_gfx.hpp"
#include "client/scene/grayboxes/graybox_gfx.hpp"
#include "client/scene/horizon/horizon_gfx.hpp"
#include "client/scene/stars/stars_gfx.hpp"
#include "client/scene/suns/suns_gfx.hpp"
#include "client/scene/terrain/terrain_gfx.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"

namespace qnr::client {
namespace {

namespace vr = vessik::render;

constexpr const char* kTarget = "qnr_client::graphics";

// What the scene objects are made from. A plug-in's create names what it
// reads by its parameters' types, and the row maker hands each one over.
struct SceneInputs {
    vr::Services& services;
    const Config& config;
    const std::shared_ptr<State>& state;
    // The camera's block as its update last computed it, once the camera's
    // row has made it: the ground picks its patches for the view the frame
    // draws.
    const CameraUniforms* camera = nullptr;
};

using PluginResult = Result<std::shared_ptr<vr::Plugin>>;

struct PluginRow;
using PluginMaker = PluginResult (*)(const PluginRow&, SceneInputs&);

// One row per plug-in, in the order they are made. `plug` is the position
// in the renderer, which calls its plug-ins in that order in every pass and
// for every per-frame call: the overlay's update runs first, so the texts
// it changes are laid out in that same frame, then the camera's before
// every scene object's; within a pass the sky comes after the ground and
// the suns after the stars, in the UI pass windows come first, then their
// frames, then text, and the frame log hears of a frame last.
struct PluginRow {
    std::string_view name;
    std::size_t plug;
    vr::DescriptorNeeds needs;
    // The context of a failure; empty where the plug-in's own message is
    // the whole story.
    std::string_view failure;
    // The row whose plug-in this one reads: it is made first.
    std::string_view reads;
    PluginMaker make;
};

// One argument of a plug-in's create, by its type: the renderer's services,
// the configuration, the terrain's heights, the camera's block, or a narrow
// view of the state.
template <class P>
decltype(auto) argument(SceneInputs& in) {
    using Bare = std::remove_cvref_t<P>;
    if constexpr (std::is_same_v<Bare, vr::Services>) {
        return (in.services);
    } else if constexpr (std::is_same_v<Bare, Config>) {
        return (in.config);
    } else if constexpr (std::is_same_v<Bare, TerrainHeights>) {
        return (in.state->terrain);
    } else if constexpr (std::is_same_v<Bare, CameraUniforms>) {
        QNR_ASSERT(in.camera != nullptr, "a plug-in reads the camera before its row made it");
        return (*in.camera);
    } else {
        return Bare(in.state);
    }
}

// What a made plug-in offers the rows after it: the camera its block.
void publish(SceneInputs&, const vr::Plugin&) {}
void publish(SceneInputs& in, const CameraGfx& camera) {
    in.camera = &camera.uniforms();
}

template <class T>
struct Made;
template <class T>
struct Made<std::shared_ptr<T>> {
    using Type = T;
};
template <class T>
struct Made<Result<std::shared_ptr<T>>> {
    using Type = T;
};

template <auto Create>
struct Maker;
template <class R, class... Args, R (*Create)(Args...)>
struct Maker<Create> {
    using Plugin = typename Made<R>::Type;
    static constexpr bool kReadsCamera =
        (std::is_same_v<std::remove_cvref_t<Args>, CameraUniforms> || ...);

    static PluginResult make(const PluginRow& row, SceneInputs& in) {
        R made = Create(argument<Args>(in)...);
        std::shared_ptr<Plugin> plugin;
        if constexpr (std::is_same_v<R, std::shared_ptr<Plugin>>) {
            plugin = std::move(made);
        } else if (!made) {
            if (row.failure.empty()) return std::unexpected(std::move(made.error()));
            return fail(std::string(row.failure), std::move(made.error()));
        } else {
            plugin = std::move(*made);
        }
        publish(in, *plugin);
        return std::shared_ptr<vr::Plugin>(std::move(plugin));
    }
};

template <class T>
constexpr vr::DescriptorNeeds needs_of() {
    if constexpr (requires { T::kDescriptorNeeds; }) {
        return T::kDescriptorNeeds;
    } else {
        return {};
    }
}

// The one row maker. A row that reads the camera's block must say so, and
// one that says so must read it: either mistake fails to compile.
template <auto Create>
consteval PluginRow row(std::string_view name, std::size_t plug, std::string_view failure,
                        std::string_view reads = {}) {
    using M = Maker<Create>;
    if (M::kReadsCamera != (reads == "camera")) {
        throw "a row reads the camera exactly when its plug-in is made from the camera's block";
    }
    return {name, plug, needs_of<typename M::Plugin>(), failure, reads, &M::make};
}

// The statistics panel names the key that switches the resolution scale.
std::shared_ptr<StatsGfx> statistics(const Config& config, StatusView view) {
    const auto& keys = config.controls.keys[KeyAction::RenderScaleToggle];
    return StatsGfx::create(std::move(view), keys.empty() ? "" : key_display_name(keys.front()));
}

// The grayboxes with the boxes every start shows.
Result<std::shared_ptr<GrayboxGfx>> startup_grayboxes(vr::Services& services, FrustumView view) {
    auto grayboxes = GrayboxGfx::create(services, std::move(view), kStartupGrayboxCapacity);
    if (!grayboxes) return fail("Failed to create graybox rendering", std::move(grayboxes.error()));
    for (const StartupGraybox& placed : kStartupGrayboxes) {
        Mat4 model = identity_matrix();
        model[12] = placed.translation[0];
        model[13] = placed.translation[1];
        model[14] = placed.translation[2];
        auto box = Graybox::create(services, placed.colour, kStartupGrayboxParams, model,
                                   kStartupGrayboxMesh);
        if (!box) return fail("failed to create a graybox", std::move(box.error()));
        if (auto added = (*grayboxes)->add(std::move(*box)); !added)
            return fail("failed to add a graybox", std::move(added.error()));
    }
    return grayboxes;
}

constexpr auto kPlugins = std::to_array<PluginRow>({
    row<&statistics>("statistics", 0, ""),
    row<&CameraGfx::create>("camera", 1, "Failed to create camera"),
    row<&StarsGfx::create>("stars", 5, "Failed to create stars"),
    row<&SunsGfx::create>("suns", 6, "Failed to create suns"),
    row<&HorizonGfx::create>("horizon", 3, "Failed to create horizon"),
    row<&TerrainGfx::create>("terrain", 4, "Failed to create terrain", "camera"),
    row<&startup_grayboxes>("grayboxes", 2, ""),
    row<&WindowGfx::create>("windows", 7, "Failed to create WindowGfx"),
    row<&UiImageGfx::create>("UI images", 8, "Failed to create UiImageGfx"),
    row<&TextGfx::create>("text", 9, "Failed to create TextGfx"),
    row<&ScreenshotGfx::create>("screenshot", 10, ""),
    row<&FrameLog::create>("frame log", 11, ""),
});

// A row that reads another's plug-in comes after it.
constexpr bool rows_read_only_rows_made_before() {
    for (std::size_t i = 0; i < kPlugins.size(); ++i) {
        if (kPlugins[i].reads.empty()) continue;
        bool before = false;
        for (std::size_t j = 0; j < i; ++j)
            before = before || kPlugins[j].name == kPlugins[i].reads;
        if (!before) return false;
    }
    return true;
}
static_assert(rows_read_only_rows_made_before(), "a plug-in is made after the one it reads");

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

vessik::render::Settings live_render_settings(const Config& config) {
    vessik::render::Settings out = config.graphics.renderer;
    out.brightness = config.brightness;
    return out;
}

vessik::render::Renderer::SettingsFeed settings_feed(std::shared_ptr<State> state) {
    // From version 0: a change made before the renderer existed is taken at
    // its first frame.
    return [state = std::move(state),
            seen = std::uint64_t{0}]() mutable -> std::optional<vessik::render::Settings> {
        auto next = state->settings_since(seen);
        if (!next) return std::nullopt;
        return live_render_settings(*next);
    };
}

Result<std::unique_ptr<vessik::render::Renderer>> setup_graphics(
    const Config& config, const std::shared_ptr<State>& state_handle, Window& window) {
    State& state = *state_handle;
    // Where the time to the first frame goes, for the frame benchmark.
    const double setup_start = ms_since_process_start();
    vr::Settings settings = live_render_settings(config);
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
        auto made = row.make(row, inputs);
        if (!made) return std::unexpected(std::move(made.error()));
        plugged[row.plug] = std::move(*made);
    }

    // Computed as the camera's update computes them, so the very first frame
    // is shaded with a real white level rather than a zero it divides by.
    vr::RenderParams params{};
    CameraUniforms first_view;
    compute_render_params(state_handle, first_view, params);
    params.tonemapper = static_cast<std::int32_t>(settings.tonemapper);
    if (auto set = r.set_params(params); !set)
        return fail("Failed to set renderer params", set.error().to_error());

    for (auto& plugin : plugged) r.plug(std::move(plugin));
    r.watch_scale_toggles(state.render_scale_toggles);
    r.watch_settings(settings_feed(state_handle));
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

bool run_graphics(std::shared_ptr<const Config> config, std::shared_ptr<State> state,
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
        return true;
    }
    QNR_LOG_TRACE(kTarget, "Graphics set-up complete; running the frame loop.");
    auto ran = (*renderer)->run();
    QNR_LOG_DEBUG(kTarget, "Frame loop ended after {} frames", (*renderer)->frames());
    if (const auto& cache = (*renderer)->pipeline_cache(); !cache.save_failure().empty()) {
        QNR_LOG_WARN(kTarget, "Could not save the pipeline cache to {}: {}", cache.path().string(),
                     cache.save_failure());
    }
    if (!ran) {
        const Error reported = vessik::render::wrap("Failed to run renderer", ran.error())
                                   .context("Graphics system failed");
        report_error(reported);
        // A window that never draws again, waiting for the player to give
        // up on it, tells nothing: the client ends and says why.
        note_startup_failure(reported);
        state->shutdown.store(true);
        return true;
    }
    return false;
}

}  // namespace qnr::client
