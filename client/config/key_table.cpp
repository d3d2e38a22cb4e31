#include "client/config/key_table.hpp"

#include <SDL2/SDL_keyboard.h>

#include "common/panic.hpp"

namespace qnr::client {

namespace {

constexpr std::array<std::string_view, kKeyActionCount> kActionNames = {
#define QNR_KEY_ACTION_NAME(name, text, ...) std::string_view(text),
    QNR_KEY_ACTIONS(QNR_KEY_ACTION_NAME)
#undef QNR_KEY_ACTION_NAME
};

// The default keys of each action, by name, so that they read as a player
// would write them in the `keys` table.
const std::array<std::vector<std::string_view>, kKeyActionCount> kDefaultNames = {
#define QNR_KEY_ACTION_DEFAULTS(name, text, ...) std::vector<std::string_view>{__VA_ARGS__},
    QNR_KEY_ACTIONS(QNR_KEY_ACTION_DEFAULTS)
#undef QNR_KEY_ACTION_DEFAULTS
};

}  // namespace

std::string_view action_name(KeyAction action) {
    return kActionNames.at(static_cast<std::size_t>(action));
}

std::optional<KeyAction> action_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kKeyActionCount; ++i) {
        if (kActionNames[i] == name) return static_cast<KeyAction>(i);
    }
    return std::nullopt;
}

std::optional<KeyCode> key_from_name(std::string_view name) {
    // SDL wants a terminated string and would read an embedded NUL as the end.
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string terminated(name);
    const SDL_Keycode key = SDL_GetKeyFromName(terminated.c_str());
    if (key == SDLK_UNKNOWN) return std::nullopt;
    return static_cast<KeyCode>(key);
}

std::string key_display_name(KeyCode key) {
    // SDL's answer may live in a static buffer: copy it at once.
    return std::string(SDL_GetKeyName(static_cast<SDL_Keycode>(key)));
}

bool key_reserved(KeyCode key) {
    return key == SDLK_BACKQUOTE || key == SDLK_SLASH || key == SDLK_F1 || key == SDLK_ESCAPE;
}

std::string_view reserved_key_use(KeyCode key) {
    if (key == SDLK_F1) return "the key list";
    if (key == SDLK_ESCAPE) return "the menu";
    return "text mode";
}

KeyTable KeyTable::defaults() {
    KeyTable table;
    for (std::size_t i = 0; i < kKeyActionCount; ++i) {
        for (std::string_view name : kDefaultNames[i]) {
            const auto key = key_from_name(name);
            QNR_ASSERT(key.has_value(), "every default key has an SDL name");
            table.keys[i].push_back(*key);
        }
    }
    return table;
}

std::optional<KeyAction> KeyTable::action_for(KeyCode key) const {
    if (key == 0) return std::nullopt;
    for (std::size_t i = 0; i < kKeyActionCount; ++i) {
        for (KeyCode bound : keys[i]) {
            if (bound == key) return static_cast<KeyAction>(i);
        }
    }
    return std::nullopt;
}

}  // namespace qnr::client
