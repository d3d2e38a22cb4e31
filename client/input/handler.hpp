#pragma once
// Turns window events into changes of the shared state: the key bindings, the
// logo+Escape quit, resizes, close requests, and the text modes in which the
// bindings are off and typed characters are only logged.

#include <cstdint>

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

// What the handler changes; the shared state implements it, tests record it.
class InputTarget {
  public:
    virtual ~InputTarget() = default;
    virtual void set_key(std::uint8_t bit, bool down) = 0;
    virtual void zoom(float delta) = 0;
    virtual void adjust_blur(bool up) = 0;
    virtual void adjust_bloom_strength(bool up) = 0;
    virtual void adjust_bloom_cliff(bool up) = 0;
    virtual void request_shutdown() = 0;
    virtual void mark_resized() = 0;
};

class EventHandler {
  public:
    explicit EventHandler(InputTarget& target) : target_(target) {}

    void handle(const WindowEvent& event);

    // 0: keys are bound; 1 (after Grave) or 2 (after Slash): text entry.
    std::uint8_t text_mode() const { return text_mode_; }

  private:
    void on_character(char32_t c);
    void on_key(const KeyboardInput& input);
    void on_press(VirtualKey key, const Modifiers& mods);
    void on_release(VirtualKey key, const Modifiers& mods);

    InputTarget& target_;
    std::uint8_t text_mode_ = 0;
};

}  // namespace qnr::client::input
