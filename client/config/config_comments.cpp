// What --write-config says about each setting, one line each. A setting
// without a line here fails the configuration tests, which name it.

#include <utility>

#include "client/config/config_writer.hpp"

namespace qnr::client {
namespace {

// Each entry pairs the dotted path of a setting, or of a table that holds settings such as
// "window" or "graphics.renderer", with the one line --write-config puts beside it. Lookups scan
// the array from the front, so if a path were listed twice only its first line would ever be
// found, though commented_paths would still return it twice. Every text is a string literal, so
// views taken from the array stay valid for the whole program.
constexpr std::pair<std::string_view, std::string_view> kComments[] = {
    {"code_log_level", "How much the client logs to standard error and its log file."},
    {"code_log_fileline", "Start each log line with its module, source file and line."},
    {"code_log_detailed_errors", "Shown in the start-up dump; no other effect yet."},
    {"mouse_sensitivity",
     "Radians of turn or tilt per pixel while the right mouse button is held, -1 to 1 "
     "(negative inverts)."},
    {"ui_scale",
     "Size of the text, the chat, the panels and the windows against the standard sizes, "
     "0.5 to 4, or \"auto\" to follow the display."},
    {"brightness",
     "Exposure compensation in stops, -2 to 2: each stop doubles the light before tonemapping."},
    {"field_of_view",
     "The horizontal field of view in degrees at start, 45 to 110; F3 and F4 change it for the "
     "session."},
    {"invert_mouse_y", "Moving the mouse up tilts the view down."},
    {"mouse_look",
     "\"hold\": look while the right button is held; \"toggle\": a right click starts and ends "
     "it."},

    {"window", "The game's window."},
    {"window.fullscreen", "Start in full screen."},
    {"window.width",
     "Width of the window in pixels, when not in full screen; from 1, and below 640 the window "
     "opens at 640."},
    {"window.height",
     "Height of the window in pixels, when not in full screen; from 1, and below 360 the window "
     "opens at 360."},
    {"window.screen_number", "The monitor used in full screen, counted from 0."},

    {"graphics", "The picture."},
    {"graphics.star_pixelation", "How stars are drawn."},
    {"graphics.force_exposure", "Hold the exposure at night or day levels, or follow the sky."},
    {"graphics.bloom_strength",
     "How much of the bright parts glows, 0 to 1; F9 and F10 change it for the session."},
    {"graphics.bloom_cliff",
     "How far the glow spreads, 0 to 1; F11 and F12 change it for the session."},

    {"graphics.renderer", "The renderer."},
    {"graphics.renderer.app_name", "Replaced by the client's own name."},
    {"graphics.renderer.major_version", "Replaced by the client's version."},
    {"graphics.renderer.minor_version", "Replaced by the client's version."},
    {"graphics.renderer.patch_version", "Replaced by the client's version."},
    {"graphics.renderer.asset_path",
     "The asset folder; a relative one that is not there is looked for beside the program."},
    {"graphics.renderer.vulkan_debug_output", "Install the Vulkan debug-report callback."},
    {"graphics.renderer.vulkan_log_level", "The least severe Vulkan report that is logged."},
    {"graphics.renderer.vulkan_layers", "Vulkan instance layers to enable, by name."},
    {"graphics.renderer.fps_cap", "Frames per second at most; 0 for no cap."},
    {"graphics.renderer.reversed_depth_buffer", "Keep depth reversed (far is 0) for precision."},
    {"graphics.renderer.width", "Swapchain width when the window system leaves it open."},
    {"graphics.renderer.height", "Swapchain height when the window system leaves it open."},
    {"graphics.renderer.display_luminance",
     "The display's peak luminance in cd/m², for tonemapping."},
    {"graphics.renderer.gpu_memory_required",
     "Least device-local memory a GPU must have, in bytes."},
    {"graphics.renderer.max_descriptor_sets", "Descriptor sets the pool holds at least."},
    {"graphics.renderer.max_uniform_buffers",
     "Uniform buffer descriptors the pool holds at least."},
    {"graphics.renderer.max_uniform_texel_buffers",
     "Uniform texel buffer descriptors the pool holds at least."},
    {"graphics.renderer.max_dynamic_uniform_buffers",
     "Dynamic uniform buffer descriptors the pool holds at least."},
    {"graphics.renderer.max_samplers", "Sampler descriptors the pool holds at least."},
    {"graphics.renderer.max_sampled_images", "Sampled image descriptors the pool holds at least."},
    {"graphics.renderer.max_combined_image_samplers",
     "Combined image sampler descriptors the pool holds at least."},
    {"graphics.renderer.timing_setup", "Shown in the start-up dump; no other effect yet."},
    {"graphics.renderer.tonemapper", "How light is mapped to the display's range."},
    {"graphics.renderer.render_scale",
     "Part of the window's width and height the scene is drawn at, 0.25 to 1, or \"auto\" "
     "to hold 30 frames a second; the UI stays sharp."},
    {"graphics.renderer.vsync",
     "Wait for the display's refresh: true, false (may tear), or \"auto\" for the smoothest the "
     "display offers."},
    {"graphics.renderer.background_fps_cap",
     "Frames per second at most while another window has the keyboard; 0 for the same as "
     "fps_cap."},

    {"network", "The game server."},
    {"network.server_public_key",
     "The server's Ed25519 public key, 32 integers 0-255; left out, the official server's."},
    {"network.server_socket_addr",
     "The server, \"a.b.c.d:port\", \"[ipv6]:port\" or \"name:port\" (looked up at each "
     "connection); left out, game.quennar.example:5555 "
     "looked up at start-up (127.0.0.1:5555 when that fails)."},
    {"network.connect_on_startup", "Shown in the start-up dump; no other effect yet."},
    {"network.packet_message_buffer_size", "Shown in the start-up dump; no other effect yet."},
    {"network.handshake_key", "The protocol's handshake key, 16 integers 0-255."},

    {"keys",
     "Keys of each action, as SDL names them (\"W\", \"PageUp\", \"F3\"); [] unbinds one; the "
     "menu's Keys page changes them too. Escape, Logo+Escape, Ctrl+Q, Grave, Slash, F1 and "
     "Alt+Enter are fixed."},
    {"keys.walk_forward", "Walk forward."},
    {"keys.walk_backward", "Walk backward."},
    {"keys.turn_left", "Turn left."},
    {"keys.turn_right", "Turn right."},
    {"keys.strafe_left", "Step to the left."},
    {"keys.strafe_right", "Step to the right."},
    {"keys.tilt_up", "Look up."},
    {"keys.tilt_down", "Look down."},
    {"keys.zoom_out", "Widen the view."},
    {"keys.zoom_in", "Narrow the view."},
    {"keys.blur_down", "Less bloom blur."},
    {"keys.blur_up", "More bloom blur."},
    {"keys.bloom_strength_down", "Weaker bloom."},
    {"keys.bloom_strength_up", "Stronger bloom."},
    {"keys.bloom_cliff_down", "Move the bloom cliff down."},
    {"keys.bloom_cliff_up", "Move the bloom cliff up."},
    {"keys.screenshot", "Save the window as a PNG in the pictures folder."},
    {"keys.render_scale_toggle", "Switch between the configured resolution scale and \"auto\"."},
    {"keys.sky_later", "Show the sky an hour of the planet's day later."},
    {"keys.sky_earlier", "Show the sky an hour of the planet's day earlier."},
    {"keys.sky_now", "Show the sky of the present again."},
    {"keys.hide_ui",
     "Hide the text, the chat and the panels, for a clean screenshot; again to show."},
};

}  // namespace

// Finds a path's comment by a linear scan of kComments, comparing whole strings byte for byte with
// no case folding or trimming. For example, "window.width" gives its line about the 640-pixel
// floor, while "Window.width", "window.width " or "window.widht" give an empty view.
std::string_view setting_comment(std::string_view path) {
    // The scan walks the entries in their written order, the same order commented_paths lists them
    // in.
    for (const auto& [key, comment] : kComments) {
        // The first equal key wins and ends the scan, so the rest of the array is not looked at.
        if (key == path) return comment;
    }
    // An empty view is the only sign that a path has no entry. No listed comment is empty, so a
    // caller can tell a missing line from a found one by size zero alone.
    return {};
}

// Lists every path that has a comment, in the array's order, table paths such as "keys" and
// "network" included and any repeated path kept. Set beside setting_paths, this shows a setting
// that has no line, or a line whose path no setting has.
std::vector<std::string_view> commented_paths() {
    // The views refer to the literals in kComments rather than to copies, so the vector and its
    // contents may be kept after the call.
    std::vector<std::string_view> out;
    // One element per entry, so the vector's size is the number of entries in the array.
    for (const auto& entry : kComments) out.push_back(entry.first);
    return out;
}

}  // namespace qnr::client
