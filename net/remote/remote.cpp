/*
 * Builds and drives one peer's state. create draws the nonce prefix and challenge, generates the
 * ephemeral X25519 key and keys the cipher with the handshake key. The client calls
 * create_init_packet and verify_init_ack, the server calls answer_init, and both then call
 * compute_session_key, which swaps in the session cipher and clears the replay window. A
 * three-entry ring of requests supplies send times for clock samples.
 */
#include "net/remote/remote.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/panic.hpp"

namespace vessik::net {

Remote::Remote(const PeerAddress& peer, std::shared_ptr<RandomSource> random, Role role,
               Aes128Gcm cipher, X25519PrivateKey ephemeral)
    : random_(std::move(random)),
      role_(role),
      peer_(peer),
      ephemeral_(std::move(ephemeral)),
      cipher_(std::move(cipher)) {}

NetResult<Remote> Remote::create(const PeerAddress& peer, std::shared_ptr<RandomSource> random,
                                 Role role, const AeadKey& handshake_key) {
    QNR_ASSERT(random != nullptr, "a Remote needs a random source");
    AeadNonce init_nonce{};
    if (auto ok = random->fill(init_nonce); !ok) return std::unexpected(ok.error());
    std::array<std::uint8_t, 4> prefix{};
    if (auto ok = random->fill(prefix); !ok) return std::unexpected(ok.error());
    // Bit 0 tells the two directions apart, so client and server never seal
    // under the same nonce even while they share the handshake key.
    prefix[0] = static_cast<std::uint8_t>((prefix[0] & 0xFE) | static_cast<std::uint8_t>(role));
    auto ephemeral = X25519PrivateKey::generate(*random);
    if (!ephemeral) return std::unexpected(ephemeral.error());
    auto cipher = Aes128Gcm::create(handshake_key);
    if (!cipher) return std::unexpected(cipher.error());

    Remote remote(peer, std::move(random), role, std::move(*cipher), std::move(*ephemeral));
    remote.init_nonce_ = init_nonce;
    remote.nonce_prefix_ = prefix;
    const std::uint32_t now = protocol_clock();
    // Until real requests are recorded, each slot holds sequence number 0 with the creation time.
    for (auto& slot : remote.slots_) slot = {0, now};
    return remote;
}

std::uint32_t Remote::next_sequence_number() {
    return next_sequence_number_++;
}

void Remote::record_request(std::uint32_t sequence_number, std::uint32_t send_time) {
    slots_[next_slot_] = {sequence_number, send_time};
    // The slots form a ring, so the oldest of the three entries is overwritten. For example, after
    // writing slot 2 the index returns to 0.
    next_slot_ = (next_slot_ + 1) % kRequestSlots;
}

std::optional<std::uint32_t> Remote::request_send_time(std::uint32_t sequence_number) const {
    for (const auto& slot : slots_) {
        if (slot.sequence_number == sequence_number) return slot.send_time;
    }
    return std::nullopt;
}

NetResult<AeadNonce> Remote::next_nonce() {
    // The maximum value itself is never used, so one prefix yields at most 2^64 - 1 nonces.
    if (nonce_counter_ == std::numeric_limits<std::uint64_t>::max()) {
        return net_fail(NetError::crypto("nonce sequence exhausted"));
    }
    AeadNonce nonce;
    std::memcpy(nonce.data(), nonce_prefix_.data(), 4);
    // Little-endian host (the record library checks): the counter copies as is.
    std::memcpy(nonce.data() + 4, &nonce_counter_, 8);
    ++nonce_counter_;
    return nonce;
}

NetResult<InitPacket> Remote::create_init_packet() {
    if (!ephemeral_) return net_fail(NetError::general("Ephemeral private key already used."));
    auto public_key = ephemeral_->public_key();
    if (!public_key) return std::unexpected(public_key.error());
    AeadNonce fresh{};
    // A new challenge is drawn on each call, so verify_init_ack only accepts a signature over the
    // most recent one.
    if (auto ok = random_->fill(fresh); !ok) return std::unexpected(ok.error());
    init_nonce_ = fresh;
    return InitPacket{*public_key, init_nonce_};
}

NetStatus Remote::verify_init_ack(std::span<const std::uint8_t> server_public_key,
                                  std::span<const std::uint8_t> signature) const {
    if (!ed25519_verify(server_public_key, init_nonce_, signature)) {
        return net_fail(NetError::Kind::RemoteFailedChallenge);
    }
    return {};
}

NetStatus Remote::verify_init_ack(std::span<const std::uint8_t> server_public_key,
                                  const InitAckPacket& ack) const {
    const Signature64 signature = ack.signature();
    return verify_init_ack(server_public_key, signature);
}

NetResult<InitAckPacket> Remote::answer_init(const InitPacket& init,
                                             const Ed25519SigningKey& signing_key) const {
    if (!ephemeral_) return net_fail(NetError::general("Ephemeral private key already used."));
    auto public_key = ephemeral_->public_key();
    if (!public_key) return std::unexpected(public_key.error());
    auto signature = signing_key.sign(init.init_nonce);
    if (!signature) return std::unexpected(signature.error());
    InitAckPacket ack;
    ack.public_key = *public_key;
    // The 64-byte signature is split across the packet's two 32-byte response fields, first half
    // then second.
    std::copy_n(signature->begin(), 32, ack.nonce_response_1.begin());
    std::copy_n(signature->begin() + 32, 32, ack.nonce_response_2.begin());
    return ack;
}

NetStatus Remote::compute_session_key(std::span<const std::uint8_t> peer_public_key) {
    // Taken out first: a failed agreement still uses the key up, so it can
    // never serve a second attempt.
    std::optional<X25519PrivateKey> ephemeral = std::move(ephemeral_);
    // A moved-from optional stays engaged, so this reset is what makes a later call see no key.
    ephemeral_.reset();
    if (!ephemeral) return net_fail(NetError::general("Ephemeral private key was already used."));
    auto shared = ephemeral->agree(peer_public_key);
    if (!shared) return std::unexpected(shared.error());
    AeadKey session{};
    // Only the first 16 of the 32 shared bytes key AES-128. Both copies are wiped before the
    // cipher result is checked.
    std::copy_n(shared->begin(), session.size(), session.begin());
    auto cipher = Aes128Gcm::create(session);
    OPENSSL_cleanse(shared->data(), shared->size());
    OPENSSL_cleanse(session.data(), session.size());
    // On failure the previous cipher and the session_ flag are left as they were.
    if (!cipher) return std::unexpected(cipher.error());
    cipher_ = std::move(*cipher);
    session_ = true;
    // Counters seen under the handshake key say nothing about the session.
    replay_ = ReplayWindow{};
    return {};
}

}  // namespace vessik::net
