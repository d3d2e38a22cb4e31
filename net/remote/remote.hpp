#pragma once
// The Remote: everything one endpoint keeps about its peer. The cryptographic
// state (key slot, nonce sequence, ephemeral key, challenge), the outgoing
// sequence numbers, the three most recent requests (for clock samples), the
// clock-sync window and the replay window over the peer's nonce counter.
//
// Both ends of the protocol are built on it: the client role (nonce prefix
// bit 0 = 1) starts the handshake, the server role (bit 0 = 0) answers it.
// A Remote is not thread-safe; its owner serialises calls with one mutex.

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "net/net_error.hpp"
#include "net/packets/control.hpp"
#include "net/remote/aead.hpp"
#include "net/remote/clock.hpp"
#include "net/remote/keys.hpp"
#include "net/remote/replay.hpp"

namespace vessik::net {

// The key both ends use until the session key exists. A protocol constant;
// callers may take it from their configuration.
inline constexpr AeadKey kDefaultHandshakeKey = {'q', 'n', 'r', '-', 'h', 'a', 'n', 'd',
                                                 's', 'h', 'a', 'k', 'e', '-', 'v', '3'};

enum class Role : std::uint8_t { Server = 0, Client = 1 };

struct PeerAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

struct RequestSlot {
    std::uint32_t sequence_number;
    std::uint32_t send_time;
    bool operator==(const RequestSlot&) const = default;
};

class Remote {
  public:
    static constexpr std::size_t kRequestSlots = 3;

    // Draws the challenge and the nonce prefix from random, generates the
    // ephemeral X25519 key and keys the cipher with handshake_key. Crypto on
    // any failure of the random source or key generation.
    static NetResult<Remote> create(const PeerAddress& peer, std::shared_ptr<RandomSource> random,
                                    Role role, const AeadKey& handshake_key = kDefaultHandshakeKey);

    Remote(Remote&&) noexcept = default;
    Remote& operator=(Remote&&) noexcept = default;

    Role role() const { return role_; }
    const PeerAddress& peer() const { return peer_; }

    // --- counters and clock -------------------------------------------------
    // The current value, then advances (wrapping at 2^32).
    std::uint32_t next_sequence_number();
    void record_request(std::uint32_t sequence_number, std::uint32_t send_time);
    const std::array<RequestSlot, kRequestSlots>& request_slots() const { return slots_; }
    // Send time of the first slot (in slot order) holding sequence_number.
    std::optional<std::uint32_t> request_send_time(std::uint32_t sequence_number) const;
    void clock_sample(std::uint32_t a, std::uint32_t b, std::uint32_t c) { clock_.sample(a, b, c); }
    std::optional<ClockBounds> clock_window() const { return clock_.bounds(); }

    // --- sealing ------------------------------------------------------------
    // Prefix + counter; the counter advances. At 2^64 - 1 the sequence is
    // exhausted: Crypto, counter unchanged.
    NetResult<AeadNonce> next_nonce();
    std::uint64_t nonce_counter() const { return nonce_counter_; }
    const std::array<std::uint8_t, 4>& nonce_prefix() const { return nonce_prefix_; }

    // Under the current key slot (handshake key, then session key).
    NetResult<AeadTag> seal(const AeadNonce& nonce, std::span<const std::uint8_t> aad,
                            std::span<std::uint8_t> in_out) {
        return cipher_.seal(nonce, aad, in_out);
    }
    NetResult<std::span<std::uint8_t>> open(const AeadNonce& nonce,
                                            std::span<const std::uint8_t> aad,
                                            std::span<std::uint8_t> sealed) {
        return cipher_.open(nonce, aad, sealed);
    }

    // The peer's nonce counters seen so far; open_packet consults and moves it.
    const ReplayWindow& replay_window() const { return replay_; }
    ReplayWindow& replay_window() { return replay_; }

    // --- handshake ----------------------------------------------------------
    // Client: our ephemeral public key and a freshly drawn challenge.
    NetResult<InitPacket> create_init_packet();
    // Client: the server's signature must cover exactly the current challenge.
    NetStatus verify_init_ack(std::span<const std::uint8_t> server_public_key,
                              std::span<const std::uint8_t> signature) const;
    NetStatus verify_init_ack(std::span<const std::uint8_t> server_public_key,
                              const InitAckPacket& ack) const;
    // Server: our ephemeral public key and the signature over the client's
    // challenge. The key slot is unchanged, so the answer is sealed under the
    // handshake key; compute_session_key with the client's key follows.
    NetResult<InitAckPacket> answer_init(const InitPacket& init,
                                         const Ed25519SigningKey& signing_key) const;
    // Both roles: consumes the ephemeral key (even on failure), agrees with
    // the peer's public key and puts the first 16 bytes of the shared secret
    // into the key slot.
    NetStatus compute_session_key(std::span<const std::uint8_t> peer_public_key);
    bool session_established() const { return session_; }

  private:
    friend struct RemoteTestAccess;

    Remote(const PeerAddress& peer, std::shared_ptr<RandomSource> random, Role role,
           Aes128Gcm cipher, X25519PrivateKey ephemeral);

    std::shared_ptr<RandomSource> random_;
    Role role_;
    PeerAddress peer_;
    std::array<std::uint8_t, 4> nonce_prefix_{};
    std::uint64_t nonce_counter_ = 0;
    std::optional<X25519PrivateKey> ephemeral_;
    AeadNonce init_nonce_{};
    Aes128Gcm cipher_;
    bool session_ = false;
    std::uint32_t next_sequence_number_ = 1;
    std::uint64_t next_slot_ = 0;
    std::array<RequestSlot, kRequestSlots> slots_{};
    ClockWindow clock_;
    ReplayWindow replay_;
};

}  // namespace vessik::net
