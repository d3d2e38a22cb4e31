/*
 * Implements the impairing relay. RandomPolicy turns a seeded generator into a Fate for each
 * datagram. Relay moves datagrams between a front socket, where the client speaks, and a back
 * socket connected to the server. run() polls both sockets and the stop eventfd. receive() drains
 * a ready socket, asks the policy for each datagram's fate and pushes one held copy per delay onto
 * a min-heap. release() pops every copy that has fallen due and hands it to forward(). The heap,
 * the client address and the ordinals are used only inside run(); the counts sit behind a lock so
 * that counts() can read them from another thread.
 */
#include "server/relay/relay.hpp"

#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>

#include "server/options.hpp"

namespace qnr::relay {

namespace {

// Larger than any datagram of the protocol; a longer one is cut, as the
// receive buffers of both peers would cut it.
constexpr std::size_t kBufferSize = 4096;

// Opens a datagram socket of the given address family that is non-blocking and closed on exec.
// Non-blocking matters because receive() reads until the socket would block.
Result<UniqueFd> udp_socket(int family) {
    UniqueFd fd(::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return fail("Failed to create a UDP socket", os_error_from_errno(errno));
    return fd;
}

}  // namespace

RandomPolicy::RandomPolicy(const Impairment& impairment)
    : impairment_(impairment), random_(impairment.seed) {}

// Draws a delay uniformly from [delay − jitter, delay + jitter] in clock ticks and clamps it at
// zero. Example: delay 100 ms with jitter 50 ms gives 50 to 150 ms. Delay 20 ms with jitter 50 ms
// can draw −30 ms, which becomes zero. With zero jitter the range is [0, 0], so the delay is
// exactly impairment_.delay.
Clock::duration RandomPolicy::draw_delay() {
    const auto jitter = std::chrono::duration_cast<Clock::duration>(impairment_.jitter).count();
    std::uniform_int_distribution<Clock::duration::rep> spread(-jitter, jitter);
    const Clock::duration delay = impairment_.delay + Clock::duration(spread(random_));
    return std::max(delay, Clock::duration::zero());
}

// Direction, ordinal and contents are ignored. The fate depends only on the generator's state, so
// the same seed and the same number of calls reproduce it.
Fate RandomPolicy::decide(Direction, std::uint64_t, std::span<const std::uint8_t>) {
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // Every draw is made for every datagram, so that one rate's change does
    // not reshuffle the fates the others give.
    const bool lose = chance(random_) < impairment_.drop;
    const bool duplicate = chance(random_) < impairment_.duplicate;
    const bool reorder = chance(random_) < impairment_.reorder;
    const Clock::duration first = draw_delay();
    const Clock::duration second = draw_delay();
    // Loss overrides the other draws. With drop 0.2, a datagram whose first draw is 0.1 is lost
    // whatever the duplicate and reorder draws were.
    if (lose) return Fate::lose();
    Fate fate;
    fate.reordered = reorder;
    // A reordered first copy leaves with zero delay and overtakes copies still held. A duplicate
    // always takes the second drawn delay, even when the first copy was reordered.
    fate.copies.push_back(reorder ? Clock::duration::zero() : first);
    if (duplicate) fate.copies.push_back(second);
    return fate;
}

std::string format_counts(const Counts& counts) {
    auto line = [](const char* name, const DirectionCounts& c) {
        return fmt::format("{}: {} received, {} dropped, {} duplicated, {} reordered, {} sent",
                           name, c.received, c.dropped, c.duplicated, c.reordered, c.sent);
    };
    return line("to server", counts.to_server) + "\n" + line("to client", counts.to_client);
}

// Parses both addresses before opening anything, so a bad address fails with no socket made. The
// front socket is bound, and its real address is read back; that gives the chosen port when listen
// asks for port 0. The back socket is connected, so send() needs no address and the kernel passes
// it only datagrams from the server's address.
Result<std::unique_ptr<Relay>> Relay::create(const std::string& listen, const std::string& server,
                                             std::unique_ptr<Policy> policy) {
    auto listen_address = server::parse_socket_address(listen);
    if (!listen_address)
        return fail("Invalid listen address \"" + listen + "\"", listen_address.error());
    auto server_address = server::parse_socket_address(server);
    if (!server_address)
        return fail("Invalid server address \"" + server + "\"", server_address.error());

    auto front = udp_socket(listen_address->storage.ss_family);
    if (!front) return std::unexpected(std::move(front.error()));
    if (::bind(front->get(), reinterpret_cast<const sockaddr*>(&listen_address->storage),
               listen_address->length) != 0) {
        return fail("Failed to bind UDP socket to " + listen, os_error_from_errno(errno));
    }
    vessik::net::PeerAddress local;
    local.length = sizeof local.storage;
    if (::getsockname(front->get(), reinterpret_cast<sockaddr*>(&local.storage), &local.length) !=
        0) {
        return fail("Failed to read the socket's local address", os_error_from_errno(errno));
    }

    auto back = udp_socket(server_address->storage.ss_family);
    if (!back) return std::unexpected(std::move(back.error()));
    if (::connect(back->get(), reinterpret_cast<const sockaddr*>(&server_address->storage),
                  server_address->length) != 0) {
        return fail("Failed to connect to the server at " + server, os_error_from_errno(errno));
    }
    // The eventfd counter is what stop() raises and what run() polls for.
    UniqueFd stop(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!stop.valid()) return fail("Failed to create the stop event", os_error_from_errno(errno));
    return std::unique_ptr<Relay>(
        new Relay(std::move(*front), std::move(*back), std::move(stop), local, std::move(policy)));
}

Relay::Relay(UniqueFd front, UniqueFd back, UniqueFd stop, vessik::net::PeerAddress local,
             std::unique_ptr<Policy> policy)
    : front_(std::move(front)),
      back_(std::move(back)),
      stop_(std::move(stop)),
      local_(local),
      policy_(std::move(policy)) {}

Relay::~Relay() = default;

// Picks the structure by the stored family: sockaddr_in6 for IPv6 and sockaddr_in for anything
// else. ntohs turns the port from network byte order into host order.
std::uint16_t Relay::port() const {
    if (local_.storage.ss_family == AF_INET6) {
        sockaddr_in6 sa;
        std::memcpy(&sa, &local_.storage, sizeof sa);
        return ntohs(sa.sin6_port);
    }
    sockaddr_in sa;
    std::memcpy(&sa, &local_.storage, sizeof sa);
    return ntohs(sa.sin_port);
}

// Writing 1 makes the eventfd readable, which ends run() on its next poll. A failed write is
// ignored.
void Relay::stop() {
    const std::uint64_t one = 1;
    (void)!::write(stop_.get(), &one, sizeof one);
}

// Sleeps in poll until a socket or the stop event is readable, or until the earliest held copy
// falls due; with nothing held, it waits with no limit. The wait is rounded up to whole
// milliseconds, so poll does not wake just before the due instant. A due instant already past
// gives a timeout of 0. Example: a copy due in 2.3 ms makes poll wait 3 ms.
Status Relay::run() {
    for (;;) {
        int timeout = -1;
        if (!held_.empty()) {
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(held_.front().due - Clock::now());
            timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
        }
        pollfd fds[] = {
            {front_.get(), POLLIN, 0}, {back_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
        const int n = ::poll(fds, 3, timeout);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("Failed to poll", os_error_from_errno(errno));
        }
        // Stop is checked before any receive, so copies still in the heap are discarded, not
        // flushed.
        if (fds[2].revents & POLLIN) return {};
        if (fds[0].revents & POLLIN) receive(Direction::ToServer);
        // The back socket is also read on POLLERR. A connected UDP socket reports an ICMP error
        // from the server that way, and recvfrom then takes the pending error off the socket.
        if (fds[1].revents & (POLLIN | POLLERR)) receive(Direction::ToClient);
        // Runs on every pass, including a timeout with no readable socket; that is how delayed
        // copies leave.
        release(Clock::now());
    }
}

// Reads until the socket would block, because one wakeup can find several datagrams waiting.
void Relay::receive(Direction direction) {
    const int fd = direction == Direction::ToServer ? front_.get() : back_.get();
    std::array<std::uint8_t, kBufferSize> buffer;
    for (;;) {
        vessik::net::PeerAddress from;
        from.length = sizeof from.storage;
        const ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from.storage), &from.length);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Would block, or an ICMP error from a server that is not
            // listening (restarting, stopped): the network's silence, not ours.
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            continue;
        }
        // One client: whoever spoke last gets the server's datagrams.
        if (direction == Direction::ToServer) client_ = from;
        const std::span<const std::uint8_t> bytes(buffer.data(), static_cast<std::size_t>(n));
        // The pre-increment makes each direction's ordinals start at 1.
        const std::uint64_t ordinal = ++ordinals_[static_cast<int>(direction)];
        const Fate fate = policy_->decide(direction, ordinal, bytes);
        const Clock::time_point now = Clock::now();
        {
            // Under the lock, counts() sees all fields of one datagram updated together. A lost
            // datagram counts as dropped, each copy beyond the first as duplicated, and reordered
            // only when at least one copy goes out.
            auto counts = counts_.lock();
            DirectionCounts& c = counts->of(direction);
            ++c.received;
            if (fate.copies.empty()) ++c.dropped;
            if (fate.copies.size() > 1) c.duplicated += fate.copies.size() - 1;
            if (fate.reordered && !fate.copies.empty()) ++c.reordered;
        }
        for (const Clock::duration delay : fate.copies) {
            // Each copy takes a fresh order number, so copies due at the same instant leave in the
            // order they were queued. The bytes are copied because buffer is reused on the next
            // read.
            held_.push_back(
                {now + delay, next_order_++, direction, std::vector(bytes.begin(), bytes.end())});
            // std::greater with Held::operator> makes this a min-heap, so front() is the earliest
            // due copy.
            std::push_heap(held_.begin(), held_.end(), std::greater<>());
        }
    }
}

// Forwards every copy due at or before now, earliest first. pop_heap moves that copy to the back,
// where it is forwarded and then removed.
void Relay::release(Clock::time_point now) {
    while (!held_.empty() && held_.front().due <= now) {
        std::pop_heap(held_.begin(), held_.end(), std::greater<>());
        forward(held_.back());
        held_.pop_back();
    }
}

// Server-bound copies go out of the connected back socket. Client-bound copies go to the last
// address heard on the front socket. While client_ still has zero length, no client has spoken,
// and the copy is discarded and not counted as sent. MSG_DONTWAIT keeps a full send buffer from
// blocking the loop.
void Relay::forward(const Held& held) {
    ssize_t n;
    if (held.direction == Direction::ToServer) {
        n = ::send(back_.get(), held.bytes.data(), held.bytes.size(), MSG_DONTWAIT);
    } else {
        if (client_.length == 0) return;
        n = ::sendto(front_.get(), held.bytes.data(), held.bytes.size(), MSG_DONTWAIT,
                     reinterpret_cast<const sockaddr*>(&client_.storage), client_.length);
    }
    // A failed send loses the datagram, as the network would.
    if (n >= 0) ++counts_.lock()->of(held.direction).sent;
}

}  // namespace qnr::relay
