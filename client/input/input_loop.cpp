#include "client/input/input_loop.hpp"

#include <thread>

#include "client/input/handler.hpp"
#include "client/key_list.hpp"
#include "client/ui/scale.hpp"
#include "common/log.hpp"

namespace qnr::client::input {

namespace {

constexpr const char* kTarget = "qnr_client::input";

class StateTarget final : public InputTarget {
  public:
    StateTarget(State& state, EventSource& events, const KeyTable& keys)
        : state_(state), events_(events), keys_(keys) {}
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
        if (!key_list_) {
            if (!on) return;
            key_list_.emplace(state_.ui, keys_);
        }
        key_list_->show(state_.ui, on);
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
    State& state_;
    EventSource& events_;
    const KeyTable& keys_;
    std::optional<KeyList> key_list_;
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
            if (next->window.fullscreen != applied_.window.fullscreen)
                events_.set_fullscreen(next->window.fullscreen);
            const bool rescale = next->ui_scale != applied_.ui_scale;
            applied_ = std::move(*next);
            if (rescale) set_ui_scale();
        }
        if (display_moved) {
            const auto now = events_.display_scale();
            if (now != display_) {
                display_ = now;
                if (applied_.ui_scale.automatic) set_ui_scale();
            }
        }
    }

  private:
    void set_ui_scale() {
        const float scale =
            display_ ? ui::ui_scale_for(applied_.ui_scale, display_->drawable_ratio, display_->dpi)
                     : ui::ui_scale_for(applied_.ui_scale, 1.0f, std::nullopt);
        if (scale == state_.ui.scale()) return;
        state_.ui.set_scale(scale);
        QNR_LOG_INFO(kTarget, "UI scale {}", scale);
    }

    State& state_;
    EventSource& events_;
    Config applied_;
    std::uint64_t seen_ = 0;
    std::optional<DisplayScale> display_;
};

}  // namespace

Status run_input_loop(EventSource& events, State& state, const ControlsConfig& controls) {
    StateTarget target(state, events, controls.keys);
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
