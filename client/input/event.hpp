#pragma once
// The window events the input loop reacts to, independent of the window
// library. Everything else the library reports arrives as Ignored.

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "client/input/keys.hpp"

namespace qnr::client::input {

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool logo = false;  // the Windows / Super key
};

struct Resized {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct CloseRequested {};

// A typed character; carriage return and escape arrive here too.
struct ReceivedCharacter {
    char32_t character = 0;
};

struct KeyboardInput {
    std::optional<VirtualKey> key;  // none for keys without a virtual code
    bool pressed = false;
    Modifiers modifiers;
    // The window library's own code for the key, which the key table binds;
    // 0 when there is none.
    std::int32_t code = 0;
    // A press the keyboard's auto-repeat made, not the player.
    bool repeat = false;
};

enum class MouseButton : std::uint8_t { Left, Middle, Right, Other };

// Where the pointer is, in the drawable's pixels (the UI's), and the
// drawable's size then; all 0 where the source does not know.
struct PointerAt {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

struct MouseButtonInput {
    MouseButton button = MouseButton::Other;
    bool pressed = false;
    PointerAt at;
};

// Pointer travel since the previous motion event, in pixels; +x right, +y down.
struct MouseMotion {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    PointerAt at;
};

// The window no longer receives the keyboard (another window took it).
struct FocusLost {};

// The window moved to another display, whose scale may differ.
struct DisplayChanged {};

struct Ignored {};

using WindowEvent = std::variant<Resized, CloseRequested, ReceivedCharacter, KeyboardInput,
                                 MouseButtonInput, MouseMotion, FocusLost, DisplayChanged, Ignored>;

// What the display says about its scale: drawable pixels per window unit
// (above 1 where the window system scales), and its DPI when known.
struct DisplayScale {
    float drawable_ratio = 1.0f;
    std::optional<float> dpi;
    bool operator==(const DisplayScale&) const = default;
};

struct DrawableSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Where the input loop gets its events: the window system's event loop, or a
// script in tests.
class EventSource {
  public:
    virtual ~EventSource() = default;
    // Delivers every pending event now, in order, without waiting.
    virtual void poll(const std::function<void(const WindowEvent&)>& handler) = 0;
    // Hides the pointer and reports its motion without limit (mouse look),
    // or gives it back. Sources without a pointer ignore it.
    virtual void capture_pointer(bool on) { (void)on; }
    // Puts the window that has the keyboard in full screen on its monitor,
    // or back to its size before. Sources without a window ignore it.
    virtual void toggle_fullscreen() {}
    // The same for the game's window whatever has the keyboard, to the
    // state asked for (a setting changed while the game runs).
    virtual void set_fullscreen(bool on) { (void)on; }
    // The scale of the display the game's window is on now; none without a
    // window.
    virtual std::optional<DisplayScale> display_scale() const { return std::nullopt; }
    // The game's window's drawable size in pixels (what the UI is laid out
    // in); none without a window.
    virtual std::optional<DrawableSize> drawable_size() const { return std::nullopt; }
};

}  // namespace qnr::client::input
