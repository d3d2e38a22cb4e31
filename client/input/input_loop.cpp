#include "client/input/input_loop.hpp"

#include <cstdlib>
#include <thread>

#include "client/input/handler.hpp"
#include "client/key_list.hpp"
#include "client/menu/menu.hpp"
#include "client/menu/menu_view.hpp"
#include "client/ui/scale.hpp"
#include "common/log.hpp"

namespace qnr::client::input {

namespace {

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

// The menu's changes: applied to the live settings at once, then written
// into the file the settings came from.
class StateMenuHost final : public menu::MenuHost {
  public:
    StateMenuHost(State& state, std::filesystem::path file)
        : state_(state), file_(std::move(file)) {}

    Config settings() const override { return *state_.settings.read(); }

    menu::ChangeResult change(const Config& next, const std::vector<TomlEdit>& edits) override {
        state_.apply_settings(next);
        if (file_.empty()) return {false, "Not saved: no settings file; kept for this run"};
        auto saved = save_toml_edits(file_, edits);
        if (saved) {
            for (const TomlEdit& e : edits) {
                QNR_LOG_INFO(kTarget, "Saved {}{}{} = {} in {}", e.table,
                             e.table.empty() ? "" : ".", e.key, e.value, file_.string());
            }
            return {true, "Saved in " + shown_path(file_)};
        }
        // The setting stays applied: the player asked for it, and only
        // keeping it failed.
        QNR_LOG_WARN(kTarget, "Couldn't save the settings to {}: {}", file_.string(),
                     saved.error().chained());
        return {false, "Not saved: " + saved.error().chained() + "; kept for this run"};
    }

    void quit() override { state_.shutdown.store(true); }

  private:
    State& state_;
    std::filesystem::path file_;
};

class StateTarget final : public InputTarget {
  public:
    StateTarget(State& state, EventSource& events, std::filesystem::path settings_file)
        : state_(state), events_(events), host_(state, std::move(settings_file)), menu_(host_) {}
    void set_key(std::uint8_t bit, bool down) override { state_.set_key(bit, down); }
    void release_walk_keys() override { state_.release_walk_keys(); }
    void look(float yaw_delta, float pitch_delta) override { state_.look(yaw_delta, pitch_delta); }
    void capture_pointer(bool on) override {
        QNR_LOG_DEBUG(kTarget, "Mouse look {}", on ? "on" : "off");
        events_.capture_pointer(on);
    }
    void zoom(float delta) override { state_.zoom(delta); }
    void adjust_blur(bool up) override { state_.adjust_blur(up); }
    void adjust_bloom_strength(bool up) override { state_.adjust_bloom_strength(up); }
    void adjust_bloom_cliff(bool up) override { state_.adjust_bloom_cliff(up); }
    void request_screenshot() override { state_.request_screenshot(); }
    void toggle_render_scale() override { state_.render_scale_toggles.fetch_add(1); }
    void shift_sky(std::int32_t hours) override { state_.shift_sky(hours); }
    void sky_to_now() override { state_.sky_to_now(); }
    void toggle_fullscreen() override { events_.toggle_fullscreen(); }
    void show_key_list(bool on) override {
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
    void open_menu() override {
        // Made on first use, as the key list is, to lie in front.
        if (!menu_view_) menu_view_.emplace(state_.ui);
        // A menu nobody sees would take the keys for nothing: it brings a
        // hidden UI back.
        if (state_.ui.all_hidden()) state_.ui.set_all_hidden(false);
        menu_.open();
        QNR_LOG_INFO(kTarget, "Menu opened");
        shown();
    }
    bool menu_press(const KeyboardInput& key) override {
        menu_.press(key);
        return shown();
    }
    bool menu_pointer(const WindowEvent& event) override {
        if (const auto* motion = std::get_if<MouseMotion>(&event)) {
            const menu::MenuHit hit = hit_at(motion->at);
            if (dragging_ && hit.where == menu::MenuHit::Where::Row && hit.row == *dragging_) {
                menu_.drag(hit.row, hit.fraction);
            } else if (!dragging_ && hit.where == menu::MenuHit::Where::Row) {
                menu_.hover(hit.row);
            }
        } else if (const auto* button = std::get_if<MouseButtonInput>(&event)) {
            if (button->button != MouseButton::Left) return menu_.is_open();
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
    void toggle_hide_ui() override {
        const bool hide = !state_.ui.all_hidden();
        state_.ui.set_all_hidden(hide);
        QNR_LOG_INFO(kTarget, "UI {}", hide ? "hidden" : "shown");
    }
    void chat_line(std::string_view line) override {
        state_.chat.write()->add_line(state_.ui, std::string(line));
    }
    void request_shutdown() override { state_.shutdown.store(true); }
    void mark_resized() override { state_.resized.store(true); }
    void show_typed_line(std::optional<std::string_view> line) override {
        state_.chat.write()->show_prompt(state_.ui, line);
    }
    void scroll_chat(int pages) override { state_.chat.write()->scroll(state_.ui, pages); }

  private:
    // Draws what the menu did and says it in the log, which is where tests
    // and bug reports find it. Returns whether the menu is still open.
    bool shown() {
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

    menu::MenuHit hit_at(const PointerAt& at) {
        if (at.width <= 0.0f || at.height <= 0.0f) return {menu::MenuHit::Where::Panel};
        return menu_view_->hit(at.x, at.y, at.width, at.height);
    }

    State& state_;
    EventSource& events_;
    std::optional<KeyList> key_list_;
    StateMenuHost host_;
    menu::Menu menu_;
    std::optional<menu::MenuView> menu_view_;
    // The slider row the left button went down on, while it is held.
    std::optional<std::size_t> dragging_;
    menu::Page logged_page_ = menu::Page::Main;
    std::string logged_status_;
};

// The input thread's share of the settings a player changes while the game
// runs (the mouse, the UI scale, full screen), and the UI scale's "auto",
// decided again when the window's display or its drawable ratio changes.
class SettingsFollower {
  public:
    SettingsFollower(State& state, EventSource& events)
        : state_(state), events_(events), applied_(*state.settings.read()) {
        seen_ = state.settings_version.load();
        display_ = events.display_scale();
    }

    // Once per iteration, after the events: compares a version and, when a
    // resize or a display change came, the display's scale.
    void follow(EventHandler& handler, bool display_moved) {
        if (auto next = state_.settings_since(seen_)) {
            const ControlsConfig& c = next->controls;
            handler.set_mouse_settings(c.mouse_sensitivity, c.invert_mouse_y, c.mouse_look);
            // Keys the menu rebound serve from the next event on; the key
            // list the UI keeps room for shows them.
            const bool rekeyed = c.keys != applied_.controls.keys;
            if (rekeyed) {
                handler.set_keys(c.keys);
                state_.ui.screen().set_key_rows(KeyList::row_widths(state_.ui, c.keys));
            }
            if (next->window.fullscreen != applied_.window.fullscreen)
                events_.set_fullscreen(next->window.fullscreen);
            const bool rescale = next->ui_scale != applied_.ui_scale;
            applied_ = std::move(*next);
            if (rescale || rekeyed) set_ui_scale();
        }
        // A new size may not fit the scale, or fit the wanted one again.
        if (display_moved) {
            display_ = events_.display_scale();
            set_ui_scale();
        }
    }

  private:
    void set_ui_scale() {
        const float wanted =
            display_ ? ui::ui_scale_for(applied_.ui_scale, display_->drawable_ratio, display_->dpi)
                     : ui::ui_scale_for(applied_.ui_scale, 1.0f, std::nullopt);
        const auto size = events_.drawable_size();
        const float scale = ui::choose_ui_scale(
            state_.ui.screen().content(), wanted, size ? static_cast<float>(size->width) : 0.0f,
            size ? static_cast<float>(size->height) : 0.0f, state_.ui.scale());
        if (scale != state_.ui.scale()) state_.ui.set_scale(scale);
    }

    State& state_;
    EventSource& events_;
    Config applied_;
    std::uint64_t seen_ = 0;
    std::optional<DisplayScale> display_;
};

}  // namespace

Status run_input_loop(EventSource& events, State& state, const ControlsConfig& controls,
                      const std::filesystem::path& settings_file) {
    StateTarget target(state, events, settings_file);
    EventHandler handler(target, controls);
    SettingsFollower settings(state, events);
    bool display_moved = false;
    const auto handle = [&](const WindowEvent& e) {
        if (std::holds_alternative<Resized>(e) || std::holds_alternative<DisplayChanged>(e))
            display_moved = true;
        handler.handle(e);
    };
    for (;;) {
        const auto start = std::chrono::steady_clock::now();
        display_moved = false;
        events.poll(handle);
        if (state.shutdown.load()) break;
        settings.follow(handler, display_moved);
        state.tick();
        // No catching up: a long iteration is followed by the next at once.
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed < kTickPeriod) std::this_thread::sleep_for(kTickPeriod - elapsed);
    }

    // The pointer must not stay hidden in a window that no longer listens.
    if (handler.looking()) events.capture_pointer(false);

    if (auto sent = state.packet_sender->send(messages::ShutdownPacket{}); !sent) {
        state.shutdown.store(true);
        return fail("Failed to send shutdown packet", std::move(sent.error().error));
    }
    QNR_LOG_TRACE(kTarget, "Input (window) system loop has completed.");
    return {};
}

}  // namespace qnr::client::input
