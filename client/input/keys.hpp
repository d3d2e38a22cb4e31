/*
 * Names the keyboard's keys with one list, QNR_VIRTUAL_KEYS, that is expanded more than once:
 * here, each entry becomes an enumerator of VirtualKey; in keys.cpp, each becomes a string of its
 * own spelling. Because both expansions walk the same list in the same order, a key's number and
 * its name always match without a second table to keep in step.
 */
#pragma once
// Our own virtual keys, so that key bindings and their log lines do not depend
// on the window library. Names are what the trace line "KEY: " shows.

#include <cstdint>
#include <string_view>

namespace qnr::client::input {

// clang-format off
#define QNR_VIRTUAL_KEYS(X)                                                                  \
    X(Key1) X(Key2) X(Key3) X(Key4) X(Key5) X(Key6) X(Key7) X(Key8) X(Key9) X(Key0)          \
    X(A) X(B) X(C) X(D) X(E) X(F) X(G) X(H) X(I) X(J) X(K) X(L) X(M) X(N) X(O) X(P) X(Q)     \
    X(R) X(S) X(T) X(U) X(V) X(W) X(X) X(Y) X(Z)                                             \
    X(Escape)                                                                                \
    X(F1) X(F2) X(F3) X(F4) X(F5) X(F6) X(F7) X(F8) X(F9) X(F10) X(F11) X(F12)               \
    X(F13) X(F14) X(F15) X(F16) X(F17) X(F18) X(F19) X(F20) X(F21) X(F22) X(F23) X(F24)      \
    X(Snapshot) X(Scroll) X(Pause)                                                           \
    X(Insert) X(Home) X(Delete) X(End) X(PageDown) X(PageUp)                                 \
    X(Left) X(Up) X(Right) X(Down)                                                           \
    X(Back) X(Return) X(Space) X(Compose) X(Caret) X(Numlock)                                \
    X(Numpad0) X(Numpad1) X(Numpad2) X(Numpad3) X(Numpad4)                                   \
    X(Numpad5) X(Numpad6) X(Numpad7) X(Numpad8) X(Numpad9)                                   \
    X(NumpadAdd) X(NumpadDivide) X(NumpadDecimal) X(NumpadComma) X(NumpadEnter)              \
    X(NumpadEquals) X(NumpadMultiply) X(NumpadSubtract)                                      \
    X(Apostrophe) X(Asterisk) X(At) X(Backslash) X(Capital) X(Colon) X(Comma) X(Equals)      \
    X(Grave) X(LAlt) X(LBracket) X(LControl) X(LShift) X(LWin) X(Minus) X(Mute)              \
    X(Period) X(Plus) X(RAlt) X(RBracket) X(RControl) X(RShift) X(RWin) X(Semicolon)         \
    X(Slash) X(Tab) X(VolumeDown) X(VolumeUp) X(Copy) X(Paste) X(Cut)
// clang-format on

enum class VirtualKey : std::uint8_t {
// Enumerators take the list's order from zero: Key1 is 0, Key0 is 9 and A is 10. Putting a key in
// the middle of the list renumbers every key after it, and the whole list must stay within the 256
// values of std::uint8_t.
#define QNR_KEY_ENUM(name) name,
    QNR_VIRTUAL_KEYS(QNR_KEY_ENUM)
#undef QNR_KEY_ENUM
};

// Returns the key's spelling as written in the list, such as "NumpadEnter" for
// VirtualKey::NumpadEnter.
std::string_view key_name(VirtualKey key);

}  // namespace qnr::client::input
