/*
 * Exercises the Remote handshake end to end. A client makes Init packets carrying its ephemeral
 * public key and a fresh challenge, and the server answers with an InitAck that the client checks
 * against the server's Ed25519 identity key. Each end then runs compute_session_key once, which
 * consumes its ephemeral private key whether the agreement succeeds or fails. Frames are sealed
 * and opened under the handshake key until that switch, and only under the session key after it.
 * The tests rely on this order: create_init_packet, then answer_init, then verify_init_ack, then
 * compute_session_key.
 */
#include <gtest/gtest.h>

#include "net_fixtures.hpp"

namespace {

using namespace vessik::net;
using qnr::messages::Packet;
using qnr::test::Bytes;

// Draws a new identity from the system random source on every call, so two calls give two
// different server keys; a generation failure throws and ends the test.
Ed25519SigningKey server_identity() {
    auto key = Ed25519SigningKey::generate(*system_random());
    if (!key) throw std::runtime_error(key.error().text());
    return std::move(*key);
}

// Gives the public half of an identity, the key a client passes to verify_init_ack.
Key32 public_of(const Ed25519SigningKey& key) {
    return *key.public_key();
}

// The low bit of the first nonce-prefix byte carries the role: 1 for a client, 0 for a server.
// Sixteen fresh remotes per role make a merely random bit almost certain to fail one round.
TEST(Remote, CreationDrawsRoleBitsAndFailsWithTheRandomSource) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(qnr::test::make_remote(Role::Client).nonce_prefix()[0] & 1, 1);
        EXPECT_EQ(qnr::test::make_remote(Role::Server).nonce_prefix()[0] & 1, 0);
    }
    Remote fresh = qnr::test::make_remote(Role::Client);
    // Sequence numbers start at 1 and rise by one per call, and drawing them leaves the nonce
    // counter at 0.
    EXPECT_EQ(fresh.next_sequence_number(), 1u);
    EXPECT_EQ(fresh.next_sequence_number(), 2u);
    EXPECT_EQ(fresh.nonce_counter(), 0u);
    EXPECT_FALSE(fresh.session_established());

    // With a source whose fill always fails, create returns a Crypto error. wrap then puts the
    // outer context in front, joined by ": ".
    auto failed = Remote::create({}, std::make_shared<qnr::test::FailingRandom>(), Role::Client);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), NetError::Kind::Crypto);
    EXPECT_EQ(wrap("Failed to create new remote", failed.error()).chained(),
              "Failed to create new remote: Crypto error: no entropy");
}

TEST(Remote, InitPacketsKeepTheKeyAndRenewTheChallenge) {
    Remote client = qnr::test::make_remote(Role::Client);
    Remote server = qnr::test::make_remote(Role::Server);
    const Ed25519SigningKey identity = server_identity();
    // Both calls reuse the same ephemeral key pair, but each draws a new init_nonce.
    auto first = client.create_init_packet();
    auto second = client.create_init_packet();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->public_key, second->public_key);
    EXPECT_NE(first->init_nonce, second->init_nonce);

    // Only the last challenge counts.
    auto answer_first = server.answer_init(*first, identity);
    auto answer_second = server.answer_init(*second, identity);
    ASSERT_TRUE(answer_first && answer_second);
    // The client keeps only the newest init_nonce, so a correct answer to the first challenge no
    // longer verifies.
    EXPECT_EQ(client.verify_init_ack(public_of(identity), *answer_first).error().kind(),
              NetError::Kind::RemoteFailedChallenge);
    EXPECT_TRUE(client.verify_init_ack(public_of(identity), *answer_second));
}

TEST(Remote, ForgedOrMangledSignaturesFailTheChallenge) {
    Remote client = qnr::test::make_remote(Role::Client);
    Remote server = qnr::test::make_remote(Role::Server);
    const Ed25519SigningKey identity = server_identity();
    auto init = client.create_init_packet();
    ASSERT_TRUE(init);
    auto good = server.answer_init(*init, identity);
    ASSERT_TRUE(good);

    // Four damaged answers: response halves swapped, an answer to a challenge with one bit
    // changed, a signature by another identity, and one flipped signature bit. Each must be
    // refused with RemoteFailedChallenge.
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
    // The overload taking raw spans refuses a 31-byte key and a 63-byte signature, and it accepts
    // the exact 32 and 64 bytes.
    const Key32 key = public_of(identity);
    const Signature64 sig = good->signature();
    EXPECT_FALSE(client.verify_init_ack(std::span(key).first(31), sig));
    EXPECT_FALSE(client.verify_init_ack(key, std::span(sig).first(63)));
    EXPECT_TRUE(client.verify_init_ack(key, sig));
}

TEST(Remote, SessionKeyIsComputedOnceAndConsumesTheEphemeralKey) {
    Remote client = qnr::test::make_remote(Role::Client);
    Remote server = qnr::test::make_remote(Role::Server);
    auto init = client.create_init_packet();
    auto ack = server.answer_init(*init, server_identity());
    ASSERT_TRUE(init && ack);
    ASSERT_TRUE(server.compute_session_key(init->public_key));
    ASSERT_TRUE(client.compute_session_key(ack->public_key));
    EXPECT_TRUE(client.session_established());

    // Once the ephemeral key is consumed, a second agreement fails with a General error, and so
    // does making a new Init.
    auto again = client.compute_session_key(ack->public_key);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind(), NetError::Kind::General);
    EXPECT_EQ(again.error().text(), "Ephemeral private key was already used.");
    auto init_again = client.create_init_packet();
    ASSERT_FALSE(init_again);
    EXPECT_EQ(init_again.error().text(), "Ephemeral private key already used.");
    // The key in the slot is still the one both ends agreed on.
    EXPECT_EQ(qnr::test::open_copy(server, qnr::test::seal(client, Packet(HeartbeatPacket{}))),
              Packet(HeartbeatPacket{}));

    // A failed agreement uses the key up as well.
    Remote other = qnr::test::make_remote(Role::Client);
    // A peer key that the agreement rejects gives a Crypto error and no session. It still uses up
    // the ephemeral key, so a retry with a good key is refused as already used.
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
    Remote client = qnr::test::make_remote(Role::Client);
    Remote server = qnr::test::make_remote(Role::Server);
    // Holds only the handshake key, so anything it seals stands for a frame from before the
    // switch.
    Remote eavesdropper = qnr::test::make_remote(Role::Server);

    auto init = client.create_init_packet();
    ASSERT_TRUE(init);
    Bytes init_frame = qnr::test::seal(client, Packet(*init));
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
    // Sealed in reply to the Init's sequence number and before the server switches keys, so it
    // still travels under the handshake key. With the switch done first, the client, which has no
    // session key yet, could not open it.
    const Bytes ack_frame = qnr::test::seal(server, Packet(*ack), opened_init->sequence_number);
    ASSERT_TRUE(server.compute_session_key(init_at_server->public_key));

    // Client: the InitAck still opens under the handshake key and answers the Init.
    auto received_ack = qnr::test::open_copy(client, ack_frame);
    ASSERT_TRUE(received_ack);
    const InitAckPacket* ack_at_client = received_ack->get_if<InitAckPacket>();
    ASSERT_NE(ack_at_client, nullptr);
    // Opening the InitAck gives the client a clock window.
    EXPECT_TRUE(client.clock_window().has_value());
    ASSERT_TRUE(client.verify_init_ack(server_public, *ack_at_client));
    ASSERT_TRUE(client.compute_session_key(ack_at_client->public_key));

    // Session: both directions, sequence numbers and counters carry on.
    const Bytes heartbeat = qnr::test::seal(client, Packet(HeartbeatPacket{}));
    Bytes heartbeat_copy = heartbeat;
    auto opened_heartbeat = open_packet(server, heartbeat_copy);
    ASSERT_TRUE(opened_heartbeat);
    // The Init used the client's sequence number 1, so the first session frame carries 2.
    EXPECT_EQ(opened_heartbeat->sequence_number, 2u);
    EXPECT_EQ(Packet::decode(opened_heartbeat->body), Packet(HeartbeatPacket{}));
    const Bytes heartbeat_ack =
        qnr::test::seal(server, Packet(HeartbeatAckPacket{}), opened_heartbeat->sequence_number);
    EXPECT_EQ(qnr::test::open_copy(client, heartbeat_ack), Packet(HeartbeatAckPacket{}));
    // A packet with a real body also survives the session-key round trip from server to client.
    qnr::messages::OrbitsimCheckpoint checkpoint;
    checkpoint.step = 42;
    EXPECT_EQ(
        qnr::test::open_copy(
            client, qnr::test::seal(server, Packet(qnr::messages::OrbitSimPacket{checkpoint}))),
        Packet(qnr::messages::OrbitSimPacket{checkpoint}));

    // The handshake key opens nothing any more, in either direction.
    const Bytes stale_to_client = qnr::test::seal(eavesdropper, Packet(HeartbeatPacket{}));
    auto stale = qnr::test::open_copy(client, stale_to_client);
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().kind(), NetError::Kind::DecryptionFailed);
    // This client never established a session, so its frames are sealed under the handshake key,
    // which the server no longer accepts.
    Remote stale_client = qnr::test::make_remote(Role::Client);
    EXPECT_FALSE(
        qnr::test::open_copy(server, qnr::test::seal(stale_client, Packet(HeartbeatPacket{}))));
    // And the session frames mean nothing to a handshake-key holder.
    Remote outsider = qnr::test::make_remote(Role::Client);
    EXPECT_FALSE(qnr::test::open_copy(outsider, heartbeat_ack));
}

// Changing a single bit of the handshake key is enough for frames to open only at a Remote built
// with the same key.
TEST(Handshake, TheHandshakeKeyIsAParameter) {
    AeadKey other_key = kDefaultHandshakeKey;
    other_key[0] ^= 1;
    Remote client = qnr::test::make_remote(Role::Client, other_key);
    Remote default_server = qnr::test::make_remote(Role::Server);
    Remote matching_server = qnr::test::make_remote(Role::Server, other_key);
    const Bytes frame = qnr::test::seal(client, Packet(HeartbeatPacket{}));
    EXPECT_FALSE(qnr::test::open_copy(default_server, frame));
    EXPECT_TRUE(qnr::test::open_copy(matching_server, frame));
    EXPECT_EQ(std::string(kDefaultHandshakeKey.begin(), kDefaultHandshakeKey.end()),
              "qnr-handshake-v3");
}

}  // namespace
