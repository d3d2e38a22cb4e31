/*
 * Finds where a TOML key has more than max_dots dots, without parsing the document, and returns
 * the 1-based line of the first dot over the limit. Quoted strings and comments are skipped, so
 * dots inside them are not counted. Any character other than a space, tab, dot or bare-key
 * character resets the count.
 */
#include "client/config/toml_depth.hpp"

namespace qnr::client {
namespace {

bool is_bare(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '+' || c == ':';
}

}  // namespace

std::optional<std::size_t> find_deep_dotted_key(std::string_view text, std::size_t max_dots) {
    std::size_t line = 1;
    std::size_t dots = 0;
    std::size_t i = 0;
    auto count_newlines = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < text.size(); ++k) line += text[k] == '\n';
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            // A quoted key component or a string value; skip to its end.
            const bool triple = text.substr(i, 3) == std::string_view(c == '"' ? "\"\"\"" : "'''");
            const std::string_view close = triple ? text.substr(i, 3) : text.substr(i, 1);
            std::size_t j = i + close.size();
            while (j < text.size() && text.compare(j, close.size(), close) != 0) {
                // A single-line string ends at a newline; only basic strings escape.
                if (!triple && text[j] == '\n') break;
                // In a basic string a backslash skips the next character, so \" does not end it.
                j += (c == '"' && text[j] == '\\') ? 2 : 1;
            }
            std::size_t end = j < text.size() ? j : text.size();
            if (end < text.size() && text.compare(end, close.size(), close) == 0) {
                end += close.size();
            }
            count_newlines(i, end);
            i = end;
            continue;
        }
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (c == '.') {
            // With max_dots 2, "a.b.c.d = 1" returns at the third dot.
            if (++dots > max_dots) return line;
        } else if (c != ' ' && c != '\t' && !is_bare(c)) {
            // '=', brackets, braces, commas and newlines end a key.
            dots = 0;
            line += c == '\n';
        }
        ++i;
    }
    return std::nullopt;
}

}  // namespace qnr::client
