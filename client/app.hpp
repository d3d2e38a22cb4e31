#pragma once
// Start-up: everything main does before lending the main thread to the input
// loop, in the order the program's parts depend on each other.

#include <cstdint>

#include "client/config.hpp"
#include "common/error.hpp"

namespace qnr::client {

inline constexpr const char* kLogTarget = "qnr_client";

// Writes this program's name and version into the render settings; values the
// file gave for them have no effect.
void apply_app_identity(Config& config);

// The logger's filter for a configured level: 1 (error) to 5 (trace).
std::uint64_t log_level_filter(CodeLogLevel level);

// The start-up records: a greeting, the configuration dump, and a trace line
// that shows whether tracing is on.
void log_startup(const Config& config);

// Runs the client. A start-up failure comes back as the error main reports.
Status run_client(int argc, const char* const* argv);

}  // namespace qnr::client
