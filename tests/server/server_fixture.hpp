#pragma once
// A client's side of the protocol, built on the net library, talking to a
// SessionTable through a recording outbox: every protocol decision of the
// server can be driven and observed without a socket.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>
#include <vector>

#include "messages/packet.hpp"
#include "net/packets/frame.hpp"
#include "net/remote/remote.hpp"
#include "server/options.hpp"
#include "server/session_table.hpp"

namespace qnr::test {

using Bytes = std::vector<std::uint8_t>;
using qnr::messages::Packet;
using qnr::server::Clock;

inline vessik::net::PeerAddress loopback(std::uint16_t port, std::string_view host = "127.0.0.1") {
    return *qnr::server::parse_socket_address(fmt::format("{}:{}", host, port));
}

struct Sent {
    vessik::net::PeerAddress to;
    Bytes frame;
};

class RecordingOutbox final : public qnr::server::Outbox {
  public:
    void send(const vessik::net::PeerAddress& to, std::span<const std::uint8_t> frame) override {
        sent.push_back({to, Bytes(frame.begin(), frame.end())});
    }
    std::vector<Sent> take() { return std::exchange(sent, {}); }
    std::vector<Sent> sent;
};

inline std::shared_ptr<vessik::net::Ed25519SigningKey> new_identity() {
    auto key = vessik::net::Ed25519SigningKey::generate(*vessik::net::system_random());
    if (!key) throw std::runtime_error(key.error().text());
    return std::make_shared<vessik::net::Ed25519SigningKey>(std::move(*key));
}

// What a client sees of one frame the server sent.
struct Received {
    Packet packet;
    vessik::net::Header header;
};

// One simulated client: its Remote and its address.
class FakeClient {
  public:
    explicit FakeClient(std::uint16_t port, std::string_view host = "127.0.0.1")
        : address(loopback(port, host)), remote(make_remote()) {}

    Bytes seal(const Packet& packet) {
        auto frame = vessik::net::seal_packet(remote, packet, vessik::net::PROTOCOL_MAGIC,
                                              vessik::net::PROTOCOL_VERSION);
        if (!frame) throw std::runtime_error(frame.error().text());
        return std::move(*frame);
    }
    Bytes init_frame() {
        auto init = remote.create_init_packet();
        if (!init) throw std::runtime_error(init.error().text());
        return seal(Packet(*init));
    }
    // Opens a copy of a frame from the server; nothing if it does not open.
    std::optional<Received> open(Bytes frame) {
        auto opened = vessik::net::open_packet(remote, frame);
        if (!opened) return std::nullopt;
        auto packet = Packet::decode(opened->body);
        if (!packet) return std::nullopt;
        // The header sits just before the body, decrypted in place.
        vessik::record::Reader r(std::span<const std::uint8_t>(opened->body.data() - 16, 16));
        return Received{*packet, vessik::net::Header::decode(r)};
    }
    // Completes the handshake from the server's InitAck.
    bool accept_init_ack(const Bytes& frame, const vessik::net::Key32& server_key) {
        auto got = open(frame);
        if (!got) return false;
        const auto* ack = got->packet.get_if<qnr::messages::InitAckPacket>();
        return ack && remote.verify_init_ack(server_key, *ack) &&
               remote.compute_session_key(ack->public_key);
    }

    vessik::net::PeerAddress address;
    vessik::net::Remote remote;

  private:
    static vessik::net::Remote make_remote() {
        auto r = vessik::net::Remote::create({}, vessik::net::system_random(),
                                             vessik::net::Role::Client);
        if (!r) throw std::runtime_error(r.error().text());
        return std::move(*r);
    }
};

}  // namespace qnr::test
