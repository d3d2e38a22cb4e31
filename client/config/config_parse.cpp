// Turns TOML text into a Config. Every value is checked for its TOML type, its
// range and, for variants, its spelling: a wrong value makes the whole file
// invalid instead of quietly becoming a default.

#include <fmt/format.h>
#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "client/config/config.hpp"
#include "client/config/config_writer.hpp"
#include "client/config/player_settings.hpp"
#include "client/config/toml_depth.hpp"

namespace qnr::client {
namespace {

std::string_view type_name(toml::node_type type) {
    switch (type) {
        case toml::node_type::table:
            return "table";
        case toml::node_type::array:
            return "array";
        case toml::node_type::string:
            return "string";
        case toml::node_type::integer:
            return "integer";
        case toml::node_type::floating_point:
            return "float";
        case toml::node_type::boolean:
            return "boolean";
        case toml::node_type::date:
            return "date";
        case toml::node_type::time:
            return "time";
        case toml::node_type::date_time:
            return "date-time";
        case toml::node_type::none:
            break;
    }
    return "nothing";
}

// A value as the file wrote it, for errors about it.
std::string toml_text(const toml::node& node) {
    if (const auto* s = node.as_string()) return fmt::format("\"{}\"", s->get());
    if (const auto* i = node.as_integer()) return fmt::format("{}", i->get());
    if (const auto* f = node.as_floating_point()) return fmt::format("{}", f->get());
    return std::string(type_name(node.type()));
}

std::string where(const toml::node& node) {
    const auto& begin = node.source().begin;
    return fmt::format("line {}, column {}", begin.line, begin.column);
}

// Reads the keys of one table. The first problem sticks; later reads become
// no-ops so that parsing code stays a plain list of fields.
class TableReader {
  public:
    TableReader(const toml::table* table, std::string path, std::optional<Error>* error)
        : table_(table), path_(std::move(path)), error_(error) {}

    void boolean(std::string_view key, bool& out) {
        if (const toml::node* node = find(key)) {
            if (const auto* v = node->as_boolean()) {
                out = v->get();
            } else {
                wrong_type(key, *node, "a boolean");
            }
        }
    }

    void string(std::string_view key, std::string& out) {
        if (const toml::node* node = find(key)) {
            if (const auto* v = node->as_string()) {
                out = v->get();
            } else {
                wrong_type(key, *node, "a string");
            }
        }
    }

    template <class T>
    void unsigned_integer(std::string_view key, T& out) {
        if (const toml::node* node = find(key)) {
            if (auto value = integer_in_range<T>(name(key), *node)) out = *value;
        }
    }

    // The same, with 0 refused: a size of nothing is a mistake, not a choice.
    template <class T>
    void positive_integer(std::string_view key, T& out) {
        if (const toml::node* node = find(key)) {
            if (auto value = integer_in_range<T>(name(key), *node, 1)) out = *value;
        }
    }

    template <class E, std::size_t N>
    void variant(std::string_view key, E& out, const std::array<std::string_view, N>& spellings) {
        const toml::node* node = find(key);
        if (node == nullptr) return;
        const auto* v = node->as_string();
        if (v == nullptr) return wrong_type(key, *node, "a string");
        for (std::size_t i = 0; i < N; ++i) {
            if (v->get() == spellings[i]) {
                out = static_cast<E>(i);
                return;
            }
        }
        std::string expected;
        for (std::size_t i = 0; i < N; ++i) {
            expected += fmt::format("{}`{}`", i == 0 ? "" : ", ", spellings[i]);
        }
        set_error(fmt::format("unknown variant `{}` for `{}`, expected one of {} ({})", v->get(),
                              name(key), expected, where(*node)));
    }

    void string_array(std::string_view key, std::vector<std::string>& out) {
        const toml::node* node = find(key);
        if (node == nullptr) return;
        const auto* array = node->as_array();
        if (array == nullptr) return wrong_type(key, *node, "an array of strings");
        std::vector<std::string> values;
        for (std::size_t i = 0; i < array->size(); ++i) {
            const toml::node& element = *array->get(i);
            const auto* v = element.as_string();
            if (v == nullptr) {
                return set_error(
                    fmt::format("invalid type {} for element {} of `{}`, expected a "
                                "string ({})",
                                type_name(element.type()), i, name(key), where(element)));
            }
            values.push_back(v->get());
        }
        out = std::move(values);
    }

    template <std::size_t N>
    void byte_array(std::string_view key, std::array<std::uint8_t, N>& out) {
        const toml::node* node = find(key);
        if (node == nullptr) return;
        const auto* array = node->as_array();
        if (array == nullptr) {
            return wrong_type(key, *node, fmt::format("an array of {} integers", N));
        }
        if (array->size() != N) {
            return set_error(fmt::format("invalid length {} for `{}`, expected {} elements ({})",
                                         array->size(), name(key), N, where(*node)));
        }
        std::array<std::uint8_t, N> values{};
        for (std::size_t i = 0; i < N; ++i) {
            const auto element =
                integer_in_range<std::uint8_t>(fmt::format("{}[{}]", name(key), i), *array->get(i));
            if (!element) return;
            values[i] = *element;
        }
        out = values;
    }

    void socket_addr(std::string_view key, ServerAddress& out) {
        const toml::node* node = find(key);
        if (node == nullptr) return;
        const auto* v = node->as_string();
        if (v == nullptr) return wrong_type(key, *node, "a socket address string");
        if (auto addr = ServerAddress::parse(v->get())) {
            out = *addr;
        } else {
            set_error(
                fmt::format("invalid socket address `{}` for `{}`, expected "
                            "\"a.b.c.d:port\", \"[ipv6]:port\" or \"name:port\" ({})",
                            v->get(), name(key), where(*node)));
        }
    }

    // A number anywhere a float reaches, but no further than `limit` either
    // way where a larger value would be meaningless and could overflow what
    // it scales.
    void finite_float(std::string_view key, float& out,
                      double limit = std::numeric_limits<float>::max()) {
        const auto cap = static_cast<float>(limit);
        if (auto read = number(key, {-cap, cap, false, true})) out = read->value;
    }

    void float_in_range(std::string_view key, float& out, float least, float most) {
        if (auto read = number(key, {least, most, false, false})) out = read->value;
    }

    // true, false or "auto".
    void vsync(std::string_view key, vessik::render::Vsync& out) {
        const toml::node* node = find(key);
        if (node == nullptr) return;
        if (const auto* b = node->as_boolean()) {
            out = b->get() ? vessik::render::Vsync::On : vessik::render::Vsync::Off;
            return;
        }
        if (const auto* text = node->as_string(); text != nullptr && text->get() == "auto") {
            out = vessik::render::Vsync::Auto;
            return;
        }
        set_error(fmt::format("invalid value {} for `{}`, expected true, false or \"auto\" ({})",
                              toml_text(*node), name(key), where(*node)));
    }

    // A fraction of the surface from the least to the whole, or "auto",
    // which keeps the fraction for the way back from it.
    void render_scale(std::string_view key, vessik::render::RenderScale& out) {
        // Other kinds of value are named by what they are, as vsync names
        // them.
        if (const toml::node* node = find(key);
            node != nullptr && !node->is_number() && !node->is_string()) {
            return set_error(fmt::format(
                "invalid value {} for `{}`, expected a number from {} to {} or \"auto\" ({})",
                toml_text(*node), name(key), vessik::render::kMinRenderScale,
                vessik::render::kMaxRenderScale, where(*node)));
        }
        if (auto read = number(
                key, {vessik::render::kMinRenderScale, vessik::render::kMaxRenderScale, true})) {
            out = {read->automatic, read->automatic ? out.value : read->value};
        }
    }

    // A factor within [kMinUiScale, kMaxUiScale], or "auto".
    void ui_scale(std::string_view key, UiScale& out) {
        if (auto read = number(key, {kMinUiScale, kMaxUiScale, true})) {
            out = UiScale{read->automatic, read->automatic ? 1.0f : read->value};
        }
    }

    // The `keys` table: action name -> one key name or an array of them. An
    // action given replaces its default keys; the others keep theirs. A key
    // that would trigger two actions is refused rather than silently
    // serving one of them.
    void key_table(std::string_view key, KeyTable& out) {
        const toml::node* node = find(key);
        if (node == nullptr) return;
        const auto* table = node->as_table();
        if (table == nullptr) return wrong_type(key, *node, "a table");
        KeyTable merged = out;
        // Where each action was given, for errors about the keys it holds.
        std::array<const toml::node*, kKeyActionCount> given{};
        for (const auto& [action_key, value] : *table) {
            const std::string path = name(key) + "." + std::string(action_key.str());
            const auto action = action_from_name(action_key.str());
            if (!action) {
                std::string expected;
                for (std::size_t i = 0; i < kKeyActionCount; ++i) {
                    expected += fmt::format("{}`{}`", i == 0 ? "" : ", ",
                                            action_name(static_cast<KeyAction>(i)));
                }
                return set_error(fmt::format("unknown action `{}` in `{}`, expected one of {} ({})",
                                             action_key.str(), name(key), expected, where(value)));
            }
            auto keys = key_list(path, value);
            if (!keys) return;
            merged[*action] = std::move(*keys);
            given[static_cast<std::size_t>(*action)] = &value;
        }
        std::map<KeyCode, KeyAction> owner;
        for (std::size_t i = 0; i < kKeyActionCount; ++i) {
            const auto action = static_cast<KeyAction>(i);
            for (KeyCode k : merged[action]) {
                const auto [it, inserted] = owner.emplace(k, action);
                if (inserted || it->second == action) continue;
                // Point at what the player wrote: a clash between two
                // defaults cannot happen, since the defaults share no key.
                const toml::node* first = given[static_cast<std::size_t>(it->second)];
                const std::string at = first == nullptr ? where(*given[i])
                                       : given[i] == nullptr
                                           ? where(*first)
                                           : where(*first) + " and " + where(*given[i]);
                return set_error(fmt::format("key `{}` is bound to both `{}` and `{}` ({})",
                                             key_display_name(k), action_name(it->second),
                                             action_name(action), at));
            }
        }
        out = std::move(merged);
    }

    bool has(std::string_view key) const { return table_ != nullptr && table_->contains(key); }

    // The player's mark is the menu's business; the file reads the same.
    template <class MakeOffer>
    TableReader& player(MakeOffer&& /*offer*/) {
        return *this;
    }

    // A nested table; a missing one reads as empty so that its keys keep
    // their defaults.
    TableReader table(std::string_view key) {
        const toml::node* node = find(key);
        if (node == nullptr) return TableReader(nullptr, name(key), error_);
        const auto* nested = node->as_table();
        if (nested == nullptr) wrong_type(key, *node, "a table");
        return TableReader(nested, name(key), error_);
    }

  private:
    // What a number setting takes: a float, or an integer read as one, from
    // `least` to `most`, and with `or_auto` the string "auto" too. Where the
    // range is only a cap (`capped`) a wrong type asks for "a number", and
    // infinities, NaN and what no float holds are refused as not finite.
    struct NumberRange {
        float least;
        float most;
        bool or_auto = false;
        bool capped = false;
    };
    struct NumberRead {
        bool automatic = false;
        float value = 0.0f;  // unused when automatic
    };

    // The one reader of numbers: nothing when the key is not there or its
    // value is refused (the error is set).
    std::optional<NumberRead> number(std::string_view key, const NumberRange& range) {
        const toml::node* node = find(key);
        if (node == nullptr) return std::nullopt;
        const std::string expected = fmt::format("a number from {} to {}{}", range.least,
                                                 range.most, range.or_auto ? " or \"auto\"" : "");
        double value = 0.0;
        if (const auto* f = node->as_floating_point()) {
            value = f->get();
        } else if (const auto* i = node->as_integer()) {
            value = static_cast<double>(i->get());
        } else if (const auto* text = node->as_string(); text != nullptr && range.or_auto) {
            if (text->get() == "auto") return NumberRead{true, 0.0f};
            set_error(fmt::format("invalid value \"{}\" for `{}`, expected {} ({})", text->get(),
                                  name(key), expected, where(*node)));
            return std::nullopt;
        } else {
            wrong_type(key, *node, range.capped ? "a number" : expected);
            return std::nullopt;
        }
        if (range.capped &&
            (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())) {
            set_error(fmt::format("invalid value {} for `{}`, expected a finite number ({})", value,
                                  name(key), where(*node)));
            return std::nullopt;
        }
        // Written so that NaN fails too.
        if (!(value >= range.least && value <= range.most)) {
            set_error(fmt::format("invalid value {} for `{}`, expected {} ({})", value, name(key),
                                  expected, where(*node)));
            return std::nullopt;
        }
        return NumberRead{false, static_cast<float>(value)};
    }

    const toml::node* find(std::string_view key) const {
        if (*error_ || table_ == nullptr) return nullptr;
        return table_->get(key);
    }

    std::string name(std::string_view key) const {
        return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
    }

    void set_error(std::string message) {
        if (!*error_) error_->emplace(std::move(message));
    }

    void wrong_type(std::string_view key, const toml::node& node, std::string_view expected) {
        set_error(fmt::format("invalid type {} for `{}`, expected {} ({})", type_name(node.type()),
                              name(key), expected, where(node)));
    }

    template <class T>
    std::optional<T> integer_in_range(const std::string& what, const toml::node& node,
                                      std::int64_t least = 0) {
        const auto* v = node.as_integer();
        if (v == nullptr) {
            set_error(fmt::format("invalid type {} for `{}`, expected an integer ({})",
                                  type_name(node.type()), what, where(node)));
            return std::nullopt;
        }
        const std::int64_t value = v->get();
        // TOML integers stop at 2^63 - 1, so every u64 field tops out there.
        if (value < least || static_cast<std::uint64_t>(value) > std::numeric_limits<T>::max()) {
            set_error(
                fmt::format("invalid value {} for `{}`, expected an integer from {} to {} ({})",
                            value, what, least, std::numeric_limits<T>::max(), where(node)));
            return std::nullopt;
        }
        return static_cast<T>(value);
    }

    std::optional<std::vector<KeyCode>> key_list(const std::string& path, const toml::node& value) {
        std::vector<const toml::node*> names;
        if (value.is_string()) {
            names.push_back(&value);
        } else if (const auto* array = value.as_array()) {
            for (const toml::node& element : *array) names.push_back(&element);
        } else {
            set_error(
                fmt::format("invalid type {} for `{}`, expected a key name or an array of "
                            "key names ({})",
                            type_name(value.type()), path, where(value)));
            return std::nullopt;
        }
        std::vector<KeyCode> keys;
        for (const toml::node* element : names) {
            const auto* text = element->as_string();
            if (text == nullptr) {
                set_error(fmt::format("invalid type {} for a key of `{}`, expected a key name ({})",
                                      type_name(element->type()), path, where(*element)));
                return std::nullopt;
            }
            const auto code = key_from_name(text->get());
            if (!code) {
                set_error(fmt::format("unknown key name `{}` for `{}` ({})", text->get(), path,
                                      where(*element)));
                return std::nullopt;
            }
            if (key_reserved(*code)) {
                set_error(fmt::format("key `{}` for `{}` is reserved for {} ({})", text->get(),
                                      path, reserved_key_use(*code), where(*element)));
                return std::nullopt;
            }
            // The same key twice for one action is harmless; keep it once.
            if (std::find(keys.begin(), keys.end(), *code) == keys.end()) keys.push_back(*code);
        }
        return keys;
    }

    const toml::table* table_;
    std::string path_;
    std::optional<Error>* error_;
};

// The list of settings, walked by the parser (In = TableReader) and by the
// file writer (In = ConfigWriter), which is why both are templates.
template <class In>
void read_renderer(In in, vessik::render::Settings& s) {
    in.string("app_name", s.app_name);
    in.unsigned_integer("major_version", s.major_version);
    in.unsigned_integer("minor_version", s.minor_version);
    in.unsigned_integer("patch_version", s.patch_version);
    in.string("asset_path", s.asset_path);
    in.boolean("vulkan_debug_output", s.vulkan_debug_output);
    in.variant("vulkan_log_level", s.vulkan_log_level, vessik::render::kVulkanLogLevelKeys);
    in.string_array("vulkan_layers", s.vulkan_layers);
    in.player([] {
          return offer_list("Frame rate cap", {{"30", "30"},
                                               {"60", "60"},
                                               {"120", "120"},
                                               {"144", "144"},
                                               {"240", "240"},
                                               {"0", "none"}});
      }).unsigned_integer("fps_cap", s.fps_cap);
    in.boolean("reversed_depth_buffer", s.reversed_depth_buffer);
    in.unsigned_integer("width", s.width);
    in.unsigned_integer("height", s.height);
    in.unsigned_integer("display_luminance", s.display_luminance);
    in.unsigned_integer("gpu_memory_required", s.gpu_memory_required);
    in.unsigned_integer("max_descriptor_sets", s.max_descriptor_sets);
    in.unsigned_integer("max_uniform_buffers", s.max_uniform_buffers);
    in.unsigned_integer("max_uniform_texel_buffers", s.max_uniform_texel_buffers);
    in.unsigned_integer("max_dynamic_uniform_buffers", s.max_dynamic_uniform_buffers);
    in.unsigned_integer("max_samplers", s.max_samplers);
    in.unsigned_integer("max_sampled_images", s.max_sampled_images);
    in.unsigned_integer("max_combined_image_samplers", s.max_combined_image_samplers);
    in.boolean("timing_setup", s.timing_setup);
    in.player([] {
          return offer_variants("Tonemapper", vessik::render::kTonemapperNames);
      }).variant("tonemapper", s.tonemapper, vessik::render::kTonemapperNames);
    in.player([] {
          return offer_list("Resolution scale", {{"1.0", "100 %"},
                                                 {"0.75", "75 %"},
                                                 {"0.5", "50 %"},
                                                 {"0.35", "35 %"},
                                                 {"\"auto\"", "auto (30 frames a second)"}});
      }).render_scale("render_scale", s.render_scale);
    in.player([] {
          return offer_list("Vertical sync",
                            {{"\"auto\"", "auto"}, {"true", "on"}, {"false", "off (may tear)"}});
      }).vsync("vsync", s.vsync);
    in.player([] {
          return offer_list(
              "Frame rate cap behind other windows",
              {{"5", "5"}, {"15", "15"}, {"30", "30"}, {"60", "60"}, {"0", "as in front"}});
      }).unsigned_integer("background_fps_cap", s.background_fps_cap);
}

template <class In>
void read_config(In in, Config& c) {
    in.variant("code_log_level", c.code_log_level, kCodeLogLevelKeys);
    in.boolean("code_log_fileline", c.code_log_fileline);
    in.boolean("code_log_detailed_errors", c.code_log_detailed_errors);
    // A radian per pixel already turns the view round at a flick; far beyond
    // it a single motion would overflow the walker's angles.
    in.player([] {
          // Shown against the default, which is what a player compares with.
          std::vector<PlayerChoice> choices;
          for (const float times :
               {0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f}) {
              choices.push_back(
                  {toml_float(kDefaultMouseSensitivity * times), fmt::format("{}x", times)});
          }
          return offer_list("Mouse sensitivity", std::move(choices));
      }).finite_float("mouse_sensitivity", c.controls.mouse_sensitivity, 1.0);
    in.player([] {
          PlayerOffer offer = offer_range("UI scale", 0.75, 2.0, 0.25, 2);
          offer.choices.insert(offer.choices.begin(), {"\"auto\"", "auto"});
          return offer;
      }).ui_scale("ui_scale", c.ui_scale);
    in.player([] {
          return offer_range("Brightness", -2.0, 2.0, 0.25, 2, " stops");
      }).float_in_range("brightness", c.brightness, kMinBrightness, kMaxBrightness);
    in.player([] {
          return offer_range("Field of view", 45.0, 110.0, 5.0, 0, "\u00b0");
      }).float_in_range("field_of_view", c.field_of_view, kMinFieldOfView, kMaxFieldOfView);
    in.player([] {
          return offer_switch("Invert mouse up and down");
      }).boolean("invert_mouse_y", c.controls.invert_mouse_y);
    in.player([] {
          return offer_variants("Mouse look (right button)", kMouseLookNames);
      }).variant("mouse_look", c.controls.mouse_look, kMouseLookNames);

    auto window = in.table("window");
    window.player([] { return offer_switch("Full screen"); })
        .boolean("fullscreen", c.window.fullscreen);
    window.positive_integer("width", c.window.width);
    window.positive_integer("height", c.window.height);
    window.unsigned_integer("screen_number", c.window.screen_number);

    auto graphics = in.table("graphics");
    read_renderer(graphics.table("renderer"), c.graphics.renderer);
    graphics.variant("star_pixelation", c.graphics.star_pixelation, kStarPixelationNames);
    graphics.variant("force_exposure", c.graphics.force_exposure, kForceExposureNames);
    graphics.player([] { return offer_range("Bloom strength", 0.0, 1.0, 0.05, 2); })
        .float_in_range("bloom_strength", c.graphics.bloom_strength, 0.0f, 1.0f);
    graphics.player([] { return offer_range("Bloom cliff", 0.0, 1.0, 0.05, 2); })
        .float_in_range("bloom_cliff", c.graphics.bloom_cliff, 0.0f, 1.0f);

    auto network = in.table("network");
    network.byte_array("server_public_key", c.network.server_public_key);
    network.socket_addr("server_socket_addr", c.network.server_socket_addr);
    network.boolean("connect_on_startup", c.network.connect_on_startup);
    network.unsigned_integer("packet_message_buffer_size", c.network.packet_message_buffer_size);
    network.byte_array("handshake_key", c.network.handshake_key);

    in.key_table("keys", c.controls.keys);
}

// Walks the list for the player's marks: each mark belongs to the setting
// that follows it.
class PlayerCollector {
  public:
    PlayerCollector(std::vector<PlayerSetting>* out, std::string path)
        : out_(out), path_(std::move(path)) {}

    template <class MakeOffer>
    PlayerCollector& player(MakeOffer&& make) {
        pending_ = make();
        return *this;
    }

#define QNR_PLAYER_SETTING(method)                          \
    template <class... Rest>                                \
    void method(std::string_view key, Rest&&... /*rest*/) { \
        note(key);                                          \
    }
    QNR_PLAYER_SETTING(boolean)
    QNR_PLAYER_SETTING(string)
    QNR_PLAYER_SETTING(unsigned_integer)
    QNR_PLAYER_SETTING(positive_integer)
    QNR_PLAYER_SETTING(variant)
    QNR_PLAYER_SETTING(string_array)
    QNR_PLAYER_SETTING(byte_array)
    QNR_PLAYER_SETTING(socket_addr)
    QNR_PLAYER_SETTING(finite_float)
    QNR_PLAYER_SETTING(float_in_range)
    QNR_PLAYER_SETTING(vsync)
    QNR_PLAYER_SETTING(render_scale)
    QNR_PLAYER_SETTING(ui_scale)
    QNR_PLAYER_SETTING(key_table)
#undef QNR_PLAYER_SETTING

    PlayerCollector table(std::string_view key) {
        return PlayerCollector(out_,
                               path_.empty() ? std::string(key) : path_ + "." + std::string(key));
    }

  private:
    void note(std::string_view key) {
        if (!pending_) return;
        out_->push_back({path_, std::string(key), std::move(*pending_)});
        pending_.reset();
    }

    std::vector<PlayerSetting>* out_;
    std::string path_;
    std::optional<PlayerOffer> pending_;
};

}  // namespace

const std::vector<PlayerSetting>& player_settings() {
    static const std::vector<PlayerSetting> settings = [] {
        std::vector<PlayerSetting> out;
        Config defaults;
        read_config(PlayerCollector(&out, ""), defaults);
        return out;
    }();
    return settings;
}

std::string setting_toml(const Config& config, std::string_view table, std::string_view key) {
    std::string found;
    Config copy = config;
    read_config(ConfigWriter(
                    [&](std::string_view t, std::string_view k, std::string_view value) {
                        if (t == table && k == key) found = value;
                    },
                    ""),
                copy);
    return found;
}

Result<Config> with_setting(const Config& config, std::string_view table, std::string_view key,
                            std::string_view toml) {
    const std::string text = table.empty() ? fmt::format("{} = {}\n", key, toml)
                                           : fmt::format("[{}]\n{} = {}\n", table, key, toml);
    toml::table document;
    try {
        document = toml::parse(text);
    } catch (const toml::parse_error& e) {
        return fail(fmt::format("`{}` is not a TOML value", toml),
                    Error(std::string(e.description())));
    }
    Config out = config;
    std::optional<Error> error;
    read_config(TableReader(&document, "", &error), out);
    if (error) return std::unexpected(std::move(*error));
    return out;
}

namespace {

// The third walker of the list of settings: it only collects each key's
// dotted path, so the settings a file may name are never kept by hand.
class KeyCollector {
  public:
    KeyCollector(SettingPaths* paths, std::string prefix)
        : paths_(paths), prefix_(std::move(prefix)) {}

    // Every reader takes the key first; what follows is the field and its
    // limits, which do not matter here.
    template <class... Rest>
    void boolean(std::string_view key, Rest&&...) {
        leaf(key);
    }
    template <class... Rest>
    void string(std::string_view key, Rest&&...) {
        leaf(key);
    }
    template <class... Rest>
    void unsigned_integer(std::string_view key, Rest&&...) {
        leaf(key);
    }
    template <class... Rest>
    void positive_integer(std::string_view key, Rest&&...) {
        leaf(key);
    }
    template <class... Rest>
    void variant(std::string_view key, Rest&&...) {
        leaf(key);
    }
    template <class... Rest>
    void string_array(std::string_view key, Rest&&...) {
        leaf(key);
    }
    template <class... Rest>
    void byte_array(std::string_view key, Rest&&...) {
        leaf(key);
    }
    template <class... Rest>
    void socket_addr(std::string_view key, Rest&&...) {
        leaf(key);
    }
    template <class... Rest>
    void finite_float(std::string_view key, Rest&&...) {
        leaf(key);
    }
    template <class... Rest>
    void float_in_range(std::string_view key, Rest&&...) {
        leaf(key);
    }
    template <class... Rest>
    void vsync(std::string_view key, Rest&&...) {
        leaf(key);
    }
    template <class... Rest>
    void render_scale(std::string_view key, Rest&&...) {
        leaf(key);
    }
    template <class... Rest>
    void ui_scale(std::string_view key, Rest&&...) {
        leaf(key);
    }
    // The key table checks its own action names, with errors of its own.
    template <class... Rest>
    void key_table(std::string_view key, Rest&&...) {
        leaf(key);
    }

    // The player's mark is the menu's business; the key is the same.
    template <class MakeOffer>
    KeyCollector& player(MakeOffer&& /*offer*/) {
        return *this;
    }

    KeyCollector table(std::string_view key) {
        paths_->tables.push_back(name(key));
        return KeyCollector(paths_, name(key));
    }

  private:
    std::string name(std::string_view key) const {
        return prefix_.empty() ? std::string(key) : prefix_ + "." + std::string(key);
    }
    void leaf(std::string_view key) { paths_->settings.push_back(name(key)); }

    SettingPaths* paths_;
    std::string prefix_;
};

// Edits between two texts, a swap of neighbours counting as one: the slips
// of a typing hand.
std::size_t typing_distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

void note_unknown_keys(const toml::table& table, const std::string& prefix,
                       const SettingPaths& known, std::vector<std::string>& notes) {
    const auto listed = [](const std::vector<std::string>& list, const std::string& path) {
        return std::find(list.begin(), list.end(), path) != list.end();
    };
    for (const auto& [key, node] : table) {
        const std::string path =
            prefix.empty() ? std::string(key.str()) : prefix + "." + std::string(key.str());
        if (listed(known.settings, path)) continue;
        if (listed(known.tables, path)) {
            if (const auto* inner = node.as_table()) note_unknown_keys(*inner, path, known, notes);
            continue;
        }
        notes.push_back(unknown_setting_note(path, known));
    }
}

}  // namespace

SettingPaths setting_paths() {
    SettingPaths paths;
    Config ignored;
    read_config(KeyCollector(&paths, ""), ignored);
    return paths;
}

std::string unknown_setting_note(std::string_view path, const SettingPaths& known) {
    // A name further off than a third of its own length is not a slip of
    // that one: better no suggestion than a wrong one.
    const std::size_t last_dot = path.rfind('.');
    const std::size_t own = path.size() - (last_dot == std::string_view::npos ? 0 : last_dot + 1);
    std::size_t best = std::max<std::size_t>(1, own / 3) + 1;
    std::string_view closest;
    for (const auto* list : {&known.settings, &known.tables}) {
        for (const std::string& candidate : *list) {
            const std::size_t d = typing_distance(path, candidate);
            if (d < best) {
                best = d;
                closest = candidate;
            }
        }
    }
    // A setting put in the wrong table: its own name is right.
    const std::string_view own_name = path.substr(path.size() - own);
    for (const std::string& candidate : known.settings) {
        if (!closest.empty()) break;
        if (candidate.size() > own_name.size() && candidate.ends_with(own_name) &&
            candidate[candidate.size() - own_name.size() - 1] == '.') {
            closest = candidate;
        }
    }
    if (closest.empty()) return fmt::format("`{}` is not a setting", path);
    return fmt::format("`{}` is not a setting; did you mean `{}`?", path, closest);
}

Result<Config> parse_config(std::string_view text, const HostResolver& resolve,
                            std::vector<std::string>* notes) {
    constexpr std::string_view kFailed = "Failed to interpret configfile as TOML";
    // Our deepest key has three components; this leaves room for any
    // reasonable unknown key and stays far below what overflows the stack.
    constexpr std::size_t kMaxKeyDots = 64;
    if (const auto line = find_deep_dotted_key(text, kMaxKeyDots)) {
        return fail(std::string(kFailed),
                    Error(fmt::format("key with more than {} dotted parts (line {})",
                                      kMaxKeyDots + 1, *line)));
    }
    // The system's toml++ is built with exceptions; they stop here.
    toml::table document;
    try {
        document = toml::parse(text);
    } catch (const toml::parse_error& e) {
        return fail(std::string(kFailed),
                    Error(fmt::format("{} (line {}, column {})", e.description(),
                                      e.source().begin.line, e.source().begin.column)));
    }
    Config config;
    std::optional<Error> error;
    TableReader root(&document, "", &error);
    read_config(root, config);
    if (error) return fail(std::string(kFailed), std::move(*error));
    // Still ignored, but named: a mistyped name would otherwise leave its
    // setting at the default with nothing said.
    if (notes != nullptr) note_unknown_keys(document, "", setting_paths(), *notes);

    // Resolving blocks for as long as the system resolver takes, so it only
    // happens when the file leaves the address to us.
    if (!root.table("network").has("server_socket_addr")) {
        config.network.server_socket_addr = default_server_addr(resolve);
    }
    return config;
}

std::string config_text(const Config& config) {
    auto document = std::make_shared<ConfigWriter::Document>();
    // The walk is shared with the parser, which fills what it walks.
    Config copy = config;
    read_config(ConfigWriter(document, ""), copy);
    return ConfigWriter::text(*document);
}

std::string default_config_text() {
    // Config{} rather than default_config(): the server's address is written
    // as a comment, so nothing needs looking up.
    return config_text(Config{});
}

}  // namespace qnr::client
