#include "client/input/handler.hpp"

#include <optional>
#include <string>

#include "client/ui/utf8.hpp"
#include "common/log.hpp"

namespace qnr::client::input {

namespace {

constexpr const char* kTarget = "qnr_client::input";

std::optional<std::uint8_t> walk_bit(VirtualKey key) {
    switch (key) {
        case VirtualKey::W:
        case VirtualKey::Up:
            return kForward;
        case VirtualKey::S:
        case VirtualKey::Down:
            return kBackward;
        case VirtualKey::A:
        case VirtualKey::Left:
            return kTurnLeft;
        case VirtualKey::D:
        case VirtualKey::Right:
            return kTurnRight;
        case VirtualKey::Q:
            return kStrafeLeft;
        case VirtualKey::E:
            return kStrafeRight;
        case VirtualKey::PageUp:
            return kTiltUp;
        case VirtualKey::PageDown:
            return kTiltDown;
        default:
            return std::nullopt;
    }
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
    }
}

void EventHandler::on_character(char32_t c) {
    if (text_mode_ == 0) return;
    if (c == U'\r' || c == U'\x1b') {
        text_mode_ = 0;
        return;
    }
    QNR_LOG_DEBUG(kTarget, "Character: {} = \\u{{{:x}}}", encode_utf8(c),
                  static_cast<std::uint32_t>(c));
}

void EventHandler::on_key(const KeyboardInput& input) {
    // In text mode even releases are lost, so a walk key released while typing
    // stays held afterwards.
    if (!input.key || text_mode_ != 0) return;
    if (input.pressed) {
        on_press(*input.key, input.modifiers);
    } else {
        on_release(*input.key, input.modifiers);
    }
}

void EventHandler::on_press(VirtualKey key, const Modifiers& mods) {
    // Shift is deliberately not looked at: Shift+W still walks.
    if (mods.ctrl || mods.alt || mods.logo) {
        QNR_LOG_TRACE(kTarget, "KEY: {}", key_name(key));
        return;
    }
    if (auto bit = walk_bit(key)) {
        target_.set_key(*bit, true);
        return;
    }
    switch (key) {
        case VirtualKey::F3:
            target_.zoom(kZoomStep);
            break;
        case VirtualKey::F4:
            target_.zoom(-kZoomStep);
            break;
        case VirtualKey::F7:
            target_.adjust_blur(false);
            break;
        case VirtualKey::F8:
            target_.adjust_blur(true);
            break;
        case VirtualKey::F9:
            target_.adjust_bloom_strength(false);
            break;
        case VirtualKey::F10:
            target_.adjust_bloom_strength(true);
            break;
        case VirtualKey::F11:
            target_.adjust_bloom_cliff(false);
            break;
        case VirtualKey::F12:
            target_.adjust_bloom_cliff(true);
            break;
        case VirtualKey::Grave:
            text_mode_ = 1;
            break;
        case VirtualKey::Slash:
            text_mode_ = 2;
            break;
        default:
            QNR_LOG_TRACE(kTarget, "KEY: {}", key_name(key));
            break;
    }
}

void EventHandler::on_release(VirtualKey key, const Modifiers& mods) {
    if (mods.logo) {
        if (key == VirtualKey::Escape) target_.request_shutdown();
        return;
    }
    if (mods.ctrl || mods.alt) return;
    if (auto bit = walk_bit(key)) target_.set_key(*bit, false);
}

}  // namespace qnr::client::input
