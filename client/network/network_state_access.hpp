#pragma once
// What the network system touches of the shared state, and nothing more: the
// shutdown flag, the random source, the packet queue, the clock-sync width
// and the lost-link mark under the status lock, the orbit simulation (a copy
// out, a new one in), and the chat. The application's State provides it;
// tests provide a small one without a window, fonts or terrain.
//
// Each with_* call holds the named record's write lock for the duration of
// the callback, so that the network system follows the lock order the rest
// of the program keeps (status before the Remote's mutex).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/network/packet_sender.hpp"
#include "net/remote/keys.hpp"
#include "orbit/orbitsim/orbit_sim.hpp"

namespace qnr::client {

// The clock-sync width before the server's answers have fixed it, and
// again once the link is lost.
inline constexpr std::int32_t kServerSyncUnknown = 999999;

struct SkySnapshot {
    orbit::OrbitSim sim;
    // Whether a checkpoint has synchronised it yet.
    bool synced = false;
};

class NetworkStateAccess {
  public:
    virtual ~NetworkStateAccess() = default;

    virtual void set_shutdown() = 0;
    virtual std::shared_ptr<vessik::net::RandomSource> random() = 0;
    virtual PacketSender& packet_sender() = 0;
    // status.server_sync_ms, write-locked.
    virtual void with_server_sync_ms(const std::function<void(std::int32_t&)>& fn) = 0;
    // status.server_lost, write-locked; a lost link also forgets the sync
    // width, which belonged to the Remote given up.
    virtual void set_link_lost(bool lost) = 0;
    // A copy of the simulation being drawn, taken under the sky's lock.
    virtual SkySnapshot sky() = 0;
    // A simulation with a checkpoint applied, to become the sky: at once, or
    // after a catch-up that never holds the sky's lock for long.
    virtual void synchronize_sky(orbit::OrbitSim sim) = 0;
    // Adds one line under the chat's write lock.
    virtual void add_chat_line(std::string line) = 0;
};

}  // namespace qnr::client
