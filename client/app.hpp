#pragma once
// Start-up: everything main does before lending the main thread to the input
// loop, in the order the program's parts depend on each other.

#include <cstdint>
#include <functional>

#include "client/config/config.hpp"
#include "client/state/state.hpp"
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

// Exit status after a fatal error on the main thread, as a panicking Rust
// program ends; start-up failures end with 1.
inline constexpr int kExitFatalOnMain = 101;
// Exit status when the network system failed (its error is on standard
// error as "Network system failed"), whether or not that ended the game.
inline constexpr int kExitNetworkFailed = 1;
// Exit status when the graphics system failed, in its set-up or in its frame
// loop (its error is on standard error as "Graphics system failed").
inline constexpr int kExitGraphicsFailed = 1;

// What a test build may run on the main thread once the network and
// graphics threads are running, just before the input loop. The program
// itself passes nothing.
struct MainThreadProbe {
    std::function<void(State&)> before_input_loop;
};

// Runs the client. A start-up failure comes back as the error main reports.
// A fatal error on the main thread after the threads started is handed to
// the fatal hook, the other threads are let end (the server is told
// Shutdown), and it comes back as kExitFatalOnMain.
Result<int> run_client(int argc, const char* const* argv, const MainThreadProbe& probe = {});

// The whole of main: the client's exit status, with the exit report written
// for a start-up failure. Ignores SIGPIPE first, so a closed standard error
// is a failed write, which the logger turns into a fatal error.
int client_main(int argc, const char* const* argv, const MainThreadProbe& probe = {});

}  // namespace qnr::client
