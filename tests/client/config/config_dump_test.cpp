/*
 * Checks the text dump_config makes from a Config: byte for byte for the defaults, and by searched
 * fragments otherwise. Each test builds a Config, either from default_config or by parsing TOML
 * text through the parsed helper, with no_server() passed to both, and then dumps it. The
 * renderer's name and version lines show the program's own identity only after apply_app_identity
 * has run on the Config, so the tests that check those lines call it between building and dumping.
 * The last test checks that key material given in the file never reaches the dump.
 */
#include <gtest/gtest.h>

#include <string>

#include "client/app.hpp"
#include "client/config/config.hpp"
#include "tests/client/config/config_test_support.hpp"

namespace qnr::client {
namespace {

using qnr::test::no_server;

// The dump start-up logs for a machine without a file and without the
// official server: every default, with the program's own name and version.
const char* const kDefaultDump =
    "  code_log_level: Warn\n"
    "  code_log_fileline: true\n"
    "  code_log_detailed_errors: false\n"
    "  window:\n"
    "    fullscreen: false\n"
    "    width: 1280\n"
    "    height: 720\n"
    "    screen_number: 0\n"
    "  graphics:\n"
    "    Star Pixelation: SubPixel\n"
    "    Force Exposure: None\n"
    "  renderer:\n"
    "    App name: The Quennar (client)\n"
    "    App version: 0.10.0\n"
    "    Renderer version: 0.3.0\n"
    "    Asset path: assets\n"
    "    Vulkan debug output: false\n"
    "    Vulkan log level: PerformanceWarning\n"
    "    Vulkan log layers:\n"
    "    Reversed depth buffer: true\n"
    "    FPS cap: 120\n"
    "    width: 800\n"
    "    height: 600\n"
    "    display luminance (max): 80 cd/m\xc2\xb2\n"
    "    have a least: 9216000 memory\n"
    "    Allocated desc sets: 16\n"
    "    Allocated desc for uniform buffers: 2\n"
    "    Allocated desc for uniform texel buffers: 2\n"
    "    Allocated desc for dynamic uniform buffers: 2\n"
    "    Allocated desc for samplers: 2\n"
    "    Allocated desc for sampled images: 2\n"
    "    Allocated desc for combined image samplers: 10\n"
    "    Timing Setup: false\n"
    "    Tone mapper: HybridLogGamma\n"
    "    Render scale: 1\n"
    "    Vsync: auto\n"
    "    Background FPS cap: 15\n"
    "  network:\n"
    "    server public key: [ELIDED]\n"
    "    server socket addr: 127.0.0.1:5555\n"
    "    connect on startup: false\n"
    "    packet message buffer size: 16\n"
    "  mouse_sensitivity: 0.00314\n"
    "  ui_scale: 1\n"
    "  brightness: 0\n"
    "  field_of_view: 60\n"
    "  invert_mouse_y: false\n"
    "  mouse_look: hold\n"
    "  graphics.bloom_strength: 0.6\n"
    "  graphics.bloom_cliff: 0.35\n"
    "  keys:\n"
    "    walk_forward: W, Up\n"
    "    walk_backward: S, Down\n"
    "    turn_left: A, Left\n"
    "    turn_right: D, Right\n"
    "    strafe_left: Q\n"
    "    strafe_right: E\n"
    "    tilt_up: PageUp\n"
    "    tilt_down: PageDown\n"
    "    zoom_out: F3\n"
    "    zoom_in: F4\n"
    "    blur_down: F7\n"
    "    blur_up: F8\n"
    "    bloom_strength_down: F9\n"
    "    bloom_strength_up: F10\n"
    "    bloom_cliff_down: F11\n"
    "    bloom_cliff_up: F12\n"
    "    screenshot: PrintScreen\n"
    "    sky_later: ]\n"
    "    sky_earlier: [\n"
    "    sky_now: \\\n"
    "    render_scale_toggle: F5\n"
    "    hide_ui: F2\n";

// Parses TOML text with no_server() and returns the Config. On a parse failure it reports the
// whole error chain and returns a default Config, so the calling test still runs its own checks.
// EXPECT is used rather than ASSERT because ASSERT works only in a function that returns void.
Config parsed(const std::string& text) {
    auto config = parse_config(text, no_server());
    EXPECT_TRUE(config) << config.error().chained();
    return config ? *config : Config{};
}

TEST(ConfigDump, DefaultsByteExact) {
    // The defaults alone, with no file read. apply_app_identity runs before the dump because
    // kDefaultDump expects the program's own name and version in the renderer section.
    Config config = default_config(no_server());
    apply_app_identity(config);
    EXPECT_EQ(dump_config(config), kDefaultDump);
}

TEST(ConfigDump, FileValuesForNameAndVersionHaveNoEffect) {
    // The file gives its own app name and version numbers. After apply_app_identity, the dump must
    // still show the program's identity, and the string Mine must appear nowhere in it.
    Config config =
        parsed("[graphics.renderer]\napp_name = \"Mine\"\nmajor_version = 9\nminor_version = 9\n");
    apply_app_identity(config);
    const std::string dump = dump_config(config);
    EXPECT_NE(dump.find("    App name: The Quennar (client)\n    App version: 0.10.0\n"),
              std::string::npos);
    EXPECT_EQ(dump.find("Mine"), std::string::npos);
}

TEST(ConfigDump, FullscreenLeavesOutTheWindowSize) {
    // Fullscreen alone is set, so the width and height keep their defaults of 1280 and 720.
    const Config config = parsed("[window]\nfullscreen = true\n");
    // The record keeps the sizes; only the dump drops them.
    EXPECT_EQ(config.window.width, 1280u);
    EXPECT_EQ(config.window.height, 720u);
    const std::string dump = dump_config(config);
    // The fragment spans the whole window section, from its heading to graphics. A width or height
    // line anywhere between would break the match.
    EXPECT_NE(dump.find("  window:\n    fullscreen: true\n    screen_number: 0\n  graphics:\n"),
              std::string::npos)
        << dump;
}

TEST(ConfigDump, LayersAndVariantsAndIpv6) {
    // Each setting is given in its file spelling, and the dump shows its own spelling: debug comes
    // out as Debug. ui_scale and render_scale take the word auto in place of a number.
    const std::string dump = dump_config(
        parsed("code_log_level = \"debug\"\nui_scale = \"auto\"\n"
               "[graphics]\nstar_pixelation = \"SinglePixel\"\nforce_exposure = \"Day\"\n"
               "[graphics.renderer]\nvulkan_layers = [\"VK_LAYER_A\", \"VK_LAYER_B\"]\n"
               "vulkan_log_level = \"debug\"\ntonemapper = \"Reinhard\"\n"
               "render_scale = \"auto\"\n"
               "[network]\nserver_socket_addr = \"[::1]:6000\"\n"));
    // The layers fragment runs on into Reversed depth. So it also checks that the two layers sit
    // one level deeper than their heading and that nothing else follows them.
    for (const char* line :
         {"  code_log_level: Debug\n", "  ui_scale: auto\n", "    Star Pixelation: SinglePixel\n",
          "    Force Exposure: Day\n",
          "    Vulkan log layers:\n      VK_LAYER_A\n      VK_LAYER_B\n    Reversed depth",
          "    Vulkan log level: Debug\n", "    Tone mapper: Reinhard\n",
          "    Render scale: auto\n", "    server socket addr: [::1]:6000\n"}) {
        // A missing fragment is reported together with the whole dump.
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\nin\n" << dump;
    }
}

TEST(ConfigDump, ShowsTheKeyTableAsRead) {
    // The dump shows key names in its own spelling: i from the file appears as I, and an empty
    // list appears as none. walk_backward is not in the file, so it keeps its default.
    const std::string dump = dump_config(
        parsed("mouse_sensitivity = 0.01\n[keys]\nwalk_forward = [\"i\", \"Keypad 8\"]\n"
               "screenshot = []\n"));
    for (const char* line : {"  mouse_sensitivity: 0.01\n", "    walk_forward: I, Keypad 8\n",
                             "    screenshot: none\n", "    walk_backward: S, Down\n"}) {
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\nin\n" << dump;
    }
}

TEST(ConfigDump, NeverShowsEitherKey) {
    std::string bytes;
    // Joins 32 entries of 123 with a comma and a space, 158 characters in all. The first 16*5-2 =
    // 78 characters hold exactly 16 entries and 15 separators; these are used for handshake_key.
    for (int i = 0; i < 32; ++i) bytes += (i ? ", " : "") + std::string("123");
    const std::string dump =
        dump_config(parsed("[network]\nserver_public_key = [" + bytes + "]\nhandshake_key = [" +
                           bytes.substr(0, 16 * 5 - 2) + "]\n"));
    // The server key shows only as [ELIDED]. No 123 may appear anywhere, and the handshake key
    // gets no line at all, not even its name.
    EXPECT_NE(dump.find("    server public key: [ELIDED]\n"), std::string::npos);
    EXPECT_EQ(dump.find("123"), std::string::npos);
    EXPECT_EQ(dump.find("handshake"), std::string::npos);
}

}  // namespace
}  // namespace qnr::client
