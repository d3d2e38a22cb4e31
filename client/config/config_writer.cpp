/*
 * Turns the client's settings into TOML text, with a comment line above each setting. A
 * ConfigWriter either appends lines to a shared Document, which holds one section per dotted table
 * path, or passes each key and value to a Sink callback. table() makes a child writer for a nested
 * path that shares the same document or sink. text() joins the sections into the final file.
 */
#include "client/config/config_writer.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qnr::client {

std::string toml_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7f) {
            fmt::format_to(std::back_inserter(out), "\\u{:04X}", u);
        } else {
            out += c;  // UTF-8 passes as it is
        }
    }
    out += '"';
    return out;
}

std::string toml_float(float value) {
    // {fmt} writes the shortest text that reads back to the same float; TOML
    // needs a point or an exponent to take it for a float at all.
    std::string out = fmt::format("{}", value);
    // For example, 3.0f formats as "3" and becomes "3.0"; inf and nan are left as {fmt} writes
    // them.
    if (std::isfinite(value) && out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

ConfigWriter::ConfigWriter(std::shared_ptr<Document> document, std::string path)
    : document_(std::move(document)), path_(std::move(path)) {
    // The section is created here even while empty, which fixes its place in the document, so
    // headers come out in the order the tables were opened.
    section();
}

ConfigWriter::ConfigWriter(Sink sink, std::string path)
    : sink_(std::move(sink)), path_(std::move(path)) {}

std::string ConfigWriter::name(std::string_view key) const {
    // The root writer has an empty path, so its keys stay bare; under "audio", the key "volume"
    // becomes "audio.volume".
    return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

ConfigWriter::Section& ConfigWriter::section() {
    auto found = std::find_if(document_->begin(), document_->end(),
                              [this](const Section& s) { return s.path == path_; });
    // Two writers on the same path append to one shared body.
    if (found != document_->end()) return *found;
    document_->push_back({path_, {}});
    return document_->back();
}

void ConfigWriter::put(std::string_view key, std::string_view value, std::string_view comment_tail,
                       Form form) {
    if (sink_) return sink_(path_, key, value);
    std::string& body = section().body;
    // A Commented setting keeps its line but starts it with "# ", so the file shows the setting
    // without applying it.
    fmt::format_to(std::back_inserter(body), "\n# {}{}\n{}{} = {}\n", setting_comment(name(key)),
                   comment_tail, form == Form::Commented ? "# " : "", key, value);
}

void ConfigWriter::string_array(std::string_view key, const std::vector<std::string>& values) {
    std::vector<std::string> quoted;
    for (const auto& v : values) quoted.push_back(toml_string(v));
    put(key, fmt::format("[{}]", fmt::join(quoted, ", ")));
}

void ConfigWriter::key_table(std::string_view key, const KeyTable& table) {
    ConfigWriter keys = this->table(key);
    // Each key action gets one line: an array of the display names of its bound keys.
    for (std::size_t i = 0; i < kKeyActionCount; ++i) {
        std::vector<std::string> names;
        for (KeyCode k : table.keys[i]) names.push_back(toml_string(key_display_name(k)));
        keys.put(action_name(static_cast<KeyAction>(i)),
                 fmt::format("[{}]", fmt::join(names, ", ")));
    }
}

ConfigWriter ConfigWriter::table(std::string_view key) {
    if (sink_) return ConfigWriter(sink_, name(key));
    return ConfigWriter(document_, name(key));
}

std::string ConfigWriter::text(const Document& document) {
    std::string out =
        "# The Quennar client's settings, each with its default (written by\n"
        "# qnr-client --write-config). A setting left out keeps its default.\n";
    for (const Section& s : document) {
        // Sections with no settings are skipped, and the root section gets no [header].
        if (s.body.empty()) continue;
        if (!s.path.empty()) {
            fmt::format_to(std::back_inserter(out), "\n# {}\n[{}]\n", setting_comment(s.path),
                           s.path);
        }
        out += s.body;
    }
    return out;
}

}  // namespace qnr::client
