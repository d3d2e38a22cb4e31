#include "client/command_line.hpp"

#include <fmt/format.h>

#include <string_view>

#include "client/version.hpp"

namespace qnr::client {

namespace {

void write(std::FILE* to, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

}  // namespace

std::string help_text() {
    return "usage: qnr-client [CONFIG_FILE]\n"
           "       qnr-client --help | --version\n"
           "\n"
           "The Quennar client: the view of a person standing on a planet of two suns,\n"
           "in step with the game server.\n"
           "\n"
           "  CONFIG_FILE    the TOML configuration file; without it $QNR_CONFIG_FILE,\n"
           "                 else ./qnr.toml. A missing file means all defaults.\n"
           "  --help         show this text and exit\n"
           "  --version      show the version with its source revision and exit\n"
           "\n"
           "Environment:\n"
           "  QNR_CONFIG_FILE  the configuration file when no CONFIG_FILE is given\n"
           "\n"
           "The asset directory is the setting graphics.renderer.asset_path (default\n"
           "\"assets\"); when that is relative and not found, the client looks beside its\n"
           "executable in ../share/quennar/assets, then ../assets.\n"
           "Quit with Logo+Escape or by closing the window.\n";
}

std::string version_report() {
    return fmt::format("qnr-client {}\nsource revision {}\n", version_text(), source_revision());
}

std::optional<int> answer_command_line(int argc, const char* const* argv, std::FILE* out,
                                       std::FILE* err) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
        if (!arg.starts_with("--")) continue;
        if (arg == "--help") {
            write(out, help_text());
            return 0;
        }
        if (arg == "--version") {
            write(out, version_report());
            return 0;
        }
        write(err, fmt::format("Error: Unknown argument \"{}\"\nTry qnr-client --help.\n", arg));
        return kExitUsage;
    }
    return std::nullopt;
}

}  // namespace qnr::client
