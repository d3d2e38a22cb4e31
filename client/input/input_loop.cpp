#include "client/input/input_loop.hpp"

#include <thread>

#include "client/input/handler.hpp"
#include "common/log.hpp"

namespace qnr::client::input {

namespace {

class StateTarget final : public InputTarget {
  public:
    explicit StateTarget(State& state) : state_(state) {}
    void set_key(std::uint8_t bit, bool down) override { state_.set_key(bit, down); }
    void zoom(float delta) override { state_.zoom(delta); }
    void adjust_blur(bool up) override { state_.adjust_blur(up); }
    void adjust_bloom_strength(bool up) override { state_.adjust_bloom_strength(up); }
    void adjust_bloom_cliff(bool up) override { state_.adjust_bloom_cliff(up); }
    void request_shutdown() override { state_.shutdown.store(true); }
    void mark_resized() override { state_.resized.store(true); }

  private:
    State& state_;
};

}  // namespace

Status run_input_loop(EventSource& events, State& state) {
    StateTarget target(state);
    EventHandler handler(target);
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

    if (auto sent = state.packet_sender->send(messages::ShutdownPacket{}); !sent) {
        state.shutdown.store(true);
        return fail("Failed to send shutdown packet", std::move(sent.error().error));
    }
    QNR_LOG_TRACE("qnr_client::input", "Input (window) system loop has completed.");
    return {};
}

}  // namespace qnr::client::input
