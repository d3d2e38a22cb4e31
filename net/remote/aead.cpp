/*
 * Encrypts and decrypts caller-owned buffers in place with AES-128-GCM through OpenSSL's EVP
 * interface. create keys two contexts once, one for sealing and one for opening. Each seal or open
 * call then only installs a new nonce before running the AAD, data, final and tag steps. Any
 * OpenSSL step that does not return 1 ends the call with a NetError instead of an exception.
 */
#include "net/remote/aead.hpp"

#include <openssl/evp.h>

#include <climits>

namespace vessik::net {

// Deleter for the Ctx unique_ptr, so each context is released with EVP_CIPHER_CTX_free when its
// owner is destroyed or moved over.
void Aes128Gcm::CtxFree::operator()(EVP_CIPHER_CTX* ctx) const {
    EVP_CIPHER_CTX_free(ctx);
}

Aes128Gcm::Aes128Gcm(Ctx seal_ctx, Ctx open_ctx)
    : seal_ctx_(std::move(seal_ctx)), open_ctx_(std::move(open_ctx)) {}
Aes128Gcm::Aes128Gcm(Aes128Gcm&&) noexcept = default;
Aes128Gcm& Aes128Gcm::operator=(Aes128Gcm&&) noexcept = default;
Aes128Gcm::~Aes128Gcm() = default;

NetResult<Aes128Gcm> Aes128Gcm::create(const AeadKey& key) {
    Ctx seal_ctx(EVP_CIPHER_CTX_new());
    Ctx open_ctx(EVP_CIPHER_CTX_new());
    // Both allocations are checked together; whichever one succeeded is freed by its Ctx on the
    // early return.
    if (!seal_ctx || !open_ctx) return net_fail(NetError::crypto("cannot allocate cipher context"));
    // The 12-byte nonce is GCM's default IV length, so no length control is needed.
    if (EVP_EncryptInit_ex(seal_ctx.get(), EVP_aes_128_gcm(), nullptr, key.data(), nullptr) != 1 ||
        EVP_DecryptInit_ex(open_ctx.get(), EVP_aes_128_gcm(), nullptr, key.data(), nullptr) != 1) {
        return net_fail(NetError::crypto("cannot key AES-128-GCM"));
    }
    return Aes128Gcm(std::move(seal_ctx), std::move(open_ctx));
}

NetResult<AeadTag> Aes128Gcm::seal(const AeadNonce& nonce, std::span<const std::uint8_t> aad,
                                   std::span<std::uint8_t> in_out) {
    // The EVP calls take int lengths, so anything above INT_MAX is refused before the casts below.
    if (in_out.size() > INT_MAX || aad.size() > INT_MAX) {
        return net_fail(NetError::crypto("AES-128-GCM input too long"));
    }
    EVP_CIPHER_CTX* ctx = seal_ctx_.get();
    int len = 0;
    // GCM's final step writes nothing, but the API wants room for a block.
    std::uint8_t spare[16];
    AeadTag tag{};
    // Null cipher and key reuse the key schedule set in create and only install the nonce. The AAD
    // goes in with a null output, then the data is encrypted over itself.
    if (EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce.data()) != 1 ||
        (!aad.empty() &&
         EVP_EncryptUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1) ||
        (!in_out.empty() && EVP_EncryptUpdate(ctx, in_out.data(), &len, in_out.data(),
                                              static_cast<int>(in_out.size())) != 1) ||
        EVP_EncryptFinal_ex(ctx, spare, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()), tag.data()) !=
            1) {
        return net_fail(NetError::crypto("AES-128-GCM sealing failed"));
    }
    return tag;
}

NetResult<std::span<std::uint8_t>> Aes128Gcm::open(const AeadNonce& nonce,
                                                   std::span<const std::uint8_t> aad,
                                                   std::span<std::uint8_t> sealed) {
    // Sizes are checked before splitting. A 15-byte input has no room for the tag; 20 bytes give 4
    // bytes of text with the tag at bytes 4..19.
    if (sealed.size() < kAeadTagSize || sealed.size() > INT_MAX || aad.size() > INT_MAX) {
        return net_fail(NetError::Kind::DecryptionFailed);
    }
    auto text = sealed.first(sealed.size() - kAeadTagSize);
    // OpenSSL wants a writable tag buffer for the SET_TAG control.
    AeadTag tag;
    std::copy(sealed.end() - kAeadTagSize, sealed.end(), tag.begin());
    EVP_CIPHER_CTX* ctx = open_ctx_.get();
    int len = 0;
    std::uint8_t spare[16];
    // The expected tag must be set before EVP_DecryptFinal_ex, the step that compares it. A
    // mismatch fails there, after the text has already been overwritten.
    if (EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce.data()) != 1 ||
        (!aad.empty() &&
         EVP_DecryptUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1) ||
        (!text.empty() && EVP_DecryptUpdate(ctx, text.data(), &len, text.data(),
                                            static_cast<int>(text.size())) != 1) ||
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()), tag.data()) !=
            1 ||
        EVP_DecryptFinal_ex(ctx, spare, &len) != 1) {
        return net_fail(NetError::Kind::DecryptionFailed);
    }
    return text;
}

}  // namespace vessik::net
