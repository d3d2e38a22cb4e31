#pragma once
// Finding the asset directory. The default "assets" is relative to the
// working directory, which for a client started from a desktop menu or from
// another folder is not where the assets are; the directories beside the
// executable are the places an install or a build puts them.

#include <filesystem>
#include <vector>

#include "common/error.hpp"

namespace qnr::client {

// Where the assets are relative to EXECUTABLE, in the order they are tried:
// an install's ../share/quennar/assets, then a build tree's ../assets.
std::vector<std::filesystem::path> assets_beside(const std::filesystem::path& executable);

// CONFIGURED when it is absolute or a directory from the working directory;
// else the first directory of assets_beside(EXECUTABLE) that exists. The
// error names every directory tried. An empty EXECUTABLE (not known) tries
// nothing beside it.
Result<std::filesystem::path> find_asset_dir(const std::filesystem::path& configured,
                                             const std::filesystem::path& executable);

// The running program's file, or an empty path when the system does not say.
std::filesystem::path running_executable();

}  // namespace qnr::client
