#include "net/packets/frame.hpp"

#include <algorithm>
#include <cstring>

#include "common/log.hpp"
#include "common/panic.hpp"

namespace vessik::net {

namespace {

constexpr const char* kTarget = "vessik_net::packets";

std::uint32_t load_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t load_u64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// Wrong constants are a bug in the caller, never something a peer can cause.
void check_protocol_constants(std::uint32_t magic, std::uint32_t version) {
    QNR_ASSERT((magic & 0xFFFu) == 0, "protocol magic must leave the low 12 bits clear");
    QNR_ASSERT(version <= 0xFFFu, "protocol version must fit in 12 bits");
}

}  // namespace

void Header::pack(std::span<std::uint8_t, kEncodedSize> out) const {
    // Little-endian host (the record library checks): the fields copy as is,
    // and the header on every frame goes into the buffer in one write.
    const std::uint32_t reply = in_reply_to.value_or(0);
    std::memcpy(out.data() + 0, &timestamp, 4);
    std::memcpy(out.data() + 4, &sequence_number, 4);
    std::memcpy(out.data() + 8, &reply, 4);
    std::memcpy(out.data() + 12, &recv_window_size, 2);
    out[14] = flags;
    out[15] = reserved;
}

void Header::encode(record::Writer& w) const {
    std::array<std::uint8_t, kEncodedSize> out;
    pack(out);
    w.bytes(out.data(), out.size());
}

Header Header::decode(record::Reader& r) {
    Header h;
    h.timestamp = r.u32();
    h.sequence_number = r.u32();
    const std::uint32_t reply = r.u32();
    if (reply != 0) h.in_reply_to = reply;
    h.recv_window_size = r.u16();
    h.flags = r.u8();
    h.reserved = r.u8();
    return h;
}

NetResult<bool> check_magic_and_version(std::uint32_t magic, std::uint32_t version,
                                        std::span<const std::uint8_t> datagram) {
    check_protocol_constants(magic, version);
    if (datagram.size() < 4) return net_fail(NetError::Kind::InvalidPacket);
    const std::uint32_t word = load_u32(datagram.data());
    if ((word & 0xFFFFF000u) != magic) {
        QNR_LOG_DEBUG(kTarget, "Packet has wrong magic number");
        return net_fail(NetError::Kind::InvalidPacket);
    }
    if ((word & 0x00000FFFu) == version) return true;
    QNR_LOG_DEBUG(kTarget, "Packet has wrong version");
    return false;
}

NetResult<std::vector<std::uint8_t>> seal_frame(Remote& remote, const FrameBody& body,
                                                std::uint32_t magic, std::uint32_t version,
                                                std::optional<std::uint32_t> in_reply_to) {
    check_protocol_constants(magic, version);

    const std::uint32_t sequence_number = remote.next_sequence_number();
    const std::uint32_t timestamp = protocol_clock();
    if (body.expects_answer) remote.record_request(sequence_number, timestamp);
    const Header header{
        timestamp, sequence_number, in_reply_to, Header::kRecvWindowSize, Header::kFlags, 0};

    const std::size_t n = static_cast<std::size_t>(body.size);
    // One allocation of the final size; the fields are written in place.
    std::vector<std::uint8_t> frame(kFrameOverhead + n);
    record::Writer w{std::span<std::uint8_t>(frame)};

    w.u32(magic | version);
    QNR_ASSERT(w.size() == 4, "frame word has the wrong length");

    auto nonce = remote.next_nonce();
    if (!nonce) return std::unexpected(nonce.error());
    w.bytes(nonce->data(), nonce->size());
    QNR_ASSERT(w.size() == 16, "frame nonce has the wrong length");

    header.encode(w);
    body.encode(body.packet, w);
    QNR_ASSERT(w.size() == 32 + n, "encoded packet differs from its computed size");

    std::array<std::uint8_t, 4> aad;
    std::copy_n(frame.begin(), 4, aad.begin());
    auto tag = remote.seal(*nonce, aad, std::span(frame).subspan(16, 16 + n));
    if (!tag) return std::unexpected(tag.error());
    w.bytes(tag->data(), tag->size());
    QNR_ASSERT(w.size() == kFrameOverhead + n, "sealed frame has the wrong length");
    return frame;
}

std::array<std::uint8_t, 4> ClearPart::nonce_prefix() const {
    std::array<std::uint8_t, 4> prefix;
    std::copy_n(nonce.begin(), prefix.size(), prefix.begin());
    return prefix;
}

std::uint64_t ClearPart::nonce_counter() const {
    return load_u64(nonce.data() + 4);
}

std::optional<ClearPart> read_clear_part(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < ClearPart::kSize) return std::nullopt;
    ClearPart clear;
    std::copy_n(datagram.begin(), clear.aad.size(), clear.aad.begin());
    std::copy_n(datagram.begin() + 4, clear.nonce.size(), clear.nonce.begin());
    return clear;
}

NetResult<OpenedFrame> open_packet(Remote& remote, std::span<std::uint8_t> datagram) {
    if (datagram.size() < 32) return net_fail(NetError::Kind::DecryptionFailed);
    const ClearPart clear = *read_clear_part(datagram);

    // Both directions share the handshake key, so a frame of ours sent back
    // to us would authenticate: the role bit of the nonce prefix refuses it.
    if (clear.sender() == remote.role()) {
        QNR_LOG_DEBUG(kTarget, "Frame carries our own nonce role");
        return net_fail(NetError::Kind::DecryptionFailed);
    }
    const std::uint64_t counter = clear.nonce_counter();
    // The handshake key is public: anyone can seal a frame under it with any
    // counter. Were such a frame to move the window, the genuine InitAck
    // (counter 0) would be refused as too old. So the window only watches
    // the session key, under which only the peer can seal.
    const bool track_replays = remote.session_established();
    const auto verdict =
        track_replays ? remote.replay_window().check(counter) : ReplayWindow::Verdict::Fresh;
    switch (verdict) {
        case ReplayWindow::Verdict::Fresh:
            break;
        case ReplayWindow::Verdict::Replayed:
            QNR_LOG_DEBUG(kTarget, "Frame counter {} was already seen", counter);
            return net_fail(NetError::Kind::DecryptionFailed);
        case ReplayWindow::Verdict::TooOld:
            QNR_LOG_DEBUG(kTarget, "Frame counter {} is older than the replay window", counter);
            return net_fail(NetError::Kind::DecryptionFailed);
    }

    auto plain = remote.open(clear.nonce, clear.aad, datagram.subspan(ClearPart::kSize));
    if (!plain) return std::unexpected(plain.error());
    // Only an authenticated frame may move the window.
    if (track_replays) remote.replay_window().accept(counter);

    record::Reader r(*plain);
    const Header header = Header::decode(r);
    if (auto ok = record::finish(r); !ok) return net_fail(NetError::encoding(ok.error().message()));

    if (header.in_reply_to) {
        if (auto sent = remote.request_send_time(*header.in_reply_to)) {
            remote.clock_sample(*sent, header.timestamp, protocol_clock());
        }
    }
    return OpenedFrame{plain->subspan(Header::kEncodedSize), header.sequence_number};
}

}  // namespace vessik::net
