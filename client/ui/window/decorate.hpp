#pragma once
// Window chrome: a nine-piece frame from the UI atlas, an optional title in
// the top bar, and an inner content window that callers fill.

#include <cstdint>
#include <optional>
#include <string>

#include "client/ui/ui.hpp"

namespace qnr::client::ui {

inline constexpr std::int32_t kFrameWidth = 12;

// The frame is kFrameWidth pixels wide on every side. Returns the content
// window's id.
std::uint64_t decorate(Ui& ui, std::uint64_t window, std::optional<std::string> title);

}  // namespace qnr::client::ui
