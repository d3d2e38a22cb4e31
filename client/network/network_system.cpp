#include "client/network/network_system.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/log.hpp"

namespace qnr::client {

namespace {

constexpr const char* kTarget = "qnr_client::network";
constexpr auto kHeartbeatDelay = std::chrono::seconds(10);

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

}  // namespace

NetworkSystem::NetworkSystem(std::shared_ptr<const Config> config,
                             std::shared_ptr<NetworkStateAccess> state, vessik::net::Remote remote,
                             UniqueFd socket)
    : config_(std::move(config)),
      state_(std::move(state)),
      remote_(std::move(remote)),
      socket_(std::move(socket)),
      server_public_key_(config_->network.server_public_key) {}

NetworkSystem::~NetworkSystem() = default;

Result<std::unique_ptr<NetworkSystem>> NetworkSystem::create(
    std::shared_ptr<const Config> config, std::shared_ptr<NetworkStateAccess> state) {
    const SocketAddr& server = config->network.server_socket_addr;
    vessik::net::PeerAddress peer;
    peer.length = server.to_sockaddr(peer.storage);

    auto remote = vessik::net::Remote::create(peer, state->random(), vessik::net::Role::Client,
                                              config->network.handshake_key);
    if (!remote) return net_failure("Failed to create new remote", remote.error());

    const std::optional<SocketAddr> local = SocketAddr::parse("0.0.0.0:0");
    if (!local) return fail("Failed to setup a socket to 0.0.0.0:0");
    sockaddr_storage local_storage{};
    const socklen_t local_length = local->to_sockaddr(local_storage);

    UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return std::unexpected(os_failure("Failed to bind UDP socket", errno));
    const int fd = socket.get();
    std::unique_ptr<NetworkSystem> system(new NetworkSystem(std::move(config), std::move(state),
                                                            std::move(*remote), std::move(socket)));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local_storage), local_length) != 0) {
        return std::unexpected(os_failure("Failed to bind UDP socket", errno));
    }

    if (log::level_active(log::Level::Info)) {
        auto bound = system->local_address();
        if (!bound) return fail("Failed to get local address of bound UDP socket", bound.error());
        QNR_LOG_INFO(kTarget, "Local socket bound at {}", bound->to_string());
    }

    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer.storage), peer.length) != 0) {
        return std::unexpected(os_failure("Failed to connect to server over UDP", errno));
    }

    {
        auto guard = system->remote_.lock();
        auto init = guard->create_init_packet();
        if (!init) return net_failure("failed to create InitPacket", init.error());
        if (auto sent = system->state_->packet_sender().send(Packet(*init)); !sent) {
            return fail("Failed to send Init packet", sent.error().error);
        }
    }
    return system;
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
    const UniqueFd poller(::epoll_create1(EPOLL_CLOEXEC));
    if (!poller.valid()) return std::unexpected(os_failure("Failed to set up the poller", errno));

    const std::pair<int, std::uint64_t> sources[] = {
        {socket_.get(), INBOUND_READY}, {state_->packet_sender().readiness_fd(), OUTBOUND_READY}};
    for (const auto& [fd, token] : sources) {
        epoll_event event{};
        event.events = EPOLLIN | EPOLLET;
        event.data.u64 = token;
        if (::epoll_ctl(poller.get(), EPOLL_CTL_ADD, fd, &event) != 0) {
            const char* name = token == INBOUND_READY ? "INBOUND_READY" : "OUTBOUND_READY";
            return std::unexpected(
                os_failure(fmt::format("Failed to register {} with the poller", name), errno));
        }
    }

    std::array<epoll_event, 128> events;
    for (;;) {
        const int n =
            ::epoll_wait(poller.get(), events.data(), static_cast<int>(events.size()), -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_failure("Failed to poll events", errno));
        }
        for (int i = 0; i < n; ++i) {
            const std::uint64_t token = events[static_cast<std::size_t>(i)].data.u64;
            Step step = token == INBOUND_READY ? drain_inbound() : drain_outbound();
            if (!step) return finish(std::move(step.error()));
            if (*step == Flow::Stop) {
                state_->set_shutdown();
                return {};
            }
        }
    }
}

Status NetworkSystem::finish(Failure failure) {
    if (failure.fatal) {
        QNR_LOG_ERROR(kTarget, "{}", failure.error.chained());
        state_->set_shutdown();
    }
    return std::unexpected(std::move(failure.error));
}

NetworkSystem::Step NetworkSystem::drain_inbound() {
    for (;;) {
        const ssize_t n = ::recv(socket_.get(), buffer_.data(), buffer_.size(), 0);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return Flow::Continue;
            if (errno == EINTR) continue;
            return std::unexpected(
                Failure{os_failure("Failed to receive a datagram", errno), false});
        }
        Step step = handle_datagram(static_cast<std::size_t>(n));
        if (!step || *step == Flow::Stop) return step;
    }
}

NetworkSystem::Step NetworkSystem::handle_datagram(std::size_t size) {
    const std::span<std::uint8_t> datagram(buffer_.data(), size);
    auto check = vessik::net::check_magic_and_version(PROTOCOL_MAGIC, PROTOCOL_VERSION, datagram);
    if (!check) {
        // Anyone can put a datagram on the wire: a stranger's noise must not
        // end the session.
        QNR_LOG_ERROR(kTarget, "Incoming packet has bad MAGIC and VERSION: {}",
                      check.error().text());
        return Flow::Continue;
    }

    vessik::net::NetResult<vessik::net::OpenedFrame> opened = [&] {
        return vessik::net::open_packet(*remote_.lock(), datagram);
    }();
    if (!opened) {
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
    return dispatch(*packet);
}

NetworkSystem::Step NetworkSystem::dispatch(const Packet& packet) {
    switch (packet.kind()) {
        case Packet::Kind::InitAck: {
            const auto& ack = *packet.get_if<messages::InitAckPacket>();
            {
                auto remote = remote_.lock();
                if (auto ok = remote->verify_init_ack(server_public_key_, ack); !ok) {
                    return std::unexpected(Failure{
                        vessik::net::wrap("Inbound InitAck nonce response is invalid", ok.error()),
                        true});
                }
                if (auto ok = remote->compute_session_key(ack.public_key); !ok) {
                    return std::unexpected(Failure{
                        vessik::net::wrap("Failed to compute session key", ok.error()), true});
                }
                // The key itself never goes into a log.
                QNR_LOG_TRACE(kTarget, "Session key established");
            }
            if (auto ok =
                    send_packet(messages::HeartbeatPacket{}, "Failed to send heartbeat packet");
                !ok) {
                return std::unexpected(Failure{std::move(ok.error()), true});
            }
            return Flow::Continue;
        }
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
                                            PacketSender::Clock::now() + kHeartbeatDelay);
            state_->add_chat_line("thump...");
            return Flow::Continue;
        }
        case Packet::Kind::HeartbeatAck:
            return Flow::Continue;
        case Packet::Kind::OrbitSim: {
            const auto& data = packet.get_if<messages::OrbitSimPacket>()->checkpoint_data;
            if (data.position_meters.size() > orbit::kBodyCount ||
                data.velocity_mps.size() > orbit::kBodyCount) {
                // More entries than bodies: nothing of it can be trusted.
                QNR_LOG_ERROR(kTarget,
                              "Dropped an orbit checkpoint with {} positions and {} velocities",
                              data.position_meters.size(), data.velocity_mps.size());
                return Flow::Continue;
            }
            state_->with_sky([&](orbit::OrbitSim& sim, bool& orbit_synced) {
                // A checkpoint the simulation refuses is logged by it and
                // leaves the sky as it was.
                if (!sim.apply_checkpoint(data)) return;
                orbit_synced = true;
                QNR_LOG_INFO(kTarget, "Synchronized orbit sim");
            });
            return Flow::Continue;
        }
        default:
            QNR_LOG_ERROR(
                kTarget, "{}",
                vessik::net::NetError::of(vessik::net::NetError::Kind::InvalidPacket).text());
            return Flow::Continue;
    }
}

Status NetworkSystem::send_packet(Packet packet, const char* failure) {
    if (auto sent = state_->packet_sender().send(std::move(packet)); !sent) {
        return fail(failure, sent.error().error);
    }
    return {};
}

NetworkSystem::Step NetworkSystem::drain_outbound() {
    // Cleared before popping: a push after this point raises a new edge.
    state_->packet_sender().clear_readiness();
    while (std::optional<Packet> packet = state_->packet_sender().pop()) {
        vessik::net::NetResult<std::vector<std::uint8_t>> frame = [&] {
            return vessik::net::seal_packet(*remote_.lock(), *packet, PROTOCOL_MAGIC,
                                            PROTOCOL_VERSION);
        }();
        if (!frame) {
            return std::unexpected(
                Failure{vessik::net::wrap("Failed to serialize packet", frame.error()), true});
        }
        QNR_LOG_TRACE(kTarget, "Sending {}", packet->debug_string());
        const ssize_t n = ::send(socket_.get(), frame->data(), frame->size(), 0);
        if (n < 0) {
            QNR_LOG_ERROR(kTarget, "Error sending {} packet: {}", packet->name(),
                          std::strerror(errno));
        }
        if (packet->kind() == Packet::Kind::Shutdown) {
            QNR_LOG_TRACE(kTarget, "Shutting down (not sending shutdown packet yet).");
            return Flow::Stop;
        }
    }
    return Flow::Continue;
}

}  // namespace qnr::client
