#pragma once
// Turns window events into changes of the shared state: the key table's
// actions, the logo+Escape and Ctrl+Q quits, F1's key list (closed by F1 or
// Escape), Escape's menu, Alt+Enter's full screen, resizes, close requests,
// mouse look (while the right button is held, or from one right click to the
// next), and the text modes in which the key table is off and typed
// characters go to the chat's prompt line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/config/config.hpp"
#include "client/input/event.hpp"

namespace qnr::client::input {

// Movement bits of the walker's key set.
enum WalkBit : std::uint8_t {
    kForward = 0,
    kBackward = 1,
    kTurnLeft = 2,
    kTurnRight = 3,
    kStrafeLeft = 4,
    kStrafeRight = 5,
    kTiltUp = 6,
    kTiltDown = 7,
};

// 0.5 degrees, as the f32 the zoom keys pass.
inline constexpr float kZoomStep = 0.008726646f;

// The longest line the prompt keeps, in bytes; the chat has no use for more
// and a held key must not grow it without end.
inline constexpr std::size_t kMaxTypedBytes = 256;

// What the handler changes; the shared state implements it, tests record it.
class InputTarget {
  public:
    virtual ~InputTarget() = default;
    virtual void set_key(std::uint8_t bit, bool down) = 0;
    // Clears every movement bit at once.
    virtual void release_walk_keys() = 0;
    // Turns (positive: to the left) and tilts (positive: up) the view, in
    // radians; the tilt is limited as the tilt keys' is.
    virtual void look(float yaw_delta, float pitch_delta) = 0;
    virtual void capture_pointer(bool on) = 0;
    virtual void zoom(float delta) = 0;
    virtual void adjust_blur(bool up) = 0;
    virtual void adjust_bloom_strength(bool up) = 0;
    virtual void adjust_bloom_cliff(bool up) = 0;
    virtual void request_screenshot() = 0;
    // Between the configured resolution scale and the automatic one.
    virtual void toggle_render_scale() = 0;
    // Moves the drawn sky by hours of the planet's day; sky_to_now undoes it.
    virtual void shift_sky(std::int32_t hours) = 0;
    virtual void sky_to_now() = 0;
    // Full screen on the window's monitor, or back to the size it had.
    virtual void toggle_fullscreen() = 0;
    // The panel that lists every key, over the scene.
    virtual void show_key_list(bool on) = 0;
    // Takes the whole UI off the screen, or puts it back (a clean picture).
    virtual void toggle_hide_ui() {}
    // A line for the player in the chat.
    virtual void chat_line(std::string_view line) { (void)line; }
    // The menu over the scene: opened by Escape; while it is open every key
    // press and the mouse are its own. Each returns whether it is still open.
    virtual void open_menu() = 0;
    virtual bool menu_press(const KeyboardInput& key) = 0;
    virtual bool menu_pointer(const WindowEvent& event) = 0;
    virtual void request_shutdown() = 0;
    virtual void mark_resized() = 0;
    // The line being typed while text mode is on; none once it is left.
    virtual void show_typed_line(std::optional<std::string_view> line) = 0;
    // Pages the chat back (positive) or forward (negative) in text mode.
    virtual void scroll_chat(int pages) { (void)pages; }
};

// Said once, the first time a right click starts mouse look in toggle mode.
inline constexpr std::string_view kToggleLookHint = "Mouse look on: right-click or Escape to stop.";

// Whether the key table is on, and which key turned it off for typing: the
// two typing modes behave the same, and each echoes its own key's character.
enum class TextMode : std::uint8_t { Off = 0, Grave = 1, Slash = 2 };

class EventHandler {
  public:
    explicit EventHandler(InputTarget& target, ControlsConfig controls = {})
        : target_(target), controls_(std::move(controls)) {}

    void handle(const WindowEvent& event);

    // The mouse settings a player changed while the game runs.
    void set_mouse_settings(float sensitivity, bool invert_y, MouseLook look);
    // The key table as the menu left it: keys are rebound while the game runs.
    void set_keys(KeyTable keys) { controls_.keys = std::move(keys); }

    TextMode text_mode() const { return text_mode_; }
    bool menu_open() const { return menu_open_; }
    // The pointer is captured for mouse look.
    bool looking() const { return looking_; }
    bool key_list_shown() const { return key_list_shown_; }

  private:
    void on_character(char32_t c);
    void on_key(const KeyboardInput& input);
    void on_press(const KeyboardInput& input);
    void on_release(const KeyboardInput& input);
    void on_action(KeyAction action, bool repeat);
    void on_mouse_button(const MouseButtonInput& input);
    void on_motion(const MouseMotion& motion);
    void enter_text_mode(TextMode mode);
    void leave_text_mode();
    void set_looking(bool on);
    void set_key_list(bool on);
    void open_menu();

    InputTarget& target_;
    ControlsConfig controls_;
    TextMode text_mode_ = TextMode::Off;
    std::string typed_;
    // The character the key that entered text mode types right after its
    // press; it belongs to the key, not to the line.
    char32_t echo_ = 0;
    bool looking_ = false;
    bool key_list_shown_ = false;
    bool toggle_hint_said_ = false;
    bool menu_open_ = false;
};

}  // namespace qnr::client::input
