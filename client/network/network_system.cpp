/*
 * Drives the client's UDP connection from the network thread. create() builds the ClientSession
 * and then either the socket and first Init for a literal address, or a HostLookup for a name.
 * run() owns an edge-triggered epoll over the outbound queue, the socket and the lookup's eventfd.
 * Each wake drains the ready sources into the session, then lets it act on time and report, and
 * frames the session emits leave through Wire. A resolved name opens its socket mid-run, and that
 * socket joins the poller already running.
 */
#include "client/network/network_system.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/log.hpp"

namespace qnr::client {

namespace {

constexpr const char* kTarget = "qnr_client::network";

using messages::Packet;

Error os_failure(std::string message, int errnum) {
    return Error(std::move(message), os_error_from_errno(errnum));
}

// memcpy reads the storage as the family's own struct; any family other than AF_INET6 is read as
// IPv4, and ports are turned from network to host order.
SocketAddr from_sockaddr(const sockaddr_storage& storage) {
    SocketAddr out;
    if (storage.ss_family == AF_INET6) {
        sockaddr_in6 sa;
        std::memcpy(&sa, &storage, sizeof sa);
        out.ip.v6 = true;
        std::memcpy(out.ip.bytes.data(), &sa.sin6_addr, 16);
        out.port = ntohs(sa.sin6_port);
    } else {
        sockaddr_in sa;
        std::memcpy(&sa, &storage, sizeof sa);
        std::memcpy(out.ip.bytes.data(), &sa.sin_addr, 4);
        out.port = ntohs(sa.sin_port);
    }
    return out;
}

}  // namespace

NetworkSystem::NetworkSystem(std::shared_ptr<const Config> config,
                             std::shared_ptr<NetworkStateAccess> state,
                             std::unique_ptr<ClientSession> session)
    : config_(std::move(config)),
      state_(std::move(state)),
      address_text_(config_->network.server_socket_addr.to_string()),
      session_(std::move(session)) {}

NetworkSystem::~NetworkSystem() = default;

Result<std::unique_ptr<NetworkSystem>> NetworkSystem::create(
    std::shared_ptr<const Config> config, std::shared_ptr<NetworkStateAccess> state,
    LinkTiming timing, HostLookupFn lookup) {
    const ServerAddress& address = config->network.server_socket_addr;
    // A named server's Remote is made again once the name is resolved; this
    // one only holds the place.
    vessik::net::PeerAddress peer;
    // Only a literal address fills this peer; for a name it stays default until on_lookup hands
    // the session the real one.
    if (const SocketAddr* literal = address.literal())
        peer.length = literal->to_sockaddr(peer.storage);

    // The last field is true exactly when the server is given by name.
    SessionSetup setup{address.to_string(), config->network.server_public_key,
                       config->network.handshake_key, address.literal() == nullptr};
    auto session =
        ClientSession::create(std::move(setup), state, std::move(timing), peer, Clock::now());
    if (!session) return std::unexpected(std::move(session.error()));

    std::unique_ptr<NetworkSystem> system(
        new NetworkSystem(std::move(config), std::move(state), std::move(*session)));

    // The socket opens here, before run() has made a poller, so open_socket skips registration and
    // run() adds the socket itself.
    if (const SocketAddr* literal = address.literal()) {
        if (auto opened = system->open_socket(*literal); !opened) {
            return std::unexpected(std::move(opened.error()));
        }
        if (auto queued = system->session_->queue_first_init(); !queued) {
            return std::unexpected(std::move(queued.error()));
        }
    } else {
        // The lookup is only made here; run() starts it after registering its eventfd.
        auto made = HostLookup::create(std::move(lookup));
        if (!made) return std::unexpected(std::move(made.error()));
        system->lookup_ = std::move(*made);
    }
    // Said here, on the main thread, so that it comes before the welcome lines.
    QNR_LOG_INFO(kTarget, "Connecting to the server at {}", system->address_text_);
    system->state_->add_chat_line(
        fmt::format("Connecting to the server at {}…", system->address_text_));
    return system;
}

Result<vessik::net::PeerAddress> NetworkSystem::open_socket(const SocketAddr& server) {
    // Literal addresses keep the IPv4 socket they always had; a name that
    // resolves only to IPv6 gets an IPv6 one.
    const bool v6 = server.ip.v6 && lookup_ != nullptr;
    const char* local_text = v6 ? "[::]:0" : "0.0.0.0:0";
    const std::optional<SocketAddr> local = SocketAddr::parse(local_text);
    if (!local) return fail(fmt::format("Failed to setup a socket to {}", local_text));
    sockaddr_storage local_storage{};
    const socklen_t local_length = local->to_sockaddr(local_storage);

    UniqueFd socket(
        ::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return std::unexpected(os_failure("Failed to bind UDP socket", errno));
    // The move replaces any socket an earlier lookup opened; socket_ is set before bind, so a
    // failed bind or connect leaves it holding that fd, which on_lookup resets.
    socket_ = std::move(socket);
    const int fd = socket_.get();
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local_storage), local_length) != 0) {
        return std::unexpected(os_failure("Failed to bind UDP socket", errno));
    }

    if (log::level_active(log::Level::Info)) {
        auto bound = local_address();
        if (!bound) return fail("Failed to get local address of bound UDP socket", bound.error());
        QNR_LOG_INFO(kTarget, "Local socket bound at {}", bound->to_string());
    }

    vessik::net::PeerAddress peer;
    peer.length = server.to_sockaddr(peer.storage);
    // Connecting the datagram socket fixes the destination for send() in Wire and makes the kernel
    // pass only the server's datagrams to recv().
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer.storage), peer.length) != 0) {
        return std::unexpected(os_failure("Failed to connect to server over UDP", errno));
    }
    if (poller_.valid()) {
        epoll_event event{};
        // Edge-triggered, so drain_inbound must read until EAGAIN or later datagrams raise no new
        // wake.
        event.events = EPOLLIN | EPOLLET;
        event.data.u64 = INBOUND_READY;
        if (::epoll_ctl(poller_.get(), EPOLL_CTL_ADD, fd, &event) != 0) {
            return std::unexpected(
                os_failure("Failed to register INBOUND_READY with the poller", errno));
        }
    }
    return peer;
}

Result<SocketAddr> NetworkSystem::local_address() const {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        return std::unexpected(os_error_from_errno(errno));
    }
    return from_sockaddr(storage);
}

Status NetworkSystem::run() {
    // The poller exists only from here on, which is why a socket opened in create() is added to it
    // below rather than in open_socket.
    poller_ = UniqueFd(::epoll_create1(EPOLL_CLOEXEC));
    if (!poller_.valid()) return std::unexpected(os_failure("Failed to set up the poller", errno));

    std::vector<std::pair<int, std::uint64_t>> sources = {
        {state_->packet_sender().readiness_fd(), OUTBOUND_READY}};
    if (socket_.valid()) sources.emplace_back(socket_.get(), INBOUND_READY);
    if (lookup_) sources.emplace_back(lookup_->readiness_fd(), LOOKUP_READY);
    for (const auto& [fd, token] : sources) {
        epoll_event event{};
        event.events = EPOLLIN | EPOLLET;
        event.data.u64 = token;
        if (::epoll_ctl(poller_.get(), EPOLL_CTL_ADD, fd, &event) != 0) {
            const char* name = token == INBOUND_READY    ? "INBOUND_READY"
                               : token == OUTBOUND_READY ? "OUTBOUND_READY"
                                                         : "LOOKUP_READY";
            return std::unexpected(
                os_failure(fmt::format("Failed to register {} with the poller", name), errno));
        }
    }
    if (lookup_) {
        // name() is non-null here because lookup_ is only made for a server given by name.
        const std::string& host = config_->network.server_socket_addr.name()->host;
        QNR_LOG_DEBUG(kTarget, "Looking up {}", host);
        lookup_->start(host);
    }

    std::array<epoll_event, 128> events;
    for (;;) {
        // Wakes for the session's next deadline (rounded up, so that it is due
        // when the wait ends) or for the next report, whichever comes first.
        const Clock::time_point deadline = session_->next_deadline();
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const int timeout =
            static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, 60'000));
        const int n =
            ::epoll_wait(poller_.get(), events.data(), static_cast<int>(events.size()), timeout);
        if (n < 0) {
            // A signal interrupted the wait; the deadline is simply recomputed.
            if (errno == EINTR) continue;
            session_->report(Clock::now(), true);
            return std::unexpected(os_failure("Failed to poll events", errno));
        }
        for (int i = 0; i < n; ++i) {
            const std::uint64_t token = events[static_cast<std::size_t>(i)].data.u64;
            // Any token other than INBOUND_READY and OUTBOUND_READY is taken as LOOKUP_READY.
            Step step = token == INBOUND_READY    ? drain_inbound()
                        : token == OUTBOUND_READY ? drain_outbound()
                                                  : on_lookup();
            if (!step) return finish(std::move(step.error()));
            // Stop means the session is done: a final report, then shutdown for the other threads.
            if (*step == Flow::Stop) {
                session_->report(Clock::now(), true);
                state_->set_shutdown();
                return {};
            }
        }
        // Runs after every wake, timed out or not, so due Inits, Heartbeats and losses are acted
        // on even while datagrams keep arriving.
        Step step = session_->on_time(Clock::now(), wire_);
        if (!step) return finish(std::move(step.error()));
        session_->report(Clock::now(), false);
    }
}

Status NetworkSystem::finish(Failure failure) {
    session_->report(Clock::now(), true);
    // A non-fatal failure still ends run() with its error but does not set shutdown.
    if (failure.fatal) {
        QNR_LOG_ERROR(kTarget, "{}", failure.error.chained());
        state_->set_shutdown();
    }
    return std::unexpected(std::move(failure.error));
}

void NetworkSystem::Wire::send(std::span<const std::uint8_t> frame, std::string_view packet) {
    if (!system_.socket_.valid()) {
        // A named server not found yet: nobody to send to.
        QNR_LOG_DEBUG(kTarget, "Dropped a {} packet: no server address yet", packet);
        return;
    }
    // A failed send is only logged; lost datagrams are left to the Link's retries and timeouts.
    const ssize_t n = ::send(system_.socket_.get(), frame.data(), frame.size(), 0);
    if (n < 0) {
        QNR_LOG_ERROR(kTarget, "Error sending {} packet: {}", packet, std::strerror(errno));
    }
}

void NetworkSystem::Wire::find_server(bool link_lost) {
    if (!system_.lookup_) return;
    // The reason the last look-up failed is said again after a lost link.
    if (link_lost) system_.lookup_failure_.clear();
    // start() ignores the call while an earlier lookup is still running.
    system_.lookup_->start(system_.config_->network.server_socket_addr.name()->host);
}

NetworkSystem::Step NetworkSystem::on_lookup() {
    std::optional<Result<std::vector<IpAddr>>> answer = lookup_->take();
    // An eventfd wake with no answer waiting changes nothing.
    if (!answer) return Flow::Continue;
    const HostPort& name = *config_->network.server_socket_addr.name();
    if (!*answer) {
        const std::string reason = answer->error().chained();
        QNR_LOG_WARN(kTarget, "Cannot find the server {}: {}", name.host, reason);
        // Repeated failures with the same reason are logged each time but reach the chat once,
        // until a success or a lost link clears lookup_failure_.
        if (reason != lookup_failure_) {
            lookup_failure_ = reason;
            state_->add_chat_line(fmt::format("Cannot find the server {}", name.host));
            state_->add_chat_line(fmt::format("({}); trying again", reason));
        }
        // The Link's next Init deadline starts the next lookup.
        return Flow::Continue;
    }
    lookup_failure_.clear();
    // Prefers the first IPv4 address found, with the port taken from the configured name.
    const SocketAddr found = pick_server_address(**answer, name.port);
    QNR_LOG_INFO(kTarget, "{} is {}", address_text_, found.to_string());
    auto opened = open_socket(found);
    if (!opened) {
        // Not this address, perhaps the next answer's: no reason to end.
        QNR_LOG_ERROR(kTarget, "{}", opened.error().chained());
        state_->add_chat_line(
            fmt::format("Cannot reach {} ({})", found.to_string(), opened.error().plain()));
        // Dropping the half-opened socket makes Wire::send drop frames again and lets the next
        // lookup open a fresh one.
        socket_ = UniqueFd();
        return Flow::Continue;
    }
    // The session gets the connected peer address and can now queue its first Init through wire_.
    return session_->on_server_found(*opened, Clock::now(), wire_);
}

NetworkSystem::Step NetworkSystem::drain_inbound() {
    for (;;) {
        const ssize_t n = ::recv(socket_.get(), buffer_.data(), buffer_.size(), 0);
        if (n < 0) {
            // The socket is drained, so the next datagram raises a new edge.
            if (errno == EAGAIN || errno == EWOULDBLOCK) return Flow::Continue;
            if (errno == EINTR) continue;
            // A datagram of ours that the kernel could not deliver (nobody
            // listens on the server's port yet, or any more) comes back as
            // an ICMP error on the connected socket: the session's timers, not
            // this error, decide what the silence means.
            if (errno == ECONNREFUSED) continue;
            return std::unexpected(
                Failure{os_failure("Failed to receive a datagram", errno), false});
        }
        Step step = session_->on_datagram(
            std::span<std::uint8_t>(buffer_.data(), static_cast<std::size_t>(n)), Clock::now());
        if (!step || *step == Flow::Stop) return step;
    }
}

NetworkSystem::Step NetworkSystem::drain_outbound() {
    // Cleared before popping: a push after this point raises a new edge.
    state_->packet_sender().clear_readiness();
    while (std::optional<Packet> packet = state_->packet_sender().pop()) {
        Step sent = session_->send(*packet, Clock::now(), wire_);
        // A failure or Stop ends the drain at once; run() then returns without sending what is
        // left in the queue.
        if (!sent || *sent == Flow::Stop) return sent;
    }
    return Flow::Continue;
}

}  // namespace qnr::client
