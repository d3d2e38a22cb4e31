#pragma once
// Shared pieces of the net tests: hex parsing, random sources that fail or
// repeat, a client/server pair of Remotes, and a log recorder.

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/log.hpp"
#include "messages/packet.hpp"
#include "net/packets/frame.hpp"
#include "net/remote/remote.hpp"
#include "tests/support/log_recorder.hpp"

namespace vessik::net {

// Reaches into a Remote for states that take 2^64 frames to reach honestly.
struct RemoteTestAccess {
    static void set_nonce_counter(Remote& remote, std::uint64_t counter) {
        remote.nonce_counter_ = counter;
    }
};

}  // namespace vessik::net

namespace qnr::test {

using vessik::net::NetError;
using Bytes = std::vector<std::uint8_t>;

inline Bytes hex(std::string_view text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

template <std::size_t N>
std::array<std::uint8_t, N> hex_array(std::string_view text) {
    Bytes b = hex(text);
    EXPECT_EQ(b.size(), N);
    std::array<std::uint8_t, N> out{};
    std::copy_n(b.begin(), std::min(N, b.size()), out.begin());
    return out;
}

class FailingRandom final : public vessik::net::RandomSource {
  public:
    vessik::net::NetStatus fill(std::span<std::uint8_t>) override {
        return vessik::net::net_fail(NetError::crypto("no entropy"));
    }
};

inline vessik::net::Remote make_remote(
    vessik::net::Role role, const vessik::net::AeadKey& key = vessik::net::kDefaultHandshakeKey) {
    auto remote = vessik::net::Remote::create({}, vessik::net::system_random(), role, key);
    if (!remote) throw std::runtime_error(remote.error().text());
    return std::move(*remote);
}

// Both ends of a handshake, without the signature: the pair then speaks
// under the session key.
inline void establish_session(vessik::net::Remote& client, vessik::net::Remote& server) {
    auto client_init = client.create_init_packet();
    auto server_init = server.create_init_packet();
    if (!client_init || !server_init || !client.compute_session_key(server_init->public_key) ||
        !server.compute_session_key(client_init->public_key)) {
        throw std::runtime_error("no session key");
    }
}

inline Bytes seal(vessik::net::Remote& remote, const qnr::messages::Packet& packet,
                  std::optional<std::uint32_t> in_reply_to = {}) {
    auto frame = vessik::net::seal_packet(remote, packet, vessik::net::PROTOCOL_MAGIC,
                                          vessik::net::PROTOCOL_VERSION, in_reply_to);
    if (!frame) throw std::runtime_error(frame.error().text());
    return std::move(*frame);
}

// Opens a copy of frame and decodes its packet.
inline vessik::net::NetResult<qnr::messages::Packet> open_copy(vessik::net::Remote& remote,
                                                               Bytes frame) {
    auto opened = vessik::net::open_packet(remote, frame);
    if (!opened) return std::unexpected(opened.error());
    return qnr::messages::Packet::decode(opened->body);
}

using qnr::test::LogRecorder;

}  // namespace qnr::test
