/*
 * Lets any thread hand Packets to the network thread through a fixed ring of 16 slots and an
 * eventfd that becomes readable after each push. send and deliver_delayed both go through push and
 * then mark_readable, and pop drains the same ring from the other side. Delayed packets wait in a
 * deadline heap guarded by timers_, served by a timer thread that send_at starts on first use and
 * that calls deliver_delayed when a deadline passes. The destructor stops and joins that thread
 * before emptying the ring, so no delayed delivery can race the teardown.
 */
#include "client/network/packet_sender.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/log.hpp"
#include "common/panic.hpp"

namespace qnr::client {

namespace {
constexpr const char* kTarget = "qnr_client::network::packet_sender";
// pos & (kCapacity - 1) equals pos % kCapacity only for a power of two: with 16, position 19 maps
// to slot 19 & 15 = 3.
static_assert((PacketSender::kCapacity & (PacketSender::kCapacity - 1)) == 0,
              "the ring indexes slots with a mask");
}  // namespace

qnr::Result<std::unique_ptr<PacketSender>> PacketSender::create() {
    // Non-blocking, so clear_readiness gets EAGAIN on a zero counter rather than stalling the
    // caller.
    UniqueFd fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!fd.valid())
        return qnr::fail("Failed to create the packet readiness source",
                         qnr::os_error_from_errno(errno));
    return std::unique_ptr<PacketSender>(new PacketSender(std::move(fd)));
}

PacketSender::PacketSender(UniqueFd event_fd) : event_fd_(std::move(event_fd)) {
    // Slot i starts with turn i, so the first push at each position 0..15 finds turn equal to pos.
    for (std::size_t i = 0; i < kCapacity; ++i) slots_[i].turn.store(i, std::memory_order_relaxed);
}

PacketSender::~PacketSender() {
    // The thread is moved out under the lock and joined after it is released, because run_timer
    // must take that lock to see stopping; with stopping set, send_at can no longer start a new
    // thread.
    std::thread timer;
    {
        auto timers = timers_.lock();
        timers->stopping = true;
        timer = std::move(timers->thread);
    }
    timer_wake_.notify_all();
    if (timer.joinable()) timer.join();
    // Pops run only after the timer has joined, destroying every packet still constructed in a
    // slot.
    while (pop()) {
    }
}

// Turn rule, traced for slot 3: a push at pos 3 needs turn 3 and leaves 4; the pop at pos 3 needs
// 4 and leaves 19, which the push one lap later at pos 19 needs. A push at 19 that still finds 4
// gets diff -15: full.
bool PacketSender::push(Packet& packet) {
    std::size_t pos = tail_.load(std::memory_order_relaxed);
    for (;;) {
        Slot& slot = slots_[pos & (kCapacity - 1)];
        const std::size_t turn = slot.turn.load(std::memory_order_acquire);
        const auto diff = static_cast<std::intptr_t>(turn) - static_cast<std::intptr_t>(pos);
        if (diff == 0) {
            // On failure compare_exchange_weak reloads pos with the current tail and the loop
            // retries that position.
            if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                // The packet is moved from only after the position is claimed, so a refused push
                // leaves it to the caller.
                new (slot.storage) Packet(std::move(packet));
                // The release store publishes the constructed packet to the acquire load in pop.
                slot.turn.store(pos + 1, std::memory_order_release);
                return true;
            }
        } else if (diff < 0) {
            // The slot still holds the packet pushed one lap ago: full.
            return false;
        } else {
            // A positive diff means another producer already took this position.
            pos = tail_.load(std::memory_order_relaxed);
        }
    }
}

std::optional<PacketSender::Packet> PacketSender::pop() {
    std::size_t pos = head_.load(std::memory_order_relaxed);
    for (;;) {
        Slot& slot = slots_[pos & (kCapacity - 1)];
        const std::size_t turn = slot.turn.load(std::memory_order_acquire);
        // For pos 4 with slot 4 still at turn 4, diff is -1: nothing pushed there yet, so the
        // queue is empty.
        const auto diff = static_cast<std::intptr_t>(turn) - static_cast<std::intptr_t>(pos + 1);
        if (diff == 0) {
            if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                // The bytes were reused by placement new, so std::launder is needed to reach the
                // Packet living in them.
                Packet* stored = std::launder(reinterpret_cast<Packet*>(slot.storage));
                std::optional<Packet> out(std::move(*stored));
                // Destroyed before the turn store, because that store lets a producer build the
                // next lap's packet in the same bytes.
                stored->~Packet();
                slot.turn.store(pos + kCapacity, std::memory_order_release);
                return out;
            }
        } else if (diff < 0) {
            return std::nullopt;
        } else {
            pos = head_.load(std::memory_order_relaxed);
        }
    }
}

qnr::Status PacketSender::mark_readable() {
    const std::uint64_t one = 1;
    if (write(event_fd_.get(), &one, sizeof one) != static_cast<ssize_t>(sizeof one)) {
        return qnr::fail("Failed to set readiness to readable", qnr::os_error_from_errno(errno));
    }
    return {};
}

void PacketSender::clear_readiness() {
    std::uint64_t count;
    // EAGAIN only means nothing was pending.
    (void)!read(event_fd_.get(), &count, sizeof count);
}

std::expected<void, PacketSender::SendError> PacketSender::send(Packet packet) {
    if (!push(packet)) {
        // push left the packet intact, so it is returned through SendError and queue_full() is
        // true.
        return std::unexpected(SendError{std::move(packet), qnr::Error("Packet queue is full")});
    }
    // The packet is already queued here; a null packet makes queue_full() false.
    if (auto ok = mark_readable(); !ok) return std::unexpected(SendError{std::nullopt, ok.error()});
    return {};
}

void PacketSender::deliver_delayed(Packet packet) {
    if (!push(packet)) {
        QNR_LOG_WARN(kTarget, "Dropped delayed {} packet: the packet queue is full", packet.name());
        return;
    }
    // Nobody could be told; the next push wakes the consumer anyway.
    (void)mark_readable();
}

void PacketSender::send_at(Packet packet, Clock::time_point deadline) {
    // A past deadline skips the heap and the timer thread entirely.
    if (deadline <= Clock::now()) {
        deliver_delayed(std::move(packet));
        return;
    }
    {
        auto timers = timers_.lock();
        if (timers->stopping) return;
        // The packet sits behind a shared_ptr because priority_queue::top() is const; run_timer
        // copies the pointer and can then move the packet out.
        timers->delayed.push(
            {deadline, timers->next_order++, std::make_shared<Packet>(std::move(packet))});
        if (!timers->thread.joinable()) {
            // Started under the lock, so at most one timer thread exists.
            timers->thread = qnr::spawn_thread("packet-timer", [this] { run_timer(); });
        }
    }
    // Wakes the timer to re-read the top, which may now be a deadline earlier than the one it
    // sleeps until.
    timer_wake_.notify_one();
}

void PacketSender::run_timer() {
    for (;;) {
        std::shared_ptr<Packet> due;
        {
            auto timers = timers_.lock();
            while (!due) {
                // Checked before every wait: packets still in the heap when stopping is set are
                // never delivered.
                if (timers->stopping) return;
                if (timers->delayed.empty()) {
                    timers.wait(timer_wake_);
                    continue;
                }
                const Clock::time_point next = timers->delayed.top().deadline;
                if (Clock::now() < next) {
                    // Returns on notification, spurious wake or the deadline alike; the loop
                    // re-checks stopping and the top each time.
                    timers.wait_until(timer_wake_, next);
                    continue;
                }
                due = timers->delayed.top().packet;
                timers->delayed.pop();
            }
        }
        // Delivered outside the lock, so that send_at never waits on a push.
        deliver_delayed(std::move(*due));
    }
}

}  // namespace qnr::client
