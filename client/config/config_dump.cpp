// The configuration as start-up logs it. The layout is fixed text that people
// and tools read, so every line is spelled out here exactly.

#include <fmt/format.h>

#include <iterator>

#include "client/config/config.hpp"

namespace qnr::client {
namespace {

// Spells booleans as the lower-case TOML words and returns a view into a literal, so it fits the
// same formatting lambdas as any other value.
std::string_view yes_no(bool value) {
    return value ? "true" : "false";
}

// Appends the renderer section beneath the graphics heading: each item four spaces in, each Vulkan
// layer six. The labels are fixed text, kept letter for letter.
void dump_renderer(const vessik::render::Settings& s, std::string& out) {
    auto line = [&out](std::string_view label, const auto& value) {
        fmt::format_to(std::back_inserter(out), "    {}: {}\n", label, value);
    };
    out += "  renderer:\n";
    line("App name", s.app_name);
    // The three version fields print as one value, so versions 0, 10 and 3 give "App version:
    // 0.10.3".
    line("App version", fmt::format("{}.{}.{}", s.major_version, s.minor_version, s.patch_version));
    // The renderer library's own compiled-in version, not a value from the settings.
    line("Renderer version",
         fmt::format("{}.{}.{}", vessik::render::kRendererVersionMajor,
                     vessik::render::kRendererVersionMinor, vessik::render::kRendererVersionPatch));
    line("Asset path", s.asset_path);
    line("Vulkan debug output", yes_no(s.vulkan_debug_output));
    line("Vulkan log level", vessik::render::variant_name(s.vulkan_log_level));
    // The heading is printed even with no layers, then one line per layer name, so an empty list
    // leaves the heading standing alone.
    out += "    Vulkan log layers:\n";
    for (const auto& layer : s.vulkan_layers) out += "      " + layer + "\n";
    line("Reversed depth buffer", yes_no(s.reversed_depth_buffer));
    line("FPS cap", s.fps_cap);
    line("width", s.width);
    line("height", s.height);
    line("display luminance (max)", fmt::format("{} cd/m²", s.display_luminance));
    line("have a least", fmt::format("{} memory", s.gpu_memory_required));
    line("Allocated desc sets", s.max_descriptor_sets);
    line("Allocated desc for uniform buffers", s.max_uniform_buffers);
    line("Allocated desc for uniform texel buffers", s.max_uniform_texel_buffers);
    line("Allocated desc for dynamic uniform buffers", s.max_dynamic_uniform_buffers);
    line("Allocated desc for samplers", s.max_samplers);
    line("Allocated desc for sampled images", s.max_sampled_images);
    line("Allocated desc for combined image samplers", s.max_combined_image_samplers);
    line("Timing Setup", yes_no(s.timing_setup));
    line("Tone mapper", vessik::render::variant_name(s.tonemapper));
    // An automatic scale prints the word "auto" in place of its stored factor; otherwise the
    // factor itself, e.g. 0.5.
    line("Render scale",
         s.render_scale.automatic ? std::string("auto") : fmt::format("{}", s.render_scale.value));
    line("Vsync", variant_name(s.vsync));
    line("Background FPS cap", s.background_fps_cap);
}

}  // namespace

// Builds the whole dump in one string: `top` writes top-level items two spaces in, `line` writes
// items under a section heading four spaces in. The order is fixed and differs from the struct's:
// the mouse, scale, brightness, view and bloom values come after the network section.
std::string dump_config(const Config& c) {
    std::string out;
    auto top = [&out](std::string_view label, const auto& value) {
        fmt::format_to(std::back_inserter(out), "  {}: {}\n", label, value);
    };
    auto line = [&out](std::string_view label, const auto& value) {
        fmt::format_to(std::back_inserter(out), "    {}: {}\n", label, value);
    };

    top("code_log_level", variant_name(c.code_log_level));
    top("code_log_fileline", yes_no(c.code_log_fileline));
    top("code_log_detailed_errors", yes_no(c.code_log_detailed_errors));

    out += "  window:\n";
    line("fullscreen", yes_no(c.window.fullscreen));
    // Width and height appear only outside full screen, so a fullscreen configuration shows just
    // fullscreen: true and screen_number under window.
    if (!c.window.fullscreen) {
        line("width", c.window.width);
        line("height", c.window.height);
    }
    line("screen_number", c.window.screen_number);

    out += "  graphics:\n";
    line("Star Pixelation", variant_name(c.graphics.star_pixelation));
    line("Force Exposure", variant_name(c.graphics.force_exposure));

    dump_renderer(c.graphics.renderer, out);

    // Neither the server key nor the handshake key is ever printed.
    out += "  network:\n";
    // The key keeps its line, with a fixed placeholder in place of the bytes, so the layout does
    // not change with the key.
    out += "    server public key: [ELIDED]\n";
    line("server socket addr", c.network.server_socket_addr.to_string());
    line("connect on startup", yes_no(c.network.connect_on_startup));
    line("packet message buffer size", c.network.packet_message_buffer_size);

    top("mouse_sensitivity", c.controls.mouse_sensitivity);
    // An automatic UI scale prints "auto", as the file spells it, in place of a factor.
    if (c.ui_scale.automatic) {
        top("ui_scale", "auto");
    } else {
        top("ui_scale", c.ui_scale.value);
    }
    top("brightness", c.brightness);
    top("field_of_view", c.field_of_view);
    top("invert_mouse_y", yes_no(c.controls.invert_mouse_y));
    top("mouse_look", variant_name(c.controls.mouse_look));
    // The bloom values are printed at the top level, labelled with their dotted paths, though they
    // belong to the graphics table.
    top("graphics.bloom_strength", c.graphics.bloom_strength);
    top("graphics.bloom_cliff", c.graphics.bloom_cliff);
    out += "  keys:\n";
    // Walks the actions by enum index from 0 to kKeyActionCount - 1, one line each. Bound keys are
    // joined with ", " (two keys give "A, B"), and an action with no keys shows "none".
    for (std::size_t i = 0; i < kKeyActionCount; ++i) {
        const auto action = static_cast<KeyAction>(i);
        std::string keys;
        for (KeyCode k : c.controls.keys[action]) {
            keys += (keys.empty() ? "" : ", ") + key_display_name(k);
        }
        line(action_name(action), keys.empty() ? "none" : keys);
    }
    return out;
}

}  // namespace qnr::client
