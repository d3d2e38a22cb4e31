#include "client/input/input_loop.hpp"

#include <thread>

#include "client/input/handler.hpp"
#include "client/key_list.hpp"
#include "common/log.hpp"

namespace qnr::client::input {

namespace {

class StateTarget final : public InputTarget {
  public:
    StateTarget(State& state, EventSource& events, const KeyTable& keys)
        : state_(state), events_(events), keys_(keys) {}
    void set_key(std::uint8_t bit, bool down) override { state_.set_key(bit, down); }
    void release_walk_keys() override { state_.release_walk_keys(); }
    void look(float yaw_delta, float pitch_delta) override { state_.look(yaw_delta, pitch_delta); }
    void capture_pointer(bool on) override { events_.capture_pointer(on); }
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
    void request_shutdown() override { state_.shutdown.store(true); }
    void mark_resized() override { state_.resized.store(true); }
    void show_typed_line(std::optional<std::string_view> line) override {
        state_.chat.write()->show_prompt(state_.ui, line);
    }

  private:
    State& state_;
    EventSource& events_;
    const KeyTable& keys_;
    std::optional<KeyList> key_list_;
};

}  // namespace

Status run_input_loop(EventSource& events, State& state, const ControlsConfig& controls) {
    StateTarget target(state, events, controls.keys);
    EventHandler handler(target, controls);
    const auto handle = [&](const WindowEvent& e) { handler.handle(e); };
    for (;;) {
        const auto start = std::chrono::steady_clock::now();
        events.poll(handle);
        if (state.shutdown.load()) break;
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
    QNR_LOG_TRACE("qnr_client::input", "Input (window) system loop has completed.");
    return {};
}

}  // namespace qnr::client::input
