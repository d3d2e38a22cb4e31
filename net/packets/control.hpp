#pragma once
// Payload records of the protocol layer's own messages: the handshake, the
// version check, keep-alive and shutdown. The game's message set embeds them
// as its first seven variants.
//
// Every payload record offers the same small surface, which the message set
// relies on: kName, encoded_size(), encode(Writer&), decode(Reader&) and
// debug_string().

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/remote/aead.hpp"
#include "net/remote/keys.hpp"
#include "record/record.hpp"

namespace vessik::net {

// A record without fields: it encodes to nothing and shows as its name.
template <class Derived>
struct FieldlessRecord {
    static constexpr std::uint64_t encoded_size() { return 0; }
    void encode(record::Writer&) const {}
    static Derived decode(record::Reader&) { return Derived{}; }
    std::string debug_string() const { return std::string(Derived::kName); }
    bool operator==(const FieldlessRecord&) const = default;
};

// The client's challenge and its ephemeral X25519 public key.
struct InitPacket {
    static constexpr std::string_view kName = "InitPacket";
    Key32 public_key{};
    AeadNonce init_nonce{};

    static constexpr std::uint64_t encoded_size() { return 32 + 12; }
    void encode(record::Writer& w) const;
    static InitPacket decode(record::Reader& r);
    std::string debug_string() const;
    bool operator==(const InitPacket&) const = default;
};

// The server's X25519 public key and its Ed25519 signature over the
// challenge, split into two halves.
struct InitAckPacket {
    static constexpr std::string_view kName = "InitAckPacket";
    Key32 public_key{};
    Key32 nonce_response_1{};
    Key32 nonce_response_2{};

    Signature64 signature() const;
    static constexpr std::uint64_t encoded_size() { return 3 * 32; }
    void encode(record::Writer& w) const;
    static InitAckPacket decode(record::Reader& r);
    std::string debug_string() const;
    bool operator==(const InitAckPacket&) const = default;
};

struct UpgradeRequiredPacket {
    static constexpr std::string_view kName = "UpgradeRequiredPacket";
    std::uint32_t version = 0;

    static constexpr std::uint64_t encoded_size() { return 4; }
    void encode(record::Writer& w) const { w.u32(version); }
    static UpgradeRequiredPacket decode(record::Reader& r) { return {r.u32()}; }
    std::string debug_string() const;
    bool operator==(const UpgradeRequiredPacket&) const = default;
};

struct HeartbeatPacket : FieldlessRecord<HeartbeatPacket> {
    static constexpr std::string_view kName = "HeartbeatPacket";
};
struct HeartbeatAckPacket : FieldlessRecord<HeartbeatAckPacket> {
    static constexpr std::string_view kName = "HeartbeatAckPacket";
};
struct ShutdownPacket : FieldlessRecord<ShutdownPacket> {
    static constexpr std::string_view kName = "ShutdownPacket";
};
struct ShutdownCompletePacket : FieldlessRecord<ShutdownCompletePacket> {
    static constexpr std::string_view kName = "ShutdownCompletePacket";
};

}  // namespace vessik::net
