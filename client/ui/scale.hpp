#pragma once
// The UI scale a window gets: the configured factor, or for "auto" what the
// display says about itself.

#include <optional>

#include "client/config/config.hpp"
#include "client/ui/screen_layout.hpp"

namespace qnr::client::ui {

// The DPI of a desktop that does not scale.
inline constexpr float kUnscaledDpi = 96.0f;

// "auto": the drawable-to-window ratio where the window system scales (it
// knows the desktop's setting), else the display's DPI against 96; rounded
// to a quarter, so that sizes stay whole pixels more often, and kept within
// [kMinUiScale, kMaxUiScale]. Without either, 1.
float automatic_ui_scale(float drawable_ratio, std::optional<float> dpi);

float ui_scale_for(const UiScale& setting, float drawable_ratio, std::optional<float> dpi);

// The scale a window of width x height drawable pixels is drawn at when
// wanted is asked for: wanted, lowered while the UI's layout does not fit
// the window at it (fit_ui_scale), and back once the window has grown.
// Logs one line whenever the result differs from current, the scale the
// UI has now: "UI scale S", or, lowered, "UI scale W does not fit the
// WxH window; using S". `asked`: wanted was just chosen by the player, so a
// lowered result is told even when the UI already has that scale.
float choose_ui_scale(const ScreenContent& content, float wanted, float width, float height,
                      float current, bool asked = false);

}  // namespace qnr::client::ui
