// Untrusted datagrams through the whole receive path (magic check, opening,
// packet decoding): random input and damaged copies of genuine frames must
// be refused with an error, never crash or read out of bounds. The path
// after decryption is fuzzed with frames sealed around random bodies.

#include <gtest/gtest.h>

#include <random>

#include "net_fixtures.hpp"

namespace {

using namespace vessik::net;
using qnr::messages::Packet;
using qnr::test::Bytes;

// Seals arbitrary bytes as the packet, so the decoder sees authenticated garbage.
struct RawBody {
    const Bytes* bytes;
    std::uint64_t encoded_size() const { return bytes->size(); }
    void encode(vessik::record::Writer& w) const { w.bytes(bytes->data(), bytes->size()); }
    bool expects_answer() const { return false; }
};

void receive(Remote& remote, Bytes datagram) {
    if (datagram.size() > kReceiveBufferSize) datagram.resize(kReceiveBufferSize);
    auto checked = check_magic_and_version(PROTOCOL_MAGIC, PROTOCOL_VERSION, datagram);
    if (!checked) return;
    auto opened = open_packet(remote, datagram);
    if (!opened) return;
    ASSERT_GE(opened->body.data(), datagram.data() + 32);
    ASSERT_LE(opened->body.data() + opened->body.size(), datagram.data() + datagram.size() - 16);
    (void)Packet::decode(opened->body);
}

TEST(NetFuzz, RandomAndDamagedDatagramsAreRefusedCleanly) {
    std::mt19937_64 rng(4);
    Remote client = qnr::test::make_remote(Role::Client);
    Remote server = qnr::test::make_remote(Role::Server);

    for (int i = 0; i < 20000; ++i) {
        Bytes d(rng() % 120);
        for (auto& b : d) b = static_cast<std::uint8_t>(rng());
        if (d.size() >= 4 && rng() % 2) {
            d[0] = 0x03, d[1] = 0xC0, d[2] = 0x38, d[3] = 0x9F;
        }
        receive(client, d);
    }

    std::vector<Bytes> genuine;
    for (const Packet& p : {Packet(HeartbeatPacket{}), Packet(UpgradeRequiredPacket{9}),
                            Packet(qnr::messages::LoginPacket{{"a", "b"}})}) {
        genuine.push_back(qnr::test::seal(server, p));
    }
    for (const Bytes& frame : genuine) {
        for (std::size_t n = 0; n < frame.size(); ++n)
            receive(client, Bytes(frame.begin(), frame.begin() + n));
        for (std::size_t bit = 0; bit < frame.size() * 8; ++bit) {
            Bytes flipped = frame;
            flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            qnr::test::LogRecorder quiet;
            receive(client, flipped);
        }
    }
    // None of the damage moved the window: every genuine frame still opens once.
    for (const Bytes& frame : genuine) EXPECT_TRUE(qnr::test::open_copy(client, frame));

    for (int i = 0; i < 5000; ++i) {
        Bytes body(rng() % 64);
        for (auto& b : body) b = static_cast<std::uint8_t>(rng());
        if (!body.empty() && rng() % 4 != 0) body[0] = static_cast<std::uint8_t>(rng() % 15);
        if (body.size() >= 4) body[1] = body[2] = body[3] = 0;
        auto frame = seal_packet(server, RawBody{&body}, PROTOCOL_MAGIC, PROTOCOL_VERSION);
        ASSERT_TRUE(frame);
        receive(client, *frame);
    }
}

}  // namespace
