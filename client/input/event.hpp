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
};

struct Ignored {};

using WindowEvent =
    std::variant<Resized, CloseRequested, ReceivedCharacter, KeyboardInput, Ignored>;

// Where the input loop gets its events: the window system's event loop, or a
// script in tests.
class EventSource {
  public:
    virtual ~EventSource() = default;
    // Delivers every pending event now, in order, without waiting.
    virtual void poll(const std::function<void(const WindowEvent&)>& handler) = 0;
};

}  // namespace qnr::client::input
