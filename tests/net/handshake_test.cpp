#include <gtest/gtest.h>

#include "net_fixtures.hpp"

namespace {

using namespace vessik::net;
using net_test::Bytes;
using qnr::messages::Packet;

Ed25519SigningKey server_identity() {
    auto key = Ed25519SigningKey::generate(*system_random());
    if (!key) throw std::runtime_error(key.error().text());
    return std::move(*key);
}

Key32 public_of(const Ed25519SigningKey& key) {
    return *key.public_key();
}

TEST(Remote, CreationDrawsRoleBitsAndFailsWithTheRandomSource) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(net_test::make_remote(Role::Client).nonce_prefix()[0] & 1, 1);
        EXPECT_EQ(net_test::make_remote(Role::Server).nonce_prefix()[0] & 1, 0);
    }
    Remote fresh = net_test::make_remote(Role::Client);
    EXPECT_EQ(fresh.next_sequence_number(), 1u);
    EXPECT_EQ(fresh.next_sequence_number(), 2u);
    EXPECT_EQ(fresh.nonce_counter(), 0u);
    EXPECT_FALSE(fresh.session_established());

    auto failed = Remote::create({}, std::make_shared<net_test::FailingRandom>(), Role::Client);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), NetError::Kind::Crypto);
    EXPECT_EQ(wrap("Failed to create new remote", failed.error()).chained(),
              "Failed to create new remote: Crypto error: no entropy");
}

TEST(Remote, InitPacketsKeepTheKeyAndRenewTheChallenge) {
    Remote client = net_test::make_remote(Role::Client);
    Remote server = net_test::make_remote(Role::Server);
    const Ed25519SigningKey identity = server_identity();
    auto first = client.create_init_packet();
    auto second = client.create_init_packet();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->public_key, second->public_key);
    EXPECT_NE(first->init_nonce, second->init_nonce);

    // Only the last challenge counts.
    auto answer_first = server.answer_init(*first, identity);
    auto answer_second = server.answer_init(*second, identity);
    ASSERT_TRUE(answer_first && answer_second);
    EXPECT_EQ(client.verify_init_ack(public_of(identity), *answer_first).error().kind(),
              NetError::Kind::RemoteFailedChallenge);
    EXPECT_TRUE(client.verify_init_ack(public_of(identity), *answer_second));
}

TEST(Remote, ForgedOrMangledSignaturesFailTheChallenge) {
    Remote client = net_test::make_remote(Role::Client);
    Remote server = net_test::make_remote(Role::Server);
    const Ed25519SigningKey identity = server_identity();
    auto init = client.create_init_packet();
    ASSERT_TRUE(init);
    auto good = server.answer_init(*init, identity);
    ASSERT_TRUE(good);

    InitAckPacket swapped = *good;
    std::swap(swapped.nonce_response_1, swapped.nonce_response_2);
    InitPacket other_challenge = *init;
    other_challenge.init_nonce[11] ^= 1;
    auto wrong_message = server.answer_init(other_challenge, identity);
    ASSERT_TRUE(wrong_message);
    auto other_server = server.answer_init(*init, server_identity());
    ASSERT_TRUE(other_server);
    InitAckPacket flipped = *good;
    flipped.nonce_response_2[31] ^= 0x40;

    struct Case {
        const char* name;
        InitAckPacket ack;
    };
    for (const Case& c : {Case{"swapped halves", swapped}, Case{"other challenge", *wrong_message},
                          Case{"other server key", *other_server}, Case{"flipped bit", flipped}}) {
        SCOPED_TRACE(c.name);
        auto verified = client.verify_init_ack(public_of(identity), c.ack);
        ASSERT_FALSE(verified);
        EXPECT_EQ(verified.error().text(), "Remote failed challenge");
    }
    const Key32 key = public_of(identity);
    const Signature64 sig = good->signature();
    EXPECT_FALSE(client.verify_init_ack(std::span(key).first(31), sig));
    EXPECT_FALSE(client.verify_init_ack(key, std::span(sig).first(63)));
    EXPECT_TRUE(client.verify_init_ack(key, sig));
}

TEST(Remote, SessionKeyIsComputedOnceAndConsumesTheEphemeralKey) {
    Remote client = net_test::make_remote(Role::Client);
    Remote server = net_test::make_remote(Role::Server);
    auto init = client.create_init_packet();
    auto ack = server.answer_init(*init, server_identity());
    ASSERT_TRUE(init && ack);
    ASSERT_TRUE(server.compute_session_key(init->public_key));
    ASSERT_TRUE(client.compute_session_key(ack->public_key));
    EXPECT_TRUE(client.session_established());

    auto again = client.compute_session_key(ack->public_key);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind(), NetError::Kind::General);
    EXPECT_EQ(again.error().text(), "Ephemeral private key was already used.");
    auto init_again = client.create_init_packet();
    ASSERT_FALSE(init_again);
    EXPECT_EQ(init_again.error().text(), "Ephemeral private key already used.");
    // The key in the slot is still the one both ends agreed on.
    EXPECT_EQ(net_test::open_copy(server, net_test::seal(client, Packet(HeartbeatPacket{}))),
              Packet(HeartbeatPacket{}));

    // A failed agreement uses the key up as well.
    Remote other = net_test::make_remote(Role::Client);
    auto bad = other.compute_session_key(Bytes(32, 0));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind(), NetError::Kind::Crypto);
    EXPECT_FALSE(other.session_established());
    EXPECT_EQ(other.compute_session_key(ack->public_key).error().text(),
              "Ephemeral private key was already used.");
}

// The whole exchange as client and server run it, both built on Remote.
TEST(Handshake, ClientAndServerAgreeAndExchangeSealedPacketsBothWays) {
    const Ed25519SigningKey identity = server_identity();
    const Key32 server_public = public_of(identity);
    Remote client = net_test::make_remote(Role::Client);
    Remote server = net_test::make_remote(Role::Server);
    Remote eavesdropper = net_test::make_remote(Role::Server);

    auto init = client.create_init_packet();
    ASSERT_TRUE(init);
    Bytes init_frame = net_test::seal(client, Packet(*init));
    ASSERT_EQ(init_frame.size(), 96u);

    // Server: open under the handshake key, answer, then switch keys.
    ASSERT_EQ(check_magic_and_version(PROTOCOL_MAGIC, PROTOCOL_VERSION, init_frame), true);
    auto opened_init = open_packet(server, init_frame);
    ASSERT_TRUE(opened_init);
    auto received_init = Packet::decode(opened_init->body);
    ASSERT_TRUE(received_init);
    const InitPacket* init_at_server = received_init->get_if<InitPacket>();
    ASSERT_NE(init_at_server, nullptr);
    auto ack = server.answer_init(*init_at_server, identity);
    ASSERT_TRUE(ack);
    const Bytes ack_frame = net_test::seal(server, Packet(*ack), opened_init->sequence_number);
    ASSERT_TRUE(server.compute_session_key(init_at_server->public_key));

    // Client: the InitAck still opens under the handshake key and answers the Init.
    auto received_ack = net_test::open_copy(client, ack_frame);
    ASSERT_TRUE(received_ack);
    const InitAckPacket* ack_at_client = received_ack->get_if<InitAckPacket>();
    ASSERT_NE(ack_at_client, nullptr);
    EXPECT_TRUE(client.clock_window().has_value());
    ASSERT_TRUE(client.verify_init_ack(server_public, *ack_at_client));
    ASSERT_TRUE(client.compute_session_key(ack_at_client->public_key));

    // Session: both directions, sequence numbers and counters carry on.
    const Bytes heartbeat = net_test::seal(client, Packet(HeartbeatPacket{}));
    Bytes heartbeat_copy = heartbeat;
    auto opened_heartbeat = open_packet(server, heartbeat_copy);
    ASSERT_TRUE(opened_heartbeat);
    EXPECT_EQ(opened_heartbeat->sequence_number, 2u);
    EXPECT_EQ(Packet::decode(opened_heartbeat->body), Packet(HeartbeatPacket{}));
    const Bytes heartbeat_ack =
        net_test::seal(server, Packet(HeartbeatAckPacket{}), opened_heartbeat->sequence_number);
    EXPECT_EQ(net_test::open_copy(client, heartbeat_ack), Packet(HeartbeatAckPacket{}));
    qnr::messages::OrbitsimCheckpoint checkpoint;
    checkpoint.step = 42;
    EXPECT_EQ(
        net_test::open_copy(
            client, net_test::seal(server, Packet(qnr::messages::OrbitSimPacket{checkpoint}))),
        Packet(qnr::messages::OrbitSimPacket{checkpoint}));

    // The handshake key opens nothing any more, in either direction.
    const Bytes stale_to_client = net_test::seal(eavesdropper, Packet(HeartbeatPacket{}));
    auto stale = net_test::open_copy(client, stale_to_client);
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().kind(), NetError::Kind::DecryptionFailed);
    Remote stale_client = net_test::make_remote(Role::Client);
    EXPECT_FALSE(
        net_test::open_copy(server, net_test::seal(stale_client, Packet(HeartbeatPacket{}))));
    // And the session frames mean nothing to a handshake-key holder.
    Remote outsider = net_test::make_remote(Role::Client);
    EXPECT_FALSE(net_test::open_copy(outsider, heartbeat_ack));
}

TEST(Handshake, TheHandshakeKeyIsAParameter) {
    AeadKey other_key = kDefaultHandshakeKey;
    other_key[0] ^= 1;
    Remote client = net_test::make_remote(Role::Client, other_key);
    Remote default_server = net_test::make_remote(Role::Server);
    Remote matching_server = net_test::make_remote(Role::Server, other_key);
    const Bytes frame = net_test::seal(client, Packet(HeartbeatPacket{}));
    EXPECT_FALSE(net_test::open_copy(default_server, frame));
    EXPECT_TRUE(net_test::open_copy(matching_server, frame));
    EXPECT_EQ(std::string(kDefaultHandshakeKey.begin(), kDefaultHandshakeKey.end()),
              "qnr-handshake-v3");
}

}  // namespace
