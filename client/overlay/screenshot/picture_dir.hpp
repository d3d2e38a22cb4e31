#pragma once
// Where screenshots go: the desktop's pictures directory as xdg-user-dirs
// writes it down in ${XDG_CONFIG_HOME:-~/.config}/user-dirs.dirs, else
// ~/Pictures, with a folder of the game's own below it.

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qnr::client {

// The XDG_PICTURES_DIR of a user-dirs.dirs text: a line
// XDG_PICTURES_DIR="$HOME/..." (or an absolute path in the quotes); the last
// such line counts. Lines that do not have that shape are passed over, as
// xdg-user-dirs itself does: a relative path, a missing quote, text after
// the closing quote.
std::optional<std::filesystem::path> pictures_dir_from_user_dirs(std::string_view text,
                                                                 const std::filesystem::path& home);

// The directory screenshots are saved in, from the environment's HOME and
// XDG_CONFIG_HOME (either may be null or empty): <pictures>/Quennar. None
// when there is no home to start from.
std::optional<std::filesystem::path> screenshot_dir(const char* home, const char* config_home);

// "quennar-2026-12-14_10-41-07.png" for that local time; with a counter
// above 1, "quennar-2026-12-14_10-41-07-2.png".
std::string screenshot_name(const std::tm& local, unsigned counter);

}  // namespace qnr::client
