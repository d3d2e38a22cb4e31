/*
 * Turns a RectSpec into a pixel rectangle inside a parent. Each axis is resolved on its own by
 * layout_axis, which turns the span's variant mode into a start and a length and then clamps that
 * to the parent. layout only pairs the horizontal and vertical results.
 */
#include "client/ui/element.hpp"

#include <algorithm>

namespace qnr::client::ui {

namespace {

struct Span {
    float start;
    float length;
};

// Example: origin 100, size 200, rel 0.5, px -10 gives 100 + 100 - 10 = 190 from the near edge;
// with from_end the whole size is added first, giving 390.
float position(const Anchor& a, float origin, float size) {
    return origin + (a.from_end ? size : 0.0f) + a.rel * size + static_cast<float>(a.px);
}

float length(const Extent& e, float size) {
    return static_cast<float>(e.px) + e.rel * size;
}

Span layout_axis(const AxisSpan& span, float origin, float size) {
    Span s = std::visit(
        [&](const auto& mode) -> Span {
            using T = std::decay_t<decltype(mode)>;
            if constexpr (std::is_same_v<T, Between>) {
                const float start = position(mode.start, origin, size);
                return {start, position(mode.end, origin, size) - start};
            } else if constexpr (std::is_same_v<T, StartLength>) {
                return {position(mode.start, origin, size), length(mode.length, size)};
            } else {
                const float len = length(mode.length, size);
                return {position(mode.end, origin, size) - len, len};
            }
        },
        span);
    // The near side moves in but keeps its length, and only the far edge cuts it: origin 100, size
    // 200, start 280, length 50 gives start 280 and length 300 - 280 = 20.
    const float start = std::max(origin, s.start);
    const float far = origin + size;
    const float len = far < start + s.length ? far - start : s.length;
    return {start, len};
}

}  // namespace

Rect layout(const RectSpec& spec, const Rect& parent) {
    const Span h = layout_axis(spec.horizontal, parent.x, parent.width);
    const Span v = layout_axis(spec.vertical, parent.y, parent.height);
    return {h.start, v.start, h.length, v.length};
}

}  // namespace qnr::client::ui
