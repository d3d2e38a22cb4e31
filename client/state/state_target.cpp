#include "client/state/state_target.hpp"

#include <cstdlib>

#include "common/log.hpp"

namespace qnr::client {

namespace {

// The input loop's target: what the keys and the menu do is logged with it.
constexpr const char* kTarget = "qnr_client::input";

// A path as a player reads it: the home folder as ~.
std::string shown_path(const std::filesystem::path& path) {
    std::string text = path.string();
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        const std::string prefix = std::string(home) + "/";
        if (text.rfind(prefix, 0) == 0) text = "~/" + text.substr(prefix.size());
    }
    return text;
}

}  // namespace

menu::ChangeResult StateMenuHost::change(const Config& next, const std::vector<TomlEdit>& edits) {
    state_.apply_settings(next);
    if (file_.empty()) return {false, "Not saved: no settings file; kept for this run"};
    auto saved = save_toml_edits(file_, edits);
    if (saved) {
        for (const TomlEdit& e : edits) {
            QNR_LOG_INFO(kTarget, "Saved {}{}{} = {} in {}", e.table, e.table.empty() ? "" : ".",
                         e.key, e.value, file_.string());
        }
        return {true, "Saved in " + shown_path(file_)};
    }
    // The setting stays applied: the player asked for it, and only
    // keeping it failed.
    QNR_LOG_WARN(kTarget, "Couldn't save the settings to {}: {}", file_.string(),
                 saved.error().chained());
    return {false, "Not saved: " + saved.error().chained() + "; kept for this run"};
}

void StateTarget::capture_pointer(bool on) {
    QNR_LOG_DEBUG(kTarget, "Mouse look {}", on ? "on" : "off");
    events_.capture_pointer(on);
}

void StateTarget::show_key_list(bool on) {
    // Made on first use, so that it is added after every panel of
    // start-up and the graphics thread and lies in front of them.
    const KeyTable keys = state_.settings.read()->controls.keys;
    if (!key_list_) {
        if (!on) return;
        key_list_.emplace(state_.ui, keys);
    } else if (on) {
        key_list_->set_keys(state_.ui, keys);
    }
    key_list_->show(state_.ui, on);
}

void StateTarget::open_menu() {
    // Made on first use, as the key list is, to lie in front.
    if (!menu_view_) menu_view_.emplace(state_.ui);
    // A menu nobody sees would take the keys for nothing: it brings a
    // hidden UI back.
    if (state_.ui.all_hidden()) state_.ui.set_all_hidden(false);
    menu_.open();
    QNR_LOG_INFO(kTarget, "Menu opened");
    shown();
}

bool StateTarget::menu_press(const input::KeyboardInput& key) {
    menu_.press(key);
    return shown();
}

bool StateTarget::menu_pointer(const input::WindowEvent& event) {
    if (const auto* motion = std::get_if<input::MouseMotion>(&event)) {
        const menu::MenuHit hit = hit_at(motion->at);
        if (dragging_ && hit.where == menu::MenuHit::Where::Row && hit.row == *dragging_) {
            menu_.drag(hit.row, hit.fraction);
        } else if (!dragging_ && hit.where == menu::MenuHit::Where::Row) {
            menu_.hover(hit.row);
        }
    } else if (const auto* button = std::get_if<input::MouseButtonInput>(&event)) {
        if (button->button != input::MouseButton::Left) return menu_.is_open();
        if (!button->pressed) {
            dragging_.reset();
            return menu_.is_open();
        }
        const menu::MenuHit hit = hit_at(button->at);
        switch (hit.where) {
            case menu::MenuHit::Where::Row:
                menu_.click(hit.row, hit.part);
                if (hit.part != menu::RowPart::Label) dragging_ = hit.row;
                break;
            case menu::MenuHit::Where::Outside:
                menu_.click_outside();
                break;
            case menu::MenuHit::Where::Panel:
                break;
        }
    }
    return shown();
}

void StateTarget::toggle_hide_ui() {
    const bool hide = !state_.ui.all_hidden();
    state_.ui.set_all_hidden(hide);
    QNR_LOG_INFO(kTarget, "UI {}", hide ? "hidden" : "shown");
}

bool StateTarget::shown() {
    menu_view_->show(menu_, static_cast<float>(state_.camera.read()->height));
    if (menu_.page() != logged_page_ && menu_.is_open()) {
        logged_page_ = menu_.page();
        QNR_LOG_DEBUG(kTarget, "Menu page: {}", menu_.heading());
    }
    if (menu_.status() != logged_status_) {
        logged_status_ = menu_.status();
        if (!logged_status_.empty()) QNR_LOG_DEBUG(kTarget, "Menu: {}", logged_status_);
    }
    if (!menu_.is_open()) {
        QNR_LOG_INFO(kTarget, "Menu closed");
        logged_page_ = menu::Page::Main;
    }
    return menu_.is_open();
}

menu::MenuHit StateTarget::hit_at(const input::PointerAt& at) {
    if (at.width <= 0.0f || at.height <= 0.0f) return {menu::MenuHit::Where::Panel};
    return menu_view_->hit(at.x, at.y, at.width, at.height);
}

}  // namespace qnr::client
