/*
 * Checks translate, which turns one SDL event into a list of input events, and virtual_key, which
 * maps SDL keycodes to VirtualKey. A key event gives a KeyboardInput carrying its virtual key if
 * there is one, the raw keycode, the press state, the repeat flag and modifier flags. A press of
 * Return, keypad Enter, Escape or Backspace adds a ReceivedCharacter after it. Text input gives
 * one character per valid code point. Window, quit, drop and mouse events map to their own input
 * kinds or to Ignored.
 */
#include "client/window/window_events.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace qnr::client;
using input::VirtualKey;

// The event is zeroed first, so repeat and every other field left unset read as 0.
SDL_Event key_event(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

TEST(WindowEvents, KeysCarryVirtualCodeStateAndModifiers) {
    // Left and right variants both reach the modifier flags: here left logo and right shift, below
    // right ctrl and left alt.
    auto events = translate(key_event(SDL_KEYUP, SDLK_ESCAPE, KMOD_LGUI | KMOD_RSHIFT));
    ASSERT_EQ(events.size(), 1u);
    const auto& key = std::get<input::KeyboardInput>(events[0]);
    EXPECT_EQ(key.key, VirtualKey::Escape);
    EXPECT_FALSE(key.pressed);
    EXPECT_TRUE(key.modifiers.logo && key.modifiers.shift);
    EXPECT_FALSE(key.modifiers.ctrl || key.modifiers.alt);

    events = translate(key_event(SDL_KEYDOWN, SDLK_w, KMOD_RCTRL | KMOD_LALT));
    const auto& w = std::get<input::KeyboardInput>(events.at(0));
    EXPECT_EQ(w.key, VirtualKey::W);
    EXPECT_TRUE(w.pressed && w.modifiers.ctrl && w.modifiers.alt);

    // A keycode without a VirtualKey still yields a KeyboardInput, with its key empty.
    EXPECT_EQ(
        std::get<input::KeyboardInput>(translate(key_event(SDL_KEYDOWN, SDLK_KP_MEMADD)).at(0)).key,
        std::nullopt);
}

TEST(WindowEvents, VirtualKeyTable) {
    // Covers the ends of each run: letters, digits with 0 after 9, F1 to F24 across the F12 to F13
    // step, and keypad digits, plus single keys.
    const std::pair<SDL_Keycode, VirtualKey> cases[] = {
        {SDLK_a, VirtualKey::A},
        {SDLK_z, VirtualKey::Z},
        {SDLK_1, VirtualKey::Key1},
        {SDLK_9, VirtualKey::Key9},
        {SDLK_0, VirtualKey::Key0},
        {SDLK_F1, VirtualKey::F1},
        {SDLK_F12, VirtualKey::F12},
        {SDLK_F13, VirtualKey::F13},
        {SDLK_F24, VirtualKey::F24},
        {SDLK_KP_0, VirtualKey::Numpad0},
        {SDLK_KP_9, VirtualKey::Numpad9},
        {SDLK_PAGEUP, VirtualKey::PageUp},
        {SDLK_PAGEDOWN, VirtualKey::PageDown},
        {SDLK_BACKQUOTE, VirtualKey::Grave},
        {SDLK_SLASH, VirtualKey::Slash},
        {SDLK_LSHIFT, VirtualKey::LShift},
        {SDLK_LGUI, VirtualKey::LWin},
        {SDLK_UP, VirtualKey::Up},
        {SDLK_RETURN, VirtualKey::Return},
    };
    // SDL_GetKeyName labels a failing case by the key's name.
    for (const auto& [sym, key] : cases) EXPECT_EQ(virtual_key(sym), key) << SDL_GetKeyName(sym);
}

TEST(WindowEvents, ControlKeysAlsoTypeTheirCharacter) {
    // A press of these keys gives the key event followed by the character, while a release gives
    // only the key event. A letter key's press gives no character here; letters arrive through
    // SDL_TEXTINPUT, tested below.
    const std::pair<SDL_Keycode, char32_t> cases[] = {{SDLK_RETURN, U'\r'},
                                                      {SDLK_KP_ENTER, U'\r'},
                                                      {SDLK_ESCAPE, U'\x1b'},
                                                      {SDLK_BACKSPACE, U'\b'}};
    for (const auto& [sym, c] : cases) {
        auto events = translate(key_event(SDL_KEYDOWN, sym));
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(std::get<input::ReceivedCharacter>(events[1]).character, c);
        EXPECT_EQ(translate(key_event(SDL_KEYUP, sym)).size(), 1u);
    }
    EXPECT_EQ(translate(key_event(SDL_KEYDOWN, SDLK_a)).size(), 1u);
}

TEST(WindowEvents, TextInputYieldsOneCharacterPerCodePoint) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Five bytes give three characters: the two-byte sequence becomes U+00E9, and the lone 0xFF
    // byte yields nothing rather than a replacement character.
    std::strcpy(e.text.text,
                "a\xc3\xa9\xff"
                "b");
    auto events = translate(e);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(std::get<input::ReceivedCharacter>(events[0]).character, U'a');
    EXPECT_EQ(std::get<input::ReceivedCharacter>(events[1]).character, U'\u00e9');
    EXPECT_EQ(std::get<input::ReceivedCharacter>(events[2]).character, U'b');
}

TEST(WindowEvents, WindowAndOtherEvents) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = 1024;
    e.window.data2 = 600;
    // The width and height come from data1 and data2.
    const auto resized = std::get<input::Resized>(translate(e).at(0));
    EXPECT_EQ(resized.width, 1024u);
    EXPECT_EQ(resized.height, 600u);

    e.window.event = SDL_WINDOWEVENT_CLOSE;
    EXPECT_TRUE(std::holds_alternative<input::CloseRequested>(translate(e).at(0)));
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    // Only losing focus is reported. Gaining it maps to Ignored, as a dropped file does below.
    EXPECT_TRUE(std::holds_alternative<input::Ignored>(translate(e).at(0)));
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    EXPECT_TRUE(std::holds_alternative<input::FocusLost>(translate(e).at(0)));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_TRUE(std::holds_alternative<input::CloseRequested>(translate(quit).at(0)));
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    EXPECT_TRUE(std::holds_alternative<input::Ignored>(translate(drop).at(0)));
}

TEST(WindowEvents, KeysCarrySdlCodeAndRepeat) {
    // SDLK_KP_MEMADD has no VirtualKey, yet its raw code still comes through, along with the
    // repeat flag.
    SDL_Event e = key_event(SDL_KEYDOWN, SDLK_KP_MEMADD);
    e.key.repeat = 1;
    const auto key = std::get<input::KeyboardInput>(translate(e).at(0));
    EXPECT_EQ(key.code, SDLK_KP_MEMADD);
    EXPECT_TRUE(key.repeat);
    EXPECT_FALSE(
        std::get<input::KeyboardInput>(translate(key_event(SDL_KEYDOWN, SDLK_w)).at(0)).repeat);
}

TEST(WindowEvents, MouseButtonsAndMotion) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    // Right maps to its own button. X1 has no kind of its own and becomes Other.
    e.button.button = SDL_BUTTON_RIGHT;
    auto button = std::get<input::MouseButtonInput>(translate(e).at(0));
    EXPECT_EQ(button.button, input::MouseButton::Right);
    EXPECT_TRUE(button.pressed);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_X1;
    button = std::get<input::MouseButtonInput>(translate(e).at(0));
    EXPECT_EQ(button.button, input::MouseButton::Other);
    EXPECT_FALSE(button.pressed);

    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    // x is set only to show that dx and dy come from xrel and yrel, not from the position.
    m.motion.x = 500;
    m.motion.xrel = -7;
    m.motion.yrel = 3;
    const auto motion = std::get<input::MouseMotion>(translate(m).at(0));
    EXPECT_EQ(motion.dx, -7);
    EXPECT_EQ(motion.dy, 3);
}

}  // namespace
