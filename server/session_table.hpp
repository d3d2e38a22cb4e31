#pragma once
// Everything the server knows about its clients: one session per client
// address, created by an authentic Init and ended by Shutdown or silence.
//
// The table is plain logic over datagrams and instants: the event loop feeds
// it what the socket received and the timer's ticks, and it answers through
// an Outbox. That keeps every protocol decision testable without a socket.
//
// Nothing an unknown sender can do makes it keep more than a fixed amount of
// memory: only a 96-byte datagram that authenticates under the handshake key
// and carries a challenge not seen before creates a session, the table has a
// fixed size, sessions that go quiet expire, and the memory of challenges is
// bounded.
//
// Nor can a sender lock others out. The handshake key is public, so a full
// table of sessions nobody confirmed proves nothing: a new handshake takes
// the place of the oldest unconfirmed one, and one host holds only a few
// unconfirmed sessions at a time. A confirmed session (the client spoke
// under the session key, so it holds the key) is never pushed out.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "messages/packet.hpp"
#include "net/packets/frame.hpp"
#include "net/remote/remote.hpp"
#include "server/options.hpp"
#include "server/recent_challenges.hpp"

namespace qnr::server {

using Clock = std::chrono::steady_clock;

class Outbox {
  public:
    virtual ~Outbox() = default;
    virtual void send(const vessik::net::PeerAddress& to, std::span<const std::uint8_t> frame) = 0;
};

// The checkpoint to send now, or nothing while the simulation is still
// catching up (a stale checkpoint would make the client integrate for ages).
using CheckpointSource = std::function<std::optional<messages::OrbitsimCheckpoint>()>;

struct SessionLimits {
    Seconds heartbeat_interval{10.0};
    Seconds checkpoint_interval{60.0};
    // A client that finished its handshake and then says nothing for this
    // long is gone. Clients answer every server heartbeat, so a few missed
    // intervals are plenty.
    Seconds idle_timeout{60.0};
    // A handshake the client never confirms (no frame under the session key).
    // A little longer than the heartbeat interval: an unconfirmed session is
    // heartbeaten too (the client's first heartbeat may have been lost), and
    // its answer confirms it; one heartbeat is all a forged Init earns.
    Seconds unconfirmed_timeout{15.0};
    std::size_t max_sessions = 256;
    // Unconfirmed sessions one host (an address without its port) may hold.
    std::size_t max_unconfirmed_per_host = 8;
    // Times an unconfirmed session answers the very Init that made it again.
    int init_repeats_answered = 4;
    std::size_t remembered_challenges = 4096;
    // Answers to wrong-version datagrams from unknown senders, per second.
    double upgrade_answers_per_second = 20.0;
    vessik::net::AeadKey handshake_key = vessik::net::kDefaultHandshakeKey;

    static SessionLimits from(const Options& options);
};

struct Session {
    vessik::net::Remote remote;
    std::string address_text;
    std::string host;  // host_key of the address
    // For an unconfirmed session, when its Init arrived: nothing else it
    // could send opens before it is confirmed.
    Clock::time_point last_heard;
    // The client has spoken under the session key: it holds the key too.
    bool confirmed = false;
    bool checkpoint_owed = false;
    Clock::time_point next_heartbeat{};
    Clock::time_point next_checkpoint{};

    // The Init that made the session, to tell the same client asking again
    // (its InitAck was lost) or a late Init of the same Remote from a new
    // handshake.
    struct Origin {
        vessik::net::AeadNonce challenge{};
        vessik::net::Key32 client_key{};
        std::array<std::uint8_t, 4> nonce_prefix{};
        std::uint64_t nonce_counter = 0;
        std::vector<std::uint8_t> answer;  // the InitAck frame as sent
        int repeats_left = 0;
    };
    Origin origin{};
};

// Why datagrams were dropped, summed between two reports.
struct DropCounts {
    std::uint64_t bad_magic = 0;
    std::uint64_t not_authentic = 0;
    std::uint64_t undecodable = 0;
    std::uint64_t no_session = 0;
    std::uint64_t replayed_init = 0;
    // An Init older than the one that made the session, from the same client.
    std::uint64_t stale_init = 0;
    std::uint64_t table_full = 0;
    std::uint64_t unexpected = 0;
    std::uint64_t total() const {
        return bad_magic + not_authentic + undecodable + no_session + replayed_init + stale_init +
               table_full + unexpected;
    }
};

class SessionTable {
  public:
    SessionTable(SessionLimits limits,
                 std::shared_ptr<const vessik::net::Ed25519SigningKey> identity,
                 std::shared_ptr<vessik::net::RandomSource> random, CheckpointSource checkpoint);

    // One datagram as received (it is decrypted in place).
    void on_datagram(const vessik::net::PeerAddress& from, std::span<std::uint8_t> datagram,
                     Clock::time_point now, Outbox& out);
    // Heartbeats and checkpoints that are due, expiry, the drop report.
    void on_tick(Clock::time_point now, Outbox& out);

    std::size_t size() const { return sessions_.size(); }
    const Session* find(const vessik::net::PeerAddress& address) const;
    const DropCounts& drops() const { return drops_; }
    // Inits answered again with the InitAck their session was made with.
    std::uint64_t repeated_inits() const { return repeated_inits_; }

  private:
    void handle_session_packet(const std::string& key, Session& session, std::uint32_t sequence,
                               const messages::Packet& packet, Clock::time_point now, Outbox& out);
    // The Init a 96-byte datagram carries under the handshake key, if it is
    // one; counts and logs the drop otherwise. Cheap next to a Remote.
    std::optional<messages::InitPacket> probe_init(std::span<const std::uint8_t> datagram,
                                                   const vessik::net::ClearPart& clear,
                                                   const std::string& address_text);
    // A 96-byte datagram that may start a session. True when it did.
    bool try_handshake(const vessik::net::PeerAddress& from, std::span<std::uint8_t> datagram,
                       Clock::time_point now, Outbox& out);
    // Whether a new session for key (on host) fits, and which session has to
    // give way for it.
    struct Room {
        bool admitted = false;
        std::optional<std::string> evict;
    };
    Room find_room(const std::string& key, const std::string& host, Clock::time_point now);
    void answer_wrong_version(const vessik::net::PeerAddress& from, Session* session,
                              Clock::time_point now, Outbox& out);
    void send(Session& session, const messages::Packet& packet,
              std::optional<std::uint32_t> in_reply_to, Outbox& out);
    void send_checkpoint(Session& session, Clock::time_point now, Outbox& out);
    void expire(Clock::time_point now);
    void report_drops(Clock::time_point now);

    SessionLimits limits_;
    std::shared_ptr<const vessik::net::Ed25519SigningKey> identity_;
    std::shared_ptr<vessik::net::RandomSource> random_;
    CheckpointSource checkpoint_;
    std::unique_ptr<vessik::net::Aes128Gcm> handshake_probe_;
    std::unordered_map<std::string, Session> sessions_;
    RecentChallenges challenges_;
    DropCounts drops_;
    DropCounts reported_;
    std::uint64_t repeated_inits_ = 0;
    Clock::time_point last_report_{};
    double upgrade_tokens_ = 0;
    Clock::time_point upgrade_refill_{};
};

}  // namespace qnr::server
