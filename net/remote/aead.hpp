#pragma once
// AES-128-GCM over caller-owned bytes, in place. A cipher holds one OpenSSL
// context per direction, keyed once, so sealing a frame only sets the nonce:
// re-deriving the key schedule per frame would cost more than the small
// frames themselves.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "net/net_error.hpp"

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace vessik::net {

inline constexpr std::size_t kAeadKeySize = 16;
inline constexpr std::size_t kAeadNonceSize = 12;
inline constexpr std::size_t kAeadTagSize = 16;

using AeadKey = std::array<std::uint8_t, kAeadKeySize>;
using AeadNonce = std::array<std::uint8_t, kAeadNonceSize>;
using AeadTag = std::array<std::uint8_t, kAeadTagSize>;

class Aes128Gcm {
  public:
    // Fails with Crypto when OpenSSL cannot set up the contexts.
    static NetResult<Aes128Gcm> create(const AeadKey& key);

    Aes128Gcm(Aes128Gcm&&) noexcept;
    Aes128Gcm& operator=(Aes128Gcm&&) noexcept;
    ~Aes128Gcm();

    // Encrypts in_out in place and returns the tag.
    NetResult<AeadTag> seal(const AeadNonce& nonce, std::span<const std::uint8_t> aad,
                            std::span<std::uint8_t> in_out);

    // sealed = ciphertext followed by its tag. Decrypts in place and returns
    // the plaintext (sealed without its last 16 bytes). Anything that does not
    // authenticate, including input shorter than a tag, is DecryptionFailed;
    // the bytes are then garbage and must be dropped.
    NetResult<std::span<std::uint8_t>> open(const AeadNonce& nonce,
                                            std::span<const std::uint8_t> aad,
                                            std::span<std::uint8_t> sealed);

  private:
    struct CtxFree {
        void operator()(EVP_CIPHER_CTX* ctx) const;
    };
    using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

    Aes128Gcm(Ctx seal_ctx, Ctx open_ctx);

    Ctx seal_ctx_;
    Ctx open_ctx_;
};

}  // namespace vessik::net
