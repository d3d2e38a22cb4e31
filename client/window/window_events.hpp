#pragma once
// Translation of SDL's events into our window events.

#include <SDL2/SDL.h>

#include <optional>
#include <vector>

#include "client/input/event.hpp"

namespace qnr::client {

std::optional<input::VirtualKey> virtual_key(SDL_Keycode sym);

// Most SDL events become one window event. A key press of Return, Escape,
// Backspace, Tab or Delete is followed by its typed control character, which
// SDL's text input never reports; a text input event yields one character
// per code point. Pointer positions are in window units here; the event
// loop turns them into the drawable's pixels.
std::vector<input::WindowEvent> translate(const SDL_Event& event);

}  // namespace qnr::client
