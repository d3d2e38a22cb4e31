#pragma once
// Which keys trigger which action. Keys are the window library's key codes
// (SDL keycodes), named in the configuration as SDL names them ("W",
// "PageUp", "PrintScreen"), so a player writes what the library's own tools
// and documents call a key.
//
// Not in the table, on purpose: Escape (the menu), logo+Escape and Ctrl+Q
// (the quits that always work), Grave and Slash, which enter text mode, and
// F1, which lists every key: all of them must stay reachable whatever a
// player binds.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qnr::client {

// clang-format off
#define QNR_KEY_ACTIONS(X)                                                             \
    X(WalkForward, "walk_forward", "W", "Up")                                          \
    X(WalkBackward, "walk_backward", "S", "Down")                                      \
    X(TurnLeft, "turn_left", "A", "Left")                                              \
    X(TurnRight, "turn_right", "D", "Right")                                           \
    X(StrafeLeft, "strafe_left", "Q")                                                  \
    X(StrafeRight, "strafe_right", "E")                                                \
    X(TiltUp, "tilt_up", "PageUp")                                                     \
    X(TiltDown, "tilt_down", "PageDown")                                               \
    X(ZoomOut, "zoom_out", "F3")                                                       \
    X(ZoomIn, "zoom_in", "F4")                                                         \
    X(BlurDown, "blur_down", "F7")                                                     \
    X(BlurUp, "blur_up", "F8")                                                         \
    X(BloomStrengthDown, "bloom_strength_down", "F9")                                  \
    X(BloomStrengthUp, "bloom_strength_up", "F10")                                     \
    X(BloomCliffDown, "bloom_cliff_down", "F11")                                       \
    X(BloomCliffUp, "bloom_cliff_up", "F12")                                           \
    X(Screenshot, "screenshot", "PrintScreen")                                         \
    X(SkyLater, "sky_later", "]")                                                      \
    X(SkyEarlier, "sky_earlier", "[")                                                  \
    X(SkyNow, "sky_now", "\\")                                                      \
    X(RenderScaleToggle, "render_scale_toggle", "F5")                                 \
    X(HideUi, "hide_ui", "F2")
// clang-format on

enum class KeyAction : std::uint8_t {
#define QNR_KEY_ACTION_ENUM(name, ...) name,
    QNR_KEY_ACTIONS(QNR_KEY_ACTION_ENUM)
#undef QNR_KEY_ACTION_ENUM
};

inline constexpr std::size_t kKeyActionCount = 0
#define QNR_KEY_ACTION_COUNT(...) +1
    QNR_KEY_ACTIONS(QNR_KEY_ACTION_COUNT)
#undef QNR_KEY_ACTION_COUNT
    ;

// The action's name in the `keys` table and the dump.
std::string_view action_name(KeyAction action);
std::optional<KeyAction> action_from_name(std::string_view name);

// An SDL keycode; 0 is no key.
using KeyCode = std::int32_t;

// The key a name stands for, as SDL_GetKeyFromName reads it (letters in
// either case); none for a name SDL does not know.
std::optional<KeyCode> key_from_name(std::string_view name);
// SDL's name of the key, as the dump shows it.
std::string key_display_name(KeyCode key);

// Keys that configuration may not bind: they open the menu, enter text mode
// or list the keys. The reason, for the error, names what the key is kept for.
bool key_reserved(KeyCode key);
std::string_view reserved_key_use(KeyCode key);

struct KeyTable {
    // Per action, in KeyAction order, the keys that trigger it.
    std::array<std::vector<KeyCode>, kKeyActionCount> keys;

    // The bindings the program always had.
    static KeyTable defaults();

    // The action a key triggers; none for an unbound key.
    std::optional<KeyAction> action_for(KeyCode key) const;

    const std::vector<KeyCode>& operator[](KeyAction action) const {
        return keys[static_cast<std::size_t>(action)];
    }
    std::vector<KeyCode>& operator[](KeyAction action) {
        return keys[static_cast<std::size_t>(action)];
    }

    bool operator==(const KeyTable&) const = default;
};

}  // namespace qnr::client
