/*
 * Keeps one Session per client address and routes every datagram from the server socket. Frames
 * without the protocol magic are dropped, and wrong-version frames may get an UpgradeRequired
 * answer. Frames from unknown addresses are tried as an Init handshake, and frames from known
 * addresses are opened with that session's Remote and dispatched. on_tick expires silent sessions,
 * sends heartbeats and checkpoints, and logs drop counts at most every 10 s. Admission goes
 * through find_room, which may evict an unconfirmed session. The challenge memory refuses an Init
 * nonce already used, and each refused datagram raises one DropCounts field.
 */
#include "server/session_table.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "net/packets/frame.hpp"
#include "server/address_key.hpp"

namespace qnr::server {

namespace {

constexpr const char* kTarget = "qnr_server::session_table";

using messages::Packet;
using vessik::net::ClearPart;
using vessik::net::kFrameOverhead;
using vessik::net::PeerAddress;
using vessik::net::PROTOCOL_MAGIC;
using vessik::net::PROTOCOL_VERSION;
using vessik::net::Remote;
using vessik::net::Role;

// An Init frame: 48 bytes of frame around the 48-byte packet.
constexpr std::size_t kInitFrameSize = kFrameOverhead + 48;

// Converts floating Seconds to the clock's integer duration; duration_cast truncates toward zero.
Clock::duration to_clock(Seconds s) {
    return std::chrono::duration_cast<Clock::duration>(s);
}

}  // namespace

// idle_timeout is six heartbeat intervals but at least 60 s. unconfirmed_timeout is one interval
// plus the larger of half an interval and 2 s. Example: a 5 s interval gives idle 60 s and
// unconfirmed 5 + 2.5 = 7.5 s; a 2 s interval gives 2 + 2 = 4 s. The other limits keep their
// defaults.
SessionLimits SessionLimits::from(const Options& options) {
    SessionLimits limits;
    limits.heartbeat_interval = options.heartbeat_interval;
    limits.checkpoint_interval = options.checkpoint_interval;
    limits.idle_timeout = std::max(Seconds(60.0), options.heartbeat_interval * 6);
    limits.unconfirmed_timeout =
        options.heartbeat_interval + std::max(options.heartbeat_interval / 2, Seconds(2.0));
    return limits;
}

SessionTable::SessionTable(SessionLimits limits,
                           std::shared_ptr<const vessik::net::Ed25519SigningKey> identity,
                           std::shared_ptr<vessik::net::RandomSource> random,
                           CheckpointSource checkpoint)
    : limits_(limits),
      identity_(std::move(identity)),
      random_(std::move(random)),
      checkpoint_(std::move(checkpoint)),
      challenges_(limits.remembered_challenges) {
    // The handshake key is turned into a cipher once at construction. probe_init reuses it to test
    // Inits without building a Remote.
    auto probe = vessik::net::Aes128Gcm::create(limits_.handshake_key);
    QNR_ASSERT(probe, "AES-128-GCM is unavailable");
    handshake_probe_ = std::make_unique<vessik::net::Aes128Gcm>(std::move(*probe));
}

// Looks up by address_key; the pointer stays valid until that session is erased.
const Session* SessionTable::find(const PeerAddress& address) const {
    auto it = sessions_.find(address_key(address));
    return it == sessions_.end() ? nullptr : &it->second;
}

void SessionTable::on_datagram(const PeerAddress& from, std::span<std::uint8_t> datagram,
                               Clock::time_point now, Outbox& out) {
    // check is a Result of bool: an error means no magic, and false means the magic with another
    // version.
    auto check = vessik::net::check_magic_and_version(PROTOCOL_MAGIC, PROTOCOL_VERSION, datagram);
    if (!check) {
        ++drops_.bad_magic;
        QNR_LOG_DEBUG(kTarget, "Dropped {} bytes from {}: not a Quennar frame", datagram.size(),
                      format_address(from));
        return;
    }
    const std::string key = address_key(from);
    auto it = sessions_.find(key);
    if (!*check) {
        if (datagram.size() < kFrameOverhead) {
            ++drops_.unexpected;
            return;
        }
        answer_wrong_version(from, it == sessions_.end() ? nullptr : &it->second, now, out);
        return;
    }
    if (it == sessions_.end()) {
        // Only a datagram exactly the size of an Init frame (kFrameOverhead + 48) can start a
        // session. Anything else from an unknown address is dropped without being opened.
        if (datagram.size() != kInitFrameSize) {
            ++drops_.no_session;
            QNR_LOG_DEBUG(kTarget, "Dropped {} bytes from {}: no session", datagram.size(),
                          format_address(from));
            return;
        }
        try_handshake(from, datagram, now, out);
        return;
    }

    // Opening decrypts in place; keep what a new handshake would need.
    std::vector<std::uint8_t> init_copy;
    if (datagram.size() == kInitFrameSize) init_copy.assign(datagram.begin(), datagram.end());

    Session& session = it->second;
    auto opened = vessik::net::open_packet(session.remote, datagram);
    if (!opened) {
        // A client that restarted on the same port begins again with an Init.
        if (!init_copy.empty() && try_handshake(from, init_copy, now, out)) return;
        ++drops_.not_authentic;
        QNR_LOG_DEBUG(kTarget, "Dropped a frame from {}: {}", session.address_text,
                      opened.error().text());
        return;
    }
    auto packet = Packet::decode(opened->body);
    if (!packet) {
        ++drops_.undecodable;
        QNR_LOG_WARN(kTarget, "Dropped an undecodable packet from {}: {}", session.address_text,
                     packet.error().text());
        return;
    }
    // The sequence number goes along so that replies can name the request they answer.
    handle_session_packet(key, session, opened->sequence_number, *packet, now, out);
}

// Any authenticated packet refreshes last_heard. The first one confirms the session, restarts its
// heartbeat schedule and sends its first checkpoint, or records it as owed, before the packet
// itself is handled.
void SessionTable::handle_session_packet(const std::string& key, Session& session,
                                         std::uint32_t sequence, const Packet& packet,
                                         Clock::time_point now, Outbox& out) {
    session.last_heard = now;
    if (!session.confirmed) {
        session.confirmed = true;
        session.next_heartbeat = now + to_clock(limits_.heartbeat_interval);
        QNR_LOG_INFO(kTarget, "Session with {} established", session.address_text);
        send_checkpoint(session, now, out);
    }
    switch (packet.kind()) {
        case Packet::Kind::Heartbeat:
            // Replies carry the request's sequence number, passed to seal_packet as in_reply_to.
            send(session, messages::HeartbeatAckPacket{}, sequence, out);
            break;
        case Packet::Kind::HeartbeatAck:
            break;
        case Packet::Kind::Shutdown: {
            // ShutdownComplete is sealed and sent before the erase, because sealing needs the
            // session's Remote.
            send(session, messages::ShutdownCompletePacket{}, sequence, out);
            QNR_LOG_INFO(kTarget, "Session with {} ended: the client shut down",
                         session.address_text);
            sessions_.erase(key);  // session is gone from here on
            break;
        }
        default:
            ++drops_.unexpected;
            QNR_LOG_DEBUG(kTarget, "Ignored an unexpected {} packet from {}", packet.name(),
                          session.address_text);
            break;
    }
}

// Decrypts the bytes after the clear part with the shared handshake cipher, and only when the
// clear part names the client as sender; a frame marked as server-sent is refused like a forged
// one. The body is decoded after the header, and only an InitPacket is accepted.
std::optional<messages::InitPacket> SessionTable::probe_init(std::span<const std::uint8_t> datagram,
                                                             const ClearPart& clear,
                                                             const std::string& address_text) {
    // Opened in a copy: the Remote made for a session opens the datagram again.
    std::array<std::uint8_t, kInitFrameSize> probe;
    // Both callers pass only datagrams of exactly kInitFrameSize, so the copy fills probe exactly.
    std::copy(datagram.begin(), datagram.end(), probe.begin());
    std::optional<std::span<std::uint8_t>> plain;
    if (clear.sender() == Role::Client) {
        if (auto opened = handshake_probe_->open(clear.nonce, clear.aad,
                                                 std::span(probe).subspan(ClearPart::kSize))) {
            plain = *opened;
        }
    }
    if (!plain) {
        ++drops_.not_authentic;
        QNR_LOG_DEBUG(kTarget,
                      "Dropped a 96-byte frame from {}: not an Init under the handshake key",
                      address_text);
        return std::nullopt;
    }
    auto packet = Packet::decode(plain->subspan(vessik::net::Header::kEncodedSize));
    const auto* sent = packet ? packet->get_if<messages::InitPacket>() : nullptr;
    if (!sent) {
        ++drops_.unexpected;
        QNR_LOG_DEBUG(kTarget, "Dropped a handshake frame from {}: not an Init", address_text);
        return std::nullopt;
    }
    return *sent;
}

// Returns true only when the Init was answered, either again for a repeat or with a new session.
// on_datagram uses that to decide whether a frame that failed to open still counts as not
// authentic.
bool SessionTable::try_handshake(const PeerAddress& from, std::span<std::uint8_t> datagram,
                                 Clock::time_point now, Outbox& out) {
    const std::string address_text = format_address(from);
    // Cheap looks first: only an Init that authenticates under the handshake
    // key and carries a challenge not seen before is worth a Remote and its
    // key generation.
    const ClearPart clear = *vessik::net::read_clear_part(datagram);
    const std::optional<messages::InitPacket> probed = probe_init(datagram, clear, address_text);
    if (!probed) return false;
    const messages::InitPacket& init = *probed;
    const std::string key = address_key(from);
    // Compares with the session already at this address, whether or not that session came from
    // this Init.
    if (auto it = sessions_.find(key); it != sessions_.end()) {
        Session::Origin& origin = it->second.origin;
        const bool same =
            origin.challenge == init.init_nonce && origin.client_key == init.public_key;
        // A confirmed session never gets a repeated answer. Example: with three repeats allowed,
        // the fourth identical Init after the first falls through; its nonce is already
        // remembered, so it is dropped as replayed.
        if (same && !it->second.confirmed && origin.repeats_left > 0) {
            // The client did not hear our answer and asks again: the same
            // answer, a bounded number of times, so that a lost InitAck does
            // not lock out a client that repeats its Init as it was.
            --origin.repeats_left;
            ++repeated_inits_;
            out.send(from, origin.answer);
            QNR_LOG_DEBUG(kTarget, "Answered {} again: its Init came again", address_text);
            return true;
        }
        // Only a lower counter under the same nonce prefix is taken as older. A higher counter or
        // another prefix goes on and may replace the session.
        if (!same && clear.nonce_prefix() == origin.nonce_prefix &&
            clear.nonce_counter() < origin.nonce_counter) {
            // An earlier attempt of the handshake that made this session,
            // overtaken on the way: it must not replace the later one.
            ++drops_.stale_init;
            QNR_LOG_DEBUG(kTarget, "Dropped an Init from {} older than its session's",
                          address_text);
            return false;
        }
    }
    // Checked after the repeat case, because a repeated Init carries a nonce already remembered
    // from its first arrival.
    if (challenges_.seen(init.init_nonce)) {
        ++drops_.replayed_init;
        QNR_LOG_DEBUG(kTarget, "Dropped a replayed Init from {}", address_text);
        return false;
    }

    std::string host = host_key(from);
    // Decides admission before any key generation, so a full table costs no Remote.
    const Room room = find_room(key, host, now);
    if (!room.admitted) {
        ++drops_.table_full;
        QNR_LOG_DEBUG(kTarget, "Refused a handshake from {}: {} confirmed sessions is the limit",
                      address_text, limits_.max_sessions);
        return false;
    }

    auto remote = Remote::create(from, random_, Role::Server, limits_.handshake_key);
    if (!remote) {
        QNR_LOG_ERROR(kTarget, "Failed to create a session for {}: {}", address_text,
                      remote.error().text());
        return false;
    }
    // Opened again by the Remote, whose answer names the Init's sequence number.
    auto opened = vessik::net::open_packet(*remote, datagram);
    if (!opened) {
        ++drops_.not_authentic;
        return false;
    }

    auto ack = remote->answer_init(init, *identity_);
    if (!ack) {
        QNR_LOG_ERROR(kTarget, "Failed to answer the Init from {}: {}", address_text,
                      ack.error().text());
        return false;
    }
    // Sealed before the key changes: the client opens it under the handshake key.
    auto frame = vessik::net::seal_packet(*remote, Packet(*ack), PROTOCOL_MAGIC, PROTOCOL_VERSION,
                                          opened->sequence_number);
    if (!frame) {
        QNR_LOG_ERROR(kTarget, "Failed to seal the InitAck for {}: {}", address_text,
                      frame.error().text());
        return false;
    }
    // The challenge is remembered and the answer sent only after key agreement succeeds. A refused
    // public key leaves the nonce unremembered, and nothing goes out.
    if (auto agreed = remote->compute_session_key(init.public_key); !agreed) {
        QNR_LOG_WARN(kTarget, "Refused the Init from {}: {}", address_text, agreed.error().text());
        return false;
    }
    challenges_.remember(init.init_nonce);
    out.send(from, *frame);

    // The victim is erased only after the handshake has succeeded, so a failed Init evicts nobody.
    // It is looked up again by key in case expiry already removed it.
    if (room.evict) {
        if (auto victim = sessions_.find(*room.evict); victim != sessions_.end()) {
            QNR_LOG_DEBUG(kTarget, "Unconfirmed session with {} gave way to {}",
                          victim->second.address_text, address_text);
            sessions_.erase(victim);
        }
    }
    // origin keeps what is needed to spot repeated and stale Inits, together with the sealed
    // answer to resend.
    Session session{std::move(*remote), address_text, std::move(host), now};
    session.origin.challenge = init.init_nonce;
    session.origin.client_key = init.public_key;
    session.origin.nonce_prefix = clear.nonce_prefix();
    session.origin.nonce_counter = clear.nonce_counter();
    session.origin.answer = std::move(*frame);
    session.origin.repeats_left = limits_.init_repeats_answered;
    // Heartbeaten before it is confirmed: the client's first heartbeat may be lost.
    session.next_heartbeat = now + to_clock(limits_.heartbeat_interval);
    // Replaces any session at the same address; find_room admits that case without eviction.
    auto [it, inserted] = sessions_.insert_or_assign(key, std::move(session));
    QNR_LOG_INFO(kTarget, "Handshake with {}{}", address_text,
                 inserted ? "" : " (replaces its earlier session)");
    return true;
}

// Returns whether to admit, and which key, if any, must give way. Confirmed sessions are never
// chosen, and the least recently heard unconfirmed session goes first.
SessionTable::Room SessionTable::find_room(const std::string& key, const std::string& host,
                                           Clock::time_point now) {
    // A new handshake from the same address replaces that address's session.
    if (sessions_.contains(key)) return {true, std::nullopt};
    // On a full table, silent sessions are expired first, so that they free room before anything
    // is evicted.
    if (sessions_.size() >= limits_.max_sessions) expire(now);

    using Entry = decltype(sessions_)::value_type;
    const Entry* oldest = nullptr;
    const Entry* oldest_of_host = nullptr;
    std::size_t of_host = 0;
    const auto older = [](const Entry* a, const Entry& b) {
        return a == nullptr || b.second.last_heard < a->second.last_heard;
    };
    // Only unconfirmed sessions are counted and compared; confirmed ones are skipped.
    for (const Entry& entry : sessions_) {
        if (entry.second.confirmed) continue;
        if (older(oldest, entry)) oldest = &entry;
        if (entry.second.host != host) continue;
        ++of_host;
        if (older(oldest_of_host, entry)) oldest_of_host = &entry;
    }
    // One host cannot hold the table: at its bound its own oldest gives way.
    if (of_host >= limits_.max_unconfirmed_per_host && oldest_of_host) {
        return {true, oldest_of_host->first};
    }
    if (sessions_.size() < limits_.max_sessions) return {true, std::nullopt};
    // On a full table, the least recently heard unconfirmed session of any host gives way. When
    // every session is confirmed, a default Room is returned, which the caller refuses as a full
    // table.
    if (oldest) return {true, oldest->first};
    return {};
}

void SessionTable::answer_wrong_version(const PeerAddress& from, Session* session,
                                        Clock::time_point now, Outbox& out) {
    const std::string address_text = format_address(from);
    const Packet answer(messages::UpgradeRequiredPacket{PROTOCOL_VERSION});
    if (session) {
        // Sessions exist only for clients of our version, so this is someone
        // else's datagram under that client's address. Answering it under the
        // session key would let a spoofer make us end the client's session.
        ++drops_.unexpected;
        QNR_LOG_DEBUG(kTarget, "Dropped a wrong-version datagram from {}, which has a session",
                      address_text);
        return;
    }
    // A stranger's datagram costs us a key pair to answer: a bounded number
    // per second (and only frame-sized ones get here, so the answer is never
    // larger than what provoked it).
    const double elapsed = std::chrono::duration<double>(now - upgrade_refill_).count();
    upgrade_refill_ = now;
    upgrade_tokens_ =
        std::min(limits_.upgrade_answers_per_second,
                 upgrade_tokens_ + std::max(0.0, elapsed) * limits_.upgrade_answers_per_second);
    if (upgrade_tokens_ < 1.0) {
        ++drops_.unexpected;
        return;
    }
    upgrade_tokens_ -= 1.0;
    // A fresh Remote under the handshake key seals the answer, because a stranger has no session
    // key.
    auto remote = Remote::create(from, random_, Role::Server, limits_.handshake_key);
    if (!remote) return;
    auto frame = vessik::net::seal_packet(*remote, answer, PROTOCOL_MAGIC, PROTOCOL_VERSION);
    if (!frame) return;
    QNR_LOG_INFO(kTarget, "{} speaks another protocol version; answering UpgradeRequired",
                 address_text);
    out.send(from, *frame);
}

// A seal failure is logged, and the packet is dropped. The frame goes to the address the session's
// Remote was made for.
void SessionTable::send(Session& session, const Packet& packet,
                        std::optional<std::uint32_t> in_reply_to, Outbox& out) {
    auto frame = vessik::net::seal_packet(session.remote, packet, PROTOCOL_MAGIC, PROTOCOL_VERSION,
                                          in_reply_to);
    if (!frame) {
        QNR_LOG_ERROR(kTarget, "Failed to seal a {} packet for {}: {}", packet.name(),
                      session.address_text, frame.error().text());
        return;
    }
    out.send(session.remote.peer(), *frame);
}

// When the source has no checkpoint, the session owes one, and on_tick retries on every tick.
// next_checkpoint moves only when a checkpoint is actually sent.
void SessionTable::send_checkpoint(Session& session, Clock::time_point now, Outbox& out) {
    std::optional<messages::OrbitsimCheckpoint> checkpoint = checkpoint_();
    if (!checkpoint) {
        session.checkpoint_owed = true;
        return;
    }
    send(session, messages::OrbitSimPacket{std::move(*checkpoint)}, std::nullopt, out);
    session.checkpoint_owed = false;
    session.next_checkpoint = now + to_clock(limits_.checkpoint_interval);
}

void SessionTable::on_tick(Clock::time_point now, Outbox& out) {
    // Expiry runs first, so sessions past their timeout get no further heartbeat.
    expire(now);
    for (auto& [key, session] : sessions_) {
        // Unconfirmed sessions too: a 52-byte heartbeat, smaller than the Init
        // that made the session, whose answer confirms it.
        if (now >= session.next_heartbeat) {
            send(session, messages::HeartbeatPacket{}, std::nullopt, out);
            session.next_heartbeat = now + to_clock(limits_.heartbeat_interval);
        }
        // Checkpoints go only to confirmed sessions. An owed one goes out on the first tick after
        // the source can give one.
        if (!session.confirmed) continue;
        if (session.checkpoint_owed || now >= session.next_checkpoint)
            send_checkpoint(session, now, out);
    }
    report_drops(now);
}

// A session is erased when its silence strictly exceeds its limit; silence exactly equal to the
// limit survives. Example: a confirmed session with a 60 s idle timeout, last heard 60.05 s ago,
// is erased.
void SessionTable::expire(Clock::time_point now) {
    std::erase_if(sessions_, [&](const auto& entry) {
        const Session& s = entry.second;
        const Seconds limit = s.confirmed ? limits_.idle_timeout : limits_.unconfirmed_timeout;
        if (now - s.last_heard <= to_clock(limit)) return false;
        QNR_LOG_INFO(kTarget, "Session with {} expired after {:.0f} s of silence", s.address_text,
                     std::chrono::duration<double>(now - s.last_heard).count());
        return true;
    });
}

// Logs the differences since the previous report, at most every 10 s. The window restarts even
// when there is nothing to report, and no log is written when no drop happened. reported_ then
// catches up with drops_.
void SessionTable::report_drops(Clock::time_point now) {
    if (now - last_report_ < std::chrono::seconds(10)) return;
    last_report_ = now;
    const DropCounts& d = drops_;
    const DropCounts& r = reported_;
    if (d.total() == r.total()) return;
    QNR_LOG_INFO(
        kTarget,
        "Dropped {} datagrams since the last report: {} not Quennar frames, {} not authentic, {} "
        "undecodable, {} without a session, {} replayed Inits, {} stale Inits, {} refused for a "
        "full table, {} unexpected",
        d.total() - r.total(), d.bad_magic - r.bad_magic, d.not_authentic - r.not_authentic,
        d.undecodable - r.undecodable, d.no_session - r.no_session,
        d.replayed_init - r.replayed_init, d.stale_init - r.stale_init, d.table_full - r.table_full,
        d.unexpected - r.unexpected);
    reported_ = drops_;
}

}  // namespace qnr::server
