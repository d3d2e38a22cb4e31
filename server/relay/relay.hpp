#pragma once
// An impairing UDP relay: it sits between one client and the server on
// loopback and treats every datagram as a bad network would, losing,
// duplicating, delaying and reordering them. The kernels we test on have no
// netem, and a scripted or seeded relay makes a bad run repeatable.
//
// One thread, one poll over the two sockets and a stop eventfd. The client
// talks to the front socket; the back socket is connected to the server, so
// the server sees one client address, the relay's. A Policy decides each
// datagram's fate; datagrams waiting out their delay sit in a queue ordered
// by the instant they go on.

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/locked.hpp"
#include "common/unique_fd.hpp"
#include "net/remote/remote.hpp"

namespace qnr::relay {

using Clock = std::chrono::steady_clock;

enum class Direction : std::uint8_t { ToServer = 0, ToClient = 1 };

// What becomes of one datagram: one entry per copy sent on, each with its
// own delay. No entry: it is lost.
struct Fate {
    std::vector<Clock::duration> copies;
    // Sent ahead of datagrams still held back by their delay.
    bool reordered = false;

    static Fate pass(Clock::duration delay = {}) { return {{delay}, false}; }
    static Fate lose() { return {}; }
};

class Policy {
  public:
    virtual ~Policy() = default;
    // ordinal counts the datagrams of each direction from 1.
    virtual Fate decide(Direction direction, std::uint64_t ordinal,
                        std::span<const std::uint8_t> datagram) = 0;
};

// Rates of a bad network. Reordering works as netem's does: a reordered
// datagram skips the delay, so it overtakes those still held back.
struct Impairment {
    double drop = 0.20;
    double duplicate = 0.05;
    double reorder = 0.25;
    std::chrono::milliseconds delay{100};
    std::chrono::milliseconds jitter{50};  // the delay varies by up to this much either way
    std::uint64_t seed = 1;
};

// Seeded: the same seed and the same traffic give the same fates.
class RandomPolicy final : public Policy {
  public:
    explicit RandomPolicy(const Impairment& impairment);
    Fate decide(Direction direction, std::uint64_t ordinal,
                std::span<const std::uint8_t> datagram) override;

  private:
    Clock::duration draw_delay();

    Impairment impairment_;
    std::mt19937_64 random_;
};

// What the relay did, per direction.
struct DirectionCounts {
    std::uint64_t received = 0;
    std::uint64_t dropped = 0;
    std::uint64_t duplicated = 0;
    std::uint64_t reordered = 0;
    std::uint64_t sent = 0;
};
struct Counts {
    DirectionCounts to_server;
    DirectionCounts to_client;
    DirectionCounts& of(Direction d) { return d == Direction::ToServer ? to_server : to_client; }
};
// One line per direction: "to server: 10 received, 2 dropped, ...".
std::string format_counts(const Counts& counts);

class Relay {
  public:
    // Listens on listen ("ADDR:PORT", port 0 for any) for the client and
    // forwards to server.
    static Result<std::unique_ptr<Relay>> create(const std::string& listen,
                                                 const std::string& server,
                                                 std::unique_ptr<Policy> policy);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // Relays until stop(); datagrams still held back are lost with it.
    Status run();
    // Safe from any thread and from a signal handler.
    void stop();

    const vessik::net::PeerAddress& local_address() const { return local_; }
    std::uint16_t port() const;
    Counts counts() const { return *counts_.lock(); }

  private:
    struct Held {
        Clock::time_point due;
        std::uint64_t order;  // equal instants keep their arrival order
        Direction direction;
        std::vector<std::uint8_t> bytes;
        bool operator>(const Held& other) const {
            return due != other.due ? due > other.due : order > other.order;
        }
    };

    Relay(UniqueFd front, UniqueFd back, UniqueFd stop, vessik::net::PeerAddress local,
          std::unique_ptr<Policy> policy);
    void receive(Direction direction);
    void release(Clock::time_point now);
    void forward(const Held& held);

    UniqueFd front_;
    UniqueFd back_;
    UniqueFd stop_;
    vessik::net::PeerAddress local_;
    vessik::net::PeerAddress client_{};
    std::unique_ptr<Policy> policy_;
    std::vector<Held> held_;  // a heap on operator>
    std::uint64_t next_order_ = 0;
    std::uint64_t ordinals_[2] = {0, 0};
    mutable Locked<Counts> counts_;
};

}  // namespace qnr::relay
