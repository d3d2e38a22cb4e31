#pragma once
// The UI as data: windows, images and texts, each placed inside its parent's
// rectangle by a small per-axis layout rule. Nothing here draws.

#include <array>
#include <cstdint>
#include <string>
#include <variant>

namespace qnr::client::ui {

// A position along one axis: a fraction of the parent's size plus pixels,
// measured from the near edge, or from the far edge when from_end is set.
struct Anchor {
    float rel = 0.0f;
    std::int32_t px = 0;
    bool from_end = false;
};

struct Extent {
    float rel = 0.0f;
    std::int32_t px = 0;
};

struct Between {
    Anchor start;
    Anchor end;
};
struct StartLength {
    Anchor start;
    Extent length;
};
struct EndLength {
    Anchor end;
    Extent length;
};

// Mode numbers 0, 1, 2 are the variant indices.
using AxisSpan = std::variant<Between, StartLength, EndLength>;

struct RectSpec {
    AxisSpan horizontal;
    AxisSpan vertical;
};

struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool operator==(const Rect&) const = default;
};

// Lays the described rectangle out inside parent. The near side is clamped to
// the parent without shortening the length; only the parent's far edge cuts it.
Rect layout(const RectSpec& spec, const Rect& parent);

struct Window {
    RectSpec rect;
    std::array<float, 4> colour{};  // red, green, blue, alpha
    float opacity = 1.0f;
};

struct Image {
    std::array<float, 4> source{};  // x, y, width, height in atlas pixels
    RectSpec tile;
    RectSpec area;
};

inline constexpr std::uint8_t kNoOutline = 8;

enum class FontIndex : std::uint8_t {
    GudeaRegular = 0,
    InconsolataRegular = 1,
    NotoSerifLightItalic = 2,
    Planewalker3 = 3,
};

struct Text {
    std::string text;
    // Pen position relative to the parent's rectangle.
    float x_rel = 0.0f;
    std::int32_t x_px = 0;
    bool x_from_end = false;
    float y_rel = 0.0f;
    std::int32_t y_px = 0;
    bool y_from_end = false;
    std::uint8_t size = 0;    // pixel size
    std::uint8_t colour = 0;  // colour index
    std::uint8_t outline = kNoOutline;
    std::uint8_t font = 0;     // FontIndex
    std::uint8_t alpha = 255;  // 255 = opaque
};

// Kind numbers 0 (Window), 1 (Image), 2 (Text) are the variant indices.
using UiElement = std::variant<Window, Image, Text>;

struct UiPlacement {
    std::uint64_t id = 0;
    // Depth order: larger is nearer.
    std::uint64_t order = 0;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float opacity = 1.0f;
    bool operator==(const UiPlacement&) const = default;
};

}  // namespace qnr::client::ui
