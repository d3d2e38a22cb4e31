// A datagram as the client receives it, then the Packet inside it. The input
// is the frame's plaintext (header and body): sealed here under the handshake
// key with the server's role bit, it authenticates, so the fuzzer spends its
// time past the AEAD in the header and packet decoders. The raw input is also
// tried as a whole datagram, which must be refused without harm.

#include <cstdint>
#include <span>
#include <vector>

#include "messages/packet.hpp"
#include "net/packets/frame.hpp"
#include "net/remote/remote.hpp"

namespace {

using vessik::net::PROTOCOL_MAGIC;
using vessik::net::PROTOCOL_VERSION;

vessik::net::Remote& client() {
    static vessik::net::Remote* remote = [] {
        auto made = vessik::net::Remote::create({}, vessik::net::system_random(),
                                                vessik::net::Role::Client);
        if (!made) __builtin_trap();
        return new vessik::net::Remote(std::move(*made));
    }();
    return *remote;
}

void receive(std::span<std::uint8_t> datagram) {
    auto check = vessik::net::check_magic_and_version(PROTOCOL_MAGIC, PROTOCOL_VERSION, datagram);
    if (!check || !*check) return;
    auto opened = vessik::net::open_packet(client(), datagram);
    if (!opened) return;
    auto packet = qnr::messages::Packet::decode(opened->body);
    if (!packet) return;
    // What the trace log and the dispatch look at.
    (void)packet->debug_string();
    (void)packet->name();
    // A decoded packet encodes to the size the sender computes for it.
    if (packet->encode().size() != packet->encoded_size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> raw(data, data + size);
    receive(raw);

    static auto cipher = vessik::net::Aes128Gcm::create(vessik::net::kDefaultHandshakeKey);
    static std::uint64_t counter = 0;
    const std::uint32_t word = PROTOCOL_MAGIC | PROTOCOL_VERSION;
    std::vector<std::uint8_t> frame = {
        static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
        static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
    vessik::net::AeadNonce nonce{0x10, 0x20, 0x30, 0x40};  // bit 0 clear: the server's role
    ++counter;
    for (int i = 0; i < 8; ++i) nonce[4 + i] = static_cast<std::uint8_t>(counter >> (8 * i));
    frame.insert(frame.end(), nonce.begin(), nonce.end());
    frame.insert(frame.end(), data, data + size);
    auto tag = cipher->seal(nonce, std::span(frame).first(4), std::span(frame).subspan(16));
    if (!tag) __builtin_trap();
    frame.insert(frame.end(), tag->begin(), tag->end());
    receive(frame);
    return 0;
}
