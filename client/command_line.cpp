/*
 * Answers the options that end the program before it runs. The first argument starting with "--"
 * decides: --help, --version and --write-config write their output and give the exit status, any
 * other option gives the usage status, and with none the caller goes on to run. A leading
 * non-option argument is the configuration file the help names.
 */
#include "client/command_line.hpp"

#include <fmt/format.h>

#include <string_view>

#include "client/config/config.hpp"
#include "client/version.hpp"

namespace qnr::client {

namespace {

// Flushing each write puts the text out at once, before the status is returned.
void write(std::FILE* to, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

// --write-config [PATH]: the arguments after the option.
int write_config(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    // One argument is taken as PATH unless it is itself an option, so --write-config --help is a
    // usage error, not a file named --help.
    if (argc > 1 || (argc == 1 && std::string_view(argv[0]).starts_with("--"))) {
        write(err, "Error: --write-config takes one PATH at most\nTry qnr-client --help.\n");
        return kExitUsage;
    }
    // Without PATH the user's configuration file is written; an empty result from user_config_path
    // ends with status 1.
    const std::filesystem::path path =
        argc == 1 ? std::filesystem::path(argv[0]) : user_config_path();
    if (path.empty()) {
        write(err,
              "Error: Couldn't write the configuration\n\nCaused by:\n    Neither "
              "XDG_CONFIG_HOME nor HOME names a folder; give a PATH\n");
        return 1;
    }
    // A failure is reported with the path as context and ends with status 1.
    if (auto written = write_default_config(path); !written) {
        write(err, fmt::format("Error: {}\n",
                               written.error()
                                   .context(fmt::format("Couldn't write the configuration to {}",
                                                        path.string()))
                                   .report()));
        return 1;
    }
    write(out, fmt::format("Wrote every setting with its default to {}\n", path.string()));
    return 0;
}

}  // namespace

std::string help_text(const std::filesystem::path& config_file) {
    std::error_code ec;
    // symlink_status makes a link that points nowhere count as there; an error reading the path
    // leaves it not there.
    const bool there = std::filesystem::exists(std::filesystem::symlink_status(config_file, ec));
    // With no user folder known, the help shows the XDG path as a pattern.
    const std::string user = user_config_path().string();
    return fmt::format(
        "usage: qnr-client [CONFIG_FILE]\n"
        "       qnr-client --write-config [PATH]\n"
        "       qnr-client --help | --version\n"
        "\n"
        "The Quennar client: the view of a person standing on a planet of two suns,\n"
        "in step with the game server.\n"
        "\n"
        "  CONFIG_FILE    the TOML configuration file; without it $QNR_CONFIG_FILE,\n"
        "                 else ./qnr.toml when there is one, else\n"
        "                 {}.\n"
        "                 A missing file means all defaults.\n"
        "  --write-config [PATH]\n"
        "                 write every setting with its default and a comment to PATH\n"
        "                 (default: the last of the files above); an existing file is\n"
        "                 never replaced\n"
        "  --help         show this text and exit\n"
        "  --version      show the version with its source revision and exit\n"
        "\n"
        "Read now: {}{}\n"
        "\n"
        "Environment:\n"
        "  QNR_CONFIG_FILE  the configuration file when no CONFIG_FILE is given\n"
        "  XDG_CONFIG_HOME  the folder of quennar/qnr.toml (default ~/.config)\n"
        "  XDG_STATE_HOME   the folder of quennar/client.log, each run's log, the one\n"
        "                   before kept as client.log.1 (default ~/.local/state)\n"
        "  QNR_NO_ERROR_BOX not empty: no message box for a start-up failure when\n"
        "                   standard error is not a terminal (for scripts)\n"
        "\n"
        "The asset directory is the setting graphics.renderer.asset_path (default\n"
        "\"assets\"); when that is relative and not found, the client looks beside its\n"
        "executable in ../share/quennar/assets, then ../assets.\n"
        "Quit with Logo+Escape or by closing the window.\n",
        user.empty() ? "$XDG_CONFIG_HOME/quennar/qnr.toml" : user, config_file.string(),
        there ? "" : " (not there: every setting takes its default)");
}

std::filesystem::path config_file_for(int argc, const char* const* argv) {
    // Otherwise the choice is made as for a run with no arguments, so "--help x.toml" names the
    // default file, not x.toml.
    if (argc >= 2 && argv[1] != nullptr && !std::string_view(argv[1]).starts_with("--")) {
        return choose_config_path(argc, argv);
    }
    return choose_config_path(1, argv);
}

std::string version_report() {
    return fmt::format("qnr-client {}\nsource revision {}\n", version_text(), source_revision());
}

std::optional<int> answer_command_line(int argc, const char* const* argv, std::FILE* out,
                                       std::FILE* err) {
    // Non-options are skipped, so "qnr-client my.toml --version" still answers; the first option
    // decides, and --write-config takes what follows it as its own arguments.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
        if (!arg.starts_with("--")) continue;
        if (arg == "--help") {
            write(out, help_text(config_file_for(argc, argv)));
            return 0;
        }
        if (arg == "--version") {
            write(out, version_report());
            return 0;
        }
        // argv + i + 1 holds the argc - i - 1 arguments after the option: for qnr-client
        // --write-config out.toml that is one, out.toml.
        if (arg == "--write-config") return write_config(argc - i - 1, argv + i + 1, out, err);
        write(err, fmt::format("Error: Unknown argument \"{}\"\nTry qnr-client --help.\n", arg));
        return kExitUsage;
    }
    // With no option given, the caller goes on to run the client.
    return std::nullopt;
}

}  // namespace qnr::client
