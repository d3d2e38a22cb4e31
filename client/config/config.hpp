#pragma once
// The client's configuration: one TOML file read once at start-up, every key
// optional. After start-up the Config is shared read-only by all threads.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/config/key_table.hpp"
#include "client/config/socket_addr.hpp"
#include "common/error.hpp"
#include "render/settings.hpp"

namespace qnr::client {

enum class CodeLogLevel : std::uint8_t { Error = 0, Warn = 1, Info = 2, Debug = 3, Trace = 4 };
enum class StarPixelation : std::uint8_t { SinglePixel = 0, SubPixel = 1 };
enum class ForceExposure : std::uint8_t { None = 0, Night = 1, Day = 2 };

// The file spells log levels in lower case, the other variants capitalised;
// the dump shows every variant capitalised.
inline constexpr std::array<std::string_view, 5> kCodeLogLevelKeys = {"error", "warn", "info",
                                                                      "debug", "trace"};
inline constexpr std::array<std::string_view, 5> kCodeLogLevelNames = {"Error", "Warn", "Info",
                                                                       "Debug", "Trace"};
inline constexpr std::array<std::string_view, 2> kStarPixelationNames = {"SinglePixel", "SubPixel"};
inline constexpr std::array<std::string_view, 3> kForceExposureNames = {"None", "Night", "Day"};

std::string_view variant_name(CodeLogLevel level);
std::string_view variant_name(StarPixelation pixelation);
std::string_view variant_name(ForceExposure exposure);

// The official game server. Its public signing key is built in; its address
// comes from resolving its host name at start-up.
inline constexpr std::string_view kGameServerHost = "game.quennar.example";
inline constexpr std::uint16_t kGameServerPort = 5555;
extern const std::array<std::uint8_t, 32> kBuiltinServerPublicKey;
// Protocol constant shared with the server: the ASCII bytes "qnr-handshake-v3".
extern const std::array<std::uint8_t, 16> kDefaultHandshakeKey;

struct WindowConfig {
    bool fullscreen = false;
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    std::uint64_t screen_number = 0;  // monitor index when fullscreen

    bool operator==(const WindowConfig&) const = default;
};

// The bloom's start values; F9 to F12 change them for the running session.
inline constexpr float kDefaultBloomStrength = 0.6f;
inline constexpr float kDefaultBloomCliff = 0.35f;

struct GraphicsConfig {
    vessik::render::Settings renderer;
    StarPixelation star_pixelation = StarPixelation::SubPixel;
    ForceExposure force_exposure = ForceExposure::None;
    float bloom_strength = kDefaultBloomStrength;  // 0 to 1
    float bloom_cliff = kDefaultBloomCliff;        // 0 to 1

    bool operator==(const GraphicsConfig&) const = default;
};

struct NetworkConfig {
    std::array<std::uint8_t, 32> server_public_key = kBuiltinServerPublicKey;
    // Config{} holds the resolver's fallback; default_config() resolves.
    ServerAddress server_socket_addr{IpAddr::v4(127, 0, 0, 1), kGameServerPort};
    bool connect_on_startup = false;
    std::uint64_t packet_message_buffer_size = 16;
    std::array<std::uint8_t, 16> handshake_key = kDefaultHandshakeKey;

    bool operator==(const NetworkConfig&) const = default;
};

// About a half-turn for a thousand pixels of mouse travel.
inline constexpr float kDefaultMouseSensitivity = 0.00314f;

// How the right mouse button starts mouse look: held down the whole time,
// or one click on and one click off.
enum class MouseLook : std::uint8_t { Hold = 0, Toggle = 1 };
inline constexpr std::array<std::string_view, 2> kMouseLookNames = {"hold", "toggle"};
std::string_view variant_name(MouseLook look);

// How the player steers: the top-level `mouse_sensitivity`,
// `invert_mouse_y` and `mouse_look`, and the `keys` table.
struct ControlsConfig {
    // Radians of turn or tilt per pixel of mouse travel while looking.
    float mouse_sensitivity = kDefaultMouseSensitivity;
    // Moving the mouse up tilts the view down; independent of the
    // sensitivity's sign, which inverts both axes.
    bool invert_mouse_y = false;
    MouseLook mouse_look = MouseLook::Hold;
    KeyTable keys = KeyTable::defaults();

    bool operator==(const ControlsConfig&) const = default;
};

// The UI's sizes are its standard pixel sizes times this factor; "auto"
// takes the factor from the display once the window exists.
using UiScale = vessik::render::ScaleSetting;
inline constexpr float kMinUiScale = 0.5f;
inline constexpr float kMaxUiScale = 4.0f;

// Exposure compensation in stops: the picture's light is multiplied by
// 2^brightness before tonemapping.
inline constexpr float kMinBrightness = -2.0f;
inline constexpr float kMaxBrightness = 2.0f;
// The horizontal field of view at start, in degrees; F3 and F4 change it
// for the running session.
inline constexpr float kDefaultFieldOfView = 60.0f;
inline constexpr float kMinFieldOfView = 45.0f;
inline constexpr float kMaxFieldOfView = 110.0f;

struct Config {
    CodeLogLevel code_log_level = CodeLogLevel::Warn;
    bool code_log_fileline = true;
    bool code_log_detailed_errors = false;
    UiScale ui_scale;
    float brightness = 0.0f;
    float field_of_view = kDefaultFieldOfView;
    WindowConfig window;
    GraphicsConfig graphics;
    NetworkConfig network;
    ControlsConfig controls;

    bool operator==(const Config&) const = default;
};

// Looks a host name up; an empty answer means failure.
using HostResolver = std::function<std::vector<IpAddr>(const std::string& host)>;

// The system resolver (getaddrinfo), addresses in the order it returns them.
std::vector<IpAddr> resolve_with_system(const std::string& host);
// The same, with the resolver's reason when it finds nothing ("Name or
// service not known").
Result<std::vector<IpAddr>> lookup_host(const std::string& host);

// The first address the game server's name resolves to, else 127.0.0.1; port 5555.
SocketAddr default_server_addr(const HostResolver& resolve = resolve_with_system);

// Every default, the server address included.
Config default_config(const HostResolver& resolve = resolve_with_system);

// Interprets TOML text. The resolver runs only when the text leaves
// `network.server_socket_addr` out. Errors read "Failed to interpret
// configfile as TOML" with the reason as cause.
// Each unknown setting (a key no setting has) adds its note to `notes`,
// when given, as unknown_setting_note words it.
Result<Config> parse_config(std::string_view text,
                            const HostResolver& resolve = resolve_with_system,
                            std::vector<std::string>* notes = nullptr);

// The dotted path of every setting, and of every table that holds settings,
// in the order the parser reads them.
struct SettingPaths {
    std::vector<std::string> settings;
    std::vector<std::string> tables;
};
SettingPaths setting_paths();

// "`ui_scael` is not a setting; did you mean `ui_scale`?", the suggestion
// left out when no known path is close.
std::string unknown_setting_note(std::string_view path, const SettingPaths& known);

// Where desktop programs keep their settings: $XDG_CONFIG_HOME/quennar/qnr.toml,
// else ~/.config/quennar/qnr.toml; empty when there is no home to start from.
std::filesystem::path user_config_path();

// The first argument, else $QNR_CONFIG_FILE (when valid UTF-8), else
// "./qnr.toml" when there is something of that name, else user_config_path()
// (or "./qnr.toml" without a home).
std::filesystem::path choose_config_path(int argc, const char* const* argv);

// Reads the file at `path`; nothing there means the defaults. Errors read
// "Failed to load config file" with the failing step as cause. Unknown
// settings add their notes to `notes`, when given.
Result<Config> load_config_file(const std::filesystem::path& path,
                                const HostResolver& resolve = resolve_with_system,
                                std::vector<std::string>* notes = nullptr);

// Chooses the file from the command line and environment and loads it. A
// file named there that does not exist still gives the defaults, with a note
// naming its path (missing_config_note); so do unknown settings. The path
// chosen goes to `chosen`, when given, whether or not a file is there.
Result<Config> load(int argc, const char* const* argv,
                    const HostResolver& resolve = resolve_with_system,
                    std::vector<std::string>* notes = nullptr,
                    std::filesystem::path* chosen = nullptr);

// The note for a configuration file named on the command line or by
// QNR_CONFIG_FILE that is not there.
std::string missing_config_note(const std::filesystem::path& path);

// Every setting with its default and a one-line comment, as a TOML file that
// reads back to the defaults. It is written through the same list of
// settings the parser reads, so the two cannot drift apart.
std::string default_config_text();
// The same text with the values of `config` (the keys of [network] still as
// comments).
std::string config_text(const Config& config);

// Writes default_config_text() to a new file at `path`, making its folder
// when missing. An existing file (or link) is never replaced: that is
// refused with EEXIST as the cause's code.
Status write_default_config(const std::filesystem::path& path);

// The text block start-up logs after "Config:\r\n", one "\n"-terminated line
// per item. Neither key of the network table is ever shown.
std::string dump_config(const Config& config);

}  // namespace qnr::client
