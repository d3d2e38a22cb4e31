// Known answers through our own wrappers: a wrapper that feeds OpenSSL the
// wrong bytes, or reads them back in the wrong order, fails these.

#include <gtest/gtest.h>

#include "net/remote/aead.hpp"
#include "net/remote/keys.hpp"
#include "net_fixtures.hpp"

namespace {

using namespace vessik::net;
using qnr::test::Bytes;
using qnr::test::hex;
using qnr::test::hex_array;

// seal encrypts data in place and returns the 16-byte tag, and open takes the ciphertext with the
// tag appended and must give back the plaintext.
TEST(Aes128Gcm, VectorsOfTheGcmDefinition) {
    struct Case {
        std::string name, key, iv, plain, aad, cipher, tag;
    };
    const std::string p3 =
        "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449"
        "a6b525"
        "b16aedf5aa0de657ba637b391aafd255";
    const std::string c3 =
        "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac"
        "84aa05"
        "1ba30b396a0aac973d58e091473f5985";
    // zero_key and zero_iv are 32 and 24 hex digits, a 16-byte key and a 12-byte nonce. p3 is 64
    // bytes, four blocks, and its first 120 digits leave 60 bytes that end in a partial block.
    const std::string zero_key(32, '0'), zero_iv(24, '0');
    const std::string key = "feffe9928665731c6d6a8f9467308308", iv = "cafebabefacedbaddecaf888";
    const Case cases[] = {
        {"1: empty", zero_key, zero_iv, "", "", "", "58e2fccefa7e3061367f1d57a4e7455a"},
        {"2: one zero block", zero_key, zero_iv, std::string(32, '0'), "",
         "0388dace60b6a392f328c2b971b2fe78", "ab6e47d42cec13bdf53a67b21257bddf"},
        {"3: four blocks", key, iv, p3, "", c3, "4d5c2af327cd64a62cf35abd2ba6fab4"},
        {"4: partial block with aad", key, iv, p3.substr(0, 120),
         "feedfacedeadbeeffeedfacedeadbeefabaddad2", c3.substr(0, 120),
         "5bc94fbc3221a5db94fae95ae7121a47"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // create can fail, so it is asserted before use; hex_array turns each hex string into the
        // fixed-size array the call takes.
        auto gcm = Aes128Gcm::create(hex_array<16>(c.key));
        ASSERT_TRUE(gcm);
        const auto nonce = hex_array<12>(c.iv);
        const Bytes aad = hex(c.aad);
        Bytes data = hex(c.plain);
        auto tag = gcm->seal(nonce, aad, data);
        ASSERT_TRUE(tag);
        EXPECT_EQ(data, hex(c.cipher));
        EXPECT_EQ(Bytes(tag->begin(), tag->end()), hex(c.tag));

        // Appending the tag forms the input open expects: ciphertext followed by tag.
        data.insert(data.end(), tag->begin(), tag->end());
        auto plain = gcm->open(nonce, aad, data);
        ASSERT_TRUE(plain);
        EXPECT_EQ(Bytes(plain->begin(), plain->end()), hex(c.plain));
    }
}

// Twenty sealed bytes plus the tag make 36. Flipping the low bit of any one of them, changing the
// last byte of the extra data, or passing 15 bytes, fewer than a tag, must each make open fail.
// Each try uses a fresh copy because open is given a mutable buffer.
TEST(Aes128Gcm, OpenRefusesTamperingAndShortInput) {
    auto gcm = Aes128Gcm::create(kDefaultHandshakeKey);
    ASSERT_TRUE(gcm);
    const AeadNonce nonce{};
    const Bytes aad = {1, 2, 3, 4};
    Bytes sealed(20, 0x5A);
    auto tag = gcm->seal(nonce, aad, sealed);
    ASSERT_TRUE(tag);
    sealed.insert(sealed.end(), tag->begin(), tag->end());
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        Bytes copy = sealed;
        copy[i] ^= 0x01;
        auto opened = gcm->open(nonce, aad, copy);
        ASSERT_FALSE(opened) << "flipped byte " << i;
        EXPECT_EQ(opened.error().kind(), NetError::Kind::DecryptionFailed);
    }
    Bytes other_aad = {1, 2, 3, 5};
    Bytes copy = sealed;
    EXPECT_FALSE(gcm->open(nonce, other_aad, copy));
    Bytes short_input(15, 0);
    EXPECT_FALSE(gcm->open(nonce, aad, short_input));
}

// Fixed private keys must yield the listed public keys, and each side's agreement with the other's
// public key must give the same listed secret.
TEST(X25519, Rfc7748Section6_1) {
    auto alice = X25519PrivateKey::from_bytes(
        hex_array<32>("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
    auto bob = X25519PrivateKey::from_bytes(
        hex_array<32>("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
    ASSERT_TRUE(alice && bob);
    const auto alice_public =
        hex_array<32>("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    const auto bob_public =
        hex_array<32>("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    EXPECT_EQ(alice->public_key(), alice_public);
    EXPECT_EQ(bob->public_key(), bob_public);
    const auto shared =
        hex_array<32>("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    EXPECT_EQ(alice->agree(bob_public), shared);
    EXPECT_EQ(bob->agree(alice_public), shared);
}

// A peer key one byte short and the point the inline comment names must both be refused with kind
// Crypto rather than returning a secret.
TEST(X25519, BadPeerKeysAreCryptoErrors) {
    auto key = X25519PrivateKey::generate(*system_random());
    ASSERT_TRUE(key);
    const Bytes short_key(31, 9);
    const Bytes low_order(32, 0);  // the identity point: an all-zero secret
    for (const Bytes& peer : {short_key, low_order}) {
        auto shared = key->agree(peer);
        ASSERT_FALSE(shared);
        EXPECT_EQ(shared.error().kind(), NetError::Kind::Crypto);
    }
}

TEST(Ed25519, Rfc8032Section7_1Tests1To3) {
    struct Case {
        const char* secret;
        const char* public_key;
        const char* message;
        const char* signature;
    };
    const Case cases[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701"
         "cf9b4"
         "6bd25bf5f0595bbe24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d"
         "0f11d"
         "8c387b2eaeb4302aeeb00d291612bb0c00"},
        {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
         "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f7609"
         "84dc6"
         "594a7c15e9716ed28dc027beceea1ec40a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.public_key);
        // from_seed takes the 32-byte secret, and public_key and sign may fail, so each is
        // asserted before its bytes are compared with the expected key and 64-byte signature.
        auto key = Ed25519SigningKey::from_seed(hex_array<32>(c.secret));
        ASSERT_TRUE(key);
        const Bytes pub = hex(c.public_key), msg = hex(c.message), sig = hex(c.signature);
        const auto derived = key->public_key();
        ASSERT_TRUE(derived);
        EXPECT_EQ(Bytes(derived->begin(), derived->end()), pub);
        auto signed_msg = key->sign(msg);
        ASSERT_TRUE(signed_msg);
        EXPECT_EQ(Bytes(signed_msg->begin(), signed_msg->end()), sig);
        EXPECT_TRUE(ed25519_verify(pub, msg, sig));

        // Verification must reject the same signature over a message with one byte added, a
        // signature cut to 63 bytes, and a public key cut to 31 bytes.
        Bytes other = msg;
        other.push_back(0);
        EXPECT_FALSE(ed25519_verify(pub, other, sig));
        EXPECT_FALSE(ed25519_verify(pub, msg, std::span(sig).first(63)));
        EXPECT_FALSE(ed25519_verify(std::span(pub).first(31), msg, sig));
    }
}

}  // namespace
