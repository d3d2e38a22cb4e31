/*
 * Exercises the client's packet sender as a bounded queue with a readiness descriptor. Immediate
 * sends fill a ring that refuses the seventeenth packet and hands it back, and pop drains the ring
 * in order. A Poller registers the readiness descriptor edge-triggered, so each test can check
 * that every push raises a fresh edge and that clear_readiness quiets it. Delayed sends through
 * send_at are checked for deadline order, for the drop when the ring is full, and for not holding
 * up destruction. A last test runs four producer threads against one popping thread.
 */
#include "client/network/packet_sender.hpp"

#include <gtest/gtest.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <thread>

#include "common/log.hpp"
#include "common/unique_fd.hpp"

namespace {

using qnr::client::PacketSender;
using qnr::messages::HeartbeatPacket;
using qnr::messages::Packet;
using qnr::messages::UpgradeRequiredPacket;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Turns a failed create into an exception, so a test fails loudly instead of dereferencing an
// empty result.
std::unique_ptr<PacketSender> make_sender() {
    auto sender = PacketSender::create();
    if (!sender) throw std::runtime_error(sender.error().chained());
    return std::move(*sender);
}

// Wraps n as the version of an UpgradeRequiredPacket, which gives each packet an identity that can
// be compared and read back through get_if.
Packet numbered(std::uint32_t n) {
    return UpgradeRequiredPacket{n};
}

// An edge-triggered epoll set watching the sender, as the network thread has.
class Poller {
  public:
    // With EPOLLET, a wait reports the sender only when its descriptor becomes readable anew, not
    // for as long as it stays readable.
    explicit Poller(int fd) : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLET;
        ev.data.u64 = 1;
        EXPECT_EQ(epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &ev), 0);
    }
    // Returns the count of ready descriptors: 0 or 1 with this single registration, or -1 on
    // error. A timeout of 0 polls without blocking.
    int wait(int timeout_ms) {
        epoll_event ev[4];
        return epoll_wait(epoll_.get(), ev, 4, timeout_ms);
    }

  private:
    qnr::UniqueFd epoll_;
};

// The seventeenth send fails with queue_full and carries the refused packet in the error, so the
// caller keeps it and can retry.
TEST(PacketSender, SeventeenthSendHandsItsPacketBack) {
    auto sender = make_sender();
    for (std::uint32_t i = 0; i < 16; ++i) ASSERT_TRUE(sender->send(numbered(i))) << i;
    auto refused = sender->send(numbered(16));
    ASSERT_FALSE(refused);
    ASSERT_TRUE(refused.error().queue_full());
    EXPECT_EQ(*refused.error().packet, numbered(16));
    EXPECT_EQ(refused.error().error.plain(), "Packet queue is full");

    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(sender->pop(), numbered(i));
    EXPECT_EQ(sender->pop(), std::nullopt);
    // The ring keeps working over many laps.
    for (std::uint32_t i = 0; i < 100; ++i) {
        // One send and one pop per round carry the ring's positions past 16 many times, which
        // exercises the index wrap-around.
        ASSERT_TRUE(sender->send(numbered(i)));
        EXPECT_EQ(sender->pop(), numbered(i));
    }
}

TEST(PacketSender, EverySendWakesAnEdgeTriggeredPoll) {
    auto sender = make_sender();
    Poller poller(sender->readiness_fd());
    EXPECT_EQ(poller.wait(0), 0);
    ASSERT_TRUE(sender->send(HeartbeatPacket{}));
    EXPECT_EQ(poller.wait(0), 1);
    // Edge triggering does not report the same readiness twice.
    EXPECT_EQ(poller.wait(0), 0);
    // Nobody read the eventfd; the next push must wake the poll all the same.
    ASSERT_TRUE(sender->send(HeartbeatPacket{}));
    EXPECT_EQ(poller.wait(0), 1);
    // The second call on an already cleared descriptor must neither block nor raise readiness.
    sender->clear_readiness();
    sender->clear_readiness();
    EXPECT_EQ(poller.wait(0), 0);
}

TEST(PacketSender, SendAtInThePastQueuesAtOnce) {
    auto sender = make_sender();
    Poller poller(sender->readiness_fd());
    // The non-blocking poll right after this expects readiness, so a past deadline must already be
    // queued when send_at returns.
    sender->send_at(HeartbeatPacket{}, Clock::now() - 5s);
    EXPECT_EQ(poller.wait(0), 1);
    EXPECT_EQ(sender->pop(), Packet(HeartbeatPacket{}));
}

TEST(PacketSender, DelayedPacketsArriveEachAtItsOwnDeadline) {
    auto sender = make_sender();
    Poller poller(sender->readiness_fd());
    // The deadlines are 10 s apart in the client; 400 ms keeps the test short
    // while leaving each delivery a clear slot of its own.
    constexpr auto kGap = 400ms;
    const auto start = Clock::now();
    // The scrambled call order means delivery order has to come from the deadlines. Packet k is
    // due at start + (k+1)·400 ms, so packet 3 is due at 1600 ms.
    const std::uint32_t call_order[] = {3, 0, 4, 1, 2};
    for (std::uint32_t k : call_order) sender->send_at(numbered(k), start + kGap * (k + 1));

    std::vector<std::pair<std::uint32_t, Clock::time_point>> arrivals;
    // The 10 s cap ends the loop if a packet never comes, and the 1 s poll timeout lets the loop
    // recheck it.
    while (arrivals.size() < 5 && Clock::now() < start + 10s) {
        if (poller.wait(1000) <= 0) continue;
        const auto now = Clock::now();
        while (auto p = sender->pop())
            arrivals.emplace_back(p->get_if<UpgradeRequiredPacket>()->version, now);
    }
    ASSERT_EQ(arrivals.size(), 5u);
    for (std::uint32_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(arrivals[k].first, k);
        // Each arrival must fall in its own window, from its deadline up to the next one; packet 2
        // must arrive between 1200 and 1600 ms.
        EXPECT_GE(arrivals[k].second, start + kGap * (k + 1));
        EXPECT_LT(arrivals[k].second, start + kGap * (k + 2));
    }
}

TEST(PacketSender, DelayedPacketFindingTheQueueFullIsDroppedWithAWarning) {
    auto sender = make_sender();
    for (std::uint32_t i = 0; i < 16; ++i) ASSERT_TRUE(sender->send(numbered(i)));
    std::vector<std::string> warnings;
    {
        qnr::log::ScopedCapture capture([&](const qnr::log::Record& r) {
            if (r.level == qnr::log::Level::Warn) warnings.emplace_back(r.message);
        });
        // A delayed packet that finds the 16 slots full is not handed back as with send. It is
        // dropped with exactly one warning, and the queued packets stay as they were.
        sender->send_at(HeartbeatPacket{}, Clock::now());
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Dropped delayed Heartbeat packet: the packet queue is full");
    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(sender->pop(), numbered(i));
    EXPECT_EQ(sender->pop(), std::nullopt);
}

TEST(PacketSender, DestructionJoinsTheTimerWithPacketsStillWaiting) {
    auto sender = make_sender();
    sender->send_at(HeartbeatPacket{}, Clock::now() + 1h);
    sender->send_at(numbered(1), Clock::now() + 2h);
    ASSERT_TRUE(sender->send(numbered(7)));
    sender.reset();  // would hang for an hour if the timer were not woken
}

TEST(PacketSender, ManyProducersOneConsumerLoseAndDuplicateNothing) {
    auto sender = make_sender();
    constexpr std::uint32_t kProducers = 4, kEach = 5000;
    std::vector<std::thread> producers;
    for (std::uint32_t p = 0; p < kProducers; ++p) {
        // The producers capture the sender by reference, which holds because they are joined
        // before the test returns.
        producers.emplace_back([&sender, p] {
            for (std::uint32_t i = 0; i < kEach; ++i) {
                Packet packet = numbered(p * kEach + i);
                for (;;) {
                    auto sent = sender->send(std::move(packet));
                    if (sent) break;
                    ASSERT_TRUE(sent.error().queue_full());
                    // On a full queue, the packet is taken back out of the error and retried after
                    // a yield, so back-pressure loses nothing.
                    packet = std::move(*sent.error().packet);
                    std::this_thread::yield();
                }
            }
        });
    }
    std::vector<std::uint32_t> next(kProducers, 0);
    std::uint32_t received = 0;
    while (received < kProducers * kEach) {
        auto p = sender->pop();
        if (!p) {
            std::this_thread::yield();
            continue;
        }
        // v / kEach gives the producer and v % kEach its sequence. For example, 10003 is producer
        // 2's packet 3 and must arrive while next[2] is 3, so a loss or a duplicate breaks the
        // match.
        const std::uint32_t v = p->get_if<UpgradeRequiredPacket>()->version;
        // Each producer's packets come out in the order it pushed them.
        ASSERT_EQ(v % kEach, next[v / kEach]++);
        ++received;
    }
    for (auto& t : producers) t.join();
    EXPECT_EQ(sender->pop(), std::nullopt);
}

}  // namespace
