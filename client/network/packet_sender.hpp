#pragma once
// The way every thread but the network thread sends to the server: a bounded
// lock-free queue of Packets that the network thread drains, and an eventfd
// that wakes the network thread's poller after each push.
//
// The queue is a ring of 16 slots, each stamped with a sequence number that
// tells producers and the consumer whose turn the slot is (Vyukov's bounded
// MPMC queue), so producers never block and a full queue refuses at once.
//
// Delayed packets (send_at) wait in one timer thread owned by the sender and
// joined when it is destroyed, so no thread outlives the queue it pushes to.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <optional>
#include <queue>
#include <thread>
#include <vector>

#include "common/error.hpp"
#include "common/locked.hpp"
#include "common/unique_fd.hpp"
#include "messages/packet.hpp"

namespace qnr::client {

class PacketSender {
  public:
    static constexpr std::size_t kCapacity = 16;
    using Clock = std::chrono::steady_clock;
    using Packet = qnr::messages::Packet;

    // Why send refused: a full queue hands the packet back; a failed wake-up
    // ("Failed to set readiness to readable") has already queued it.
    struct SendError {
        std::optional<Packet> packet;
        qnr::Error error;
        bool queue_full() const { return packet.has_value(); }
    };

    // An empty queue with its readiness source.
    static qnr::Result<std::unique_ptr<PacketSender>> create();
    ~PacketSender();
    PacketSender(const PacketSender&) = delete;
    PacketSender& operator=(const PacketSender&) = delete;

    // Queues the packet and marks the readiness source readable.
    std::expected<void, SendError> send(Packet packet);
    // Queues the packet at deadline (at once when it has passed). Never
    // reports an error: a packet that finds the queue full then is dropped
    // with a warning.
    void send_at(Packet packet, Clock::time_point deadline);
    // The oldest queued packet, if any. Any thread may pop; the network
    // thread is the one that does.
    std::optional<Packet> pop();

    // The eventfd to register with the poller (readable, edge-triggered).
    // Every push makes it readable anew, which wakes an edge-triggered poll
    // each time; the consumer then empties the queue.
    int readiness_fd() const { return event_fd_.get(); }
    // Resets the eventfd's counter; optional for an edge-triggered consumer.
    void clear_readiness();

  private:
    struct Slot {
        std::atomic<std::size_t> turn;
        alignas(Packet) unsigned char storage[sizeof(Packet)];
    };
    struct Delayed {
        Clock::time_point deadline;
        std::uint64_t order;  // keeps equal deadlines first in, first out
        std::shared_ptr<Packet> packet;
        bool operator>(const Delayed& other) const {
            return deadline != other.deadline ? deadline > other.deadline : order > other.order;
        }
    };

    // Packets waiting for their deadline, and the thread that waits for them.
    struct Timers {
        std::priority_queue<Delayed, std::vector<Delayed>, std::greater<>> delayed;
        std::uint64_t next_order = 0;
        bool stopping = false;
        std::thread thread;
    };

    explicit PacketSender(UniqueFd event_fd);
    // False (packet untouched) when full.
    bool push(Packet& packet);
    qnr::Status mark_readable();
    void deliver_delayed(Packet packet);
    void run_timer();

    UniqueFd event_fd_;
    std::array<Slot, kCapacity> slots_;
    alignas(64) std::atomic<std::size_t> head_{0};  // next pop
    alignas(64) std::atomic<std::size_t> tail_{0};  // next push

    Locked<Timers> timers_;
    std::condition_variable timer_wake_;
};

}  // namespace qnr::client
