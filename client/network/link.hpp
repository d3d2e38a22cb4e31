#pragma once
// When the network thread has to act on time rather than on a datagram:
// sending Init again until an InitAck comes, asking a quiet server whether it
// is still there, and giving the server up for gone. Plain logic over
// instants, so that every rule is tested without a socket or a clock.
//
// UDP loses datagrams, and a server can stop or restart under a running
// client. So the handshake is retried with growing gaps, and a Heartbeat of
// ours that stays unanswered is repeated until an answer comes or the
// timeout declares the link lost; the session then starts a new handshake
// with the same gaps.
//
// The Link also holds the connection's one state: whether the server's
// address is still being found, the handshake is under way, or a session
// key is made.

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace qnr::client {

// The client's patience with the server. The defaults are what players get;
// tests shorten them.
struct LinkTiming {
    using Duration = std::chrono::milliseconds;
    // Gaps between Init attempts while no InitAck has come; the last gap
    // repeats for as long as the handshake takes.
    std::vector<Duration> init_gaps{Duration(1000), Duration(2000), Duration(4000), Duration(8000),
                                    Duration(15000)};
    // A Heartbeat of ours with no HeartbeatAck for this long: the server is gone.
    Duration heartbeat_timeout{10000};
    // How often an unanswered Heartbeat is sent again before the timeout: one
    // lost datagram must not cost the session.
    Duration heartbeat_repeat{2000};
    // Nothing heard from the server for this long: a Heartbeat asks. Our own
    // heartbeats otherwise follow the server's, so a server that fell silent
    // just after one of ours was answered would never be noticed.
    Duration quiet_probe{15000};
    // How long after a server Heartbeat our own follows.
    Duration heartbeat_echo{10000};

    // No retries, repeats or probes for hours: a scripted peer sees only
    // what the protocol itself sends.
    static LinkTiming patient();
};

// Where the connection stands. While the server's name is being looked up
// (Finding) the Init deadlines come as in a handshake: each one looks again.
enum class LinkState { Finding, Handshaking, Connected };

class Link {
  public:
    using Clock = std::chrono::steady_clock;
    enum class Due { Nothing, Init, Heartbeat, Lost };

    // Handshaking, the first Init sent at now; or Finding, the name looked up
    // first.
    Link(LinkTiming timing, Clock::time_point now, LinkState first = LinkState::Handshaking);

    // What is due at now (at most one thing; the caller reports what it did).
    Due due(Clock::time_point now) const;
    // When due() next has something to say.
    Clock::time_point next_deadline() const;

    void on_init_sent(Clock::time_point now);
    // The session key is made.
    void on_session(Clock::time_point now);
    // Any authentic frame from the server.
    void on_frame(Clock::time_point now);
    void on_heartbeat_sent(Clock::time_point now);
    void on_heartbeat_answered();
    // The link was given up, or the server's address has just been found:
    // handshaking again, a new first Init sent at now.
    void on_rejoin(Clock::time_point now);
    // The link was given up and the server's name is to be looked up again
    // before the next Init.
    void on_finding(Clock::time_point now);

    LinkState state() const { return state_; }
    bool connected() const { return state_ == LinkState::Connected; }
    // Inits sent in the current handshake.
    std::size_t init_attempts() const { return init_attempts_; }
    const LinkTiming& timing() const { return timing_; }

  private:
    Clock::duration gap_after(std::size_t attempts) const;

    LinkTiming timing_;
    LinkState state_;
    std::size_t init_attempts_ = 1;
    Clock::time_point next_init_;
    std::optional<Clock::time_point> unanswered_since_;
    Clock::time_point last_heartbeat_{};
    Clock::time_point last_heard_{};
};

}  // namespace qnr::client
