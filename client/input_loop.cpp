#include "client/input_loop.hpp"

#include <thread>

#include "client/input/handler.hpp"
#include "client/key_list.hpp"
#include "client/state/state_target.hpp"
#include "client/ui/scale.hpp"
#include "common/log.hpp"

namespace qnr::client::input {

namespace {

constexpr const char* kTarget = "qnr_client::input";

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
            if (rescale || rekeyed) set_ui_scale(rescale);
        }
        // A new size may not fit the scale, or fit the wanted one again.
        if (display_moved) {
            display_ = events_.display_scale();
            set_ui_scale();
        }
    }

  private:
    // `asked`: the player chose a new scale, which is told even when the
    // window keeps the UI at the scale it has.
    void set_ui_scale(bool asked = false) {
        const float wanted =
            display_ ? ui::ui_scale_for(applied_.ui_scale, display_->drawable_ratio, display_->dpi)
                     : ui::ui_scale_for(applied_.ui_scale, 1.0f, std::nullopt);
        const auto size = events_.drawable_size();
        const float scale = ui::choose_ui_scale(
            state_.ui.screen().content(), wanted, size ? static_cast<float>(size->width) : 0.0f,
            size ? static_cast<float>(size->height) : 0.0f, state_.ui.scale(), asked);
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
