#pragma once
// The UI scale a window gets: the configured factor, or for "auto" what the
// display says about itself.

#include <optional>

#include "client/config/config.hpp"

namespace qnr::client::ui {

// The DPI of a desktop that does not scale.
inline constexpr float kUnscaledDpi = 96.0f;

// "auto": the drawable-to-window ratio where the window system scales (it
// knows the desktop's setting), else the display's DPI against 96; rounded
// to a quarter, so that sizes stay whole pixels more often, and kept within
// [kMinUiScale, kMaxUiScale]. Without either, 1.
float automatic_ui_scale(float drawable_ratio, std::optional<float> dpi);

float ui_scale_for(const UiScale& setting, float drawable_ratio, std::optional<float> dpi);

}  // namespace qnr::client::ui
