#include "client/network/client_session.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>

#include "common/log.hpp"
#include "net/packets/frame.hpp"
#include "orbit/orbitsim/drift.hpp"

namespace qnr::client {

namespace {

constexpr const char* kTarget = "qnr_client::network";
// Challenges remembered per Remote: with the gaps growing to 15 s, eight
// cover the last two minutes of a handshake.
constexpr std::size_t kRememberedChallenges = 8;
constexpr auto kReportEvery = std::chrono::seconds(60);

// Whether the n-th time something goes on is a time to say so again: the
// 3rd, 6th, 12th, 24th ... so that a long wait is not a wall of chat lines.
bool now_and_then(std::uint64_t n) {
    return n >= 3 && n % 3 == 0 && std::has_single_bit(n / 3);
}

using messages::Packet;
using vessik::net::PROTOCOL_MAGIC;
using vessik::net::PROTOCOL_VERSION;

ClientSession::Failure fatal(Error error) {
    return ClientSession::Failure{std::move(error), true};
}

}  // namespace

ClientSession::ClientSession(SessionSetup setup, std::shared_ptr<NetworkStateAccess> state,
                             vessik::net::Remote remote, const vessik::net::PeerAddress& peer,
                             LinkTiming timing, Clock::time_point now)
    : setup_(std::move(setup)),
      state_(std::move(state)),
      remote_(std::move(remote)),
      peer_(peer),
      link_(std::move(timing), now, setup_.named ? LinkState::Finding : LinkState::Handshaking),
      handshake_started_(now),
      last_report_(now) {}

Result<std::unique_ptr<ClientSession>> ClientSession::create(
    SessionSetup setup, std::shared_ptr<NetworkStateAccess> state, LinkTiming timing,
    const vessik::net::PeerAddress& peer, Clock::time_point now) {
    auto remote = vessik::net::Remote::create(peer, state->random(), vessik::net::Role::Client,
                                              setup.handshake_key);
    if (!remote)
        return std::unexpected(vessik::net::wrap("Failed to create new remote", remote.error()));
    return std::unique_ptr<ClientSession>(new ClientSession(
        std::move(setup), std::move(state), std::move(*remote), peer, std::move(timing), now));
}

Status ClientSession::queue_first_init() {
    auto guard = remote_.lock();
    auto init = guard->create_init_packet();
    if (!init)
        return std::unexpected(vessik::net::wrap("failed to create InitPacket", init.error()));
    if (auto sent = state_->packet_sender().send(Packet(*init)); !sent) {
        return fail("Failed to send Init packet", sent.error().error);
    }
    challenges_.push_back(init->init_nonce);
    return {};
}

ClientSession::Step ClientSession::on_time(Clock::time_point now, SessionOutbox& out) {
    switch (link_.due(now)) {
        case Link::Due::Nothing:
            return Flow::Continue;
        case Link::Due::Init:
            if (link_.state() == LinkState::Finding) {
                // The name is still unknown: look again on the same gaps.
                link_.on_init_sent(now);
                out.find_server(false);
                return Flow::Continue;
            }
            tell_unanswered();
            link_.on_init_sent(now);
            QNR_LOG_DEBUG(kTarget, "No InitAck yet: Init attempt {}", link_.init_attempts());
            return send_init(now, out);
        case Link::Due::Heartbeat:
            return transmit(Packet(messages::HeartbeatPacket{}), now, out);
        case Link::Due::Lost:
            return rejoin(now, out);
    }
    return Flow::Continue;
}

void ClientSession::tell_unanswered() {
    if (answered_) return;
    // After the first few tries, then ever more rarely.
    const std::size_t tried = link_.init_attempts();
    if (!now_and_then(tried)) return;
    QNR_LOG_WARN(kTarget, "The server at {} has not answered {} Init(s)", setup_.address_text,
                 tried);
    state_->add_chat_line(
        fmt::format("Server {} has not answered yet (tried {} times)", setup_.address_text, tried));
}

void ClientSession::tell_wrong_key() {
    QNR_LOG_ERROR(kTarget,
                  "The server at {} does not hold the key in server_public_key: its InitAck "
                  "failed the challenge",
                  setup_.address_text);
    // At once, then after 3, 6, 12 ... refusals: the first words may come
    // before the welcome lines, which push them out of the chat's view.
    const std::uint64_t n = ++wrong_key_answers_;
    if (n != 1 && !now_and_then(n)) return;
    // Short lines: the chat is narrow and cuts long ones off.
    for (const std::string& line :
         {fmt::format("The server at {} does not hold the key", setup_.address_text),
          std::string("in server_public_key ([network] in the config file)."),
          std::string("qnr-server prints its key as \"server_public_key = [...]\""),
          std::string("when it first starts; copy that line. Trying again.")}) {
        state_->add_chat_line(line);
    }
}

ClientSession::Step ClientSession::send_init(Clock::time_point now, SessionOutbox& out) {
    vessik::net::NetResult<messages::InitPacket> init = [&] {
        return remote_.lock()->create_init_packet();
    }();
    if (!init)
        return std::unexpected(
            fatal(vessik::net::wrap("failed to create InitPacket", init.error())));
    challenges_.push_back(init->init_nonce);
    if (challenges_.size() > kRememberedChallenges) challenges_.erase(challenges_.begin());
    return transmit(Packet(*init), now, out);
}

Status ClientSession::renew_remote() {
    auto remote = vessik::net::Remote::create(peer_, state_->random(), vessik::net::Role::Client,
                                              setup_.handshake_key);
    if (!remote)
        return std::unexpected(vessik::net::wrap("Failed to create new remote", remote.error()));
    *remote_.lock() = std::move(*remote);
    challenges_.clear();
    answered_ = false;
    return {};
}

ClientSession::Step ClientSession::rejoin(Clock::time_point now, SessionOutbox& out) {
    ++counters_.links_lost;
    QNR_LOG_WARN(kTarget, "No HeartbeatAck from the server for {} ms; starting a new handshake",
                 link_.timing().heartbeat_timeout.count());
    state_->add_chat_line("Lost the connection to the server; trying again");
    state_->set_link_lost(true);
    handshake_started_ = now;

    if (setup_.named) {
        // The name may point elsewhere by now.
        link_.on_finding(now);
        out.find_server(true);
        return Flow::Continue;
    }
    link_.on_rejoin(now);
    if (auto renewed = renew_remote(); !renewed) {
        return std::unexpected(fatal(std::move(renewed.error())));
    }
    return send_init(now, out);
}

ClientSession::Step ClientSession::on_server_found(const vessik::net::PeerAddress& peer,
                                                   Clock::time_point now, SessionOutbox& out) {
    peer_ = peer;
    if (auto renewed = renew_remote(); !renewed) {
        return std::unexpected(fatal(std::move(renewed.error())));
    }
    handshake_started_ = now;
    link_.on_rejoin(now);
    return send_init(now, out);
}

void ClientSession::count_not_authentic(std::span<const std::uint8_t> datagram) {
    // open_packet gives one reason for all of these; the counter tells a
    // duplicate or replay of a genuine frame from anything else.
    if (const auto clear = vessik::net::read_clear_part(datagram)) {
        auto remote = remote_.lock();
        if (clear->sender() != remote->role() && remote->session_established() &&
            remote->replay_window().check(clear->nonce_counter()) !=
                vessik::net::ReplayWindow::Verdict::Fresh) {
            ++counters_.replayed;
            return;
        }
    }
    ++counters_.not_authentic;
}

ClientSession::Step ClientSession::on_datagram(std::span<std::uint8_t> datagram,
                                               Clock::time_point now) {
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
        return std::unexpected(
            fatal(vessik::net::wrap("Failed to deserialize inbound packet", packet.error())));
    }

    state_->with_server_sync_ms([&](std::int32_t& server_sync_ms) {
        if (auto window = remote_.lock()->clock_window()) {
            server_sync_ms = static_cast<std::int32_t>(static_cast<std::uint32_t>(window->high) -
                                                       static_cast<std::uint32_t>(window->low));
        }
    });

    QNR_LOG_TRACE(kTarget, "PACKET RECEIVED: [{}] {}", opened->sequence_number,
                  packet->debug_string());
    link_.on_frame(now);
    return dispatch(*packet, now);
}

ClientSession::Step ClientSession::accept_init_ack(const messages::InitAckPacket& ack,
                                                   Clock::time_point now) {
    answered_ = true;
    bool wrong_key = false;
    {
        auto remote = remote_.lock();
        if (auto ok = remote->verify_init_ack(setup_.server_public_key, ack); !ok) {
            // Every Init of a handshake carries a fresh challenge, and the
            // server answers each one: an answer to an earlier challenge is
            // merely late. The answer to the latest is still to come.
            std::array<std::uint8_t, 64> signature;
            std::copy(ack.nonce_response_1.begin(), ack.nonce_response_1.end(), signature.begin());
            std::copy(ack.nonce_response_2.begin(), ack.nonce_response_2.end(),
                      signature.begin() + 32);
            const bool late = std::any_of(
                challenges_.begin(), challenges_.end(), [&](const vessik::net::AeadNonce& c) {
                    return vessik::net::ed25519_verify(setup_.server_public_key, c, signature);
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
                fatal(vessik::net::wrap("Failed to compute session key", keyed.error())));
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
    const bool rejoined = counters_.sessions > 0;
    ++counters_.sessions;
    QNR_LOG_INFO(
        kTarget, "{} the server at {} after {} Init(s) in {} ms",
        rejoined ? "Reconnected to" : "Connected to", setup_.address_text, link_.init_attempts(),
        std::chrono::duration_cast<std::chrono::milliseconds>(now - handshake_started_).count());
    link_.on_session(now);
    wrong_key_answers_ = 0;
    state_->add_chat_line(rejoined ? "Reconnected" : "Connected");
    if (rejoined) state_->set_link_lost(false);
    if (auto ok = queue_packet(messages::HeartbeatPacket{}, "Failed to send heartbeat packet");
        !ok) {
        return std::unexpected(fatal(std::move(ok.error())));
    }
    return Flow::Continue;
}

ClientSession::Step ClientSession::apply_checkpoint(const messages::OrbitsimCheckpoint& data) {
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
                                          ? orbit::drift(sky.sim, next, data.position_meters.size())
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

ClientSession::Step ClientSession::dispatch(const Packet& packet, Clock::time_point now) {
    switch (packet.kind()) {
        case Packet::Kind::InitAck:
            if (link_.connected()) break;  // the session key is made already
            return accept_init_ack(*packet.get_if<messages::InitAckPacket>(), now);
        case Packet::Kind::UpgradeRequired:
            QNR_LOG_ERROR(kTarget, "Upgrade Required to version {}",
                          packet.get_if<messages::UpgradeRequiredPacket>()->version);
            return Flow::Stop;
        case Packet::Kind::Heartbeat: {
            if (auto ok = queue_packet(messages::HeartbeatAckPacket{},
                                       "Failed to send HeartbeatAck packet");
                !ok) {
                return std::unexpected(fatal(std::move(ok.error())));
            }
            state_->packet_sender().send_at(Packet(messages::HeartbeatPacket{}),
                                            now + link_.timing().heartbeat_echo);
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

Status ClientSession::queue_packet(Packet packet, const char* failure) {
    if (auto sent = state_->packet_sender().send(std::move(packet)); !sent) {
        return fail(failure, sent.error().error);
    }
    return {};
}

ClientSession::Step ClientSession::transmit(const Packet& packet, Clock::time_point now,
                                            SessionOutbox& out) {
    vessik::net::NetResult<std::vector<std::uint8_t>> frame = [&] {
        return vessik::net::seal_packet(*remote_.lock(), packet, PROTOCOL_MAGIC, PROTOCOL_VERSION);
    }();
    if (!frame) {
        return std::unexpected(
            fatal(vessik::net::wrap("Failed to serialize packet", frame.error())));
    }
    QNR_LOG_TRACE(kTarget, "Sending {}", packet.debug_string());
    out.send(*frame, packet.name());
    if (packet.kind() == Packet::Kind::Heartbeat) {
        ++counters_.heartbeats_sent;
        // Sent or not, it is the one the timeout waits on.
        link_.on_heartbeat_sent(now);
    }
    return Flow::Continue;
}

ClientSession::Step ClientSession::send(const Packet& packet, Clock::time_point now,
                                        SessionOutbox& out) {
    const Packet::Kind kind = packet.kind();
    // A heartbeat (or its answer) queued in a session that has since been
    // lost belongs to no session now: under the handshake key nobody could
    // open it.
    if (!link_.connected() &&
        (kind == Packet::Kind::Heartbeat || kind == Packet::Kind::HeartbeatAck)) {
        QNR_LOG_DEBUG(kTarget, "Dropped a queued {} packet: no session", packet.name());
        return Flow::Continue;
    }
    Step sent = transmit(packet, now, out);
    if (!sent) return sent;
    if (kind == Packet::Kind::Shutdown) {
        QNR_LOG_TRACE(kTarget, "Shutting down (not sending shutdown packet yet).");
        return Flow::Stop;
    }
    return Flow::Continue;
}

ClientSession::Clock::time_point ClientSession::next_deadline() const {
    return std::min(link_.next_deadline(), last_report_ + kReportEvery);
}

void ClientSession::report(Clock::time_point now, bool final) {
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
