#pragma once
// Writes the settings as a TOML file a player can edit. It walks the same
// list of settings the parser reads (read_config in config_parse.cpp is a
// template over both), so a setting added there is written here too, and a
// new kind of value does not compile until it has a way to be written.
//
// Sections come out in the order the list first opens them, with the
// top-level keys first, since TOML puts every key after a [table] header
// into that table.

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/config/config.hpp"
#include "client/config/key_table.hpp"
#include "client/config/socket_addr.hpp"
#include "render/settings.hpp"

namespace qnr::client {

// The one-line comment written above a setting or a table, by its dotted
// path ("window.fullscreen", "keys.walk_forward", "graphics.renderer");
// empty when there is none, which the tests refuse for every setting.
std::string_view setting_comment(std::string_view path);
// Every path that has a comment, in the order they are listed.
std::vector<std::string_view> commented_paths();

// A TOML basic string: quotes, backslashes and control characters escaped.
std::string toml_string(std::string_view text);
// A TOML float that reads back to the same float.
std::string toml_float(float value);

class ConfigWriter {
  public:
    struct Section {
        std::string path;  // empty for the top level
        std::string body;
    };
    using Document = std::vector<Section>;

    ConfigWriter(std::shared_ptr<Document> document, std::string path);

    // Hands each setting's value, as TOML text, to the sink instead of
    // writing a document: (table path, key, value).
    using Sink =
        std::function<void(std::string_view table, std::string_view key, std::string_view value)>;
    ConfigWriter(Sink sink, std::string path);

    // The player's mark has nothing to write.
    template <class MakeOffer>
    ConfigWriter& player(MakeOffer&& /*offer*/) {
        return *this;
    }

    void boolean(std::string_view key, const bool& value) { put(key, value ? "true" : "false"); }
    void string(std::string_view key, const std::string& value) { put(key, toml_string(value)); }
    template <class T>
    void unsigned_integer(std::string_view key, const T& value) {
        put(key, fmt::format("{}", value));
    }
    template <class T>
    void positive_integer(std::string_view key, const T& value) {
        unsigned_integer(key, value);
    }
    template <class E, std::size_t N>
    void variant(std::string_view key, const E& value,
                 const std::array<std::string_view, N>& spellings) {
        std::string choices;
        for (std::string_view s : spellings)
            choices += (choices.empty() ? "" : ", ") + toml_string(s);
        put(key, toml_string(spellings.at(static_cast<std::size_t>(value))),
            fmt::format(" One of {}.", choices));
    }
    void string_array(std::string_view key, const std::vector<std::string>& values);
    // Keys are left as comments: a file that pinned the built-in key would
    // keep it after a release that changes it.
    template <std::size_t N>
    void byte_array(std::string_view key, const std::array<std::uint8_t, N>& value) {
        put(key, fmt::format("[{}]", fmt::join(value, ", ")), {}, Form::Commented);
    }
    // Left as a comment: the default is looked up at start-up, and writing
    // down today's answer would pin it.
    void socket_addr(std::string_view key, const ServerAddress& value) {
        put(key, toml_string(value.to_string()), {}, Form::Commented);
    }
    void finite_float(std::string_view key, const float& value,
                      double /*limit*/ = std::numeric_limits<float>::max()) {
        put(key, toml_float(value));
    }
    void float_in_range(std::string_view key, const float& value, float /*least*/, float /*most*/) {
        put(key, toml_float(value));
    }
    void vsync(std::string_view key, const vessik::render::Vsync& value) {
        put(key, value == vessik::render::Vsync::Auto ? toml_string("auto")
                                                      : std::string(variant_name(value)));
    }
    void ui_scale(std::string_view key, const UiScale& value) { scale(key, value); }
    void key_table(std::string_view key, const KeyTable& table);
    void render_scale(std::string_view key, const vessik::render::RenderScale& value) {
        scale(key, value);
    }

    // The writer of a nested table, whose section is placed now.
    ConfigWriter table(std::string_view key);

    // The whole file: a heading, then the top level and every section that
    // holds a setting.
    static std::string text(const Document& document);

  private:
    enum class Form { Active, Commented };

    void scale(std::string_view key, const vessik::render::ScaleSetting& value) {
        put(key, value.automatic ? toml_string("auto") : toml_float(value.value));
    }

    std::string name(std::string_view key) const;
    Section& section();
    void put(std::string_view key, std::string_view value, std::string_view comment_tail = {},
             Form form = Form::Active);

    std::shared_ptr<Document> document_;
    Sink sink_;
    std::string path_;
};

}  // namespace qnr::client
