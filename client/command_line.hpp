#pragma once
// The options qnr-client answers before it starts: --help and --version.
// Every other argument that starts with "--" is a mistake, never a
// configuration file name, so a misspelt option is not taken for a missing
// file (which would mean all defaults).

#include <cstdio>
#include <optional>
#include <string>

namespace qnr::client {

// Exit status for a command line the program does not accept.
inline constexpr int kExitUsage = 2;

std::string help_text();

// "qnr-client 0.10.0-xxxxxxxx", then the whole source revision.
std::string version_report();

// What the command line asks before a run: the exit status, with the answer
// written to OUT (help, version) or ERR (an unknown option), or nothing
// when the client is to run. Arguments are read from the left; the first
// option decides.
std::optional<int> answer_command_line(int argc, const char* const* argv, std::FILE* out,
                                       std::FILE* err);

}  // namespace qnr::client
