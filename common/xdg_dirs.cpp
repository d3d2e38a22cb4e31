/*
 * Finds the game's folder. xdg_game_dir reads the XDG variable and HOME, home_dir falls back to
 * the password database, and xdg_base_dir picks the variable's absolute value or else home plus
 * the subpath, after which "quennar" is appended. An empty path at any step stays empty up to the
 * caller.
 */
#include "common/xdg_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace qnr {

std::filesystem::path home_dir(const char* home_env) {
    if (home_env != nullptr && home_env[0] == '/') return home_env;
    // A program started without HOME (from some service managers) still
    // belongs to a user whose home the password database knows.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the limit is indeterminate, and 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        // A failed lookup, a missing entry or a relative home all give an empty path, which
        // xdg_base_dir then returns unchanged.
        return {};
    }
    return found->pw_dir;
}

std::filesystem::path xdg_base_dir(const char* xdg_value, const std::filesystem::path& home,
                                   std::string_view below_home) {
    if (xdg_value != nullptr && xdg_value[0] == '/') return xdg_value;
    if (home.empty()) return {};
    return home / below_home;
}

std::filesystem::path xdg_game_dir(const char* xdg_variable, std::string_view below_home) {
    const std::filesystem::path base =
        xdg_base_dir(std::getenv(xdg_variable), home_dir(std::getenv("HOME")), below_home);
    if (base.empty()) return {};
    return base / "quennar";
}

}  // namespace qnr
