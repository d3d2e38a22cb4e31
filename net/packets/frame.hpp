#pragma once
// The datagram frame: one packet per UDP datagram.
//
//   offset  size  content                                    protection
//   0       4     u32 LE: magic | version                    clear, associated data
//   4       12    nonce: 4-byte prefix, u64 LE counter       clear
//   16      16    Header                                     encrypted
//   32      n     the packet, record-encoded                 encrypted
//   32+n    16    AES-128-GCM tag
//
// Receiving runs check_magic_and_version, then open_packet (under the
// Remote's lock), then decodes the body after the lock is released. Sending
// runs seal_packet under the lock, then the socket send.

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "net/net_error.hpp"
#include "net/remote/remote.hpp"
#include "record/record.hpp"

namespace vessik::net {

inline constexpr std::uint32_t PROTOCOL_MAGIC = 0x9F38C000;
inline constexpr std::uint32_t PROTOCOL_VERSION = 3;
inline constexpr std::size_t kFrameOverhead = 48;
inline constexpr std::size_t kReceiveBufferSize = 2000;

struct Header {
    static constexpr std::size_t kEncodedSize = 16;
    // What the client always sends; the received values are not interpreted.
    static constexpr std::uint16_t kRecvWindowSize = 1500;
    static constexpr std::uint8_t kFlags = 3;

    std::uint32_t timestamp = 0;
    std::uint32_t sequence_number = 0;
    std::optional<std::uint32_t> in_reply_to;  // 0 on the wire
    std::uint16_t recv_window_size = kRecvWindowSize;
    std::uint8_t flags = kFlags;
    std::uint8_t reserved = 0;

    void encode(record::Writer& w) const;
    // The same 16 bytes into a fixed-size buffer.
    void pack(std::span<std::uint8_t, kEncodedSize> out) const;
    static Header decode(record::Reader& r);
    bool operator==(const Header&) const = default;
};

// True when magic and version match, false when only the magic does (after
// a debug line); InvalidPacket when the datagram is too short or the magic
// differs.
NetResult<bool> check_magic_and_version(std::uint32_t magic, std::uint32_t version,
                                        std::span<const std::uint8_t> datagram);

// The frame's clear bytes, readable without a key: the word that is the
// associated data, and the nonce, whose prefix carries the sender's role and
// whose counter the replay window watches. Nothing here is authentic until
// the frame opens.
struct ClearPart {
    static constexpr std::size_t kSize = 16;

    std::array<std::uint8_t, 4> aad;
    AeadNonce nonce;

    // Bit 0 of the nonce prefix.
    Role sender() const { return (nonce[0] & 1u) != 0 ? Role::Client : Role::Server; }
    std::array<std::uint8_t, 4> nonce_prefix() const;
    std::uint64_t nonce_counter() const;
};

// The clear part of a datagram of at least ClearPart::kSize bytes; nothing
// for a shorter one.
std::optional<ClearPart> read_clear_part(std::span<const std::uint8_t> datagram);

// What a packet type offers to the framing.
template <class P>
concept SealablePacket = requires(const P& p, record::Writer& w) {
    { p.encoded_size() } -> std::convertible_to<std::uint64_t>;
    p.encode(w);
    { p.expects_answer() } -> std::convertible_to<bool>;
};

// The packet as the framing sees it, without knowing its type.
struct FrameBody {
    std::uint64_t size;
    bool expects_answer;
    const void* packet;
    void (*encode)(const void* packet, record::Writer& w);
};

NetResult<std::vector<std::uint8_t>> seal_frame(Remote& remote, const FrameBody& body,
                                                std::uint32_t magic, std::uint32_t version,
                                                std::optional<std::uint32_t> in_reply_to);

// Builds the complete frame of 48 + n bytes in one buffer and seals it in
// place. in_reply_to names the peer packet this one answers; the client never
// sets it. Mutates the Remote (sequence number, nonce, request slots); what
// was consumed before a failure stays consumed.
template <SealablePacket P>
NetResult<std::vector<std::uint8_t>> seal_packet(Remote& remote, const P& packet,
                                                 std::uint32_t magic, std::uint32_t version,
                                                 std::optional<std::uint32_t> in_reply_to = {}) {
    const FrameBody body{
        static_cast<std::uint64_t>(packet.encoded_size()),
        static_cast<bool>(packet.expects_answer()),
        &packet,
        [](const void* p, record::Writer& w) { static_cast<const P*>(p)->encode(w); },
    };
    return seal_frame(remote, body, magic, version, in_reply_to);
}

struct OpenedFrame {
    std::span<const std::uint8_t> body;  // the still-encoded packet, inside the datagram
    std::uint32_t sequence_number;
};

// Authenticates and decrypts in place, refuses replays under the session key
// (the handshake key is public, so counters under it prove nothing), decodes the header,
// takes a clock sample when the header answers one of our recent requests.
// DecryptionFailed for anything that does not authenticate (or is a replay,
// or carries our own nonce role); Encoding for a header that does not decode.
NetResult<OpenedFrame> open_packet(Remote& remote, std::span<std::uint8_t> datagram);

}  // namespace vessik::net
