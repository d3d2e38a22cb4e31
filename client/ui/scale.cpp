/*
 * Picks the UI scale factor. automatic_ui_scale derives one from the window system's ratio or the
 * display's DPI. ui_scale_for chooses between that and the configured value. choose_ui_scale
 * lowers the wanted scale until the screen layout fits and logs when the result changes.
 */
#include "client/ui/scale.hpp"

#include <algorithm>
#include <cmath>

#include "common/log.hpp"

namespace qnr::client::ui {

float automatic_ui_scale(float drawable_ratio, std::optional<float> dpi) {
    float factor = 1.0f;
    if (std::isfinite(drawable_ratio) && drawable_ratio > 1.0f) {
        factor = drawable_ratio;
    } else if (dpi && std::isfinite(*dpi) && *dpi > 0.0f) {
        factor = *dpi / kUnscaledDpi;
    }
    // A ratio above 1 takes precedence over the DPI. Rounding to quarters: a ratio of 1.3 gives
    // 5.2, which rounds to 5, so 1.25; a DPI of 144 gives 1.5.
    return std::clamp(std::round(factor * 4.0f) / 4.0f, kMinUiScale, kMaxUiScale);
}

namespace {
constexpr const char* kTarget = "qnr_client::ui";
}  // namespace

float ui_scale_for(const UiScale& setting, float drawable_ratio, std::optional<float> dpi) {
    return setting.automatic ? automatic_ui_scale(drawable_ratio, dpi) : setting.value;
}

float choose_ui_scale(const ScreenContent& content, float wanted, float width, float height,
                      float current, bool asked) {
    // With a zero or negative size there is nothing to fit against, so wanted is taken as it is.
    const float scale =
        width > 0.0f && height > 0.0f ? fit_ui_scale(content, wanted, width, height) : wanted;
    // Nothing is logged when the scale is unchanged, unless the player just asked and got less
    // than asked.
    if (scale == current && !(asked && scale < wanted)) return scale;
    if (scale < wanted) {
        QNR_LOG_INFO(kTarget, "UI scale {} does not fit the {}x{} window; using {}", wanted, width,
                     height, scale);
    } else {
        QNR_LOG_INFO(kTarget, "UI scale {}", scale);
    }
    return scale;
}

}  // namespace qnr::client::ui
