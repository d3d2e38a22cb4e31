#pragma once
// The client's side of the connection to the game server. It owns the UDP
// socket and the Remote, runs on the network thread, and does all sending and
// receiving: queued packets are sealed and sent, frames are opened and
// dispatched, the handshake is completed, heartbeats are answered, and orbit
// checkpoints go into the shared simulation.
//
// run() waits on one edge-triggered epoll over the socket (INBOUND_READY) and
// the packet queue's eventfd (OUTBOUND_READY) and drains each source
// completely whenever it fires. The wait ends early only when the Link has
// something due: an Init to send again, a Heartbeat to repeat or a server to
// give up for gone. A lost link is rejoined on the same socket with a new
// Remote, so new keys and a new challenge; the shared simulation keeps
// running meanwhile and the next checkpoint is applied as any other.
//
// A server given by name is looked up on a helper thread (LOOKUP_READY), at
// start and again for every new handshake, so the socket is opened only once
// an address is known; a name that does not resolve is tried again on the
// handshake's gaps. A server that answers but fails the challenge holds
// another key than ours: the player is told where the key comes from, and
// the handshake goes on, so that a server restarted with the right key is
// joined.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "client/config/config.hpp"
#include "client/network/host_lookup.hpp"
#include "client/network/link.hpp"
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
    // What became of the datagrams and heartbeats so far (logged at info
    // level every minute, and when run ends).
    struct Counters {
        std::uint64_t bad_magic = 0;
        std::uint64_t not_authentic = 0;
        // Authentic but already seen or too old: a duplicate or a replay.
        std::uint64_t replayed = 0;
        // An InitAck to a challenge we had since replaced.
        std::uint64_t late_init_acks = 0;
        // InitAcks signed by another key than server_public_key.
        std::uint64_t wrong_key = 0;
        std::uint64_t unexpected = 0;
        std::uint64_t heartbeats_sent = 0;
        std::uint64_t heartbeats_answered = 0;
        std::uint64_t checkpoints_applied = 0;
        std::uint64_t sessions = 0;
        std::uint64_t links_lost = 0;
        std::uint64_t dropped() const {
            return bad_magic + not_authentic + replayed + late_init_acks + wrong_key + unexpected;
        }
        bool operator==(const Counters&) const = default;
    };

    enum class Flow { Continue, Stop };
    // Fatal failures are logged and set shutdown before run returns them;
    // a failing socket is returned as it is.
    struct Failure {
        Error error;
        bool fatal;
    };
    using Step = std::expected<Flow, Failure>;

    NetworkSystem(std::shared_ptr<const Config> config, std::shared_ptr<NetworkStateAccess> state,
                  vessik::net::Remote remote, LinkTiming timing);

    // Binds a socket of the address's family, connects it to the server and
    // registers it with the poller when there is one.
    Status open_socket(const SocketAddr& server);
    // A new Remote for the server, its challenges forgotten.
    Status renew_remote();
    // What a finished lookup found: a socket and a first Init, or a chat line
    // and another try on the handshake's gaps.
    Step on_lookup();

    Step drain_inbound();
    Step drain_outbound();
    Step handle_datagram(std::size_t size);
    Step dispatch(const messages::Packet& packet);
    Step accept_init_ack(const messages::InitAckPacket& ack);
    Step apply_checkpoint(const messages::OrbitsimCheckpoint& checkpoint);
    // Whatever the Link has due now.
    Step on_time();
    // A new Remote and a first Init to the server.
    Step rejoin();
    // An Init with a fresh challenge under the current Remote, sent at once.
    Step send_init();
    // Seals and sends on the socket; a socket error loses the packet only.
    Step transmit(const messages::Packet& packet);
    // The chat lines for an InitAck that fails the challenge, now and then.
    void tell_wrong_key();
    // The chat line after the first unanswered Inits, and less often later.
    void tell_unanswered();
    void count_not_authentic(std::span<const std::uint8_t> datagram);
    void report(bool final);
    Status send_packet(messages::Packet packet, const char* failure);
    Status finish(Failure failure);

    std::shared_ptr<const Config> config_;
    std::shared_ptr<NetworkStateAccess> state_;
    Locked<vessik::net::Remote> remote_;
    // The server as the configuration wrote it, for the chat and the log.
    std::string address_text_;
    // The server's address in use; none while a name is being looked up.
    std::optional<SocketAddr> server_;
    vessik::net::PeerAddress peer_;
    UniqueFd socket_;
    // run's poller, once it exists; a socket opened later joins it.
    UniqueFd poller_;
    std::unique_ptr<HostLookup> lookup_;
    // What the last failed lookup said, so the chat says each reason once.
    std::string lookup_failure_;
    vessik::net::Key32 server_public_key_;
    std::array<std::uint8_t, vessik::net::kReceiveBufferSize> buffer_{};

    Link link_;
    // The challenges of the current Remote's Inits, newest last: an answer to
    // an older one is late, not forged.
    std::vector<vessik::net::AeadNonce> challenges_;
    Clock::time_point handshake_started_;
    // Some InitAck came in this handshake, whichever key signed it.
    bool answered_ = false;
    // InitAcks under another key since the last session, for the chat.
    std::uint64_t wrong_key_answers_ = 0;
    Counters counters_;
    Counters reported_;
    Clock::time_point last_report_;
};

}  // namespace qnr::client
