#include "client/ui/scale.hpp"

#include <algorithm>
#include <cmath>

namespace qnr::client::ui {

float automatic_ui_scale(float drawable_ratio, std::optional<float> dpi) {
    float factor = 1.0f;
    if (std::isfinite(drawable_ratio) && drawable_ratio > 1.0f) {
        factor = drawable_ratio;
    } else if (dpi && std::isfinite(*dpi) && *dpi > 0.0f) {
        factor = *dpi / kUnscaledDpi;
    }
    return std::clamp(std::round(factor * 4.0f) / 4.0f, kMinUiScale, kMaxUiScale);
}

float ui_scale_for(const UiScale& setting, float drawable_ratio, std::optional<float> dpi) {
    return setting.automatic ? automatic_ui_scale(drawable_ratio, dpi) : setting.value;
}

}  // namespace qnr::client::ui
