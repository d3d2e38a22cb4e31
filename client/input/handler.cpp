#include "client/input/handler.hpp"

#include <optional>
#include <string>
#include <utility>

#include "client/ui/utf8.hpp"
#include "common/log.hpp"

namespace qnr::client::input {

namespace {

constexpr const char* kTarget = "qnr_client::input";

std::optional<std::uint8_t> walk_bit(KeyAction action) {
    switch (action) {
        case KeyAction::WalkForward:
            return kForward;
        case KeyAction::WalkBackward:
            return kBackward;
        case KeyAction::TurnLeft:
            return kTurnLeft;
        case KeyAction::TurnRight:
            return kTurnRight;
        case KeyAction::StrafeLeft:
            return kStrafeLeft;
        case KeyAction::StrafeRight:
            return kStrafeRight;
        case KeyAction::TiltUp:
            return kTiltUp;
        case KeyAction::TiltDown:
            return kTiltDown;
        default:
            return std::nullopt;
    }
}

// Drops the last code point of a UTF-8 text.
void pop_code_point(std::string& text) {
    while (!text.empty()) {
        const auto last = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((last & 0xC0) != 0x80) return;
    }
}

bool is_ctrl_q(const KeyboardInput& input) {
    return input.pressed && !input.repeat && input.modifiers.ctrl && !input.modifiers.alt &&
           !input.modifiers.logo && input.key == VirtualKey::Q;
}

}  // namespace

void EventHandler::handle(const WindowEvent& event) {
    if (std::holds_alternative<Resized>(event)) {
        target_.mark_resized();
    } else if (std::holds_alternative<CloseRequested>(event)) {
        target_.request_shutdown();
    } else if (const auto* typed = std::get_if<ReceivedCharacter>(&event)) {
        on_character(typed->character);
    } else if (const auto* key = std::get_if<KeyboardInput>(&event)) {
        on_key(*key);
    } else if (const auto* button = std::get_if<MouseButtonInput>(&event)) {
        on_mouse_button(*button);
    } else if (const auto* motion = std::get_if<MouseMotion>(&event)) {
        on_motion(*motion);
    } else if (std::holds_alternative<FocusLost>(event)) {
        // A captured pointer would stay hidden and trapped in a window the
        // player has left.
        set_looking(false);
    }
}

void EventHandler::on_character(char32_t c) {
    if (text_mode_ == TextMode::Off) return;
    if (c == U'\r' || c == U'\x1b') {
        // Nothing is sent: the protocol has no chat message. A line sent
        // with Return still shows, so the player sees it was taken.
        const std::string sent = c == U'\r' ? std::move(typed_) : std::string();
        leave_text_mode();
        if (!sent.empty()) target_.chat_line("> " + sent);
        return;
    }
    QNR_LOG_DEBUG(kTarget, "Character: {} = \\u{{{:x}}}", encode_utf8(c),
                  static_cast<std::uint32_t>(c));
    const char32_t echo = std::exchange(echo_, 0);
    if (c == echo) return;
    if (c == U'\b') {
        pop_code_point(typed_);
    } else if (c >= U' ' && c != U'\x7f') {
        const std::string bytes = encode_utf8(c);
        if (typed_.size() + bytes.size() > kMaxTypedBytes) return;
        typed_ += bytes;
    } else {
        return;
    }
    target_.show_typed_line(typed_);
}

void EventHandler::enter_text_mode(TextMode mode) {
    // The key list puts the chat away while it shows: the line being typed
    // would not be seen.
    set_key_list(false);
    text_mode_ = mode;
    echo_ = mode == TextMode::Grave ? U'`' : U'/';
    typed_.clear();
    // Key releases are not seen while typing, so a walk key held now would
    // stay held after leaving, walking on by itself.
    target_.release_walk_keys();
    target_.show_typed_line(typed_);
}

void EventHandler::leave_text_mode() {
    text_mode_ = TextMode::Off;
    echo_ = 0;
    typed_.clear();
    target_.show_typed_line(std::nullopt);
}

void EventHandler::on_key(const KeyboardInput& input) {
    // The desktop's own way out works everywhere, typing and menu included:
    // it ends the game as Logo+Escape does.
    if (is_ctrl_q(input)) {
        target_.request_shutdown();
        return;
    }
    // In text mode the key table is off, releases included: the walk keys
    // were all let go on entering. The page keys page through the chat.
    if (text_mode_ != TextMode::Off) {
        if (input.pressed && (input.key == VirtualKey::PageUp || input.key == VirtualKey::PageDown))
            target_.scroll_chat(input.key == VirtualKey::PageUp ? 1 : -1);
        return;
    }
    if (menu_open_ && input.pressed) {
        menu_open_ = target_.menu_press(input);
        return;
    }
    if (input.pressed) {
        on_press(input);
    } else {
        on_release(input);
    }
}

void EventHandler::on_press(const KeyboardInput& input) {
    const auto action = controls_.keys.action_for(input.code);
    if (!input.key && !action) return;
    const Modifiers& mods = input.modifiers;
    // Alt+Enter is the one chord with a meaning, as in most desktop games;
    // a held Enter would flip the window back and forth.
    if (mods.alt && !mods.ctrl && !mods.logo &&
        (input.key == VirtualKey::Return || input.key == VirtualKey::NumpadEnter)) {
        if (!input.repeat) target_.toggle_fullscreen();
        return;
    }
    // Shift is deliberately not looked at: Shift+W still walks.
    if (mods.ctrl || mods.alt || mods.logo) {
        if (input.key) QNR_LOG_TRACE(kTarget, "KEY: {}", key_name(*input.key));
        return;
    }
    if (action) return on_action(*action, input.repeat);
    switch (*input.key) {
        case VirtualKey::Grave:
            enter_text_mode(TextMode::Grave);
            break;
        case VirtualKey::Slash:
            enter_text_mode(TextMode::Slash);
            break;
        case VirtualKey::F1:
            if (!input.repeat) set_key_list(!key_list_shown_);
            break;
        case VirtualKey::Escape:
            QNR_LOG_TRACE(kTarget, "KEY: {}", key_name(*input.key));
            // The key list keeps its Escape; with nothing else open, Escape
            // is the menu, the key every player tries first (which also
            // ends mouse look and frees the pointer).
            if (key_list_shown_) {
                set_key_list(false);
            } else if (!input.repeat) {
                open_menu();
            }
            break;
        default:
            QNR_LOG_TRACE(kTarget, "KEY: {}", key_name(*input.key));
            break;
    }
}

void EventHandler::on_action(KeyAction action, bool repeat) {
    if (auto bit = walk_bit(action)) {
        target_.set_key(*bit, true);
        return;
    }
    switch (action) {
        case KeyAction::ZoomOut:
            target_.zoom(kZoomStep);
            break;
        case KeyAction::ZoomIn:
            target_.zoom(-kZoomStep);
            break;
        case KeyAction::BlurDown:
            target_.adjust_blur(false);
            break;
        case KeyAction::BlurUp:
            target_.adjust_blur(true);
            break;
        case KeyAction::BloomStrengthDown:
            target_.adjust_bloom_strength(false);
            break;
        case KeyAction::BloomStrengthUp:
            target_.adjust_bloom_strength(true);
            break;
        case KeyAction::BloomCliffDown:
            target_.adjust_bloom_cliff(false);
            break;
        case KeyAction::BloomCliffUp:
            target_.adjust_bloom_cliff(true);
            break;
        case KeyAction::Screenshot:
            // One picture per press, however long the key is held.
            if (!repeat) target_.request_screenshot();
            break;
        case KeyAction::RenderScaleToggle:
            // A held key would flicker between the two.
            if (!repeat) target_.toggle_render_scale();
            break;
        case KeyAction::SkyLater:
            target_.shift_sky(1);
            break;
        case KeyAction::SkyEarlier:
            target_.shift_sky(-1);
            break;
        case KeyAction::SkyNow:
            target_.sky_to_now();
            break;
        case KeyAction::HideUi:
            if (!repeat) target_.toggle_hide_ui();
            break;
        default:
            break;
    }
}

void EventHandler::on_release(const KeyboardInput& input) {
    const Modifiers& mods = input.modifiers;
    if (mods.logo) {
        if (input.key == VirtualKey::Escape) target_.request_shutdown();
        return;
    }
    if (mods.ctrl || mods.alt) return;
    const auto action = controls_.keys.action_for(input.code);
    if (!action) return;
    if (auto bit = walk_bit(*action)) target_.set_key(*bit, false);
}

void EventHandler::set_mouse_settings(float sensitivity, bool invert_y, MouseLook look) {
    controls_.mouse_sensitivity = sensitivity;
    controls_.invert_mouse_y = invert_y;
    // Looking began under the other rule; its end would never come as the
    // player expects it.
    if (look != controls_.mouse_look) set_looking(false);
    controls_.mouse_look = look;
}

void EventHandler::on_mouse_button(const MouseButtonInput& input) {
    if (menu_open_) {
        menu_open_ = target_.menu_pointer(input);
        return;
    }
    if (input.button != MouseButton::Right) return;
    if (controls_.mouse_look == MouseLook::Hold) {
        set_looking(input.pressed);
        return;
    }
    if (!input.pressed) return;
    set_looking(!looking_);
    if (looking_ && !toggle_hint_said_) {
        toggle_hint_said_ = true;
        target_.chat_line(kToggleLookHint);
    }
}

void EventHandler::on_motion(const MouseMotion& motion) {
    if (menu_open_) {
        menu_open_ = target_.menu_pointer(motion);
        return;
    }
    if (!looking_ || (motion.dx == 0 && motion.dy == 0)) return;
    // Moving right turns right (yaw falls); moving up (dy < 0) tilts up,
    // or down when the player inverted the vertical axis.
    const float s = controls_.mouse_sensitivity;
    const float tilt = -static_cast<float>(motion.dy) * s;
    target_.look(-static_cast<float>(motion.dx) * s, controls_.invert_mouse_y ? -tilt : tilt);
}

void EventHandler::set_key_list(bool on) {
    if (key_list_shown_ == on) return;
    key_list_shown_ = on;
    target_.show_key_list(on);
}

void EventHandler::open_menu() {
    // Walking and looking stop while the menu is open, and the pointer is
    // free to choose with: the menu sees no releases of the keys held now.
    set_looking(false);
    target_.release_walk_keys();
    menu_open_ = true;
    target_.open_menu();
}

void EventHandler::set_looking(bool on) {
    if (looking_ == on) return;
    looking_ = on;
    target_.capture_pointer(on);
}

}  // namespace qnr::client::input
