#include "client/network/network_system.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/log.hpp"

namespace qnr::client {

namespace {

constexpr const char* kTarget = "qnr_client::network";
// Challenges remembered per Remote: with the gaps growing to 15 s, eight
// cover the last two minutes of a handshake.
constexpr std::size_t kRememberedChallenges = 8;
constexpr auto kReportEvery = std::chrono::seconds(60);
// A checkpoint further than this many steps from the local simulation is
// not compared with it.
constexpr std::uint64_t kDriftSteps = 64;

// Whether the n-th time something goes on is a time to say so again: the
// 3rd, 6th, 12th, 24th ... so that a long wait is not a wall of chat lines.
bool now_and_then(std::uint64_t n) {
    return n >= 3 && n % 3 == 0 && std::has_single_bit(n / 3);
}

using messages::Packet;
using vessik::net::PROTOCOL_MAGIC;
using vessik::net::PROTOCOL_VERSION;

Error os_failure(std::string message, int errnum) {
    return Error(std::move(message), os_error_from_errno(errnum));
}

std::unexpected<Error> net_failure(std::string message, const vessik::net::NetError& error) {
    return std::unexpected(vessik::net::wrap(std::move(message), error));
}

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

// How far the local simulation was from the one a checkpoint made of it, in
// metres: the largest distance between a body's two positions, once both
// stand at the same step. Nothing when their steps lie too far apart to
// compare cheaply.
std::optional<double> drift(const orbit::OrbitSim& local, const orbit::OrbitSim& checkpointed,
                            std::size_t listed) {
    const std::uint64_t apart = local.step_count() > checkpointed.step_count()
                                    ? local.step_count() - checkpointed.step_count()
                                    : checkpointed.step_count() - local.step_count();
    if (apart > kDriftSteps) return std::nullopt;
    orbit::OrbitSim ours = local;
    orbit::OrbitSim theirs = checkpointed;
    while (ours.step_count() < theirs.step_count()) ours.step();
    while (theirs.step_count() < ours.step_count()) theirs.step();
    double largest = 0.0;
    for (std::size_t i = 0; i < listed; ++i) {
        const double d = orbit::length(ours.get_body(i).position - theirs.get_body(i).position);
        largest = std::max(largest, d);
    }
    return largest;
}

}  // namespace

NetworkSystem::NetworkSystem(std::shared_ptr<const Config> config,
                             std::shared_ptr<NetworkStateAccess> state, vessik::net::Remote remote,
                             LinkTiming timing)
    : config_(std::move(config)),
      state_(std::move(state)),
      remote_(std::move(remote)),
      address_text_(config_->network.server_socket_addr.to_string()),
      server_public_key_(config_->network.server_public_key),
      link_(std::move(timing), Clock::now()),
      handshake_started_(Clock::now()),
      last_report_(Clock::now()) {}

NetworkSystem::~NetworkSystem() = default;

Result<std::unique_ptr<NetworkSystem>> NetworkSystem::create(
    std::shared_ptr<const Config> config, std::shared_ptr<NetworkStateAccess> state,
    LinkTiming timing, HostLookupFn lookup) {
    const ServerAddress& address = config->network.server_socket_addr;
    // A named server's Remote is made again once the name is resolved; this
    // one only holds the place.
    vessik::net::PeerAddress peer;
    if (const SocketAddr* literal = address.literal())
        peer.length = literal->to_sockaddr(peer.storage);

    auto remote = vessik::net::Remote::create(peer, state->random(), vessik::net::Role::Client,
                                              config->network.handshake_key);
    if (!remote) return net_failure("Failed to create new remote", remote.error());

    std::unique_ptr<NetworkSystem> system(new NetworkSystem(std::move(config), std::move(state),
                                                            std::move(*remote), std::move(timing)));
    system->peer_ = peer;

    if (const SocketAddr* literal = address.literal()) {
        if (auto opened = system->open_socket(*literal); !opened) {
            return std::unexpected(std::move(opened.error()));
        }
        auto guard = system->remote_.lock();
        auto init = guard->create_init_packet();
        if (!init) return net_failure("failed to create InitPacket", init.error());
        if (auto sent = system->state_->packet_sender().send(Packet(*init)); !sent) {
            return fail("Failed to send Init packet", sent.error().error);
        }
        system->challenges_.push_back(init->init_nonce);
    } else {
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

Status NetworkSystem::open_socket(const SocketAddr& server) {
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
    socket_ = std::move(socket);
    server_.reset();
    const int fd = socket_.get();
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local_storage), local_length) != 0) {
        return std::unexpected(os_failure("Failed to bind UDP socket", errno));
    }

    if (log::level_active(log::Level::Info)) {
        auto bound = local_address();
        if (!bound) return fail("Failed to get local address of bound UDP socket", bound.error());
        QNR_LOG_INFO(kTarget, "Local socket bound at {}", bound->to_string());
    }

    peer_ = {};
    peer_.length = server.to_sockaddr(peer_.storage);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer_.storage), peer_.length) != 0) {
        return std::unexpected(os_failure("Failed to connect to server over UDP", errno));
    }
    if (poller_.valid()) {
        epoll_event event{};
        event.events = EPOLLIN | EPOLLET;
        event.data.u64 = INBOUND_READY;
        if (::epoll_ctl(poller_.get(), EPOLL_CTL_ADD, fd, &event) != 0) {
            return std::unexpected(
                os_failure("Failed to register INBOUND_READY with the poller", errno));
        }
    }
    server_ = server;
    return {};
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
        const std::string& host = config_->network.server_socket_addr.name()->host;
        QNR_LOG_DEBUG(kTarget, "Looking up {}", host);
        lookup_->start(host);
    }

    std::array<epoll_event, 128> events;
    for (;;) {
        // Wakes for the Link's next deadline (rounded up, so that it is due
        // when the wait ends) or for the next report, whichever comes first.
        const Clock::time_point deadline =
            std::min(link_.next_deadline(), last_report_ + kReportEvery);
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const int timeout =
            static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, 60'000));
        const int n =
            ::epoll_wait(poller_.get(), events.data(), static_cast<int>(events.size()), timeout);
        if (n < 0) {
            if (errno == EINTR) continue;
            report(true);
            return std::unexpected(os_failure("Failed to poll events", errno));
        }
        for (int i = 0; i < n; ++i) {
            const std::uint64_t token = events[static_cast<std::size_t>(i)].data.u64;
            Step step = token == INBOUND_READY    ? drain_inbound()
                        : token == OUTBOUND_READY ? drain_outbound()
                                                  : on_lookup();
            if (!step) return finish(std::move(step.error()));
            if (*step == Flow::Stop) {
                report(true);
                state_->set_shutdown();
                return {};
            }
        }
        Step step = on_time();
        if (!step) return finish(std::move(step.error()));
        report(false);
    }
}

Status NetworkSystem::finish(Failure failure) {
    report(true);
    if (failure.fatal) {
        QNR_LOG_ERROR(kTarget, "{}", failure.error.chained());
        state_->set_shutdown();
    }
    return std::unexpected(std::move(failure.error));
}

NetworkSystem::Step NetworkSystem::on_time() {
    const Clock::time_point now = Clock::now();
    switch (link_.due(now)) {
        case Link::Due::Nothing:
            return Flow::Continue;
        case Link::Due::Init:
            if (!server_) {
                // The name is still unknown: look again on the same gaps.
                link_.on_init_sent(now);
                if (lookup_ && !lookup_->running()) {
                    lookup_->start(config_->network.server_socket_addr.name()->host);
                }
                return Flow::Continue;
            }
            tell_unanswered();
            link_.on_init_sent(now);
            QNR_LOG_DEBUG(kTarget, "No InitAck yet: Init attempt {}", link_.init_attempts());
            return send_init();
        case Link::Due::Heartbeat:
            return transmit(Packet(messages::HeartbeatPacket{}));
        case Link::Due::Lost:
            return rejoin();
    }
    return Flow::Continue;
}

void NetworkSystem::tell_unanswered() {
    if (answered_) return;
    // After the first few tries, then ever more rarely.
    const std::size_t tried = link_.init_attempts();
    if (!now_and_then(tried)) return;
    QNR_LOG_WARN(kTarget, "The server at {} has not answered {} Init(s)", address_text_, tried);
    state_->add_chat_line(
        fmt::format("Server {} has not answered yet (tried {} times)", address_text_, tried));
}

void NetworkSystem::tell_wrong_key() {
    QNR_LOG_ERROR(kTarget,
                  "The server at {} does not hold the key in server_public_key: its InitAck "
                  "failed the challenge",
                  address_text_);
    // At once, then after 3, 6, 12 ... refusals: the first words may come
    // before the welcome lines, which push them out of the chat's view.
    const std::uint64_t n = ++wrong_key_answers_;
    if (n != 1 && !now_and_then(n)) return;
    // Short lines: the chat is narrow and cuts long ones off.
    for (const std::string& line :
         {fmt::format("The server at {} does not hold the key", address_text_),
          std::string("in server_public_key ([network] in the config file)."),
          std::string("qnr-server prints its key as \"server_public_key = [...]\""),
          std::string("when it first starts; copy that line. Trying again.")}) {
        state_->add_chat_line(line);
    }
}

NetworkSystem::Step NetworkSystem::send_init() {
    vessik::net::NetResult<messages::InitPacket> init = [&] {
        return remote_.lock()->create_init_packet();
    }();
    if (!init) {
        return std::unexpected(
            Failure{vessik::net::wrap("failed to create InitPacket", init.error()), true});
    }
    challenges_.push_back(init->init_nonce);
    if (challenges_.size() > kRememberedChallenges) challenges_.erase(challenges_.begin());
    return transmit(Packet(*init));
}

Status NetworkSystem::renew_remote() {
    auto remote = vessik::net::Remote::create(peer_, state_->random(), vessik::net::Role::Client,
                                              config_->network.handshake_key);
    if (!remote) return net_failure("Failed to create new remote", remote.error());
    *remote_.lock() = std::move(*remote);
    challenges_.clear();
    answered_ = false;
    return {};
}

NetworkSystem::Step NetworkSystem::rejoin() {
    ++counters_.links_lost;
    QNR_LOG_WARN(kTarget, "No HeartbeatAck from the server for {} ms; starting a new handshake",
                 link_.timing().heartbeat_timeout.count());
    state_->add_chat_line("Lost the connection to the server; trying again");
    state_->set_link_lost(true);
    handshake_started_ = Clock::now();
    link_.on_rejoin(handshake_started_);

    if (lookup_) {
        // The name may point elsewhere by now.
        server_.reset();
        lookup_failure_.clear();
        lookup_->start(config_->network.server_socket_addr.name()->host);
        return Flow::Continue;
    }
    if (auto renewed = renew_remote(); !renewed) {
        return std::unexpected(Failure{std::move(renewed.error()), true});
    }
    return send_init();
}

NetworkSystem::Step NetworkSystem::on_lookup() {
    std::optional<Result<std::vector<IpAddr>>> answer = lookup_->take();
    if (!answer) return Flow::Continue;
    const HostPort& name = *config_->network.server_socket_addr.name();
    if (!*answer) {
        const std::string reason = answer->error().chained();
        QNR_LOG_WARN(kTarget, "Cannot find the server {}: {}", name.host, reason);
        if (reason != lookup_failure_) {
            lookup_failure_ = reason;
            state_->add_chat_line(fmt::format("Cannot find the server {}", name.host));
            state_->add_chat_line(fmt::format("({}); trying again", reason));
        }
        // The Link's next Init deadline starts the next lookup.
        return Flow::Continue;
    }
    lookup_failure_.clear();
    const SocketAddr found = pick_server_address(**answer, name.port);
    QNR_LOG_INFO(kTarget, "{} is {}", address_text_, found.to_string());
    if (auto opened = open_socket(found); !opened) {
        // Not this address, perhaps the next answer's: no reason to end.
        QNR_LOG_ERROR(kTarget, "{}", opened.error().chained());
        state_->add_chat_line(
            fmt::format("Cannot reach {} ({})", found.to_string(), opened.error().plain()));
        socket_ = UniqueFd();
        return Flow::Continue;
    }
    if (auto renewed = renew_remote(); !renewed) {
        return std::unexpected(Failure{std::move(renewed.error()), true});
    }
    handshake_started_ = Clock::now();
    link_.on_rejoin(handshake_started_);
    return send_init();
}

NetworkSystem::Step NetworkSystem::drain_inbound() {
    for (;;) {
        const ssize_t n = ::recv(socket_.get(), buffer_.data(), buffer_.size(), 0);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return Flow::Continue;
            if (errno == EINTR) continue;
            // A datagram of ours that the kernel could not deliver (nobody
            // listens on the server's port yet, or any more) comes back as
            // an ICMP error on the connected socket: the Link's timers, not
            // this error, decide what the silence means.
            if (errno == ECONNREFUSED) continue;
            return std::unexpected(
                Failure{os_failure("Failed to receive a datagram", errno), false});
        }
        Step step = handle_datagram(static_cast<std::size_t>(n));
        if (!step || *step == Flow::Stop) return step;
    }
}

void NetworkSystem::count_not_authentic(std::span<const std::uint8_t> datagram) {
    // open_packet gives one reason for all of these; the counter tells a
    // duplicate or replay of a genuine frame from anything else.
    if (datagram.size() >= 16) {
        std::uint64_t counter = 0;  // bytes 8..16, little-endian
        for (std::size_t i = 16; i-- > 8;) counter = counter << 8 | datagram[i];
        auto remote = remote_.lock();
        const bool theirs = (datagram[4] & 1u) != static_cast<std::uint8_t>(remote->role());
        if (theirs && remote->session_established() &&
            remote->replay_window().check(counter) != vessik::net::ReplayWindow::Verdict::Fresh) {
            ++counters_.replayed;
            return;
        }
    }
    ++counters_.not_authentic;
}

NetworkSystem::Step NetworkSystem::handle_datagram(std::size_t size) {
    const std::span<std::uint8_t> datagram(buffer_.data(), size);
    auto check = vessik::net::check_magic_and_version(PROTOCOL_MAGIC, PROTOCOL_VERSION, datagram);
    if (!check) {
        // Anyone can put a datagram on the wire: a stranger's noise must not
        // end the session.
        ++counters_.bad_magic;
        QNR_LOG_ERROR(kTarget, "Incoming packet has bad MAGIC and VERSION: {}",
                      check.error().text());
        return Flow::Continue;
    }

    vessik::net::NetResult<vessik::net::OpenedFrame> opened = [&] {
        return vessik::net::open_packet(*remote_.lock(), datagram);
    }();
    if (!opened) {
        count_not_authentic(datagram);
        QNR_LOG_ERROR(kTarget, "{}", opened.error().text());
        return Flow::Continue;
    }
    auto packet = Packet::decode(opened->body);
    if (!packet) {
        return std::unexpected(Failure{
            vessik::net::wrap("Failed to deserialize inbound packet", packet.error()), true});
    }

    state_->with_server_sync_ms([&](std::int32_t& server_sync_ms) {
        if (auto window = remote_.lock()->clock_window()) {
            server_sync_ms = static_cast<std::int32_t>(static_cast<std::uint32_t>(window->high) -
                                                       static_cast<std::uint32_t>(window->low));
        }
    });

    QNR_LOG_TRACE(kTarget, "PACKET RECEIVED: [{}] {}", opened->sequence_number,
                  packet->debug_string());
    link_.on_frame(Clock::now());
    return dispatch(*packet);
}

NetworkSystem::Step NetworkSystem::accept_init_ack(const messages::InitAckPacket& ack) {
    answered_ = true;
    bool wrong_key = false;
    {
        auto remote = remote_.lock();
        if (auto ok = remote->verify_init_ack(server_public_key_, ack); !ok) {
            // Every Init of a handshake carries a fresh challenge, and the
            // server answers each one: an answer to an earlier challenge is
            // merely late. The answer to the latest is still to come.
            std::array<std::uint8_t, 64> signature;
            std::copy(ack.nonce_response_1.begin(), ack.nonce_response_1.end(), signature.begin());
            std::copy(ack.nonce_response_2.begin(), ack.nonce_response_2.end(),
                      signature.begin() + 32);
            const bool late = std::any_of(
                challenges_.begin(), challenges_.end(), [&](const vessik::net::AeadNonce& c) {
                    return vessik::net::ed25519_verify(server_public_key_, c, signature);
                });
            if (late) {
                ++counters_.late_init_acks;
                QNR_LOG_DEBUG(kTarget, "Dropped an InitAck to an earlier challenge");
                return Flow::Continue;
            }
            // Signed by another key than ours: a server started with a key
            // of its own, or anyone with the public handshake key. Neither
            // ends the game; the player learns which key to give.
            ++counters_.wrong_key;
            wrong_key = true;
        } else if (auto keyed = remote->compute_session_key(ack.public_key); !keyed) {
            return std::unexpected(
                Failure{vessik::net::wrap("Failed to compute session key", keyed.error()), true});
        } else {
            // The key itself never goes into a log.
            QNR_LOG_TRACE(kTarget, "Session key established");
        }
    }
    if (wrong_key) {
        // The chat lock is taken alone, never under the Remote's.
        tell_wrong_key();
        return Flow::Continue;
    }
    const Clock::time_point now = Clock::now();
    const bool rejoined = counters_.sessions > 0;
    ++counters_.sessions;
    QNR_LOG_INFO(
        kTarget, "{} the server at {} after {} Init(s) in {} ms",
        rejoined ? "Reconnected to" : "Connected to", address_text_, link_.init_attempts(),
        std::chrono::duration_cast<std::chrono::milliseconds>(now - handshake_started_).count());
    link_.on_session(now);
    wrong_key_answers_ = 0;
    state_->add_chat_line(rejoined ? "Reconnected" : "Connected");
    if (rejoined) state_->set_link_lost(false);
    if (auto ok = send_packet(messages::HeartbeatPacket{}, "Failed to send heartbeat packet");
        !ok) {
        return std::unexpected(Failure{std::move(ok.error()), true});
    }
    return Flow::Continue;
}

NetworkSystem::Step NetworkSystem::apply_checkpoint(const messages::OrbitsimCheckpoint& data) {
    if (data.position_meters.size() > orbit::kBodyCount ||
        data.velocity_mps.size() > orbit::kBodyCount) {
        // More entries than bodies: nothing of it can be trusted.
        QNR_LOG_ERROR(kTarget, "Dropped an orbit checkpoint with {} positions and {} velocities",
                      data.position_meters.size(), data.velocity_mps.size());
        return Flow::Continue;
    }
    // Judged and applied on a copy, away from the sky's lock. A checkpoint
    // the simulation refuses (one it could not step, say) is logged by it,
    // once, and leaves the sky as it was.
    const SkySnapshot sky = state_->sky();
    orbit::OrbitSim next = sky.sim;
    if (!next.apply_checkpoint(data)) return Flow::Continue;
    const std::optional<double> off = log::level_active(log::Level::Debug) && sky.synced
                                          ? drift(sky.sim, next, data.position_meters.size())
                                          : std::nullopt;
    state_->synchronize_sky(std::move(next));
    ++counters_.checkpoints_applied;
    QNR_LOG_INFO(kTarget, "Synchronized orbit sim");
    if (off) {
        QNR_LOG_DEBUG(kTarget,
                      "Checkpoint at step {}: the local simulation, at step {}, was {:.3f} m off",
                      data.step, sky.sim.step_count(), *off);
    }
    return Flow::Continue;
}

NetworkSystem::Step NetworkSystem::dispatch(const Packet& packet) {
    switch (packet.kind()) {
        case Packet::Kind::InitAck:
            if (link_.connected()) break;  // the session key is made already
            return accept_init_ack(*packet.get_if<messages::InitAckPacket>());
        case Packet::Kind::UpgradeRequired:
            QNR_LOG_ERROR(kTarget, "Upgrade Required to version {}",
                          packet.get_if<messages::UpgradeRequiredPacket>()->version);
            return Flow::Stop;
        case Packet::Kind::Heartbeat: {
            if (auto ok = send_packet(messages::HeartbeatAckPacket{},
                                      "Failed to send HeartbeatAck packet");
                !ok) {
                return std::unexpected(Failure{std::move(ok.error()), true});
            }
            state_->packet_sender().send_at(Packet(messages::HeartbeatPacket{}),
                                            Clock::now() + link_.timing().heartbeat_echo);
            state_->add_chat_line("thump...");
            return Flow::Continue;
        }
        case Packet::Kind::HeartbeatAck:
            if (link_.connected()) {
                ++counters_.heartbeats_answered;
                link_.on_heartbeat_answered();
            }
            return Flow::Continue;
        case Packet::Kind::OrbitSim:
            return apply_checkpoint(packet.get_if<messages::OrbitSimPacket>()->checkpoint_data);
        default:
            break;
    }
    ++counters_.unexpected;
    QNR_LOG_ERROR(kTarget, "{}",
                  vessik::net::NetError::of(vessik::net::NetError::Kind::InvalidPacket).text());
    return Flow::Continue;
}

Status NetworkSystem::send_packet(Packet packet, const char* failure) {
    if (auto sent = state_->packet_sender().send(std::move(packet)); !sent) {
        return fail(failure, sent.error().error);
    }
    return {};
}

NetworkSystem::Step NetworkSystem::transmit(const Packet& packet) {
    vessik::net::NetResult<std::vector<std::uint8_t>> frame = [&] {
        return vessik::net::seal_packet(*remote_.lock(), packet, PROTOCOL_MAGIC, PROTOCOL_VERSION);
    }();
    if (!frame) {
        return std::unexpected(
            Failure{vessik::net::wrap("Failed to serialize packet", frame.error()), true});
    }
    QNR_LOG_TRACE(kTarget, "Sending {}", packet.debug_string());
    if (!socket_.valid()) {
        // A named server not found yet: nobody to send to.
        QNR_LOG_DEBUG(kTarget, "Dropped a {} packet: no server address yet", packet.name());
        return Flow::Continue;
    }
    const ssize_t n = ::send(socket_.get(), frame->data(), frame->size(), 0);
    if (n < 0) {
        QNR_LOG_ERROR(kTarget, "Error sending {} packet: {}", packet.name(), std::strerror(errno));
    }
    if (packet.kind() == Packet::Kind::Heartbeat) {
        ++counters_.heartbeats_sent;
        // Sent or not, it is the one the timeout waits on.
        link_.on_heartbeat_sent(Clock::now());
    }
    return Flow::Continue;
}

NetworkSystem::Step NetworkSystem::drain_outbound() {
    // Cleared before popping: a push after this point raises a new edge.
    state_->packet_sender().clear_readiness();
    while (std::optional<Packet> packet = state_->packet_sender().pop()) {
        const Packet::Kind kind = packet->kind();
        // A heartbeat (or its answer) queued in a session that has since been
        // lost belongs to no session now: under the handshake key nobody
        // could open it.
        if (!link_.connected() &&
            (kind == Packet::Kind::Heartbeat || kind == Packet::Kind::HeartbeatAck)) {
            QNR_LOG_DEBUG(kTarget, "Dropped a queued {} packet: no session", packet->name());
            continue;
        }
        Step sent = transmit(*packet);
        if (!sent) return sent;
        if (kind == Packet::Kind::Shutdown) {
            QNR_LOG_TRACE(kTarget, "Shutting down (not sending shutdown packet yet).");
            return Flow::Stop;
        }
    }
    return Flow::Continue;
}

void NetworkSystem::report(bool final) {
    const Clock::time_point now = Clock::now();
    if (!final && now - last_report_ < kReportEvery) return;
    last_report_ = now;
    if (counters_ == reported_) return;
    const Counters& c = counters_;
    QNR_LOG_INFO(kTarget,
                 "Link{}: {} sessions, {} lost; {} heartbeats sent, {} answered; {} checkpoints "
                 "applied; {} datagrams dropped: {} not Quennar frames, {} not authentic, {} "
                 "replayed, {} late InitAcks, {} InitAcks under another key, {} unexpected",
                 final ? " at the end" : "", c.sessions, c.links_lost, c.heartbeats_sent,
                 c.heartbeats_answered, c.checkpoints_applied, c.dropped(), c.bad_magic,
                 c.not_authentic, c.replayed, c.late_init_acks, c.wrong_key, c.unexpected);
    reported_ = counters_;
}

}  // namespace qnr::client
