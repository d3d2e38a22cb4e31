#pragma once
// The client's side of the protocol: the handshake, what the server's frames
// mean, heartbeats, checkpoints, rejoining a lost server, and the counts of
// everything dropped. Plain logic over datagrams and instants, as the
// server's SessionTable is: the network system feeds it what the socket
// received, the packets the other threads queued and the time, and it
// answers through a SessionOutbox (frames for the server, and a look-up of
// the server's name) and the shared state (chat lines, the sky, the status).
// That keeps every protocol decision testable without a socket or a clock.
//
// A server that answers but fails the challenge holds another key than ours:
// the player is told where the key comes from, and the handshake goes on, so
// that a server restarted with the right key is joined.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/network/link.hpp"
#include "client/network/network_state_access.hpp"
#include "common/error.hpp"
#include "common/locked.hpp"
#include "messages/packet.hpp"
#include "net/remote/remote.hpp"

namespace qnr::client {

// What the session asks of whoever owns the socket.
class SessionOutbox {
  public:
    virtual ~SessionOutbox() = default;
    // A sealed frame for the server; `packet` names it for the log.
    virtual void send(std::span<const std::uint8_t> frame, std::string_view packet) = 0;
    // The server's name is to be looked up (unless a look-up is under way);
    // after a lost link, the reasons the last look-ups failed are forgotten.
    virtual void find_server(bool link_lost) = 0;
};

// The session's fixed facts, from the configuration.
struct SessionSetup {
    // The server as the configuration wrote it, for the chat and the log.
    std::string address_text;
    vessik::net::Key32 server_public_key{};
    vessik::net::AeadKey handshake_key = vessik::net::kDefaultHandshakeKey;
    // The server is given by name: its address comes from a look-up, at the
    // start and again after each lost link.
    bool named = false;
};

class ClientSession {
  public:
    using Clock = std::chrono::steady_clock;

    // What became of the datagrams and heartbeats so far (logged at info
    // level every minute, and when the network thread ends).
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

    // Stop: UpgradeRequired came, or a Shutdown went out.
    enum class Flow { Continue, Stop };
    // A fatal failure ends the network thread and the game; any other (a
    // failing socket, say) is returned as it is.
    struct Failure {
        Error error;
        bool fatal;
    };
    using Step = std::expected<Flow, Failure>;

    // A Remote for `peer` (for a named server, a placeholder until the name
    // is found): "Failed to create new remote" when it cannot be made.
    static Result<std::unique_ptr<ClientSession>> create(SessionSetup setup,
                                                         std::shared_ptr<NetworkStateAccess> state,
                                                         LinkTiming timing,
                                                         const vessik::net::PeerAddress& peer,
                                                         Clock::time_point now);
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    // Queues the handshake's first Init in the packet queue (a server given
    // by its address has it at once).
    Status queue_first_init();

    // One datagram as received (it is decrypted in place).
    // Whatever it calls for is queued in the packet queue (a HeartbeatAck,
    // the session's first Heartbeat) or said in the shared state.
    Step on_datagram(std::span<std::uint8_t> datagram, Clock::time_point now);
    // A packet the other threads queued: sealed and sent, unless it is a
    // heartbeat left over from a session since lost.
    Step send(const messages::Packet& packet, Clock::time_point now, SessionOutbox& out);
    // Whatever the Link has due at now.
    Step on_time(Clock::time_point now, SessionOutbox& out);
    // The server's name has been found and a socket is open towards `peer`:
    // a new Remote and a first Init.
    Step on_server_found(const vessik::net::PeerAddress& peer, Clock::time_point now,
                         SessionOutbox& out);

    // Logs the counters when they changed: every minute, and once at the end.
    void report(Clock::time_point now, bool final);
    // When on_time or report next has something to do.
    Clock::time_point next_deadline() const;

    LinkState state() const { return link_.state(); }
    const Counters& counters() const { return counters_; }

  private:
    ClientSession(SessionSetup setup, std::shared_ptr<NetworkStateAccess> state,
                  vessik::net::Remote remote, const vessik::net::PeerAddress& peer,
                  LinkTiming timing, Clock::time_point now);

    // A new Remote for the server, its challenges forgotten.
    Status renew_remote();
    Step dispatch(const messages::Packet& packet, Clock::time_point now);
    Step accept_init_ack(const messages::InitAckPacket& ack, Clock::time_point now);
    Step apply_checkpoint(const messages::OrbitsimCheckpoint& checkpoint);
    // A new Remote and a first Init to the server, or a new look-up first.
    Step rejoin(Clock::time_point now, SessionOutbox& out);
    // An Init with a fresh challenge under the current Remote, sent at once.
    Step send_init(Clock::time_point now, SessionOutbox& out);
    // Seals and hands the frame to the outbox.
    Step transmit(const messages::Packet& packet, Clock::time_point now, SessionOutbox& out);
    // The chat lines for an InitAck that fails the challenge, now and then.
    void tell_wrong_key();
    // The chat line after the first unanswered Inits, and less often later.
    void tell_unanswered();
    void count_not_authentic(std::span<const std::uint8_t> datagram);
    Status queue_packet(messages::Packet packet, const char* failure);

    SessionSetup setup_;
    std::shared_ptr<NetworkStateAccess> state_;
    Locked<vessik::net::Remote> remote_;
    vessik::net::PeerAddress peer_;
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
