/*
 * Turns one SDL event into the client's input events. A single SDL event can yield none, one or
 * several of them: a key press adds a character for control keys, and a text-input event adds one
 * character per decoded code point. Key codes map to VirtualKey through contiguous ranges plus a
 * fixed table. Mouse positions leave here in window units with zero width and height, and
 * EventLoop::poll rescales them to drawable pixels before handing them on.
 */
#include "client/window/window_events.hpp"

#include <string_view>

#include "client/ui/utf8.hpp"

namespace qnr::client {

using input::VirtualKey;

// The range arithmetic relies on both the SDL codes and the VirtualKey enumerators running in the
// same contiguous order.
std::optional<VirtualKey> virtual_key(SDL_Keycode sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) {
        // For example, SDLK_c is SDLK_a + 2, which maps to VirtualKey::A + 2.
        return static_cast<VirtualKey>(static_cast<int>(VirtualKey::A) + (sym - SDLK_a));
    }
    // The digit range starts at 1; SDLK_0 gets its own case in the switch below.
    if (sym >= SDLK_1 && sym <= SDLK_9) {
        return static_cast<VirtualKey>(static_cast<int>(VirtualKey::Key1) + (sym - SDLK_1));
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F12) {
        return static_cast<VirtualKey>(static_cast<int>(VirtualKey::F1) + (sym - SDLK_F1));
    }
    // SDL's codes for F13 onward do not follow F12, so they need a second range.
    if (sym >= SDLK_F13 && sym <= SDLK_F24) {
        return static_cast<VirtualKey>(static_cast<int>(VirtualKey::F13) + (sym - SDLK_F13));
    }
    // SDLK_KP_0 does not come before SDLK_KP_1 in SDL's codes, so it is handled in the switch
    // below.
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) {
        return static_cast<VirtualKey>(static_cast<int>(VirtualKey::Numpad1) + (sym - SDLK_KP_1));
    }
    // Any key not listed returns nullopt. The key event is still sent, with its raw code kept in
    // KeyboardInput::code.
    switch (sym) {
        case SDLK_0:
            return VirtualKey::Key0;
        case SDLK_KP_0:
            return VirtualKey::Numpad0;
        case SDLK_ESCAPE:
            return VirtualKey::Escape;
        case SDLK_PRINTSCREEN:
            return VirtualKey::Snapshot;
        case SDLK_SCROLLLOCK:
            return VirtualKey::Scroll;
        case SDLK_PAUSE:
            return VirtualKey::Pause;
        case SDLK_INSERT:
            return VirtualKey::Insert;
        case SDLK_HOME:
            return VirtualKey::Home;
        case SDLK_DELETE:
            return VirtualKey::Delete;
        case SDLK_END:
            return VirtualKey::End;
        case SDLK_PAGEDOWN:
            return VirtualKey::PageDown;
        case SDLK_PAGEUP:
            return VirtualKey::PageUp;
        case SDLK_LEFT:
            return VirtualKey::Left;
        case SDLK_UP:
            return VirtualKey::Up;
        case SDLK_RIGHT:
            return VirtualKey::Right;
        case SDLK_DOWN:
            return VirtualKey::Down;
        case SDLK_BACKSPACE:
            return VirtualKey::Back;
        case SDLK_RETURN:
            return VirtualKey::Return;
        case SDLK_SPACE:
            return VirtualKey::Space;
        case SDLK_APPLICATION:
            return VirtualKey::Compose;
        case SDLK_CARET:
            return VirtualKey::Caret;
        case SDLK_NUMLOCKCLEAR:
            return VirtualKey::Numlock;
        case SDLK_KP_PLUS:
            return VirtualKey::NumpadAdd;
        case SDLK_KP_DIVIDE:
            return VirtualKey::NumpadDivide;
        case SDLK_KP_PERIOD:
            return VirtualKey::NumpadDecimal;
        case SDLK_KP_COMMA:
            return VirtualKey::NumpadComma;
        case SDLK_KP_ENTER:
            return VirtualKey::NumpadEnter;
        case SDLK_KP_EQUALS:
            return VirtualKey::NumpadEquals;
        case SDLK_KP_MULTIPLY:
            return VirtualKey::NumpadMultiply;
        case SDLK_KP_MINUS:
            return VirtualKey::NumpadSubtract;
        case SDLK_QUOTE:
            return VirtualKey::Apostrophe;
        case SDLK_ASTERISK:
            return VirtualKey::Asterisk;
        case SDLK_AT:
            return VirtualKey::At;
        case SDLK_BACKSLASH:
            return VirtualKey::Backslash;
        case SDLK_CAPSLOCK:
            return VirtualKey::Capital;
        case SDLK_COLON:
            return VirtualKey::Colon;
        case SDLK_COMMA:
            return VirtualKey::Comma;
        case SDLK_EQUALS:
            return VirtualKey::Equals;
        case SDLK_BACKQUOTE:
            return VirtualKey::Grave;
        case SDLK_LALT:
            return VirtualKey::LAlt;
        case SDLK_LEFTBRACKET:
            return VirtualKey::LBracket;
        case SDLK_LCTRL:
            return VirtualKey::LControl;
        case SDLK_LSHIFT:
            return VirtualKey::LShift;
        case SDLK_LGUI:
            return VirtualKey::LWin;
        case SDLK_MINUS:
            return VirtualKey::Minus;
        case SDLK_MUTE:
            return VirtualKey::Mute;
        case SDLK_PERIOD:
            return VirtualKey::Period;
        case SDLK_PLUS:
            return VirtualKey::Plus;
        case SDLK_RALT:
            return VirtualKey::RAlt;
        case SDLK_RIGHTBRACKET:
            return VirtualKey::RBracket;
        case SDLK_RCTRL:
            return VirtualKey::RControl;
        case SDLK_RSHIFT:
            return VirtualKey::RShift;
        case SDLK_RGUI:
            return VirtualKey::RWin;
        case SDLK_SEMICOLON:
            return VirtualKey::Semicolon;
        case SDLK_SLASH:
            return VirtualKey::Slash;
        case SDLK_TAB:
            return VirtualKey::Tab;
        case SDLK_VOLUMEDOWN:
            return VirtualKey::VolumeDown;
        case SDLK_VOLUMEUP:
            return VirtualKey::VolumeUp;
        case SDLK_COPY:
            return VirtualKey::Copy;
        case SDLK_PASTE:
            return VirtualKey::Paste;
        case SDLK_CUT:
            return VirtualKey::Cut;
        default:
            return std::nullopt;
    }
}

namespace {

// SDL's text-input events carry no control characters, so Return, Escape, Backspace, Tab and
// Delete produce them here from the key itself. Both Return keys give a carriage return.
std::optional<char32_t> control_character(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return U'\r';
        case SDLK_ESCAPE:
            return U'\x1b';
        case SDLK_BACKSPACE:
            return U'\b';
        case SDLK_TAB:
            return U'\t';
        case SDLK_DELETE:
            return U'\x7f';
        default:
            return std::nullopt;
    }
}

// Appends the code points of UTF-8 text; malformed bytes are dropped.
void append_characters(std::string_view text, std::vector<input::WindowEvent>& out) {
    // next_code_point always advances i by at least one byte, so malformed text cannot stall the
    // loop. For example, "a\xFFb" yields 'a' and 'b'.
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        if (next_code_point(text, i, c)) out.push_back(input::ReceivedCharacter{c});
    }
}

}  // namespace

// The result is empty only for text input in which no code point decodes. Every other unhandled
// event or subtype becomes a single Ignored, so callers see each SDL event at least once.
std::vector<input::WindowEvent> translate(const SDL_Event& event) {
    std::vector<input::WindowEvent> out;
    switch (event.type) {
        case SDL_QUIT:
            out.push_back(input::CloseRequested{});
            break;
        case SDL_WINDOWEVENT:
            // Only close, focus loss, display change and size change are translated. Focus gain
            // and visibility reach Window::window_event directly through EventLoop::poll and show
            // up here as Ignored.
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                out.push_back(input::CloseRequested{});
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                out.push_back(input::FocusLost{});
            } else if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
                out.push_back(input::DisplayChanged{});
            } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // data1 and data2 carry the new width and height. They are cast to unsigned values
                // as they stand.
                out.push_back(input::Resized{static_cast<std::uint32_t>(event.window.data1),
                                             static_cast<std::uint32_t>(event.window.data2)});
            } else {
                out.push_back(input::Ignored{});
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const Uint16 mod = event.key.keysym.mod;
            input::KeyboardInput key;
            key.key = virtual_key(event.key.keysym.sym);
            key.pressed = event.type == SDL_KEYDOWN;
            // Each KMOD mask covers both the left and the right key, in the order shift, control,
            // alt, GUI.
            key.modifiers = {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0,
                             (mod & KMOD_GUI) != 0};
            // The raw SDL code is kept even when key.key is empty, so keys without a VirtualKey
            // can still be told apart.
            key.code = event.key.keysym.sym;
            key.repeat = event.key.repeat != 0;
            out.push_back(key);
            // Auto-repeated key-downs also count as pressed, so holding Backspace or Return keeps
            // producing characters.
            if (key.pressed) {
                if (auto c = control_character(event.key.keysym.sym)) {
                    out.push_back(input::ReceivedCharacter{*c});
                }
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Buttons other than left, middle and right, such as the side buttons, all become
            // MouseButton::Other.
            const Uint8 b = event.button.button;
            out.push_back(
                input::MouseButtonInput{b == SDL_BUTTON_LEFT     ? input::MouseButton::Left
                                        : b == SDL_BUTTON_MIDDLE ? input::MouseButton::Middle
                                        : b == SDL_BUTTON_RIGHT  ? input::MouseButton::Right
                                                                 : input::MouseButton::Other,
                                        event.type == SDL_MOUSEBUTTONDOWN,
                                        {static_cast<float>(event.button.x),
                                         static_cast<float>(event.button.y), 0.0f, 0.0f}});
            break;
        }
        case SDL_MOUSEMOTION:
            // xrel and yrel are relative movement, which is still reported while capture_pointer
            // holds the pointer. The absolute position follows with width and height left at zero
            // for to_drawable to fill in.
            out.push_back(input::MouseMotion{event.motion.xrel,
                                             event.motion.yrel,
                                             {static_cast<float>(event.motion.x),
                                              static_cast<float>(event.motion.y), 0.0f, 0.0f}});
            break;
        case SDL_TEXTINPUT:
            // A single text event may hold several code points, for example from an input method,
            // and each one becomes its own ReceivedCharacter.
            append_characters(event.text.text, out);
            break;
        default:
            // Events of any other type still produce a single Ignored entry.
            out.push_back(input::Ignored{});
            break;
    }
    return out;
}

}  // namespace qnr::client
