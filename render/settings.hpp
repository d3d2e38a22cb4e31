#pragma once
// The render library's settings record. The client reads it from the table
// `graphics.renderer` of its configuration file; the renderer takes it as is.
// Fields are in the order the configuration dump shows them.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vessik::render {

// The render library's own version; not configurable.
inline constexpr std::uint32_t kRendererVersionMajor = 0;
inline constexpr std::uint32_t kRendererVersionMinor = 3;
inline constexpr std::uint32_t kRendererVersionPatch = 0;

// Lowest debug-report severity that gets logged.
enum class VulkanLogLevel : std::uint8_t {
    Error = 0,
    Warning = 1,
    PerformanceWarning = 2,
    Information = 3,
    Debug = 4,
};

enum class Tonemapper : std::uint8_t {
    Clamp = 0,
    Reinhard = 1,
    Exposure = 2,
    HybridLogGamma = 3,
    Falsecolor = 4,
};

// Spellings indexed by the enumerator's value. Configuration files write the
// Vulkan log level in snake case; both enumerations are displayed by name.
inline constexpr std::array<std::string_view, 5> kVulkanLogLevelKeys = {
    "error", "warning", "performance_warning", "information", "debug"};
inline constexpr std::array<std::string_view, 5> kVulkanLogLevelNames = {
    "Error", "Warning", "PerformanceWarning", "Information", "Debug"};
inline constexpr std::array<std::string_view, 5> kTonemapperNames = {
    "Clamp", "Reinhard", "Exposure", "HybridLogGamma", "Falsecolor"};

// A scale a player sets, or "auto" for one the program chooses: the
// resolution scale below, and the client's UI scale.
struct ScaleSetting {
    bool automatic = false;
    float value = 1.0f;  // the fixed scale; unused while automatic
    bool operator==(const ScaleSetting&) const = default;
};
// How much of the targets the scene passes draw into: a fixed fraction of
// the surface's width and height, or one the renderer chooses frame by frame
// to keep the frame rate up. The post pass scales it up to the whole image.
using RenderScale = ScaleSetting;
// Which present mode the swapchain asks for: the usual order (mailbox,
// then FIFO relaxed, FIFO, immediate), waiting for the display's refresh
// (FIFO), or never waiting (immediate where offered, else mailbox).
enum class Vsync : std::uint8_t { Auto = 0, On = 1, Off = 2 };
inline std::string_view variant_name(Vsync vsync) {
    constexpr std::array<std::string_view, 3> names = {"auto", "true", "false"};
    return names[static_cast<std::size_t>(vsync)];
}

inline constexpr float kMinRenderScale = 0.25f;
inline constexpr float kMaxRenderScale = 1.0f;

inline std::string_view variant_name(VulkanLogLevel level) {
    return kVulkanLogLevelNames[static_cast<std::size_t>(level)];
}
inline std::string_view variant_name(Tonemapper tonemapper) {
    return kTonemapperNames[static_cast<std::size_t>(tonemapper)];
}

struct Settings {
    // The application overwrites name and version before handing these over.
    std::string app_name = "Unspecified";
    std::uint32_t major_version = 0;
    std::uint32_t minor_version = 1;
    std::uint32_t patch_version = 0;
    std::string asset_path = "assets";
    bool vulkan_debug_output = false;
    VulkanLogLevel vulkan_log_level = VulkanLogLevel::PerformanceWarning;
    std::vector<std::string> vulkan_layers;
    std::uint32_t fps_cap = 120;  // 0: no cap
    bool reversed_depth_buffer = true;
    // Swapchain extent when the surface leaves it to the application.
    std::uint32_t width = 800;
    std::uint32_t height = 600;
    std::uint32_t display_luminance = 80;  // cd/m², for tonemapping
    // Least total device-local heap size a device must offer, in bytes.
    std::uint64_t gpu_memory_required = 9216000;
    // Descriptor pool sizes.
    std::uint32_t max_descriptor_sets = 16;
    std::uint32_t max_uniform_buffers = 2;
    std::uint32_t max_uniform_texel_buffers = 2;
    std::uint32_t max_dynamic_uniform_buffers = 2;
    std::uint32_t max_samplers = 2;
    std::uint32_t max_sampled_images = 2;
    std::uint32_t max_combined_image_samplers = 10;
    bool timing_setup = false;
    Tonemapper tonemapper = Tonemapper::HybridLogGamma;
    RenderScale render_scale{};
    Vsync vsync = Vsync::Auto;
    // The frame cap while the window is visible but another window has the
    // keyboard; 0: the same as fps_cap.
    std::uint32_t background_fps_cap = 15;
    // Exposure compensation in stops, applied before the tonemapper. Not a
    // setting of this table: the client fills it in from its own top-level
    // `brightness`.
    float brightness = 0.0f;
    // Where compiled pipelines are kept between runs; empty: nowhere. Not a
    // setting of the configuration file: the client fills it in from the
    // XDG cache directory.
    std::string pipeline_cache_path;

    bool operator==(const Settings&) const = default;
};

// The frames per second the frame loop holds to (0: no cap): fps_cap, or
// while another window has the keyboard the lower background_fps_cap.
inline std::uint32_t frame_cap(const Settings& settings, bool focused) {
    const std::uint32_t background = settings.background_fps_cap;
    if (focused || background == 0) return settings.fps_cap;
    return settings.fps_cap == 0 ? background : std::min(settings.fps_cap, background);
}

// The renderer's name for the same record.
using Config = Settings;

}  // namespace vessik::render
