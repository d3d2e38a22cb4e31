#pragma once
// The pieces of start-up that follow the shared state: the fatal-error hook,
// the texts on screen and the chat's welcome lines.

#include <array>
#include <memory>
#include <string_view>

#include "client/state/state.hpp"

namespace qnr::client {

inline constexpr std::string_view kWebAddress = "https://quennar.example";
inline constexpr std::string_view kDemoNotice = "This is a technology demo only.  See ";
// What the notice shortens to where a small window has no room for it.
inline constexpr std::array<std::string_view, 2> kShorterNotices = {
    "A technology demo: https://quennar.example", "Demo: https://quennar.example"};
inline constexpr const char* kQuitHint =
    "Press and release <LOGO>-Esc to quit (or close the window)\n";

// Makes a fatal error on any thread set shutdown before the hook that was in
// place runs, so the other threads wind down. Holds the state weakly: the
// hook outlives start-up, the state must not.
void install_fatal_hook(const std::shared_ptr<State>& state);

// The title, the version in the bottom-right corner, and the demo notice
// centred at the top.
void add_startup_texts(ui::Ui& ui);

// Under the chat's write lock.
void add_welcome_lines(State& state);

}  // namespace qnr::client
