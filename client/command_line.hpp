#pragma once
// The options qnr-client answers before it starts: --help, --version and
// --write-config [PATH].
// Every other argument that starts with "--" is a mistake, never a
// configuration file name, so a misspelt option is not taken for a missing
// file (which would mean all defaults).

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace qnr::client {

// Exit status for a command line the program does not accept.
inline constexpr int kExitUsage = 2;

// The usage, naming the configuration file a run would read now.
std::string help_text(const std::filesystem::path& config_file);

// The configuration file a run with these arguments reads: the first
// argument when it is not an option, else what the environment and the
// current directory choose.
std::filesystem::path config_file_for(int argc, const char* const* argv);

// "qnr-client 0.10.0-xxxxxxxx", then the whole source revision.
std::string version_report();

// What the command line asks before a run: the exit status, with the answer
// written to OUT (help, version, where the settings were written) or ERR (an
// unknown option, a file that could not be written), or nothing when the
// client is to run. Arguments are read from the left; the first
// option decides.
std::optional<int> answer_command_line(int argc, const char* const* argv, std::FILE* out,
                                       std::FILE* err);

}  // namespace qnr::client
