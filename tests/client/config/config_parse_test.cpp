/*
 * Tests parse_config, the TOML configuration reader, by giving it text plus a host resolver and
 * checking either the Config it builds or the chain of errors it returns. The parameterised
 * ConfigRejects suite runs every BadCase through the parser. Each case must fail with one fixed
 * top-level message and a cause whose text contains the case's fragment, which pins down type,
 * range, key-binding and address checks and the line and column they report. The plain tests cover
 * defaults, ignored unknown entries, range extremes, that every key reaches its field, how the key
 * table merges, the forms of ui_scale and the built-in bindings. The ConfigDefaultAddress tests
 * count FakeResolver calls to show when the server name is looked up.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/config/config.hpp"
#include "tests/client/config/config_test_support.hpp"

namespace qnr::client {
namespace {

using qnr::test::FakeResolver;
using qnr::test::no_server;

// Joins `count` copies of `value` with ", " to fill TOML arrays, for example repeated(3, "1")
// gives "1, 1, 1"; a count of zero gives an empty string.
std::string repeated(int count, const std::string& value) {
    std::string out;
    // The separator is skipped only for the first element, so no comma leads or trails the list.
    for (int i = 0; i < count; ++i) out += (i ? ", " : "") + value;
    return out;
}

// Turns a key name into its code for comparisons, and expects the name to be one the key table
// knows; every call here passes such a name.
KeyCode code_of(const char* name) {
    return key_from_name(name).value();
}

// "a.a. ... .a" with `dots` dots.
std::string dotted(int dots) {
    // For example dotted(2) gives "a.a.a", which is three parts; dotted(100000) gives 100001
    // parts, far past the 65-part limit the rejection cases test.
    std::string out = "a";
    for (int i = 0; i < dots; ++i) out += ".a";
    return out;
}

// One rejected input: `name` labels the generated test, `text` is the whole file given to the
// parser, and `reason` must appear as a substring of the cause's message.
struct BadCase {
    const char* name;
    std::string text;
    const char* reason;  // part of the cause's message
};

// Parameterised fixture: every BadCase listed in the instantiation below becomes its own test.
class ConfigRejects : public ::testing::TestWithParam<BadCase> {};

TEST_P(ConfigRejects, WholeFile) {
    const BadCase& c = GetParam();
    // no_server keeps the run off the network, so a missing address falls back to loopback and no
    // lookup can change the outcome.
    const auto config = parse_config(c.text, no_server());
    // Streaming the text names the input when a case wrongly parses; ASSERT stops here, so error()
    // below is read only on a failed parse.
    ASSERT_FALSE(config) << c.text;
    // Every failure shares this outer message, so the detail must be read from the cause one level
    // down in the chain.
    EXPECT_EQ(config.error().message(), "Failed to interpret configfile as TOML");
    // A null cause would make the next line dereference nothing, so this is checked first and
    // aborts the case.
    ASSERT_NE(config.error().cause(), nullptr);
    EXPECT_NE(config.error().cause()->message().find(c.reason), std::string::npos)
        << config.error().cause()->message();
}

// The last argument names each test after its case; these names must stay unique and be made only
// of letters, digits and underscores for gtest to accept them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigRejects,
    ::testing::Values(
        BadCase{"syntax", "code_log_level = \n", "line 1"},
        BadCase{"duplicate_key", "[window]\nwidth = 1\nwidth = 2\n", "line 3"},
        BadCase{"duplicate_table", "[window]\n[window]\n", "line 2"},
        // A wrong type is an error, never a fallback to the default.
        BadCase{"bool_for_variant", "[graphics]\nstar_pixelation = true\n",
                "invalid type boolean for `graphics.star_pixelation`"},
        BadCase{"string_for_bool", "code_log_fileline = \"true\"\n",
                "invalid type string for `code_log_fileline`"},
        BadCase{"float_for_integer", "[window]\nwidth = 1280.0\n",
                "invalid type float for `window.width`"},
        BadCase{"value_for_table", "window = 5\n", "invalid type integer for `window`"},
        BadCase{"array_for_string", "[graphics.renderer]\nasset_path = [\"a\"]\n",
                "`graphics.renderer.asset_path`"},
        BadCase{"layer_not_string", "[graphics.renderer]\nvulkan_layers = [\"a\", 1]\n",
                "element 1 of `graphics.renderer.vulkan_layers`"},
        // Log levels are lower case in the file, the other variants capitalised.
        BadCase{"capitalised_log_level", "code_log_level = \"Warn\"\n",
                "unknown variant `Warn` for `code_log_level`"},
        BadCase{"capitalised_vulkan_level",
                "[graphics.renderer]\nvulkan_log_level = \"PerformanceWarning\"\n",
                "unknown variant `PerformanceWarning`"},
        BadCase{"lower_case_tonemapper", "[graphics.renderer]\ntonemapper = \"clamp\"\n",
                "unknown variant `clamp`"},
        BadCase{"unknown_exposure", "[graphics]\nforce_exposure = \"Dusk\"\n",
                "expected one of `None`, `Night`, `Day`"},
        BadCase{"negative_u32", "[window]\nwidth = -1\n", "invalid value -1 for `window.width`"},
        BadCase{"u32_overflow", "[graphics.renderer]\nfps_cap = 4294967296\n",
                "from 0 to 4294967295"},
        BadCase{"negative_u64", "[window]\nscreen_number = -1\n", "`window.screen_number`"},
        BadCase{"negative_memory", "[graphics.renderer]\ngpu_memory_required = -5\n",
                "`graphics.renderer.gpu_memory_required`"},
        BadCase{"key_31", "[network]\nserver_public_key = [" + repeated(31, "1") + "]\n",
                "invalid length 31 for `network.server_public_key`, expected 32"},
        BadCase{"key_33", "[network]\nserver_public_key = [" + repeated(33, "1") + "]\n",
                "invalid length 33"},
        BadCase{"key_byte_256", "[network]\nserver_public_key = [" + repeated(31, "0") + ", 256]\n",
                "`network.server_public_key[31]`"},
        BadCase{"key_byte_negative",
                "[network]\nserver_public_key = [-1, " + repeated(31, "0") + "]\n",
                "`network.server_public_key[0]`"},
        BadCase{"key_not_array", "[network]\nserver_public_key = \"abc\"\n",
                "expected an array of 32 integers"},
        BadCase{"handshake_key_15", "[network]\nhandshake_key = [" + repeated(15, "7") + "]\n",
                "invalid length 15 for `network.handshake_key`, expected 16"},
        BadCase{"address_host_name_underscore",
                "[network]\nserver_socket_addr = \"game_server:5555\"\n",
                "invalid socket address `game_server:5555` for `network.server_socket_addr`, "
                "expected \"a.b.c.d:port\", \"[ipv6]:port\" or \"name:port\""},
        BadCase{"address_bad_dotted_quad", "[network]\nserver_socket_addr = \"10.0.0.256:5555\"\n",
                "invalid socket address"},
        BadCase{"window_width_zero", "[window]\nwidth = 0\n",
                "invalid value 0 for `window.width`, expected an integer from 1 to 4294967295 "
                "(line 2, column 9)"},
        BadCase{"window_height_zero", "[window]\nheight = 0\n",
                "invalid value 0 for `window.height`, expected an integer from 1"},
        BadCase{"address_without_port", "[network]\nserver_socket_addr = \"10.0.0.1\"\n",
                "invalid socket address"},
        BadCase{"address_v6_unbracketed", "[network]\nserver_socket_addr = \"::1:5555\"\n",
                "invalid socket address"},
        // Deep dotted keys would overflow the TOML reader's stack.
        BadCase{"deep_dotted_key", dotted(100000) + " = 1\n", "more than 65 dotted parts (line 1)"},
        BadCase{"deep_table_header", "x = 1\n[" + dotted(100000) + "]\n",
                "more than 65 dotted parts (line 2)"},
        // The key table names the line of what it refuses.
        BadCase{"keys_not_table", "keys = \"W\"\n", "invalid type string for `keys`"},
        BadCase{"unknown_action", "x = 1\n[keys]\nwalk_forwards = \"W\"\n",
                "unknown action `walk_forwards` in `keys`, expected one of `walk_forward`, "
                "`walk_backward`"},
        BadCase{"unknown_action_line", "x = 1\n[keys]\nwalk_forwards = \"W\"\n", "(line 3"},
        BadCase{"unknown_key_name", "[keys]\n\nwalk_forward = [\"W\", \"Foo\"]\n",
                "unknown key name `Foo` for `keys.walk_forward` (line 3, column 22)"},
        BadCase{"empty_key_name", "[keys]\nscreenshot = \"\"\n",
                "unknown key name `` for `keys.screenshot` (line 2"},
        BadCase{"key_not_string", "[keys]\nscreenshot = [1]\n",
                "invalid type integer for a key of `keys.screenshot`, expected a key name (line 2"},
        BadCase{"key_list_not_array", "[keys]\nscreenshot = 3\n",
                "expected a key name or an array of key names (line 2"},
        BadCase{"key_for_text_mode", "[keys]\nscreenshot = \"`\"\n",
                "key ``` for `keys.screenshot` is reserved for text mode (line 2"},
        BadCase{"key_bound_twice_with_default", "[keys]\nstrafe_left = \"a\"\n",
                "key `A` is bound to both `turn_left` and `strafe_left` (line 2, column 15)"},
        BadCase{"key_for_key_list", "[keys]\nzoom_in = [\"F2\", \"f1\"]\n",
                "key `f1` for `keys.zoom_in` is reserved for the key list (line 2"},
        BadCase{"key_bound_twice_in_file", "[keys]\nscreenshot = \"F2\"\nzoom_in = [\"f2\"]\n",
                "key `F2` is bound to both `zoom_in` and `screenshot` (line 3, column 11 and "
                "line 2, column 14)"},
        BadCase{"render_scale_too_small", "[graphics.renderer]\nrender_scale = 0.2\n",
                "invalid value 0.2 for `graphics.renderer.render_scale`, expected a number from "
                "0.25 to 1 or \"auto\" (line 2"},
        BadCase{"render_scale_above_one", "[graphics.renderer]\nrender_scale = 2\n",
                "invalid value 2 for `graphics.renderer.render_scale`"},
        BadCase{"render_scale_other_word", "[graphics.renderer]\nrender_scale = \"fast\"\n",
                "invalid value \"fast\" for `graphics.renderer.render_scale`"},
        BadCase{"render_scale_nan", "[graphics.renderer]\nrender_scale = nan\n",
                "`graphics.renderer.render_scale`"},
        BadCase{"render_scale_bool", "[graphics.renderer]\nrender_scale = true\n",
                "invalid value boolean for `graphics.renderer.render_scale`"},
        BadCase{"ui_scale_below", "ui_scale = 0.49\n",
                "invalid value 0.49 for `ui_scale`, expected a number from 0.5 to 4 or \"auto\" "
                "(line 1"},
        BadCase{"ui_scale_above", "ui_scale = 5\n", "invalid value 5 for `ui_scale`"},
        BadCase{"ui_scale_nan", "ui_scale = nan\n", "invalid value nan for `ui_scale`"},
        BadCase{"ui_scale_word", "ui_scale = \"Auto\"\n",
                "invalid value \"Auto\" for `ui_scale`, expected a number"},
        BadCase{"ui_scale_bool", "ui_scale = true\n",
                "invalid type boolean for `ui_scale`, expected a number from 0.5 to 4 or "
                "\"auto\""},
        BadCase{"sensitivity_string", "mouse_sensitivity = \"fast\"\n",
                "invalid type string for `mouse_sensitivity`, expected a number (line 1"},
        BadCase{"sensitivity_infinite", "mouse_sensitivity = inf\n",
                "invalid value inf for `mouse_sensitivity`, expected a finite number"},
        BadCase{"sensitivity_nan", "mouse_sensitivity = nan\n", "expected a finite number"},
        BadCase{"sensitivity_beyond_float", "mouse_sensitivity = 1e300\n",
                "expected a finite number"},
        BadCase{"sensitivity_beyond_a_radian_per_pixel", "mouse_sensitivity = -1e38\n",
                "invalid value -1e+38 for `mouse_sensitivity`, expected a number from -1 to 1 "
                "(line 1"},
        BadCase{"brightness_below", "brightness = -2.5\n",
                "invalid value -2.5 for `brightness`, expected a number from -2 to 2 (line 1"},
        BadCase{"brightness_nan", "brightness = nan\n", "invalid value nan for `brightness`"},
        BadCase{"brightness_word", "brightness = \"bright\"\n",
                "invalid type string for `brightness`, expected a number from -2 to 2"},
        BadCase{"field_of_view_narrow", "field_of_view = 44.9\n",
                "invalid value 44.9 for `field_of_view`, expected a number from 45 to 110"},
        BadCase{"field_of_view_wide", "field_of_view = 111\n",
                "invalid value 111 for `field_of_view`"},
        BadCase{"invert_mouse_y_number", "invert_mouse_y = 1\n",
                "invalid type integer for `invert_mouse_y`, expected a boolean"},
        BadCase{"mouse_look_other", "mouse_look = \"Toggle\"\n",
                "unknown variant `Toggle` for `mouse_look`, expected one of `hold`, `toggle`"},
        BadCase{"bloom_strength_above", "[graphics]\nbloom_strength = 1.5\n",
                "invalid value 1.5 for `graphics.bloom_strength`, expected a number from 0 to 1"},
        BadCase{"bloom_cliff_below", "[graphics]\nbloom_cliff = -0.1\n",
                "invalid value -0.1 for `graphics.bloom_cliff`"},
        BadCase{"vsync_word", "[graphics.renderer]\nvsync = \"on\"\n",
                "invalid value \"on\" for `graphics.renderer.vsync`, expected true, false or "
                "\"auto\" (line 2"},
        BadCase{"vsync_number", "[graphics.renderer]\nvsync = 1\n",
                "invalid value 1 for `graphics.renderer.vsync`"},
        BadCase{"background_fps_cap_negative", "[graphics.renderer]\nbackground_fps_cap = -1\n",
                "invalid value -1 for `graphics.renderer.background_fps_cap`, expected an "
                "integer from 0 to 4294967295"},
        BadCase{"hide_ui_unknown_key", "[keys]\nhide_ui = \"NoSuchKey\"\n",
                "unknown key name `NoSuchKey` for `keys.hide_ui`"},
        BadCase{"address_port_too_big", "[network]\nserver_socket_addr = \"10.0.0.1:65536\"\n",
                "invalid socket address"}),
    [](const auto& test) { return std::string(test.param.name); });

// Each case parses a small file and checks it with its own predicate, covering the defaults and
// both ends of the player-facing ranges.
TEST(ConfigParse, PlayerSettingsTakeTheirWholeRange) {
    struct Case {
        std::string text;
        // Predicate over the parsed Config; it returns false instead of asserting, so the failure
        // message is the case's text below.
        std::function<bool(const Config&)> holds;
    };
    const std::vector<Case> cases = {
        {"",
         [](const Config& c) {
             // The empty text shows the defaults: brightness 0, field of view 60, bloom 0.6 and
             // 0.35, vsync Auto, a background cap of 15, and HideUi bound to F2 alone.
             return c.brightness == 0.0f && c.field_of_view == 60.0f &&
                    !c.controls.invert_mouse_y && c.controls.mouse_look == MouseLook::Hold &&
                    c.graphics.bloom_strength == 0.6f && c.graphics.bloom_cliff == 0.35f &&
                    c.graphics.renderer.vsync == vessik::render::Vsync::Auto &&
                    c.graphics.renderer.background_fps_cap == 15 &&
                    c.controls.keys[KeyAction::HideUi] == std::vector<KeyCode>{code_of("F2")};
         }},
        {"brightness = -2\nfield_of_view = 45\n",
         [](const Config& c) { return c.brightness == -2.0f && c.field_of_view == 45.0f; }},
        {"brightness = 2.0\nfield_of_view = 110.0\n",
         [](const Config& c) { return c.brightness == 2.0f && c.field_of_view == 110.0f; }},
        {"invert_mouse_y = true\nmouse_look = \"toggle\"\n",
         [](const Config& c) {
             return c.controls.invert_mouse_y && c.controls.mouse_look == MouseLook::Toggle;
         }},
        {"[graphics]\nbloom_strength = 0\nbloom_cliff = 1\n",
         [](const Config& c) {
             return c.graphics.bloom_strength == 0.0f && c.graphics.bloom_cliff == 1.0f;
         }},
        {"[graphics.renderer]\nvsync = true\nbackground_fps_cap = 0\n",
         [](const Config& c) {
             return c.graphics.renderer.vsync == vessik::render::Vsync::On &&
                    c.graphics.renderer.background_fps_cap == 0;
         }},
        {"[graphics.renderer]\nvsync = false\n",
         [](const Config& c) { return c.graphics.renderer.vsync == vessik::render::Vsync::Off; }},
        {"[graphics.renderer]\nvsync = \"auto\"\n",
         [](const Config& c) { return c.graphics.renderer.vsync == vessik::render::Vsync::Auto; }},
        {"[keys]\nhide_ui = \"H\"\n",
         [](const Config& c) {
             return c.controls.keys[KeyAction::HideUi] == std::vector<KeyCode>{code_of("H")};
         }},
    };
    // Each case is parsed from scratch, so settings a case does not name keep their defaults and
    // cases cannot leak into one another.
    for (const Case& c : cases) {
        const auto config = parse_config(c.text, no_server());
        // gtest evaluates a streamed message only when the assertion fails, so error() is reached
        // only on a failed parse.
        ASSERT_TRUE(config) << c.text << config.error().chained();
        EXPECT_TRUE(c.holds(*config)) << c.text;
    }
}

// Parsing nothing must give exactly the defaults built with the same resolver.
TEST(ConfigParse, EmptyTextIsTheDefaults) {
    const auto config = parse_config("", no_server());
    ASSERT_TRUE(config) << config.error().chained();
    EXPECT_EQ(*config, default_config(no_server()));
    // no_server answers no addresses, so the default address falls back to loopback on port 5555.
    EXPECT_EQ(config->network.server_socket_addr.to_string(), "127.0.0.1:5555");
}

// Unknown top-level keys, unknown keys inside a known table, unknown tables and unknown subtables
// are all skipped without error.
TEST(ConfigParse, UnknownKeysAndTablesAreIgnored) {
    const auto config = parse_config(
        "colour = 3\n[window]\ntitle = \"x\"\n[sound]\nvolume = 11\n[graphics.renderer.extra]\n"
        "a = 1\n",
        no_server());
    ASSERT_TRUE(config) << config.error().chained();
    // Equality with a default-constructed Config shows that none of the skipped entries touched
    // any field.
    EXPECT_EQ(*config, Config{});
}

// The top of each integer range and both byte bounds, 0 and 255, are accepted; one past them
// appears among the rejection cases.
TEST(ConfigParse, ExtremesOfEachRangeAreAccepted) {
    const auto config = parse_config(
        "[window]\nwidth = 4294967295\nheight = 1\nscreen_number = 9223372036854775807\n"
        "[network]\nserver_public_key = [" +
            repeated(32, "255") + "]\nhandshake_key = [" + repeated(16, "0") + "]\n",
        no_server());
    ASSERT_TRUE(config) << config.error().chained();
    EXPECT_EQ(config->window.width, 4294967295u);
    EXPECT_EQ(config->window.height, 1u);
    // 9223372036854775807 is the largest integer TOML can hold, so this is the highest screen
    // number a file can express, even though the field is unsigned.
    EXPECT_EQ(config->window.screen_number, 9223372036854775807u);
    EXPECT_EQ(config->network.server_public_key[31], 255);
    // A value-initialised array is all zeros, matching the sixteen written zeros and showing 0 is
    // accepted as a key byte.
    EXPECT_EQ(config->network.handshake_key, (std::array<std::uint8_t, 16>{}));
}

// Every key set to something other than its default lands in its own field.
TEST(ConfigParse, EveryKeyReachesItsField) {
    const std::string text = R"(
code_log_level = "trace"
code_log_fileline = false
code_log_detailed_errors = true
[window]
fullscreen = true
width = 1
height = 2
screen_number = 3
[graphics]
star_pixelation = "SinglePixel"
force_exposure = "Night"
[graphics.renderer]
app_name = "a"
major_version = 4
minor_version = 5
patch_version = 6
asset_path = "p"
vulkan_debug_output = true
vulkan_log_level = "information"
vulkan_layers = ["L1", "L2"]
fps_cap = 7
reversed_depth_buffer = false
width = 8
height = 9
display_luminance = 10
gpu_memory_required = 11
max_descriptor_sets = 12
max_uniform_buffers = 13
max_uniform_texel_buffers = 14
max_dynamic_uniform_buffers = 15
max_samplers = 16
max_sampled_images = 17
max_combined_image_samplers = 18
timing_setup = true
tonemapper = "Falsecolor"
render_scale = 0.5
[network]
server_socket_addr = "[2001:db8::7]:6000"
connect_on_startup = true
packet_message_buffer_size = 19
)" + std::string("server_public_key = [") +
                             repeated(32, "20") + "]\nhandshake_key = [" + repeated(16, "21") +
                             "]\n";
    // Starting from the defaults and changing every field that the text sets means a dropped,
    // swapped or misnamed key shows up as an inequality.
    Config want;
    want.code_log_level = CodeLogLevel::Trace;
    want.code_log_fileline = false;
    want.code_log_detailed_errors = true;
    // Aggregate order is fullscreen, width, height, screen_number, matching true, 1, 2, 3 in the
    // text.
    want.window = {true, 1, 2, 3};
    want.graphics.star_pixelation = StarPixelation::SinglePixel;
    want.graphics.force_exposure = ForceExposure::Night;
    auto& r = want.graphics.renderer;
    r.app_name = "a";
    r.major_version = 4;
    r.minor_version = 5;
    r.patch_version = 6;
    r.asset_path = "p";
    r.vulkan_debug_output = true;
    r.vulkan_log_level = vessik::render::VulkanLogLevel::Information;
    r.vulkan_layers = {"L1", "L2"};
    r.fps_cap = 7;
    r.reversed_depth_buffer = false;
    r.width = 8;
    r.height = 9;
    r.display_luminance = 10;
    r.gpu_memory_required = 11;
    r.max_descriptor_sets = 12;
    r.max_uniform_buffers = 13;
    r.max_uniform_texel_buffers = 14;
    r.max_dynamic_uniform_buffers = 15;
    r.max_samplers = 16;
    r.max_sampled_images = 17;
    r.max_combined_image_samplers = 18;
    r.timing_setup = true;
    r.tonemapper = vessik::render::Tonemapper::Falsecolor;
    // The first member is false because a number was given; UiScaleIsAFactorOrAuto shows "auto"
    // sets it true and keeps 1.0 as the factor.
    r.render_scale = {false, 0.5f};
    // The bracketed IPv6 form with a port must come out the same as SocketAddr::parse reads it;
    // the parse is expected to succeed here.
    want.network.server_socket_addr = *SocketAddr::parse("[2001:db8::7]:6000");
    want.network.connect_on_startup = true;
    want.network.packet_message_buffer_size = 19;
    want.network.server_public_key.fill(20);
    want.network.handshake_key.fill(21);

    // The text sets server_socket_addr, so the resolver is never consulted and no_server cannot
    // affect the result.
    const auto config = parse_config(text, no_server());
    ASSERT_TRUE(config) << config.error().chained();
    EXPECT_EQ(*config, want);
}

// Actions named under [keys] replace their whole default list, and actions left out keep their
// defaults.
TEST(ConfigParse, TheKeyTableReplacesOnlyTheActionsItNames) {
    const auto config = parse_config(
        "mouse_sensitivity = 0.002\n"
        "[keys]\n"
        "walk_forward = \"I\"\n"
        "turn_left = [\"j\", \"Left\", \"J\"]\n"
        "strafe_left = \"A\"\n"
        "screenshot = []\n"
        "zoom_in = \"Keypad MemAdd\"\n",
        no_server());
    ASSERT_TRUE(config) << config.error().chained();
    const KeyTable& keys = config->controls.keys;
    // The dereference assumes every name used below is a known key.
    const auto code = [](const char* name) { return *key_from_name(name); };
    EXPECT_EQ(keys[KeyAction::WalkForward], (std::vector<KeyCode>{code("I")}));
    // "j", "Left" and "J" give two codes, so "j" and "J" name the same key; the repeat is dropped
    // and first-seen order is kept.
    EXPECT_EQ(keys[KeyAction::TurnLeft], (std::vector<KeyCode>{code("J"), code("Left")}));
    // "A" is free here only because turn_left was rebound; the key_bound_twice_with_default case
    // shows "a" clashing with turn_left's default.
    EXPECT_EQ(keys[KeyAction::StrafeLeft], (std::vector<KeyCode>{code("A")}));
    // An empty array unbinds the action instead of restoring its default.
    EXPECT_TRUE(keys[KeyAction::Screenshot].empty());
    // Key names may contain spaces, as "Keypad MemAdd" does.
    EXPECT_EQ(keys[KeyAction::ZoomIn], (std::vector<KeyCode>{code("Keypad MemAdd")}));
    // WalkBackward is not named in the file, so it must equal the built-in list unchanged.
    EXPECT_EQ(keys[KeyAction::WalkBackward], KeyTable::defaults()[KeyAction::WalkBackward]);
    EXPECT_EQ(config->controls.mouse_sensitivity, 0.002f);

    // -1 is the lower bound of the -1 to 1 sensitivity range, and it is accepted; the dereference
    // assumes that parse succeeds.
    EXPECT_EQ(parse_config("mouse_sensitivity = -1\n", no_server())->controls.mouse_sensitivity,
              -1.0f);
}

// ui_scale takes a number from 0.5 to 4 or the exact word "auto"; leaving it out gives a fixed
// factor of 1.0.
TEST(ConfigParse, UiScaleIsAFactorOrAuto) {
    struct Case {
        const char* text;
        UiScale want;
    };
    for (const Case& c :
         {Case{"", {false, 1.0f}}, Case{"ui_scale = 0.5\n", {false, 0.5f}},
          Case{"ui_scale = 4\n", {false, 4.0f}}, Case{"ui_scale = 1.25\n", {false, 1.25f}},
          Case{"ui_scale = \"auto\"\n", {true, 1.0f}}}) {
        const auto config = parse_config(c.text, no_server());
        ASSERT_TRUE(config) << c.text << config.error().chained();
        // UiScale compares both members, so "auto" must set the flag and keep 1.0 as the factor.
        EXPECT_EQ(config->ui_scale, c.want) << c.text;
    }
}

// Checks the built-in bindings and the reverse lookup from a key code to its action.
TEST(ConfigParse, DefaultKeysAreTheProgramsOwn) {
    const KeyTable keys = KeyTable::defaults();
    // Printable keys appear as their lower-case character values, so 'w' is the code the W key
    // binds to.
    EXPECT_EQ(keys[KeyAction::WalkForward], (std::vector<KeyCode>{'w', code_of("Up")}));
    EXPECT_EQ(keys[KeyAction::TiltDown], (std::vector<KeyCode>{code_of("PageDown")}));
    EXPECT_EQ(keys[KeyAction::Screenshot], (std::vector<KeyCode>{code_of("PrintScreen")}));
    EXPECT_EQ(keys.action_for('e'), KeyAction::StrafeRight);
    // Code 0 is bound to nothing, so action_for reports no action for it.
    EXPECT_EQ(keys.action_for(0), std::nullopt);
    // Backquote belongs to text mode, so no default action may hold it, matching the
    // key_for_text_mode rejection.
    EXPECT_EQ(keys.action_for('`'), std::nullopt);
    EXPECT_EQ(keys.action_for(']'), KeyAction::SkyLater);
    EXPECT_EQ(keys.action_for('['), KeyAction::SkyEarlier);
    EXPECT_EQ(keys.action_for('\\'), KeyAction::SkyNow);
    // F1 is kept for the key list, so no default action uses it, matching the key_for_key_list
    // rejection.
    EXPECT_EQ(keys.action_for(code_of("F1")), std::nullopt);
}

// A default-constructed Config carries the compiled-in server key and handshake key without
// reading any file.
TEST(ConfigParse, DefaultsHoldTheBuiltInKeys) {
    const Config config;
    EXPECT_EQ(config.network.server_public_key, kBuiltinServerPublicKey);
    // The sixteen handshake bytes are compared as characters, so the default key is exactly this
    // readable string of length 16.
    const std::string handshake(config.network.handshake_key.begin(),
                                config.network.handshake_key.end());
    EXPECT_EQ(handshake, "qnr-handshake-v3");
}

// One FakeResolver is shared by three parses, so its call count adds up across them.
TEST(ConfigDefaultAddress, ResolvesOnlyWhenTheFileLeavesItOut) {
    FakeResolver resolver;
    resolver.answer = {IpAddr::v4(192, 0, 2, 9)};
    auto given = parse_config("[network]\nserver_socket_addr = \"10.1.2.3:7000\"\n", resolver.fn());
    ASSERT_TRUE(given);
    // A numeric address in the file is used as written, with no lookup.
    EXPECT_EQ(resolver.calls, 0);
    EXPECT_EQ(given->network.server_socket_addr.to_string(), "10.1.2.3:7000");

    // A name waits for the network thread; the dump shows it as written.
    auto named =
        parse_config("[network]\nserver_socket_addr = \"Game.Example.org:7000\"\n", resolver.fn());
    ASSERT_TRUE(named) << named.error().chained();
    // A host name is stored unresolved for later, so parsing still makes no call and the name
    // keeps its case and port.
    EXPECT_EQ(resolver.calls, 0);
    ASSERT_NE(named->network.server_socket_addr.name(), nullptr);
    EXPECT_EQ(*named->network.server_socket_addr.name(), (HostPort{"Game.Example.org", 7000}));
    // The dump writes the name and port as the file gave them, indented by four spaces, instead of
    // any looked-up address.
    EXPECT_NE(dump_config(*named).find("    server socket addr: Game.Example.org:7000\n"),
              std::string::npos);

    auto absent = parse_config("[network]\nconnect_on_startup = true\n", resolver.fn());
    ASSERT_TRUE(absent);
    // Only this parse, whose file leaves the address out, resolves the built-in host, giving the
    // single call counted across all three parses.
    EXPECT_EQ(resolver.calls, 1);
    EXPECT_EQ(resolver.last_host, kGameServerHost);
    // The resolver's answer is paired with the default port 5555.
    EXPECT_EQ(absent->network.server_socket_addr.to_string(), "192.0.2.9:5555");
}

TEST(ConfigDefaultAddress, TakesTheFirstAnswerOrFallsBackToLoopback) {
    IpAddr v6;
    v6.v6 = true;
    // Byte 15 set to 1 with all other bytes zero is the IPv6 loopback, which prints as [::1].
    v6.bytes[15] = 1;
    FakeResolver two;
    two.answer = {v6, IpAddr::v4(192, 0, 2, 1)};
    // The first answer wins even though an IPv4 address follows, and it gets the default port
    // 5555.
    EXPECT_EQ(default_server_addr(two.fn()).to_string(), "[::1]:5555");
    FakeResolver empty;
    // With no answers the default falls back to IPv4 loopback on port 5555.
    EXPECT_EQ(default_server_addr(empty.fn()).to_string(), "127.0.0.1:5555");
}

TEST(ConfigDefaultAddress, SystemResolverAnswersNumericHosts) {
    // A numeric host string resolves to itself, so this test needs no network access.
    const auto found = resolve_with_system("127.0.0.1");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), IpAddr::v4(127, 0, 0, 1));
    // Names under the reserved .invalid domain never resolve, and the system resolver reports that
    // as an empty list, not an error.
    EXPECT_TRUE(resolve_with_system("name.invalid").empty());
}

}  // namespace
}  // namespace qnr::client
