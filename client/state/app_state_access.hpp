#pragma once
// NetworkStateAccess over the application's State: the network system's
// view of it, beside the plug-ins' views (plugin_views.hpp) and the input
// handler's (state_target.hpp).

#include <memory>

#include "client/network/network_state_access.hpp"
#include "client/state/state.hpp"

namespace qnr::client {

class AppStateAccess final : public NetworkStateAccess {
  public:
    explicit AppStateAccess(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void set_shutdown() override { state_->shutdown.store(true); }
    std::shared_ptr<vessik::net::RandomSource> random() override { return state_->random; }
    PacketSender& packet_sender() override { return *state_->packet_sender; }
    void with_server_sync_ms(const std::function<void(std::int32_t&)>& fn) override {
        auto status = state_->status.write();
        fn(status->server_sync_ms);
    }
    void set_link_lost(bool lost) override {
        // Read before the status lock: the tick takes the sky's lock first.
        const std::uint64_t applied = state_->sky.read()->applied;
        auto status = state_->status.write();
        status->server_lost = lost;
        if (lost) {
            status->server_sync_ms = kServerSyncUnknown;
            // The next session's clock waits for a checkpoint of its own.
            status->applied_before_session = applied;
        }
    }
    SkySnapshot sky() override {
        auto sky = state_->sky.read();
        return {sky->orbit_sim, sky->orbit_synced};
    }
    void synchronize_sky(orbit::OrbitSim sim) override {
        state_->sky_sync.offer(std::move(sim), state_->sky_clock.now());
    }
    void add_chat_line(std::string line) override {
        auto chat = state_->chat.write();
        chat->add_line(state_->ui, std::move(line));
    }

  private:
    std::shared_ptr<State> state_;
};

}  // namespace qnr::client
