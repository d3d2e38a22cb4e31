/*
 * Implements X25519 key agreement, Ed25519 signing and verification, and secure random bytes on
 * OpenSSL's EVP_PKEY interface. Each key type owns one EVP_PKEY through a unique_ptr whose deleter
 * frees it. generate draws 32 bytes from a RandomSource, loads them through the same path as
 * from_bytes or from_seed, then wipes its local copy. Failures become Crypto errors, except in
 * ed25519_verify, which answers only true or false.
 */
#include "net/remote/keys.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

namespace vessik::net {

namespace detail {
void PkeyFree::operator()(EVP_PKEY* key) const {
    EVP_PKEY_free(key);
}
}  // namespace detail

namespace {

struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};

// Loads 32 raw bytes as a private key of the given EVP type; what only names the curve in the
// error text.
NetResult<detail::Pkey> private_from_bytes(int type, const Key32& secret, const char* what) {
    detail::Pkey key(EVP_PKEY_new_raw_private_key(type, nullptr, secret.data(), secret.size()));
    if (!key)
        return net_fail(NetError::crypto(std::string("cannot load ") + what + " private key"));
    return key;
}

NetResult<Key32> raw_public(EVP_PKEY* key) {
    Key32 out{};
    std::size_t len = out.size();
    if (EVP_PKEY_get_raw_public_key(key, out.data(), &len) != 1) {
        return net_fail(NetError::crypto("cannot compute public key"));
    }
    // Both curves have 32-byte public keys; anything else means a broken library.
    if (len != out.size()) {
        return net_fail(NetError::slice("could not convert slice to array of 32 bytes"));
    }
    return out;
}

NetResult<Key32> random_secret(RandomSource& random) {
    Key32 secret{};
    // A failing source passes its own error up unchanged.
    if (auto filled = random.fill(secret); !filled) return std::unexpected(filled.error());
    return secret;
}

}  // namespace

NetStatus SystemRandom::fill(std::span<std::uint8_t> out) {
    // RAND_bytes takes an int length, so larger requests fail before the cast instead of being
    // truncated.
    if (out.size() > INT_MAX || RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
        return net_fail(NetError::crypto("the system random source failed"));
    }
    return {};
}

std::shared_ptr<RandomSource> system_random() {
    // The static is built once, so every call returns a handle to the same SystemRandom.
    static const std::shared_ptr<RandomSource> source = std::make_shared<SystemRandom>();
    return source;
}

NetResult<X25519PrivateKey> X25519PrivateKey::generate(RandomSource& random) {
    auto secret = random_secret(random);
    if (!secret) return std::unexpected(secret.error());
    auto key = from_bytes(*secret);
    // The local secret is wiped whether or not loading succeeded; key already holds the result.
    OPENSSL_cleanse(secret->data(), secret->size());
    return key;
}

NetResult<X25519PrivateKey> X25519PrivateKey::from_bytes(const Key32& secret) {
    auto key = private_from_bytes(EVP_PKEY_X25519, secret, "X25519");
    if (!key) return std::unexpected(key.error());
    return X25519PrivateKey(std::move(*key));
}

NetResult<Key32> X25519PrivateKey::public_key() const {
    return raw_public(key_.get());
}

NetResult<Key32> X25519PrivateKey::agree(std::span<const std::uint8_t> peer_public) const {
    // The length is checked up front, so a short or long key is reported before OpenSSL is asked
    // to parse it.
    if (peer_public.size() != 32)
        return net_fail(NetError::crypto("X25519 public key must be 32 bytes"));
    detail::Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer_public.data(),
                                                  peer_public.size()));
    if (!peer) return net_fail(NetError::crypto("cannot load X25519 public key"));
    // The derive context is built from our private key and then given the peer key. The output
    // length must come back as exactly 32.
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key_.get(), nullptr));
    Key32 shared{};
    std::size_t len = shared.size();
    // OpenSSL refuses an all-zero result, which a low-order peer key produces.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
        EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(ctx.get(), shared.data(), &len) != 1 || len != shared.size()) {
        return net_fail(NetError::crypto("X25519 key agreement failed"));
    }
    return shared;
}

bool ed25519_verify(std::span<const std::uint8_t> public_key, std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t> signature) {
    if (public_key.size() != 32 || signature.size() != 64) return false;
    detail::Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(),
                                                 public_key.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!key || !ctx) return false;
    // Ed25519 uses the one-shot EVP_DigestVerify with no digest given to the init call. Any step
    // that does not return 1 yields false.
    return EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(),
                            message.size()) == 1;
}

NetResult<Ed25519SigningKey> Ed25519SigningKey::from_seed(const Key32& seed) {
    auto key = private_from_bytes(EVP_PKEY_ED25519, seed, "Ed25519");
    if (!key) return std::unexpected(key.error());
    return Ed25519SigningKey(std::move(*key));
}

NetResult<Ed25519SigningKey> Ed25519SigningKey::generate(RandomSource& random) {
    auto seed = random_secret(random);
    if (!seed) return std::unexpected(seed.error());
    auto key = from_seed(*seed);
    // As in X25519 generation, the seed is wiped whether or not from_seed succeeded.
    OPENSSL_cleanse(seed->data(), seed->size());
    return key;
}

NetResult<Key32> Ed25519SigningKey::public_key() const {
    return raw_public(key_.get());
}

NetResult<Key32> Ed25519SigningKey::seed() const {
    Key32 out{};
    std::size_t len = out.size();
    // For Ed25519 the raw private key OpenSSL exports is the 32-byte seed, so from_seed(seed())
    // rebuilds the same key.
    if (EVP_PKEY_get_raw_private_key(key_.get(), out.data(), &len) != 1 || len != out.size()) {
        return net_fail(NetError::crypto("cannot export Ed25519 private key"));
    }
    return out;
}

NetResult<Signature64> Ed25519SigningKey::sign(std::span<const std::uint8_t> message) const {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    Signature64 sig{};
    std::size_t len = sig.size();
    // Signing is one-shot, as in verification; a result other than 64 bytes counts as failure.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig.data(), &len, message.data(), message.size()) != 1 ||
        len != sig.size()) {
        return net_fail(NetError::crypto("Ed25519 signing failed"));
    }
    return sig;
}

}  // namespace vessik::net
