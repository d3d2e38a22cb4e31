#pragma once
// The asymmetric half of the handshake and the random source: X25519 key
// agreement, Ed25519 signatures and the operating system's secure random
// bytes, each behind a small value type so that the handshake code reads as
// the protocol does and tests can feed known keys.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "net/net_error.hpp"

typedef struct evp_pkey_st EVP_PKEY;

namespace vessik::net {

using Key32 = std::array<std::uint8_t, 32>;
using Signature64 = std::array<std::uint8_t, 64>;

// The process-wide source of secure randomness, shared by handle.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // Fills out completely or fails with Crypto.
    virtual NetStatus fill(std::span<std::uint8_t> out) = 0;
};

// The operating system's random source through OpenSSL's DRBG.
class SystemRandom final : public RandomSource {
  public:
    NetStatus fill(std::span<std::uint8_t> out) override;
};

std::shared_ptr<RandomSource> system_random();

namespace detail {
struct PkeyFree {
    void operator()(EVP_PKEY* key) const;
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
}  // namespace detail

class X25519PrivateKey {
  public:
    // 32 random bytes from the source, clamped by X25519 itself.
    static NetResult<X25519PrivateKey> generate(RandomSource& random);
    static NetResult<X25519PrivateKey> from_bytes(const Key32& secret);

    NetResult<Key32> public_key() const;
    // The 32-byte shared secret with the peer's public key. A malformed or
    // low-order peer key (all-zero secret) is Crypto.
    NetResult<Key32> agree(std::span<const std::uint8_t> peer_public) const;

  private:
    explicit X25519PrivateKey(detail::Pkey key) : key_(std::move(key)) {}
    detail::Pkey key_;
};

// True only for a valid signature over message; wrong lengths are false.
bool ed25519_verify(std::span<const std::uint8_t> public_key, std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t> signature);

// The server's long-term signing key.
class Ed25519SigningKey {
  public:
    static NetResult<Ed25519SigningKey> from_seed(const Key32& seed);
    static NetResult<Ed25519SigningKey> generate(RandomSource& random);

    NetResult<Key32> public_key() const;
    NetResult<Signature64> sign(std::span<const std::uint8_t> message) const;
    // The 32-byte seed, for storing the key.
    NetResult<Key32> seed() const;

  private:
    explicit Ed25519SigningKey(detail::Pkey key) : key_(std::move(key)) {}
    detail::Pkey key_;
};

}  // namespace vessik::net
