#pragma once
// The main thread's life after start-up: poll the window's events, apply
// them, tick the shared state, 60 times a second, until shutdown is set; then
// tell the server we are leaving.

#include <chrono>
#include <filesystem>

#include "client/input/event.hpp"
#include "client/state/state.hpp"
#include "common/error.hpp"

namespace qnr::client::input {

inline constexpr std::chrono::nanoseconds kTickPeriod{16'666'666};

// Returns after the first iteration that finds shutdown set, having queued a
// Shutdown packet; "Failed to send shutdown packet" if that cannot be queued.
// The menu's changes are saved in settings_file (none: not saved, and the
// menu says so).
Status run_input_loop(EventSource& events, State& state, const ControlsConfig& controls = {},
                      const std::filesystem::path& settings_file = {});

}  // namespace qnr::client::input
