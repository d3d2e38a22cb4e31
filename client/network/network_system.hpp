#pragma once
// The client's side of the connection to the game server. It owns the UDP
// socket and the Remote, runs on the network thread, and does all sending and
// receiving: queued packets are sealed and sent, frames are opened and
// dispatched, the handshake is completed, heartbeats are answered, and orbit
// checkpoints go into the shared simulation.
//
// run() waits on one edge-triggered epoll over the socket (INBOUND_READY) and
// the packet queue's eventfd (OUTBOUND_READY), without a timeout, and drains
// each source completely whenever it fires.

#include <array>
#include <cstdint>
#include <memory>

#include "client/config/config.hpp"
#include "client/network/network_state_access.hpp"
#include "common/error.hpp"
#include "common/locked.hpp"
#include "common/unique_fd.hpp"
#include "messages/packet.hpp"
#include "net/packets/frame.hpp"
#include "net/remote/remote.hpp"

namespace qnr::client {

inline constexpr std::uint64_t INBOUND_READY = 0;
inline constexpr std::uint64_t OUTBOUND_READY = 1;

class NetworkSystem {
  public:
    // Creates the Remote, binds a socket to 0.0.0.0:0, connects it to the
    // server and queues the Init packet. Each step's failure has its own
    // message ("Failed to connect to server over UDP", ...).
    static Result<std::unique_ptr<NetworkSystem>> create(std::shared_ptr<const Config> config,
                                                         std::shared_ptr<NetworkStateAccess> state);
    ~NetworkSystem();
    NetworkSystem(const NetworkSystem&) = delete;
    NetworkSystem& operator=(const NetworkSystem&) = delete;

    // The network thread's body. Returns normally after UpgradeRequired or
    // once a Shutdown packet has gone out (both set shutdown); returns the
    // error after a fatal failure (which also sets shutdown) or at once when
    // the poller or the socket fails.
    Status run();

    // The socket's local address, for tests and logs.
    Result<SocketAddr> local_address() const;

  private:
    enum class Flow { Continue, Stop };
    // Fatal failures are logged and set shutdown before run returns them;
    // a failing socket is returned as it is.
    struct Failure {
        Error error;
        bool fatal;
    };
    using Step = std::expected<Flow, Failure>;

    NetworkSystem(std::shared_ptr<const Config> config, std::shared_ptr<NetworkStateAccess> state,
                  vessik::net::Remote remote, UniqueFd socket);

    Step drain_inbound();
    Step drain_outbound();
    Step handle_datagram(std::size_t size);
    Step dispatch(const messages::Packet& packet);
    Status send_packet(messages::Packet packet, const char* failure);
    Status finish(Failure failure);

    std::shared_ptr<const Config> config_;
    std::shared_ptr<NetworkStateAccess> state_;
    Locked<vessik::net::Remote> remote_;
    UniqueFd socket_;
    vessik::net::Key32 server_public_key_;
    std::array<std::uint8_t, vessik::net::kReceiveBufferSize> buffer_{};
};

}  // namespace qnr::client
