#pragma once
// The client's side of the connection to the game server, as far as the
// operating system is concerned: the UDP socket, the poller and the look-up
// of a server given by name. It runs on the network thread and feeds its
// ClientSession, which makes every protocol decision, with what the socket
// received, the packets the other threads queued and the time; the frames
// the session hands back go out on the socket.
//
// run() waits on one edge-triggered epoll over the socket (INBOUND_READY) and
// the packet queue's eventfd (OUTBOUND_READY) and drains each source
// completely whenever it fires. The wait ends early only when the session
// has something due: an Init to send again, a Heartbeat to repeat, a server
// to give up for gone or the counters' report. A lost link is rejoined on the
// same socket with a new Remote, so new keys and a new challenge; the shared
// simulation keeps running meanwhile and the next checkpoint is applied as
// any other.
//
// A server given by name is looked up on a helper thread (LOOKUP_READY), at
// start and again for every new handshake, so the socket is opened only once
// an address is known; a name that does not resolve is tried again on the
// handshake's gaps.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "client/config/config.hpp"
#include "client/network/client_session.hpp"
#include "client/network/host_lookup.hpp"
#include "client/network/link.hpp"
#include "client/network/network_state_access.hpp"
#include "common/error.hpp"
#include "common/unique_fd.hpp"
#include "messages/packet.hpp"
#include "net/packets/frame.hpp"
#include "net/remote/remote.hpp"

namespace qnr::client {

inline constexpr std::uint64_t INBOUND_READY = 0;
inline constexpr std::uint64_t OUTBOUND_READY = 1;
inline constexpr std::uint64_t LOOKUP_READY = 2;

class NetworkSystem {
  public:
    // Creates the Remote, binds a socket to 0.0.0.0:0, connects it to the
    // server, queues the Init packet and says in the chat that it is
    // connecting. Each step's failure has its own message ("Failed to connect
    // to server over UDP", ...). A server given by name gets its socket and
    // first Init once run has looked the name up with `lookup`.
    static Result<std::unique_ptr<NetworkSystem>> create(std::shared_ptr<const Config> config,
                                                         std::shared_ptr<NetworkStateAccess> state,
                                                         LinkTiming timing = {},
                                                         HostLookupFn lookup = lookup_host);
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
    using Clock = std::chrono::steady_clock;
    using Flow = ClientSession::Flow;
    using Failure = ClientSession::Failure;
    using Step = ClientSession::Step;

    // The session's way out: the socket, and the look-up.
    class Wire final : public SessionOutbox {
      public:
        explicit Wire(NetworkSystem& system) : system_(system) {}
        void send(std::span<const std::uint8_t> frame, std::string_view packet) override;
        void find_server(bool link_lost) override;

      private:
        NetworkSystem& system_;
    };

    NetworkSystem(std::shared_ptr<const Config> config, std::shared_ptr<NetworkStateAccess> state,
                  std::unique_ptr<ClientSession> session);

    // Binds a socket of the address's family, connects it to the server and
    // registers it with the poller when there is one; the server's address
    // as the socket is connected to it.
    Result<vessik::net::PeerAddress> open_socket(const SocketAddr& server);
    // What a finished lookup found: a socket and a first Init, or a chat line
    // and another try on the handshake's gaps.
    Step on_lookup();

    Step drain_inbound();
    Step drain_outbound();
    Status finish(Failure failure);

    std::shared_ptr<const Config> config_;
    std::shared_ptr<NetworkStateAccess> state_;
    // The server as the configuration wrote it, for the chat and the log.
    std::string address_text_;
    UniqueFd socket_;
    // run's poller, once it exists; a socket opened later joins it.
    UniqueFd poller_;
    std::unique_ptr<HostLookup> lookup_;
    // What the last failed lookup said, so the chat says each reason once.
    std::string lookup_failure_;
    std::array<std::uint8_t, vessik::net::kReceiveBufferSize> buffer_{};

    std::unique_ptr<ClientSession> session_;
    Wire wire_{*this};
};

}  // namespace qnr::client
