/*
 * Finds the screenshot directory and builds file names for it. screenshot_dir resolves home from
 * HOME or the password database, reads user-dirs.dirs under the config directory, and feeds its
 * text to pictures_dir_from_user_dirs. That function splits the text into lines, and parse_line
 * accepts only a quoted absolute or $HOME-relative value. screenshot_name formats the local time
 * plus an optional counter.
 */
#include "client/overlay/screenshot/picture_dir.hpp"

#include <fmt/format.h>
#include <pwd.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>

namespace qnr::client {
namespace {

constexpr std::string_view kKey = "XDG_PICTURES_DIR";
constexpr const char* kFolder = "Quennar";

// The trailing '\r' is dropped so lines of a CRLF file still end in their closing quote.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The value of one XDG_PICTURES_DIR="..." line, or none when the line is
// another key or not of that shape.
std::optional<std::filesystem::path> parse_line(std::string_view line,
                                                const std::filesystem::path& home) {
    line = trim(line);
    // A longer key such as XDG_PICTURES_DIRS= passes this prefix test but fails the '=' check
    // after it.
    if (!line.starts_with(kKey)) return std::nullopt;
    line = trim(line.substr(kKey.size()));
    if (!line.starts_with('=')) return std::nullopt;
    line = trim(line.substr(1));
    // The size check keeps a lone '"' from counting as both opening and closing quote.
    if (line.size() < 2 || line.front() != '"' || line.back() != '"') return std::nullopt;
    line = line.substr(1, line.size() - 2);

    // Shell quoting as xdg-user-dirs writes it: a backslash keeps the next
    // character; an unescaped quote inside means the line is not one value.
    std::string value;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') {
            // A trailing backslash has nothing to keep, so the line is rejected.
            if (++i == line.size()) return std::nullopt;
            value += line[i];
        } else if (line[i] == '"') {
            return std::nullopt;
        } else {
            value += line[i];
        }
    }
    for (std::string_view prefix : {std::string_view("$HOME"), std::string_view("${HOME}")}) {
        if (!value.starts_with(prefix)) continue;
        std::string_view rest = std::string_view(value).substr(prefix.size());
        if (!rest.empty() && rest.front() != '/') continue;  // $HOMEWORK is not $HOME
        while (rest.starts_with('/')) rest.remove_prefix(1);
        return rest.empty() ? home : home / rest;
    }
    if (value.starts_with('/')) return std::filesystem::path(value);
    return std::nullopt;
}

std::filesystem::path home_from_passwd() {
    const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no bound; 16384 bytes is used then.
    std::string buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr) {
        // An empty path makes screenshot_dir return none.
        return {};
    }
    return found->pw_dir;
}

}  // namespace

std::optional<std::filesystem::path> pictures_dir_from_user_dirs(
    std::string_view text, const std::filesystem::path& home) {
    std::optional<std::filesystem::path> found;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line with no newline is still parsed; each valid line overwrites found, so the
        // last one wins.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (auto dir = parse_line(line, home)) found = std::move(dir);
    }
    return found;
}

std::optional<std::filesystem::path> screenshot_dir(const char* home_env, const char* config_home) {
    // A relative or empty HOME is ignored in favour of the password database.
    std::filesystem::path home = home_env != nullptr && home_env[0] == '/'
                                     ? std::filesystem::path(home_env)
                                     : home_from_passwd();
    if (home.empty()) return std::nullopt;
    const std::filesystem::path config = config_home != nullptr && config_home[0] == '/'
                                             ? std::filesystem::path(config_home)
                                             : home / ".config";
    std::optional<std::filesystem::path> pictures;
    if (std::ifstream file(config / "user-dirs.dirs"); file) {
        std::ostringstream text;
        text << file.rdbuf();
        pictures = pictures_dir_from_user_dirs(text.str(), home);
    }
    // With no readable file or no valid line, ~/Pictures is used.
    return pictures.value_or(home / "Pictures") / kFolder;
}

std::string screenshot_name(const std::tm& t, unsigned counter) {
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    std::string name = fmt::format("quennar-{:04}-{:02}-{:02}_{:02}-{:02}-{:02}", t.tm_year + 1900,
                                   t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    // Counter 1 gets no suffix; counter 2 appends "-2".
    if (counter > 1) name += fmt::format("-{}", counter);
    return name + ".png";
}

}  // namespace qnr::client
