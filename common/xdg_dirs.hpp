#pragma once
// Where desktop programs keep their files: the XDG base directories, each an
// environment variable that must hold an absolute path, else a folder below
// the home directory.

#include <filesystem>
#include <string_view>

namespace qnr {

// $HOME when it is absolute, else the home of the password database's entry
// for this user; empty when neither gives one.
std::filesystem::path home_dir(const char* home_env);

// The base directory named by an XDG variable's value (XDG_CONFIG_HOME,
// XDG_STATE_HOME, ...) when it is absolute, else `home` / `below_home`
// (".config", ".local/state"); a relative value is ignored, as the base
// directory rules ask. Empty when there is no home either.
std::filesystem::path xdg_base_dir(const char* xdg_value, const std::filesystem::path& home,
                                   std::string_view below_home);

// The game's folder in a base directory read from the environment:
// $XDG_CONFIG_HOME/quennar (else ~/.config/quennar) for "XDG_CONFIG_HOME"
// and ".config". Empty when the environment gives no directory.
std::filesystem::path xdg_game_dir(const char* xdg_variable, std::string_view below_home);

}  // namespace qnr
