/*
 * Locates the asset directory. A configured path is used as given when it is absolute or is a
 * directory from the working directory. Otherwise the two places beside the running executable are
 * tried in order, and the error lists every path tried.
 */
#include "client/asset_dir.hpp"

#include <fmt/format.h>

#include <string>
#include <system_error>

namespace qnr::client {

std::vector<std::filesystem::path> assets_beside(const std::filesystem::path& executable) {
    if (executable.empty()) return {};
    // For /usr/bin/qnr-client the candidates normalise to /usr/share/quennar/assets and
    // /usr/assets.
    const std::filesystem::path up = executable.parent_path() / "..";
    return {(up / "share" / "quennar" / "assets").lexically_normal(),
            (up / "assets").lexically_normal()};
}

Result<std::filesystem::path> find_asset_dir(const std::filesystem::path& configured,
                                             const std::filesystem::path& executable) {
    std::error_code ec;
    // An absolute path says exactly where the assets are: whatever is wrong
    // with it is reported when the first file is loaded.
    if (configured.is_absolute() || std::filesystem::is_directory(configured, ec)) {
        return configured;
    }
    std::string tried = std::filesystem::absolute(configured, ec).lexically_normal().string();
    // When the absolute form cannot be built, the error names the path as configured.
    if (ec) tried = configured.string();
    for (const auto& candidate : assets_beside(executable)) {
        if (std::filesystem::is_directory(candidate, ec)) return candidate;
        tried += ", " + candidate.string();
    }
    return fail(fmt::format("No asset directory found; tried {}", tried));
}

std::filesystem::path running_executable() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return path;
}

}  // namespace qnr::client
